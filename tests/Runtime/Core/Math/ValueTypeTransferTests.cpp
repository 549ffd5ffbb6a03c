/*
 * Checks how value types such as vectors, colours, hashes and object references are described in
 * type trees and carried through serialization. Two reading routes are compared: the stream
 * readers take bytes in the order of the destination's fields, while ConvertingRead works from a
 * stored TypeTree and so copes with retyped or absent fields. Expected bytes are composed by hand
 * with Bytes, and Bytes(true) gives them in big-endian order. Trees come from BuildStoredTree,
 * which describes a live value, or from StoredTree, which spells out fields that differ from it.
 */
#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/TestSupport/PairPersistentManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

class ValueTypeTransferTest : public testing::Test
{
protected:
    // Runs once, before the first test of the suite, so the tests can build trees and readers
    // without preparing anything themselves.
    static void SetUpTestSuite() { EnsureConvertingReaderReady(); }
};

// "name:type:size" per child, and ":flags" in hexadecimal when it has any.
std::string Children(const TypeTreeCursor& node)
{
    std::string text;
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        text += std::string(child.Name()) + ":" + child.Type() + ":" + std::to_string(child.Node().m_ByteSize);
        if (child.Node().m_MetaFlag != 0)
        {
            // Sixteen bytes are enough: a colon, at most eight hexadecimal digits and the
            // terminator take ten.
            char flags[16];
            std::snprintf(flags, sizeof(flags), ":%x", child.Node().m_MetaFlag);
            text += flags;
        }
        // The space follows the last child too, which is why the expected strings below end with
        // one.
        text += " ";
    }
    return text;
}

// What a type tree says of one type: the root node's own values, plus its direct children
// flattened by Children. The member order matters, because the expected values are written as
// brace lists.
struct Shape
{
    std::string type;
    int32_t byteSize;
    uint32_t metaFlags;
    int version;
    std::string children;
};

// Builds the tree of a value-initialized T and copies what it needs out of it. The cursor reads
// from the local tree, so type and children have to be owned strings to outlive this call.
template <class T> Shape ShapeOf()
{
    T value{};
    TypeTree tree;
    BuildStoredTree(value, tree, "v");
    TypeTreeCursor root = tree.Root();
    return Shape{root.Type(), root.Node().m_ByteSize, root.Node().m_MetaFlag, root.Node().m_Version, Children(root)};
}

// Gives the text Children would give for count unflagged fields with indexed names: ("data", 4,
// "unsigned int", 4) starts with "data[0]:unsigned int:4 data[1]:unsigned int:4 ".
std::string Numbered(const char* prefix, int count, const char* type, int size)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(prefix) + "[" + std::to_string(i) + "]:" + type + ":" + std::to_string(size) + " ";
    return text;
}

TEST_F(ValueTypeTransferTest, EachTypeDeclaresItsSerializedShape)
{
    // In each row the root's size is the sum of its children's sizes, with no padding: AABB is 12
    // + 12 = 24, and PPtr<Object> is 4 + 8 = 12. A changed name, type, flag or version here means
    // that data already stored no longer matches the declared shape.
    const struct
    {
        Shape shape;
        Shape expected;
    } cases[] = {
        // The node's own flag reaches its children, as every parent's does.
        {ShapeOf<Vector2f>(), {"Vector2f", 8, 0x200000, 1, "x:float:4:200000 y:float:4:200000 "}},
        {ShapeOf<Vector3f>(), {"Vector3f", 12, 0x200000, 1, "x:float:4:200000 y:float:4:200000 z:float:4:200000 "}},
        {ShapeOf<Vector4f>(),
         {"Vector4f", 16, 0x200000, 1, "x:float:4:200000 y:float:4:200000 z:float:4:200000 w:float:4:200000 "}},
        {ShapeOf<Quaternionf>(),
         {"Quaternionf", 16, 0x200000, 1, "x:float:4:200000 y:float:4:200000 z:float:4:200000 w:float:4:200000 "}},
        {ShapeOf<ColorRGBAf>(),
         {"ColorRGBA", 16, 0x200000, 1, "r:float:4:200001 g:float:4:200001 b:float:4:200001 a:float:4:200001 "}},
        {ShapeOf<ColorRGBA32>(), {"ColorRGBA", 4, 0, 2, "rgba:unsigned int:4:1 "}},
        {ShapeOf<AABB>(), {"AABB", 24, 0, 1, "m_Center:Vector3f:12:200000 m_Extent:Vector3f:12:200000 "}},
        {ShapeOf<BitField>(), {"BitField", 4, 0, 2, "m_Bits:unsigned int:4:400001 "}},
        {ShapeOf<Hash128>(), {"Hash128", 16, 0, 1, Numbered("bytes", 16, "UInt8", 1)}},
        {ShapeOf<GUID>(), {"GUID", 16, 0, 1, Numbered("data", 4, "unsigned int", 4)}},
        {ShapeOf<PPtr<Object>>(), {"PPtr<Object>", 12, 0, 1, "m_FileID:int:4:1 m_PathID:SInt64:8:1 "}},
    };
    for (const auto& c : cases)
    {
        // The checks do not stop at the first mismatch, and the type name is added to the others
        // because the loop alone would not tell which row failed.
        EXPECT_EQ(c.expected.type, c.shape.type);
        EXPECT_EQ(c.expected.byteSize, c.shape.byteSize) << c.expected.type;
        EXPECT_EQ(c.expected.metaFlags, c.shape.metaFlags) << c.expected.type;
        EXPECT_EQ(c.expected.version, c.shape.version) << c.expected.type;
        EXPECT_EQ(c.expected.children, c.shape.children) << c.expected.type;
    }

    // "ColorRGBA" and the reference names are common strings.
    PPtr<Object> reference;
    TypeTree tree;
    BuildStoredTree(reference, tree, "v");
    // EXPECT_EQ on two C strings compares addresses, not text. The type name therefore has to
    // point into the shared table at this offset; an equal string stored elsewhere would fail.
    EXPECT_EQ(CommonStringTable + 633, tree.Root().Type());
}

