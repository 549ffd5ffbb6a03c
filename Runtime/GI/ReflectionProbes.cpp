/*
 * Keeps the list of registered reflection probes, refreshes them through queued render and
 * convolve steps, and picks and blends up to two of them for a renderer's bounds. A refresh goes
 * from RequestUpdate through Schedule into one of two queues, which ProcessUpdates drains into
 * Execute; Finish then publishes the texture. Selection reads two parallel arrays that
 * UpdateSceneData rebuilds, so changes to a probe's box or settings show up after the next
 * rebuild. GPU work goes through the installed render operations; without them the queues and
 * probe states still advance.
 */
#include "Runtime/GI/ReflectionProbes.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Hashing/SpookyHash.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace
{
constinit ReflectionProbes* s_ReflectionProbes = nullptr;
// Not owned. While it is null, the steps skip their GPU calls.
constinit ReflectionProbeRenderOperations* s_Operations = nullptr;
// When set, it replaces the quality setting as the switch for realtime probes in ProcessUpdates.
constinit RealtimeReflectionProbesQuery s_RealtimeQuery = nullptr;
// A count instead of a flag, so nested or overlapping renders do not clear each other's state.
// Relaxed order is enough because the number guards no other data.
std::atomic<int32_t> s_RenderingProbeCount{0};

constexpr int32_t kMinCubemapEdge = 16;
constexpr int32_t kMaxCubemapEdge = 2048;
constexpr uint32_t kReflectionProbeHideAndDontSave = 61;
constexpr int32_t kReflectionProbeCameraType = 16;

int32_t FrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

int32_t BlackCubeInstanceID()
{
    const Texture* black = builtintex::GetBlackCubeTexture();
    return black != nullptr ? black->GetInstanceID() : 0;
}

// Null is a normal result; the callers here fall back to the black cube or to decode values for no
// texture.
const Texture* ResolveTexture(int32_t instanceID)
{
    return PPtr<Texture>(instanceID).Resolve();
}

// The GPU texture shown by a probe; the built-in black cube's when it has none.
int32_t ProbeTextureID(const ReflectionProbe& probe)
{
    if (probe.mode == kReflectionProbeRealtime)
    {
        if (probe.targetTexture != nullptr)
            return probe.targetTexture->textureID;
        if (probe.realtimeTextureValid && probe.realtimeTexture != nullptr)
            return probe.realtimeTexture->textureID;
    }
    // A realtime probe gets here only with neither a target nor a finished texture of its own, and
    // GetProbeTexture then answers with its baked texture.
    const Texture* texture = ResolveTexture(ReflectionProbes::GetProbeTexture(probe));
    return texture != nullptr ? int32_t(texture->GetTextureID().m_ID)
                              : int32_t(builtintex::GetBlackCubeTextureID().m_ID);
}

// Shared faces count as inside, so two equal boxes contain each other.
bool Contains(const AABB& outer, const AABB& inner)
{
    const Vector3f omin = outer.GetMin(), omax = outer.GetMax(), imin = inner.GetMin(), imax = inner.GetMax();
    return imin.x >= omin.x && imin.y >= omin.y && imin.z >= omin.z && imax.x <= omax.x && imax.y <= omax.y &&
           imax.z <= omax.z;
}

// Separate boxes give -1, while boxes that merely touch give 0. SelectProbes depends on the
// difference: it rejects negative volumes and keeps zero ones.
float IntersectionVolume(const AABB& a, const AABB& b)
{
    const Vector3f lo = Max(a.GetMin(), b.GetMin());
    const Vector3f hi = Min(a.GetMax(), b.GetMax());
    // Tested before multiplying, because two negative sides would give a positive product and make
    // distant boxes look as if they overlapped.
    if (hi.x < lo.x || hi.y < lo.y || hi.z < lo.z)
        return -1.0f;
    return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
}

AABB Enclose(const AABB& a, const AABB& b)
{
    const Vector3f lo = Min(a.GetMin(), b.GetMin());
    const Vector3f hi = Max(a.GetMax(), b.GetMax());
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// A probe that may affect the bounds being queried.
struct BlendCandidate
{
    // Position in both m_ProbeBounds and m_ProbeData.
    int32_t index;
    // Overlap volume with the queried bounds, kept above zero; 1 for an anchor's probe.
    float weight;
    int32_t importance;
    // Squared distance between the box centres; it is only compared, so no root is needed.
    float distance;
};
} // namespace

void ReflectionProbeBlendData::Clear()
{
    *this = ReflectionProbeBlendData{};
}

// The transform wins when there is one; the stored position is used only without it.
Vector3f ReflectionProbe::GetPosition() const
{
    return transform != nullptr ? transform->GetPosition() : position;
}

Matrix4x4f ReflectionProbe::GetLocalToWorld() const
{
    if (transform != nullptr)
        return transform->GetLocalToWorldMatrix();
    // Without a transform the matrix is a pure translation, with no rotation or scale.
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    return matrix;
}

// The object is kept by pointer and not deleted here, so it must outlive its use or be replaced
// with null first.
void SetReflectionProbeRenderOperations(ReflectionProbeRenderOperations* operations)
{
    s_Operations = operations;
}

void SetRealtimeReflectionProbesQuery(RealtimeReflectionProbesQuery query)
{
    s_RealtimeQuery = query;
}

ReflectionProbes* GetReflectionProbes()
{
    return s_ReflectionProbes;
}

// True while RenderFaces is between raising and lowering the counter.
bool IsRenderingReflectionProbe()
{
    return s_RenderingProbeCount.load(std::memory_order_relaxed) != 0;
}

namespace
{
// Frees the unused pool entries along with their textures; entries of refreshes under way stay.
void ReleasePoolOnSceneChange(int, int)
{
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->ReleaseFreePoolEntries(true);
}

void ReflectionProbeFrameSteps()
{
    if (s_ReflectionProbes == nullptr)
        return;
    // The order matters. Requests are queued first so that they can run in the same frame, and the
    // arrays are rebuilt before the queues run because rendering and Finish patch array slots
    // through probeIndex.
    s_ReflectionProbes->UpdateEveryFrameProbes();
    s_ReflectionProbes->UpdateSceneData();
    s_ReflectionProbes->ProcessUpdates();
}
} // namespace

void ReflectionProbes::Create()
{
    // A repeated call keeps the existing instance and does not register the callbacks twice.
    if (s_ReflectionProbes != nullptr)
        return;
    s_ReflectionProbes = CORVA_NEW(ReflectionProbes, kMemRenderer)();
    EngineCallbacks::Get().activeSceneChanged.Register(&ReleasePoolOnSceneChange);
    SetReflectionProbeFrameHook(&ReflectionProbeFrameSteps);
}

void ReflectionProbes::Destroy()
{
    if (s_ReflectionProbes == nullptr)
        return;
    // The hook and the callback are detached before the instance is deleted, so neither can reach
    // it afterwards.
    SetReflectionProbeFrameHook(nullptr);
    EngineCallbacks::Get().activeSceneChanged.Unregister(&ReleasePoolOnSceneChange);
    s_ReflectionProbes->ReleaseFreePoolEntries(false);
    CORVA_DELETE(s_ReflectionProbes, kMemRenderer);
    s_ReflectionProbes = nullptr;
}

ReflectionProbes::ReflectionProbes()
    : m_Probes(kMemDynamicArray), m_Pool(kMemDynamicArray), m_ImmediateQueue(kMemDynamicArray),
      m_ProbeBounds(kMemRenderer), m_ProbeData(kMemRenderer)
{
    m_DefaultBlendData.Clear();
}

ReflectionProbes::~ReflectionProbes()
{
    // Entries still in use belong to refreshes that never finished.
    for (ReflectionProbeRenderData* entry : m_Pool)
        CORVA_DELETE(entry, kMemRenderer);
}

// The list holds plain pointers and does not own the probes. A probe must be removed before it is
// destroyed, since the list and both queues would otherwise keep pointing at it. Adding it twice
// has no effect.
void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
        m_Probes.push_back(&probe);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probe)
{
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    // Queued steps must go as well, because Execute dereferences the request's probe.
    auto forProbe = [&](const ReflectionProbeUpdateRequest& r) { return r.probe == &probe; };
    m_ImmediateQueue.erase(std::remove_if(m_ImmediateQueue.begin(), m_ImmediateQueue.end(), forProbe),
                           m_ImmediateQueue.end());
    m_SlicedQueue.erase(std::remove_if(m_SlicedQueue.begin(), m_SlicedQueue.end(), forProbe), m_SlicedQueue.end());
    if (probe.renderData != nullptr)
    {
        // The pool entry goes back for reuse; the refresh it served will not reach Finish.
        probe.renderData->free = true;
        probe.renderData = nullptr;
    }
    // A refreshPending left set would make RequestUpdate ignore the probe after it is added again.
    // Its slot in the scene arrays stays until the next UpdateSceneData.
    probe.updating = false;
    probe.refreshPending = false;
}

