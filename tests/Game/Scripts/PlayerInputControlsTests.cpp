/*
 * Checks how touch, gamepad and swipe input turn into movement, gait, stone throws and shouts on
 * one player figure. The base fixture wires the figure and its controls to a paused game, and Step
 * plays one frame by hand: clock, input, the gamepad kit, the scripts, then the ticks of the touch
 * and gamepad controls. Tests feed input by calling the controls directly, by a simulated finger
 * or by a virtual pad, and read the result from the player's fields. Shouts come back through a
 * callback into a static list, which the fixture empties before and after each test.
 */
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Player/ThrownStone.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Game/SpriteToolkit/UITestSupport.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace PlayerInputTests
{
namespace
{
using namespace SpriteToolkitTests;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::PlayerController;

// One entry for each shout raised, so the size counts the shouts and the entries give their
// charges. It is static because NoteShout is a plain function that has no fixture to write to.
std::vector<float>& Shouts()
{
    static std::vector<float> shouts;
    return shouts;
}

void NoteShout(System::Object*, float charge)
{
    Shouts().push_back(charge);
}

// A player figure at the origin with its three input components, under an
// orthographic camera (48 pixels a unit, y up); frames tick the controls as
// the player's own update does, after the gamepad kit's update.
class PlayerInputTest : public UISceneTest
{
protected:
    PlayerInputTest()
    {
        Shouts().clear();
        rig = NewUICamera("CameraRig");
        area = NewItem("TouchArea", 0.0f, 0.0f, nullptr, true, 20.0f);
        // The figure stays inactive until its references are filled in, so whatever runs on
        // activation finds the player, the camera rig and the stage already in place.
        GameObject* figure = MakeObject("Player", false);
        player = Script<PlayerController>(*figure);
        touch = Script<Game::PlayerTouchControls>(*figure);
        gamepad = Script<Game::PlayerGamepadControls>(*figure);
        swipe = Script<Game::SwipeThrowControls>(*figure);
        touch->player = player;
        touch->cameraRig = rig;
        touch->uiItem = area;
        gamepad->player = player;
        gamepad->cameraRig = rig;
        swipe->player = player;
        swipe->cameraRig = rig;
        player->touchControls = touch;
        player->gamepadControls = gamepad;
        player->add_Shouted(Game::FloatCallback::New(nullptr, &NoteShout));
        GiveStage(*figure);
        figure->SetActive(true);
        // The gamepad manager is static and outlives a test; applying an empty list makes this one
        // start with no pads attached.
        Guarded([] { GamepadKit::GamepadManager::Apply({}); });
    }
    ~PlayerInputTest() override
    {
        // The curve is cleaned up by hand while the player still refers to it; nothing else in the
        // fixture frees it.
        Guarded([&] { player->shoutVolumeCurve->Cleanup(); });
        Guarded([] { GamepadKit::GamepadManager::Apply({}); });
        Shouts().clear();
    }

    // What the player's own update reaches besides the controls: a paused
    // game (these frames tick the controls themselves, after the scripts'
    // update), a level manager, a body, a pointer panel that demonstrates
    // nothing, silent shouts without rays, and no rest.
    void GiveStage(GameObject& figure)
    {
        GameObject* stage = MakeObject("Stage");
        auto* game = Script<Game::GameController>(*stage);
        auto* level = Script<Game::LevelManager>(*stage);
        auto* settings = Script<Game::EchoSettings>(*stage);
        Guarded(
            [&]
            {
                // Disabled, so that the behaviour update in Step does not run the level's own
                // logic; it only has to be there for the player and the game to refer to.
                level->set_enabled(false);
                level->echoSettings = settings;
                level->zoneGrid = Game::ZoneGrid::New();
                game->levelManager = level;
                game->echoSettings = settings;
                game->player = player;
                game->paused = true;
                player->game = game;
                player->shoutClips = Game::PlayerController::ClipList::New();
                // One null entry gives a shout a clip slot with nothing to play, and the threshold
                // list below stays empty to match a single clip.
                player->shoutClips->Add(nullptr);
                player->shoutClipThresholds = Game::PlayerController::FloatList::New();
                player->shoutVolumeCurve =
                    static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
                player->shoutVolumeCurve->Construct();
                // In seconds: far longer than the few seconds of game time a test plays.
                player->restDelay = 1e9f;
                // Shouts of no rays: this scene draws no echoes.
                player->minShoutRays = 0.0f;
                player->maxShoutRays = 0.0f;
            });
        // ASSERT_NE returns from the function when it fails, which a constructor does not allow,
        // so this set-up needs a void method of its own. A failure here leaves the rest of the
        // stage unwired.
        ASSERT_NE(AddComponent(figure, &TypeRecords::Rigidbody2D), nullptr);
        auto* pointer = Script<Game::PointerPanel>(figure);
        Guarded(
            [&]
            {
                pointer->set_enabled(false);
                pointer->player = player;
                pointer->game = game;
                player->pointer = pointer;
            });
        // The stone a throw clones (inactive, as in the game scene).
        GameObject* stone = MakeObject("Stone", false);
        ASSERT_NE(AddComponent(*stone, &TypeRecords::Rigidbody2D), nullptr);
        auto* thrown = Script<Game::ThrownStone>(*stone);
        Guarded(
            [&]
            {
                thrown->game = game;
                // The player's field takes the scripting object, not the native one, so the stone
                // goes in through its wrapper.
                player->stonePrefab = static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(stone));
            });
    }

    // Plays one frame in a fixed order. The clock and the input move first so that everything
    // after them sees the new time and state. The values the controls set stay on the player after
    // the call, ready for a test to read.
    void Step(double seconds = 0.02)
    {
        AdvanceClock(seconds);
        if (touches)
            touches->Frame();
        input->InputUpdate();
        Guarded(
            [&]
            {
                // The kit must refresh its devices before the controls tick, or the gamepad
                // controls would act on the state of the frame before.
                GetPlayerLoopTable().slots[GamepadKit::kPlayerLoopSlotGamepadKit]();
                GetBehaviourManager()->Update();
                // Steering is cleared before the ticks, so moving is true after a Step only if
                // something steered in that very frame.
                player->moveDirection = Vector2(0.0f, 0.0f);
                player->moving = false;
                touch->Tick();
                gamepad->Tick();
                calls->Update(kRunDynamicFrameRate);
                GetLateBehaviourManager()->Update();
            });
        // Moves the input on only after all updates have read this frame's state.
        input->NextFrame();
    }
    // A count of zero plays no frame; the press and hold tables below use that for a release at
    // the very moment of the press.
    void Steps(int count, double seconds = 0.02)
    {
        for (int i = 0; i < count; ++i)
            Step(seconds);
    }
    // Narrowed to float because EXPECT_FLOAT_EQ compares floats, as for holdStartTime and
    // pressTime.
    float Now() const { return float(time->GetCurTime()); }

    PixUICamera* rig = nullptr;
    PixUIItem* area = nullptr;
    PlayerController* player = nullptr;
    Game::PlayerTouchControls* touch = nullptr;
    Game::PlayerGamepadControls* gamepad = nullptr;
    Game::SwipeThrowControls* swipe = nullptr;
};

TEST_F(PlayerInputTest, TheKitsUpdateIsAPhaseOfTheFrameBeforeTheScripts)
{
    // Step calls through this slot without a check, so a missing entry has to end the test here.
    ASSERT_NE(GetPlayerLoopTable().slots[GamepadKit::kPlayerLoopSlotGamepadKit], nullptr);
    // The counter is static and carries on from earlier tests, so only its growth is compared:
    // exactly one update for one frame.
    const int32_t before = GamepadKit::GamepadManager::get_UpdateCount();
    Step();
    EXPECT_EQ(GamepadKit::GamepadManager::get_UpdateCount(), before + 1);
}

TEST_F(PlayerInputTest, AQuickReleaseWhileSneakingBringsTheNextStepCloser)
{
    // A sneaking release moves the step timer on by 0.1 * (1 - held / 0.3), never by less than
    // zero. Five frames hold 0.1 s and give about 0.067; 25 frames hold 0.5 s, where the formula
    // would be negative, and give 0. The last row repeats the five frames while walking, which
    // gives nothing.
    const struct
    {
        int frames;
        bool sneaking;
        float advance;
    } cases[] = {
        {5, true, 0.1f * (1.0f - 0.1f / 0.3f)}, // 0.1 s
        {0, true, 0.1f},
        {15, true, 0.0f}, // 0.3 s
        {25, true, 0.0f},
        {5, false, 0.0f},
    };
    for (const auto& row : cases)
    {
        Guarded([&] { touch->Press(); });
        player->stepTimer = 1.0f;
        // The gait is set after the press, so the release meets the gait of the row whatever the
        // press made of it.
        player->sneaking = row.sneaking;
        Steps(row.frames);
        Guarded([&] { touch->Release(); });
        EXPECT_NEAR(player->stepTimer, 1.0f + row.advance, 1e-4f) << row.frames << " " << row.sneaking;
        EXPECT_FALSE(touch->pressed);
    }
}

TEST_F(PlayerInputTest, AFreshPressSneaksAHeldOneWalksAndAShoutHoldKeepsTheFigureStill)
{
    Guarded([&] { touch->Press(); });
    // The target lies 3 units below the figure at the origin; the direction is normalised, so the
    // distance does not show in it.
    Guarded([&] { touch->SteerTowards(Vector3(0.0f, -3.0f, 0.0f)); });
    EXPECT_TRUE(player->sneaking);
    EXPECT_TRUE(player->moving);
    EXPECT_TRUE(player->moveDirection == Vector2(0.0f, -1.0f));
    // 30 frames make 0.6 s, by which time the press counts as held and the gait turns from
    // sneaking to walking.
    Steps(30);
    // The frames above may have steered the figure. Clearing both fields makes sure that the
    // checks below see what SteerTowards does during the hold, not what was left over.
    player->moving = false;
    player->moveDirection = Vector2(0.0f, 0.0f);
    Guarded([&] { player->BeginHold(); });
    Guarded([&] { touch->SteerTowards(Vector3(4.0f, 0.0f, 0.0f)); });
    // The gait still follows the press; the figure does not move.
    EXPECT_FALSE(player->sneaking);
    EXPECT_FALSE(player->moving);
    EXPECT_TRUE(player->moveDirection == Vector2(0.0f, 0.0f));
    Guarded([&] { player->CancelHold(); });
    // The hold is over by now, so the block alone keeps the figure still. Once it is lifted, the
    // same call steers, which shows that the target itself was a valid one.
    player->blockTouchSteering = true;
    Guarded([&] { touch->SteerTowards(Vector3(4.0f, 0.0f, 0.0f)); });
    EXPECT_FALSE(player->moving);
    player->blockTouchSteering = false;
    Guarded([&] { touch->SteerTowards(Vector3(4.0f, 0.0f, 0.0f)); });
    EXPECT_TRUE(player->moveDirection == Vector2(1.0f, 0.0f));
}

// The area is on the figure: its down also holds a shout, its up lets go.
TEST_F(PlayerInputTest, TheTouchAreasDownPressesAndItsUpReleasesWhileTheControlsAreEnabled)
{
    // Only a sneaking release brings the step closer, so the gait is needed for the timer check
    // below.
    player->sneaking = true;
    Guarded([&] { area->SimulateDown(false); });
    EXPECT_TRUE(touch->pressed);
    EXPECT_TRUE(player->holding);
    EXPECT_FLOAT_EQ(player->holdStartTime, Now());
    EXPECT_FLOAT_EQ(touch->pressTime, Now());
    // No time passes between down and up, so the release adds the full 0.1 to a timer that starts
    // from zero.
    player->stepTimer = 0.0f;
    Guarded([&] { area->SimulateUp(false); });
    EXPECT_FALSE(touch->pressed);
    EXPECT_FALSE(player->holding);
    EXPECT_NEAR(player->stepTimer, 0.1f, 1e-5f);
    // The same down is sent with the controls off and on again, so only the enabled flag can make
    // the difference. Enabling must hook the area up anew.
    Guarded([&] { touch->set_enabled(false); });
    Guarded([&] { area->SimulateDown(false); });
    EXPECT_FALSE(touch->pressed);
    Guarded([&] { touch->set_enabled(true); });
    Guarded([&] { area->SimulateDown(false); });
    EXPECT_TRUE(touch->pressed);
}

// Off the touch area on the figure (a press there holds a shout instead).
TEST_F(PlayerInputTest, AFingerSteersTheFigureTowardsItsWorldPointThroughTheMouseEmulation)
{
    // The area has a collider around the figure; moving it 20 units away on both axes leaves the
    // finger's point free.
    NativeOf(area)->GetTransformPtr()->SetPosition(Vector3f(-20.0f, -20.0f, 0.0f));
    // The point is 3 across and 4 up from the figure, 5 units away, so the expected direction is
    // (3/5, 4/5) = (0.6, 0.8).
    Touches().Down(1, Pixel(3.0f, 4.0f).x, Pixel(3.0f, 4.0f).y);
    Step();
    EXPECT_TRUE(touch->pressed);
    EXPECT_TRUE(player->moving);
    EXPECT_NEAR(player->moveDirection.x, 0.6f, 1e-4f);
    EXPECT_NEAR(player->moveDirection.y, 0.8f, 1e-4f);
    EXPECT_TRUE(player->sneaking);
    Touches().Up(1, Pixel(3.0f, 4.0f).x, Pixel(3.0f, 4.0f).y);
    Step();
    EXPECT_FALSE(touch->pressed);
    // The press ends in the frame of the lift, but moving is checked a frame later, when Step has
    // cleared it and no control sets it again.
    Step();
    EXPECT_FALSE(player->moving);
}

// Adds a virtual pad to the figure. The pad and the controller support exist before the
// constructor's body runs its first frame, and both are gone before the base fixture takes the
// player apart.
class PlayerGamepadTest : public PlayerInputTest
{
protected:
    PlayerGamepadTest()
    {
        Step();
        // Enough stones that a throw fails only where a test empties the stock itself.
        player->stones = 100;
    }
    // Declared before the pad, so that controller support is up when the pad is made and goes down
    // only after it is destroyed.
    ScopedGameControllers controllers;
    VirtualGamepad pad{"Player Pad"};

    // The pad's events are pumped before the frame, so a button or axis set just before this call
    // takes effect in that same frame.
    void Pump()
    {
        PumpGamepadEvents();
        Step();
    }
};

TEST_F(PlayerGamepadTest, TheStickSteersAndTheThirdActionSneaksAtTheSneakSpeed)
{
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Pump();
    EXPECT_TRUE(player->moving);
    EXPECT_TRUE(player->moveDirection == Vector2(1.0f, 0.0f));
    EXPECT_FALSE(player->sneaking);
    EXPECT_EQ(player->speedFactor, 1.0f);
    pad.SetButton(SDL_CONTROLLER_BUTTON_X, true);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    // SDL counts a stick pushed down as positive y while the world's y points up, so the full
    // positive axis steers to (0, -1). The x axis goes back to zero first, or the direction would
    // be diagonal.
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    Pump();
    EXPECT_TRUE(player->moveDirection == Vector2(0.0f, -1.0f));
    EXPECT_TRUE(player->sneaking);
    EXPECT_FLOAT_EQ(player->speedFactor, 0.4f);
}

TEST_F(PlayerGamepadTest, TheFirstActionHoldsTheShoutAndItsReleaseShouts)
{
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    Pump();
    EXPECT_TRUE(player->holding);
    EXPECT_FLOAT_EQ(player->holdStartTime, Now());
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Pump();
    // No steering while the shout is held.
    EXPECT_FALSE(player->moving);
    // These frames, the stick's frame before them and the release frame after them make 38 frames,
    // or 0.76 s since the hold began.
    Steps(36);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    Pump();
    EXPECT_FALSE(player->holding);
    ASSERT_EQ(Shouts().size(), 1u);
    // The charge runs from 0 at a hold of 0.05 s to 1 at 1.5 s, a span of 1.45 s; 0.76 s gives
    // about 0.49.
    EXPECT_NEAR(Shouts()[0], (0.76f - 0.05f) / 1.45f, 1e-3f);
    // A locked shout cannot begin.
    player->shoutLocked = true;
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    Pump();
    EXPECT_FALSE(player->holding);
}

TEST_F(PlayerGamepadTest, AThrowStopsTheStickSteeringForHalfASecond)
{
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    Pump();
    EXPECT_EQ(player->stones, 99);
    EXPECT_FLOAT_EQ(gamepad->cooldown, 0.5f);
    int steeredAfter = -1;
    // Stops at the first frame that steers. The cap of 40 frames ends the loop if none does, and
    // steeredAfter then stays -1 and fails the check.
    for (int frame = 1; frame <= 40 && steeredAfter < 0; ++frame)
    {
        Step();
        if (player->moving)
            steeredAfter = frame;
    }
    // 0.5 s of 0.02 s frames.
    EXPECT_EQ(steeredAfter, 25);
    // The button stayed down all this time, so a throw needs a fresh press and holding does not
    // repeat it.
    EXPECT_EQ(player->stones, 99);
    // Without stones the throw fails and no cooldown starts.
    player->stones = 0;
    // Let go for a frame, so that the next press is a new one and only the empty stock can stop
    // the throw.
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, false);
    Pump();
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    Pump();
    EXPECT_LE(gamepad->cooldown, 0.0f);
    EXPECT_TRUE(player->moving);
}

