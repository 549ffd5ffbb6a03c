#pragma once

// The managed API's natively implemented members: each finds its native
// function in the runtime's internal-call table by its signature name once,
// keeps it in its slot and calls it with its own arguments unchanged.
//
//     void Animation::Stop()
//     {
//         static constinit InternalCall<void(Animation*)> call("CorvaEngine.Animation::INTERNAL_CALL_Stop");
//         call(this);
//     }
//
// The signature name is made from the C++ parameter types, so it always
// says what the native function takes: "CorvaEngine.Animation::
// INTERNAL_CALL_Stop(CorvaEngine.Animation)". An InternalMethodCall takes the
// receiver first and leaves it out of the name, as instance methods do.

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/Invoker.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// A managed bool as it crosses to native code: 32 bits, true when nonzero. A
// native function that answers a bool gives 0 or 1.
struct ScriptingBool
{
    int32_t value;

    constexpr ScriptingBool() : value(0) {}
    // From a bool only: an integer would be folded to 0 or 1 on the way.
    template <class B>
    requires std::is_same_v<B, bool>
    constexpr ScriptingBool(B truth) : value(truth ? 1 : 0) {}
    static constexpr ScriptingBool FromBits(int32_t bits)
    {
        ScriptingBool result;
        result.value = bits;
        return result;
    }
    constexpr bool IsTrue() const { return value != 0; }
};
static_assert(sizeof(ScriptingBool) == 4 && std::is_trivially_copyable_v<ScriptingBool>, "a 32-bit cell");

namespace CorvaEngine
{
namespace internal_call_detail
{
// The managed type name of a native parameter type: "System.Int32",
// "CorvaEngine.Vector3&" for a value passed by address, "System.Single[]".
template <class P> std::string ParameterTypeName()
{
    if constexpr (std::is_same_v<P, ScriptingBool>)
        return "System.Boolean";
    else if constexpr (std::is_same_v<P, ScriptingBool*>)
        return "System.Boolean&";
    else
    {
        const Nakri::ParameterType parameter = Nakri::Detail::ParameterOf<P>();
        return parameter.type->GetTypeName() + (parameter.byRef ? "&" : "");
    }
}

// "Name(A,B)".
std::string JoinSignature(const char* registeredName, const std::vector<std::string>& parameters);
// The function registered under the signature or the name; raises
// MissingMethodException with the signature when neither is registered.
Nakri::InternalCallFunction FindOrRaise(const std::string& signature);
} // namespace internal_call_detail

template <class Signature, bool kReceiver> class BasicInternalCall;

template <class R, class... A, bool kReceiver> class BasicInternalCall<R(A...), kReceiver>
{
public:
    using Function = R (*)(A...);

    // The registered name, without parameters: "CorvaEngine.Debug::INTERNAL_CALL_DrawLine".
    explicit constexpr BasicInternalCall(const char* registeredName) : m_Name(registeredName) {}
    BasicInternalCall(const BasicInternalCall&) = delete;
    BasicInternalCall& operator=(const BasicInternalCall&) = delete;

    R operator()(A... args) const
    {
        Function function = m_Slot.load(std::memory_order_relaxed);
        if (function == nullptr) [[unlikely]]
            function = Find();
        return function(args...);
    }

    std::string GetSignature() const
    {
        std::vector<std::string> parameters{internal_call_detail::ParameterTypeName<A>()...};
        if constexpr (kReceiver)
        {
            static_assert(sizeof...(A) > 0, "an instance call takes its receiver first");
            parameters.erase(parameters.begin());
        }
        return internal_call_detail::JoinSignature(m_Name, parameters);
    }

    // Null until the first successful call.
    Function GetSlot() const { return m_Slot.load(std::memory_order_relaxed); }

private:
    [[gnu::noinline]] Function Find() const
    {
        // Two threads that both make the first call store the same function.
        const Function function = reinterpret_cast<Function>(internal_call_detail::FindOrRaise(GetSignature()));
        m_Slot.store(function, std::memory_order_relaxed);
        return function;
    }

    const char* m_Name;
    mutable std::atomic<Function> m_Slot{nullptr};
};

// Static methods and the INTERNAL_CALL_ forms: every parameter is named.
template <class Signature> using InternalCall = BasicInternalCall<Signature, false>;
// Instance methods: the first parameter is the receiver, not named.
template <class Signature> using InternalMethodCall = BasicInternalCall<Signature, true>;
} // namespace CorvaEngine
