/*
 * Checks the stored form of vertex data: writing it, reading it in either byte order and refusing
 * damaged input. Inputs are mostly put together by hand. Head writes the mask, vertex count and
 * record count, Record adds four bytes per channel, and Block adds the byte count, the vertex
 * bytes and the padding. Read runs Transfer over the result and returns where the reader stopped,
 * which tells whether a following field would be found. When there are records, they decide the
 * channels, and the stored mask and offsets are not relied on.
 */
#include "Runtime/Core/GameObject.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Graphics/Mesh/MeshTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
typedef VertexTest VertexDataTransfer;

// Reads with the stream reader of either byte order as the object of the
// instance ID; answers the position reached.
uint64_t Read(VertexData& data, const ::Bytes& bytes, bool bigEndian = false, int32_t instanceID = 0)
{
    dynamic_array<uint8_t> array = bytes.Array();
    MemoryCacheReader cacher(array);
    if (bigEndian)
    {
        // The two readers are different types, chosen at compile time, so the same steps are
        // written out for each.
        BinaryStreamReaderSwapped reader(kNoTransferOptions, instanceID);
        reader.GetCacheReader().Begin(cacher, 0, array.size());
        data.Transfer(reader);
        return reader.GetCacheReader().End();
    }
    BinaryStreamReader reader(kNoTransferOptions, instanceID);
    reader.GetCacheReader().Begin(cacher, 0, array.size());
    data.Transfer(reader);
    return reader.GetCacheReader().End();
}

::Bytes& Record(::Bytes& bytes, uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
{
    return bytes.U8(stream).U8(offset).U8(format).U8(dimension);
}

// The stored form's head: mask, vertex count and the records' count.
::Bytes Head(uint32_t mask, uint32_t vertexCount, uint32_t records, bool bigEndian = false)
{
    ::Bytes bytes(bigEndian);
    // The byte order given here stays with the returned object, so the words a caller appends
    // later are written in it too.
    bytes.U32(mask).U32(vertexCount).U32(records);
    return bytes;
}

::Bytes& Block(::Bytes& bytes, uint32_t size, uint8_t fill = 0x5A)
{
    bytes.U32(size);
    // The bytes count up from the fill value, so a test can tell by value that the right one
    // arrived: byte 9 is 0x5A + 9 = 0x63.
    for (uint32_t i = 0; i < size; ++i)
        bytes.U8(uint8_t(fill + i));
    return bytes.Align();
}

// Covers the data size only, not the zero bytes that the block holds behind it.
std::vector<uint8_t> DataOf(const VertexData& data)
{
    return std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
}

TEST_F(VertexDataTransfer, WritesTheFieldsInOrderAndReadsThemBack)
{
    VertexData data;
    // Stream 0 takes 5 × 28 = 140 bytes, rounded to 144, and stream 1 adds 5 × 8 = 40. The 184
    // stored bytes thus include the gap between the streams.
    MakeVertexData(data, 5, 0x8D, kSplitStreams, Formats().Set(kShaderChannelTexCoord0, kChannelFormatFloat16, 2));
    FillPattern(data);
    const dynamic_array<uint8_t> written = WriteToBytes(data);

    ::Bytes expected = Head(0x8D, 5, 8);
    // All eight records are stored, those of absent channels too, so the head's count does not
    // depend on the mask.
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = data.GetChannel(i);
        Record(expected, c.stream, c.offset, c.format, c.dimension);
    }
    expected.U32(uint32_t(data.GetDataSize())).Raw(DataOf(data)).Align();
    EXPECT_EQ(ToVector(written), expected.data);

    VertexData read;
    ::Bytes bytes;
    bytes.Raw(ToVector(written));
    EXPECT_EQ(Read(read, bytes), written.size());
    EXPECT_EQ(read.GetChannels(), data.GetChannels());
    for (int s = 0; s < kMaxVertexStreams; ++s)
        EXPECT_EQ(read.GetStream(s), data.GetStream(s));
    EXPECT_EQ(read.GetVertexCount(), 5u);
    EXPECT_EQ(DataOf(read), DataOf(data));
    EXPECT_EQ(read.IsBatchable(), data.IsBatchable());

    // An empty object stores no bytes.
    EXPECT_EQ(ToVector(WriteToBytes(*std::make_unique<VertexData>())),
              (::Bytes().U32(0).U32(0).U32(8).Zeros(32).U32(0).data));
}

