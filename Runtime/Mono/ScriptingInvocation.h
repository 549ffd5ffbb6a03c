#pragma once

#include <cstdint>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

namespace System
{
class Array;
class Exception;
class Object;
class String;
} // namespace System

// The argument list of a call into managed code: up to twelve arguments,
// each with a value cell, the address handed to the runtime and a kind code.
class ScriptingArguments
{
public:
    static constexpr int32_t kMaxArgs = 12;

    enum Kind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 4,
        kObject = 5,
        kValuePointer = 6,
        kArray = 7,
        kEnum = 8,
        kInt64 = 9,
        kIntPtr = 10,
        kOutReference = 12,
    };

    ScriptingArguments();
    // The copy's by-value arguments live in its own cells.
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each adds the next argument; a thirteenth is refused (asserted).
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    // A new managed string made from the UTF-8 text.
    void AddString(const char* text);
    void AddScriptingString(System::String* string);
    void AddObject(System::Object* object);
    // A value-type instance that the caller keeps alive during the call.
    void AddValuePointer(void* value);
    void AddArray(System::Array* array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* value);
    // The caller's variable that receives an object reference.
    void AddOutReference(System::Object** variable);

    int32_t GetCount() const { return m_Count; }
    Kind GetKind(int32_t index) const { return static_cast<Kind>(m_Kinds[index]); }
    void** GetAddresses() { return m_Addresses; }
    void* const* GetAddresses() const { return m_Addresses; }

    // Drops the arguments the method does not declare.
    void AdjustToMethod(const Nakri::MethodInfo* method);
    bool MatchesMethod(const Nakri::MethodInfo* method) const;

private:
    union Cell
    {
        uint8_t boolean;
        int32_t int32;
        float float32;
        int64_t int64;
        void* pointer;
    };

    static bool PointsAtOwnCell(int32_t kind);
    // The slot for the next argument, or null when the list is full.
    Cell* Next(Kind kind, void* address);
    void CopyFrom(const ScriptingArguments& other);

    Cell m_Values[kMaxArgs];
    void* m_Addresses[kMaxArgs];
    int32_t m_Kinds[kMaxArgs];
    int32_t m_Count;
};

// Whether a managed exception that leaves a call from native code ends the
// process after its report: on in the player, off where a caller observes
// the exception itself.
void SetScriptingExceptionsFatal(bool fatal);
bool AreScriptingExceptionsFatal();

// A prepared call of a managed method. The exception a method raises is
// reported as an exception log entry naming the log context's object; then,
// with the fatal switch on, the process aborts, otherwise the call gives
// null and hands the exception back.
class ScriptingInvocation
{
public:
    // A static method.
    explicit ScriptingInvocation(const Nakri::MethodInfo* method);
    ScriptingInvocation(System::Object* target, const Nakri::MethodInfo* method);
    // A method of a value type, called on the unboxed value at the address.
    ScriptingInvocation(void* targetValue, const Nakri::MethodInfo* method);
    // The method by name, any parameter count, in the object's class and its bases.
    ScriptingInvocation(System::Object* target, const char* methodName);
    // A static method by assembly, namespace, class and method name.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    // A static method of the class by name, any parameter count.
    ScriptingInvocation(const Nakri::ClassInfo* klass, const char* methodName);

    ScriptingArguments& Arguments() { return m_Arguments; }
    const Nakri::MethodInfo* GetMethod() const { return m_Method; }
    void SetLogContext(int32_t instanceID) { m_LogContext = instanceID; }
    void SetLogExceptions(bool log) { m_LogExceptions = log; }

    System::Object* Invoke(System::Exception** exception);
    template <class T> T* InvokeAs(System::Exception** exception) { return static_cast<T*>(Invoke(exception)); }
    // True only without an exception and with a boxed true result.
    bool InvokeReturningBool(System::Exception** exception);
    // The boxed 32-bit result; 0 after an exception.
    int32_t InvokeReturningInt(System::Exception** exception);
    // Calls only when the argument count equals the method's parameter count.
    System::Object* InvokeIfArgumentsMatch(System::Exception** exception = nullptr);

private:
    ScriptingArguments m_Arguments;
    const Nakri::MethodInfo* m_Method;
    System::Object* m_Target = nullptr;
    void* m_TargetValue = nullptr;
    int32_t m_LogContext = 0;
    bool m_LogExceptions = true;
};

// What a prepared call does with the exception its method raised: the log
// entry naming the context object (when logged), then the abort with the
// fatal switch on. For callers that call the runtime directly on hot paths.
void ReportScriptingInvocationException(System::Exception* raised, int32_t logContext, bool log = true);

// Runs the object's parameterless constructor; its exception is reported
// with instance ID 0. Nothing for null.
void RunScriptingObjectConstructor(System::Object* object);
