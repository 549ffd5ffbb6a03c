/*
 * Checks the bytes SerializedFileWriter produces, mostly by reading fields at fixed offsets of a
 * file written to memory. Objects are added to a writer first, then the file is written or the
 * writer's own entries and types are inspected. A separate parameterized suite checks
 * SwapObjectDataByteOrder against a small hand-built type tree. The last test closes the circle by
 * loading a written file through the persistent manager.
 */
#include "tools/DataBuilder/SerializedFileWriter.h"

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PersistenceTest;

namespace
{
// Puts the first byte highest, so {0, 0, 0, 17} gives 17. The bytes are widened to uint32_t before
// shifting, since a uint8_t would otherwise become a signed int and a high first byte would reach
// its sign bit. The caller must leave four bytes from the position.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Copies the bytes in the host's order, so it reads little-endian fields on a little-endian host.
// Copying also allows unaligned positions, such as the type count at 20 + 13 = 33.
template <class T> T Little(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

class SerializedFileWriterTest : public Fixture
{
};

// The 20-byte header holds the metadata size, the file size, the version and the data offset, then
// the byte-order flag and three zero bytes. Its numbers read the same way in both passes; only the
// flag differs.
TEST_F(SerializedFileWriterTest, TheHeaderIsBigEndianInEitherByteOrder)
{
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriterSettings settings;
        settings.bigEndian = bigEndian;
        SerializedFileWriter writer(settings);
        writer.AddObject(Make<Asset>(), 1);
        writer.AddObject(Make<Asset>(), 2);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.WriteToMemory(bytes));

        const uint32_t metadataSize = BigEndian32(bytes, 0);
        const uint32_t dataOffset = BigEndian32(bytes, 12);
        EXPECT_EQ(bytes.size(), BigEndian32(bytes, 4));
        EXPECT_EQ(17u, BigEndian32(bytes, 8));
        EXPECT_EQ(0u, dataOffset % 16);
        EXPECT_GE(dataOffset, 20 + metadataSize);
        EXPECT_EQ(bigEndian ? 1 : 0, bytes[16]);
        EXPECT_EQ(0, bytes[17] | bytes[18] | bytes[19]);
        // The objects' data, each from an 8-byte boundary.
        const std::vector<SerializedFileWriter::ObjectEntry>& objects = writer.GetObjects();
        // Rounds the first object's size up to a multiple of 8, so a size of 20 would put the
        // second object 24 bytes after the first.
        const size_t second = dataOffset + (objects[0].data.size() + 7) / 8 * 8;
        // Nothing follows the last object: padding goes between objects, not after the final one.
        EXPECT_EQ(second + objects[1].data.size(), bytes.size());
        EXPECT_TRUE(std::equal(objects[1].data.begin(), objects[1].data.end(), bytes.begin() + second));
    }
}

// A version 14 file without type trees and one raw object: the version string
// (8 bytes), the platform, the flag, the type count, one type (class ID and
// hash), the object count at 41; the identifier then waits for offset 44.
TEST_F(SerializedFileWriterTest, Version14IdentifiersStartOnMultiplesOfFourOfTheMetadata)
{
    SerializedFileWriterSettings settings;
    settings.version = 14;
    settings.typeTrees = false;
    SerializedFileWriter writer(settings);
    writer.AddRawObject(0x1122334455667788ll, 900, {1, 2, 3, 4});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    // The metadata starts right behind the 20-byte header, and the offsets below count from there.
    const size_t metadata = 20;
    EXPECT_STREQ("3.8.5p1", reinterpret_cast<const char*>(bytes.data() + metadata));
    EXPECT_EQ(9, Little<int32_t>(bytes, metadata + 8));
    EXPECT_EQ(0, bytes[metadata + 12]);
    EXPECT_EQ(1, Little<int32_t>(bytes, metadata + 13));
    // The class ID at 17 takes 4 bytes and the hash 16, from 21 to 36, which puts the object count
    // at 37.
    EXPECT_EQ(900, Little<int32_t>(bytes, metadata + 17));
    EXPECT_EQ(1, Little<int32_t>(bytes, metadata + 37));
    EXPECT_EQ(0, bytes[metadata + 41] | bytes[metadata + 42] | bytes[metadata + 43]);
    EXPECT_EQ(0x1122334455667788ll, Little<int64_t>(bytes, metadata + 44));
    EXPECT_EQ(0u, Little<uint32_t>(bytes, metadata + 52)) << "the byte start, from the data offset";
    EXPECT_EQ(4u, Little<uint32_t>(bytes, metadata + 56));
}

