/*
 * Builds sample shader objects and carries them through serialization and back for shader tests. A
 * value is written to native bytes, a type tree is built from the same value, and the bytes are
 * then read by a stream reader or by a converting reader that follows the tree, in native or
 * swapped byte order. The sample builders nest: small value and parameter helpers feed a render
 * state and a sub-program, and both of these go into a complete shader. Tag and keyword
 * registration is reached through global calls, so the shader builders depend on those registries
 * being usable.
 */
#pragma once

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shadertest
{
template <class T> std::vector<uint8_t> Write(T& value)
{
    return ToVector(WriteToBytes(value));
}

// Takes the layout from this particular object, so the tree and the bytes given to a reader should
// come from the same value.
template <class T> TypeTree TreeOf(T& value)
{
    TypeTree tree;
    BuildStoredTree(value, tree);
    return tree;
}

inline dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.assign(bytes.begin(), bytes.end());
    return array;
}

// Reads native bytes (swapped first for the swapped kinds, by the layout) and
// answers whether the reader ended exactly at their end.
template <class T> bool ReadBytes(ReadKind kind, const TypeTree& tree, std::vector<uint8_t> bytes, T& target)
{
    // The bytes arrive by value, so swapping them in place leaves the caller's copy native. A
    // failed swap also gives false, which the result alone doesn't tell apart from a reader
    // stopping at the wrong position.
    const bool swapped = kind == ReadKind::kStreamSwapped || kind == ReadKind::kConvertedSwapped;
    if (swapped && !SwapObjectDataByteOrder(tree, bytes))
        return false;
    // Must follow the swap, because this is a copy and later changes to the vector would not reach
    // it.
    dynamic_array<uint8_t> array = ToArray(bytes);
    switch (kind)
    {
    case ReadKind::kStream:
        // The stream readers get no tree; for them it serves only to swap the bytes beforehand.
        // The end position must match the size exactly, trailing padding included.
        return ReadFromBytes<BinaryStreamReader>(target, array) == array.size();
    case ReadKind::kStreamSwapped:
        return ReadFromBytes<BinaryStreamReaderSwapped>(target, array) == array.size();
    case ReadKind::kConverted:
    case ReadKind::kConvertedSwapped:
    {
        EnsureConvertingReaderReady();
        // The array is moved from here, so the check below asks the read object for the size. Up
        // to three unread bytes are accepted: with a size of 20, an end of 17 to 20 passes, while
        // 16 or 21 fails.
        ConvertingRead read(tree, std::move(array), swapped ? kTransferSwapEndianness : kNoTransferOptions);
        read.Read(target);
        // Positions come from the layout: the padding after the last field is not read.
        return read.End() <= read.Size() && read.End() + 3 >= read.Size();
    }
    }
    // Reached only by a kind outside the four cases, since each case returns.
    return false;
}

// The source written, then read back into the target.
template <class T> bool ReadAs(ReadKind kind, T& source, T& target)
{
    // Bytes and tree both come from the source. The target is handed over as it is, so whatever
    // the read doesn't touch keeps its earlier content.
    const std::vector<uint8_t> bytes = Write(source);
    const TypeTree tree = TreeOf(source);
    return ReadBytes(kind, tree, bytes, target);
}

// "name: type" of a node's children, " (aligned)" for those with the align flag.
inline std::vector<std::string> Children(const TypeTreeCursor& node)
{
    // Lists direct children only, in sibling order, without descending. A child named x of type
    // int gives "x: int", or "x: int (aligned)" when the flag is set; a node with no children
    // gives an empty list.
    std::vector<std::string> out;
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        std::string line = std::string(child.Name()) + ": " + child.Type();
        if (child.Node().m_MetaFlag & kAlignBytesFlag)
            line += " (aligned)";
        out.push_back(line);
    }
    return out;
}

