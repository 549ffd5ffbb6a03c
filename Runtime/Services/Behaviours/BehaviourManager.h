#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>
#include <map>
#include <utility>

class Behaviour;

// A behaviour's link into one manager's lists; the behaviour owns it and
// unlinks it itself. An unlinked node has null links.
typedef ListNode<Behaviour> BehaviourListNode;

// Calls one operation on every registered behaviour per pass, in ascending
// execution order and, within one order, in registration order. Behaviours
// added during a pass are first called in the next one; behaviours unlinked
// during a pass before their turn are not called.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager();
    // Frees the lists; the nodes still linked are left unlinked.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Appends the node to the pending list of the execution order, unlinking
    // it first from wherever it is.
    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);

protected:
    typedef void (Behaviour::*BehaviourOperation)();
    template <BehaviourOperation kOperation> void CommonUpdate();

private:
    struct Lists
    {
        List<Behaviour>* active;
        List<Behaviour>* pending;
    };
    typedef std::map<int32_t, Lists, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Lists>, kMemManager>>
        ListMap;

    ListMap m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Between Behaviour's class initialisation and cleanup; null outside.
BehaviourManager* GetBehaviourManager();
FixedBehaviourManager* GetFixedBehaviourManager();
LateBehaviourManager* GetLateBehaviourManager();

// Behaviour's class hooks: create (once) and destroy the three managers.
void InitializeBehaviourManagers();
void CleanupBehaviourManagers();
