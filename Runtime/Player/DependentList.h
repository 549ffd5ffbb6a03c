#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Messages/MessageId.h"

#include <cstdint>

class DependentList;
class Object;

// One outgoing link to a dependent list: the list and the index of this
// holder's entry in it; null and -1 while unlinked.
struct DependentLinkHolder
{
    DependentList* list = nullptr;
    int32_t index = -1;
};

// The objects an engine object depends on or that depend on it, so that
// either side can be told of a change and destroying either side removes
// every link at once. Links are mutual: each entry knows where its partner
// entry sits in the other side.
class DependentList
{
public:
    struct Entry
    {
        // A list partner when index is not -1, a holder otherwise.
        union
        {
            DependentList* list;
            DependentLinkHolder* holder;
        };
        int32_t index;
    };

    explicit DependentList(Object* owner) : m_Owner(owner), m_Entries(kMemDynamicArray) {}
    // Frees the entries without unlinking: the owner clears the list before
    // it goes.
    ~DependentList() = default;
    DependentList(const DependentList&) = delete;
    DependentList& operator=(const DependentList&) = delete;

    Object* GetOwner() const { return m_Owner; }
    int32_t GetCount() const { return int32_t(m_Entries.size()); }
    const Entry& GetEntry(int32_t index) const { return m_Entries[size_t(index)]; }
    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

    // Appends to each list an entry naming the other.
    static void Link(DependentList& a, DependentList& b);
    // Moves the holder from its current list, if any, to this one.
    static void LinkHolder(DependentList& list, DependentLinkHolder& holder);
    static void UnlinkHolder(DependentLinkHolder& holder);
    // The last entry moves into the hole; its partner learns the new index.
    static void RemoveAt(DependentList& list, int32_t index);
    // Unlinks every partner, then frees the entries.
    static void Clear(DependentList& list);
    // To the owner of each list partner whose class handles the message,
    // from the last entry to the first. Receivers that unlink themselves or
    // others make the walk skip and repeat no one: an unlinked partner that
    // was not reached yet is not told, and links made meanwhile are not
    // walked.
    static void Notify(DependentList& list, const MessageId& message, MessageData& data);

private:
    // Moves the entry at from to to, telling its partner; from's slot is
    // left for the caller.
    static void MoveEntry(DependentList& list, int32_t from, int32_t to);

    Object* m_Owner;
    dynamic_array<Entry> m_Entries;
    // While a walk runs, the entries before this index are the ones it has
    // not reached; -1 otherwise.
    int32_t m_Unvisited = -1;
};