// With a null property the name stays as the constructor left it, which gives a plain constant;
// otherwise the value carries both a number and a property name.
inline SerializedShaderFloatValue Value(float value, const char* property = nullptr)
{
    SerializedShaderFloatValue result(value);
    if (property != nullptr)
        result.name.Init(property);
    return result;
}

inline std::string Text(const core::string& text)
{
    // Copies by length rather than up to a terminator, so embedded zero characters survive.
    return std::string(text.data(), text.size());
}

// A state with no field at its default.
inline SerializedShaderState FilledState()
{
    SerializedShaderState state;
    state.m_Name = "ForwardLit";
    for (int i = 0; i < kSerializedRenderTargetCount; ++i)
    {
        SerializedShaderRTBlendState& blend = state.rtBlend[i];
        // Source, destination and mask values vary with the index, so mixed-up array elements
        // show. Target 0 gets 2, 10 and 15; target 3 gets 5, 7 and 12. Property names sit on
        // single targets, so named and unnamed values occur in the same array.
        blend.srcBlend = Value(float(2 + i), i == 0 ? "_SrcBlend" : nullptr);
        blend.destBlend = Value(float(10 - i), i == 3 ? "_DstBlend" : nullptr);
        blend.srcBlendAlpha = Value(3.0f);
        blend.destBlendAlpha = Value(4.0f);
        blend.blendOp = Value(float(i % 5));
        blend.blendOpAlpha = Value(2.0f);
        blend.colMask = Value(float(15 - i));
    }
    state.rtSeparateBlend = true;
    state.zTest = Value(4.0f, "_ZTest");
    state.zWrite = Value(1.0f, "_ZWrite");
    state.culling = Value(2.0f, "_Cull");
    // The fractions used in this state (-1.5, 0.5, 0.25, 0.125) are exact in binary floating
    // point, so they can be compared for equality after a round trip.
    state.offsetFactor = Value(-1.5f);
    state.offsetUnits = Value(-2.0f, "_OffsetUnits");
    state.alphaToMask = Value(1.0f);
    state.stencilOp.pass = Value(2.0f);
    state.stencilOp.fail = Value(3.0f);
    state.stencilOp.zFail = Value(4.0f);
    state.stencilOp.comp = Value(8.0f, "_StencilComp");
    // Front sets only pass and comp, back only fail and zFail; their other members keep their
    // constructed values.
    state.stencilOpFront.pass = Value(5.0f);
    state.stencilOpFront.comp = Value(3.0f);
    state.stencilOpBack.fail = Value(6.0f);
    state.stencilOpBack.zFail = Value(7.0f, "_StencilZFail");
    state.stencilReadMask = Value(255.0f);
    state.stencilWriteMask = Value(127.0f);
    state.stencilRef = Value(1.0f, "_StencilRef");
    state.fogStart = Value(10.0f);
    state.fogEnd = Value(100.0f);
    state.fogDensity = Value(0.25f, "_FogDensity");
    state.fogColor.x = Value(0.5f);
    state.fogColor.y = Value(0.25f);
    state.fogColor.z = Value(0.125f, "_FogBlue");
    state.fogColor.w = Value(1.0f);
    // The colour has a name of its own, separate from the one on its z component.
    state.fogColor.name.Init("_FogColor");
    state.fogMode = 3;
    state.gpuProgramID = 17;
    // Keys and values are both stored as results of RegisterShaderTag, so a lookup has to register
    // the same text first.
    state.m_Tags.tags.emplace(RegisterShaderTag("LIGHTMODE"), RegisterShaderTag("FORWARDBASE"));
    state.m_Tags.tags.emplace(RegisterShaderTag("RenderType"), RegisterShaderTag("Opaque"));
    state.m_LOD = 200;
    state.lighting = true;
    return state;
}

// The parameter type can't be deduced from the arguments and must be spelled out. Members other
// than the name and its index keep their constructed values.
template <class Parameter> Parameter Named(const char* name, int32_t nameIndex = -1)
{
    Parameter parameter;
    parameter.m_Name = name;
    parameter.m_NameIndex = nameIndex;
    return parameter;
}

