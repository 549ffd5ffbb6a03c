#pragma once

// An editable text of a view (the base of TextField and TextView): the text
// in UTF-16 units, the selection, the keyboard traits, the first responder
// and the keyboard's notifications. A desktop has no on-screen keyboard:
// becoming first responder starts the host's text input and posts
// kKeyboardDidShowNotification, then kKeyboardDidChangeFrameNotification,
// with a fixed keyboard rectangle (the bottom 216 points of the window, in
// the window's coordinates, following its resizes) under
// kKeyboardFrameEndUserInfoKey; resigning posts
// kKeyboardWillHideNotification. While it is first responder the host's
// keys edit it. Main thread only.

#include "Platform/UIKit/Value.h"
#include "Platform/UIKit/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit
{
struct KeyEvent;

constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
// A dictionary of "x", "y", "width" and "height".
constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
constexpr double kKeyboardHeight = 216.0;

// A range of UTF-16 units.
struct TextRange
{
    size_t location = 0;
    size_t length = 0;
};

inline bool operator==(TextRange a, TextRange b)
{
    return a.location == b.location && a.length == b.length;
}

// UTF-8 to UTF-16; false (out untouched) for bytes that are not UTF-8:
// truncated or overlong sequences, surrogates, values past U+10FFFF.
bool DecodeUTF8(const std::string& text, std::u16string& out);
std::string EncodeUTF8(const std::u16string& text);
// The composed character sequences of a text, as ranges in order: a base
// with its combining marks, variation selectors, emoji modifiers and
// joined (U+200D) parts, a surrogate pair, a pair of regional indicators,
// CR LF.
std::vector<TextRange> ComposedCharacterSequences(const std::u16string& text);

// The keyboard's rectangle in a window's coordinates.
Rect KeyboardFrameInWindow(const Window& window);
// The rectangle of a keyboard notification's user info; false without one.
bool KeyboardFrameFromUserInfo(const Value& userInfo, Rect& frame);

class TextInput;

class TextInputDelegate
{
public:
    virtual ~TextInputDelegate() = default;
    virtual bool ShouldBeginEditing(TextInput&) { return true; }
    // Whether the range may take the replacement (typed, pasted or erased).
    virtual bool ShouldChangeText(TextInput&, TextRange, const std::u16string&) { return true; }
    // Return on a single line, Ctrl+Return on several: the answer is whether
    // the return is taken (a text view then inserts no newline).
    virtual bool ShouldReturn(TextInput&) { return true; }
    // Escape.
    virtual void CancelRequested(TextInput&) {}
};

class TextInput : public View
{
public:
    explicit TextInput(const Rect& frame, bool multiline);
    ~TextInput() override;

    std::string Text() const { return EncodeUTF8(m_Text); }
    const std::u16string& TextUnits() const { return m_Text; }
    // Invalid UTF-8 leaves the text as it was. The caret goes to the end.
    void SetText(const std::string& text);
    TextRange SelectedRange() const { return m_Selection; }
    // Clamped to the text.
    void SetSelectedRange(TextRange range);
    // Replaces the selection through the delegate, then puts the caret after
    // it; false when refused (also for invalid UTF-8).
    bool InsertText(const std::string& text);

    void SetDelegate(TextInputDelegate* delegate) { m_Delegate = delegate; }
    bool IsMultiline() const { return m_Multiline; }

    // The traits the keyboard is asked for (the platform's values).
    int64_t KeyboardType() const { return m_KeyboardType; }
    void SetKeyboardType(int64_t type) { m_KeyboardType = type; }
    int64_t AutocorrectionType() const { return m_AutocorrectionType; }
    void SetAutocorrectionType(int64_t type) { m_AutocorrectionType = type; }
    int64_t AutocapitalizationType() const { return m_AutocapitalizationType; }
    void SetAutocapitalizationType(int64_t type) { m_AutocapitalizationType = type; }
    int64_t KeyboardAppearance() const { return m_KeyboardAppearance; }
    void SetKeyboardAppearance(int64_t appearance) { m_KeyboardAppearance = appearance; }
    bool IsSecureTextEntry() const { return m_Secure; }
    void SetSecureTextEntry(bool secure) { m_Secure = secure; }
    int64_t ReturnKeyType() const { return m_ReturnKeyType; }
    void SetReturnKeyType(int64_t type) { m_ReturnKeyType = type; }
    double FontSize() const { return m_FontSize; }
    void SetFontSize(double size) { m_FontSize = size; }
    const std::shared_ptr<View>& InputAccessoryView() const { return m_Accessory; }
    void SetInputAccessoryView(std::shared_ptr<View> view) { m_Accessory = std::move(view); }

    // False when the delegate refuses, or when the view is in no window.
    bool BecomeFirstResponder();
    bool ResignFirstResponder();
    bool IsFirstResponder() const { return s_FirstResponder == this; }
    static TextInput* FirstResponder() { return s_FirstResponder; }

    // The host's key or text for the first responder; true when it took it.
    bool HandleKey(const KeyEvent& key);
    // The window's size changed: the keyboard's rectangle follows.
    static void WindowResized(const Window* window);

protected:
    virtual void DidEndEditing() {}

private:
    bool Replace(TextRange range, const std::u16string& replacement);
    void EraseBackward();
    void MoveCaret(bool forward);
    void Return(bool control);
    static void PostKeyboardNotification(const char* name, const Window* window);

    static TextInput* s_FirstResponder;
    std::u16string m_Text;
    TextRange m_Selection;
    TextInputDelegate* m_Delegate = nullptr;
    bool m_Multiline;
    int64_t m_KeyboardType = 0;
    int64_t m_AutocorrectionType = 0;
    int64_t m_AutocapitalizationType = 2;
    int64_t m_KeyboardAppearance = 0;
    bool m_Secure = false;
    int64_t m_ReturnKeyType = 0;
    double m_FontSize = 17.0;
    std::shared_ptr<View> m_Accessory;
};
} // namespace uikit
