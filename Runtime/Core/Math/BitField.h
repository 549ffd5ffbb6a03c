#pragma once

#include <cstdint>

// A 32-bit mask (layer masks and the like).
struct BitField
{
    uint32_t m_Bits = 0;

    constexpr BitField() = default;
    constexpr explicit BitField(uint32_t bits) : m_Bits(bits) {}

    constexpr bool operator==(const BitField& o) const { return m_Bits == o.m_Bits; }
    constexpr bool operator!=(const BitField& o) const { return m_Bits != o.m_Bits; }

    constexpr bool IsSet(int bit) const { return (m_Bits >> bit) & 1u; }
};
