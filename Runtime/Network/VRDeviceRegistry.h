#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

// The VR devices that native plug-ins describe, kept when the build enables
// them (the build settings' enabledVRDevices, compared lower-cased).

// A plug-in's description of one device: a fixed record that starts with the
// device name as a NUL-terminated text. Copied whole; only the name is read.
constexpr size_t kVRDeviceDescriptorSize = 832;
struct VRDeviceDescriptor
{
    char bytes[kVRDeviceDescriptorSize];
    const char* GetName() const { return bytes; }
};

extern "C"
{
    // The table published in the plug-in interface registry.
    struct ICorvaVRDevices
    {
        void (*RegisterDevice)(const VRDeviceDescriptor* descriptor);
        void (*DevicesChanged)();
    };
}
constexpr uint64_t kCorvaVRDevicesInterfaceHigh = 0x3C1FEEFF22F14E65ull;
constexpr uint64_t kCorvaVRDevicesInterfaceLow = 0x80CCBA4F19682DF3ull;

// Keeps a copy of an enabled device's descriptor at the end of the list,
// replacing one of the same name; a descriptor without a NUL in its record
// is refused with an error. Outside the runtime's lifetime nothing is kept.
void RegisterVRDevice(const VRDeviceDescriptor* descriptor);
// Tells the VR module, when there is one.
void NotifyVRDevicesChanged();
// The first device of the name (compared lower-cased), or the list's end.
const VRDeviceDescriptor* FindVRDevice(const char* name);
// The devices in registration order; null outside the runtime's lifetime.
const dynamic_array<VRDeviceDescriptor>* GetVRDevices();
