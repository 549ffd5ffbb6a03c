/*
 * Drives the game controller polling with virtual SDL gamepads and checks what arrives in the
 * input manager: the keys of each joystick, the aggregated keys that stand for any joystick, the
 * axes and the joystick names. A test changes a pad, calls Frame to pump SDL's events and poll,
 * then reads back through Held, Axis or Name. The fixture puts one InputManager into the global
 * manager slot and clears it again afterwards. Two tests do without the fixture: one expects the
 * process to die, the other runs in a child process without the controller class.
 */
#include "Classes/Corva/GameControllers.h"

#include "Classes/Corva/PlatformClasses.h"
#include "Classes/Corva/ShellClassRegistry.h"
#include "Platform/UIKit/GameController.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// An input manager in its slot, SDL's game controllers, and frames: the pump
// between two frames, then the poll.
class GameControllersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InputManager::InitializeClass();
        // The fixture owns this object; the manager slot only refers to it.
        input = NewTestObject<InputManager>();
        SetGameManager(kManagerInputManager, input);
        m_Controllers = std::make_unique<ScopedGameControllers>();
        // Controllers of an earlier test are gone by now.
        Frame();
    }
    void TearDown() override
    {
        // The test's pads were locals and are gone by now. This frame takes in their removal while
        // SDL's controllers and the input manager still exist.
        Frame();
        m_Controllers.reset();
        // The slot is cleared before the object is destroyed, so it never points at a dead
        // manager.
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
    }

    void Frame()
    {
        input->NextFrame();
        // The pump has to come before the poll; the other way round, a poll would see the pads as
        // they were one frame earlier.
        PumpGamepadEvents();
        UpdateGameControllers();
    }
    bool Held(const std::string& key) const
    {
        const int32_t code = InputManager::StringToKey(key.c_str());
        // 0 means that the name is not a known key. Without this check a misspelled name would
        // read as a released button.
        EXPECT_NE(code, 0) << key;
        return input->GetKey(code);
    }
    bool Button(int32_t joystick, int32_t button) const
    {
        // Joysticks count from 1 in key names and in Axis, as in "joystick 1 button 14", while
        // Name takes an index from 0.
        return Held("joystick " + std::to_string(joystick) + " button " + std::to_string(button));
    }
    // A name without a joystick number is the aggregated key.
    bool AnyButton(int32_t button) const { return Held("joystick button " + std::to_string(button)); }
    float Axis(int32_t joystick, int32_t axis) const { return input->GetJoystickPosition(joystick, axis); }
    static std::string Name(int32_t index, size_t size = 128)
    {
        // Filled with a visible character, so that a buffer left untouched does not pass for an
        // empty name. Reading it as a string relies on GetJoystickName writing a terminator within
        // the size.
        std::vector<char> buffer(size, '#');
        GetJoystickName(index, buffer.data(), buffer.size());
        return buffer.data();
    }
    // The buttons joystick 1 reports, held or not.
    std::vector<int32_t> HeldButtons(int32_t joystick) const
    {
        std::vector<int32_t> held;
        // Asks for every number below BTN_COUNT, so comparing the result with a single number also
        // proves that no other button is held.
        for (int32_t button = 0; button < BTN_COUNT; ++button)
            if (Button(joystick, button))
                held.push_back(button);
        return held;
    }

    InputManager* input = nullptr;
    std::unique_ptr<ScopedGameControllers> m_Controllers;
};

struct ButtonCase
{
    SDL_GameControllerButton button;
    int32_t number;
};

