/*
 * Keeps a list of the game controllers and joysticks SDL sees and copies their current axis and
 * button values into plain records. Refresh drives everything: it has Start bring SDL's controller
 * subsystem up, drops devices that went away, opens new ones, then has Read fill in the values.
 * The records in m_Devices and the SDL handles in m_Opened are parallel vectors, so both must
 * change together at the same index. A device SDL has a controller mapping for also gets
 * standardValues, indexed by the kit's control numbers.
 */
#include "Platform/GamepadKit/HostGamepads.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace gamepadkit
{
namespace
{
float AxisValue(int16_t raw)
{
    // The raw range is lopsided: 32767 gives exactly 1, but -32768 gives about -1.00003, which the
    // clamp brings back to -1.
    return std::clamp(float(raw) / 32767.0f, -1.0f, 1.0f);
}

struct StandardButton
{
    SDL_GameControllerButton button;
    // Used directly as an index into standardValues, so it must stay inside that array.
    int32_t control;
};

// SDL's standard buttons by the kit's control numbers.
constexpr StandardButton kStandardButtons[] = {
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 3},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 6},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 7},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 8},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 9},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 10},
    {SDL_CONTROLLER_BUTTON_A, 11},
    {SDL_CONTROLLER_BUTTON_B, 12},
    {SDL_CONTROLLER_BUTTON_X, 13},
    {SDL_CONTROLLER_BUTTON_Y, 14},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 17},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 18},
    {SDL_CONTROLLER_BUTTON_BACK, 19},
    {SDL_CONTROLLER_BUTTON_GUIDE, 22},
    {SDL_CONTROLLER_BUTTON_START, 23},
};
} // namespace

HostGamepads& HostGamepads::Get()
{
    // Never destroyed: SDL may be shut down after static destruction began.
    static HostGamepads* devices = new HostGamepads();
    return *devices;
}

bool HostGamepads::Start()
{
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == SDL_INIT_GAMECONTROLLER)
        return true;
    // SDL was shut down: it closed our joysticks itself.
    Forget();
    // A failed start is remembered, so callers that poll get false at once and the error is logged
    // a single time.
    if (m_StartFailed)
        return false;
    // Controllers count without a focused window; no video is needed.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        m_StartFailed = true;
        LogReportFormat(kLogModeError, 0, "Gamepad kit: SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) failed: %s",
                        SDL_GetError());
        return false;
    }
    return true;
}

// Drops the handles without closing them; it is meant for when SDL has already freed them, and
// closing them then would free them twice.
void HostGamepads::Forget()
{
    m_Devices.clear();
    m_Opened.clear();
}

bool HostGamepads::Refresh()
{
    // Start has already run Forget on this path, so a false return leaves the device list empty.
    if (!Start())
        return false;
    // Drop what went away, keeping the others' order.
    for (size_t i = 0; i < m_Devices.size();)
    {
        // SDL restarted between two refreshes: it freed ours itself.
        const bool open = SDL_JoystickFromInstanceID(m_Devices[i].instanceID) == m_Opened[i].joystick;
        // The open test comes first because a stale joystick pointer may be compared but must not
        // be passed to SDL.
        if (open && SDL_JoystickGetAttached(m_Opened[i].joystick))
        {
            ++i;
            continue;
        }
        // Closing a controller also closes the joystick it owns, so just one of the two calls may
        // run.
        if (open && m_Opened[i].controller != nullptr)
            SDL_GameControllerClose(m_Opened[i].controller);
        else if (open)
            SDL_JoystickClose(m_Opened[i].joystick);
        // The next device slides into index i, which is why i does not advance here.
        m_Devices.erase(m_Devices.begin() + std::ptrdiff_t(i));
        m_Opened.erase(m_Opened.begin() + std::ptrdiff_t(i));
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
    {
        // The device index shifts as devices come and go, while the instance ID stays with one
        // connection, so known devices are matched by ID. It is negative if the index is no longer
        // valid.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || std::any_of(m_Devices.begin(), m_Devices.end(),
                                  [id](const HostGamepad& device) { return device.instanceID == id; }))
            continue;
        Opened opened;
        if (SDL_IsGameController(index))
        {
            opened.controller = SDL_GameControllerOpen(index);
            opened.joystick = opened.controller != nullptr ? SDL_GameControllerGetJoystick(opened.controller) : nullptr;
        }
        // A controller SDL cannot open as one is still a joystick.
        if (opened.joystick == nullptr)
        {
            opened.controller = nullptr;
            opened.joystick = SDL_JoystickOpen(index);
        }
        if (opened.joystick == nullptr)
        {
            LogReportFormat(kLogModeWarning, 0, "Gamepad kit: SDL_JoystickOpen(%d) failed: %s", index, SDL_GetError());
            // Nothing was added to the list, so the next Refresh tries this device again.
            continue;
        }
        HostGamepad device;
        device.instanceID = id;
        const char* name = SDL_JoystickName(opened.joystick);
        device.name = name != nullptr ? name : "";
        device.standard = opened.controller != nullptr;
        m_Devices.push_back(std::move(device));
        m_Opened.push_back(opened);
    }
    for (size_t i = 0; i < m_Devices.size(); ++i)
        Read(m_Devices[i], m_Opened[i].joystick, m_Opened[i].controller);
    return true;
}

void HostGamepads::Read(HostGamepad& device, SDL_Joystick* joystick, SDL_GameController* controller)
{
    // SDL answers a negative count on error; without the max, the cast to size_t would turn it
    // into a huge size.
    device.axes.resize(size_t(std::max(SDL_JoystickNumAxes(joystick), 0)));
    for (size_t axis = 0; axis < device.axes.size(); ++axis)
        device.axes[axis] = AxisValue(SDL_JoystickGetAxis(joystick, int(axis)));
    device.buttons.resize(size_t(std::max(SDL_JoystickNumButtons(joystick), 0)));
    for (size_t button = 0; button < device.buttons.size(); ++button)
        device.buttons[button] = SDL_JoystickGetButton(joystick, int(button)) != 0 ? 1.0f : 0.0f;
    if (controller == nullptr)
        return;
    float* values = device.standardValues;
    // SDL's sticks are down-positive; the kit's y is up-positive.
    values[1] = AxisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
    // The sign flips after scaling: a raw -32768 becomes -1 and then 1, whereas negated as an
    // int16_t it would wrap back to -32768.
    values[2] = -AxisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    values[4] = AxisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX));
    values[5] = -AxisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    values[15] = std::max(AxisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT)), 0.0f);
    values[16] = std::max(AxisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)), 0.0f);
    for (const StandardButton& button : kStandardButtons)
        values[button.control] = SDL_GameControllerGetButton(controller, button.button) != 0 ? 1.0f : 0.0f;
}
} // namespace gamepadkit
