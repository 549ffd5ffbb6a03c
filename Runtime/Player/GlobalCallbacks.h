#pragma once

#include "Runtime/Services/Callbacks/CallbackArray.h"

#include <cstddef>

// The hooks through which the statically linked modules take part in
// start-up and shutdown.
struct GlobalCallbacks
{
    CallbackArray<> moduleInitializeHooks;
    // Every module registers one; the player never invokes it.
    CallbackArray<> moduleExtraHooks;
    CallbackArray<> moduleCleanupHooks;
    // Invoked once, with this record, when the modules are registered.
    CallbackArray<GlobalCallbacks&> moduleRegisterHooks;
    bool modulesRegistered;
};

// Created and cleared on first use; freed by the runtime cleanup.
GlobalCallbacks& GetGlobalCallbacks();

// Each statically linked module's registrar appends one hook to
// moduleExtraHooks, then one to moduleInitializeHooks, then one to
// moduleCleanupHooks.
typedef void (*ModuleRegistrar)(GlobalCallbacks& callbacks);

struct ModuleRegistrarList
{
    const ModuleRegistrar* registrars;
    size_t count;
};

// The build's list of statically linked modules, in registration order. A
// program (or a test) may replace it before the engine starts.
ModuleRegistrarList& GetModuleRegistrarList();

// Once per process: the registrars, the pending runtime initialisations and
// the register hooks. Later calls do nothing.
void RegisterStaticallyLinkedModules();
