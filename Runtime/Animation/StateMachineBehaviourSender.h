#pragma once

#include "Runtime/Animation/AnimatorScriptingRecords.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class Animator;
class AnimatorControllerPlayable;

// Which behaviours of a controller belong to which state: a state's (or a
// state machine's) behaviours are the positions [first, first + count) of
// the index array, found by the key (the state's full path or the state
// machine's path hash, the layer index). Ranges are sorted by key A
// (unsigned), then key B (signed).
struct StateMachineBehaviourRange
{
    uint32_t keyA = 0;
    int32_t keyB = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

struct StateMachineBehaviourLookup
{
    const StateMachineBehaviourRange* ranges = nullptr;
    uint32_t rangeCount = 0;
    // Indices into the sender's behaviour list.
    const uint32_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// What sends behaviour messages for a controller node.
class IStateMachineBehaviourSender
{
public:
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviours() const = 0;
    // Instance IDs of the behaviour objects the node uses.
    virtual const dynamic_array<int32_t>& GetBehaviours() const = 0;
    virtual StateMachineBehaviourLookup GetBehaviourLookup() const = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

// Handed to the state machines so that they can send messages; the node
// fills the animator (when bound) and itself.
struct StateMachineBehaviourContext
{
    Animator* animator = nullptr;
    AnimatorControllerPlayable* controller = nullptr;
    IStateMachineBehaviourSender* sender = nullptr;

    explicit StateMachineBehaviourContext(IStateMachineBehaviourSender* behaviourSender) : sender(behaviourSender) {}
};

// Message identifiers, one bit each.
enum StateMachineBehaviourMessage : uint32_t
{
    kOnStateEnterMessage = 1,
    kOnStateExitMessage = 2,
    kOnStateUpdateMessage = 4,
    kOnStateMoveMessage = 8,
    kOnStateIKMessage = 16,
    kOnStateMachineEnterMessage = 32,
    kOnStateMachineExitMessage = 64,
};

// The messages of a state (identifiers 1 to 16), to the behaviours of
// (the state's full path, layer). True once a call returned without an
// exception.
bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfo& stateInfo,
                      int32_t layerIndex, uint32_t messageID);
// The messages of a state machine (32 and 64), to the behaviours of
// (path hash, layer).
bool SendStateMachineMessage(const StateMachineBehaviourContext& context, uint32_t pathHash, int32_t layerIndex,
                             uint32_t messageID);
bool IsSenderValid(const StateMachineBehaviourContext& context);

// The range of the key; null when there is none.
const StateMachineBehaviourRange* FindBehaviourRange(const StateMachineBehaviourLookup& lookup, uint32_t keyA,
                                                     int32_t keyB);
