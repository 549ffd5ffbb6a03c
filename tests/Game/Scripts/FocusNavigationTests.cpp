/*
 * Tests menu focus by gamepad, from the repeat timer through the focus manager and navigation
 * elements to button presses and the hard-mode marker. Virtual pads feed the gamepad kit; one
 * KitFrame pumps the host's events, updates the kit and then runs the scene, so a button set
 * before it takes effect within that frame. Clicks end in one shared counter. The manager, the kit
 * and the game data outlive a scene, so the common fixture resets them before and after each test.
 */
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Menus/EmptyMarker.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/GamepadButtonPress.h"
#include "Game/Scripts/Menus/HardModeIndicator.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/Scripts/Menus/RepeatInput.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;
using Game::FocusManager;
using Game::NavElement;
using Game::NavTarget;
using GamepadKit::ControlType;
using GamepadKit::GamepadControl;
using GamepadKit::GamepadManager;

constexpr float kSixtieth = 1.0f / 60.0f;

// The click handler is a plain function with no object to write to, so the count lives in a
// function static. Tests that check several cases set it to 0 for each of them.
int& ClickCount()
{
    static int count = 0;
    return count;
}

void NoteClick(System::Object*)
{
    ++ClickCount();
}

// A scene with the gamepad kit's host devices read every frame, and no
// focus manager, devices, tweens or play mode left from another test.
class FocusSceneTest : public GameAudioSceneTest
{
protected:
    FocusSceneTest()
    {
        // The counter is static and keeps its value from one test to the next, so it is cleared
        // here.
        ClickCount() = 0;
        Guarded(
            []
            {
                // A manager another test's scene left behind.
                if (FocusManager* manager = FocusManager::Existing())
                    CorvaEngine::Object::DestroyImmediate(manager->get_gameObject());
                // Gives the kit an empty set of devices, so no pad from an earlier test is still
                // active.
                GamepadManager::Apply({});
                Game::GameData::ResetForTesting();
                // The play mode starts at 0, normal; the tests of the hard-mode toggle rely on it
                // and expect 1 after one toggle.
                Game::GameData::get_Instance()->mode = 0;
            });
    }
    ~FocusSceneTest() override
    {
        // The same clearing as at the start, so that tests of other fixtures do not meet this
        // one's manager, devices or game data.
        Guarded(
            []
            {
                if (FocusManager* manager = FocusManager::Existing())
                    CorvaEngine::Object::DestroyImmediate(manager->get_gameObject());
                GamepadManager::Apply({});
                Game::GameData::ResetForTesting();
            });
        ForgetTweens();
    }

    // The kit reads the host's pads, then one frame of the scene.
    void KitFrame(float seconds = kFrame)
    {
        // The order matters: the events must be pumped before the kit reads the pads, and the kit
        // updated before the scene's scripts look at it. Otherwise a press would show up a frame
        // late.
        PumpGamepadEvents();
        Guarded([] { GamepadManager::Update(); });
        Frame(seconds);
    }
    void KitFrames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            KitFrame();
    }
    FocusManager* Manager()
    {
        // Existing can give null, and the constructor has removed any manager, so the first call
        // here is what brings one up. When it is called decides what the new manager finds
        // attached.
        FocusManager* manager = nullptr;
        Guarded([&] { manager = FocusManager::get_Instance(); });
        return manager;
    }
    void AddNative(CorvaEngine::GameObject* object, const TypeRecord* type)
    {
        // An ASSERT leaves only this helper, not the test that called it; a test would go on
        // without the component.
        ASSERT_NE(AddComponent(*static_cast<::GameObject*>(GetCachedNativePointer(object)), type), nullptr);
    }
    // An element whose highlight is a marker component on its object.
    NavElement* Element(const char* name, bool withItem = false)
    {
        CorvaEngine::GameObject* object = NewObject(name);
        NavElement* element = nullptr;
        Guarded(
            [&]
            {
                // The object stays inactive while its components are added and the highlight is
                // set, so the element finds its fields filled in when it first becomes active.
                object->SetActive(false);
                if (withItem)
                {
                    auto* item = object->AddComponent<PixToolkit::PixUIItem>();
                    // The handler has no target object, which is why NoteClick is a free function.
                    item->add_OnClick(PixToolkit::PixUIEventHandler::New(nullptr, &NoteClick));
                }
                auto* highlight = object->AddComponent<Game::EmptyMarker>();
                element = object->AddComponent<NavElement>();
                element->highlight = highlight;
                object->SetActive(true);
            });
        // Submitting clicks only an item with an enabled collider, so an element with an item gets
        // one. Elements without an item need none.
        if (withItem)
            AddNative(object, &TypeRecords::BoxCollider);
        return element;
    }
    static NavTarget* Target(NavElement* primary, std::initializer_list<NavElement*> alternatives = {},
                             const char* message = nullptr)
    {
        NavTarget* target = nullptr;
        Guarded(
            [&]
            {
                target = NavTarget::New();
                target->primary = primary;
                // The target always gets a list, empty if no alternatives are given, so tests can
                // add to it later.
                target->alternatives = NavTarget::ElementList::New();
                for (NavElement* alternative : alternatives)
                    target->alternatives->Add(alternative);
                // The message stays unset unless the caller passes one, so following an ordinary
                // target sends nothing.
                if (message != nullptr)
                    target->message = S(message);
            });
        return target;
    }
    static bool HighlightOn(NavElement* element)
    {
        bool on = false;
        Guarded([&] { on = element->highlight->get_enabled(); });
        return on;
    }
    // Waits out the cooldown that showing the focus or a step began.
    void SettleCooldown() { KitFrames(10); }

    ScopedGameControllers controllers;
};

