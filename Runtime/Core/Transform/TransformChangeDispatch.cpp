#include "Runtime/Core/Transform/TransformChangeDispatch.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
TransformChangeDispatch* s_TransformChangeDispatch = nullptr;

void CreateTransformChangeDispatch(void*)
{
    s_TransformChangeDispatch = CORVA_NEW(TransformChangeDispatch, kMemDefault)();
}

void DestroyTransformChangeDispatch(void*)
{
    CORVA_DELETE(s_TransformChangeDispatch, kMemDefault);
    s_TransformChangeDispatch = nullptr;
}

// Before the classes' initialise hooks, which register systems.
RegisterRuntimeInitializeAndCleanup s_TransformChangeDispatchRegistration(&CreateTransformChangeDispatch,
                                                                          &DestroyTransformChangeDispatch, -2);
} // namespace

TransformChangeDispatch* GetTransformChangeDispatchPtr()
{
    return s_TransformChangeDispatch;
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_Queue(kMemDynamicArray), m_InterestMasks{0, 0, 0, 0}, m_UsedSystems(0), m_ExcludedSystems(0)
{
}

TransformChangeSystemID TransformChangeDispatch::RegisterSystem(uint32_t kinds)
{
    for (int system = 0; system < kMaxSystems; ++system)
    {
        const uint32_t bit = 1u << system;
        if ((m_UsedSystems & bit) != 0)
            continue;
        m_UsedSystems |= bit;
        for (int kind = 0; kind < kKindCount; ++kind)
            if ((kinds & (1u << kind)) != 0)
                m_InterestMasks[kind] |= bit;
        return system;
    }
    LogReport(kLogModeError, "Only up to 32 systems are supported in TransformChangeDispatch");
    return -1;
}

void TransformChangeDispatch::UnregisterSystem(TransformChangeSystemID& system)
{
    if (system < 0 || system >= kMaxSystems)
    {
        system = -1;
        return;
    }
    const uint32_t bit = 1u << system;
    m_UsedSystems &= ~bit;
    // A later system reusing the ID must not inherit the exclusion.
    m_ExcludedSystems &= ~bit;
    for (uint32_t& mask : m_InterestMasks)
        mask &= ~bit;
    system = -1;
}

void TransformChangeDispatch::ExcludeSystem(TransformChangeSystemID system)
{
    if (system >= 0 && system < kMaxSystems)
        m_ExcludedSystems |= 1u << system;
}

uint32_t TransformChangeDispatch::GetInterestMask(uint32_t kinds) const
{
    uint32_t mask = 0;
    for (int kind = 0; kind < kKindCount; ++kind)
        if ((kinds & (1u << kind)) != 0)
            mask |= m_InterestMasks[kind];
    return mask;
}

void TransformChangeDispatch::RefreshInterestMasks(TransformHierarchy& hierarchy) const
{
    hierarchy.systemsInterestedInPosition = m_InterestMasks[0];
    hierarchy.systemsInterestedInRotation = m_InterestMasks[1];
    hierarchy.systemsInterestedInScale = m_InterestMasks[2];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int32_t index,
                                                  TransformChangeSystemID system, bool interested)
{
    RefreshInterestMasks(hierarchy);
    if (system < 0 || system >= kMaxSystems)
        return;
    const uint32_t bit = 1u << system;
    if (interested)
        hierarchy.interestedSystems[index] |= bit;
    else
    {
        hierarchy.interestedSystems[index] &= ~bit;
        hierarchy.changedSystems[index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index,
                                                 TransformChangeSystemID system) const
{
    if (system < 0 || system >= kMaxSystems)
        return false;
    return (hierarchy.interestedSystems[index] & (1u << system)) != 0;
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& hierarchy)
{
    if (hierarchy.dispatchIndex != -1 || (hierarchy.combinedChangedSystems & ~m_ExcludedSystems) == 0)
        return;
    hierarchy.dispatchIndex = static_cast<int32_t>(m_Queue.size());
    m_Queue.push_back(&hierarchy);
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& hierarchy)
{
    const int32_t index = hierarchy.dispatchIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_Queue.size() || m_Queue[index] != &hierarchy)
        return;
    TransformHierarchy* last = m_Queue.back();
    m_Queue[index] = last;
    last->dispatchIndex = index;
    m_Queue.pop_back();
    hierarchy.dispatchIndex = -1;
}
