#include "Managed/CorvaEngine/iOSDevice.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine::iOS
{
constinit Nakri::ClassInfo Device::s_Class{Nakri::DescribeClass<Device>("CorvaEngine.iOS", "Device")};

int32_t Device::get_generation()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.iOS.Device::get_generation");
    return call();
}

void Device::Register(Nakri::ImageBuilder& image)
{
    image.Class<Device>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Device::get_generation>("get_generation");
}
} // namespace CorvaEngine::iOS
