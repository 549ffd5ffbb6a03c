/*
 * Accumulates lighting into 27 spherical-harmonic coefficients and repacks them for shaders.
 * Constant and directional terms are added with the basis constants already multiplied in, so
 * ToShaderVectors only rearranges and combines coefficients. Since the additions are linear, their
 * order matters only for rounding.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& o) const
{
    for (int i = 0; i < kFloatCount; ++i)
        if (sh[i] != o.sh[i])
            return false;
    return true;
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& f : sh)
        f = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddScaled(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddConstant(const ColorRGBAf& color)
{
    // Only the first coefficient of each channel changes, as it has no dependence on direction;
    // alpha is ignored.
    Get(0, 0) += color.r;
    Get(1, 0) += color.g;
    Get(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectional(const Vector3f& d, const ColorRGBAf& color)
{
    // 16 pi / 17: normalises the windowed cosine lobe of a directional light.
    const float kNormalization = 2.956793f;
    const float scaled[kChannelCount] = {color.r * kNormalization, color.g * kNormalization, color.b * kNormalization};

    const float x = d.x, y = d.y, z = d.z;
    const float basis[kCoefficientCount] = {
        0.282094806f,
        -0.48860252f * y,
        0.48860252f * z,
        -0.48860252f * x,
        1.0925485f * x * y,
        -1.0925485f * y * z,
        0.9461747f * (z * z - 0.33333334f),
        -1.0925485f * x * z,
        0.54627424f * (x * x - y * y),
    };
    // Each band's cosine-lobe factor (1, 2/3, 1/4) times the coefficient's basis constant.
    static const float kWeights[kCoefficientCount] = {
        0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f,
        -0.2731371f, 0.07884789f,  -0.2731371f, 0.13656855f,
    };
    // The negative signs in basis and kWeights cancel. For white light along +z, a normal facing
    // it evaluates to (0.0796 + 0.1592 + 0.0995) * 2.956793 = 1, so the light's colour comes back
    // unscaled.
    for (int c = 0; c < kChannelCount; ++c)
        for (int k = 0; k < kCoefficientCount; ++k)
            Get(c, k) += basis[k] * kWeights[k] * scaled[c];
}

void SphericalHarmonicsL2::ToShaderVectors(Vector4f out[kShaderVectorCount]) const
{
    for (int c = 0; c < kChannelCount; ++c)
    {
        // Coefficient 6 multiplies 3z^2 - 1. Its -1 part is folded into the constant here and its
        // 3z^2 part goes into the next vector, so both lines must change together.
        out[c] = Vector4f(Get(c, 3), Get(c, 1), Get(c, 2), Get(c, 0) - Get(c, 6));
        out[3 + c] = Vector4f(Get(c, 4), Get(c, 5), 3.0f * Get(c, 6), Get(c, 7));
    }
    out[6] = Vector4f(Get(0, 8), Get(1, 8), Get(2, 8), 1.0f);
}

const char* SphericalHarmonicsL2::GetFieldName(int index)
{
    static const char* const kNames[kFloatCount] = {
        "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
        "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]",
    };
    // The returned pointer refers to static storage, so callers may keep it and must not free it.
    return index >= 0 && index < kFloatCount ? kNames[index] : "";
}
