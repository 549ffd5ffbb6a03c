#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipelineDescriptor.h"
#include "Platform/Metal/MetalStageBindings.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
using namespace metal;

// The sample sits on the accepted limits: buffer index 30 and size 65536, texture index 31 with
// sampler 15, and input location 15. It also has a CRLF line end and a tab between two members,
// which must not end up in names or values. Several refusals in the next test lie one step past
// these limits.
TEST(MetalShaderHeader, ItemsAreReadUpToTheFirstOtherLine)
{
    const std::string text = "#pragma metal entry vertMain vertex\n"
                             "#pragma metal entry main fragment\r\n"
                             "#pragma metal buffer Globals 0 96 _Color=0 _Scale=16\t_M=32\n"
                             "#pragma metal buffer Lights 30 65536\n"
                             "#pragma metal texture _MainTex 31 15\n"
                             "#pragma metal input in_POSITION0 0\n"
                             "#pragma metal input in_COLOR0 15\n"
                             "uniform vec4 x;\n"
                             "#pragma metal input late 1\n";
    MetalShaderHeader header;
    core::string error;
    ASSERT_TRUE(ParseMetalShaderHeader(text.data(), text.size(), header, error)) << error.c_str();
    ASSERT_EQ(2u, header.entries.size());
    EXPECT_STREQ("vertMain", header.entries[0].name.c_str());
    EXPECT_EQ(MTLFunctionTypeVertex, header.entries[0].type);
    EXPECT_STREQ("main", header.entries[1].name.c_str());
    EXPECT_EQ(MTLFunctionTypeFragment, header.entries[1].type);
    ASSERT_EQ(2u, header.buffers.size());
    EXPECT_STREQ("Globals", header.buffers[0].name.c_str());
    EXPECT_EQ(0u, header.buffers[0].index);
    EXPECT_EQ(96u, header.buffers[0].size);
    ASSERT_EQ(3u, header.buffers[0].members.size());
    EXPECT_STREQ("_Scale", header.buffers[0].members[1].name.c_str());
    EXPECT_EQ(16u, header.buffers[0].members[1].offset);
    EXPECT_EQ(32u, header.buffers[0].members[2].offset);
    EXPECT_EQ(30u, header.buffers[1].index);
    EXPECT_EQ(65536u, header.buffers[1].size);
    ASSERT_EQ(1u, header.textures.size());
    EXPECT_EQ(31u, header.textures[0].textureIndex);
    EXPECT_EQ(15u, header.textures[0].samplerIndex);
    // Two inputs and not three: the item named late stands after the uniform line, where the
    // header has already ended.
    ASSERT_EQ(2u, header.inputs.size());
    EXPECT_EQ(15u, header.inputs[1].location);
    // Seven header lines come first, so the body starts at the u of uniform and bodyLine, counted
    // from 1, is 8.
    EXPECT_EQ(text.find("uniform"), header.bodyOffset);
    EXPECT_EQ(8u, header.bodyLine);
}