// ---- input repeat

class RepeatInputTest : public FocusSceneTest
{
protected:
    RepeatInputTest()
    {
        Guarded(
            [&]
            {
                // The timer belongs to one test and is updated by hand, so its firing does not
                // depend on a focus manager.
                repeat = Game::RepeatInput::New();
                control = GamepadControl::New(ControlType::DPadUp);
                stick = GamepadControl::New(ControlType::None);
            });
    }
    // Advances the clock and updates the timer with the control held or not;
    // true when it fired.
    bool Step(float seconds, bool hold)
    {
        // The clock moves first and the timer is updated after, so the update sees the whole frame
        // as time passed.
        Frame(seconds);
        bool fired = false;
        Guarded(
            [&]
            {
                control->Commit(hold ? 1.0f : 0.0f);
                // No stick is passed here: the button control alone decides whether the direction
                // is held.
                repeat->Update(control, nullptr, 0.0f);
                fired = repeat->get_Fired();
            });
        return fired;
    }
    // Fire times (seconds since the hold began) over frames of the length.
    std::vector<float> HoldFor(float seconds, float frame)
    {
        std::vector<float> fires;
        // Rounded, not cut off: a quotient such as 1.6 / 0.001 may fall just short of 1600 in
        // floats and would lose a frame.
        const int32_t frames = int32_t(std::lround(seconds / frame));
        for (int32_t i = 0; i < frames; ++i)
            if (Step(frame, true))
                fires.push_back(float(i) * frame);
        return fires;
    }

    Game::RepeatInput* repeat = nullptr;
    GamepadControl* control = nullptr;
    GamepadControl* stick = nullptr;
};

TEST_F(RepeatInputTest, AHeldControlFiresAtOnceThenAfterIntervalsShrinkingByTheFactorToTheFloor)
{
    // One released frame first, so that the hold starts from a control known to be up.
    Step(0.001f, false);
    const std::vector<float> fires = HoldFor(1.6f, 0.001f);
    // The gaps are 0.5, 0.35, 0.245, 0.1715 and 0.12005, each 0.7 times the one before. The next
    // would be 0.084 and is raised to the floor of 0.1, which then repeats.
    const std::vector<float> expected = {0.0f, 0.5f, 0.85f, 1.095f, 1.2665f, 1.38655f, 1.48655f, 1.58655f};
    ASSERT_EQ(fires.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(fires[i], expected[i], 0.0015f) << "fire " << i;
}

TEST_F(RepeatInputTest, AHeldSecondAtSixtyFramesFiresThreeTimesOnRealTimeWhateverTheTimeScale)
{
    // With the time scale at 0 scaled time stands still, so any repeat after the first must come
    // from real time.
    time->SetTimeScale(0.0f);
    Step(kSixtieth, false);
    const std::vector<float> fires = HoldFor(1.0f, kSixtieth);
    // Sixty frames reach 0.983 s: fires at 0, 0.5 and 0.85 fit in, the next at 1.095 does not.
    ASSERT_EQ(fires.size(), 3u);
    EXPECT_EQ(fires[0], 0.0f);
    EXPECT_NEAR(fires[1], 0.5f, kSixtieth);
    EXPECT_NEAR(fires[2], 0.85f, kSixtieth);
}

TEST_F(RepeatInputTest, ReleasingAndPressingAgainRestartsWithTheFirstDelay)
{
    Step(kSixtieth, false);
    // In 0.7 s there is room for the fires at 0 and 0.5 but not for the one at 0.85.
    ASSERT_EQ(HoldFor(0.7f, kSixtieth).size(), 2u);
    EXPECT_FALSE(Step(kSixtieth, false));
    const std::vector<float> again = HoldFor(0.7f, kSixtieth);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], 0.0f);
    // After the release the second gap is 0.5 again. Had the shortened interval been kept, this
    // fire would come at 0.35.
    EXPECT_NEAR(again[1], 0.5f, kSixtieth);
}

