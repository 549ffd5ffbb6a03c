/*
 * Drives the KeyboardDelegate singleton and the free Keyboard functions through an editing
 * session: parameters are set, the editor is shown, SDL events or notifications act on it, and the
 * text and the active, done and canceled states are read back. The fixture gives each of its tests
 * a new shell window and destroys the delegate afterwards, because the singleton would otherwise
 * carry its state along. Open sets the parameters and KeyboardShow then gives the editor the
 * focus, so they are called in that order. The last tests do without the fixture and cover the
 * corpus replay, calls with no instance, and the fatal second instance.
 */
#include "Classes/Corva/KeyboardDelegate.h"
#include "fuzz/TextInputExercise.h"

#include "Platform/UIKit/Event.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tests/TestSupport/ShellTouches.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace
{
// The game view is the 320 x 480 rendering view of a window of that size.
class KeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        shell = std::make_unique<ShellTouches>();
        ASSERT_TRUE(shell->Launched());
    }
    // The delegate goes first, while the view its edit line may sit in still exists. The hide wish
    // is set apart from the keyboard parameters, so it is put back here to keep one test from
    // affecting the next.
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        KeyboardSetInputHidden(false);
        shell.reset();
    }

    // Instance() creates the delegate when there is none, so a test may start with this call;
    // Existing() gives null in that case.
    static KeyboardDelegate& Keyboard() { return *KeyboardDelegate::Instance(); }

    // Autocorrection is on, secure entry and the alert look are off. The multiline flag chooses
    // the text view over the one-line field.
    static void Open(const char* text, int32_t type = 0, bool multiline = false)
    {
        KeyboardSetParams(type, true, multiline, false, false, text, "hint");
    }

    // Sends a press and its release. The scancode stays 0, so these tests rest on the keycode and
    // modifiers alone.
    void Key(int32_t code, uint16_t modifiers = 0)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_KEYDOWN;
        e.key.windowID = shell->Window().HostWindowID();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        e.key.keysym.mod = modifiers;
        shell->Send(e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        shell->Send(e);
    }

    // Text comes as its own SDL event, separate from key presses, so no key down is involved. At
    // most one byte less than the event's buffer is copied, which keeps the terminating zero.
    void Type(const char* text)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_TEXTINPUT;
        e.text.windowID = shell->Window().HostWindowID();
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        shell->Send(e);
    }

    std::unique_ptr<ShellTouches> shell;
};

TEST_F(KeyboardTest, SetParamsRunsThroughTheTables)
{
    // Engine types 8 and 11 and the out-of-range -1 fall back to platform type 0; the other rows
    // keep their number. Capitalization is 0 for types 3, 7 and 10 and 2 otherwise, so 8 gives {0,
    // 2}.
    const struct
    {
        int32_t engineType;
        int64_t platformType;
        int64_t capitalization;
    } types[] = {{0, 0, 2}, {1, 1, 2}, {2, 2, 2}, {3, 3, 0},   {4, 4, 2},  {5, 5, 2}, {6, 6, 2},
                 {7, 7, 0}, {8, 0, 2}, {9, 9, 2}, {10, 10, 0}, {11, 0, 2}, {-1, 0, 2}};
    for (const auto& c : types)
    {
        KeyboardSetParams(c.engineType, false, false, false, false, "abc", "hint");
        const uikit::TextField& field = Keyboard().GetTextField();
        EXPECT_EQ(c.platformType, field.KeyboardType()) << c.engineType;
        EXPECT_EQ(c.capitalization, field.AutocapitalizationType()) << c.engineType;
        EXPECT_EQ((uikit::TextRange{3, 0}), field.SelectedRange()) << "the caret at the end";
    }
    // Autocorrection is not a plain cast of the flag: false gives 1 and true gives 0. The alert
    // flag maps directly, false to 0 and true to 1.
    const struct
    {
        bool autocorrection, alert, secure;
        int64_t autocorrectionType, appearance;
    } flags[] = {{false, false, false, 1, 0}, {true, true, true, 0, 1}};
    for (const auto& c : flags)
    {
        KeyboardSetParams(0, c.autocorrection, false, c.secure, c.alert, nullptr, nullptr);
        const uikit::TextField& field = Keyboard().GetTextField();
        EXPECT_EQ(c.autocorrectionType, field.AutocorrectionType());
        EXPECT_EQ(c.appearance, field.KeyboardAppearance());
        EXPECT_EQ(c.secure, field.IsSecureTextEntry());
        EXPECT_EQ("", field.Text()) << "no text is the empty one";
        EXPECT_EQ("", field.Placeholder());
    }
    // Several lines: the text view takes the text, the field keeps its own.
    KeyboardSetParams(3, true, true, false, false, "lines", "unused");
    EXPECT_EQ("lines", Keyboard().GetTextView().Text());
    EXPECT_EQ(3, Keyboard().GetTextView().KeyboardType());
    EXPECT_EQ(0, Keyboard().GetTextView().AutocapitalizationType());
    EXPECT_EQ(Keyboard().GetInputView(), &Keyboard().GetTextView());
    EXPECT_EQ(Keyboard().GetEditView(), &Keyboard().GetTextView());
    KeyboardSetParams(0, true, false, false, false, "one", "");
    // On one line the input view and the edit view differ: the field takes the text, while the
    // toolbar is what gets shown, hidden and positioned. With several lines the text view plays
    // both parts.
    EXPECT_EQ(Keyboard().GetInputView(), &Keyboard().GetTextField());
    EXPECT_EQ(Keyboard().GetEditView(), &Keyboard().GetFieldToolbar());
}

