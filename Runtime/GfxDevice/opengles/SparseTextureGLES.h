#pragma once

// Sparse textures of the OpenGL ES device: what each sparse texture id was
// made with, and the tile commitments and uploads that use it. Touched only
// on the thread that owns the GL context.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstddef>
#include <cstdint>
#include <map>

class ApiLayerGLES;
struct DeviceStateGLES;
struct TextureRecordGLES;

struct SparseTextureEntryGLES
{
    int32_t width;
    int32_t height;
    int32_t tileWidth;
    int32_t tileHeight;
    // Levels below this are made of tiles; the rest is the resident tail.
    int32_t sparseLevels;
    int32_t format;
};

// Texture id to entry; emptied by the runtime's cleanup.
std::map<int32_t, SparseTextureEntryGLES>& SparseTextureRegistryGLES();

// The record is the id's, with a name and GL_TEXTURE_2D. A 1 x 1 tile size
// means the texture could not be made sparse (nothing is registered).
SparseTextureInfo CreateSparseTextureGLES(DeviceStateGLES& state, int32_t id, TextureRecordGLES& record, int width,
                                          int height, int format, int mipCount);
// Null data releases the tile's page. Ids that are not sparse are ignored.
void UploadSparseTextureTileGLES(DeviceStateGLES& state, int32_t id, GLuint name, int tileX, int tileY, int mipLevel,
                                 const uint8_t* data, size_t dataSize);
void ForgetSparseTextureGLES(int32_t id);
