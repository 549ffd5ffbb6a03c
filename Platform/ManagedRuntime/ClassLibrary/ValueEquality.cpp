/*
 * Compares and hashes boxed primitives, enums and strings by content, and supplies the bodies of
 * the primitives' managed Equals and GetHashCode methods. ObjectEquals and ObjectHashCode start
 * from an object of unknown class and try strings, then primitives, then enums, before falling
 * back to identity or the address. The thunks already know their type and read the receiver
 * straight from its address. Both routes end in ValueEquals and ValueHashCode, so a primitive gets
 * the same answer through either.
 */
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>

namespace Nakri
{
namespace
{
// Class records are compared by address, so a boxed enum is not a box of its underlying integer.
// The value must not be null.
template <class T> bool IsBoxOf(const System::Object* value)
{
    return value->GetClass() == &ValueTypeClass<T>::s_Class;
}

// The cast is unchecked: callers first establish the class, through IsBoxOf or by comparing the
// classes of both objects.
template <class T> const T& ValueOf(const System::Object* value)
{
    return static_cast<const Box<T>*>(value)->GetValue();
}

// Calls visit with the value of a boxed primitive; false for other objects.
template <class Visit> bool VisitPrimitive(const System::Object* value, Visit&& visit)
{
#define NAKRI_VISIT(T)                                                                                                 \
    if (IsBoxOf<T>(value))                                                                                             \
    {                                                                                                                  \
        visit(ValueOf<T>(value));                                                                                      \
        return true;                                                                                                   \
    }
    NAKRI_VISIT(int32_t)
    NAKRI_VISIT(float)
    NAKRI_VISIT(bool)
    NAKRI_VISIT(double)
    NAKRI_VISIT(int64_t)
    NAKRI_VISIT(uint32_t)
    NAKRI_VISIT(uint64_t)
    NAKRI_VISIT(int16_t)
    NAKRI_VISIT(uint16_t)
    NAKRI_VISIT(int8_t)
    NAKRI_VISIT(uint8_t)
    NAKRI_VISIT(char16_t)
#undef NAKRI_VISIT
    return false;
}

// Calls visit with the underlying integer of a boxed enum; false for other
// objects.
template <class Visit> bool VisitEnum(const System::Object* value, Visit&& visit)
{
    const ClassInfo* klass = value->GetClass();
    if (!klass->IsEnum())
        return false;
    const void* bits = UnboxValue(const_cast<System::Object*>(value));
    // The width and sign of the read come from the underlying type: the byte 0xFF is visited as -1
    // for a signed enum and as 255 for an unsigned one.
    switch (klass->GetEnumUnderlyingClass()->GetTypeCode())
    {
    case kTypeCodeI1:
        visit(*static_cast<const int8_t*>(bits));
        return true;
    case kTypeCodeU1:
        visit(*static_cast<const uint8_t*>(bits));
        return true;
    case kTypeCodeI2:
        visit(*static_cast<const int16_t*>(bits));
        return true;
    case kTypeCodeU2:
        visit(*static_cast<const uint16_t*>(bits));
        return true;
    case kTypeCodeI4:
        visit(*static_cast<const int32_t*>(bits));
        return true;
    case kTypeCodeU4:
        visit(*static_cast<const uint32_t*>(bits));
        return true;
    case kTypeCodeI8:
        visit(*static_cast<const int64_t*>(bits));
        return true;
    case kTypeCodeU8:
        visit(*static_cast<const uint64_t*>(bits));
        return true;
    default:
        return false;
    }
}
} // namespace

bool ObjectEquals(const System::Object* a, const System::Object* b)
{
    if (a == b)
        return true;
    // The class test also permits ValueOf<T>(b) below, where only a is examined. A boxed int32_t 1
    // and a boxed int64_t 1 are unequal.
    if (a == nullptr || b == nullptr || a->GetClass() != b->GetClass())
        return false;
    if (a->GetClass() == System::String::StaticClass())
    {
        const auto* x = static_cast<const System::String*>(a);
        const auto* y = static_cast<const System::String*>(b);
        // Equal lengths come first so that memcmp stays inside both strings.
        return x->GetLength() == y->GetLength() &&
               std::memcmp(x->GetChars(), y->GetChars(), sizeof(char16_t) * size_t(x->GetLength())) == 0;
    }
    bool equal = false;
    if (VisitPrimitive(a,
                       [&](const auto& value)
                       {
                           using T = std::decay_t<decltype(value)>;
                           equal = ValueEquals<T>(value, ValueOf<T>(b));
                       }))
        return equal;
    // Two boxes of one enum are equal when their values are.
    int64_t x = 0;
    int64_t y = 0;
    // Unsigned 64-bit values beyond the int64_t range wrap, but distinct values stay distinct, so
    // the comparison holds. For a class that is no enum the first call returns false, which makes
    // two separate objects unequal.
    return VisitEnum(a, [&](auto value) { x = int64_t(value); }) &&
           VisitEnum(b, [&](auto value) { y = int64_t(value); }) && x == y;
}

int32_t ObjectHashCode(const System::Object* value)
{
    if (value == nullptr)
        return 0;
    if (value->GetClass() == System::String::StaticClass())
    {
        // A 31-multiplier hash over the UTF-16 units: stable across runs.
        const auto* string = static_cast<const System::String*>(value);
        // Unsigned, so overflow wraps instead of being undefined. "ab" gives 97 * 31 + 98 = 3105,
        // and an empty string gives 0.
        uint32_t hash = 0;
        for (int32_t i = 0; i < string->GetLength(); ++i)
            hash = hash * 31u + string->GetChars()[i];
        return int32_t(hash);
    }
    int32_t hash = 0;
    if (VisitPrimitive(value, [&](const auto& primitive) { hash = ValueHashCode(primitive); }))
        return hash;
    // An enum hashes as its underlying integer.
    if (VisitEnum(value, [&](auto number) { hash = ValueHashCode(number); }))
        return hash;
    // Drops the low four bits and folds in those from bit 36 up: 0x7F0012345670 gives 0x01234567 ^
    // 0x7F0 = 0x01234297. Unlike the string hash, this need not repeat from run to run.
    const auto address = reinterpret_cast<std::uintptr_t>(value);
    return int32_t(uint32_t(address >> 4) ^ uint32_t(address >> 36));
}

namespace
{
// The receiver or argument at the address; a bool is a one-byte cell.
template <class T> T ReadValue(const void* address)
{
    if (address == nullptr)
        RaiseNullReferenceException();
    // Reading the cell as an integer takes every non-zero byte as true; loading it as a bool is
    // defined only for 0 and 1.
    if constexpr (std::is_same_v<T, bool>)
        return *static_cast<const uint8_t*>(address) != 0;
    else
        return *static_cast<const T*>(address);
}

// Here args[0] is the object reference itself, and a missing or null argument compares unequal
// instead of raising. A null receiver still raises in ReadValue.
template <class T> System::Object* EqualsObjectThunk(const MethodInfo* method, void* self, void** args)
{
    EnteredMethod entered(method);
    const T value = ReadValue<T>(self);
    const System::Object* other = args != nullptr ? static_cast<const System::Object*>(args[0]) : nullptr;
    const bool equal = other != nullptr && IsBoxOf<T>(other) && ValueEquals(value, ValueOf<T>(other));
    return Box<bool>::New(equal);
}

// Here args[0] is the address of a T, not an object, so a null one raises instead of comparing
// unequal.
template <class T> System::Object* EqualsValueThunk(const MethodInfo* method, void* self, void** args)
{
    EnteredMethod entered(method);
    if (args == nullptr)
        RaiseNullReferenceException();
    return Box<bool>::New(ValueEquals(ReadValue<T>(self), ReadValue<T>(args[0])));
}

template <class T> System::Object* HashCodeThunk(const MethodInfo* method, void* self, void**)
{
    EnteredMethod entered(method);
    return Box<int32_t>::New(ValueHashCode(ReadValue<T>(self)));
}
} // namespace

template <class T> void Detail::RegisterPrimitiveEquality(ClassBuilder<T>& primitive)
{
    const ClassInfo* boolean = &ValueTypeClass<bool>::s_Class;
    // Used for the object overload and GetHashCode; the overload taking the primitive itself is
    // registered without the virtual flag.
    constexpr uint32_t kFlags = kMethodPublic | kMethodVirtual;
    primitive.AddMethod("Equals", kFlags, {ParameterType{&System::Object::s_Class, false}}, boolean,
                        &EqualsObjectThunk<T>, false);
    primitive.AddMethod("Equals", kMethodPublic, {ParameterType{&ValueTypeClass<T>::s_Class, false}}, boolean,
                        &EqualsValueThunk<T>, false);
    primitive.AddMethod("GetHashCode", kFlags, {}, &ValueTypeClass<int32_t>::s_Class, &HashCodeThunk<T>, false);
}

// The template's body is visible only here, so a type missing from this list fails to link. The
// types are the same twelve that VisitPrimitive tries.
template void Detail::RegisterPrimitiveEquality(ClassBuilder<bool>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<char16_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<int8_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<uint8_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<int16_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<uint16_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<int32_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<uint32_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<int64_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<uint64_t>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<float>&);
template void Detail::RegisterPrimitiveEquality(ClassBuilder<double>&);
} // namespace Nakri
