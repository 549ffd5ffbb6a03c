/*
 * Chooses, for each camera, which detail levels of every LOD group to draw and how far two levels
 * have blended. A group has one record, in which a level's transition height is kept as a ratio,
 * world size over height, so that the per-camera loop compares a single distance-based metric with
 * it. UpdateChangedGroups has to run before ComputeCameraLOD for moved or scaled groups to be
 * judged by their new place and size. The cameras' mask and fade arrays run parallel to the
 * records, and the masks of the last computation are the state from which an animated fade goes
 * on.
 */
#include "Runtime/Graphics/LODGroupManager.h"

#include "Runtime/Core/Containers/HandleAllocator.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
// Exists from program load to exit, entry 0 reserved: the first manager's
// id is 0.
HandleAllocator s_ManagerIDs(kMemRenderer);

// Owned here from StartLODGroupManager to StopLODGroupManager; SetLODGroupManager only publishes
// the pointer.
LODGroupManager* s_EngineManager = nullptr;

// Every manager is a camera's once per millisecond at most.
constexpr double kRecomputeInterval = double(0.001f);

bool IsAnimatedCode(uint32_t code)
{
    return code == kLODFadeCodeAnimatedFromFiner || code == kLODFadeCodeAnimated;
}

float FloatFromCode(uint32_t code)
{
    return std::bit_cast<float>(code);
}

// The animated cross-fade of a level (bit a) as the camera steps s: false
// when no step applies.
bool CrossFadeStep(uint32_t code, uint32_t a, uint8_t& mask, float& fade, float s)
{
    // Written so that a NaN step counts as no step too. The caller then shows the level alone,
    // which ends a running fade at once.
    if (!(s > 0.0f))
        return false;
    if (code == kLODFadeCodeAnimated)
    {
        // The fade is the share of the finer of the two levels shown. Entering level 1 (a = 2)
        // from level 0 (mask 1) with s = 0.25 gives mask 3 and fade 1, then 0.75, 0.5 and 0.25,
        // and at 0 mask 2 alone.
        const uint32_t finer = a >> 1;
        if (mask == finer)
        {
            mask = uint8_t(a | finer);
            fade = 1.0f;
            return true;
        }
        if (mask == (a | finer))
        {
            fade -= s;
            if (fade <= 0.0f)
            {
                mask = uint8_t(a);
                fade = 0.0f;
            }
            return true;
        }
    }
    // Level 7 has no coarser bit in a byte: its shift would give 0 and match the mask of a group
    // that shows nothing. For a group's last level the coarser bit is the culled bit set by
    // ComputeMasks, so a group that comes back into range fades in.
    if (a < 0x80)
    {
        const uint32_t coarser = (a << 1) & 0xFE;
        if (mask == coarser)
        {
            mask = uint8_t(a | coarser);
            fade = 0.0f;
            return true;
        }
        // Also taken when the camera turns back in mid-fade: mask 3 at fade 0.5 with a = 1 goes on
        // rising from 0.5, without a jump.
        if (mask == (a | coarser))
        {
            fade += s;
            if (fade >= 1.0f)
            {
                mask = uint8_t(a);
                fade = 0.0f;
            }
            return true;
        }
    }
    // Reached when the level already stands alone, when the old mask is not one this code fades
    // from, or when nothing was shown yet. The caller then sets the level alone with fade 0.
    return false;
}

// Null when the transform has no LOD group or the group has no record, so the callers never write
// to record 0. The transform is handed back as well, for computing the world values.
LODGroup* FindGroup(const TransformAccess& access, Transform*& transform)
{
    transform = access.hierarchy->transforms[access.index];
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    LODGroup* group = gameObject != nullptr ? gameObject->QueryComponent<LODGroup>() : nullptr;
    return group != nullptr && group->GetGroupIndex() != 0 ? group : nullptr;
}

// Used on a world scale: the longest axis decides, and the sign of a mirroring scale drops out. A
// scale of (1, -3, 2) gives 3, so a group of size 2 has world size 6.
float LargestAbsoluteComponent(const Vector3f& v)
{
    return std::max(std::abs(v.x), std::max(std::abs(v.y), std::abs(v.z)));
}

