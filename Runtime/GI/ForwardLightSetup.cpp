/*
 * Packs the lights of one object into a compact block and turns such blocks into shader constants,
 * keywords and light textures. BuildForwardLightBlock divides a light list into a main light,
 * pixel lights, up to four vertex lights and spherical harmonics, and FillOcclusion then adds
 * probe light and an occlusion factor per light. The set-up functions read a finished block or a
 * single light and write the device's built-in parameters, closing with SetBuiltinParamsChanged.
 * Blocks sit in the caller's byte buffer and are named by offset, so a pointer into one holds only
 * until the buffer next grows.
 */
#include "Runtime/GI/ForwardLightSetup.h"

#include "Runtime/Camera/GUIPixelGrid.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Four because the base pass packs one light into each component of the position and attenuation
// vectors.
constexpr int kMaxVertexLights = 4;
// Must not exceed the eight entries of the slot arrays below.
constexpr int kMaxVertexLitLights = 8;

// Built-in vector and matrix slots, looked up by name once.
struct LightParamSlots
{
    int lightColor[8];
    int lightPosition[8];
    int spotDirection[8];
    int lightAtten[8];
    int vertexLightParams;
    int worldSpaceLightPos0;
    int lightColor0;
    int lightPosX;
    int lightPosY;
    int lightPosZ;
    int lightAtten4;
    int worldToLight;

    LightParamSlots()
    {
        char name[64];
        for (int i = 0; i < 8; ++i)
        {
            std::snprintf(name, sizeof(name), "corva_LightColor%d", i);
            FindVectorParam(name, lightColor[i]);
            std::snprintf(name, sizeof(name), "corva_LightPosition%d", i);
            FindVectorParam(name, lightPosition[i]);
            std::snprintf(name, sizeof(name), "corva_SpotDirection%d", i);
            FindVectorParam(name, spotDirection[i]);
            std::snprintf(name, sizeof(name), "corva_LightAtten%d", i);
            FindVectorParam(name, lightAtten[i]);
        }
        FindVectorParam("corva_VertexLightParams", vertexLightParams);
        FindVectorParam("_WorldSpaceLightPos0", worldSpaceLightPos0);
        FindVectorParam("_LightColor0", lightColor0);
        FindVectorParam("corva_4LightPosX0", lightPosX);
        FindVectorParam("corva_4LightPosY0", lightPosY);
        FindVectorParam("corva_4LightPosZ0", lightPosZ);
        FindVectorParam("corva_4LightAtten0", lightAtten4);
        FindMatrixParam("corva_WorldToLight", worldToLight);
    }
};

const LightParamSlots& GetSlots()
{
    // Built on the first call, not at program start, so no parameter is looked up during static
    // initialization.
    static const LightParamSlots slots;
    return slots;
}

TexturePropertyNames GetLightTextureNames()
{
    return TexturePropertyNames(LightingPropertyNames::lightTexture0);
}

inline Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

inline Vector4f Scaled(const ColorRGBAf& c, float s)
{
    return Vector4f(c.r * s, c.g * s, c.b * s, c.a * s);
}

Vector3f LightForward(const SharedLightData& light)
{
    return Normalize(light.localToWorld.GetAxisZ());
}

// Folds a light into the harmonics as a directional light seen from the object's probe anchor. The
// weight scales red, green and blue only; BuildForwardLightBlock passes 1 for a whole light and 1
// - fade for the part a cross-faded pixel light gives up.
void AddLightToSH(SphericalHarmonicsL2& sh, const ActiveLight& light, const ForwardLightObject& object, float weight)
{
    const SharedLightData& data = *light.lightData;
    const ColorRGBAf& color = data.finalColor;
    if (light.type == kLightDirectional)
    {
        // The harmonics take the direction towards the light, hence the negated forward axis.
        sh.AddDirectional(-LightForward(data),
                          ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a));
        return;
    }
    const Vector3f toLight = light.worldPosition - object.probeAnchor;
    const float d2 = SqrMagnitude(toLight);
    const float e2 = SqrMagnitude(object.bounds.m_Extent);
    const float range2 = light.range * light.range;
    // The squared distance never counts as less than the squared extent, so a light inside a large
    // object does not flare up. With range 10, squared distance 25 and squared extent 4 this is 1
    // / (1 + 0.25 * 25), about 0.14.
    float attenuation = 1.0f / (1.0f + 25.0f / range2 * std::max(d2, e2));
    // A light smaller than the object is dimmed further: squared range 4 against squared extent 16
    // leaves a quarter.
    if (range2 < e2)
        attenuation *= range2 / e2;
    // A light exactly on the anchor has no direction; a fixed axis avoids dividing by zero.
    const Vector3f direction = d2 > 0.0f ? toLight / std::sqrt(d2) : Vector3f(0, 0, 1);
    const float s = weight * attenuation;
    sh.AddDirectional(direction, ColorRGBAf(color.r * s, color.g * s, color.b * s, color.a));
}

