#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace GamepadKit
{
class GamepadControl;
}

namespace Game
{
// The key-repeat timer behind gamepad navigation: a held direction fires at
// once, then again after a delay that shrinks by the factor towards a
// floor. It runs on real time, so it works while the game is paused.
class RepeatInput : public System::Object
{
    NAKRI_CLASS(RepeatInput, System::Object)

public:
    static RepeatInput* New();

    // Held while the control is pressed, or while the stick direction's value
    // is above 0.7 with previous below 0.7. Either may be null.
    void Update(GamepadKit::GamepadControl* control, GamepadKit::GamepadControl* stick, float previous);
    // The last update fired.
    bool get_Fired() const { return fired; }

    static void Register(Nakri::ImageBuilder& image);

    bool held = false;
    float lastTime = 0.0f;
    float firstDelay = 0.5f;
    float interval = 0.5f;
    float timer = 0.0f;
    float minInterval = 0.1f;
    float factor = 0.7f;
    bool firstUpdate = true;
    bool fired = false;
};
} // namespace Game
