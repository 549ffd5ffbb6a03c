#include "Runtime/Services/Threads/LockFreeQueue.h"

LockFreeQueue* CreateLockFreeQueue(MemLabel label)
{
    LockFreeQueue* queue = static_cast<LockFreeQueue*>(AllocateWithLabel(sizeof(LockFreeQueue), 16, label, 0, "", 0));
    LockFreeQueueNode* dummy =
        static_cast<LockFreeQueueNode*>(AllocateWithLabel(sizeof(LockFreeQueueNode), 16, label, 0, "", 0));
    if (queue == nullptr || dummy == nullptr)
    {
        FreeWithLabel(queue, label);
        FreeWithLabel(dummy, label);
        return nullptr;
    }
    queue->m_Label = label;
    // Stale readers may look at any node's payload, this one's included.
    *dummy = LockFreeQueueNode{};
    queue->m_Head.Store(dummy, 0);
    __atomic_store_n(&queue->m_Tail, dummy, __ATOMIC_RELEASE);
    return queue;
}

void DestroyLockFreeQueue(LockFreeQueue* queue, MemLabel label)
{
    FreeWithLabel(ReleaseLockFreeQueue(queue, label), label);
}

LockFreeQueueNode* ReleaseLockFreeQueue(LockFreeQueue* queue, MemLabel label)
{
    if (queue == nullptr)
        return nullptr;
    LockFreeQueueNode* dummy = queue->m_Tail;
    FreeWithLabel(queue, label);
    return dummy;
}

void LockFreeQueue::Enqueue(LockFreeQueueNode* node)
{
    EnqueueRange(node, node);
}

void LockFreeQueue::EnqueueRange(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    __atomic_store_n(&last->next, static_cast<LockFreeQueueNode*>(nullptr), __ATOMIC_RELAXED);
    LockFreeQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    __atomic_store_n(&previous->next, first, __ATOMIC_RELEASE);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    return DequeueIf(nullptr);
}

LockFreeQueueNode* LockFreeQueue::DequeueIf(bool (*accept)(void* const* payload))
{
    if (accept != nullptr)
    {
        // A plain look first: the locked read below would take the head's
        // line from the threads polling it, and most looks refuse.
        const LockFreeQueueNode* head =
            static_cast<const LockFreeQueueNode*>(__atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE));
        const LockFreeQueueNode* next = __atomic_load_n(&head->next, __ATOMIC_ACQUIRE);
        if (next == nullptr)
            return nullptr;
        void* payload[3];
        for (int i = 0; i < 3; ++i)
            payload[i] = __atomic_load_n(&next->payload[i], __ATOMIC_RELAXED);
        if (!accept(payload))
            return nullptr;
    }
    AtomicPair::Word expected = m_Head.LoadWord();
    for (;;)
    {
        LockFreeQueueNode* head = static_cast<LockFreeQueueNode*>(AtomicPair::PointerOf(expected));
        LockFreeQueueNode* next = __atomic_load_n(&head->next, __ATOMIC_ACQUIRE);
        if (next == nullptr)
            return nullptr;
        void* payload[3];
        for (int i = 0; i < 3; ++i)
            payload[i] = __atomic_load_n(&next->payload[i], __ATOMIC_RELAXED);
        if (accept != nullptr && !accept(payload))
            return nullptr;
        if (m_Head.CompareExchange(expected, AtomicPair::Pack(next, AtomicPair::NextTag(AtomicPair::TagOf(expected)))))
        {
            // Stale dequeuers may still read this node's payload (their exchange then fails):
            // store atomically so the race stays benign.
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&head->payload[i], payload[i], __ATOMIC_RELAXED);
            return head;
        }
    }
}

bool LockFreeQueue::IsEmpty() const
{
    // Acquire: the head node was written by whichever thread enqueued it, and
    // is read here through the dequeue that made it the head.
    const LockFreeQueueNode* head =
        static_cast<const LockFreeQueueNode*>(__atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE));
    return __atomic_load_n(&head->next, __ATOMIC_ACQUIRE) == nullptr;
}
