#pragma once

#include "Game/SpriteToolkit/UI/PixUIEvents.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace PixToolkit
{
class PixBaseSprite;
class PixUILayout;
class PixUIMask;

// The layout's reshape notice: the deltas of its two corners.
class PixUILayoutReshapeHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixUILayoutReshapeHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);
    static PixUILayoutReshapeHandler* New(System::Object* target, Function function);
    void Invoke(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta) const;
};

// One thing a layout drags along, and which of its edges it follows.
class PixUILayoutItem : public System::Object
{
    NAKRI_CLASS(PixUILayoutItem, System::Object)

public:
    static PixUILayoutItem* New();
    static PixUILayoutItem* FixedSizeLayoutItem();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixBaseSprite> sprite;
    CorvaEngine::Ref<PixUIMask> mask;
    CorvaEngine::Ref<PixUILayout> layout;
    CorvaEngine::Ref<CorvaEngine::GameObject> gameObj;
    bool snapLeft = false;
    bool snapRight = false;
    bool snapTop = false;
    bool snapBottom = false;
    bool fixedSize = false;
    float fillPercentage = -1.0f;
    float sizeProportion = 1.0f;
    CorvaEngine::Vector3 oldPosition;
};

// A rectangle in its object's local space, its top-left corner at the
// origin, that reshapes the sprites, masks and layouts attached to it and
// moves the plain objects.
class PixUILayout : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUILayout, CorvaEngine::MonoBehaviour)

public:
    using ItemList = System::Collections::Generic::List<PixUILayoutItem*>;

    int32_t get_ItemCount() const { return layoutItems != nullptr ? layoutItems->Count() : 0; }
    void add_OnReshape(PixUILayoutReshapeHandler* h) { PixUISubscribe(OnReshape, h, true); }
    void remove_OnReshape(PixUILayoutReshapeHandler* h) { PixUISubscribe(OnReshape, h, false); }

    // Moves the corners by the deltas (local space).
    virtual void Reshape(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta, bool updateChildren);
    // Reshapes so that the corners land on two world points.
    void SetBounds(CorvaEngine::Vector3 worldMin, CorvaEngine::Vector3 worldMax);
    CorvaEngine::Vector3 GetMinBounds();
    CorvaEngine::Vector3 GetMaxBounds();
    void Refresh() { Reshape(CorvaEngine::Vector3(), CorvaEngine::Vector3(), true); }
    // Takes the box collider's bounds, nothing moving in the world.
    void FitToBoxCollider();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector3 boundsMin{0.0f, -1.0f, 0.0f};
    CorvaEngine::Vector3 boundsMax{1.0f, 0.0f, 0.0f};
    ItemList* layoutItems = ItemList::New();
    bool fitsCollider = false;
    PixUILayoutReshapeHandler* OnReshape = nullptr;

protected:
    // Takes the top-left corner back to the origin: the offset it removed.
    CorvaEngine::Vector3 RemoveCornerOffset();
    // The items that can be moved: set and with their object.
    static bool Usable(PixUILayoutItem* item);
};

// A layout whose children are whole layouts that it places itself.
class PixUILayoutContainer : public PixUILayout
{
    NAKRI_CLASS(PixUILayoutContainer, PixUILayout)

public:
    CorvaEngine::Vector2 get_InnerSize() const { return innerSize; }
    void add_OnContentChanged(PixUIEventHandler* h) { PixUISubscribe(OnContentChanged, h, true); }
    void remove_OnContentChanged(PixUIEventHandler* h) { PixUISubscribe(OnContentChanged, h, false); }

    // No snapping, no collider, no reshape notice: the children are laid out
    // and the content change is raised.
    void Reshape(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta, bool updateChildren) override;
    virtual void DoChildLayout() = 0;

    void AddLayout(PixUILayout* layout, PixUILayoutItem* item);
    void InsertLayout(PixUILayout* layout, PixUILayoutItem* item, int32_t index);
    void RemoveLayout(PixUILayout* layout);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector2 innerSize;
    PixUIEventHandler* OnContentChanged = nullptr;
};

// Stacks its child layouts in a row or a column, sharing the space by fixed
// size, percentage and proportion.
class PixUILayoutContainerSizer : public PixUILayoutContainer
{
    NAKRI_CLASS(PixUILayoutContainerSizer, PixUILayoutContainer)

public:
    void DoChildLayout() override;

    static void Register(Nakri::ImageBuilder& image);

    bool horizontal = false;
    bool expand = true;
    CorvaEngine::Vector2 margin;
    float spacing = 0.0f;
};
} // namespace PixToolkit
