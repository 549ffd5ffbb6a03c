/*
 * Registers the three vertex descriptor types as classes deriving directly from NSObject, for
 * creation through StaticClass.
 */
#include "Platform/Metal/MTLVertexDescriptor.h"

namespace metal
{
METAL_DEFINE_CLASS(MTLVertexDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexAttributeDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLVertexBufferLayoutDescriptor, NSObject, true, nullptr)
} // namespace metal
