/*
 * Plugs the web request manager into the player's global callbacks: the initialise and cleanup
 * hooks look the manager up at the moment they run, and do nothing if there is none.
 */
#include "Runtime/Network/WebRequestModule.h"

#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Player/GlobalCallbacks.h"

namespace
{
void WebRequestModuleExtraHook() {}

void InitializeWebRequestModule()
{
    if (CorvaWebRequestManager* manager = GetWebRequestManager())
        manager->InitializeEngine();
}

void CleanupWebRequestModule()
{
    if (CorvaWebRequestManager* manager = GetWebRequestManager())
        manager->CleanupEngine();
}
} // namespace

void RegisterWebRequestModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&WebRequestModuleExtraHook);
    callbacks.moduleInitializeHooks.Register(&InitializeWebRequestModule);
    callbacks.moduleCleanupHooks.Register(&CleanupWebRequestModule);
}
