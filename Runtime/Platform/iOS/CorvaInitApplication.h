#pragma once

#include "Runtime/Core/Containers/String.h"

// The start without graphics: the scripting runtime over the bundle's
// "Data/Managed" folder, then the engine over "Data". A runtime that does
// not start ends the process with status 1; otherwise the engine's result.
bool CorvaInitApplicationNoGraphics(const core::string& bundlePath);