void StartLODGroupManager(void*)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformChangeSystemID pointSystem = -1;
    TransformChangeSystemID sizeSystem = -1;
    if (dispatch != nullptr)
    {
        // Two systems keep the work small: moving or turning a group changes just its reference
        // point, while a scale change alters its world size and with it the ratios and bands.
        pointSystem = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation);
        sizeSystem = dispatch->RegisterSystem(kTransformChangeScale);
    }
    s_EngineManager = CORVA_NEW(LODGroupManager, kMemRenderer)(kMemRenderer, pointSystem, sizeSystem);
    SetLODGroupManager(s_EngineManager);
}

void StopLODGroupManager(void*)
{
    if (s_EngineManager == nullptr)
        return;
    // A different manager installed in the meantime stays installed.
    if (GetLODGroupManager() == s_EngineManager)
        SetLODGroupManager(nullptr);
    // Read before the manager is deleted, as the systems are unregistered only afterwards.
    TransformChangeSystemID pointSystem = s_EngineManager->GetPointSystem();
    TransformChangeSystemID sizeSystem = s_EngineManager->GetSizeSystem();
    CORVA_DELETE(s_EngineManager, kMemRenderer);
    s_EngineManager = nullptr;
    // Has to follow the delete, because the manager's destructor still gives its id back to this
    // allocator.
    s_ManagerIDs.Destroy();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(pointSystem);
        dispatch->UnregisterSystem(sizeSystem);
    }
}

RegisterRuntimeInitializeAndCleanup s_LODGroupManagerRegistration(&StartLODGroupManager, &StopLODGroupManager, 0);
} // namespace

LODGroupManager* GetEngineLODGroupManager()
{
    return s_EngineManager;
}

LODGroupManager::LODGroupManager(MemLabel label, TransformChangeSystemID pointSystem,
                                 TransformChangeSystemID sizeSystem)
    : m_ManagerID(int32_t(s_ManagerIDs.AllocateIndex()) - 1), m_Records(label), m_LODBias(1.0f), m_MaximumLODLevel(0),
      m_CrossFadeDuration(kDefaultCrossFadeDuration), m_CameraData(label), m_Label(label), m_PointSystem(pointSystem),
      m_SizeSystem(sizeSystem), m_Clock(nullptr)
{
    // Takes up index 0, so the first index AddGroup returns is 1.
    m_Records.push_back(LODGroupRecord());
}

// The camera data is owned and deleted here; the groups and cameras it and the records point to
// are not. The id gets back the 1 that the constructor took off.
LODGroupManager::~LODGroupManager()
{
    for (LODCameraData* data : m_CameraData)
        CORVA_DELETE(data, m_Label);
    m_CameraData.clear();
    s_ManagerIDs.FreeIndex(uint32_t(m_ManagerID + 1));
}

double LODGroupManager::Now() const
{
    return m_Clock != nullptr ? m_Clock() : GetTimeSinceStartup();
}

// --- Records ---------------------------------------------------------------------------------

uint32_t LODGroupManager::AddGroup(LODGroup& group)
{
    // Until UpdateGroupRecord fills the record it has no levels, so ComputeMasks selects nothing
    // for the group unless a mask is forced. The cameras' arrays get their entry at the next
    // ComputeCameraLOD.
    LODGroupRecord record;
    record.group = &group;
    m_Records.push_back(record);
    return uint32_t(m_Records.size() - 1);
}

// Keeps the records dense by filling the gap with the last one: of records 0 to 5, removing 2
// moves record 5 to index 2. Index 0 and indices out of range are ignored.
void LODGroupManager::RemoveGroup(uint32_t index)
{
    if (index == 0 || index >= m_Records.size())
        return;
    const size_t last = m_Records.size() - 1;
    if (index != last)
    {
        m_Records[index] = m_Records[last];
        // The moved group's mask and fade go along, so its running fade carries on. A camera that
        // has not asked since the last group was added has no entry to move.
        for (LODCameraData* data : m_CameraData)
            if (last < data->masks.size())
            {
                data->masks[index] = data->masks[last];
                data->fades[index] = data->fades[last];
            }
        if (LODGroup* moved = m_Records[index].group)
            moved->SetGroupIndex(index);
    }
    m_Records.pop_back();
    // Cut back to the record count, so that a group added later starts from mask 0 and not from
    // values left behind.
    for (LODCameraData* data : m_CameraData)
        if (data->masks.size() > m_Records.size())
        {
            data->masks.resize_uninitialized(m_Records.size());
            data->fades.resize_uninitialized(m_Records.size());
        }
}

