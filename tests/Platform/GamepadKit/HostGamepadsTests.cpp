/*
 * Checks how the kit's shared device list follows virtual pads and joysticks made through SDL. A
 * test creates or changes devices, calls Refresh() to pump SDL's events and update the list, then
 * looks a device up with Find() or walks Devices(). The list belongs to a singleton that outlives
 * a single test, so lookups come after the latest Refresh().
 */
#include "Platform/GamepadKit/HostGamepads.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using gamepadkit::HostGamepad;
using gamepadkit::HostGamepads;

const HostGamepad* Find(SDL_JoystickID id)
{
    const std::vector<HostGamepad>& devices = HostGamepads::Get().Devices();
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [id](const HostGamepad& device) { return device.instanceID == id; });
    // Points into the kit's list, or is null when no entry has this ID; look the device up again
    // after a refresh instead of keeping the pointer.
    return found != devices.end() ? &*found : nullptr;
}

void Refresh()
{
    PumpGamepadEvents();
    // ASSERT_TRUE needs a void function, and a failure leaves only this helper: the calling test
    // carries on.
    ASSERT_TRUE(HostGamepads::Get().Refresh());
}

class HostGamepadsTest : public testing::Test
{
protected:
    // Built before a test body and destroyed after it, so the virtual devices, which are locals of
    // the bodies, go first.
    ScopedGameControllers controllers;
};

TEST_F(HostGamepadsTest, AKnownControllerReadsThroughTheStandardMappingWithUpPositiveSticks)
{
    VirtualGamepad pad("Kit Pad");
    // Opened at rest first: SDL takes a trigger's first reading as its rest.
    Refresh();
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // SDL counts down as positive on Y axes, so -32768 must read as 1.0 here, and the right
    // stick's 32767 as -1.0 at control 5. The full range has to end at 1: a plain -32768 / 32767
    // is about -1.00003 and would fail the comparison.
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    Refresh();
    const HostGamepad* device = Find(pad.InstanceID());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->standard);
    EXPECT_EQ(device->name, "Kit Pad");
    struct
    {
        int32_t control;
        float value;
    } const expected[] = {{1, 1.0f},  {2, 1.0f},  {4, 0.0f},  {5, -1.0f}, {7, 0.0f},  {9, 1.0f},
                          {11, 1.0f}, {12, 0.0f}, {15, 0.0f}, {16, 1.0f}, {23, 1.0f}, {19, 0.0f}};
    for (const auto& row : expected)
        EXPECT_FLOAT_EQ(device->standardValues[row.control], row.value) << "control " << row.control;
}

TEST_F(HostGamepadsTest, AnUnmappedJoystickKeepsItsRawAxesAndButtons)
{
    VirtualJoystick stick("Kit Raw Stick", 8, 13);
    stick.SetAxis(0, -32768);
    // The last axis and the last button are used, so a list cut short or shifted by one shows up.
    stick.SetAxis(7, 32767);
    stick.SetButton(12, true);
    Refresh();
    const HostGamepad* device = Find(stick.ID());
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->standard);
    EXPECT_EQ(device->name, "Kit Raw Stick");
    ASSERT_EQ(device->axes.size(), 8u);
    ASSERT_EQ(device->buttons.size(), 13u);
    EXPECT_FLOAT_EQ(device->axes[0], -1.0f);
    EXPECT_FLOAT_EQ(device->axes[7], 1.0f);
    EXPECT_FLOAT_EQ(device->buttons[12], 1.0f);
    EXPECT_FLOAT_EQ(device->buttons[0], 0.0f);
}

TEST_F(HostGamepadsTest, ADetachedDeviceLeavesTheListAndTheOthersKeepTheirOrder)
{
    VirtualGamepad first("Kit First");
    VirtualJoystick second("Kit Second", 2, 2);
    VirtualGamepad third("Kit Third");
    Refresh();
    // The middle device goes, so the check covers both the removal and the order of its
    // neighbours.
    second.Detach();
    Refresh();
    std::vector<std::string> names;
    for (const HostGamepad& device : HostGamepads::Get().Devices())
        names.push_back(device.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Kit First", "Kit Third"}));
    first.Detach();
    third.Detach();
    Refresh();
    EXPECT_TRUE(HostGamepads::Get().Devices().empty());
}
TEST_F(HostGamepadsTest, AfterSDLRestartedBetweenTwoRefreshesTheOldDevicesAreDroppedUntouched)
{
    VirtualGamepad pad("Kit Restarted");
    Refresh();
    ASSERT_NE(Find(pad.InstanceID()), nullptr);
    // Only the kit's handle is left; SDL's shutdown frees it.
    pad.Detach();
    SDL_Quit();
    // SDL_Quit() shut down the fixture's controller subsystem too; it has to run again before the
    // next refresh.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    Refresh();
    EXPECT_EQ(Find(pad.InstanceID()), nullptr);
    EXPECT_TRUE(HostGamepads::Get().Devices().empty());
}
} // namespace