TEST_F(RepeatInputTest, AStickDirectionCountsAsHeldAboveThresholdWhilePreviousIsBelowIt)
{
    struct Case
    {
        float value;
        float previous;
        bool held;
    };
    // The threshold is 0.7 and both comparisons are strict: 0.7 itself does not count as held, and
    // a previous value of 0.7 does not count as below. A stick already past it, as with 0.75,
    // gives no new press.
    const Case cases[] = {
        {0.8f, 0.5f, true},  {0.8f, -0.9f, true},  {0.8f, 0.75f, false}, {0.8f, 0.7f, false},
        {0.7f, 0.0f, false}, {0.69f, 0.0f, false}, {1.0f, 0.69f, true},
    };
    for (const Case& c : cases)
    {
        Frame();
        bool fired = false;
        Guarded(
            [&]
            {
                // A new timer for each row, since one that had already fired would answer from its
                // running interval.
                Game::RepeatInput* fresh = Game::RepeatInput::New();
                stick->Commit(c.value);
                fresh->Update(nullptr, stick, c.previous);
                fired = fresh->get_Fired();
            });
        EXPECT_EQ(fired, c.held) << "value " << c.value << " previous " << c.previous;
    }
}

// ---- the focus manager

class FocusManagerTest : public FocusSceneTest
{
};

TEST_F(FocusManagerTest, TheInputModeFollowsTheDevicesAndTheActiveDevicesName)
{
    NavElement* a = Element("A");
    FocusManager* manager = Manager();
    // Focus can be set without a device: the element becomes current, but it is neither focused
    // nor highlighted until a mode that shows the focus begins.
    Guarded([&] { FocusManager::SetFocus(a); });
    KitFrame();
    // No device: touch, the focus not shown.
    EXPECT_EQ(manager->get_Mode(), 0);
    EXPECT_FALSE(manager->get_FocusShown());
    EXPECT_FALSE(a->get_focused());
    EXPECT_FALSE(HighlightOn(a));
    {
        // The pad is attached for this block only. Its end detaches the pad, and the next KitFrame
        // lets the manager notice.
        VirtualGamepad pad("Focus Test Pad");
        KitFrame();
        EXPECT_EQ(manager->get_Mode(), 2);
        EXPECT_TRUE(FocusManager::IsGamepadMode());
        EXPECT_TRUE(a->get_focused());
        EXPECT_TRUE(HighlightOn(a));
    }
    // The last pad gone: the kit's null device is active, touch again.
    KitFrame();
    EXPECT_EQ(manager->get_Mode(), 0);
    EXPECT_FALSE(a->get_focused());
    EXPECT_FALSE(HighlightOn(a));
    {
        // Recognised by its name, this joystick gives mode 1: the focus is shown as with a
        // gamepad, but IsGamepadMode stays false.
        VirtualJoystick mini(GameLiterals::MiniPadJoystickName, 8, 13);
        KitFrame();
        EXPECT_EQ(manager->get_Mode(), 1);
        EXPECT_TRUE(FocusManager::IsInputMode1());
        EXPECT_FALSE(FocusManager::IsGamepadMode());
        EXPECT_TRUE(a->get_focused());
    }
    KitFrame();
    EXPECT_EQ(manager->get_Mode(), 0);
}

TEST_F(FocusManagerTest, AManagerStartedWithADeviceAttachedIsInGamepadMode)
{
    // The pad is attached and read before the first call to Manager, so the manager must take its
    // mode from the device at its start and not from a later change.
    VirtualGamepad pad("Focus Test Pad");
    KitFrame();
    FocusManager* manager = Manager();
    EXPECT_EQ(manager->get_Mode(), 2);
    EXPECT_TRUE(manager->get_FocusShown());
}

TEST_F(FocusManagerTest, InTouchModeHeldDirectionsMoveNothing)
{
    NavElement* a = Element("A");
    NavElement* b = Element("B");
    Guarded([&] { a->down = Target(b); });
    FocusManager* manager = Manager();
    Guarded([&] { FocusManager::SetFocus(a); });
    // A pad the kit names as its null device counts as touch.
    VirtualGamepad pad(GameLiterals::FocusTouchDeviceName);
    KitFrame();
    // An ASSERT, because the rest means nothing if the pad has put the manager in gamepad mode.
    ASSERT_EQ(manager->get_Mode(), 0);
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    // Forty frames of 1/64 s are 0.625 s, past the repeater's first delay of 0.5 s. Neither the
    // first press nor a repeat may move the focus.
    KitFrames(40);
    EXPECT_EQ(manager->get_Current(), a);
    EXPECT_FALSE(b->get_focused());
}

