/*
 * Checks the storage order, arithmetic, comparison and text form of Matrix4x4, and the small
 * Keyframe value type. Translation and Scaling build matrices with results that can be worked out
 * by hand, and the product, hash and text tests use them as input. Calls expected to fail run
 * inside RaisedBy, which hands back the class and message of the exception. Equals is given a
 * boxed matrix and compares the whole value, so one call covers all sixteen elements.
 */
#include "Managed/CorvaEngine/Keyframe.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::Keyframe;
using CorvaEngine::Matrix4x4;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

// The offset goes into the last column, since points are multiplied as column vectors on the
// right.
Matrix4x4 Translation(float x, float y, float z)
{
    Matrix4x4 m = Matrix4x4::identityMatrix;
    m.m03 = x;
    m.m13 = y;
    m.m23 = z;
    return m;
}

// m33 stays 1, so the scale does not change w for points.
Matrix4x4 Scaling(float x, float y, float z)
{
    Matrix4x4 m = Matrix4x4::identityMatrix;
    m.m00 = x;
    m.m11 = y;
    m.m22 = z;
    return m;
}

TEST(Matrix4x4, ElementsAreStoredColumnByColumn)
{
    struct Case
    {
        int32_t row, column;
        // A pointer to the field names the element without going through either indexer under
        // test.
        float Matrix4x4::*element;
    };
    const Case cases[] = {{0, 0, &Matrix4x4::m00}, {1, 0, &Matrix4x4::m10}, {3, 0, &Matrix4x4::m30},
                          {0, 1, &Matrix4x4::m01}, {1, 2, &Matrix4x4::m12}, {3, 3, &Matrix4x4::m33}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        Matrix4x4 byPair, byIndex;
        byPair.set_Item(c.row, c.column, 7.0f);
        // The flat index is row + 4 * column: row 1, column 2 is index 9.
        byIndex.set_Item(c.row + 4 * c.column, 7.0f);
        EXPECT_EQ(byPair.*c.element, 7.0f);
        EXPECT_EQ(byIndex.*c.element, 7.0f);
        // Also catches a write that touched any other element.
        EXPECT_TRUE(byPair.Equals(Boxed(byIndex)));
    }

    // The constructor takes columns, so the 2 lands in m10 and the 5 in m01.
    const Matrix4x4 m(Vector4(1, 2, 3, 4), Vector4(5, 6, 7, 8), Vector4(9, 10, 11, 12), Vector4(13, 14, 15, 16));
    EXPECT_EQ(m.m10, 2.0f);
    EXPECT_EQ(m.m01, 5.0f);
    EXPECT_TRUE(m.GetColumn(2).ComponentsEqual(Vector4(9, 10, 11, 12)));
    EXPECT_TRUE(m.GetColumn(3).ComponentsEqual(Vector4(13, 14, 15, 16)));
}