TEST_F(GameControllersTest, AnExtendedPadsButtonsAndAxesHaveTheirNumbers)
{
    VirtualGamepad pad("Pad");
    const ButtonCase cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 4},      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 5},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 6},    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 7},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
        {SDL_CONTROLLER_BUTTON_Y, 12},           {SDL_CONTROLLER_BUTTON_B, 13},
        {SDL_CONTROLLER_BUTTON_A, 14},           {SDL_CONTROLLER_BUTTON_X, 15},
    };
    for (const ButtonCase& c : cases)
    {
        SCOPED_TRACE(c.number);
        pad.SetButton(c.button, true);
        Frame();
        EXPECT_EQ(HeldButtons(1), std::vector<int32_t>{c.number});
        EXPECT_TRUE(AnyButton(c.number));
        // A button also shows as an axis with its own number, 1 when pressed and 0 when released.
        EXPECT_EQ(Axis(1, c.number), 1.0f);
        pad.SetButton(c.button, false);
        Frame();
        EXPECT_TRUE(HeldButtons(1).empty());
        EXPECT_EQ(Axis(1, c.number), 0.0f);
    }

    const struct AxisCase
    {
        SDL_GameControllerAxis axis;
        int16_t value;
        int32_t number;
        // The SDL value divided by 32767. The value -32768 would give about -1.00003, outside the
        // tolerance of 1e-6, so an expected -1 means that the result is clamped.
        float reported;
        // A trigger is an axis and a button at once. 16000 gives about 0.488 and holds nothing,
        // while 16500 gives about 0.504 and holds button 10, so the press begins between the two.
        int32_t button; // -1: none
    } axes[] = {
        // SDL's y is down-positive, and so is the engine's.
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, 0, 1.0f, -1},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, 1, 1.0f, -1},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, 1, -1.0f, -1},
        {SDL_CONTROLLER_AXIS_RIGHTX, -32768, 2, -1.0f, -1},
        {SDL_CONTROLLER_AXIS_RIGHTY, 16384, 3, 16384 / 32767.0f, -1},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 10, 1.0f, 10},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 11, 1.0f, 11},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16000, 11, 16000 / 32767.0f, -1},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16500, 10, 16500 / 32767.0f, 10},
    };
    for (const AxisCase& c : axes)
    {
        SCOPED_TRACE(std::to_string(c.number) + " at " + std::to_string(c.value));
        pad.SetAxis(c.axis, c.value);
        Frame();
        EXPECT_NEAR(Axis(1, c.number), c.reported, 1e-6f);
        EXPECT_EQ(HeldButtons(1), c.button < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.button});
        // Back to rest, so that the next case starts with no axis moved and no trigger held.
        pad.SetAxis(c.axis, 0);
        Frame();
        EXPECT_EQ(Axis(1, c.number), 0.0f);
    }
    EXPECT_EQ(Name(0), "[extended,wireless] joystick 1 by Pad");
}

TEST_F(GameControllersTest, ABasicPadReportsItsDPadAsTheFirstTwoAxesAndHasNoTriggers)
{
    VirtualGamepad pad("Basic", VirtualGamepad::kBasic);
    const struct Case
    {
        SDL_GameControllerButton button;
        int32_t number;
        // The first two axes as the D-pad sets them. Up is -1 because y is down-positive here too;
        // the other buttons leave both axes at 0.
        float x;
        float y;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 4, 0, -1},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 5, 1, 0},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 6, 0, 1},    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 7, -1, 0},
        {SDL_CONTROLLER_BUTTON_A, 14, 0, 0},           {SDL_CONTROLLER_BUTTON_B, 13, 0, 0},
        {SDL_CONTROLLER_BUTTON_Y, 12, 0, 0},           {SDL_CONTROLLER_BUTTON_X, 15, 0, 0},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8, 0, 0}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        pad.SetButton(c.button, true);
        Frame();
        EXPECT_EQ(HeldButtons(1), std::vector<int32_t>{c.number});
        EXPECT_EQ(Axis(1, c.number), 1.0f);
        EXPECT_EQ(Axis(1, 0), c.x);
        EXPECT_EQ(Axis(1, 1), c.y);
        // No frame follows this release within the loop. The next case's Frame takes in the
        // release and the new press together, and the Frame after the loop takes in the last
        // release.
        pad.SetButton(c.button, false);
    }
    Frame();
    EXPECT_TRUE(HeldButtons(1).empty());
    EXPECT_EQ(Name(0), "[basic,wireless] joystick 1 by Basic");
}

TEST_F(GameControllersTest, AMappingWithoutSomeButtonsReportsThemReleased)
{
    VirtualGamepad pad("No XY", VirtualGamepad::kExtendedWithoutXY);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_X, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    Frame();
    // A is the only one of the three presses to arrive: the mapping has no X (15) and no Y (12),
    // so neither their keys nor their axes move.
    EXPECT_EQ(HeldButtons(1), std::vector<int32_t>{14});
    EXPECT_EQ(Axis(1, 12), 0.0f);
    EXPECT_EQ(Axis(1, 15), 0.0f);
    EXPECT_EQ(Axis(1, 2), 1.0f);
    EXPECT_EQ(Name(0), "[extended,wireless] joystick 1 by No XY");
}

TEST_F(GameControllersTest, AButtonHeldOnAnyControllerHoldsItsAggregatedKey)
{
    // The pads become joysticks 1 and 2 in the order they are made, and their profiles differ to
    // show that the aggregated key does not depend on the profile.
    VirtualGamepad one("One");
    VirtualGamepad two("Two", VirtualGamepad::kBasic);
    one.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    two.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    Frame();
    EXPECT_TRUE(Button(1, 14));
    EXPECT_TRUE(Button(2, 14));
    EXPECT_TRUE(AnyButton(14));
    one.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    Frame();
    // The first joystick's own key follows its own pad at once, while the aggregated key waits for
    // the last holder to let go.
    EXPECT_FALSE(Button(1, 14));
    EXPECT_TRUE(Button(2, 14));
    EXPECT_TRUE(AnyButton(14)) << "still held on the second";
    two.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    Frame();
    EXPECT_FALSE(AnyButton(14));
}