TEST_F(KeyboardTest, OpeningWhileActiveHidesFirstAndCancelReturnsTheInitialText)
{
    Open("first");
    KeyboardShow();
    ASSERT_TRUE(Keyboard().GetTextField().IsFirstResponder());
    Type("x");
    EXPECT_STREQ("firstx", KeyboardGetText());

    Open("second");
    EXPECT_FALSE(Keyboard().GetTextField().IsFirstResponder()) << "the first one was hidden";
    // Already active before the second KeyboardShow: setting parameters hides the old session and
    // begins a new one with done and canceled cleared.
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardIsDone());
    EXPECT_FALSE(Keyboard().IsCanceled());
    EXPECT_STREQ("second", KeyboardGetText());

    KeyboardShow();
    Type(" typed");
    // The text is "second typed" at this point; Escape drops the typed part and ends the session
    // as both canceled and done.
    Key(SDLK_ESCAPE);
    EXPECT_TRUE(Keyboard().IsCanceled());
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_STREQ("second", KeyboardGetText()) << "cancel gives the initial text";
}

TEST_F(KeyboardTest, TheHideInputWishHidesAllButThePads)
{
    KeyboardSetInputHidden(true);
    // These are platform types given straight to SetKeyboardParams, without the engine table, so 8
    // stays 8 here. Types 4, 5, 6 and 8 keep their edit line even though hiding is wished.
    const struct
    {
        int64_t type;
        bool hidden;
    } cases[] = {{0, true},  {1, true},  {2, true},  {3, true},  {7, true}, {9, true},
                 {10, true}, {4, false}, {5, false}, {6, false}, {8, false}};
    for (const auto& c : cases)
    {
        KeyboardParams params;
        params.text = "t";
        params.keyboardType = c.type;
        Keyboard().SetKeyboardParams(params);
        KeyboardShow();
        EXPECT_EQ(c.hidden, Keyboard().IsInputHidden()) << c.type;
        EXPECT_EQ(c.hidden ? 9 : 0, Keyboard().GetTextField().ReturnKeyType()) << c.type;
        EXPECT_EQ(c.hidden, Keyboard().GetEditView()->IsHidden()) << c.type;
        EXPECT_EQ(c.hidden, Keyboard().GetTextField().IsHidden()) << c.type;
    }
    // Changed while active: applied at once.
    KeyboardSetInputHidden(false);
    EXPECT_FALSE(Keyboard().IsInputHidden());
    EXPECT_EQ(0, Keyboard().GetTextField().ReturnKeyType());
}

