/*
 * Checks GameUtil's conversions, fades, coordinate setters and tween shortcuts, along with the
 * small behaviours that blink, dim and pulse. The plain cases run tables of inputs through static
 * functions. The scene cases build objects, make most managed calls inside Guarded, step the clock
 * with Frame, Frames or AudioFrames, and then read alphas, positions or running tweens. The order
 * of adding components, stepping and reading matters, because several behaviours are checked for
 * what they picked up at the start.
 */
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"
#include "tests/Game/Scripts/GameScriptsTestImage.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Vector3;
using Game::GameUtil;

TEST(GameUtil, RomanNumeralsFollowEachRuleFromTheLargest)
{
    // The numerals follow greedy subtraction whose largest step is 90: 185 takes 90 twice and
    // leaves 5, giving XCXCV, and 100 is 90 plus 10, giving XCX. Zero and negative numbers give an
    // empty text.
    const struct Case
    {
        int32_t n;
        const char* numeral;
    } cases[] = {{-3, ""},  {0, ""},        {1, "I"},    {3, "III"},   {4, "IV"},     {5, "V"},      {8, "VIII"},
                 {9, "IX"}, {10, "X"},      {14, "XIV"}, {19, "XIX"},  {39, "XXXIX"}, {40, "XL"},    {49, "XLIX"},
                 {50, "L"}, {89, "LXXXIX"}, {90, "XC"},  {99, "XCIX"}, {100, "XCX"},  {185, "XCXCV"}};
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(GameUtil::ToRoman(c.n)), c.numeral) << c.n;
}

TEST(GameUtil, ColoursInvertExceptGreysAndConvertToAndFromHexadecimal)
{
    // A colour with equal red, green and blue comes back unchanged, so black does not turn white.
    // Otherwise each of the three becomes 1 minus itself and alpha is kept: (0.25, 0.25, 1) gives
    // (0.75, 0.75, 0).
    const struct Invert
    {
        Color in;
        Color out;
    } inversions[] = {
        {Color(0.5f, 0.5f, 0.5f, 1.0f), Color(0.5f, 0.5f, 0.5f, 1.0f)},
        {Color(0.0f, 0.0f, 0.0f, 0.25f), Color(0.0f, 0.0f, 0.0f, 0.25f)},
        {Color(1.0f, 0.0f, 0.0f, 0.5f), Color(0.0f, 1.0f, 1.0f, 0.5f)},
        {Color(0.25f, 0.25f, 1.0f, 1.0f), Color(0.75f, 0.75f, 0.0f, 1.0f)},
    };
    for (const Invert& c : inversions)
    {
        const Color out = GameUtil::InvertColour(c.in);
        // Exact comparison works because these inputs and their differences from 1 are exact in
        // binary floating point.
        EXPECT_TRUE(out.r == c.out.r && out.g == c.out.g && out.b == c.out.b && out.a == c.out.a) << c.in.r;
    }

    // Two upper-case digits per channel, padded with a zero, and no alpha: 10 becomes 0A and the 7
    // is dropped.
    EXPECT_EQ(Utf8(GameUtil::ColourToHex(CorvaEngine::Color32(255, 128, 10, 7))), "FF800A");
    EXPECT_EQ(Utf8(GameUtil::ColourToHex(CorvaEngine::Color32(0, 1, 171, 255))), "0001AB");

    // The text is read in pairs of characters, and one space beside a digit is accepted: "ff 0 a"
    // splits into "ff", " 0" and " a", which are 255, 0 and 10. Characters after the last needed
    // pair are ignored, and the form without alpha yields 255 for it.
    const struct Parse
    {
        const char* text;
        bool alpha;
        uint8_t r, g, b, a;
    } parses[] = {
        {"ff8000", false, 255, 128, 0, 255}, {"FF8000", false, 255, 128, 0, 255},
        {"ff 0 a", false, 255, 0, 10, 255},  {"0 1 2 3 ", true, 0, 1, 2, 3},
        {"80402010", true, 128, 64, 32, 16}, {"ffffff00extra", true, 255, 255, 255, 0},
    };
    for (const Parse& c : parses)
    {
        Color parsed;
        Guarded([&] { parsed = c.alpha ? GameUtil::ParseColourRGBA(S(c.text)) : GameUtil::ParseColourRGB(S(c.text)); });
        // Going back to bytes keeps the rounding of the float channels out of the comparison.
        const CorvaEngine::Color32 bytes = CorvaEngine::Color32::FromColor(parsed);
        EXPECT_EQ(bytes.r, c.r) << c.text;
        EXPECT_EQ(bytes.g, c.g) << c.text;
        EXPECT_EQ(bytes.b, c.b) << c.text;
        EXPECT_EQ(bytes.a, c.a) << c.text;
    }
    EXPECT_EQ(GameUtil::ParseColourRGB(S("ffffff")).a, 1.0f);

    // A text too short for its last pair raises the range exception, so six digits are enough for
    // RGB but not for RGBA. A pair of two spaces, a sign or a letter beyond f raises the format
    // exception instead.
    const struct Bad
    {
        const char* text;
        bool alpha;
        const Nakri::ClassInfo* raised;
    } bad[] = {
        {"fff", false, System::ArgumentOutOfRangeException::StaticClass()},
        {"ffffff", true, System::ArgumentOutOfRangeException::StaticClass()},
        {"gg0000", false, System::FormatException::StaticClass()},
        {"  0000", false, System::FormatException::StaticClass()},
        {"-10000", false, System::FormatException::StaticClass()},
    };
    for (const Bad& c : bad)
        EXPECT_EQ(ClassName(RaisedBy(
                      [&]
                      {
                          if (c.alpha)
                              GameUtil::ParseColourRGBA(S(c.text));
                          else
                              GameUtil::ParseColourRGB(S(c.text));
                      })),
                  ClassName(c.raised))
            << c.text;
}

