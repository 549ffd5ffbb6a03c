#pragma once

#include "Runtime/Core/Utilities/CRC32.h"

#include <cstdint>
#include <cstring>

// What the engine hands the kit as user data of a sound or a channel: a
// callback trusts the owner only when the tag is its type's.
struct SoundUserDataGeneric
{
    uint32_t m_Tag = 0;
    void* m_Owner = nullptr;
    const char* m_TypeString = nullptr;

    template <class T> static const char* GetUserDataString();
    template <class T> static uint32_t GetTag()
    {
        static const uint32_t tag = ComputeCRC32(GetUserDataString<T>(), std::strlen(GetUserDataString<T>()));
        return tag;
    }
    template <class T> void Set(T* owner)
    {
        m_Tag = GetTag<T>();
        m_Owner = owner;
        m_TypeString = GetUserDataString<T>();
    }
    template <class T> T* GetOwner() const { return m_Tag == GetTag<T>() ? static_cast<T*>(m_Owner) : nullptr; }
};
