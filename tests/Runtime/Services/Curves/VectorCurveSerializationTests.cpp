/*
 * Checks that vector and quaternion curves come back unchanged from a write and a read, with one
 * test body run for both value types. CurveFixture supplies what differs between them: two sample
 * keys and the type tree rows of a key. The test compares the written bytes with a stream built
 * field by field, reads them into a curve that already has a key, and compares keys, modes and a
 * second write. Finally the type tree is compared row by row.
 */
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Services/Curves/AnimationCurve.h"

#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
// Two keys per curve, the second with a stepped in-slope component, and the
// type tree rows of their key type below "data".
template <class T> struct CurveFixture;

template <> struct CurveFixture<Vector3f>
{
    static AnimationCurveVec3::Keyframe Key(int i)
    {
        // Shifts the second key's numbers by 10, so no two floats in the pair are equal and a
        // swapped field changes the bytes.
        const float b = 10.0f * static_cast<float>(i);
        return AnimationCurveVec3::Keyframe(
            0.5f + i, Vector3f(b + 1, b + 2, b + 3),
            Vector3f(b + 4, i == 1 ? std::numeric_limits<float>::infinity() : b + 5, b + 6),
            Vector3f(b + 7, b + 8, b + 9));
    }
    static std::vector<std::string> KeyRows()
    {
        // A key is its time and three vectors: 4 + 3 * 12 = 40 bytes.
        return {"3 data Keyframe 40", "4 time float 4", "4 value Vector3f 12",    "5 x float 4",
                "5 y float 4",        "5 z float 4",    "4 inSlope Vector3f 12",  "5 x float 4",
                "5 y float 4",        "5 z float 4",    "4 outSlope Vector3f 12", "5 x float 4",
                "5 y float 4",        "5 z float 4"};
    }
};

template <> struct CurveFixture<Quaternionf>
{
    static AnimationCurveQuat::Keyframe Key(int i)
    {
        // A key has twelve components here, so a shift of 10 would let the two keys overlap; 20
        // keeps them apart.
        const float b = 20.0f * static_cast<float>(i);
        return AnimationCurveQuat::Keyframe(
            0.5f + i, Quaternionf(b + 1, b + 2, b + 3, b + 4),
            Quaternionf(b + 5, b + 6, i == 1 ? std::numeric_limits<float>::infinity() : b + 7, b + 8),
            Quaternionf(b + 9, b + 10, b + 11, b + 12));
    }
    static std::vector<std::string> KeyRows()
    {
        // 52 is 4 + 3 * 16. Each of the three fields adds one row and four component rows, 17 in
        // all.
        std::vector<std::string> rows = {"3 data Keyframe 52", "4 time float 4"};
        for (const char* field : {"value", "inSlope", "outSlope"})
        {
            rows.push_back(std::string("4 ") + field + " Quaternionf 16");
            for (const char* component : {"x", "y", "z", "w"})
                rows.push_back(std::string("5 ") + component + " float 4");
        }
        return rows;
    }
};

template <class T> void ExpectSameKey(const KeyframeTpl<T>& actual, const KeyframeTpl<T>& expected)
{
    EXPECT_EQ(actual.time, expected.time);
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
    {
        SCOPED_TRACE(c);
        // Exact comparison also works for the stepped slope, because infinity equals itself.
        EXPECT_EQ(CurveValueTraits<T>::Components(actual.value)[c], CurveValueTraits<T>::Components(expected.value)[c]);
        EXPECT_EQ(CurveValueTraits<T>::Components(actual.inSlope)[c],
                  CurveValueTraits<T>::Components(expected.inSlope)[c]);
        EXPECT_EQ(CurveValueTraits<T>::Components(actual.outSlope)[c],
                  CurveValueTraits<T>::Components(expected.outSlope)[c]);
    }
}

template <class T> class VectorCurveSerialization : public testing::Test
{
};

