/*
 * Holds the GUI event queue in a labelled container that creates it at runtime initialisation, and
 * implements its indexed removal and per-display search.
 */
#include "Runtime/Services/Input/GUIEventManager.h"

#include "Runtime/Core/Utilities/StaticLabelledContainer.h"

namespace
{
StaticLabelledContainer<GUIEventManager>
    s_GUIEventManager("GUIEventManager", nullptr, kMemInput, 16,
                      StaticLabelledContainer<GUIEventManager>::kCreateAtRuntimeInitialize);
} // namespace

// Erasing shifts later indices and may invalidate event pointers handed out earlier.
void GUIEventManager::RemoveEventAt(size_t index)
{
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + static_cast<std::ptrdiff_t>(index));
}

GUIEventData* GUIEventManager::GetLastEventForDisplay(int32_t displayIndex)
{
    // Events are appended, so searching from the back meets the newest first.
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == displayIndex)
            return &*it;
    return nullptr;
}

GUIEventManager* GetGUIEventManager()
{
    return s_GUIEventManager.Get();
}