TEST(GameUtil, AnchorsZeroToEightAreTheCornersEdgesAndCentreOfAUnitBox)
{
    // The column is the anchor modulo 3 and the row is the anchor divided by 3, each worth half a
    // unit: anchor 5 is column 2 of row 1, so (1, 0.5). Numbers outside 0 to 8 give the same zero
    // offset as anchor 0.
    const struct Case
    {
        int32_t anchor;
        Vector3 offset;
    } cases[] = {{0, Vector3(0.0f, 0.0f, 0.0f)},  {1, Vector3(0.5f, 0.0f, 0.0f)}, {2, Vector3(1.0f, 0.0f, 0.0f)},
                 {3, Vector3(0.0f, 0.5f, 0.0f)},  {4, Vector3(0.5f, 0.5f, 0.0f)}, {5, Vector3(1.0f, 0.5f, 0.0f)},
                 {6, Vector3(0.0f, 1.0f, 0.0f)},  {7, Vector3(0.5f, 1.0f, 0.0f)}, {8, Vector3(1.0f, 1.0f, 0.0f)},
                 {-1, Vector3(0.0f, 0.0f, 0.0f)}, {9, Vector3(0.0f, 0.0f, 0.0f)}, {100, Vector3(0.0f, 0.0f, 0.0f)}};
    for (const Case& c : cases)
        EXPECT_TRUE(GameUtil::AnchorOffset(c.anchor) == c.offset) << c.anchor;
    // The second point lies straight above the first, so the angle is a quarter turn in radians.
    EXPECT_FLOAT_EQ(GameUtil::AngleTo(CorvaEngine::Vector2(1.0f, 1.0f), CorvaEngine::Vector2(1.0f, 3.0f)),
                    float(M_PI / 2));
}

// A scene with fadeables, tweens and a clock.
class GameUtilSceneTest : public GameAudioSceneTest
{
protected:
    // Some tests set the time scale to 0. Restoring it here also covers a test that an ASSERT left
    // early.
    ~GameUtilSceneTest() override { time->SetTimeScale(1.0f); }

    CorvaEngine::GameObject* Child(CorvaEngine::GameObject* parent, const char* name)
    {
        CorvaEngine::GameObject* child = NewObject(name);
        Guarded([&] { child->get_transform()->set_parent(parent->get_transform()); });
        return child;
    }
};

