#pragma once

// Instance methods written as free functions whose first parameter is the
// receiver: members of classes whose C++ type is fixed elsewhere (System.String,
// the primitives) are registered this way without touching that type.
//
//     int32_t IndexOf(const System::String* self, char16_t value);
//     Nakri::Detail::AddReceiverMethod<&IndexOf>(builder, "IndexOf");

#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Invoker.h"

#include <cstdint>
#include <utility>

namespace Nakri::Detail
{
template <auto Function> struct ReceiverInvoker;

template <class C, class R, class... A, R (*Function)(C*, A...)> struct ReceiverInvoker<Function>
{
    using Class = std::remove_cv_t<C>;
    using Result = R;
    static std::vector<ParameterType> Parameters() { return ParametersOf<A...>(); }

    static System::Object* Invoke(const MethodInfo* method, void* self, void** args)
    {
        EnteredMethod entered(method);
        return Call(Receiver<C>(self), args, std::index_sequence_for<A...>{});
    }

    template <std::size_t... I> static System::Object* Call(C* receiver, void** args, std::index_sequence<I...>)
    {
        if constexpr (sizeof...(A) > 0)
        {
            if (args == nullptr)
                RaiseNullReferenceException();
        }
        return CallAndEncode<R>([&]() -> R { return Function(receiver, DecodeArgument<A>(args[I])...); });
    }
};

template <auto Function, class T>
void AddReceiverMethod(ClassBuilder<T>& builder, const char* name, uint32_t flags = kMethodPublic)
{
    using Thunk = ReceiverInvoker<Function>;
    static_assert(std::is_same_v<typename Thunk::Class, T>, "the receiver is of the class");
    builder.AddMethod(name, flags & ~uint32_t(kMethodStatic), Thunk::Parameters(),
                      ReturnClassOf<typename Thunk::Result>(), &Thunk::Invoke, false);
}
} // namespace Nakri::Detail
