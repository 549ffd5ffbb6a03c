/*
 * Checks how SDL key, wheel and text events become input state in the InputManager. One test
 * compares the usage mapping with StringToKey. The other two register a test InputManager, install
 * the hardware key hooks and send synthetic SDL events through a shell window. Each then opens the
 * on-screen keyboard to see what an active editor takes away and what still gets through. The
 * manager outlives the shell, and the uikit hooks are cleared before either is torn down.
 */
#include "Classes/Corva/HardwareKeys.h"

#include "Classes/Corva/KeyboardDelegate.h"
#include "Platform/UIKit/Event.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/ShellTouches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
TEST(HardwareKeys, UsagesMapToTheInputManagersCodes)
{
    InputManager::InitializeClass();
    const struct
    {
        int32_t usage;
        const char* name;
    } cases[] = {
        {SDL_SCANCODE_A, "a"},
        {SDL_SCANCODE_Z, "z"},
        {SDL_SCANCODE_1, "1"},
        {SDL_SCANCODE_9, "9"},
        {SDL_SCANCODE_0, "0"},
        {SDL_SCANCODE_SPACE, "space"},
        {SDL_SCANCODE_RETURN, "return"},
        {SDL_SCANCODE_ESCAPE, "escape"},
        {SDL_SCANCODE_BACKSPACE, "backspace"},
        {SDL_SCANCODE_TAB, "tab"},
        {SDL_SCANCODE_UP, "up"},
        {SDL_SCANCODE_DOWN, "down"},
        {SDL_SCANCODE_LEFT, "left"},
        {SDL_SCANCODE_RIGHT, "right"},
        {SDL_SCANCODE_LSHIFT, "left shift"},
        {SDL_SCANCODE_RSHIFT, "right shift"},
        {SDL_SCANCODE_LCTRL, "left ctrl"},
        {SDL_SCANCODE_RCTRL, "right ctrl"},
        {SDL_SCANCODE_F1, "f1"},
        {SDL_SCANCODE_F12, "f12"},
        {SDL_SCANCODE_F13, "f13"},
        {SDL_SCANCODE_F15, "f15"},
        {SDL_SCANCODE_KP_0, "[0]"},
        {SDL_SCANCODE_KP_1, "[1]"},
        {SDL_SCANCODE_KP_9, "[9]"},
        {SDL_SCANCODE_KP_PERIOD, "[.]"},
        {SDL_SCANCODE_KP_DIVIDE, "[/]"},
        {SDL_SCANCODE_KP_MULTIPLY, "[*]"},
        {SDL_SCANCODE_KP_MINUS, "[-]"},
        {SDL_SCANCODE_KP_PLUS, "[+]"},
        {SDL_SCANCODE_KP_ENTER, "enter"},
        {SDL_SCANCODE_KP_EQUALS, "equals"},
    };
    // StringToKey supplies the expected code, so the table pins agreement between the two lookups
    // rather than fixed numbers.
    for (const auto& c : cases)
        EXPECT_EQ(InputManager::StringToKey(c.name), EngineKeyForUsage(c.usage)) << c.name;
    // A usage with no engine key gives 0. The samples reach past both ends: 0 and 3 lie just below
    // SDL_SCANCODE_A, which is 4, 1000 is beyond SDL's table, and -1 is negative, so the lookup
    // must check its bounds. F16 is one past the last mapped function key.
    for (int32_t unknown :
         {0, 3, int32_t(SDL_SCANCODE_F16), int32_t(SDL_SCANCODE_LALT), int32_t(SDL_SCANCODE_CAPSLOCK), 1000, -1})
        EXPECT_EQ(0, EngineKeyForUsage(unknown)) << unknown;
}

