/*
 * Runs the per-pass calls of behaviours through three managers that differ only in the Behaviour
 * method they call. Each manager maps an execution order to a pair of lists: AddBehaviour links a
 * node into the pending one, and CommonUpdate moves it to the active one at the start of the next
 * pass. The map's ascending keys give the calling order.
 */
#include "Runtime/Services/Behaviours/BehaviourManager.h"

#include "Runtime/Core/Behaviour.h"

namespace
{
constinit BehaviourManager* s_BehaviourManager = nullptr;
constinit FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
constinit LateBehaviourManager* s_LateBehaviourManager = nullptr;
} // namespace

BaseBehaviourManager::BaseBehaviourManager() {}

BaseBehaviourManager::~BaseBehaviourManager()
{
    // Behaviours that outlive the manager find their nodes unlinked: a list
    // unlinks what it holds when it goes.
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        CORVA_DELETE(it->second.active, kMemManager);
        CORVA_DELETE(it->second.pending, kMemManager);
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    ListMap::iterator it = m_Lists.find(executionOrder);
    if (it == m_Lists.end())
    {
        Lists lists = {CORVA_NEW(List<Behaviour>, kMemManager)(), CORVA_NEW(List<Behaviour>, kMemManager)()};
        it = m_Lists.insert(ListMap::value_type(executionOrder, lists)).first;
    }
    // Goes to pending even outside a pass, so a running CommonUpdate never meets a node added by
    // one of its own calls.
    it->second.pending->push_back(node);
}

template <BaseBehaviourManager::BehaviourOperation kOperation> void BaseBehaviourManager::CommonUpdate()
{
    // Pending registrations join the end of their active lists.
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
        it->second.active->splice_back(*it->second.pending);

    // A separate loop, begun after all pending lists are merged: merging here would let a
    // behaviour added by order 0 to order 10 run in the same pass. A new order inserted by a call
    // leaves the map iterator valid and is met with an empty active list.
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        List<Behaviour>& active = *it->second.active;
        // The pass walks a list of its own: whatever a call unlinks, whether
        // still waiting or already called, leaves no dangling position.
        List<Behaviour> waiting;
        waiting.splice_back(active);
        while (!waiting.empty())
        {
            BehaviourListNode* node = waiting.front();
            // Moved back before the call, because the call may unlink or destroy the behaviour;
            // the node is not touched afterwards.
            active.move_front_to_back(waiting);
            (node->GetOwner()->*kOperation)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

BehaviourManager* GetBehaviourManager()
{
    return s_BehaviourManager;
}

FixedBehaviourManager* GetFixedBehaviourManager()
{
    return s_FixedBehaviourManager;
}

LateBehaviourManager* GetLateBehaviourManager()
{
    return s_LateBehaviourManager;
}

void InitializeBehaviourManagers()
{
    if (s_BehaviourManager == nullptr)
        s_BehaviourManager = CORVA_NEW(BehaviourManager, kMemManager)();
    if (s_FixedBehaviourManager == nullptr)
        s_FixedBehaviourManager = CORVA_NEW(FixedBehaviourManager, kMemManager)();
    if (s_LateBehaviourManager == nullptr)
        s_LateBehaviourManager = CORVA_NEW(LateBehaviourManager, kMemManager)();
}

void CleanupBehaviourManagers()
{
    CORVA_DELETE(s_BehaviourManager, kMemManager);
    CORVA_DELETE(s_FixedBehaviourManager, kMemManager);
    CORVA_DELETE(s_LateBehaviourManager, kMemManager);
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
}
