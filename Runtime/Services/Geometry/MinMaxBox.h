/*
 * Keeps an axis-aligned box as a minimum and a maximum corner, stored exactly as given, without
 * ordering them.
 */
#pragma once

#include "Runtime/Core/Math/Vector3f.h"

// A box as its two corners.
struct MinMaxBox
{
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxBox() = default;
    constexpr MinMaxBox(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}

    constexpr bool operator==(const MinMaxBox& o) const { return m_Min == o.m_Min && m_Max == o.m_Max; }
};
