#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

namespace
{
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

void SetTextureAndSamplerGLES(DeviceStateGLES& state, GLuint name, GLenum target, int unit, int samplerKey)
{
    ApiLayerGLES& api = *state.api;
    if (unit < 0 || unit >= kDeviceTextureUnitsGLES)
        return;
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
    if (unit >= state.textureUnitsInUse)
        state.textureUnitsInUse = unit + 1;
    else if (record.name == name)
        return;
    api.BindTextureToActiveUnit(name, target);
    record.name = name;
    record.target = target;
}
