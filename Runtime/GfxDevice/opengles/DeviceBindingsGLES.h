#pragma once

// The device-level ways of making a program current, binding the textures of
// a program's values and declaring its uniform blocks. The OpenGL ES
// device's SetTextures and SetConstantBufferInfo call these; the GPU
// programs and the blitter call them directly.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstdint>

struct DeviceStateGLES;

// Uses the program when it is not the layer's current one (whatever the
// cache's validity), sets the patch size for tessellation where the
// capabilities have it, enables the clip distances of the mask and marks the
// built-in matrices dirty.
void SetProgramGLES(DeviceStateGLES& state, GLuint program, bool hasTessellation, int patchVertices,
                    uint32_t clipDistanceMask);

// Each binding's texture on its unit, without a sampler object, looked up
// in the texture-id map under its read lock; an unregistered id binds name 0
// to GL_TEXTURE_2D.
void SetTexturesGLES(DeviceStateGLES& state, int count, const GfxTextureBinding* bindings);

// The GL name and target of a texture id (read lock held inside); name 0
// and GL_TEXTURE_2D when the id is not registered.
void LookupTextureGLES(TextureID texture, GLuint& name, GLenum& target, uint64_t* lastWritten = nullptr);

// A uniform buffer of the name and size, its shadow zero-filled.
void SetConstantBufferInfoGLES(DeviceStateGLES& state, int nameID, int size);
