/*
 * Keeps the registered renderer groups in one array, updates the dirty ones each frame and then
 * writes sort records for the top-level groups. A single manager is made at start-up, and a
 * player-loop slot calls its FrameUpdate. Registering or unregistering can change indices and
 * parents, so both queue every group again, while a renderer that enters the scene or changes
 * parent queues just its nearest usable group. A group's registration index must equal its
 * position in m_Groups, because a parent is named by such an index and the records lie in the same
 * order.
 */
#include "Runtime/Platform/iOS/RenderGroupManager.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererGroup.h"
#include "Runtime/Player/PlayerLoop.h"

#include <cstring>

namespace
{
RenderGroupManager* s_RenderGroupManager = nullptr;

void RenderGroupFramePhase()
{
    if (s_RenderGroupManager != nullptr)
        s_RenderGroupManager->FrameUpdate();
}

void StartRenderGroupManager(void*)
{
    CreateRenderGroupManager();
}

void StopRenderGroupManager(void*)
{
    DestroyRenderGroupManager();
}

RegisterRuntimeInitializeAndCleanup s_RenderGroupManagerRegistration(&StartRenderGroupManager, &StopRenderGroupManager);
} // namespace

RenderGroupManager::RenderGroupManager() : m_Groups(kMemDynamicArray), m_SortRecords(kMemDynamicArray) {}

RenderGroupManager::~RenderGroupManager()
{
    // The list nodes belong to the groups, which the manager does not own, so the list is emptied
    // first. Resetting each index lets a later manager's Register accept the same group.
    m_DirtyList.clear();
    for (RendererGroup* group : m_Groups)
        group->SetRegistrationIndex(kRendererGroupIndexNone);
}

void RenderGroupManager::Register(RendererGroup& group)
{
    // A second registration is ignored; otherwise the group would stand twice in the array with
    // only one index.
    if (group.GetRegistrationIndex() != kRendererGroupIndexNone)
        return;
    group.SetRegistrationIndex(uint32_t(m_Groups.size()));
    m_Groups.push_back(&group);
    QueueEveryGroup();
}

void RenderGroupManager::Unregister(RendererGroup& group)
{
    // The stored index must lie inside the array and its slot must hold this very group, so a
    // group that is not registered changes nothing.
    const uint32_t index = group.GetRegistrationIndex();
    if (index >= m_Groups.size() || m_Groups[index] != &group)
        return;
    m_Groups.erase(m_Groups.begin() + index);
    // Erasing shifts the later groups: with four groups and index 1 removed, those at 2 and 3 are
    // renumbered 1 and 2.
    for (size_t i = index; i < m_Groups.size(); ++i)
        m_Groups[i]->SetRegistrationIndex(uint32_t(i));
    group.SetRegistrationIndex(kRendererGroupIndexNone);
    // Taken out of the dirty list as well, so FrameUpdate cannot reach a group that has left the
    // array.
    group.GetDirtyNode().RemoveFromList();
    QueueEveryGroup();
}

void RenderGroupManager::QueueEveryGroup()
{
    for (RendererGroup* group : m_Groups)
        QueueDirty(*group);
}

void RenderGroupManager::QueueDirty(RendererGroup& group)
{
    group.SetDirty();
    m_DirtyList.push_back(group.GetDirtyNode());
}

// The dirty list is drained until it is empty, so a group queued during another's update is still
// handled in this frame, before the records read positions and sorting values.
void RenderGroupManager::FrameUpdate()
{
    if (m_Groups.empty())
        return;
    // Each update takes its group out of the list.
    while (!m_DirtyList.empty())
        m_DirtyList.begin()->GetOwner()->UpdateGroup();

    const size_t count = m_Groups.size();
    const size_t previous = m_SortRecords.size();
    m_SortRecords.resize_uninitialized(count);
    // The resize leaves added records without values and the loop below skips nested groups, so
    // the new tail is zeroed: growing from 3 to 5 clears records 3 and 4, 56 bytes.
    if (count > previous)
        std::memset(static_cast<void*>(m_SortRecords.data() + previous), 0,
                    (count - previous) * sizeof(RenderGroupSortRecord));
    for (size_t i = 0; i < count; ++i)
    {
        RendererGroup& group = *m_Groups[i];
        // A parent index past the list is stale: the group counts as top level.
        const uint32_t parent = group.GetParentGroupIndex();
        if (parent != kRendererGroupIndexNone && parent < count)
            continue;
        Transform* transform = group.GetGameObject().GetTransformPtr();
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        RenderGroupSortRecord& record = m_SortRecords[i];
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        record.scale[0] = record.scale[1] = record.scale[2] = 1.0f;
        // The key puts the low half first: 0x0001FFFF (low -1, high 1) becomes 0x7FFF8001, which
        // sorts before the 0x80008000 of a packed 0.
        record.sortKey = RenderGroupSortKey(group.GetSortingValue());
    }
}

void RenderGroupManager::CopySortRecords(dynamic_array<RenderGroupSortRecord>& destination) const
{
    destination.resize_uninitialized(m_SortRecords.size());
    if (!m_SortRecords.empty())
        std::memcpy(static_cast<void*>(destination.data()), m_SortRecords.data(),
                    m_SortRecords.size() * sizeof(RenderGroupSortRecord));
}

RenderGroupManager* GetRenderGroupManager()
{
    return s_RenderGroupManager;
}

void CreateRenderGroupManager()
{
    if (s_RenderGroupManager != nullptr)
        return;
    s_RenderGroupManager = CORVA_NEW(RenderGroupManager, kMemDynamicArray)();
    GetPlayerLoopTable().slots[kPlayerLoopSlotRenderGroups] = &RenderGroupFramePhase;
}

void DestroyRenderGroupManager()
{
    // The slot is emptied before the manager is deleted, and only while it still holds this phase,
    // so another function placed there stays.
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kPlayerLoopSlotRenderGroups];
    if (slot == &RenderGroupFramePhase)
        slot = nullptr;
    if (s_RenderGroupManager == nullptr)
        return;
    CORVA_DELETE(s_RenderGroupManager, kMemDynamicArray);
    s_RenderGroupManager = nullptr;
}

RendererGroup* FindRendererGroup(Renderer& renderer)
{
    // A group that cannot be used sends the search on to the parents.
    GameObject* gameObject = renderer.GetGameObjectPtr();
    for (Transform* t = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr; t != nullptr;
         t = t->GetParent())
    {
        GameObject* owner = t->GetGameObjectPtr();
        RendererGroup* group = owner != nullptr ? owner->QueryComponent<RendererGroup>() : nullptr;
        if (group != nullptr && group->IsUsable())
            return group;
    }
    return nullptr;
}

void UpdateRendererGroup(Renderer& renderer)
{
    if (RendererGroup* group = FindRendererGroup(renderer))
    {
        // The group is marked dirty in either case; queueing it also needs a registered root and a
        // living manager.
        group->SetDirty();
        if (group->GetRootGroup()->GetRegistrationIndex() != kRendererGroupIndexNone)
            if (RenderGroupManager* manager = GetRenderGroupManager())
                manager->QueueDirty(*group);
        return;
    }
    for (int32_t slot = 0, count = renderer.GetSortingGroupSlotCount(); slot < count; ++slot)
        renderer.SetSortingGroupID(kRendererGroupIndexNone, slot);
}
