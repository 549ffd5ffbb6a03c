#pragma once

// The Metal device's immutable state objects made from the engine's
// piecemeal state at draw time: the depth-stencil states (cached for the
// device's life by DepthStencilKey) and the raster state set on the render
// encoder. Depth runs reversed on this device, so the depth compare
// functions are mirrored and the depth bias negated; stencil compares are
// not.

#include "Platform/Metal/MTLDepthStencilState.h"

// Metal's compare function for the engine's (0 disabled ... 8 always);
// out-of-range functions compare Always.
metal::MTLCompareFunction MetalStencilCompareFunction(int function);
metal::MTLCompareFunction MetalDepthCompareFunction(int function);
// Metal's stencil operation for the engine's (keep ... decrement-wrap);
// out-of-range operations keep.
metal::MTLStencilOperation MetalStencilOperation(int operation);
