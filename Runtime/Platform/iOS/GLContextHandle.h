#pragma once

#include <cstdint>

// The GL context current on the calling thread, as the OpenGL ES back end
// tags its per-context objects with it: the native handle of the platform
// layer's current context, or kNoGLContextHandle when none is current. The
// marker equals no real handle.
typedef uintptr_t GLContextHandle;
constexpr GLContextHandle kNoGLContextHandle = ~GLContextHandle(0);

GLContextHandle GetCurrentContextHandle();
