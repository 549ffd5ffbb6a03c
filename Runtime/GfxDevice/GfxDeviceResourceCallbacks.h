#pragma once

#include "Runtime/Services/Callbacks/CallbackArray.h"

// The process-wide lists the graphics device runs when it releases its
// resources and when it has recreated them.
CallbackArray<>& GetGfxResourcesReleasedCallbacks();
CallbackArray<>& GetGfxResourcesRecreatedCallbacks();
