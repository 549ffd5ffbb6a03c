#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

#include <cstddef>
#include <cstdint>

// The vertices of a mesh, of sprite render data or of dynamic geometry,
// stored by channel in up to four streams inside one data block.
//
// Stream s holds its vertices at offset + vertex × stride; its channels sit
// inside a vertex in ascending channel order. Stream offsets are multiples of
// 16, and the block (32-aligned) carries 16 zero bytes after dataSize. A
// WrapChannel view points at memory it does not own and never frees it.
class VertexData
{
public:
    VertexData();
    // A copy of the channels of the mask that the source has, in the source's
    // streams and formats.
    VertexData(const VertexData& source, uint32_t channelMask);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Recomputes the layout without touching the block: the channels become
    // (current without removeChannels) with addChannels; a channel in
    // addChannels takes formats[channel], the others keep theirs. A channel
    // that no stream mask names, or whose dimension is 0, is dropped. False,
    // with a report and nothing changed, for a format above 12 or a dimension
    // above 4 among the added channels.
    bool UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const uint32_t* streamMasks,
                       const PackedChannelFormat* formats);
    // Relayouts and keeps every surviving channel; new channels are zero. A
    // count of 0 frees the block. False as UpdateStreams.
    bool Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const uint32_t* streamMasks,
                const PackedChannelFormat* formats);
    // Makes this a view of one channel of external memory (stream 0, offset 0).
    void WrapChannel(void* data, uint32_t vertexCount, int channel, PackedChannelFormat format);
    // Zero bytes for every channel of the mask, 0xFF for the colour (opaque white).
    void SetDefaultChannelValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
    void Swap(VertexData& other);
    // Reverses floats in 4-byte and halves in 2-byte units; other formats stay.
    void SwapEndianness();

    void GetChannelFormats(PackedChannelFormat* outFormats) const;
    void GetStreamMasks(uint32_t* outMasks) const;

    const ChannelInfoArray& GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & ShaderChannelBit(channel)) != 0; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    bool IsBatchable() const { return m_Batchable; }
    bool IsView() const { return m_IsView; }
    // Where a channel's first vertex lies and the step to the next (null and 0
    // when the channel is absent).
    uint8_t* GetChannelDataPtr(int channel);
    const uint8_t* GetChannelDataPtr(int channel) const;
    uint32_t GetChannelStride(int channel) const;

    // Serialized as "VertexData": the channel mask, the vertex count, the eight
    // channel records and the block. Reading recomputes every offset from the
    // records; files with 6 or 0 records are the older forms. Damaged data
    // (a format above 12, a dimension above 4, a stream above 3, fewer stored
    // bytes than the layout needs) is reported and leaves no vertices. A
    // reader of the other byte order leaves the vertex bytes as stored: the
    // owner swaps them with SwapEndianness.
    static const char* GetTypeString() { return "VertexData"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void FreeData();
    // No layout, no block, no vertices.
    void Clear();
    void RecomputeBatchable();
    // Reading: applies the stored records and the byte count, allocates the
    // block; where the bytes go (null: they are skipped).
    uint8_t* ApplyReadLayout(uint32_t currentChannels, uint32_t vertexCount, const ChannelInfo* stored,
                             size_t storedCount, uint32_t byteSize, int32_t instanceID);
    // Writing: the byte count stored for the block.
    uint32_t StoredByteCount() const;

    ChannelInfoArray m_Channels;
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_Batchable;
    bool m_IsView;
};

template <class TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    int32_t currentChannels = static_cast<int32_t>(m_CurrentChannels);
    uint32_t vertexCount = m_VertexCount;
    dynamic_array<ChannelInfo> channels(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        channels.assign(m_Channels.data(), m_Channels.data() + kShaderChannelCount);
    transfer.Transfer(currentChannels, "m_CurrentChannels");
    transfer.Transfer(vertexCount, "m_VertexCount");
    transfer.Transfer(channels, "m_Channels");
    transfer.Align();

    uint32_t byteSize = 0;
    if constexpr (!TransferFunction::IsReading())
        byteSize = StoredByteCount();
    transfer.TransferTypeless(&byteSize, "m_DataSize");
    if constexpr (TransferFunction::IsReading())
    {
        int32_t instanceID = 0;
        if constexpr (requires { transfer.GetInstanceID(); })
            instanceID = transfer.GetInstanceID();
        uint8_t* destination = ApplyReadLayout(static_cast<uint32_t>(currentChannels), vertexCount, channels.data(),
                                               channels.size(), byteSize, instanceID);
        transfer.TransferTypelessData(byteSize, destination);
    }
    else
        transfer.TransferTypelessData(byteSize, m_Data);
}
