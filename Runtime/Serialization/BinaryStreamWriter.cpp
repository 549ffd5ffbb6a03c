/*
 * Writes raw blobs and streaming references, each followed by an alignment even when empty,
 * because the reader aligns there too.
 */
#include "Runtime/Serialization/BinaryStreamWriter.h"

void BinaryStreamWriter::TransferTypelessData(uint32_t byteSize, const void* data)
{
    if (byteSize != 0)
        m_Cache.Write(data, byteSize);
    m_Cache.Align();
}

void BinaryStreamWriter::TransferStreamingInfo(StreamingInfo& value)
{
    m_Cache.Write(value.offset);
    m_Cache.Write(value.size);
    Transfer(value.path, "path");
    m_Cache.Align();
}
