/*
 * Makes the System.Type of a class on first request and publishes it in the class's own ClassInfo,
 * so later requests are one atomic load. The two free functions at the end only add null handling.
 */
#include "Platform/ManagedRuntime/Type.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <new>

namespace System
{
constinit Nakri::ClassInfo Type::s_Class{Nakri::DescribeClass<Type>("System", "Type")};
}

namespace Nakri
{
System::Type* ClassInfo::GetSystemType() const
{
    if (System::Type* type = m_SystemType.load(std::memory_order_acquire))
        return type;
    if (GetRuntimeState() == RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(nullptr, "Cannot make the type of %s: the managed runtime has not started",
                           GetFullName().c_str());
    // Scanned, so that what the class library keeps in a type stays alive.
    void* memory = Detail::AttachBeforeAllocation() ? GC_MALLOC_UNCOLLECTABLE(sizeof(System::Type)) : nullptr;
    if (memory == nullptr)
        return nullptr;
    System::Type* made = ::new (memory) System::Type();
    // Set before the exchange publishes the object: a thread that loads the pointer with acquire
    // then sees the class as well.
    made->m_RepresentedClass = this;
    System::Type* expected = nullptr;
    if (m_SystemType.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    // Another thread published its object first. This block is uncollectable, so it has to be
    // freed by hand; the failed exchange has left the winner in expected, and both threads return
    // the same type.
    GC_FREE(memory);
    return expected;
}

const ClassInfo* GetClassFromSystemType(const System::Type* type)
{
    return type != nullptr ? type->GetRepresentedClass() : nullptr;
}

System::Type* GetSystemType(const ClassInfo* klass)
{
    return klass != nullptr ? klass->GetSystemType() : nullptr;
}
} // namespace Nakri
