/*
 * Lets the engine edit one text at a time through a single delegate, which owns a text field and a
 * text view and treats one of them as the current editor. SetKeyboardParams has to come before
 * Show, because it picks and fills that editor. Show makes it first responder; the keyboard
 * notifications then place it above the keyboard and record the covered area. Hide ends the edit,
 * and SystemHideKeyboard clears the active state and the area. The C functions at the end forward
 * to the delegate, and the engine polls the flags and the text through them.
 */
#include "Classes/Corva/KeyboardDelegate.h"

#include "Classes/Corva/TouchPool.h"
#include "Classes/CorvaAppController.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>
#include <iterator>

namespace
{
const char kSourceFile[] = "Classes/Corva/KeyboardDelegate.cpp";

KeyboardDelegate* s_Instance = nullptr;
// Kept outside the instance, so the wish can be set before a keyboard exists and outlasts Destroy.
bool s_HideInputWish = false;
// Raised by KeyboardSetInputHidden and lowered once UpdateInputHidden has taken the wish over.
bool s_HideInputWishChanged = false;

// Engine value -> platform value.
constexpr int64_t kKeyboardTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10};
// Indexed by the engine's flag, and the values run opposite to it: true gives 0, false gives 1.
constexpr int64_t kAutocorrectionTypes[] = {1, 0};
constexpr int64_t kKeyboardAppearances[] = {0, 1};

constexpr int64_t kReturnKeyDefault = 0;
constexpr int64_t kReturnKeyDone = 9;
constexpr int64_t kAutocapitalizationNone = 0;
constexpr int64_t kAutocapitalizationSentences = 2;

// Both ends belong to the range, so a single unit is written with first equal to last.
struct CodeRange
{
    char16_t first;
    char16_t last;
};