TEST_F(FocusManagerTest, EveryStepAddsACooldownThatLosesTheWholeTimeSinceItBeganEachFrame)
{
    NavElement* a = Element("A");
    NavElement* b = Element("B");
    NavElement* c = Element("C");
    Guarded(
        [&]
        {
            a->down = Target(b);
            b->down = Target(c);
            // Down and right both lead from b to c, so a right press taken too early would show as
            // a move to c.
            b->right = Target(c);
        });
    FocusManager* manager = Manager();
    Guarded([&] { FocusManager::SetFocus(a); });
    VirtualGamepad pad("Focus Test Pad");
    SettleCooldown();
    // The values below are exact, so the cooldown from showing the focus must be used up first.
    ASSERT_EQ(manager->get_Cooldown(), 0.0f);

    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    KitFrame();
    EXPECT_EQ(manager->get_Current(), b);
    // Read in the frame of the step itself: the full 0.1 s is still there, and the first deduction
    // comes with the next frame.
    EXPECT_FLOAT_EQ(manager->get_Cooldown(), 0.1f);
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    // Frames of 1/64 s take 1, 2, then 3 frames' time off: over in four
    // frames where a per-frame countdown would take seven.
    const float expected[] = {0.1f - 1.0f / 64.0f, 0.1f - 3.0f / 64.0f, 0.1f - 6.0f / 64.0f, 0.0f};
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        // A right press in the cooldown fires its repeater but acts on nothing.
        if (i == 1)
            pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
        KitFrame();
        // After frames 1 to 4 the sum taken off is 1, 3, 6 and 10 sixty-fourths of a second. The
        // last, 0.156 s, is more than 0.1, and the cooldown stops at 0 instead of going negative.
        EXPECT_NEAR(manager->get_Cooldown(), expected[i], 1e-6f) << "frame " << i + 1;
        EXPECT_EQ(manager->get_Current(), b) << "frame " << i + 1;
    }
    // The held right fires again only after the repeater's first delay.
    for (int32_t frame = 0; frame < 20; ++frame)
        KitFrame();
    // Right went down in the second frame of the loop above, so 22 frames or 0.34 s have passed
    // since its first fire. The cooldown is long over, but the repeater is still waiting.
    EXPECT_EQ(manager->get_Current(), b);
    // Now 38 frames or 0.59 s after the press, past the first delay of 0.5 s, so the second fire
    // acts.
    KitFrames(16);
    EXPECT_EQ(manager->get_Current(), c);
}

TEST_F(FocusManagerTest, UpAndRightInOneFrameBothActTheSecondOnTheElementTheFirstFocused)
{
    NavElement* a = Element("A");
    NavElement* b = Element("B");
    NavElement* c = Element("C");
    NavElement* d = Element("D");
    Guarded(
        [&]
        {
            // The right targets of a and b differ, which shows the order: up goes from a to b,
            // then right from b to c. Reading right from a would end on d.
            a->up = Target(b);
            a->right = Target(d);
            b->right = Target(c);
        });
    FocusManager* manager = Manager();
    Guarded([&] { FocusManager::SetFocus(a); });
    VirtualGamepad pad("Focus Test Pad");
    SettleCooldown();
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    KitFrame();
    EXPECT_EQ(manager->get_Current(), c);
    // The previous element is b and not a, so both steps went through the manager one after the
    // other.
    EXPECT_EQ(manager->get_Previous(), b);
    EXPECT_TRUE(c->get_focused());
    EXPECT_FALSE(a->get_focused());
    EXPECT_FALSE(b->get_focused());
    EXPECT_FALSE(d->get_focused());
    // Two steps of 0.1 s add up. The cooldown begun by the first did not stop the second in the
    // same frame.
    EXPECT_FLOAT_EQ(manager->get_Cooldown(), 0.2f);
}

TEST_F(FocusManagerTest, AFocusedElementDisabledClearsTheFocusAndTheNextDirectionRestoresIt)
{
    NavElement* a = Element("A");
    NavElement* b = Element("B");
    Guarded([&] { a->down = Target(b); });
    FocusManager* manager = Manager();
    Guarded([&] { FocusManager::SetFocus(a); });
    VirtualGamepad pad("Focus Test Pad");
    SettleCooldown();
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    KitFrame();
    ASSERT_EQ(manager->get_Current(), b);
    // Released before the wait, so that no held direction is left to restore the focus later on.
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    SettleCooldown();

    Guarded([&] { b->set_enabled(false); });
    EXPECT_EQ(manager->get_Current(), nullptr);
    // The manager still remembers b, which is what the next direction goes back to.
    EXPECT_EQ(manager->get_Previous(), b);
    EXPECT_FALSE(b->get_focused());
    // Enabling the element again is not enough to give it back the focus; that takes a direction.
    Guarded([&] { b->set_enabled(true); });
    KitFrames(3);
    EXPECT_EQ(manager->get_Current(), nullptr);

    // Neither element has a left target, so the press can only restore the focus, not move it. The
    // restore adds one cooldown of 0.1 s like a step.
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    KitFrame();
    EXPECT_EQ(manager->get_Current(), b);
    EXPECT_TRUE(b->get_focused());
    EXPECT_FLOAT_EQ(manager->get_Cooldown(), 0.1f);
}

