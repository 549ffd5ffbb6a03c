/*
 * Feeds GLSL ES variants to MakeMetalPrograms and checks the vertex and fragment programs that
 * come back. MetalWriterVariant wraps a text as the input sub-program, and MetalWriterBlob splits
 * each resulting blob into its entry name and source. The first two tests parse that source's
 * header and compare it with the records beside the blob, so that text and records cannot drift
 * apart. A table of unsupported texts then checks the refusals and their reasons. The last test
 * runs authored shaders through the same path and on to a device, which compiles each stage and
 * links the pair into a pipeline.
 */
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/NSString.h"
#include "tests/TestSupport/MetalTestDevice.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/MetalProgramWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A variant's text as the description reader makes it: the version line,
// the variant's defines, then one text with both stages' sections.
const char* const kTwoStageSource = "#version 300 es\n"
                                    "#define USE_TINT 1\n"
                                    "uniform highp mat4 corva_ObjectToWorld;\n"
                                    "uniform highp mat4 corva_MatrixVP;\n"
                                    "uniform mediump vec4 _Color;\n"
                                    "uniform highp float _Scale;\n"
                                    "uniform highp vec4 _Unread;\n"
                                    "uniform lowp sampler2D _MainTex;\n"
                                    "uniform lowp sampler2D _Mask;\n"
                                    "#ifdef VERTEX\n"
                                    "in highp vec4 in_POSITION0;\n"
                                    "in mediump vec2 in_TEXCOORD0;\n"
                                    "out mediump vec2 vs_UV;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vs_UV = in_TEXCOORD0 * _Scale;\n"
                                    "    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * in_POSITION0);\n"
                                    "}\n"
                                    "#endif\n"
                                    "#ifdef FRAGMENT\n"
                                    "precision mediump float;\n"
                                    "in mediump vec2 vs_UV;\n"
                                    "layout(location = 0) out mediump vec4 out_Color;\n"
                                    "void main()\n"
                                    "{\n"
                                    "#if defined(USE_TINT) && !defined(NO_MASK)\n"
                                    "    out_Color = texture(_MainTex, vs_UV) * texture(_Mask, vs_UV).a * _Color;\n"
                                    "#else\n"
                                    "    out_Color = texture(_MainTex, vs_UV);\n"
                                    "#endif\n"
                                    "}\n"
                                    "#endif\n";

// Builds the input by hand: the code is the bytes of the text without a terminating zero, and the
// channels are found by looking for the known input names in it. The search is a plain substring
// match over the whole text, so a name inside an inactive section or a longer identifier also adds
// a channel.
SerializedSubProgram MetalWriterVariant(const std::string& source)
{
    SerializedSubProgram variant;
    variant.m_GpuProgramType = kBuiltinProgramType;
    // The end pointer is the start plus the size, so the bytes are copied whatever they hold; the
    // text is not treated as a C string here.
    variant.m_Code.assign(reinterpret_cast<const uint8_t*>(source.data()),
                          reinterpret_cast<const uint8_t*>(source.data()) + source.size());
    for (size_t i = 0; i < kBuiltinVertexInputCount; ++i)
        if (source.find(kBuiltinVertexInputs[i].name) != std::string::npos)
        {
            variant.m_Channels.m_Channels.push_back(
                ShaderBindChannel{kBuiltinVertexInputs[i].source, kBuiltinVertexInputs[i].target});
            // The map holds one bit per source beside the list of channels, so both must be filled
            // together. The shift is done unsigned and converted afterwards, which keeps a source
            // of 31 from shifting into the sign bit of an int.
            variant.m_Channels.m_SourceMap |= int32_t(1u << kBuiltinVertexInputs[i].source);
        }
    return variant;
}

// The blob's entry name and source, as the device reads them.
struct MetalWriterBlobParts
{
    std::string entry;
    std::string source;
};

