#pragma once

// The gamepad kit's controls: one-axis controls with their state of this
// and the previous kit update, and the two-axis sticks built from them.

#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace GamepadKit
{
// The kit's control numbers.
enum class ControlType : int32_t
{
    None = 0,
    LeftStickX = 1,
    LeftStickY = 2,
    LeftStickButton = 3,
    RightStickX = 4,
    RightStickY = 5,
    RightStickButton = 6,
    DPadUp = 7,
    DPadDown = 8,
    DPadLeft = 9,
    DPadRight = 10,
    Action1 = 11,
    Action2 = 12,
    Action3 = 13,
    Action4 = 14,
    LeftTrigger = 15,
    RightTrigger = 16,
    LeftBumper = 17,
    RightBumper = 18,
    Back = 19,
    System = 22,
    Pause = 23,
};
// One past the highest control number.
inline constexpr int32_t kControlTypeCount = 24;

// Whether the control is a stick axis, read as part of its stick.
bool IsStickAxis(int32_t type);
// Back, System and Pause: the buttons that open menus.
bool IsCommandButton(int32_t type);

// A value of -1 to 1 (sticks) or 0 to 1 (buttons, triggers, stick
// directions) and whether it is pressed, each as of the kit's last update
// and the one before, so that the went-down and went-up tests hold for a
// whole frame.
class GamepadControl : public System::Object
{
    NAKRI_CLASS(GamepadControl, System::Object)

public:
    static GamepadControl* New(ControlType type);
    // A control that always reads 0, for what a device lacks.
    static GamepadControl* Null();

    ControlType get_Type() const { return type; }
    float get_Value() const { return value; }
    float get_LastValue() const { return lastValue; }
    bool get_IsPressed() const { return pressed; }
    // Down now, not down at the update before.
    bool get_WasPressed() const { return pressed && !lastPressed; }
    // Up now, down at the update before.
    bool get_WasReleased() const { return !pressed && lastPressed; }

    // The kit's update: the new value (not a number reads 0) becomes the
    // current one; pressed when it is not 0.
    void Commit(float next);
    // Back to 0 with no edge pending, as for a device that went away.
    void Clear();

    static void Register(Nakri::ImageBuilder& image);

    ControlType type = ControlType::None;
    float value = 0.0f;
    float lastValue = 0.0f;
    bool pressed = false;
    bool lastPressed = false;
};

// Two axes read together: x and y, and the four directions as controls of
// 0 to 1.
class TwoAxisControl : public System::Object
{
    NAKRI_CLASS(TwoAxisControl, System::Object)

public:
    static TwoAxisControl* New();

    float get_X() const { return x; }
    float get_Y() const { return y; }
    CorvaEngine::Vector2 get_Vector() const { return CorvaEngine::Vector2(x, y); }
    GamepadControl* get_Up() const { return up; }
    GamepadControl* get_Down() const { return down; }
    GamepadControl* get_Left() const { return left; }
    GamepadControl* get_Right() const { return right; }
    bool get_IsPressed() const { return x != 0.0f || y != 0.0f; }

    // The kit's update; values that are not numbers read 0.
    void Commit(float nextX, float nextY);
    void Clear();

    static void Register(Nakri::ImageBuilder& image);

    float x = 0.0f;
    float y = 0.0f;
    GamepadControl* up = nullptr;
    GamepadControl* down = nullptr;
    GamepadControl* left = nullptr;
    GamepadControl* right = nullptr;
};

// The dead zones on one axis: below lower reads 0, above upper reads 1,
// linear between; the sign stays.
float ApplyDeadZone(float value, float lower, float upper);
// The same on a stick's length, keeping its direction.
CorvaEngine::Vector2 ApplyCircularDeadZone(CorvaEngine::Vector2 value, float lower, float upper);
} // namespace GamepadKit

NAKRI_DECLARE_VALUE_TYPE(GamepadKit::ControlType);
