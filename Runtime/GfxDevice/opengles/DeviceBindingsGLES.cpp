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

// Every texture binding comes here: the lookup takes no lock, and the record
// is deleted only on this, the device's, thread.
void LookupTextureGLES(TextureID texture, GLuint& name, GLenum& target, uint64_t* lastWritten)
{
    const TextureRecordGLES* record = static_cast<const TextureRecordGLES*>(TextureIdMap::Find(texture));
    name = record != nullptr ? record->name : 0;
    target = record != nullptr ? record->target : GL_TEXTURE_2D;
    if (lastWritten != nullptr)
        *lastWritten = record != nullptr ? record->lastWritten : 0;
}

void SetTexturesGLES(DeviceStateGLES& state, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        GLuint name = 0;
        GLenum target = GL_TEXTURE_2D;
        uint64_t lastWritten = 0;
        LookupTextureGLES(bindings[i].textureID, name, target, &lastWritten);
        // Sampling what compute or an image store wrote needs the fetch
        // barrier; 0 is a texture nothing has written that way.
        if (lastWritten != 0)
            state.barriers.MarkIfWritten(lastWritten, GL_TEXTURE_FETCH_BARRIER_BIT);
        BindSampledTextureGLES(state, name, target, bindings[i].textureUnit);
    }
}

void SetConstantBufferInfoGLES(DeviceStateGLES& state, int nameID, int size)
{
    state.constantBuffers.AddBuffer(nameID, size, nullptr);
}