TEST_F(GameUtilSceneTest, TheFadeablesBelowAnObjectAreCollectedFirstKindFirst)
{
    CorvaEngine::GameObject* root = NewObject("Root");
    PixToolkit::PixTextMesh* rootText = Add<PixToolkit::PixTextMesh>(root);
    CorvaEngine::GameObject* child = Child(root, "Child");
    PixToolkit::PixSprite* childSprite = Add<PixToolkit::PixSprite>(child);
    CorvaEngine::GameObject* hidden = Child(root, "Hidden");
    PixToolkit::PixSprite* hiddenSprite = Add<PixToolkit::PixSprite>(hidden);
    Guarded([&] { hidden->SetActive(false); });

    GameUtil::TargetList* active = nullptr;
    GameUtil::TargetList* all = nullptr;
    Guarded(
        [&]
        {
            active = GameUtil::CollectAlphaTargets(root, false);
            all = GameUtil::CollectAlphaTargets(root, true);
        });
    // The text was added to the root before either sprite existed and still comes last: sprites
    // are gathered over the whole hierarchy before texts. The inactive child's sprite appears only
    // when the second argument is true.
    ASSERT_EQ(active->Count(), 2);
    EXPECT_EQ((*active)[0], childSprite);
    EXPECT_EQ((*active)[1], rootText);
    ASSERT_EQ(all->Count(), 3);
    EXPECT_EQ((*all)[0], childSprite);
    EXPECT_EQ((*all)[1], hiddenSprite);
    EXPECT_EQ((*all)[2], rootText);

    Guarded([&] { GameUtil::ActivateHierarchy(root); });
    bool activeNow = false;
    Guarded([&] { activeNow = hidden->get_activeSelf(); });
    EXPECT_TRUE(activeNow);
}

TEST_F(GameUtilSceneTest, AFadeKillsRunningFadesOfItsTargetsAndAZeroDurationSetsAtOnce)
{
    CorvaEngine::GameObject* root = NewObject("Root");
    PixToolkit::PixSprite* sprite = Add<PixToolkit::PixSprite>(root);
    PixToolkit::PixTextMesh* text = Add<PixToolkit::PixTextMesh>(Child(root, "Label"));
    Guarded([&] { GameUtil::FadeOut(root, TweenEngine::EaseType::Linear, true, true, 1.0f); });
    AudioFrames(16);
    // A linear fade from 1 over one second reads 1 minus the elapsed time, so these bounds accept
    // between 0.2 and 0.4 seconds of progress.
    EXPECT_GT(sprite->get_Alpha(), 0.6f);
    EXPECT_LT(sprite->get_Alpha(), 0.8f);
    EXPECT_FLOAT_EQ(text->get_alpha(), sprite->get_Alpha());

    // The one-second fade is still running when the first pass starts. Were it not killed, the
    // eight frames that follow would move the alpha away from 0.25. A negative duration must act
    // like zero.
    for (float duration : {0.0f, -1.0f})
    {
        Guarded([&] { GameUtil::FadeAlpha(root, TweenEngine::EaseType::Linear, true, true, 0.25f, duration); });
        EXPECT_EQ(sprite->get_Alpha(), 0.25f) << duration;
        EXPECT_EQ(text->get_alpha(), 0.25f) << duration;
        AudioFrames(8);
        EXPECT_EQ(sprite->get_Alpha(), 0.25f) << duration;
        EXPECT_EQ(text->get_alpha(), 0.25f) << duration;
    }
    // Starting from -1 makes the check fail as well when the guarded call does not finish, which a
    // start of 0 would hide.
    int32_t running = -1;
    Guarded([&] { running = TweenEngine::TweenManager::TweensWithTarget(sprite, true)->Count(); });
    EXPECT_EQ(running, 0);
}

