#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>
#include <deque>

class Camera;
class Transform;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeCube = 0,
    kReflectionProbeCard = 1,
};

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeOnAwake = 0,
    kReflectionProbeEveryFrame = 1,
    kReflectionProbeViaScripting = 2,
};

enum ReflectionProbeTimeSlicing : int32_t
{
    kTimeSliceAllFacesAtOnce = 0,
    kTimeSliceIndividualFaces = 1,
    kTimeSliceNone = 2,
};

enum ReflectionProbeUpdateStep : int32_t
{
    kProbeStepRenderFaces = 0,
    kProbeStepConvolveFirst = 1,
    kProbeStepConvolveSecondAndFinish = 2,
    kProbeStepAll = 3,
};

constexpr uint32_t kAllCubeFaces = 63;

// A texture the probe code made or renders into; what it is belongs to the
// render operations below.
struct ProbeTexture
{
    int32_t instanceID = 0;
    int32_t textureID = 0;
    int32_t width = 0;
    int32_t mipCount = 1;
    bool ownedByProbeCode = true;
};

struct ReflectionProbeRenderData
{
    Hash128 key;
    bool free = false;
    ProbeTexture* renderTarget = nullptr;
    ProbeTexture* scratch = nullptr;
    bool ownsTextures = true;
};

// A reflection probe as the manager sees it. No probe class is registered
// for files; probes are made in code and enabled through the manager.
struct ReflectionProbe
{
    core::string name;
    int32_t instanceID = 0;
    Transform* transform = nullptr;
    // Used without a transform.
    Vector3f position = Vector3f(0, 0, 0);

    int32_t type = kReflectionProbeCube;
    int32_t mode = kReflectionProbeBaked;
    int32_t refreshMode = kReflectionProbeOnAwake;
    int32_t timeSlicingMode = kTimeSliceAllFacesAtOnce;
    int32_t resolution = 128;
    int32_t importance = 1;
    Vector3f boxSize = Vector3f(10, 10, 10);
    Vector3f boxOffset = Vector3f(0, 0, 0);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t clearFlags = 1;
    ColorRGBAf backgroundColor = ColorRGBAf(0.192f, 0.301f, 0.474f, 1.0f);
    int32_t bakedTexture = 0;
    int32_t customBakedTexture = 0;
    float intensity = 1.0f;
    float blendDistance = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    bool useOcclusionCulling = true;

    bool refreshPending = false;
    int32_t lastRefreshFrame = 0;
    int32_t renderId = 0;
    int32_t probeIndex = -1;
    bool updating = false;
    ProbeTexture* realtimeTexture = nullptr;
    ReflectionProbeRenderData* renderData = nullptr;
    // A target texture given with the request; null for the pool.
    ProbeTexture* targetTexture = nullptr;
    bool realtimeTextureValid = false;

    Vector3f GetPosition() const;
    Matrix4x4f GetLocalToWorld() const;
};

struct ReflectionProbeData
{
    int32_t textureID;
    Vector4f hdrDecode;
    Vector3f boxOffset;
    float blendDistance;
    Matrix4x4f localToWorld;
    int32_t importance;
    int32_t textureInstanceID;
    bool boxProjection;
    int32_t probeInstanceID;
    int32_t valid;
    Transform* transform;
};

struct ReflectionProbeBlendEntry
{
    Vector3f center;
    Vector3f extents;
    float textureID;
    Vector4f hdrDecode;
    Vector3f probePosition;
    float boxProjection;
};

struct ReflectionProbeBlendData
{
    ReflectionProbeBlendEntry entries[2];
    float blendFactor;

    void Clear();
};

struct ReflectionProbeUpdateRequest
{
    ReflectionProbe* probe;
    uint32_t faceMask;
    int32_t step;
};

// How the probe's texture is to be made.
struct ProbeTextureDesc
{
    int32_t edge;
    bool hdr;
    bool cube;
    bool sRGB;
    bool mipMaps;
};

// The hidden camera's set-up for one probe render: perspective with aspect 1
// into the faces of a cube; a card looks down its probe's negated z axis
// (negated y up) orthographically into its texture.
struct ProbeCameraSetup
{
    Vector3f position;
    bool orthographic;
    float orthographicSize;
    float aspect;
    bool hdr;
    float nearClip;
    float farClip;
    int32_t clearFlags;
    uint32_t cullingMask;
    bool useOcclusionCulling;
    ColorRGBAf background;
    float shadowDistance;
};

// The camera code's rendering, convolution, copies and textures. Until it
// is set the steps keep their bookkeeping and draw nothing.
class ReflectionProbeRenderOperations
{
public:
    virtual ~ReflectionProbeRenderOperations() = default;
    virtual ProbeTexture* CreateTexture(const ProbeTextureDesc& desc, const char* name) = 0;
    virtual void DestroyTexture(ProbeTexture* texture) = 0;
    virtual void DiscardContents(ProbeTexture* texture, bool color, bool depth) = 0;
    virtual void RenderToCubemap(const ProbeCameraSetup& setup, ProbeTexture* target, uint32_t faceMask) = 0;
    virtual int32_t ConvolveCubemap(ProbeTexture* source, ProbeTexture* scratch, int32_t flag, uint32_t faceMask,
                                    int32_t startMip, int32_t endMip, bool finalPass) = 0;
    virtual void CopyCubemap(ProbeTexture* source, ProbeTexture* destination) = 0;
    // Whether the device can render into mipmapped textures.
    virtual bool CanRenderMipmaps() const = 0;
    // The device's 8-byte value in the pool key (0 on OpenGL ES and Metal).
    virtual uint64_t DeviceKey() const { return 0; }
};

