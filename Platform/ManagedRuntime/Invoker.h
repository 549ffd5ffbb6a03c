/*
 * Generates at compile time the functions through which registered methods are called without
 * knowing their C++ signatures. Invoke takes an array of argument addresses: DecodeArgument turns
 * each into a parameter, the method runs, and EncodeResult gives the result as an object, boxing
 * values. InvokeDirect and InvokeUnframed take the arguments themselves, with references passed as
 * System::Object*. Invoke and InvokeDirect hold an EnteredMethod for the length of the call;
 * InvokeUnframed does not. The same signature also yields the parameter and result classes that
 * describe the method.
 */
#pragma once

// Invoker thunks and parameter types, derived from the C++ signatures of
// registered methods. C++ parameter types map to managed ones as follows:
// values (primitives, System::IntPtr, enums, registered structs) are value
// parameters; pointers to managed classes (System::String*, Array<T>*, ...)
// are references; any other pointer or a C++ reference is by-reference
// (ref or out): int32_t* is "ref int", System::Object** "out object".

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Nakri::Detail
{
// The base-class test needs a complete type, so a managed class must be defined, not just
// declared, where a method using it is registered.
template <class T> constexpr bool kIsManagedClass = std::is_base_of_v<System::Object, std::remove_cv_t<T>>;

template <class T> const ClassInfo* ValueOrReferenceClass()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_pointer_v<U>)
    {
        // Also stops signatures with one pointer too many: for int32_t**, ParameterOf removes one
        // level and int32_t* arrives here, which points to no managed class.
        static_assert(kIsManagedClass<std::remove_pointer_t<U>>, "references point to managed classes");
        return std::remove_cv_t<std::remove_pointer_t<U>>::StaticClass();
    }
    else
    {
        static_assert(!std::is_base_of_v<System::Object, U>, "managed objects are passed by pointer");
        return &ValueTypeClass<U>::s_Class;
    }
}

// Removes at most one level, and the flag tells whether it did. int32_t* gives the class of
// int32_t with true, System::Object** gives Object with true, and System::Object* gives Object
// with false.
template <class P> ParameterType ParameterOf()
{
    if constexpr (std::is_reference_v<P>)
        return ParameterType{ValueOrReferenceClass<std::remove_reference_t<P>>(), true};
    else if constexpr (std::is_pointer_v<P> && !kIsManagedClass<std::remove_pointer_t<P>>)
        return ParameterType{ValueOrReferenceClass<std::remove_pointer_t<P>>(), true};
    else
        return ParameterType{ValueOrReferenceClass<P>(), false};
}

// A void method gets the class of System::Void and not null.
template <class R> const ClassInfo* ReturnClassOf()
{
    if constexpr (std::is_void_v<R>)
        return &ValueTypeClass<System::Void>::s_Class;
    else
    {
        static_assert(!std::is_reference_v<R>, "results are values or references");
        return ValueOrReferenceClass<R>();
    }
}

template <class... A> std::vector<ParameterType> ParametersOf()
{
    return std::vector<ParameterType>{ParameterOf<A>()...};
}

// One argument from its address under the engine's convention.
template <class P> decltype(auto) DecodeArgument(void* address)
{
    if constexpr (std::is_reference_v<P>)
    {
        // A C++ reference cannot be null, so this is the last point where a missing address can be
        // caught.
        if (address == nullptr)
            RaiseNullReferenceException();
        // The function's decltype(auto) return type keeps this a reference, so the method writes
        // to the caller's variable and not to a copy.
        return *static_cast<std::remove_reference_t<P>*>(address);
    }
    else if constexpr (std::is_pointer_v<P>)
    {
        // A reference is the argument itself; a by-reference parameter's
        // address may be null, which the callee tests.
        return static_cast<P>(address);
    }
    else
    {
        if (address == nullptr)
            RaiseNullReferenceException();
        // A C++ bool holding anything but 0 or 1 is undefined behaviour, so the byte is read as a
        // number and compared: 2 arrives as true.
        if constexpr (std::is_same_v<std::remove_cv_t<P>, bool>)
            return static_cast<bool>(*static_cast<const uint8_t*>(address) != 0); // a one-byte cell
        else
            return P(*static_cast<const std::remove_cv_t<P>*>(address));
    }
}

