#pragma once

// The class library's exception classes, beside the runtime's own
// (Exception.h).

#include "Platform/ManagedRuntime/Exception.h"

namespace System
{
class ArgumentOutOfRangeException : public ArgumentException
{
    NAKRI_CLASS(ArgumentOutOfRangeException, ArgumentException)

public:
    // "Specified argument was out of the range of valid values." unless a
    // message is given, then the parameter name as ArgumentException gives it.
    static ArgumentOutOfRangeException* New(const char* parameterName, const char* message = nullptr);
};

class InvalidOperationException : public Exception
{
    NAKRI_CLASS(InvalidOperationException, Exception)

public:
    static InvalidOperationException* New(const char* message = nullptr);
};

class MissingMethodException : public Exception
{
    NAKRI_CLASS(MissingMethodException, Exception)

public:
    static MissingMethodException* New(const char* message = nullptr);
};

class FormatException : public Exception
{
    NAKRI_CLASS(FormatException, Exception)

public:
    static FormatException* New(const char* message = nullptr);
};

class NotImplementedException : public Exception
{
    NAKRI_CLASS(NotImplementedException, Exception)

public:
    static NotImplementedException* New(const char* message = nullptr);
};
} // namespace System

namespace System::Collections::Generic
{
class KeyNotFoundException : public Exception
{
    NAKRI_CLASS(KeyNotFoundException, Exception)

public:
    static KeyNotFoundException* New(const char* message = nullptr);
};
} // namespace System::Collections::Generic

namespace System::Reflection
{
// What a reflected call raises when its callee raised: the callee's
// exception is the inner exception.
class TargetInvocationException : public Exception
{
    NAKRI_CLASS(TargetInvocationException, Exception)

public:
    static TargetInvocationException* New(Exception* innerException);
};
} // namespace System::Reflection

namespace Nakri
{
[[noreturn]] void RaiseArgumentOutOfRangeException(const char* parameterName, const char* message = nullptr);
[[noreturn]] void RaiseInvalidOperationException(const char* message);
[[noreturn]] void RaiseMissingMethodException(const char* message);
[[noreturn]] void RaiseFormatException(const char* message);
[[noreturn]] void RaiseNotImplementedException(const char* message = nullptr);
[[noreturn]] void RaiseKeyNotFoundException();
} // namespace Nakri