// Reads a blob laid out as a 4-byte offset, the entry name with its ending zero, then the source
// from that offset to the end. For "corvaVertexMain", 15 characters, the offset is 4 + 15 + 1 =
// 20. A blob that cannot have this shape gives empty parts, which the callers' comparisons of the
// entry name or the parsing of the source then report.
MetalWriterBlobParts MetalWriterBlob(const SerializedSubProgram& program)
{
    MetalWriterBlobParts parts;
    const std::vector<uint8_t> code(program.m_Code.begin(), program.m_Code.end());
    // The size is checked before the offset is read, since the copy below takes four bytes without
    // looking.
    if (code.size() < 4)
        return parts;
    uint32_t offset = 0;
    // Copied rather than read through a cast pointer, so the byte vector needs no alignment for
    // uint32_t. The bytes are taken in the host's order.
    std::memcpy(&offset, code.data(), 4);
    // The smallest possible offset is 5: four bytes of offset and the zero of an empty name. An
    // offset equal to the size is let through and gives an empty source.
    if (offset > code.size() || offset < 5)
        return parts;
    parts.entry.assign(reinterpret_cast<const char*>(code.data()) + 4);
    // The name must end exactly one byte before the source. If it stops earlier or later, the
    // marker is added to the name, so a comparison with the expected entry fails and prints why.
    if (parts.entry.size() + 5 != offset)
        parts.entry += "<not ended before the source>";
    parts.source.assign(code.begin() + offset, code.end());
    return parts;
}

// The source declares its uniforms once for both stages, and each stage must keep just those its
// own code reads: the matrices and _Scale for the vertex stage, _Color and the two textures for
// the fragment stage. _Unread is used by neither and must appear in neither list of members.
TEST(MetalProgramWriter, EachStageGetsTheConstantsTexturesAndInputsItReads)
{
    SerializedSubProgram vertex;
    SerializedSubProgram fragment;
    std::string error;
    ASSERT_TRUE(MakeMetalPrograms(MetalWriterVariant(kTwoStageSource), vertex, fragment, error)) << error;

    struct Expected
    {
        const SerializedSubProgram* program;
        int32_t type;
        const char* entry;
        const char* kind;
        // Globals' size and its members in std140 order.
        uint32_t size;
        std::vector<std::pair<std::string, uint32_t>> members;
        std::vector<std::string> textures;
        std::vector<std::pair<std::string, uint32_t>> inputs;
    };
    // The sizes follow std140. The vertex block has two 64-byte matrices and a float at 128,
    // ending at 132, which rounds up to 144. The fragment block is one vec4 of 16 bytes. The
    // fragment textures are both expected because USE_TINT is defined and NO_MASK is not, which
    // selects the branch that samples _Mask.
    const Expected cases[] = {
        {&vertex,
         kMetalVertexProgramTypeWritten,
         "corvaVertexMain",
         "vertex",
         144,
         {{"corva_ObjectToWorld", 0}, {"corva_MatrixVP", 64}, {"_Scale", 128}},
         {},
         {{"in_POSITION0", 0}, {"in_TEXCOORD0", 3}}},
        {&fragment,
         kMetalFragmentProgramTypeWritten,
         "corvaFragmentMain",
         "fragment",
         16,
         {{"_Color", 0}},
         {"_MainTex", "_Mask"},
         {}},
    };
    for (const Expected& expected : cases)
    {
        SCOPED_TRACE(expected.entry);
        const SerializedSubProgram& program = *expected.program;
        EXPECT_EQ(expected.type, program.m_GpuProgramType);
        const MetalWriterBlobParts blob = MetalWriterBlob(program);
        EXPECT_EQ(expected.entry, blob.entry);

        metal::MetalShaderHeader header;
        core::string headerError;
        // Parsing is asserted, not merely expected, because the checks below index into the
        // header's arrays. The same goes for the size assertions that come before each loop.
        ASSERT_TRUE(metal::ParseMetalShaderHeader(blob.source.data(), blob.source.size(), header, headerError))
            << headerError.c_str();
        ASSERT_EQ(1u, header.entries.size());
        EXPECT_EQ(expected.entry, std::string(header.entries[0].name.c_str()));
        // The kind is turned into a std::string first; comparing the two char pointers with ==
        // would compare addresses instead of text.
        EXPECT_EQ(std::string(expected.kind) == "vertex" ? metal::MTLFunctionTypeVertex
                                                         : metal::MTLFunctionTypeFragment,
                  header.entries[0].type);
        EXPECT_EQ(std::string::npos, blob.source.find("#version")) << "the layer writes its own";

        // The header and the constant buffer record agree.
        ASSERT_EQ(1u, header.buffers.size());
        EXPECT_EQ(0u, header.buffers[0].index);
        EXPECT_EQ(expected.size, header.buffers[0].size);
        ASSERT_EQ(expected.members.size(), header.buffers[0].members.size());
        ASSERT_EQ(1u, program.m_ConstantBuffers.size());
        EXPECT_STREQ("Globals", program.m_ConstantBuffers[0].m_Name.c_str());
        EXPECT_EQ(int32_t(expected.size), program.m_ConstantBuffers[0].m_Size);
        ASSERT_EQ(1u, program.m_ConstantBufferBindings.size());
        EXPECT_EQ(0, program.m_ConstantBufferBindings[0].m_Index);
        // The record keeps matrices and vectors in separate lists, so they are joined with the
        // matrices first. This matches the expected order only while the matrices are declared
        // ahead of the other uniforms in the source; a vector declared before a matrix would make
        // the comparison fail though the offsets were right.
        std::vector<std::pair<std::string, uint32_t>> recorded;
        for (const auto& matrix : program.m_ConstantBuffers[0].m_MatrixParams)
            recorded.emplace_back(matrix.m_Name.c_str(), uint32_t(matrix.m_Index));
        for (const auto& vector : program.m_ConstantBuffers[0].m_VectorParams)
            recorded.emplace_back(vector.m_Name.c_str(), uint32_t(vector.m_Index));
        EXPECT_EQ(expected.members, recorded);
        for (size_t i = 0; i < expected.members.size(); ++i)
        {
            EXPECT_EQ(expected.members[i].first, header.buffers[0].members[i].name.c_str());
            EXPECT_EQ(expected.members[i].second, header.buffers[0].members[i].offset);
        }

        // Textures and samplers in declaration order, in both.
        ASSERT_EQ(expected.textures.size(), header.textures.size());
        ASSERT_EQ(expected.textures.size(), program.m_TextureParams.size());
        for (size_t i = 0; i < expected.textures.size(); ++i)
        {
            EXPECT_EQ(expected.textures[i], header.textures[i].name.c_str());
            // Texture and sampler share one number, counted from 0 in each stage: _MainTex has 0
            // for both and _Mask has 1 for both.
            EXPECT_EQ(i, header.textures[i].textureIndex);
            EXPECT_EQ(i, header.textures[i].samplerIndex);
            EXPECT_EQ(int32_t(i), program.m_TextureParams[i].m_Index);
            EXPECT_EQ(int32_t(i), program.m_TextureParams[i].m_SamplerIndex);
        }

        ASSERT_EQ(expected.inputs.size(), header.inputs.size());
        for (size_t i = 0; i < expected.inputs.size(); ++i)
        {
            EXPECT_EQ(expected.inputs[i].first, header.inputs[i].name.c_str());
            EXPECT_EQ(expected.inputs[i].second, header.inputs[i].location);
        }
    }
    // The channels describe vertex inputs, so the vertex program keeps both, position and texture
    // coordinate, and the fragment program must have none although the variant it came from had
    // them.
    EXPECT_EQ(2u, vertex.m_Channels.m_Channels.size());
    EXPECT_TRUE(fragment.m_Channels.m_Channels.empty());
    EXPECT_EQ(std::string::npos, MetalWriterBlob(vertex).source.find("uniform mediump vec4 _Color"))
        << "plain uniforms are declared in the block only";
}

