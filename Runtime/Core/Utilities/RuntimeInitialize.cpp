/*
 * Keeps a fixed table of start-up and shutdown callbacks and runs them in order. Units register
 * entries first; the first run in either direction sorts the table, initialisations then walk it
 * forwards and cleanups walk it backwards.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constinit RuntimeInitializeRegistry s_Registry;
}

RuntimeInitializeRegistry& GetRuntimeInitializeRegistry()
{
    return s_Registry;
}

void RuntimeInitializeRegistry::Register(CallbackFunction initialize, CallbackFunction cleanup, int32_t order,
                                         void* userData)
{
    if (m_Count >= kMaxEntries)
    {
        LogReportFormat(kLogModeError | kLogModeFatal, 0,
                        "RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d", m_Count,
                        kMaxEntries);
        std::exit(-1);
    }
    Entry& entry = m_Entries[m_Count++];
    entry.order = order;
    entry.userData = userData;
    entry.initialize = initialize;
    entry.cleanup = cleanup;
    entry.initialized = false;
}

void RuntimeInitializeRegistry::Sort()
{
    // The sort is stable, so entries of equal order keep their registration order: orders 5, 0, 5
    // become 0, first 5, second 5.
    std::stable_sort(m_Entries, m_Entries + m_Count, [](const Entry& a, const Entry& b) { return a.order < b.order; });
    m_Sorted = true;
}

void RuntimeInitializeRegistry::RunInitializations()
{
    if (!m_Sorted)
        Sort();
    // m_Count is read again after every call: entries registered by an
    // initialiser run in this pass, after the sorted ones.
    for (int i = 0; i < m_Count; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.initialize == nullptr || entry.initialized)
            continue;
        // Set before the call, so that an initialiser which starts another pass is not entered
        // again.
        entry.initialized = true;
        entry.initialize(entry.userData);
    }
}

void RuntimeInitializeRegistry::RunCleanups()
{
    if (!m_Sorted)
        Sort();
    // Cleanups do not look at the initialized flag, so a cleanup must cope with an initialiser
    // that never ran.
    for (int i = m_Count - 1; i >= 0; --i)
        if (m_Entries[i].cleanup != nullptr)
            m_Entries[i].cleanup(m_Entries[i].userData);
}

void RunRuntimeInitializations()
{
    s_Registry.RunInitializations();
}

void RunRuntimeCleanups()
{
    s_Registry.RunCleanups();
}
