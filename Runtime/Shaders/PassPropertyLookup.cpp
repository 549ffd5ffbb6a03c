/*
 * Answers a pass's value, texture and buffer queries by searching the material's sheet and the
 * global one, and repacks what is found into the structs that program parameters read.
 */
#include "Runtime/Shaders/PassPropertyLookup.h"

#include "Runtime/GI/TexEnvData.h"
#include "Runtime/Shaders/ShaderRenderState.h"

#include <cstring>

ShaderValueLookup PassPropertyLookup::FindValue(ShaderParamKind kind, int32_t nameID) const
{
    // Any kind other than matrix or vector is looked up as a float.
    const PropertyValueLookup found = kind == kShaderParamMatrix   ? FindMatrixValue(m_Material, m_Global, nameID)
                                      : kind == kShaderParamVector ? FindVectorValue(m_Material, m_Global, nameID)
                                                                   : FindFloatValue(m_Material, m_Global, nameID);
    // The offset is passed on only for a found value; -1 marks a missing one.
    return ShaderValueLookup{found.data, found.arrayLength, found.source == kPropertyNotFound ? -1 : found.offset,
                             found.source};
}

ShaderTextureLookup PassPropertyLookup::FindTexture(int32_t nameID, int32_t dimension) const
{
    const PropertyValueLookup found = FindTextureValue(m_Material, m_Global, nameID, dimension);
    TexEnvData value;
    // Copied without a look at the source, so FindTextureValue has to give a readable record for
    // every name.
    std::memcpy(&value, found.data, sizeof(value));
    GfxTextureBinding binding;
    ResolveTextureBinding(value, 0, 0, binding);
    return ShaderTextureLookup{true, binding.textureID, found.offset, found.source};
}

ShaderBufferLookup PassPropertyLookup::FindBuffer(int32_t nameID) const
{
    const PropertyValueLookup found = FindBufferValue(m_Material, m_Global, nameID);
    ShaderBufferLookup result;
    // A missing buffer gives the default result, with no value copied.
    if (found.source == kPropertyNotFound)
        return result;
    result.found = true;
    std::memcpy(&result.value, found.data, sizeof(result.value));
    result.propertyRef = found.offset;
    result.source = found.source;
    return result;
}