TEST_F(GameControllersTest, APausePressReadsAsButton0ForExactlyOneFrameOnTheFirstFourControllers)
{
    std::vector<std::unique_ptr<VirtualGamepad>> pads;
    // Made in order, so the pad at vector index i - 1 is joystick i.
    for (int32_t i = 1; i <= 5; ++i)
        pads.push_back(std::make_unique<VirtualGamepad>(("Pad " + std::to_string(i)).c_str()));
    Frame();
    ASSERT_EQ(GetJoystickCount(), 5);
    // The first, the last that reports a pause, and the first that does not. For joystick 5 both
    // its own key and the aggregated one must stay released.
    for (int32_t joystick : {1, 4, 5})
    {
        SCOPED_TRACE(joystick);
        VirtualGamepad& pad = *pads[size_t(joystick - 1)];
        pad.SetButton(SDL_CONTROLLER_BUTTON_START, true);
        Frame();
        EXPECT_EQ(Button(joystick, 0), joystick <= 4);
        EXPECT_EQ(AnyButton(0), joystick <= 4);
        Frame();
        EXPECT_FALSE(Button(joystick, 0)) << "the button is still down, but the press was one";
        EXPECT_FALSE(AnyButton(0));
        pad.SetButton(SDL_CONTROLLER_BUTTON_START, false);
        // Letting go must not count as a press either.
        Frame();
        EXPECT_FALSE(Button(joystick, 0));
    }
    // A press and release between two frames still counts.
    pads[1]->SetButton(SDL_CONTROLLER_BUTTON_START, true);
    // A pump without a poll: the press is delivered here and the release by the pump inside Frame,
    // so at the poll the button is already up. The press has to be remembered in between.
    PumpGamepadEvents();
    pads[1]->SetButton(SDL_CONTROLLER_BUTTON_START, false);
    Frame();
    EXPECT_TRUE(Button(2, 0));
    // A neighbour's press must not leak into another joystick.
    EXPECT_EQ(HeldButtons(3), std::vector<int32_t>{});
    // The fifth reports its other buttons.
    pads[4]->SetButton(SDL_CONTROLLER_BUTTON_A, true);
    Frame();
    EXPECT_TRUE(Button(5, 14));
}

TEST_F(GameControllersTest, NamesTellTheProfileTheConnectionTheNumberAndTheVendor)
{
    const struct Case
    {
        bool extended;
        bool wired;
        const char* vendor;
        // Counts from 0, while the name shows the number plus 1: index 9 reads as joystick 10.
        int32_t index;
        // Includes the terminator: a size of 10 leaves room for the nine characters of
        // "[extended".
        size_t size;
        // A vendor with "Forwarded" in it, at the start or further on, reads as unknown whatever
        // wired says. The match is case-sensitive, so "forwarded" keeps its connection. A null
        // vendor leaves the end of the name empty.
        const char* name;
    } cases[] = {
        {true, true, "Acme Pad", 0, 128, "[extended,wired] joystick 1 by Acme Pad"},
        {true, false, "Acme Pad", 1, 128, "[extended,wireless] joystick 2 by Acme Pad"},
        {false, true, "Zed", 3, 128, "[basic,wired] joystick 4 by Zed"},
        {false, false, "Zed", 9, 128, "[basic,wireless] joystick 10 by Zed"},
        {true, true, "Forwarded Pad", 0, 128, "[extended,unknown] joystick 1 by Forwarded Pad"},
        {false, false, "A Forwarded One", 0, 128, "[basic,unknown] joystick 1 by A Forwarded One"},
        {true, false, "forwarded", 0, 128, "[extended,wireless] joystick 1 by forwarded"},
        {true, false, nullptr, 0, 128, "[extended,wireless] joystick 1 by "},
        {true, true, "Acme Pad", 0, 10, "[extended"},
    };
    for (const Case& c : cases)
    {
        // One byte more than the size passed on; it must still be '#' after the call.
        std::vector<char> buffer(c.size + 1, '#');
        FormatJoystickName(buffer.data(), c.size, c.extended, c.wired, c.vendor, c.index);
        EXPECT_EQ(std::string(buffer.data()), c.name);
        EXPECT_EQ(buffer[c.size], '#') << "nothing past the buffer";
    }

    VirtualGamepad pad("Forwarded Virtual", VirtualGamepad::kBasic);
    Frame();
    EXPECT_EQ(Name(0), "[basic,unknown] joystick 1 by Forwarded Virtual");
    // An index at or past the count and a negative one both give this fixed name.
    EXPECT_EQ(Name(1), "unknown");
    EXPECT_EQ(Name(-1), "unknown");
    // Seven characters and the terminator fill the 8 bytes.
    EXPECT_EQ(Name(0, 8), "[basic,");
}

