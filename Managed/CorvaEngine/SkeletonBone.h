#pragma once

#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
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
// One bone of an avatar's skeleton, as the animation module reads it.
struct SkeletonBone
{
    System::String* name = nullptr;
    System::String* parentName = nullptr;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;

    // Always 0; writes are ignored.
    int32_t get_transformModified() const { return 0; }
    void set_transformModified(int32_t) {}

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SkeletonBone);