// A mask of 0 gives the choice back to the cameras. UpdateGroupRecord does not touch the forced
// mask, so a forced level outlasts changes of the transform.
void LODGroupManager::SetForcedMask(uint32_t index, uint8_t mask)
{
    if (index != 0 && index < m_Records.size())
        m_Records[index].forcedMask = mask;
}

// Turns the group's levels into ratios and fade codes. With world size 2 and heights 0.5, 0.25 and
// 0.1 the ratios are 4, 8 and 20, and the group is culled from a metric of 20 on.
void LODGroupManager::UpdateGroupRecord(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint,
                                        float worldSize)
{
    if (index == 0 || index >= m_Records.size())
        return;
    LODGroupRecord& record = m_Records[index];
    const dynamic_array<LODLevel>& levels = group.GetLODs();
    const uint32_t count = uint32_t(std::min(levels.size(), LODGroup::kMaxLevels));
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.group = &group;
    record.levelCount = count;
    float cullRatio = 0.0f;

    const int32_t fadeMode = group.GetFadeMode();
    // The number of leading levels that fade by position: 3 of 4 in SpeedTree mode, 0 in the other
    // modes. The last level can still cross-fade into the culled state.
    const uint32_t crossFadeCount = fadeMode == kLODFadeModeSpeedTree && count != 0 ? count - 1 : 0;
    // All eight slots are cleared, as the group may have had more levels before.
    for (uint32_t i = 0; i < 8; ++i)
    {
        record.ratios[i] = 0.0f;
        record.fadeCodes[i] = kLODFadeCodeNone;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const float height = levels[i].screenRelativeTransitionHeight;
        // A height of 0 or less (or none) from data would divide by zero:
        // such a level is always shown.
        const float ratio = height > 0.0f ? worldSize / height : FLT_MAX;
        record.ratios[i] = ratio;
        cullRatio = std::max(cullRatio, ratio);
        // A group of almost no size, or of NaN size, keeps its ratios but gets no fades: its
        // levels switch at once.
        if (!(std::abs(worldSize) > 1e-6f))
            continue;
        if (i < crossFadeCount || fadeMode == kLODFadeModeNone)
        {
            record.fadeCodes[i] = fadeMode == kLODFadeModeSpeedTree && i < crossFadeCount ? kLODFadeCodeByPosition : 0u;
            continue;
        }
        // Fading out of level 7 would need a ninth bit for the culled state, which a mask byte
        // does not have. The level keeps kLODFadeCodeNone.
        if (i == LODGroup::kMaxLevels - 1)
        {
            if (!levels[i].renderers.empty())
                LogReportFormat(kLogModeWarning, group.GetInstanceID(),
                                "Cross-fading from LOD%d to Culled is disabled.", int32_t(i));
            break;
        }
        // With kLODFadeCodeAnimatedFromFiner, CrossFadeStep blends a level with its coarser
        // neighbour only; with kLODFadeCodeAnimated it blends with both. In cross-fade mode the
        // first code goes to level 0, which has no finer neighbour.
        if (group.GetAnimateCrossFading())
            record.fadeCodes[i] = i > crossFadeCount ? kLODFadeCodeAnimated : kLODFadeCodeAnimatedFromFiner;
        else
        {
            const float width = levels[i].fadeTransitionWidth;
            if (width > 1e-5f)
            {
                const float previous = i == 0 ? 1.0f : levels[i - 1].screenRelativeTransitionHeight;
                // The width is a share of the height range, converted here to ratio units. World
                // size 2, height 0.2, previous height 0.6 and width 0.5 give a ratio of 10 and a
                // band start of 2 / 0.4 = 5, so a band of 5.
                const float band = std::max(0.0f, ratio - worldSize / (height + width * (previous - height)));
                // A band is never below +0, so its sign bit is clear and it cannot be taken for
                // one of the other codes; a band of 0 reads as kLODFadeCodeNone.
                record.fadeCodes[i] = std::bit_cast<uint32_t>(band);
            }
        }
    }
    record.cullRatio = cullRatio;
}

