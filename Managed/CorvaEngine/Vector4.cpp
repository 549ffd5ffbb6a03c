/*
 * Connects the four-float vector to the runtime: its class data, its boxed equality, its text form
 * and the list of members visible to scripts. The arithmetic is inline in the header, and the
 * checks below tie the field layout to the engine's type.
 */
#include "Managed/CorvaEngine/Vector4.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstddef>

// Constant initialisation makes this usable from any other static initialiser.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Vector4>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Vector4>("CorvaEngine", "Vector4", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Vectors cross to the engine by address.
static_assert(sizeof(Vector4) == sizeof(Vector4f));
// Checks each field's place, since a swapped pair would leave the size unchanged.
static_assert(offsetof(Vector4, x) == offsetof(Vector4f, x) && offsetof(Vector4, y) == offsetof(Vector4f, y) &&
              offsetof(Vector4, z) == offsetof(Vector4f, z) && offsetof(Vector4, w) == offsetof(Vector4f, w));

bool Vector4::Equals(const System::Object* other) const
{
    const Vector4* value = ValueRules::BoxedValue<Vector4>(other);
    // The null test must come first, because the unboxed pointer is dereferenced right after it.
    return value != nullptr && ComponentsEqual(*value);
}

System::String* Vector4::ToString() const
{
    // Position in this array selects the placeholder, so w is last as {3}.
    const float values[] = {x, y, z, w};
    return FormatValues(u"({0:F1}, {1:F1}, {2:F1}, {3:F1})", values);
}

void Vector4::Register(Nakri::ImageBuilder& image)
{
    image.Class<Vector4>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Method<&Vector4::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector4::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector4::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