// A reference is passed on as it is, null included, with const dropped because the invoker's
// result type has none. Any other result is copied into a new box.
template <class R> System::Object* EncodeResult(R&& result)
{
    using U = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<U>)
        return const_cast<System::Object*>(static_cast<const System::Object*>(result));
    else
        return Box<U>::New(result);
}

// A void method gives null, just as a method returning a null reference does; only the method's
// return type tells the two apart.
template <class R, class Call> System::Object* CallAndEncode(Call&& call)
{
    if constexpr (std::is_void_v<R>)
    {
        call();
        return nullptr;
    }
    else
        return EncodeResult(call());
}

// The pointer must come from a System::Object*, hence the cast in two steps: going straight from
// void* to C* would skip any adjustment between base and derived class. Nothing tests the object's
// class, so the caller must pass a C or a class derived from it.
template <class C> C* Receiver(void* self)
{
    if (self == nullptr)
        RaiseNullReferenceException();
    if constexpr (kIsManagedClass<C>)
        return static_cast<C*>(static_cast<System::Object*>(self));
    else
        return static_cast<C*>(self); // the unboxed value
}

// How a value or reference travels through a typed entry: references of any
// managed class as System::Object*, values as themselves. By-reference
// parameters (C++ references, other pointers) have no typed form.
template <class T> constexpr bool kHasDirectForm =
    !std::is_reference_v<T> && (!std::is_pointer_v<T> || kIsManagedClass<std::remove_pointer_t<T>>);
// Example: int32_t(System::String*) becomes int32_t(System::Object*).
template <class T> using DirectForm = std::conditional_t<std::is_pointer_v<T>, System::Object*, std::remove_cv_t<T>>;

// Methods that differ only in their managed classes share one Type, so a caller needs a single
// function type for all of them. One by-reference parameter, such as int32_t*, is enough to make
// kExists false.
template <class R, class... A> struct DirectSignature
{
    static constexpr bool kExists = (std::is_void_v<R> || kHasDirectForm<R>)&&(kHasDirectForm<A> && ...);
    using Type = DirectForm<R>(DirectForm<A>...);
};

// An argument from its typed form: a reference back to its parameter's class.
template <class P> P FromDirectForm(DirectForm<P> value)
{
    // An unchecked downcast: the caller answers for the argument's class.
    if constexpr (std::is_pointer_v<P>)
        return static_cast<P>(value);
    else
        return value;
}

template <class R> DirectForm<R> ToDirectForm(R&& result)
{
    if constexpr (std::is_pointer_v<std::remove_cvref_t<R>>)
        return const_cast<System::Object*>(static_cast<const System::Object*>(result));
    else
        return std::forward<R>(result);
}

template <class R, class Call> auto CallDirect(Call&& call)
{
    if constexpr (std::is_void_v<R>)
        call();
    else
        return ToDirectForm<R>(call());
}

// Only declared: a function or member function pointer that fits none of the specializations below
// does not compile.
template <auto Function> struct Invoker;

template <class R, class... A, R (*Function)(A...)> struct Invoker<Function>
{
    static constexpr bool kStatic = true;
    using Result = R;
    static std::vector<ParameterType> Parameters() { return ParametersOf<A...>(); }

    using Direct = DirectSignature<R, A...>;

    static System::Object* Invoke(const MethodInfo* method, void*, void** args)
    {
        // Constructed before the arguments are decoded and destroyed after the result is encoded,
        // so an exception raised by a null argument also falls inside the entry.
        EnteredMethod entered(method);
        return Call(args, std::index_sequence_for<A...>{});
    }

    // The first parameter is the receiver's place, ignored here, so static and instance methods
    // are called with the same layout. The method comes last, after the arguments.
    static DirectForm<R> InvokeDirect(void*, DirectForm<A>... args, const MethodInfo* method)
    {
        EnteredMethod entered(method);
        return CallDirect<R>([&]() -> R { return Function(FromDirectForm<A>(args)...); });
    }
    // Has the same function type as InvokeDirect, so one can stand in for the other.
    static DirectForm<R> InvokeUnframed(void*, DirectForm<A>... args, const MethodInfo*)
    {
        return CallDirect<R>([&]() -> R { return Function(FromDirectForm<A>(args)...); });
    }

    template <std::size_t... I> static System::Object* Call(void** args, std::index_sequence<I...>)
    {
        if constexpr (sizeof...(A) > 0)
        {
            // Tested only when there are parameters; a method without any accepts a null array.
            if (args == nullptr)
                RaiseNullReferenceException();
        }
        return CallAndEncode<R>([&]() -> R { return Function(DecodeArgument<A>(args[I])...); });
    }
};

