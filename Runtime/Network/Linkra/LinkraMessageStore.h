#pragma once

#include "Runtime/Core/Containers/FixedBlockPool.h"

#include <atomic>
#include <cstdint>

// Messages handed from one thread to another: message records from a pool
// and a lock-free single-producer, single-consumer list of 16-byte nodes.
// Nodes that the consumer is done with go back to the producer through a
// second list of the same kind, so a steady flow allocates nothing.
// Push runs on the producing thread only, Pop on the consuming one; the pool
// belongs to the thread that owns the store.
class LinkraMessageStore
{
public:
    LinkraMessageStore(uint32_t messageSize, uint32_t chunkSize);
    ~LinkraMessageStore();
    LinkraMessageStore(const LinkraMessageStore&) = delete;
    LinkraMessageStore& operator=(const LinkraMessageStore&) = delete;

    void Push(void* message);
    // False when the list is empty.
    bool Pop(void*& message);
    uint32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

    FixedBlockPool& GetMessagePool() { return m_MessagePool; }

private:
    struct Node
    {
        std::atomic<Node*> next;
        void* value;
    };
    static_assert(sizeof(Node) == 16, "list nodes are 16 bytes");

    // One direction between the two threads. The head is a dummy node: the
    // first value sits in its successor.
    struct List
    {
        Node* head;
        Node* tail;
    };

    Node* NewNode();
    static void Append(List& list, Node* node);
    static void FreeNodes(List& list);

    FixedBlockPool m_MessagePool;
    // Written by the producer, read by the consumer.
    List m_Messages;
    // Released nodes: written by the consumer, read by the producer.
    List m_Released;
    std::atomic<uint32_t> m_Count;
};