// Returns the instance ID of the texture to show, with 0 for none. ProbeTextureID follows the same
// order for the GPU ID, so the two must be changed together.
int32_t ReflectionProbes::GetProbeTexture(const ReflectionProbe& probe)
{
    switch (probe.mode)
    {
    case kReflectionProbeBaked:
        return probe.bakedTexture;
    case kReflectionProbeCustom:
        return probe.customBakedTexture;
    case kReflectionProbeRealtime:
        // An explicit target comes first, then the probe's own texture once Finish has marked it
        // valid; until then the baked texture stands in.
        if (probe.targetTexture != nullptr)
            return probe.targetTexture->instanceID;
        if (probe.realtimeTextureValid && probe.realtimeTexture != nullptr)
            return probe.realtimeTexture->instanceID;
        return probe.bakedTexture;
    default:
        LogReportFormat(kLogModeError, probe.instanceID, "Unknown probe mode: %d", probe.mode);
        return 0;
    }
}

Vector3f ReflectionProbes::GetProbeCenter(const ReflectionProbe& probe)
{
    // The offset is added along the world axes; the probe's rotation and scale do not affect it.
    return probe.GetPosition() + probe.boxOffset;
}

Vector3f ReflectionProbes::GetProbeExtents(const ReflectionProbe& probe)
{
    // A negative size is mirrored instead of giving an inverted box: (-4, 2, 6) becomes extents
    // (2, 1, 3).
    return Abs(probe.boxSize) * 0.5f;
}