TEST_F(SerializedFileWriterTest, IdentifiersTooLargeForTheVersionAreRefused)
{
    SerializedFileWriterSettings settings;
    settings.version = 13;
    SerializedFileWriter writer(settings);
    // 2 to the power of 33 needs more than 32 bits, so writing must fail and log the reason. The
    // log collector is created before the write to catch that message.
    writer.AddRawObject(int64_t(1) << 33, 900, {});
    std::vector<uint8_t> bytes;
    LogEntries log;
    EXPECT_FALSE(writer.WriteToMemory(bytes));
    EXPECT_EQ(1u, log.Count("does not fit the 32 bits of version 13"));

    // This writer has no objects, so the version alone makes it fail.
    settings.version = 1;
    SerializedFileWriter unsupported(settings);
    EXPECT_FALSE(unsupported.WriteToMemory(bytes));
}

// References are checked in the entries' data, without writing a file. File ID 0 means this file
// and 1 the first external one. An object registered as external keeps that reference even when it
// is also added here, as the reference to elsewhere shows: it stays file 1, path 30, not path 40.
TEST_F(SerializedFileWriterTest, ReferencesBecomeFileReferencesInAnyOrderOfAdding)
{
    Asset& first = Make<Asset>();
    Asset& second = Make<Asset>();
    Asset& elsewhere = Make<Asset>();
    Asset& unknown = Make<Asset>();
    first.m_Reference = PPtr<Object>(second.GetInstanceID()); // added after first
    second.m_Reference = PPtr<Object>(elsewhere.GetInstanceID());
    elsewhere.m_Reference = PPtr<Object>(unknown.GetInstanceID());

    SerializedFileWriter writer;
    writer.AddObject(first, 10);
    writer.AddObject(second, 20);
    writer.AddExternalObject(elsewhere.GetInstanceID(), writer.AddExternal("shared.assets"), 30);
    writer.AddObject(elsewhere, 40);
    const std::vector<SerializedFileWriter::ObjectEntry>& objects = writer.GetObjects();
    // Value (4), empty text (4), then the reference: file ID, path ID.
    const size_t at = 8;
    EXPECT_EQ(0, Little<int32_t>(objects[0].data, at));
    EXPECT_EQ(20, Little<int64_t>(objects[0].data, at + 4));
    EXPECT_EQ(1, Little<int32_t>(objects[1].data, at));
    EXPECT_EQ(30, Little<int64_t>(objects[1].data, at + 4));
    EXPECT_EQ(0, Little<int32_t>(objects[2].data, at)) << "neither in the file nor registered: null";
    EXPECT_EQ(0, Little<int64_t>(objects[2].data, at + 4));
    EXPECT_EQ(static_cast<PersistentManagerInterface*>(&Manager()), GetPersistentManagerInterface())
        << "the writer's translation is gone afterwards";
}

// Version 16 gives two types, one for each class. In version 17 the second Asset, added with the
// extra argument 0, gets a type of its own, which makes three.
TEST_F(SerializedFileWriterTest, ObjectsOfOneClassShareATypeAndScriptsSplitItFrom17)
{
    for (uint32_t version : {16u, 17u})
    {
        SerializedFileWriterSettings settings;
        settings.version = version;
        SerializedFileWriter writer(settings);
        writer.AddObject(Make<Asset>(), 1);
        writer.AddObject(Make<Asset>(), 2, 0);
        writer.AddObject(Make<Ordered>(), 3);
        std::vector<SerializedFileWriter::Type>& types = writer.GetTypes();
        ASSERT_EQ(version == 17 ? 3u : 2u, types.size());
        EXPECT_EQ(900, types[0].classID);
        EXPECT_TRUE(types[0].typeHash.IsValid());
        ASSERT_NE(nullptr, types[0].tree);
        EXPECT_STREQ("Base", types[0].tree->Root().Name());
    }
}

// An empty swapped list means the data does not fit the layout and the swap must return false.
struct SwapCase
{
    const char* name;
    std::vector<uint8_t> native;
    std::vector<uint8_t> swapped;
};

class SwapByLayoutTest : public testing::TestWithParam<SwapCase>
{
};

