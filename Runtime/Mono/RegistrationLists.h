#pragma once

// The build's registration lists: the statically linked modules (filling the
// player's ModuleRegistrarList, run by RegisterStaticallyLinkedModules), the
// engine classes (RegisterEngineClasses) and the internal calls.

#include "Platform/ManagedRuntime/InternalCalls.h"

#include <cstddef>

struct ModuleRegistrarList;

// The modules in registration order.
ModuleRegistrarList GetStaticallyLinkedModules();

// Adds the name and function to the runtime's internal-call table; a second
// registration of a name replaces its function.
void RegisterInternalCall(const char* name, Nakri::InternalCallFunction function);

// One internal call: its registered name (namespace, class, "::", method)
// and its native function.
struct InternalCallEntry
{
    const char* name;
    Nakri::InternalCallFunction function;
};
struct InternalCallList
{
    const InternalCallEntry* calls;
    size_t count;
};
// Class by class in case-insensitive order of the full class name, each
// class's calls in the order of its methods.
InternalCallList GetInternalCallList();
// Registers the list, in its order; before the runtime starts.
void RegisterAllInternalCalls();