TEST_F(GameControllersTest, HotPlugKeepsTheIndicesDenseInConnectionOrder)
{
    auto a = std::make_unique<VirtualGamepad>("A");
    auto b = std::make_unique<VirtualGamepad>("B");
    auto c = std::make_unique<VirtualGamepad>("C", VirtualGamepad::kBasic);
    // Held throughout the test, to show that a held button moves along when its controller gets
    // another number.
    c->SetButton(SDL_CONTROLLER_BUTTON_X, true);
    Frame();
    ASSERT_EQ(GetJoystickCount(), 3);
    EXPECT_EQ(Name(2), "[basic,wireless] joystick 3 by C");
    EXPECT_TRUE(Button(3, 15));

    b->Detach();
    Frame();
    ASSERT_EQ(GetJoystickCount(), 2);
    EXPECT_EQ(Name(0), "[extended,wireless] joystick 1 by A");
    EXPECT_EQ(Name(1), "[basic,wireless] joystick 2 by C");
    // C moved from joystick 3 to 2 with its button still down. The old number's key has to be
    // released as well, or it would stay held with no controller to clear it.
    EXPECT_TRUE(Button(2, 15));
    EXPECT_FALSE(Button(3, 15)) << "no controller holds joystick 3 now";

    VirtualGamepad d("D");
    Frame();
    ASSERT_EQ(GetJoystickCount(), 3);
    // A new pad goes to the end, behind C, and does not take over the number that B had.
    EXPECT_EQ(Name(2), "[extended,wireless] joystick 3 by D");

    // Gone between two frames, holding a button: dropped before the poll.
    a->SetButton(SDL_CONTROLLER_BUTTON_A, true);
    Frame();
    EXPECT_TRUE(AnyButton(14));
    a->Detach();
    // Frame without its pump, so SDL's removal event has not been handled when the poll runs. The
    // poll itself has to notice that the pad is gone.
    input->NextFrame();
    UpdateGameControllers();
    ASSERT_EQ(GetJoystickCount(), 2);
    // C moves up again, from 2 to 1, and A's button no longer holds the aggregated key.
    EXPECT_EQ(Name(0), "[basic,wireless] joystick 1 by C");
    EXPECT_FALSE(AnyButton(14));
    EXPECT_TRUE(Button(1, 15));
}

TEST(GameControllersDeathTest, AButtonNumberPastTheAggregatedKeysIsAProgrammingError)
{
    // BTN_COUNT is the first number out of range. The statement runs in a process of its own, and
    // the pattern accepts any line number, so edits to the source file do not break it.
    EXPECT_DEATH(ReportAggregatedJoystickButton(1, BTN_COUNT, true),
                 "Assertion failure in void ReportAggregatedJoystickButton\\(int, int, bool\\) \\(nil\\), "
                 "Classes/Corva/GameControllers.cpp:[0-9]+\n\\*\\*\\* buttonNum < BTN_COUNT");
}

// In a child: the controller class is looked up once per process, so it goes
// before the first poll.
TEST(GameControllersWithoutTheClass, ThereAreNoControllersAndOnlyTheAggregatedKeysAreReportedReleased)
{
    // True in the parent, which has nothing more to do; the rest runs only in the child, and so
    // does the removal of the class.
    if (testing_child::DelegateToChild({}))
        return;
    shell::RemoveShellClass(shell::kGameControllerClassName);
    InputManager::InitializeClass();
    InputManager* input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    ScopedGameControllers controllers;
    VirtualGamepad pad("Pad");
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    auto key = [](const std::string& name) { return InputManager::StringToKey(name.c_str()); };
    // Goes one past the last reported button. All these keys are held by hand, so one that reads
    // released later can only have been released by the poll.
    for (int32_t button = 0; button <= BTN_COUNT; ++button)
        input->SetKeyState(key("joystick button " + std::to_string(button)), true);
    PumpGamepadEvents();
    UpdateGameControllers();
    // The pad is attached and its A button is down, yet without the class it is not counted, has
    // no name and sets no joystick key.
    EXPECT_EQ(GetJoystickCount(), 0);
    char name[32];
    GetJoystickName(0, name, sizeof(name));
    EXPECT_STREQ(name, "unknown");
    input->NextFrame();
    for (int32_t button = 0; button < BTN_COUNT; ++button)
        EXPECT_FALSE(input->GetKey(key("joystick button " + std::to_string(button)))) << button;
    EXPECT_TRUE(input->GetKey(key("joystick button 17"))) << "only the 17 are reported";
    EXPECT_FALSE(input->GetKey(key("joystick 1 button 14")));
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(input);
}
} // namespace