typedef testing::Types<Vector3f, Quaternionf> CurveValueTypes;
// Has to come before the TYPED_TEST, which is then run once for each listed type.
TYPED_TEST_SUITE(VectorCurveSerialization, CurveValueTypes);

TYPED_TEST(VectorCurveSerialization, RoundTripsThroughWriterAndReader)
{
    typedef AnimationCurveTpl<TypeParam> Curve;
    Curve curve;
    curve.InsertKey(CurveFixture<TypeParam>::Key(0));
    curve.InsertKey(CurveFixture<TypeParam>::Key(1));
    // The modes and the order are stored as 0, 1 and 3, so integers in the wrong places would be
    // noticed.
    curve.SetPreInfinity(kWrapPingPong);
    curve.SetPostInfinity(kWrapRepeat);
    curve.SetRotationOrder(3);

    dynamic_array<uint8_t> bytes = WriteToBytes(curve);
    // The count, each key's floats in field order, then the three integers.
    Bytes expected;
    expected.U32(2);
    for (int i = 0; i < 2; ++i)
    {
        // Kept in a variable because the loop below takes pointers to its members.
        typename Curve::Keyframe key = CurveFixture<TypeParam>::Key(i);
        expected.F32(key.time);
        for (const TypeParam* value : {&key.value, &key.inSlope, &key.outSlope})
            for (int c = 0; c < CurveValueTraits<TypeParam>::kComponents; ++c)
                expected.F32(CurveValueTraits<TypeParam>::Components(*value)[c]);
    }
    expected.U32(0).U32(1).U32(3);
    // For vectors the stream is 4 + 2 * 40 + 12 = 96 bytes, for quaternions 4 + 2 * 52 + 12 = 120.
    EXPECT_EQ(ToVector(bytes), expected.data);

    // The reader replaces keys and modes and starts the caches over.
    Curve read;
    // A key that the stream does not contain: a reader that appended would end up with three keys
    // instead of two.
    read.InsertKey(typename Curve::Keyframe(9.0f, CurveValueTraits<TypeParam>::Zero()));
    read.EvaluateClamped(9.0f);
    EXPECT_EQ(ReadFromBytes<BinaryStreamReader>(read, bytes), bytes.size());
    ASSERT_EQ(read.GetKeyCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameKey(read.GetKey(i), CurveFixture<TypeParam>::Key(i));
    }
    EXPECT_EQ(read.GetPreInfinity(), kWrapPingPong);
    EXPECT_EQ(read.GetPostInfinity(), kWrapRepeat);
    EXPECT_EQ(read.GetRotationOrder(), 3);
    EXPECT_EQ(read.clampCache.time, std::numeric_limits<float>::infinity());
    // Writing the result once more compares every byte, the infinite slope included.
    EXPECT_EQ(ToVector(WriteToBytes(read)), expected.data);

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions, &curve, sizeof(curve));
    builder.Transfer(curve, "Base");
    std::vector<std::string> rows;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        TypeTreeCursor cursor(&tree, static_cast<int32_t>(i));
        rows.push_back(std::to_string(cursor.Node().m_Level) + " " + cursor.Name() + " " + cursor.Type() + " " +
                       std::to_string(cursor.Node().m_ByteSize));
    }
    // The rows of the key type go between these four and the three integers, giving 21 rows for
    // vectors and 24 for quaternions.
    std::vector<std::string> expectedRows = {"0 Base AnimationCurve -1", "1 m_Curve vector -1", "2 Array Array -1",
                                             "3 size int 4"};
    for (const std::string& row : CurveFixture<TypeParam>::KeyRows())
        expectedRows.push_back(row);
    for (const char* field : {"m_PreInfinity", "m_PostInfinity", "m_RotationOrder"})
        expectedRows.push_back(std::string("1 ") + field + " int 4");
    EXPECT_EQ(rows, expectedRows);
}
} // namespace