TEST(Matrix4x4, IndexesOutsideTheSixteenFloatsRaise)
{
    const Nakri::ClassInfo* indexError = System::IndexOutOfRangeException::StaticClass();
    struct Case
    {
        int32_t row, column; // column -1: the flat indexer with row as the index
    };
    // The check is on the combined index: (4, 3) gives 4 + 12 = 16, one past the end, as does (0,
    // 4), and (-1, 0) gives -1.
    const Case cases[] = {{16, -1}, {-1, -1}, {4, 3}, {0, 4}, {-1, 0}, {100, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        Matrix4x4 m = Matrix4x4::identityMatrix;
        const Raised raised = RaisedBy(
            [&]
            {
                if (c.column < 0)
                    m.set_Item(c.row, 1.0f);
                else
                    m.set_Item(c.row, c.column, 1.0f);
            });
        EXPECT_EQ(raised.klass, indexError);
        EXPECT_EQ(raised.message, "Invalid matrix index!");
        // A rejected write leaves the matrix as it was.
        EXPECT_TRUE(m.Equals(Boxed(Matrix4x4::identityMatrix)));
    }
    // A pair inside the sixteen floats is a flat index, as in scripts.
    Matrix4x4 m;
    // Row 5 is out of range by itself, but 5 + 4 * 0 = 5 is the index of row 1, column 1.
    m.set_Item(5, 0, 3.0f);
    EXPECT_EQ(m.m11, 3.0f);

    // GetColumn raises the same exception class as the indexers but with its own message.
    for (int32_t column : {4, -1})
    {
        const Raised raised = RaisedBy([&] { Matrix4x4::identityMatrix.GetColumn(column); });
        EXPECT_EQ(raised.klass, indexError);
        EXPECT_EQ(raised.message, "Invalid column index!");
    }
}

TEST(Matrix4x4, ProductAndPointTransforms)
{
    const Matrix4x4 t = Translation(1.0f, 2.0f, 3.0f);
    const Matrix4x4 s = Scaling(2.0f, 3.0f, 4.0f);
    const Vector3 p(1.0f, 1.0f, 1.0f);

    // The right-hand matrix applies first.
    const Vector3 scaledThenMoved = (t * s).MultiplyPoint(p);
    const Vector3 movedThenScaled = (s * t).MultiplyPoint(p);
    // Scaled first: 1 * 2 + 1 = 3, 1 * 3 + 2 = 5, 1 * 4 + 3 = 7. Moved first: (1 + 1) * 2 = 4, (1
    // + 2) * 3 = 9, (1 + 3) * 4 = 16.
    EXPECT_TRUE(scaledThenMoved.ComponentsEqual(Vector3(3.0f, 5.0f, 7.0f)));
    EXPECT_TRUE(movedThenScaled.ComponentsEqual(Vector3(4.0f, 9.0f, 16.0f)));
    EXPECT_TRUE((Matrix4x4::identityMatrix * s).Equals(Boxed(s)));

    // No translation for directions.
    EXPECT_TRUE((t * s).MultiplyVector(p).ComponentsEqual(Vector3(2.0f, 3.0f, 4.0f)));

    // The projective division: w = z here.
    Matrix4x4 projective = Matrix4x4::identityMatrix;
    // The bottom row becomes 0 0 1 0, so w is the point's z and (2, 4, 2) is divided by 2.
    projective.m33 = 0.0f;
    projective.m32 = 1.0f;
    EXPECT_TRUE(projective.MultiplyPoint(Vector3(2.0f, 4.0f, 2.0f)).ComponentsEqual(Vector3(1.0f, 2.0f, 1.0f)));
    // w = 0 divides, it does not raise.
    EXPECT_TRUE(std::isinf(projective.MultiplyPoint(Vector3(1.0f, 1.0f, 0.0f)).x));
}

TEST(Matrix4x4, TRSScalesThenRotatesThenTranslates)
{
    const Vector3 position(1.0f, 2.0f, 3.0f);
    const Vector3 scale(2.0f, 2.0f, 2.0f);
    const CorvaEngine::Quaternion turn = CorvaEngine::Quaternion::Euler(0.0f, 0.0f, 90.0f);
    const Matrix4x4 m = Matrix4x4::TRS(position, turn, scale);
    // (1, 0, 0) is scaled to (2, 0, 0), turned a quarter about z to (0, 2, 0), then moved to (1,
    // 4, 3). Another order would end elsewhere.
    const Vector3 moved = m.MultiplyPoint(Vector3(1.0f, 0.0f, 0.0f));
    // The rotation is computed in floats, hence a tolerance here; the bottom row below must be
    // exact.
    EXPECT_NEAR(moved.x, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 4.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 3.0f, 1e-5f);
    EXPECT_EQ(m.m30, 0.0f);
    EXPECT_EQ(m.m33, 1.0f);

    // SetTRS replaces every element.
    Matrix4x4 set = Scaling(9.0f, 9.0f, 9.0f);
    // Puts a wrong value in the bottom row, which would survive if SetTRS filled in just the upper
    // three rows.
    set.m30 = 5.0f;
    set.SetTRS(position, turn, scale);
    EXPECT_TRUE(set.Equals(Boxed(m)));
}

TEST(Matrix4x4, EqualityHashAndText)
{
    const Matrix4x4 identity = Matrix4x4::get_identity();
    Matrix4x4 near = identity;
    near.m23 = 0.000009f;
    // The operators allow a small difference: 0.000009 in one element still counts as equal, 0.001
    // does not.
    EXPECT_TRUE(near == identity);
    near.m23 = 0.001f;
    EXPECT_TRUE(near != identity);

    Matrix4x4 withNaN = identity;
    withNaN.m12 = std::numeric_limits<float>::quiet_NaN();
    // The operator follows float rules, under which NaN differs from itself, while Equals takes a
    // NaN as equal to a NaN in the same place.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN.Equals(Boxed(withNaN)));
    // A boxed value of another type, here a Vector4, is unequal and raises nothing.
    EXPECT_FALSE(identity.Equals(Boxed(identity.GetColumn(0))));
    EXPECT_FALSE(identity.Equals(nullptr));

    // The hash is a signed int; the cast allows comparison with a hex literal whose top bit is
    // set.
    EXPECT_EQ(uint32_t(identity.GetHashCode()), 0xCB980000u);
    // Negative column hashes: the shifts are arithmetic.
    Matrix4x4 negated = Scaling(-1.0f, -1.0f, -1.0f);
    negated.m33 = -1.0f;
    EXPECT_EQ(uint32_t(negated.GetHashCode()), 0x53980000u);

    // The text runs row by row although storage is by column, so the translation shows at the end
    // of each line. Numbers have five decimals, tabs separate them, and the last row ends in a
    // newline too.
    EXPECT_EQ(Text(Translation(1.0f, -2.5f, 0.0f).ToString()), "1.00000\t0.00000\t0.00000\t1.00000\n"
                                                               "0.00000\t1.00000\t0.00000\t-2.50000\n"
                                                               "0.00000\t0.00000\t1.00000\t0.00000\n"
                                                               "0.00000\t0.00000\t0.00000\t1.00000\n");
}

TEST(Keyframe, SlopesDefaultToZeroAndTheTangentModeIsInert)
{
    Keyframe key(1.0f, 2.0f);
    EXPECT_EQ(key.get_time(), 1.0f);
    EXPECT_EQ(key.get_value(), 2.0f);
    EXPECT_EQ(key.get_inSlope(), 0.0f);
    EXPECT_EQ(key.get_outSlope(), 0.0f);
    // The setter accepts the value and drops it; reading gives 0 afterwards.
    key.set_tangentMode(5);
    EXPECT_EQ(key.get_tangentMode(), 0);
    // The third argument is the incoming slope, the fourth the outgoing one.
    const Keyframe slopes(0.0f, 0.0f, -1.0f, 3.0f);
    EXPECT_EQ(slopes.inSlope, -1.0f);
    EXPECT_EQ(slopes.outSlope, 3.0f);
}
} // namespace
} // namespace CorvaEngineTests