TEST_F(PlayerGamepadTest, TheAimStickFiresOnceAndReArmsOnlyInsideTheInnerCircle)
{
    // Stick positions by squared length; what each throws, waiting out the
    // cooldown after every throw.
    const struct
    {
        int16_t x;
        bool throws;
    } sequence[] = {
        {32767, true},  {32767, false}, {26000, false}, // 0.63 squared: stays armed off
        {32767, false}, {12000, false},                 // below 0.3: re-armed
        {32767, true},
    };
    for (const auto& row : sequence)
    {
        // Read anew for each row, so that a row is judged by its own throw and not by the total.
        const int32_t stones = player->stones;
        pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, row.x);
        Pump();
        EXPECT_EQ(player->stones, row.throws ? stones - 1 : stones) << row.x;
        // 0.6 s, longer than the 0.5 s cooldown, so where the next row throws nothing the reason
        // is the arming and not the cooldown.
        Steps(30);
    }
}

// Calls the swipe handlers directly with made-up touches, so a swipe needs no frame. Time then
// moves only as the test says, and heat does not decay between swipes made without a Step.
class SwipeTest : public PlayerInputTest
{
protected:
    SwipeTest()
    {
        player->stones = 100;
        swipe->minSwipe = 1.0f;
    }
    // The game clock moves at most a quarter second a frame.
    void Wait(double seconds)
    {
        for (; seconds > 1e-9; seconds -= 0.1)
            AdvanceClock(std::min(seconds, 0.1));
    }
    // A swipe of finger from the origin to the pixel, taking seconds.
    void Swipe(Vector2 to, double seconds = 0.02, int32_t finger = 3)
    {
        Guarded([&] { swipe->OnTouchBegan(TouchAt(PixUITouch::kBegan, finger, Pixel(0.0f, 0.0f))); });
        Guarded([&] { swipe->OnTouchMoved(TouchAt(PixUITouch::kMoved, finger, to)); });
        Wait(seconds);
        Guarded([&] { swipe->OnTouchEnded(TouchAt(PixUITouch::kEnded, finger, to)); });
    }
};

