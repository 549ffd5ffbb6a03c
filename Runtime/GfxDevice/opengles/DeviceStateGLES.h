#pragma once

// The first fields of the OpenGL ES device's state record: the texture units
// as the device bound them, the sampler objects by sampler key, the uniform
// buffers of shader constants and the built-in-matrices-dirty byte. The
// device publishes the record it owns; the API layer marks the matrices
// dirty through it when the element-array binding changes.

#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstdint>

class ApiLayerGLES;

constexpr int kDeviceTextureUnitsGLES = 32;
// Keys of 512 and more (-1 among them) bind no sampler object.
constexpr int kSamplerObjectCountGLES = 512;

// Filter in bits 0-1, wrap U in bits 2-3, V in bits 4-5, W in bits 6-7.
constexpr int SamplerKeyGLES(int filter, int wrapU, int wrapV, int wrapW)
{
    return (filter & 3) | (wrapU & 3) << 2 | (wrapV & 3) << 4 | (wrapW & 3) << 6;
}

struct DeviceTextureUnitGLES
{
    GLuint name = GLuint(-1);
    int samplerKey = -1;
    GLenum target = 0;
};

struct DeviceStateGLES
{
    ApiLayerGLES* api = nullptr;
    uint8_t builtinMatricesDirty = 0;
    int activeTextureUnit = -1;
    int textureUnitsInUse = 0;
    DeviceTextureUnitGLES textureUnits[kDeviceTextureUnitsGLES];
    // 0: not yet created.
    GLuint samplerObjects[kSamplerObjectCountGLES] = {};
    ConstantBuffersGLES constantBuffers;

    // Every unit record that holds the texture is forgotten.
    void ForgetTexture(GLuint name);
};

// The record of the running device, or null.
DeviceStateGLES* GetDeviceStateGLES();
void SetDeviceStateGLES(DeviceStateGLES* state);

// Binds a texture on a unit with the sampler object of the key; see the
// device's texture binding.
void SetTextureAndSamplerGLES(DeviceStateGLES& state, GLuint name, GLenum target, int unit, int samplerKey);
