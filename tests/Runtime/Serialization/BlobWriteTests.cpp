/*
 * Checks that BlobWrite turns a structure and everything it points to into one block of bytes that
 * can be used in place. The small structures at the top each exercise one layout rule, and their
 * Transfer methods list the fields in the order in which they are laid out. Blob runs a root
 * through a writer with an empty output, and the result is compared with hand-built bytes or cast
 * back to the structure. A pointer is stored as the distance from its own position to its target,
 * so the expected values are written as target minus position.
 */
#include "Runtime/Serialization/BlobWrite.h"

#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The pointer goes to offset 8 for both pointer widths, which leaves four bytes of padding after
// the int.
struct IntAndPointer
{
    int32_t a = 0;
    OffsetPtr<int32_t> p;
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(p);
    }
};

struct TwoPointers
{
    OffsetPtr<int32_t> p;
    OffsetPtr<int32_t> q;
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(p);
        TRANSFER(q);
    }
};

// Declares no alignment, so the default of 16 applies: its 8 bytes of fields take up 16 when it is
// a pointee.
struct BlobPoint
{
    float x = 0;
    float y = 0;
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
};

struct Mixed
{
    int32_t a = 0;
    OffsetPtr<int32_t> p;
    OffsetPtr<BlobPoint> q;
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(p);
        TRANSFER(q);
    }
};

// Holds the point by value, not through a pointer. In the blob the point starts at 16, while in
// memory it follows the int at 4, so a blob of this type cannot be read by a cast.
struct Nested
{
    int32_t a = 0;
    BlobPoint point;
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(point);
    }
};

// Declares its own alignment: placed and padded at 8, not 16.
struct Packed
{
    int32_t a = 0;
    bool b = false;
    static constexpr uint64_t kBlobAlignment = 8;
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};

// The alignas matches the 16 bytes the blob gives it, so an element found in the blob can be used
// through a plain pointer.
struct alignas(16) Wide
{
    float v[4] = {};
    template <class T> void Transfer(T& transfer)
    {
        for (float& f : v)
            transfer.Transfer(f, "v");
    }
};

// Counted arrays of every element shape.
struct Arrays
{
    uint32_t byteCount = 0;
    OffsetPtr<bool> bytes;
    uint32_t floatCount = 0;
    OffsetPtr<float> floats;
    uint32_t wideCount = 0;
    OffsetPtr<Wide> wides;
    uint32_t packedCount = 0;
    // Two levels: a pointer to an array of slots, each of which is itself a pointer to a Packed.
    // The slots are written first and the structures they point to come after them.
    OffsetPtr<OffsetPtr<Packed>> packed;
    static constexpr uint64_t kBlobAlignment = 8;
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(byteCount);
        // The count has to equal the number of elements behind the pointer, since the pointer
        // alone does not tell how many to copy. With a count of zero the pointer is written as
        // null.
        transfer.TransferArray(bytes, byteCount, "bytes");
        TRANSFER(floatCount);
        transfer.TransferArray(floats, floatCount, "floats");
        TRANSFER(wideCount);
        transfer.TransferArray(wides, wideCount, "wides");
        TRANSFER(packedCount);
        transfer.TransferArray(packed, packedCount, "packed");
    }
};

template <class T>
std::vector<uint8_t> Blob(T& root, int32_t platform = BlobWrite::kRunningPlayer,
                          TransferOptionFlags flags = kNoTransferOptions, bool reduce = false)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    BlobWrite writer(output, flags, platform);
    // Has to be set before Transfer, which does all the writing for the root and its pointees.
    writer.SetReduceCopies(reduce);
    writer.Transfer(root, "Base");
    return ToVector(output);
}

TEST(BlobWriteTest, PointeesFollowTheRootAndPointersAreRelative)
{
    int32_t b = 7;
    IntAndPointer root;
    root.a = 3;
    root.p.Set(&b);
    Bytes expected;
    // The root is 16 bytes: the int, four zeros and the pointer at 8. The pointer holds 8, and 8 +
    // 8 = 16 is where the 7 starts.
    expected.U32(3).Zeros(4).U64(8).U32(7);
    EXPECT_EQ(expected.data, Blob(root));

    IntAndPointer empty;
    empty.a = 3;
    Bytes null;
    // A null pointer is stored as zero and nothing follows the root, so the blob ends at 16.
    null.U32(3).Zeros(4).U64(0);
    EXPECT_EQ(null.data, Blob(empty));
}

TEST(BlobWriteTest, PointerWidthFollowsTheTargetPlatform)
{
    const struct
    {
        int32_t platform;
        bool wide;
    } cases[] = {{19, true}, {24, true}, {25, true}, {-2, true}, {9, false}, {0, false}, {20, false}};
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> output(kMemTempAlloc);
        BlobWrite writer(output, kNoTransferOptions, c.platform);
        EXPECT_EQ(c.wide, writer.HasWidePointers()) << c.platform;
    }

    // Four bytes, still at 8, pointing 8 ahead; the pointee at 16.
    int32_t b = 7;
    IntAndPointer root;
    root.a = 3;
    root.p.Set(&b);
    Bytes expected;
    // The narrow pointer ends at 12 and the root is padded to 16, so the distance is 8, the same
    // as with wide pointers.
    expected.U32(3).Zeros(4).U32(8).Zeros(4).U32(7);
    EXPECT_EQ(expected.data, Blob(root, 9));
}

