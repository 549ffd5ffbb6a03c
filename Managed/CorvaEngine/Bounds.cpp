/*
 * Implements the box operations that need more than a line, on a box stored as centre and half
 * size. Growing goes through the corners: Encapsulate widens the minimum and maximum, and
 * SetMinMax turns them back into the stored form. Equality, hash and text read the two stored
 * vectors directly.
 */
#include "Managed/CorvaEngine/Bounds.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <type_traits>

// Reference-free, as the struct holds only floats and no object pointers.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Bounds>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Bounds>("CorvaEngine", "Bounds", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Six floats of four bytes each; an added field stops the build here.
static_assert(sizeof(Bounds) == 24 && std::is_trivially_copyable_v<Bounds>, "centre and extents, as AABB");

void Bounds::SetMinMax(Vector3 min, Vector3 max)
{
    // The extents come first because the centre is built from them. With 2 and 6 on one axis they
    // are 2 and the centre is 4. The corners are not sorted, so a min above max gives negative
    // extents.
    m_Extents = (max - min) * 0.5f;
    m_Center = min + m_Extents;
}

void Bounds::Encapsulate(Vector3 point)
{
    // On one axis, centre 0 with extents 1 and a point at 3 gives -1 to 3, stored as centre 1 and
    // extents 2.
    SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point));
}

void Bounds::EncapsulateBounds(Bounds bounds)
{
    // Two opposite corners are enough to cover a box. The argument is a copy, so growing the first
    // time cannot shift the second corner, even when a box is given itself.
    Encapsulate(bounds.m_Center - bounds.m_Extents);
    Encapsulate(bounds.m_Center + bounds.m_Extents);
}

int32_t Bounds::GetHashCode() const
{
    // The shift keeps a swapped centre and extents from cancelling into the same hash by symmetry;
    // it is done unsigned so that high bits simply drop off.
    return m_Center.GetHashCode() ^ int32_t(uint32_t(m_Extents.GetHashCode()) << 2);
}

bool Bounds::Equals(System::Object* other) const
{
    // The exact class is checked first because the cast below does no checking of its own.
    if (other == nullptr || other->GetClass() != &Nakri::ValueTypeClass<Bounds>::s_Class)
        return false;
    const Bounds& bounds = static_cast<Nakri::Box<Bounds>*>(other)->GetValue();
    return m_Center.ComponentsEqual(bounds.m_Center) && m_Extents.ComponentsEqual(bounds.m_Extents);
}

System::String* Bounds::ToString() const
{
    const float values[] = {m_Center.x, m_Center.y, m_Center.z, m_Extents.x, m_Extents.y, m_Extents.z};
    return FormatValues(u"Center: ({0:F1}, {1:F1}, {2:F1}), Extents: ({3:F1}, {4:F1}, {5:F1})", values);
}

void Bounds::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    // EncapsulateBounds is published as a second "Encapsulate"; its separate C++ name spares the
    // overload cast here.
    image.Class<Bounds>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Center", &Bounds::m_Center, Nakri::kFieldPrivate)
        .Field("m_Extents", &Bounds::m_Extents, Nakri::kFieldPrivate)
        .Method<&Bounds::get_center>("get_center")
        .Method<&Bounds::set_center>("set_center")
        .Method<&Bounds::get_extents>("get_extents")
        .Method<&Bounds::set_extents>("set_extents")
        .Method<&Bounds::get_size>("get_size")
        .Method<&Bounds::set_size>("set_size")
        .Method<&Bounds::get_min>("get_min")
        .Method<&Bounds::get_max>("get_max")
        .Method<&Bounds::SetMinMax>("SetMinMax")
        .Method<&Bounds::Encapsulate>("Encapsulate")
        .Method<&Bounds::EncapsulateBounds>("Encapsulate")
        .Method<&Bounds::GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual)
        .Method<&Bounds::Equals>("Equals", kMethodPublic | kMethodVirtual)
        .Method<&Bounds::ToString>("ToString", kMethodPublic | kMethodVirtual);
}
} // namespace CorvaEngine
