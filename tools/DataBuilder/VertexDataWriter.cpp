/*
 * Writes vertex data in its current stored form and in two older ones, in either byte order, and
 * builds fuzz seeds from samples of each. WriteVertexDataBytes works on a copy, swaps its vertex
 * bytes when asked, and either stores it directly or presents it through OlderVertexData. Written
 * then serializes the chosen form and reverses its fields along a type tree. Vertex bytes and
 * fields are thus swapped in two separate steps, and a big-endian result needs both.
 */
#include "tools/DataBuilder/VertexDataWriter.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <cstring>

namespace
{
// The fields of the older forms: the names and types of today's, with fewer
// channel records.
struct OlderVertexData
{
    // The channel mask. With six records it is the mask as it stands; without records its bits are
    // packed together.
    int32_t currentChannels = 0;
    uint32_t vertexCount = 0;
    dynamic_array<ChannelInfo> channels{kMemTempAlloc};
    // Borrowed from the VertexData being written, which must live until the bytes are out.
    const uint8_t* data = nullptr;
    uint32_t byteSize = 0;

    // Answers the type name of the current form, so the type tree shows the same type.
    static const char* GetTypeString() { return "VertexData"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored layout. The byte count goes before the untyped
        // block so that a reader knows its length.
        transfer.Transfer(currentChannels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
        transfer.Align();
        transfer.TransferTypeless(&byteSize, "m_DataSize");
        transfer.TransferTypelessData(byteSize, data);
    }
};

// The value's stored bytes; for the other byte order every scalar is
// reversed along the value's type tree.
template <class T> std::vector<uint8_t> Written(T& value, bool bigEndian)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    value.Transfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if (bigEndian)
    {
        // The tree comes from the same Transfer that wrote the bytes, so it matches the form at
        // hand, whichever number of channel records that has.
        TypeTree tree;
        TypeTreeBuilder builder(tree, kNoTransferOptions);
        builder.Transfer(value, "m_VertexData");
        SwapObjectDataByteOrder(tree, out);
    }
    return out;
}

// Vertices of the layout with values that differ by vertex and component,
// converted from floats into the layout's formats.
void MakeSample(VertexData& data, uint32_t vertexCount, uint32_t channels, const uint32_t* streams,
                const PackedChannelFormat* formats)
{
    data.Resize(vertexCount, channels, 0, streams, formats);
    PackedChannelFormat floats[kShaderChannelCount];
    // The same dimensions as the target, with floats as the format, so the later copy changes the
    // format alone.
    for (int i = 0; i < kShaderChannelCount; ++i)
        floats[i] = PackChannelFormat(kChannelFormatFloat, PackedDimensionOf(formats[i]));
    const uint32_t oneStream[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
    VertexData source;
    source.Resize(vertexCount, channels, 0, oneStream, floats);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // Null for a channel the layout leaves out.
        uint8_t* p = source.GetChannelDataPtr(channel);
        if (p == nullptr)
            continue;
        // Channels are interleaved within a stream, so the step from vertex to vertex is the
        // stride, not the channel's own size.
        for (uint32_t v = 0; v < vertexCount; ++v, p += source.GetChannelStride(channel))
        {
            for (uint32_t c = 0; c < source.GetChannel(channel).dimension; ++c)
            {
                // Vertex 1, component 2, channel 3 gives 0.25 - 0.5 + 0.1875 = -0.0625. The terms
                // are multiples of 1/16, which floats hold exactly.
                const float value = 0.125f * float(v + 1) - 0.25f * float(c) + 0.0625f * float(channel);
                std::memcpy(p + 4 * c, &value, 4);
            }
        }
    }
    // Integers do not convert from floats: they count instead.
    uint32_t converted = channels;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!IsIntegerChannelFormat(data.GetChannel(channel).format) || !data.HasChannel(channel))
            continue;
        // Taken out of the copy mask, so that CopyChannels leaves the bytes written here alone.
        // Two 16-bit integers at vertex 2 get the bytes 2, 3, 4, 5.
        converted &= ~ShaderChannelBit(channel);
        uint8_t* p = data.GetChannelDataPtr(channel);
        for (uint32_t v = 0; v < vertexCount; ++v, p += data.GetChannelStride(channel))
            for (uint32_t b = 0; b < data.GetChannel(channel).GetSize(); ++b)
                p[b] = static_cast<uint8_t>(v + b);
    }
    CopyChannels(vertexCount, converted, source, data);
}
} // namespace