// The fade of the light at list position p against its neighbours.
bool ComputeCrossFade(const LightListEntry* list, int32_t count, int32_t p, float& fade)
{
    // Both neighbours are needed, so the first and last entries never fade. On false the fade
    // keeps the caller's value, which is why callers preset it to 1.
    if (p <= 0 || p >= count - 1)
        return false;
    const float diff = list[p - 1].importance - list[p + 1].importance;
    // A gap of 1000 or more, one step of LightImportanceBias, means no fade; the negated test also
    // turns away NaN.
    if (!(diff < 1000.0f))
        return false;
    // Importances 10, 6 and 2 give 4 / 8.001, about 0.5. The small addend keeps equal neighbours
    // from dividing by zero.
    fade = std::clamp((list[p].importance - list[p + 1].importance) / (diff + 0.001f), 0.0f, 1.0f);
    return true;
}

float LightOcclusion(const ActiveLight& light, const ForwardLightObject& object, bool probesSampled,
                     const Vector4f& probeOcclusion, float shadowFade)
{
    // The index picks one of four vector components, so values outside 0 to 3 mean unoccluded and
    // must not reach the indexing below.
    if (!probesSampled || light.probeOcclusionIndex < 0 || light.probeOcclusionIndex > 3)
        return 1.0f;
    // Volume-lit objects use their own occlusion as it is, without the shadow fade.
    if (object.proxyVolumeLit)
        return object.hasVolumeOcclusion ? (&object.volumeOcclusion.x)[light.probeOcclusionIndex] : 1.0f;
    const float value = (&probeOcclusion.x)[light.probeOcclusionIndex];
    // The fade lifts occlusion towards 1: 0.3 with a fade of 0.5 gives 0.8, and 0.7 stops at 1.
    return std::clamp(value + shadowFade, 0.0f, 1.0f);
}

// Reserves the block and fills its header; the arrays follow.
ForwardLightBlock* AppendBlock(dynamic_array<uint8_t>& buffer, int32_t lightCount, size_t& offset)
{
    // Rounds up to a multiple of 8 so that the block's pointers are aligned: a buffer of 13 bytes
    // puts the block at 16. The new bytes are uninitialized, so the counts must be set below
    // before GetLightCount is used.
    offset = (buffer.size() + 7) & ~size_t(7);
    buffer.resize_uninitialized(offset + ForwardLightBlock::GetSize(lightCount));
    ForwardLightBlock* block = reinterpret_cast<ForwardLightBlock*>(buffer.data() + offset);
    // Field by field: the compiler stores these inline, where a memset of
    // the header became a string store whose start-up cost was paid per object.
    block->sh = SphericalHarmonicsL2();
    block->mainLight = nullptr;
    block->mainLightOcclusion = 1.0f;
    block->pixelLightCount = 0;
    block->vertexLightCount = 0;
    block->lastPixelLightFade = 1.0f;
    block->lastVertexLightFade = 1.0f;
    return block;
}

const ActiveLight** MutableLights(ForwardLightBlock* block)
{
    return reinterpret_cast<const ActiveLight**>(reinterpret_cast<uint8_t*>(block) + sizeof(ForwardLightBlock));
}

float* MutableOcclusion(ForwardLightBlock* block)
{
    // The floats start right behind the last light pointer, so their place depends on the light
    // counts. Set the final counts before calling this, or the factors land elsewhere.
    return reinterpret_cast<float*>(MutableLights(block) + block->GetLightCount());
}

