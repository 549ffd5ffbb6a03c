#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Services/Input/GUIEventData.h"

#include <cstddef>
#include <deque>

// The queue of GUI events produced from input this frame; the player loop
// clears it once per frame.
class GUIEventManager
{
public:
    void QueueEvent(const GUIEventData& event) { m_Events.push_back(event); }
    void Clear() { m_Events.clear(); }
    size_t GetEventCount() const { return m_Events.size(); }
    // Null for an index past the queue.
    GUIEventData* GetEventAt(size_t index) { return index < m_Events.size() ? &m_Events[index] : nullptr; }
    // An index past the queue removes nothing.
    void RemoveEventAt(size_t index);
    // The latest event of the display; null when it has none.
    GUIEventData* GetLastEventForDisplay(int32_t displayIndex);

private:
    std::deque<GUIEventData, stl_allocator<GUIEventData, kMemInput>> m_Events;
};

// Exists from the runtime initialisation pass to the cleanup pass; null outside.
GUIEventManager* GetGUIEventManager();