TEST_F(FocusManagerTest, ClearingWithoutRestoreLeavesTheFocusClearedWhateverIsPressed)
{
    NavElement* a = Element("A");
    FocusManager* manager = Manager();
    Guarded([&] { FocusManager::SetFocus(a); });
    VirtualGamepad pad("Focus Test Pad");
    SettleCooldown();
    // Setting null while the element is still usable is a deliberate clearing. Unlike a disabled
    // element, it leaves nothing for a direction to restore.
    Guarded([] { FocusManager::SetFocus(nullptr); });
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    KitFrames(5);
    EXPECT_EQ(manager->get_Current(), nullptr);
    EXPECT_FALSE(a->get_focused());
}

TEST_F(FocusManagerTest, ADuplicateManagerRemovesItselfAndTheFirstStays)
{
    FocusManager* first = Manager();
    CorvaEngine::GameObject* other = NewObject("SecondFocusManager");
    // Added by hand to a second object while the first manager exists, past the route through
    // get_Instance.
    FocusManager* second = Add<FocusManager>(other);
    KitFrame();
    EXPECT_EQ(log.Count(GameLiterals::FocusDuplicateWarning), 1);
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(second));
    // The duplicate's removal must not clear the shared instance, or the first manager could no
    // longer be found.
    EXPECT_EQ(FocusManager::Existing(), first);
    // The first still follows the devices.
    VirtualGamepad pad("Focus Test Pad");
    KitFrame();
    EXPECT_EQ(first->get_Mode(), 2);
}

// ---- navigation elements

class NavElementTest : public FocusSceneTest
{
};

TEST_F(NavElementTest, ATargetFocusesThePreviousAmongItsAlternativesElseThePrimaryElseTheFirstThatCan)
{
    // An inactive object and a disabled component are separate reasons why an element cannot take
    // the focus, and the rows mix the two.
    enum State
    {
        kUsable,
        kInactive,
        kDisabled,
    };
    struct Case
    {
        const char* name;
        State primary;
        std::vector<State> alternatives;
        // Index among the alternatives of the element focused before the
        // origin, or -1.
        int previous;
        // -2: the origin keeps the focus; -1: the primary; else an alternative.
        int expected;
    };
    // A usable previous alternative wins over a usable primary. Failing that the primary is taken,
    // then the alternatives in list order, skipping those that cannot: in the second row index 0
    // is inactive, so index 1 is taken although 2 would do as well.
    const Case cases[] = {
        {"primary", kUsable, {kUsable}, -1, -1},
        {"inactive primary", kInactive, {kInactive, kUsable, kUsable}, -1, 1},
        {"disabled primary", kDisabled, {kDisabled, kUsable}, -1, 1},
        {"none can", kInactive, {kDisabled, kInactive}, -1, -2},
        {"previous first", kUsable, {kUsable, kUsable}, 1, 1},
        {"previous cannot", kUsable, {kUsable, kInactive}, 1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavElement* origin = Element("Origin");
        auto make = [&](State state)
        {
            // The element is made usable first and then switched off, as it would be in a running
            // menu.
            NavElement* element = Element("Candidate");
            Guarded(
                [&]
                {
                    if (state == kInactive)
                        element->get_gameObject()->SetActive(false);
                    if (state == kDisabled)
                        element->set_enabled(false);
                });
            return element;
        };
        NavElement* primary = make(c.primary);
        std::vector<NavElement*> alternatives;
        for (State state : c.alternatives)
            alternatives.push_back(make(state));
        // The alternatives are in a vector, which the helper's initializer list cannot take, so
        // they are added to the target's list below.
        NavTarget* target = Target(primary);
        Guarded(
            [&]
            {
                for (NavElement* alternative : alternatives)
                    target->alternatives->Add(alternative);
                if (c.previous >= 0)
                    FocusManager::SetFocus(alternatives[size_t(c.previous)]);
                // Focusing the origin second makes the chosen alternative the manager's previous
                // element. Without one, the previous is left from an earlier row and is not in
                // this target's list, as every row makes new elements.
                FocusManager::SetFocus(origin);
                origin->Navigate(target);
            });
        const NavElement* expected = c.expected == -2   ? origin
                                     : c.expected == -1 ? primary
                                                        : alternatives[size_t(c.expected)];
        EXPECT_EQ(Manager()->get_Current(), expected);
    }
}

TEST_F(NavElementTest, TheTargetsMessageGoesToTheMessageTargetWithOrWithoutAReceiver)
{
    NavElement* a = Element("A");
    NavElement* b = Element("B");
    CorvaEngine::GameObject* menu = NewObject("Menu");
    Guarded(
        [&]
        {
            a->messageTarget = menu;
            a->down = Target(b, {}, "ToggleMode");
            a->up = Target(b, {}, "NoSuchMessage");
        });
    Guarded([&] { a->OnNavigateUp(); });
    // The menu has no component that could receive the message, yet the focus moves and no error
    // is logged.
    EXPECT_EQ(Manager()->get_Current(), b);
    EXPECT_TRUE(Errors().empty());

    // A receiver on the target: the hard-mode toggle of the menu.
    AddNative(menu, &TypeRecords::MeshRenderer);
    Guarded(
        [&]
        {
            menu->SetActive(false);
            auto* indicator = menu->AddComponent<Game::HardModeIndicator>();
            // The menu's own transform and renderer serve for all the parts the indicator needs,
            // since only the mode is checked here.
            indicator->marker = menu->get_transform();
            indicator->offMarker = menu->get_transform();
            indicator->markerRenderer = menu->GetComponent<CorvaEngine::Renderer>();
            menu->SetActive(true);
            a->OnNavigateDown();
        });
    // Starts at a value that is no play mode, so the check cannot pass without a real reading.
    int32_t mode = -1;
    Guarded([&] { mode = Game::GameData::get_Instance()->get_Mode(); });
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(NavElementTest, SubmitClicksOnlyAnEnabledItemWithAnEnabledCollider)
{
    struct Case
    {
        bool itemEnabled;
        bool colliderEnabled;
        int clicks;
    };
    // All four combinations, so that neither the item nor the collider alone is enough for a
    // click.
    const Case cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}, {false, false, 0}};
    for (const Case& c : cases)
    {
        ClickCount() = 0;
        NavElement* element = Element("Button", true);
        NavElement* next = Element("Next");
        Guarded(
            [&]
            {
                element->submit = Target(next);
                element->uiItem->set_enabled(c.itemEnabled);
                element->GetComponent<CorvaEngine::Collider>()->set_enabled(c.colliderEnabled);
                // The next element took the focus in the row before, so the button is focused
                // again before it is submitted.
                FocusManager::SetFocus(element);
                element->OnSubmit();
            });
        EXPECT_EQ(ClickCount(), c.clicks) << c.itemEnabled << c.colliderEnabled;
        // The submit target is followed either way.
        EXPECT_EQ(Manager()->get_Current(), next);
    }
}

