/*
 * Each poll reads the platform's controller list and turns every controller into key states and
 * axis values on the input manager. UpdateGameControllers drives it: it clears the aggregated
 * flags, lets each controller report through the helpers, releases joysticks that have dropped
 * out, and sends the aggregated keys last. All of this shares the one s_Poll state without a lock,
 * including the pause toggles, which a handler records between polls. The joystick count and name
 * functions bypass that cycle and read the controller list directly.
 */
#include "Classes/Corva/GameControllers.h"

#include "Classes/Corva/PlatformClasses.h"
#include "Classes/Corva/ShellClassRegistry.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/GameController.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Services/Input/InputManager.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace
{
const char kSourceFile[] = "Classes/Corva/GameControllers.cpp";
// Only the first four controllers report their pause button.
constexpr int32_t kPauseFlagCount = 4;
// The axes a controller reports: the sticks and the buttons' values.
constexpr int32_t kReportedAxisCount = 16;

typedef std::array<int32_t, BTN_COUNT> ButtonKeys;

// One button number across all joysticks. The flag is rebuilt in each poll from the single
// controllers' states, and the key is sent only at the end.
struct AggregatedButton
{
    int32_t keyCode = 0;
    bool pressed = false;
};

struct ControllerPollState
{
    bool started = false;
    // Set by the first lookup whatever its outcome, so a missing class is not searched for again.
    bool classLookedUp = false;
    const shell::GameControllerClassMethods* controllerClass = nullptr;
    AggregatedButton aggregated[BTN_COUNT];
    // Per joystick number (from 1), its buttons' key codes, each looked up once.
    std::vector<ButtonKeys> joystickKeys;
    // The pause toggles since the last poll, by controller.
    std::map<int32_t, bool> pauseToggles;
    // How many joysticks the last poll reported.
    int32_t reportedJoysticks = 0;
};

ControllerPollState s_Poll;

int32_t KeyCodeOf(const char* format, int32_t first, int32_t second = 0)
{
    // Large enough for the longest name: "joystick %d button %d" with two 11-character numbers
    // comes to 39 characters and the terminator. A format with a single number ignores the second
    // argument.
    char name[48];
    std::snprintf(name, sizeof(name), format, first, second);
    return CorvaGetKeyCodeForName(name);
}

// The platform's controller class, found once: it counts only when the
// framework is there and the class answers for its controllers.
const shell::GameControllerClassMethods* ControllerClass()
{
    if (!s_Poll.classLookedUp)
    {
        s_Poll.classLookedUp = true;
        if (uikit::Bundle::IsFrameworkAvailable("GameController"))
        {
            const shell::ShellClass* found = shell::ShellClassFromName(shell::kGameControllerClassName);
            const auto* methods =
                found != nullptr ? static_cast<const shell::GameControllerClassMethods*>(found->methods) : nullptr;
            if (methods != nullptr && methods->controllers != nullptr)
                s_Poll.controllerClass = methods;
        }
    }
    return s_Poll.controllerClass;
}

const uikit::GameController::List* Controllers()
{
    const shell::GameControllerClassMethods* controllerClass = ControllerClass();
    // Null means there is no controller class, which callers treat like an empty list. The list
    // belongs to the platform, so the pointer is fetched anew for each use.
    return controllerClass != nullptr ? &controllerClass->controllers() : nullptr;
}

void LookUpJoystickKeys(int32_t joysticks)
{
    std::vector<ButtonKeys>& keys = s_Poll.joystickKeys;
    // The table only grows. With two joysticks known and three asked for, one pass runs with
    // number 3. Entries are kept when controllers leave, so ReleaseJoystick can still find their
    // keys.
    while (keys.size() < size_t(joysticks))
    {
        ButtonKeys codes;
        const int32_t number = int32_t(keys.size()) + 1;
        for (int32_t button = 0; button < BTN_COUNT; ++button)
            codes[button] = KeyCodeOf("joystick %d button %d", number, button);
        keys.push_back(codes);
    }
}

int32_t JoystickButtonKey(int32_t joystick, int32_t buttonNum)
{
    if (joystick < 1)
        return 0;
    if (size_t(joystick) > s_Poll.joystickKeys.size())
        LookUpJoystickKeys(joystick);
    // Joystick numbers start at 1 and the table at 0: joystick 3, button 5 is entry [2][5]. The
    // button number is not checked here and must lie in 0 to 16.
    return s_Poll.joystickKeys[size_t(joystick - 1)][size_t(buttonNum)];
}

// What the poll reports goes straight to the input manager, looked up once
// per poll; without one, nothing is set.
void SetKey(InputManager* input, int32_t key, bool pressed)
{
    if (input != nullptr)
        input->SetKeyState(key, pressed);
}

void ReportAxis(InputManager* input, int32_t joystick, int32_t axis, float value)
{
    if (input != nullptr)
        input->SetJoystickPosition(joystick, axis, value);
}

void ReportButton(InputManager* input, int32_t joystick, int32_t buttonNum, bool pressed)
{
    if (buttonNum < 0 || buttonNum >= BTN_COUNT)
        uikit::HandleAssertionFailure("void ReportAggregatedJoystickButton(int, int, bool)", nullptr, kSourceFile,
                                      __LINE__, "buttonNum < BTN_COUNT");
    SetKey(input, JoystickButtonKey(joystick, buttonNum), pressed);
    // ORed, so a button held on one controller is not undone by another that reports it released.
    // The joystick's own key was set at once above; the aggregated one waits until all controllers
    // have reported.
    s_Poll.aggregated[buttonNum].pressed |= pressed;
}

void ReportButtonElement(InputManager* input, int32_t index, int32_t buttonNum,
                         const uikit::ControllerButtonInput& button)
{
    // Turns the list index into the joystick number. Button 14 of the controller at index 0
    // becomes button 14 and axis 14 of joystick 1.
    ReportButton(input, index + 1, buttonNum, button.pressed);
    ReportAxis(input, index + 1, buttonNum, button.value);
}

void InstallPauseHandler(uikit::GameController& controller)
{
    // Runs on a press, between polls. The flag is flipped, so one press leaves it true and two
    // presses before the next poll cancel out. It is keyed by the controller's id because list
    // positions can shift meanwhile.
    controller.SetPausedHandler([](uikit::GameController& paused)
                                { s_Poll.pauseToggles[paused.InstanceID()] ^= true; });
}

bool TakePauseToggle(const uikit::GameController& controller)
{
    // Only looks; the entry stays. UpdateGameControllers clears the whole map after its loop.
    const auto found = s_Poll.pauseToggles.find(controller.InstanceID());
    return found != s_Poll.pauseToggles.end() && found->second;
}

// The d-pad, the face buttons and the shoulders, which every profile has.
void ReportGamepadButtons(InputManager* input, int32_t index, const uikit::Gamepad& pad)
{
    // The numbers run from 4 to 15, and since each button also reports an axis of its number, they
    // stay clear of the stick axes 0 to 3.
    ReportButtonElement(input, index, 4, pad.dpad.up);
    ReportButtonElement(input, index, 5, pad.dpad.right);
    ReportButtonElement(input, index, 6, pad.dpad.down);
    ReportButtonElement(input, index, 7, pad.dpad.left);
    ReportButtonElement(input, index, 14, pad.buttonA);
    ReportButtonElement(input, index, 13, pad.buttonB);
    ReportButtonElement(input, index, 12, pad.buttonY);
    ReportButtonElement(input, index, 15, pad.buttonX);
    ReportButtonElement(input, index, 8, pad.leftShoulder);
    ReportButtonElement(input, index, 9, pad.rightShoulder);
}

void ReportExtendedGamepad(InputManager* input, int32_t index, const uikit::ExtendedGamepad& pad)
{
    const int32_t joystick = index + 1;
    // The engine's y is the platform's negated, so SDL's sign again.
    ReportAxis(input, joystick, 0, pad.leftThumbstick.xAxis.value);
    // A stick pushed fully up gives 1 on the platform and is reported as -1.
    ReportAxis(input, joystick, 1, -pad.leftThumbstick.yAxis.value);
    ReportAxis(input, joystick, 2, pad.rightThumbstick.xAxis.value);
    ReportAxis(input, joystick, 3, -pad.rightThumbstick.yAxis.value);
    ReportGamepadButtons(input, index, pad);
    ReportButtonElement(input, index, 10, pad.leftTrigger);
    ReportButtonElement(input, index, 11, pad.rightTrigger);
}

void ReportGamepad(InputManager* input, int32_t index, const uikit::Gamepad& pad)
{
    const int32_t joystick = index + 1;
    // This profile has no sticks, so the d-pad stands in for axes 0 and 1. Axes 2 and 3 and the
    // trigger buttons 10 and 11 are not reported for it.
    ReportAxis(input, joystick, 0, pad.dpad.xAxis.value);
    ReportAxis(input, joystick, 1, -pad.dpad.yAxis.value);
    ReportGamepadButtons(input, index, pad);
}

// A joystick number no controller holds any more: what it last reported
// would otherwise stay held.
void ReleaseJoystick(InputManager* input, int32_t joystick)
{
    // Goes to the keys directly and not through ReportButton, as the aggregated flags hold only
    // what present controllers reported.
    for (int32_t button = 0; button < BTN_COUNT; ++button)
        SetKey(input, JoystickButtonKey(joystick, button), false);
    for (int32_t axis = 0; axis < kReportedAxisCount; ++axis)
        ReportAxis(input, joystick, axis, 0.0f);
}
} // namespace

