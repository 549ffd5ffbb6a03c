/*
 * Moves a pass's render state and tags between memory and a stream. One Transfer template per type
 * serves readers, writers and the type tree builder alike, so the order of the calls in it is the
 * stream layout. SerializedShaderState drives the rest, going down through its blend and stencil
 * groups to single values, each a number followed by a property name. Tags cross as text and are
 * registered again on reading.
 */
#include "Runtime/Shaders/SerializedShaderState.h"

#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Shaders/ShaderTransferHelpers.h"

#include <utility>

namespace
{
// Needs one entry per render target: a shorter list would still compile and leave null names at
// its end.
const char* const kRenderTargetFieldNames[kSerializedRenderTargetCount] = {
    "rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3", "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7",
};

const char* TagPairsTypeName()
{
    return "map";
}
} // namespace

template <class TransferFunction> void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // In the stream the pairs follow the in-memory order, by identifier.
    typedef std::pair<core::string, core::string> TextPair;
    dynamic_array<TextPair> pairs(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
    {
        pairs.reserve(tags.size());
        for (const auto& tag : tags)
            pairs.emplace_back(GetShaderTagName(tag.first), GetShaderTagName(tag.second));
    }
    // Stored under the type name "map", although the temporary is an array of pairs.
    transfer.TransferWithTypeString(pairs, "tags", TagPairsTypeName(), kNoTransferMetaFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // When the stream did not supply the field, the tags already held stay as they are.
        if (!transfer.DidReadLastField())
            return;
        tags.clear();
        for (const TextPair& pair : pairs)
        {
            // Identifier 0 counts as a refusal only for text that is not empty, so a tag with an
            // empty value is kept even if that value gets 0.
            const ShaderTagID name = RegisterShaderTag(pair.first);
            const ShaderTagID value = RegisterShaderTag(pair.second);
            // A name the reader's tag budget refused leaves its pair out.
            if ((name == 0 && !pair.first.empty()) || (value == 0 && !pair.second.empty()))
                continue;
            tags.emplace(name, value);
        }
    }
}

template <class TransferFunction> void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(val);
    shadertransfer::TransferPropertyName(transfer, name, "name");
}

template <class TransferFunction> void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
    shadertransfer::TransferPropertyName(transfer, name, "name");
}

template <class TransferFunction> void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
}

template <class TransferFunction> void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    TRANSFER(pass);
    TRANSFER(fail);
    TRANSFER(zFail);
    TRANSFER(comp);
}

template <class TransferFunction> void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TRANSFER(m_Name);
    // Each target is a field of its own, not an array element: index 3 is stored as "rtBlend3".
    for (int i = 0; i < kSerializedRenderTargetCount; ++i)
        transfer.Transfer(rtBlend[i], kRenderTargetFieldNames[i]);
    TRANSFER(rtSeparateBlend);
    // Pads the single bool byte: 4 for an empty name, 8 * 56 for the targets and 1 make 453, so
    // zTest starts at 456.
    transfer.Align();
    if constexpr (TransferFunction::IsConvertingReader())
    {
        // Version 1 had one blend state, at the state's own level, and no
        // blending per target.
        if (transfer.IsVersion(1))
        {
            // The target's fields, found among the state's own.
            rtBlend[0].Transfer(transfer);
            // Set explicitly, as version 1 data has no such field to overwrite an earlier value.
            rtSeparateBlend = false;
        }
    }
    TRANSFER(zTest);
    TRANSFER(zWrite);
    TRANSFER(culling);
    TRANSFER(offsetFactor);
    TRANSFER(offsetUnits);
    TRANSFER(alphaToMask);
    TRANSFER(stencilOp);
    TRANSFER(stencilOpFront);
    TRANSFER(stencilOpBack);
    TRANSFER(stencilReadMask);
    TRANSFER(stencilWriteMask);
    TRANSFER(stencilRef);
    TRANSFER(fogStart);
    TRANSFER(fogEnd);
    TRANSFER(fogDensity);
    TRANSFER(fogColor);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
    TRANSFER(lighting);
    transfer.Align();
}

// The Transfer bodies are visible in this source file alone, so code elsewhere links against the
// instantiations listed here.
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedTagMap);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedShaderFloatValue);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedShaderVectorValue);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedShaderRTBlendState);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedStencilOp);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedShaderState);
