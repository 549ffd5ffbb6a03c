#pragma once

// Copying managed values into native memory, as generated marshalling does:
// only plain data crosses, so a value that holds a managed reference is
// refused.

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ClassInfo;
class ImageBuilder;

// Copies the value (of the value class) to destination in its managed
// layout. A value with a field of reference type, also inside a nested value
// field, raises MarshalDirectiveException "Cannot marshal field '<field>' of
// type '<class>': Reference type field marshaling is not supported." and
// nothing is written. The field named is the first one whose class has no
// marshalled form (not a string, delegate or plain object), else the first
// reference field; the class named is the one that holds it.
void CopyValueToNative(const ClassInfo* valueClass, const void* value, void* destination);

namespace Detail
{
void RegisterMarshal(ImageBuilder& image);
}
} // namespace Nakri

namespace System::Runtime::InteropServices
{
class MarshalDirectiveException : public Exception
{
    NAKRI_CLASS(MarshalDirectiveException, Exception)

public:
    static MarshalDirectiveException* New(const char* message = nullptr);
};

class Marshal : public Object
{
    NAKRI_CLASS(Marshal, Object)

public:
    // The boxed value copied to ptr (see CopyValueToNative). A null structure
    // or ptr raises ArgumentNullException; an object that is not a boxed
    // value raises ArgumentException.
    static void StructureToPtr(Object* structure, IntPtr ptr, bool fDeleteOld);
};
} // namespace System::Runtime::InteropServices
