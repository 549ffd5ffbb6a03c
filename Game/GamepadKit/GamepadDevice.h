#pragma once

// A device of the gamepad kit: its controls by the kit's numbers, its two
// sticks, its D-pad and the direction control, all computed once per kit
// update. The null device stands in when nothing is attached: its controls
// read 0.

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
class JoystickProfile;

class GamepadDevice : public System::Object
{
    NAKRI_CLASS(GamepadDevice, System::Object)

public:
    static GamepadDevice* New(System::String* name, System::String* meta, JoystickProfile* profile, int32_t hostID,
                              float lowerDeadZone, float upperDeadZone);
    static GamepadDevice* Null();

    System::String* get_Name() const { return name; }
    System::String* get_Meta() const { return meta; }
    JoystickProfile* get_Profile() const { return profile; }
    bool get_IsAttached() const { return attached; }
    bool get_IsNull() const { return this == Null(); }
    // The host's device number; -1 for the null device.
    int32_t get_HostID() const { return hostID; }

    // The control of that number; the null control for a number outside
    // the kit's.
    GamepadControl* GetControl(ControlType type) const;
    TwoAxisControl* get_LeftStick() const { return leftStick; }
    TwoAxisControl* get_RightStick() const { return rightStick; }
    TwoAxisControl* get_DPad() const { return dpad; }
    // The D-pad while it is pushed, else the left stick.
    TwoAxisControl* get_Direction() const { return direction; }
    GamepadControl* get_Action1() const { return GetControl(ControlType::Action1); }
    GamepadControl* get_Action2() const { return GetControl(ControlType::Action2); }
    GamepadControl* get_Action3() const { return GetControl(ControlType::Action3); }
    GamepadControl* get_Action4() const { return GetControl(ControlType::Action4); }
    // The first button (by control number, sticks' axes left out) that is
    // pressed, else the null control.
    GamepadControl* get_AnyButton() const;
    bool get_CommandIsPressed() const;
    bool get_CommandWasPressed() const;

    // The kit's update: the controls' new raw values by control number
    // (sticks up-positive), through the device's dead zones. True when a
    // control went down: the device was used.
    bool Commit(const float* raw);
    // Gone from the host: not attached, every control 0 with no edge.
    void Detach();

    static void Register(Nakri::ImageBuilder& image);

    System::String* name = nullptr;
    System::String* meta = nullptr;
    JoystickProfile* profile = nullptr;
    bool attached = false;
    int32_t hostID = -1;
    float lowerDeadZone = 0.2f;
    float upperDeadZone = 0.9f;
    Nakri::Array<GamepadControl*>* controls = nullptr;
    TwoAxisControl* leftStick = nullptr;
    TwoAxisControl* rightStick = nullptr;
    TwoAxisControl* dpad = nullptr;
    TwoAxisControl* direction = nullptr;
};
} // namespace GamepadKit