void UpdateGameControllers()
{
    ControllerPollState& poll = s_Poll;
    if (!poll.started)
    {
        poll.started = true;
        ControllerClass();
        // The aggregated key codes are looked up once, on the first poll.
        for (int32_t button = 0; button < BTN_COUNT; ++button)
            poll.aggregated[button] = AggregatedButton{KeyCodeOf("joystick button %d", button), false};
    }
    // Must come before the controllers report, since ReportButton can only add to these flags.
    for (AggregatedButton& button : poll.aggregated)
        button.pressed = false;

    InputManager* input = GetInputManager();
    const uikit::GameController::List* controllers = Controllers();
    const int32_t count = controllers != nullptr ? int32_t(controllers->size()) : 0;
    LookUpJoystickKeys(count);
    for (int32_t index = 0; index < count; ++index)
    {
        uikit::GameController& controller = *(*controllers)[size_t(index)];
        // A controller that has just connected gets its handler at its first poll. One that
        // already has a handler keeps it.
        if (!controller.GetPausedHandler())
            InstallPauseHandler(controller);
        if (const uikit::ExtendedGamepad* extended = controller.GetExtendedGamepad())
            ReportExtendedGamepad(input, index, *extended);
        else
            ReportGamepad(input, index, *controller.GetGamepad());
        // A pause press holds button 0 for a single poll: the toggles are cleared after the loop,
        // so the next poll reports it released. From the fifth controller on, button 0 is always
        // reported as released.
        const bool paused = index < kPauseFlagCount && TakePauseToggle(controller);
        ReportButton(input, index + 1, 0, paused);
    }
    // Every toggle is spent: reported above, or of a controller gone or past the first four.
    poll.pauseToggles.clear();
    // If the last poll had three controllers and this one has one, joysticks 2 and 3 are released.
    // When a controller leaves the middle of the list, the later ones move down a number and the
    // highest number is released.
    for (int32_t joystick = count + 1; joystick <= poll.reportedJoysticks; ++joystick)
        ReleaseJoystick(input, joystick);
    poll.reportedJoysticks = count;

    // Sent for pressed and released alike, so a key goes up in the first poll in which no
    // controller holds it.
    for (const AggregatedButton& button : poll.aggregated)
        SetKey(input, button.keyCode, button.pressed);
}

