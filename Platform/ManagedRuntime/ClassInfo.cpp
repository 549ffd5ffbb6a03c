#include "Platform/ManagedRuntime/ClassInfo.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/FinalizerThread.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"

namespace System
{
constinit Nakri::ClassInfo Object::s_Class{Nakri::DescribeClass<Object>("System", "Object")};
}

namespace Nakri
{
std::string ClassInfo::GetFullName() const
{
    if (m_Namespace[0] == '\0')
        return m_Name;
    return std::string(m_Namespace) + "." + m_Name;
}

FinalizerFunction ClassInfo::GetFinalizer() const
{
    for (const ClassInfo* klass = this; klass != nullptr; klass = klass->m_Parent)
    {
        if (klass->m_Finalizer != nullptr)
            return klass->m_Finalizer;
    }
    return nullptr;
}

bool ClassInfo::IsSubclassOf(const ClassInfo* other) const
{
    for (const ClassInfo* klass = this; klass != nullptr; klass = klass->m_Parent)
    {
        if (klass == other)
            return true;
    }
    return false;
}

bool ClassInfo::IsAssignableTo(const ClassInfo* target) const
{
    if (target == nullptr)
        return false;
    if (IsSubclassOf(target))
        return true;
    // string[] may be stored as object[]; int[] is only ever int[].
    if (IsArray() && target->IsArray() && !m_ElementClass->IsValueType() && !target->m_ElementClass->IsValueType())
        return m_ElementClass->IsAssignableTo(target->m_ElementClass);
    return false;
}

System::Object* ClassInfo::New() const
{
    if (m_Construct == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an instance of %s: the class is abstract or an array class",
                           GetFullName().c_str());
    if (GetRuntimeState() == RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an instance of %s: the managed runtime has not started",
                           GetFullName().c_str());
    // Granules are 16 bytes: a box's C++ object may be a few bytes longer
    // than the header and the value.
    const std::size_t size = (std::size_t(m_InstanceSize) + 15) & ~std::size_t(15);
    void* memory = IsReferenceFree() ? GC_MALLOC_ATOMIC(size) : GC_MALLOC(size);
    if (memory == nullptr)
        return nullptr;
    System::Object* object = m_Construct(memory);
    if (FinalizerFunction finalizer = GetFinalizer())
        FinalizerThread::RegisterFinalizer(object, finalizer);
    return object;
}

bool ClassInfo::CheckLayout(std::size_t firstFieldOffset) const
{
    if (firstFieldOffset != System::Object::kHeaderSize)
        NAKRI_ERROR_RETURN(false, "The first instance field of %s is at offset %zu; managed fields start at %zu",
                           GetFullName().c_str(), firstFieldOffset, System::Object::kHeaderSize);
    return true;
}
} // namespace Nakri
