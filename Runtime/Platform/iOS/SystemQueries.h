#pragma once

// The system's answers that the scripting API, analytics and the graphics
// devices ask for: the operating system, the processor, the memory, the
// language and the advertising record.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// "<system name> <system version>", as the host's uname gives them.
core::string GetOperatingSystemString();
// major * 10000 + minor * 100 + patch of the system version, parsed once;
// missing parts count as 0.
int32_t GetOperatingSystemVersionNumber();
int32_t ParseOperatingSystemVersion(const char* version);
// The machine's architecture name, or "UNKNOWN".
const char* GetProcessorTypeString();
int32_t GetProcessorFrequencyMHz();
// The kernel's total memory in MiB (sysinfo, else /proc/meminfo); 0 when
// neither answers. Computed once.
int32_t GetPhysicalMemoryMB();
// The MiB of /proc/meminfo's free, active, inactive and locked memory; 0
// when the text names none of them.
int32_t PhysicalMemoryFromMeminfo(const char* text);
// The physical memory rounded up to a power of two, a quarter of it.
int32_t GetGraphicsMemoryMB();
int32_t GraphicsMemoryForPhysicalMemory(int32_t physicalMB);
// The scripting API's number of the user's language; 42 when unknown.
int32_t GetSystemLanguage();
// Whether the device model begins with "iPhone".
bool IsIPhoneModel();
// The last of the analytics capability bits.
bool IsAlwaysSupported();

struct AdvertisingInfo
{
    core::string identifier;
    bool trackingEnabled = false;
};
// The advertising identifier ("" when there is none) and tracking flag.
bool GetAdvertisingInfo(AdvertisingInfo& info);
