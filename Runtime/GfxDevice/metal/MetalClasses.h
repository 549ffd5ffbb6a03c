#pragma once

// The Metal descriptor classes, found by name in the framework bundle that
// the app shell loaded, so that the program links against none of them and
// starts where there is no Metal. Every descriptor and options object of the
// Metal device is made from these class objects (metal::New).

#include "Platform/Metal/NSBundle.h"

enum MetalClassIndex
{
    kMetalClassDepthStencilDescriptor,
    kMetalClassStencilDescriptor,
    kMetalClassRenderPipelineDescriptor,
    kMetalClassComputePipelineDescriptor,
    kMetalClassRenderPipelineColorAttachmentDescriptor,
    kMetalClassRenderPassDescriptor,
    kMetalClassRenderPassAttachmentDescriptor,
    kMetalClassRenderPassColorAttachmentDescriptor,
    kMetalClassRenderPassDepthAttachmentDescriptor,
    kMetalClassRenderPassStencilAttachmentDescriptor,
    kMetalClassSamplerDescriptor,
    kMetalClassVertexDescriptor,
    kMetalClassVertexAttributeDescriptor,
    kMetalClassVertexBufferLayoutDescriptor,
    kMetalClassTextureDescriptor,
    kMetalClassCompileOptions,
    kMetalClassCount
};

// The class objects, by index; nil for a class the bundle does not have.
// Set when the Metal device is created, never cleared.
extern const metal::Class* gMetalClasses[kMetalClassCount];

// The name looked up for an index ("MTLDepthStencilDescriptor", ...).
const char* GetMetalClassName(int index);

// Looks every class up in the bundle (nil looks up nothing), in index
// order. The Metal device's creation calls it before anything else of it.
void LoadMetalClassesMetal(const metal::NSBundle* bundle);
