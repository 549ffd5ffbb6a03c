#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace System
{
constinit Nakri::ClassInfo ArgumentOutOfRangeException::s_Class{
    Nakri::DescribeClass<ArgumentOutOfRangeException>("System", "ArgumentOutOfRangeException")};
constinit Nakri::ClassInfo InvalidOperationException::s_Class{
    Nakri::DescribeClass<InvalidOperationException>("System", "InvalidOperationException")};
constinit Nakri::ClassInfo MissingMethodException::s_Class{
    Nakri::DescribeClass<MissingMethodException>("System", "MissingMethodException")};
constinit Nakri::ClassInfo FormatException::s_Class{
    Nakri::DescribeClass<FormatException>("System", "FormatException")};
constinit Nakri::ClassInfo NotImplementedException::s_Class{
    Nakri::DescribeClass<NotImplementedException>("System", "NotImplementedException")};
constinit Nakri::ClassInfo Collections::Generic::KeyNotFoundException::s_Class{
    Nakri::DescribeClass<Collections::Generic::KeyNotFoundException>("System.Collections.Generic",
                                                                     "KeyNotFoundException")};
constinit Nakri::ClassInfo Reflection::TargetInvocationException::s_Class{
    Nakri::DescribeClass<Reflection::TargetInvocationException>("System.Reflection", "TargetInvocationException")};

namespace
{
template <class T> T* NewWithResult(const char* message, const char* defaultMessage, uint32_t result,
                                    Exception* inner = nullptr)
{
    T* exception =
        static_cast<T*>(Exception::New(&T::s_Class, message != nullptr ? message : defaultMessage, inner));
    if (exception != nullptr)
        exception->SetResult(int32_t(result));
    return exception;
}
} // namespace

ArgumentOutOfRangeException* ArgumentOutOfRangeException::New(const char* parameterName, const char* message)
{
    std::string text = message != nullptr ? message : "Specified argument was out of the range of valid values.";
    if (parameterName != nullptr && parameterName[0] != '\0')
        text = text + "\nParameter name: " + parameterName;
    ArgumentOutOfRangeException* exception =
        NewWithResult<ArgumentOutOfRangeException>(text.c_str(), nullptr, 0x80131502u);
    if (exception != nullptr)
        exception->m_ParamName = String::New(parameterName);
    return exception;
}

InvalidOperationException* InvalidOperationException::New(const char* message)
{
    return NewWithResult<InvalidOperationException>(message, "Operation is not valid due to the current state of the object.",
                                                    0x80131509u);
}

MissingMethodException* MissingMethodException::New(const char* message)
{
    return NewWithResult<MissingMethodException>(message, "Attempted to access a missing method.", 0x80131513u);
}

FormatException* FormatException::New(const char* message)
{
    return NewWithResult<FormatException>(message, "Invalid format.", 0x80131537u);
}

NotImplementedException* NotImplementedException::New(const char* message)
{
    return NewWithResult<NotImplementedException>(message, "The method or operation is not implemented.", 0x80004001u);
}

Collections::Generic::KeyNotFoundException* Collections::Generic::KeyNotFoundException::New(const char* message)
{
    return NewWithResult<KeyNotFoundException>(message, "The given key was not present in the dictionary.",
                                               0x80131577u);
}

Reflection::TargetInvocationException* Reflection::TargetInvocationException::New(Exception* innerException)
{
    return NewWithResult<TargetInvocationException>(nullptr, "Exception has been thrown by the target of an invocation.",
                                                    0x80131604u, innerException);
}
} // namespace System

namespace Nakri
{
void RaiseArgumentOutOfRangeException(const char* parameterName, const char* message)
{
    Raise(System::ArgumentOutOfRangeException::New(parameterName, message));
}

void RaiseInvalidOperationException(const char* message)
{
    Raise(System::InvalidOperationException::New(message));
}

void RaiseMissingMethodException(const char* message)
{
    Raise(System::MissingMethodException::New(message));
}

void RaiseFormatException(const char* message)
{
    Raise(System::FormatException::New(message));
}

void RaiseNotImplementedException(const char* message)
{
    Raise(System::NotImplementedException::New(message));
}

void RaiseKeyNotFoundException()
{
    Raise(System::Collections::Generic::KeyNotFoundException::New());
}
} // namespace Nakri
