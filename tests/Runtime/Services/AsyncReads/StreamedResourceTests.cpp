/*
 * Checks how StreamedResource, a path with a 64-bit offset and size, is stored, read back,
 * described and compared. Expected bytes are put together by hand with the Bytes helper, so the
 * writer is not checked against itself. The readers for both byte orders then take bytes back into
 * a value, and the type tree is walked by field path.
 */
#include "Runtime/Services/AsyncReads/StreamedResource.h"

#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
StreamedResource Make(const char* source, uint64_t offset, uint64_t size)
{
    StreamedResource resource;
    resource.m_Source = source;
    resource.m_Offset = offset;
    resource.m_Size = size;
    return resource;
}

TEST(StreamedResource, BinaryFormIsTheAlignedPathThenOffsetAndSize)
{
    // Eight different bytes in the offset make a swapped, shortened or misplaced field visible.
    StreamedResource resource = Make("data.res", 0x0102030405060708ull, 0x1234);
    dynamic_array<uint8_t> bytes = WriteToBytes(resource);
    const std::vector<uint8_t> expected =
        Bytes().String("data.res").Align().U64(0x0102030405060708ull).U64(0x1234).data;
    EXPECT_EQ(expected, ToVector(bytes));

    // An odd-length path is padded before the offset.
    StreamedResource odd = Make("abcde", 9, 10);
    dynamic_array<uint8_t> oddBytes = WriteToBytes(odd);
    EXPECT_EQ(Bytes().String("abcde").Align().U64(9).U64(10).data, ToVector(oddBytes));

    StreamedResource back;
    // The returned size shows that the reader also went over the padding and left nothing unread.
    EXPECT_EQ(oddBytes.size(), ReadFromBytes<BinaryStreamReader>(back, oddBytes));
    EXPECT_EQ(odd, back);
}

// The bytes are in native order and the reader expects the other one, so the mismatch is
// deliberate: 0xFF, the lowest byte of the size, must come back as the highest.
TEST(StreamedResource, SwappedReaderSwapsOffsetAndSize)
{
    StreamedResource resource = Make("", 0x0102030405060708ull, 0x00000000000000FFull);
    dynamic_array<uint8_t> bytes = WriteToBytes(resource);
    // Every field starts with another value, so one the reader skipped would show.
    StreamedResource back = Make("stale", 1, 2);
    ReadFromBytes<BinaryStreamReaderSwapped>(back, bytes);
    EXPECT_TRUE(back.m_Source.empty());
    EXPECT_EQ(0x0807060504030201ull, back.m_Offset);
    EXPECT_EQ(0xFF00000000000000ull, back.m_Size);
}

TEST(StreamedResource, SwappedReaderReadsTheOtherByteOrder)
{
    dynamic_array<uint8_t> bytes = Bytes(true).String("archive:/CAB-1/x.resS").Align().U64(4096).U64(77).Array();
    StreamedResource back;
    EXPECT_EQ(bytes.size(), ReadFromBytes<BinaryStreamReaderSwapped>(back, bytes));
    EXPECT_EQ(Make("archive:/CAB-1/x.resS", 4096, 77), back);
}

TEST(StreamedResource, TypeTreeHasTheStringAndTwoUInt64Fields)
{
    StreamedResource resource;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions, &resource, sizeof(resource));
    builder.Transfer(resource, "Base");
    TypeTreeCursor root = tree.Root();
    EXPECT_EQ(std::string("StreamedResource"), root.Type());

    const TypeTreeCursor source = root.FindByPath("m_Source");
    ASSERT_TRUE(source.IsValid());
    EXPECT_EQ(std::string("string"), source.Type());
    // Only asks that a bit of the mask is set, so string nodes may carry further flags, while the
    // integer fields below must match the mask exactly.
    EXPECT_NE(0u, source.Node().m_MetaFlag & kHideInEditorMask);
    const TypeTreeCursor array = root.FindByPath("m_Source.Array");
    ASSERT_TRUE(array.IsValid());
    EXPECT_EQ(1, array.Node().m_IsArray);
    EXPECT_NE(0u, array.Node().m_MetaFlag & kHideInEditorMask);
    const TypeTreeCursor data = root.FindByPath("m_Source.Array.data");
    ASSERT_TRUE(data.IsValid());
    EXPECT_EQ(std::string("char"), data.Type());
    EXPECT_EQ(1, data.Node().m_ByteSize);

    for (const char* name : {"m_Offset", "m_Size"})
    {
        const TypeTreeCursor field = root.FindByPath(name);
        ASSERT_TRUE(field.IsValid()) << name;
        EXPECT_EQ(std::string("UInt64"), field.Type()) << name;
        EXPECT_EQ(8, field.Node().m_ByteSize) << name;
        EXPECT_EQ(kHideInEditorMask, field.Node().m_MetaFlag) << name;
    }
}

TEST(StreamedResource, EqualWhenSourceOffsetAndSizeAreEqual)
{
    // Each inequality below changes one field only, so a comparison that ignores that field fails
    // its own line.
    const StreamedResource base = Make("a.res", 1, 2);
    EXPECT_EQ(base, Make("a.res", 1, 2));
    EXPECT_NE(base, Make("b.res", 1, 2));
    EXPECT_NE(base, Make("a.res", 3, 2));
    EXPECT_NE(base, Make("a.res", 1, 3));
}
} // namespace
