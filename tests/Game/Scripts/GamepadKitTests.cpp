/*
 * Tests the gamepad kit from host device values up to controls, profiles and device events. Most
 * cases build HostGamepad records and pass them to Apply, which stands for one kit update; the
 * last two create virtual SDL devices, pump their events and call Update instead. The manager is
 * static, so the fixture detaches everything and empties the recorded events around each test.
 * Event handlers write into one shared list, which TakeEvents reads and clears.
 */
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/GamepadKit/JoystickProfile.h"
#include "Game/Scripts/GameLiterals.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using GamepadKit::ControlType;
using GamepadKit::GamepadDevice;
using GamepadKit::GamepadManager;
using gamepadkit::HostGamepad;

// The ASSERT returns from this helper only, so the calling test goes on after a failure.
// GetMessage is evaluated only when the assertion fails, so a null exception is not dereferenced.
template <class Body> void Guarded(Body&& body)
{
    System::Exception* raised = Nakri::RunGuarded(body);
    ASSERT_EQ(raised, nullptr) << System::String::ToUtf8(raised->GetMessage());
}

// The handlers are static functions with a null target, so they need a shared place to record
// into.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

std::string NameOf(const GamepadDevice* device)
{
    return Utf8(device->get_Name());
}

// The kind is a template argument, so each event gets a function of its own while all three share
// this body.
template <const char* Kind> void Note(System::Object*, GamepadDevice* device)
{
    Events().push_back(std::string(Kind) + ":" + NameOf(device));
}
// These are named arrays at namespace scope because a string literal can't be a template argument
// for a pointer.
constexpr char kAttached[] = "attached";
constexpr char kDetached[] = "detached";
constexpr char kActive[] = "active";

// The standard flag makes the kit read standardValues. In the tests below, indexes 1 and 2 are the
// left stick's x and y, and 11 is Action1.
HostGamepad Standard(int32_t id, const char* name)
{
    HostGamepad device;
    device.instanceID = id;
    device.name = name;
    device.standard = true;
    return device;
}

// The default sizes cover the highest indexes in the mapping table, axis 7 and button 12.
HostGamepad Raw(int32_t id, const char* name, int32_t axes = 8, int32_t buttons = 13)
{
    HostGamepad device;
    device.instanceID = id;
    device.name = name;
    device.axes.assign(size_t(axes), 0.0f);
    device.buttons.assign(size_t(buttons), 0.0f);
    return device;
}

// Kit updates over given host devices; every test starts and ends with none
// attached and its handlers removed.
class GamepadKitTest : public testing::Test
{
protected:
    GamepadKitTest()
    {
        Apply({});
        Events().clear();
    }
    ~GamepadKitTest() override
    {
        Guarded(
            [&]
            {
                // Each handler was added to one event but is removed from all three, so the list
                // need not record which. This happens before the final Apply, whose detach events
                // then reach no handler.
                for (GamepadKit::GamepadDeviceHandler* handler : handlers)
                {
                    GamepadManager::remove_OnDeviceAttached(handler);
                    GamepadManager::remove_OnDeviceDetached(handler);
                    GamepadManager::remove_OnActiveDeviceChanged(handler);
                }
            });
        Apply({});
        Events().clear();
    }
    static void Apply(const std::vector<HostGamepad>& host)
    {
        Guarded([&] { GamepadManager::Apply(host); });
    }
    // Has to be called before the first device is applied, or its attach event is missed.
    void Listen()
    {
        handlers.push_back(GamepadKit::GamepadDeviceHandler::New(nullptr, &Note<kAttached>));
        GamepadManager::add_OnDeviceAttached(handlers.back());
        handlers.push_back(GamepadKit::GamepadDeviceHandler::New(nullptr, &Note<kDetached>));
        GamepadManager::add_OnDeviceDetached(handlers.back());
        handlers.push_back(GamepadKit::GamepadDeviceHandler::New(nullptr, &Note<kActive>));
        GamepadManager::add_OnActiveDeviceChanged(handlers.back());
    }
    static GamepadDevice* Active() { return GamepadManager::get_ActiveDevice(); }
    // The swap leaves the shared list empty, so each expectation sees just the events since the
    // previous call.
    static std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> taken;
        taken.swap(Events());
        return taken;
    }

    // The elements are managed delegates, hence the runtime's own allocator for the vector's
    // storage.
    std::vector<GamepadKit::GamepadDeviceHandler*, Nakri::GCAllocator<GamepadKit::GamepadDeviceHandler*>> handlers;
    ScriptingTests::LogEntries log;
};

