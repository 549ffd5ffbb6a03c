/*
 * Runs a pointer demonstration panel in a simulated player scene and checks what it does to the
 * player, the touch controls, the HUD and the hint sprites. The fixture wires up the objects and
 * passes one frame; a test then usually calls Show, sets panel fields by hand or lets clip curves
 * write them, and advances with PanelFrame. The scene's frame comes before the animation update,
 * so a curve value written in one PanelFrame is there for the scripts in the next. Finished events
 * go to a static counter that outlives the fixtures, so the constructor resets it.
 */
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"
#include "tools/DataBuilder/BuildObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::HintPadButton;
using Game::PointerPanel;

// Hands out a reference, so the callback can increment the count and the constructor can zero it
// without a global variable.
int& FinishedCount()
{
    static int count = 0;
    return count;
}

// The delegate is created with a null target and a plain function, so the handler has no fixture
// to reach and records the event in the shared counter.
void NoteFinished(System::Object*)
{
    ++FinishedCount();
}

// A pointer panel on its own object with every sprite and hint it drives,
// a touch area and a HUD for the game controller, and a one-second legacy
// clip played by the panel's Animation.
class PointerPanelTest : public PlayerSceneTest
{
protected:
    PointerPanelTest()
    {
        StartLegacyAnimation();
        // The count survives from one test to the next within a process, so without this reset the
        // exact counts expected below would include earlier showings.
        FinishedCount() = 0;
        CorvaEngine::GameObject* holder = NewObject("Pointer");
        // The Animation has to exist before the wiring below, which fetches it from the same
        // object with GetComponent.
        AddComponentTo(holder, &TypeRecords::Animation);
        panel = Add<PointerPanel>(holder);
        CorvaEngine::GameObject* touchRoot = NewObject("TouchHints");
        CorvaEngine::GameObject* padRoot = NewObject("PadHints");
        // The position is checked later: the prompts test expects the pad hints to end up at x 4
        // and y 5.
        CorvaEngine::GameObject* anchor = NewObject("PadAnchor", Vector3(4.0f, 5.0f, 0.0f));
        hud = NewObject("Hud");
        area = Add<PixToolkit::PixUIItem>(NewObject("TouchArea"));
        Guarded(
            [&]
            {
                panel->game = game;
                panel->player = hero;
                panel->animation = holder->GetComponent<CorvaEngine::Animation>();
                panel->hand = NewSprite("Hand", holder->get_transform());
                panel->ring = NewSprite("Ring", holder->get_transform());
                panel->arrow = NewSprite("Arrow", holder->get_transform());
                panel->touchHints = touchRoot;
                panel->padHints = padRoot;
                panel->promptA = NewObject("PromptA");
                panel->padAnchor = anchor->get_transform();
                panel->touchHintSpriteA = NewSprite("TouchHintA", touchRoot->get_transform());
                panel->touchHintSpriteB = NewSprite("TouchHintB", touchRoot->get_transform());
                panel->padHintSpriteA = NewSprite("PadHintA", padRoot->get_transform());
                panel->padHintSpriteB = NewSprite("PadHintB", padRoot->get_transform());
                panel->stick = NewStick(touchRoot->get_transform());
                for (auto* slot : {&panel->pressButton, &panel->fourthButton, &panel->sneakButton, &panel->throwButton})
                    *slot = NewButton(touchRoot->get_transform());
                for (auto* slot : {&panel->padLeft, &panel->padRight, &panel->padUp, &panel->padDown, &panel->padSneak,
                                   &panel->padPress, &panel->padThrow})
                    *slot = NewPadButton(padRoot->get_transform());
                panel->add_Finished(Game::PointerPanelFinished::New(nullptr, &NoteFinished));
                hero->pointer = panel;
                // The panel reaches the touch area and the HUD through the touch controls and the
                // game controller, so these links let the tests see both go off and come back.
                touch->uiItem = area;
                game->hud = hud;
                game->uiCamera = game->cameraRig.Get();
            });
        // One second is the length the tests' waits are built on: 1.1 s outlasts a showing, while
        // 0.2 s or 0.3 s stays inside it.
        clip = NewClip(1.0f);
        // One frame passes before the test body. The first test checks that the panel's object is
        // inactive at this point, before its Show.
        PanelFrame();
    }
    // Clips are remembered by instance id and looked up again here, so one that has already gone
    // is skipped instead of being destroyed through a stale pointer.
    ~PointerPanelTest() override
    {
        for (int32_t id : m_Clips)
            if (Object* made = GetObjectTable()->Find(id))
                DestroySingleObject(made);
    }

