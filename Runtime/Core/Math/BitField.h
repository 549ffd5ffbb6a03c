/*
 * Wraps a 32-bit mask with a bit test and a versioned Transfer that upgrades older data as it is
 * read.
 */
#pragma once

#include "Runtime/Serialization/TransferHelpers.h"

#include <cstdint>

// A 32-bit mask (layer masks and the like).
struct BitField
{
    uint32_t m_Bits = 0;

    constexpr BitField() = default;
    constexpr explicit BitField(uint32_t bits) : m_Bits(bits) {}

    constexpr bool operator==(const BitField& o) const { return m_Bits == o.m_Bits; }
    constexpr bool operator!=(const BitField& o) const { return m_Bits != o.m_Bits; }

    // The bit must be 0 to 31, since a wider shift is undefined.
    constexpr bool IsSet(int bit) const { return (m_Bits >> bit) & 1u; }

    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr uint32_t kMaskMetaFlags = kBitwiseControlMetaFlag | kHideInEditorMask;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version lets a converting reader tell old masks apart: a version 1 value of 0x21 has
        // bit 5 set and becomes 0xFFFF0021, while 0x01 stays as read.
        transfer.SetVersion(2);
        if constexpr (TransferFunction::IsConvertingReader())
        {
            // Version 1 masks kept the upper half in bit 5.
            if (transfer.Transfer(m_Bits, "m_Bits", kMaskMetaFlags) && transfer.IsVersion(1) && (m_Bits & 0x20u) != 0)
                m_Bits |= 0xFFFF0000u;
        }
        else
            transfer.Transfer(m_Bits, "m_Bits", kMaskMetaFlags);
    }
};
