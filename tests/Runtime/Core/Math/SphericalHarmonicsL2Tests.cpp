/*
 * Checks second-order spherical harmonics lighting, held as nine coefficients for each of three
 * colour channels. Lights and constants are added into a zeroed object, and the coefficients are
 * read back through Get or sh. The shader layout test fills sh with consecutive numbers, so each
 * output component reveals which coefficients it came from.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

namespace
{
TEST(SphericalHarmonicsL2, DirectionalLightProjectsTheNormalisedCosineLobe)
{
    // Along +z only bands' zonal terms are non-zero: 4/17, 8/17 and 2.5/17 of the light's colour.
    SphericalHarmonicsL2 sh;
    sh.AddDirectional(Vector3f(0, 0, 1), ColorRGBAf(1.0f, 0.5f, 2.0f, 1.0f));
    const float scale[3] = {1.0f, 0.5f, 2.0f};
    const float zonal[9] = {4.0f / 17, 0, 8.0f / 17, 0, 0, 0, 2.5f / 17, 0, 0};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(sh.Get(c, k), zonal[k] * scale[c], 1e-6f) << "channel " << c << " coefficient " << k;

    // The signs and basis terms of the other coefficients.
    SphericalHarmonicsL2 tilted;
    // s is 1 / sqrt(3), giving a unit direction with equal components. Coefficients 6 and 8 vanish
    // because their terms are 3z^2 - 1 and x^2 - y^2.
    const float s = 0.57735026f;
    tilted.AddDirectional(Vector3f(s, s, s), ColorRGBAf(1, 1, 1, 1));
    const float k1 = 0.48860252f * s * 0.32573497f * 2.956793f;
    const float k2 = 1.0925485f * s * s * 0.2731371f * 2.956793f;
    EXPECT_NEAR(tilted.Get(0, 1), k1, 1e-6f);
    EXPECT_NEAR(tilted.Get(0, 2), k1, 1e-6f);
    EXPECT_NEAR(tilted.Get(0, 3), k1, 1e-6f);
    EXPECT_NEAR(tilted.Get(1, 4), k2, 1e-6f);
    EXPECT_NEAR(tilted.Get(1, 5), k2, 1e-6f);
    EXPECT_NEAR(tilted.Get(2, 7), k2, 1e-6f);
    EXPECT_NEAR(tilted.Get(2, 6), 0.0f, 1e-6f);
    EXPECT_NEAR(tilted.Get(2, 8), 0.0f, 1e-6f);
}

TEST(SphericalHarmonicsL2, ToShaderVectorsLayout)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = float(i + 1); // channel c, coefficient k holds 9c + k + 1
    Vector4f v[SphericalHarmonicsL2::kShaderVectorCount];
    sh.ToShaderVectors(v);
    for (int c = 0; c < 3; ++c)
    {
        // b + k is the value of coefficient k. Coefficient 6 appears twice because its term 3z^2 -
        // 1 is split: the 3 goes with z^2 in B, and the -1 joins the constant in A. For channel 0,
        // A is (4, 2, 3, -6) and B is (5, 6, 21, 8).
        const float b = 9.0f * float(c) + 1.0f;
        EXPECT_EQ(v[c], Vector4f(b + 3, b + 1, b + 2, b - (b + 6))) << "A of channel " << c;
        EXPECT_EQ(v[3 + c], Vector4f(b + 4, b + 5, 3 * (b + 6), b + 7)) << "B of channel " << c;
    }
    // Coefficient 8 of the three channels shares the last vector.
    EXPECT_EQ(v[6], Vector4f(9, 18, 27, 1));
}

TEST(SphericalHarmonicsL2, ArithmeticAndConstant)
{
    SphericalHarmonicsL2 a, b;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        a.sh[i] = float(i);
        b.sh[i] = 1.0f;
    }
    SphericalHarmonicsL2 sum = a;
    sum.Add(b);
    SphericalHarmonicsL2 scaled = a;
    scaled.AddScaled(b, 0.5f);
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        // Integers and halves this small are exact in float, so equality can be demanded.
        EXPECT_EQ(sum.sh[i], float(i) + 1.0f);
        EXPECT_EQ(scaled.sh[i], float(i) + 0.5f);
    }

    SphericalHarmonicsL2 constant;
    // Changes only coefficient 0 of each channel; the alpha of 4 is dropped.
    constant.AddConstant(ColorRGBAf(1, 2, 3, 4));
    SphericalHarmonicsL2 expected;
    expected.Get(0, 0) = 1;
    expected.Get(1, 0) = 2;
    expected.Get(2, 0) = 3;
    EXPECT_EQ(constant, expected);
    constant.SetZero();
    EXPECT_EQ(constant, SphericalHarmonicsL2());
}
} // namespace