TEST(MetalShaderHeader, MalformedOrOutOfRangeItemsAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // The first three texts hold no entry, and a valid buffer item by itself does not make up for
    // that. A size of 99999999999 does not fit in 32 bits and must be refused, not wrapped into
    // range. A member offset of 16 in a 16-byte buffer is refused because offsets have to stay
    // below the size.
    const Case cases[] = {
        {"", "no entry point"},
        {"void main() {}\n", "no entry point"},
        {"#pragma metal buffer B 0 16\n", "no entry point"},
        {"#pragma metal entry main geometry\n", "line 1: an entry needs"},
        {"#pragma metal entry 9main vertex\n", "line 1: an entry needs"},
        {"#pragma metal entry main vertex\n#pragma metal entry main fragment\n", "line 2: an entry name is repeated"},
        {"#pragma metal entry main vertex extra\n", "unexpected text"},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 31 16\n", "line 2: a buffer needs"},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 0 65537\n", "a buffer needs"},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 0 99999999999\n", "a buffer needs"},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 0 -4\n", "a buffer needs"},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 0 16 a=16\n", "a buffer member needs"},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 0 16 a\n", "a buffer member needs"},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 0 16 =4\n", "a buffer member needs"},
        {"#pragma metal entry main vertex\n#pragma metal texture T 32 0\n", "a texture needs"},
        {"#pragma metal entry main vertex\n#pragma metal texture T 0 16\n", "a texture needs"},
        {"#pragma metal entry main vertex\n#pragma metal input in_A 16\n", "an input needs"},
        {"#pragma metal entry main vertex\n#pragma metal sampler S 0\n", "unknown item"},
        {"#pragma metal entry aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa vertex\n",
         "an entry needs"},
    };
    for (const Case& c : cases)
    {
        MetalShaderHeader header;
        core::string error;
        EXPECT_FALSE(ParseMetalShaderHeader(c.text, std::strlen(c.text), header, error)) << c.text;
        EXPECT_NE(std::string::npos, std::string(error.c_str()).find(c.error)) << c.text << " -> " << error.c_str();
    }
    // The length is the text's end: nothing past it is read.
    const char truncated[] = "#pragma metal entry main vertex\n#pragma metal entry other fragment\n";
    MetalShaderHeader header;
    core::string error;
    // 32 is the length of the first line with its newline, so the second entry lies in memory but
    // outside the given text. A parser that ran on to the terminating zero would count 2 entries.
    ASSERT_TRUE(ParseMetalShaderHeader(truncated, 32, header, error)) << error.c_str();
    EXPECT_EQ(1u, header.entries.size());
}

class MetalLibraryTest : public MetalTest
{
protected:
    // Builds a library from a C string with fast math off. The error pointer is passed straight on
    // and may be null when a test does not want the reason.
    StrongRef<MTLLibrary> Compile(const char* text, StrongRef<NSError>* error)
    {
        StrongRef<NSString> source = NSString::allocInitWithUTF8String(text);
        StrongRef<MTLCompileOptions> options = New<MTLCompileOptions>(MTLCompileOptions::StaticClass());
        options->setFastMathEnabled(false);
        return m_Device->newLibraryWithSource(source, options, error);
    }
    // Gives an empty string for a missing error or reason, so the result can be searched or
    // streamed without a check; a std::string made from a null pointer would be undefined.
    static std::string Reason(const NSError* error)
    {
        return error != nullptr && error->localizedFailureReason() != nullptr
                   ? error->localizedFailureReason()->UTF8String()
                   : "";
    }
};

// One text serves both stages: each body sits behind VERTEX or FRAGMENT and is there only when
// that macro is defined for the stage being compiled. The functions are not called main, where
// GLSL starts; the entry lines tie their names to a stage.
constexpr const char kTwoStages[] = "#pragma metal entry vertMain vertex\n"
                                    "#pragma metal entry fragMain fragment\n"
                                    "#ifdef VERTEX\n"
                                    "in highp vec4 in_POSITION0;\n"
                                    "void vertMain() { gl_Position = in_POSITION0; }\n"
                                    "#endif\n"
                                    "#ifdef FRAGMENT\n"
                                    "layout(location = 0) out mediump vec4 out_Color;\n"
                                    "void fragMain() { out_Color = vec4(1.0); }\n"
                                    "#endif\n";