// Needs the block's main light, counts and light pointers in their final state. It also adds the
// interpolated probe to the block's harmonics, so it must run exactly once per block.
void FillOcclusion(ForwardLightBlock* block, const ForwardLightObject& object, const ForwardLightBlockInputs& inputs,
                   float shadowFade)
{
    float* occlusion = MutableOcclusion(block);
    const int32_t n = block->GetLightCount();
    const bool wantProbes =
        (inputs.flags & kForwardUseLightProbes) != 0 && (object.lightProbeUsage == 1 || object.lightProbeUsage == 2);
    bool sampled = false;
    Vector4f probeOcclusion(1, 1, 1, 1);
    if (wantProbes && !object.proxyVolumeLit && inputs.probes != nullptr)
    {
        int32_t tetrahedron = object.probeTetIndex;
        Vector4f weights = object.probeWeights;
        // A probe sample that came with the object saves the tetrahedron search.
        if (!object.hasProbeSample)
        {
            int32_t hint = 0;
            float hullDistance = 0.0f;
            tetrahedron = FindTetrahedron(*inputs.probes, object.probeAnchor, hint, weights, hullDistance);
        }
        SphericalHarmonicsL2 probeSH;
        InterpolateLightProbe(*inputs.probes, tetrahedron, weights, probeSH, probeOcclusion);
        block->sh.Add(probeSH);
        sampled = true;
    }
    // Volume-lit objects count as sampled although no probe was interpolated here, so that
    // LightOcclusion goes on to their volume occlusion.
    sampled = sampled || (wantProbes && object.proxyVolumeLit);
    if (block->mainLight != nullptr)
        block->mainLightOcclusion = LightOcclusion(*block->mainLight, object, sampled, probeOcclusion, shadowFade);
    const ActiveLight* const* lights = block->GetLights();
    for (int32_t i = 0; i < n; ++i)
        occlusion[i] = LightOcclusion(*lights[i], object, sampled, probeOcclusion, shadowFade);
    // A block without lights still holds one factor, for which GetSize reserves room.
    if (n == 0)
        occlusion[0] = 1.0f;
}
} // namespace

size_t ForwardLightBlock::GetSize(int32_t lightCount)
{
    // On a 64-bit platform three lights need 3 * 8 + 3 * 4 = 36 bytes behind the header; the total
    // is then rounded up to a multiple of 8.
    const size_t bytes = sizeof(ForwardLightBlock) + size_t(lightCount) * sizeof(const ActiveLight*) +
                         size_t(std::max(lightCount, 1)) * sizeof(float);
    return (bytes + 7) & ~size_t(7);
}

TextureDescription GetTextureDescription(const Texture* texture, bool useStoredIdentifier)
{
    TextureDescription d;
    if (texture == nullptr)
    {
        d.hdrDecode = GetTextureDecodeValues(0, 0);
        return d;
    }
    // The flag switches the identifier and the width and height together; the texel size comes
    // from the same call either way.
    d.textureID = useStoredIdentifier ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    d.dimension = texture->GetDimension();
    d.stereoUsage = texture->GetStereoUsage();
    const Vector2f texel = texture->GetTexelSize();
    d.texelSizeX = texel.x;
    d.texelSizeY = texel.y;
    d.width = float(useStoredIdentifier ? texture->GetDataWidth() : texture->GetGPUWidth());
    d.height = float(useStoredIdentifier ? texture->GetDataHeight() : texture->GetGPUHeight());
    // Is 1 only when the active colour space is 1 and the texture's stored one is 0.
    const int32_t linear = GetActiveColorSpace() == 1 ? (texture->GetStoredColorSpace() == 0 ? 1 : 0) : 0;
    d.hdrDecode = GetTextureDecodeValues(texture->GetLightmapFormat(), linear);
    return d;
}

