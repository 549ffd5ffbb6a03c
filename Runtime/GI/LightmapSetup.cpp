/*
 * Turns a renderer's lightmap indices and a light's shadow-mask data into device state: keyword
 * bits, built-in texture slots and the occlusion selector vector. Textures go through
 * SetBuiltinTexture2D, which edits the device's slot in place, while keywords are collected in the
 * caller's ShaderKeywordSet. The white texture is state shared by later calls, so it has to be set
 * before the shadow-mask texture is bound. The rest picks the subshader used under a replacement
 * shader and defines the shared lighting property names.
 */
#include "Runtime/GI/LightmapSetup.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/TexEnvData.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
constinit TextureID s_WhiteTexture;

// Built-in names carry the identifier of their table and index.
constexpr int32_t kBuiltinTextureNameBase = int32_t(0xC0000000u);

// Writes the bit both ways, so a keyword set reused for another renderer carries no stale state.
// Index 15 is bit 15 of word 0; index 70 would be bit 6 of word 1.
void SetKeyword(ShaderKeywordSet& keywords, int index, bool enabled)
{
    // The one is widened before the shift; an int could not be shifted to bits 32-63.
    uint64_t bit = uint64_t(1) << (index % 64);
    if (enabled)
        keywords.words[index / 64] |= bit;
    else
        keywords.words[index / 64] &= ~bit;
}

int OcclusionMaskSelectorIndex()
{
    // The lookup by name runs once, on the first call, and the index is reused from then on. It is
    // -1 if the lookup leaves found untouched.
    static const int index = []
    {
        int found = -1;
        FindVectorParam("corva_OcclusionMaskSelector", found);
        return found;
    }();
    return index;
}

const LightmapEntry& LightmapAt(const LightmapSet& set, uint16_t index)
{
    // Static, because the function returns a reference that has to outlive the call. The other
    // branch refers to the caller's array and lives as long as that does.
    static constexpr LightmapEntry kNone{};
    return index < set.lightmapCount ? set.lightmaps[index] : kNone;
}

const RealtimeLightmapEntry& RealtimeLightmapAt(const LightmapSet& set, uint16_t index)
{
    static constexpr RealtimeLightmapEntry kNone{};
    return index < set.realtimeLightmapCount ? set.realtimeLightmaps[index] : kNone;
}
} // namespace

namespace LightingPropertyNames
{
// These definitions must stay above s_Registered: dynamic initialisation within one source file
// runs in order of definition, and the names have to be constructed before Init is called on them.
FastPropertyName lightTextureB0;
FastPropertyName lightTexture0;
FastPropertyName shadowMapTexture;
FastPropertyName haloFalloff;
FastPropertyName lightPos;
FastPropertyName lightDir;
FastPropertyName lightColor;
FastPropertyName lightAsQuad;
FastPropertyName lightmapHDR;
FastPropertyName dynamicLightmapHDR;

namespace
{
// Queued until the name registry starts.
const bool s_Registered = []
{
    lightTextureB0.Init("_LightTextureB0");
    lightTexture0.Init("_LightTexture0");
    shadowMapTexture.Init("_ShadowMapTexture");
    haloFalloff.Init("_HaloFalloff");
    lightPos.Init("_LightPos");
    lightDir.Init("_LightDir");
    lightColor.Init("_LightColor");
    lightAsQuad.Init("_LightAsQuad");
    lightmapHDR.Init("corva_Lightmap_HDR");
    dynamicLightmapHDR.Init("corva_DynamicLightmap_HDR");
    return true;
}();
} // namespace
} // namespace LightingPropertyNames

// Read on each SetupShadowMaskTexture call; a change does not touch slots that are already bound.
void SetBuiltinWhiteTexture(TextureID texture)
{
    s_WhiteTexture = texture;
}

TextureID GetBuiltinWhiteTexture()
{
    return s_WhiteTexture;
}

