#pragma once

#include "Game/SpriteToolkit/UI/PixUIControls.h"
#include "Game/SpriteToolkit/UI/PixUIEvents.h"
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
class PixTextMesh;
class PixUILayout;
class PixUITextInput;

PIX_UI_SENDER_EVENT(PixUITextInputEventHandler, PixUITextInput);

// A one-line text field: focused by a click on its selection item, it takes
// the on-screen keyboard's text and the engine's typed characters, shows a
// hint while empty, masks passwords, keeps the end of a text too wide for
// its length and puts a caret after the text.
class PixUITextInput : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUITextInput, CorvaEngine::MonoBehaviour)

public:
    System::String* get_Text() const { return text; }
    // Neither the event nor the message: only typing reports a change.
    void set_Text(System::String* value);
    bool get_IsFocus() const { return isSelected; }
    PixUILayout* get_LayoutItem() const { return layoutItem.Get(); }
    void set_LayoutItem(PixUILayout* value);
    CorvaEngine::GameObject* get_MessageTarget();
    void set_MessageTarget(CorvaEngine::GameObject* value);
    void SetFocus(bool focus);
    void add_OnTextChange(PixUITextInputEventHandler* h) { PixUISubscribe(OnTextChange, h, true); }
    void remove_OnTextChange(PixUITextInputEventHandler* h) { PixUISubscribe(OnTextChange, h, false); }

    void InputSelected();
    void AnyPress();
    void ListenForKeyboardTextUpdate();
    void LayoutReshaped(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);

    void Awake();
    void Start();
    void OnEnable();
    void OnDisable();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixUIItem> selectionButton;
    CorvaEngine::Ref<PixTextMesh> inputLabel;
    CorvaEngine::Ref<PixTextMesh> emptyDisplayLabel;
    CorvaEngine::Ref<CorvaEngine::GameObject> unselectedStateObject;
    CorvaEngine::Ref<CorvaEngine::GameObject> selectedStateObject;
    CorvaEngine::Ref<CorvaEngine::GameObject> cursor;
    float fieldLength = 1.0f;
    int32_t maxCharacterLength = 30;
    System::String* emptyDisplayText = nullptr;
    bool isPasswordField = false;
    System::String* passwordChar = DefaultPasswordChar();
    CorvaEngine::Ref<PixUILayout> layoutItem;
    bool isSelected = false;
    bool wasStarted = false;
    bool isAnyPressSubscribed = false;
    CorvaEngine::TouchScreenKeyboard* keyboard = nullptr;
    bool isListeningToKeyboard = false;
    bool isDisplayTextShown = false;
    PixUITextInputEventHandler* OnTextChange = nullptr;
    System::String* textChangeMessageName = System::String::New("");
    System::String* text = System::String::New("");

private:
    static System::String* DefaultPasswordChar();
    // The three required references are set; when not, logs once naming
    // the object and the field stays inert.
    bool Ready();
    void SetSelected();
    void LostFocus();
    void SetState();
    void ShowDisplayText();
    void HideDisplayText();
    void SetCursorPosition();
    void FormatTextForDisplay(System::String* shown);
    float LabelExtent();
    Nakri::ScriptCoroutine KeyboardLoop();
    PixUIEventHandler* ClickHandler();
    PixUIEventHandler* AnyPressHandler();
    PixUIEventHandler* InputUpdateHandler();
    PixUILayoutReshapeHandler* ReshapeHandler();

    PixUIEventHandler* clickHandler = nullptr;
    PixUIEventHandler* anyPressHandler = nullptr;
    PixUIEventHandler* inputUpdateHandler = nullptr;
    PixUILayoutReshapeHandler* reshapeHandler = nullptr;
    bool reportedMissing = false;
};
} // namespace PixToolkit
