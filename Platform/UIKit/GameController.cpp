/*
 * Keeps a list of the open SDL game controllers and a snapshot of each one's buttons, sticks and
 * triggers. Controllers and MostRecentlyUsed both run Registry::Refresh, which drops and opens
 * controllers, calls the pause handlers and then reads the states; between such calls a snapshot
 * does not change. SDL's event watch opens and calls nothing itself: it leaves flags, the last
 * used ID and pause presses behind for the next refresh. These are atomic or under a mutex, since
 * the watch may run on another thread.
 */
#include "Platform/UIKit/GameController.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace uikit
{
namespace
{
// A stick pushed this far counts as a use of its controller.
constexpr int32_t kUsedAxisValue = 8000;
constexpr float kTriggerPressedValue = 0.5f;

// SDL's axes run from -32768 to 32767, so the lowest value divides to slightly below -1 and is
// clamped to -1.
float AxisValue(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    return std::clamp(float(SDL_GameControllerGetAxis(controller, axis)) / 32767.0f, -1.0f, 1.0f);
}

ControllerButtonInput DigitalButton(SDL_GameController* controller, SDL_GameControllerButton button)
{
    ControllerButtonInput input;
    input.pressed = SDL_GameControllerGetButton(controller, button) != 0;
    input.value = input.pressed ? 1.0f : 0.0f;
    return input;
}

// Pressed means strictly above half way: a raw 16384 gives about 0.50002 and is pressed, 16383
// gives about 0.49998 and is not.
ControllerButtonInput Trigger(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    ControllerButtonInput input;
    input.value = std::max(AxisValue(controller, axis), 0.0f);
    input.pressed = input.value > kTriggerPressedValue;
    return input;
}

// Needs both axes of the right stick and both triggers. The result decides whether ReadState reads
// sticks and triggers at all.
bool HasExtendedProfile(SDL_GameController* controller)
{
    return SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX) &&
           SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY) &&
           SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) &&
           SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
}
} // namespace

// The one list of controllers and what SDL's event watch noted for it. The
// watch may run on any thread that pushes events; the rest is the main
// thread's.
class GameController::Registry
{
public:
    // Never destroyed: SDL's watch may still call it while the process ends.
    static Registry& Get()
    {
        static Registry* registry = new Registry();
        return *registry;
    }

    // The order matters: controllers that are gone leave the list before anything reads it, and
    // new ones are opened before the states are read, so they have a state on their first return.
    // If SDL's subsystem cannot start, the list is empty.
    const List& Refresh()
    {
        if (!Start())
            return m_List;
        DropGone();
        const int count = SDL_NumJoysticks();
        // When the count differs, the flag is not looked at and may stay set. That costs one more
        // rescan on the next refresh, which skips the controllers already known.
        if (count != m_DeviceCount || m_Rescan.exchange(false))
        {
            m_DeviceCount = count;
            Rescan(count);
        }
        // The flag is cleared before the profiles are read, so a remapping noted meanwhile is
        // handled by the next refresh.
        if (m_Remapped.exchange(false))
            for (const std::shared_ptr<GameController>& controller : m_List)
                controller->m_Extended = HasExtendedProfile(controller->m_Controller);
        // Pause handlers run before the new states are read, so they see the snapshot of the
        // refresh before.
        DispatchPauses();
        for (const std::shared_ptr<GameController>& controller : m_List)
            controller->ReadState();
        return m_List;
    }

    std::shared_ptr<GameController> MostRecentlyUsed()
    {
        const List& list = Refresh();
        if (list.empty())
            return nullptr;
        // Starts as -1, which matches no controller because Rescan skips negative IDs. With no
        // match, as when the last used one was unplugged, the most recently opened controller is
        // returned.
        const int32_t used = m_LastUsed.load(std::memory_order_relaxed);
        for (const std::shared_ptr<GameController>& controller : list)
            if (controller->m_InstanceID == used)
                return controller;
        return list.back();
    }

    // Whether the controller is still one SDL has open for us.
    static bool IsOpen(const GameController& controller)
    {
        // Looks the ID up and compares pointers without following ours, which may point to memory
        // SDL has freed.
        return controller.m_Controller != nullptr &&
               SDL_GameControllerFromInstanceID(controller.m_InstanceID) == controller.m_Controller;
    }

private:
    Registry() = default;