int32_t GetJoystickCount()
{
    // Asks the list itself, so the count can differ from the last poll's when a controller has
    // come or gone since.
    const uikit::GameController::List* controllers = Controllers();
    return controllers != nullptr ? int32_t(controllers->size()) : 0;
}

void FormatJoystickName(char* buffer, size_t size, bool extended, bool wired, const char* vendorName, int32_t index)
{
    if (buffer == nullptr || size == 0)
        return;
    const char* vendor = vendorName != nullptr ? vendorName : "";
    // A forwarded controller counts as unknown even if it says it is wired. The match is
    // case-sensitive.
    const char* connection = std::strstr(vendor, "Forwarded") != nullptr ? "unknown" : wired ? "wired" : "wireless";
    // Index 0, a basic wireless controller and the vendor "Pad" give "[basic,wireless] joystick 1
    // by Pad".
    std::snprintf(buffer, size, "[%s,%s] joystick %d by %s", extended ? "extended" : "basic", connection, index + 1,
                  vendor);
}

void GetJoystickName(int32_t index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    const uikit::GameController::List* controllers = Controllers();
    if (controllers == nullptr || index < 0 || size_t(index) >= controllers->size())
    {
        std::snprintf(buffer, size, "unknown");
        return;
    }
    const uikit::GameController& controller = *(*controllers)[size_t(index)];
    FormatJoystickName(buffer, size, controller.GetExtendedGamepad() != nullptr, controller.IsAttachedToDevice(),
                       controller.VendorName().c_str(), index);
}

void ReportAggregatedJoystickButton(int32_t joystick, int32_t buttonNum, bool pressed)
{
    // Takes a joystick number counted from 1, unlike ReportJoystickButton, which takes a list
    // index counted from 0.
    ReportButton(GetInputManager(), joystick, buttonNum, pressed);
}

void ReportJoystickButton(int32_t index, int32_t buttonNum, const uikit::ControllerButtonInput& button)
{
    ReportButtonElement(GetInputManager(), index, buttonNum, button);
}
