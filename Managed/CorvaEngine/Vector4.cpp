#include "Managed/CorvaEngine/Vector4.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <type_traits>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Vector4>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Vector4>("CorvaEngine", "Vector4", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
static_assert(sizeof(Vector4) == 16 && std::is_trivially_copyable_v<Vector4>, "the layout of Vector4f");

namespace
{
constexpr float kEqualityTolerance = 9.99999944e-11f;
}

bool Vector4::op_Equality(Vector4 a, Vector4 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    const float dw = a.w - b.w;
    return dx * dx + dy * dy + dz * dz + dw * dw < kEqualityTolerance;
}

int32_t Vector4::GetHashCode() const
{
    return Nakri::ValueHashCode(x) ^ int32_t(uint32_t(Nakri::ValueHashCode(y)) << 2) ^ (Nakri::ValueHashCode(z) >> 2) ^
           (Nakri::ValueHashCode(w) >> 1);
}

void Vector4::Register(Nakri::ImageBuilder& image)
{
    image.Class<Vector4>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Method<&Vector4::op_Equality>("op_Equality")
        .Method<&Vector4::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
