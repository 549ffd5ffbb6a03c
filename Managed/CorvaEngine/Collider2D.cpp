#include "Managed/CorvaEngine/Collider2D.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstddef>
#include <type_traits>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::RaycastHit2D>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::RaycastHit2D>("CorvaEngine", "RaycastHit2D", 0)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Collider2D::s_Class{Nakri::DescribeClass<Collider2D>("CorvaEngine", "Collider2D")};

static_assert(offsetof(RaycastHit2D, m_Collider) == 32 && sizeof(RaycastHit2D) == 40 &&
                  std::is_trivially_copyable_v<RaycastHit2D>,
              "the native hit record's layout");

void Collider2D::Register(Nakri::ClassBuilder<Collider2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic);
}

void RaycastHit2D::Register(Nakri::ImageBuilder& image)
{
    image.Class<RaycastHit2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Centroid", &RaycastHit2D::m_Centroid, Nakri::kFieldPrivate)
        .Field("m_Point", &RaycastHit2D::m_Point, Nakri::kFieldPrivate)
        .Field("m_Normal", &RaycastHit2D::m_Normal, Nakri::kFieldPrivate)
        .Field("m_Distance", &RaycastHit2D::m_Distance, Nakri::kFieldPrivate)
        .Field("m_Fraction", &RaycastHit2D::m_Fraction, Nakri::kFieldPrivate)
        .Field("m_Collider", &RaycastHit2D::m_Collider, Nakri::kFieldPrivate)
        .Method<&RaycastHit2D::get_point>("get_point")
        .Method<&RaycastHit2D::get_normal>("get_normal")
        .Method<&RaycastHit2D::get_collider>("get_collider");
}
} // namespace CorvaEngine
