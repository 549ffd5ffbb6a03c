/*
 * Edits UTF-16 text behind a UTF-8 interface and tracks which input has the keyboard. HandleKey
 * turns key events into insertions, erasures, caret moves or delegate calls. User edits go through
 * Replace, which asks the delegate first and then places the caret, whereas SetText skips the
 * delegate. Erasing and caret moves step by composed sequences, so a visible character is not
 * split. The static s_FirstResponder is shared by all inputs, and changes to it go together with
 * starting or stopping the host's text input.
 */
#include "Platform/UIKit/TextInput.h"

#include "Platform/UIKit/Event.h"
#include "Platform/UIKit/HostInternal.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/Window.h"

#include <algorithm>

namespace uikit
{
namespace
{
bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point at i and its length in units (a lone surrogate is itself).
char32_t CodePointAt(const std::u16string& text, size_t i, size_t& units)
{
    const char16_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
    {
        units = 2;
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
    }
    units = 1;
    return u;
}

// Marks that stay with the character before them.
bool Extends(char32_t c)
{
    // Covers combining marks, variation selectors, skin tones and the zero width joiner (0x200D),
    // which also binds the character after it.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x200D;
}

bool IsRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// KeyboardFrameFromUserInfo reads these same keys, and a key it does not find counts as 0.
Value RectValue(const Rect& rect)
{
    Value value = Value::Dictionary();
    value.Set("x", Value::Double(rect.origin.x));
    value.Set("y", Value::Double(rect.origin.y));
    value.Set("width", Value::Double(rect.size.width));
    value.Set("height", Value::Double(rect.size.height));
    return value;
}
} // namespace

// Strict decoding: the first malformed sequence fails the whole text, and out is written just on
// success.
bool DecodeUTF8(const std::string& text, std::u16string& out)
{
    std::u16string decoded;
    decoded.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char b = bytes[i];
        size_t length;
        char32_t c;
        if (b < 0x80)
        {
            length = 1;
            // The lead byte fixes the length. C0, C1 and F5 upwards are refused below, as they
            // could begin only overlong forms or values past 0x10FFFF.
            c = b;
        }
        else if (b >= 0xC2 && b <= 0xDF)
        {
            length = 2;
            c = b & 0x1F;
        }
        else if (b >= 0xE0 && b <= 0xEF)
        {
            length = 3;
            c = b & 0x0F;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            length = 4;
            c = b & 0x07;
        }
        else
            return false;
        // A sequence cut off by the end of the text fails before its missing bytes are read.
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (bytes[i + k] & 0x3F);
        }
        // Indexed by length, the least value that needs that many bytes. E0 80 80 decodes to 0,
        // below 0x800, so it is refused as overlong. Encoded surrogates are refused as well.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000)
        {
            // Splits the value into two surrogates: 0x1F600 - 0x10000 is 0xF600, whose upper bits
            // 0x3D give D83D and lower bits 0x200 give DE00.
            decoded.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            decoded.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        else
            decoded.push_back(char16_t(c));
        i += length;
    }
    out = std::move(decoded);
    return true;
}

