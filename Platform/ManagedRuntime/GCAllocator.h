#pragma once

#include "Platform/ManagedRuntime/BoehmGC.h"

#include <gc/gc_allocator.h>

namespace Nakri
{
// Allocators for containers whose elements hold managed references; default
// std:: allocators put them where the collector does not look.
//
// GCAllocator: collectable blocks; the container itself must live in memory
// the collector scans (a managed object, a static, an attached thread's
// stack).
template <class T> using GCAllocator = gc_allocator<T>;
// TraceableAllocator: scanned but never collected, freed as usual; the
// container may live anywhere (engine heap included).
template <class T> using TraceableAllocator = traceable_allocator<T>;
} // namespace Nakri