TEST_F(SwipeTest, HeatBlocksThrowsFromMaxHeatOnUntilItDecaysBelow)
{
    // Each attempt is tested against the heat before it: 0, 1 and 2 pass,
    // 3 is at or above 2.5.
    for (int i = 0; i < 4; ++i)
        Swipe(Pixel(3.0f, 0.0f));
    EXPECT_EQ(player->stones, 97);
    // Three throws added 1 each; the refused fourth swipe added nothing.
    EXPECT_FLOAT_EQ(swipe->heat, 3.0f);
    // One entry per finger, reused.
    EXPECT_EQ(swipe->touches->Count(), 1);
    // 20 frames are 0.4 s and heat falls by 1 a second, so 2.6 is left, still at or above 2.5, and
    // the next swipe is refused.
    Steps(20);
    EXPECT_NEAR(swipe->heat, 2.6f, 1e-4f);
    Swipe(Pixel(3.0f, 0.0f));
    EXPECT_EQ(player->stones, 97);
    // Another 0.2 s brings the heat to 2.4, just under the limit. Had the refused swipe added
    // heat, this one would fail too.
    Steps(10);
    Swipe(Pixel(3.0f, 0.0f));
    EXPECT_EQ(player->stones, 96);
    // 4 s are more than the 3.4 of heat left after that throw, so the decay has to stop at exactly
    // zero.
    Steps(200);
    EXPECT_EQ(swipe->heat, 0.0f);
}

