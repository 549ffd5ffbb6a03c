#include "Runtime/Network/Linkra/LinkraMessageStore.h"

#include "Runtime/Core/Memory/MemoryManager.h"

LinkraMessageStore::LinkraMessageStore(uint32_t messageSize, uint32_t chunkSize)
    : m_MessagePool(kMemLinkra, messageSize, chunkSize, 16, "Linkra messages"), m_Count(0)
{
    Node* first = NewNode();
    m_Messages.head = m_Messages.tail = first;
    Node* firstReleased = NewNode();
    m_Released.head = m_Released.tail = firstReleased;
}

LinkraMessageStore::~LinkraMessageStore()
{
    FreeNodes(m_Messages);
    FreeNodes(m_Released);
}

LinkraMessageStore::Node* LinkraMessageStore::NewNode()
{
    Node* node = static_cast<Node*>(CORVA_MALLOC_ALIGNED(kMemLinkra, sizeof(Node), alignof(Node)));
    node->next.store(nullptr, std::memory_order_relaxed);
    node->value = nullptr;
    return node;
}

void LinkraMessageStore::Append(List& list, Node* node)
{
    node->next.store(nullptr, std::memory_order_relaxed);
    // Release: the node's contents are visible before the link is.
    list.tail->next.store(node, std::memory_order_release);
    list.tail = node;
}

void LinkraMessageStore::FreeNodes(List& list)
{
    Node* node = list.head;
    while (node != nullptr)
    {
        Node* next = node->next.load(std::memory_order_relaxed);
        FreeWithLabel(node, kMemLinkra);
        node = next;
    }
    list.head = list.tail = nullptr;
}

void LinkraMessageStore::Push(void* message)
{
    // A released node is taken only while it is not the released list's
    // last: the consumer still links behind that one.
    Node* node;
    Node* reusable = m_Released.head->next.load(std::memory_order_acquire);
    if (reusable != nullptr)
    {
        node = m_Released.head;
        m_Released.head = reusable;
    }
    else
        node = NewNode();
    node->value = message;
    Append(m_Messages, node);
    m_Count.fetch_add(1, std::memory_order_release);
}

bool LinkraMessageStore::Pop(void*& message)
{
    Node* next = m_Messages.head->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return false;
    message = next->value;
    next->value = nullptr;
    // The old head is no longer reachable by the producer: hand it back.
    Node* done = m_Messages.head;
    m_Messages.head = next;
    Append(m_Released, done);
    m_Count.fetch_sub(1, std::memory_order_release);
    return true;
}
