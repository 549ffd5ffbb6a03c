/*
 * Gathers typed arguments for one managed call, makes the call through Nakri::Invoke and decides
 * what becomes of an exception it raises. The Add methods go through Next, which fills parallel
 * slots for value, address and kind; Invoke then hands the addresses to the runtime along with the
 * receiver. A raised exception goes to ReportScriptingInvocationException, which may log it and
 * aborts while the process-wide fatal flag is set. The typed and argument-checked variants are
 * layers over Invoke and share that path. Arguments have to be added before the call.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <atomic>
#include <cstdlib>

namespace
{
// Starts true, so an exception raised before the first SetScriptingExceptionsFatal call already
// ends the process.
constinit std::atomic<bool> s_ExceptionsFatal{true};

const Nakri::ClassInfo* ClassOfObject(System::Object* object)
{
    return object != nullptr ? object->GetClass() : nullptr;
}

// The boxed result as a T; the default value after an exception or for a
// result of another class.
template <class T> T InvokeReturning(ScriptingInvocation& invocation, System::Exception** exception)
{
    System::Exception* local = nullptr;
    System::Exception** raisedAt = exception != nullptr ? exception : &local;
    System::Object* result = invocation.Invoke(raisedAt);
    // The class must match exactly, because Unbox reads the box as a T: a method that returns a
    // boxed Int32 of 1 gives false through InvokeReturningBool.
    if (*raisedAt != nullptr || result == nullptr || result->GetClass() != Nakri::ClassOf<T>::Get())
        return T();
    return Nakri::Unbox<T>(result);
}
} // namespace

ScriptingArguments::ScriptingArguments() : m_Values{}, m_Addresses{}, m_Kinds{}, m_Count(0) {}

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other) : ScriptingArguments()
{
    CopyFrom(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// For these kinds the runtime gets the address of the cell that holds the value. For the others it
// gets the pointer passed to Next itself.
bool ScriptingArguments::PointsAtOwnCell(int32_t kind)
{
    switch (kind)
    {
    case kBoolean:
    case kInt:
    case kFloat:
    case kEnum:
    case kInt64:
    case kIntPtr:
        return true;
    default:
        return false;
    }
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    m_Count = other.m_Count;
    for (int32_t i = 0; i < kMaxArgs; ++i)
    {
        m_Values[i] = other.m_Values[i];
        m_Kinds[i] = other.m_Kinds[i];
        // A by-value address copied unchanged would still point into the other list and dangle
        // once that list is gone, so it is aimed at this list's cell. With kinds kInt and kObject,
        // slot 0 gets &m_Values[0] and slot 1 keeps the source's object pointer.
        m_Addresses[i] = i < m_Count && PointsAtOwnCell(m_Kinds[i]) ? &m_Values[i] : other.m_Addresses[i];
    }
}

ScriptingArguments::Cell* ScriptingArguments::Next(Kind kind, void* address)
{
    if (m_Count >= kMaxArgs)
    {
        CORVA_REPORT_RETURN(nullptr, kLogModeAssert, "A managed call takes at most %d arguments", int(kMaxArgs));
    }
    const int32_t index = m_Count++;
    m_Kinds[index] = kind;
    // The address is stored before the caller writes the value into the returned cell; the runtime
    // reads the cell only during the call.
    m_Addresses[index] = PointsAtOwnCell(kind) ? &m_Values[index] : address;
    return &m_Values[index];
}

void ScriptingArguments::AddBoolean(bool value)
{
    if (Cell* cell = Next(kBoolean, nullptr))
        cell->boolean = value ? 1 : 0;
}

void ScriptingArguments::AddInt(int32_t value)
{
    if (Cell* cell = Next(kInt, nullptr))
        cell->int32 = value;
}

void ScriptingArguments::AddFloat(float value)
{
    if (Cell* cell = Next(kFloat, nullptr))
        cell->float32 = value;
}

void ScriptingArguments::AddString(const char* text)
{
    // With twelve arguments already held, no managed string is created, but Next still runs so
    // that the refusal is reported.
    Next(kString, m_Count < kMaxArgs ? System::String::New(text) : nullptr);
}

void ScriptingArguments::AddScriptingString(System::String* string)
{
    Next(kString, string);
}

void ScriptingArguments::AddObject(System::Object* object)
{
    Next(kObject, object);
}

void ScriptingArguments::AddValuePointer(void* value)
{
    Next(kValuePointer, value);
}

void ScriptingArguments::AddArray(System::Array* array)
{
    Next(kArray, array);
}

void ScriptingArguments::AddEnum(int32_t value)
{
    if (Cell* cell = Next(kEnum, nullptr))
        cell->int32 = value;
}

void ScriptingArguments::AddInt64(int64_t value)
{
    if (Cell* cell = Next(kInt64, nullptr))
        cell->int64 = value;
}

void ScriptingArguments::AddIntPtr(void* value)
{
    if (Cell* cell = Next(kIntPtr, nullptr))
        cell->pointer = value;
}

void ScriptingArguments::AddOutReference(System::Object** variable)
{
    Next(kOutReference, variable);
}

void ScriptingArguments::AdjustToMethod(const Nakri::MethodInfo* method)
{
    // Only ever shrinks the count: three arguments for a one-parameter method become 1, while a
    // five-parameter method leaves 3 and MatchesMethod then gives false.
    if (method != nullptr && method->GetParameterCount() < m_Count)
        m_Count = method->GetParameterCount();
}

bool ScriptingArguments::MatchesMethod(const Nakri::MethodInfo* method) const
{
    return method != nullptr && method->GetParameterCount() == m_Count;
}

void SetScriptingExceptionsFatal(bool fatal)
{
    s_ExceptionsFatal.store(fatal, std::memory_order_relaxed);
}

bool AreScriptingExceptionsFatal()
{
    return s_ExceptionsFatal.load(std::memory_order_relaxed);
}

ScriptingInvocation::ScriptingInvocation(const Nakri::MethodInfo* method) : m_Method(method) {}

ScriptingInvocation::ScriptingInvocation(System::Object* target, const Nakri::MethodInfo* method)
    : m_Method(method), m_Target(target)
{
}

ScriptingInvocation::ScriptingInvocation(void* targetValue, const Nakri::MethodInfo* method)
    : m_Method(method), m_TargetValue(targetValue)
{
}

// A null target gives a null class, and the lookup then leaves m_Method null. GetMethod shows
// this, and InvokeIfArgumentsMatch answers it with null.
ScriptingInvocation::ScriptingInvocation(System::Object* target, const char* methodName)
    : m_Method(FindScriptingMethod(ClassOfObject(target), methodName, -1)), m_Target(target)
{
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName)
    : m_Method(FindScriptingMethodByName(assemblyName, nameSpace, className, methodName))
{
}

ScriptingInvocation::ScriptingInvocation(const Nakri::ClassInfo* klass, const char* methodName)
    : m_Method(FindScriptingMethod(klass, methodName, -1))
{
}

// The abort does not depend on log: with log false and the fatal flag on, the process still ends.
void ReportScriptingInvocationException(System::Exception* raised, int32_t logContext, bool log)
{
    if (log)
        LogManagedException(raised, logContext, nullptr);
    if (AreScriptingExceptionsFatal())
    {
        Nakri::ReportUnhandledException(raised);
        std::abort();
    }
}

System::Object* ScriptingInvocation::Invoke(System::Exception** exception)
{
    System::Exception* local = nullptr;
    System::Exception** raisedAt = exception != nullptr ? exception : &local;
    *raisedAt = nullptr;
    // An object target wins over a value address; a static call has neither and passes null.
    void* receiver = m_Target != nullptr ? static_cast<void*>(m_Target) : m_TargetValue;
    System::Object* result = Nakri::Invoke(m_Method, receiver, m_Arguments.GetAddresses(), raisedAt);
    if (*raisedAt == nullptr)
        return result;
    // Comes back only with the fatal flag off; the caller then finds the exception in its own
    // variable, if it gave one.
    ReportScriptingInvocationException(*raisedAt, m_LogContext, m_LogExceptions);
    return nullptr;
}

bool ScriptingInvocation::InvokeReturningBool(System::Exception** exception)
{
    return InvokeReturning<bool>(*this, exception);
}

int32_t ScriptingInvocation::InvokeReturningInt(System::Exception** exception)
{
    return InvokeReturning<int32_t>(*this, exception);
}

System::Object* ScriptingInvocation::InvokeIfArgumentsMatch(System::Exception** exception)
{
    // The exception slot is cleared before the count check, so a skipped call leaves no old
    // exception in the caller's variable. The null for a mismatch looks the same as a method's
    // null result.
    System::Exception* local = nullptr;
    System::Exception** raisedAt = exception != nullptr ? exception : &local;
    *raisedAt = nullptr;
    if (!m_Arguments.MatchesMethod(m_Method))
        return nullptr;
    return Invoke(raisedAt);
}

void RunScriptingObjectConstructor(System::Object* object)
{
    if (object == nullptr)
        return;
    // Logs directly instead of using ReportScriptingInvocationException, so a throwing constructor
    // does not abort here, whatever the fatal flag says.
    if (System::Exception* raised = Nakri::RunDefaultConstructor(object))
        LogManagedException(raised, 0, nullptr);
}
