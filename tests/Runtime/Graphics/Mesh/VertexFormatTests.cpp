/*
 * Checks how vertex layouts are interned, ordered and turned into device declarations. A manager
 * hands out one format per distinct layout; the format makes a declaration for a key of requested
 * channels, extra format and float-defaults switch, and keeps it until the device's shutdown
 * event. The recording device's call counts show what was cached, and its stored channel records
 * show which stream a channel reads. Those stream numbers are a contract with the code that
 * appends buffers: the format's own streams come first, then the extra format's, then the
 * defaults.
 */
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Graphics/Mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
// A channel that is not named keeps its default record, which counts as absent. If an index is
// given twice, the later record overwrites the earlier one.
ChannelInfoArray Layout(std::initializer_list<std::pair<int, ChannelInfo>> channels)
{
    ChannelInfoArray layout;
    for (const auto& [channel, record] : channels)
        layout[channel] = record;
    return layout;
}

// Three floats fill bytes 0 to 11 of stream 0, which is why the texture coordinate below starts at
// offset 12 of the same stream.
const ChannelInfo kPosition{0, 0, kChannelFormatFloat, 3};
const ChannelInfo kTexCoord{0, 12, kChannelFormatFloat, 2};

// The alias gives these tests a suite name of their own while they keep the shared fixture and its
// recording device.
typedef VertexTest VertexFormats;

TEST_F(VertexFormats, TheManagerInternsLayouts)
{
    // A manager of the test's own numbers its formats from 1, whatever other tests have interned
    // in the global one.
    MeshVertexFormatManager manager;
    const ChannelInfoArray a = Layout({{0, kPosition}, {3, kTexCoord}});
    const ChannelInfoArray b = Layout({{0, kPosition}});
    VertexFormat* first = manager.GetVertexFormat(a);
    EXPECT_EQ(first->GetID(), 1u);
    // One bit per present channel: channels 0 and 3 give 0x01 + 0x08 = 0x09.
    EXPECT_EQ(first->GetAvailableChannels(), 0x09u);
    EXPECT_EQ(first->GetChannels(), a);
    VertexFormat* second = manager.GetVertexFormat(b);
    EXPECT_EQ(second->GetID(), 2u);
    // The copy has another address, so finding the first format again proves that the lookup goes
    // by content. The count of 2 below shows that it added no entry.
    ChannelInfoArray copy = a;
    EXPECT_EQ(manager.GetVertexFormat(copy), first);
    EXPECT_EQ(manager.GetFormatCount(), 2u);
    EXPECT_NE(GetMeshVertexFormatManager(), nullptr);
}

TEST(ChannelLayoutOrder, TheThirtyTwoBytesCompareUnsignedFirstToLast)
{
    ChannelInfoArray low;
    ChannelInfoArray high;
    // The first differing byte decides, compared as unsigned.
    low[0].stream = 0x01;
    // As a signed byte 0x80 would be negative and would sort before 0x01, reversing the order
    // expected below.
    high[0].stream = 0x80;
    // A comparison that began at the far end would meet this byte first and put low after high.
    low[7].dimension = 0xFF;
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    // Differs from low in the very last byte alone, so the comparison has to run through all 32
    // bytes to see it.
    ChannelInfoArray last = low;
    last[7].dimension = 0xFE;
    EXPECT_TRUE(last < low);
    // An entry must not be less than itself, or the map below could not use the comparison as its
    // ordering.
    EXPECT_FALSE(low < low);
    // Inserted out of order on purpose: the map walks its keys in sorted order, so the values have
    // to come out as 0, 1, 2.
    std::map<ChannelInfoArray, int> ordered{{high, 2}, {low, 1}, {last, 0}};
    int expected = 0;
    for (const auto& entry : ordered)
        EXPECT_EQ(entry.second, expected++);
}