std::string EncodeUTF8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        size_t units;
        char32_t c = CodePointAt(text, i, units);
        i += units;
        // A lone surrogate has no UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        // The thresholds pick the shortest form: U+00E9 takes two bytes, 0xC0 | 3 and 0x80 | 0x29,
        // so C3 A9.
        if (c < 0x80)
            out.push_back(char(c));
        else if (c < 0x800)
        {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Splits the text into what a user sees as single characters. The ranges are in UTF-16 units, are
// not empty and follow each other without gaps, which EraseBackward and MoveCaret rely on.
std::vector<TextRange> ComposedCharacterSequences(const std::u16string& text)
{
    std::vector<TextRange> sequences;
    size_t i = 0;
    while (i < text.size())
    {
        const size_t start = i;
        size_t units;
        const char32_t first = CodePointAt(text, i, units);
        i += units;
        // A carriage return with its line feed counts as one. Regional indicators pair up two at a
        // time, so four in a row make two flags.
        if (first == u'\r' && i < text.size() && text[i] == u'\n')
            ++i;
        else if (IsRegionalIndicator(first) && i < text.size() && IsRegionalIndicator(CodePointAt(text, i, units)))
            i += units;
        bool joined = false;
        while (i < text.size())
        {
            const char32_t next = CodePointAt(text, i, units);
            // After a joiner the next character is taken whatever it is: a woman, a joiner and a
            // laptop make one sequence of 2 + 1 + 2 = 5 units.
            if (!Extends(next) && !joined)
                break;
            joined = next == 0x200D;
            i += units;
        }
        sequences.push_back(TextRange{start, i - start});
    }
    return sequences;
}

Rect KeyboardFrameInWindow(const Window& window)
{
    const Size size = window.Bounds().size;
    // The frame sits at the window's bottom edge. A window lower than the keyboard is covered
    // whole, so the top does not become negative.
    const double height = std::min(kKeyboardHeight, size.height);
    return Rect{{0.0, size.height - height}, {size.width, height}};
}

// On false the frame is left untouched. Missing numbers inside a present dictionary read as 0.
bool KeyboardFrameFromUserInfo(const Value& userInfo, Rect& frame)
{
    const Value* value = userInfo.IsDictionary() ? userInfo.Find(kKeyboardFrameEndUserInfoKey) : nullptr;
    if (value == nullptr || !value->IsDictionary())
        return false;
    auto number = [value](const char* key)
    {
        const Value* v = value->Find(key);
        return v != nullptr ? v->DoubleValue() : 0.0;
    };
    frame = Rect{{number("x"), number("y")}, {number("width"), number("height")}};
    return true;
}

TextInput* TextInput::s_FirstResponder = nullptr;

TextInput::TextInput(const Rect& frame, bool multiline) : View(frame), m_Multiline(multiline) {}

TextInput::~TextInput()
{
    // The static pointer would otherwise outlive the object. No keyboard notification is posted on
    // this path.
    if (s_FirstResponder == this)
    {
        s_FirstResponder = nullptr;
        host::StopTextInput();
    }
}

void TextInput::SetText(const std::string& text)
{
    std::u16string units;
    // Malformed UTF-8 keeps the old text and selection.
    if (!DecodeUTF8(text, units))
        return;
    m_Text = std::move(units);
    m_Selection = TextRange{m_Text.size(), 0};
}

void TextInput::SetSelectedRange(TextRange range)
{
    // Clamps to the text: with 5 units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    // Comparing with the remaining length avoids a sum that could overflow.
    const size_t location = std::min(range.location, m_Text.size());
    m_Selection = TextRange{location, std::min(range.length, m_Text.size() - location)};
}

bool TextInput::InsertText(const std::string& text)
{
    std::u16string units;
    if (!DecodeUTF8(text, units))
        return false;
    return Replace(m_Selection, units);
}

// The range must start within the text, or the string's replace throws; callers here pass the
// selection or a composed sequence. A refusal by the delegate leaves text and selection unchanged.
bool TextInput::Replace(TextRange range, const std::u16string& replacement)
{
    if (m_Delegate != nullptr && !m_Delegate->ShouldChangeText(*this, range, replacement))
        return false;
    m_Text.replace(range.location, range.length, replacement);
    m_Selection = TextRange{range.location + replacement.size(), 0};
    return true;
}

void TextInput::EraseBackward()
{
    if (m_Selection.length > 0)
    {
        Replace(m_Selection, u"");
        return;
    }
    // Finds the last sequence that starts before the caret and removes all of it: an e followed by
    // U+0301 goes as {0, 2}. At the start of the text nothing is found and the delegate is not
    // asked.
    TextRange previous;
    bool found = false;
    for (const TextRange& sequence : ComposedCharacterSequences(m_Text))
    {
        if (sequence.location >= m_Selection.location)
            break;
        previous = sequence;
        found = true;
    }
    if (found)
        Replace(previous, u"");
}

void TextInput::MoveCaret(bool forward)
{
    const TextRange selection = m_Selection;
    if (selection.length > 0)
    {
        // A selection collapses to its edge on the side of the movement, without a further step.
        m_Selection = TextRange{forward ? selection.location + selection.length : selection.location, 0};
        return;
    }
    size_t caret = selection.location;
    for (const TextRange& sequence : ComposedCharacterSequences(m_Text))
    {
        const size_t end = sequence.location + sequence.length;
        // Forward takes the first end past the caret, while backward keeps the last start before
        // it. With "a" and a two-unit emoji, a caret at 1 goes to 3 or to 0. At either end of the
        // text it stays.
        if (forward && end > selection.location)
        {
            caret = end;
            break;
        }
        if (!forward && sequence.location < selection.location)
            caret = sequence.location;
    }
    m_Selection = TextRange{caret, 0};
}

void TextInput::Return(bool control)
{
    // Return on several lines is a newline; otherwise it ends the editing.
    if (m_Multiline && !control)
        Replace(m_Selection, u"\n");
    else if (m_Delegate != nullptr)
        m_Delegate->ShouldReturn(*this);
}

// Every path answers true, so the key counts as handled even when the delegate refuses the edit or
// the key does nothing here.
bool TextInput::HandleKey(const KeyEvent& key)
{
    if (key.kind == KeyEvent::kText)
    {
        InsertText(key.text);
        return true;
    }
    if (key.kind != KeyEvent::kKeyDown)
        return true;
    const bool control = (key.modifiers & (KMOD_CTRL | KMOD_GUI)) != 0;
    switch (key.keyCode)
    {
    case SDLK_BACKSPACE:
        EraseBackward();
        return true;
    case SDLK_LEFT:
        MoveCaret(false);
        return true;
    case SDLK_RIGHT:
        MoveCaret(true);
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // A held key sends repeats, which are ignored here and for Escape, so one press acts once.
        // Erasing and caret moves do repeat.
        if (!key.repeat)
            Return(control);
        return true;
    case SDLK_ESCAPE:
        if (!key.repeat && m_Delegate != nullptr)
            m_Delegate->CancelRequested(*this);
        return true;
    case SDLK_v:
        // Without the modifier nothing happens here, since a typed letter is inserted through its
        // text event.
        if (control)
            InsertText(host::ClipboardText());
        return true;
    default:
        return true;
    }
}

bool TextInput::BecomeFirstResponder()
{
    if (s_FirstResponder == this)
        return true;
    const Window* window = GetWindow();
    if (window == nullptr)
        return false;
    // The checks on this input come before the current responder resigns, so a refusal leaves the
    // keyboard where it was.
    if (m_Delegate != nullptr && !m_Delegate->ShouldBeginEditing(*this))
        return false;
    if (s_FirstResponder != nullptr && !s_FirstResponder->ResignFirstResponder())
        return false;
    // Set before the notifications, so their observers already find this input in place.
    s_FirstResponder = this;
    host::StartTextInput();
    PostKeyboardNotification(kKeyboardDidShowNotification, window);
    PostKeyboardNotification(kKeyboardDidChangeFrameNotification, window);
    return true;
}

bool TextInput::ResignFirstResponder()
{
    if (s_FirstResponder != this)
        return true;
    // Cleared first, so an observer or DidEndEditing that calls this again returns at the top and
    // nothing is posted twice.
    s_FirstResponder = nullptr;
    host::StopTextInput();
    PostKeyboardNotification(kKeyboardWillHideNotification, GetWindow());
    DidEndEditing();
    return true;
}

void TextInput::WindowResized(const Window* window)
{
    // Other windows do not matter: the keyboard's frame is relative to the window of the
    // responder.
    if (s_FirstResponder != nullptr && window != nullptr && s_FirstResponder->GetWindow() == window)
        PostKeyboardNotification(kKeyboardDidChangeFrameNotification, window);
}

void TextInput::PostKeyboardNotification(const char* name, const Window* window)
{
    Value info = Value::Dictionary();
    // Without a window the notification still goes out, but carries no frame, and
    // KeyboardFrameFromUserInfo answers false for it.
    if (window != nullptr)
        info.Set(kKeyboardFrameEndUserInfoKey, RectValue(KeyboardFrameInWindow(*window)));
    NotificationCenter::Default().Post(name, nullptr, std::move(info));
}
} // namespace uikit