TEST_F(MetalLibraryTest, EachEntryPointIsAShaderOfItsStage)
{
    StrongRef<NSError> error;
    StrongRef<MTLLibrary> library = Compile(kTwoStages, &error);
    ASSERT_NE(nullptr, library) << Reason(error);
    EXPECT_EQ(nullptr, error);
    EXPECT_FALSE(library->FastMath());
    struct Case
    {
        const char* name;
        MTLFunctionType type;
        GLint kind;
    };
    const Case cases[] = {{"vertMain", MTLFunctionTypeVertex, GL_VERTEX_SHADER},
                          {"fragMain", MTLFunctionTypeFragment, GL_FRAGMENT_SHADER}};
    for (const Case& c : cases)
    {
        StrongRef<MTLFunction> function = library->newFunctionWithName(NSString::stringWithUTF8String(c.name));
        ASSERT_NE(nullptr, function) << c.name;
        EXPECT_STREQ(c.name, function->name()->UTF8String());
        EXPECT_EQ(c.type, function->functionType());
        // Both outputs start at 0, which is neither a shader type nor GL_TRUE, so a query that
        // fails cannot pass for a match.
        GLint kind = 0;
        GLint compiled = 0;
        glGetShaderiv(function->Shader(), GL_SHADER_TYPE, &kind);
        glGetShaderiv(function->Shader(), GL_COMPILE_STATUS, &compiled);
        EXPECT_EQ(c.kind, kind) << c.name;
        EXPECT_EQ(GL_TRUE, compiled) << c.name;
        EXPECT_EQ(library.get(), function->Library());
    }
    // Lookup goes by the header's entry names; main is not one of them, and a null name finds
    // nothing.
    EXPECT_EQ(nullptr, library->newFunctionWithName(NSString::stringWithUTF8String("main")));
    EXPECT_EQ(nullptr, library->newFunctionWithName(nullptr));
}

// Code 3 comes without a library and code 4 with one whose compile left something in the log. A
// caller must look at the returned library, not at the error, to know whether it worked.
TEST_F(MetalLibraryTest, FailuresGiveNoLibraryAndTheirReasonWarningsALibrary)
{
    struct Case
    {
        const char* text;
        bool compiles;
        NSInteger code;
        const char* reason;
    };
    // A compile failure carries the entry's name in its reason, a header failure the header line.
    // The last text reads x before it is set, which draws a warning but still compiles.
    const Case cases[] = {
        {"#pragma metal entry main fragment\nvoid main() { undeclared = 1.0; }\n", false, 3, "main: "},
        {"#pragma metal entry main vertex\n#pragma metal buffer B 40 16\nvoid main() {}\n", false, 3,
         "shader header line 2"},
        {"#pragma metal entry main kernel\nvoid main() { undeclared = 1u; }\n", false, 3, "main: "},
        {"void main() {}\n", false, 3, "no entry point"},
        {"#pragma metal entry main fragment\n"
         "layout(location = 0) out mediump vec4 out_Color;\n"
         "void main() { mediump float x; out_Color = vec4(x); }\n",
         true, 4, "main: "},
    };
    // Mesa's shader cache gives no log for a text it compiled before: each
    // text gets a comment no earlier run had.
    const std::string fresh = "// " + std::to_string(std::random_device()()) + "-" +
                              std::to_string(std::random_device()()) + "\n";
    for (const Case& c : cases)
    {
        StrongRef<NSError> error;
        // The comment goes after the text, so it makes the text new without moving the line
        // numbers that the reasons mention.
        StrongRef<MTLLibrary> library = Compile((c.text + fresh).c_str(), &error);
        EXPECT_EQ(c.compiles, library != nullptr) << c.text;
        ASSERT_NE(nullptr, error) << c.text;
        EXPECT_EQ(c.code, error->code()) << c.text;
        EXPECT_NE(nullptr, error->localizedDescription()) << c.text;
        EXPECT_NE(std::string::npos, Reason(error).find(c.reason)) << c.text << " -> " << Reason(error);
    }
    // The GL log names the body's own lines, after the header's.
    StrongRef<NSError> error;
    Compile(("#pragma metal entry main fragment\n\nvoid main() { undeclared = 1.0; }\n" + fresh).c_str(), &error);
    EXPECT_NE(std::string::npos, Reason(error).find(":3(")) << Reason(error);
}
} // namespace

