#pragma once

// The GL record of a texture id: what the process-wide texture-id map holds
// for each texture of the OpenGL ES device (allocated under the graphics
// device label, 16-byte aligned).

#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstdint>

struct alignas(16) TextureRecordGLES
{
    // 0 until the texture is first uploaded, given sampling parameters or
    // rendered into.
    GLuint name = 0;
    // When compute last wrote the texture.
    uint64_t lastWritten = 0;
    GLenum target = GL_TEXTURE_2D;
    int32_t format = 8;
    int32_t width = 1;
    int32_t height = 1;
    // 6 for a cube map, the slices of an array, the depth of a 3D texture.
    int32_t depth = 1;
    int32_t mipCount = 1;
    GLenum internalFormat = 0;
};