void LODGroupManager::UpdateChangedGroups()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    if (m_PointSystem != -1)
    {
        dispatch->GetChangedTransforms(m_PointSystem, changed);
        for (const TransformAccess& access : changed)
        {
            Transform* transform = nullptr;
            LODGroup* group = FindGroup(access, transform);
            if (group != nullptr && group->GetGroupIndex() < m_Records.size())
                m_Records[group->GetGroupIndex()].worldReferencePoint =
                    transform->TransformPoint(group->GetLocalReferencePoint());
        }
    }
    // The point is computed here too, because scaling the transform moves a reference point that
    // is not at its origin.
    if (m_SizeSystem != -1)
    {
        changed.clear();
        dispatch->GetChangedTransforms(m_SizeSystem, changed);
        for (const TransformAccess& access : changed)
        {
            Transform* transform = nullptr;
            if (LODGroup* group = FindGroup(access, transform))
                UpdateGroupRecord(group->GetGroupIndex(), *group,
                                  transform->TransformPoint(group->GetLocalReferencePoint()),
                                  group->GetSize() * LargestAbsoluteComponent(transform->GetWorldScaleLossy()));
        }
    }
}

// --- Cameras ---------------------------------------------------------------------------------

LODCameraSelection LODGroupManager::ComputeCameraLOD(const LODCameraInput& input, Camera& camera, float timeStep)
{
    LODCameraData* data = nullptr;
    for (LODCameraData* candidate : m_CameraData)
        if (candidate->camera == &camera)
            data = candidate;
    const double now = Now();
    if (data == nullptr)
    {
        data = CORVA_NEW(LODCameraData, m_Label)(m_Label);
        data->camera = &camera;
        // Makes the elapsed time infinite, so the first call computes whatever the clock reads.
        data->lastComputeTime = -std::numeric_limits<double>::infinity();
        m_CameraData.push_back(data);
    }
    // Groups added since a camera first asked get entries (shown nothing,
    // no fade) before anything indexes them.
    for (LODCameraData* each : m_CameraData)
        if (each->masks.size() != m_Records.size())
        {
            each->masks.resize(m_Records.size(), uint8_t(0));
            each->fades.resize(m_Records.size(), 0.0f);
        }
    // A further call within the interval returns the arrays as they are and does not use its time
    // step.
    if (now - data->lastComputeTime > kRecomputeInterval)
    {
        data->lastComputeTime = now;
        ComputeMasks(input, timeStep, *data);
    }
    return LODCameraSelection{data->masks.data(), data->fades.data(), int32_t(data->masks.size())};
}

