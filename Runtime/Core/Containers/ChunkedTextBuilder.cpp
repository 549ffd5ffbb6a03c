#include "Runtime/Core/Containers/ChunkedTextBuilder.h"

#include <cstdio>
#include <cstring>

ChunkedTextBuilder::ChunkedTextBuilder(MemLabel label, size_t chunkSize)
    : m_Chunks(label), m_ChunkSize(chunkSize == 0 ? 1 : chunkSize), m_LastChunkUsed(0), m_Length(0), m_Label(label)
{
}

ChunkedTextBuilder::~ChunkedTextBuilder()
{
    for (char* chunk : m_Chunks)
        FreeWithLabel(chunk, m_Label);
}

void ChunkedTextBuilder::AppendAcrossChunks(const char* bytes, size_t length)
{
    if (m_Chunks.capacity() == 0)
        m_Chunks.reserve(16);
    while (length != 0)
    {
        if (m_Chunks.empty() || m_LastChunkUsed == m_ChunkSize)
        {
            m_Chunks.push_back(static_cast<char*>(CORVA_MALLOC(m_Label, m_ChunkSize)));
            m_LastChunkUsed = 0;
        }
        size_t room = m_ChunkSize - m_LastChunkUsed;
        size_t n = length < room ? length : room;
        std::memcpy(m_Chunks.back() + m_LastChunkUsed, bytes, n);
        m_LastChunkUsed += n;
        m_Length += n;
        bytes += n;
        length -= n;
    }
}

void ChunkedTextBuilder::Append(const char* text)
{
    Append(text, std::strlen(text));
}

void ChunkedTextBuilder::AppendDecimal(int32_t value)
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof(buffer), "%i", value);
    Append(buffer, static_cast<size_t>(n));
}

void ChunkedTextBuilder::AppendDecimal(uint32_t value)
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof(buffer), "%u", value);
    Append(buffer, static_cast<size_t>(n));
}

core::string ChunkedTextBuilder::ToString() const
{
    core::string result(m_Label);
    result.reserve(m_Length);
    for (size_t i = 0; i < m_Chunks.size(); ++i)
        result.append(m_Chunks[i], i + 1 == m_Chunks.size() ? m_LastChunkUsed : m_ChunkSize);
    return result;
}

void ChunkedTextBuilder::CopyTo(core::string& out) const
{
    out.clear();
    out.resize(m_Length);
    char* to = out.mutable_data();
    for (size_t i = 0; i < m_Chunks.size(); ++i)
    {
        const size_t n = i + 1 == m_Chunks.size() ? m_LastChunkUsed : m_ChunkSize;
        std::memcpy(to, m_Chunks[i], n);
        to += n;
    }
}