TEST(BlobWriteTest, TheOtherByteOrderSwapsScalarsAndPointers)
{
    int32_t b = 1;
    IntAndPointer root;
    root.a = 1;
    root.p.Set(&b);
    Bytes expected(true);
    // The distance is swapped just like the ints; a blob with swapped scalars but an unswapped
    // pointer could not be followed on its target.
    expected.U32(1).Zeros(4).U64(8).U32(1);
    EXPECT_EQ(expected.data, Blob(root, BlobWrite::kRunningPlayer, kTransferSwapEndianness));
}

TEST(BlobWriteTest, EachPointeeStartsWhereItsPointerPoints)
{
    // The first pointee leaves the output at 20; the second is placed at 24.
    int32_t first = 5, second = 6;
    TwoPointers root;
    root.p.Set(&first);
    root.q.Set(&second);
    Bytes expected;
    // The second pointer sits at 8, so it stores 24 - 8 = 16. The gap left by the first pointee is
    // filled with zeros.
    expected.U64(16).U64(24 - 8).U32(5).Zeros(4).U32(6);
    std::vector<uint8_t> blob = Blob(root);
    EXPECT_EQ(expected.data, blob);

    // The cast works because two wide offset pointers have the same layout in memory and in the
    // blob. They must be followed where they lie, as each distance counts from the pointer's own
    // address.
    const TwoPointers* inPlace = reinterpret_cast<const TwoPointers*>(blob.data());
    EXPECT_EQ(5, *inPlace->p);
    EXPECT_EQ(6, *inPlace->q);
}

TEST(BlobWriteTest, StructuresAreAlignedTo16AndReadInPlace)
{
    int32_t value = 11;
    BlobPoint point;
    point.x = 1.5f;
    point.y = -2.0f;
    Mixed root;
    root.a = 4;
    root.p.Set(&value);
    root.q.Set(&point);
    std::vector<uint8_t> blob = Blob(root);
    // Root 32 bytes, the int at 32, the point at 48 with its size rounded to 16.
    ASSERT_EQ(64u, blob.size());
    const Mixed* inPlace = reinterpret_cast<const Mixed*>(blob.data());
    EXPECT_EQ(4, inPlace->a);
    EXPECT_EQ(11, *inPlace->p);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(inPlace->q.Get()) - blob.data(), 48);
    EXPECT_EQ(1.5f, inPlace->q->x);
    EXPECT_EQ(-2.0f, inPlace->q->y);

    Nested nested;
    nested.a = 1;
    nested.point.x = 3.0f;
    std::vector<uint8_t> nestedBlob = Blob(nested);
    ASSERT_EQ(32u, nestedBlob.size());
    // Copied out from offset 16 instead of read through a cast, because the field has another
    // offset in memory.
    float x;
    std::memcpy(&x, nestedBlob.data() + 16, 4);
    EXPECT_EQ(3.0f, x);
}

TEST(BlobWriteTest, ReducingCopiesStoresEqualPointeesOnce)
{
    int32_t first = 5, second = 5;
    TwoPointers root;
    root.p.Set(&first);
    root.q.Set(&second);

    Bytes reduced;
    // Both pointers lead to 16, but the second one starts from 8 and so stores 8: sharing a
    // pointee means equal targets, not equal stored values.
    reduced.U64(16).U64(16 - 8).U32(5);
    std::vector<uint8_t> blob = Blob(root, BlobWrite::kRunningPlayer, kNoTransferOptions, true);
    EXPECT_EQ(reduced.data, blob);
    const TwoPointers* inPlace = reinterpret_cast<const TwoPointers*>(blob.data());
    EXPECT_EQ(inPlace->p.Get(), inPlace->q.Get());

    // Different pointees stay apart.
    second = 6;
    // 16 bytes of root, the first int up to 20, four bytes of padding and the second int at 24
    // make 28. With sharing it would be 20.
    EXPECT_EQ(28u, Blob(root, BlobWrite::kRunningPlayer, kNoTransferOptions, true).size());
    // And without the flag nothing is shared.
    second = 5;
    EXPECT_EQ(28u, Blob(root).size());
}

TEST(BlobWriteTest, AStructureDeclaringItsAlignmentIsPlacedAndPaddedByIt)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    // The output already holds four bytes, which must be kept. The writer appends after them and
    // places the root at the next multiple of 8, filling the gap with zeros.
    output.resize(4, uint8_t(0xEE));
    BlobWrite writer(output, kNoTransferOptions, BlobWrite::kRunningPlayer);
    Packed packed;
    packed.a = 5;
    packed.b = true;
    writer.Transfer(packed, "Base");
    Bytes expected;
    expected.U32(0xEEEEEEEE).Zeros(4).U32(5).U8(1).Zeros(3);
    EXPECT_EQ(expected.data, ToVector(output)) << "at 8, its 5 bytes padded to 8";
    EXPECT_EQ(BlobWrite::SizeOf(packed, true), 8u);
    EXPECT_EQ(BlobWrite::AlignmentOf<Packed>(), 8u);
    EXPECT_EQ(BlobWrite::AlignmentOf<BlobPoint>(), 16u) << "the default";
}