TEST_F(SwipeTest, ShortSwipesAndSlowOnesAfterAWalkingStepThrowNothing)
{
    // The limit is compared in world units, not pixels: 1.5 units are 72 pixels on this screen and
    // still fall short of 2.
    swipe->minSwipe = 2.0f;
    Swipe(Pixel(1.5f, 0.0f));
    EXPECT_EQ(player->stones, 100);
    // A walking step during a one-second swipe.
    Guarded([&] { swipe->OnTouchBegan(TouchAt(PixUITouch::kBegan, 4, Pixel(0.0f, 0.0f))); });
    // The step is raised between the start and the end of the touch, so it counts towards this
    // swipe. With it, a swipe of 1.05 s is too slow, while one of 0.9 s further down still throws.
    Guarded([&] { player->RaiseStepped(); });
    Wait(1.05);
    Guarded([&] { swipe->OnTouchEnded(TouchAt(PixUITouch::kEnded, 4, Pixel(5.0f, 0.0f))); });
    EXPECT_EQ(player->stones, 100);
    // The same walk in a quicker swipe throws.
    Guarded([&] { swipe->OnTouchBegan(TouchAt(PixUITouch::kBegan, 4, Pixel(0.0f, 0.0f))); });
    Guarded([&] { player->RaiseStepped(); });
    Wait(0.9);
    Guarded([&] { swipe->OnTouchEnded(TouchAt(PixUITouch::kEnded, 4, Pixel(5.0f, 0.0f))); });
    EXPECT_EQ(player->stones, 99);
    // A sneaking step does not count.
    Guarded([&] { swipe->OnTouchBegan(TouchAt(PixUITouch::kBegan, 4, Pixel(0.0f, 0.0f))); });
    // The gait has to be set before the step is raised, as that is when the step is judged.
    player->sneaking = true;
    Guarded([&] { player->RaiseStepped(); });
    Wait(1.05);
    Guarded([&] { swipe->OnTouchEnded(TouchAt(PixUITouch::kEnded, 4, Pixel(5.0f, 0.0f))); });
    EXPECT_EQ(player->stones, 98);
    // While a touch is tracked a second finger is ignored; a cancel ends it.
    Guarded([&] { swipe->OnTouchBegan(TouchAt(PixUITouch::kBegan, 5, Pixel(0.0f, 0.0f))); });
    Guarded([&] { swipe->OnTouchBegan(TouchAt(PixUITouch::kBegan, 6, Pixel(0.0f, 0.0f))); });
    // Entries for fingers 3, 4 and 5, left by the swipes so far; the ignored finger 6 got none.
    EXPECT_EQ(swipe->touches->Count(), 3);
    swipe->CancelTouch();
    EXPECT_FALSE(swipe->touching);
}

