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
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode* sentinels[] = {it->second.active, it->second.pending};
        for (BehaviourListNode* sentinel : sentinels)
        {
            // Behaviours that outlive the manager must find their nodes unlinked.
            while (sentinel->m_Next != sentinel)
                sentinel->m_Next->RemoveFromList();
            sentinel->m_Prev = sentinel->m_Next = nullptr;
            CORVA_DELETE(sentinel, kMemManager);
        }
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    ListMap::iterator it = m_Lists.find(executionOrder);
    if (it == m_Lists.end())
    {
        // Sentinels of empty lists point at themselves.
        Lists lists = {CORVA_NEW(BehaviourListNode, kMemManager)(nullptr),
                       CORVA_NEW(BehaviourListNode, kMemManager)(nullptr)};
        for (BehaviourListNode* sentinel : {lists.active, lists.pending})
            sentinel->m_Prev = sentinel->m_Next = sentinel;
        it = m_Lists.insert(ListMap::value_type(executionOrder, lists)).first;
    }

    node.RemoveFromList();
    BehaviourListNode* pending = it->second.pending;
    node.m_Prev = pending->m_Prev;
    node.m_Next = pending;
    pending->m_Prev->m_Next = &node;
    pending->m_Prev = &node;
}

void BaseBehaviourManager::CommonUpdate(BehaviourOperation operation)
{
    // Pending registrations join the end of their active lists.
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode* active = it->second.active;
        BehaviourListNode* pending = it->second.pending;
        if (pending->m_Next == pending)
            continue;
        BehaviourListNode* first = pending->m_Next;
        BehaviourListNode* last = pending->m_Prev;
        first->m_Prev = active->m_Prev;
        active->m_Prev->m_Next = first;
        last->m_Next = active;
        active->m_Prev = last;
        pending->m_Prev = pending->m_Next = pending;
    }

    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode* active = it->second.active;
        if (active->m_Next == active)
            continue;

        // The pass walks a list of its own: whatever a call unlinks, whether
        // still waiting or already called, leaves no dangling position.
        BehaviourListNode waiting;
        waiting.m_Next = active->m_Next;
        waiting.m_Prev = active->m_Prev;
        waiting.m_Next->m_Prev = &waiting;
        waiting.m_Prev->m_Next = &waiting;
        active->m_Prev = active->m_Next = active;

        while (waiting.m_Next != &waiting)
        {
            BehaviourListNode* node = waiting.m_Next;
            node->RemoveFromList();
            node->m_Prev = active->m_Prev;
            node->m_Next = active;
            active->m_Prev->m_Next = node;
            active->m_Prev = node;
            (node->m_Owner->*operation)();
        }
        waiting.m_Prev = waiting.m_Next = nullptr;
    }
}

void BehaviourManager::Update()
{
    CommonUpdate(&Behaviour::Update);
}

void FixedBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::FixedUpdate);
}

void LateBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::LateUpdate);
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
