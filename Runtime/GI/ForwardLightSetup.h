#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class ShaderPropertySheet;
class Texture;
struct ActiveLight;
class ActiveLights;
struct SharedLightData;
struct ShaderKeywordSet;
struct LightProbeData;
struct RectInt;

// What a cookie's shader binding needs of its texture.
struct TextureDescription
{
    TextureID textureID;
    int32_t dimension = 0;
    int32_t stereoUsage = 0;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vector4f hdrDecode = Vector4f(0, 0, 0, 0);
};

// Stored identifier and sizes with the flag, else the ones the texture reports.
TextureDescription GetTextureDescription(const Texture* texture, bool useStoredIdentifier);

// Built-in keyword indices of the light set-up.
constexpr int kKeywordSpot = 0;
constexpr int kKeywordDirectional = 1;
constexpr int kKeywordDirectionalCookie = 2;
constexpr int kKeywordPoint = 3;
constexpr int kKeywordPointCookie = 4;
constexpr int kKeywordVertexLightOn = 20;

// One entry of a renderer's light list.
struct LightListEntry
{
    int32_t lightIndex;
    float importance;
};

enum ForwardLightFlags : uint8_t
{
    kForwardLightmapped = 1u << 0,
    kForwardVertexLitOnly = 1u << 1,
    kForwardUseLightProbes = 1u << 2,
    kForwardNoAdditivePass = 1u << 3,
    kForwardMainDirectionalOnly = 1u << 4,
};

// What a block reads of the object.
struct ForwardLightObject
{
    int32_t layer = 0;
    // 0 off, 1 blend probes, 2 proxy volume.
    int32_t lightProbeUsage = 0;
    Vector3f probeAnchor;
    bool proxyVolumeLit = false;
    AABB bounds;
    // The render node's light-probe sample (its tetrahedron, -1 none, and
    // weights); without one the probes are searched from the anchor.
    bool hasProbeSample = false;
    int32_t probeTetIndex = -1;
    Vector4f probeWeights = Vector4f(0, 0, 0, 0);
    // Proxy-volume lit: the volume's occlusion at the object, when its grid
    // has been computed (else every light counts as unoccluded).
    bool hasVolumeOcclusion = false;
    Vector4f volumeOcclusion = Vector4f(1, 1, 1, 1);
};

struct ForwardLightBlockInputs
{
    uint8_t flags = 0;
    // The render settings' ambient probe.
    const SphericalHarmonicsL2* ambientSH = nullptr;
    int32_t pixelLightCount = 4;
    // The scene's probes, for objects lit by them; null without.
    const LightProbeData* probes = nullptr;
};

// One object's lights for a camera: a header followed by the per-pixel then
// per-vertex light pointers and one occlusion value per light (at least one).
struct alignas(8) ForwardLightBlock
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight;
    float mainLightOcclusion;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;

    int32_t GetLightCount() const { return pixelLightCount + vertexLightCount; }
    const ActiveLight* const* GetLights() const
    {
        return reinterpret_cast<const ActiveLight* const*>(reinterpret_cast<const uint8_t*>(this) + sizeof(*this));
    }
    const ActiveLight* const* GetPixelLights() const { return GetLights(); }
    const ActiveLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    const float* GetOcclusion() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    // Bytes of the block with its arrays, a multiple of 8.
    static size_t GetSize(int32_t lightCount);
};

// Appends one block to buffer and returns its offset there.
size_t BuildForwardLightBlock(dynamic_array<uint8_t>& buffer, const LightListEntry* lights, int32_t count,
                              const ActiveLights& activeLights, const ForwardLightObject& object,
                              bool listHasOffscreenLights, const ForwardLightBlockInputs& inputs, float shadowFade);
inline const ForwardLightBlock& GetForwardLightBlock(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightBlock*>(buffer.data() + offset);
}

// Where a pass's light values go: built-in values on the device, the light
// texture into the sheet.
struct ForwardLightTarget
{
    GfxDevice* device = nullptr;
    ShaderPropertySheet* properties = nullptr;
};

void SetupForwardBaseLights(const ForwardLightBlock& block, ShaderKeywordSet& keywords,
                            const ForwardLightTarget& target, const Texture* defaultSpotCookie,
                            const Texture* pointAttenuation);
void SetupForwardAddLight(const ActiveLight& light, ShaderKeywordSet& keywords, const ForwardLightTarget& target,
                          const Texture* defaultSpotCookie, const Texture* pointAttenuation, float fade);
void SetLightKeywords(const SharedLightData& light, ShaderKeywordSet& keywords);
void SetLightColorAndTexture(const ActiveLight& light, const ForwardLightTarget& target,
                             const Texture* defaultSpotCookie, const Texture* pointAttenuation, float fade);
// The matrix shaders see as "corva_WorldToLight"; false for lights that
// write none.
bool ComputeWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out);
void SetupVertexLitLights(const ForwardLightBlock& block, ShaderKeywordSet& keywords, GfxDevice& device);

// The rectangle of the current eye in pixels of the viewport.
RectInt ComputeLightScissorRect(const Rectf* eyeRects, bool stereo, int32_t eye, const RectInt& viewport, bool offset);
void SetLightScissorRect(const Rectf* eyeRects, bool stereo, const RectInt& viewport, bool offset, GfxDevice& device);
void EnableLightScissor(bool enable, const RectInt& rect, GfxDevice& device);

// x is the squared distance over the squared range.
Vector4f LightAttenuation(float x);
// 1 / (1 + 25 d^2 / range^2) for one light, and for four.
inline float LightAttenuation1(float squaredDistance, float squaredRange)
{
    return 1.0f / (1.0f + 25.0f * squaredDistance / squaredRange);
}
Vector4f LightAttenuation4(const Vector4f& squaredDistances, const Vector4f& squaredRanges);
// The built-in 1024 x 1 attenuation texture's values, from LightAttenuation.
void FillLightAttenuationTexture(float* out, int32_t width);
float LightImportanceBias(int32_t renderMode);
