/*
 * Checks the stored bytes of curves and gradients, the type tree that describes them, and what a
 * read does besides filling fields. Values are written and compared with a stream put together by
 * hand, then read back into other objects. Older data comes from two helpers: a struct with fewer
 * fields, which goes through the converting reader, and a small reader that answers as version 1.
 * A read has to leave the curve's caches empty and the gradient's key counts between 2 and 8.
 */
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Curves/Gradient.h"

#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Fields of the type tree of a value: "level name type size" per node.
template <class T> std::vector<std::string> TreeRows(T& value)
{
    // Rows are in node order, so one number addresses both a row and its node. A size of -1
    // belongs to nodes whose data varies in length.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions, &value, sizeof(T));
    builder.Transfer(value, "Base");
    std::vector<std::string> rows;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        TypeTreeCursor c(&tree, static_cast<int32_t>(i));
        rows.push_back(std::to_string(c.Node().m_Level) + " " + c.Name() + " " + c.Type() + " " +
                       std::to_string(c.Node().m_ByteSize));
    }
    return rows;
}

template <class T> TypeTreeNode Node(T& value, int index)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions, &value, sizeof(T));
    builder.Transfer(value, "Base");
    // Returned by value, as the tree ends with this function.
    return tree.GetNodes()[index];
}

// A reader of version 1 gradients, as the converting reader presents them:
// scalars in order from a byte run.
class OldGradientReader : public TransferBase
{
public:
    explicit OldGradientReader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    static constexpr bool IsReading() { return true; }
    // True for each bound from 1 upwards, which is the answer that data stored as version 1 has to
    // give.
    bool IsVersionAtMost(int32_t version) const { return version >= 1; }
    // The name is ignored, so nothing is matched: a call must ask for exactly the type that comes
    // next in the bytes.
    template <class T> void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferBasicData(T& data)
    {
        // memcpy copes with a position of any alignment. The length is not checked here, so the
        // test must supply every byte that is asked for.
        std::memcpy(&data, m_Bytes.data() + m_Position, sizeof(T));
        m_Position += sizeof(T);
    }
    // Rounds up to a multiple of 4: 70 becomes 72, and 72 stays.
    void Align() { m_Position = (m_Position + 3) & ~size_t(3); }
    size_t GetPosition() const { return m_Position; }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
};
} // namespace

TEST(CurveSerialization, CurveStreamAndTree)
{
    AnimationCurve curve;
    curve.InsertKey(KeyframeFloat(0, 1, 2, 3));
    curve.InsertKey(KeyframeFloat(4, 5, 6, 7));
    curve.SetPreInfinity(kWrapRepeat);
    curve.SetPostInfinity(kWrapPingPong);
    curve.SetRotationOrder(1);

    dynamic_array<uint8_t> bytes = WriteToBytes(curve);
    // A count, four floats per key in the order time, value, in-slope and out-slope, then three
    // integers: 4 + 32 + 12 = 48 bytes. Repeat is stored as 1 and ping-pong as 0.
    Bytes expected;
    expected.U32(2);
    for (float f : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f})
        expected.F32(f);
    expected.U32(1).U32(0).U32(1);
    EXPECT_EQ(ToVector(bytes), expected.data);

    AnimationCurve read;
    read.Evaluate(1.0f);
    // Makes the cache look filled, so finding infinity after the read proves a reset.
    read.clampCache.time = 0.0f;
    read.m_Curve.set_memory_label(kMemTempAlloc);
    EXPECT_EQ(ReadFromBytes<BinaryStreamReader>(read, bytes), bytes.size());
    ASSERT_EQ(read.GetKeyCount(), 2);
    EXPECT_EQ(read.GetKey(1).outSlope, 7.0f);
    EXPECT_EQ(read.GetPreInfinity(), kWrapRepeat);
    EXPECT_EQ(read.GetPostInfinity(), kWrapPingPong);
    EXPECT_EQ(read.GetRotationOrder(), 1);
    EXPECT_EQ(read.cache.time, std::numeric_limits<float>::infinity());
    EXPECT_EQ(read.clampCache.time, std::numeric_limits<float>::infinity());
    // An array that had no buffer takes the reader's label.
    EXPECT_EQ(read.m_Curve.get_memory_label(), kMemDynamicArray);

    // Node 0 is the curve and node 4 its Keyframe element. Each carries its own version number.
    EXPECT_EQ(Node(curve, 0).m_Version, 2);
    EXPECT_EQ(Node(curve, 4).m_Version, 2);
    EXPECT_EQ(TreeRows(curve), (std::vector<std::string>{
                                   "0 Base AnimationCurve -1",
                                   "1 m_Curve vector -1",
                                   "2 Array Array -1",
                                   "3 size int 4",
                                   "3 data Keyframe 16",
                                   "4 time float 4",
                                   "4 value float 4",
                                   "4 inSlope float 4",
                                   "4 outSlope float 4",
                                   "1 m_PreInfinity int 4",
                                   "1 m_PostInfinity int 4",
                                   "1 m_RotationOrder int 4",
                               }));
}

