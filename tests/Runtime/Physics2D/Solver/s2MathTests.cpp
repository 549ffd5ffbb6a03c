/*
 * Checks the solver's small maths types against values worked out by hand. The matrix tests solve
 * or invert and then multiply back, so the expected result is the input itself or the identity.
 * The sweep tests follow one pair of start and end poses through interpolation, advancing and
 * angle reduction. Results that must be exact use equality, and the rest carry a tolerance for
 * rounding.
 */
#include "Runtime/Physics2D/Solver/s2Math.h"

#include <gtest/gtest.h>

namespace
{
// The matrix is stored by columns, so each component of v scales one whole column and the three
// are added.
s2Vec3 Multiply(const s2Mat33& m, const s2Vec3& v)
{
    return s2Vec3(m.ex.x * v.x + m.ey.x * v.y + m.ez.x * v.z, m.ex.y * v.x + m.ey.y * v.y + m.ez.y * v.z,
                  m.ex.z * v.x + m.ey.z * v.y + m.ez.z * v.z);
}

// Equality accepts -0.0 as zero but fails on NaN, so a division by a zero determinant cannot slip
// through.
void ExpectZero(const s2Vec3& v)
{
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST(s2Mat33, SolvesAgainstTheMatrix)
{
    const s2Mat33 m(s2Vec3(4.0f, 1.0f, 2.0f), s2Vec3(1.0f, 3.0f, 0.5f), s2Vec3(2.0f, 0.5f, 5.0f));
    const s2Vec3 b(1.0f, -2.0f, 3.0f);
    const s2Vec3 x = m.Solve33(b);
    const s2Vec3 back = Multiply(m, x);
    EXPECT_NEAR(back.x, b.x, 1e-5f);
    EXPECT_NEAR(back.y, b.y, 1e-5f);
    EXPECT_NEAR(back.z, b.z, 1e-5f);

    // The 2 × 2 solve sees the upper-left block only.
    const s2Vec2 y = m.Solve22(s2Vec2(5.0f, 4.0f));
    // The block has rows (4, 1) and (1, 3) and determinant 11, so the solution is (1, 1): 4 + 1 =
    // 5 and 1 + 3 = 4.
    EXPECT_NEAR(4.0f * y.x + 1.0f * y.y, 5.0f, 1e-5f);
    EXPECT_NEAR(1.0f * y.x + 3.0f * y.y, 4.0f, 1e-5f);
}

TEST(s2Mat33, SingularMatricesGiveZero)
{
    const s2Mat33 zero;
    // Two equal columns.
    const s2Mat33 twins(s2Vec3(1.0f, 2.0f, 3.0f), s2Vec3(1.0f, 2.0f, 3.0f), s2Vec3(0.0f, 1.0f, 7.0f));
    // The equal columns also make the upper-left block singular: 1 * 2 - 1 * 2 = 0. Both sizes of
    // solve therefore meet a zero determinant.
    for (const s2Mat33& m : {zero, twins})
    {
        ExpectZero(m.Solve33(s2Vec3(1.0f, 2.0f, 3.0f)));
        const s2Vec2 x = m.Solve22(s2Vec2(1.0f, 2.0f));
        EXPECT_EQ(x.x, 0.0f);
        EXPECT_EQ(x.y, 0.0f);
        // Filled with nines so that a call which returns without writing its output is noticed.
        s2Mat33 inverse(s2Vec3(9.0f, 9.0f, 9.0f), s2Vec3(9.0f, 9.0f, 9.0f), s2Vec3(9.0f, 9.0f, 9.0f));
        m.GetSymInverse33(&inverse);
        ExpectZero(inverse.ex);
        ExpectZero(inverse.ey);
        ExpectZero(inverse.ez);
        m.GetInverse22(&inverse);
        ExpectZero(inverse.ex);
        ExpectZero(inverse.ey);
        ExpectZero(inverse.ez);
    }
}

TEST(s2Mat33, SymmetricInverseTimesTheMatrixIsTheIdentity)
{
    const s2Mat33 m(s2Vec3(4.0f, 1.0f, 2.0f), s2Vec3(1.0f, 3.0f, 0.5f), s2Vec3(2.0f, 0.5f, 5.0f));
    s2Mat33 inverse;
    m.GetSymInverse33(&inverse);
    // The inverse times column j of the matrix must give column j of the identity.
    const s2Vec3 columns[3] = {m.ex, m.ey, m.ez};
    for (int j = 0; j < 3; ++j)
    {
        const s2Vec3 c = Multiply(inverse, columns[j]);
        const float values[3] = {c.x, c.y, c.z};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(values[i], i == j ? 1.0f : 0.0f, 1e-6f) << i << "," << j;
    }
    // Symmetric result.
    EXPECT_EQ(inverse.ey.x, inverse.ex.y);
    EXPECT_EQ(inverse.ez.x, inverse.ex.z);
    EXPECT_EQ(inverse.ez.y, inverse.ey.z);
}

TEST(s2Mat33, Inverse22FillsOnlyTheUpperLeftBlock)
{
    // The block has determinant 2 * 4 - 1 * 1 = 7. The sevens around it must not enter the result.
    const s2Mat33 m(s2Vec3(2.0f, 1.0f, 7.0f), s2Vec3(1.0f, 4.0f, 7.0f), s2Vec3(7.0f, 7.0f, 7.0f));
    s2Mat33 inverse(s2Vec3(9.0f, 9.0f, 9.0f), s2Vec3(9.0f, 9.0f, 9.0f), s2Vec3(9.0f, 9.0f, 9.0f));
    m.GetInverse22(&inverse);
    EXPECT_FLOAT_EQ(inverse.ex.x, 4.0f / 7.0f);
    EXPECT_FLOAT_EQ(inverse.ex.y, -1.0f / 7.0f);
    EXPECT_FLOAT_EQ(inverse.ey.x, -1.0f / 7.0f);
    EXPECT_FLOAT_EQ(inverse.ey.y, 2.0f / 7.0f);
    // The nines outside the block have to be overwritten with zeros, not left in place.
    EXPECT_EQ(inverse.ex.z, 0.0f);
    EXPECT_EQ(inverse.ey.z, 0.0f);
    ExpectZero(inverse.ez);
}

TEST(s2Sweep, TransformsInterpolateAboutTheCentreOfMass)
{
    // The origin is the interpolated centre minus the rotated local centre. At the start that is
    // (0, 0) - (1, 0) = (-1, 0), halfway (2, 1) - (0, 1) = (2, 0), and at the end (4, 2) - (-1, 0)
    // = (5, 2).
    s2Sweep sweep;
    sweep.localCenter = s2Vec2(1.0f, 0.0f);
    sweep.c0 = s2Vec2(0.0f, 0.0f);
    sweep.c = s2Vec2(4.0f, 2.0f);
    sweep.a0 = 0.0f;
    sweep.a = s2_pi;

    s2Transform xf;
    sweep.GetTransform(&xf, 0.0f);
    EXPECT_FLOAT_EQ(xf.p.x, -1.0f);
    EXPECT_FLOAT_EQ(xf.p.y, 0.0f);

    sweep.GetTransform(&xf, 0.5f);
    // Turned by 90 degrees, the local centre points up.
    EXPECT_NEAR(xf.p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(xf.p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(xf.q.s, 1.0f, 1e-6f);

    sweep.GetTransform(&xf, 1.0f);
    EXPECT_NEAR(xf.p.x, 5.0f, 1e-6f);
    EXPECT_NEAR(xf.p.y, 2.0f, 1e-6f);
    // The world centre of mass is the sweep's centre.
    const s2Vec2 center = s2Mul(xf, sweep.localCenter);
    EXPECT_NEAR(center.x, 4.0f, 1e-6f);
    EXPECT_NEAR(center.y, 2.0f, 1e-6f);
}

TEST(s2Sweep, AdvanceMovesTheStart)
{
    // No alpha0 is set here; the expected values rely on a new sweep starting at 0.
    s2Sweep sweep;
    sweep.c0 = s2Vec2(0.0f, 0.0f);
    sweep.c = s2Vec2(8.0f, 0.0f);
    sweep.a0 = 0.0f;
    sweep.a = 4.0f;
    sweep.Advance(0.5f);
    EXPECT_FLOAT_EQ(sweep.c0.x, 4.0f);
    EXPECT_FLOAT_EQ(sweep.a0, 2.0f);
    EXPECT_FLOAT_EQ(sweep.alpha0, 0.5f);
    // From 0.5, the fraction 0.75 of the step lies halfway to the end.
    sweep.Advance(0.75f);
    // The remaining share is (0.75 - 0.5) / (1 - 0.5) = 0.5, so the centre goes from 4 halfway to
    // 8 and the angle from 2 halfway to 4.
    EXPECT_FLOAT_EQ(sweep.c0.x, 6.0f);
    EXPECT_FLOAT_EQ(sweep.a0, 3.0f);
}

TEST(s2Sweep, NormalizeKeepsTheTurnAndBringsTheStartAngleIntoOneTurn)
{
    // At 40 turns the angle is about 252, where neighbouring floats lie some 1.5e-5 apart, hence
    // the tolerance of 1e-4.
    for (float turns : {0.0f, 1.0f, 3.0f, -2.0f, 40.0f})
    {
        s2Sweep sweep;
        sweep.a0 = 0.5f + 6.2831855f * turns;
        sweep.a = sweep.a0 + 1.25f;
        sweep.Normalize();
        EXPECT_GE(sweep.a0, 0.0f) << turns;
        EXPECT_LT(sweep.a0, 6.2831855f) << turns;
        EXPECT_NEAR(sweep.a0, 0.5f, 1e-4f) << turns;
        // Both angles must be shifted by the same whole turns, or the body would spin during the
        // step.
        EXPECT_NEAR(sweep.a - sweep.a0, 1.25f, 1e-4f) << turns;
    }
}

TEST(s2Vec2, NormalizeLeavesTinyVectorsAlone)
{
    // A length this small is reported as 0 and the vector is not divided by it.
    s2Vec2 tiny(1e-8f, 0.0f);
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 1e-8f);
    s2Vec2 v(3.0f, 4.0f);
    EXPECT_EQ(v.Normalize(), 5.0f);
    EXPECT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.8f);
}
} // namespace