AABB ReflectionProbes::GetProbeWorldBounds(const ReflectionProbe& probe)
{
    return AABB(GetProbeCenter(probe), GetProbeExtents(probe));
}

Vector4f ReflectionProbes::GetDecodeValues(int32_t textureInstanceID, float intensity) const
{
    const Texture* texture = ResolveTexture(textureInstanceID);
    const int32_t colorSpace = GetActiveColorSpace();
    if (texture == nullptr)
        return GetTextureDecodeValuesWithIntensity(0, 0, colorSpace, intensity);
    // The texture's stored colour space matters only when the active one is 1; otherwise 0 is
    // passed.
    const int32_t linear = colorSpace == 1 ? texture->GetStoredColorSpace() : 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetLightmapFormat(), linear, colorSpace, intensity);
}

// Rebuilds both arrays from nothing. Slot i describes the same probe in each, so their two
// push_back calls must stay paired.
void ReflectionProbes::UpdateSceneData()
{
    m_ProbeBounds.clear();
    m_ProbeData.clear();
    m_ProbeBounds.reserve(m_Probes.size());
    m_ProbeData.reserve(m_Probes.size());

    int32_t defaultTexture = m_DefaultTexture;
    const Texture* resolved = ResolveTexture(defaultTexture);
    const float infinity = std::numeric_limits<float>::infinity();
    ReflectionProbeBlendEntry entry{};
    // The default has no limits in space, so infinite extents stand for its box.
    entry.extents = Vector3f(infinity, infinity, infinity);
    // The entry carries the ID as a float, which is exact for whole numbers up to 16777216.
    entry.textureID =
        resolved != nullptr ? float(resolved->GetTextureID().m_ID) : float(builtintex::GetBlackCubeTextureID().m_ID);
    entry.hdrDecode = GetDecodeValues(resolved != nullptr ? defaultTexture : BlackCubeInstanceID(), m_DefaultIntensity);
    // Both entries get the default, so a result with one probe still has a usable second entry to
    // blend towards.
    m_DefaultBlendData.entries[0] = entry;
    m_DefaultBlendData.entries[1] = entry;
    m_DefaultBlendData.blendFactor = 0.0f;

    for (ReflectionProbe* probe : m_Probes)
    {
        // Other probe types are refreshed but take no part in selection. Their index of 0 is also
        // the first cube probe's slot, which is why users of probeIndex check the type first.
        if (probe->type != kReflectionProbeCube)
        {
            probe->probeIndex = 0;
            continue;
        }
        // Taken before the push, so it equals the slot the probe is about to fill.
        probe->probeIndex = int32_t(m_ProbeData.size());
        m_ProbeBounds.push_back(GetProbeWorldBounds(*probe));
        const int32_t texture = GetProbeTexture(*probe);
        ReflectionProbeData data{};
        data.textureID = ProbeTextureID(*probe);
        data.hdrDecode = GetDecodeValues(texture, probe->intensity);
        data.boxOffset = probe->boxOffset;
        data.blendDistance = probe->blendDistance;
        data.localToWorld = probe->GetLocalToWorld();
        data.importance = probe->importance;
        data.textureInstanceID = texture;
        data.boxProjection = probe->boxProjection;
        data.probeInstanceID = probe->instanceID;
        data.valid = 1;
        data.transform = probe->transform;
        m_ProbeData.push_back(data);
    }
}

// Hands out a snapshot that later rebuilds do not alter and that FillReflectionProbeBlendData can
// read without the manager. The transform pointers in it are copied as pointers.
void ReflectionProbes::CopySceneData(dynamic_array<AABB>& bounds, dynamic_array<ReflectionProbeData>& data,
                                     ReflectionProbeBlendData& defaultBlend) const
{
    bounds.assign(m_ProbeBounds.begin(), m_ProbeBounds.end());
    data.assign(m_ProbeData.begin(), m_ProbeData.end());
    defaultBlend = m_DefaultBlendData;
}