    bool Start()
    {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0)
            return true;
        // SDL was shut down: it closed and freed our controllers itself.
        Forget();
        if (m_StartFailed)
            return false;
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        {
            // A failed start is remembered, so the error is logged once and not on every refresh.
            // If other code starts the subsystem later, the check at the top succeeds and
            // controllers work.
            m_StartFailed = true;
            LogReportFormat(kLogModeError, 0,
                            "SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) failed: %s; no game controllers",
                            SDL_GetError());
            return false;
        }
        return true;
    }

    // Drops every controller without closing it: SDL has already.
    void Forget()
    {
        // Callers may still hold these objects. With a null handle IsOpen is false for them, so
        // their destructors do not close what SDL has closed.
        for (const std::shared_ptr<GameController>& controller : m_List)
            controller->m_Controller = nullptr;
        m_List.clear();
        // Differs from any real device count, so the next comparison in Refresh leads to a rescan.
        m_DeviceCount = -1;
        std::lock_guard<std::mutex> lock(m_PauseMutex);
        m_PausePresses.clear();
    }

    void DropGone()
    {
        // SDL restarted between two refreshes: none of ours is open any more.
        if (!m_List.empty() && !IsOpen(*m_List.front()))
            Forget();
        const auto gone = std::remove_if(m_List.begin(), m_List.end(),
                                         [](const std::shared_ptr<GameController>& controller)
                                         { return !SDL_GameControllerGetAttached(controller->m_Controller); });
        if (gone == m_List.end())
            return;
        // Only the list's reference is dropped; the SDL handle is closed when the last holder lets
        // the controller go.
        m_List.erase(gone, m_List.end());
        // Another one may have come in its place with the count unchanged.
        m_Rescan.store(true);
    }

    void Rescan(int count)
    {
        // Our watch goes with an SDL shutdown; adding it again is harmless.
        SDL_DelEventWatch(&Registry::Watch, this);
        SDL_AddEventWatch(&Registry::Watch, this);
        for (int device = 0; device < count; ++device)
        {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
            if (id < 0 || !SDL_IsGameController(device))
                continue;
            // Compared by instance ID, which stays with a connected device, whereas device indices
            // shift when another one is removed.
            const bool known = std::any_of(m_List.begin(), m_List.end(),
                                           [id](const std::shared_ptr<GameController>& controller)
                                           { return controller->m_InstanceID == id; });
            if (known)
                continue;
            SDL_GameController* opened = SDL_GameControllerOpen(device);
            if (opened == nullptr)
            {
                LogReportFormat(kLogModeWarning, 0, "SDL_GameControllerOpen(%d) failed: %s", device, SDL_GetError());
                continue;
            }
            m_List.push_back(std::shared_ptr<GameController>(new GameController(opened, id)));
        }
    }

    void DispatchPauses()
    {
        std::vector<int32_t> presses;
        {
            // The presses are moved out under the lock and the handlers run without it. Otherwise
            // a handler that pushes a controller event would make Watch wait for a mutex its own
            // thread holds.
            std::lock_guard<std::mutex> lock(m_PauseMutex);
            presses.swap(m_PausePresses);
        }
        // Two presses since the last refresh give two calls. Presses of a controller no longer in
        // the list are dropped.
        for (const int32_t id : presses)
            for (const std::shared_ptr<GameController>& controller : m_List)
                if (controller->m_InstanceID == id && controller->m_PausedHandler)
                    controller->m_PausedHandler(*controller);
    }

    // Runs inside SDL's event delivery, so it only takes notes. SDL ignores the value a watch
    // returns.
    static int SDLCALL Watch(void* self, SDL_Event* event)
    {
        Registry& registry = *static_cast<Registry*>(self);
        switch (event->type)
        {
        case SDL_CONTROLLERBUTTONDOWN:
            registry.m_LastUsed.store(event->cbutton.which, std::memory_order_relaxed);
            if (event->cbutton.button == SDL_CONTROLLER_BUTTON_START)
            {
                std::lock_guard<std::mutex> lock(registry.m_PauseMutex);
                registry.m_PausePresses.push_back(event->cbutton.which);
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Widened before abs so that -32768 has a positive counterpart. The threshold keeps a
            // stick resting slightly off centre from counting as use; trigger movement is tested
            // the same way.
            if (std::abs(int32_t(event->caxis.value)) > kUsedAxisValue)
                registry.m_LastUsed.store(event->caxis.which, std::memory_order_relaxed);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            registry.m_Rescan.store(true);
            break;
        case SDL_CONTROLLERDEVICEREMAPPED:
            registry.m_Remapped.store(true);
            break;
        default:
            break;
        }
        return 0;
    }

    List m_List;
    int m_DeviceCount = -1;
    bool m_StartFailed = false;
    std::atomic<bool> m_Rescan{false};
    std::atomic<bool> m_Remapped{false};
    std::atomic<int32_t> m_LastUsed{-1};
    std::mutex m_PauseMutex;
    std::vector<int32_t> m_PausePresses;
};

