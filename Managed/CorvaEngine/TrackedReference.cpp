/*
 * Compares managed handles by the native address they hold, not by object identity. Equals and
 * op_Inequality both rest on op_Equality, so the null rules are kept in one place.
 */
#include "Managed/CorvaEngine/TrackedReference.h"

#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo TrackedReference::s_Class{
    Nakri::DescribeClass<TrackedReference>("CorvaEngine", "TrackedReference")};

bool TrackedReference::op_Equality(TrackedReference* x, TrackedReference* y)
{
    // A null reference equals a handle whose address is zero. The null cases come first because
    // the last line reads both objects.
    if (x == nullptr && y == nullptr)
        return true;
    if (x == nullptr)
        return y->m_Ptr.value == nullptr;
    if (y == nullptr)
        return x->m_Ptr.value == nullptr;
    return x->m_Ptr.value == y->m_Ptr.value;
}

bool TrackedReference::Equals(System::Object* other)
{
    // TryCast turns an object of another class into null, so a handle with a zero address answers
    // true for it.
    return op_Equality(Nakri::TryCast<TrackedReference>(other), this);
}

void TrackedReference::Register(Nakri::ImageBuilder& image)
{
    image.Class<TrackedReference>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Ptr", &TrackedReference::m_Ptr, Nakri::kFieldPrivate)
        .Method<&TrackedReference::op_Equality>("op_Equality")
        .Method<&TrackedReference::op_Inequality>("op_Inequality")
        .Method<&TrackedReference::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&TrackedReference::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