std::vector<uint8_t> WriteVertexDataBytes(const VertexData& data, VertexDataRecords records, bool bigEndian)
{
    // A copy, because the swap below works in place and the caller's data is const. The seeds rely
    // on this: they write the same sample several times.
    VertexData stored(data, kShaderChannelsAll);
    if (bigEndian)
        stored.SwapEndianness();
    if (records == VertexDataRecords::kEight)
        return Written(stored, bigEndian);

    OlderVertexData older;
    const uint32_t mask = stored.GetChannelMask();
    older.vertexCount = stored.GetVertexCount();
    older.data = stored.GetDataPtr();
    older.byteSize = stored.GetDataPtr() != nullptr ? static_cast<uint32_t>(stored.GetDataSize()) : 0;
    // Without records the mask keeps bits 0 to 4 and moves bit 7 down to bit 5, dropping bits 5
    // and 6: 0x9F becomes 0x1F | 0x20 = 0x3F.
    if (records == VertexDataRecords::kSix)
    {
        older.currentChannels = static_cast<int32_t>(mask);
        // The six channels that have a record in this form; 5 and 6 have none. The mask 0x9F names
        // exactly these six.
        for (int channel : {0, 1, 2, 3, 4, 7})
            older.channels.push_back(stored.GetChannel(channel));
    }
    else
        older.currentChannels = static_cast<int32_t>((mask & 0x1Fu) | ((mask & 0x80u) >> 2));
    return Written(older, bigEndian);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildVertexDataSeeds()
{
    const uint32_t oneStream[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
    // Stream 0 takes channels 0, 1 and 7, stream 1 channels 2 to 6. The masks do not overlap and
    // together cover all eight.
    const uint32_t split[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};
    PackedChannelFormat mixed[kShaderChannelCount];
    std::memcpy(mixed, kDefaultChannelFormats, sizeof(mixed));
    // Each of the four replaced formats takes four bytes per vertex. The UInt16 one is an integer
    // format, so MakeSample counts its bytes up; the others are converted from floats.
    mixed[kShaderChannelNormal] = PackChannelFormat(kChannelFormatSNorm8, 4);
    mixed[kShaderChannelTexCoord0] = PackChannelFormat(kChannelFormatFloat16, 2);
    mixed[kShaderChannelTexCoord2] = PackChannelFormat(kChannelFormatUNorm8, 4);
    mixed[kShaderChannelTexCoord3] = PackChannelFormat(kChannelFormatUInt16, 2);

    VertexData single;
    VertexData splitData;
    VertexData mixedData;
    MakeSample(single, 5, 0x9F, oneStream, kDefaultChannelFormats);
    MakeSample(splitData, 5, 0x9F, split, kDefaultChannelFormats);
    MakeSample(mixedData, 3, kShaderChannelsAll, split, mixed);

    struct Seed
    {
        const char* name;
        const VertexData* data;
        VertexDataRecords records;
    };
    // The mixed sample uses all eight channels and so appears only with eight records. The form
    // without records has no place for streams or formats and is given the one-stream sample in
    // default formats.
    const Seed seeds[] = {
        {"eight-records", &single, VertexDataRecords::kEight},
        {"eight-records-split", &splitData, VertexDataRecords::kEight},
        {"eight-records-mixed-formats", &mixedData, VertexDataRecords::kEight},
        {"six-records", &single, VertexDataRecords::kSix},
        {"six-records-split", &splitData, VertexDataRecords::kSix},
        {"no-records", &single, VertexDataRecords::kNone},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // Six entries in two byte orders make twelve seeds, the big-endian one directly after its
    // counterpart.
    for (const Seed& seed : seeds)
        for (bool bigEndian : {false, true})
            out.emplace_back(std::string(seed.name) + (bigEndian ? "-big-endian" : ""),
                             WriteVertexDataBytes(*seed.data, seed.records, bigEndian));
    return out;
}