TEST_F(ValueTypeTransferTest, TheStreamFormIsTheFieldsBackToBack)
{
    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    Bytes expectedBox;
    // Centre first, then extent, with neither a header nor padding: six floats, 24 bytes.
    expectedBox.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    EXPECT_EQ(expectedBox.data, ToVector(WriteToBytes(box)));

    GUID guid(1, 2, 3, 0xA0B0C0D0);
    EXPECT_EQ(Bytes().U32(1).U32(2).U32(3).U32(0xA0B0C0D0).data, ToVector(WriteToBytes(guid)));

    // The lowest byte of the first word comes first. 0x0706050403020100 gives bytes 00 to 07 and
    // the second word gives 08 to 0F, so the stream simply counts from 0 to 15.
    Hash128 hash(0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull);
    std::vector<uint8_t> counting;
    for (int i = 0; i < 16; ++i)
        counting.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(counting, ToVector(WriteToBytes(hash)));

    ColorRGBA32 color(0x10, 0x20, 0x30, 0x40);
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}), ToVector(WriteToBytes(color)));

    // Back with the plain reader.
    dynamic_array<uint8_t> bytes = WriteToBytes(box);
    AABB back;
    // The return value is checked as well as the box: 24 is the whole length of the written bytes.
    EXPECT_EQ(24u, ReadFromBytes<BinaryStreamReader>(back, bytes));
    EXPECT_EQ(box, back);
}

TEST_F(ValueTypeTransferTest, TheSwappingReaderSwapsScalarsButNotBytes)
{
    // w = 1.0 in big-endian order is 3F 80 00 00.
    dynamic_array<uint8_t> quaternion = Bytes(true).F32(0).F32(0).F32(0).F32(1.0f).Array();
    // w is the fourth float, so it starts at byte 12. This confirms that the input really is
    // big-endian before the reader is judged by it.
    EXPECT_EQ(0x3F, quaternion[12]);
    // Starting from fives shows whether x, y and z are really read; starting from zeros would hide
    // a skipped component.
    Quaternionf q(5, 5, 5, 5);
    ReadFromBytes<BinaryStreamReaderSwapped>(q, quaternion);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1.0f), q);

    // A GUID is four 32-bit numbers, so each one is swapped on its own while their order stays.
    dynamic_array<uint8_t> guidBytes = Bytes(true).U32(1).U32(2).U32(3).U32(0xA0B0C0D0).Array();
    GUID guid;
    ReadFromBytes<BinaryStreamReaderSwapped>(guid, guidBytes);
    EXPECT_EQ(GUID(1, 2, 3, 0xA0B0C0D0), guid);

    dynamic_array<uint8_t> hashBytes(kMemTempAlloc);
    for (int i = 0; i < 16; ++i)
        hashBytes.push_back(static_cast<uint8_t>(i));
    // A hash is declared as sixteen single bytes, and a single byte has nothing to swap: byte i
    // must still be i, even through the swapping reader.
    Hash128 hash;
    ReadFromBytes<BinaryStreamReaderSwapped>(hash, hashBytes);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i, hash.GetByte(i));
}

