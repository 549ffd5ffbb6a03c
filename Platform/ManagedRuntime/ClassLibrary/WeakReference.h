#pragma once

#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
// Refers to an object without keeping it alive, through a weak GC handle
// that the finalizer frees.
class WeakReference : public Object
{
    NAKRI_CLASS(WeakReference, Object)

public:
    static WeakReference* New(Object* target);
    // The managed constructor (object target).
    void Construct(Object* target);

    // Null once the collector found the target unreachable.
    Object* get_Target() const;
    bool get_IsAlive() const { return get_Target() != nullptr; }

    static void Finalize(Object* object);
    static void Register(Nakri::ImageBuilder& image);

private:
    // A number, not a pointer: the class is reference-free, so the collector
    // never sees the target through it.
    Nakri::GCHandle m_Handle = Nakri::kNullGCHandle;
};
} // namespace System