TEST_F(GamepadKitTest, WithoutDevicesTheNullDeviceIsActiveAndReadsZero)
{
    GamepadDevice* device = Active();
    EXPECT_TRUE(device->get_IsNull());
    EXPECT_FALSE(device->get_IsAttached());
    EXPECT_EQ(GamepadManager::get_Devices()->Count(), 0);
    for (int32_t type = 0; type < 30; ++type)
    {
        EXPECT_EQ(device->GetControl(ControlType(type))->get_Value(), 0.0f) << type;
        EXPECT_FALSE(device->GetControl(ControlType(type))->get_WasPressed()) << type;
    }
    EXPECT_EQ(device->get_Direction()->get_Vector().get_sqrMagnitude(), 0.0f);
    EXPECT_EQ(device->get_RightStick()->get_Vector().get_sqrMagnitude(), 0.0f);
    EXPECT_FALSE(device->get_CommandWasPressed());
}

TEST_F(GamepadKitTest, WentDownAndWentUpHoldForExactlyOneUpdate)
{
    HostGamepad pad = Standard(1, "Pad");
    pad.standardValues[11] = 1.0f;
    Apply({pad});
    // The control is fetched once and read across four updates, which relies on the kit keeping
    // the same device object while the same id stays attached.
    GamepadKit::GamepadControl* action = Active()->get_Action1();
    // Read as often as a frame likes: the same answer until the next update.
    for (int read = 0; read < 3; ++read)
    {
        EXPECT_TRUE(action->get_WasPressed());
        EXPECT_TRUE(action->get_IsPressed());
    }
    // The input is unchanged, so the button still counts as pressed, but the moment of pressing is
    // over.
    Apply({pad});
    EXPECT_FALSE(action->get_WasPressed());
    EXPECT_TRUE(action->get_IsPressed());
    pad.standardValues[11] = 0.0f;
    Apply({pad});
    EXPECT_TRUE(action->get_WasReleased());
    EXPECT_FALSE(action->get_IsPressed());
    Apply({pad});
    EXPECT_FALSE(action->get_WasReleased());
}

TEST_F(GamepadKitTest, DeviceEventsFollowAttachUseAndDetachInTheUpdate)
{
    Listen();
    HostGamepad first = Standard(1, "First");
    HostGamepad second = Standard(2, "Second");
    Apply({first, second});
    // Both attach events come before the change of active device, and the first device becomes
    // active without any input.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"attached:First", "attached:Second", "active:First"}));
    // Pressing a button on the second device is enough to make it the active one.
    second.standardValues[12] = 1.0f;
    Apply({first, second});
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"active:Second"}));
    EXPECT_EQ(NameOf(Active()), "Second");
    // The active one goes between two frames: the one still there stands in.
    GamepadDevice* gone = Active();
    Apply({first});
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"detached:Second", "active:First"}));
    EXPECT_FALSE(gone->get_IsAttached());
    // Action2 was held when the device went away. It must read as up without reporting a release
    // that no player made.
    EXPECT_FALSE(gone->get_Action2()->get_IsPressed());
    EXPECT_FALSE(gone->get_Action2()->get_WasReleased());
    Apply({});
    // With no device left, the null device takes over and is announced under the name None.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"detached:First", "active:None"}));
    EXPECT_TRUE(Active()->get_IsNull());
}

