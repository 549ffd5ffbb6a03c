/*
 * Checks how vertex data lays out its channels in streams and what happens to the bytes when that
 * layout changes. Objects are built with MakeVertexData, whose channel mask adds to the channels
 * already there, and are then compared with records, streams and bytes worked out by hand. The
 * last two tests call the free layout functions without an object. The numbers follow from the
 * default formats: position and normal take 12 bytes, colour 4, a texture coordinate 8 and the
 * tangent 16, which makes 76 in all.
 */
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "tests/Runtime/Graphics/Mesh/MeshTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace
{
typedef VertexTest VertexDataLayout;

// Copies the eight channel records as raw memory, four bytes each. Comparing bytes also pins the
// order of the fields inside a record, which a comparison of whole records would not show.
std::array<uint8_t, 32> LayoutBytes(const VertexData& data)
{
    std::array<uint8_t, 32> bytes;
    std::memcpy(bytes.data(), data.GetChannels().data(), 32);
    return bytes;
}

TEST_F(VertexDataLayout, AllChannelsInOneStreamByteForByte)
{
    VertexData data;
    MakeVertexData(data, 3, kShaderChannelsAll, kAllInFirstStream);
    // stream, offset, format, dimension for each channel in order.
    const std::array<uint8_t, 32> expected = {0, 0,  0, 3, 0, 12, 0, 3, 0, 24, 2, 4, 0, 28, 0, 2,
                                              0, 36, 0, 2, 0, 44, 0, 2, 0, 52, 0, 2, 0, 60, 0, 4};
    EXPECT_EQ(LayoutBytes(data), expected);
    // The three values are channel mask, offset and stride. The stride is 12 + 12 + 4 + 4 × 8 + 16
    // = 76, and three vertices take 228 bytes.
    EXPECT_EQ(data.GetStream(0), (StreamInfo{0xFF, 0, 76}));
    for (int s = 1; s < kMaxVertexStreams; ++s)
        EXPECT_EQ(data.GetStream(s), StreamInfo());
    EXPECT_EQ(data.GetVertexSize(), 76u);
    EXPECT_EQ(data.GetDataSize(), 228u);
    EXPECT_EQ(data.GetChannelMask(), 0xFFu);
}

TEST_F(VertexDataLayout, SplitStreamsByteForByte)
{
    VertexData data;
    MakeVertexData(data, 3, kShaderChannelsAll, kSplitStreams);
    // The split puts position, normal and tangent in stream 0 and the rest in stream 1. Offsets
    // start again at 0 in each stream, so the tangent sits at 24, right behind the normal,
    // although its channel number is the highest.
    const std::array<uint8_t, 32> expected = {0, 0,  0, 3, 0, 12, 0, 3, 1, 0,  2, 4, 1, 4,  0, 2,
                                              1, 12, 0, 2, 1, 20, 0, 2, 1, 28, 0, 2, 0, 24, 0, 4};
    EXPECT_EQ(LayoutBytes(data), expected);
    EXPECT_EQ(data.GetStream(0), (StreamInfo{0x83, 0, 40}));
    // 3 × 40 = 120 bytes, the next stream on the next multiple of 16.
    EXPECT_EQ(data.GetStream(1), (StreamInfo{0x7C, 128, 36}));
    EXPECT_EQ(data.GetVertexSize(), 76u);
    EXPECT_EQ(data.GetDataSize(), 128u + 108u);
}

TEST_F(VertexDataLayout, StreamRules)
{
    struct Case
    {
        const char* name;
        uint32_t channels;
        StreamMasks streams;
        uint32_t vertexCount;
        StreamInfo expected[kMaxVertexStreams];
        uint32_t expectedChannels;
        uint64_t expectedDataSize;
    };
    // In the first case stream 0 takes 5 × 12 = 60 bytes, so stream 2 starts at 64 and ends at 64
    // + 5 × 4 = 84. In the second, 2 × 12 = 24 rounds to 32, and 32 + 8 gives 40. With no vertices
    // the strides are still set, but the offsets and the total are 0.
    const Case cases[] = {
        // A stream that masks to nothing moves nothing; the last one is not rounded.
        {"empty stream leaves no gap",
         0x05,
         {{0x01, 0x80, 0x04, 0}},
         5,
         {{0x01, 0, 12}, {}, {0x04, 64, 4}, {}},
         0x05,
         84},
        // Normal is asked for but no stream names it.
        {"unnamed channel dropped", 0x07, {{0x01, 0x04, 0, 0}}, 2, {{0x01, 0, 12}, {0x04, 32, 4}, {}, {}}, 0x05, 40},
        // A channel named by two streams stays in the first.
        {"first stream keeps a channel", 0x03, {{0x03, 0x02, 0, 0}}, 1, {{0x03, 0, 24}, {}, {}, {}}, 0x03, 24},
        {"no vertices", 0x09, {{0x01, 0x08, 0, 0}}, 0, {{0x01, 0, 12}, {0x08, 0, 8}, {}, {}}, 0x09, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexData data;
        MakeVertexData(data, c.vertexCount, c.channels, c.streams);
        for (int s = 0; s < kMaxVertexStreams; ++s)
            EXPECT_EQ(data.GetStream(s), c.expected[s]) << "stream " << s;
        EXPECT_EQ(data.GetChannelMask(), c.expectedChannels);
        EXPECT_EQ(data.GetDataSize(), c.expectedDataSize);
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            // A channel that was dropped or not asked for must be a default record, with no stream
            // or offset left over.
            if ((c.expectedChannels & ShaderChannelBit(i)) == 0)
            {
                EXPECT_EQ(data.GetChannel(i), ChannelInfo()) << "channel " << i;
            }
        }
    }
}

TEST_F(VertexDataLayout, AddedChannelGoesAfterLowerOnesAndMovesLaterOnes)
{
    VertexData data;
    MakeVertexData(data, 4, 0x05, kSplitStreams);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).stream, 1);
    // The colour's bit in the first mask brings it back from stream 1, even though the call
    // neither adds nor removes the colour. The streams are laid out anew in channel order: 12 + 12
    // + 4 = 28.
    const uint32_t masks[kMaxVertexStreams] = {0x07, 0, 0, 0};
    ASSERT_TRUE(data.UpdateStreams(4, ShaderChannelBit(kShaderChannelNormal), 0, masks, Formats().values));
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex), (ChannelInfo{0, 0, kChannelFormatFloat, 3}));
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal), (ChannelInfo{0, 12, kChannelFormatFloat, 3}));
    // The colour keeps its format and moves behind the normal.
    EXPECT_EQ(data.GetChannel(kShaderChannelColor), (ChannelInfo{0, 24, kChannelFormatColor, 4}));
    EXPECT_EQ(data.GetStream(0).stride, 28);

    // Removing takes the channel out and closes the gap.
    ASSERT_TRUE(data.UpdateStreams(4, 0, ShaderChannelBit(kShaderChannelNormal), masks, Formats().values));
    EXPECT_EQ(data.GetChannel(kShaderChannelColor), (ChannelInfo{0, 12, kChannelFormatColor, 4}));
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal), ChannelInfo());
}

