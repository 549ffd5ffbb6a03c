/*
 * Declares the managed classes whose members give the reflection rules something to act on:
 * attributes to search for, overloads, private and static methods, by-reference parameters,
 * properties, and generic classes that can be made at run time. Many methods return fixed numbers,
 * so the result of a call shows which body ran. Derived inherits from Base, so one name can be
 * looked up through either class. RegisterReflectionTestImage takes the image builder that these
 * classes are registered with.
 */
#pragma once

// The classes the reflection tests look into, in the image "Reflection.dll".

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericInstance.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <type_traits>

namespace System
{
class String;
class UnhandledExceptionEventArgs;
} // namespace System

namespace Nakri
{
class ImageBuilder;
}

namespace ReflectionTest
{
// Single use, inherited.
class SingleAttribute : public System::Attribute
{
    NAKRI_CLASS(SingleAttribute, System::Attribute)

public:
    int32_t value = 0;
};

// Multiple use, inherited.
class MultiAttribute : public System::Attribute
{
    NAKRI_CLASS(MultiAttribute, System::Attribute)

public:
    int32_t value = 0;
};

// Also found when MultiAttribute is asked for, since a search by kind takes subclasses too.
class DerivedMultiAttribute : public MultiAttribute
{
    NAKRI_CLASS(DerivedMultiAttribute, MultiAttribute)
};

class NotInheritedAttribute : public System::Attribute
{
    NAKRI_CLASS(NotInheritedAttribute, System::Attribute)
};

class Base : public System::Object
{
    NAKRI_CLASS(Base, System::Object)

public:
    int32_t value = 0;
    int32_t count = 0;

    // Leaves -1, which an object this did not run on does not hold, as value starts at 0.
    void Construct() { value = -1; }
    void ConstructWith(int32_t initial) { value = initial; }

    int32_t Echo(int32_t x) { return x + 1; }
    int32_t Secret() { return 42; }
    static int32_t StaticMake() { return 9; }
    System::String* Describe();
    // These three are looked up under the one name Take, and 1, 2 or 3 tells which overload was
    // chosen.
    int32_t TakeInt(int32_t) { return 1; }
    int32_t TakeObject(System::Object*) { return 2; }
    int32_t TakeString(System::String*) { return 3; }
    double Wide(double x) { return x * 2; }
    // Writes through the pointer, so the 77 has to come back to the caller by reference.
    void Fill(int32_t* result) { *result = 77; }
    void Replace(System::Object** result);
    void Throws();
    int32_t get_Value() { return value; }
    void set_Value(int32_t v) { value = v; }
    int32_t get_Hidden() { return 5; }
    int32_t get_Count() { return count; }
    void set_Count(int32_t c) { count = c; }
    void OnUnhandled(System::Object*, System::UnhandledExceptionEventArgs*) {}
    // Calls Throws, or, with a skip of 0 or more, Capture, through the runtime.
    System::Object* Outer(int32_t skip);
    System::Object* Capture(int32_t skip);
};

class Derived : public Base
{
    NAKRI_CLASS(Derived, Base)

public:
    System::String* DescribeDerived();
    int32_t Own() { return 11; }
};

// In the global namespace.
class Loose : public System::Object
{
    NAKRI_CLASS(Loose, System::Object)
};

// Generic definitions made for script classes at run time, shaped like an
// event's stored-argument call: StoredCall<T> derives from Listener<T>.
struct ListenerDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
struct StoredCallDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

template <class T> class Listener : public System::Object
{
public:
    // True for the one body shared by classes made for reference arguments, where T is
    // GenericArgument*.
    static constexpr bool kSharedBody = std::is_same_v<T, Nakri::GenericArgument*>;
    using BaseClass = System::Object;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override { return m_InstanceClass.Get(&s_Class); }

    void Take(T value) { last = value; }
    T get_Last() { return last; }

    System::Object* target = nullptr;
    // Starting from nullptr limits T to types that accept a null pointer.
    T last = nullptr;
    // Holds the class an instance was made as, which s_Class alone cannot tell when several made
    // classes share one body.
    Nakri::InstanceClassWord m_InstanceClass;
};

template <class T> class StoredCall : public Listener<T>
{
public:
    using BaseClass = Listener<T>;
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
    const Nakri::ClassInfo* GetClass() const override { return this->m_InstanceClass.Get(&s_Class); }

    void Construct(System::Object* callTarget, System::Reflection::MethodInfo* callMethod, T argument)
    {
        this->target = callTarget;
        method = callMethod;
        stored = argument;
    }
    // Runs the listener with the stored argument, whatever it is given.
    void Invoke(Nakri::Array<System::Object*>*) { this->Take(stored); }

    System::Reflection::MethodInfo* method = nullptr;
    T stored = nullptr;
};

void RegisterReflectionTestImage(Nakri::ImageBuilder& image);
} // namespace ReflectionTest
