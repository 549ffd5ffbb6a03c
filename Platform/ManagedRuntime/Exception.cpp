/*
 * Creates managed exceptions from native code and defines the class descriptors they are allocated
 * by. The typed factories pick a default text where the caller gave none, then go through one
 * shared path that checks the class, allocates the object and fills in its message and inner
 * exception. The argument exceptions first build a longer text and store the parameter name
 * afterwards. A failed allocation comes back as null from every factory, and none of them raises
 * what it creates or sets its result code.
 */
#include "Platform/ManagedRuntime/Exception.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace System
{
// constinit makes the compiler reject a descriptor that would need run-time initialization, so
// other static initializers can refer to these objects whatever order they run in.
constinit Nakri::ClassInfo Exception::s_Class{Nakri::DescribeClass<Exception>("System", "Exception")};
constinit Nakri::ClassInfo NullReferenceException::s_Class{
    Nakri::DescribeClass<NullReferenceException>("System", "NullReferenceException")};
constinit Nakri::ClassInfo IndexOutOfRangeException::s_Class{
    Nakri::DescribeClass<IndexOutOfRangeException>("System", "IndexOutOfRangeException")};
constinit Nakri::ClassInfo ArrayTypeMismatchException::s_Class{
    Nakri::DescribeClass<ArrayTypeMismatchException>("System", "ArrayTypeMismatchException")};
constinit Nakri::ClassInfo InvalidCastException::s_Class{
    Nakri::DescribeClass<InvalidCastException>("System", "InvalidCastException")};
constinit Nakri::ClassInfo OverflowException::s_Class{
    Nakri::DescribeClass<OverflowException>("System", "OverflowException")};
constinit Nakri::ClassInfo ArgumentException::s_Class{
    Nakri::DescribeClass<ArgumentException>("System", "ArgumentException")};
constinit Nakri::ClassInfo ArgumentNullException::s_Class{
    Nakri::DescribeClass<ArgumentNullException>("System", "ArgumentNullException")};

namespace
{
// Only a null message selects the default; an empty one is kept as given.
template <class T> T* NewOfClass(const char* message, const char* defaultMessage)
{
    // The downcast holds because the object was allocated from T's own descriptor; a null result
    // stays null through it.
    return static_cast<T*>(Exception::New(&T::s_Class, message != nullptr ? message : defaultMessage));
}
} // namespace

Exception* Exception::New(const Nakri::ClassInfo* exceptionClass, const char* message)
{
    return New(exceptionClass, message, nullptr);
}

Exception* Exception::New(const Nakri::ClassInfo* exceptionClass, const char* message, Exception* innerException)
{
    // Must come before the allocation: the static_cast below checks nothing, and an object of an
    // unrelated class would have its memory overwritten as if it held Exception's fields.
    if (exceptionClass == nullptr || !exceptionClass->IsSubclassOf(&s_Class))
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an exception of %s: it does not derive from System.Exception",
                           exceptionClass != nullptr ? exceptionClass->GetFullName().c_str() : "a null class");
    Exception* exception = static_cast<Exception*>(exceptionClass->New());
    if (exception != nullptr)
    {
        exception->m_Message = String::New(message);
        exception->m_InnerException = innerException;
    }
    return exception;
}

NullReferenceException* NullReferenceException::New(const char* message)
{
    return NewOfClass<NullReferenceException>(message, "Object reference not set to an instance of an object.");
}

IndexOutOfRangeException* IndexOutOfRangeException::New(const char* message)
{
    return NewOfClass<IndexOutOfRangeException>(message, "Index was outside the bounds of the array.");
}

ArrayTypeMismatchException* ArrayTypeMismatchException::New(const char* message)
{
    return NewOfClass<ArrayTypeMismatchException>(
        message, "Attempted to access an element as a type incompatible with the array.");
}

InvalidCastException* InvalidCastException::New(const char* message)
{
    return NewOfClass<InvalidCastException>(message, "Specified cast is not valid.");
}

OverflowException* OverflowException::New(const char* message)
{
    return NewOfClass<OverflowException>(message, "Arithmetic operation resulted in an overflow.");
}

// A member template so that it can write the protected m_ParamName for either class. The message
// must not be null, since std::string cannot be built from a null pointer; both callers see to
// that.
template <class T> T* ArgumentException::NewWithParameter(const char* message, const char* parameterName)
{
    std::string text = message;
    // For "Value cannot be null." and "index" the text becomes "Value cannot be null.\nParameter
    // name: index". A null or empty name leaves the message as it was.
    if (parameterName != nullptr && parameterName[0] != '\0')
        text = text + "\nParameter name: " + parameterName;
    // No default is needed, as c_str() is never null.
    T* exception = NewOfClass<T>(text.c_str(), nullptr);
    if (exception != nullptr)
        exception->m_ParamName = String::New(parameterName);
    return exception;
}

ArgumentException* ArgumentException::New(const char* message, const char* parameterName)
{
    // The default is chosen here rather than in NewOfClass, because the parameter name has to be
    // appended to it.
    return NewWithParameter<ArgumentException>(
        message != nullptr ? message : "Value does not fall within the expected range.", parameterName);
}

ArgumentNullException* ArgumentNullException::New(const char* parameterName)
{
    return NewWithParameter<ArgumentNullException>("Value cannot be null.", parameterName);
}
} // namespace System