TEST_F(GamepadKitTest, ValuesThatAreNotNumbersReadZero)
{
    HostGamepad pad = Standard(1, "Pad");
    // NaN compares false with everything, so a range check alone would not catch it. The
    // neighbouring valid value must still come through.
    pad.standardValues[1] = NAN;
    pad.standardValues[2] = 1.0f;
    pad.standardValues[16] = NAN;
    // This name selects a profile, so the same check also covers the path through dead zones and
    // split axes.
    HostGamepad raw = Raw(2, GameLiterals::FullPadJoystickName);
    raw.axes[0] = NAN;
    raw.axes[2] = NAN;
    Apply({pad, raw});
    GamepadDevice* standard = (*GamepadManager::get_Devices())[0];
    EXPECT_EQ(standard->GetControl(ControlType::LeftStickX)->get_Value(), 0.0f);
    EXPECT_EQ(standard->GetControl(ControlType::LeftStickY)->get_Value(), 1.0f);
    EXPECT_FALSE(standard->GetControl(ControlType::RightTrigger)->get_IsPressed());
    GamepadDevice* profiled = (*GamepadManager::get_Devices())[1];
    EXPECT_EQ(profiled->get_LeftStick()->get_X(), 0.0f);
    EXPECT_FALSE(profiled->GetControl(ControlType::DPadLeft)->get_IsPressed());
}

