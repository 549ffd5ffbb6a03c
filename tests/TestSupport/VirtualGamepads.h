#pragma once

// Game controllers that SDL makes up, headless: virtual joysticks that SDL
// binds as game controllers, driven by the tests and pumped through SDL's
// event pump as real ones are.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// SDL's game controllers for as long as it lives (controllers' input counts
// without a focused window).
class ScopedGameControllers
{
public:
    ScopedGameControllers()
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        m_Started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        EXPECT_TRUE(m_Started) << SDL_GetError();
    }
    ~ScopedGameControllers()
    {
        if (m_Started)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    ScopedGameControllers(const ScopedGameControllers&) = delete;
    ScopedGameControllers& operator=(const ScopedGameControllers&) = delete;

private:
    bool m_Started = false;
};

// Runs SDL's event pump, which brings the pads' new state to their
// controllers, and drops the events it queued.
inline void PumpGamepadEvents()
{
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

class VirtualGamepad
{
public:
    enum Kind
    {
        // Both sticks, both triggers and every button.
        kExtended,
        // The d-pad, the face buttons, the shoulders and start; no axes.
        kBasic,
        // Extended, but its mapping has no X and Y buttons.
        kExtendedWithoutXY,
    };

    explicit VirtualGamepad(const char* name, Kind kind = kExtended)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.name = name;
        desc.userdata = this;
        desc.Rumble = &VirtualGamepad::Rumble;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        if (kind == kBasic)
        {
            desc.naxes = 0;
            desc.button_mask = Bit(SDL_CONTROLLER_BUTTON_A) | Bit(SDL_CONTROLLER_BUTTON_B) |
                               Bit(SDL_CONTROLLER_BUTTON_X) | Bit(SDL_CONTROLLER_BUTTON_Y) |
                               Bit(SDL_CONTROLLER_BUTTON_START) | Bit(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) |
                               Bit(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) | Bit(SDL_CONTROLLER_BUTTON_DPAD_UP) |
                               Bit(SDL_CONTROLLER_BUTTON_DPAD_DOWN) | Bit(SDL_CONTROLLER_BUTTON_DPAD_LEFT) |
                               Bit(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        }
        else if (kind == kExtendedWithoutXY)
        {
            desc.button_mask = ~(Bit(SDL_CONTROLLER_BUTTON_X) | Bit(SDL_CONTROLLER_BUTTON_Y)) &
                               ((1u << SDL_CONTROLLER_BUTTON_MAX) - 1);
            desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        }
        m_ButtonMask = desc.button_mask;
        if (desc.button_mask != 0)
            desc.nbuttons = uint16_t(__builtin_popcount(desc.button_mask));
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(device, 0) << SDL_GetError();
        m_Joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
        EXPECT_NE(m_Joystick, nullptr) << SDL_GetError();
        m_InstanceID = m_Joystick != nullptr ? SDL_JoystickInstanceID(m_Joystick) : -1;
        // A virtual trigger spans the whole axis range: its rest is the bottom.
        if (desc.naxes != 0)
        {
            SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
            SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
        }
    }
    ~VirtualGamepad() { Detach(); }
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    // Buttons by their game-controller name; the pad's own numbering packs
    // the buttons its mapping has.
    void SetButton(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(m_Joystick, PadButton(button), down ? SDL_PRESSED : SDL_RELEASED);
    }
    // Sticks -32768 to 32767; triggers 0 to 32767, as the controller reads them.
    void SetAxis(SDL_GameControllerAxis axis, int16_t value)
    {
        const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        const int32_t raw = trigger ? 2 * std::max<int32_t>(value, 0) - 32767 : value;
        SDL_JoystickSetVirtualAxis(m_Joystick, axis, int16_t(trigger && value <= 0 ? -32768 : raw));
    }

    void Detach()
    {
        if (m_Joystick == nullptr)
            return;
        SDL_JoystickClose(m_Joystick);
        m_Joystick = nullptr;
        for (int device = 0; device < SDL_NumJoysticks(); ++device)
            if (SDL_JoystickGetDeviceInstanceID(device) == m_InstanceID)
            {
                SDL_JoystickDetachVirtual(device);
                break;
            }
    }

    SDL_JoystickID InstanceID() const { return m_InstanceID; }
    // What SDL asked the motors for, in order.
    const std::vector<std::pair<uint16_t, uint16_t>>& Rumbles() const { return m_Rumbles; }
    void ClearRumbles() { m_Rumbles.clear(); }

private:
    static uint32_t Bit(SDL_GameControllerButton button) { return 1u << button; }

    int PadButton(SDL_GameControllerButton button) const
    {
        if (m_ButtonMask == 0)
            return button;
        // Masked pads number their buttons in order of the mask.
        if ((m_ButtonMask & Bit(button)) == 0)
            return SDL_CONTROLLER_BUTTON_MAX;
        return __builtin_popcount(m_ButtonMask & (Bit(button) - 1));
    }

    static int SDLCALL Rumble(void* self, Uint16 low, Uint16 high)
    {
        static_cast<VirtualGamepad*>(self)->m_Rumbles.emplace_back(low, high);
        return 0;
    }

    SDL_Joystick* m_Joystick = nullptr;
    SDL_JoystickID m_InstanceID = -1;
    uint32_t m_ButtonMask = 0;
    std::vector<std::pair<uint16_t, uint16_t>> m_Rumbles;
};

// A joystick SDL has no controller mapping for: raw axes and buttons only.
class VirtualJoystick
{
public:
    VirtualJoystick(const char* name, int axes, int buttons)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.name = name;
        desc.naxes = uint16_t(axes);
        desc.nbuttons = uint16_t(buttons);
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(device, 0) << SDL_GetError();
        m_Joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
        m_ID = m_Joystick != nullptr ? SDL_JoystickInstanceID(m_Joystick) : -1;
    }
    ~VirtualJoystick() { Detach(); }
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;
    void SetAxis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(m_Joystick, axis, value); }
    void SetButton(int button, bool down)
    {
        SDL_JoystickSetVirtualButton(m_Joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void Detach()
    {
        if (m_Joystick == nullptr)
            return;
        SDL_JoystickClose(m_Joystick);
        m_Joystick = nullptr;
        for (int device = 0; device < SDL_NumJoysticks(); ++device)
            if (SDL_JoystickGetDeviceInstanceID(device) == m_ID)
                SDL_JoystickDetachVirtual(device);
    }
    SDL_JoystickID ID() const { return m_ID; }

private:
    SDL_Joystick* m_Joystick = nullptr;
    SDL_JoystickID m_ID = -1;
};
