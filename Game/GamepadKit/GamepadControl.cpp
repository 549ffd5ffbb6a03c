/*
 * Turns raw axis and button readings into control states that know both their current and their
 * previous value. The two dead-zone functions are pure filters that a device runs first; the
 * results then go into Commit, which moves the current state to the previous one before it stores
 * the new one. Press and release are read from the difference, so each control needs one Commit
 * per kit update. A two-axis control feeds four one-sided controls from its signed axes, so
 * directions get the same edges as buttons.
 */
#include "Game/GamepadKit/GamepadControl.h"

#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <cmath>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GamepadKit::ControlType>::s_Class{
    Nakri::DescribeEnum<GamepadKit::ControlType>("GamepadKit", "ControlType")};

namespace GamepadKit
{
constinit Nakri::ClassInfo GamepadControl::s_Class{
    Nakri::DescribeClass<GamepadControl>("GamepadKit", "GamepadControl")};
constinit Nakri::ClassInfo TwoAxisControl::s_Class{
    Nakri::DescribeClass<TwoAxisControl>("GamepadKit", "TwoAxisControl")};

namespace
{
// Infinity reads 0 as well, not full deflection. Without this a NaN would get past the dead-zone
// comparisons, which are false for it, and count as pressed because NaN differs from 0.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Kept alive by this static reference, which the collector scans.
GamepadControl* s_NullControl = nullptr;
} // namespace

// Number 3, the left stick's button, lies between the two pairs, so a plain range test would be
// wrong.
bool IsStickAxis(int32_t type)
{
    return type == 1 || type == 2 || type == 4 || type == 5;
}

bool IsCommandButton(int32_t type)
{
    return type == int32_t(ControlType::Back) || type == int32_t(ControlType::System) ||
           type == int32_t(ControlType::Pause);
}

// With 0.2 and 0.9, an input of 0.55 gives (0.55 - 0.2) / 0.7 = 0.5, -0.55 gives -0.5 and 0.95 is
// capped at 1.
float ApplyDeadZone(float value, float lower, float upper)
{
    value = Finite(value);
    const float magnitude = std::fabs(value);
    // A value exactly at the lower bound yields an exact 0, which matters because Commit takes any
    // other number as pressed.
    if (magnitude <= lower)
        return 0.0f;
    // When the bounds meet or cross there is no range to divide by, and everything past lower
    // jumps straight to 1.
    const float scaled = upper > lower ? std::min((magnitude - lower) / (upper - lower), 1.0f) : 1.0f;
    return std::copysign(scaled, value);
}

// With 0.2 and 0.9, (0.33, 0.44) has length 0.55, which scales to 0.5 and gives (0.3, 0.4). A
// corner reading of (1, 1) is cut to length 1, about (0.71, 0.71).
CorvaEngine::Vector2 ApplyCircularDeadZone(CorvaEngine::Vector2 value, float lower, float upper)
{
    value = CorvaEngine::Vector2(Finite(value.x), Finite(value.y));
    const float magnitude = value.get_magnitude();
    // The test for 0 matters when lower is negative: a centred stick would otherwise be divided by
    // its own zero length below.
    if (magnitude <= lower || magnitude == 0.0f)
        return CorvaEngine::Vector2(0.0f, 0.0f);
    const float scaled = upper > lower ? std::min((magnitude - lower) / (upper - lower), 1.0f) : 1.0f;
    return CorvaEngine::Vector2(value.x / magnitude * scaled, value.y / magnitude * scaled);
}

GamepadControl* GamepadControl::New(ControlType type)
{
    auto* control = static_cast<GamepadControl*>(s_Class.New());
    control->type = type;
    return control;
}

// Made at the first call and shared by every caller, so it must not be committed to: a value put
// here would show up wherever a control is lacking.
GamepadControl* GamepadControl::Null()
{
    if (s_NullControl == nullptr)
        s_NullControl = New(ControlType::None);
    return s_NullControl;
}

// A second call in the same update loses the edge: after 0, Commit(0.4) makes get_WasPressed true,
// and another Commit(0.4) makes it false again.
void GamepadControl::Commit(float next)
{
    lastValue = value;
    lastPressed = pressed;
    value = Finite(next);
    // No threshold is applied here; noise has to be removed by the dead zones beforehand.
    pressed = value != 0.0f;
}

// Unlike Commit(0), this wipes the previous state too, so a button held at that moment does not
// report a release.
void GamepadControl::Clear()
{
    value = lastValue = 0.0f;
    pressed = lastPressed = false;
}

// The four directions carry the type None, so get_Type does not tell them apart.
TwoAxisControl* TwoAxisControl::New()
{
    auto* control = static_cast<TwoAxisControl*>(s_Class.New());
    control->up = GamepadControl::New(ControlType::None);
    control->down = GamepadControl::New(ControlType::None);
    control->left = GamepadControl::New(ControlType::None);
    control->right = GamepadControl::New(ControlType::None);
    return control;
}

// For (-0.5, 0.25) left becomes 0.5 and up 0.25, while right and down become 0. The axes keep no
// previous value; edges exist only on the four directions.
void TwoAxisControl::Commit(float nextX, float nextY)
{
    x = Finite(nextX);
    y = Finite(nextY);
    up->Commit(std::max(y, 0.0f));
    down->Commit(std::max(-y, 0.0f));
    left->Commit(std::max(-x, 0.0f));
    right->Commit(std::max(x, 0.0f));
}

void TwoAxisControl::Clear()
{
    x = y = 0.0f;
    for (GamepadControl* control : {up, down, left, right})
        control->Clear();
}

// Of the methods only the getters are listed; New, Null, Commit and Clear are not registered.
void GamepadControl::Register(Nakri::ImageBuilder& image)
{
    image.Class<ControlType>().TypeAttributes(Nakri::kTypePublic);
    image.Class<GamepadControl>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("type", &GamepadControl::type, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("value", &GamepadControl::value, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("lastValue", &GamepadControl::lastValue, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("pressed", &GamepadControl::pressed, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("lastPressed", &GamepadControl::lastPressed, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&GamepadControl::get_Type>("get_Type")
        .Method<&GamepadControl::get_Value>("get_Value")
        .Method<&GamepadControl::get_LastValue>("get_LastValue")
        .Method<&GamepadControl::get_IsPressed>("get_IsPressed")
        .Method<&GamepadControl::get_WasPressed>("get_WasPressed")
        .Method<&GamepadControl::get_WasReleased>("get_WasReleased");
}

void TwoAxisControl::Register(Nakri::ImageBuilder& image)
{
    image.Class<TwoAxisControl>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("x", &TwoAxisControl::x, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("y", &TwoAxisControl::y, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("up", &TwoAxisControl::up, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("down", &TwoAxisControl::down, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("left", &TwoAxisControl::left, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("right", &TwoAxisControl::right, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&TwoAxisControl::get_X>("get_X")
        .Method<&TwoAxisControl::get_Y>("get_Y")
        .Method<&TwoAxisControl::get_Vector>("get_Vector")
        .Method<&TwoAxisControl::get_Up>("get_Up")
        .Method<&TwoAxisControl::get_Down>("get_Down")
        .Method<&TwoAxisControl::get_Left>("get_Left")
        .Method<&TwoAxisControl::get_Right>("get_Right")
        .Method<&TwoAxisControl::get_IsPressed>("get_IsPressed");
}
} // namespace GamepadKit
