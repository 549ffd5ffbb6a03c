/*
 * Keeps the device's record of what is bound and applied in GL, so that repeated texture binds can
 * be skipped and state objects shared. Descriptions are interned into converted objects that later
 * requests reuse. Initialisation interns the fallback states and then resets; a reset goes through
 * the API layer before the records are pointed at the default states. Invalidation first forgets
 * the texture units and applied values, then resets in the same way. The record's API layer must
 * be set before any of these run.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

#include <algorithm>
#include <iterator>

namespace
{
// Not owned: publishing a record or null here neither creates nor deletes one.
DeviceStateGLES* s_DeviceState = nullptr;
} // namespace

DeviceStateGLES* GetDeviceStateGLES()
{
    return s_DeviceState;
}

void SetDeviceStateGLES(DeviceStateGLES* state)
{
    s_DeviceState = state;
}

void DeviceStateGLES::ForgetTexture(GLuint name)
{
    for (DeviceTextureUnitGLES& unit : textureUnits)
        if (unit.name == name)
            unit = DeviceTextureUnitGLES{GLuint(-1), -1, 0};
}

namespace
{
uint16_t DepthCompareGLES(uint8_t function)
{
    // A disabled compare passes everything.
    if (function == kFuncDisabled || function == kFuncAlways || function > kFuncAlways)
        return GL_ALWAYS;
    static constexpr uint16_t kFunctions[] = {GL_ALWAYS, GL_NEVER,   GL_LESS,     GL_EQUAL,
                                              GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    return kFunctions[function];
}
} // namespace

DeviceDepthStateGLES* DeviceStateGLES::InternDepthState(const GfxDepthStateDesc& desc)
{
    // The conversion runs on the first request for a description; later requests get the same
    // object, so states can be compared by pointer.
    return depthStates.Intern(desc,
                              [](const GfxDepthStateDesc& d)
                              {
                                  DeviceDepthStateGLES object = {};
                                  object.sourceState = d;
                                  object.compareFunction = DepthCompareGLES(d.depthFunc);
                                  return object;
                              });
}

DeviceStencilStateGLES* DeviceStateGLES::InternStencilState(const GfxStencilStateDesc& desc)
{
    return stencilStates.Intern(desc, [](const GfxStencilStateDesc& d) { return ConvertStencilStateGLES(d); });
}

DeviceBlendStateGLES* DeviceStateGLES::InternBlendState(const GfxBlendStateDesc& desc)
{
    return blendStates.Intern(desc, [](const GfxBlendStateDesc& d) { return ConvertBlendStateGLES(d); });
}

DeviceRasterStateGLES* DeviceStateGLES::InternRasterState(const GfxRasterStateDesc& desc)
{
    return rasterStates.Intern(desc,
                               [](const GfxRasterStateDesc& d)
                               {
                                   DeviceRasterStateGLES object = {};
                                   object.sourceState = d;
                                   return object;
                               });
}

void InitDeviceStateGLES(DeviceStateGLES& state)
{
    GfxDepthStateDesc depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    // Interned before the reset below, which makes this state current and would otherwise have to
    // build it itself.
    state.defaultDepthState = state.InternDepthState(depth);
    GfxBlendStateDesc noColor;
    for (GfxBlendTargetDesc& target : noColor.renderTargets)
        target.renderTargetWriteMask = 0;
    state.noColorWriteBlendState = state.InternBlendState(noColor);
    ResetDeviceStateGLES(state);
    // Forgets the sampler names without deleting them in GL; samplers are then created again on
    // first use of their key.
    std::fill(std::begin(state.samplerObjects), std::end(state.samplerObjects), 0u);
    state.highestRandomWrite = -1;
}

void ResetDeviceStateGLES(DeviceStateGLES& state)
{
    // Runs before the records change, so that they describe the state after the reset and not the
    // one before it.
    state.api->Reset(state.defaults);
    if (state.defaultDepthState == nullptr)
    {
        GfxDepthStateDesc depth;
        depth.depthWrite = 0;
        depth.depthFunc = kFuncDisabled;
        state.defaultDepthState = state.InternDepthState(depth);
    }
    state.depthState = state.defaultDepthState;
    state.blendState = state.InternBlendState(GfxBlendStateDesc());
    // No earlier blending state is known to survive in GL after a reset, so null keeps later code
    // from relying on one.
    state.heldBlend = nullptr;
    state.stencilState = state.InternStencilState(GfxStencilStateDesc());
    state.rasterState = state.InternRasterState(GfxRasterStateDesc());
    state.scissorEnabled = 0;
}

void InvalidateDeviceStateGLES(DeviceStateGLES& state)
{
    for (DeviceTextureUnitGLES& unit : state.textureUnits)
        unit = DeviceTextureUnitGLES{GLuint(-1), -1, 0};
    state.textureUnitsInUse = 0;
    state.activeTextureUnit = -1;
    state.stencilRef = -1;
    state.invertWinding = 0;
    state.sRGBWriteRequested = 0;
    state.highestRandomWrite = -1;
    ResetDeviceStateGLES(state);
}

void SetTextureAndSamplerGLES(DeviceStateGLES& state, GLuint name, GLenum target, int unit, int samplerKey)
{
    ApiLayerGLES& api = *state.api;
    if (unit < 0 || unit >= kDeviceTextureUnitsGLES)
        return;
    // The unit is made active even if the texture turns out to be bound already, because callers
    // may go on to work on the active unit.
    if (state.activeTextureUnit != unit)
    {
        api.SetActiveTextureUnit(unit);
        state.activeTextureUnit = unit;
    }
    DeviceTextureUnitGLES& record = state.textureUnits[unit];
    // Sampler objects go with compute support; elsewhere the sampling
    // parameters live on the textures.
    if (samplerKey != record.samplerKey && (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0)
    {
        GLuint sampler = 0;
        // Keys outside the table, -1 among them, bind sampler 0, which lets the texture's own
        // parameters apply again.
        if (samplerKey >= 0 && samplerKey < kSamplerObjectCountGLES)
        {
            GLuint& cached = state.samplerObjects[samplerKey];
            if (cached == 0)
                cached = api.CreateSampler(samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3,
                                           (samplerKey >> 6) & 3, 0);
            sampler = cached;
        }
        api.BindSampler(unit, sampler);
        record.samplerKey = samplerKey;
    }
    // A unit beyond the used range is bound without comparing names. The first bind on unit 3
    // raises the count to 4, and units 0 to 2 keep the name -1 until they are bound themselves.
    if (unit >= state.textureUnitsInUse)
        state.textureUnitsInUse = unit + 1;
    else if (record.name == name)
        return;
    api.BindTextureToActiveUnit(name, target);
    record.name = name;
    record.target = target;
}
