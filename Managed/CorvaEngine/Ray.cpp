/*
 * Gives Ray its text form and describes it to the managed runtime as a value type of two vectors,
 * with private fields that scripts read through getters.
 */
#include "Managed/CorvaEngine/Ray.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Ray>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Ray>("CorvaEngine", "Ray", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
System::String* Ray::ToString() const
{
    // The array order decides the placeholders: the origin fills {0} and the direction {1}.
    const Vector3 values[] = {m_Origin, m_Direction};
    return FormatValues(u"Origin: {0}, Dir: {1}", values);
}

void Ray::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    // Unlike the fields, the getters are public, and no setters are registered.
    image.Class<Ray>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Origin", &Ray::m_Origin, Nakri::kFieldPrivate)
        .Field("m_Direction", &Ray::m_Direction, Nakri::kFieldPrivate)
        .Method<&Ray::get_origin>("get_origin")
        .Method<&Ray::get_direction>("get_direction")
        .Method<&Ray::ToString>("ToString", kMethodPublic | kMethodVirtual);
}
} // namespace CorvaEngine
