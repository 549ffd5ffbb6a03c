#pragma once

// What the app shell asks of the running OpenGL ES device: which of its
// framebuffers and surfaces form the current context's back buffer, the
// context's extensions, framebuffer binding through the state cache, and the
// context the shell made current. Main thread only.

#include <cstdint>

// The framebuffer is the shell's: it is registered for the two surfaces'
// setup and becomes the context's default framebuffer, of their size.
void SetBackBufferFromShellGLES(void* colorSurface, void* depthSurface, uint32_t framebuffer);
// False without a device.
bool HasExtensionFromShellGLES(const char* name);
// Plain GL without a device (before the device exists).
void BindFramebufferFromShellGLES(uint32_t target, uint32_t framebuffer);
// The native handle of the context now current.
void SetCurrentContextFromShellGLES(void* context);
