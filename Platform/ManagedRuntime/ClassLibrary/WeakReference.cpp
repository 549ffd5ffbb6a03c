/*
 * Implements a managed reference that does not keep its target alive, by holding a weak GC handle
 * as a number. Construct creates the handle, get_Target looks the object up through it, and
 * Finalize gives it back. The null handle marks an instance that owns none, and each of the three
 * tests for it.
 */
#include "Platform/ManagedRuntime/ClassLibrary/WeakReference.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace System
{
constinit Nakri::ClassInfo WeakReference::s_Class{Nakri::DescribeClass<WeakReference>(
    "System", "WeakReference", Nakri::kClassReferenceFree, &WeakReference::Finalize)};

WeakReference* WeakReference::New(Object* target)
{
    auto* reference = static_cast<WeakReference*>(s_Class.New());
    if (reference == nullptr)
        Nakri::Raise(nullptr);
    reference->Construct(target);
    return reference;
}

void WeakReference::Construct(Object* target)
{
    // A repeated call replaces the handle; without this step the earlier one would never be freed.
    if (m_Handle != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(m_Handle);
    // A handle that could not be made (reported) reads as a dead target.
    m_Handle = Nakri::NewWeakGCHandle(target);
}

Object* WeakReference::get_Target() const
{
    return m_Handle != Nakri::kNullGCHandle ? Nakri::GetGCHandleTarget(m_Handle) : nullptr;
}

void WeakReference::Finalize(Object* object)
{
    WeakReference* reference = static_cast<WeakReference*>(object);
    const Nakri::GCHandle handle = reference->m_Handle;
    // Cleared before the handle is freed, so a second run finds the null handle and frees nothing
    // twice.
    reference->m_Handle = Nakri::kNullGCHandle;
    if (handle != Nakri::kNullGCHandle)
        Nakri::FreeGCHandle(handle);
}

void WeakReference::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<WeakReference>()
        .TypeAttributes(kTypePublic)
        .Field("m_Handle", &WeakReference::m_Handle, kFieldPrivate | kFieldNotSerialized)
        .Constructor<&WeakReference::Construct>()
        .Method<&WeakReference::get_Target>("get_Target", kMethodPublic | kMethodVirtual)
        .Method<&WeakReference::get_IsAlive>("get_IsAlive", kMethodPublic | kMethodVirtual);
}
} // namespace System