// A sub-program with every table filled. Names are set; name indices are
// the order they are given in.
inline SerializedSubProgram FilledSubProgram(const char* prefix = "_")
{
    typedef SerializedSubProgram Sub;
    const std::string p = prefix;
    // One counter runs through all named parameters, buffer members included: Color gets 0, Matrix
    // 2, Globals 5, Tint 6, and the later Globals binding 8. Inserting a parameter shifts every
    // index after it.
    int32_t next = 0;
    Sub sub;
    sub.m_BlobIndex = 7;
    sub.m_ShaderHardwareTier = 1;
    sub.m_GpuProgramType = 4;
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 1});
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{3, -2});
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{5, 4});
    // 0x29 has bits 0, 3 and 5 set, matching the first numbers of the three channels above; change
    // them together.
    sub.m_Channels.m_SourceMap = 0x29;
    sub.m_KeywordIndices.push_back(2);
    sub.m_KeywordIndices.push_back(9);
    // The pointer from c_str() is valid only until this statement ends, so the parameter's m_Name
    // has to hold its own copy of the text.
    Sub::VectorParameter color = Named<Sub::VectorParameter>((p + "Color").c_str(), next++);
    color.m_Dim = 4;
    sub.m_VectorParams.push_back(color);
    Sub::VectorParameter params = Named<Sub::VectorParameter>((p + "Params").c_str(), next++);
    params.m_Index = 16;
    params.m_ArraySize = 4;
    params.m_Type = -1;
    params.m_Dim = 3;
    sub.m_VectorParams.push_back(params);
    Sub::MatrixParameter matrix = Named<Sub::MatrixParameter>((p + "Matrix").c_str(), next++);
    matrix.m_Index = 32;
    matrix.m_Type = 2;
    matrix.m_RowCount = 4;
    sub.m_MatrixParams.push_back(matrix);
    Sub::TextureParameter texture = Named<Sub::TextureParameter>((p + "MainTex").c_str(), next++);
    texture.m_Index = 1;
    texture.m_SamplerIndex = 2;
    texture.m_Dim = 4;
    sub.m_TextureParams.push_back(texture);
    Sub::UAVParameter uav = Named<Sub::UAVParameter>((p + "Output").c_str(), next++);
    uav.m_Index = 1;
    uav.m_OriginalIndex = 5;
    sub.m_UAVParams.push_back(uav);
    Sub::ConstantBuffer buffer = Named<Sub::ConstantBuffer>((p + "Globals").c_str(), next++);
    buffer.m_Size = 80;
    Sub::VectorParameter member = Named<Sub::VectorParameter>((p + "Tint").c_str(), next++);
    member.m_Index = 64;
    member.m_Dim = 4;
    buffer.m_VectorParams.push_back(member);
    Sub::MatrixParameter memberMatrix = Named<Sub::MatrixParameter>((p + "Transform").c_str(), next++);
    memberMatrix.m_RowCount = 3;
    buffer.m_MatrixParams.push_back(memberMatrix);
    // Pushed only after its members are in, because push_back stores a copy.
    sub.m_ConstantBuffers.push_back(buffer);
    // Repeats the constant buffer's name but takes a fresh index, so one name appears under two
    // indices.
    Sub::BufferBinding binding = Named<Sub::BufferBinding>((p + "Globals").c_str(), next++);
    binding.m_Index = 1;
    sub.m_ConstantBufferBindings.push_back(binding);
    Sub::BufferBinding data = Named<Sub::BufferBinding>((p + "Data").c_str(), next++);
    data.m_Index = 3;
    sub.m_BufferParams.push_back(data);
    // Samplers have no name here and use up no index.
    sub.m_Samplers.push_back(Sub::SamplerParameter{0x10001u, 2});
    return sub;
}

