/*
 * Lets up to 31 systems hear about structural changes to the elements they care about. A system
 * registers a callback with the event kinds it wants and gets back a slot number, which doubles as
 * its bit position in each element's hierarchyChangeInterest word. A dispatch goes through the
 * slots in ascending order, walks a subtree or an ancestor path, gathers the elements carrying
 * that slot's bit and calls back once per system with the whole list. The single instance is
 * created and destroyed by the runtime's initialise and cleanup hooks.
 */
#include "Runtime/Core/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
TransformHierarchyChangeDispatch* s_TransformHierarchyChangeDispatch = nullptr;

void CreateTransformHierarchyChangeDispatch(void*)
{
    s_TransformHierarchyChangeDispatch = CORVA_NEW(TransformHierarchyChangeDispatch, kMemDefault)();
}

void DestroyTransformHierarchyChangeDispatch(void*)
{
    CORVA_DELETE(s_TransformHierarchyChangeDispatch, kMemDefault);
    s_TransformHierarchyChangeDispatch = nullptr;
}

RegisterRuntimeInitializeAndCleanup
    s_TransformHierarchyChangeDispatchRegistration(&CreateTransformHierarchyChangeDispatch,
                                                   &DestroyTransformHierarchyChangeDispatch, -2);

// 124 elements (about 2000 bytes) stay on the stack.
constexpr size_t kStackElements = 124;
} // namespace

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr()
{
    return s_TransformHierarchyChangeDispatch;
}

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch() : m_UsedSystems(0), m_Entries{} {}

TransformHierarchyChangeSystemID
TransformHierarchyChangeDispatch::RegisterSystem(uint32_t kinds, TransformHierarchyChangeCallback callback)
{
    for (int system = 0; system < kMaxSystems; ++system)
    {
        // A non-zero kinds is what marks a slot as taken, so a caller has to pass at least one
        // kind bit. The lowest free slot wins: with 0 and 2 in use, the next system gets 1.
        if (m_Entries[system].kinds != 0)
            continue;
        m_Entries[system].kinds = kinds;
        m_Entries[system].callback = callback;
        m_UsedSystems |= 1u << system;
        return system;
    }
    LogReport(kLogModeError, "TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(TransformHierarchyChangeSystemID& system)
{
    if (system >= 0 && system < kMaxSystems)
    {
        m_UsedSystems &= ~(1u << system);
        m_Entries[system].kinds = 0;
        m_Entries[system].callback = nullptr;
    }
    system = -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int32_t index,
                                                           TransformHierarchyChangeSystemID system, bool interested)
{
    if (system < 0 || system >= kMaxSystems)
        return;
    if (interested)
        hierarchy.hierarchyChangeInterest[index] |= 1u << system;
    else
        hierarchy.hierarchyChangeInterest[index] &= ~(1u << system);
}

template <class Visit>
void TransformHierarchyChangeDispatch::Dispatch(const TransformHierarchy& hierarchy, uint32_t kind, Visit visit)
{
    if (m_UsedSystems == 0)
        return;
    TransformAccess stackElements[kStackElements];
    dynamic_array<TransformAccess> elements(stackElements, 0, kStackElements, kMemTempAlloc);
    for (int system = 0; system < kMaxSystems; ++system)
    {
        const Entry& entry = m_Entries[system];
        if ((entry.kinds & kind) == 0 || entry.callback == nullptr)
            continue;
        const uint32_t bit = 1u << system;
        // One buffer serves all systems in turn, so a callback must not keep the pointer it
        // receives after it returns.
        elements.clear();
        visit(
            [&](int32_t index)
            {
                if ((hierarchy.hierarchyChangeInterest[index] & bit) != 0)
                    elements.push_back(
                        TransformAccess{const_cast<TransformHierarchy*>(&hierarchy), static_cast<uint32_t>(index)});
            });
        // A system with no marked element on this walk is not called at all, so callbacks never
        // see a count of 0.
        if (!elements.empty())
            entry.callback(elements.data(), elements.size());
    }
}

void TransformHierarchyChangeDispatch::DispatchSubtree(const TransformHierarchy& hierarchy, int32_t index,
                                                       uint32_t kind)
{
    Dispatch(hierarchy, kind,
             [&](auto&& collect)
             {
                 int32_t element = index;
                 // The count includes the element itself, and pre-order keeps a subtree contiguous
                 // in the chain. For a chain 0, A, B, C where B is a child of A, deepChildCount[A]
                 // is 2, so A and B are visited and the walk stops before C.
                 for (uint32_t n = hierarchy.deepChildCount[index]; n > 0; --n)
                 {
                     collect(element);
                     element = hierarchy.nextIndices[element];
                 }
             });
}

void TransformHierarchyChangeDispatch::DispatchAncestors(const TransformHierarchy& hierarchy, int32_t index,
                                                         uint32_t kind)
{
    Dispatch(hierarchy, kind,
             [&](auto&& collect)
             {
                 for (int32_t element = index; element != -1; element = hierarchy.parentIndices[element])
                     collect(element);
             });
}
