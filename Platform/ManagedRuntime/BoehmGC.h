#pragma once

// The collector's interface, always with its thread support and without its
// pthread redirections: the runtime registers the threads that touch managed
// memory itself. Include the collector only through this header (or
// GCAllocator.h), so that every unit sees the same configuration.
#ifndef GC_THREADS
#define GC_THREADS
#endif
#ifndef GC_NO_THREAD_REDIRECTS
#define GC_NO_THREAD_REDIRECTS
#endif

#include <gc/gc.h>
