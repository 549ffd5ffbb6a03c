#pragma once

// The game controllers as the engine's numbered joysticks: once per frame
// every controller's buttons and axes go to the input manager, joystick j
// being the controller at index j - 1 of the platform's list. Buttons are
// the keys "joystick %d button %d", and each button number's key "joystick
// button %d" is held while that button is held on any controller. Main
// thread (the engine's input step).

#include <cstddef>
#include <cstdint>

namespace uikit
{
struct ControllerButtonInput;
}

// The number of button numbers the aggregated keys cover (0 to 16).
constexpr int32_t BTN_COUNT = 17;

// The per-frame poll.
void UpdateGameControllers();
// 0 without the game controller class.
int32_t GetJoystickCount();
// Writes "[extended|basic,wired|wireless|unknown] joystick <index + 1> by
// <vendor>" into the buffer (cut to its size), or "unknown" when there is no
// controller at that index.
void GetJoystickName(int32_t index, char* buffer, size_t size);
// The key "joystick <joystick> button <buttonNum>" set to the state, and the
// state ORed into that number's aggregated key; a number of BTN_COUNT or
// above is a programming error.
void ReportAggregatedJoystickButton(int32_t joystick, int32_t buttonNum, bool pressed);
// The element's pressed state as above, then its value as the axis of the
// same number, for the controller at that index.
void ReportJoystickButton(int32_t index, int32_t buttonNum, const uikit::ControllerButtonInput& button);

// The name text for a controller's traits, as GetJoystickName writes it.
void FormatJoystickName(char* buffer, size_t size, bool extended, bool wired, const char* vendorName, int32_t index);
