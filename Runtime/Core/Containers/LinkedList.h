#pragma once

#include <cstddef>

template <class T> class List;

// Node of an intrusive doubly linked list; previous and next are null while
// the node is in no list.
template <class T> class ListNode
{
public:
    explicit ListNode(T* owner = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Owner(owner) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList()
    {
        if (m_Prev == nullptr)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }
    // Puts this node where other is and unlinks other.
    void ReplaceInList(ListNode& other)
    {
        RemoveFromList();
        if (!other.IsInList())
            return;
        m_Prev = other.m_Prev;
        m_Next = other.m_Next;
        m_Prev->m_Next = this;
        m_Next->m_Prev = this;
        other.m_Prev = nullptr;
        other.m_Next = nullptr;
    }

    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }
    ListNode* GetPrev() const { return m_Prev; }
    ListNode* GetNext() const { return m_Next; }

private:
    friend class List<T>;

    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Owner;
};

// A list is a ring through its head node; entries keep the order in which
// they were appended.
template <class T> class List
{
public:
    List() { m_Head.m_Prev = m_Head.m_Next = &m_Head; }
    ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Moves the node to the end when it is already in a list.
    void push_back(ListNode<T>& node)
    {
        node.RemoveFromList();
        node.m_Prev = m_Head.m_Prev;
        node.m_Next = &m_Head;
        m_Head.m_Prev->m_Next = &node;
        m_Head.m_Prev = &node;
    }
    // Moves the node to the front when it is already in a list.
    void push_front(ListNode<T>& node)
    {
        node.RemoveFromList();
        node.m_Prev = &m_Head;
        node.m_Next = m_Head.m_Next;
        m_Head.m_Next->m_Prev = &node;
        m_Head.m_Next = &node;
    }
    // push_back(*other.front()) for a non-empty other, without the tests
    // that its front needs none of.
    void move_front_to_back(List& other)
    {
        ListNode<T>* node = other.m_Head.m_Next;
        ListNode<T>* next = node->m_Next;
        other.m_Head.m_Next = next;
        next->m_Prev = &other.m_Head;
        node->m_Prev = m_Head.m_Prev;
        node->m_Next = &m_Head;
        m_Head.m_Prev->m_Next = node;
        m_Head.m_Prev = node;
    }
    // Moves every node of other, in order, to the end of this list.
    void splice_back(List& other)
    {
        if (other.empty() || &other == this)
            return;
        ListNode<T>* first = other.m_Head.m_Next;
        ListNode<T>* last = other.m_Head.m_Prev;
        first->m_Prev = m_Head.m_Prev;
        m_Head.m_Prev->m_Next = first;
        last->m_Next = &m_Head;
        m_Head.m_Prev = last;
        other.m_Head.m_Prev = other.m_Head.m_Next = &other.m_Head;
    }
    void clear()
    {
        while (m_Head.m_Next != &m_Head)
            m_Head.m_Next->RemoveFromList();
    }

    bool empty() const { return m_Head.m_Next == &m_Head; }
    size_t size() const
    {
        size_t count = 0;
        for (const ListNode<T>* node = begin(); node != end(); node = node->GetNext())
            ++count;
        return count;
    }
    ListNode<T>* begin() const { return m_Head.m_Next; }
    const ListNode<T>* end() const { return &m_Head; }
    ListNode<T>* front() const { return m_Head.m_Next; }
    ListNode<T>* back() const { return m_Head.m_Prev; }

private:
    mutable ListNode<T> m_Head;
};
