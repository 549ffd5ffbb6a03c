/*
 * Checks the tagged pointer pair, then the stack and the queue that link nodes supplied by the
 * caller, first with exact pointers and tags on one thread and then under contention. The stack is
 * a single pair whose tag a push advances, so a stale compare-and-swap fails even when the head
 * pointer matches. The queue keeps one dummy node inside, so a node handed out is not the one its
 * payload was enqueued with, and the last dummy must come from the labelled allocator before the
 * queue is destroyed.
 */
#include "Runtime/Services/Threads/AtomicPair.h"
#include "Runtime/Services/Threads/LockFreeQueue.h"
#include "Runtime/Services/Threads/LockFreeStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST(AtomicPair, Operations)
{
    AtomicPair pair;
    pair.Clear();
    int a = 0, b = 0;
    pair.Store(&a, 7);
    EXPECT_EQ(pair.LoadPointer(), &a);
    EXPECT_EQ(pair.LoadTag(), 7);
    void* p;
    intptr_t tag;
    pair.Load(p, tag);
    EXPECT_EQ(p, &a);
    EXPECT_EQ(tag, 7);

    void* previous = nullptr;
    EXPECT_FALSE(pair.SwapIfTag(&b, 8, previous));
    // Only the tag is compared; the old pointer comes back through previous. The tag stays at 7,
    // so the take with &b and 7 below still matches.
    EXPECT_TRUE(pair.SwapIfTag(&b, 7, previous));
    EXPECT_EQ(previous, &a);
    EXPECT_EQ(pair.LoadPointer(), &b);

    // A take needs both halves to match: &a with 7 fails on the pointer, while &b with 7 succeeds,
    // empties the pointer and moves the tag from 7 to 8.
    EXPECT_EQ(pair.TakeIfUnchanged(&a, 7), nullptr);
    EXPECT_EQ(pair.TakeIfUnchanged(&b, 7), &b);
    EXPECT_EQ(pair.LoadPointer(), nullptr);
    EXPECT_EQ(pair.LoadTag(), 8);

    pair.Store(&a, 8);
    EXPECT_EQ(pair.ExchangeToNull(20), &a);
    EXPECT_EQ(pair.LoadTag(), 20);
    pair.Store(&a, -1);
    // Tags wrap instead of overflowing: -1 goes on to 0, and INTPTR_MAX to INTPTR_MIN.
    EXPECT_EQ(AtomicPair::NextTag(-1), 0);
    EXPECT_EQ(AtomicPair::NextTag(INTPTR_MAX), INTPTR_MIN);
}

TEST(LockFreeStack, PushPopAndRanges)
{
    LockFreeStack* stack = CreateLockFreeStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    const intptr_t emptyTag = stack->GetTag();
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);
    EXPECT_EQ(stack->GetTag(), emptyTag);

    LockFreeNode nodes[4];
    stack->Push(&nodes[0]);
    // The caller links the inside of a range before PushRange puts it on top. The tag rises by one
    // per call and not per node, so one Push and one range of two nodes give emptyTag + 2, and the
    // nodes come off as 1, 2, with 0 still below.
    nodes[1].next = &nodes[2];
    stack->PushRange(&nodes[1], &nodes[2]);
    EXPECT_EQ(stack->GetTag(), emptyTag + 2);
    EXPECT_EQ(stack->Pop(), &nodes[1]);
    EXPECT_EQ(stack->Pop(), &nodes[2]);
    stack->Push(&nodes[3]);
    LockFreeNode* all = stack->PopAll();
    EXPECT_EQ(all, &nodes[3]);
    EXPECT_EQ(all->next, &nodes[0]);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(ExchangeNext(&nodes[3], nullptr), &nodes[0]);
    EXPECT_EQ(nodes[3].next, nullptr);
    DestroyLockFreeStack(stack);
}