TEST_F(GameUtilSceneTest, ARealTimeFadeCompletesWhileTheGameIsPausedAndAGameTimeFadeWaits)
{
    CorvaEngine::GameObject* realTime = NewObject("Menu");
    PixToolkit::PixSprite* menu = Add<PixToolkit::PixSprite>(realTime);
    CorvaEngine::GameObject* gameTime = NewObject("World");
    PixToolkit::PixSprite* world = Add<PixToolkit::PixSprite>(gameTime);
    time->SetTimeScale(0.0f);
    Guarded(
        [&]
        {
            // The two calls differ in the fourth argument: false runs the fade on real time, true
            // on game time. With the scale at 0, the first must reach its end while the second
            // stays at its start.
            GameUtil::FadeOut(realTime, TweenEngine::EaseType::ExpoOut, false, false, 0.5f);
            GameUtil::FadeOut(gameTime, TweenEngine::EaseType::ExpoOut, false, true, 0.5f);
        });
    AudioFrames(40);
    EXPECT_EQ(menu->get_Alpha(), 0.0f);
    EXPECT_EQ(world->get_Alpha(), 1.0f);
}

TEST_F(GameUtilSceneTest, WaitingForRealSecondsIgnoresTheTimeScale)
{
    time->SetTimeScale(0.0f);
    System::Collections::IEnumerator* wait = Game::WaitForRealSeconds(0.25f);
    int32_t frames = 0;
    bool more = true;
    // The enumerator is stepped by hand, one frame for each MoveNext that returns true. The limit
    // of 100 turns a wait that does not end into a wrong count instead of a hang.
    while (more && frames < 100)
    {
        Guarded([&] { more = wait->MoveNext(); });
        if (more)
        {
            ++frames;
            Frame();
        }
    }
    // 0.25 s at 64 frames a second.
    EXPECT_EQ(frames, 16);
}

TEST_F(GameUtilSceneTest, AFadeGroupBlinksBetweenItsBoundsAndStopsWhereItWas)
{
    CorvaEngine::GameObject* holder = NewObject("Group");
    PixToolkit::PixSprite* sprite = Add<PixToolkit::PixSprite>(holder);
    PixToolkit::PixTextMesh* text = Add<PixToolkit::PixTextMesh>(Child(holder, "Label"));
    Game::FadeGroup* group = Add<Game::FadeGroup>(holder);
    Frame();
    ASSERT_EQ(group->targets->Count(), 2);
    // Both start outside the range an alpha can take, so the first sample replaces them.
    float low = 2.0f;
    float high = -1.0f;
    // At 64 frames a second this covers one second, or 10 radians of the sine, more than one and a
    // half periods. Samples lie about 0.16 radians apart, close enough to both peaks to pass 0.45
    // and 0.95. The curve itself runs from 0.7 - 0.3 to 0.7 + 0.3.
    for (int32_t i = 0; i < 64; ++i)
    {
        Frame();
        const float now = CorvaEngine::Time::get_realtimeSinceStartup();
        EXPECT_NEAR(sprite->get_Alpha(), std::sin(10.0f * now) * 0.3f + 0.7f, 1e-4f) << i;
        EXPECT_EQ(text->get_alpha(), sprite->get_Alpha());
        low = std::min(low, sprite->get_Alpha());
        high = std::max(high, sprite->get_Alpha());
    }
    EXPECT_GE(low, 0.4f - 1e-6f);
    EXPECT_LE(high, 1.0f + 1e-6f);
    EXPECT_LT(low, 0.45f);
    EXPECT_GT(high, 0.95f);
    // Disable leaves the alpha wherever the blink had brought it, while Show sets it to full.
    Guarded([&] { group->Disable(); });
    const float stopped = sprite->get_Alpha();
    Frames(5);
    EXPECT_EQ(sprite->get_Alpha(), stopped);
    Guarded([&] { group->Show(); });
    EXPECT_EQ(text->get_alpha(), 1.0f);
}