TEST_F(ValueTypeTransferTest, AColorKeepsItsStoredByteOrder)
{
    // The tree declares the colour as one 4-byte "rgba" integer. Swapped like an ordinary integer,
    // 10 20 30 40 would become 40 30 20 10, with red and alpha exchanged; the reads below require
    // that this does not happen.
    dynamic_array<uint8_t> stored = Bytes().U8(0x10).U8(0x20).U8(0x30).U8(0x40).Array();
    const ColorRGBA32 expected(0x10, 0x20, 0x30, 0x40);

    ColorRGBA32 swapped;
    ReadFromBytes<BinaryStreamReaderSwapped>(swapped, stored, kTransferSwapEndianness);
    EXPECT_EQ(expected, swapped);

    ColorRGBA32 value;
    TypeTree tree;
    BuildStoredTree(value, tree);
    for (TransferOptionFlags flags : {kNoTransferOptions, kTransferSwapEndianness})
    {
        // A new destination for each pass, so a result from the pass without swapping cannot hide
        // a failure in the pass with it.
        ColorRGBA32 converted;
        ConvertingRead read(tree, stored, flags);
        read.Read(converted);
        EXPECT_EQ(expected, converted) << flags;
    }

    // Stored as "int": converted, and still in stored order.
    TypeTree retyped = StoredTree("ColorRGBA").Field("rgba", "int", 4).Finish();
    ColorRGBA32 fromInt;
    ConvertingRead read(retyped, stored, kTransferSwapEndianness);
    read.Read(fromInt);
    EXPECT_EQ(expected, fromInt);

    // Without "rgba" the colour stays as it was.
    TypeTree missing = StoredTree("ColorRGBA").Field("other", "int", 4).Finish();
    ColorRGBA32 kept(1, 2, 3, 4);
    ConvertingRead none(missing, stored, kTransferSwapEndianness);
    none.Read(kept);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), kept);
}

TEST_F(ValueTypeTransferTest, FloatColorsPackClampedAndRounded)
{
    // 1.5 is clamped to 1 and gives 255, -0.2 is clamped to 0, and 0.5 * 255 = 127.5 is rounded up
    // to 128. Truncation would give 127.
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), ColorRGBA32::FromColorRGBAf(ColorRGBAf(1.5f, -0.2f, 0.5f, 1.0f)));
}

TEST_F(ValueTypeTransferTest, VersionOneMasksCarryTheUpperHalfInBitFive)
{
    // In version 1, a set bit 5 (0x20) also sets the upper sixteen bits: 0x0020 becomes 0x0020 |
    // 0xFFFF0000 = 0xFFFF0020. Other bits do not trigger this, as 0x8000 shows, and version 2 data
    // is taken as it is.
    const struct
    {
        int version;
        uint32_t stored;
        uint32_t expected;
    } cases[] = {
        {1, 0x0020, 0xFFFF0020},
        {1, 0x8000, 0x8000},
        {1, 0x0001, 0x0001},
        {2, 0x0020, 0x0020},
    };
    for (const auto& c : cases)
    {
        BitField mask;
        TypeTree tree;
        BuildStoredTree(mask, tree);
        // BuildStoredTree records the current version, 2, so the root is relabelled to make the
        // same layout pass for older data. This has to come before the read, which picks the
        // treatment by the stored version.
        tree.GetNode(tree.Root()).m_Version = static_cast<uint16_t>(c.version);
        ConvertingRead read(tree, Bytes().U32(c.stored).Array());
        read.Read(mask);
        EXPECT_EQ(c.expected, mask.m_Bits) << c.version << " " << c.stored;
    }

    // The stream readers only ever see current data.
    BitField streamed;
    dynamic_array<uint8_t> bytes = Bytes().U32(0x20).Array();
    // No tree goes in here, so there is no stored version to act on, and 0x20 stays 0x20.
    ReadFromBytes<BinaryStreamReader>(streamed, bytes);
    EXPECT_EQ(0x20u, streamed.m_Bits);
}

