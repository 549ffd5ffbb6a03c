// The story text's character-by-character reveal, its skip and its
// fade-out, and the message display's cycle of fades, on the fixed frame
// clock with the tween engine running.
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Menus/StoryText.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/Tween/Tween.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using PixToolkit::PixTextMesh;

// A scene with the input manager, so that taps reach the scripts.
class StorySceneTest : public GameAudioSceneTest
{
protected:
    // The manager is put into its global slot after it is made, and the destructor has to undo
    // both steps, since the slot outlives the fixture.
    StorySceneTest()
    {
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
        SetGameManager(kManagerInputManager, input);
    }
    ~StorySceneTest() override
    {
        // The slot is emptied before the object is destroyed, so that nothing can look up a dead
        // manager in between.
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
    }
    // A frame whose input has the mouse button held (or not).
    void InputFrame(bool buttonDown, float seconds = kFrame)
    {
        // The order matters: the key state is set, the input takes it in, the scripts run on it,
        // and the input then closes the frame. A tap is one call with true next to calls with
        // false.
        input->SetKeyState(kMouseButtonKeyCode, buttonDown);
        input->InputUpdate();
        AudioFrame(seconds);
        input->NextFrame();
    }
    void Run(float seconds)
    {
        // Time goes by in whole frames, so a run may end up to about a frame late; the tests leave
        // a margin for that.
        for (float t = 0.0f; t < seconds; t += kFrame)
            InputFrame(false);
    }
    PixTextMesh* TextObject(const char* name)
    {
        PixTextMesh* mesh = nullptr;
        CorvaEngine::GameObject* object = NewObject(name);
        Guarded([&] { mesh = AddTextMesh(object); });
        // A plain EXPECT, because the ASSERT macros return without a value and so cannot be used
        // in a function that returns one.
        EXPECT_NE(mesh, nullptr);
        return mesh;
    }

    InputManager* input = nullptr;
};

class StoryTextTest : public StorySceneTest
{
protected:
    static constexpr float kInSeconds = 0.25f;
    static constexpr float kOutSeconds = 0.5f;

    StoryTextTest()
    {
        story = Add<Game::StoryText>(NewObject("Story"));
        Guarded(
            [&]
            {
                story->firstLineTemplate = TextObject("First line")->get_gameObject();
                story->lineTemplate = TextObject("Line")->get_gameObject();
                story->firstLineTemplate->SetActive(false);
                story->lineTemplate->SetActive(false);
                story->lineSpacing = 2.0f;
                story->inTiming = Game::TextTiming::New(kInSeconds, 0);
                story->outTiming = Game::TextTiming::New(kOutSeconds, 0);
            });
        host = Add<CoroutineHost>(NewObject("Host"));
    }
    // Starts the show on the host; done turns true when it has ended.
    void Show(const char* text, bool skippable)
    {
        // Show yields a coroutine that the host both runs and waits for, so a test has to let
        // frames pass before it looks at the story.
        Guarded([&] { host->StartCoroutine(host->Await(story->Show(host, S(text), skippable))); });
    }
    // The delays come in the order of the tween list. The list is refilled for the fade-out, so
    // what they describe depends on the phase.
    std::vector<float> Delays() const
    {
        std::vector<float> delays;
        for (int32_t i = 0; i < story->tweens->Count(); ++i)
            delays.push_back((*story->tweens)[i]->delay);
        return delays;
    }
    // The index counts the characters of the line, spaces included: in "ab cd" the space is 2 and
    // "d" is 4.
    float Alpha(int32_t line, int32_t index) { return (*story->lines)[line]->GetCharacterAlpha(index); }

    Game::StoryText* story = nullptr;
    CoroutineHost* host = nullptr;
};

