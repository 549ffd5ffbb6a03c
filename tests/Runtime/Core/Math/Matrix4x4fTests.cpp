/*
 * Checks the 4x4 and 3x3 float matrices against hand-worked numbers and algebraic identities:
 * inversion, determinant, projections, transform construction, scale classification and strided
 * array transforms. Many inputs are literal rows loaded through FromRows, run through one
 * operation and compared exactly or within a tolerance. Some outputs are filled with known values
 * first, so a check can tell a written result from one left alone. Vectors are columns, so the
 * right factor of a product acts first.
 */
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Goes through Get(r, c) rather than m_Data, so the literals read as rows whatever order the
// elements are stored in.
Matrix4x4f FromRows(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

bool IsAllZero(const Matrix4x4f& m)
{
    return std::all_of(m.m_Data, m.m_Data + 16, [](float f) { return f == 0.0f; });
}

// Multiply changes its own object, so it runs on a copy, and r stays distinct from b even when one
// matrix is passed twice.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r.Multiply(b);
    return r;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

TEST(Matrix4x4f, InvertOfSingularMatricesFailsWithZeros)
{
    const float zeroRow[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {1, 0, 1, 0}};
    const float equalRows[4][4] = {{1, 2, 3, 4}, {2, 1, 0, 1}, {1, 2, 3, 4}, {0, 0, 1, 1}};
    // The fourth column is twice the first (2, 8, 14, 2 against 1, 4, 7, 1). Doubling is exact in
    // binary floating point, so rounding does not hide the dependency.
    const float dependentColumn[4][4] = {{1, 2, 3, 2}, {4, 5, 6, 8}, {7, 8, 10, 14}, {1, 1, 1, 2}};
    const float zero[4][4] = {};
    for (const auto* rows : {zeroRow, equalRows, dependentColumn, zero})
    {
        Matrix4x4f out;
        // Starting from the identity shows that a failed Invert writes zeros instead of leaving
        // out as it was.
        out.SetIdentity();
        EXPECT_FALSE(Matrix4x4f::Invert(FromRows(rows), out));
        EXPECT_TRUE(IsAllZero(out));
    }
}

TEST(Matrix4x4f, InvertOfEveryPermutationMatrixIsItsTranspose)
{
    // next_permutation must start from sorted order to visit all 24 arrangements; it returns false
    // on wrapping round to that order, which ends the loop.
    int p[4] = {0, 1, 2, 3};
    do
    {
        Matrix4x4f m;
        // Relies on a new Matrix4x4f being zero apart from these four ones. For p = {1, 2, 0, 3}
        // they sit at (0,1), (1,2), (2,0) and (3,3), so elimination meets a zero pivot at once and
        // needs a row exchange.
        for (int r = 0; r < 4; ++r)
            m.Get(r, p[r]) = 1.0f;
        Matrix4x4f inverse;
        ASSERT_TRUE(Matrix4x4f::Invert(m, inverse)) << p[0] << p[1] << p[2] << p[3];
        Matrix4x4f transposed = m;
        transposed.Transpose();
        EXPECT_TRUE(MatricesApproximatelyEqual(inverse, transposed, 0.0f)) << p[0] << p[1] << p[2] << p[3];
    } while (std::next_permutation(p, p + 4));
}

TEST(Matrix4x4f, InvertGeneralMatrixInPlace)
{
    const float rows[4][4] = {{2, -1, 0, 3}, {1, 3, 2, -1}, {0, 1, 4, 2}, {1, 0, -2, 5}};
    const Matrix4x4f m = FromRows(rows);
    Matrix4x4f inverse = m;
    // Source and destination are one object, so Invert must not overwrite elements it still has to
    // read. m keeps the original for the products below.
    ASSERT_TRUE(Matrix4x4f::Invert(inverse, inverse));
    EXPECT_TRUE(MatricesApproximatelyEqual(Product(m, inverse), Identity(), 1e-5f));
    EXPECT_TRUE(MatricesApproximatelyEqual(Product(inverse, m), Identity(), 1e-5f));

    // Nearly singular still inverts: only an exact zero pivot fails.
    Matrix4x4f nearly = Identity();
    nearly.Get(2, 2) = 1e-30f;
    ASSERT_TRUE(Matrix4x4f::Invert(nearly, inverse));
    EXPECT_FLOAT_EQ(inverse.Get(2, 2), 1e30f);
}

// Unlike Invert, InvertAffine rejects by size: a determinant of 1e-13 fails, while 1e-12 of either
// sign passes, so it is the magnitude that counts.
TEST(Matrix4x4f, InvertAffineThreshold)
{
    const struct
    {
        float det;
        bool ok;
    } kCases[] = {{1e-13f, false}, {1e-12f, true}, {-1e-12f, true}, {0.0f, false}};
    for (const auto& c : kCases)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(1, 2, 3));
        // The rest of the upper 3x3 part is still the identity, so its determinant is exactly this
        // entry.
        m.Get(0, 0) = c.det;
        Matrix4x4f out;
        out.SetIdentity();
        EXPECT_EQ(Matrix4x4f::InvertAffine(m, out), c.ok) << c.det;
        if (c.ok)
        {
            EXPECT_FLOAT_EQ(out.Get(0, 0), 1.0f / c.det);
            // x' = det * x + 1 solves to x = x' / det - 1 / det, giving 1e12 and -1e12 for det =
            // 1e-12.
            EXPECT_FLOAT_EQ(out.Get(0, 3), -1.0f / c.det);
            EXPECT_EQ(out.Get(3, 3), 1.0f);
        }
        else
            EXPECT_TRUE(IsAllZero(out));
    }
}