TEST(BlobWriteTest, CountedArraysFollowAtTheirElementsAlignment)
{
    bool bytes[3] = {true, false, true};
    float floats[2] = {1.5f, 2.5f};
    Wide wides[1];
    wides[0].v[3] = 4.0f;
    Packed first, second;
    first.a = 7;
    second.a = 8;
    OffsetPtr<Packed> slots[2];
    slots[0].Set(&first);
    slots[1].Set(&second);
    Arrays root;
    root.byteCount = 3;
    root.bytes.Set(bytes);
    root.floatCount = 2;
    root.floats.Set(floats);
    root.wideCount = 1;
    root.wides.Set(wides);
    root.packedCount = 2;
    root.packed.Set(slots);

    // The root's 64 bytes, the bools at 64, the floats at 68, the wide
    // element at 80, the two pointer slots at 96 and each pointee after
    // them in turn, at 112 and 120.
    std::vector<uint8_t> blob = Blob(root);
    Bytes expected;
    // The four pointers sit at 8, 24, 40 and 56, each after its count and four bytes of padding;
    // the distances are taken from there.
    expected.U32(3).Zeros(4).U64(64 - 8).U32(2).Zeros(4).U64(68 - 24);
    expected.U32(1).Zeros(4).U64(80 - 40).U32(2).Zeros(4).U64(96 - 56);
    // The three bools end at 67, so one zero brings the floats to 68. They end at 76, and four
    // more zeros bring the wide element to 80.
    expected.U8(1).U8(0).U8(1).Zeros(1).F32(1.5f).F32(2.5f).Zeros(4);
    expected.F32(0).F32(0).F32(0).F32(4.0f);
    expected.U64(112 - 96).U64(120 - 104).U32(7).Zeros(4).U32(8).Zeros(4);
    EXPECT_EQ(expected.data, blob);
    const Arrays* inPlace = reinterpret_cast<const Arrays*>(blob.data());
    EXPECT_EQ(inPlace->packed.Get()[1]->a, 8);
    EXPECT_EQ(inPlace->wides->v[3], 4.0f);

    // Narrow pointers keep a whole slot per element: a root of 40 bytes,
    // the slots at 80 and 88, their pointees at 96 and 104.
    std::vector<uint8_t> narrow = Blob(root, 9);
    ASSERT_EQ(narrow.size(), 112u);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(narrow.data());
    // Word 8 is byte 32, the last pointer of the root. Each count moves up right behind the
    // four-byte pointer before it, which is why the root takes 40 bytes and not 64.
    EXPECT_EQ(words[8], 80u - 32u);
    EXPECT_EQ(words[20], 96u - 80u);
    // The upper half of the first slot stays zero. Without it the second slot would start at 84
    // and no longer at 88.
    EXPECT_EQ(words[21], 0u);
    EXPECT_EQ(words[22], 104u - 88u);
    EXPECT_EQ(words[26], 8u);
}

TEST(BlobWriteTest, AnEmptyArrayIsNullWhateverItsPointerHolds)
{
    float stale = 3.0f;
    Arrays root;
    root.floats.Set(&stale);
    // This address is not that of a real slot; it only makes the pointer non-null. With a count of
    // zero it must not be followed, and the blob is just the root's 64 zero bytes.
    root.packed.Set(reinterpret_cast<OffsetPtr<Packed>*>(&stale));
    std::vector<uint8_t> blob = Blob(root);
    Bytes expected;
    expected.Zeros(64);
    EXPECT_EQ(expected.data, blob);
}

TEST(BlobWriteTest, BlocksGrowTheOutputExactly)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    BlobWrite writer(output, kNoTransferOptions, BlobWrite::kRunningPlayer);
    int32_t source = 0;
    writer.PushBlock(20, &source, 16);
    EXPECT_EQ(20u, output.size());
    // Capacity equals size, so a block adds no spare room to the output.
    EXPECT_EQ(20u, output.capacity());
    writer.PushBlock(4, &source, 16);
    // The second block needs a multiple of 16: from 20 it moves to 32, and its 4 bytes end at 36.
    // The blocks are nested, so two pops match the two pushes.
    EXPECT_EQ(36u, output.size());
    writer.PopBlock();
    writer.PopBlock();

    BlobWrite::PointerRecord record;
    writer.PushBlock(8, &source, 8);
    // With false as the first argument there is no target, and all three fields of the record read
    // kNoOffset afterwards.
    writer.WriteOffsetPointer(false, &record, 8);
    EXPECT_EQ(BlobWrite::kNoOffset, record.location);
    EXPECT_EQ(BlobWrite::kNoOffset, record.target);
    EXPECT_EQ(BlobWrite::kNoOffset, record.lengthBefore);
}

} // namespace
