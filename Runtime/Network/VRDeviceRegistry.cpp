/*
 * Keeps the descriptors of enabled VR devices in one list that lives from runtime initialization
 * to cleanup. Plug-ins reach it through a published function table whose entries forward to the
 * same functions the engine can call directly. Registering changes only the list; telling the VR
 * module about it takes a separate call.
 */
#include "Runtime/Network/VRDeviceRegistry.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PluginInterface.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstring>

namespace
{
typedef dynamic_array<VRDeviceDescriptor> DeviceList;
// Null outside the runtime's lifetime; registering and finding test for that first.
constinit DeviceList* s_Devices = nullptr;

void RegisterDeviceEntry(const VRDeviceDescriptor* descriptor)
{
    RegisterVRDevice(descriptor);
}

// The table stays with the plug-ins after the registry is gone: then it does nothing.
void DevicesChangedEntry()
{
    if (s_Devices != nullptr)
        NotifyVRDevicesChanged();
}

constinit ICorvaVRDevices s_Table = {&RegisterDeviceEntry, &DevicesChangedEntry};

void CreateRegistry(void*)
{
    if (s_Devices == nullptr)
        s_Devices = CORVA_NEW(DeviceList, kMemVR)(kMemVR);
    // The table is static, so the pointer handed out stays valid after the list is deleted.
    GetPluginInterfaceRegistry()->RegisterInterfaceSplit(kCorvaVRDevicesInterfaceHigh, kCorvaVRDevicesInterfaceLow,
                                                         &s_Table);
}

void DestroyRegistry(void*)
{
    CORVA_DELETE(s_Devices, kMemVR);
    // Late calls from plug-ins recognize by the null that the registry is gone.
    s_Devices = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegistryLifetime(&CreateRegistry, &DestroyRegistry);

bool IsEnabled(const char* name)
{
    // Without build settings no device counts as enabled.
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return false;
    for (const core::string& enabled : settings->enabledVRDevices)
        if (StrICmp(enabled.c_str(), name) == 0)
            return true;
    return false;
}
} // namespace

void RegisterVRDevice(const VRDeviceDescriptor* descriptor)
{
    if (s_Devices == nullptr)
        return;
    if (descriptor == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "A VR device was registered without a descriptor");
    // The name is read as text only when it ends inside the record.
    if (std::memchr(descriptor->bytes, 0, kVRDeviceDescriptorSize) == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "A VR device descriptor was refused: its name does not end in the record");
    if (!IsEnabled(descriptor->GetName()))
        return;
    const VRDeviceDescriptor* existing = FindVRDevice(descriptor->GetName());
    // The list exists here, so a miss is its end and not null. The const pointer is turned into an
    // index to erase through a mutable iterator. With A, B, C listed, registering A again gives B,
    // C, A.
    if (existing != s_Devices->end())
        s_Devices->erase(s_Devices->begin() + (existing - s_Devices->begin()));
    s_Devices->push_back(*descriptor);
}

void NotifyVRDevicesChanged()
{
    if (IVRModule* module = GetVRModuleInterface())
        module->DevicesChanged();
}

const VRDeviceDescriptor* FindVRDevice(const char* name)
{
    if (s_Devices == nullptr)
        return nullptr;
    for (const VRDeviceDescriptor& device : *s_Devices)
        if (StrICmp(device.GetName(), name) == 0)
            return &device;
    // Callers must tell two misses apart: the end when the name is not listed, null when there is
    // no list. A found pointer should not be kept across a registration, which can shift or move
    // the entries.
    return s_Devices->end();
}

const dynamic_array<VRDeviceDescriptor>* GetVRDevices()
{
    return s_Devices;
}
