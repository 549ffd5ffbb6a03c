#include "Managed/CorvaEngine/Vector3.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <type_traits>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Vector3>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Vector3>("CorvaEngine", "Vector3", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
static_assert(sizeof(Vector3) == 12 && std::is_trivially_copyable_v<Vector3>, "the layout of Vector3f");

namespace
{
float MinOf(float a, float b)
{
    return a < b ? a : b;
}
float MaxOf(float a, float b)
{
    return a > b ? a : b;
}
} // namespace

Vector3 Vector3::Min(Vector3 a, Vector3 b)
{
    return Vector3(MinOf(a.x, b.x), MinOf(a.y, b.y), MinOf(a.z, b.z));
}

Vector3 Vector3::Max(Vector3 a, Vector3 b)
{
    return Vector3(MaxOf(a.x, b.x), MaxOf(a.y, b.y), MaxOf(a.z, b.z));
}

int32_t Vector3::GetHashCode() const
{
    return Nakri::ValueHashCode(x) ^ int32_t(uint32_t(Nakri::ValueHashCode(y)) << 2) ^ (Nakri::ValueHashCode(z) >> 2);
}

bool Vector3::ComponentsEqual(const Vector3& other) const
{
    return Nakri::ValueEquals(x, other.x) && Nakri::ValueEquals(y, other.y) && Nakri::ValueEquals(z, other.z);
}

bool Vector3::Equals(System::Object* other) const
{
    if (other == nullptr || other->GetClass() != &Nakri::ValueTypeClass<Vector3>::s_Class)
        return false;
    return ComponentsEqual(static_cast<Nakri::Box<Vector3>*>(other)->GetValue());
}

void Vector3::Register(Nakri::ImageBuilder& image)
{
    image.Class<Vector3>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Method<&Vector3::Min>("Min")
        .Method<&Vector3::Max>("Max")
        .Method<&Vector3::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector3::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
