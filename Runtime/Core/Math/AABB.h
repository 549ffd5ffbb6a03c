/*
 * Stores a box by its centre and half size and works out the corners on request, so there is no
 * second copy of the bounds to keep in step.
 */
#pragma once

#include "Runtime/Core/Math/Vector3f.h"

// An axis-aligned box as centre and half size.
struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    constexpr bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }
    constexpr bool operator!=(const AABB& o) const { return !(*this == o); }

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    // The extent reaches from the centre to a face, not across the box: centre (1, 0, 0) with
    // extent (2, 1, 1) spans (-1, -1, -1) to (3, 1, 1).
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }

    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};
