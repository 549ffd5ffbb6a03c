#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// The device and its graphics, as the engine reports them; each text is new.
class SystemInfo : public System::Object
{
    NAKRI_CLASS(SystemInfo, System::Object)

public:
    static System::String* get_operatingSystem();
    static System::String* get_processorType();
    static System::String* get_graphicsDeviceName();
    static System::String* get_graphicsDeviceVersion();
    static int32_t get_graphicsShaderLevel();
    static System::String* get_deviceModel();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