// Returns the frame number of the accepted request. A refused one returns the ID of the earlier
// request, so the caller can tell that nothing new was started.
int32_t ReflectionProbes::RequestUpdate(ReflectionProbe& probe, int32_t timeSlicing, ProbeTexture* target, bool force)
{
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
    {
        LogReportFormat(kLogModeWarning, probe.instanceID,
                        "Attempting to update a disabled Reflection Probe. Action will be ignored.");
        return probe.renderId;
    }
    // A refresh under way is left to finish; otherwise a probe asked for each frame would restart
    // forever and never complete its slices.
    if (probe.refreshPending && !force)
        return probe.renderId;
    probe.refreshPending = false;
    // A forced restart drops the unfinished refresh's pool entry.
    if (probe.renderData != nullptr)
        probe.renderData->free = true;
    probe.renderData = nullptr;
    probe.targetTexture = target;
    probe.updating = true;
    if (timeSlicing == kTimeSliceNone)
    {
        // Schedule itself marks the refresh pending in this case, once the request is queued.
        Schedule(kProbeStepAll, probe, kAllCubeFaces);
    }
    else
    {
        // ProcessUpdates takes one sliced request per call. Individual faces make six requests
        // with masks 1, 2, 4, 8, 16 and 32 plus two convolve steps, so a lone probe needs eight
        // calls; rendering the faces together needs three.
        if (timeSlicing == kTimeSliceIndividualFaces)
            for (int face = 0; face < 6; ++face)
                Schedule(kProbeStepRenderFaces, probe, 1u << face);
        else
            Schedule(kProbeStepRenderFaces, probe, kAllCubeFaces);
        Schedule(kProbeStepConvolveFirst, probe, kAllCubeFaces);
        Schedule(kProbeStepConvolveSecondAndFinish, probe, kAllCubeFaces);
        probe.refreshPending = true;
    }
    probe.renderId = FrameCount();
    return probe.renderId;
}

// Whole refreshes go to the immediate queue and partial steps to the sliced one. The latter is
// first in, first out, which keeps a probe's faces ahead of its convolve steps.
void ReflectionProbes::Schedule(int32_t step, ReflectionProbe& probe, uint32_t faceMask)
{
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
        return;
    // Cleared while ProcessUpdates runs. Rendering a probe may lead to code that asks for another
    // refresh, and accepting it would let the queue grow while it is being drained.
    if (!m_CanSchedule)
    {
        LogReportFormat(kLogModeWarning, probe.instanceID,
                        "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been "
                        "detected.",
                        probe.name.c_str());
        return;
    }
    const ReflectionProbeUpdateRequest request{&probe, faceMask, step};
    if (step == kProbeStepAll)
    {
        // One whole refresh per probe is enough; a second would render the same faces again in the
        // same pass.
        for (const ReflectionProbeUpdateRequest& queued : m_ImmediateQueue)
            if (queued.probe == &probe && queued.step == kProbeStepAll)
                return;
        m_ImmediateQueue.push_back(request);
        probe.refreshPending = true;
        return;
    }
    m_SlicedQueue.push_back(request);
}

void ReflectionProbes::UpdateEveryFrameProbes()
{
    // Not forced, so a probe still working through its slices keeps going.
    for (ReflectionProbe* probe : m_Probes)
        if (probe->mode == kReflectionProbeRealtime && probe->refreshMode == kReflectionProbeEveryFrame)
            RequestUpdate(*probe, probe->timeSlicingMode, nullptr, false);
}

// This only queues: the rendering happens in the next ProcessUpdates that finds realtime probes
// enabled. Probes of each mode are included, and unfinished refreshes are restarted.
void ReflectionProbes::RefreshAllNow()
{
    for (ReflectionProbe* probe : m_Probes)
        RequestUpdate(*probe, kTimeSliceNone, nullptr, true);
}

// Drains the whole immediate queue but takes just one sliced request, which spreads a sliced
// refresh over several calls. The result is true when a request whose own step is
// kProbeStepConvolveSecondAndFinish ran; a kProbeStepAll request does not count.
bool ReflectionProbes::ProcessUpdates()
{
    const bool realtime =
        s_RealtimeQuery != nullptr ? s_RealtimeQuery() : GetCurrentQualitySetting().realtimeReflectionProbes;
    const int32_t enabled = realtime ? 1 : 0;
    if (enabled != m_CachedRealtimeEnabled)
        m_CachedRealtimeEnabled = enabled;
    // The requests stay queued and run once realtime probes are enabled again.
    if (!enabled)
        return false;
    m_CanSchedule = false;
    bool finished = false;
    // No GI runtime in this build: its outputs count as ready, so requests of
    // on-awake probes run like the others.
    for (size_t i = 0; i < m_ImmediateQueue.size();)
    {
        // Copied before the erase, which moves the later elements down. That is also why i is not
        // advanced: the next request arrives at the same position.
        const ReflectionProbeUpdateRequest request = m_ImmediateQueue[i];
        m_ImmediateQueue.erase(m_ImmediateQueue.begin() + i);
        Execute(request);
        finished = finished || request.step == kProbeStepConvolveSecondAndFinish;
    }
    if (!m_SlicedQueue.empty())
    {
        // A copy again, since pop_front destroys the element.
        const ReflectionProbeUpdateRequest request = m_SlicedQueue.front();
        m_SlicedQueue.pop_front();
        Execute(request);
        finished = finished || request.step == kProbeStepConvolveSecondAndFinish;
    }
    m_CanSchedule = true;
    return finished;
}

