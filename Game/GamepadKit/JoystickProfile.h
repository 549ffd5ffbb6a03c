#pragma once

// The joystick-profile base: what a game tells the kit of a controller model
// that the host reports only as a raw joystick. A profile matches a
// joystick by name and maps its raw buttons and axes onto the kit's
// controls.

#include "Game/GamepadKit/GamepadControl.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
class String;
}

namespace GamepadKit
{
// Source numbers: buttons from 0 are the joystick's raw buttons; analogs
// from kAnalogSourceBase are its raw axes in order.
inline constexpr int32_t kAnalogSourceBase = 21;

enum class SourceRange : int32_t
{
    Complete = 0,
    // Only the part below 0 (above 0 reads 0).
    Negative = 1,
    // Only the part above 0.
    Positive = 2,
};

// One source of a profile feeding one control.
class ControlMapping : public System::Object
{
    NAKRI_CLASS(ControlMapping, System::Object)

public:
    static ControlMapping* Button(System::String* handle, ControlType target, int32_t button);
    static ControlMapping* Analog(System::String* handle, ControlType target, int32_t analog, bool invert = false,
                                  SourceRange range = SourceRange::Complete);

    // The mapped value of the raw one: cut to the range, then negated when
    // inverted. Not a number reads 0.
    float Map(float raw) const;

    static void Register(Nakri::ImageBuilder& image);

    System::String* handle = nullptr;
    ControlType target = ControlType::None;
    // A button number, or kAnalogSourceBase + the raw axis.
    int32_t source = 0;
    bool analog = false;
    bool invert = false;
    SourceRange sourceRange = SourceRange::Complete;
};

class JoystickProfile : public System::Object
{
    NAKRI_CLASS(JoystickProfile, System::Object)

public:
    System::String* get_Name() const { return name; }
    System::String* get_Meta() const { return meta; }
    float get_LowerDeadZone() const { return lowerDeadZone; }
    // Clamped to [0, 1]; not a number keeps the old value.
    void set_LowerDeadZone(float value);
    float get_UpperDeadZone() const { return upperDeadZone; }
    void set_UpperDeadZone(float value);
    float get_Sensitivity() const { return sensitivity; }

    // The name is one of the profile's joystick names (exact text).
    bool MatchesJoystick(System::String* joystickName) const;
    // One of the platforms is the host's (ignoring case).
    bool IsSupportedOnThisPlatform() const;
    // The host's platform name as profiles list it.
    static const char* HostPlatformName();

    // The controls' raw values (by control number) read from a joystick's
    // raw buttons and axes; a control fed by several mappings takes the one
    // farthest from 0. Sources the joystick lacks read 0.
    void MapRaw(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount, float* values) const;

    static void Register(Nakri::ImageBuilder& image);

    System::String* name = nullptr;
    System::String* meta = nullptr;
    Nakri::Array<System::String*>* supportedPlatforms = nullptr;
    Nakri::Array<System::String*>* joystickNames = nullptr;
    float lowerDeadZone = 0.2f;
    float upperDeadZone = 0.9f;
    float sensitivity = 1.0f;
    Nakri::Array<ControlMapping*>* buttonMappings = nullptr;
    Nakri::Array<ControlMapping*>* analogMappings = nullptr;
};
} // namespace GamepadKit

NAKRI_DECLARE_VALUE_TYPE(GamepadKit::SourceRange);
