#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"

#include <cstdint>

class Renderer;
class RendererGroup;

// The phase-table slot of the per-frame update: after the renderers' own
// update (85), before the cameras cull (94). Slot 86 between them is the GI
// runtime's update.
constexpr int32_t kPlayerLoopSlotRenderGroups = 91;

// One top-level group's record for the cameras' sorting.
struct RenderGroupSortRecord
{
    float position[3];
    float scale[3];
    uint32_t sortKey;
};
static_assert(sizeof(RenderGroupSortRecord) == 28, "seven 32-bit values");

// Keys compare as unsigned numbers in the order of the packed value's low
// half, then its high half, each signed.
inline uint32_t RenderGroupSortKey(int32_t packed)
{
    const uint32_t first = (uint32_t(packed) + 0x8000u) & 0xFFFFu;
    const uint32_t second = uint32_t((packed >> 16) + 0x8000) & 0xFFFFu;
    return (first << 16) | second;
}

// The registered renderer groups, the groups whose membership changed, and
// one sort record per group rebuilt every frame. Main thread only.
class RenderGroupManager
{
public:
    RenderGroupManager();
    ~RenderGroupManager();
    RenderGroupManager(const RenderGroupManager&) = delete;
    RenderGroupManager& operator=(const RenderGroupManager&) = delete;

    // Appends the group and gives it its index; every group is then dirty,
    // since parents may have changed.
    void Register(RendererGroup& group);
    // Later groups move down one index and every group is dirty.
    void Unregister(RendererGroup& group);
    // To the end of the dirty list (out of it first when it is in it).
    void QueueDirty(RendererGroup& group);

    // The dirty groups' updates, then the records of the top-level groups.
    void FrameUpdate();
    void CopySortRecords(dynamic_array<RenderGroupSortRecord>& destination) const;

    const dynamic_array<RendererGroup*>& GetGroups() const { return m_Groups; }
    const dynamic_array<RenderGroupSortRecord>& GetSortRecords() const { return m_SortRecords; }
    const List<RendererGroup>& GetDirtyList() const { return m_DirtyList; }

private:
    void QueueEveryGroup();

    dynamic_array<RendererGroup*> m_Groups;
    dynamic_array<RenderGroupSortRecord> m_SortRecords;
    List<RendererGroup> m_DirtyList;
};

// Null before start-up made it and after shutdown.
RenderGroupManager* GetRenderGroupManager();
// Start-up and shutdown; the first also fills the phase slot, the second clears it.
void CreateRenderGroupManager();
void DestroyRenderGroupManager();

// The nearest usable group on the renderer's game object or above it.
RendererGroup* FindRendererGroup(Renderer& renderer);
// A renderer entered the scene or changed parent: its group is queued, or
// without one every sorting-group slot says "none".
void UpdateRendererGroup(Renderer& renderer);