// Appends one block to the buffer and returns its offset rather than a pointer, since later
// appends may move the storage. List order matters: earlier entries claim the pixel and vertex
// slots first, and the cross-fades compare neighbouring entries.
size_t BuildForwardLightBlock(dynamic_array<uint8_t>& buffer, const LightListEntry* lights, int32_t count,
                              const ActiveLights& activeLights, const ForwardLightObject& object,
                              bool listHasOffscreenLights, const ForwardLightBlockInputs& inputs, float shadowFade)
{
    const uint8_t flags = inputs.flags;
    const bool vertexLit = (flags & kForwardVertexLitOnly) != 0;

    // Offscreen lights only cast shadows: the forward passes do not light with them.
    dynamic_array<LightListEntry> filtered(kMemTempAlloc);
    if (!vertexLit && listHasOffscreenLights)
    {
        filtered.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            if (!activeLights[size_t(lights[i].lightIndex)].offscreen)
                filtered.push_back(lights[i]);
        // The list now points into the temporary array, which therefore has to live until the
        // function returns. Positions used for fading below refer to this shorter list.
        lights = filtered.data();
        count = int32_t(filtered.size());
    }

    size_t offset = 0;
    if (vertexLit)
    {
        // Takes the first eight entries as they come, with no main light and no pixel lights. The
        // size is exact, so nothing is given back.
        const int32_t n = std::min(count, kMaxVertexLitLights);
        ForwardLightBlock* block = AppendBlock(buffer, n, offset);
        block->vertexLightCount = n;
        const ActiveLight** out = MutableLights(block);
        for (int32_t i = 0; i < n; ++i)
            out[i] = &activeLights[size_t(lights[i].lightIndex)];
        FillOcclusion(block, object, inputs, shadowFade);
        return offset;
    }

    // Pixel lights go straight into the block, vertex lights wait beside it.
    ForwardLightBlock* block = AppendBlock(buffer, count + 1, offset);
    const ActiveLight** pixel = MutableLights(block);
    const ActiveLight* vertex[kMaxVertexLights];
    int32_t pixelCount = 0;
    int32_t vertexCount = 0;

    const ActiveLight* main = nullptr;
    if (activeLights.hasMainLight && !activeLights.empty())
    {
        const ActiveLight& candidate = activeLights[0];
        // The camera's main light serves this object only if its mask includes the object's layer
        // and it has no cookie. The layer wraps at 32, so 33 tests bit 1.
        if ((candidate.cullingMask & (1u << (object.layer & 31))) != 0 && !candidate.hasCookie)
            main = &candidate;
    }
    const bool mainTakenFromCamera = main != nullptr;
    // Must come before the loop, which adds lights to these harmonics. With light probes they
    // start at zero and FillOcclusion adds the probe later.
    if ((flags & kForwardUseLightProbes) != 0)
        block->sh.SetZero();
    else if (inputs.ambientSH != nullptr)
        block->sh = *inputs.ambientSH;

    int32_t lastAutoPixel = -1;
    if ((flags & kForwardMainDirectionalOnly) == 0)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t index = lights[i].lightIndex;
            // The main light is already taken; without this skip it would light the object a
            // second time.
            if (index == 0 && mainTakenFromCamera)
                continue;
            const ActiveLight& light = activeLights[size_t(index)];
            // Failing a camera main light, the first directional light that is neither unimportant
            // nor cookied takes the place and uses up no pixel slot.
            if (main == nullptr && light.type == kLightDirectional && light.renderMode != kLightRenderNotImportant &&
                !light.hasCookie)
            {
                main = &light;
                continue;
            }
            // Lights marked important ignore the pixel limit. With a limit of 2, a third automatic
            // light goes to vertex or harmonics, while a third important one still becomes a pixel
            // light.
            const bool vertexOrSH = light.renderMode == kLightRenderNotImportant ||
                                    (light.renderMode == kLightRenderAuto && pixelCount >= inputs.pixelLightCount) ||
                                    (flags & kForwardNoAdditivePass) != 0;
            if (!vertexOrSH)
            {
                pixel[pixelCount++] = &light;
                // Remembers the list position of the light that fills the last pixel slot, the
                // only one that may fade into the next group. An important light there stays at
                // full strength.
                if (pixelCount == inputs.pixelLightCount && light.renderMode != kLightRenderImportant)
                    lastAutoPixel = i;
                continue;
            }
            // Lightmapped objects get no vertex or harmonics lights from the list.
            if ((flags & kForwardLightmapped) != 0)
                continue;
            // Directional lights have no position for the vertex arrays, and local lights after
            // the fourth no longer fit; both go to the harmonics.
            if (light.type == kLightDirectional || vertexCount == kMaxVertexLights)
                AddLightToSH(block->sh, light, object, 1.0f);
            else
                vertex[vertexCount++] = &light;
        }

        float pixelFade = 1.0f;
        bool inserted = false;
        bool insertionFoundFull = false;
        // Taken before the insertion below, so the additional vertex entry does not shift it.
        const int32_t vertexPosition = pixelCount + vertexCount - 1;
        // The fade is computed before the lightmap test on purpose of order: a lightmapped block
        // still records pixelFade, but hands no remainder to another group.
        if (lastAutoPixel >= 0 && ComputeCrossFade(lights, count, lastAutoPixel, pixelFade) &&
            (flags & kForwardLightmapped) == 0)
        {
            const ActiveLight& last = activeLights[size_t(lights[lastAutoPixel].lightIndex)];
            if (last.type == kLightDirectional)
                AddLightToSH(block->sh, last, object, 1.0f - pixelFade);
            else
            {
                insertionFoundFull = vertexCount == kMaxVertexLights;
                const int32_t keep = std::min(vertexCount, kMaxVertexLights - 1);
                // Makes room at the front and keeps at most three older lights, so the array never
                // grows past four. The inserted light is now in both groups: at a fade of 0.75 the
                // block carries 0.75, and SetupForwardBaseLights gives vertex slot 0 the other
                // 0.25.
                std::memmove(vertex + 1, vertex, size_t(keep) * sizeof(vertex[0]));
                vertex[0] = &last;
                vertexCount = keep + 1;
                inserted = true;
            }
        }
        block->lastPixelLightFade = pixelFade;
        if (vertexCount > 0)
        {
            float vertexFade = 1.0f;
            // When the insertion pushed out the fourth light, the last vertex light stands one
            // position earlier.
            const int32_t q = vertexPosition - (inserted && insertionFoundFull ? 1 : 0);
            if (ComputeCrossFade(lights, count, q, vertexFade))
                block->lastVertexLightFade = vertexFade;
        }
    }

    block->mainLight = main;
    block->pixelLightCount = pixelCount;
    block->vertexLightCount = vertexCount;
    // Vertex lights follow the pixel lights directly; readers find them by skipping
    // pixelLightCount entries, in the occlusion array too.
    std::copy(vertex, vertex + vertexCount, pixel + pixelCount);
    // The block was reserved for the whole list; give back what it did not use.
    const size_t used = ForwardLightBlock::GetSize(pixelCount + vertexCount);
    FillOcclusion(block, object, inputs, shadowFade);
    buffer.resize_uninitialized(offset + used);
    return offset;
}

