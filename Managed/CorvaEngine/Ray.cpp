#include "Managed/CorvaEngine/Ray.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstddef>
#include <type_traits>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Ray>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Ray>("CorvaEngine", "Ray", 0)};

namespace CorvaEngine
{
static_assert(offsetof(Ray, m_Direction) == 12 && sizeof(Ray) == 24 && std::is_trivially_copyable_v<Ray>,
              "the engine's ray layout");

void Ray::Register(Nakri::ImageBuilder& image)
{
    image.Class<Ray>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Origin", &Ray::m_Origin, Nakri::kFieldPrivate)
        .Field("m_Direction", &Ray::m_Direction, Nakri::kFieldPrivate)
        .Method<&Ray::get_origin>("get_origin")
        .Method<&Ray::set_origin>("set_origin")
        .Method<&Ray::get_direction>("get_direction")
        .Method<&Ray::set_direction>("set_direction");
}
} // namespace CorvaEngine