TEST_F(KeyboardTest, InputIsPositionedOverTheKeyboard)
{
    Open("", 0, true);
    Keyboard().PositionInput(uikit::Rect{{0, 0}, {320, 216}}, 0, 264);
    // The text view is 100 high and ends where the keyboard begins: 264 - 100 = 164.
    EXPECT_EQ((uikit::Rect{{0, 164}, {320, 100}}), Keyboard().GetTextView().Frame()) << "the host's DPI is 0";
    // The area is the union of both: from 164 down to 264 + 216 = 480, which is 316 high.
    EXPECT_EQ((uikit::Rect{{0, 164}, {320, 316}}), Keyboard().QueryArea()) << "the keyboard and the text view";

    Open("");
    Keyboard().PositionInput(uikit::Rect{{5, 5}, {400, 200}}, 10, 300);
    // Only the size of the given rectangle counts; its origin (5, 5) is ignored and the two
    // numbers after it place the keyboard. The 40 high toolbar sits above y 300, so it starts at
    // 260.
    EXPECT_EQ((uikit::Rect{{0, 260}, {400, 40}}), Keyboard().GetFieldToolbar().Frame());
    const uikit::Rect field = Keyboard().GetTextField().Frame();
    EXPECT_EQ(0.0, field.origin.y);
    EXPECT_EQ(30.0, field.size.height);
    // The field leaves 154 of the toolbar's width free: 400 - 154 = 246.
    EXPECT_EQ(400.0 - 154.0, field.size.width);
    // Shown: the area takes in the edit line.
    EXPECT_EQ((uikit::Rect{{0, 260}, {410, 240}}), Keyboard().QueryArea());
}

TEST_F(KeyboardTest, ShowingPostsTheKeyboardsFrameAndTheEditLineSitsOnIt)
{
    std::vector<std::string> notices;
    uikit::Rect frame;
    // Only the address matters: it identifies the registrations for RemoveObserver. They must be
    // removed before the test returns, because the callback refers to local variables.
    int observer = 0;
    for (const char* name : {uikit::kKeyboardDidShowNotification, uikit::kKeyboardDidChangeFrameNotification,
                             uikit::kKeyboardWillHideNotification})
        uikit::NotificationCenter::Default().AddObserver(&observer, name, nullptr,
                                                         [&](const uikit::Notification& n)
                                                         {
                                                             notices.push_back(n.name);
                                                             uikit::KeyboardFrameFromUserInfo(n.userInfo, frame);
                                                         });
    Open("abc");
    KeyboardShow();
    EXPECT_EQ(
        (std::vector<std::string>{uikit::kKeyboardDidShowNotification, uikit::kKeyboardDidChangeFrameNotification}),
        notices);
    EXPECT_EQ((uikit::Rect{{0, 480 - 216}, {320, 216}}), frame);
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(Keyboard().GetFieldToolbar().IsHidden());
    // The keyboard's top is 480 - 216 = 264, and the 40 high edit line rests on it at 224.
    EXPECT_EQ((uikit::Rect{{0, 224}, {320, 40}}), Keyboard().GetFieldToolbar().Frame());
    EXPECT_EQ(&shell->View(), Keyboard().GetFieldToolbar().Superview());

    // The host window grows: the keyboard follows its bottom.
    shell->Send(
        [&]
        {
            SDL_Event e;
            SDL_zero(e);
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = shell->Window().HostWindowID();
            e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
            e.window.data1 = 400;
            e.window.data2 = 600;
            return e;
        }());
    EXPECT_EQ((uikit::Rect{{0, 600 - 216}, {400, 216}}), frame);

    // Drops what showing and resizing posted, so that the next comparison sees the hide notice
    // alone.
    notices.clear();
    Key(SDLK_RETURN);
    EXPECT_EQ((std::vector<std::string>{uikit::kKeyboardWillHideNotification}), notices);
    EXPECT_TRUE(KeyboardIsDone()) << "return on one line is Done";
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_FALSE(Keyboard().IsCanceled());
    EXPECT_EQ(nullptr, Keyboard().GetFieldToolbar().Superview());
    uikit::NotificationCenter::Default().RemoveObserver(&observer);
}