TEST_F(VertexFormats, StreamCount)
{
    // A layout without channels still counts as one stream. Otherwise the count is the highest
    // stream in use plus one: a colour in stream 2 gives 3 although stream 1 is unused.
    EXPECT_EQ(VertexFormat(1, ChannelInfoArray(), false).GetStreamCount(), 1);
    EXPECT_EQ(VertexFormat(1, Layout({{0, kPosition}}), false).GetStreamCount(), 1);
    EXPECT_EQ(VertexFormat(1, Layout({{0, kPosition}, {2, ChannelInfo{2, 0, kChannelFormatColor, 4}}}), false)
                  .GetStreamCount(),
              3);
    // An absent record's stream does not count.
    EXPECT_EQ(VertexFormat(1, Layout({{0, kPosition}, {2, ChannelInfo{3, 0, kChannelFormatColor, 0}}}), false)
                  .GetStreamCount(),
              1);
}

// A key packs three parts: the requested channels in the low 24 bits, the float defaults in bit 24
// and the extra format's ID in the upper 32 bits.
TEST_F(VertexFormats, DeclarationKeys)
{
    VertexFormat extra(0x12345678u, ChannelInfoArray(), false);
    struct Case
    {
        uint32_t channels;
        const VertexFormat* extraFormat;
        bool floatDefaults;
        uint64_t key;
    };
    // The last row asks for 32 channel bits and keeps 24. Without that cut, channel bit 24 would
    // read as the float-defaults switch and two different requests would share a key.
    const Case cases[] = {
        {0x8F, nullptr, false, 0x8Full},
        {0x8F, nullptr, true, 0x100008Full},
        {0x8F, &extra, false, 0x123456780000008Full},
        {0x8F, &extra, true, 0x123456780100008Full},
        {0xFFFFFFFFu, nullptr, false, 0xFFFFFFull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VertexFormat::DeclarationKey(c.channels, c.extraFormat, c.floatDefaults), c.key) << std::hex << c.key;
}

TEST_F(VertexFormats, TheDevicesShutdownEmptiesTheDeclarationCaches)
{
    MeshVertexFormatManager manager;
    VertexFormat* format = manager.GetVertexFormat(Layout({{0, kPosition}, {3, kTexCoord}}));
    ASSERT_NE(format->GetVertexDeclaration(0x09, nullptr, false), nullptr);
    EngineCallbacks::Get().gfxDeviceEvent.Invoke(kGfxDeviceEventInitialize);
    EXPECT_EQ(format->GetCachedDeclarationCount(), 1u);
    // The device frees its declarations as it shuts down; the next device makes new ones.
    EngineCallbacks::Get().gfxDeviceEvent.Invoke(kGfxDeviceEventShutdown);
    EXPECT_EQ(format->GetCachedDeclarationCount(), 0u);
    ASSERT_NE(format->GetVertexDeclaration(0x09, nullptr, false), nullptr);
    // One call before the shutdown and one after it. A declaration left in the cache would have
    // kept the count at 1 and handed out a pointer the device had freed.
    EXPECT_EQ(device.CountOf("GetVertexDeclaration"), 2u);
}

TEST_F(VertexFormats, OneDeviceDeclarationPerKey)
{
    MeshVertexFormatManager manager;
    VertexFormat* format = manager.GetVertexFormat(Layout({{0, kPosition}, {3, kTexCoord}}));
    VertexDeclaration* declaration = format->GetVertexDeclaration(0x09, nullptr, false);
    ASSERT_NE(declaration, nullptr);
    // Channels the layout lacks and the device has no default for reduce to the same key.
    EXPECT_EQ(format->GetVertexDeclaration(0x09 | 0x100 | 0x01, nullptr, false), declaration);
    EXPECT_EQ(format->GetVertexDeclaration(0x09, nullptr, false), declaration);
    // Three requests, one device call: 0x109 loses bit 8 before the lookup and becomes 0x09 again.
    EXPECT_EQ(device.CountOf("GetVertexDeclaration"), 1u);

    // A default channel, the float defaults and an extra format are keys of their own.
    VertexFormat* extra = manager.GetVertexFormat(Layout({{4, ChannelInfo{0, 0, kChannelFormatFloat, 2}}}));
    // 0x0B adds bit 1, the normal, which the layout lacks but the device has a default for, so the
    // bit stays in the key. The next request differs from it in the float defaults alone.
    VertexDeclaration* normals = format->GetVertexDeclaration(0x0B, nullptr, false);
    VertexDeclaration* floats = format->GetVertexDeclaration(0x0B, nullptr, true);
    // 0x19 is position and the first two texture coordinates; the second of these comes from the
    // extra format.
    VertexDeclaration* extended = format->GetVertexDeclaration(0x19, extra, false);
    EXPECT_EQ(device.CountOf("GetVertexDeclaration"), 4u);
    EXPECT_EQ(format->GetCachedDeclarationCount(), 4u);
    for (VertexDeclaration* other : {normals, floats, extended})
        EXPECT_NE(other, declaration);
    EXPECT_EQ(format->GetVertexDeclaration(0x0B, nullptr, true), floats);
    EXPECT_EQ(format->GetVertexDeclaration(0x19, extra, false), extended);
    EXPECT_EQ(device.CountOf("GetVertexDeclaration"), 4u);

    // Without a device nothing is kept: the next request asks again.
    {
        ScopedGfxDevice none(nullptr);
        // 0x0D has not been requested before, so the cache cannot answer and the missing device
        // shows as null.
        EXPECT_EQ(format->GetVertexDeclaration(0x0D, nullptr, false), nullptr);
    }
    EXPECT_NE(format->GetVertexDeclaration(0x0D, nullptr, false), nullptr);
    // The count moves from 4 to 5: a null kept in the cache would have been returned again without
    // a call.
    EXPECT_EQ(device.CountOf("GetVertexDeclaration"), 5u);
}

// The records the recording device made the declaration from.
const ChannelInfoArray& Descriptor(VertexDeclaration* declaration)
{
    return RecordingGfxDevice::DeclarationChannels(declaration);
}

TEST_F(VertexFormats, AMissingSecondTextureCoordinateReadsTheFirst)
{
    MeshVertexFormatManager manager;
    VertexFormat* format = manager.GetVertexFormat(Layout({{0, kPosition}, {3, kTexCoord}}));
    // 0x39 is bits 0, 3, 4 and 5: position and three texture coordinate sets, of which the layout
    // has just the first.
    const ChannelInfoArray& descriptor = Descriptor(format->GetVertexDeclaration(0x39, nullptr, false));
    EXPECT_EQ(descriptor[kShaderChannelTexCoord0], kTexCoord);
    // The whole record is repeated, stream and offset included, so the shader reads the same bytes
    // again and no further stream is needed.
    EXPECT_EQ(descriptor[kShaderChannelTexCoord1], kTexCoord);
    EXPECT_EQ(descriptor[kShaderChannelTexCoord2], kTexCoord);
    // Channels that were not asked for stay unbound.
    EXPECT_EQ(descriptor[kShaderChannelTexCoord3], ChannelInfo());
    EXPECT_EQ(descriptor[kShaderChannelColor], ChannelInfo());

    // Without a coordinate set below, a texture coordinate is unbound.
    VertexFormat* bare = manager.GetVertexFormat(Layout({{0, kPosition}}));
    // 0x11 asks for position and the second texture coordinate; with no set at channel 3 there is
    // nothing to repeat.
    EXPECT_EQ(Descriptor(bare->GetVertexDeclaration(0x11, nullptr, false))[kShaderChannelTexCoord1], ChannelInfo());
}

TEST_F(VertexFormats, MissingDefaultChannelsShareTheirDefaultStream)
{
    MeshVertexFormatManager manager;
    VertexFormat* format = manager.GetVertexFormat(Layout({{0, kPosition}}));
    struct Case
    {
        bool floatDefaults;
        ChannelInfo normal;
        ChannelInfo color;
        // The tangent shares the normal's stream, so its offset is the normal's size: 4 bytes in
        // the colour format, 3 x 4 = 12 as floats. The colour keeps its format in both rows.
        ChannelInfo tangent;
    };
    // The normal is met first: its stream comes right after the mesh's one.
    const Case cases[] = {
        {false, {1, 0, kChannelFormatColor, 4}, {2, 0, kChannelFormatColor, 4}, {1, 4, kChannelFormatColor, 4}},
        {true, {1, 0, kChannelFormatFloat, 3}, {2, 0, kChannelFormatColor, 4}, {1, 12, kChannelFormatFloat, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.floatDefaults);
        const ChannelInfoArray& descriptor = Descriptor(format->GetVertexDeclaration(0x87, nullptr, c.floatDefaults));
        EXPECT_EQ(descriptor[kShaderChannelVertex], kPosition);
        EXPECT_EQ(descriptor[kShaderChannelNormal], c.normal);
        EXPECT_EQ(descriptor[kShaderChannelColor], c.color);
        EXPECT_EQ(descriptor[kShaderChannelTangent], c.tangent);
    }
    // Only the colour missing: it takes the first stream after the mesh's.
    EXPECT_EQ(Descriptor(format->GetVertexDeclaration(0x05, nullptr, false))[kShaderChannelColor],
              (ChannelInfo{1, 0, kChannelFormatColor, 4}));
    // A device without defaults leaves them unbound.
    GetGraphicsCaps().defaultVertexChannels = 0;
    // The request was made before with defaults. Now its mask reduces to position alone, which is
    // another key, so the declaration with bound defaults is not returned.
    const ChannelInfoArray& none = Descriptor(format->GetVertexDeclaration(0x87, nullptr, true));
    EXPECT_EQ(none[kShaderChannelNormal], ChannelInfo());
    EXPECT_EQ(none[kShaderChannelTangent], ChannelInfo());
}

TEST_F(VertexFormats, ExtraFormatStreamsFollowTheFormatsOwn)
{
    MeshVertexFormatManager manager;
    // The records reach stream 1, so this format takes up streams 0 and 1 and whatever is added
    // starts at stream 2.
    VertexFormat* format = manager.GetVertexFormat(
        Layout({{0, kPosition}, {2, ChannelInfo{1, 0, kChannelFormatColor, 4}}, {3, ChannelInfo{1, 4, 0, 2}}}));
    // Both records sit in the extra format's own stream 0. The declaration shifts them by two
    // streams and leaves their offsets, here 0 and 16, as they are.
    VertexFormat* extra = manager.GetVertexFormat(
        Layout({{2, ChannelInfo{0, 0, kChannelFormatFloat, 4}}, {4, ChannelInfo{0, 16, kChannelFormatFloat, 2}}}));
    const ChannelInfoArray& descriptor = Descriptor(format->GetVertexDeclaration(0x9F, extra, false));
    EXPECT_EQ(descriptor[kShaderChannelVertex], kPosition);
    // The extra format's record wins, in a stream after the format's two.
    EXPECT_EQ(descriptor[kShaderChannelColor], (ChannelInfo{2, 0, kChannelFormatFloat, 4}));
    EXPECT_EQ(descriptor[kShaderChannelTexCoord0], (ChannelInfo{1, 4, 0, 2}));
    EXPECT_EQ(descriptor[kShaderChannelTexCoord1], (ChannelInfo{2, 16, kChannelFormatFloat, 2}));
    // Default streams come after the extra one: normal and tangent share stream 3.
    EXPECT_EQ(descriptor[kShaderChannelNormal], (ChannelInfo{3, 0, kChannelFormatColor, 4}));
    EXPECT_EQ(descriptor[kShaderChannelTangent], (ChannelInfo{3, 4, kChannelFormatColor, 4}));
}

// Two pieces of code must agree here: the declaration numbers the default streams, and
// AddDefaultStreams appends the buffers. If their orders differed, a channel would read another
// channel's buffer.
TEST_F(VertexFormats, DefaultStreamsAreAppendedInTheDeclarationsOrder)
{
    MeshVertexFormatManager manager;
    const ChannelInfo color{1, 0, kChannelFormatColor, 4};
    struct Case
    {
        ChannelInfoArray layout;
        uint32_t requested;
    };
    // The second case leaves out the normal, so the tangent has to bring in the shared stream
    // itself. In the third the mesh has its own colour in stream 1 and defaults start at 2. In the
    // fourth the normal comes from the mesh, and the texture coordinate requested with it has no
    // default.
    const Case cases[] = {
        {Layout({{0, kPosition}}), 0x87},
        {Layout({{0, kPosition}}), 0x84},
        {Layout({{0, kPosition}, {2, color}}), 0x87},
        {Layout({{0, kPosition}, {1, ChannelInfo{0, 12, 0, 3}}}), 0x8F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        VertexFormat* format = manager.GetVertexFormat(c.layout);
        const ChannelInfoArray& descriptor = Descriptor(format->GetVertexDeclaration(c.requested, nullptr, false));
        // Empty entries stand in for the mesh's own streams, so that the first default lands at
        // index GetStreamCount(), where the declaration expects it.
        DrawVertexStreams streams;
        for (int s = 0; s < format->GetStreamCount(); ++s)
            streams.Append(nullptr, 0);
        AddDefaultStreams(device, streams, 10, c.requested, format->GetAvailableChannels());
        // Every default channel of the declaration reads the device buffer of its kind.
        for (int channel : {kShaderChannelNormal, kShaderChannelColor, kShaderChannelTangent})
        {
            // Channels that were not requested, or that the layout provides, have no default
            // stream to compare.
            if ((c.requested & ~format->GetAvailableChannels() & ShaderChannelBit(channel)) == 0)
                continue;
            const int stream = descriptor[channel].stream;
            ASSERT_LT(stream, streams.GetCount()) << channel;
            const DefaultVertexStreamKind kind =
                channel == kShaderChannelColor ? kDefaultStreamColor : kDefaultStreamNormalTangentBytes;
            EXPECT_EQ(streams[stream].buffer, device.GetDefaultVertexStream(kind, 10).buffer) << channel;
            // Eight bytes a vertex hold the normal's four bytes and the tangent's four; the colour
            // buffer has the same stride.
            EXPECT_EQ(streams[stream].stride, 8u);
        }
    }
    // Sized for the vertex count, rounded to a power of two.
    DrawVertexStreams streams;
    // 1000 vertices round up to 1024, and 1024 x 8 bytes is the size checked below.
    AddDefaultStreams(device, streams, 1000, 0x04, 0);
    ASSERT_EQ(streams.GetCount(), 1);
    EXPECT_EQ(streams[0].buffer->GetDesc().size, 1024u * 8);
    // Nothing to add when the device has no defaults.
    GetGraphicsCaps().defaultVertexChannels = 0;
    DrawVertexStreams none;
    AddDefaultStreams(device, none, 10, 0xFF, 0x01);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(VertexFormats, TheEnginesStaticFormatsResolve)
{
    // Has to run before the formats are asked for their vertex format, which the loop expects to
    // be resolved.
    StaticVertexFormat::InitializeAll();
    std::vector<uint32_t> masks;
    for (int i = 0; i < StaticVertexFormat::GetRegisteredCount(); ++i)
    {
        const StaticVertexFormat* format = StaticVertexFormat::GetRegistered(i);
        masks.push_back(format->GetChannelMask());
        ASSERT_NE(format->GetVertexFormat(), nullptr) << format->GetChannelMask();
        ChannelInfoArray expected;
        BuildSingleStreamLayout(format->GetChannelMask(), kDefaultChannelFormats, expected);
        EXPECT_EQ(format->GetVertexFormat()->GetChannels(), expected);
        // Several registered formats have the same mask, eight of them 13. They must all resolve
        // to the one interned format that Find leads to.
        EXPECT_EQ(format->GetVertexFormat(), StaticVertexFormat::Find(format->GetChannelMask())->GetVertexFormat());
    }
    // Sorted first, so the order of registration does not matter to the comparison.
    std::sort(masks.begin(), masks.end());
    EXPECT_EQ(masks, (std::vector<uint32_t>{2, 9, 13, 13, 13, 13, 13, 13, 13, 13, 15, 15, 141, 143, 143, 143, 159}));
    // The list above has 17 entries, so index 17 is the first one past the end.
    EXPECT_EQ(StaticVertexFormat::GetRegistered(17), nullptr);
    EXPECT_EQ(StaticVertexFormat::Find(7), nullptr);
    // The blit format (mask 9) draws position and first texture coordinates.
    EXPECT_EQ(StaticVertexFormat::Find(9)->GetVertexFormat()->GetChannels()[kShaderChannelTexCoord0],
              (ChannelInfo{0, 12, kChannelFormatFloat, 2}));
}
} // namespace