void SetBuiltinTexture2D(GfxDevice& device, int slot, TextureID texture)
{
    // The slot is opaque storage for a TexEnvData. It is copied out, changed and copied back with
    // memcpy, which avoids accessing it through an unrelated type; the sizes must therefore match
    // exactly.
    static_assert(sizeof(BuiltinTextureSlot) == sizeof(TexEnvData));
    BuiltinTextureSlot& stored = device.GetBuiltinTextureSlot(slot);
    TexEnvData data;
    std::memcpy(&data, &stored, sizeof(data));
    // The slot's name identifier is the base plus the slot number, so slot 10 gets 0xC000000A.
    data.SetTexture(texture, kTexDim2D, 0, FastPropertyName{kBuiltinTextureNameBase + slot});
    std::memcpy(&stored, &data, sizeof(data));
    device.SetBuiltinParamsChanged();
}

// The three keywords are set or cleared on each call, but texture slots are written only for a
// selected lightmap. With index 0xFFFF the slot keeps its earlier texture and the cleared keyword
// is what tells the shader not to use it.
void SetupRendererLightmaps(GfxDevice& device, const LightmapSet& set, uint16_t lightmapIndex,
                            uint16_t realtimeLightmapIndex, ShaderKeywordSet& keywords)
{
    bool hasStatic = SelectsLightmap(lightmapIndex);
    bool hasRealtime = SelectsLightmap(realtimeLightmapIndex);
    // One keyword serves both kinds of lightmap, so either index is enough; the two mode values
    // must agree as well.
    SetKeyword(keywords, kKeywordDirLightmapCombined,
               (hasStatic || hasRealtime) && set.lightmapsMode[1] == 1 && set.lightmapsMode[0] != 2);

    SetKeyword(keywords, kKeywordLightmapOn, hasStatic);
    if (hasStatic)
    {
        // The keyword depends on the index alone. With two lightmaps, index 5 still turns it on
        // and binds the zero IDs of the empty entry.
        const LightmapEntry& entry = LightmapAt(set, lightmapIndex);
        SetBuiltinTexture2D(device, kBuiltinTextureLightmap, entry.lightmap);
        SetBuiltinTexture2D(device, kBuiltinTextureLightmapInd, entry.directional);
    }

    SetKeyword(keywords, kKeywordDynamicLightmapOn, hasRealtime);
    if (hasRealtime)
    {
        const RealtimeLightmapEntry& entry = RealtimeLightmapAt(set, realtimeLightmapIndex);
        SetBuiltinTexture2D(device, kBuiltinTextureDynamicLightmap, entry.lightmap);
        if (set.hasRealtimeDirectionality)
            SetBuiltinTexture2D(device, kBuiltinTextureDynamicDirectionality, entry.directionality);
    }
}

void SetLightmapDecodeValues(ShaderPropertySheet& sheet, const Vector4f& staticDecode, const Vector4f& realtimeDecode)
{
    sheet.SetVector(LightingPropertyNames::lightmapHDR, staticDecode);
    sheet.SetVector(LightingPropertyNames::dynamicLightmapHDR, realtimeDecode);
}

void SetupShadowMaskSelector(GfxDevice& device, bool mixing, const LightShadowMaskInfo& light,
                             ShaderKeywordSet& keywords)
{
    int selector = OcclusionMaskSelectorIndex();
    // Channel 2 gives (0, 0, 1, 0). The range check also keeps the subscript within the vector's
    // four components.
    if (light.shadowMaskChannel >= 0 && light.shadowMaskChannel < 4)
    {
        Vector4f unit(0, 0, 0, 0);
        unit[light.shadowMaskChannel] = 1;
        device.SetBuiltinVector(selector, unit);
    }
    if (light.bakedShadowMask)
    {
        SetKeyword(keywords, kKeywordShadowsShadowMask, true);
        SetKeyword(keywords, kKeywordLightmapShadowMixing, mixing);
        return;
    }
    // Without a baked mask the first channel is selected, replacing any unit vector written above,
    // and mixing follows the light's own mode instead of the parameter.
    device.SetBuiltinVector(selector, Vector4f(1, 0, 0, 0));
    SetKeyword(keywords, kKeywordShadowsShadowMask, false);
    SetKeyword(keywords, kKeywordLightmapShadowMixing, light.lightmapModeForRendering != 0);
}

