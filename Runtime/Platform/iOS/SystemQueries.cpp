/*
 * Answers questions about the operating system, processor, memory, language and advertising
 * record, mostly by forwarding to the device-information functions. The memory size and the system
 * version number are worked out once and kept in function-local statics. Graphics memory is not
 * measured but derived from the physical memory.
 */
#include "Runtime/Platform/iOS/SystemQueries.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/sysinfo.h>

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;

int32_t QueryPhysicalMemoryMB()
{
    struct sysinfo info;
    if (sysinfo(&info) == 0 && info.totalram > 0)
    {
        // totalram counts units of mem_unit bytes, and a unit of 0 is taken as 1. The product is
        // formed in 64 bits: 1048576 units of 4096 bytes give 4096 MiB.
        const uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
        return int32_t(uint64_t(info.totalram) * unit / kMiB);
    }
    std::ifstream file("/proc/meminfo");
    if (!file)
        return 0;
    std::stringstream text;
    text << file.rdbuf();
    return PhysicalMemoryFromMeminfo(text.str().c_str());
}
} // namespace

core::string GetOperatingSystemString()
{
    char text[512];
    std::snprintf(text, sizeof(text), "%s %s", CorvaGetSystemName(), CorvaGetSystemVersion());
    return core::string(text, kMemString);
}

int32_t ParseOperatingSystemVersion(const char* version)
{
    // sscanf leaves the parts it cannot read untouched, so the zeros stand in for them: "17.4"
    // gives 170400 and a null text gives 0.
    int major = 0, minor = 0, patch = 0;
    if (version != nullptr)
        std::sscanf(version, "%d.%d.%d\n", &major, &minor, &patch);
    return int32_t(major * 10000 + minor * 100 + patch);
}

int32_t GetOperatingSystemVersionNumber()
{
    static const int32_t number = ParseOperatingSystemVersion(CorvaGetSystemVersion());
    return number;
}

const char* GetProcessorTypeString()
{
    const char* machine = CorvaGetDeviceModel();
    return machine != nullptr && machine[0] != '\0' ? machine : "UNKNOWN";
}

int32_t GetProcessorFrequencyMHz()
{
    return 0;
}

int32_t PhysicalMemoryFromMeminfo(const char* text)
{
    static const char* const kFields[] = {"MemFree:", "Active:", "Inactive:", "Mlocked:"};
    if (text == nullptr)
        return 0;
    uint64_t kib = 0;
    bool found = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        for (const char* field : kFields)
        {
            const size_t length = std::strlen(field);
            unsigned long long value = 0;
            // The name must start the line and include its colon, so "Active(anon):" does not
            // count as "Active:", nor does "Inactive:".
            if (line.compare(0, length, field) == 0 && std::sscanf(line.c_str() + length, "%llu", &value) == 1)
            {
                kib += value;
                found = true;
            }
        }
    }
    return found ? int32_t(kib * 1024 / kMiB) : 0;
}

int32_t GetPhysicalMemoryMB()
{
    static const int32_t megabytes = QueryPhysicalMemoryMB();
    return megabytes;
}

int32_t GraphicsMemoryForPhysicalMemory(int32_t physicalMB)
{
    // This also protects the loop: a negative size cast to unsigned would be larger than any power
    // of two, and the loop would never end.
    if (physicalMB <= 0)
        return 0;
    uint64_t power = 1;
    // The first power not below the size is taken: 3000 goes up to 4096 and answers 1024, while
    // 2048 stays and answers 512.
    while (power < uint64_t(physicalMB))
        power <<= 1;
    return int32_t(power / 4);
}

int32_t GetGraphicsMemoryMB()
{
    return GraphicsMemoryForPhysicalMemory(GetPhysicalMemoryMB());
}

int32_t GetSystemLanguage()
{
    return CorvaGetSystemLanguage();
}

bool IsIPhoneModel()
{
    return CorvaIsIPhone();
}

bool IsAlwaysSupported()
{
    return true;
}

bool GetAdvertisingInfo(AdvertisingInfo& info)
{
    const char* identifier = CorvaGetAdvertisingIdentifier();
    // A null identifier becomes the empty text, so the string is never built from a null pointer.
    info.identifier = core::string(identifier != nullptr ? identifier : "", kMemString);
    info.trackingEnabled = CorvaIsAdvertisingTrackingEnabled();
    return true;
}
