/*
 * Resizes a bit array by building a new word block, carrying the old bits over and filling the
 * added ones. The unused bits of the last word are cleared last, which keeps the rule that Test
 * and GetWords rely on.
 */
#include "Runtime/Core/Containers/DynamicBitset.h"

#include <cstring>

DynamicBitset::~DynamicBitset()
{
    if (m_Words != nullptr)
        FreeWithLabel(m_Words, m_Label);
}

void DynamicBitset::Resize(uint64_t bitCount, bool value)
{
    // An unchanged count returns here, so value has no effect on existing bits.
    if (bitCount == m_BitCount)
        return;
    if (bitCount == 0)
    {
        if (m_Words != nullptr)
            FreeWithLabel(m_Words, m_Label);
        m_Words = nullptr;
        m_BitCount = 0;
        m_WordCount = 0;
        return;
    }

    uint64_t wordCount = (bitCount + 31) / 32;
    uint32_t* words = static_cast<uint32_t*>(AllocateWithLabel(wordCount * 4, 4, m_Label, 0, "", 0));
    if (bitCount < m_BitCount)
        std::memcpy(words, m_Words, wordCount * 4);
    else
    {
        if (m_WordCount != 0)
            std::memcpy(words, m_Words, m_WordCount * 4);
        std::memset(words + m_WordCount, value ? 0xFF : 0, (wordCount - m_WordCount) * 4);
        // The old last word may be partly used, and its upper bits become real bits now. Growing
        // 40 bits to 100 with true sets words 2 and 3 whole and ORs 0xFFFFFF00 into word 1.
        uint32_t usedInLastOld = static_cast<uint32_t>(m_BitCount % 32);
        if (usedInLastOld != 0)
        {
            uint32_t above = ~0u << usedInLastOld;
            if (value)
                words[m_WordCount - 1] |= above;
            else
                words[m_WordCount - 1] &= ~above;
        }
    }
    if (m_Words != nullptr)
        FreeWithLabel(m_Words, m_Label);
    m_Words = words;
    m_BitCount = bitCount;
    m_WordCount = wordCount;

    uint32_t usedInLast = static_cast<uint32_t>(bitCount % 32);
    // Skipped for a full last word, where this mask would clear all 32 bits.
    if (usedInLast != 0)
        m_Words[wordCount - 1] &= ~(~0u << usedInLast);
}
