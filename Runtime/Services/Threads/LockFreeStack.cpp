/*
 * Keeps a stack of caller-owned nodes whose top pointer and tag change together in one
 * compare-and-swap. Each operation loads that pair, works out the new one and tries to swap it in,
 * starting over from the refreshed pair when another thread got there first. Nodes are neither
 * allocated nor freed here; only the stack object itself goes through the memory manager.
 */
#include "Runtime/Services/Threads/LockFreeStack.h"

#include "Runtime/Core/Memory/MemoryManager.h"

LockFreeNode* ExchangeNext(LockFreeNode* node, LockFreeNode* next)
{
    LockFreeNode* old = node->next;
    node->next = next;
    return old;
}

void LockFreeStack::PushRange(LockFreeNode* first, LockFreeNode* last)
{
    AtomicPair::Word expected = m_Top.LoadWord();
    for (;;)
    {
        // Release: a node's next pointer is also followed by stale readers of
        // a queue it left (their exchange then fails); they must see the node
        // it points to as made.
        __atomic_store_n(&last->next, static_cast<LockFreeNode*>(AtomicPair::PointerOf(expected)), __ATOMIC_RELEASE);
        if (m_Top.CompareExchange(expected, AtomicPair::Pack(first, AtomicPair::NextTag(AtomicPair::TagOf(expected)))))
            return;
    }
}

void LockFreeStack::Push(LockFreeNode* node)
{
    PushRange(node, node);
}

LockFreeNode* LockFreeStack::Pop()
{
    AtomicPair::Word expected = m_Top.LoadWord();
    for (;;)
    {
        LockFreeNode* head = static_cast<LockFreeNode*>(AtomicPair::PointerOf(expected));
        if (head == nullptr)
            return nullptr;
        // Another thread may already have popped head, which makes this value stale; it takes
        // effect only if the pointer and tag are both unchanged.
        LockFreeNode* next = __atomic_load_n(&head->next, __ATOMIC_ACQUIRE);
        if (m_Top.CompareExchange(expected, AtomicPair::Pack(next, AtomicPair::NextTag(AtomicPair::TagOf(expected)))))
            return head;
    }
}

LockFreeNode* LockFreeStack::PopAll()
{
    AtomicPair::Word expected = m_Top.LoadWord();
    for (;;)
    {
        LockFreeNode* head = static_cast<LockFreeNode*>(AtomicPair::PointerOf(expected));
        if (head == nullptr)
            return nullptr;
        // Reads no node, so it needs no next pointer; the links inside the chain stay as the
        // pushes left them.
        if (m_Top.CompareExchange(expected,
                                  AtomicPair::Pack(nullptr, AtomicPair::NextTag(AtomicPair::TagOf(expected)))))
            return head;
    }
}

LockFreeStack* CreateLockFreeStack()
{
    return CORVA_NEW(LockFreeStack, kMemThread)();
}

void DestroyLockFreeStack(LockFreeStack* stack)
{
    CORVA_DELETE(stack, kMemThread);
}