// Single units that count as emoji on their own.
constexpr CodeRange kEmojiUnits[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
    {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604},
    {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
    {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
    {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
    {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
    {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
    {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
};

bool IsEmojiUnit(char16_t u)
{
    return std::any_of(std::begin(kEmojiUnits), std::end(kEmojiUnits),
                       [u](const CodeRange& r) { return u >= r.first && u <= r.last; });
}

bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

// Judges a sequence by its first code point, or by a keycap mark in second place; later units are
// not looked at. The sequence must hold at least one unit of the text.
bool IsEmojiSequence(const std::u16string& text, uikit::TextRange sequence)
{
    const char16_t u = text[sequence.location];
    // 0 stands for no second unit, which keeps a one-unit sequence at the end of the text from
    // being read past.
    const char16_t v = sequence.length > 1 ? text[sequence.location + 1] : 0;
    if (IsHighSurrogate(u))
    {
        if (sequence.length < 2)
            return false;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
        // is in the range below. An ideograph such as U+20000 lies above it and passes as text.
        const char32_t code = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00);
        return code >= 0x1D000 && code <= 0x1F9FF;
    }
    // U+20E3 draws a keycap around the character before it. The digit 1 is not in the table and
    // passes alone, but 0031 20E3 counts as an emoji.
    if (sequence.length >= 2 && v == 0x20E3)
        return true;
    return IsEmojiUnit(u);
}

uikit::View* GameView()
{
    return CorvaGetMainView();
}
} // namespace

// Works on composed sequences and not on single units, so that both halves of a surrogate pair are
// judged together.
bool ContainsEmoji(const std::u16string& text)
{
    for (const uikit::TextRange& sequence : uikit::ComposedCharacterSequences(text))
        if (IsEmojiSequence(text, sequence))
            return true;
    return false;
}

void KeyboardDelegate::Initialize()
{
    // Instance also creates the keyboard, so calling it before Initialize trips this check as
    // well.
    if (s_Instance != nullptr)
        uikit::HandleAssertionFailure("+[KeyboardDelegate Initialize]", "KeyboardDelegate", kSourceFile, __LINE__,
                                      "[KeyboardDelegate Initialize] called after creating keyboard");
    s_Instance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    // The pointer is assigned only after the constructor has returned, so the constructor's own
    // check still sees null here.
    if (s_Instance == nullptr)
        s_Instance = new KeyboardDelegate();
    return s_Instance;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return s_Instance;
}

// The pointer is cleared before the delete, so code reached from the destructor finds no instance
// through Existing instead of one half gone.
void KeyboardDelegate::Destroy()
{
    KeyboardDelegate* instance = s_Instance;
    s_Instance = nullptr;
    delete instance;
}

// Marks a turn only for an active keyboard. Until FinishReorientation, SystemHideKeyboard returns
// at once, so the active flag and the area survive the turn.
void KeyboardDelegate::StartReorientation()
{
    if (s_Instance != nullptr && s_Instance->m_Active)
        s_Instance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (s_Instance != nullptr)
        s_Instance->m_Rotating = false;
}

// Builds both editors and both toolbars up front; SetKeyboardParams later only switches between
// them.
KeyboardDelegate::KeyboardDelegate()
{
    if (s_Instance != nullptr)
        uikit::HandleAssertionFailure("-[KeyboardDelegate init]", "KeyboardDelegate", kSourceFile, __LINE__,
                                      "You can have only one instance of KeyboardDelegate");

    m_TextView = std::make_shared<uikit::TextView>(uikit::Rect{{0, 480}, {480, 30}});
    m_TextView->SetHidden(true);
    m_TextView->SetFontSize(18);
    m_TextView->SetDelegate(this);
    // Without a view the bar holds just Done and Cancel. The text view stays outside it and takes
    // the bar as its accessory in ShouldBeginEditing.
    ToolbarAndItems viewBar = CreateToolbarWithView(nullptr);
    m_ViewToolbar = viewBar.toolbar;
    m_ViewToolbarItems = viewBar.items;

    m_TextField = std::make_shared<uikit::TextField>(uikit::Rect{{0, 0}, {120, 30}});
    m_TextField->SetBorderStyle(uikit::kTextBorderStyleRoundedRect);
    m_TextField->SetFontSize(20);
    m_TextField->SetClearButtonMode(uikit::kTextFieldViewModeWhileEditing);
    m_TextField->SetDelegate(this);
    // The field must exist by now, since it becomes the first item of its own toolbar.
    ToolbarAndItems fieldBar = CreateToolbarWithView(m_TextField);
    m_FieldToolbar = fieldBar.toolbar;
    m_FieldToolbarItems = fieldBar.items;

    // The handlers capture a bare this. All are registered under this as the observer, so the one
    // RemoveObserver call in the destructor drops them together.
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, uikit::kKeyboardDidShowNotification, nullptr,
                       [this](const uikit::Notification& n) { KeyboardDidShow(n); });
    center.AddObserver(this, uikit::kKeyboardWillHideNotification, nullptr,
                       [this](const uikit::Notification& n) { KeyboardWillHide(n); });
    center.AddObserver(this, uikit::kKeyboardDidChangeFrameNotification, nullptr,
                       [this](const uikit::Notification& n) { KeyboardDidChangeFrame(n); });
    // Limited to this field as the sender, so the end of editing in another field does not close
    // the keyboard.
    center.AddObserver(this, uikit::kTextFieldTextDidEndEditingNotification, m_TextField.get(),
                       [this](const uikit::Notification&) { TextInputDone(); });
}

KeyboardDelegate::~KeyboardDelegate()
{
    // Observers and delegates go first: resigning first responder below ends the edit, and its
    // callbacks must not reach an object being destroyed.
    uikit::NotificationCenter::Default().RemoveObserver(this);
    m_TextField->SetDelegate(nullptr);
    m_TextView->SetDelegate(nullptr);
    m_TextField->ResignFirstResponder();
    m_TextView->ResignFirstResponder();
    for (const std::shared_ptr<uikit::Toolbar>& bar : {m_FieldToolbar, m_ViewToolbar})
    {
        bar->RemoveFromSuperview();
        CorvaSetViewTouchMode(bar.get(), 2);
    }
    // The field and the two bars are the views that CreateToolbarWithView gave touch mode 0, so
    // these three get mode 2 here; the text view had none set.
    CorvaSetViewTouchMode(m_TextField.get(), 2);
    m_TextView->RemoveFromSuperview();
}

// Puts the optional view first, then Done and Cancel. The button actions hold a bare this, so they
// must not fire once the delegate is gone.
KeyboardDelegate::ToolbarAndItems KeyboardDelegate::CreateToolbarWithView(const std::shared_ptr<uikit::View>& view)
{
    ToolbarAndItems result;
    result.toolbar = std::make_shared<uikit::Toolbar>(uikit::Rect{{0, 160}, {320, 40}});
    result.toolbar->SetHidden(false);
    CorvaSetViewTouchMode(result.toolbar.get(), 0);
    if (view)
    {
        CorvaSetViewTouchMode(view.get(), 0);
        result.items.push_back(uikit::BarButtonItem{view, -1, 0, nullptr});
    }
    result.items.push_back(
        uikit::BarButtonItem{nullptr, uikit::kBarButtonSystemItemDone, 0, [this] { TextInputDone(); }});
    result.items.push_back(
        uikit::BarButtonItem{nullptr, uikit::kBarButtonSystemItemCancel, 1, [this] { TextInputCancel(); }});
    result.toolbar->SetItems(result.items);
    return result;
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardParams& p)
{
    // The old edit ends while m_InputView and m_EditView still name its editor; after the switch
    // below, Hide would act on the new one. The done flag that Hide raises is lowered again
    // further down.
    if (m_Active)
        Hide();
    // Kept apart from the editor's text, because GetText gives it back after a cancel. Null
    // becomes an empty text.
    m_InitialText = p.text != nullptr ? p.text : "";
    m_Multiline = p.multiline;
    // The platform value decides the capitalization: 3, 7 and 10 get none. Engine type 8 has
    // already become 0 in the table and so gets sentences.
    const int64_t type = p.keyboardType;
    const int64_t capitalization =
        type == 3 || type == 7 || type == 10 ? kAutocapitalizationNone : kAutocapitalizationSentences;

    uikit::TextInput* editor = nullptr;
    if (m_Multiline)
    {
        m_TextView->SetText(m_InitialText);
        editor = m_TextView.get();
    }
    else
    {
        m_TextField->SetText(m_InitialText);
        m_TextField->SetPlaceholder(p.placeholder != nullptr ? p.placeholder : "");
        editor = m_TextField.get();
    }
    editor->SetKeyboardType(type);
    editor->SetAutocorrectionType(p.autocorrectionType);
    editor->SetSecureTextEntry(p.secure);
    editor->SetKeyboardAppearance(p.keyboardAppearance);
    editor->SetAutocapitalizationType(capitalization);
    // Puts the caret behind the text with nothing selected: "abc" gives start 3, length 0. It has
    // to follow SetText, as the length is taken from the new text.
    editor->SetSelectedRange(uikit::TextRange{editor->TextUnits().size(), 0});

    m_KeyboardType = type;
    m_InputView = editor;
    // The view that goes into the game view: the text view itself, or the toolbar that carries the
    // field.
    m_EditView = m_Multiline ? std::static_pointer_cast<uikit::View>(m_TextView)
                             : std::static_pointer_cast<uikit::View>(m_FieldToolbar);
    // Needs m_KeyboardType set above, because the type decides whether the input may be hidden at
    // all.
    ShouldHideInput(s_HideInputWish);
    m_Done = false;
    m_Canceled = false;
    // Active from here on, before the keyboard is up, so an engine that polls right after setting
    // the parameters does not take the edit for ended.
    m_Active = true;
}

void KeyboardDelegate::Show()
{
    // Nothing to show until SetKeyboardParams has chosen an editor.
    if (!m_EditView || m_InputView == nullptr)
        return;
    // Stays hidden until a keyboard notification brings the frame; PositionInput then moves it and
    // UpdateInputHidden reveals it, so it is not seen at its old place.
    m_EditView->SetHidden(true);
    if (uikit::View* game = GameView())
        game->AddSubview(m_EditView);
    // Comes after AddSubview, since a view can become first responder only inside a view
    // hierarchy.
    m_InputView->BecomeFirstResponder();
}

void KeyboardDelegate::Hide()
{
    // An editor that never came up hears of no keyboard hiding: its end
    // comes now, or the keyboard would stay active.
    const bool shown = m_InputView != nullptr && m_InputView->IsFirstResponder();
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
    if (m_EditView)
    {
        m_EditView->RemoveFromSuperview();
        m_EditView->SetHidden(true);
    }
    // Raised for a cancelled edit too; m_Canceled tells the two endings apart.
    m_Done = true;
    if (!shown)
        SystemHideKeyboard();
}

void KeyboardDelegate::SystemHideKeyboard()
{
    if (m_Rotating)
        return;
    // Compares the edit view, not the editor: a text view that is still first responder keeps the
    // keyboard active, while for a single line the edit view is the toolbar.
    m_Active = m_EditView && m_EditView.get() == uikit::TextInput::FirstResponder();
    if (m_EditView)
        m_EditView->SetHidden(true);
    // With the edit view hidden, QueryArea returns this empty rectangle as it stands.
    m_Area = uikit::Rect();
}

// Only records the decision from the wish and the keyboard type; UpdateInputHidden carries it to
// the views.
void KeyboardDelegate::ShouldHideInput(bool hide)
{
    const int64_t t = m_KeyboardType;
    // The pads (4, 5, 6 and 8) always show their input.
    const bool hideable = t == 0 || t == 1 || t == 2 || t == 3 || t == 7 || t == 9 || t == 10;
    m_InputHidden = hide && hideable;
}

void KeyboardDelegate::UpdateInputHidden()
{
    if (s_HideInputWishChanged)
    {
        ShouldHideInput(s_HideInputWish);
        s_HideInputWishChanged = false;
    }
    // A hidden toolbar takes its Done button with it, so the keyboard's return key shows Done
    // instead; ShouldReturn ends the edit.
    m_TextField->SetReturnKeyType(m_InputHidden ? kReturnKeyDone : kReturnKeyDefault);
    // For a single line the toolbar and the field are two views and both need the state; for
    // multi-line text both pointers lead to the text view.
    if (m_EditView)
        m_EditView->SetHidden(m_InputHidden);
    if (m_InputView != nullptr)
        m_InputView->SetHidden(m_InputHidden);
}

// Sets the editor directly on top of the keyboard. With y 264 and width 320 the toolbar covers 224
// to 264 and the field becomes 320 - 54 - 100 = 166 wide.
void KeyboardDelegate::PositionInput(uikit::Rect keyboard, double x, double y)
{
    if (m_Multiline)
    {
        const double height = CorvaGetScreenDpi() > 300.0f ? 75.0 : 100.0;
        m_TextView->SetFrame(uikit::Rect{{0, y - height}, {keyboard.size.width, height}});
    }
    else
    {
        m_FieldToolbar->SetFrame(uikit::Rect{{0, y - 40}, {keyboard.size.width, 40}});
        uikit::Rect field = m_TextField->Frame();
        field.size.width = keyboard.size.width - 54 - 100;
        m_TextField->SetFrame(field);
    }
    // Holds the keyboard alone; QueryArea adds the editor when it is visible.
    m_Area = uikit::Rect{{x, y}, keyboard.size};
    // Comes last, so the editor is revealed with its new frame.
    UpdateInputHidden();
}

// The smallest rectangle around keyboard and visible editor: a keyboard at y 264 with height 216
// and a bar at 224 with height 40 give top 224 and height 256. With the editor hidden, the
// keyboard's area is the answer.
uikit::Rect KeyboardDelegate::QueryArea() const
{
    if (!m_EditView || m_EditView->IsHidden())
        return m_Area;
    const uikit::Rect edit = m_EditView->Frame();
    const double left = std::min(m_Area.origin.x, edit.origin.x);
    const double top = std::min(m_Area.origin.y, edit.origin.y);
    const double right = std::max(m_Area.origin.x + m_Area.size.width, edit.origin.x + edit.size.width);
    const double bottom = std::max(m_Area.origin.y + m_Area.size.height, edit.origin.y + edit.size.height);
    return uikit::Rect{{left, top}, {right - left, bottom - top}};
}

uikit::TextRange KeyboardDelegate::QuerySelection() const
{
    // Before the first SetKeyboardParams there is no current editor, and the single-line field
    // answers instead.
    const uikit::TextInput& editor =
        m_InputView != nullptr ? *m_InputView : static_cast<const uikit::TextInput&>(*m_TextField);
    return editor.SelectedRange();
}

// The cancelled state lasts until the next SetKeyboardParams, so the engine can still fetch the
// right text after the keyboard is gone.
std::string KeyboardDelegate::GetText() const
{
    if (m_Canceled)
        return m_InitialText;
    return m_InputView != nullptr ? m_InputView->Text() : m_InitialText;
}

// Leaves m_InitialText alone, so a later cancel still returns the text the edit began with.
void KeyboardDelegate::SetText(const std::string& text)
{
    if (m_InputView != nullptr)
        m_InputView->SetText(text);
}

void KeyboardDelegate::TextInputDone()
{
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    // Set before Hide, so the cancel is already known when the edit becomes done.
    m_Canceled = true;
    Hide();
}

// Moves only the origin from window to game view coordinates; the size is kept. Without a game
// view the window coordinates stand, and on false the caller's frame is untouched.
bool KeyboardDelegate::KeyboardFrameInGameView(const uikit::Notification& notification, uikit::Rect& frame) const
{
    uikit::Rect inWindow;
    if (!uikit::KeyboardFrameFromUserInfo(notification.userInfo, inWindow))
        return false;
    const uikit::View* game = GameView();
    frame = inWindow;
    if (game != nullptr)
        frame.origin = game->ConvertPointFromView(inWindow.origin, nullptr);
    return true;
}

void KeyboardDelegate::KeyboardDidShow(const uikit::Notification& notification)
{
    uikit::Rect frame;
    // Without a chosen editor there is nothing to place, so such a keyboard is ignored.
    if (m_InputView == nullptr || !KeyboardFrameInGameView(notification, frame))
        return;
    PositionInput(frame, frame.origin.x, frame.origin.y);
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const uikit::Notification& notification)
{
    m_Active = true;
    uikit::Rect frame;
    if (!KeyboardFrameInGameView(notification, frame))
        return;
    const uikit::View* game = GameView();
    const double height = game != nullptr ? game->Bounds().size.height : 0.0;
    // A keyboard whose top is at or below the view's bottom edge has left the screen: in a view
    // 480 high, y 480 hides and y 264 places the input.
    if (frame.origin.y >= height)
        SystemHideKeyboard();
    else
        PositionInput(frame, frame.origin.x, frame.origin.y);
}

void KeyboardDelegate::KeyboardWillHide(const uikit::Notification&)
{
    SystemHideKeyboard();
}

// The text view gets its Done and Cancel bar here, just before editing begins; the field needs
// none, as it sits in its own toolbar.
bool KeyboardDelegate::ShouldBeginEditing(uikit::TextInput& input)
{
    if (&input == m_TextView.get())
        m_TextView->SetInputAccessoryView(m_ViewToolbar);
    return true;
}

// Refuses the replacement as a whole: a pasted sentence with one emoji in it inserts nothing.
bool KeyboardDelegate::ShouldChangeText(uikit::TextInput&, uikit::TextRange, const std::u16string& replacement)
{
    return !ContainsEmoji(replacement);
}

// Return ends the edit like the Done button, and the typed text is kept.
bool KeyboardDelegate::ShouldReturn(uikit::TextInput&)
{
    Hide();
    return true;
}

void KeyboardDelegate::CancelRequested(uikit::TextInput&)
{
    TextInputCancel();
}

void KeyboardSetParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* text, const char* placeholder)
{
    KeyboardParams params;
    params.text = text;
    params.placeholder = placeholder;
    params.keyboardType =
        keyboardType >= 0 && keyboardType < int32_t(std::size(kKeyboardTypes)) ? kKeyboardTypes[keyboardType] : 0;
    params.autocorrectionType = kAutocorrectionTypes[autocorrection ? 1 : 0];
    params.keyboardAppearance = kKeyboardAppearances[alert ? 1 : 0];
    params.multiline = multiline;
    params.secure = secure;
    // This is the call that creates the keyboard when needed. The functions below use Existing and
    // have no effect, or give an empty answer, before it.
    KeyboardDelegate::Instance()->SetKeyboardParams(params);
}

void KeyboardShow()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Show();
}

void KeyboardHide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Hide();
}

const char* KeyboardGetText()
{
    static std::string none;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard == nullptr)
        return none.c_str();
    // GetText returns a temporary, so a static copy has to hold the characters after the return.
    static std::string text;
    text = keyboard->GetText();
    return text.c_str();
}

bool KeyboardIsActive()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->IsActive();
}

bool KeyboardIsDone()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->IsDone();
}

// The wish is stored in any case but reaches the views at once only while a keyboard is active;
// otherwise the next SetKeyboardParams reads it.
void KeyboardSetInputHidden(bool hidden)
{
    s_HideInputWish = hidden;
    s_HideInputWishChanged = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard != nullptr && keyboard->IsActive())
        keyboard->UpdateInputHidden();
}

// Tells what was asked for, not what is seen: a keyboard type that cannot hide its input shows it
// even when this is true.
bool KeyboardInputHiddenWish()
{
    return s_HideInputWish;
}
