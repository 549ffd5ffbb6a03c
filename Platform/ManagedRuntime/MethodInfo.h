#pragma once

#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>
#include <vector>

namespace System
{
class Exception;
class Object;
} // namespace System

namespace Nakri
{
class ClassInfo;
class MethodInfo;

// ECMA-335 method attributes, as the method records keep them.
enum MethodAttributes : uint32_t
{
    kMethodAccessMask = 0x7,
    kMethodPrivate = 0x1,
    kMethodPublic = 0x6,
    kMethodStatic = 0x10,
    kMethodVirtual = 0x40,
    kMethodAbstract = 0x400,
};

// Calls the method's C++ function: self is the receiver (a managed object,
// or the address of an unboxed value for a value type's method; ignored for
// static methods), args[i] the address of argument i as the engine's
// argument convention gives it (value parameters: the value's address;
// references: the reference itself; by-reference parameters: the variable's
// address). Value results come boxed, none as null; managed exceptions
// propagate.
using InvokerFunction = System::Object* (*)(const MethodInfo* method, void* self, void** args);

// The typed entry of a registered C++ method, for callers that know the
// signature: the receiver as for InvokerFunction, the arguments themselves,
// then the method (last, so that receiver and arguments sit where the C++
// function wants them); the result unboxed. Managed references travel as
// System::Object* whatever their class (the invoker's argument addresses do
// not check it either). Same receiver check, entered method and exceptions
// as the invoker, without an argument array or boxes.
template <class Signature> struct DirectEntry;
template <class R, class... A> struct DirectEntry<R(A...)>
{
    using Function = R (*)(void* self, A... arguments, const MethodInfo* method);
    // Its address tells the signature apart.
    static constexpr char kSignature = 0;
};

// A parameter's or result's type: its class, and whether it is passed by
// reference (ref, out).
struct ParameterType
{
    const ClassInfo* type = nullptr;
    bool byRef = false;
};

// A method of a registered class. Records live for the process.
class MethodInfo
{
public:
    const char* GetName() const { return m_Name; }
    const ClassInfo* GetClass() const { return m_Class; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kMethodStatic) != 0; }
    bool IsVirtual() const { return (m_Flags & kMethodVirtual) != 0; }
    // An open generic method definition: only its instances can be called.
    bool IsGenericDefinition() const { return m_GenericDefinition; }
    int32_t GetParameterCount() const { return int32_t(m_Parameters.size()); }
    // Null type for an index out of range.
    ParameterType GetParameter(int32_t index) const
    {
        return index >= 0 && index < GetParameterCount() ? m_Parameters[size_t(index)] : ParameterType{};
    }
    const std::vector<ParameterType>& GetParameters() const { return m_Parameters; }
    // System.Void for methods without a result.
    const ClassInfo* GetReturnType() const { return m_ReturnType; }
    // Null for methods that cannot be called (abstract, open generic).
    InvokerFunction GetInvoker() const { return m_Invoker; }
    // The typed entry when the method has one of exactly that signature
    // (R(A...) with references as System::Object*), else null: by-reference
    // parameters, thunks written by hand and abstract methods have none.
    template <class Signature> typename DirectEntry<Signature>::Function GetDirectEntry() const
    {
        if (m_DirectSignature != &DirectEntry<Signature>::kSignature)
            return nullptr;
        return reinterpret_cast<typename DirectEntry<Signature>::Function>(m_DirectEntry);
    }
    // The same entry without the entered method, for a caller that enters
    // it itself around the call (EnteredMethodRun); null when
    // GetDirectEntry is.
    template <class Signature> typename DirectEntry<Signature>::Function GetUnframedEntry() const
    {
        if (m_DirectSignature != &DirectEntry<Signature>::kSignature)
            return nullptr;
        return reinterpret_cast<typename DirectEntry<Signature>::Function>(m_UnframedEntry);
    }
    // What GetDirectEntry checks, for records copied from another.
    const void* GetDirectSignature() const { return m_DirectSignature; }
    void (*GetDirectEntryFunction() const)() { return m_DirectEntry; }
    void (*GetUnframedEntryFunction() const)() { return m_UnframedEntry; }
    const std::vector<AttributeInfo>& GetAttributes() const { return m_Attributes; }
    bool HasAttribute(const ClassInfo* attributeClass) const
    {
        return Nakri::HasAttribute(m_Attributes, attributeClass);
    }
    // Same name, parameter types and result.
    bool HasSameSignature(const MethodInfo& other) const;

private:
    friend class ClassBuilderBase;

