#pragma once

// The game controllers of the host (SDL2's game controllers) as the
// GameController framework presents them: one list in connection order, and
// per controller its profile's elements, its vendor name, whether it is
// wired, its pause handler and its rumble. The elements hold what the
// controller reported at the list's last refresh; SDL's event pump brings
// the controllers' new state between refreshes. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _SDL_GameController;

namespace uikit
{
struct ControllerButtonInput
{
    // 0 to 1; digital buttons read 0 or 1.
    float value = 0.0f;
    bool pressed = false;
};

struct ControllerAxisInput
{
    // -1 to 1.
    float value = 0.0f;
};

// Up-positive y, as the platform reports it.
struct ControllerDirectionPad
{
    ControllerAxisInput xAxis;
    ControllerAxisInput yAxis;
    ControllerButtonInput up;
    ControllerButtonInput down;
    ControllerButtonInput left;
    ControllerButtonInput right;
};

struct ControllerThumbstick
{
    ControllerAxisInput xAxis;
    ControllerAxisInput yAxis;
};

// The basic profile: the d-pad, the four face buttons and the shoulders.
struct Gamepad
{
    ControllerDirectionPad dpad;
    ControllerButtonInput buttonA;
    ControllerButtonInput buttonB;
    ControllerButtonInput buttonX;
    ControllerButtonInput buttonY;
    ControllerButtonInput leftShoulder;
    ControllerButtonInput rightShoulder;
};

// The extended profile adds two thumbsticks and two triggers (pressed above
// half way).
struct ExtendedGamepad : Gamepad
{
    ControllerThumbstick leftThumbstick;
    ControllerThumbstick rightThumbstick;
    ControllerButtonInput leftTrigger;
    ControllerButtonInput rightTrigger;
};

class GameController
{
public:
    typedef std::function<void(GameController&)> PausedHandler;
    typedef std::vector<std::shared_ptr<GameController>> List;

    // The connected controllers in connection order, refreshed: those gone
    // are dropped (the others keep their order), new ones are appended, the
    // pause presses since the last refresh reach their handlers, and every
    // controller's elements are read. Empty when SDL's game controllers
    // cannot start.
    static const List& Controllers();
    // The controller whose buttons or sticks moved last, else the one
    // connected last; null without controllers. Refreshes the list.
    static std::shared_ptr<GameController> MostRecentlyUsed();

    GameController(const GameController&) = delete;
    GameController& operator=(const GameController&) = delete;
    ~GameController();

    const std::string& VendorName() const { return m_VendorName; }
    // Wired: SDL reports the wired power level.
    bool IsAttachedToDevice() const;
    // The extended profile, or null when the mapping lacks the right stick
    // or a trigger. Every controller has the basic profile.
    const ExtendedGamepad* GetExtendedGamepad() const { return m_Extended ? &m_State : nullptr; }
    const Gamepad* GetGamepad() const { return &m_State; }

    // Called on the main thread, at the refresh after the start button was
    // pressed.
    const PausedHandler& GetPausedHandler() const { return m_PausedHandler; }
    void SetPausedHandler(PausedHandler handler) { m_PausedHandler = std::move(handler); }

    // Both motors at the strength (0 to 1, clamped) for the time. A strength
    // that is not a number is refused with a warning; false when the
    // controller cannot rumble.
    bool Rumble(float strength, uint32_t milliseconds);

    int32_t InstanceID() const { return m_InstanceID; }

private:
    class Registry;

    GameController(_SDL_GameController* controller, int32_t instanceID);
    void ReadState();

    _SDL_GameController* m_Controller;
    int32_t m_InstanceID;
    std::string m_VendorName;
    bool m_Extended;
    ExtendedGamepad m_State;
    PausedHandler m_PausedHandler;
};
} // namespace uikit
