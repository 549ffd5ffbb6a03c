/*
 * Both lists are function-local statics, so each is constructed on its first use.
 */
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"

CallbackArray<>& GetGfxResourcesReleasedCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

CallbackArray<>& GetGfxResourcesRecreatedCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}
