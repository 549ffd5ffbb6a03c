/*
 * Drives a text field through focus, typed keys, the on-screen keyboard and scripts, and checks
 * its text, label, hint, caret and change events. Most typing tests focus the field, run a frame
 * so that it listens, empty the record, feed the input, run another frame and compare what Changes
 * keeps. Within a frame the field's input update runs before its keyboard loop, and several
 * expectations depend on that order. Tables that focus a field destroy the keyboard delegate after
 * each row, because it is a single shared instance.
 */
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "Game/SpriteToolkit/UI/PixUITextInput.h"
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"
#include "fuzz/TextFieldExercise.h"
#include "tests/Game/SpriteToolkit/UITextTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <cmath>
#include <limits>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUITextInput;

class UITextInputTest : public UITextTest
{
protected:
    // A field on an item at the origin, its label, hint and caret as
    // children, every text change recorded as "Field:changed=<text>".
    PixUITextInput* NewField(bool password = false)
    {
        NewUICamera("UI");
        // The item's own events are recorded as "Field:down" and so on, which is why Changes looks
        // for the longer "Field:changed".
        PixUIItem* button = NewItem("Field");
        PixTextMesh* label = NewLabel("Label");
        PixTextMesh* hint = NewLabel("Hint");
        GameObject* caret = MakeObject("Caret");
        GameObject* holder = nullptr;
        auto* field = Component<PixUITextInput>("Input", &holder);
        field->selectionButton = button;
        field->inputLabel = label;
        field->emptyDisplayLabel = hint;
        field->cursor = Managed(caret);
        field->emptyDisplayText = Text("name?");
        field->isPasswordField = password;
        // The text is read while the event is raised, so the record keeps it even if the same
        // frame replaces it later.
        field->add_OnTextChange(PixToolkit::PixUITextInputEventHandler::New(
            nullptr, [](System::Object*, PixUITextInput* input)
            { Record().push_back("Field:changed=" + System::String::ToUtf8(input->get_Text())); }));
        Manager();
        // Activated only once the references are set; a field that starts without its label and
        // caret logs an error and stays inert.
        holder->SetActive(true);
        Frame();
        return field;
    }
    static void Focus(PixUITextInput* field, bool on = true)
    {
        Guarded([&] { field->SetFocus(on); });
    }
    static void SetText(PixUITextInput* field, const char* text)
    {
        Guarded([&] { field->set_Text(Text(text)); });
    }
    static std::string TextOf(PixUITextInput* field) { return System::String::ToUtf8(field->get_Text()); }
    static KeyboardDelegate& Keyboard() { return *KeyboardDelegate::Instance(); }
    // Messages reach an item that records them as its own click.
    PixUIItem* Listener(PixUITextInput* field, const char* message = "SimulateClick")
    {
        // Far outside the camera's view, which is 10 units high, so no press can reach it and its
        // click can come only from the message.
        PixUIItem* heard = NewItem("Heard", 100.0f, 100.0f);
        field->selectionButton->messageTarget = heard->get_gameObject();
        field->textChangeMessageName = Text(message);
        return heard;
    }
    static std::vector<std::string> Changes(const std::vector<std::string>& record)
    {
        std::vector<std::string> kept;
        // The exact comparison leaves out "Heard:click*", so one message counts once.
        for (const std::string& entry : record)
            if (entry.rfind("Field:changed", 0) == 0 || entry == "Heard:click")
                kept.push_back(entry);
        return kept;
    }
};