// The part shared by const and non-const member functions. C may be const-qualified, and the
// member pointer is passed in by the specializations below.
template <class C, class R, class... A> struct MemberInvoker
{
    static constexpr bool kStatic = false;
    using Result = R;
    using Class = C;
    static std::vector<ParameterType> Parameters() { return ParametersOf<A...>(); }
    using Direct = DirectSignature<R, A...>;

    template <class Member>
    static DirectForm<R> CallDirectly(Member member, void* self, DirectForm<A>... args)
    {
        // Raises for a null receiver before the member is reached; calling it on null would be
        // undefined.
        C* receiver = Receiver<C>(self);
        return CallDirect<R>([&]() -> R { return (receiver->*member)(FromDirectForm<A>(args)...); });
    }

    template <class Member, std::size_t... I>
    static System::Object* Call(Member member, void* self, void** args, std::index_sequence<I...>)
    {
        // The receiver is tested before the argument array, so no argument is decoded for a null
        // one.
        C* receiver = Receiver<C>(self);
        if constexpr (sizeof...(A) > 0)
        {
            if (args == nullptr)
                RaiseNullReferenceException();
        }
        return CallAndEncode<R>([&]() -> R { return (receiver->*member)(DecodeArgument<A>(args[I])...); });
    }
};

template <class C, class R, class... A, R (C::*Function)(A...)>
struct Invoker<Function> : MemberInvoker<C, R, A...>
{
    static System::Object* Invoke(const MethodInfo* method, void* self, void** args)
    {
        EnteredMethod entered(method);
        return MemberInvoker<C, R, A...>::Call(Function, self, args, std::index_sequence_for<A...>{});
    }
    static DirectForm<R> InvokeDirect(void* self, DirectForm<A>... args, const MethodInfo* method)
    {
        // Alive until the member returns or throws, and already there when the receiver is tested.
        EnteredMethod entered(method);
        return MemberInvoker<C, R, A...>::CallDirectly(Function, self, args...);
    }
    static DirectForm<R> InvokeUnframed(void* self, DirectForm<A>... args, const MethodInfo*)
    {
        return MemberInvoker<C, R, A...>::CallDirectly(Function, self, args...);
    }
};

// The base works on const C, so the receiver is a pointer to const, while Class is declared again
// as plain C for code that asks for the class.
template <class C, class R, class... A, R (C::*Function)(A...) const>
struct Invoker<Function> : MemberInvoker<const C, R, A...>
{
    using Class = C;
    static System::Object* Invoke(const MethodInfo* method, void* self, void** args)
    {
        EnteredMethod entered(method);
        return MemberInvoker<const C, R, A...>::Call(Function, self, args, std::index_sequence_for<A...>{});
    }
    static DirectForm<R> InvokeDirect(void* self, DirectForm<A>... args, const MethodInfo* method)
    {
        EnteredMethod entered(method);
        return MemberInvoker<const C, R, A...>::CallDirectly(Function, self, args...);
    }
    static DirectForm<R> InvokeUnframed(void* self, DirectForm<A>... args, const MethodInfo*)
    {
        return MemberInvoker<const C, R, A...>::CallDirectly(Function, self, args...);
    }
};

// The parameter and result types of a signature (interface and open generic
// methods, which have no function of their own).
template <class Signature> struct SignatureOf;
// Works from a written type alone: int32_t(System::String*) gives the result int32_t and one
// parameter of String's class, not by reference.
template <class R, class... A> struct SignatureOf<R(A...)>
{
    using Result = R;
    static std::vector<ParameterType> Parameters() { return ParametersOf<A...>(); }
};
} // namespace Nakri::Detail