TEST(LockFreeStack, StaleHeadFailsItsCompareAndSwap)
{
    LockFreeStack stack;
    LockFreeNode a, b;
    stack.Push(&b);
    stack.Push(&a);
    static_assert(sizeof(LockFreeStack) == sizeof(AtomicPair), "the stack is its top pair");
    AtomicPair& top = reinterpret_cast<AtomicPair&>(stack);

    // A pop reads {a, tag} and a's next (b) ...
    AtomicPair::Word seen = top.LoadWord();
    LockFreeNode* seenNext = a.next;
    ASSERT_EQ(seenNext, &b);
    // ... meanwhile another thread pops a and b and pushes a back ...
    std::thread other(
        [&stack, &a]
        {
            // Both nodes come off and only a goes back, so the stack holds a alone while seenNext
            // still names b.
            LockFreeNode* first = stack.Pop();
            stack.Pop();
            stack.Push(first);
            (void)a;
        });
    other.join();
    ASSERT_EQ(top.LoadPointer(), &a);
    // ... so the head pointer matches, but the tag does not.
    const AtomicPair::Word desired = AtomicPair::Pack(seenNext, AtomicPair::NextTag(AtomicPair::TagOf(seen)));
    // Success would make b the top although it has already been popped. The two pops after this
    // show that a is the only node left.
    EXPECT_FALSE(top.CompareExchange(seen, desired));
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), nullptr);
}

TEST(LockFreeStack, ContendedPushAndPopKeepEveryNode)
{
    constexpr int kThreads = 4;
    constexpr int kNodes = 64;
    constexpr int kRounds = 20000;
    LockFreeStack stack;
    std::vector<LockFreeNode> nodes(kNodes);
    for (LockFreeNode& node : nodes)
        stack.Push(&node);
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // Taking two nodes and returning them in the same order swaps them: a over b
                    // becomes b over a. Heads therefore come back with a different next, the case
                    // the tag has to catch.
                    LockFreeNode* first = stack.Pop();
                    LockFreeNode* second = stack.Pop();
                    if (first == nullptr)
                        missing++;
                    if (first != nullptr)
                        stack.Push(first);
                    if (second != nullptr)
                        stack.Push(second);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Four threads hold at most eight of 64 nodes: a pop never finds it empty.
    EXPECT_EQ(missing, 0);
    std::vector<bool> seen(kNodes, false);
    int count = 0;
    // A damaged list could hold a foreign pointer or a loop: the range checks come before seen is
    // indexed, and the duplicate check stops a walk that would otherwise not end.
    for (LockFreeNode* node = stack.PopAll(); node != nullptr; node = node->next)
    {
        const ptrdiff_t index = node - nodes.data();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kNodes);
        ASSERT_FALSE(seen[index]) << "node listed twice";
        seen[index] = true;
        count++;
    }
    EXPECT_EQ(count, kNodes);
}

TEST(LockFreeQueue, FirstInFirstOut)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    const intptr_t emptyTag = queue->GetTag();
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->GetTag(), emptyTag);

    LockFreeQueueNode nodes[4];
    for (uintptr_t i = 0; i < 4; ++i)
        nodes[i].payload[0] = reinterpret_cast<void*>(i + 100);
    queue->Enqueue(&nodes[0]);
    nodes[1].next = &nodes[2];
    queue->EnqueueRange(&nodes[1], &nodes[2]);
    queue->Enqueue(&nodes[3]);
    EXPECT_FALSE(queue->IsEmpty());
    std::vector<LockFreeQueueNode*> handed;
    for (uintptr_t i = 0; i < 4; ++i)
    {
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_NE(node, nullptr);
        // Dequeue hands out the old dummy, carrying the payload of the node that becomes the next
        // dummy. The first call returns the queue's own dummy with 100, the second nodes[0] with
        // 101, and the fourth nodes[2] with 103, which leaves nodes[3] inside.
        EXPECT_EQ(node->payload[0], reinterpret_cast<void*>(i + 100));
        handed.push_back(node);
    }
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    // The first node handed out is the queue's own first dummy; the last
    // enqueued node is the dummy now.
    EXPECT_EQ(handed[1], &nodes[0]);
    EXPECT_EQ(handed[3], &nodes[2]);
    FreeWithLabel(handed[0], kMemThread);
    // Destroying frees the dummy: make it one of the queue's label again.
    LockFreeQueueNode* last =
        static_cast<LockFreeQueueNode*>(AllocateWithLabel(sizeof(LockFreeQueueNode), 16, kMemThread, 0, "", 0));
    // Enqueuing last and dequeuing once moves nodes[3] out and leaves last as the dummy. Without
    // this the destroy would free nodes[3], which lives on this function's stack.
    queue->Enqueue(last);
    EXPECT_EQ(queue->Dequeue(), &nodes[3]);
    DestroyLockFreeQueue(queue, kMemThread);
}