void SetupShadowMaskTexture(GfxDevice& device, bool useShadowMask, const LightmapSet& set, uint16_t lightmapIndex,
                            ShaderKeywordSet& keywords)
{
    SetKeyword(keywords, kKeywordShadowsShadowMask, useShadowMask);
    // White remains in three cases: no mask wanted, no lightmap selected, or an entry whose mask
    // ID is 0, which includes an index past the end. The slot is written regardless, so an earlier
    // renderer's mask cannot linger.
    TextureID texture = s_WhiteTexture;
    if (useShadowMask && SelectsLightmap(lightmapIndex))
    {
        TextureID mask = LightmapAt(set, lightmapIndex).shadowMask;
        if (mask.m_ID != 0)
            texture = mask;
    }
    SetBuiltinTexture2D(device, kBuiltinTextureShadowMask, texture);
}

void SetupLightShadowMask(GfxDevice& device, bool mixing, const LightShadowMaskInfo& light, const LightmapSet& set,
                          uint16_t lightmapIndex, ShaderKeywordSet& keywords)
{
    // Both calls write the shadow-mask keyword, and both derive it from bakedShadowMask, so the
    // second does not undo the first.
    SetupShadowMaskSelector(device, mixing, light, keywords);
    SetupShadowMaskTexture(device, light.bakedShadowMask, set, lightmapIndex, keywords);
}

int32_t FindReplacementSubShader(const ReplacementShaderQueries& shaders, const void* rendererShader,
                                 const void* replacementShader, int32_t tagName, int32_t tagValue)
{
    if (replacementShader == nullptr)
        return shaders.GetActiveSubShaderIndex(rendererShader);
    // Without a tag there is nothing to match, so the replacement shader's first subshader is
    // used.
    if (tagName <= 0)
        return 0;
    // A value of 0 or less means not known yet, and the renderer's own shader is asked. If it
    // lacks the tag too, the renderer is skipped with -1.
    if (tagValue <= 0)
        tagValue = shaders.GetTagValue(rendererShader, tagName);
    if (tagValue <= 0)
        return -1;
    return shaders.FindSubShaderWithTag(replacementShader, tagName, tagValue);
}

int32_t SelectReplacementSubShader(const ReplacementShaderQueries& shaders, const void* rendererShader,
                                   const void* replacementShader, int32_t tagName, const ShaderTagValuePair* cache,
                                   size_t cacheCount)
{
    if (replacementShader == nullptr)
        return shaders.GetActiveSubShaderIndex(rendererShader);
    const ShaderTagValuePair* end = cache + cacheCount;
    // The binary search relies on the pairs being in ascending tag order. With (3, 7) and (9, 2),
    // tag 9 yields 2; tag 5 lands on the pair for 9, fails the equality test and passes 0, which
    // makes FindReplacementSubShader query the shader.
    const ShaderTagValuePair* found = std::lower_bound(
        cache, end, tagName, [](const ShaderTagValuePair& pair, int32_t name) { return pair.tagName < name; });
    int32_t tagValue = found != end && found->tagName == tagName ? found->tagValue : 0;
    return FindReplacementSubShader(shaders, rendererShader, replacementShader, tagName, tagValue);
}

void SetDeviceWorldMatrixAndType(GfxDevice& device, const Matrix4x4f& matrix, int transformType)
{
    device.SetWorldMatrixAndType(matrix, transformType);
}

bool GetQualitySoftVegetation()
{
    return GetCurrentQualitySetting().softVegetation;
}