// Both stages read _Scale, so each gets its own block of plain uniforms, while only the fragment
// stage reads the members of Lights. The names in the headers differ by a suffix for the stage:
// the vertex text has CorvaGlobals_mtlv and the fragment text CorvaGlobals_mtlf and Lights_mtlf.
TEST(MetalProgramWriter, AUniformBlockGoesToTheStagesThatReadItUnderANameOfEachStage)
{
    // UNUSED_KEYWORD is not defined in this text, so the block inside its section is inactive. The
    // members of Lights are read by their bare names, as the block has no instance name.
    const std::string source = "#version 300 es\n"
                               "uniform highp float _Scale;\n"
                               "layout(std140) uniform Lights\n"
                               "{\n"
                               "    highp vec4 _LightColor;\n"
                               "    highp float _LightRange;\n"
                               "};\n"
                               "#ifdef UNUSED_KEYWORD\n"
                               "layout(std140) uniform Unused\n"
                               "{\n"
                               "    highp vec4 _Never;\n"
                               "};\n"
                               "#endif\n"
                               "#ifdef VERTEX\n"
                               "in highp vec4 in_POSITION0;\n"
                               "void main() { gl_Position = in_POSITION0 * _Scale; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "layout(location = 0) out mediump vec4 out_Color;\n"
                               "void main() { out_Color = _LightColor * _LightRange * _Scale; }\n"
                               "#endif\n";
    SerializedSubProgram vertex;
    SerializedSubProgram fragment;
    std::string error;
    ASSERT_TRUE(MakeMetalPrograms(MetalWriterVariant(source), vertex, fragment, error)) << error;
    struct Expected
    {
        const SerializedSubProgram* program;
        std::vector<std::pair<std::string, uint32_t>> buffers;
        const char* suffix;
    };
    // A lone float takes 4 bytes and its block rounds up to 16. Lights has a vec4 at 0 and a float
    // at 16, ending at 20, which rounds up to 32. The order of the list is also the expected order
    // of the buffer indices, with the plain uniforms at 0.
    const Expected cases[] = {{&vertex, {{"CorvaGlobals", 16}}, "_mtlv"},
                              {&fragment, {{"CorvaGlobals", 16}, {"Lights", 32}}, "_mtlf"}};
    for (const Expected& expected : cases)
    {
        SCOPED_TRACE(expected.suffix);
        const MetalWriterBlobParts blob = MetalWriterBlob(*expected.program);
        metal::MetalShaderHeader header;
        core::string headerError;
        ASSERT_TRUE(metal::ParseMetalShaderHeader(blob.source.data(), blob.source.size(), header, headerError))
            << headerError.c_str();
        ASSERT_EQ(expected.buffers.size(), header.buffers.size());
        ASSERT_EQ(expected.buffers.size(), expected.program->m_ConstantBuffers.size());
        for (size_t i = 0; i < expected.buffers.size(); ++i)
        {
            EXPECT_EQ(expected.buffers[i].first + expected.suffix, header.buffers[i].name.c_str());
            EXPECT_EQ(i, header.buffers[i].index);
            EXPECT_EQ(expected.buffers[i].second, header.buffers[i].size);
            EXPECT_EQ(int32_t(i), expected.program->m_ConstantBufferBindings[i].m_Index);
        }
        EXPECT_EQ(std::string::npos, blob.source.find("_Never"))
            << "a block of an inactive section is not declared";
    }
}

