/*
 * Holds the levels of an LOD group and keeps its record in the LODGroupManager and its renderers'
 * back pointers in step with them. m_LODs stores the listed instance IDs, while m_Renderers stores
 * the resolved renderers, each once. A m_GroupIndex of 0 means not registered: setters then change
 * the members alone, and RegisterWithManager sends the result later. Whenever membership or the
 * index changes, the renderers concerned are told to refresh their scene entries.
 */
#include "Runtime/Graphics/LODGroup.h"

#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/LODGroupManager.h"
#include "Runtime/Graphics/Renderer.h"

#include <algorithm>
#include <cmath>

CORVA_IMPLEMENT_OBJECT_CLASS(LODGroup);

namespace
{
// Does nothing without a dispatcher or with a system of -1. Turning interest on builds the
// transform's hierarchy if it has none, because interest is stored per hierarchy and index.
void SetTransformInterest(Transform& transform, TransformChangeSystemID system, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || system == -1)
        return;
    // A hierarchy already torn down (the game object goes too) has no
    // interest left to clear; building one again would only leak it.
    if (!interested && transform.GetHierarchy() == nullptr)
        return;
    transform.EnsureHierarchy();
    dispatch->SetSystemInterested(*transform.GetHierarchy(), transform.GetHierarchyIndex(), system, interested);
}
} // namespace

LODGroup::LODGroup(MemLabel label, ObjectCreationMode mode)
    : Corva::Component(label, mode), m_LocalReferencePoint(0.0f, 0.0f, 0.0f), m_Size(1.0f),
      m_FadeMode(kLODFadeModeNone), m_AnimateCrossFading(false), m_LODs(label), m_GroupIndex(0), m_Renderers(label)
{
}

// After CleanupBeforeDestroy both calls find nothing to do, as the renderer list is empty and the
// index is 0.
LODGroup::~LODGroup()
{
    // Destroyed without the clean-up (a lone component, or at shutdown): the
    // game object may be gone already, its transform is not touched.
    DetachRenderers();
    UnregisterFromManager(false);
}

void LODGroup::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    if (m_GroupIndex == 0)
        RegisterWithManager();
}

// Runs ahead of the base clean-up, while the transform can still be reached to clear its interest.
void LODGroup::CleanupBeforeDestroy()
{
    DetachRenderers();
    UnregisterFromManager(true);
    Super::CleanupBeforeDestroy();
}

void LODGroup::RegisterWithManager()
{
    LODGroupManager* manager = GetEngineLODGroupManager();
    if (manager == nullptr)
        return;
    // The index has to be set before UpdateRecord, which returns early while it is 0.
    m_GroupIndex = manager->AddGroup(*this);
    if (Transform* transform = GetTransformPtr())
    {
        SetTransformInterest(*transform, manager->GetPointSystem(), true);
        SetTransformInterest(*transform, manager->GetSizeSystem(), true);
    }
    UpdateRecord();
    RefreshRendererEntries();
}

void LODGroup::UnregisterFromManager(bool leaveTransform)
{
    if (m_GroupIndex == 0)
        return;
    LODGroupManager* manager = GetEngineLODGroupManager();
    if (manager != nullptr)
    {
        if (Transform* transform = leaveTransform ? GetTransformPtr() : nullptr)
        {
            SetTransformInterest(*transform, manager->GetPointSystem(), false);
            SetTransformInterest(*transform, manager->GetSizeSystem(), false);
        }
        manager->RemoveGroup(m_GroupIndex);
    }
    m_GroupIndex = 0;
}

void LODGroup::DetachRenderers()
{
    // Works on a copy so that the member list is already empty when the renderers are called.
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    renderers.assign(m_Renderers.begin(), m_Renderers.end());
    m_Renderers.clear();
    for (Renderer* renderer : renderers)
    {
        renderer->SetLODGroup(nullptr);
        renderer->RefreshSceneEntryLOD();
    }
}

void LODGroup::RefreshRendererEntries()
{
    for (Renderer* renderer : m_Renderers)
        renderer->RefreshSceneEntryLOD();
}

void LODGroup::UpdateRecord()
{
    LODGroupManager* manager = GetEngineLODGroupManager();
    Transform* transform = GetTransformPtr();
    if (manager == nullptr || m_GroupIndex == 0 || transform == nullptr)
        return;
    const Vector3f scale = transform->GetWorldScaleLossy();
    // The size is scaled by the largest axis, with signs dropped so that mirroring cannot make it
    // negative: size 2 under a scale of (1, -3, 2) becomes 6.
    const float largest = std::max(std::abs(scale.x), std::max(std::abs(scale.y), std::abs(scale.z)));
    manager->UpdateGroupRecord(m_GroupIndex, *this, transform->TransformPoint(m_LocalReferencePoint), m_Size * largest);
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    UpdateRecord();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    UpdateRecord();
}