// The layout of every case: UInt8 and SInt16 (both aligned), int, an array
// of UInt16 (aligned), a double.
std::shared_ptr<TypeTree> SwapLayout()
{
    std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
    // Adds one child under the parent and returns its cursor, so that containers can take children
    // in turn. Containers pass a size of -1, as theirs depends on the data.
    auto leaf = [&](const TypeTreeCursor& parent, const char* type, const char* name, int32_t size, uint32_t flags)
    {
        TypeTreeCursor node = tree->AddChildNode(parent);
        tree->SetTypeName(node, type);
        tree->SetFieldName(node, name);
        tree->GetNode(node).m_ByteSize = size;
        tree->GetNode(node).m_MetaFlag = flags;
        return node;
    };
    // The align flag pads to a multiple of 4 after the field, so the byte at 0 is followed by the
    // SInt16 at 4 and the int at 8. The count is then at 12 and the elements start at 16.
    leaf(tree->Root(), "UInt8", "a", 1, kAlignBytesFlag);
    leaf(tree->Root(), "SInt16", "b", 2, kAlignBytesFlag);
    leaf(tree->Root(), "int", "c", 4, 0);
    TypeTreeCursor vector = leaf(tree->Root(), "vector", "d", -1, kAlignBytesFlag);
    TypeTreeCursor array = leaf(vector, "Array", "Array", -1, 0);
    tree->GetNode(array).m_IsArray = 1;
    leaf(array, "int", "size", 4, 0);
    leaf(array, "UInt16", "data", 2, 0);
    leaf(tree->Root(), "double", "e", 8, 0);
    return tree;
}

TEST_P(SwapByLayoutTest, EveryScalarIsSwappedWhereTheLayoutPutsIt)
{
    // The swap works in place, so it gets a copy of the parameter.
    std::vector<uint8_t> data = GetParam().native;
    const bool fits = SwapObjectDataByteOrder(*SwapLayout(), data);
    if (GetParam().swapped.empty())
        EXPECT_FALSE(fits);
    else
    {
        EXPECT_TRUE(fits);
        EXPECT_EQ(GetParam().swapped, data);
    }
}

// With three elements the array ends at 16 + 6 = 22, is padded to 24, and the double follows; with
// none the double is at 16. The count must be read before its bytes are swapped, as 3 would
// otherwise become 0x03000000. In the last case 65535 elements of 2 bytes are claimed where only 2
// bytes remain.
const SwapCase kSwapCases[] = {
    {"EmptyArray",
     {7, 0, 0, 0, 1, 2, 0, 0, 3, 4, 5, 6, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
     {7, 0, 0, 0, 2, 1, 0, 0, 6, 5, 4, 3, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}},
    {"ThreeElementsAndPadding",
     {7, 0, 0, 0, 1, 2, 0, 0, 3, 4, 5, 6, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
     {7, 0, 0, 0, 2, 1, 0, 0, 6, 5, 4, 3, 0, 0, 0, 3, 2, 1, 4, 3, 6, 5, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}},
    {"ShorterThanTheLayout", {7, 0, 0, 0, 1, 2}, {}},
    {"ACountPastTheData", {7, 0, 0, 0, 1, 2, 0, 0, 3, 4, 5, 6, 0xFF, 0xFF, 0, 0, 1, 2}, {}},
};

// The case names become parts of test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Layouts, SwapByLayoutTest, testing::ValuesIn(kSwapCases),
                         [](const testing::TestParamInfo<SwapCase>& info) { return info.param.name; });

TEST_F(SerializedFileWriterTest, FilesCanBeWrittenIntoTheMemoryFileSystem)
{
    ASSERT_TRUE(GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler()));
    SerializedFileWriter writer;
    Asset& asset = Make<Asset>();
    asset.m_Value = 31;
    writer.AddObject(asset, 1);
    ASSERT_TRUE(writer.WriteToFile("mem:/built.assets"));
    Asset* loaded = dynamic_cast<Asset*>(Manager().LoadObject(IDOf("mem:/built.assets", 1)));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(31, loaded->m_Value);
    // The loaded object goes first, then the manager is replaced by a new one, and only then is
    // the file system behind its file unmounted.
    DestroyLoadedObjects();
    CleanupPersistentManager();
    InitPersistentManager();
    GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
}
} // namespace
