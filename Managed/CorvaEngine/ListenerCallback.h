#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cstdint>
#include <type_traits>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
namespace Events
{
// A callback without arguments; combined ones are called in the order they
// were combined.
class ListenerCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(ListenerCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static ListenerCallback* New(System::Object* target, Function function);
    // A callback of the method bound to the target; null when it cannot be made.
    static ListenerCallback* Bind(System::Object* target, const Nakri::MethodInfo* method);
    void Invoke() const;

    static void Register(Nakri::ImageBuilder& image);
};

namespace Detail
{
inline constexpr const char* kListenerCallbackNames[] = {"ListenerCallback", "ListenerCallback`1", "ListenerCallback`2",
                                                         "ListenerCallback`3", "ListenerCallback`4"};

// Where an argument travels under the invocation convention: a value by its
// address, a reference as itself.
template <class T> void* ArgumentSlot(T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return const_cast<void*>(static_cast<const void*>(value));
    else
        return &value;
}
} // namespace Detail

// The generic definitions "ListenerCallback`1" to "ListenerCallback`4".
template <int Arity> struct ListenerCallbackDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
template <int Arity>
constinit Nakri::ClassInfo ListenerCallbackDefinition<Arity>::s_Class{Nakri::DescribeAbstractClass(
    "CorvaEngine.Events", Detail::kListenerCallbackNames[Arity], &System::MulticastDelegate::s_Class,
    uint32_t(sizeof(System::MulticastDelegate)), &Nakri::Array<System::Object*>::Construct)};

// A callback with one to four arguments. Reference arguments are all held as
// System.Object: one class serves every reference type.
template <class T0, class... T> class ListenerCallbackOf : public System::MulticastDelegate
{
    static_assert(sizeof...(T) < 4, "at most four arguments");
    static_assert((!std::is_pointer_v<T0> || std::is_same_v<T0, System::Object*>)&&(
                      (!std::is_pointer_v<T> || std::is_same_v<T, System::Object*>)&&...),
                  "reference arguments are held as System::Object*");

public:
    NAKRI_CLASS(ListenerCallbackOf, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, T0, T...);

    static ListenerCallbackOf* New(System::Object* target, Function function)
    {
        return static_cast<ListenerCallbackOf*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
    }
    static ListenerCallbackOf* Bind(System::Object* target, const Nakri::MethodInfo* method)
    {
        return static_cast<ListenerCallbackOf*>(NewBound(&s_Class, target, method));
    }

    // Every member in order; what a member raises goes on to the caller.
    void Invoke(T0 first, T... rest) const
    {
        for (int32_t i = 0; i < GetInvocationCount(); ++i)
        {
            const System::MulticastDelegate* call = GetInvocation(i);
            if (call->GetFunction() != nullptr)
            {
                reinterpret_cast<Function>(call->GetFunction())(call->GetTarget(), first, rest...);
                continue;
            }
            // What the callee raises travels on as it is: no guard to catch
            // and raise it again. A registered method of this signature is
            // called through its typed entry, without the argument array.
            const Nakri::MethodInfo* method = call->GetMethod();
            if (method != nullptr) [[likely]]
            {
                if (const auto direct = method->GetDirectEntry<void(T0, T...)>()) [[likely]]
                {
                    direct(call->GetTarget(), first, rest..., method);
                    continue;
                }
            }
            void* arguments[] = {Detail::ArgumentSlot(first), Detail::ArgumentSlot(rest)...};
            if (method != nullptr && method->GetInvoker() != nullptr)
            {
                method->GetInvoker()(method, call->GetTarget(), arguments);
                continue;
            }
            System::Exception* raised = nullptr;
            Nakri::Invoke(method, call->GetTarget(), arguments, &raised);
            if (raised != nullptr)
                Nakri::Raise(raised);
        }
    }
};

template <class T0, class... T>
constinit Nakri::ClassInfo ListenerCallbackOf<T0, T...>::s_Class{Nakri::DescribeClass<ListenerCallbackOf<T0, T...>>(
    "CorvaEngine.Events", Detail::kListenerCallbackNames[1 + sizeof...(T)])};
} // namespace Events
} // namespace CorvaEngine
