#pragma once

// The first fields of the OpenGL ES device's state record: the texture units
// as the device bound them, the sampler objects by sampler key, the uniform
// buffers of shader constants and the built-in-matrices-dirty byte. The
// device publishes the record it owns; the API layer marks the matrices
// dirty through it when the element-array binding changes.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/BarriersGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"
#include "Runtime/GfxDevice/opengles/StateConversionGLES.h"

#include <cstdint>
#include <cstring>
#include <map>

class ApiLayerGLES;
class DeviceDefaultsGLES;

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

struct DeviceDepthStateGLES : DeviceDepthState
{
    uint16_t compareFunction;
};

struct DeviceRasterStateGLES : DeviceRasterState
{
};

// Interned state objects: one per description, compared as raw bytes (the
// descriptions are zero-filled plain records). Nodes never move, so the
// objects handed out live as long as the set.
template <class Desc, class Object> class StateSetGLES
{
public:
    template <class Make> Object* Intern(const Desc& desc, Make make)
    {
        const auto found = m_Objects.find(desc);
        if (found != m_Objects.end())
            return &found->second;
        return &m_Objects.emplace(desc, make(desc)).first->second;
    }
    size_t GetCount() const { return m_Objects.size(); }
    void Clear() { m_Objects.clear(); }

private:
    struct Less
    {
        bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
    };
    std::map<Desc, Object, Less> m_Objects;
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
    BarrierStateGLES barriers;

    // What the API layer's reset binds; the device answers it (null: 0).
    DeviceDefaultsGLES* defaults = nullptr;
    const DeviceDepthStateGLES* depthState = nullptr;
    const DeviceStencilStateGLES* stencilState = nullptr;
    const DeviceBlendStateGLES* blendState = nullptr;
    // While blendState blends nothing: the state that blended last, whose
    // first target's factors and equations GL kept (switching blending off
    // keeps them), or null when that is not known.
    const DeviceBlendStateGLES* heldBlend = nullptr;
    const DeviceRasterStateGLES* rasterState = nullptr;
    StateSetGLES<GfxDepthStateDesc, DeviceDepthStateGLES> depthStates;
    StateSetGLES<GfxStencilStateDesc, DeviceStencilStateGLES> stencilStates;
    StateSetGLES<GfxBlendStateDesc, DeviceBlendStateGLES> blendStates;
    StateSetGLES<GfxRasterStateDesc, DeviceRasterStateGLES> rasterStates;
    // Used when the depth surface has no storage, and for a target 0 that writes no colour.
    const DeviceDepthStateGLES* defaultDepthState = nullptr;
    const DeviceBlendStateGLES* noColorWriteBlendState = nullptr;
    // -1 after an invalidation: the next stencil set always applies.
    int stencilRef = -1;
    uint8_t invertWinding = 0;
    uint8_t scissorEnabled = 0;
    uint8_t sRGBWriteRequested = 0;
    int highestRandomWrite = -1;

    // Every unit record that holds the texture is forgotten.
    void ForgetTexture(GLuint name);

    DeviceDepthStateGLES* InternDepthState(const GfxDepthStateDesc& desc);
    DeviceStencilStateGLES* InternStencilState(const GfxStencilStateDesc& desc);
    DeviceBlendStateGLES* InternBlendState(const GfxBlendStateDesc& desc);
    DeviceRasterStateGLES* InternRasterState(const GfxRasterStateDesc& desc);
};

// Interns the default depth state (no write, always) and the no-colour-write
// blend state, then resets.
void InitDeviceStateGLES(DeviceStateGLES& state);
// The API layer's reset, then the default states become current and the
// scissor flag is cleared.
void ResetDeviceStateGLES(DeviceStateGLES& state);
// Forgets the texture-unit records and the applied-state records, then resets.
void InvalidateDeviceStateGLES(DeviceStateGLES& state);

// The record of the running device, or null.
DeviceStateGLES* GetDeviceStateGLES();
void SetDeviceStateGLES(DeviceStateGLES* state);

// Binds a texture on a unit with the sampler object of the key; see the
// device's texture binding.
void SetTextureAndSamplerGLES(DeviceStateGLES& state, GLuint name, GLenum target, int unit, int samplerKey);
// For sampling: a unit that already holds the texture without a sampler
// object is left alone, and the active unit with it (callers that work on
// the active unit use SetTextureAndSamplerGLES).
inline void BindSampledTextureGLES(DeviceStateGLES& state, GLuint name, GLenum target, int unit)
{
    if (unit >= 0 && unit < state.textureUnitsInUse)
    {
        const DeviceTextureUnitGLES& record = state.textureUnits[unit];
        if (record.name == name && record.samplerKey == -1)
            return;
    }
    SetTextureAndSamplerGLES(state, name, target, unit, -1);
}