TEST_F(NavElementTest, ThePadsFirstActionButtonSubmitsTheFocusedElement)
{
    NavElement* button = Element("Button", true);
    FocusManager* manager = Manager();
    Guarded([&] { button->Focus(); });
    VirtualGamepad pad("Focus Test Pad");
    SettleCooldown();
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    // The button stays down for three frames but must click once: submitting does not repeat as
    // directions do.
    KitFrames(3);
    EXPECT_EQ(ClickCount(), 1);
    EXPECT_EQ(manager->get_Current(), button);
}

TEST_F(NavElementTest, FocusOnEnableTakesTheFocusAndLeavingTheHierarchyGivesItUp)
{
    NavElement* a = Element("A");
    FocusManager* manager = Manager();
    Guarded([&] { FocusManager::SetFocus(a); });
    CorvaEngine::GameObject* object = NewObject("Popup");
    NavElement* popup = nullptr;
    Guarded(
        [&]
        {
            // The flag must be set before the object becomes active, because the element takes the
            // focus at that moment.
            object->SetActive(false);
            popup = object->AddComponent<NavElement>();
            popup->focusOnEnable = true;
            object->SetActive(true);
        });
    EXPECT_EQ(manager->get_Current(), popup);
    // Taking the focus on enabling goes through the manager like any other change, so the element
    // that lost it becomes the previous one.
    EXPECT_EQ(manager->get_Previous(), a);
    Guarded([&] { object->SetActive(false); });
    EXPECT_EQ(manager->get_Current(), nullptr);
    // An element that is not focused leaves the focus alone when it goes.
    Guarded(
        [&]
        {
            // Without the flag, showing the popup leaves the focus alone; a then holds it while
            // the popup goes.
            popup->focusOnEnable = false;
            object->SetActive(true);
            FocusManager::SetFocus(a);
            object->SetActive(false);
        });
    EXPECT_EQ(manager->get_Current(), a);

    // The hover message focuses only an element that asks for it.
    NavElement* hovered = Element("Hovered");
    // Sent by name to the object, as a pointer passing over it would; the flag on the element
    // decides whether it acts.
    Guarded([&] { hovered->get_gameObject()->SendMessage(S("OnHover")); });
    EXPECT_EQ(manager->get_Current(), a);
    Guarded(
        [&]
        {
            hovered->focusOnHover = true;
            hovered->get_gameObject()->SendMessage(S("OnHover"));
        });
    EXPECT_EQ(manager->get_Current(), hovered);
}