void LODGroup::SetFadeMode(int32_t mode)
{
    m_FadeMode = mode;
    UpdateRecord();
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    m_AnimateCrossFading = animate;
    UpdateRecord();
}

// Replaces all levels. Null levels empty the group, and levels past kMaxLevels are dropped. The
// input must not point into m_LODs, which is cleared before it is read.
void LODGroup::SetLODs(const LODLevel* levels, size_t count)
{
    count = levels != nullptr ? std::min(count, kMaxLevels) : 0;
    m_LODs.clear();
    for (size_t i = 0; i < count; ++i)
    {
        LODLevel& level = m_LODs.emplace_back();
        level.screenRelativeTransitionHeight = levels[i].screenRelativeTransitionHeight;
        level.fadeTransitionWidth = levels[i].fadeTransitionWidth;
        level.renderers.assign(levels[i].renderers.begin(), levels[i].renderers.end());
    }
    // Renderers no longer listed leave the group, listed ones join it.
    dynamic_array<Renderer*> previous(kMemTempAlloc);
    // The old list is kept to find out afterwards which renderers have left.
    previous.assign(m_Renderers.begin(), m_Renderers.end());
    m_Renderers.clear();
    for (const LODLevel& level : m_LODs)
        for (int32_t id : level.renderers)
        {
            Renderer* renderer = PPtr<Renderer>(id).Resolve();
            // An ID that does not resolve is skipped here but stays in m_LODs. A renderer listed
            // in several levels is added once.
            if (renderer == nullptr || std::find(m_Renderers.begin(), m_Renderers.end(), renderer) != m_Renderers.end())
                continue;
            // A renderer belongs to one group at a time, so its former group must drop it before
            // the back pointer is overwritten.
            if (renderer->GetLODGroup() != nullptr && renderer->GetLODGroup() != this)
                renderer->GetLODGroup()->RemoveRenderer(*renderer);
            renderer->SetLODGroup(this);
            m_Renderers.push_back(renderer);
        }
    for (Renderer* renderer : previous)
        if (std::find(m_Renderers.begin(), m_Renderers.end(), renderer) == m_Renderers.end())
        {
            renderer->SetLODGroup(nullptr);
            renderer->RefreshSceneEntryLOD();
        }
    UpdateRecord();
    RefreshRendererEntries();
}

void LODGroup::ForceLOD(int32_t level)
{
    // Level 2 gives the mask 4; a level out of range, such as -1, gives 0.
    if (LODGroupManager* manager = GetEngineLODGroupManager())
        manager->SetForcedMask(m_GroupIndex, level >= 0 && level < int32_t(kMaxLevels) ? uint8_t(1u << level) : 0);
}

// Renderers hand on the index through their scene entries, so a new one has to reach them at once.
void LODGroup::SetGroupIndex(uint32_t index)
{
    m_GroupIndex = index;
    RefreshRendererEntries();
}

// Bit i is set when level i lists the renderer's ID: listed in levels 0 and 2, it gets the mask 5.
// The mask has eight bits, so kMaxLevels must not exceed 8.
void LODGroup::GetGroupIndexAndMask(const Renderer& renderer, uint32_t& groupIndex, uint8_t& lodMask) const
{
    groupIndex = m_GroupIndex;
    lodMask = 0;
    const int32_t id = renderer.GetInstanceID();
    for (size_t i = 0; i < m_LODs.size(); ++i)
    {
        const dynamic_array<int32_t>& renderers = m_LODs[i].renderers;
        if (std::find(renderers.begin(), renderers.end(), id) != renderers.end())
            lodMask |= uint8_t(1u << i);
    }
}

// Fills the gap with the last entry, so the order of m_Renderers is not kept. The IDs in m_LODs
// stay as they are.
void LODGroup::RemoveRenderer(Renderer& renderer)
{
    const auto found = std::find(m_Renderers.begin(), m_Renderers.end(), &renderer);
    if (found == m_Renderers.end())
        return;
    *found = m_Renderers.back();
    m_Renderers.pop_back();
    renderer.SetLODGroup(nullptr);
    renderer.RefreshSceneEntryLOD();
}