TEST_F(KeyboardTest, AFrameBelowTheViewHidesTheEditLineUnlessTurning)
{
    Open("abc");
    KeyboardShow();
    ASSERT_FALSE(Keyboard().GetEditView()->IsHidden());
    // Posts a frame change by hand, so the delegate reacts to a chosen top edge while the real
    // keyboard stays where it is.
    auto post = [](double y)
    {
        uikit::Value info = uikit::Value::Dictionary();
        uikit::Value rect = uikit::Value::Dictionary();
        rect.Set("x", uikit::Value::Double(0));
        rect.Set("y", uikit::Value::Double(y));
        rect.Set("width", uikit::Value::Double(320));
        rect.Set("height", uikit::Value::Double(216));
        info.Set(uikit::kKeyboardFrameEndUserInfoKey, rect);
        uikit::NotificationCenter::Default().Post(uikit::kKeyboardDidChangeFrameNotification, nullptr, info);
    };
    // During a turn the temporary hide is ignored.
    KeyboardDelegate::StartReorientation();
    EXPECT_TRUE(Keyboard().IsRotating());
    post(480);
    EXPECT_FALSE(Keyboard().GetEditView()->IsHidden());
    // The hide notice is ignored during the turn as well, so the session remains active.
    uikit::NotificationCenter::Default().Post(uikit::kKeyboardWillHideNotification, nullptr);
    EXPECT_TRUE(KeyboardIsActive());
    KeyboardDelegate::FinishReorientation();
    EXPECT_FALSE(Keyboard().IsRotating());

    // The same frame as before, now outside a turn. A top at 480 is the bottom edge of the view,
    // which counts as hidden.
    post(480);
    EXPECT_TRUE(Keyboard().GetEditView()->IsHidden());
    EXPECT_EQ(uikit::Rect(), Keyboard().QueryArea());
    EXPECT_FALSE(KeyboardIsActive()) << "the field's toolbar is no responder";
    post(300);
    // Above the view's bottom again: the edit line is back and in the area.
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(Keyboard().GetEditView()->IsHidden());
    // The toolbar starts at 300 - 40 = 260 and the height is 40 + 216 = 256. The area is not
    // clipped to the view, since it ends at 516.
    EXPECT_EQ((uikit::Rect{{0, 260}, {320, 256}}), Keyboard().QueryArea());
}

TEST_F(KeyboardTest, AHiddenKeyboardStaysActiveWhileItsTextViewIsFirstResponder)
{
    Open("lines", 0, true);
    KeyboardShow();
    uikit::NotificationCenter::Default().Post(uikit::kKeyboardWillHideNotification, nullptr);
    // A hidden edit view still counts as active while it is first responder. That can hold for the
    // text view, which is its own edit view, but not for the one-line toolbar.
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_TRUE(Keyboard().GetEditView()->IsHidden());
    Keyboard().GetTextView().ResignFirstResponder();
    EXPECT_FALSE(KeyboardIsActive());
}

TEST_F(KeyboardTest, TheToolbarsFrameItemsAndTouches)
{
    auto custom = std::make_shared<uikit::View>(uikit::Rect{{0, 0}, {100, 30}});
    const KeyboardDelegate::ToolbarAndItems made = Keyboard().CreateToolbarWithView(custom);
    EXPECT_EQ((uikit::Rect{{0, 160}, {320, 40}}), made.toolbar->Frame());
    EXPECT_FALSE(made.toolbar->IsHidden());
    ASSERT_EQ(3u, made.items.size());
    EXPECT_EQ(custom, made.items[0].customView);
    EXPECT_EQ(uikit::kBarButtonSystemItemDone, made.items[1].systemItem);
    EXPECT_EQ(uikit::kBarButtonSystemItemCancel, made.items[2].systemItem);
    // A null custom view gets no item, which leaves two instead of three.
    EXPECT_EQ(2u, Keyboard().CreateToolbarWithView(nullptr).items.size());

    // The engine never sees the toolbar's touches; its Cancel button works.
    Open("kept");
    shell->View().AddSubview(made.toolbar);
    const uikit::Rect cancel = made.toolbar->ItemFrame(2);
    // Touches count y from the bottom while views count from the top. The toolbar's middle is at
    // 160 + 20 = 180 from the top, so the touch goes to 480 - 180 = 300.
    const float x = float(cancel.MidX()), y = float(480 - (160 + 20));
    shell->Down(0, x, y);
    shell->Up(0, x, y);
    shell->Frame();
    EXPECT_EQ(0u, CorvaGetTouchCount());
    EXPECT_TRUE(Keyboard().IsCanceled());
    EXPECT_TRUE(KeyboardIsDone());
    made.toolbar->RemoveFromSuperview();
}

TEST_F(KeyboardTest, TheEndOfEditingInTheFieldCountsAsDone)
{
    Open("abc");
    KeyboardShow();
    ASSERT_FALSE(KeyboardIsDone());
    // The field loses the focus without Done or Cancel. The session still ends, and the edited
    // text is kept because nothing canceled it.
    Keyboard().GetTextField().ResignFirstResponder();
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(Keyboard().IsCanceled());
    EXPECT_STREQ("abc", KeyboardGetText());
}