// Alters the scene arrays and not the probes themselves, so an UpdateSceneData call afterwards
// brings the real textures back.
void ReflectionProbes::PointProbesAtBlackCube()
{
    const int32_t blackID = int32_t(builtintex::GetBlackCubeTextureID().m_ID);
    // The range check matters for a probe added since the last rebuild, whose index may not match
    // a slot yet.
    for (ReflectionProbe* probe : m_Probes)
        if (probe->type == kReflectionProbeCube && probe->probeIndex >= 0 &&
            size_t(probe->probeIndex) < m_ProbeData.size())
        {
            ReflectionProbeData& data = m_ProbeData[size_t(probe->probeIndex)];
            data.textureID = blackID;
            data.hdrDecode = GetDecodeValues(0, probe->intensity);
        }
}

// Runs one step. The steps of a refresh share the pool entry held in probe.renderData, taken by
// the first and given back by Finish.
void ReflectionProbes::Execute(const ReflectionProbeUpdateRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    const RenderSettings* settings = GetRenderSettings();
    const int32_t bounces = settings != nullptr ? settings->GetReflectionBounces() : 1;
    if (probe.renderData == nullptr)
        probe.renderData = AcquireRenderData(probe);
    ReflectionProbeRenderData& data = *probe.renderData;
    // The convolve steps fill mip levels, so a target with a single level skips them; the last
    // step still calls Finish.
    const bool mips = data.renderTarget != nullptr && data.renderTarget->mipCount > 1;
    switch (request.step)
    {
    case kProbeStepRenderFaces:
        if (bounces == 1)
        {
            // So that probes do not see each other.
            PointProbesAtBlackCube();
            RenderFaces(probe, request.faceMask);
            // Puts back the textures that were swapped for black. With more bounces the swap is
            // left out, because probes are then meant to show each other's earlier results.
            UpdateSceneData();
        }
        else
            RenderFaces(probe, request.faceMask);
        break;
    case kProbeStepConvolveFirst:
        if (mips && s_Operations != nullptr)
            s_Operations->ConvolveCubemap(data.renderTarget, data.scratch, 1, kAllCubeFaces, 1, 1, false);
        break;
    case kProbeStepConvolveSecondAndFinish:
        if (mips && s_Operations != nullptr)
            s_Operations->ConvolveCubemap(data.renderTarget, data.scratch, 1, kAllCubeFaces, 2, -1, true);
        Finish(probe);
        break;
    case kProbeStepAll:
        // Each bounce is a full cycle ending in Finish, which publishes the texture so that the
        // next bounce can reflect it. Three bounces run nine steps, and each cycle acquires an
        // entry again because Finish released the last one.
        for (int32_t bounce = 0; bounce < bounces; ++bounce)
        {
            Execute({&probe, kAllCubeFaces, kProbeStepRenderFaces});
            Execute({&probe, kAllCubeFaces, kProbeStepConvolveFirst});
            Execute({&probe, kAllCubeFaces, kProbeStepConvolveSecondAndFinish});
        }
        break;
    default:
        break;
    }
}