// ---- gamepad button presses

TEST_F(FocusSceneTest, AGamepadButtonPressClicksOnTheButtonsItListensFor)
{
    struct Case
    {
        const char* name;
        bool anyButton;
        bool menuButtons;
        ControlType type;
        SDL_GameControllerButton pressed;
        bool itemEnabled;
        int clicks;
    };
    // An entry listens for any button, for the menu buttons or for one control type. The pairs
    // with A show what is left out: A is no menu button, and Action2 answers to B and not to A.
    const Case cases[] = {
        {"any: B", true, false, ControlType::None, SDL_CONTROLLER_BUTTON_B, true, 1},
        {"any: start", true, false, ControlType::None, SDL_CONTROLLER_BUTTON_START, true, 1},
        {"menu: A", false, true, ControlType::None, SDL_CONTROLLER_BUTTON_A, true, 0},
        {"menu: start", false, true, ControlType::None, SDL_CONTROLLER_BUTTON_START, true, 1},
        {"menu: back", false, true, ControlType::None, SDL_CONTROLLER_BUTTON_BACK, true, 1},
        {"typed B: A", false, false, ControlType::Action2, SDL_CONTROLLER_BUTTON_A, true, 0},
        {"typed B: B", false, false, ControlType::Action2, SDL_CONTROLLER_BUTTON_B, true, 1},
        {"disabled item", true, false, ControlType::None, SDL_CONTROLLER_BUTTON_A, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClickCount() = 0;
        VirtualGamepad pad("Press Test Pad");
        CorvaEngine::GameObject* object = NewObject("PadButton");
        AddNative(object, &TypeRecords::BoxCollider);
        Guarded(
            [&]
            {
                auto* item = object->AddComponent<PixToolkit::PixUIItem>();
                item->add_OnClick(PixToolkit::PixUIEventHandler::New(nullptr, &NoteClick));
                item->set_enabled(c.itemEnabled);
                auto* press = object->AddComponent<Game::GamepadButtonPress>();
                press->anyButton = c.anyButton;
                press->menuButtons = c.menuButtons;
                press->controlType = c.type;
            });
        // One frame with the pad attached and nothing pressed, so that the button going down
        // afterwards is a change the kit can see.
        KitFrame();
        pad.SetButton(c.pressed, true);
        // Held over several frames: pressed once.
        KitFrames(4);
        EXPECT_EQ(ClickCount(), c.clicks);
        // Destroyed at once, or an object listening for any button would go on adding clicks in
        // the rows that follow.
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(object); });
        // Detached and read once more before the next row, so the kit has dropped this pad when a
        // new one of the same name appears.
        pad.Detach();
        KitFrame();
    }
}

// ---- the hard-mode indicator

class HardModeIndicatorTest : public FocusSceneTest
{
protected:
    Game::HardModeIndicator* Indicator()
    {
        CorvaEngine::GameObject* holder = NewObject("Indicator");
        CorvaEngine::GameObject* markerObject = NewObject("Marker");
        CorvaEngine::GameObject* off = NewObject("Off");
        AddNative(markerObject, &TypeRecords::MeshRenderer);
        Game::HardModeIndicator* indicator = nullptr;
        Guarded(
            [&]
            {
                // Both markers are children of the holder, so their local positions share one
                // frame of reference: in at (0, 2) and out at (4, 2).
                markerObject->get_transform()->set_parent(holder->get_transform());
                off->get_transform()->set_parent(holder->get_transform());
                markerObject->get_transform()->set_localPosition(Vector3(0.0f, 2.0f, 0.0f));
                off->get_transform()->set_localPosition(Vector3(4.0f, 2.0f, 0.0f));
                // Inactive while the fields are set, so the indicator does not start with missing
                // markers.
                holder->SetActive(false);
                indicator = holder->AddComponent<Game::HardModeIndicator>();
                indicator->marker = markerObject->get_transform();
                indicator->offMarker = off->get_transform();
                indicator->markerRenderer = markerObject->GetComponent<CorvaEngine::Renderer>();
                holder->SetActive(true);
            });
        // One frame lets the indicator start and put its marker where the current mode wants it.
        Frame();
        return indicator;
    }
    static Vector3 MarkerAt(Game::HardModeIndicator* indicator)
    {
        Vector3 at;
        Guarded([&] { at = indicator->marker->get_localPosition(); });
        return at;
    }
    static bool Visible(Game::HardModeIndicator* indicator)
    {
        bool on = false;
        Guarded([&] { on = indicator->markerRenderer->get_enabled(); });
        return on;
    }
    static void SetMode(int32_t mode)
    {
        // Goes through the setter, which an enabled indicator follows. Tests that write the mode
        // field directly set only a starting state.
        Guarded([&] { Game::GameData::get_Instance()->set_Mode(mode); });
    }
};