TEST_F(KeyboardTest, EditingKeysOnOneAndOnSeveralLines)
{
    Open("ab");
    KeyboardShow();
    Type("\xC3\xA9");  // é
    Type("e\xCC\x81"); // e and a combining acute: one sequence
    // Counted in UTF-16 units: "ab" is 2, the composed letter 1, and e with its combining accent
    // 2, which makes 5.
    EXPECT_EQ((uikit::TextRange{5, 0}), Keyboard().QuerySelection());
    Key(SDLK_BACKSPACE);
    EXPECT_STREQ("ab\xC3\xA9", KeyboardGetText()) << "the composed sequence goes whole";
    // The caret moves from 3 to 1, so the dash lands between a and b and leaves the caret at 2.
    Key(SDLK_LEFT);
    Key(SDLK_LEFT);
    Type("-");
    EXPECT_STREQ("a-b\xC3\xA9", KeyboardGetText());
    // One step more than there is room for: the caret goes 2, 3, 4 and then stays at the end, so
    // the next character is appended.
    Key(SDLK_RIGHT);
    Key(SDLK_RIGHT);
    Key(SDLK_RIGHT);
    Type("!");
    EXPECT_STREQ("a-b\xC3\xA9!", KeyboardGetText());
    // Invalid UTF-8 never goes in.
    Keyboard().GetTextField().InsertText("\xFF\xFE");
    EXPECT_STREQ("a-b\xC3\xA9!", KeyboardGetText());
    // Paste takes the typed path, so the refusal applies.
    ASSERT_EQ(0, SDL_SetClipboardText(" pasted"));
    Key(SDLK_v, KMOD_LCTRL);
    EXPECT_STREQ("a-b\xC3\xA9! pasted", KeyboardGetText());
    // This is valid UTF-8, so it is the emoji rule and not the decoding check that keeps it out.
    ASSERT_EQ(0, SDL_SetClipboardText("\xF0\x9F\x98\x80"));
    Key(SDLK_v, KMOD_LCTRL);
    EXPECT_STREQ("a-b\xC3\xA9! pasted", KeyboardGetText());

    Open("one", 0, true);
    KeyboardShow();
    ASSERT_TRUE(Keyboard().GetTextView().IsFirstResponder());
    // The text view carries its toolbar as an input accessory, whereas the one-line field sits
    // inside its own.
    EXPECT_EQ(Keyboard().GetTextView().InputAccessoryView().get(), &Keyboard().GetViewToolbar());
    // With several lines a plain Return inserts a line break and editing goes on; Return with Ctrl
    // ends it as Done.
    Key(SDLK_RETURN);
    Type("two");
    EXPECT_STREQ("one\ntwo", KeyboardGetText());
    EXPECT_FALSE(KeyboardIsDone());
    Key(SDLK_RETURN, KMOD_LCTRL);
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_STREQ("one\ntwo", KeyboardGetText());
}

TEST_F(KeyboardTest, KeysGoToTheEditorWhileItIsFirstResponderAndToTheHandlerOtherwise)
{
    std::vector<int32_t> handled;
    uikit::SetKeyHandler(
        [&](const uikit::KeyEvent& key)
        {
            // Key also sends a release, so without this filter each key would be recorded twice.
            if (key.kind == uikit::KeyEvent::kKeyDown)
                handled.push_back(key.keyCode);
        });
    Open("");
    KeyboardShow();
    Key(SDLK_a);
    EXPECT_TRUE(handled.empty());
    KeyboardHide();
    Key(SDLK_a);
    EXPECT_EQ((std::vector<int32_t>{SDLK_a}), handled);
    // The handler captures a local vector by reference, so it must be removed before the test
    // returns.
    uikit::SetKeyHandler(nullptr);
}