TEST_F(GamepadKitTest, AnUnknownJoystickFallsBackToItsRawAxesAndButtons)
{
    HostGamepad raw = Raw(3, "Some Unknown Stick", 2, 6);
    raw.axes[0] = 1.0f;
    raw.axes[1] = 1.0f;
    raw.buttons[0] = 1.0f;
    raw.buttons[5] = 1.0f;
    Apply({raw});
    GamepadDevice* device = Active();
    EXPECT_EQ(NameOf(device), "Some Unknown Stick");
    EXPECT_EQ(device->get_Profile(), nullptr);
    // Both axes at full deflection form a vector of length 1.414, which is scaled back to length
    // 1, leaving about 0.707 on each. The y value changes sign because raw y grows downwards.
    EXPECT_FLOAT_EQ(device->get_LeftStick()->get_X(), 1.0f / std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(device->get_LeftStick()->get_Y(), -1.0f / std::sqrt(2.0f));
    EXPECT_TRUE(device->get_Action1()->get_IsPressed());
    EXPECT_TRUE(device->GetControl(ControlType::RightBumper)->get_IsPressed());
    // A name that is not UTF-8 comes through with replacement characters.
    Apply({Raw(4, "\xff\xfe Stick", 0, 0)});
    // The two invalid bytes each become one U+FFFD, which takes three bytes in UTF-8. This
    // joystick also has no axes or buttons, so its stick must read 0.
    EXPECT_EQ(NameOf(Active()), "\xef\xbf\xbd\xef\xbf\xbd Stick");
    EXPECT_EQ(Active()->get_LeftStick()->get_X(), 0.0f);
}

// Both of the game's controller models as the kit reads them.
struct MappingCase
{
    const char* joystick;
    const char* device;
    // Index of the raw axis to move, or -1 to leave the axes at rest; the button field follows the
    // same rule.
    int32_t axis;
    float axisValue;
    int32_t button;
    ControlType control;
    float expected;
};

TEST_F(GamepadKitTest, TheTwoProfilesMapTheirJoysticksButtonsAndAxes)
{
    // A profile is found by the joystick's name or by its own display name. The mini rows mostly
    // use the display name and the last row the joystick name; the full pad does it the other way
    // round.
    const char* full = GameLiterals::FullPadJoystickName;
    const char* mini = GameLiterals::MiniPadName;
    const char* fullName = GameLiterals::FullPadName;
    const char* miniName = GameLiterals::MiniPadName;
    // Between the dead zones the value is rescaled: 0.7 gives (0.7 - 0.5) / (0.9 - 0.5) = 0.5, and
    // 0.575 gives (0.575 - 0.2) / (0.95 - 0.2) = 0.5. Below the lower zone it is 0, above the
    // upper zone 1. Rows expecting 0 from a moved input show that it isn't wired to that control.
    const MappingCase cases[] = {
        {full, fullName, -1, 0.0f, 3, ControlType::Action1, 1.0f},
        {full, fullName, -1, 0.0f, 4, ControlType::Action2, 1.0f},
        {full, fullName, -1, 0.0f, 1, ControlType::Action3, 1.0f},
        {full, fullName, -1, 0.0f, 2, ControlType::Action4, 1.0f},
        {full, fullName, -1, 0.0f, 7, ControlType::LeftBumper, 1.0f},
        {full, fullName, -1, 0.0f, 8, ControlType::RightBumper, 1.0f},
        {full, fullName, -1, 0.0f, 12, ControlType::Pause, 1.0f},
        {full, fullName, -1, 0.0f, 0, ControlType::Action1, 0.0f},
        // Lower dead zone 0.5, upper 0.9.
        {full, fullName, 0, 0.4f, -1, ControlType::LeftStickX, 0.0f},
        {full, fullName, 0, 0.7f, -1, ControlType::LeftStickX, 0.5f},
        {full, fullName, 0, 1.0f, -1, ControlType::LeftStickX, 1.0f},
        // Raw y is down-positive; the kit's is up-positive.
        {full, fullName, 1, 1.0f, -1, ControlType::LeftStickY, -1.0f},
        {full, fullName, 6, -1.0f, -1, ControlType::RightStickX, -1.0f},
        {full, fullName, 7, -1.0f, -1, ControlType::RightStickY, 1.0f},
        // The D-pad's axes split in halves.
        {full, fullName, 2, -1.0f, -1, ControlType::DPadLeft, 1.0f},
        {full, fullName, 2, -1.0f, -1, ControlType::DPadRight, 0.0f},
        {full, fullName, 2, 1.0f, -1, ControlType::DPadRight, 1.0f},
        {full, fullName, 2, 1.0f, -1, ControlType::DPadLeft, 0.0f},
        {full, fullName, 3, -1.0f, -1, ControlType::DPadUp, 1.0f},
        {full, fullName, 3, 1.0f, -1, ControlType::DPadDown, 1.0f},
        {fullName, fullName, -1, 0.0f, 3, ControlType::Action1, 1.0f},
        {mini, miniName, -1, 0.0f, 1, ControlType::Action1, 1.0f},
        {mini, miniName, -1, 0.0f, 2, ControlType::Action2, 1.0f},
        {mini, miniName, -1, 0.0f, 4, ControlType::Action3, 1.0f},
        {mini, miniName, -1, 0.0f, 5, ControlType::Action4, 1.0f},
        {mini, miniName, -1, 0.0f, 7, ControlType::LeftBumper, 1.0f},
        {mini, miniName, -1, 0.0f, 8, ControlType::RightBumper, 1.0f},
        {mini, miniName, -1, 0.0f, 9, ControlType::Pause, 1.0f},
        {mini, miniName, -1, 0.0f, 3, ControlType::Action1, 0.0f},
        // Lower dead zone 0.2, upper 0.95.
        {mini, miniName, 0, 0.15f, -1, ControlType::LeftStickX, 0.0f},
        {mini, miniName, 0, 0.575f, -1, ControlType::LeftStickX, 0.5f},
        {mini, miniName, 1, -1.0f, -1, ControlType::LeftStickY, 1.0f},
        // No right stick and no D-pad.
        {mini, miniName, 6, 1.0f, -1, ControlType::RightStickX, 0.0f},
        {mini, miniName, 2, -1.0f, -1, ControlType::DPadLeft, 0.0f},
        {GameLiterals::MiniPadJoystickName, miniName, -1, 0.0f, 9, ControlType::Pause, 1.0f},
    };
    for (const MappingCase& row : cases)
    {
        HostGamepad raw = Raw(10, row.joystick);
        // The test for -1 must come before the cast to size_t, which would turn it into a huge
        // index.
        if (row.axis >= 0)
            raw.axes[size_t(row.axis)] = row.axisValue;
        if (row.button >= 0)
            raw.buttons[size_t(row.button)] = 1.0f;
        Apply({raw});
        GamepadDevice* device = Active();
        const std::string where = std::string(row.joystick) + " axis " + std::to_string(row.axis) + " button " +
                                  std::to_string(row.button) + " control " + std::to_string(int32_t(row.control));
        EXPECT_EQ(NameOf(device), row.device) << where;
        EXPECT_NEAR(device->GetControl(row.control)->get_Value(), row.expected, 1e-5f) << where;
        // Detaching after each row makes the next one attach afresh. The rows share id 10 but not
        // the name that selects the profile.
        Apply({});
    }
}

TEST_F(GamepadKitTest, ProfileDeadZonesAreClampedAndTheSensitivityIsOne)
{
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(GamepadManager::Profiles().size(), 2u);
    GamepadKit::JoystickProfile* profile = GamepadManager::Profiles()[0];
    EXPECT_EQ(profile->get_Sensitivity(), 1.0f);
    // Kept so that the NaN case can show that the upper dead zone was left as it was.
    const float before = profile->get_UpperDeadZone();
    const struct
    {
        float set;
        float read;
    } cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {0.3f, 0.3f}};
    for (const auto& row : cases)
    {
        profile->set_LowerDeadZone(row.set);
        EXPECT_EQ(profile->get_LowerDeadZone(), row.read) << row.set;
    }
    profile->set_UpperDeadZone(NAN);
    EXPECT_EQ(profile->get_UpperDeadZone(), before);
    // Profiles are shared by the tests, and the mapping table relies on a lower dead zone of 0.5,
    // so the value is put back.
    profile->set_LowerDeadZone(0.5f);
}

