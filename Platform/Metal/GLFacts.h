#pragma once

// What the Metal layer needs to know of an OpenGL ES context: whether it can
// carry the layer at all, and what the layer's device then answers.

#include <cstdint>
#include <string>

namespace metal
{
struct GLFacts
{
    int majorVersion = 0;
    int minorVersion = 0;
    std::string renderer;
    bool bufferStorage = false; // GL_EXT_buffer_storage
    bool clipControl = false;   // GL_EXT_clip_control
    bool fenceSync = false;     // EGL_KHR_fence_sync
    bool astcLDR = false;       // GL_KHR_texture_compression_astc_ldr
    int maxSamples = 0;         // GL_MAX_SAMPLES
    // GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS
    int maxCombinedTextureUnits = 0;
    // glCopyImageSubData: OpenGL ES 3.2, GL_EXT_copy_image or GL_OES_copy_image.
    bool copyImage = false;
    // GL_EXT_texture_filter_anisotropic, with GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT.
    bool anisotropicFiltering = false;
    float maxAnisotropy = 1.0f;
    // GL_EXT_color_buffer_float: float textures and renderbuffers render.
    bool colorBufferFloat = false;
};

// The facts of the calling thread's current context (the EGL display's
// extensions from its current display).
GLFacts ReadGLFacts();

// The first requirement the facts miss, as its name ("OpenGL ES 3.1",
// "GL_EXT_buffer_storage", "GL_EXT_clip_control", "EGL_KHR_fence_sync"),
// or null when the layer can run on the context.
const char* MissingRequirement(const GLFacts& facts);

// The GPU families the layer's device reports: family 2 with ASTC, family 3
// with what ES 3.1 adds (indirect draws and dispatches) and, in version 2,
// the store-and-resolve action, which the layer always makes.
bool HasGPUFamily2v1(const GLFacts& facts);
bool HasGPUFamily3v1(const GLFacts& facts);
bool HasGPUFamily3v2(const GLFacts& facts);

// 1 always; otherwise a power of two up to GL_MAX_SAMPLES (the driver may
// give more samples than asked, never fewer).
bool SupportsSampleCount(const GLFacts& facts, uint64_t count);
} // namespace metal
