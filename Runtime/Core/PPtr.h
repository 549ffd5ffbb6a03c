#pragma once

#include "Runtime/Core/Object.h"

#include <cstdint>
#include <type_traits>

// The object of an instance ID: the object table's entry, otherwise the
// persistent manager's load, so an absent negative ID gives null and a
// positive one is loaded on demand. 0 gives null without any lookup.
Object* ResolveInstanceID(int32_t instanceID);

// A reference to an engine object by instance ID (0 = none).
template <class T> class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // Null as well when the object is not a T (a reference read from a
    // damaged file may name an object of another class).
    T* Resolve() const
    {
        Object* object = ResolveInstanceID(m_InstanceID);
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else
            return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

private:
    int32_t m_InstanceID;
};
