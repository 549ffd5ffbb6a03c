#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>

namespace Nakri
{
namespace
{
template <class T> bool IsBoxOf(const System::Object* value)
{
    return value->GetClass() == &ValueTypeClass<T>::s_Class;
}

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
} // namespace

bool ObjectEquals(const System::Object* a, const System::Object* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->GetClass() != b->GetClass())
        return false;
    if (a->GetClass() == System::String::StaticClass())
    {
        const auto* x = static_cast<const System::String*>(a);
        const auto* y = static_cast<const System::String*>(b);
        return x->GetLength() == y->GetLength() &&
               std::memcmp(x->GetChars(), y->GetChars(), sizeof(char16_t) * size_t(x->GetLength())) == 0;
    }
    bool equal = false;
    VisitPrimitive(a, [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        equal = ValueEquals<T>(value, ValueOf<T>(b));
    });
    return equal;
}

int32_t ObjectHashCode(const System::Object* value)
{
    if (value == nullptr)
        return 0;
    if (value->GetClass() == System::String::StaticClass())
    {
        // A 31-multiplier hash over the UTF-16 units: stable across runs.
        const auto* string = static_cast<const System::String*>(value);
        uint32_t hash = 0;
        for (int32_t i = 0; i < string->GetLength(); ++i)
            hash = hash * 31u + string->GetChars()[i];
        return int32_t(hash);
    }
    int32_t hash = 0;
    if (VisitPrimitive(value, [&](const auto& primitive) { hash = ValueHashCode(primitive); }))
        return hash;
    const auto address = reinterpret_cast<std::uintptr_t>(value);
    return int32_t(uint32_t(address >> 4) ^ uint32_t(address >> 36));
}
} // namespace Nakri