TEST_F(StoryTextTest, TwoWordsStartLetterByLetterWithoutATweenForTheSpaceAndLengthenTheShow)
{
    Show("ab cd", true);
    AudioFrame();
    ASSERT_EQ(story->lines->Count(), 1);
    const std::vector<float> delays = Delays();
    ASSERT_EQ(delays.size(), 4u);
    // Letters start 0.1 s apart and the space takes no time of its own: "c" follows "b" at 0.2,
    // not at 0.3.
    const float expected[] = {0.0f, 0.1f, 0.2f, 0.3f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(delays[i], expected[i], 1e-5f) << i;
    EXPECT_NEAR(story->showTime, 3.0f + kInSeconds + 1.4f, 1e-5f);
    // Every character starts hidden; only the first letter has begun.
    EXPECT_GT(Alpha(0, 0), 0.0f);
    EXPECT_EQ(Alpha(0, 3), 0.0f);
    // The last letter starts at 0.3 s and needs 0.25 s, so all are full at 0.55 s; the run goes to
    // 0.65 s.
    Run(0.3f + kInSeconds + 0.1f);
    for (int32_t i : {0, 1, 3, 4})
        EXPECT_NEAR(Alpha(0, i), 1.0f, 1e-4f) << i;
    EXPECT_EQ(Alpha(0, 2), 0.0f) << "the space has no tween";
    EXPECT_EQ(story->phase, Game::StoryText::kShowing);
    // The whole show: the stay, then the fade-out.
    Run(story->showTime - 0.5f);
    EXPECT_EQ(story->phase, Game::StoryText::kHidden);
    Run(kOutSeconds + 0.3f + 0.1f);
    EXPECT_TRUE(host->done);
    EXPECT_NEAR(Alpha(0, 4), 0.0f, 1e-4f);
}

TEST_F(StoryTextTest, TheSecondLineBeginsALinePauseAfterTheFirstAndTheBlockIsCentred)
{
    Show("ab\ncd", true);
    AudioFrame();
    ASSERT_EQ(story->lines->Count(), 2);
    const std::vector<float> delays = Delays();
    // The line break gets no tween either, so the third delay belongs to "c": 1.2 s against 0.1 s
    // for "b".
    ASSERT_EQ(delays.size(), 4u);
    // After "b" at 0.1 the next letter would start at 0.2; the pause adds 1.
    EXPECT_NEAR(delays[2] - delays[1], 0.1f + 1.0f, 1e-5f);
    // Two lines at a spacing of 2 span 2 units, so the block moves by half of that, to -1, and the
    // second line sits at 2 within it.
    EXPECT_NEAR(story->get_transform()->get_localPosition().y, -1.0f, 1e-5f);
    EXPECT_NEAR((*story->lines)[1]->get_transform()->get_localPosition().y, 2.0f, 1e-5f);
    EXPECT_EQ(Utf8((*story->lines)[1]->get_text()), "cd");
}

TEST_F(StoryTextTest, ASkipShowsEveryLetterWithinATimeAndStartsTheFadeOutHalfASecondLater)
{
    Show("ab cd\nef", true);
    Run(0.5f);
    // The second line would begin only at 1.4 s, after "d" at 0.3, the 0.1 step and the 1 s pause,
    // so at 0.5 s the skip still has hidden letters to show.
    EXPECT_LT(Alpha(1, 0), 1.0f);
    InputFrame(true);
    EXPECT_TRUE(story->skipped);
    // The skip's own tweens run 0.3 s; the fade-out waits 0.5 s more.
    Run(0.3f + kFrame);
    for (int32_t line = 0; line < 2; ++line)
        for (int32_t i : {0, 1})
            EXPECT_NEAR(Alpha(line, i), 1.0f, 1e-4f) << line << "," << i;
    EXPECT_EQ(story->phase, Game::StoryText::kHidden);
    const std::vector<float> delays = Delays();
    ASSERT_FALSE(delays.empty());
    // By now the list holds the fade-out's tweens, and the first of them carries the wait.
    EXPECT_NEAR(delays[0], 0.5f, 1e-5f);
    Run(kOutSeconds + 0.5f + 0.6f + 0.2f);
    EXPECT_TRUE(host->done);
}

TEST_F(StoryTextTest, ATextThatIsNotSkippableIgnoresTaps)
{
    Show("ab", false);
    Run(0.1f);
    InputFrame(true);
    InputFrame(false);
    EXPECT_FALSE(story->skipped);
    EXPECT_EQ(story->phase, Game::StoryText::kShowing);
    // "b" starts at 0.1 s and would be full at 0.35 s, so shortly after the tap it is still on its
    // way.
    EXPECT_LT(Alpha(0, 1), 1.0f);
}

class MessageDisplayTest : public StorySceneTest
{
protected:
    MessageDisplayTest()
    {
        text = TextObject("Message");
        display = Add<Game::MessageDisplay>(NewObject("Messages"));
        display->textMesh = text;
        // A frame passes first, so that a test's first message meets a display that is already
        // running.
        AudioFrame();
    }
    void Show(const char* message, bool immediate, float seconds)
    {
        Guarded([&] { display->Show(S(message), immediate, seconds); });
    }
    std::string Text() { return Utf8(text->get_text()); }
    // Visibility is the renderer's switch, not the alpha: a finished fade-out both empties the
    // text and turns the renderer off.
    bool Visible() { return text->GetComponent<CorvaEngine::Renderer>()->get_enabled(); }

    PixTextMesh* text = nullptr;
    Game::MessageDisplay* display = nullptr;
};

TEST_F(MessageDisplayTest, AMessageFadesTheOldOneOutItselfInHoldsAndFadesOut)
{
    // An immediate message is up at full alpha with no frame in between.
    Show("old", true, -1.0f);
    EXPECT_EQ(Text(), "old");
    EXPECT_EQ(text->get_alpha(), 1.0f);
    Show("new", false, 2.0f);
    Run(0.5f);
    EXPECT_EQ(Text(), "old");
    EXPECT_NEAR(text->get_alpha(), 0.5f, 0.05f);
    // The text changes only when the old one is fully out, after 1 s; the extra frame covers the
    // rounding of the steps.
    Run(0.5f + kFrame);
    EXPECT_EQ(Text(), "new");
    Run(0.5f);
    EXPECT_NEAR(text->get_alpha(), 0.5f, 0.05f);
    // Out 1 s, in 1 s and 2 s up put the fade-out at 4 s; this check falls at about 3.9 s, and the
    // next at about 4.5 s.
    Run(0.5f + 1.9f);
    EXPECT_EQ(text->get_alpha(), 1.0f) << "held for its time";
    Run(0.6f);
    EXPECT_LT(text->get_alpha(), 0.6f);
    Run(0.5f);
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(Visible());
}

TEST_F(MessageDisplayTest, TheTextAlreadyUpAgainDoesNothingEvenWithAnotherTime)
{
    Show("same", false, 1.0f);
    Run(1.5f);
    EXPECT_EQ(Text(), "same");
    Show("same", false, -1.0f);
    // Out, in, 1 s up, out: the first show ends it; the second changed nothing.
    Run(3.0f);
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(Visible());
}

TEST_F(MessageDisplayTest, ANegativeTimeHoldsUntilReplacedAndTheEscapeBreaksTheLine)
{
    // The literal holds a backslash and an "n", not a line break; the display turns the pair into
    // one.
    Show("one\\ntwo", false, -1.0f);
    Run(2.0f + kFrame);
    EXPECT_EQ(Text(), "one\ntwo");
    Run(30.0f);
    EXPECT_EQ(Text(), "one\ntwo");
    EXPECT_EQ(text->get_alpha(), 1.0f);
    // An empty message is a valid replacement: it fades the old text out and leaves nothing to
    // show.
    Show("", false, -1.0f);
    Run(1.0f + kFrame);
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(Visible());
}

TEST_F(MessageDisplayTest, ANullTextIsRefusedWithAnError)
{
    Show("kept", true, -1.0f);
    Guarded([&] { display->Show(nullptr, false, 1.0f); });
    EXPECT_EQ(Text(), "kept");
    bool reported = false;
    // The search is for a part of the message, so its wording may change as long as it still names
    // null.
    for (const std::string& error : Errors())
        reported = reported || error.find("null") != std::string::npos;
    EXPECT_TRUE(reported);
}
} // namespace
} // namespace GameScriptsTests
