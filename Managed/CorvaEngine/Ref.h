#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstddef>
#include <type_traits>

namespace CorvaEngine
{
// A reference to a managed object as script code holds it: one pointer,
// copied bytewise. For engine objects, a wrapper whose engine object is gone
// counts as null (the engine-null rule); -> on a null reference raises
// NullReferenceException.
template <class T> class Ref
{
public:
    constexpr Ref() = default;
    constexpr Ref(std::nullptr_t) {}
    Ref(T* object) : m_Object(object) {}

    T* Get() const { return m_Object; }
    T* operator->() const
    {
        if (m_Object == nullptr) [[unlikely]]
            Nakri::RaiseNullReferenceException();
        return m_Object;
    }
    T& operator*() const { return *operator->(); }

    explicit operator bool() const
    {
        if constexpr (std::is_base_of_v<Object, T>)
            return Object::IsAlive(m_Object);
        else
            return m_Object != nullptr;
    }

    friend bool operator==(const Ref& reference, std::nullptr_t) { return !reference; }
    friend bool operator==(const Ref& a, const Ref& b)
    {
        if constexpr (std::is_base_of_v<Object, T>)
            return Object::op_Equality(a.m_Object, b.m_Object);
        else
            return a.m_Object == b.m_Object;
    }

private:
    T* m_Object = nullptr;
};
} // namespace CorvaEngine

namespace Nakri::Detail
{
// A Ref<T> field is a reference to T.
template <class T> struct ManagedTypeOf<CorvaEngine::Ref<T>>
{
    static const ClassInfo* Get() { return T::StaticClass(); }
};
} // namespace Nakri::Detail
