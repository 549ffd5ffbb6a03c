/*
 * Picks shader decode constants by lightmap format, with linear variants where the encoding needs
 * them. The second function also works an intensity into the scale.
 */
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"

#include "Runtime/Core/Math/ColorSpaceConversion.h"

namespace
{
// Single-precision constants: 2.2, 2^2.2 and 5^2.2.
constexpr float kGamma = 2.2f;
constexpr float kTwoToGamma = 4.5947938f;
constexpr float kFiveToGamma = 34.493244f;
} // namespace

Vector4f GetTextureDecodeValues(int32_t lightmapFormat, int32_t linear)
{
    switch (lightmapFormat)
    {
    case 1:
    case 7:
        return Vector4f(linear != 0 ? kTwoToGamma : 2.0f, 1.0f, 0.0f, 0.0f);
    case 2:
    case 5:
        return linear != 0 ? Vector4f(kFiveToGamma, kGamma, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    case 4:
        // With x as scale and z as offset, stored values from 0 to 1 become -1 to 1.
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureDecodeValuesWithIntensity(int32_t lightmapFormat, int32_t linear, int32_t colorSpace,
                                             float intensity)
{
    // Follows the active colour space, while the cases below choose by the texture's own linear
    // flag.
    const float scaled = colorSpace == 1 ? GammaToLinearSpace(intensity) : intensity;
    switch (lightmapFormat)
    {
    case 0:
        return Vector4f(scaled, 1.0f, 0.0f, 0.0f);
    case 1:
    case 7:
        return Vector4f(linear != 0 ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f);
    case 2:
    case 5:
        // Only the intensity is converted here, since kFiveToGamma is already a linear value.
        return linear != 0 ? Vector4f(GammaToLinearSpace(intensity) * kFiveToGamma, kGamma, 0.0f, 1.0f)
                           : Vector4f(scaled * 5.0f, 1.0f, 0.0f, 1.0f);
    // Signed data and unknown formats ignore the intensity; among plain formats only 0 is scaled.
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}