TEST_F(VertexDataLayout, FormatsAboveTwelveAndDimensionsAboveFourAreRefused)
{
    VertexData data;
    MakeVertexData(data, 2, 0x01);
    // Format 12 is the last valid one, so 13 tests the bound itself and 255 the largest value of a
    // byte. The third set has a valid format but one component too many.
    for (const Formats& formats : {Formats().Set(1, 13, 3), Formats().Set(1, 255, 1), Formats().Set(1, 0, 5)})
    {
        LogCapture capture;
        EXPECT_FALSE(data.Resize(2, 0x02, 0, kAllInFirstStream.values, formats.values));
        EXPECT_NE(capture.Text().find("Vertex channel 1 cannot have format"), std::string::npos);
        // Nothing changed.
        EXPECT_EQ(data.GetChannelMask(), 0x01u);
        EXPECT_EQ(data.GetDataSize(), 24u);
    }
}

TEST_F(VertexDataLayout, Batchable)
{
    struct Case
    {
        const char* name;
        uint32_t channels;
        Formats formats;
        bool batchable;
    };
    // Position, normal and tangent are each tried alone in a smaller format, and one such channel
    // is enough to rule batching out. Three halves of a texture coordinate make 6 bytes and rule
    // it out too, while two channels of two single bytes make 4 together and do not.
    const Case cases[] = {
        {"defaults", kShaderChannelsAll, Formats(), true},
        {"half position", 0x01, Formats().Set(0, kChannelFormatFloat16, 3), false},
        {"byte normal", 0x03, Formats().Set(1, kChannelFormatSNorm8, 4), false},
        {"half tangent", 0x81, Formats().Set(7, kChannelFormatFloat16, 4), false},
        {"texture coordinates of 6 bytes", 0x09, Formats().Set(3, kChannelFormatFloat16, 3), false},
        {"texture coordinates of 4 bytes", 0x19,
         Formats().Set(3, kChannelFormatUNorm8, 2).Set(4, kChannelFormatUNorm8, 2), true},
        {"byte colour", 0x05, Formats().Set(2, kChannelFormatUNorm8, 3), true},
    };
    EXPECT_TRUE(VertexData().IsBatchable());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexData data;
        MakeVertexData(data, 1, c.channels, kAllInFirstStream, c.formats);
        EXPECT_EQ(data.IsBatchable(), c.batchable);
    }
}

