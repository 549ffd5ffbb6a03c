#pragma once

#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// An origin and a direction, in the engine's Ray layout; the direction is
// kept as given, not normalised.
struct Ray
{
    Vector3 m_Origin;
    Vector3 m_Direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3& origin, const Vector3& direction) : m_Origin(origin), m_Direction(direction) {}

    Vector3 get_origin() const { return m_Origin; }
    Vector3 get_direction() const { return m_Direction; }
    System::String* ToString() const;

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(Ray) == 24, "two vectors");
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Ray);
