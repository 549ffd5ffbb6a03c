#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// A handle known by the address of its native object, zero when it has
// none. Two handles are equal when their addresses are; none of the
// members raises.
class TrackedReference : public System::Object
{
    NAKRI_CLASS(TrackedReference, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    static bool op_Equality(TrackedReference* x, TrackedReference* y);
    static bool op_Inequality(TrackedReference* x, TrackedReference* y) { return !op_Equality(x, y); }
    // Another kind of object compares as null.
    bool Equals(System::Object* other);
    // The address narrowed to 32 bits.
    int32_t GetHashCode() { return static_cast<int32_t>(reinterpret_cast<intptr_t>(m_Ptr.value)); }

    System::IntPtr m_Ptr = {};
};
} // namespace CorvaEngine
