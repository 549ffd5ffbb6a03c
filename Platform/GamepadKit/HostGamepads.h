#pragma once

// The host's joysticks and game controllers for the gamepad kit, over SDL2:
// one list in attachment order, refreshed by the kit's update on the main
// thread. A joystick SDL knows as a game controller carries its standard
// mapping read into the kit's control numbers; every joystick also carries
// its raw axes and buttons, which a joystick profile maps instead. SDL's
// event pump (the frame's, or a test's) brings the devices' new state.

#include <cstdint>
#include <string>
#include <vector>

struct _SDL_Joystick;
struct _SDL_GameController;

namespace gamepadkit
{
// The kit's control numbers (one past the highest used).
constexpr int32_t kControlNumberCount = 24;

struct HostGamepad
{
    int32_t instanceID = -1;
    std::string name;
    // SDL's standard mapping applies; standardValues are valid.
    bool standard = false;
    // By the kit's control number; sticks up-positive, -1 to 1; buttons
    // and triggers 0 to 1.
    float standardValues[kControlNumberCount] = {};
    // Raw, as the joystick reports them: axes -1 to 1 (y down-positive),
    // buttons 0 or 1.
    std::vector<float> axes;
    std::vector<float> buttons;
};

class HostGamepads
{
public:
    static HostGamepads& Get();

    // Starts SDL's game controllers when needed (no video), drops the
    // joysticks that went away, opens new ones and reads every one's state.
    // False, with an empty list, when SDL's joysticks cannot start.
    bool Refresh();
    const std::vector<HostGamepad>& Devices() const { return m_Devices; }

    HostGamepads(const HostGamepads&) = delete;
    HostGamepads& operator=(const HostGamepads&) = delete;

private:
    HostGamepads() = default;
    bool Start();
    void Forget();
    static void Read(HostGamepad& device, _SDL_Joystick* joystick, _SDL_GameController* controller);

    struct Opened
    {
        _SDL_Joystick* joystick = nullptr;
        _SDL_GameController* controller = nullptr;
    };
    std::vector<HostGamepad> m_Devices;
    std::vector<Opened> m_Opened;
    bool m_StartFailed = false;
};
} // namespace gamepadkit
