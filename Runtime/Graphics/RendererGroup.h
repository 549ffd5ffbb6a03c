#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// The index value of "no group": an unregistered group's registration index,
// a top-level group's parent index.
constexpr uint32_t kRendererGroupIndexNone = 0xFFFFF;

// Gathers the renderers below its game object so that they sort as one unit.
// While enabled on an active game object it is registered with the render
// group manager; its parent group is the nearest registered group above it.
// Its update writes its registration index into the sorting-group word of
// every renderer whose nearest group it is.
class RendererGroup : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(RendererGroup, Behaviour)

public:
    RendererGroup(MemLabel label, ObjectCreationMode mode);
    ~RendererGroup() override;

    void CleanupBeforeDestroy() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    void AddToManager() override;
    void RemoveFromManager() override;

    // Two signed halves: the low sorts first, the high second.
    int32_t GetSortingValue() const { return m_SortingValue; }
    void SetSortingValue(int16_t first, int16_t second);
    void SetPackedSortingValue(int32_t packed);

    uint32_t GetRegistrationIndex() const { return m_RegistrationIndex; }
    void SetRegistrationIndex(uint32_t index) { m_RegistrationIndex = index & kRendererGroupIndexNone; }
    uint32_t GetParentGroupIndex() const { return m_ParentGroupIndex; }
    void SetParentGroupIndex(uint32_t index) { m_ParentGroupIndex = index & kRendererGroupIndexNone; }
    bool IsDirty() const { return m_Dirty != 0; }
    void SetDirty() { m_Dirty = 1; }
    ListNode<RendererGroup>& GetDirtyNode() { return m_DirtyNode; }
    // The top-level group above this one, or this one.
    RendererGroup* GetRootGroup() const
    {
        return m_RootGroup != nullptr ? m_RootGroup : const_cast<RendererGroup*>(this);
    }
    // Whether the renderer search stops here: active, enabled and registered.
    bool IsUsable() const;

    // Leaves the dirty list, finds the parent group again and writes the
    // registration index into the renderers it groups.
    void UpdateGroup();

private:
    void RefreshRenderersBelow();

    int32_t m_SortingValue = 0;
    uint32_t m_RegistrationIndex = kRendererGroupIndexNone;
    uint32_t m_ParentGroupIndex = kRendererGroupIndexNone;
    uint8_t m_Dirty = 0;
    ListNode<RendererGroup> m_DirtyNode;
    RendererGroup* m_RootGroup = nullptr;
};

template <class TransferFunction> void RendererGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
