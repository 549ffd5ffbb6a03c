#include "Runtime/Graphics/ImageConversionModule.h"

#include "Runtime/Player/GlobalCallbacks.h"

namespace
{
// Image conversion keeps no state of its own: nothing to start or clean up.
void ImageConversionModuleHook() {}
} // namespace

void RegisterImageConversionModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&ImageConversionModuleHook);
    callbacks.moduleInitializeHooks.Register(&ImageConversionModuleHook);
    callbacks.moduleCleanupHooks.Register(&ImageConversionModuleHook);
}