void LODGroupManager::ComputeMasks(const LODCameraInput& input, float timeStep, LODCameraData& data) const
{
    const double base = input.orthographic ? double(input.orthographicSize)
                                           : std::tan(double(input.fieldOfView) / 360.0 * 2.0 * std::numbers::pi * 0.5);
    // The metric is the height of the view at the group's distance, divided by the bias. A field
    // of view of 60 and a bias of 1 give c = 1.155; at distance 10 the metric is 11.55, below a
    // ratio of 20 (size 2, height 0.1), so that level is near enough. A larger bias keeps fine
    // levels for longer.
    const float c = float(2.0 * base / double(m_LODBias));
    const float step = timeStep / m_CrossFadeDuration;
    const int32_t first = std::max(m_MaximumLODLevel, 0);
    // Capped to stay within the byte. A first level above 7 is past the levels of any record, so
    // the bit is not used then.
    const uint32_t firstBit = 1u << std::min(first, 7);
    // Raw pointers and a count in locals: the byte stores would otherwise
    // make the compiler reload the arrays' fields on every record.
    const LODGroupRecord* const records = m_Records.data();
    const size_t count = m_Records.size();
    uint8_t* const masks = data.masks.data();
    float* const fades = data.fades.data();
    masks[0] = 0;
    fades[0] = 0.0f;
    for (size_t r = 1; r < count; ++r)
    {
        const LODGroupRecord& record = records[r];
        uint8_t& mask = masks[r];
        float& fade = fades[r];
        if (record.forcedMask != 0)
        {
            mask = record.forcedMask;
            fade = 0.0f;
            continue;
        }
        // In an orthographic view the size on screen does not depend on distance, so c serves for
        // every group.
        float metric = c;
        if (!input.orthographic)
        {
            const Vector3f d = record.worldReferencePoint - input.position;
            metric = std::sqrt(c * c * Dot(d, d));
        }
        const uint32_t levelCount = record.levelCount;
        // A maximum LOD level past the group's last one culls the group, as does a record without
        // levels.
        if (uint32_t(first) >= levelCount || metric >= record.cullRatio)
        {
            if (levelCount >= 1 && levelCount <= 7 && IsAnimatedCode(record.fadeCodes[levelCount - 1]))
            {
                // Fading out into the culled bit.
                const uint32_t culled = 1u << levelCount;
                const uint32_t last = culled >> 1;
                if (step > 0.0f && mask == last)
                {
                    mask = uint8_t(last | culled);
                    fade = 1.0f;
                    continue;
                }
                if (step > 0.0f && mask == (last | culled))
                {
                    fade -= step;
                    if (fade > 0.0f)
                        continue;
                }
                // The culled state keeps its own bit instead of 0, so that CrossFadeStep can tell
                // a group coming back, which fades in, from one not seen before, which appears at
                // once.
                mask = uint8_t(culled);
                fade = 0.0f;
                continue;
            }
            mask = 0;
            fade = 0.0f;
            continue;
        }
        uint32_t level = uint32_t(first);
        uint32_t bit = firstBit;
        while (level < levelCount && !(metric < record.ratios[level]))
        {
            ++level;
            bit <<= 1;
        }
        // Possible when a level before the first allowed one has the largest ratio: with ratios 30
        // and 20, first level 1 and metric 25, the cull test passes but no level fits.
        if (level >= levelCount)
        {
            mask = 0;
            fade = 0.0f;
            continue;
        }
        const float ratio = record.ratios[level];
        const uint32_t code = record.fadeCodes[level];
        if (code == kLODFadeCodeNone)
        {
            mask = uint8_t(bit);
            fade = 0.0f;
        }
        else if (code == kLODFadeCodeByPosition)
        {
            // Level 0 starts at the world size, the ratio of a transition height of 1. With world
            // size 2 and ratio 4, a metric of 3 gives fade 0.5. Nearer than that start the fade is
            // negative, which CalculateLODFade turns into 0.
            const float previous = level == 0 ? record.worldSize : record.ratios[level - 1];
            const float range = ratio - previous;
            mask = uint8_t(bit);
            // An empty range has no position in it.
            fade = range != 0.0f ? (metric - previous) / range : 0.0f;
        }
        else if (IsAnimatedCode(code))
        {
            if (!CrossFadeStep(code, bit, mask, fade, step))
            {
                mask = uint8_t(bit);
                fade = 0.0f;
            }
        }
        else
        {
            const float band = FloatFromCode(code);
            // The band is the far end of the level's range. With ratio 10 and band 5, a metric of
            // 7.5 shows both levels at fade 0.5, and up to 5 the level stands alone. After the
            // last level the second bit is the culled one.
            if (band > ratio - metric)
            {
                mask = uint8_t(bit | (bit << 1));
                fade = (ratio - metric) / band;
            }
            else
            {
                mask = uint8_t(bit);
                fade = 0.0f;
            }
        }
    }
}

// The last entry fills the gap, so the order changes and a loop must look at the same index again.
// Arrays handed out for the removed camera are gone afterwards.
void LODGroupManager::RemoveCameraDataAt(size_t index)
{
    CORVA_DELETE(m_CameraData[index], m_Label);
    m_CameraData[index] = m_CameraData.back();
    m_CameraData.pop_back();
}

void LODGroupManager::PruneCameraData()
{
    const double now = Now();
    for (size_t i = 0; i < m_CameraData.size();)
    {
        // A camera that has not computed for longer than a whole cross-fade has no fade worth
        // keeping. If it asks again it starts from mask 0, and its levels appear without a fade.
        if (now - m_CameraData[i]->lastComputeTime > double(m_CrossFadeDuration))
            RemoveCameraDataAt(i);
        else
            ++i;
    }
}

void LODGroupManager::RemoveCamera(Camera& camera)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
        if (m_CameraData[i]->camera == &camera)
        {
            RemoveCameraDataAt(i);
            return;
        }
}