TEST_F(ValueTypeTransferTest, AMissingComponentKeepsTheDestinationValue)
{
    // The stored data ends after y. ConvertingRead goes by field names, so z keeps the 3 it had
    // and is not read from beyond the eight bytes.
    TypeTree tree = StoredTree("Vector3f").Field("x", "float", 4).Field("y", "float", 4).Finish();
    Vector3f v(1, 2, 3);
    ConvertingRead read(tree, Bytes().F32(10).F32(20).Array());
    read.Read(v);
    EXPECT_EQ(Vector3f(10, 20, 3), v);

    // A stored "int" component converts to float.
    TypeTree retyped = StoredTree("Vector2f").Field("x", "int", 4).Field("y", "float", 4).Finish();
    Vector2f w;
    // The integer 7 has to arrive as 7.0f. Copying its four bytes unchanged into a float would
    // give a tiny number close to zero.
    ConvertingRead convert(retyped, Bytes().U32(7).F32(0.5f).Array());
    convert.Read(w);
    EXPECT_EQ(Vector2f(7, 0.5f), w);
}

// Gives a reference a named field below a root. The same Transfer template serves the writer, the
// tree builder and the readers.
struct Reference
{
    PPtr<Object> target;
    static const char* GetTypeString() { return "Reference"; }
    template <class T> void Transfer(T& transfer) { TRANSFER(target); }
};

TEST_F(ValueTypeTransferTest, AReferenceWithAndWithoutFileData)
{
    Reference reference;
    reference.target.SetInstanceID(-1234);
    dynamic_array<uint8_t> bytes = WriteToBytes(reference);
    // Without kTransferFileData the instance ID itself takes the 32-bit file slot and the 64-bit
    // path slot is zero. -1234 is stored as 0xFFFFFB2E.
    EXPECT_EQ(Bytes().U32(uint32_t(-1234)).U64(0).data, ToVector(bytes));

    TypeTree tree;
    BuildStoredTree(reference, tree);
    Reference streamed;
    ReadFromBytes<BinaryStreamReader>(streamed, bytes);
    EXPECT_EQ(-1234, streamed.target.GetInstanceID());
    Reference converted;
    ConvertingRead read(tree, bytes);
    read.Read(converted);
    EXPECT_EQ(-1234, converted.target.GetInstanceID());

    PairPersistentManager manager;
    SetPersistentManagerInterface(&manager);
    Reference inFile;
    inFile.target.SetInstanceID(3012);
    dynamic_array<uint8_t> fileBytes = WriteToBytes(inFile, kTransferFileData);
    // With kTransferFileData the installed manager translates the ID: 3012 is written as file 3
    // and path 12, and reading turns the pair back into 3012.
    EXPECT_EQ(Bytes().U32(3).U64(12).data, ToVector(fileBytes));
    Reference fromFile;
    ConvertingRead readFile(tree, fileBytes, kTransferFileData);
    readFile.Read(fromFile);
    Reference fromBigFile;
    ConvertingRead readBig(tree, Bytes(true).U32(3).U64(12).Array(), kTransferFileData | kTransferSwapEndianness);
    readBig.Read(fromBigFile);
    // The manager is a local object, so the global pointer is cleared before it goes out of scope.
    // Between the two calls use EXPECT, not ASSERT: an early return would leave the pointer
    // dangling for later tests.
    SetPersistentManagerInterface(nullptr);
    EXPECT_EQ(3012, fromFile.target.GetInstanceID());
    EXPECT_EQ(3012, fromBigFile.target.GetInstanceID());
}

// Places a T below a root under the name "value", so that arrays can be written, described and
// read like any other field.
template <class T> struct Holder
{
    T value;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(value); }
};

TEST_F(ValueTypeTransferTest, AnEmptyArrayIsItsCountAndAllocatesNothing)
{
    Holder<dynamic_array<Vector3f>> empty;
    dynamic_array<uint8_t> bytes = WriteToBytes(empty);
    EXPECT_EQ(Bytes().U32(0).data, ToVector(bytes));

    Holder<dynamic_array<Vector3f>> streamed;
    ReadFromBytes<BinaryStreamReader>(streamed, bytes);
    EXPECT_TRUE(streamed.value.empty());
    // Zero capacity, not just zero size: reading a count of 0 must not reserve memory.
    EXPECT_EQ(0u, streamed.value.capacity());

    TypeTree tree;
    BuildStoredTree(empty, tree);
    Holder<dynamic_array<Vector3f>> converted;
    ConvertingRead read(tree, bytes);
    read.Read(converted);
    EXPECT_TRUE(converted.value.empty());
    EXPECT_EQ(0u, converted.value.capacity());
}

