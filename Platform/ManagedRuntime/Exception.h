#pragma once

#include "Platform/ManagedRuntime/Object.h"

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

    String* GetMessage() const { return m_Message; }

protected:
    String* m_Message = nullptr;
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