namespace
{
// A curve as older data stores it: no pre-infinity and no rotation order.
struct CurveWithoutPreInfinityOrRotation
{
    dynamic_array<KeyframeFloat> m_Curve{kMemDynamicArray};
    int32_t m_PostInfinity = 0;

    static constexpr bool kMightContainPPtr = false;
    // Type name and version equal those of the real curve, so the absent fields are the difference
    // that the converting reader has to deal with.
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Curve);
        TRANSFER(m_PostInfinity);
    }
};
} // namespace

TEST(CurveSerialization, FieldsMissingFromStoredDataKeepTheirValues)
{
    EnsureConvertingReaderReady();
    CurveWithoutPreInfinityOrRotation stored;
    stored.m_Curve.push_back(KeyframeFloat(0, 1));
    stored.m_Curve.push_back(KeyframeFloat(2, 3));
    stored.m_PostInfinity = kWrapRepeat;
    TypeTree tree;
    BuildStoredTree(stored, tree);

    AnimationCurve curve;
    curve.SetPreInfinity(kWrapPingPong);
    curve.SetRotationOrder(1);
    curve.InsertKey(KeyframeFloat(5, 5));
    curve.InsertKey(KeyframeFloat(6, 6));
    // Fills both caches from keys that the read is about to replace. If they survived, times
    // between 5 and 6 would still be answered from the old keys.
    curve.Evaluate(5.5f);
    curve.EvaluateClamped(5.5f);

    ConvertingRead read(tree, WriteToBytes(stored));
    read.Read(curve);
    read.End();
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    // Correct although the field before it is absent from the data, so stored fields are not
    // simply taken by position.
    EXPECT_EQ(curve.GetPostInfinity(), kWrapRepeat);
    EXPECT_EQ(curve.GetPreInfinity(), kWrapPingPong);
    EXPECT_EQ(curve.GetRotationOrder(), 1);
    EXPECT_EQ(curve.cache.time, std::numeric_limits<float>::infinity());
    EXPECT_EQ(curve.clampCache.time, std::numeric_limits<float>::infinity());
    // Halfway between the values 1 and 3, with zero slopes, the cubic gives 2. This comes from the
    // new keys.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 2.0f);
}

TEST(CurveSerialization, GradientStreamIs168Bytes)
{
    Gradient gradient;
    for (int i = 0; i < 8; ++i)
    {
        // The red channel and both times differ by index, so entries written in the wrong order
        // would show.
        gradient.colorKeys[i] = ColorRGBAf(0.1f * i, 0.2f, 0.3f, 0.4f);
        gradient.ctime[i] = static_cast<uint16_t>(100 + i);
        gradient.atime[i] = static_cast<uint16_t>(200 + i);
    }
    gradient.m_NumColorKeys = 5;
    gradient.m_NumAlphaKeys = 3;
    gradient.m_Mode = 1;

    dynamic_array<uint8_t> bytes = WriteToBytes(gradient);
    ASSERT_EQ(bytes.size(), 168u);
    // Colours take 8 * 16 = 128 bytes, each set of times 16, the mode 4, the two counts 2 and the
    // padding 2, which makes 168.
    Bytes expected;
    for (int i = 0; i < 8; ++i)
        expected.F32(0.1f * i).F32(0.2f).F32(0.3f).F32(0.4f);
    for (int i = 0; i < 8; ++i)
        expected.U16(static_cast<uint16_t>(100 + i));
    for (int i = 0; i < 8; ++i)
        expected.U16(static_cast<uint16_t>(200 + i));
    expected.U32(1).U8(5).U8(3).Zeros(2);
    EXPECT_EQ(ToVector(bytes), expected.data);

    Gradient read;
    EXPECT_EQ(ReadFromBytes<BinaryStreamReader>(read, bytes), 168u);
    EXPECT_EQ(std::memcmp(read.colorKeys, gradient.colorKeys, sizeof(read.colorKeys)), 0);
    EXPECT_EQ(read.ctime[7], 107);
    EXPECT_EQ(read.atime[0], 200);
    EXPECT_EQ(read.m_Mode, 1);
    EXPECT_EQ(read.m_NumColorKeys, 5);
    EXPECT_EQ(read.m_NumAlphaKeys, 3);

    std::vector<std::string> rows = TreeRows(gradient);
    // One root, eight keys of five nodes, sixteen times and three last fields make 60 rows. The
    // times therefore start at row 1 + 40 = 41, and the mode is at 41 + 16 = 57.
    ASSERT_EQ(rows.size(), 1u + 8 * 5 + 16 + 3);
    // Only the beginning is compared, so the root's size is left open.
    EXPECT_EQ(rows[0].rfind("0 Base Gradient ", 0), 0u);
    EXPECT_EQ(rows[1], "1 key0 ColorRGBA 16");
    EXPECT_EQ(rows[2], "2 r float 4");
    EXPECT_EQ(rows[41], "1 ctime0 UInt16 2");
    EXPECT_EQ(rows[57], "1 m_Mode int 4");
    EXPECT_EQ(rows[58], "1 m_NumColorKeys UInt8 1");
    EXPECT_EQ(rows[59], "1 m_NumAlphaKeys UInt8 1");
    EXPECT_EQ(Node(gradient, 0).m_Version, 2);
    // The whole is padded to 4 bytes after the counts.
    EXPECT_NE(Node(gradient, 59).m_MetaFlag & kAlignBytesFlag, 0u);

    // Keys are the float colour's own shape, declared at their place in the gradient.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions, &gradient, sizeof(gradient));
    builder.Transfer(gradient, "Base");
    for (int key = 0; key < 8; ++key)
    {
        // A key takes five nodes, itself and its four components, so key 2 is node 11 and its r is
        // node 12.
        TypeTreeCursor node(&tree, 1 + 5 * key);
        EXPECT_EQ(std::string(node.Name()), "key" + std::to_string(key));
        EXPECT_NE(node.Node().m_MetaFlag & kFlowMappingStyleMetaFlag, 0u);
        EXPECT_EQ(node.ByteOffset(), static_cast<int32_t>(key * sizeof(ColorRGBAf)));
        // Comparing with the whole mask asks for all of its bits, where a test against zero would
        // accept one.
        EXPECT_EQ(TypeTreeCursor(&tree, 2 + 5 * key).Node().m_MetaFlag & kHideInEditorMask, kHideInEditorMask);
    }
}