    const char* m_Name = "";
    const ClassInfo* m_Class = nullptr;
    uint32_t m_Flags = 0;
    bool m_GenericDefinition = false;
    std::vector<ParameterType> m_Parameters;
    const ClassInfo* m_ReturnType = nullptr;
    InvokerFunction m_Invoker = nullptr;
    const void* m_DirectSignature = nullptr;
    void (*m_DirectEntry)() = nullptr;
    void (*m_UnframedEntry)() = nullptr;
    std::vector<AttributeInfo> m_Attributes;
};

namespace Detail
{
void ReportUncallableMethod(const MethodInfo* method);
// InvokeWithoutArguments for the other methods, out of line.
System::Exception* InvokeWithoutArgumentsThroughInvoker(const MethodInfo* method, void* self);
} // namespace Detail

// Calls the method on the receiver (see InvokerFunction) with the argument
// addresses, as many as the method declares. A raised managed exception
// comes back in *exception (when given) with a null result; *exception is
// cleared otherwise. A null method, or one without a function, is reported
// and gives null. Inline: it is on the path of every call into scripts.
inline System::Object* Invoke(const MethodInfo* method, void* self, void** args, System::Exception** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (method == nullptr || method->GetInvoker() == nullptr) [[unlikely]]
    {
        Detail::ReportUncallableMethod(method);
        return nullptr;
    }
    const InvokerFunction invoker = method->GetInvoker();
    System::Object* result = nullptr;
    System::Exception* raised = RunGuarded([&] { result = invoker(method, self, args); });
    if (raised != nullptr) [[unlikely]]
    {
        if (exception != nullptr)
            *exception = raised;
        return nullptr;
    }
    return result;
}

// Invoke without arguments and with the result dropped, for the engine's
// calls of parameterless script messages: the same checks, call, entered
// method and exceptions. A method registered with a void() entry runs
// through it, the method entered here: no argument array and one call
// fewer. The raised exception, or null.
inline System::Exception* InvokeWithoutArguments(const MethodInfo* method, void* self)
{
    if (method != nullptr && method->GetInvoker() != nullptr) [[likely]]
    {
        if (const auto unframed = method->GetUnframedEntry<void()>()) [[likely]]
            return RunGuardedInPlace(
                [&]
                {
                    EnteredMethod entered(method);
                    unframed(self, method);
                });
    }
    return Detail::InvokeWithoutArgumentsThroughInvoker(method, self);
}

// The method that the object's class runs for the method: for a virtual
// method the override nearest to the object's class, for an interface method
// the implementation found by name and signature along the class chain. The
// method itself when nothing overrides it; null for a null object or method.
const MethodInfo* GetVirtualMethod(const System::Object* object, const MethodInfo* method);

// The parameterless constructor (".ctor") of the class or its nearest parent
// that has one, or null.
const MethodInfo* FindDefaultConstructor(const ClassInfo* klass);

// Runs the object's parameterless constructor and hands back the exception
// it raised; nothing for null or for a class without one.
System::Exception* RunDefaultConstructor(System::Object* object);

// The first method of the class (not its parents) with the name and
// parameter count (-1: any) that is not an open generic definition.
const MethodInfo* FindMethod(const ClassInfo* klass, const char* name, int32_t parameterCount);
} // namespace Nakri
