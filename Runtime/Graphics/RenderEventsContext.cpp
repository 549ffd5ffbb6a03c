/*
 * Keeps a list of command buffers and a list of masks for each event, and runs the buffers whose
 * mask matches the caller's. Entry i of one list belongs to entry i of the other, so the two must
 * change together. Adding a buffer takes a reference that removal or destruction gives back, while
 * copying a context clones its buffers. Calls with an invalid event do nothing, or return false,
 * zero or null.
 */
#include "Runtime/Graphics/RenderEventsContext.h"

#include "Runtime/Graphics/RenderingCommandBuffer.h"

#include <algorithm>
#include <new>

namespace
{
// The block has room for at least one list, but only count lists are constructed. DeleteLists must
// get the same count.
template <class T> dynamic_array<T>* NewLists(int32_t count)
{
    dynamic_array<T>* lists = static_cast<dynamic_array<T>*>(
        AllocateWithLabel(sizeof(dynamic_array<T>) * size_t(std::max(count, 1)), alignof(dynamic_array<T>),
                          kMemRenderer, 0, __FILE__, __LINE__));
    for (int32_t i = 0; i < count; ++i)
        new (&lists[i]) dynamic_array<T>(kMemRenderer);
    return lists;
}

// The lists were made with placement new, so each is destroyed by hand before the block is freed.
template <class T> void DeleteLists(dynamic_array<T>* lists, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        lists[i].~dynamic_array<T>();
    FreeWithLabel(lists, kMemRenderer);
}
} // namespace

RenderEventsContext::RenderEventsContext(int32_t count)
    : m_Buffers(NewLists<RenderingCommandBuffer*>(std::max(count, 0))), m_Masks(NewLists<uint32_t>(std::max(count, 0))),
      m_Count(std::max(count, 0))
{
}

RenderEventsContext::RenderEventsContext(const RenderEventsContext& other)
    : m_Buffers(NewLists<RenderingCommandBuffer*>(other.m_Count)), m_Masks(NewLists<uint32_t>(other.m_Count)),
      m_Count(other.m_Count)
{
    // A clone is stored without a further AddRef, and RemoveCommandBuffers later releases it once
    // like any other entry.
    for (int32_t event = 0; event < m_Count; ++event)
    {
        for (RenderingCommandBuffer* buffer : other.m_Buffers[event])
            m_Buffers[event].push_back(buffer->Clone());
        m_Masks[event].assign(other.m_Masks[event].begin(), other.m_Masks[event].end());
    }
}

RenderEventsContext& RenderEventsContext::operator=(const RenderEventsContext& other)
{
    // Without this test, self-assignment would destroy the very lists it is about to copy.
    if (this == &other)
        return *this;
    // The object is rebuilt in place, so the event count may change along with the lists.
    this->~RenderEventsContext();
    new (this) RenderEventsContext(other);
    return *this;
}

RenderEventsContext::~RenderEventsContext()
{
    // The buffers are released first, while the lists that name them still exist.
    RemoveAllCommandBuffers();
    DeleteLists(m_Buffers, m_Count);
    DeleteLists(m_Masks, m_Count);
}

// The same buffer may be added twice: it then holds two references and can run twice.
bool RenderEventsContext::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t mask)
{
    if (!IsEvent(event) || buffer == nullptr)
        return false;
    buffer->AddRef();
    m_Buffers[event].push_back(buffer);
    m_Masks[event].push_back(mask);
    return true;
}

void RenderEventsContext::ExecuteCommandBuffers(int32_t event, uint32_t mask, ShaderPassContext& context,
                                                RenderNodeQueue& queue) const
{
    if (!IsEvent(event))
        return;
    // By index: a buffer's commands never change the lists, but stay safe.
    for (size_t i = 0; i < m_Buffers[event].size(); ++i)
        if ((m_Masks[event][i] & mask) != 0)
            m_Buffers[event][i]->Execute(context, queue);
}

int32_t RenderEventsContext::GetCommandBufferCount() const
{
    int32_t total = 0;
    for (int32_t event = 0; event < m_Count; ++event)
        total += int32_t(m_Buffers[event].size());
    return total;
}

int32_t RenderEventsContext::GetCommandBufferCount(int32_t event) const
{
    return IsEvent(event) ? int32_t(m_Buffers[event].size()) : 0;
}

// No reference is added for the caller, so the pointer is only sure to stay valid while the entry
// is in the list.
RenderingCommandBuffer* RenderEventsContext::GetCommandBuffer(int32_t event, int32_t index) const
{
    if (!IsEvent(event) || index < 0 || size_t(index) >= m_Buffers[event].size())
        return nullptr;
    return m_Buffers[event][size_t(index)];
}

// A result of 0 can also be a stored mask, so it does not prove that the entry is missing.
uint32_t RenderEventsContext::GetCommandBufferMask(int32_t event, int32_t index) const
{
    if (!IsEvent(event) || index < 0 || size_t(index) >= m_Masks[event].size())
        return 0;
    return m_Masks[event][size_t(index)];
}

void RenderEventsContext::RemoveCommandBuffers(int32_t event)
{
    if (!IsEvent(event))
        return;
    // References are given back before the list is emptied, since its entries are the only record
    // of them.
    for (RenderingCommandBuffer* buffer : m_Buffers[event])
        buffer->Release();
    // The list's storage goes too, not only its entries.
    m_Buffers[event].clear_dealloc();
    m_Masks[event].clear();
}

void RenderEventsContext::RemoveAllCommandBuffers()
{
    for (int32_t event = 0; event < m_Count; ++event)
        RemoveCommandBuffers(event);
}

// The buffers stay in their lists with their references. Only their temporaries are released,
// which is why this can be const.
void RenderEventsContext::ReleaseTemporaries() const
{
    for (int32_t event = 0; event < m_Count; ++event)
        for (RenderingCommandBuffer* buffer : m_Buffers[event])
            buffer->ReleaseTemporaries();
}
