#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
struct ShaderPassContext;
class ShaderPropertySheet;
struct Vector4f;

// Bits of the keyword set that the lightmap and shadow-mask set-up drive.
constexpr int kKeywordLightmapOn = 11;
constexpr int kKeywordDirLightmapCombined = 12;
constexpr int kKeywordDynamicLightmapOn = 13;
constexpr int kKeywordLightmapShadowMixing = 14;
constexpr int kKeywordShadowsShadowMask = 15;

// The device's built-in texture slots the set-up writes, by the built-in
// texture table.
constexpr int kBuiltinTextureLightmap = 10;
constexpr int kBuiltinTextureLightmapInd = 11;
constexpr int kBuiltinTextureShadowMask = 12;
constexpr int kBuiltinTextureDynamicLightmap = 13;
constexpr int kBuiltinTextureDynamicDirectionality = 14;

struct LightmapEntry
{
    TextureID lightmap;
    TextureID directional;
    TextureID shadowMask;
};

// The realtime GI runtime's textures of one atlas: irradiance,
// directionality and the third (RGBX) texture it keeps beside them.
struct RealtimeLightmapEntry
{
    TextureID lightmap;
    TextureID directionality;
    TextureID rgbx;
};

// The lightmaps of the loaded scenes as the lightmap settings give them.
struct LightmapSet
{
    const LightmapEntry* lightmaps;
    size_t lightmapCount;
    const RealtimeLightmapEntry* realtimeLightmaps;
    size_t realtimeLightmapCount;
    int32_t lightmapsMode[2];
    bool hasRealtimeDirectionality;
};

// 0xFFFF (none) and 0xFFFE (reserved) select no lightmap.
inline bool SelectsLightmap(uint16_t index)
{
    return index < 0xFFFE;
}

// What the shadow-mask set-up reads of a light.
struct LightShadowMaskInfo
{
    // -1 when the light has no shadow-mask channel.
    int32_t shadowMaskChannel;
    // The light's bake output includes the shadow mask.
    bool bakedShadowMask;
    int32_t lightmapModeForRendering;
};

// The built-in white texture that stands in for a missing shadow mask; set
// by whoever creates the built-in textures.
void SetBuiltinWhiteTexture(TextureID texture);
TextureID GetBuiltinWhiteTexture();

// Assigns a texture to one of the device's built-in texture slots as a 2D
// texture and marks the built-in values changed.
void SetBuiltinTexture2D(GfxDevice& device, int slot, TextureID texture);

// The lightmap keywords and textures of one renderer. An index past the end
// of its array selects an all-zero entry.
void SetupRendererLightmaps(GfxDevice& device, const LightmapSet& set, uint16_t lightmapIndex,
                            uint16_t realtimeLightmapIndex, ShaderKeywordSet& keywords);
void SetLightmapDecodeValues(ShaderPropertySheet& sheet, const Vector4f& staticDecode, const Vector4f& realtimeDecode);

void SetupShadowMaskSelector(GfxDevice& device, bool mixing, const LightShadowMaskInfo& light,
                             ShaderKeywordSet& keywords);
void SetupShadowMaskTexture(GfxDevice& device, bool useShadowMask, const LightmapSet& set, uint16_t lightmapIndex,
                            ShaderKeywordSet& keywords);
void SetupLightShadowMask(GfxDevice& device, bool mixing, const LightShadowMaskInfo& light, const LightmapSet& set,
                          uint16_t lightmapIndex, ShaderKeywordSet& keywords);

// The subshader a renderer draws with under a replacement shader. The shader
// questions go through this interface until the shader module answers them.
class ReplacementShaderQueries
{
public:
    virtual ~ReplacementShaderQueries() = default;
    virtual int32_t GetActiveSubShaderIndex(const void* shader) const = 0;
    // The value ID of a tag of the shader's active subshader; 0 when absent.
    virtual int32_t GetTagValue(const void* shader, int32_t tagName) const = 0;
    // The first subshader whose tags hold the name with the value; -1 when none.
    virtual int32_t FindSubShaderWithTag(const void* shader, int32_t tagName, int32_t tagValue) const = 0;
};

// A replacement tag's value for a renderer's shader, cached: pairs sorted by
// tag name.
struct ShaderTagValuePair
{
    int32_t tagName;
    int32_t tagValue;
};

// -1: the renderer is not drawn.
int32_t SelectReplacementSubShader(const ReplacementShaderQueries& shaders, const void* rendererShader,
                                   const void* replacementShader, int32_t tagName, const ShaderTagValuePair* cache,
                                   size_t cacheCount);
int32_t FindReplacementSubShader(const ReplacementShaderQueries& shaders, const void* rendererShader,
                                 const void* replacementShader, int32_t tagName, int32_t tagValue);

// Forwards to the device; bit 2 of the type sets the device's winding flag.
void SetDeviceWorldMatrixAndType(GfxDevice& device, const struct Matrix4x4f& matrix, int transformType);

// The current quality level's "softVegetation" flag (the high level's
// without quality settings).
bool GetQualitySoftVegetation();

// The light and lightmap property names shared by the lighting code.
namespace LightingPropertyNames
{
extern FastPropertyName lightTextureB0;
extern FastPropertyName lightTexture0;
extern FastPropertyName shadowMapTexture;
extern FastPropertyName haloFalloff;
extern FastPropertyName lightPos;
extern FastPropertyName lightDir;
extern FastPropertyName lightColor;
extern FastPropertyName lightAsQuad;
extern FastPropertyName lightmapHDR;
extern FastPropertyName dynamicLightmapHDR;
} // namespace LightingPropertyNames