TEST(CurveSerialization, GradientCountsAreRepairedAfterReading)
{
    struct Case
    {
        uint8_t colorKeys, alphaKeys;
        uint8_t expectedColor, expectedAlpha;
    };
    // Counts below 2 rise to 2, and counts above 8 fall to 8, the number of slots in the arrays,
    // so they cannot index past the end. Colour and alpha are corrected separately: 255 and 1
    // become 8 and 2.
    const Case cases[] = {{1, 0, 2, 2}, {3, 4, 3, 4}, {9, 200, 8, 8}, {255, 1, 8, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.colorKeys));
        Gradient gradient;
        gradient.colorKeys[0] = ColorRGBAf(0.5f, 0.25f, 0.125f, 0.75f);
        gradient.colorKeys[1] = ColorRGBAf(0, 0, 0, 0);
        gradient.ctime[1] = 9;
        gradient.atime[1] = 9;
        gradient.m_NumColorKeys = c.colorKeys;
        gradient.m_NumAlphaKeys = c.alphaKeys;
        dynamic_array<uint8_t> bytes = WriteToBytes(gradient);
        Gradient read;
        ReadFromBytes<BinaryStreamReader>(read, bytes);
        EXPECT_EQ(read.m_NumColorKeys, c.expectedColor);
        EXPECT_EQ(read.m_NumAlphaKeys, c.expectedAlpha);
        // Raising the count also needs a usable second key, so key 1 takes the colour of key 0 and
        // the end time 65535 in place of the stored 9.
        if (c.colorKeys <= 1)
        {
            EXPECT_EQ(read.colorKeys[1].r, 0.5f);
            EXPECT_EQ(read.ctime[1], 65535);
        }
        if (c.alphaKeys <= 1)
        {
            EXPECT_EQ(read.colorKeys[1].a, 0.75f);
            EXPECT_EQ(read.atime[1], 65535);
        }
    }
}

TEST(CurveSerialization, Version1GradientKeysArePackedColours)
{
    Bytes stored;
    stored.U32(0xFF0080FFu); // bytes r 255, g 128, b 0, a 255 from the lowest
    for (int i = 1; i < 8; ++i)
        stored.U32(0x00000000u);
    // The first eight numbers go to ctime and the other eight to atime, so atime[1] is 9.
    for (int i = 0; i < 16; ++i)
        stored.U16(static_cast<uint16_t>(i));
    stored.U32(0).U8(1).U8(2).Zeros(2);

    Gradient gradient;
    OldGradientReader reader(stored.data);
    gradient.Transfer(reader);
    // The fields take 32 + 32 + 4 + 2 = 70 bytes. Reaching 72 shows that the padding was consumed
    // as well.
    EXPECT_EQ(reader.GetPosition(), stored.data.size());
    EXPECT_EQ(gradient.colorKeys[0], ColorRGBAf(1.0f, 0.5019608f, 0.0f, 1.0f));
    // One colour key: repaired to two of that colour.
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.colorKeys[1].r, 1.0f);
    EXPECT_EQ(gradient.colorKeys[1].g, 0.5019608f);
    EXPECT_EQ(gradient.ctime[1], 65535);
    // The stored alpha count is 2, so the alpha times are not repaired, while ctime[1], stored as
    // 1, was overwritten.
    EXPECT_EQ(gradient.atime[1], 9);
    // The lowest byte is red and the highest alpha, each divided by 255.
    EXPECT_EQ(Gradient::UnpackColorKey(0x01020304u), ColorRGBAf(4 / 255.0f, 3 / 255.0f, 2 / 255.0f, 1 / 255.0f));
}
