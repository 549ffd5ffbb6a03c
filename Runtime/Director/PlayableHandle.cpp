/*
 * Recycles the nodes behind versioned handles through one lock-free stack per handle kind.
 * Acquiring pops a node or allocates one; releasing clears its target, steps its version and
 * pushes it back, or frees it when no stack exists.
 */
#include "Runtime/Director/PlayableHandle.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Set up and torn down on the main thread while no other thread takes nodes.
constinit LockFreeStack* s_NodeStacks[kHandleKindCount] = {};

PlayableHandleNode* NewNode(uint32_t version)
{
    PlayableHandleNode* node = CORVA_NEW(PlayableHandleNode, kMemDirector)();
    node->version = version;
    return node;
}
} // namespace

void CreateHandleNodeStacks()
{
    // Tested before the loop below fills the gaps, so a repeated call adds no second batch of
    // pre-made nodes.
    if (s_NodeStacks[kPlayableHandleKind] == nullptr)
    {
        s_NodeStacks[kPlayableHandleKind] = CreateLockFreeStack();
        for (int32_t i = 0; i < kPremadePlayableNodeCount; ++i)
            s_NodeStacks[kPlayableHandleKind]->Push(&NewNode(kPremadeHandleNodeVersion)->link);
    }
    for (LockFreeStack*& stack : s_NodeStacks)
    {
        if (stack == nullptr)
            stack = CreateLockFreeStack();
    }
}

void DestroyHandleNodeStacks()
{
    for (LockFreeStack*& stack : s_NodeStacks)
    {
        if (stack == nullptr)
            continue;
        while (LockFreeNode* node = stack->Pop())
            CORVA_DELETE(reinterpret_cast<PlayableHandleNode*>(node), kMemDirector);
        DestroyLockFreeStack(stack);
        stack = nullptr;
    }
}

bool HasHandleNodeStacks()
{
    return s_NodeStacks[kPlayableHandleKind] != nullptr;
}

PlayableHandleNode* AcquireHandleNode(PlayableHandleKind kind)
{
    if (LockFreeStack* stack = s_NodeStacks[kind])
    {
        // A reused node keeps the version its release stepped to: a handle issued at 10 stays
        // invalid, as the node now carries 11.
        if (LockFreeNode* node = stack->Pop())
            return reinterpret_cast<PlayableHandleNode*>(node);
    }
    return NewNode(kNewHandleNodeVersion);
}

void ReleaseHandleNode(PlayableHandleKind kind, PlayableHandleNode*& node)
{
    if (node == nullptr)
        return;
    PlayableHandleNode* released = node;
    // Clears the owner's own pointer through the reference, so a second release finds null and
    // cannot push the node twice.
    node = nullptr;
    // Target and version are written before the push, because afterwards another thread may
    // already have popped the node.
    released->target = nullptr;
    released->version = NextHandleVersion(released->version);
    // An owner that outlives the runtime has no stack left to return to.
    if (LockFreeStack* stack = s_NodeStacks[kind])
        stack->Push(&released->link);
    else
        CORVA_DELETE(released, kMemDirector);
}

void InvalidateHandleNode(PlayableHandleNode* node)
{
    if (node == nullptr)
        return;
    node->version = NextHandleVersion(node->version);
    node->target = nullptr;
}