// Static for the same reason as the shouts: the handler below is a lambda without captures. The
// test that fills it also empties it.
std::vector<std::string>& Attached()
{
    static std::vector<std::string> attached;
    return attached;
}

// A kit handler's failure in a scene is logged as a script's exception; the
// handlers after it and the kit's update go on.
TEST_F(PlayerInputTest, AFailingKitHandlerIsLoggedAndTheNextOneStillRuns)
{
    using GamepadKit::GamepadDeviceHandler;
    GamepadDeviceHandler* failing =
        GamepadDeviceHandler::New(nullptr, [](System::Object*, GamepadKit::GamepadDevice*)
                                  { Nakri::RaiseInvalidOperationException("handler failed"); });
    GamepadDeviceHandler* noting =
        GamepadDeviceHandler::New(nullptr, [](System::Object*, GamepadKit::GamepadDevice* device)
                                  { Attached().push_back(System::String::ToUtf8(device->get_Name())); });
    // The failing handler goes in first, so the noting one is reached only if the exception does
    // not end the round.
    GamepadKit::GamepadManager::add_OnDeviceAttached(failing);
    GamepadKit::GamepadManager::add_OnDeviceAttached(noting);
    gamepadkit::HostGamepad pad;
    pad.instanceID = 5;
    pad.name = "Pad";
    pad.standard = true;
    Guarded([&] { GamepadKit::GamepadManager::Apply({pad}); });
    // The manager's event is static; a handler left on it would also run for the pads of later
    // tests.
    GamepadKit::GamepadManager::remove_OnDeviceAttached(failing);
    GamepadKit::GamepadManager::remove_OnDeviceAttached(noting);
    EXPECT_EQ(Attached(), std::vector<std::string>{"Pad"});
    Attached().clear();
    const std::vector<std::string> messages = log.Messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& message)
                            { return message.find("handler failed") != std::string::npos; }));
}