TEST_F(KeyboardTest, EmojiAreRefusedAsAWhole)
{
    // Several rows sit on the edges of the refused ranges: U+1CFFF passes and U+1D000 does not,
    // U+1F9FF does not and U+1FA00 passes, U+2199 does not and U+219A passes. A single refused
    // character rejects the whole insertion, including the plain text around it.
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {
        {"a", true},
        {"\xC3\xA9", true},            // U+00E9
        {"a\xF0\x9F\x98\x80", false},  // "a" U+1F600
        {"1\xE2\x83\xA3", false},      // the keycap sequence "1" U+20E3
        {"\xC2\xA9", false},           // U+00A9
        {"\xF0\x9D\x80\x80", false},   // U+1D000
        {"\xF0\x9F\xA7\xBF", false},   // U+1F9FF
        {"\xF0\x9F\xA8\x80", true},    // U+1FA00
        {"\xF0\x9C\xBF\xBF", true},    // U+1CFFF
        {"\xE2\x86\x94", false},       // U+2194
        {"\xE2\x86\x99", false},       // U+2199
        {"\xE2\x86\x9A", true},        // U+219A
        {"\xE3\x8A\x99", false},       // U+3299
        {"\xE3\x8A\x98", true},        // U+3298
        {"ok \xE2\x9C\x85 ok", false}, // U+2705 in a sentence
        {"\xE2\x80\xBC", false},       // U+203C
    };
    for (const auto& c : cases)
    {
        Open("");
        EXPECT_EQ(c.accepted, Keyboard().GetTextField().InsertText(c.text)) << c.text;
        EXPECT_EQ(c.accepted ? std::string(c.text) : std::string(), KeyboardGetText()) << c.text;
        // ContainsEmoji works on UTF-16, where characters above U+FFFF arrive as surrogate pairs,
        // so it must judge the pair and not its halves.
        std::u16string units;
        ASSERT_TRUE(uikit::DecodeUTF8(c.text, units));
        EXPECT_EQ(!c.accepted, ContainsEmoji(units)) << c.text;
    }
}

TEST_F(KeyboardTest, TheSelectionIsMeasuredInUtf16Units)
{
    // The initial text is not put through the emoji refusal, which is why this one stays. The
    // literal is split because the b would otherwise be read as a further hex digit of \x8A.
    Open("a\xF0\x9F\x98\x8A"
         "b"); // a, U+1F60A, b: four units
    EXPECT_EQ((uikit::TextRange{4, 0}), Keyboard().QuerySelection());
    // Starts after the a and covers both halves of the surrogate pair.
    Keyboard().GetTextField().SetSelectedRange(uikit::TextRange{1, 2});
    EXPECT_EQ((uikit::TextRange{1, 2}), Keyboard().QuerySelection());
    // A range beyond the end is clamped: start 9 becomes 4, the text's length, and nothing is left
    // to select.
    Keyboard().GetTextField().SetSelectedRange(uikit::TextRange{9, 9});
    EXPECT_EQ((uikit::TextRange{4, 0}), Keyboard().QuerySelection());
}

TEST(TextInputCorpus, EveryInputIsTakenOrRefusedWhole)
{
    // Requiring more than zero inputs keeps an empty corpus from passing unnoticed.
    EXPECT_GT(ReplayCorpus("text-input-corpus", ExerciseTextInput), 0u);
}

TEST(KeyboardStates, NothingAnswersBeforeTheInstance)
{
    // Makes sure no instance is left from elsewhere. The calls below must then do nothing, give
    // empty or false answers, and not create a delegate themselves.
    KeyboardDelegate::Destroy();
    KeyboardShow();
    KeyboardHide();
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardIsDone());
    EXPECT_STREQ("", KeyboardGetText());
    EXPECT_EQ(nullptr, KeyboardDelegate::Existing());
    KeyboardDelegate::StartReorientation();
    KeyboardDelegate::FinishReorientation();
}

TEST(KeyboardDeathTest, ASecondInitializeOrInstanceIsAProgrammingError)
{
    // Runs each death statement in a newly started copy of the test program instead of a bare
    // fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first Initialize succeeds and the second must abort. Both run in the child process, so
    // the singleton of the test process is not touched.
    EXPECT_DEATH(
        {
            KeyboardDelegate::Initialize();
            KeyboardDelegate::Initialize();
        },
        "\\[KeyboardDelegate Initialize\\] called after creating keyboard");
    // Constructing a delegate directly is caught as well, not just a repeated Initialize.
    EXPECT_DEATH(
        {
            KeyboardDelegate::Instance();
            KeyboardDelegate second;
        },
        "You can have only one instance of KeyboardDelegate");
}
} // namespace
