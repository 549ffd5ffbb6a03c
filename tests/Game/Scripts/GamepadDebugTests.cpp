/*
 * Runs the gamepad debug display against two text meshes and compares the texts and log lines it
 * produces. The fixture clears the kit's devices, wires the script to its meshes and activates it.
 * Each test then supplies devices, calls Frame and reads the meshes.
 */
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Tests/GamepadDebug.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <gtest/gtest.h>

#include <string>

namespace GamepadDebugTests
{
namespace
{
using namespace SpriteToolkitTests;

class GamepadDebugTest : public TextSceneTest
{
protected:
    GamepadDebugTest()
    {
        // The kit's devices are static state shared between tests, so they are cleared here and
        // again in the destructor.
        Guarded([] { GamepadKit::GamepadManager::Apply({}); });
        PixFontData* font = NewFont();
        joysticks = NewTextMesh(font, "", "Joysticks", 64);
        device = NewTextMesh(font, "", "Device", 64);
        // The object starts inactive so that both text fields are set before activation lets the
        // script run.
        GameObject* holder = MakeObject("GamepadDebug", false);
        debug = Script<Game::GamepadDebug>(*holder);
        debug->joystickText = joysticks;
        debug->deviceText = device;
        holder->SetActive(true);
    }
    ~GamepadDebugTest() override
    {
        Guarded([] { GamepadKit::GamepadManager::Apply({}); });
    }
    void Frame()
    {
        Guarded([] { GetBehaviourManager()->Update(); });
    }
    static std::string TextOf(PixTextMesh* mesh)
    {
        std::string text;
        Guarded([&] { text = System::String::ToUtf8(mesh->get_text()); });
        return text;
    }

    PixTextMesh* joysticks = nullptr;
    PixTextMesh* device = nullptr;
    Game::GamepadDebug* debug = nullptr;
};

TEST_F(GamepadDebugTest, WithoutControllersItShowsNoNamesAndTheNullDevice)
{
    Frame();
    EXPECT_EQ(TextOf(joysticks), "");
    EXPECT_EQ(log.Count(std::string(GameLiterals::FirstJoystickLog) + "False"), 0);
    EXPECT_EQ(TextOf(device), "Attached: False\nDirection X: 0\nAction 1: 0\n");
}

TEST_F(GamepadDebugTest, ItNamesTheJoysticksOnceAndFollowsTheActiveDeviceEveryFrame)
{
    // Declared before the virtual pads, so it is destroyed after them.
    ScopedGameControllers controllers;
    VirtualGamepad first("Debug Pad One");
    VirtualGamepad second("Debug Pad Two");
    PumpGamepadEvents();
    Frame();
    const std::string names = TextOf(joysticks);
    EXPECT_NE(names.find("Debug Pad One"), std::string::npos) << names;
    EXPECT_NE(names.find(std::string("Debug Pad One") + GameLiterals::JoystickNameSeparator), std::string::npos)
        << names;
    EXPECT_NE(names.find("Debug Pad Two"), std::string::npos) << names;
    EXPECT_EQ(log.Count(std::string(GameLiterals::FirstJoystickLog) + "False"), 1);

    // This device is handed straight to the kit. Its value 1 drives the horizontal direction and
    // its value 11 the first action button.
    gamepadkit::HostGamepad pad;
    pad.instanceID = 7;
    pad.name = "Pad";
    pad.standard = true;
    pad.standardValues[1] = 1.0f;
    pad.standardValues[11] = 1.0f;
    Guarded([&] { GamepadKit::GamepadManager::Apply({pad}); });
    Frame();
    EXPECT_EQ(TextOf(device), "Attached: True\nDirection X: 1\nAction 1: 1\n");
    // A second frame has passed and the count is still 1, so the joystick line was logged once,
    // not per frame.
    EXPECT_EQ(log.Count(std::string(GameLiterals::FirstJoystickLog) + "False"), 1);
}
} // namespace
} // namespace GamepadDebugTests
