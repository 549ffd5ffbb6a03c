#pragma once

#include <cstdint>
#include <cstring>

// How one vertex is described: the eight shader channels, the per-component
// formats they are stored in and the 4-byte record that places a channel in
// a stream. The device layer reads these records to build its declarations,
// so this header depends on nothing.

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

constexpr uint32_t kShaderChannelsAll = 0xFFu;
constexpr uint32_t kShaderChannelsTexCoords = 0x78u;

constexpr uint32_t ShaderChannelBit(int channel)
{
    return 1u << channel;
}

constexpr bool IsTexCoordChannel(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

// Stored in files: the values never change.
enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,
    kChannelFormatUNorm8 = 3,
    kChannelFormatSNorm8 = 4,
    kChannelFormatUNorm16 = 5,
    kChannelFormatSNorm16 = 6,
    kChannelFormatUInt8 = 7,
    kChannelFormatSInt8 = 8,
    kChannelFormatUInt16 = 9,
    kChannelFormatSInt16 = 10,
    kChannelFormatUInt32 = 11,
    kChannelFormatSInt32 = 12,
    kChannelFormatCount = 13,
};

constexpr int kMaxVertexStreams = 4;
constexpr int kMaxChannelDimension = 4;

// Bytes per component. Formats come from files as plain bytes: an unknown one
// has size 0 and must be refused by whoever reads it.
inline uint32_t GetChannelFormatSize(uint32_t format)
{
    static constexpr uint8_t kSizes[kChannelFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format < kChannelFormatCount ? kSizes[format] : 0;
}

constexpr bool IsIntegerChannelFormat(uint32_t format)
{
    return format >= kChannelFormatUInt8 && format <= kChannelFormatSInt32;
}

// A format and a dimension that travel together: format in the low byte,
// dimension in the high byte.
typedef uint16_t PackedChannelFormat;

constexpr PackedChannelFormat PackChannelFormat(uint32_t format, uint32_t dimension)
{
    return PackedChannelFormat((format & 0xFFu) | ((dimension & 0xFFu) << 8));
}
constexpr uint8_t PackedFormatOf(PackedChannelFormat packed)
{
    return uint8_t(packed & 0xFFu);
}
constexpr uint8_t PackedDimensionOf(PackedChannelFormat packed)
{
    return uint8_t(packed >> 8);
}

// The format and dimension a channel gets when it is created without one.
extern const PackedChannelFormat kDefaultChannelFormats[kShaderChannelCount];

// Where one channel lies: its stream, its byte offset inside one vertex of
// that stream, its format and its component count (0: the channel is absent).
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    PackedChannelFormat GetPackedFormat() const { return PackChannelFormat(format, dimension); }
    uint32_t GetSize() const { return GetChannelFormatSize(format) * dimension; }
    bool operator==(const ChannelInfo& o) const
    {
        return stream == o.stream && offset == o.offset && format == o.format && dimension == o.dimension;
    }

    static const char* GetTypeString() { return "ChannelInfo"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};
static_assert(sizeof(ChannelInfo) == 4);

// The eight channel records of a layout in channel order (a channel layout).
// Layouts are map keys: they compare as 32 unsigned bytes, first to last.
class ChannelInfoArray
{
public:
    ChannelInfo& operator[](int channel) { return m_Channels[channel]; }
    const ChannelInfo& operator[](int channel) const { return m_Channels[channel]; }
    ChannelInfo* data() { return m_Channels; }
    const ChannelInfo* data() const { return m_Channels; }

    // The channels whose dimension is not 0.
    uint32_t GetChannelMask() const
    {
        uint32_t mask = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
            if (m_Channels[i].IsValid())
                mask |= ShaderChannelBit(i);
        return mask;
    }

    bool operator==(const ChannelInfoArray& o) const { return std::memcmp(m_Channels, o.m_Channels, 32) == 0; }
    bool operator!=(const ChannelInfoArray& o) const { return !(*this == o); }
    bool operator<(const ChannelInfoArray& o) const { return std::memcmp(m_Channels, o.m_Channels, 32) < 0; }

private:
    ChannelInfo m_Channels[kShaderChannelCount];
};
static_assert(sizeof(ChannelInfoArray) == 32);

typedef ChannelInfoArray ChannelLayout;

// One vertex stream of a layout: its channels, where its first vertex starts
// in the data block and its bytes per vertex.
struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
    uint8_t padding[3] = {};

    bool operator==(const StreamInfo& o) const
    {
        return channelMask == o.channelMask && offset == o.offset && stride == o.stride;
    }
};
static_assert(sizeof(StreamInfo) == 12);

// Single-stream layouts: the channels of the mask, in ascending order, one
// after another in stream 0, each with its packed format; every other record
// is zero. The result is the stride.
uint32_t BuildSingleStreamLayout(uint32_t channelMask, const PackedChannelFormat* formats, ChannelInfoArray& outLayout);
// Channels of primaryMask take primaryFormats, the rest of the union otherFormats.
uint32_t BuildSingleStreamLayout(uint32_t primaryMask, const PackedChannelFormat* primaryFormats, uint32_t otherMask,
                                 const PackedChannelFormat* otherFormats, ChannelInfoArray& outLayout);
// Only the offsets of the present channels are written (outOffsets may be null).
uint32_t ComputeChannelOffsets(uint32_t channelMask, const PackedChannelFormat* formats, uint8_t* outOffsets);
