#pragma once

// The descriptor and options classes of the Metal framework. The Metal
// device finds their class objects in the framework's bundle by name and
// makes every instance from them (New, alloc with init, or newInstance).
// Classes with properties stand in headers of their own, included here.

#include "Platform/Metal/MTLComputePipelineState.h"
#include "Platform/Metal/MTLDepthStencilState.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/Metal/MTLVertexDescriptor.h"
#include "Platform/Metal/NSObject.h"