void SetLightKeywords(const SharedLightData& light, ShaderKeywordSet& keywords)
{
    // Relies on the light keywords being numbered without gaps from spot to point cookie. Clearing
    // them all first keeps the previous light's keyword from staying on.
    for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
        keywords.Set(k, false);
    switch (light.type)
    {
    case kLightSpot:
        keywords.Enable(kKeywordSpot);
        break;
    case kLightDirectional:
        keywords.Enable(light.hasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightPoint:
        keywords.Enable(light.hasCookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    default:
        break;
    }
}

// Builds the matrix that takes world positions into the light's texture space. On false the output
// is not a usable matrix and callers leave the device's matrix alone.
bool ComputeWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    const float range = light.GetEffectiveRange();
    Matrix4x4f scale;
    switch (light.type)
    {
    case kLightSpot:
    {
        Matrix4x4f projection;
        projection.SetIdentity();
        // Makes w equal to z * 2 / cotangent, so dividing by w gives cone coordinates around 0.
        // With cotangent 1 and range 10, the local point (10, 0, 10) scales to (1, 0, 1), w is 2
        // and x / w is 0.5, the edge.
        projection.Get(3, 2) = 2.0f / light.spotCotangent;
        projection.Get(3, 3) = 0.0f;
        scale.SetScale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range));
        out = projection;
        out.Multiply(scale).Multiply(light.worldToLocal);
        return true;
    }
    case kLightPoint:
        out.SetScale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range));
        out.Multiply(light.worldToLocal);
        return true;
    case kLightDirectional:
        if (!light.hasCookie)
            return false;
        // Centres the cookie on the light: at size 10, local x from -5 to 5 maps to 0 to 1. Depth
        // is flattened to 0.
        out.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        scale.SetScale(Vector3f(1.0f / light.cookieSize, 1.0f / light.cookieSize, 0.0f));
        out.Multiply(scale).Multiply(light.worldToLocal);
        return true;
    default:
        return false;
    }
}