TEST_F(VertexDataTransfer, TheTypeTreeNamesEveryField)
{
    VertexData data;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    builder.Transfer(data, "m_VertexData");
    std::vector<std::string> fields;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        fields.push_back(std::string(child.Type()) + " " + child.Name());
    // Type and name are compared in the order in which Transfer visits the fields, so renaming or
    // reordering one fails here.
    EXPECT_EQ(fields, (std::vector<std::string>{"int m_CurrentChannels", "unsigned int m_VertexCount",
                                                "vector m_Channels", "TypelessData m_DataSize"}));
    EXPECT_STREQ(tree.Root().Type(), "VertexData");
}

TEST_F(VertexDataTransfer, TheConvertingReaderReadsTheStoredTree)
{
    VertexData data;
    MakeVertexData(data, 4, 0x07, kSplitStreams);
    FillPattern(data);
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    builder.Transfer(data, "m_VertexData");
    dynamic_array<uint8_t> bytes = WriteToBytes(data);

    MemoryCacheReader cacher(bytes);
    TypeTreeConvertingReader reader;
    reader.SetupRead(tree.Root(), 0, bytes.size(), kNoTransferOptions, 0).Begin(cacher, 0, bytes.size());
    VertexData read;
    EXPECT_TRUE(reader.Transfer(read, "m_VertexData"));
    // Ending exactly at the size shows that the tree accounts for every stored byte.
    EXPECT_EQ(reader.End(), bytes.size());
    EXPECT_EQ(read.GetChannels(), data.GetChannels());
    EXPECT_EQ(DataOf(read), DataOf(data));
}

TEST_F(VertexDataTransfer, StoredOffsetsAreRecomputed)
{
    // Records that lie about their offsets and a mask that lies about the channels.
    ::Bytes bytes = Head(0xFF, 2, 8);
    Record(bytes, 0, 200, kChannelFormatFloat, 3);
    Record(bytes, 0, 0, 0, 0);
    Record(bytes, 1, 99, kChannelFormatColor, 4);
    // A dimension of 0 makes a channel absent whatever its stream, offset and format say, so these
    // five do not reach the mask.
    for (int i = 0; i < 5; ++i)
        Record(bytes, 3, 77, 9, 0);
    // Two positions take 24 bytes, rounded to 32, and two colours 8, so the layout needs 40. The
    // block brings 8 bytes more.
    Block(bytes, 24 + 16 + 8);
    VertexData data;
    Read(data, bytes);
    EXPECT_EQ(data.GetChannelMask(), 0x05u);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex), (ChannelInfo{0, 0, kChannelFormatFloat, 3}));
    EXPECT_EQ(data.GetChannel(kShaderChannelColor), (ChannelInfo{1, 0, kChannelFormatColor, 4}));
    EXPECT_EQ(data.GetStream(1), (StreamInfo{0x04, 32, 4}));
    // A byte count above what the layout needs is kept.
    EXPECT_EQ(data.GetDataSize(), 48u);
    EXPECT_EQ(data.GetDataPtr()[47], uint8_t(0x5A + 47));
}

