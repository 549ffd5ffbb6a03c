#pragma once

#include <cstdint>

// Start-up and shutdown hooks registered from static initialisers of any unit.
// Initialisations run in ascending order after the memory manager is up;
// cleanups run in reverse at the last shutdown step.
class RuntimeInitializeRegistry
{
public:
    typedef void (*CallbackFunction)(void* userData);
    static constexpr int kMaxEntries = 500;

    constexpr RuntimeInitializeRegistry() : m_Entries{}, m_Count(0), m_Sorted(false) {}

    // Fatal past kMaxEntries: reports and ends the process.
    void Register(CallbackFunction initialize, CallbackFunction cleanup, int32_t order, void* userData);
    void RunInitializations();
    void RunCleanups();

    int GetCount() const { return m_Count; }

private:
    struct Entry
    {
        int32_t order;
        void* userData;
        CallbackFunction initialize;
        CallbackFunction cleanup;
        bool initialized;
    };

    void Sort();

    Entry m_Entries[kMaxEntries];
    int m_Count;
    bool m_Sorted;
};

// The process-wide registry, constant-initialised so that static initialisers
// of other units can register into it whatever their order.
RuntimeInitializeRegistry& GetRuntimeInitializeRegistry();

// Registration object: define one with static storage duration.
class RegisterRuntimeInitializeAndCleanup
{
public:
    typedef RuntimeInitializeRegistry::CallbackFunction CallbackFunction;

    RegisterRuntimeInitializeAndCleanup(CallbackFunction initialize, CallbackFunction cleanup, int32_t order = 0,
                                        void* userData = nullptr)
    {
        Register(initialize, cleanup, order, userData);
    }

    static void Register(CallbackFunction initialize, CallbackFunction cleanup, int32_t order = 0,
                         void* userData = nullptr)
    {
        GetRuntimeInitializeRegistry().Register(initialize, cleanup, order, userData);
    }
};

void RunRuntimeInitializations();
void RunRuntimeCleanups();
