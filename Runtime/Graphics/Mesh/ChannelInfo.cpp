/*
 * Packs vertex channels back to back into one stream, with a running stride that serves as the
 * next channel's offset and ends as the vertex size. No padding is added. With the default
 * formats, mask 0x0D gives offsets 0, 12 and 16 and stride 24.
 */
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

const PackedChannelFormat kDefaultChannelFormats[kShaderChannelCount] = {
    PackChannelFormat(kChannelFormatFloat, 3), PackChannelFormat(kChannelFormatFloat, 3),
    PackChannelFormat(kChannelFormatColor, 4), PackChannelFormat(kChannelFormatFloat, 2),
    PackChannelFormat(kChannelFormatFloat, 2), PackChannelFormat(kChannelFormatFloat, 2),
    PackChannelFormat(kChannelFormatFloat, 2), PackChannelFormat(kChannelFormatFloat, 4),
};

uint32_t BuildSingleStreamLayout(uint32_t primaryMask, const PackedChannelFormat* primaryFormats, uint32_t otherMask,
                                 const PackedChannelFormat* otherFormats, ChannelInfoArray& outLayout)
{
    // Clears leftovers from absent channels, since layouts are compared byte by byte as map keys.
    outLayout = ChannelInfoArray();
    const uint32_t mask = primaryMask | otherMask;
    uint32_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((mask & ShaderChannelBit(i)) == 0)
            continue;
        // A channel in both masks takes its primary format.
        const PackedChannelFormat packed =
            (primaryMask & ShaderChannelBit(i)) != 0 ? primaryFormats[i] : otherFormats[i];
        ChannelInfo& channel = outLayout[i];
        channel.stream = 0;
        // Fits a byte: with dimensions up to 4, eight channels take at most 128 bytes.
        channel.offset = static_cast<uint8_t>(stride);
        channel.format = PackedFormatOf(packed);
        channel.dimension = PackedDimensionOf(packed);
        stride += channel.GetSize();
    }
    return stride;
}

uint32_t BuildSingleStreamLayout(uint32_t channelMask, const PackedChannelFormat* formats, ChannelInfoArray& outLayout)
{
    // The second mask is empty, so its format table is never read.
    return BuildSingleStreamLayout(channelMask, formats, 0, formats, outLayout);
}

uint32_t ComputeChannelOffsets(uint32_t channelMask, const PackedChannelFormat* formats, uint8_t* outOffsets)
{
    uint32_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & ShaderChannelBit(i)) == 0)
            continue;
        // With null, only the stride is computed.
        if (outOffsets != nullptr)
            outOffsets[i] = static_cast<uint8_t>(stride);
        stride += GetChannelFormatSize(PackedFormatOf(formats[i])) * PackedDimensionOf(formats[i]);
    }
    return stride;
}