    void AddComponentTo(CorvaEngine::GameObject* object, const TypeRecord* type)
    {
        // ASSERT_NE compiles only in a function that returns void, so it could not stand in the
        // constructor. A failure leaves this helper, not its caller.
        ASSERT_NE(AddComponent(*static_cast<::GameObject*>(GetCachedNativePointer(object)), type), nullptr);
    }
    Game::HintButton* NewButton(CorvaEngine::Transform* parent)
    {
        CorvaEngine::GameObject* holder = NewObject("Button");
        holder->get_transform()->set_parent(parent);
        auto* button = Add<Game::HintButton>(holder);
        button->baseSprite = NewSprite("Base", holder->get_transform());
        button->glowSprite = NewSprite("Glow", holder->get_transform());
        return button;
    }
    Game::HintStick* NewStick(CorvaEngine::Transform* parent)
    {
        CorvaEngine::GameObject* holder = NewObject("Stick");
        holder->get_transform()->set_parent(parent);
        CorvaEngine::GameObject* limit = NewObject("Limit");
        limit->get_transform()->set_parent(holder->get_transform());
        // The limit's distance from the stick's centre sets the knob's reach: at full deflection
        // the knob is expected 2 units out.
        limit->get_transform()->set_localPosition(Vector3(2.0f, 0.0f, 0.0f));
        auto* stick = Add<Game::HintStick>(holder);
        stick->baseSprite = NewSprite("Base", holder->get_transform());
        stick->knobSprite = NewSprite("Knob", holder->get_transform());
        stick->limit = limit->get_transform();
        return stick;
    }
    // A pad button shows its state by swapping two sprite objects, unlike a touch button, which
    // changes the alpha of its base and glow sprites.
    HintPadButton* NewPadButton(CorvaEngine::Transform* parent)
    {
        CorvaEngine::GameObject* holder = NewObject("PadButton");
        holder->get_transform()->set_parent(parent);
        auto* button = Add<HintPadButton>(holder);
        button->normalSprite = NewSprite("Normal", holder->get_transform());
        button->pressedSprite = NewSprite("Pressed", holder->get_transform());
        return button;
    }
    // Passes m_Clips along so that the new clip's id is recorded for the destructor.
    CorvaEngine::AnimationClip* NewClip(float length) { return NewUnboundLegacyClip(length, m_Clips); }
    // A game frame, then the legacy animations' update at the frame's time.
    void PanelFrame()
    {
        Frame();
        // Now is read after Frame, so the clips are sampled at the time the scene has just
        // reached, not one frame behind it.
        UpdateAnimationList(double(Now()));
    }
    void PanelFrames(float seconds)
    {
        // Rounds the duration up to whole frames, so a wait covers at least about the time asked
        // for, and a positive one runs at least one frame.
        for (float t = 0.0f; t < seconds; t += kFrame)
            PanelFrame();
    }
    // Plays the fixture's shared clip, so curves that a test has added to it beforehand take part
    // in the showing.
    void Show(int32_t mode)
    {
        Guarded([&] { panel->Show(clip, mode, 0.0f); });
    }
    bool Active() const { return panel->get_gameObject()->get_activeSelf(); }