void ReflectionProbes::RenderFaces(ReflectionProbe& probe, uint32_t faceMask)
{
    ProbeTexture* target = probe.renderData != nullptr ? probe.renderData->renderTarget : nullptr;
    // With a partial mask the target may hold faces from earlier steps, so the call is told
    // whether the six faces are being redrawn.
    if (s_Operations != nullptr && target != nullptr)
        s_Operations->DiscardContents(target, faceMask == kAllCubeFaces, true);

    ProbeCameraSetup setup;
    setup.position = probe.GetPosition();
    setup.orthographic = false;
    setup.orthographicSize = 0.0f;
    setup.aspect = 1.0f;
    // A card is captured like a flat picture, with an orthographic camera looking along its Z axis
    // and sized by its world scale. A cube probe keeps the settings above.
    if (probe.type == kReflectionProbeCard)
    {
        const Matrix4x4f localToWorld = probe.GetLocalToWorld();
        Vector3f forward = localToWorld.GetAxisZ();
        const float length = Magnitude(forward);
        // An axis of zero length, as from a zero scale, is left as it is to avoid dividing by
        // zero.
        if (length > 0.0f)
            forward = forward / length;
        const Vector3f scale = probe.transform != nullptr ? probe.transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        setup.position = setup.position + forward * probe.nearClip;
        setup.orthographic = true;
        // The lower limit keeps the division for the aspect valid. A scale of 4 by 2 gives size 2
        // and aspect 2.
        setup.orthographicSize = std::max(0.01f, scale.y);
        setup.aspect = std::max(0.01f, scale.x) / setup.orthographicSize;
    }
    setup.hdr = probe.hdr;
    setup.nearClip = probe.nearClip;
    setup.farClip = probe.farClip;
    setup.clearFlags = probe.clearFlags;
    setup.cullingMask = probe.cullingMask;
    setup.useOcclusionCulling = probe.useOcclusionCulling;
    // Rounds a channel to the nearest of 256 levels: 0.5 becomes 128 / 255, about 0.502. Values
    // above 1 are cut to 1, for HDR probes too.
    auto quantize = [](float c) { return float(int32_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f; };
    setup.background = ColorRGBAf(quantize(probe.backgroundColor.r), quantize(probe.backgroundColor.g),
                                  quantize(probe.backgroundColor.b), 1.0f);
    setup.shadowDistance = probe.shadowDistance;

    // Raised around the render call so that code running inside it can ask
    // IsRenderingReflectionProbe.
    s_RenderingProbeCount.fetch_add(1, std::memory_order_relaxed);
    if (s_Operations != nullptr && target != nullptr)
        s_Operations->RenderToCubemap(setup, target, faceMask);
    s_RenderingProbeCount.fetch_sub(1, std::memory_order_relaxed);
}

// Copies the rendered cubemap to where the probe shows it, refreshes its scene slot and returns
// the pool entry.
void ReflectionProbes::Finish(ReflectionProbe& probe)
{
    ReflectionProbeRenderData* data = probe.renderData;
    if (probe.targetTexture != nullptr)
    {
        if (s_Operations != nullptr && data != nullptr)
            s_Operations->CopyCubemap(data->renderTarget, probe.targetTexture);
        // With an explicit target the probe's own texture is no longer shown, so it is released.
        if (probe.realtimeTexture != nullptr && s_Operations != nullptr)
            s_Operations->DestroyTexture(probe.realtimeTexture);
        probe.realtimeTexture = nullptr;
    }
    else if (s_Operations != nullptr)
    {
        // Created by the first refresh and reused by later ones.
        if (probe.realtimeTexture == nullptr)
            probe.realtimeTexture = s_Operations->CreateTexture(MakeTextureDesc(probe), probe.name.c_str());
        if (data != nullptr)
            s_Operations->CopyCubemap(data->renderTarget, probe.realtimeTexture);
    }
    // Must be set before the slot below is filled, because ProbeTextureID and GetProbeTexture
    // ignore the realtime texture until then.
    probe.realtimeTextureValid = true;
    probe.refreshPending = false;
    probe.lastRefreshFrame = FrameCount();
    // Patches the one slot in place, so the new texture is visible without waiting for a rebuild.
    if (probe.type == kReflectionProbeCube && probe.probeIndex >= 0 && size_t(probe.probeIndex) < m_ProbeData.size())
    {
        ReflectionProbeData& slot = m_ProbeData[size_t(probe.probeIndex)];
        slot.textureID = ProbeTextureID(probe);
        slot.textureInstanceID = GetProbeTexture(probe);
        slot.hdrDecode = GetDecodeValues(slot.textureInstanceID, probe.intensity);
    }
    probe.updating = false;
    // The entry is marked free and the pointer dropped together; otherwise another probe could
    // acquire textures that this one still refers to.
    if (data != nullptr)
        data->free = true;
    probe.renderData = nullptr;
}

// A target's width overrides the probe's resolution. The edge is then limited with a warning: 8
// becomes 16 and 4096 becomes 2048.
ProbeTextureDesc ReflectionProbes::MakeTextureDesc(const ReflectionProbe& probe) const
{
    int32_t edge = probe.targetTexture != nullptr ? probe.targetTexture->width : probe.resolution;
    if (edge <= 15)
    {
        LogReportFormat(kLogModeWarning, probe.instanceID,
                        "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                        "instead when baking the cubemap.",
                        kMinCubemapEdge, probe.name.c_str());
        edge = kMinCubemapEdge;
    }
    else if (edge > kMaxCubemapEdge)
    {
        LogReportFormat(kLogModeWarning, probe.instanceID,
                        "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution "
                        "instead when baking the cubemap.",
                        kMaxCubemapEdge, probe.name.c_str());
        edge = kMaxCubemapEdge;
    }
    ProbeTextureDesc desc;
    desc.edge = edge;
    desc.hdr = probe.hdr;
    desc.cube = probe.type == kReflectionProbeCube;
    // HDR textures are never marked sRGB.
    desc.sRGB = GetActiveColorSpace() == 1 && !probe.hdr;
    // Mip levels need device support, and with an explicit target that target must have them too.
    desc.mipMaps = s_Operations != nullptr && s_Operations->CanRenderMipmaps() &&
                   (probe.targetTexture == nullptr || probe.targetTexture->mipCount > 1);
    return desc;
}

// Reuses a free entry whose key matches, so probes with like settings share textures one after
// another instead of creating them for each refresh.
ReflectionProbeRenderData* ReflectionProbes::AcquireRenderData(ReflectionProbe& probe)
{
    uint64_t h1 = 0, h2 = 0;
    const uint64_t device = s_Operations != nullptr ? s_Operations->DeviceKey() : 0;
    const int32_t type = probe.type;
    const int32_t edge = probe.targetTexture != nullptr ? probe.targetTexture->width : probe.resolution;
    const uint8_t hdr = probe.hdr ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t srgb = colorSpace == 1 && !probe.hdr ? 1 : 0;
    // Each call takes h1 and h2 as seeds and overwrites them, so the six hashes are chained and
    // their order is part of the key. Hashing plain values one by one keeps struct padding out of
    // it.
    SpookyHash128(&device, sizeof(device), &h1, &h2);
    SpookyHash128(&type, sizeof(type), &h1, &h2);
    SpookyHash128(&edge, sizeof(edge), &h1, &h2);
    SpookyHash128(&hdr, sizeof(hdr), &h1, &h2);
    SpookyHash128(&colorSpace, sizeof(colorSpace), &h1, &h2);
    SpookyHash128(&srgb, sizeof(srgb), &h1, &h2);
    const Hash128 key(h1, h2);
    for (ReflectionProbeRenderData* entry : m_Pool)
        if (entry->free && entry->key == key)
        {
            // Claimed before it is returned, so the next search passes over it.
            entry->free = false;
            return entry;
        }
    ReflectionProbeRenderData* entry = CORVA_NEW(ReflectionProbeRenderData, kMemRenderer)();
    entry->key = key;
    if (s_Operations != nullptr)
    {
        const ProbeTextureDesc desc = MakeTextureDesc(probe);
        // Two textures of the same description: one is rendered into, the other is working space
        // for the convolve steps.
        entry->renderTarget = s_Operations->CreateTexture(desc, probe.name.c_str());
        entry->scratch = s_Operations->CreateTexture(desc, probe.name.c_str());
    }
    m_Pool.push_back(entry);
    return entry;
}

// Entries in use must survive, because a probe's renderData still points at them.
void ReflectionProbes::ReleaseFreePoolEntries(bool destroyTextures)
{
    size_t kept = 0;
    for (ReflectionProbeRenderData* entry : m_Pool)
    {
        if (!entry->free)
        {
            // Packs the kept entries towards the front. The write position never passes the read
            // position, so no unread entry is overwritten.
            m_Pool[kept++] = entry;
            continue;
        }
        if (destroyTextures && entry->ownsTextures && s_Operations != nullptr)
        {
            s_Operations->DestroyTexture(entry->renderTarget);
            s_Operations->DestroyTexture(entry->scratch);
        }
        CORVA_DELETE(entry, kMemRenderer);
    }
    m_Pool.resize_uninitialized(kept);
}

// The camera is made on first use and then reused. If the object cannot be created the result is
// null and the next call tries again.
Camera* ReflectionProbes::GetRenderCamera()
{
    if (m_RenderCamera != nullptr)
        return m_RenderCamera;
    GameObject* gameObject =
        CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kReflectionProbeHideAndDontSave, "Camera", nullptr);
    if (gameObject == nullptr)
        return nullptr;
    m_RenderCamera = gameObject->QueryComponent<Camera>();
    if (m_RenderCamera != nullptr)
    {
        // It renders only when the probe code asks.
        m_RenderCamera->SetEnabled(false);
        m_RenderCamera->SetCameraType(kReflectionProbeCameraType);
    }
    return m_RenderCamera;
}