namespace
{
using namespace metal;

TEST_F(MetalLibraryTest, APipelineLinksBothStagesAndBindsTheirBlocksAndSamplersByTheFixedRule)
{
    StrongRef<MTLLibrary> library =
        Compile("#pragma metal entry vert vertex\n"
                "#pragma metal entry frag fragment\n"
                "#pragma metal buffer VertexGlobals 2 64\n"
                "#pragma metal buffer FragmentGlobals 1 16\n"
                "#pragma metal texture _MainTex 3 0\n"
                "#pragma metal input in_POSITION0 5\n"
                "#ifdef VERTEX\n"
                "layout(std140) uniform VertexGlobals { highp mat4 m; };\n"
                "in highp vec4 in_POSITION0;\n"
                "void vert() { gl_Position = m * in_POSITION0; }\n"
                "#endif\n"
                "#ifdef FRAGMENT\n"
                "layout(std140) uniform FragmentGlobals { mediump vec4 tint; };\n"
                "uniform mediump sampler2D _MainTex;\n"
                "layout(location = 0) out mediump vec4 out_Color;\n"
                "void frag() { out_Color = texture(_MainTex, vec2(0.5)) * tint; }\n"
                "#endif\n",
                nullptr);
    ASSERT_NE(nullptr, library);
    StrongRef<MTLRenderPipelineDescriptor> descriptor =
        New<MTLRenderPipelineDescriptor>(MTLRenderPipelineDescriptor::StaticClass());
    StrongRef<NSError> error;
    EXPECT_EQ(nullptr, m_Device->newRenderPipelineStateWithDescriptor(descriptor, &error));
    ASSERT_NE(nullptr, error);
    EXPECT_NE(std::string::npos, Reason(error).find("vertex and a fragment function"));

    StrongRef<MTLFunction> vertex = library->newFunctionWithName(NSString::stringWithUTF8String("vert"));
    StrongRef<MTLFunction> fragment = library->newFunctionWithName(NSString::stringWithUTF8String("frag"));
    descriptor->setVertexFunction(vertex);
    descriptor->setFragmentFunction(fragment);
    descriptor->colorAttachments()->objectAtIndexedSubscript(0)->setPixelFormat(MTLPixelFormatRGBA8Unorm);
    // The error still holds the refusal from above when this call is made, and must be null once
    // the state exists.
    StrongRef<MTLRenderPipelineState> state = m_Device->newRenderPipelineStateWithDescriptor(descriptor, &error);
    ASSERT_NE(nullptr, state) << Reason(error);
    EXPECT_EQ(nullptr, error);
    // A later change to the descriptor does not reach the state.
    descriptor->colorAttachments()->objectAtIndexedSubscript(0)->setPixelFormat(MTLPixelFormatBGRA8Unorm);
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, state->Descriptor().colorAttachments()->Existing(0)->pixelFormat());

    const GLuint program = state->Program();
    struct Block
    {
        const char* name;
        GLint binding;
    };
    // GL has one range of binding points for the whole program, so the stage is part of the rule:
    // vertex buffers take their own index and fragment buffers start at 31, which keeps the two
    // blocks apart.
    for (const Block& b : {Block{"VertexGlobals", GLint(BufferBindingOf(kMetalStageVertex, 2))},
                           Block{"FragmentGlobals", GLint(BufferBindingOf(kMetalStageFragment, 1))}})
    {
        // -1 is no binding point. If the program had no block of that name, the query would raise
        // a GL error and leave this value.
        GLint binding = -1;
        glGetActiveUniformBlockiv(program, glGetUniformBlockIndex(program, b.name), GL_UNIFORM_BLOCK_BINDING,
                                  &binding);
        EXPECT_EQ(b.binding, binding) << b.name;
    }
    GLint unit = -1;
    // Sampler uniforms start at unit 0 after a link, so a match here shows that the unit was set
    // on the program.
    glGetUniformiv(program, glGetUniformLocation(program, "_MainTex"), &unit);
    EXPECT_EQ(GLint(TextureUnitOf(kMetalStageFragment, 3)), unit);
    EXPECT_EQ(5, glGetAttribLocation(program, "in_POSITION0"));
}
} // namespace