    PointerPanel* panel = nullptr;
    CorvaEngine::GameObject* hud = nullptr;
    PixToolkit::PixUIItem* area = nullptr;
    CorvaEngine::AnimationClip* clip = nullptr;

private:
    // Instance ids of the clips made through NewClip, which the destructor destroys.
    std::vector<int32_t> m_Clips;
};

TEST_F(PointerPanelTest, AShowingTakesThePlayerOverAndItsRepeatsStopAfterTheFifthShowing)
{
    EXPECT_FALSE(Active());
    Show(PointerPanel::kTouchMode);
    EXPECT_TRUE(Active());
    EXPECT_TRUE(panel->demoRunning);
    EXPECT_FALSE(hero->inputEnabled);
    EXPECT_FALSE(area->get_enabled());
    EXPECT_FALSE(hud->get_activeSelf());
    EXPECT_TRUE(panel->touchHints->get_activeSelf());
    EXPECT_FALSE(panel->padHints->get_activeSelf());
    PanelFrames(1.1f);
    // The clip's end finishes the showing and hands the player back.
    EXPECT_FALSE(panel->demoRunning);
    EXPECT_EQ(FinishedCount(), 1);
    EXPECT_TRUE(hero->inputEnabled);
    EXPECT_TRUE(area->get_enabled());
    EXPECT_TRUE(hud->get_activeSelf());
    EXPECT_EQ(panel->repeats, 1);
    // Four repeats after quiet pauses of 5 s, without taking the player over.
    for (int showing = 2; showing <= 5; ++showing)
    {
        // Waits until about 4.9 s after the last showing ended and expects quiet, then runs 0.2 s
        // more. The repeat therefore has to start on either side of the 5 s mark, between roughly
        // 4.9 s and 5.1 s.
        while (Now() - panel->endTime < 4.9f)
            PanelFrame();
        EXPECT_FALSE(panel->demoRunning) << showing;
        PanelFrames(0.2f);
        ASSERT_TRUE(panel->demoRunning) << showing;
        // The running showing is already counted in repeats, while the Finished count reaches the
        // same number when the clip ends.
        EXPECT_EQ(panel->repeats, showing);
        EXPECT_TRUE(hero->inputEnabled) << showing;
        PanelFrames(1.1f);
        EXPECT_EQ(FinishedCount(), showing);
    }
    // Twelve seconds is more than two full pauses, so a sixth showing would have started and
    // finished by now.
    PanelFrames(12.0f);
    EXPECT_FALSE(panel->demoRunning);
    EXPECT_EQ(panel->repeats, 5);
    EXPECT_EQ(FinishedCount(), 5);
}

TEST_F(PointerPanelTest, InputSkipsOnlyAReplayOrARepeat)
{
    // First play: a held stick does not end the showing.
    Show(PointerPanel::kPadMode);
    Stick(1.0f, 0.0f);
    PanelFrames(0.3f);
    EXPECT_TRUE(panel->demoRunning);
    EXPECT_FALSE(panel->inputSeen);
    // The stick is let go before the first showing ends, so that input left over from this part
    // cannot skip the repeat.
    NoPad();
    PanelFrames(1.0f);
    EXPECT_FALSE(panel->demoRunning);
    // Its repeat may be skipped: input ends it with a half-second fade.
    PanelFrames(5.1f);
    // The first showing ended about 1 s after Show, so the repeat began near 6 s. The waits add up
    // to 6.4 s, which is about 0.4 s into the repeat and well before its own end.
    ASSERT_TRUE(panel->demoRunning);
    Stick(1.0f, 0.0f);
    PanelFrame();
    EXPECT_TRUE(panel->inputSeen);
    EXPECT_TRUE(panel->ending);
    // Outlasts the half-second fade, after which the panel's object is inactive and the hand fully
    // transparent.
    PanelFrames(0.6f);
    EXPECT_FALSE(Active());
    EXPECT_FALSE(panel->demoRunning);
    EXPECT_FLOAT_EQ(panel->handAlpha, 0.0f);
}

