/*
 * Packs bits into 32-bit words taken under a memory label. Resize alone changes the size, while
 * Test and Set address a bit directly and check no bounds, so i must be below GetBitCount().
 */
#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

// Bit i is bit (i mod 32) of word i / 32. Bits at or past the bit count are
// always clear.
class DynamicBitset
{
public:
    explicit DynamicBitset(MemLabel label = kMemDefault)
        : m_Label(label), m_Words(nullptr), m_BitCount(0), m_WordCount(0)
    {
    }
    // The object owns m_Words through a raw pointer, so a member-wise copy would free it twice.
    DynamicBitset(const DynamicBitset&) = delete;
    DynamicBitset& operator=(const DynamicBitset&) = delete;
    ~DynamicBitset();

    void Resize(uint64_t bitCount, bool value = false);

    bool Test(uint64_t i) const { return (m_Words[i / 32] >> (i % 32)) & 1u; }
    void Set(uint64_t i, bool value = true)
    {
        uint32_t mask = 1u << (i % 32);
        if (value)
            m_Words[i / 32] |= mask;
        else
            m_Words[i / 32] &= ~mask;
    }
    uint64_t GetBitCount() const { return m_BitCount; }
    uint64_t GetWordCount() const { return m_WordCount; }
    // Whole words can be compared or counted without masking the last one. The pointer lasts until
    // the next Resize that changes the count.
    const uint32_t* GetWords() const { return m_Words; }

private:
    MemLabel m_Label;
    uint32_t* m_Words;
    uint64_t m_BitCount;
    uint64_t m_WordCount;
};
