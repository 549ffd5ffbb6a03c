#include "Runtime/Services/Callbacks/EngineCallbacks.h"

// Constant-initialised: empty before any static initialiser registers into it.
static constinit EngineCallbacks s_EngineCallbacks;

EngineCallbacks& EngineCallbacks::Get()
{
    return s_EngineCallbacks;
}
