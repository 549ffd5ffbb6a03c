#include "Classes/Corva/HardwareKeys.h"

#include "Platform/UIKit/Event.h"
#include "Platform/UIKit/TextInput.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Services/Input/InputManager.h"

#include <SDL2/SDL_keycode.h>

#include <string>

namespace
{
struct UsageRange
{
    int32_t firstUsage;
    int32_t lastUsage;
    int32_t firstKey;
};

// HID usages (keyboard page) -> the input manager's key codes.
constexpr UsageRange kUsages[] = {
    {4, 29, 'a'},    // letters
    {30, 38, '1'},   // digits 1-9
    {39, 39, '0'},   //
    {40, 40, 13},    // return
    {41, 41, 27},    // escape
    {42, 42, 8},     // backspace
    {43, 43, 9},     // tab
    {44, 44, 32},    // space
    {58, 69, 282},   // F1-F12
    {79, 79, 275},   // right
    {80, 80, 276},   // left
    {81, 81, 274},   // down
    {82, 82, 273},   // up
    {84, 84, 267},   // keypad /
    {85, 85, 268},   // keypad *
    {86, 86, 269},   // keypad -
    {87, 87, 270},   // keypad +
    {88, 88, 271},   // keypad enter
    {89, 97, 257},   // keypad 1-9
    {98, 98, 256},   // keypad 0
    {99, 99, 266},   // keypad .
    {103, 103, 272}, // keypad =
    {104, 106, 294}, // F13-F15
    {224, 224, 306}, // left ctrl
    {225, 225, 304}, // left shift
    {228, 228, 305}, // right ctrl
    {229, 229, 303}, // right shift
};

void HardwareKeysAppendTypedText(const uikit::KeyEvent& key)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    if (key.kind == uikit::KeyEvent::kText)
    {
        // As the keyboard's editor does, a text that is not UTF-8 is dropped.
        std::u16string decoded;
        if (!key.text.empty() && uikit::DecodeUTF8(key.text, decoded))
            input->AppendInputString(key.text.data(), key.text.size());
        return;
    }
    if (key.kind != uikit::KeyEvent::kKeyDown)
        return;
    if (key.keyCode == SDLK_BACKSPACE)
        input->AppendInputString("\b", 1);
    else if (key.keyCode == SDLK_RETURN || key.keyCode == SDLK_KP_ENTER)
        input->AppendInputString("\n", 1);
}
} // namespace

int32_t EngineKeyForUsage(int32_t usage)
{
    for (const UsageRange& range : kUsages)
        if (usage >= range.firstUsage && usage <= range.lastUsage)
            return range.firstKey + (usage - range.firstUsage);
    return 0;
}

void InstallHardwareKeys()
{
    // The typed string sees the keys before a focused editor takes them.
    uikit::SetKeyObserver(&HardwareKeysAppendTypedText);
    uikit::SetKeyHandler(
        [](const uikit::KeyEvent& key)
        {
            if (key.kind == uikit::KeyEvent::kText || key.repeat)
                return;
            if (const int32_t code = EngineKeyForUsage(key.scanCode))
                CorvaSetKeyState(code, key.kind == uikit::KeyEvent::kKeyDown);
        });
    uikit::SetScrollHandler(
        [](double, double y)
        {
            if (InputManager* input = GetInputManager())
                input->AddMouseScroll(float(y));
        });
}
