#include "Managed/CorvaEngine/Quaternion.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Math/Quaternionf.h"

#include <cstddef>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Quaternion>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Quaternion>("CorvaEngine", "Quaternion", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Rotations cross to the engine by address.
static_assert(sizeof(Quaternion) == sizeof(Quaternionf));
static_assert(offsetof(Quaternion, x) == offsetof(Quaternionf, x) &&
              offsetof(Quaternion, y) == offsetof(Quaternionf, y) &&
              offsetof(Quaternion, z) == offsetof(Quaternionf, z) &&
              offsetof(Quaternion, w) == offsetof(Quaternionf, w));

bool Quaternion::Equals(const System::Object* other) const
{
    const Quaternion* q = ValueRules::BoxedValue<Quaternion>(other);
    return q != nullptr && ValueRules::FieldEquals(x, q->x) && ValueRules::FieldEquals(y, q->y) &&
           ValueRules::FieldEquals(z, q->z) && ValueRules::FieldEquals(w, q->w);
}

System::String* Quaternion::ToString() const
{
    const float values[] = {x, y, z, w};
    return FormatValues(u"({0:F1}, {1:F1}, {2:F1}, {3:F1})", values);
}

void Quaternion::Register(Nakri::ImageBuilder& image)
{
    image.Class<Quaternion>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Method<&Quaternion::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Quaternion::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Quaternion::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