// Writes up to two probe indices and the blend factor, which is the first probe's share. The
// indices refer to the arrays of the last UpdateSceneData.
void ReflectionProbes::SelectProbes(const AABB& bounds, int32_t usage, int32_t anchorProbe, uint16_t indices[2],
                                    float& blend) const
{
    indices[0] = kNoReflectionProbe;
    indices[1] = kNoReflectionProbe;
    blend = 0.0f;
    if (usage == 0 || m_ProbeBounds.empty())
        return;
    dynamic_array<BlendCandidate> candidates(kMemTempAlloc);
    if (anchorProbe >= 0 && size_t(anchorProbe) < m_ProbeBounds.size())
    {
        // An anchor's probe is the sole candidate, and usage 3 makes it count fully regardless of
        // overlap.
        candidates.push_back({anchorProbe, 1.0f, m_ProbeData[size_t(anchorProbe)].importance, 0.0f});
        usage = 3;
    }
    else
    {
        for (size_t i = 0; i < m_ProbeBounds.size(); ++i)
        {
            const float volume = IntersectionVolume(m_ProbeBounds[i], bounds);
            if (volume < 0.0f)
                continue;
            // The small minimum lets a box that just touches the bounds take part and keeps w0 +
            // w1 below from being zero.
            candidates.push_back({int32_t(i), std::max(volume, 0.00001f), m_ProbeData[i].importance,
                                  SqrMagnitude(m_ProbeBounds[i].GetCenter() - bounds.GetCenter())});
        }
    }
    if (candidates.empty())
        return;
    // Higher importance wins, then the larger overlap, then the nearer centre. Overlaps whose
    // squared difference is at most 0.00001, a gap of about 0.003, count as equal.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const BlendCandidate& a, const BlendCandidate& b)
                     {
                         if (a.importance != b.importance)
                             return a.importance > b.importance;
                         const float diff = a.weight - b.weight;
                         if (diff * diff > 0.00001f)
                             return a.weight > b.weight;
                         return a.distance < b.distance;
                     });
    const size_t used = std::min<size_t>(candidates.size(), 2);
    for (size_t e = 0; e < used; ++e)
        indices[e] = uint16_t(candidates[e].index);

    if (usage == 3)
    {
        blend = 1.0f;
        return;
    }
    const Vector3f e = bounds.GetExtent();
    // Extents are half sizes, hence the factor 8. The minimum avoids a division by zero for flat
    // or empty bounds.
    const float volume = std::max(8.0f * e.x * e.y * e.z, 0.00001f);
    const float w0 = candidates[0].weight;
    const float f = w0 / volume;
    if (candidates.size() >= 2)
    {
        const float w1 = candidates[1].weight;
        const AABB& box0 = m_ProbeBounds[size_t(candidates[0].index)];
        const AABB& box1 = m_ProbeBounds[size_t(candidates[1].index)];
        // Take a volume of 8 with overlaps of 6 and 4. A less important second probe gives 6 / 8 =
        // 0.75, and so does a second box that encloses the first. Boxes of equal importance that
        // do not contain each other give 6 / 10 = 0.6. A first box enclosing the second gives 1 -
        // 4 / 8 = 0.5, so the inner probe takes over as the bounds move into it.
        if (candidates[1].importance < candidates[0].importance)
            blend = f;
        else if (Contains(box1, box0))
            blend = f;
        else if (!Contains(box0, box1))
            blend = w0 / (w0 + w1);
        else
            blend = 1.0f - w1 / volume;
    }
    else
        blend = usage == 2 ? std::clamp(f, 0.0f, 1.0f) : 1.0f;
}

