#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine::iOS
{
// The device the game runs on, as the shell identifies it.
class Device : public System::Object
{
    NAKRI_CLASS(Device, System::Object)

public:
    // The generation number of the hardware model; 0 for a model the
    // generation table does not know (every desktop host).
    static int32_t get_generation();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine::iOS
