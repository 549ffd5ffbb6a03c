#pragma once

#include <cstddef>
#include <cstdint>

namespace Nakri
{
class ClassInfo;
}

namespace System
{
// The root of every managed class. Word 0 is the vtable pointer and word 1
// the monitor word, so the first instance field of every class sits at +16.
// Managed classes derive from it by single, non-virtual inheritance, have
// defaulted default constructors (fields start zeroed, then take their
// default member initialisers) and never run a destructor.
class Object
{
public:
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }

    // The object's class: every managed class overrides it (NAKRI_CLASS).
    virtual const Nakri::ClassInfo* GetClass() const { return &s_Class; }

    static constexpr std::size_t kHeaderSize = 16;

    Object() = default;

protected:
    ~Object() = default;

private:
    std::uintptr_t m_Monitor = 0;
};

static_assert(sizeof(Object) == Object::kHeaderSize, "the object header is two words");
} // namespace System

// The class record of a managed class and the link to its C++ base; put it
// first in the class body (it leaves the access at public).
#define NAKRI_CLASS(TYPE, BASE)                                                                                        \
public:                                                                                                                \
    using BaseClass = BASE;                                                                                            \
    static ::Nakri::ClassInfo s_Class;                                                                                 \
    static const ::Nakri::ClassInfo* StaticClass()                                                                     \
    {                                                                                                                  \
        return &s_Class;                                                                                               \
    }                                                                                                                  \
    const ::Nakri::ClassInfo* GetClass() const override                                                                \
    {                                                                                                                  \
        return &s_Class;                                                                                               \
    }

namespace Nakri
{
// The class record of a value type T: one explicit specialisation per type,
// declared with NAKRI_DECLARE_VALUE_TYPE and defined beside the type.
template <class T> struct ValueTypeClass
{
    static ClassInfo s_Class;
};

// The class of a C++ type as managed code sees it: T* is a reference to a
// managed class, anything else a value type.
template <class T> struct ClassOf
{
    static const ClassInfo* Get() { return &ValueTypeClass<T>::s_Class; }
};
template <class T> struct ClassOf<T*>
{
    static const ClassInfo* Get() { return T::StaticClass(); }
};
} // namespace Nakri

#define NAKRI_DECLARE_VALUE_TYPE(TYPE) template <>::Nakri::ClassInfo Nakri::ValueTypeClass<TYPE>::s_Class