// Each body breaks one rule of the accepted GLSL, and the call must return false with a message
// that contains the given words. Only a part of each message is compared, so the rest of its
// wording can change freely.
TEST(MetalProgramWriter, TextsTheDialectCannotCarryAreRefusedWithTheReason)
{
    struct Case
    {
        const char* body;
        const char* error;
    };
    // The vec2 array is refused for its layout: std140 places array elements 16 bytes apart, so
    // four of them take 64 bytes, where tightly packed ones would take 32.
    const Case cases[] = {
        {"uniform bool _Flag;\nvoid main() { if (_Flag) {} }\n", "of type bool"},
        {"uniform highp vec2 _Offsets[4];\nvoid main() { gl_Position = vec4(_Offsets[1], 0, 1); }\n",
         "does not keep its layout"},
        {"#if FOO > 1\n#endif\nvoid main() {}\n", "is not a test of defined names"},
        {"#ifdef VERTEX\nvoid main() {}\n", "an #if is not closed"},
        {"#endif\nvoid main() {}\n", "#endif without #if"},
        {"layout(std140) uniform Lights\n{\n    highp vec4 _Light;\n", "a uniform block is not closed"},
        {"layout(shared) uniform Lights\n{\n    highp vec4 _Light;\n};\n", "only std140 uniform blocks"},
        {"uniform highp vec4 _A; uniform highp vec4 _B;\nvoid main() {}\n", "one declaration a line"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        SerializedSubProgram vertex;
        SerializedSubProgram fragment;
        std::string error;
        // The version line is put in front of every body, so a refusal comes from the body and not
        // from the version. The outputs and the error are new for each case, which keeps an
        // earlier message from satisfying a later check.
        EXPECT_FALSE(MakeMetalPrograms(MetalWriterVariant(std::string("#version 300 es\n") + c.body), vertex,
                                       fragment, error));
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
    SerializedSubProgram vertex;
    SerializedSubProgram fragment;
    std::string error;
    // Tested apart from the table because the loop above supplies a valid version line to each of
    // its cases.
    EXPECT_FALSE(MakeMetalPrograms(MetalWriterVariant("#version 100\nvoid main() {}\n"), vertex, fragment, error));
    EXPECT_NE(std::string::npos, error.find("not GLSL ES 3.00")) << error;
}

// Every shader of the content and of the tests' data: each variant's Metal
// programs compile and link through the layer on Mesa.
class MetalProgramWriterShadersTest : public MetalTest
{
};

TEST_F(MetalProgramWriterShadersTest, EveryAuthoredShaderHasMetalProgramsThatCompileAndLink)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no Metal layer device";
    const std::string data = TestDataFolder();
    // The paths start from the tests' data folder, and the content's shaders are reached by going
    // two levels up from it.
    const std::string folders[] = {data + "/../../Content/Shaders/Builtin", data + "/../../Content/Shaders/Game",
                                   data + "/../../Content/Shaders/Test",    data + "/customrendertexture",
                                   data + "/imageeffects",                  data + "/renderloops",
                                   data + "/skybox"};
    size_t linked = 0;
    // The iterator does not descend into subfolders, so a shader in a nested folder needs its own
    // entry above. A folder that does not exist makes the iterator throw, which fails the test.
    for (const std::string& folder : folders)
        for (const auto& item : std::filesystem::directory_iterator(folder))
        {
            if (item.path().extension() != ".shader")
                continue;
            const std::string file = item.path().filename().string();
            SCOPED_TRACE(folder + "/" + file);
            SerializedShader parsed;
            std::string error;
            ASSERT_TRUE(ReadShaderDescription(folder, file, parsed, error)) << error;
            // Only the vertex program's list of variants is walked, since one variant's text holds
            // both stages and MakeMetalPrograms makes the two programs from it.
            for (const SerializedSubShader& subShader : parsed.m_SubShaders)
                for (const SerializedPass& pass : subShader.m_Passes)
                    for (const SerializedSubProgram& variant : pass.m_Programs[kProgramVertex].m_SubPrograms)
                    {
                        SerializedSubProgram vertex;
                        SerializedSubProgram fragment;
                        ASSERT_TRUE(MakeMetalPrograms(variant, vertex, fragment, error)) << error;
                        metal::StrongRef<metal::MTLRenderPipelineDescriptor> descriptor =
                            metal::New<metal::MTLRenderPipelineDescriptor>(
                                metal::MTLRenderPipelineDescriptor::StaticClass());
                        // The loop runs over addresses, so that comparing with &vertex below tells
                        // which stage the function belongs to.
                        for (const SerializedSubProgram* program : {&vertex, &fragment})
                        {
                            const MetalWriterBlobParts blob = MetalWriterBlob(*program);
                            metal::StrongRef<metal::NSError> compileError;
                            metal::StrongRef<metal::MTLLibrary> library = m_Device->newLibraryWithSource(
                                metal::NSString::allocInitWithUTF8String(blob.source.c_str()), nullptr,
                                &compileError);
                            // A failed compile ends the whole test, as the function and the
                            // pipeline need the library. The error may be null, so it is tested
                            // before its text is read, and the generated source is printed with
                            // it.
                            ASSERT_NE(nullptr, library)
                                << (compileError ? compileError->localizedFailureReason()->UTF8String() : "")
                                << "\n"
                                << blob.source;
                            metal::StrongRef<metal::MTLFunction> function = library->newFunctionWithName(
                                metal::NSString::stringWithUTF8String(blob.entry.c_str()));
                            ASSERT_NE(nullptr, function);
                            if (program == &vertex)
                                descriptor->setVertexFunction(function);
                            else
                                descriptor->setFragmentFunction(function);
                        }
                        // The pipeline is given a format for color attachment 0, the one that a
                        // fragment output at location 0 writes to.
                        descriptor->colorAttachments()->objectAtIndexedSubscript(0)->setPixelFormat(
                            metal::MTLPixelFormatRGBA8Unorm);
                        metal::StrongRef<metal::NSError> linkError;
                        // Linking is expected and not asserted, so one pair that fails is reported
                        // and the remaining variants are still tried.
                        EXPECT_NE(nullptr, m_Device->newRenderPipelineStateWithDescriptor(descriptor, &linkError))
                            << (linkError ? linkError->localizedFailureReason()->UTF8String() : "");
                        ++linked;
                    }
        }
    // The count rises once for each variant that reaches the link step. Without this check,
    // folders that hold no shader files would let the test pass having tried nothing.
    EXPECT_NE(0u, linked) << "the folders were found";
}
} // namespace
