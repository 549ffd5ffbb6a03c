#pragma once

// The gamepad kit: the attached devices, the active device (the one used
// last; the null device when none is attached) and the device events. Its
// update runs once per frame in the player loop's initialization group,
// after the input phase and before any script, so that the controls'
// went-down and went-up tests hold for the whole frame; the events are
// raised from it, on the main thread.

#include "Game/GamepadKit/GamepadDevice.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <vector>

namespace gamepadkit
{
struct HostGamepad;
}

namespace GamepadKit
{
class JoystickProfile;

// The player loop slot of the kit's update (initialization group, after
// the input phase in slot 26).
inline constexpr int32_t kPlayerLoopSlotGamepadKit = 27;

class GamepadDeviceHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(GamepadDeviceHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, GamepadDevice* device);
    static GamepadDeviceHandler* New(System::Object* target, Function function);
    void Invoke(GamepadDevice* device) const;
};

class GamepadManager : public System::Object
{
    NAKRI_CLASS(GamepadManager, System::Object)

public:
    using DeviceList = System::Collections::Generic::List<GamepadDevice*>;
    // Makes one of the game's profiles (filled as its constructor fills it).
    using ProfileFactory = JoystickProfile* (*)();

    static GamepadDevice* get_ActiveDevice();
    // The attached devices in the order they came.
    static DeviceList* get_Devices();
    // Kit updates run so far.
    static int32_t get_UpdateCount() { return s_UpdateCount; }

    // Handlers run in the order added; adding and removing swap the field
    // atomically.
    static void add_OnDeviceAttached(GamepadDeviceHandler* handler);
    static void remove_OnDeviceAttached(GamepadDeviceHandler* handler);
    static void add_OnDeviceDetached(GamepadDeviceHandler* handler);
    static void remove_OnDeviceDetached(GamepadDeviceHandler* handler);
    static void add_OnActiveDeviceChanged(GamepadDeviceHandler* handler);
    static void remove_OnActiveDeviceChanged(GamepadDeviceHandler* handler);

    // A profile the kit tries on raw joysticks, in the order added (the
    // same factory twice counts once). Made at the first update.
    static void AddProfile(ProfileFactory factory);
    // The profiles made from the factories that support this platform.
    using ProfileList = std::vector<JoystickProfile*, Nakri::GCAllocator<JoystickProfile*>>;
    static const ProfileList& Profiles();

    // The kit's update over the host's devices.
    static void Update();
    // The same over a given list of host devices (what Update reads from
    // the host): devices gone are detached, new ones attached, every one's
    // controls committed, then the events raised.
    static void Apply(const std::vector<gamepadkit::HostGamepad>& host);

    static void Register(Nakri::ImageBuilder& image);

private:
    static inline int32_t s_UpdateCount = 0;
};

// The classes of the kit for the scripts' image.
void RegisterGamepadKitClasses(Nakri::ImageBuilder& image);
} // namespace GamepadKit
