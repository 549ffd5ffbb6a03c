/*
 * Reads facts about the device and its graphics from the engine. Each getter forwards to an engine
 * function bound by its full name and returns the answer as it comes; nothing is cached here
 * between calls.
 */
#include "Managed/CorvaEngine/SystemInfo.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo SystemInfo::s_Class{Nakri::DescribeClass<SystemInfo>("CorvaEngine", "SystemInfo")};

System::String* SystemInfo::get_operatingSystem()
{
    // Each getter owns one static call object. Because it is constant-initialised, no guard is
    // needed on first use. The string is the key to the engine function, so it must match the
    // engine's spelling.
    static constinit InternalCall<System::String*()> call("CorvaEngine.SystemInfo::get_operatingSystem");
    return call();
}

System::String* SystemInfo::get_processorType()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.SystemInfo::get_processorType");
    return call();
}

System::String* SystemInfo::get_graphicsDeviceName()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.SystemInfo::get_graphicsDeviceName");
    return call();
}

System::String* SystemInfo::get_graphicsDeviceVersion()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.SystemInfo::get_graphicsDeviceVersion");
    return call();
}

int32_t SystemInfo::get_graphicsShaderLevel()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.SystemInfo::get_graphicsShaderLevel");
    return call();
}

System::String* SystemInfo::get_deviceModel()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.SystemInfo::get_deviceModel");
    return call();
}

void SystemInfo::Register(Nakri::ImageBuilder& image)
{
    // The getters are static, so no instance is needed to call them. Each name is spelled twice,
    // here and in its call string, and a rename has to reach both.
    image.Class<SystemInfo>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&SystemInfo::get_operatingSystem>("get_operatingSystem")
        .Method<&SystemInfo::get_processorType>("get_processorType")
        .Method<&SystemInfo::get_graphicsDeviceName>("get_graphicsDeviceName")
        .Method<&SystemInfo::get_graphicsDeviceVersion>("get_graphicsDeviceVersion")
        .Method<&SystemInfo::get_graphicsShaderLevel>("get_graphicsShaderLevel")
        .Method<&SystemInfo::get_deviceModel>("get_deviceModel");
}
} // namespace CorvaEngine