TEST_F(PlayerInputTest, AReleasedHoldShoutsWithItsChargeToEveryHandlerInOrder)
{
    // Static, so that lambdas without captures can still write to it, and cleared because it would
    // keep its entries if the test ran again.
    static std::vector<std::string> calls;
    calls.clear();
    auto* first = Game::FloatCallback::New(nullptr, [](System::Object*, float) { calls.push_back("first"); });
    auto* second = Game::FloatCallback::New(nullptr, [](System::Object*, float) { calls.push_back("second"); });
    player->add_Shouted(first);
    player->add_Shouted(second);
    // Held frames of 0.02 s: below the shortest hold, half way, past the longest.
    const struct
    {
        int frames;
        float charge;
    } holds[] = {{1, 0.0f}, {0, 0.0f}, {8, (0.16f - 0.05f) / 1.45f}, {100, 1.0f}};
    for (const auto& row : holds)
    {
        Shouts().clear();
        Guarded([&] { player->BeginHold(); });
        Steps(row.frames);
        Guarded([&] { player->ReleaseHold(); });
        ASSERT_EQ(Shouts().size(), 1u) << row.frames;
        EXPECT_NEAR(Shouts()[0], row.charge, 1e-3f) << row.frames;
    }
    // Four holds with two handlers each.
    EXPECT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0], "first");
    EXPECT_EQ(calls[1], "second");
    player->remove_Shouted(first);
    calls.clear();
    Guarded([&] { player->BeginHold(); });
    Guarded([&] { player->ReleaseHold(); });
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    // Nothing while locked, nor once dead.
    Shouts().clear();
    player->shoutLocked = true;
    Guarded([&] { player->ReleaseHold(); });
    player->shoutLocked = false;
    // Set after the lock is lifted, so that death alone has to stop the shout.
    player->dead = true;
    Guarded([&] { player->BeginHold(); });
    Guarded([&] { player->ReleaseHold(); });
    EXPECT_TRUE(Shouts().empty());
}

TEST_F(PlayerInputTest, SetSneakSetsTheGaitAndTheSpeedFactor)
{
    // Goes there, back and there again, so the speed factor must return to 1 on leaving the sneak
    // and not just drop once.
    for (const bool sneak : {true, false, true})
    {
        Guarded([&] { gamepad->SetSneak(sneak); });
        EXPECT_EQ(player->sneaking, sneak);
        EXPECT_FLOAT_EQ(player->speedFactor, sneak ? 0.4f : 1.0f);
    }
}
} // namespace
} // namespace PlayerInputTests
