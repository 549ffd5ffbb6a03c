#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
class String;

// The root of managed exceptions; raised through Nakri::Raise.
class Exception : public Object
{
    NAKRI_CLASS(Exception, Object)

public:
    // An exception of the class (System.Exception or a class derived from it)
    // with the UTF-8 message (none for null). Null, reported, for another
    // class; null when the allocation fails.
    static Exception* New(const Nakri::ClassInfo* exceptionClass, const char* message);

    // The same with the exception that caused this one.
    static Exception* New(const Nakri::ClassInfo* exceptionClass, const char* message, Exception* innerException);

    // COR_E_EXCEPTION unless a class or the raiser sets another.
    static constexpr int32_t kDefaultResult = int32_t(0x80131500);

    String* GetMessage() const { return m_Message; }
    Exception* GetInnerException() const { return m_InnerException; }
    // The stack-trace text; null until one is recorded.
    String* GetStackTrace() const { return m_StackTrace; }
    void SetStackTrace(String* stackTrace) { m_StackTrace = stackTrace; }
    int32_t GetResult() const { return m_Result; }
    void SetResult(int32_t result) { m_Result = result; }

protected:
    String* m_Message = nullptr;
    Exception* m_InnerException = nullptr;
    String* m_StackTrace = nullptr;
    int32_t m_Result = kDefaultResult;
};

// The exceptions the runtime raises itself. Each New takes a UTF-8 message;
// null gives the class's default text.
class NullReferenceException : public Exception
{
    NAKRI_CLASS(NullReferenceException, Exception)

public:
    static NullReferenceException* New(const char* message = nullptr);
};

class IndexOutOfRangeException : public Exception
{
    NAKRI_CLASS(IndexOutOfRangeException, Exception)

public:
    static IndexOutOfRangeException* New(const char* message = nullptr);
};

class ArrayTypeMismatchException : public Exception
{
    NAKRI_CLASS(ArrayTypeMismatchException, Exception)

public:
    static ArrayTypeMismatchException* New(const char* message = nullptr);
};

class InvalidCastException : public Exception
{
    NAKRI_CLASS(InvalidCastException, Exception)

public:
    static InvalidCastException* New(const char* message = nullptr);
};

class OverflowException : public Exception
{
    NAKRI_CLASS(OverflowException, Exception)

public:
    static OverflowException* New(const char* message = nullptr);
};

class ArgumentException : public Exception
{
    NAKRI_CLASS(ArgumentException, Exception)

public:
    // With a parameter name, the message gets "\nParameter name: " and the name.
    static ArgumentException* New(const char* message = nullptr, const char* parameterName = nullptr);

    String* GetParamName() const { return m_ParamName; }

protected:
    template <class T> static T* NewWithParameter(const char* message, const char* parameterName);

    String* m_ParamName = nullptr;
};

class ArgumentNullException : public ArgumentException
{
    NAKRI_CLASS(ArgumentNullException, ArgumentException)

public:
    // "Value cannot be null.", then the parameter name as ArgumentException
    // gives it.
    static ArgumentNullException* New(const char* parameterName);
};
} // namespace System
