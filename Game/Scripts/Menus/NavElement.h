#pragma once

// The standard focus element: each direction and the submit button move
// the focus along a navigation target, and submitting clicks the element's
// UI item.

#include "Game/Scripts/Menus/FocusManager.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace PixToolkit
{
class PixUIItem;
}

namespace Game
{
// Where one move goes: the primary element, else the first of the
// alternatives that can take the focus; then an optional message.
class NavTarget : public System::Object
{
    NAKRI_CLASS(NavTarget, System::Object)

public:
    using ElementList = System::Collections::Generic::List<FocusElement*>;

    static NavTarget* New();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<FocusElement> primary;
    // In priority order.
    ElementList* alternatives = nullptr;
    System::String* message = nullptr;
};

class NavElement : public FocusElement
{
    NAKRI_CLASS(NavElement, FocusElement)

public:
    // Focuses the element when it is set, enabled and active in the
    // hierarchy.
    static bool TryFocus(FocusElement* element);
    void Navigate(NavTarget* target);
    // Menus call this when they open.
    void Focus();

    void OnEnable();
    void OnDisable();
    // The hover message of the element's UI item.
    void OnHover();

    void OnFocusChanged(bool value) override;
    void OnNavigateUp() override;
    void OnNavigateDown() override;
    void OnNavigateLeft() override;
    void OnNavigateRight() override;
    void OnSubmit() override;

    static void Register(Nakri::ImageBuilder& image);

    bool focusOnEnable = false;
    bool focusOnHover = false;
    // Shown while focused; the object's AlphaPulse when unset.
    CorvaEngine::Ref<CorvaEngine::Behaviour> highlight;
    CorvaEngine::Ref<CorvaEngine::GameObject> messageTarget;
    NavTarget* up = nullptr;
    NavTarget* down = nullptr;
    NavTarget* left = nullptr;
    NavTarget* right = nullptr;
    NavTarget* submit = nullptr;
    CorvaEngine::Ref<PixToolkit::PixUIItem> uiItem;
};

// True when the UI item and its object's collider are both enabled: only
// then does a gamepad press click it.
bool CanSimulateClick(PixToolkit::PixUIItem* item, CorvaEngine::Component* collider);
} // namespace Game