void FillReflectionProbeBlendData(const dynamic_array<AABB>& probeBounds,
                                  const dynamic_array<ReflectionProbeData>& probeData,
                                  const ReflectionProbeBlendData& defaults, const AABB& bounds,
                                  const uint16_t indices[2], float blend, ReflectionProbeBlendData& out)
{
    // Starting from the defaults means an entry without a valid probe keeps the default texture.
    out = defaults;
    if (indices[0] == kNoReflectionProbe)
    {
        out.blendFactor = 0.0f;
        return;
    }
    for (int e = 0; e < 2; ++e)
    {
        const size_t index = indices[e];
        // An index beyond either array is passed over, which leaves the default in that entry.
        if (indices[e] == kNoReflectionProbe || index >= probeBounds.size() || index >= probeData.size())
            continue;
        const ReflectionProbeData& data = probeData[index];
        ReflectionProbeBlendEntry& entry = out.entries[e];
        AABB box = probeBounds[index];
        // The box grows to take in the renderer, so that no part of it lies outside the volume
        // used for projection.
        if (data.boxProjection)
            box = Enclose(box, bounds);
        entry.center = box.GetCenter();
        entry.extents = box.GetExtent();
        entry.textureID = float(data.textureID);
        entry.hdrDecode = data.hdrDecode;
        // The probe's own position, without the box offset that the centre above includes.
        entry.probePosition = data.localToWorld.GetPosition();
        entry.boxProjection = data.boxProjection ? 1.0f : 0.0f;
    }
    out.blendFactor = blend;
}

// With usage 0 the caller's fallback is returned unchanged, not the manager's default. Otherwise
// the probes are selected and their entries filled in from the current arrays.
void ReflectionProbes::GetBlendData(const AABB& bounds, int32_t usage, int32_t anchorProbe,
                                    const ReflectionProbeBlendData& fallback, ReflectionProbeBlendData& out) const
{
    if (usage == 0)
    {
        out = fallback;
        return;
    }
    uint16_t indices[2];
    float blend = 0.0f;
    SelectProbes(bounds, usage, anchorProbe, indices, blend);
    FillReflectionProbeBlendData(m_ProbeBounds, m_ProbeData, m_DefaultBlendData, bounds, indices, blend, out);
}

// Without an anchor the bounds pass through and both numbers are -1. If the anchor has a cube
// probe in the arrays, its index is returned for use as SelectProbes' anchorProbe. Otherwise
// selection goes by overlap, with the bounds moved to the anchor's position at their old size.
void ReflectionProbes::GetAnchorOverride(const Transform* anchor, const ReflectionProbe* anchorProbe,
                                         const AABB& bounds, AABB& outBounds, int32_t& outProbeIndex,
                                         int32_t& outImportance) const
{
    outBounds = bounds;
    outProbeIndex = -1;
    outImportance = -1;
    if (anchor == nullptr)
        return;
    if (anchorProbe != nullptr && anchorProbe->type == kReflectionProbeCube && anchorProbe->probeIndex >= 0 &&
        size_t(anchorProbe->probeIndex) < m_ProbeData.size())
    {
        outProbeIndex = anchorProbe->probeIndex;
        outImportance = anchorProbe->importance;
        return;
    }
    // No GI runtime in this build, so no GI-handled anchor.
    outBounds = AABB(const_cast<Transform*>(anchor)->GetPosition(), bounds.GetExtent());
}