TEST_F(VertexDataTransfer, SixRecordsOfOlderFiles)
{
    ::Bytes bytes = Head(0x3F, 2, 6);
    Record(bytes, 0, 0, kChannelFormatFloat, 3);
    Record(bytes, 0, 12, kChannelFormatFloat, 3);
    // An old colour record of dimension 1: the packed colour is four bytes.
    Record(bytes, 0, 24, kChannelFormatColor, 1);
    Record(bytes, 0, 28, kChannelFormatFloat, 2);
    Record(bytes, 0, 0, 0, 0);
    // The sixth record is the old place of the tangent, which reading moves to channel 7. Since
    // the fifth record is empty, the mask becomes 0x8F and not the stored 0x3F.
    Record(bytes, 0, 36, kChannelFormatFloat, 4);
    Block(bytes, 2 * 52);
    VertexData data;
    Read(data, bytes);
    EXPECT_EQ(data.GetChannelMask(), 0x8Fu);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor), (ChannelInfo{0, 24, kChannelFormatColor, 4}));
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent), (ChannelInfo{0, 36, kChannelFormatFloat, 4}));
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord2), ChannelInfo());
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord3), ChannelInfo());
    EXPECT_EQ(data.GetStream(0).stride, 52);
}

TEST_F(VertexDataTransfer, NoRecordsMovesTheOldTangentBitAndTakesDefaults)
{
    ::Bytes bytes = Head(0x23, 3, 0);
    // 0x23 has bits 0, 1 and 5, and moving bit 5 to bit 7 gives 0x83. Without records only the
    // mask describes the channels, so they take the default formats in one stream: 12 + 12 + 16 =
    // 40 bytes a vertex.
    Block(bytes, 3 * 40);
    VertexData data;
    Read(data, bytes);
    EXPECT_EQ(data.GetChannelMask(), 0x83u);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal), (ChannelInfo{0, 12, kChannelFormatFloat, 3}));
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent), (ChannelInfo{0, 24, kChannelFormatFloat, 4}));
    EXPECT_EQ(data.GetStream(0), (StreamInfo{0x83, 0, 40}));
    EXPECT_EQ(data.GetDataSize(), 120u);
}

TEST_F(VertexDataTransfer, AnyOtherRecordCountKeepsNoChannelsButReadsTheBytes)
{
    ::Bytes bytes = Head(0x0F, 4, 5);
    for (int i = 0; i < 5; ++i)
        Record(bytes, 0, uint8_t(4 * i), kChannelFormatFloat, 1);
    Block(bytes, 10);
    // This word stands for the next field and must stay unread, so the expected position is the
    // size less its four bytes. The five records and the ten bytes are consumed even though no
    // channel is kept.
    bytes.U32(0xCAFE);
    LogEntries entries;
    VertexData data;
    EXPECT_EQ(Read(data, bytes), bytes.data.size() - 4);
    EXPECT_EQ(entries.Count("Unknown shader channel count"), 1u);
    EXPECT_EQ(data.GetChannelMask(), 0u);
    EXPECT_EQ(data.GetDataSize(), 10u);
    EXPECT_EQ(data.GetDataPtr()[9], uint8_t(0x5A + 9));
}

TEST_F(VertexDataTransfer, TheOtherByteOrderIsSwappedAfterReading)
{
    VertexData native;
    MakeVertexData(native, 3, 0x0F, kAllInFirstStream, Formats().Set(kShaderChannelNormal, kChannelFormatFloat16, 4));
    FillPattern(native);
    // The file of a machine of the other byte order: scalars and vertex
    // components reversed, bytes as they are.
    VertexData stored(native, kShaderChannelsAll);
    // Only the copy is swapped, which leaves the native object as the reference for the checks
    // below.
    stored.SwapEndianness();
    ::Bytes bytes = Head(0x0F, 3, 8, true);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = native.GetChannel(i);
        Record(bytes, c.stream, c.offset, c.format, c.dimension);
    }
    bytes.U32(uint32_t(stored.GetDataSize())).Raw(DataOf(stored)).Align();

    VertexData read;
    EXPECT_EQ(Read(read, bytes, true), bytes.data.size());
    EXPECT_EQ(read.GetVertexCount(), 3u);
    EXPECT_EQ(read.GetChannels(), native.GetChannels());
    // Transfer converts the scalars but leaves the vertex bytes in the file's order. The caller
    // has to follow with SwapEndianness exactly once, since a second call would reverse them
    // again.
    EXPECT_EQ(DataOf(read), DataOf(stored));
    read.SwapEndianness();
    EXPECT_EQ(DataOf(read), DataOf(native));
}

