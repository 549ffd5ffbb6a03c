/*
 * Deserialises the input as vertex data twice, once per byte order, and aborts when a layout rule
 * is broken. Each pass reads into a fresh object and checks its layout before converting, so the
 * conversion works only on offsets already known to fit the block.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as a stored "VertexData", read in both byte orders: whatever
// the bytes, the result's layout lies inside its block and its block inside
// the input, and every present channel converts into a float layout.
namespace vertexdatafuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

template <class Reader> void ReadOne(const dynamic_array<uint8_t>& bytes, VertexData& data)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    Reader reader(kNoTransferOptions);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    data.Transfer(reader);
    reader.GetCacheReader().End();
}

inline void CheckLayout(const VertexData& data, size_t inputSize)
{
    Check(data.GetDataSize() <= inputSize);
    // Damaged data keeps nothing at all.
    Check(data.GetDataPtr() != nullptr ||
          (data.GetChannelMask() == 0 && data.GetVertexCount() == 0 && data.GetDataSize() == 0));
    // The end computed below uses the vertex count minus one, which has no meaning for zero
    // vertices.
    if (data.GetVertexCount() == 0)
        return;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!data.HasChannel(channel))
            continue;
        const ChannelInfo& record = data.GetChannel(channel);
        const StreamInfo& stream = data.GetStream(record.stream);
        Check(record.format < kChannelFormatCount && record.dimension >= 1 && record.dimension <= 4);
        Check(record.offset + record.GetSize() <= stream.stride);
        // The last vertex needs only its own channel bytes, not a full stride. For 3 vertices of
        // stride 16 in a stream at 0, a 12-byte channel at offset 4 ends at 2 * 16 + 4 + 12 = 48.
        // The product is made in 64 bits so that it cannot wrap.
        const uint64_t end =
            stream.offset + uint64_t(data.GetVertexCount() - 1) * stream.stride + record.offset + record.GetSize();
        Check(end <= data.GetDataSize());
    }
}

inline void ConvertToFloats(VertexData& data)
{
    // Floats take at most 4 bytes per stored byte: bounded by the input.
    PackedChannelFormat floats[kShaderChannelCount] = {};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (data.HasChannel(channel))
            floats[channel] = PackChannelFormat(kChannelFormatFloat, data.GetChannel(channel).dimension);
    const uint32_t oneStream[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
    VertexData converted;
    // Without channels no stored bytes bound the vertex count, so it is taken as zero.
    const uint32_t count = data.GetChannelMask() != 0 ? data.GetVertexCount() : 0;
    Check(converted.Resize(count, data.GetChannelMask(), 0, oneStream, floats));
    CopyChannels(count, data.GetChannelMask(), data, converted);
}

inline void ExerciseVertexData(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    {
        VertexData data;
        ReadOne<BinaryStreamReader>(bytes, data);
        CheckLayout(data, size);
        ConvertToFloats(data);
    }
    {
        VertexData data;
        ReadOne<BinaryStreamReaderSwapped>(bytes, data);
        CheckLayout(data, size);
        // The swap waits until the layout check has passed, and the conversion then reads the
        // swapped values.
        data.SwapEndianness();
        ConvertToFloats(data);
    }
}
} // namespace vertexdatafuzz
