#pragma once

#include "Runtime/Services/Threads/AtomicPair.h"

// Caller-owned nodes; the first word is the next pointer. Nodes must stay
// valid memory while other threads may still read it (the engine recycles
// them through free lists).
struct LockFreeNode
{
    LockFreeNode* next;
};

// Not atomic: sets node's next pointer and returns the old one.
LockFreeNode* ExchangeNext(LockFreeNode* node, LockFreeNode* next);

// Every successful push and pop steps the tag, so a pop whose head was
// popped and pushed back meanwhile fails its compare-and-swap.
class LockFreeStack
{
public:
    LockFreeStack() { m_Top.Clear(); }

    void Push(LockFreeNode* node);
    // first..last, already linked, goes on top in one step.
    void PushRange(LockFreeNode* first, LockFreeNode* last);
    LockFreeNode* Pop();
    // The whole chain, or null.
    LockFreeNode* PopAll();
    bool IsEmpty() const { return m_Top.LoadPointer() == nullptr; }
    intptr_t GetTag() const { return m_Top.LoadTag(); }

private:
    AtomicPair m_Top;
};

// Under label Thread, 16-byte aligned.
LockFreeStack* CreateLockFreeStack();
void DestroyLockFreeStack(LockFreeStack* stack);