TEST(Matrix4x4f, InvertAffineMatchesGeneralInverseAndIgnoresBottomRow)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(3, -2, 5), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.8f)), Vector3f(2, 0.5f, 3));
    Matrix4x4f general, affine;
    // A general inverse depends on the bottom row, so it is taken before that row is disturbed.
    ASSERT_TRUE(Matrix4x4f::Invert(m, general));
    m.Get(3, 0) = 7.0f; // not read
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, affine));
    EXPECT_TRUE(MatricesApproximatelyEqual(general, affine, 1e-5f));
}

TEST(Matrix4x4f, PerspectiveMatrix)
{
    Matrix4x4f m;
    // cot(60 / 2 degrees) = 1.7320508, and aspect 1 makes both scales equal. The depth terms are
    // -(1000 + 0.3) / 999.7 and -2 * 1000 * 0.3 / 999.7.
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 1e-6f);
    EXPECT_NEAR(m.Get(0, 0), 1.7320508f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 2), -1.0006001f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 3), -0.60018003f, 1e-6f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);

    // Points on the near and far planes land on clip depths -1 and +1.
    for (float depth : {0.3f, 1000.0f})
    {
        // The -1 at (3,2) makes w equal to depth. At depth 0.3, z is about 0.30018 - 0.60018 =
        // -0.3, so z / w is -1.
        const Vector4f clip = m.MultiplyVector4(Vector4f(0, 0, -depth, 1));
        EXPECT_NEAR(clip.z / clip.w, depth == 0.3f ? -1.0f : 1.0f, 1e-4f);
    }

    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(2.0f, 1.0f, 10.0f);
    EXPECT_EQ(cotan.Get(0, 0), 2.0f);
    EXPECT_EQ(cotan.Get(1, 1), 2.0f);
}

TEST(Matrix4x4f, FrustumTakesTopBeforeBottom)
{
    Matrix4x4f m;
    // Arguments run left, right, top, bottom, near, far. Here (1,1) is 2 * 1 / 3 and (1,2) is (2 -
    // 1) / 3, so y = 2 at z = -1 gives 4/3 - 1/3 = 1.
    m.SetFrustum(-1.0f, 3.0f, 2.0f, -1.0f, 1.0f, 10.0f);
    // The top edge of the near plane maps to y = +1.
    Vector4f clip = m.MultiplyVector4(Vector4f(0, 2, -1, 1));
    EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-6f);
    clip = m.MultiplyVector4(Vector4f(3, -1, -1, 1));
    EXPECT_NEAR(clip.x / clip.w, 1.0f, 1e-6f);
    EXPECT_NEAR(clip.y / clip.w, -1.0f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 2), -11.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(m.Get(2, 3), -20.0f / 9.0f, 1e-6f);

    Matrix4x4f swapped;
    // Exchanging top and bottom negates their difference but not their sum, so both terms change
    // sign.
    swapped.SetFrustum(-1.0f, 3.0f, -1.0f, 2.0f, 1.0f, 10.0f);
    EXPECT_EQ(swapped.Get(1, 1), -m.Get(1, 1));
    EXPECT_EQ(swapped.Get(1, 2), -m.Get(1, 2));
}

