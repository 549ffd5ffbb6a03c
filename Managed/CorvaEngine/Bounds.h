#pragma once

#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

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
// An axis-aligned box: centre and half size, laid out as the engine's AABB.
struct Bounds
{
    Vector3 m_Center;
    Vector3 m_Extents;

    Bounds() = default;
    Bounds(Vector3 center, Vector3 size) : m_Center(center), m_Extents(size * 0.5f) {}

    Vector3 get_center() const { return m_Center; }
    void set_center(Vector3 value) { m_Center = value; }
    Vector3 get_extents() const { return m_Extents; }
    void set_extents(Vector3 value) { m_Extents = value; }
    Vector3 get_size() const { return m_Extents * 2.0f; }
    void set_size(Vector3 value) { m_Extents = value * 0.5f; }
    Vector3 get_min() const { return m_Center - m_Extents; }
    Vector3 get_max() const { return m_Center + m_Extents; }

    void SetMinMax(Vector3 min, Vector3 max);
    void Encapsulate(Vector3 point);
    void EncapsulateBounds(Bounds bounds);

    int32_t GetHashCode() const;
    // Only a boxed Bounds, centre and extents equal component by component as
    // floats are (NaN equals NaN).
    bool Equals(System::Object* other) const;
    System::String* ToString() const;

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Bounds);