TEST_F(GameUtilSceneTest, APressedHighlightDimsToHalfAndComesBackToFull)
{
    CorvaEngine::GameObject* button = NewObject("Button");
    PixToolkit::PixSprite* sprite = Add<PixToolkit::PixSprite>(button);
    // Set before the component is added, because the highlight records the sprite's alpha as its
    // startAlpha. Restore nevertheless ends at 1, not at this 0.8.
    Guarded([&] { sprite->set_Alpha(0.8f); });
    Game::PressHighlight* highlight = Add<Game::PressHighlight>(button);
    Frame();
    EXPECT_EQ(highlight->target, sprite);
    EXPECT_FLOAT_EQ(highlight->startAlpha, 0.8f);
    // In real time: a paused game's menu dims too.
    time->SetTimeScale(0.0f);
    // Each call comes while the tween of the previous one may still be running, four frames in.
    // The last Dim must win and settle at 0.5, with no earlier tween pulling the alpha back.
    Guarded([&] { highlight->Dim(); });
    AudioFrames(4);
    EXPECT_LT(sprite->get_Alpha(), 1.0f);
    Guarded([&] { highlight->Restore(); });
    AudioFrames(4);
    Guarded([&] { highlight->Dim(); });
    AudioFrames(30);
    EXPECT_FLOAT_EQ(sprite->get_Alpha(), 0.5f);
    Guarded([&] { highlight->Restore(); });
    AudioFrames(30);
    EXPECT_FLOAT_EQ(sprite->get_Alpha(), 1.0f);
    int32_t running = -1;
    Guarded([&] { running = TweenEngine::TweenManager::TweensWithTarget(sprite, true)->Count(); });
    EXPECT_EQ(running, 0);
}

TEST_F(GameUtilSceneTest, AHighlightListensToItsItemsPressAndRelease)
{
    CorvaEngine::GameObject* button = NewObject("Button");
    PixToolkit::PixSprite* sprite = Add<PixToolkit::PixSprite>(button);
    PixToolkit::PixUIItem* uiItem = Add<PixToolkit::PixUIItem>(button);
    Game::PressHighlight* highlight = Add<Game::PressHighlight>(button);
    Frame();
    EXPECT_EQ(highlight->item, uiItem);
    // The highlight is not called directly here: the item's press and release have to reach it.
    Guarded([&] { uiItem->SimulateDown(false); });
    AudioFrames(30);
    EXPECT_FLOAT_EQ(sprite->get_Alpha(), 0.5f);
    Guarded([&] { uiItem->Release(); });
    AudioFrames(30);
    EXPECT_FLOAT_EQ(sprite->get_Alpha(), 1.0f);
}

TEST_F(GameUtilSceneTest, AHighlightWithoutAFadeableWarnsAndDoesNothing)
{
    Game::PressHighlight* highlight = Add<Game::PressHighlight>(NewObject("Plain"));
    Frame();
    EXPECT_EQ(highlight->target, nullptr);
    EXPECT_EQ(log.Count(GameLiterals::NoTargetWarning), 1);
    // Without a target, Dim must neither raise an exception, which Guarded would report, nor
    // create a tween.
    Guarded([&] { highlight->Dim(); });
    EXPECT_EQ(highlight->tween, nullptr);
}

TEST_F(GameUtilSceneTest, SingleCoordinatesOfWorldAndLocalPositions)
{
    CorvaEngine::GameObject* parent = NewObject("Parent", Vector3(10.0f, 20.0f, 30.0f));
    CorvaEngine::GameObject* child = Child(parent, "Child");
    CorvaEngine::Transform* transform = nullptr;
    Guarded(
        [&]
        {
            transform = child->get_transform();
            transform->set_localPosition(Vector3(1.0f, 2.0f, 3.0f));
            // The parent stands at (10, 20, 30), so world x 5 is local 5 - 10 = -5 and world z 0
            // is local -30, while the local setter stores -2 as given. In the second round, world
            // y 0 becomes local -20.
            GameUtil::SetX(transform, 5.0f);
            GameUtil::SetLocalY(transform, -2.0f);
            GameUtil::SetZ(transform, 0.0f);
        });
    Vector3 local;
    Guarded([&] { local = transform->get_localPosition(); });
    EXPECT_TRUE(local == Vector3(-5.0f, -2.0f, -30.0f));
    Guarded(
        [&]
        {
            GameUtil::SetLocalX(transform, 0.0f);
            GameUtil::SetY(transform, 0.0f);
            GameUtil::SetLocalZ(transform, 1.0f);
            local = transform->get_localPosition();
        });
    EXPECT_TRUE(local == Vector3(0.0f, -20.0f, 1.0f));
}