typedef VertexTest VertexDataResize;

TEST_F(VertexDataResize, ToZeroFreesTheBlock)
{
    VertexData data;
    MakeVertexData(data, 10, 0x05);
    ASSERT_NE(data.GetDataPtr(), nullptr);
    // A count of zero frees only the block. The channels of the first call stay, because a mask of
    // 0 adds nothing and removes nothing.
    MakeVertexData(data, 0, 0);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetDataSize(), 0u);
    EXPECT_EQ(data.GetChannelMask(), 0x05u);
}

TEST_F(VertexDataResize, SameLayoutKeepsEveryByteAndZeroesTheTail)
{
    // One count grows the data and one shrinks it. At 12 + 12 + 4 + 8 = 36 bytes a vertex, five
    // vertices are 180 bytes: nine keep all 180 and zero the next 144, three keep the first 108.
    for (uint32_t newCount : {9u, 3u})
    {
        SCOPED_TRACE(newCount);
        VertexData data;
        MakeVertexData(data, 5, 0x0F);
        FillPattern(data);
        const std::vector<uint8_t> before(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
        MakeVertexData(data, newCount, 0);
        ASSERT_EQ(data.GetDataSize(), uint64_t(newCount) * data.GetVertexSize());
        const uint8_t* bytes = data.GetDataPtr();
        const size_t kept = std::min<size_t>(before.size(), data.GetDataSize());
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + kept, bytes));
        // The new vertices and the 16 bytes after the data are zero.
        EXPECT_TRUE(std::all_of(bytes + kept, bytes + data.GetDataSize() + 16, [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(VertexDataResize, ChangedLayoutCarriesCommonChannelsForTheSmallerCount)
{
    VertexData data;
    MakeVertexData(data, 4, 0x0D);
    for (uint32_t v = 0; v < 4; ++v)
    {
        WriteFloats(data, kShaderChannelVertex, v, {float(v), 0.5f, -2.0f});
        WriteFloats(data, kShaderChannelTexCoord0, v, {0.25f * v, 1.0f});
        uint8_t* color = data.GetChannelDataPtr(kShaderChannelColor) + v * data.GetChannelStride(kShaderChannelColor);
        std::memset(color, int(10 + v), 4);
    }
    // Normals join, positions become halves with four components, the
    // texture coordinates leave, and the streams split.
    ASSERT_TRUE(data.Resize(6, 0x03, 0x08, kSplitStreams.values, Formats().Set(0, kChannelFormatFloat16, 4).values));
    // 0x0D with 0x03 added is 0x0F, and taking out 0x08 leaves 0x07.
    EXPECT_EQ(data.GetChannelMask(), 0x07u);
    for (uint32_t v = 0; v < 6; ++v)
    {
        SCOPED_TRACE(v);
        const std::vector<uint8_t> position = ChannelBytes(data, kShaderChannelVertex, v);
        uint16_t halves[4];
        std::memcpy(halves, position.data(), 8);
        const std::vector<uint8_t> color = ChannelBytes(data, kShaderChannelColor, v);
        if (v < 4)
        {
            // As halves, 0x3800 is 0.5, 0xC000 is -2 and 0x3C00 is 1. The source has only three
            // components, so the fourth is filled with 1, not 0.
            EXPECT_EQ(halves[0], FloatToHalf(float(v)));
            EXPECT_EQ(halves[1], 0x3800);
            EXPECT_EQ(halves[2], 0xC000);
            EXPECT_EQ(halves[3], 0x3C00);
            EXPECT_EQ(color, std::vector<uint8_t>(4, uint8_t(10 + v)));
        }
        else
        {
            // Vertices 4 and 5 have no source and are zero throughout. The fourth component is 0
            // here as well, since the fill with 1 belongs to converted vertices.
            EXPECT_EQ(position, std::vector<uint8_t>(8, 0));
            EXPECT_EQ(color, std::vector<uint8_t>(4, 0));
        }
        // A new channel stays zero.
        EXPECT_EQ(ChannelBytes(data, kShaderChannelNormal, v), std::vector<uint8_t>(12, 0));
    }
}

TEST_F(VertexDataResize, DefaultChannelValuesAreOpaqueWhiteAndZero)
{
    VertexData data;
    MakeVertexData(data, 4, 0x87, kSplitStreams);
    FillPattern(data);
    data.SetDefaultChannelValues(1, 2, 0x06);
    for (uint32_t v = 0; v < 4; ++v)
    {
        const bool reset = v == 1 || v == 2;
        const std::vector<uint8_t> color = ChannelBytes(data, kShaderChannelColor, v);
        const std::vector<uint8_t> normal = ChannelBytes(data, kShaderChannelNormal, v);
        // Whether the bytes equal the default must agree with whether the vertex is in the range,
        // so vertices 0 and 3 have to differ from it. That needs a fill pattern that does not
        // itself produce the default values.
        EXPECT_EQ(color == std::vector<uint8_t>(4, 0xFF), reset) << v;
        EXPECT_EQ(normal == std::vector<uint8_t>(12, 0), reset) << v;
        // Channels outside the mask keep their bytes.
        EXPECT_NE(ChannelBytes(data, kShaderChannelVertex, v), std::vector<uint8_t>(12, 0));
    }
    // A range past the end stops at the last vertex.
    data.SetDefaultChannelValues(3, 100, 0x80);
    EXPECT_EQ(ChannelBytes(data, kShaderChannelTangent, 3), std::vector<uint8_t>(16, 0));
}

TEST_F(VertexDataResize, RestrictedCopy)
{
    VertexData source;
    // Stream 0 takes 7 × 40 = 280 bytes, rounded to 288, so comparing the whole blocks below also
    // covers the eight bytes between the streams.
    MakeVertexData(source, 7, 0x8F, kSplitStreams);
    FillPattern(source);

    // The whole mask: the same layout and the same bytes.
    VertexData same(source, kShaderChannelsAll);
    ASSERT_EQ(same.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(std::memcmp(same.GetDataPtr(), source.GetDataPtr(), size_t(source.GetDataSize())), 0);

    // Fewer channels: copied one by one into the smaller layout.
    VertexData fewer(source, 0x0C);
    EXPECT_EQ(fewer.GetChannelMask(), 0x0Cu);
    // Position, normal and tangent are gone, which leaves stream 0 empty. Stream 1 keeps its index
    // but now starts at 0, with 4 + 8 = 12 bytes a vertex.
    EXPECT_EQ(fewer.GetStream(0), StreamInfo());
    EXPECT_EQ(fewer.GetStream(1), (StreamInfo{0x0C, 0, 12}));
    for (uint32_t v = 0; v < 7; ++v)
        for (int channel : {kShaderChannelColor, kShaderChannelTexCoord0})
            EXPECT_EQ(ChannelBytes(fewer, channel, v), ChannelBytes(source, channel, v)) << v;
}

TEST_F(VertexDataResize, RestrictedCopyOfEqualSizeWithAMovedChannel)
{
    // Dropping the half position moves the normal to offset 0, while the
    // rounding of the second stream's offset keeps the total size.
    const Formats halves = Formats().Set(0, kChannelFormatFloat16, 2).Set(1, kChannelFormatFloat16, 2);
    // A pair of halves takes 4 bytes. The source has 8 bytes in stream 0, rounded to 16, and 4 of
    // colour, so 20. The copy has 4 bytes, rounded to 16 as well, and 4 of colour, so 20 again.
    // Equal sizes therefore do not mean equal layouts: copying the block whole would put the
    // position's bytes where the normal belongs.
    const StreamMasks streams = {{0x03, 0x04, 0, 0}};
    VertexData source;
    MakeVertexData(source, 1, 0x07, streams, halves);
    FillPattern(source);
    VertexData copy(source, 0x06);
    ASSERT_EQ(copy.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(copy.GetChannel(kShaderChannelNormal).offset, 0);
    EXPECT_EQ(ChannelBytes(copy, kShaderChannelNormal, 0), ChannelBytes(source, kShaderChannelNormal, 0));
    EXPECT_EQ(ChannelBytes(copy, kShaderChannelColor, 0), ChannelBytes(source, kShaderChannelColor, 0));
}

TEST_F(VertexDataResize, WrappedChannelsAreViewsThatAreNeverFreed)
{
    // On the stack: a free of it would stop the address sanitizer.
    float positions[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    {
        VertexData view;
        // The view points straight at the caller's array, so the array has to outlive it. Four
        // vertices of 12 bytes give the 48 bytes expected below.
        view.WrapChannel(positions, 4, kShaderChannelVertex, PackChannelFormat(kChannelFormatFloat, 3));
        EXPECT_TRUE(view.IsView());
        EXPECT_EQ(view.GetChannelMask(), 0x01u);
        EXPECT_EQ(view.GetStream(0), (StreamInfo{0x01, 0, 12}));
        EXPECT_EQ(view.GetDataSize(), 48u);
        EXPECT_EQ(view.GetDataPtr(), reinterpret_cast<uint8_t*>(positions));
        EXPECT_TRUE(view.IsBatchable());

        // Resizing a view copies into a block of its own and leaves the memory.
        MakeVertexData(view, 5, 0x04);
        EXPECT_FALSE(view.IsView());
        EXPECT_NE(view.GetDataPtr(), reinterpret_cast<uint8_t*>(positions));
        EXPECT_EQ(ReadFloats(view, kShaderChannelVertex, 3), (std::vector<float>{10, 11, 12}));
        // Two vertices of three halves take 2 × 6 = 12 bytes, exactly this one row of the array.
        view.WrapChannel(positions[1], 2, kShaderChannelTexCoord1, PackChannelFormat(kChannelFormatFloat16, 3));
        EXPECT_FALSE(view.IsBatchable());
    }
    // The view has been destroyed by now, and the array must still hold its last value.
    EXPECT_EQ(positions[3][2], 12.0f);
}

TEST_F(VertexDataResize, SwapExchangesEverything)
{
    VertexData a;
    VertexData b;
    MakeVertexData(a, 3, 0x01);
    MakeVertexData(b, 5, 0x0C, kSplitStreams);
    // Finding the same pointer in the other object shows that the block changes hands and is not
    // copied.
    const uint8_t* aData = a.GetDataPtr();
    a.Swap(b);
    EXPECT_EQ(b.GetDataPtr(), aData);
    EXPECT_EQ(b.GetVertexCount(), 3u);
    EXPECT_EQ(a.GetVertexCount(), 5u);
    EXPECT_EQ(a.GetChannelMask(), 0x0Cu);
    EXPECT_EQ(a.GetStream(1).channelMask, 0x0Cu);
}

TEST_F(VertexDataResize, SwapEndiannessReversesFloatsAndHalvesOnly)
{
    const Formats formats = Formats()
                                .Set(kShaderChannelTexCoord0, kChannelFormatFloat16, 2)
                                .Set(kShaderChannelTexCoord1, kChannelFormatUInt16, 2)
                                .Set(kShaderChannelNormal, kChannelFormatSNorm8, 4);
    VertexData data;
    MakeVertexData(data, 3, 0x1F, kSplitStreams, formats);
    FillPattern(data);
    std::vector<std::vector<uint8_t>> before[kShaderChannelCount];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        for (uint32_t v = 0; v < 3; ++v)
            before[channel].push_back(ChannelBytes(data, channel, v));
    data.SwapEndianness();
    // Takes the bytes by value, so the saved ones stay as they were. With a unit of 2, the bytes 1
    // 2 3 4 become 2 1 4 3.
    auto reversedInUnits = [](std::vector<uint8_t> bytes, size_t unit)
    {
        for (size_t i = 0; i + unit <= bytes.size(); i += unit)
            std::reverse(bytes.begin() + i, bytes.begin() + i + unit);
        return bytes;
    };
    for (uint32_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(ChannelBytes(data, kShaderChannelVertex, v), reversedInUnits(before[0][v], 4));
        EXPECT_EQ(ChannelBytes(data, kShaderChannelTexCoord0, v), reversedInUnits(before[3][v], 2));
        // The 16-bit integers of the second texture coordinate keep their bytes just as the
        // single-byte formats do, although their components are wider than a byte.
        for (int untouched : {kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord1})
            EXPECT_EQ(ChannelBytes(data, untouched, v), before[untouched][v]);
    }
}

TEST(VertexChannelFormats, SizesAndTheirBound)
{
    // Sizes are per component and indexed by format. A packed colour has size 1 and four
    // components, hence its 4 bytes.
    const uint32_t sizes[] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    for (uint32_t format = 0; format < 13; ++format)
        EXPECT_EQ(GetChannelFormatSize(format), sizes[format]) << format;
    // A stored byte past the table names no format.
    for (uint32_t format : {13u, 14u, 200u, 255u})
        EXPECT_EQ(GetChannelFormatSize(format), 0u) << format;
}

TEST(VertexChannelFormats, SingleStreamLayouts)
{
    ChannelInfoArray layout;
    // The return value is the stride. 0x8D is position, colour, first texture coordinate and
    // tangent: 12 + 4 + 8 + 16 = 40.
    EXPECT_EQ(BuildSingleStreamLayout(0x8D, kDefaultChannelFormats, layout), 40u);
    EXPECT_EQ(layout[kShaderChannelVertex], (ChannelInfo{0, 0, kChannelFormatFloat, 3}));
    EXPECT_EQ(layout[kShaderChannelColor], (ChannelInfo{0, 12, kChannelFormatColor, 4}));
    EXPECT_EQ(layout[kShaderChannelTexCoord0], (ChannelInfo{0, 16, kChannelFormatFloat, 2}));
    EXPECT_EQ(layout[kShaderChannelTangent], (ChannelInfo{0, 24, kChannelFormatFloat, 4}));
    EXPECT_EQ(layout.GetChannelMask(), 0x8Du);

    // Channels of the first mask take the first formats, the rest the second.
    const Formats halves = Formats().Set(0, kChannelFormatFloat16, 4).Set(2, kChannelFormatFloat, 4);
    EXPECT_EQ(BuildSingleStreamLayout(0x01, halves.values, 0x04, kDefaultChannelFormats, layout), 12u);
    EXPECT_EQ(layout[kShaderChannelVertex], (ChannelInfo{0, 0, kChannelFormatFloat16, 4}));
    EXPECT_EQ(layout[kShaderChannelColor], (ChannelInfo{0, 8, kChannelFormatColor, 4}));
    EXPECT_EQ(BuildSingleStreamLayout(0, kDefaultChannelFormats, layout), 0u);

    // The value 99 shows which entries the call leaves alone. 0x0A is the normal and the first
    // texture coordinate, so only entries 1 and 3 are written and 12 + 8 = 20 comes back. A null
    // array asks for the size alone.
    uint8_t offsets[kShaderChannelCount] = {99, 99, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(ComputeChannelOffsets(0x0A, kDefaultChannelFormats, offsets), 20u);
    EXPECT_EQ(offsets[1], 0);
    EXPECT_EQ(offsets[3], 12);
    EXPECT_EQ(offsets[0], 99);
    EXPECT_EQ(ComputeChannelOffsets(0x0A, kDefaultChannelFormats, nullptr), 20u);
}
} // namespace