TEST(HardwareKeys, HostKeysAndTheWheelReachTheInputManagerWhileNothingIsEdited)
{
    InputManager::InitializeClass();
    InputManager* input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    {
        // The inner scope destroys the shell while the manager is still registered.
        ShellTouches shell;
        ASSERT_TRUE(shell.Launched());
        InstallHardwareKeys();
        auto key = [&](bool down, SDL_Scancode code)
        {
            SDL_Event e;
            SDL_zero(e);
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = shell.Window().HostWindowID();
            e.key.keysym.scancode = code;
            // The scancode is what gets mapped here; the keycode is derived from it so that both
            // fields describe the same key.
            e.key.keysym.sym = SDL_GetKeyFromScancode(code);
            shell.Send(e);
        };
        const int32_t space = InputManager::StringToKey("space");
        key(true, SDL_SCANCODE_SPACE);
        EXPECT_TRUE(input->GetKeyDown(space));
        key(false, SDL_SCANCODE_SPACE);
        EXPECT_TRUE(input->GetKeyUp(space));
        // Press and release came within one frame, so the key may still read as held, but only
        // together with its down state.
        EXPECT_FALSE(input->GetKey(space) && !input->GetKeyDown(space));

        input->NextFrame();
        SDL_Event wheel;
        SDL_zero(wheel);
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.windowID = shell.Window().HostWindowID();
        wheel.wheel.y = 2;
        shell.Send(wheel);
        shell.Send(wheel);
        // Two events of 2 steps within one frame add up: 2 + 2 = 4, kept in the w component.
        EXPECT_EQ(4.0f, input->GetMouseDelta().w);
        // A touch frame keeps the wheel's steps.
        shell.Down(0, 10, 10);
        shell.Frame();
        EXPECT_EQ(4.0f, input->GetMouseDelta().w);
        input->InputUpdate();
        // Only non-zero is required, so the check does not depend on how the axis scales the 4
        // steps.
        EXPECT_NE(0.0f, input->GetAxis("Mouse ScrollWheel"));

        // An edited text takes the keys instead.
        input->NextFrame();
        KeyboardSetParams(0, false, false, false, false, "", "");
        KeyboardShow();
        key(true, SDL_SCANCODE_SPACE);
        EXPECT_FALSE(input->GetKeyDown(space));
        KeyboardDelegate::Destroy();
        shell.Settle();
        // These hooks are set through free functions and would outlast the test, so they are
        // cleared before the manager goes away.
        uikit::SetKeyObserver(nullptr);
        uikit::SetKeyHandler(nullptr);
        uikit::SetScrollHandler(nullptr);
    }
    // Unregistered first, so the manager slot never points at a destroyed object.
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(input);
}

TEST(HardwareKeys, TypedTextReachesTheTypedStringEvenWhileAnEditorTakesTheKeys)
{
    InputManager::InitializeClass();
    InputManager* input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    {
        ShellTouches shell;
        ASSERT_TRUE(shell.Launched());
        InstallHardwareKeys();
        auto text = [&](const char* utf8)
        {
            SDL_Event e;
            SDL_zero(e);
            e.type = SDL_TEXTINPUT;
            e.text.windowID = shell.Window().HostWindowID();
            // The event was zeroed and one byte is held back, so the copy stays terminated; longer
            // text would be cut.
            std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
            shell.Send(e);
        };
        auto key = [&](bool down, SDL_Keycode code)
        {
            SDL_Event e;
            SDL_zero(e);
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = shell.Window().HostWindowID();
            e.key.keysym.sym = code;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
            shell.Send(e);
        };
        text("ab");
        key(true, SDLK_BACKSPACE);
        key(false, SDLK_BACKSPACE);
        text("\xc3\xa9");
        key(true, SDLK_RETURN);
        key(false, SDLK_RETURN);
        text("\xff\xfe");
        key(true, SDLK_KP_ENTER);
        // Backspace is recorded as \b and does not erase the b. Return and keypad Enter each add
        // \n on key down, and the releases add nothing.
        EXPECT_EQ(std::string(input->GetInputString().c_str()), "ab\b\xc3\xa9\n\n")
            << "as typed, an erase, line ends; text that is not UTF-8 is dropped";
        input->NextFrame();
        EXPECT_EQ(std::string(input->GetInputString().c_str()), "") << "one frame's worth";

        KeyboardSetParams(0, false, false, false, false, "", "");
        KeyboardShow();
        // Unlike the key state, typed text is recorded even when an editor is first responder, so
        // one event reaches both the input string and the field.
        text("xy");
        EXPECT_EQ(std::string(input->GetInputString().c_str()), "xy") << "before the editor takes them";
        EXPECT_EQ(KeyboardDelegate::Instance()->GetText(), "xy");
        KeyboardDelegate::Destroy();
        shell.Settle();
        uikit::SetKeyObserver(nullptr);
        uikit::SetKeyHandler(nullptr);
        uikit::SetScrollHandler(nullptr);
    }
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(input);
}
} // namespace