TEST(Matrix4x4f, OrthoAndDepthRangeAdjustment)
{
    Matrix4x4f ortho;
    // Bottom comes before top here, the opposite of SetFrustum.
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 3.0f, 0.5f, 20.0f);
    const Vector4f corner = ortho.MultiplyVector4(Vector4f(2, 3, -20, 1));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.z, 1.0f, 1e-6f);

    Matrix4x4f adjusted = ortho;
    // The first argument is the near distance the matrix was built with; the others are the new
    // near and far.
    adjusted.AdjustDepthRange(0.5f, 1.0f, 5.0f);
    Matrix4x4f expected;
    expected.SetOrtho(-2.0f, 2.0f, -1.0f, 3.0f, 1.0f, 5.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(adjusted, expected, 1e-6f));

    Matrix4x4f perspective;
    perspective.SetPerspective(50.0f, 1.5f, 0.3f, 1000.0f);
    perspective.AdjustDepthRange(0.3f, 2.0f, 50.0f);
    expected.SetPerspective(50.0f, 1.5f, 2.0f, 50.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(perspective, expected, 1e-5f));

    // An off-centre frustum keeps its shape at the new near plane.
    Matrix4x4f frustum;
    frustum.SetFrustum(-1.0f, 3.0f, 2.0f, -1.0f, 1.0f, 10.0f);
    frustum.AdjustDepthRange(1.0f, 2.0f, 20.0f);
    // Edges are measured on the near plane, so moving it from 1 to 2 doubles them: 2 * 2 / 8
    // equals the old 2 * 1 / 4.
    expected.SetFrustum(-2.0f, 6.0f, 4.0f, -2.0f, 2.0f, 20.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(frustum, expected, 1e-5f));
}

TEST(Matrix4x4f, DeterminantInDoublePrecision)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    // The upper 3x3 part alone would give 24; 120 shows that the fourth row and column count too.
    m.Get(3, 3) = 5.0f;
    EXPECT_EQ(m.GetDeterminant(), 120.0f);

    const float rows[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}};
    EXPECT_EQ(FromRows(rows).GetDeterminant(), 1.0f);
    const float odd[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(FromRows(odd).GetDeterminant(), -1.0f);

    // Expanding along the last row gives -22 + 38 + 120 = 136.
    const float general[4][4] = {{2, -1, 0, 3}, {1, 3, 2, -1}, {0, 1, 4, 2}, {1, 0, -2, 5}};
    EXPECT_EQ(FromRows(general).GetDeterminant(), 136.0f);
}

