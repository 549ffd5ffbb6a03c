#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Serialization/TransferHelpers.h"

// Second-order spherical harmonics: three colour channels of nine coefficients, channel-major,
// coefficients in the order Y00, Y1-1, Y10, Y11, Y2-2, Y2-1, Y20, Y21, Y22.
struct SphericalHarmonicsL2
{
    enum
    {
        kCoefficientCount = 9,
        kChannelCount = 3,
        kFloatCount = kCoefficientCount * kChannelCount,
        kShaderVectorCount = 7
    };

    float sh[kFloatCount] = {};

    float& Get(int channel, int coefficient) { return sh[channel * kCoefficientCount + coefficient]; }
    float Get(int channel, int coefficient) const { return sh[channel * kCoefficientCount + coefficient]; }

    bool operator==(const SphericalHarmonicsL2& o) const;
    bool operator!=(const SphericalHarmonicsL2& o) const { return !(*this == o); }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddScaled(const SphericalHarmonicsL2& other, float weight);
    void AddConstant(const ColorRGBAf& color);
    // Adds a directional light of the given colour shining from direction (a unit vector).
    void AddDirectional(const Vector3f& direction, const ColorRGBAf& color);
    // The seven shader constants: A for r, g, b, then B for r, g, b, then C.
    void ToShaderVectors(Vector4f out[kShaderVectorCount]) const;

    // "sh[ 0]" .. "sh[26]": two-character index, a space before single digits.
    static const char* GetFieldName(int index);

    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < kFloatCount; ++i)
            transfer.Transfer(sh[i], GetFieldName(i));
    }
};
