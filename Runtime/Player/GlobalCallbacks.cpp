/*
 * Holds the one record of module hooks and has the statically linked modules' registrars fill it.
 * The record is created on first use, handed to each registrar and then to the register hooks, and
 * destroyed by the runtime cleanup.
 */
#include "Runtime/Player/GlobalCallbacks.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/RegistrationLists.h"

#include <new>

namespace
{
GlobalCallbacks* s_GlobalCallbacks = nullptr;

void FreeGlobalCallbacks(void*)
{
    if (s_GlobalCallbacks == nullptr)
        return;
    // The record was built with placement new, so its destructor is called by hand before the
    // memory is returned.
    s_GlobalCallbacks->~GlobalCallbacks();
    CORVA_FREE(kMemManager, s_GlobalCallbacks);
    // With the pointer null, a later GetGlobalCallbacks builds a fresh record whose flag is
    // cleared.
    s_GlobalCallbacks = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_GlobalCallbacksRegistration(nullptr, &FreeGlobalCallbacks);
} // namespace

GlobalCallbacks& GetGlobalCallbacks()
{
    if (s_GlobalCallbacks == nullptr)
    {
        void* memory = CORVA_MALLOC_ALIGNED(kMemManager, sizeof(GlobalCallbacks), 16);
        s_GlobalCallbacks = new (memory) GlobalCallbacks();
        s_GlobalCallbacks->modulesRegistered = false;
    }
    return *s_GlobalCallbacks;
}

ModuleRegistrarList& GetModuleRegistrarList()
{
    // Filled on the first call only. A replacement made through the returned reference must come
    // before the registration below, which reads the list once.
    static ModuleRegistrarList list = GetStaticallyLinkedModules();
    return list;
}

void RegisterStaticallyLinkedModules()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    if (callbacks.modulesRegistered)
        return;
    const ModuleRegistrarList& list = GetModuleRegistrarList();
    for (size_t i = 0; i < list.count; ++i)
        list.registrars[i](callbacks);
    RunRuntimeInitializations();
    callbacks.moduleRegisterHooks.Invoke(callbacks);
    callbacks.modulesRegistered = true;
}