TEST_F(UITextInputTest, CharactersTypedInOneFrameEditTheText)
{
    enum Step
    {
        kText,
        kBackspace,
        kReturn,
    };
    struct Typed
    {
        Step step;
        // Read for kText steps only; the other steps press a key and pass an empty string.
        const char* text;
    };
    const struct
    {
        const char* name;
        const char* start;
        std::vector<Typed> typed;
        const char* expected;
        // True if at least one character or erase took effect. Returns, tabs and an erase on an
        // empty text do not count.
        bool fires;
    } cases[] = {
        {"three letters, two erases", "", {{kText, "a"}, {kText, "bc"}, {kBackspace, ""}, {kBackspace, ""}}, "a", true},
        {"line ends, tab and escape are ignored",
         "x",
         {{kText, "y"}, {kReturn, ""}, {kText, "\r"}, {kText, "\t"}, {kText, "\x1b"}, {kText, "z"}},
         "xyz",
         true},
        {"an erase on an empty field", "", {{kBackspace, ""}}, "", false},
        {"only ignored characters", "q", {{kReturn, ""}, {kText, "\t"}}, "q", false},
        {"more erases than characters", "ab", {{kBackspace, ""}, {kBackspace, ""}, {kBackspace, ""}}, "", true},
        // Two UTF-16 units for the clef; the erase takes one of them.
        {"UTF-8 becomes UTF-16 units",
         "",
         {{kText, "\xc3\xa9"}, {kText, "\xf0\x9d\x84\x9e"}},
         "\xc3\xa9\xf0\x9d\x84\x9e",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PixUITextInput* field = NewField();
        Listener(field);
        StartTyping();
        SetText(field, c.start);
        Focus(field);
        // The focus and its keyboard need a frame of their own before the keys arrive.
        Frame();
        TakeRecord();
        // The whole row is typed before the next frame, so its edits are reported as one change.
        // In the first row "a" and "bc" make "abc", two erases leave "a", and one event carries
        // "a".
        for (const Typed& typed : c.typed)
            switch (typed.step)
            {
            case kText:
                TypeText(typed.text);
                break;
            case kBackspace:
                PressKey(SDLK_BACKSPACE);
                break;
            case kReturn:
                PressKey(SDLK_RETURN);
                break;
            }
        Frame();
        // What the input update made of the typed string, as the event
        // reports it; the keyboard loop that follows in the same frame puts
        // the (unshown) keyboard's own text back.
        const std::vector<std::string> expected =
            c.fires ? std::vector<std::string>{std::string("Field:changed=") + c.expected, "Heard:click"}
                    : std::vector<std::string>{};
        EXPECT_EQ(Changes(TakeRecord()), expected) << "the event, then the message";
        // In the second row the event said "xyz", yet the field ends the frame at "x" again.
        EXPECT_EQ(TextOf(field), c.start);
        Frame();
        EXPECT_EQ(Changes(TakeRecord()), std::vector<std::string>{}) << "the typed string is gone next frame";
        Drop(field);
        // The next row must not meet the text of this row's keyboard.
        KeyboardDelegate::Destroy();
    }
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UITextInputTest, WithTheKeyboardShownTheTypedTextStays)
{
    PixUITextInput* field = NewField();
    Listener(field);
    StartTyping();
    Focus(field);
    Frame();
    // As the player shows a requested keyboard: its editor takes the keys
    // after the typed string has them.
    KeyboardShow();
    TakeRecord();
    // The field builds "abc", erases to "ab" and adds the last letter. The shown keyboard edits
    // the same keys into the same text, so the keyboard loop has nothing to put back.
    TypeText("a");
    TypeText("bc");
    PressKey(SDLK_BACKSPACE);
    TypeText("\xc3\xa9");
    Frame();
    EXPECT_EQ(TextOf(field), "ab\xc3\xa9");
    EXPECT_EQ(Changes(TakeRecord()), (std::vector<std::string>{"Field:changed=ab\xc3\xa9", "Heard:click"}));
    // A further frame without keys shows that the agreed text is not reported again.
    Frame();
    EXPECT_EQ(TextOf(field), "ab\xc3\xa9");
    EXPECT_EQ(Changes(TakeRecord()), std::vector<std::string>{});

    PressKey(SDLK_RETURN);
    Frame();
    EXPECT_FALSE(field->get_IsFocus()) << "return ends the keyboard's editing";
    EXPECT_EQ(TextOf(field), "ab\xc3\xa9");
}

TEST_F(UITextInputTest, TheLengthLimitCutsTypedTextAndTheEventStillFires)
{
    PixUITextInput* field = NewField();
    StartTyping();
    const std::string thirty(30, 'k');
    // 35 characters go in and the first 30 stay, the field's limit when a test sets none.
    SetText(field, (thirty + "extra").c_str());
    EXPECT_EQ(TextOf(field), thirty) << "a script's text is cut as well";
    Focus(field);
    Frame();
    TakeRecord();
    // The 31st character is cut off again, so the text is what it was before, but the event still
    // fires.
    TypeText("x");
    Frame();
    EXPECT_EQ(TextOf(field), thirty);
    EXPECT_EQ(Changes(TakeRecord()), std::vector<std::string>{"Field:changed=" + thirty});

    field->maxCharacterLength = -4;
    SetText(field, "abc");
    EXPECT_EQ(TextOf(field), "") << "a negative limit keeps nothing";
}

TEST_F(UITextInputTest, AKeyboardChangeBeatsTypedCharactersAndScriptsFireNothing)
{
    PixUITextInput* field = NewField();
    Listener(field);
    StartTyping();
    Focus(field);
    Frame();
    EXPECT_TRUE(KeyboardIsActive()) << "platform 8 always opens the keyboard";
    TakeRecord();

    // Both sources change before the same frame; the keyboard's text replaces the field's and the
    // typed characters are dropped.
    Keyboard().SetText("from keyboard");
    TypeText("typed");
    Frame();
    EXPECT_EQ(TextOf(field), "from keyboard");
    EXPECT_EQ(Changes(TakeRecord()), (std::vector<std::string>{"Field:changed=from keyboard", "Heard:click"}))
        << "reported once, by the input update before the keyboard loop";

    SetText(field, "by script");
    Guarded([&] { field->set_Text(nullptr); });
    EXPECT_EQ(TextOf(field), "") << "null counts as empty";
    SetText(field, "by script");
    // Gives the keyboard the same text as the field, so the next frame finds no difference to
    // report as a change.
    Keyboard().SetText("by script");
    Frame();
    EXPECT_EQ(Changes(TakeRecord()), std::vector<std::string>{}) << "Text from a script: no event, no message";
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UITextInputTest, WithoutAKeyboardTypedCharactersStillCount)
{
    PixUITextInput* field = NewField();
    StartTyping();
    Focus(field);
    Frame();
    ASSERT_NE(field->keyboard, nullptr);
    // The field still holds its keyboard object here, but that object now reports an empty text,
    // which must not replace the typed one.
    Guarded([&] { field->keyboard->Destroy(); });
    TakeRecord();
    TypeText("q");
    Frame();
    EXPECT_EQ(TextOf(field), "q") << "a destroyed keyboard's empty text does not win";
    EXPECT_EQ(Changes(TakeRecord()), std::vector<std::string>{"Field:changed=q"});
    EXPECT_FALSE(field->get_IsFocus()) << "the keyboard loop ends with the keyboard";

    // Listening with no keyboard at all.
    Focus(field);
    // Focusing again opened a new keyboard. It is destroyed and the reference cleared while the
    // field goes on listening, so "r" is added to "q".
    Guarded([&] { field->keyboard->Destroy(); });
    field->keyboard = nullptr;
    TypeText("r");
    Frame();
    EXPECT_EQ(TextOf(field), "qr");
}

TEST_F(UITextInputTest, PasswordsShowOneMaskPerCharacter)
{
    const struct
    {
        const char* passwordChar;
        const char* expected;
    } cases[] = {
        {"*", "***********"},
        {"", "***********"},
        {"#x", "###########"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.passwordChar);
        PixUITextInput* field = NewField(true);
        // Eleven masks of 0.1 take 1.1, so a length of 10 keeps the trim from shortening the
        // label.
        field->fieldLength = 10.0f;
        field->passwordChar = Text(c.passwordChar);
        SetText(field, "hunter2hunt");
        EXPECT_EQ(LabelText(field->inputLabel.Get()), c.expected);
        EXPECT_EQ(TextOf(field), "hunter2hunt");
        Drop(field);
    }
}

TEST_F(UITextInputTest, ALongTextShowsItsEndAndTheLengthAlwaysEndsTheTrim)
{
    PixUITextInput* field = NewField();
    Focus(field);
    // Characters are dropped from the front until the rest fits: 15 take 1.5, and five have to go
    // before 1.0 fits in 1.05. The spare 0.05 keeps the result clear of float rounding.
    field->fieldLength = 1.05f;
    SetText(field, "abcdefghijklmno");
    EXPECT_EQ(LabelText(field->inputLabel.Get()), "fghijklmno") << "ten 0.1-wide characters fit in 1.05";
    EXPECT_EQ(TextOf(field), "abcdefghijklmno");

    const struct
    {
        // With 0 or -3 not even one character fits, and the trim stops once the text is used up.
        // Comparisons with NaN are false, so nothing is trimmed. A length of 0.35 leaves room for
        // three characters.
        float fieldLength;
        const char* shown;
    } cases[] = {
        {0.0f, ""},
        {-3.0f, ""},
        {std::numeric_limits<float>::quiet_NaN(), "abcdefghijklmnop"},
        {0.35f, "nop"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fieldLength);
        field->fieldLength = c.fieldLength;
        SetText(field, "abcdefghijklmnop");
        EXPECT_EQ(LabelText(field->inputLabel.Get()), c.shown);
        // Empties the field so that the next row does not set a text it already holds.
        SetText(field, "");
    }
}

TEST_F(UITextInputTest, TheHintShowsWhileEmptyAndUnfocused)
{
    PixUITextInput* field = NewField();
    PixTextMesh* hint = field->emptyDisplayLabel.Get();
    PixTextMesh* label = field->inputLabel.Get();
    EXPECT_TRUE(Shown(hint));
    EXPECT_FALSE(Shown(label));
    EXPECT_EQ(LabelText(hint), "name?");
    EXPECT_FALSE(Shown(field->cursor.Get()));

    Focus(field);
    EXPECT_FALSE(Shown(hint)) << "focus hides the hint of an empty field";
    EXPECT_TRUE(Shown(label));
    EXPECT_TRUE(Shown(field->cursor.Get()));
    Focus(field, false);
    EXPECT_TRUE(Shown(hint));
    EXPECT_FALSE(Shown(field->cursor.Get()));

    SetText(field, "set");
    EXPECT_FALSE(Shown(hint));
    Focus(field);
    // Focus comes and goes once more, because losing it is what brings the hint back for an empty
    // field.
    Focus(field, false);
    EXPECT_FALSE(Shown(hint)) << "a field with text shows it, focused or not";
    EXPECT_TRUE(Shown(label));
}

TEST_F(UITextInputTest, APressElsewhereDropsTheFocusAndAClickOnTheFieldTakesIt)
{
    const struct
    {
        const char* name;
        // The field covers -1 to 1 on both axes and the other item covers y from -4 to -2. The
        // point (3, 3) misses both and is still on the screen, which reaches about 3.3 units to
        // each side.
        float x;
        float y;
    } cases[] = {
        {"another item", 0.0f, -3.0f},
        {"nothing", 3.0f, 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PixUITextInput* field = NewField();
        PixUIItem* other = NewItem("Other", 0.0f, -3.0f);
        // Press and release go into separate frames, so the input sees both and the item raises
        // its click.
        DownAt(0, 0);
        Frame();
        UpAt(0, 0);
        Frame();
        ASSERT_TRUE(field->get_IsFocus()) << "the click focuses";
        EXPECT_TRUE(KeyboardIsActive());
        DownAt(0, 0);
        Frame();
        UpAt(0, 0);
        Frame();
        EXPECT_TRUE(field->get_IsFocus()) << "a press on the field keeps the focus";

        DownAt(c.x, c.y);
        // Checked before the release: the press alone drops the focus.
        Frame();
        EXPECT_FALSE(field->get_IsFocus());
        EXPECT_FALSE(KeyboardIsActive()) << "the keyboard is closed";
        EXPECT_FALSE(Shown(field->cursor.Get()));
        UpAt(c.x, c.y);
        Frame();
        Drop(field);
        // The next row places new items at the same spots, where a leftover one could take its
        // presses.
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(other->get_gameObject()); });
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(field->selectionButton->get_gameObject()); });
        KeyboardDelegate::Destroy();
    }
}

