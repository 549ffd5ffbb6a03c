#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Threads/AtomicPair.h"

// A node: the next pointer and three words of payload.
struct LockFreeQueueNode
{
    LockFreeQueueNode* next;
    void* payload[3];
};

// Multiple producers, multiple consumers. The head is a dummy node whose
// payload has been taken; a dequeue copies the next node's payload into the
// old dummy and hands that out, and the next node becomes the dummy.
class LockFreeQueue
{
public:
    void Enqueue(LockFreeQueueNode* node);
    // first..last, linked by the caller.
    void EnqueueRange(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // A node carrying the payload, or null when empty.
    LockFreeQueueNode* Dequeue();
    // Dequeues only when accept(payload of the front node) holds; null when
    // empty or refused. accept may see a payload that is no longer at the
    // front (the dequeue then fails and looks again).
    LockFreeQueueNode* DequeueIf(bool (*accept)(void* const* payload));
    bool IsEmpty() const;
    intptr_t GetTag() const { return m_Head.LoadTag(); }

private:
    friend LockFreeQueue* CreateLockFreeQueue(MemLabel label);
    friend void DestroyLockFreeQueue(LockFreeQueue* queue, MemLabel label);
    friend LockFreeQueueNode* ReleaseLockFreeQueue(LockFreeQueue* queue, MemLabel label);

    AtomicPair m_Head;
    LockFreeQueueNode* m_Tail;
    MemLabel m_Label;
};

// The queue and its first dummy node under the label, 16-byte aligned.
LockFreeQueue* CreateLockFreeQueue(MemLabel label);
// The owner drains the queue first.
void DestroyLockFreeQueue(LockFreeQueue* queue, MemLabel label);
// Frees the drained queue but hands its last dummy node to the caller: where
// nodes travel between queues, a stale reader on another queue may still
// touch it, so it must outlive every queue that shares the nodes.
LockFreeQueueNode* ReleaseLockFreeQueue(LockFreeQueue* queue, MemLabel label);
