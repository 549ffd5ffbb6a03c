#pragma once

// Texture uploads of the OpenGL ES device: the format actually uploaded when
// the context cannot sample the requested one, converted level by level,
// immutable storage where the format asks for it, and the walk over mip
// levels, cube faces and array slices.

#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstddef>
#include <cstdint>

class ApiLayerGLES;
struct DeviceStateGLES;
struct TextureRecordGLES;

// Uploads a whole texture into the record's GL texture (which has a name and
// target). stride is the bytes between faces or slices (0 for one image);
// depth is the slice or face count of arrays and the depth of a 3D texture.
// data may be null (storage only); otherwise dataSize bytes must hold every
// face or slice's chain, else nothing is uploaded and false is returned.
bool UploadTextureGLES(DeviceStateGLES& state, TextureRecordGLES& record, int format, const uint8_t* data,
                       size_t dataSize, size_t stride, int width, int height, int depth, int mipCount);

// faceCount faces or slices of mipCount levels each from data + i x stride;
// converted into conversionBuffer first when the formats differ. Returns the
// bytes uploaded.
uint64_t UploadTextureLevelsGLES(ApiLayerGLES& api, GLuint name, GLenum target, int faceCount, int sourceFormat,
                                 const uint8_t* data, size_t stride, int uploadFormat, int width, int height,
                                 int mipCount, int depth, uint8_t* conversionBuffer);

// One rectangle of a 2D texture's level; false (nothing uploaded) when the
// data is shorter than the rectangle needs or the format has no GL form.
bool UploadTextureSubRectGLES(DeviceStateGLES& state, GLuint name, int format, const uint8_t* data, size_t dataSize,
                              int mipLevel, int x, int y, int width, int height);