TEST(Matrix4x4f, ConstructionScaleAndTranslate)
{
    const Quaternionf q = Normalize(Quaternionf(0.3f, 0.1f, -0.5f, 0.7f));
    const Vector3f t(1, 2, 3), s(2, -1, 0.5f);
    Matrix4x4f trs, translate, rotate, scale;
    trs.SetTRS(t, q, s);
    translate.SetTranslate(t);
    rotate.SetTR(Vector3f::zero, q);
    scale.SetScale(s);
    EXPECT_TRUE(MatricesApproximatelyEqual(trs, Product(Product(translate, rotate), scale), 1e-6f));

    // Scale and Translate multiply on the right.
    Matrix4x4f m = trs;
    m.Scale(Vector3f(3, 4, 5));
    Matrix4x4f s2;
    s2.SetScale(Vector3f(3, 4, 5));
    EXPECT_TRUE(MatricesApproximatelyEqual(m, Product(trs, s2), 1e-6f));
    m = trs;
    m.Translate(Vector3f(-1, 0.5f, 2));
    Matrix4x4f t2;
    t2.SetTranslate(Vector3f(-1, 0.5f, 2));
    EXPECT_TRUE(MatricesApproximatelyEqual(m, Product(trs, t2), 1e-6f));

    // Multiply by itself.
    m = trs;
    // Computed before m is overwritten, with separate operands; tolerance 0 then holds the aliased
    // Multiply to the same values.
    const Matrix4x4f expected = Product(trs, Matrix4x4f(trs));
    m.Multiply(m);
    EXPECT_TRUE(MatricesApproximatelyEqual(m, expected, 0.0f));

    Matrix4x4f axes;
    axes.SetAxesTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(axes.GetRow(1), Vector4f(4, 5, 6, 0));
    EXPECT_EQ(axes.GetRow(3), Vector4f(0, 0, 0, 1));
    axes.SetPositionAndAxes(Vector3f(9, 8, 7), Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(axes.GetColumn(1), Vector4f(4, 5, 6, 0));
    EXPECT_EQ(axes.GetColumn(3), Vector4f(9, 8, 7, 1));

    Matrix3x3f upper(trs);
    Matrix4x4f back(upper);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(back.Get(r, c), r < 3 && c < 3 ? trs.Get(r, c) : (r == c ? 1.0f : 0.0f));
}

TEST(Matrix4x4f, ClassifyAxisScaleAndApproximateEquality)
{
    Matrix4x4f m;
    m.SetTR(Vector3f(5, 5, 5), Normalize(Quaternionf(1, 2, 3, 4)));
    EXPECT_EQ(ClassifyAxisScale(m, 1e-5f), kNoScale);
    m.SetScale(Vector3f(2, 2, 2));
    EXPECT_EQ(ClassifyAxisScale(m, 1e-5f), kUniformScale);
    m.SetScale(Vector3f(1, 2, 1));
    EXPECT_EQ(ClassifyAxisScale(m, 1e-5f), kNonUniformScale);
    m.SetScale(Vector3f(1, 0, 1));
    EXPECT_EQ(ClassifyAxisScale(m, 1e-5f), kNonUniformScale);

    Matrix4x4f a = Identity(), b = Identity();
    b.Get(1, 2) = 0.001f;
    // The difference equals the tolerance here, so the limit is inclusive.
    EXPECT_TRUE(MatricesApproximatelyEqual(a, b, 0.001f));
    EXPECT_FALSE(MatricesApproximatelyEqual(a, b, 0.0005f));
    // Comparisons with NaN are false, so a failed comparison has to count as unequal, or NaN would
    // match anything.
    b.Get(1, 2) = std::nanf("");
    EXPECT_FALSE(MatricesApproximatelyEqual(a, b, 1e30f));
}

TEST(Matrix4x4f, TransformPointAndDirectionArraysWithStrides)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0, 0, 1, 1)), Vector3f(2, 2, 2));
    const float in[2][4] = {{1, 0, 0, 99}, {0, 1, 0, 99}};
    float points[2][5], directions[2][5];
    // Marks the output so that the two spare floats after each point reveal a write past the third
    // component. Input steps by 16 bytes and output by 20, so mixing up the strides shows as well.
    std::fill(&points[0][0], &points[0][0] + 10, -7.0f);
    std::fill(&directions[0][0], &directions[0][0] + 10, -7.0f);
    TransformPointArray(m, in, sizeof(in[0]), points, sizeof(points[0]), 2);
    TransformDirectionArray(m, in, sizeof(in[0]), directions, sizeof(directions[0]), 2);
    for (int i = 0; i < 2; ++i)
    {
        const Vector3f v(in[i]);
        EXPECT_EQ(Vector3f(points[i]), m.MultiplyPoint3(v));
        EXPECT_EQ(Vector3f(directions[i]), m.MultiplyVector3(v));
        EXPECT_EQ(points[i][3], -7.0f);
        EXPECT_EQ(points[i][4], -7.0f);
    }
    // (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z to (0, 2, 0), then moved to (1,
    // 4, 3).
    EXPECT_NEAR(points[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(points[0][1], 4.0f, 1e-6f);

    float untouched[3] = {5, 5, 5};
    TransformPointArray(m, in, 16, untouched, 12, 0);
    TransformDirectionArray(m, in, 16, untouched, 12, -3);
    EXPECT_EQ(Vector3f(untouched), Vector3f(5, 5, 5));
}

TEST(Matrix3x3f, InvertAndInvertTranspose)
{
    Matrix3x3f m;
    m.SetAxisAngle(Normalize(Vector3f(1, 1, 0)), 0.7f);
    // Breaks orthogonality: the inverse of a pure rotation is its transpose, so confusing the two
    // would go unnoticed.
    m.GetPtr()[0] *= 2.0f;
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    const Matrix3x3f product = m * inverse;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.Get(r, c), r == c ? 1.0f : 0.0f, 1e-5f);

    Matrix3x3f normal = m;
    ASSERT_TRUE(normal.InvertTranspose());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(normal.Get(r, c), inverse.Get(c, r));

    Matrix3x3f singular;
    singular.SetColumn(0, Vector3f(1, 2, 3));
    // Twice column 0, so the determinant is 0. Invert works in place, and a failure replaces the
    // original with zeros.
    singular.SetColumn(1, Vector3f(2, 4, 6));
    singular.SetColumn(2, Vector3f(0, 1, 0));
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);
}
} // namespace
