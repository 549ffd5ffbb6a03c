#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

// Dimension numbers of textures and texture properties: 0 none, 1 any, then
// the dimensions of TextureDimension.
constexpr int32_t kTexDimNone = 0;
constexpr int32_t kTexDimAny = 1;

// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "NONE" too
// for a number outside 0-6.
const char* GetTextureDimensionName(int32_t dimension);

// One texture binding of a texture property or a built-in texture slot: the
// texture, its dimension, the dimension the property declares (1 any), the
// texture's stereo usage and the name of the texture to use while none is set.
struct TexEnvData
{
    uint32_t textureID;
    int32_t dimension;
    int32_t declaredDimension;
    int32_t stereoUsage;
    int32_t defaultTexture;

    // Stores the texture. A texture (or dimension) that the declared
    // dimension does not accept is reported with the property's name and is
    // kept all the same.
    void SetTexture(TextureID texture, int32_t textureDimension, int32_t textureStereoUsage,
                    FastPropertyName propertyName);
};
static_assert(sizeof(TexEnvData) == 20);
