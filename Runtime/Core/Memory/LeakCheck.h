#pragma once

// A native record that only a managed object references. The leak checker
// does not scan the collector's heap, so a record whose managed owner was not
// finalized before the process ended would look leaked. Marked when it is
// made, the checker counts it (and what it points to) as reachable; the
// record is still freed as usual. A suppression would do the same but has to
// symbolise allocation stacks at every exit, most of a second in a big
// program.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

inline void MarkHeldByManagedObject(const void* record)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(record);
#else
    (void)record;
#endif
}
