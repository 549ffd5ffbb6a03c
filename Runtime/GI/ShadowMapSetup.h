#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Camera/RenderLoops/CullRenderData.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/ShadowCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstdint>

class Shader;
class SharedMaterialData;
struct ActiveLight;
class BuildSettings;
struct QualitySetting;
struct TierGraphicsSettings;
struct GraphicsCaps;
struct LightShadowSettings;
struct SharedLightData;

constexpr int32_t kMaxShadowCascades = 4;

// The orientation of each cube-map face: right, up and the negated look
// direction. Shared with the environment cube capture.
struct ShadowCubeFace
{
    Vector3f right;
    Vector3f up;
    Vector3f negatedLook;
};
const ShadowCubeFace& GetShadowCubeFace(int32_t face);

struct ShadowCascadeRecord
{
    uint8_t enabled = 0;
    Matrix4x4f lightFrame;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    // Texture space, before the cascade's tile of the map.
    Matrix4x4f shadowMatrix;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
};

// One renderer that casts: its world bounds, its node and its range of
// caster entries (one per material with a shadow-caster pass).
struct ShadowSplitEntry
{
    const AABB* bounds;
    int32_t nodeIndex;
    // Bit i: the renderer casts into cascade i.
    uint32_t cascadeMask;
    int32_t firstCaster;
    int32_t endCaster;
};

struct ShadowCasterEntry
{
    int32_t subMesh;
    int32_t subShader;
    Shader* shader;
    const SharedMaterialData* material;
};

struct ShadowCubeFaceRecord
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Vector3f look;
};

// Everything one light's shadow map needs for one camera render: made by
// BeginShadowMapJob, completed by ShadowSetupJob on a worker, read by the
// map rendering and the receivers; counted (the render loop's reference and
// the device commands' ones).
class alignas(16) ShadowMapJobHeader : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit ShadowMapJobHeader(SharedLightData& light);
    ~ShadowMapJobHeader() override;

    SharedLightData* lightData;
    // The culling's caster bounds.
    Vector3f cullMin;
    Vector3f cullMax;
    int32_t projectionMode = 1;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t cubeMap = 0;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    int32_t format = 3;
    // 1: 16-bit, 2: 24/32-bit.
    int32_t depthKind = 1;
    Matrix4x4f cameraProjection;
    Matrix4x4f cameraToWorld;
    // World bounds of the gathered casters.
    Vector3f casterMin;
    Vector3f casterMax;
    ShadowCullingContext context;
    dynamic_array<ShadowSplitEntry> splits{kMemTempJobAlloc};
    dynamic_array<ShadowCasterEntry> casters{kMemTempJobAlloc};

    // The light as the job and the render thread read it.
    int32_t lightType = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float lightNearPlane = 0.0f;
    float spotCotangent = 1.0f;
    Vector3f position;
    Vector3f forward;
    Vector3f right;
    Vector3f up;
    Matrix4x4f worldToLocal;

    // The casters' nodes (counted; the draws' batcher reads them there).
    CullRenderData* casterData;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    JobWaitHandle setupJob;
    ShadowCascadeRecord cascades[kMaxShadowCascades];
    Vector4f splitSpheres[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t gridColumns = 1;
    int32_t gridRows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t cascadeCounter = 0;
    int32_t cascadeCount = 1;
    ShadowCubeFaceRecord faces[6];
    Matrix4x4f spotProjection;

    bool cascadesEnabled = false;
    bool hasShadows = false;
    bool hasSoftShadows = false;
    bool reversedDepth = false;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;

    // Waits for the set-up job.
    void WaitForSetup();
};

// The light's shadow map for this camera, its set-up running as a job; null
// when nothing casts or the device cannot hold the map. The caller holds the
// one reference.
ShadowMapJobHeader* BeginShadowMapJob(LightCasterCulling& casters, const ActiveLight& light,
                                      const ShadowCullingContext& context);

// The header's copies of the light and the settings, and the cascade splits.
void InitShadowMapJobHeader(ShadowMapJobHeader& header, const ShadowCullingContext& context,
                            const QualitySetting& quality, const TierGraphicsSettings* tier, const BuildSettings* build);
// Square, or twice as wide as high for two cascades.
void SetShadowMapSize(ShadowMapJobHeader& header, int32_t size);
// The map's render-texture format and cube flag; false when the device has
// none for this light.
bool ChooseShadowMapFormat(ShadowMapJobHeader& header, const GraphicsCaps& caps);

int32_t ShadowMapSizeLimit(const GraphicsCaps& caps, int32_t lightType, int32_t customResolution,
                           int32_t resolutionShift);
// projectedWidth/Height: the light's size on screen as fractions of the
// viewport.
int32_t ChooseShadowMapSize(const ShadowCullingContext& context, const GraphicsCaps& caps, int32_t lightType,
                            float projectedWidth, float projectedHeight, int32_t resolutionShift,
                            int32_t customResolution);

// The job body: gathers the casters and computes the matrices.
void ShadowSetupJob(void* header);
// The steps of the job, exposed for the loops that set up without a job.
void GatherShadowCasters(ShadowMapJobHeader& header);
void ComputeShadowMatrices(ShadowMapJobHeader& header);
void AssignCasterCascades(ShadowMapJobHeader& header);

// Copies the projection, its third row negated for a reversed depth buffer.
void FlipProjectionForReversedDepth(bool reversed, const Matrix4x4f& projection, Matrix4x4f& out);

// A scene light's shadow values made finite and in range; a light whose
// values needed it is reported once.
LightShadowSettings SanitizeShadowSettings(const LightShadowSettings& settings, int32_t ownerInstanceID);