void SetLightColorAndTexture(const ActiveLight& light, const ForwardLightTarget& target,
                             const Texture* defaultSpotCookie, const Texture* pointAttenuation, float fade)
{
    const SharedLightData& data = *light.lightData;
    if (target.device != nullptr)
        target.device->SetBuiltinVector(GetSlots().lightColor0, Scaled(data.deviceLight.color, fade));
    // The colour goes to the device, the texture to the property sheet; either target may be
    // absent.
    if (target.properties == nullptr)
        return;
    const TexturePropertyNames names = GetLightTextureNames();
    // A cookie without a texture identifier counts as none, so spot and point lights fall back to
    // their default textures. A directional light then sets no texture.
    const bool cookie = light.hasCookie && light.cookieDescription.textureID.m_ID != 0;
    auto setCookie = [&]
    {
        const TextureDescription& d = light.cookieDescription;
        target.properties->SetTextureWithId(names, d.textureID, d.dimension, d.stereoUsage);
    };
    switch (light.type)
    {
    case kLightSpot:
        if (cookie)
            setCookie();
        else
            target.properties->SetTexture(names, defaultSpotCookie);
        break;
    case kLightDirectional:
        if (cookie)
            setCookie();
        break;
    case kLightPoint:
        if (cookie)
            setCookie();
        else
            target.properties->SetTexture(names, pointAttenuation);
        break;
    default:
        break;
    }
}