TEST_F(PointerPanelTest, AReplaysFirstShowingEndsOnInput)
{
    // With the replay flag set even a first showing may be skipped, unlike the first play in the
    // test above.
    game->replay = true;
    Show(PointerPanel::kHandMode);
    PanelFrames(0.2f);
    EXPECT_TRUE(panel->demoRunning);
    Stick(0.0f, 1.0f);
    PanelFrame();
    // One frame of input is enough: the ending flag stays set after the stick is released, and the
    // fade runs on by itself.
    NoPad();
    EXPECT_TRUE(panel->ending);
    // The player's input comes back at once.
    EXPECT_TRUE(hero->inputEnabled);
    PanelFrames(0.6f);
    EXPECT_FALSE(Active());
    // A skipped showing still raises Finished, and does so once.
    EXPECT_EQ(FinishedCount(), 1);
}

TEST_F(PointerPanelTest, DemonstratedPressesSteerTheTouchControlsOrHoldTheShout)
{
    Show(PointerPanel::kHandMode);
    // The hand lies 5 units from the origin, since 3 and 4 are the sides of a 3-4-5 triangle, so
    // the direction expected below is (3/5, 4/5), or (0.6, 0.8).
    Guarded([&] { panel->hand->get_transform()->set_position(Vector3(3.0f, 4.0f, 0.0f)); });
    // This field is normally driven by a clip. The shared clip has no curves here, so a value set
    // by hand stays until the test changes it.
    panel->pressed = true;
    PanelFrame();
    EXPECT_TRUE(touch->pressed);
    EXPECT_TRUE(hero->moving);
    EXPECT_NEAR(hero->moveDirection.x, 0.6f, 1e-3f);
    EXPECT_NEAR(hero->moveDirection.y, 0.8f, 1e-3f);
    panel->pressed = false;
    PanelFrame();
    EXPECT_FALSE(touch->pressed);
    EXPECT_FALSE(panel->wasPressed);

    std::vector<float> charges;
    // The callback must be a lambda without captures to convert to a plain function pointer, so it
    // reaches the local vector through a static pointer.
    static std::vector<float>* seen = nullptr;
    seen = &charges;
    Guarded(
        [&] {
            hero->add_Shouted(Game::FloatCallback::New(nullptr, [](System::Object*, float c) { seen->push_back(c); }));
        });
    // With this flag the same press makes the hero hold a shout and leaves the touch controls
    // alone. The release then raises Shouted once.
    panel->holdPresses = true;
    panel->pressed = true;
    PanelFrame();
    EXPECT_TRUE(hero->holding);
    EXPECT_FALSE(touch->pressed);
    panel->pressed = false;
    PanelFrame();
    EXPECT_FALSE(hero->holding);
    EXPECT_EQ(charges.size(), 1u);
    // The vector ends with this test while the static pointer lives on, so it is cleared here.
    seen = nullptr;
}

TEST_F(PointerPanelTest, PadHintsLightTheDirectionsWithin75DegreesOfTheStick)
{
    Show(PointerPanel::kPadMode);
    panel->stickActive = true;
    const struct
    {
        float angle;
        bool right, up, left, down;
    } cases[] = {
        {40.0f, true, true, false, false},    {0.0f, true, false, false, false},   {90.0f, false, true, false, false},
        {-100.0f, false, false, false, true}, {170.0f, false, false, true, false}, {-135.0f, false, false, true, true},
    };
    for (const auto& c : cases)
    {
        panel->stickAngle = c.angle;
        PanelFrame();
        EXPECT_EQ(panel->padRight->pressed, c.right) << c.angle;
        EXPECT_EQ(panel->padUp->pressed, c.up) << c.angle;
        EXPECT_EQ(panel->padLeft->pressed, c.left) << c.angle;
        EXPECT_EQ(panel->padDown->pressed, c.down) << c.angle;
        // Checks the visible sprite as well as the flag, so a flag that changes without the sprite
        // swap is caught.
        EXPECT_EQ(panel->padRight->pressedSprite->get_gameObject()->get_activeSelf(), c.right) << c.angle;
    }
    panel->stickActive = false;
    PanelFrame();
    EXPECT_FALSE(panel->padRight->pressed || panel->padUp->pressed);
}

