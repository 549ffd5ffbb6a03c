#pragma once

// The two controller models the game describes to the gamepad kit: a full
// pad (both sticks and a D-pad on axes) and a mini pad (one stick).

#include "Game/GamepadKit/JoystickProfile.h"

namespace Game
{
class FullPadProfile : public GamepadKit::JoystickProfile
{
    NAKRI_CLASS(FullPadProfile, GamepadKit::JoystickProfile)

public:
    // Made and filled as its constructor fills it.
    static GamepadKit::JoystickProfile* Make();
    void Construct();

    static void Register(Nakri::ImageBuilder& image);
};

class MiniPadProfile : public GamepadKit::JoystickProfile
{
    NAKRI_CLASS(MiniPadProfile, GamepadKit::JoystickProfile)

public:
    static GamepadKit::JoystickProfile* Make();
    void Construct();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
