#include "Runtime/Player/DependentList.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Object.h"

void DependentList::Link(DependentList& a, DependentList& b)
{
    // Appended one after the other, so that a list linked to itself gets
    // two entries naming each other.
    const int32_t indexInA = a.GetCount();
    Entry& fromA = a.m_Entries.push_back();
    fromA.list = &b;
    fromA.index = -1;
    const int32_t indexInB = b.GetCount();
    Entry& fromB = b.m_Entries.push_back();
    fromB.list = &a;
    fromB.index = indexInA;
    a.m_Entries[size_t(indexInA)].index = indexInB;
}

void DependentList::LinkHolder(DependentList& list, DependentLinkHolder& holder)
{
    UnlinkHolder(holder);
    holder.list = &list;
    holder.index = list.GetCount();
    Entry& entry = list.m_Entries.push_back();
    entry.holder = &holder;
    entry.index = -1;
}

void DependentList::UnlinkHolder(DependentLinkHolder& holder)
{
    if (holder.list == nullptr)
        return;
    DependentList& list = *holder.list;
    const int32_t index = holder.index;
    holder.list = nullptr;
    holder.index = -1;
    if (index >= 0 && index < list.GetCount())
        RemoveAt(list, index);
}

void DependentList::MoveEntry(DependentList& list, int32_t from, int32_t to)
{
    if (from == to)
        return;
    const Entry moved = list.m_Entries[size_t(from)];
    list.m_Entries[size_t(to)] = moved;
    if (moved.index == -1)
        moved.holder->index = to;
    else
        moved.list->m_Entries[size_t(moved.index)].index = to;
}

void DependentList::RemoveAt(DependentList& list, int32_t index)
{
    const int32_t last = list.GetCount() - 1;
    if (index < 0 || index > last)
        return;
    if (index < list.m_Unvisited)
    {
        // A walk is on and has not reached the entry: the last entry it has
        // not reached fills the hole, and the last entry fills that one's
        // place, so that no entry the walk has passed comes before it again.
        const int32_t lastUnvisited = list.m_Unvisited - 1;
        MoveEntry(list, lastUnvisited, index);
        MoveEntry(list, last, lastUnvisited);
        --list.m_Unvisited;
    }
    else
        MoveEntry(list, last, index);
    list.m_Entries.pop_back();
}

void DependentList::Clear(DependentList& list)
{
    // A walk of this list has nothing left to reach.
    if (list.m_Unvisited > 0)
        list.m_Unvisited = 0;
    // A partner's removal may move entries of this list (a list linked to
    // itself): the count is read afresh at every step.
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        const Entry entry = list.m_Entries[size_t(i)];
        if (entry.index == -1)
        {
            entry.holder->list = nullptr;
            entry.holder->index = -1;
        }
        else
            RemoveAt(*entry.list, entry.index);
    }
    list.m_Entries.clear_dealloc();
}

void DependentList::Notify(DependentList& list, const MessageId& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    const int32_t outerWalk = list.m_Unvisited;
    list.m_Unvisited = list.GetCount();
    while (list.m_Unvisited > 0)
    {
        // Passed before its receiver runs, so that its removal meanwhile is
        // that of a visited entry.
        const Entry entry = list.m_Entries[size_t(--list.m_Unvisited)];
        if (entry.index == -1)
            continue;
        if (Object* receiver = entry.list->GetOwner())
        {
            const uint32_t typeIndex = receiver->GetRuntimeTypeIndex();
            if (handler.IsMessageSupported(typeIndex, message.messageID))
                handler.HandleMessage(typeIndex, receiver, message, &data);
        }
    }
    // A walk of this list from a receiver of another walk of it: the outer
    // one goes on over what is left.
    list.m_Unvisited = outerWalk < list.GetCount() ? outerWalk : list.GetCount();
}