TEST_F(VertexDataTransfer, DamagedDataIsReportedWithTheOwnersNameAndKeepsNoVertices)
{
    EnsureObjectModelStarted();
    // The reader is given this object's instance ID, through which the message comes to carry its
    // name.
    GameObject* owner = static_cast<GameObject*>(
        CreateObjectFromType(&TypeRecords::GameObject, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(owner, nullptr);
    owner->SetName("Hull");

    struct Case
    {
        const char* name;
        ChannelInfo position;
        uint32_t byteCount;
        const char* reason;
    };
    // Five float components for three vertices are 60 bytes, so there the byte count fits and the
    // record alone is at fault. The last case is the reverse: a valid record with one byte less
    // than 3 × 12 = 36.
    const Case cases[] = {
        {"format past the table", {0, 0, 13, 3}, 36, "channel 0 has stream 0, format 13 and dimension 3"},
        {"five components", {0, 0, kChannelFormatFloat, 5}, 60, "channel 0 has stream 0, format 0 and dimension 5"},
        {"no such stream", {4, 0, kChannelFormatFloat, 3}, 36, "channel 0 has stream 4, format 0 and dimension 3"},
        {"fewer bytes than the layout",
         {0, 0, kChannelFormatFloat, 3},
         35,
         "35 stored bytes where the layout needs 36"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::Bytes bytes = Head(0x01, 3, 8);
        Record(bytes, c.position.stream, c.position.offset, c.position.format, c.position.dimension);
        // These are the other seven records, four zero bytes each.
        bytes.Zeros(28);
        Block(bytes, c.byteCount);
        bytes.U32(0xCAFE);
        LogEntries entries;
        VertexData data;
        // The object starts with two coloured vertices, so the checks below also show that a
        // failed read drops what was there before.
        MakeVertexData(data, 2, 0x04);
        // The stream goes on after the bytes: the next field reads right.
        EXPECT_EQ(Read(data, bytes, false, owner->GetInstanceID()), bytes.data.size() - 4);
        EXPECT_EQ(entries.Count(std::string("Corrupt vertex data in 'Hull': ") + c.reason + "; no vertices kept"), 1u);
        EXPECT_EQ(data.GetVertexCount(), 0u);
        EXPECT_EQ(data.GetChannelMask(), 0u);
        EXPECT_EQ(data.GetDataPtr(), nullptr);
        EXPECT_EQ(data.GetDataSize(), 0u);
    }
    DestroySingleObject(owner);
}

TEST_F(VertexDataTransfer, CountsBeyondTheBytesLeftAllocateNothing)
{
    // A vertex count of four billion with a small block and a huge record
    // count: the reader bounds the records, the layout check the rest.
    ::Bytes bytes = Head(0x01, 0xFFFFFFFFu, 8);
    Record(bytes, 0, 0, kChannelFormatFloat, 3);
    bytes.Zeros(28);
    Block(bytes, 64);
    LogEntries entries;
    VertexData data;
    Read(data, bytes);
    EXPECT_EQ(data.GetVertexCount(), 0u);
    // 4294967295 × 12 = 51539607540 does not fit in 32 bits, so the exact figure shows that the
    // size is worked out in a wider type.
    EXPECT_EQ(entries.Count("where the layout needs 51539607540"), 1u);

    ::Bytes records = Head(0x01, 1, 0x7FFFFFFF);
    // Only four bytes follow the promise of 0x7FFFFFFF records, and the read must still return,
    // with no channels.
    records.U32(12);
    VertexData other;
    Read(other, records);
    EXPECT_EQ(other.GetChannelMask(), 0u);
}
} // namespace
