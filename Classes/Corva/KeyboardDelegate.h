#pragma once

// The on-screen keyboard, one per process: a hidden text field (with a
// toolbar of the field, Done and Cancel above the keyboard) or a text view
// (with a Done/Cancel toolbar) takes the typed text; the engine polls
// whether the keyboard is active, done or cancelled, and the text, through
// the Keyboard C functions. Main thread only.

#include "Platform/UIKit/TextField.h"
#include "Platform/UIKit/TextView.h"
#include "Platform/UIKit/Toolbar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit
{
struct Notification;
}

struct KeyboardParams
{
    const char* text = nullptr;
    const char* placeholder = nullptr;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

// A text a keyboard refuses: one of its composed character sequences counts
// as an emoji.
bool ContainsEmoji(const std::u16string& text);

class KeyboardDelegate : public uikit::TextInputDelegate
{
public:
    // Makes the one instance; a second call is a programming error.
    static void Initialize();
    // The instance, made on first use.
    static KeyboardDelegate* Instance();
    // The instance or null.
    static KeyboardDelegate* Existing();
    // At shutdown (and between tests): the instance goes.
    static void Destroy();
    // Around an interface turn: the keyboard's temporary hide is ignored.
    static void StartReorientation();
    static void FinishReorientation();

    KeyboardDelegate();
    ~KeyboardDelegate() override;
    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;

    void SetKeyboardParams(const KeyboardParams& params);
    void Show();
    void Hide();
    void SystemHideKeyboard();
    void UpdateInputHidden();
    void ShouldHideInput(bool hide);
    // The keyboard's rectangle and origin in the game view.
    void PositionInput(uikit::Rect keyboard, double x, double y);
    uikit::Rect QueryArea() const;
    // (start, length) in UTF-16 units.
    uikit::TextRange QuerySelection() const;
    // The initial text when cancelled, else the editor's.
    std::string GetText() const;
    void SetText(const std::string& text);

    struct ToolbarAndItems
    {
        std::shared_ptr<uikit::Toolbar> toolbar;
        std::vector<uikit::BarButtonItem> items;
    };
    ToolbarAndItems CreateToolbarWithView(const std::shared_ptr<uikit::View>& view);
    void TextInputDone();
    void TextInputCancel();

    void KeyboardDidShow(const uikit::Notification& notification);
    void KeyboardDidChangeFrame(const uikit::Notification& notification);
    void KeyboardWillHide(const uikit::Notification& notification);

    // The text delegate's calls.
    bool ShouldBeginEditing(uikit::TextInput& input) override;
    bool ShouldChangeText(uikit::TextInput& input, uikit::TextRange range, const std::u16string& replacement) override;
    bool ShouldReturn(uikit::TextInput& input) override;
    void CancelRequested(uikit::TextInput& input) override;

    bool IsActive() const { return m_Active; }
    bool IsDone() const { return m_Done; }
    bool IsCanceled() const { return m_Canceled; }
    bool IsRotating() const { return m_Rotating; }
    bool IsInputHidden() const { return m_InputHidden; }
    bool IsMultiline() const { return m_Multiline; }
    int64_t KeyboardType() const { return m_KeyboardType; }
    uikit::TextField& GetTextField() const { return *m_TextField; }
    uikit::TextView& GetTextView() const { return *m_TextView; }
    uikit::Toolbar& GetFieldToolbar() const { return *m_FieldToolbar; }
    uikit::Toolbar& GetViewToolbar() const { return *m_ViewToolbar; }
    uikit::View* GetEditView() const { return m_EditView.get(); }
    uikit::TextInput* GetInputView() const { return m_InputView; }

private:
    // The keyboard's end frame in the game view's coordinates.
    bool KeyboardFrameInGameView(const uikit::Notification& notification, uikit::Rect& frame) const;

    std::shared_ptr<uikit::TextView> m_TextView;
    std::shared_ptr<uikit::Toolbar> m_ViewToolbar;
    std::vector<uikit::BarButtonItem> m_ViewToolbarItems;
    std::shared_ptr<uikit::TextField> m_TextField;
    std::shared_ptr<uikit::Toolbar> m_FieldToolbar;
    std::vector<uikit::BarButtonItem> m_FieldToolbarItems;
    uikit::TextInput* m_InputView = nullptr;
    std::shared_ptr<uikit::View> m_EditView;
    uikit::Rect m_Area;
    std::string m_InitialText;
    int64_t m_KeyboardType = 0;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_Rotating = false;
    // Stays false: the selection is read from the editor.
    bool m_CanGetSelection = false;
};

// The engine's entry points: the keyboard type 0-10 (others read 0), the
// autocorrection flag, multi-line, secure, the alert appearance, the
// initial text and the placeholder.
void KeyboardSetParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* text, const char* placeholder);
void KeyboardShow();
void KeyboardHide();
// "" without an instance; valid until the next call.
const char* KeyboardGetText();
bool KeyboardIsActive();
bool KeyboardIsDone();
void KeyboardSetInputHidden(bool hidden);
// The engine's hide-input wish.
bool KeyboardInputHiddenWish();