TEST_F(ValueTypeTransferTest, ArraysOfValuesThroughEveryReader)
{
    Holder<dynamic_array<Vector3f>> points;
    points.value.push_back(Vector3f(1, 2, 3));
    points.value.push_back(Vector3f(4, 5, 6));
    dynamic_array<uint8_t> bytes = WriteToBytes(points);
    // The 4-byte count, then two vectors of 12 bytes each.
    EXPECT_EQ(4u + 24u, bytes.size());

    TypeTree tree;
    BuildStoredTree(points, tree);
    Holder<dynamic_array<Vector3f>> converted;
    ConvertingRead read(tree, bytes);
    read.Read(converted);
    // ASSERT, because the next line indexes the array and must not run when elements are missing.
    ASSERT_EQ(2u, converted.value.size());
    EXPECT_EQ(Vector3f(4, 5, 6), converted.value[1]);

    Holder<dynamic_array<Vector3f>> swapped;
    // The count is big-endian too. Read without swapping, 2 would become 0x02000000, over 33
    // million elements.
    dynamic_array<uint8_t> big = Bytes(true).U32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).Array();
    ReadFromBytes<BinaryStreamReaderSwapped>(swapped, big);
    ASSERT_EQ(2u, swapped.value.size());
    EXPECT_EQ(Vector3f(4, 5, 6), swapped.value[1]);
    Holder<dynamic_array<Vector3f>> convertedBig;
    // The tree built from the native value is used again, since byte order is given by the flag
    // and not by the tree.
    ConvertingRead readBig(tree, big, kTransferSwapEndianness);
    readBig.Read(convertedBig);
    ASSERT_EQ(2u, convertedBig.value.size());
    EXPECT_EQ(Vector3f(1, 2, 3), convertedBig.value[0]);
}

TEST_F(ValueTypeTransferTest, StringVectorsTakeExactlyTheStoredCount)
{
    Holder<std::vector<core::string>> names;
    names.value = {core::string("one"), core::string("two"), core::string("three")};
    dynamic_array<uint8_t> bytes = WriteToBytes(names);
    // Each string is aligned to 4.
    EXPECT_EQ(Bytes().U32(3).String("one").Align().String("two").Align().String("three").Align().data, ToVector(bytes));

    TypeTree tree;
    BuildStoredTree(names, tree);
    Holder<std::vector<core::string>> converted;
    ConvertingRead read(tree, bytes);
    read.Read(converted);
    ASSERT_EQ(3u, converted.value.size());
    // Exactly 3 shows that room was made from the stored count. Adding one element at a time with
    // doubling growth would end at 4.
    EXPECT_EQ(3u, converted.value.capacity());
    EXPECT_STREQ("three", converted.value[2].c_str());

    // The bytes were written from a std::vector and are read into a dynamic_array: both containers
    // share one stream form.
    Holder<dynamic_array<core::string>> streamed;
    ReadFromBytes<BinaryStreamReader>(streamed, bytes);
    ASSERT_EQ(3u, streamed.value.size());
    EXPECT_EQ(3u, streamed.value.capacity());
    EXPECT_STREQ("two", streamed.value[1].c_str());
}

// Counts the references it sees.
class CountingFunctor : public GenerateIDFunctor
{
public:
    // Returning the ID unchanged makes the remapping pass a pure visit: it counts references
    // without altering them.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        ++count;
        return instanceID;
    }
    int count = 0;
};

// Four fields that hold no reference and one that does, so a correct visit counts exactly one.
struct Everything
{
    Vector3f position;
    Quaternionf rotation;
    ColorRGBA32 color;
    Hash128 hash;
    PPtr<Object> target;
    static const char* GetTypeString() { return "Everything"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(position);
        TRANSFER(rotation);
        TRANSFER(color);
        TRANSFER(hash);
        TRANSFER(target);
    }
};

TEST_F(ValueTypeTransferTest, OnlyReferencesAreVisited)
{
    Everything everything;
    everything.target.SetInstanceID(-8);
    CountingFunctor functor;
    PPtrRemapper remapper(kNoTransferOptions, false);
    remapper.SetGenerateIDFunctor(&functor);
    // The remapper is handed to Transfer in the place of a reader or writer, so it walks the same
    // fields as they do.
    everything.Transfer(remapper);
    EXPECT_EQ(1, functor.count);
    EXPECT_FALSE(SerializeTraits<Vector3f>::MightContainPPtr());
    // The answer for an array follows its element type: a box holds two vectors and no reference.
    EXPECT_FALSE(SerializeTraits<dynamic_array<AABB>>::MightContainPPtr());
}

} // namespace