constexpr uint16_t kNoReflectionProbe = 0xFFFF;

// The blend record of probes chosen by SelectProbes, from a snapshot of the
// scene's probes (CopySceneData); a missing probe keeps the default entry.
void FillReflectionProbeBlendData(const dynamic_array<AABB>& probeBounds,
                                  const dynamic_array<ReflectionProbeData>& probeData,
                                  const ReflectionProbeBlendData& defaults, const AABB& bounds,
                                  const uint16_t indices[2], float blend, ReflectionProbeBlendData& out);

void SetReflectionProbeRenderOperations(ReflectionProbeRenderOperations* operations);

// Whether realtime probes update; without a query, the current quality
// level's "realtimeReflectionProbes" flag.
typedef bool (*RealtimeReflectionProbesQuery)();
void SetRealtimeReflectionProbesQuery(RealtimeReflectionProbesQuery query);

class ReflectionProbes
{
public:
    static void Create();
    static void Destroy();

    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    void SetDefaultTexture(int32_t instanceID) { m_DefaultTexture = instanceID; }
    void SetDefaultIntensity(float intensity) { m_DefaultIntensity = intensity; }

    void UpdateSceneData();
    int32_t RequestUpdate(ReflectionProbe& probe, int32_t timeSlicing, ProbeTexture* target, bool force);
    void Schedule(int32_t step, ReflectionProbe& probe, uint32_t faceMask);
    void UpdateEveryFrameProbes();
    void RefreshAllNow();
    bool ProcessUpdates();

    // The instance ID of the texture the probe shows; 0 and an error for an unknown mode.
    static int32_t GetProbeTexture(const ReflectionProbe& probe);
    static Vector3f GetProbeCenter(const ReflectionProbe& probe);
    static Vector3f GetProbeExtents(const ReflectionProbe& probe);
    static AABB GetProbeWorldBounds(const ReflectionProbe& probe);

    // The (at most two) probes a renderer's world bounds blend and the
    // first one's weight; kNoReflectionProbe for none (usage 0, no probe
    // meets the bounds). anchorProbe from GetAnchorOverride, -1 for none.
    void SelectProbes(const AABB& bounds, int32_t usage, int32_t anchorProbe, uint16_t indices[2], float& blend) const;
    // centre and extents: the renderer's world bounds; anchorProbe from GetAnchorOverride.
    void GetBlendData(const AABB& bounds, int32_t usage, int32_t anchorProbe, const ReflectionProbeBlendData& fallback,
                      ReflectionProbeBlendData& out) const;
    // anchorProbe: the probe on the anchor's game object, or null.
    void GetAnchorOverride(const Transform* anchor, const ReflectionProbe* anchorProbe, const AABB& bounds,
                           AABB& outBounds, int32_t& outProbeIndex, int32_t& outImportance) const;

    void ReleaseFreePoolEntries(bool destroyTextures);

    Camera* GetRenderCamera();

    const dynamic_array<AABB>& GetProbeBounds() const { return m_ProbeBounds; }
    const dynamic_array<ReflectionProbeData>& GetProbeData() const { return m_ProbeData; }
    const ReflectionProbeBlendData& GetDefaultBlendData() const { return m_DefaultBlendData; }
    const dynamic_array<ReflectionProbeUpdateRequest>& GetImmediateQueue() const { return m_ImmediateQueue; }
    const std::deque<ReflectionProbeUpdateRequest>& GetSlicedQueue() const { return m_SlicedQueue; }
    const dynamic_array<ReflectionProbeRenderData*>& GetPool() const { return m_Pool; }

    // Snapshots for the render jobs.
    void CopySceneData(dynamic_array<AABB>& bounds, dynamic_array<ReflectionProbeData>& data,
                       ReflectionProbeBlendData& defaultBlend) const;

    ReflectionProbes();
    ~ReflectionProbes();

private:
    void Execute(const ReflectionProbeUpdateRequest& request);
    void RenderFaces(ReflectionProbe& probe, uint32_t faceMask);
    void Finish(ReflectionProbe& probe);
    ProbeTextureDesc MakeTextureDesc(const ReflectionProbe& probe) const;
    ReflectionProbeRenderData* AcquireRenderData(ReflectionProbe& probe);
    void PointProbesAtBlackCube();
    Vector4f GetDecodeValues(int32_t textureInstanceID, float intensity) const;

    int32_t m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    Camera* m_RenderCamera = nullptr;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_CachedRealtimeEnabled = -1;
    bool m_CanSchedule = true;
    dynamic_array<ReflectionProbeRenderData*> m_Pool;
    dynamic_array<ReflectionProbeUpdateRequest> m_ImmediateQueue;
    std::deque<ReflectionProbeUpdateRequest> m_SlicedQueue;
    dynamic_array<AABB> m_ProbeBounds;
    dynamic_array<ReflectionProbeData> m_ProbeData;
    ReflectionProbeBlendData m_DefaultBlendData;
};

ReflectionProbes* GetReflectionProbes();
// True while a cube probe renders.
bool IsRenderingReflectionProbe();
