/*
 * Keeps renderers tied to the nearest usable group at or above them. Entering or leaving the
 * manager walks the subtree and has UpdateRendererGroup run on each renderer found, while
 * UpdateGroup clears the dirty state, finds the parent and root again and writes the registration
 * index into the renderers' slots. Both walks share one traversal, which stops at nested usable
 * groups, so a renderer is written only by its nearest group.
 */
#include "Runtime/Graphics/RendererGroup.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Platform/iOS/RenderGroupManager.h"

CORVA_IMPLEMENT_OBJECT_CLASS(RendererGroup);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(RendererGroup)

namespace
{
// The nearest usable group on the game object or above it, starting the
// search at from (inclusive).
RendererGroup* FindUsableGroupFrom(Transform* from)
{
    for (Transform* t = from; t != nullptr; t = t->GetParent())
    {
        GameObject* gameObject = t->GetGameObjectPtr();
        // A transform without a game object is skipped, but the climb goes on above it.
        if (gameObject == nullptr)
            continue;
        RendererGroup* group = gameObject->QueryComponent<RendererGroup>();
        if (group != nullptr && group->IsUsable())
            return group;
    }
    return nullptr;
}

// Calls visit for every renderer on the transform's game object and below,
// not descending into game objects that carry another usable group.
template <class Visit> void VisitGroupedRenderers(Transform& transform, const RendererGroup& self, Visit& visit)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        const RendererGroup* other = gameObject->QueryComponent<RendererGroup>();
        // The walking group is exempt from this test, so its own game object never ends the walk.
        // A nested group that is not usable is walked through, and its renderers count as this
        // group's.
        if (other != nullptr && other != &self && other->IsUsable())
            return;
        for (int c = 0, n = gameObject->GetComponentCount(); c < n; ++c)
        {
            Corva::Component& component = gameObject->GetComponentAtIndex(c);
            if (component.Is<Renderer>())
                visit(static_cast<Renderer&>(component));
        }
    }
    for (size_t i = 0, n = transform.GetChildrenCount(); i < n; ++i)
        VisitGroupedRenderers(transform.GetChild(i), self, visit);
}
} // namespace

RendererGroup::RendererGroup(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_DirtyNode(this) {}

RendererGroup::~RendererGroup() {}

bool RendererGroup::IsUsable() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled() &&
           m_RegistrationIndex != kRendererGroupIndexNone;
}

void RendererGroup::SetSortingValue(int16_t first, int16_t second)
{
    // Going through uint16_t stops sign extension: first = -1, second = 2 packs to 0x0002FFFF,
    // where a widened -1 would overwrite the upper half.
    SetPackedSortingValue(int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16)));
}

void RendererGroup::SetPackedSortingValue(int32_t packed)
{
    m_SortingValue = packed;
}

void RendererGroup::AddToManager()
{
    // Registration comes before the refresh because IsUsable rejects a group that has no
    // registration index.
    if (RenderGroupManager* manager = GetRenderGroupManager())
        manager->Register(*this);
    RefreshRenderersBelow();
}

void RendererGroup::RemoveFromManager()
{
    if (RenderGroupManager* manager = GetRenderGroupManager())
        manager->Unregister(*this);
    m_DirtyNode.RemoveFromList();
    m_Dirty = 0;
    m_ParentGroupIndex = kRendererGroupIndexNone;
    m_RootGroup = nullptr;
    // The renderers it grouped fall to the next group above, or to none.
    RefreshRenderersBelow();
}

void RendererGroup::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    // Never left behind in the dirty list.
    m_DirtyNode.RemoveFromList();
}

void RendererGroup::RefreshRenderersBelow()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return;
    auto refresh = [](Renderer& renderer) { UpdateRendererGroup(renderer); };
    VisitGroupedRenderers(*transform, *this, refresh);
}

void RendererGroup::UpdateGroup()
{
    // Done before the early return, so a group without a transform also leaves the dirty list.
    m_DirtyNode.RemoveFromList();
    m_Dirty = 0;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return;
    // The search includes its starting point, so it begins one level up; otherwise a usable group
    // would find itself.
    RendererGroup* parent = FindUsableGroupFrom(transform->GetParent());
    m_ParentGroupIndex = parent != nullptr ? parent->GetRegistrationIndex() : kRendererGroupIndexNone;
    // Takes the parent's stored root, so the parent must be updated first. With A above B above C,
    // B gets A, then C gets A through B. Null marks a top-level group.
    m_RootGroup = parent != nullptr ? parent->GetRootGroup() : nullptr;
    const uint32_t index = m_RegistrationIndex;
    auto write = [index](Renderer& renderer)
    {
        for (int32_t slot = 0, count = renderer.GetSortingGroupSlotCount(); slot < count; ++slot)
            renderer.SetSortingGroupID(index, slot);
    };
    VisitGroupedRenderers(*transform, *this, write);
}