TEST_F(GamepadKitTest, AVirtualControllerIsAttachedUsedAndDetachedThroughTheHost)
{
    ScopedGameControllers controllers;
    Listen();
    {
        // The inner scope ends the virtual pad's life before the last update, which then has to
        // notice that it is gone.
        VirtualGamepad pad("Kit Virtual Pad");
        // Events are pumped before each Update, so that the update sees the new device or the new
        // values.
        PumpGamepadEvents();
        Guarded([] { GamepadManager::Update(); });
        EXPECT_EQ(NameOf(Active()), "Kit Virtual Pad");
        pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
        // The largest value an SDL axis can report, which must read as exactly full deflection.
        pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
        PumpGamepadEvents();
        Guarded([] { GamepadManager::Update(); });
        EXPECT_TRUE(Active()->get_Action1()->get_WasPressed());
        EXPECT_FLOAT_EQ(Active()->get_Direction()->get_X(), 1.0f);
        pad.SetButton(SDL_CONTROLLER_BUTTON_START, true);
        PumpGamepadEvents();
        Guarded([] { GamepadManager::Update(); });
        EXPECT_TRUE(Active()->get_CommandWasPressed());
    }
    // Gone between two updates: the next one leaves the null device.
    PumpGamepadEvents();
    Guarded([] { GamepadManager::Update(); });
    EXPECT_TRUE(Active()->get_IsNull());
    // Four events in total: with a single device, pressing its buttons must not announce it as
    // active again.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"attached:Kit Virtual Pad", "active:Kit Virtual Pad",
                                                      "detached:Kit Virtual Pad", "active:None"}));
}
TEST_F(GamepadKitTest, AJoystickNamedAsAProfileIsMappedByItThroughTheHost)
{
    ScopedGameControllers controllers;
    VirtualJoystick stick(GameLiterals::FullPadJoystickName, 8, 13);
    // The lowest SDL value on axis 2 means D-pad left in this profile, and the highest on axis 1
    // means left stick down. Both are held together to see which one leads.
    stick.SetAxis(2, -32768);
    stick.SetAxis(1, 32767);
    stick.SetButton(3, true);
    PumpGamepadEvents();
    Guarded([] { GamepadManager::Update(); });
    GamepadDevice* device = Active();
    EXPECT_EQ(NameOf(device), GameLiterals::FullPadName);
    EXPECT_TRUE(device->get_Action1()->get_WasPressed());
    EXPECT_TRUE(device->GetControl(ControlType::DPadLeft)->get_IsPressed());
    // The D-pad leads the direction control while it is pushed.
    EXPECT_EQ(device->get_Direction()->get_X(), -1.0f);
    // The left stick is fully down at this point, yet none of it reaches the direction control.
    EXPECT_EQ(device->get_Direction()->get_Y(), 0.0f);
    EXPECT_EQ(device->get_LeftStick()->get_Y(), -1.0f);
    stick.SetAxis(2, 0);
    PumpGamepadEvents();
    Guarded([] { GamepadManager::Update(); });
    // Once the D-pad's axis is centred, the stick that was held all along takes over the
    // direction.
    EXPECT_EQ(device->get_Direction()->get_Y(), -1.0f);
    EXPECT_TRUE(device->GetControl(ControlType::DPadLeft)->get_WasReleased());
}
} // namespace
} // namespace GameScriptsTests
