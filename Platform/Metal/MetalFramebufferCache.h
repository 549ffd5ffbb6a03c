#pragma once

// Framebuffers are not shared between GL contexts: each thread that encodes
// keeps its own, made for a set of attachments on first use and found again
// by the textures' serials, levels and layers. A released texture empties
// every thread's cache at its next use, so a framebuffer never outlives
// the textures it holds by more than that.

#include "Platform/Metal/NSObject.h"

#include <cstdint>

namespace metal
{
class MTLDevice;
class MTLTexture;

struct FramebufferAttachment
{
    const MTLTexture* texture = nullptr;
    NSUInteger level = 0;
    // The array slice or cube face, or the depth plane of a 3D texture.
    NSUInteger layer = 0;
};

struct FramebufferAttachments
{
    static constexpr int kMaxColorAttachments = 8;
    FramebufferAttachment color[kMaxColorAttachments];
    FramebufferAttachment depth;
    FramebufferAttachment stencil;
};

// The calling thread's framebuffer of the attachments in its context of
// the device, which must be current: draw buffers set for the colour
// attachments (holes are GL_NONE), reads from the first of them. 0 when
// there are none, or when they do not make a complete framebuffer
// (reported once with GL's status).
uint32_t GetFramebuffer(const MTLDevice& device, const FramebufferAttachments& attachments);
// A framebuffer of one texture's level and layer, attached by its format's
// kind (colour 0, depth or stencil); 0 as above.
uint32_t GetFramebufferOf(const MTLDevice& device, const MTLTexture& texture, NSUInteger level, NSUInteger layer);
// The calling thread's framebuffer without attachments: into which nothing
// draws, what a pass without a framebuffer binds.
uint32_t GetEmptyFramebuffer(const MTLDevice& device);
// Framebuffers the calling thread has made and keeps (tests).
size_t GetCachedFramebufferCount();
} // namespace metal
