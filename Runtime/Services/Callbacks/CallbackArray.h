#pragma once

#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdint>

constexpr uint32_t kMaxCallback = 65;

// A fixed list of callbacks, each with or without user data, called in
// registration order. No allocation and no lock: it is changed and invoked on
// the thread that owns its event.
template <class... Args> class CallbackArray
{
public:
    typedef void (*FunctionType)(Args...);
    typedef void (*FunctionWithUserDataType)(void* userData, Args...);

    constexpr CallbackArray() : m_Entries{}, m_Count(0) {}

    // Exactly one of the two functions is given. No duplicate check: callers
    // that must not register twice look first.
    void Register(FunctionType function, FunctionWithUserDataType functionWithUserData = nullptr,
                  void* userData = nullptr)
    {
        if (m_Count >= kMaxCallback)
        {
            LogReport(kLogModeError | kLogModeFatal, "Callback registration failed. Increase kMaxCallback.");
            return;
        }
        Entry& entry = m_Entries[m_Count++];
        if (function != nullptr)
        {
            entry.function = reinterpret_cast<void (*)()>(function);
            entry.userData = nullptr;
            entry.takesUserData = false;
        }
        else
        {
            entry.function = reinterpret_cast<void (*)()>(functionWithUserData);
            entry.userData = userData;
            entry.takesUserData = true;
        }
    }
    void Register(FunctionWithUserDataType functionWithUserData, void* userData)
    {
        Register(nullptr, functionWithUserData, userData);
    }

    // Removes the first entry with this function and user data; later entries move down.
    void Unregister(FunctionType function, void* userData = nullptr)
    {
        UnregisterRaw(reinterpret_cast<void (*)()>(function), userData);
    }
    void Unregister(FunctionWithUserDataType function, void* userData)
    {
        UnregisterRaw(reinterpret_cast<void (*)()>(function), userData);
    }

    bool IsRegistered(FunctionType function, void* userData = nullptr) const
    {
        return Find(reinterpret_cast<void (*)()>(function), userData) >= 0;
    }
    bool IsRegistered(FunctionWithUserDataType function, void* userData) const
    {
        return Find(reinterpret_cast<void (*)()>(function), userData) >= 0;
    }

    // The count is read on every step, so entries registered by a callback run in the same pass.
    void Invoke(Args... args)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& entry = m_Entries[i];
            if (entry.takesUserData)
                reinterpret_cast<FunctionWithUserDataType>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<FunctionType>(entry.function)(args...);
        }
    }

    uint32_t GetNumRegistered() const { return m_Count; }

private:
    struct Entry
    {
        void (*function)();
        void* userData;
        bool takesUserData;
    };

    int Find(void (*function)(), void* userData) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].function == function && m_Entries[i].userData == userData)
                return static_cast<int>(i);
        return -1;
    }
    void UnregisterRaw(void (*function)(), void* userData)
    {
        int found = Find(function, userData);
        if (found < 0)
            return;
        for (uint32_t i = static_cast<uint32_t>(found); i + 1 < m_Count; ++i)
            m_Entries[i] = m_Entries[i + 1];
        --m_Count;
    }

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count;
};
