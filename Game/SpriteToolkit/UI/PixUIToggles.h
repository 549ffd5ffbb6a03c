/*
 * Declares three controls: an on/off button, a group that holds several such buttons and tracks
 * one selection, and a button that steps through a list of states. Each has one event delegate,
 * changed through its add and remove accessors, and a message name beside it. At Start the two
 * buttons run SetState and the group runs Setup, without waiting for input. Assigning the group's
 * selected button takes the same route as a toggled button, through ButtonToggled.
 */
#pragma once

#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIEvents.h"

namespace PixToolkit
{
// The event declarations below name these classes as senders, so they have to be known before
// their definitions.
class PixUIToggleButton;
class PixUIToggleButtonGroup;
class PixUIMultiStateToggleButton;

PIX_UI_SENDER_EVENT(PixUIToggleButtonEventHandler, PixUIToggleButton);
PIX_UI_SENDER_EVENT(PixUIToggleButtonGroupEventHandler, PixUIToggleButtonGroup);
PIX_UI_SENDER_EVENT(PixUIMultiStateToggleButtonEventHandler, PixUIMultiStateToggleButton);

// An on/off button showing one object per state.
class PixUIToggleButton : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUIToggleButton, PixUIBaseItemControl)

public:
    bool get_IsOn() const { return isOn; }
    // Fires OnToggle on a change; no script message.
    void set_IsOn(bool value);
    bool get_IsInToggleGroup() const { return isInToggleGroup; }
    // A plain store: it leaves isOn alone and raises no event.
    void set_IsInToggleGroup(bool value) { isInToggleGroup = value; }
    void add_OnToggle(PixUIToggleButtonEventHandler* h) { PixUISubscribe(OnToggle, h, true); }
    void remove_OnToggle(PixUIToggleButtonEventHandler* h) { PixUISubscribe(OnToggle, h, false); }

    // The user's toggle: state, event, then the message.
    void ButtonToggle();
    void SetState();
    void ButtonClick();
    void ButtonDown();

    void Start() { SetState(); }
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> offStateObject;
    CorvaEngine::Ref<CorvaEngine::GameObject> onStateObject;
    bool activateOnPress = false;
    // A new button starts on, so set_IsOn(true) on it is no change and fires nothing.
    bool isOn = true;
    bool isInToggleGroup = false;
    // Null until a handler is added.
    PixUIToggleButtonEventHandler* OnToggle = nullptr;
    System::String* toggleMessageName = nullptr;
};

// The toggle button under a second component name.
class PixUIToggleControl : public PixUIToggleButton
{
    NAKRI_CLASS(PixUIToggleControl, PixUIToggleButton)

public:
    static void Register(Nakri::ImageBuilder& image);
};

// Makes its toggle buttons mutually exclusive and reports the selected one.
class PixUIToggleButtonGroup : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIToggleButtonGroup, CorvaEngine::MonoBehaviour)

public:
    using ButtonArray = Nakri::Array<PixUIToggleButton*>;

    ButtonArray* get_ToggleButtons() const { return toggleButtons; }
    int32_t get_SelectedIndex() const { return selectedIndex; }
    void set_SelectedIndex(int32_t value);
    PixUIToggleButton* get_SelectedToggleButton() const;
    // Goes through ButtonToggled instead of writing the field: storing the reference alone would
    // leave selectedIndex at the old button.
    void set_SelectedToggleButton(PixUIToggleButton* value) { ButtonToggled(value); }
    void add_OnChange(PixUIToggleButtonGroupEventHandler* h) { PixUISubscribe(OnChange, h, true); }
    void remove_OnChange(PixUIToggleButtonGroupEventHandler* h) { PixUISubscribe(OnChange, h, false); }

    void AddNewToggleButtons(ButtonArray* buttons);
    void ClearToggleButtons();
    void ButtonToggled(PixUIToggleButton* button);
    void Setup();
    void SelectButtonAtIndex();

    void Start() { Setup(); }

    static void Register(Nakri::ImageBuilder& image);

    ButtonArray* toggleButtons = nullptr;
    CorvaEngine::Ref<CorvaEngine::GameObject> messageTarget;
    // The selection is held twice, here as an index and below as a reference. Code that changes
    // one has to keep the other in step.
    int32_t selectedIndex = 0;
    CorvaEngine::Ref<PixUIToggleButton> selectedToggleButton;
    PixUIToggleButtonGroupEventHandler* OnChange = nullptr;
    System::String* changeMessageName = nullptr;

private:
    PixUIToggleButtonEventHandler* ToggledHandler();
    void FindSelectedIndex();
};

// Cycles through its state objects, one step per click or press.
class PixUIMultiStateToggleButton : public PixUIBaseItemControl
{
    NAKRI_CLASS(PixUIMultiStateToggleButton, PixUIBaseItemControl)

public:
    int32_t get_Index() const { return index; }
    // Limited to the states there are: 0 .. count - 1, 0 without states.
    void set_Index(int32_t value);
    void add_OnStateChange(PixUIMultiStateToggleButtonEventHandler* h) { PixUISubscribe(OnStateChange, h, true); }
    void remove_OnStateChange(PixUIMultiStateToggleButtonEventHandler* h) { PixUISubscribe(OnStateChange, h, false); }

    void AdvanceState();
    void SetState();
    void ButtonClick();
    void ButtonDown();

    void Start() { SetState(); }
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    // Null until assigned, which is a different case from an array of length 0.
    Nakri::Array<CorvaEngine::GameObject*>* states = nullptr;
    bool activateOnPress = false;
    PixUIMultiStateToggleButtonEventHandler* OnStateChange = nullptr;
    // 0 is also the value without states, so an index of 0 does not prove that states[0] exists.
    // Check the count before using it on the array.
    int32_t index = 0;
    System::String* stateChangeMessageName = nullptr;

private:
    int32_t StateCount() const;
};
} // namespace PixToolkit
