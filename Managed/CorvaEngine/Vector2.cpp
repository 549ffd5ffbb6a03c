/*
 * Holds the parts of Vector2 that need the managed runtime: its class record, the boxed
 * comparison, the text form and the registration of its fields and methods. The arithmetic stays
 * inline in the header.
 */
#include "Managed/CorvaEngine/Vector2.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstddef>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Vector2>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Vector2>("CorvaEngine", "Vector2", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Vectors cross to the engine by address.
static_assert(sizeof(Vector2) == sizeof(Vector2f));
// Equal size and offsets let the engine read the same memory as a Vector2f; reordering the fields
// stops the build here.
static_assert(offsetof(Vector2, x) == offsetof(Vector2f, x) && offsetof(Vector2, y) == offsetof(Vector2f, y));

bool Vector2::Equals(const System::Object* other) const
{
    // A null argument or a box of another type gives null, so the answer is false.
    const Vector2* value = ValueRules::BoxedValue<Vector2>(other);
    return value != nullptr && ComponentsEqual(*value);
}

System::String* Vector2::ToString() const
{
    // The array order fills {0} and {1}: (1, 2.5) prints as "(1.0, 2.5)".
    const float values[] = {x, y};
    return FormatValues(u"({0:F1}, {1:F1})", values);
}

void Vector2::Register(Nakri::ImageBuilder& image)
{
    image.Class<Vector2>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Method<&Vector2::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector2::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector2::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
