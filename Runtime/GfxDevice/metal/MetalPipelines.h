#pragma once

// The Metal device's immutable state objects made from the engine's
// piecemeal state at draw time: the depth-stencil states (cached for the
// device's life by DepthStencilKey) and the raster state set on the render
// encoder. Depth runs reversed on this device, so the depth compare
// functions are mirrored and the depth bias negated; stencil compares are
// not.

#include "Platform/Metal/MTLDepthStencilState.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/MTLVertexDescriptor.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"

struct DeviceBlendState;
struct MetalPipelineKey;

// Metal's compare function for the engine's (0 disabled ... 8 always);
// out-of-range functions compare Always.
metal::MTLCompareFunction MetalStencilCompareFunction(int function);
metal::MTLCompareFunction MetalDepthCompareFunction(int function);
// Metal's stencil operation for the engine's (keep ... decrement-wrap);
// out-of-range operations keep.
metal::MTLStencilOperation MetalStencilOperation(int operation);

// Metal's vertex format for the engine's channel format and dimension
// (1 to 4); invalid where Metal has none (single 8- and 16-bit components)
// and for formats or dimensions out of range.
metal::MTLVertexFormat MetalVertexFormat(int format, int dimension);

// The vertex descriptor of a pipeline key. Every channel of the key's mask
// that the vertex program reads (inputLocations[channel] is its attribute
// location, -1 when it reads none) is described at that location, from
// the key's declaration or, where the declaration lacks it, as four floats
// of the default attribute stream 4; streams go to buffer index first
// vertex-buffer index + stream, with the key's strides, the default stream
// constant with stride 16.
metal::StrongRef<metal::MTLVertexDescriptor> BuildVertexDescriptorMetal(const MetalPipelineKey& key,
                                                                        const int inputLocations[kShaderChannelCount]);

// Metal's blend factor for the engine's (zero ... one minus source alpha;
// out of range gives Zero) and blend operation (add ... max; every other
// operation, the logical and advanced ones among them, gives Add).
metal::MTLBlendFactor MetalBlendFactor(int factor);
metal::MTLBlendOperation MetalBlendOperation(int operation);
// Whether Metal blends into the format.
bool IsBlendablePixelFormatMetal(metal::MTLPixelFormat format);

// Colour attachment `target` of a pipeline: the format, and blending from
// the blend state (its own entry when it blends per target, else entry 0)
// unless that entry passes the colour through. A format that cannot blend
// prints "Metal: Blending not supported for format %d\n" and stays
// unblended with every channel written.
void SetUpColorAttachmentMetal(metal::MTLRenderPipelineColorAttachmentDescriptor* attachment,
                               metal::MTLPixelFormat format, const DeviceBlendState* blend, int target);

// Metal's primitive type of the engine's topology (quads as triangles) and
// the primitives count elements make of it.
metal::MTLPrimitiveType MetalPrimitiveType(int topology);
uint32_t MetalPrimitiveCount(int topology, uint32_t count);