TEST_F(UITextInputTest, KeyboardDoneTakesTheFinalTextAndDropsTheFocus)
{
    PixUITextInput* field = NewField();
    Listener(field);
    SetText(field, "start");
    Focus(field);
    Frame();
    TakeRecord();
    // The text and the end of editing both arrive before one frame, so the field must take the
    // last text before it lets go of the keyboard, and report it once.
    Keyboard().SetText("final");
    Keyboard().TextInputDone();
    Frame();
    EXPECT_EQ(TextOf(field), "final");
    EXPECT_FALSE(field->get_IsFocus());
    EXPECT_FALSE(Shown(field->cursor.Get()));
    EXPECT_EQ(field->keyboard, nullptr);
    EXPECT_EQ(Changes(TakeRecord()), (std::vector<std::string>{"Field:changed=final", "Heard:click"}));
}

TEST_F(UITextInputTest, TheCaretFollowsTheTextByAnchorColumn)
{
    // Extent e of n characters 0.1 wide: 0.05 n; a trailing space adds half
    // its advance times the scale, 0.05.
    const struct
    {
        // For 0 to 8 the remainder by 3 gives the column: 0 places the caret at twice the extent
        // to the right, 1 at one extent, 2 at twice the extent to the left. Anchor 11 has
        // remainder 2 but is expected to act like the middle column.
        int32_t anchor;
        const char* text;
        // Offset from the label's x. For "ab" at anchor 0 it is 2 * (0.002 + 0.1) = 0.204, so with
        // the label at 0.5 the caret stands at 0.704; at anchor 2 it is -0.224, which gives 0.276.
        float expected;
    } cases[] = {
        {0, "ab", 2.0f * (0.002f + 0.1f)},
        {3, "abcd", 2.0f * (0.002f + 0.2f)},
        {6, "ab ", 2.0f * (0.002f + 0.05f + 0.15f)},
        {1, "ab", 1.0f * (0.002f + 0.1f)},
        {4, "ab ", 1.0f * (0.002f + 0.05f + 0.15f)},
        {2, "ab", -2.0f * (0.012f + 0.1f)},
        {8, "ab ", -2.0f * (0.012f + 0.05f + 0.15f)},
        {11, "ab", 1.0f * (0.002f + 0.1f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        SCOPED_TRACE(c.text);
        PixUITextInput* field = NewField();
        field->fieldLength = 10.0f;
        Guarded([&] { field->inputLabel->set_anchor(c.anchor); });
        PlaceAt(field->inputLabel.Get(), Vector3(0.5f, 0.0f, 0.0f));
        // The x of 9 must be overwritten, while y and z must come through unchanged.
        Guarded([&] { field->cursor->get_transform()->set_localPosition(Vector3(9.0f, 0.25f, 1.0f)); });
        Focus(field);
        SetText(field, c.text);
        Vector3 caret;
        Guarded([&] { caret = field->cursor->get_transform()->get_localPosition(); });
        EXPECT_VEC3_NEAR(caret, 0.5f + c.expected, 0.25f, 1.0f);
        Drop(field);
        KeyboardDelegate::Destroy();
    }
}

TEST_F(UITextInputTest, ALayoutReshapeWidensTheField)
{
    PixUITextInput* field = NewField();
    auto* layout = Component<PixToolkit::PixUILayout>("Layout");
    Activate(layout);
    Guarded([&] { field->set_LayoutItem(layout); });
    field->fieldLength = 1.05f;
    SetText(field, "abcdefghijklmno");
    EXPECT_EQ(LabelText(field->inputLabel.Get()), "fghijklmno");
    // The width grows by the right edge's move minus the left edge's: 0.3 - (-0.2) = 0.5, so 1.05
    // becomes 1.55 and all 15 characters, 1.5 wide, fit.
    Guarded([&] { layout->Reshape(Vector3(-0.2f, 0.0f, 0.0f), Vector3(0.3f, 0.0f, 0.0f), false); });
    EXPECT_NEAR(field->fieldLength, 1.55f, 1e-6f);
    EXPECT_EQ(LabelText(field->inputLabel.Get()), "abcdefghijklmno") << "the text is applied again";

    Guarded([&] { field->set_LayoutItem(nullptr); });
    // Were the field still attached, this would widen it to 2.55.
    Guarded([&] { layout->Reshape(Vector3(), Vector3(1.0f, 0.0f, 0.0f), false); });
    EXPECT_NEAR(field->fieldLength, 1.55f, 1e-6f) << "the old layout is no longer heard";
}

TEST_F(UITextInputTest, DisablingKeepsTheFocusAndTheKeyboard)
{
    PixUITextInput* field = NewField();
    StartTyping();
    Focus(field);
    Frame();
    // Disabling ends the listening only; focus and keyboard stay until something else takes them
    // away.
    Guarded([&] { field->set_enabled(false); });
    EXPECT_TRUE(field->get_IsFocus());
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(field->isListeningToKeyboard);
    TypeText("ignored");
    Frame();
    EXPECT_EQ(TextOf(field), "") << "a disabled field no longer listens";
}

TEST_F(UITextInputTest, MissingReferencesAreLoggedOnceAndTheFieldStaysInert)
{
    NewUICamera("UI");
    PixUIItem* button = NewItem("Button");
    GameObject* holder = nullptr;
    auto* field = Component<PixUITextInput>("Broken", &holder);
    // The label and the caret are left unset on purpose, and the error must name both.
    field->selectionButton = button;
    Manager();
    holder->SetActive(true);
    Frame();
    // A focus call, a script's text and a click are each tried on the broken field. Only the text
    // is stored, and none of them adds a second error.
    Guarded([&] { field->SetFocus(true); });
    Guarded([&] { field->set_Text(Text("kept")); });
    Guarded([&] { button->SimulateClick(); });
    Frame();
    EXPECT_FALSE(field->get_IsFocus());
    EXPECT_EQ(TextOf(field), "kept");
    const std::vector<std::string> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'Broken'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("inputLabel, cursor"), std::string::npos) << errors[0];
}
TEST_F(UITextInputTest, TheFuzzCorpusReplays)
{
    Manager();
    // The count must be above zero, so a corpus that is empty or not found fails the test instead
    // of passing with nothing replayed.
    EXPECT_GT(ReplayCorpus("text-field-corpus", textfieldfuzz::ExerciseTextField), 0u);
}
} // namespace
} // namespace SpriteToolkitTests