// A shader with two subshaders: a normal pass with two programs whose
// sub-programs share names, a use pass and a grab pass; properties with
// attributes and a texture default; fallback and dependencies.
inline SerializedShader FilledShader()
{
    SerializedShader shader;
    shader.m_Name = "Tests/Filled";
    shader.m_CustomEditorName = "FilledEditor";
    shader.m_FallbackName = "Diffuse";
    shader.m_DisableNoSubshadersMessage = true;
    SerializedShaderDependency dependency;
    dependency.from = "BaseMapShader";
    dependency.to = "Hidden/Base";
    shader.m_Dependencies.push_back(dependency);

    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Main Color";
    color.m_Attributes.push_back(core::string("HDR"));
    color.m_Attributes.push_back(core::string("Gamma"));
    color.m_Type = SerializedProperty::kColor;
    color.m_Flags = SerializedProperty::kFlagColor;
    color.m_DefValue[0] = 1.0f;
    color.m_DefValue[1] = 0.5f;
    color.m_DefValue[2] = 0.25f;
    color.m_DefValue[3] = 1.0f;
    shader.m_PropInfo.m_Props.push_back(color);
    // Left without attributes, so the property list covers both an empty and a filled attribute
    // list.
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Description = "Base";
    texture.m_Type = SerializedProperty::kTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    shader.m_PropInfo.m_Props.push_back(texture);

    SerializedSubShader first;
    first.m_LOD = 300;
    first.m_Tags.tags.emplace(RegisterShaderTag("QUEUE"), RegisterShaderTag("Geometry"));
    SerializedPass normal;
    normal.m_State = FilledState();
    // The bits name the same two programs that receive sub-programs below; keep the mask and those
    // lists in step.
    normal.m_ProgramMask = 1u << kProgramVertex | 1u << kProgramFragment;
    SerializedSubProgram vertex = FilledSubProgram();
    vertex.m_KeywordSet.Enable(3);
    // Keyword 3 is enabled by a fixed number, whereas this one uses whatever index the map returns
    // for the name.
    vertex.m_KeywordSet.Enable(ShaderKeywordMap::Create("TEST_KEYWORD_A"));
    // Identical to the previous sub-program apart from the keyword set; m_KeywordIndices stays 2
    // and 9 in both.
    SerializedSubProgram vertexVariant = FilledSubProgram();
    vertexVariant.m_KeywordSet.Enable(ShaderKeywordMap::Create("TEST_KEYWORD_B"));
    normal.m_Programs[kProgramVertex].m_SubPrograms.push_back(vertex);
    normal.m_Programs[kProgramVertex].m_SubPrograms.push_back(vertexVariant);
    SerializedSubProgram fragment = FilledSubProgram("_Frag");
    fragment.m_KeywordSet.Enable(ShaderKeywordMap::Create("TEST_KEYWORD_A"));
    // Renames "_FragColor" to the name the vertex sub-programs use, with index 0 unchanged. The
    // other fragment names keep the "_Frag" prefix.
    fragment.m_VectorParams[0].m_Name = "_Color";
    normal.m_Programs[kProgramFragment].m_SubPrograms.push_back(fragment);
    normal.m_HasInstancingVariant = true;
    first.m_Passes.push_back(normal);

    SerializedPass use;
    use.m_Type = SerializedPass::kTypeUse;
    use.m_UseName = "Tests/Other/SHADOWCASTER";
    first.m_Passes.push_back(use);

    SerializedPass grab;
    grab.m_Type = SerializedPass::kTypeGrab;
    grab.m_Name = "GrabPass";
    grab.m_TextureName = "_GrabTexture";
    // These tags go on the pass itself, while the normal pass carries its tags inside its state.
    grab.m_Tags.tags.emplace(RegisterShaderTag("LIGHTMODE"), RegisterShaderTag("ALWAYS"));
    first.m_Passes.push_back(grab);
    shader.m_SubShaders.push_back(first);

    // Has no passes or tags, which covers the empty lists beside the filled first subshader.
    SerializedSubShader second;
    second.m_LOD = 100;
    shader.m_SubShaders.push_back(second);
    return shader;
}
} // namespace shadertest
