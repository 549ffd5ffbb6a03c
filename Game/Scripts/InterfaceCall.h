#pragma once

// Calls of a game interface's method on a script object. Interfaces are no
// C++ bases: the implementation is the method of the object's class with the
// interface method's name and signature. It is looked up once per class and
// then called through its typed entry, since rays ask zones on every scan.

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cstdint>
#include <type_traits>

namespace Game
{
template <class Signature> class InterfaceMethod;

// One method of an interface. A null target raises NullReferenceException,
// one whose class does not implement the interface InvalidCastException.
// The cache of implementations is unguarded: main thread only.
template <class R, class... A> class InterfaceMethod<R(A...)>
{
public:
    constexpr InterfaceMethod(const Nakri::ClassInfo* interfaceClass, const char* name)
        : m_Interface(interfaceClass), m_Name(name)
    {
    }

    R operator()(System::Object* target, A... arguments) const
    {
        if (target == nullptr) [[unlikely]]
            Nakri::RaiseNullReferenceException();
        const Implementation& implementation = Find(target);
        if (implementation.direct != nullptr) [[likely]]
            return implementation.direct(target, arguments..., implementation.method);
        // The invoker's convention: references as they are, values by address.
        void* addresses[] = {ArgumentAddress(arguments)..., nullptr};
        System::Object* result = implementation.method->GetInvoker()(implementation.method, target, addresses);
        if constexpr (!std::is_void_v<R>)
            return Nakri::Unbox<R>(result);
    }

private:
    using Direct = typename Nakri::DirectEntry<R(A...)>::Function;
    template <class T> static void* ArgumentAddress(T& argument)
    {
        if constexpr (std::is_pointer_v<T>)
            return argument;
        else
            return &argument;
    }
    struct Implementation
    {
        const Nakri::ClassInfo* klass = nullptr;
        const Nakri::MethodInfo* method = nullptr;
        Direct direct = nullptr;
    };
    // A level has a handful of zone classes; more than this only costs
    // lookups.
    static constexpr int32_t kCacheSize = 8;

    const Implementation& Find(System::Object* target) const
    {
        const Nakri::ClassInfo* klass = target->GetClass();
        for (const Implementation& cached : m_Cache)
            if (cached.klass == klass)
                return cached;
        const Nakri::MethodInfo* declared = Nakri::FindMethod(m_Interface, m_Name, int32_t(sizeof...(A)));
        const Nakri::MethodInfo* method = Nakri::GetVirtualMethod(target, declared);
        if (declared == nullptr || method == declared || method->GetInvoker() == nullptr ||
            !klass->IsSubclassOf(m_Interface, true))
            Nakri::RaiseInvalidCastException(klass, m_Interface);
        Implementation& slot = m_Cache[m_NextSlot];
        m_NextSlot = (m_NextSlot + 1) % kCacheSize;
        slot = Implementation{klass, method, method->template GetDirectEntry<R(A...)>()};
        return slot;
    }

    const Nakri::ClassInfo* m_Interface;
    const char* m_Name;
    mutable Implementation m_Cache[kCacheSize] = {};
    mutable int32_t m_NextSlot = 0;
};
} // namespace Game