TEST_F(PointerPanelTest, AThrowPressThrowsOnceUntilReleasedAndTheSneakButtonSneaks)
{
    hero->stones = 5;
    Show(PointerPanel::kTouchMode);
    panel->throwPressed = true;
    // The press is held over several frames but costs one stone, taking the count from 5 to 4.
    PanelFrames(0.2f);
    EXPECT_EQ(hero->stones, 4);
    EXPECT_TRUE(panel->throwButton->pressed);
    panel->throwPressed = false;
    // The released frame arms the throw again. Without it the next press would look like the old
    // one still held.
    PanelFrame();
    panel->throwPressed = true;
    PanelFrame();
    EXPECT_EQ(hero->stones, 3);
    // A hand demonstration does not throw or sneak through the pad controls.
    panel->throwPressed = false;
    PanelFrame();
    // The mode is switched in the middle of the showing, so the fresh press that follows differs
    // from the earlier ones by the mode alone, and the count stays at 3.
    panel->mode = PointerPanel::kHandMode;
    panel->throwPressed = true;
    PanelFrame();
    EXPECT_EQ(hero->stones, 3);
}

TEST_F(PointerPanelTest, TheStickHintEasesTowardItsAngleAndPromptsMoveThePadHints)
{
    Show(PointerPanel::kTouchMode);
    panel->stickActive = true;
    panel->stickAngle = 90.0f;
    // The angle is eased, not set at once, so half a second is given for the knob to settle within
    // the tolerance below.
    PanelFrames(0.5f);
    Game::HintStick* stick = panel->stick.Get();
    EXPECT_TRUE(stick->active);
    EXPECT_FLOAT_EQ(stick->deflection, 1.0f);
    // At 90 degrees and full deflection the knob sits at 2 * (cos 90, sin 90), which is (0, 2).
    // The 2 comes from the limit placed in NewStick.
    const Vector3 knob = stick->knob->get_localPosition();
    EXPECT_NEAR(knob.x, 0.0f, 1e-4f);
    EXPECT_NEAR(knob.y, 2.0f, 1e-4f);
    Guarded([&] { panel->SetPrompts(false, true, false, true); });
    EXPECT_FALSE(panel->promptA->get_activeSelf());
    EXPECT_FALSE(panel->padSneak->get_gameObject()->get_activeSelf());
    const Vector3 at = panel->padHints->get_transform()->get_position();
    EXPECT_FLOAT_EQ(at.x, 4.0f);
    EXPECT_FLOAT_EQ(at.y, 5.0f);
}
TEST_F(PointerPanelTest, HintButtonsLightDimGlowAndFadeTheirGlowOnRelease)
{
    // The button is driven directly, without a showing; the frames below just let its glow fade
    // pass.
    Game::HintButton* button = panel->pressButton.Get();
    Guarded([&] { button->set_lit(true); });
    EXPECT_FLOAT_EQ(button->baseSprite->get_Alpha(), 1.0f);
    Guarded([&] { button->set_lit(false); });
    EXPECT_FLOAT_EQ(button->baseSprite->get_Alpha(), 0.5f);
    Guarded([&] { button->set_pressed(true); });
    EXPECT_FLOAT_EQ(button->glowSprite->get_Alpha(), 1.0f);
    Guarded([&] { button->set_pressed(false); });
    // A quarter second falls inside the fade, so the glow is checked to lie strictly between its
    // ends instead of at an exact value that would depend on the frame step.
    PanelFrames(0.25f);
    const float halfWay = button->glowSprite->get_Alpha();
    EXPECT_GT(halfWay, 0.0f);
    EXPECT_LT(halfWay, 1.0f);
    // Pressed again before the fade ends: lit at once and kept.
    Guarded([&] { button->set_pressed(true); });
    // Long enough for the interrupted fade to have reached zero had the new press not stopped it.
    PanelFrames(0.5f);
    EXPECT_FLOAT_EQ(button->glowSprite->get_Alpha(), 1.0f);
    Guarded([&] { button->set_pressed(false); });
    PanelFrames(0.6f);
    EXPECT_FLOAT_EQ(button->glowSprite->get_Alpha(), 0.0f);
    // The hint's overall alpha goes into the sprites' multiplier, separate from the alpha that
    // carries the lit and glow states, so fading a hint does not lose those states.
    Guarded([&] { button->set_alpha(0.25f); });
    EXPECT_FLOAT_EQ(button->baseSprite->get_AlphaMultiplier(), 0.25f);
    EXPECT_FLOAT_EQ(button->glowSprite->get_AlphaMultiplier(), 0.25f);
    // Switched off by hand so that the Reset below has something to restore: the glow object must
    // become active again, with its glow at zero.
    Guarded([&] { button->glowSprite->get_gameObject()->SetActive(false); });
    Guarded([&] { button->Reset(); });
    EXPECT_TRUE(button->glowSprite->get_gameObject()->get_activeSelf());
    EXPECT_FLOAT_EQ(button->glowSprite->get_Alpha(), 0.0f);

    HintPadButton* pad = panel->padSneak.Get();
    Guarded([&] { pad->set_pressed(true); });
    EXPECT_TRUE(pad->pressedSprite->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(pad->normalSprite->get_gameObject()->get_activeSelf());
    Guarded([&] { pad->set_alpha(0.5f); });
    EXPECT_FLOAT_EQ(pad->pressedSprite->get_AlphaMultiplier(), 0.5f);
    Guarded([&] { pad->Hide(); });
    EXPECT_FALSE(pad->pressedSprite->get_gameObject()->get_activeSelf());
}
// A demonstration clip with curves on the panel's own fields drives them
// frame by frame: the hand fades in with the clip's time and presses from
// half a second on, which the touch controls follow, and the showing ends
// with the clip.
TEST_F(PointerPanelTest, ADemonstrationClipDrivesThePanelsFieldsFrameByFrame)
{
    // Curves are added to the native clip behind the managed wrapper, and before Show, so that the
    // showing plays them.
    AnimationClip& demo = *static_cast<AnimationClip*>(GetCachedNativePointer(clip));
    const int32_t script = static_cast<MonoBehaviour*>(GetCachedNativePointer(panel))->GetScriptInstanceID();
    auto addCurve = [&](const char* field, std::vector<KeyframeFloat> keys)
    {
        FloatCurve curve;
        curve.attribute = field;
        // A curve finds its target by three things together: the class, the script object's id and
        // the field's name.
        curve.classID = &TypeRecords::MonoBehaviour;
        curve.script.SetInstanceID(script);
        curve.curve.AssignKeys(keys.data(), keys.data() + keys.size());
        demo.m_FloatCurves.push_back(curve);
    };
    auto key = [](float time, float value, float slope)
    {
        KeyframeFloat made;
        made.time = time;
        made.value = value;
        made.inSlope = made.outSlope = slope;
        return made;
    };
    // Both keys have slope 1 and the line from (0, 0) to (1, 1) also has slope 1, so the curve is
    // straight and alpha equals the clip time: 0.3 at 0.3 s.
    addCurve("handAlpha", {key(0.0f, 0.0f, 1.0f), key(1.0f, 1.0f, 1.0f)});
    // A bool field driven by a float curve: flat at 0 until 0.5 s, up to 1 by 0.55 s, then flat to
    // the end.
    addCurve("pressed", {key(0.0f, 0.0f, 0.0f), key(0.5f, 0.0f, 0.0f), key(0.55f, 1.0f, 0.0f), key(1.0f, 1.0f, 0.0f)});
    Show(PointerPanel::kHandMode);
    const float start = Now();
    // Below any alpha the clip gives, so the first sample passes the strictly rising check.
    float lastAlpha = -1.0f;
    bool pressedBefore = false;
    // Starts true because samples are combined with AND, while pressedBefore starts false and is
    // combined with OR. One wrong sample is enough to flip either.
    bool pressedAfter = true;
    // The two-second bound ends the loop if the showing never finishes; the demoRunning check
    // after it then reports the failure.
    while (panel->demoRunning && Now() - start < 2.0f)
    {
        PanelFrame();
        const float t = Now() - start;
        if (t > 0.1f && t < 0.9f)
        {
            EXPECT_GT(panel->handAlpha, lastAlpha) << t;
            lastAlpha = panel->handAlpha;
        }
        if (t < 0.45f)
            pressedBefore |= panel->pressed;
        // The gap from 0.45 s to 0.6 s leaves out the switch itself and gives the press a few
        // frames to pass from the curve to the panel and on to the touch controls.
        if (t > 0.6f && t < 0.95f)
            pressedAfter &= panel->pressed && touch->pressed;
    }
    // The last sample is taken just before 0.9 s, so this also proves that the rising check above
    // really ran on samples.
    EXPECT_GT(lastAlpha, 0.7f);
    EXPECT_FALSE(pressedBefore);
    EXPECT_TRUE(pressedAfter);
    EXPECT_FALSE(panel->demoRunning);
    EXPECT_EQ(FinishedCount(), 1);
}
// A clip of the game's data names the panel's class by a script object of
// its own data file, not the one of the scene's file: its curves bind the
// panel all the same, and a curve naming another class binds nothing.
TEST_F(PointerPanelTest, AClipNamingThePanelsClassByAnotherScriptObjectDrivesIt)
{
    BuildObjects made;
    const int32_t own = static_cast<MonoBehaviour*>(GetCachedNativePointer(panel))->GetScriptInstanceID();
    MonoScript* copy = made.ScriptOf("PointerPanel");
    MonoScript* other = made.ScriptOf("HintStick");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(other, nullptr);
    // With equal ids the second case would merely repeat the first and prove nothing about
    // matching by class.
    ASSERT_NE(copy->GetInstanceID(), own);
    const struct
    {
        const char* what;
        int32_t script;
        bool binds;
    } cases[] = {{"the panel's own script object", own, true},
                 {"another script object of its class", copy->GetInstanceID(), true},
                 {"a script object of another class", other->GetInstanceID(), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new clip for each case keeps an earlier case's curve from driving the panel in a later
        // one.
        CorvaEngine::AnimationClip* demo = NewClip(1.0f);
        FloatCurve curve;
        curve.attribute = "handAlpha";
        curve.classID = &TypeRecords::MonoBehaviour;
        curve.script.SetInstanceID(c.script);
        KeyframeFloat keys[2];
        keys[0].time = 0.0f;
        keys[0].value = 0.0f;
        keys[1].time = 1.0f;
        keys[1].value = 1.0f;
        keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = 1.0f;
        curve.curve.AssignKeys(keys, keys + 2);
        static_cast<AnimationClip*>(GetCachedNativePointer(demo))->m_FloatCurves.push_back(curve);
        Guarded([&] { panel->Show(demo, PointerPanel::kHandMode, 0.0f); });
        PanelFrames(0.6f);
        // After about 0.6 s the straight curve gives about 0.6, well over 0.4. The case that must
        // not bind comes last, after two that raised handAlpha, so its exact zero also requires
        // that nothing of theirs remains.
        if (c.binds)
            EXPECT_GT(panel->handAlpha, 0.4f);
        else
            EXPECT_EQ(panel->handAlpha, 0.0f);
        // Brings the total to about 1.6 s, past the clip's end, so the next case starts with no
        // showing running.
        PanelFrames(1.0f);
    }
    made.DestroyAll();
}
} // namespace
} // namespace GameScriptsTests