// Returns the live list, not a copy: a later refresh can change it under the caller.
const GameController::List& GameController::Controllers()
{
    return Registry::Get().Refresh();
}

std::shared_ptr<GameController> GameController::MostRecentlyUsed()
{
    return Registry::Get().MostRecentlyUsed();
}

GameController::GameController(SDL_GameController* controller, int32_t instanceID)
    : m_Controller(controller), m_InstanceID(instanceID), m_Extended(HasExtendedProfile(controller))
{
    const char* name = SDL_GameControllerName(controller);
    m_VendorName = name != nullptr ? name : "";
}

GameController::~GameController()
{
    if (Registry::IsOpen(*this))
        SDL_GameControllerClose(m_Controller);
}

// Counts only a wired controller as attached; one that runs on a battery, or whose power level is
// unknown, gives false.
bool GameController::IsAttachedToDevice() const
{
    if (!Registry::IsOpen(*this))
        return false;
    return SDL_JoystickCurrentPowerLevel(SDL_GameControllerGetJoystick(m_Controller)) == SDL_JOYSTICK_POWER_WIRED;
}

bool GameController::Rumble(float strength, uint32_t milliseconds)
{
    // Tested first because clamp lets a NaN through, and rounding it to an integer has no defined
    // result.
    if (std::isnan(strength))
    {
        LogReportFormat(kLogModeWarning, 0, "Game controller rumble: a strength that is not a number is ignored");
        return false;
    }
    if (!Registry::IsOpen(*this))
        return false;
    // Both motors get the same strength, limited to 0 to 1: 0.5 becomes 32767.5 and rounds to
    // 32768, and 2.0 becomes 65535.
    const Uint16 motor = Uint16(std::lround(std::clamp(strength, 0.0f, 1.0f) * 65535.0f));
    return SDL_GameControllerRumble(m_Controller, motor, motor, milliseconds) == 0;
}

void GameController::ReadState()
{
    SDL_GameController* controller = m_Controller;
    ExtendedGamepad& state = m_State;
    ControllerDirectionPad& dpad = state.dpad;
    dpad.up = DigitalButton(controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
    dpad.down = DigitalButton(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    dpad.left = DigitalButton(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    dpad.right = DigitalButton(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // Opposite directions cancel out: right alone gives 1, left alone -1, both together 0.
    dpad.xAxis.value = dpad.right.value - dpad.left.value;
    dpad.yAxis.value = dpad.up.value - dpad.down.value;
    state.buttonA = DigitalButton(controller, SDL_CONTROLLER_BUTTON_A);
    state.buttonB = DigitalButton(controller, SDL_CONTROLLER_BUTTON_B);
    state.buttonX = DigitalButton(controller, SDL_CONTROLLER_BUTTON_X);
    state.buttonY = DigitalButton(controller, SDL_CONTROLLER_BUTTON_Y);
    state.leftShoulder = DigitalButton(controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    state.rightShoulder = DigitalButton(controller, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    if (!m_Extended)
        return;
    // SDL's sticks are down-positive; the platform's y is up-positive.
    state.leftThumbstick.xAxis.value = AxisValue(controller, SDL_CONTROLLER_AXIS_LEFTX);
    state.leftThumbstick.yAxis.value = -AxisValue(controller, SDL_CONTROLLER_AXIS_LEFTY);
    state.rightThumbstick.xAxis.value = AxisValue(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    state.rightThumbstick.yAxis.value = -AxisValue(controller, SDL_CONTROLLER_AXIS_RIGHTY);
    state.leftTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    state.rightTrigger = Trigger(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
}
} // namespace uikit
