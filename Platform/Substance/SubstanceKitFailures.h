#pragma once

#include "Platform/Substance/SubstanceKit.h"

namespace SubstanceKit
{
// 0, or the code an injected failure of the call returns now.
uint32_t TakeInjectedFailure(SubstanceKitCall call);
} // namespace SubstanceKit
