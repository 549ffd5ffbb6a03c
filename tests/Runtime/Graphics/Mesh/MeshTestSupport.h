/*
 * Gives vertex tests a fixed device and capability state, and helpers that build, fill and read
 * back vertex data. MakeVertexData allocates the channels. FillPattern or WriteFloats then puts
 * bytes in them, and ChannelBytes or ReadFloats takes them out through the same pointer and stride
 * arithmetic, so one test body works for every stream layout.
 */
#pragma once

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Vertex tests run over default capabilities with the mobile devices'
// default channels (normal, colour, tangent) and a recording device.
class VertexTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().defaultVertexChannels = 0x86;
    }
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps(); }

    RecordingGfxDevice device;
    // Declared after device because it takes the address of device: members are built in order and
    // destroyed in reverse, so the device outlives its installation.
    ScopedGfxDevice installed{&device};
};

// Formats for every channel: the defaults with some replaced.
struct Formats
{
    PackedChannelFormat values[kShaderChannelCount];

    Formats() { std::memcpy(values, kDefaultChannelFormats, sizeof(values)); }
    // Returns the object itself so that several replacements can be chained in one expression.
    Formats& Set(int channel, uint32_t format, uint32_t dimension)
    {
        values[channel] = PackChannelFormat(format, dimension);
        return *this;
    }
};

struct StreamMasks
{
    uint32_t values[kMaxVertexStreams];
};

constexpr StreamMasks kAllInFirstStream = {{0xFF, 0, 0, 0}};
// Channels 0, 1 and 7 go to the first stream (0x83) and 2 to 6 to the second (0x7C). The masks
// share no bit and together make 0xFF.
constexpr StreamMasks kSplitStreams = {{0x83, 0x7C, 0, 0}};

inline void MakeVertexData(VertexData& data, uint32_t vertexCount, uint32_t channels,
                           const StreamMasks& streams = kAllInFirstStream, const Formats& formats = Formats())
{
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(data.Resize(vertexCount, channels, 0, streams.values, formats.values));
}

// Fills every byte of the present channels with a pattern of the vertex,
// channel and byte index, so that misplaced bytes show.
inline void FillPattern(VertexData& data)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        uint8_t* p = data.GetChannelDataPtr(channel);
        if (p == nullptr)
            continue;
        const uint32_t size = data.GetChannel(channel).GetSize();
        // The stride steps between vertices, while only the channel's own size is written, so
        // interleaved neighbours stay untouched. Vertex 1, channel 2, byte 3 gets 31 + 14 + 3 + 1
        // = 49; larger sums wrap at 256.
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v, p += data.GetChannelStride(channel))
            for (uint32_t b = 0; b < size; ++b)
                p[b] = static_cast<uint8_t>(v * 31 + channel * 7 + b + 1);
    }
}

// The bytes of one vertex's channel.
inline std::vector<uint8_t> ChannelBytes(const VertexData& data, int channel, uint32_t vertex)
{
    const uint8_t* p = data.GetChannelDataPtr(channel);
    if (p == nullptr)
        return {};
    p += uint64_t(vertex) * data.GetChannelStride(channel);
    return std::vector<uint8_t>(p, p + data.GetChannel(channel).GetSize());
}

inline void WriteFloats(VertexData& data, int channel, uint32_t vertex, std::initializer_list<float> values)
{
    // The channel must be present and the vertex in range, as the pointer is used without a check.
    uint8_t* p = data.GetChannelDataPtr(channel) + uint64_t(vertex) * data.GetChannelStride(channel);
    for (float value : values)
    {
        std::memcpy(p, &value, 4);
        p += 4;
    }
}

inline std::vector<float> ReadFloats(const VertexData& data, int channel, uint32_t vertex)
{
    const std::vector<uint8_t> bytes = ChannelBytes(data, channel, vertex);
    std::vector<float> values(bytes.size() / 4);
    // An absent channel gives no bytes and so an empty result.
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}
