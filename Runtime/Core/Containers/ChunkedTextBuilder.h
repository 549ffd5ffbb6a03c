#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Text built from many small appends without moving what is already written:
// full chunks stay where they are and a new one is taken.
class ChunkedTextBuilder
{
public:
    explicit ChunkedTextBuilder(MemLabel label = kMemString, size_t chunkSize = 4096);
    ChunkedTextBuilder(const ChunkedTextBuilder&) = delete;
    ChunkedTextBuilder& operator=(const ChunkedTextBuilder&) = delete;
    ~ChunkedTextBuilder();

    void Append(const char* bytes, size_t length)
    {
        // Most pieces fit in the current chunk.
        if (length <= m_ChunkSize - m_LastChunkUsed && !m_Chunks.empty())
        {
            std::memcpy(m_Chunks.back() + m_LastChunkUsed, bytes, length);
            m_LastChunkUsed += length;
            m_Length += length;
            return;
        }
        AppendAcrossChunks(bytes, length);
    }
    void Append(const char* text);
    void Append(char c)
    {
        if (m_LastChunkUsed < m_ChunkSize && !m_Chunks.empty())
        {
            m_Chunks.back()[m_LastChunkUsed++] = c;
            ++m_Length;
            return;
        }
        AppendAcrossChunks(&c, 1);
    }
    void AppendDecimal(int32_t value);
    void AppendDecimal(uint32_t value);

    size_t GetLength() const { return m_Length; }
    core::string ToString() const;
    // Replaces out's text with the built one; out keeps its label.
    void CopyTo(core::string& out) const;

private:
    void AppendAcrossChunks(const char* bytes, size_t length);

    dynamic_array<char*> m_Chunks;
    size_t m_ChunkSize;
    size_t m_LastChunkUsed;
    size_t m_Length;
    MemLabel m_Label;
};
