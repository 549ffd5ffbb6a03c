#pragma once

#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// A start point and a direction, laid out as the engine's Ray.
struct Ray
{
    Vector3 m_Origin;
    Vector3 m_Direction;

    Vector3 get_origin() const { return m_Origin; }
    void set_origin(Vector3 value) { m_Origin = value; }
    Vector3 get_direction() const { return m_Direction; }
    void set_direction(Vector3 value) { m_Direction = value; }

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Ray);