TEST_F(HardModeIndicatorTest, AtStartTheMarkerIsInOnlyInHardMode)
{
    Game::HardModeIndicator* normal = Indicator();
    EXPECT_FALSE(Visible(normal));
    EXPECT_EQ(MarkerAt(normal), Vector3(4.0f, 2.0f, 0.0f));
    // The marker already stands at the off position, but its original place is kept so that it can
    // slide back in later.
    EXPECT_EQ(normal->onPosition, Vector3(0.0f, 2.0f, 0.0f));
    Guarded([] { Game::GameData::get_Instance()->mode = 1; });
    // A second indicator is built because the place of the marker without a slide is decided when
    // the indicator starts.
    Game::HardModeIndicator* hard = Indicator();
    EXPECT_TRUE(Visible(hard));
    EXPECT_EQ(MarkerAt(hard), Vector3(0.0f, 2.0f, 0.0f));
}

TEST_F(HardModeIndicatorTest, HardModeSlidesTheMarkerInAndNormalModeSlidesItOutToTheReflectedOffPosition)
{
    Game::HardModeIndicator* indicator = Indicator();
    SetMode(1);
    EXPECT_TRUE(Visible(indicator));
    // Frames of 1/64 s make 32 of them half a second. The marker goes from x 4 to 0, so 4 / 32 =
    // 0.125 is still to go.
    Frames(32);
    // Half-way through one second of exponential ease-out: 1 - 2^-5 of the way.
    EXPECT_NEAR(MarkerAt(indicator).x, 4.0f * (1.0f / 32.0f), 0.02f);
    // That makes 66 frames or 1.03 s in all, past the end of the slide, so the position is
    // compared exactly.
    Frames(34);
    EXPECT_EQ(MarkerAt(indicator), Vector3(0.0f, 2.0f, 0.0f));

    SetMode(0);
    Frames(32);
    EXPECT_TRUE(Visible(indicator));
    // The way out leads from (0, 2) to (-4, -2), the off position with its signs turned. At 31/32
    // of the way the marker is at x -3.875 and y -1.875.
    EXPECT_NEAR(MarkerAt(indicator).x, -4.0f * (31.0f / 32.0f), 0.05f);
    EXPECT_NEAR(MarkerAt(indicator).y, 2.0f - 4.0f * (31.0f / 32.0f), 0.05f);
    Frames(34);
    // Hidden at the end, back on the off marker, rolled about z.
    EXPECT_FALSE(Visible(indicator));
    EXPECT_EQ(MarkerAt(indicator), Vector3(4.0f, 2.0f, 0.0f));
    CorvaEngine::Quaternion roll;
    Guarded([&] { roll = indicator->get_transform()->get_localRotation(); });
    // Only x and y are checked: the angle about z is left open, but a turn about another axis
    // would show here.
    EXPECT_NEAR(roll.x, 0.0f, 1e-6f);
    EXPECT_NEAR(roll.y, 0.0f, 1e-6f);
}

TEST_F(HardModeIndicatorTest, TheToggleFlipsThePlayModeAndADisabledIndicatorNoLongerFollowsIt)
{
    Game::HardModeIndicator* indicator = Indicator();
    Guarded([&] { indicator->ToggleMode(); });
    int32_t mode = -1;
    Guarded([&] { mode = Game::GameData::get_Instance()->get_Mode(); });
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(indicator->shown);
    // The indicator is disabled while its marker is in, so that a later change of mode would be
    // visible in shown.
    Guarded([&] { indicator->set_enabled(false); });
    Guarded([&] { indicator->ToggleMode(); });
    Guarded([&] { mode = Game::GameData::get_Instance()->get_Mode(); });
    // The toggle itself still works on the disabled component: the mode goes back to 0, while
    // shown stays as it was.
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(indicator->shown);
}

// ---- the types without behaviour

TEST_F(FocusSceneTest, EveryOperationOfTheUnimplementedStubRaisesNotImplemented)
{
    Game::UnimplementedStub* stub = nullptr;
    Guarded([&] { stub = Game::UnimplementedStub::New(); });
    using Operation = void (Game::UnimplementedStub::*)();
    // Calls each operation through a member pointer, so one check covers all three. The
    // exception's class is compared, not its message.
    for (Operation operation :
         {&Game::UnimplementedStub::Begin, &Game::UnimplementedStub::Step, &Game::UnimplementedStub::End})
        EXPECT_EQ(RaisedBy([&] { (stub->*operation)(); }), System::NotImplementedException::StaticClass());
}
} // namespace
} // namespace GameScriptsTests