TEST_F(GameUtilSceneTest, TheShortcutsTweenTheirPropertiesToTheirEndsAndRunOnDone)
{
    struct Done
    {
        static void Count(System::Object* target, TweenEngine::TweenBase*)
        {
            ++static_cast<Nakri::Box<int32_t>*>(target)->GetValue();
        }
    };
    // The counter is boxed so that the delegate can carry it as its target object; the callback
    // then increments the value inside the box.
    auto* done = Nakri::Box<int32_t>::New(0);
    CorvaEngine::Transform* moved = nullptr;
    CorvaEngine::Transform* scaled = nullptr;
    CorvaEngine::Transform* axis = nullptr;
    PixToolkit::PixSprite* sprite = Add<PixToolkit::PixSprite>(NewObject("Sprite"));
    PixToolkit::PixTextMesh* text = Add<PixToolkit::PixTextMesh>(NewObject("Text"));
    Guarded(
        [&]
        {
            moved = NewObject("Moved")->get_transform();
            scaled = NewObject("Scaled")->get_transform();
            axis = NewObject("Axis", Vector3(1.0f, 1.0f, 1.0f))->get_transform();
            // One delegate is shared by MoveTo and TweenY, and the other three shortcuts are
            // called without one. The count must therefore end at 2, one for each finished tween.
            TweenEngine::TweenCallback* onDone = TweenEngine::TweenCallback::New(done, &Done::Count);
            GameUtil::MoveTo(moved, TweenEngine::EaseType::QuadInOut, onDone, 1.0f, 2.0f, 3.0f, 0.25f);
            GameUtil::TweenScaleUniform(scaled, TweenEngine::EaseType::Linear, 2.0f, 0.25f);
            GameUtil::TweenY(axis, TweenEngine::EaseType::Linear, onDone, 4.0f, 0.25f);
            GameUtil::TweenAlpha(sprite, TweenEngine::EaseType::Linear, 0.5f, 0.25f);
            GameUtil::TweenOpacity(text, TweenEngine::EaseType::Linear, 0.0f, 0.25f);
        });
    AudioFrames(20);
    Vector3 position;
    Vector3 scale;
    Vector3 axisPosition;
    Guarded(
        [&]
        {
            position = moved->get_position();
            scale = scaled->get_localScale();
            axisPosition = axis->get_position();
        });
    // Exact equality is intended: a finished tween must land on its end value, not near it.
    EXPECT_TRUE(position == Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(scale == Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(axisPosition == Vector3(1.0f, 4.0f, 1.0f));
    EXPECT_EQ(sprite->get_Alpha(), 0.5f);
    EXPECT_EQ(text->get_alpha(), 0.0f);
    EXPECT_EQ(done->GetValue(), 2);
}

TEST_F(GameUtilSceneTest, AnAlphaPulseFollowsItsOscillator)
{
    CorvaEngine::GameObject* holder = NewObject("Pulse");
    PixToolkit::PixTextMesh* text = Add<PixToolkit::PixTextMesh>(holder);
    Game::AlphaPulse* pulse = Add<Game::AlphaPulse>(holder);
    Game::Oscillator* oscillator = nullptr;
    Guarded([&] { oscillator = Game::Oscillator::New(); });
    oscillator->speed = 2.0f;
    oscillator->amplitude = 0.25f;
    oscillator->offset = 0.5f;
    pulse->oscillator = oscillator;
    // The target is already known before any frame has run.
    EXPECT_EQ(pulse->target, text);
    for (int32_t i = 0; i < 8; ++i)
    {
        Frame();
        // With these settings the alpha swings between 0.25 and 0.75. The oscillator follows game
        // time, unlike the fade group above, which follows real time.
        EXPECT_NEAR(text->get_alpha(), std::sin(CorvaEngine::Time::get_time() * 2.0f) * 0.25f + 0.5f, 1e-5f) << i;
    }
}
} // namespace
} // namespace GameScriptsTests
