#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace System
{
// An interface: its record only; classes declare it.
struct IDisposable
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
} // namespace System

namespace System::Collections
{
// The enumerator interface as an abstract class in the chain: the classes
// that implement it implement nothing else, and managed callers reach
// MoveNext and get_Current through the virtual call.
class IEnumerator : public Object
{
    NAKRI_CLASS(IEnumerator, Object)

public:
    virtual bool MoveNext() = 0;
    virtual Object* get_Current() = 0;
};

struct IDictionary
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

struct IList
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

struct IDictionaryEnumerator
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
} // namespace System::Collections