namespace
{
void SetLightPositionAndMatrix(const ActiveLight& light, GfxDevice& device)
{
    const LightParamSlots& slots = GetSlots();
    const SharedLightData& data = *light.lightData;
    if (light.type == kLightDirectional)
    {
        const Vector3f f = LightForward(data);
        // w tells the two kinds apart: 0 marks a direction towards the light, 1 a position.
        device.SetBuiltinVector(slots.worldSpaceLightPos0, Vector4f(-f.x, -f.y, -f.z, 0.0f));
    }
    else
    {
        const Vector3f& p = light.worldPosition;
        device.SetBuiltinVector(slots.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
    }
    Matrix4x4f worldToLight;
    if (ComputeWorldToLightMatrix(data, worldToLight))
        device.SetBuiltinMatrix(slots.worldToLight, worldToLight);
}
} // namespace

// Needs a device, unlike SetLightColorAndTexture, which accepts a null one.
void SetupForwardBaseLights(const ForwardLightBlock& block, ShaderKeywordSet& keywords,
                            const ForwardLightTarget& target, const Texture* defaultSpotCookie,
                            const Texture* pointAttenuation)
{
    GfxDevice& device = *target.device;
    const LightParamSlots& slots = GetSlots();
    const int32_t n = std::min(block.vertexLightCount, kMaxVertexLights);
    const ActiveLight* const* vertex = block.GetVertexLights();
    const float* occlusion = block.GetOcclusion() + block.pixelLightCount;
    float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, z[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
    for (int32_t i = 0; i < kMaxVertexLights; ++i)
    {
        if (i >= n)
        {
            // Unused slots are blacked out only when the vertex light keyword will be on; with no
            // vertex lights nothing is written to them.
            if (n > 0)
                device.SetBuiltinVector(slots.lightColor[i], Vector4f(0, 0, 0, 0));
            continue;
        }
        const ActiveLight& light = *vertex[i];
        x[i] = light.worldPosition.x;
        y[i] = light.worldPosition.y;
        z[i] = light.worldPosition.z;
        // Range 5 gives 1 and range 10 gives 0.25, the same falloff factor as in AddLightToSH.
        atten[i] = 25.0f / (light.range * light.range);
        // A single vertex light can take both factors: a pixel fade of 0.75 and a vertex fade of
        // 0.5 leave 0.25 * 0.5 = 0.125.
        float fade = 1.0f;
        if (i == 0 && block.lastPixelLightFade != 1.0f)
            fade *= 1.0f - block.lastPixelLightFade;
        if (i == n - 1)
            fade *= block.lastVertexLightFade;
        device.SetBuiltinVector(slots.lightColor[i], Scaled(light.lightData->deviceLight.color, occlusion[i] * fade));
    }
    if (n > 0)
    {
        device.SetBuiltinVector(slots.lightPosX, Vector4f(x[0], x[1], x[2], x[3]));
        device.SetBuiltinVector(slots.lightPosY, Vector4f(y[0], y[1], y[2], y[3]));
        device.SetBuiltinVector(slots.lightPosZ, Vector4f(z[0], z[1], z[2], z[3]));
        device.SetBuiltinVector(slots.lightAtten4, Vector4f(atten[0], atten[1], atten[2], atten[3]));
    }
    keywords.Set(kKeywordVertexLightOn, n > 0);

    if (block.mainLight != nullptr)
    {
        const ActiveLight& main = *block.mainLight;
        const Vector3f f = LightForward(*main.lightData);
        device.SetBuiltinVector(slots.worldSpaceLightPos0, Vector4f(-f.x, -f.y, -f.z, 0.0f));
        Matrix4x4f worldToLight;
        if (ComputeWorldToLightMatrix(*main.lightData, worldToLight))
            device.SetBuiltinMatrix(slots.worldToLight, worldToLight);
        SetLightKeywords(*main.lightData, keywords);
        SetLightColorAndTexture(main, target, defaultSpotCookie, pointAttenuation, block.mainLightOcclusion);
    }
    else
    {
        // Without a main light the colour and position are zeroed, or the previous object's light
        // would remain in effect.
        device.SetBuiltinVector(slots.worldSpaceLightPos0, Vector4f(0, 0, 0, 0));
        device.SetBuiltinVector(slots.lightColor0, Vector4f(0, 0, 0, 0));
    }
    device.SetBuiltinParamsChanged();
}

void SetupForwardAddLight(const ActiveLight& light, ShaderKeywordSet& keywords, const ForwardLightTarget& target,
                          const Texture* defaultSpotCookie, const Texture* pointAttenuation, float fade)
{
    SetLightPositionAndMatrix(light, *target.device);
    SetLightKeywords(*light.lightData, keywords);
    SetLightColorAndTexture(light, target, defaultSpotCookie, pointAttenuation, fade);
    target.device->SetBuiltinParamsChanged();
}

// Writes all eight fixed slots in view space, so the device's view matrix must be set beforehand.
// Slots past the light count become black.
void SetupVertexLitLights(const ForwardLightBlock& block, ShaderKeywordSet& keywords, GfxDevice& device)
{
    const LightParamSlots& slots = GetSlots();
    const Matrix4x4f& view = device.GetViewMatrix();
    const int32_t n = std::min(block.GetLightCount(), kMaxVertexLitLights);
    const ActiveLight* const* lights = block.GetLights();
    const float* occlusion = block.GetOcclusion();
    bool anySpot = false;
    bool anyLocal = false;
    for (int32_t i = 0; i < kMaxVertexLitLights; ++i)
    {
        if (i >= n)
        {
            device.SetBuiltinVector(slots.lightColor[i], Vector4f(0, 0, 0, 0));
            device.SetBuiltinVector(slots.lightPosition[i], Vector4f(0, 0, 1, 0));
            continue;
        }
        const ActiveLight& light = *lights[i];
        const SharedLightData& data = *light.lightData;
        device.SetBuiltinVector(slots.lightColor[i], Scaled(data.deviceLight.color, light.fade * occlusion[i]));
        const float quadratic = data.deviceLight.attenuation;
        const float range2 = light.range * light.range;
        if (light.type == kLightDirectional)
        {
            const Vector3f d = view.MultiplyVector3(LightForward(data));
            device.SetBuiltinVector(slots.lightPosition[i], Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(light.worldPosition);
            device.SetBuiltinVector(slots.lightPosition[i], Vector4f(p.x, p.y, p.z, 1.0f));
            anyLocal = true;
        }
        if (light.type == kLightSpot)
        {
            anySpot = true;
            const Vector3f d = view.MultiplyVector3(LightForward(data));
            device.SetBuiltinVector(slots.spotDirection[i], Vector4f(-d.x, -d.y, -d.z, 0.0f));
            const float angle = data.spotAngle * 3.14159265358979f / 180.0f;
            const float cosHalf = std::cos(angle * 0.5f);
            // For a 60 degree spot the cosines are 0.866 at the edge and 0.966 at half the
            // half-angle. Their difference of 0.1 is stored as its reciprocal, about 10, so (c -
            // x) * y rises from 0 to 1 between the two. A zero angle has no difference and stores
            // 1.
            const float difference = std::cos(angle * 0.25f) - cosHalf;
            device.SetBuiltinVector(
                slots.lightAtten[i],
                Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, quadratic, range2));
        }
        else
        {
            device.SetBuiltinVector(slots.spotDirection[i], Vector4f(0, 0, 1, 0));
            device.SetBuiltinVector(slots.lightAtten[i], Vector4f(-1.0f, 1.0f, quadratic, range2));
        }
    }
    device.SetBuiltinVector(slots.vertexLightParams, Vector4f(float(n), 0.0f, 1.0f, 0.0f));
    for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
        keywords.Set(k, false);
    // One spot light selects the spot keyword for the whole set; point is used only without spots,
    // and purely directional sets enable neither.
    if (anySpot)
        keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        keywords.Enable(kKeywordPoint);
    device.SetBuiltinParamsChanged();
}

// The eye rectangles are fractions of the viewport. With x 0.25 and width 800 the left edge is
// 200, or 300 when a viewport offset of 100 is added.
RectInt ComputeLightScissorRect(const Rectf* eyeRects, bool stereo, int32_t eye, const RectInt& viewport, bool offset)
{
    const Rectf& r = eyeRects[stereo ? std::clamp(eye, 0, 1) : 0];
    const float w = float(viewport.width);
    const float h = float(viewport.height);
    float x = r.x * w;
    float y = r.y * h;
    if (offset)
    {
        x += float(viewport.x);
        y += float(viewport.y);
    }
    return RoundRectToInt(Rectf(x, y, r.width * w, r.height * h));
}

void SetLightScissorRect(const Rectf* eyeRects, bool stereo, const RectInt& viewport, bool offset, GfxDevice& device)
{
    // The current eye comes with the stereo set-up; without it eye 0.
    device.SetScissorRect(ComputeLightScissorRect(eyeRects, stereo, 0, viewport, offset));
}

void EnableLightScissor(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

// The argument is squared distance over squared range. The curve 1 / (1 + 25x) never reaches zero,
// so from 0.64, which is 80 percent of the range, it is faded linearly to 0 at 1. At 0.82 the fade
// is 0.5 and the result about 0.023. The third component keeps the unfaded curve.
Vector4f LightAttenuation(float x)
{
    constexpr float kFadeStart = 0.64000005f;
    const float a = 1.0f / (1.0f + 25.0f * x);
    float f;
    if (x < kFadeStart)
        f = a;
    else if (x <= 1.0f)
        f = a * ((x - kFadeStart) / -0.35999995f + 1.0f);
    else
        f = 0.0f;
    return Vector4f(f, f, a, 1.0f);
}

Vector4f LightAttenuation4(const Vector4f& d2, const Vector4f& r2)
{
    return Vector4f(LightAttenuation1(d2.x, r2.x), LightAttenuation1(d2.y, r2.y), LightAttenuation1(d2.z, r2.z),
                    LightAttenuation1(d2.w, r2.w));
}

void FillLightAttenuationTexture(float* out, int32_t width)
{
    // The last texel is forced to zero, as its own sample would lie just short of the range. Width
    // 4 gives about 1, 0.138, 0.074 and 0.
    for (int32_t x = 0; x < width; ++x)
        out[x] = x < width - 1 ? LightAttenuation(float(x) / float(width)).x : 0.0f;
}

// The steps of 1000 match the limit in ComputeCrossFade, which does not fade across a gap that
// large.
float LightImportanceBias(int32_t renderMode)
{
    switch (renderMode)
    {
    case kLightRenderImportant:
        return 1000.0f;
    case kLightRenderNotImportant:
        return -1000.0f;
    default:
        return 0.0f;
    }
}