TEST(LockFreeQueue, ManyProducersAndConsumers)
{
    constexpr int kProducers = 2;
    constexpr int kConsumers = 2;
    constexpr uintptr_t kPerProducer = 20000;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    std::vector<LockFreeQueueNode> nodes(kProducers * kPerProducer);
    std::vector<std::atomic<int>> received(kProducers * kPerProducer);
    std::atomic<uintptr_t> consumed{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back(
            [&, p]
            {
                for (uintptr_t i = 0; i < kPerProducer; ++i)
                {
                    // Ids are unique across producers: with 20000 each, item 5 of producer 1 has
                    // id 20005. The payload is written before Enqueue, because a consumer may read
                    // the node's contents from then on.
                    LockFreeQueueNode& node = nodes[p * kPerProducer + i];
                    node.payload[0] = reinterpret_cast<void*>(p * kPerProducer + i);
                    node.payload[1] = reinterpret_cast<void*>(uintptr_t(p));
                    node.payload[2] = reinterpret_cast<void*>(i);
                    queue->Enqueue(&node);
                }
            });
    }
    std::atomic<int> outOfOrder{0};
    std::atomic<LockFreeQueueNode*> firstDummy{nullptr};
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back(
            [&]
            {
                uintptr_t last[kProducers] = {};
                // Sequences start at 0, so last alone cannot tell a first item from a repeat; any
                // marks the producers this consumer has already heard from.
                bool any[kProducers] = {};
                while (consumed.load() < kProducers * kPerProducer)
                {
                    LockFreeQueueNode* node = queue->Dequeue();
                    // Null only means empty at this moment, since producers may still be running;
                    // the shared consumed count decides when to stop.
                    if (node == nullptr)
                    {
                        AtomicPair::Pause();
                        continue;
                    }
                    const uintptr_t id = reinterpret_cast<uintptr_t>(node->payload[0]);
                    const uintptr_t producer = reinterpret_cast<uintptr_t>(node->payload[1]);
                    const uintptr_t sequence = reinterpret_cast<uintptr_t>(node->payload[2]);
                    received[id]++;
                    if (node < nodes.data() || node >= nodes.data() + nodes.size())
                        firstDummy = node;
                    // One producer's items reach each consumer in order.
                    if (any[producer] && sequence <= last[producer])
                        outOfOrder++;
                    any[producer] = true;
                    last[producer] = sequence;
                    consumed++;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(outOfOrder, 0);
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i], 1) << i;
    EXPECT_TRUE(queue->IsEmpty());
    // The queue's first dummy was handed out along the way; the dummy left
    // is one of the nodes above, which the test owns.
    ASSERT_NE(firstDummy.load(), nullptr);
    FreeWithLabel(firstDummy.load(), kMemThread);
    queue->Enqueue(
        static_cast<LockFreeQueueNode*>(AllocateWithLabel(sizeof(LockFreeQueueNode), 16, kMemThread, 0, "", 0)));
    // Takes the test's own node out, so that the node allocated just above is the dummy that the
    // destroy frees.
    EXPECT_NE(queue->Dequeue(), nullptr);
    DestroyLockFreeQueue(queue, kMemThread);
}
} // namespace
