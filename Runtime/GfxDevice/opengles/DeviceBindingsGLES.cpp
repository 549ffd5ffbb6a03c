#include "Runtime/GfxDevice/opengles/DeviceBindingsGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"

void SetProgramGLES(DeviceStateGLES& state, GLuint program, bool hasTessellation, int patchVertices,
                    uint32_t clipDistanceMask)
{
    ApiLayerGLES& api = *state.api;
    if (api.GetCurrentProgram() != program)
        api.UseProgram(program, hasTessellation);
    if (hasTessellation && (GetGraphicsCaps().shaderCaps & kShaderCapsTessellation) != 0)
        api.SetPatchVertices(patchVertices);
    api.EnableClipDistances(clipDistanceMask);
    state.builtinMatricesDirty = 1;
}

void LookupTextureGLES(TextureID texture, GLuint& name, GLenum& target)
{
    TextureIdMap::ReadScope lock;
    const TextureRecordGLES* record = static_cast<const TextureRecordGLES*>(TextureIdMap::Find(texture));
    name = record != nullptr ? record->name : 0;
    target = record != nullptr ? record->target : GL_TEXTURE_2D;
}

void SetTexturesGLES(DeviceStateGLES& state, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        GLuint name = 0;
        GLenum target = GL_TEXTURE_2D;
        LookupTextureGLES(bindings[i].textureID, name, target);
        SetTextureAndSamplerGLES(state, name, target, bindings[i].textureUnit, -1);
    }
}

void SetConstantBufferInfoGLES(DeviceStateGLES& state, int nameID, int size)
{
    state.constantBuffers.AddBuffer(nameID, size, nullptr);
}
