/*
 * Compiles and links the built-in shader programs on Mesa from the same descriptions the data
 * builder reads. Each description is parsed into sub-shaders, passes and program variants, and the
 * code of each variant goes to a GlslGpuProgramGLES, whose reported channels and textures are then
 * held against the description.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/GfxDevice/opengles/ProgramTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <memory>
#include <string>

namespace glestest
{
namespace
{
class MesaBuiltinShaderTest : public MesaProgramTest
{
};

// Every program variant of every pass of every built-in shader, as the data
// builder reads it from its description, compiles and links on Mesa and
// reads the textures the description gave it and no vertex channel it did
// not (a keyword variant may leave an input of the text unused).
TEST_F(MesaBuiltinShaderTest, EveryBuiltinProgramCompilesWithItsChannelsAndTextures)
{
    const std::string folder = std::string(TestDataFolder()) + "/../../Content/Shaders/Builtin";
    int programs = 0;
    for (size_t i = 0; i < kBuiltinShaderFileCount; ++i)
    {
        const char* file = kBuiltinShaderFiles[i].description;
        SerializedShader parsed;
        std::string error;
        // A description that can't be parsed ends the test, since its programs would be missing
        // from the final count anyway.
        ASSERT_TRUE(ReadShaderDescription(folder, file, parsed, error)) << error;
        for (const SerializedSubShader& subShader : parsed.m_SubShaders)
            for (const SerializedPass& pass : subShader.m_Passes)
                for (const SerializedSubProgram& vertex : pass.m_Programs[kProgramVertex].m_SubPrograms)
                {
                    const std::string code(vertex.m_Code.begin(), vertex.m_Code.end());
                    // Names the file and the code up to its first line starting with two slashes;
                    // without such a line, the whole text is shown.
                    SCOPED_TRACE(std::string(file) + "\n" + code.substr(0, code.find("\n//")));
                    GpuProgramParameters parameters;
                    dynamic_array<int32_t> names(kMemShader);
                    // The constructor writes its findings through this struct and the two
                    // pointers, so all three are made anew for each variant and nothing carries
                    // over.
                    GlslProgramCreationGLES creation;
                    creation.shaderName = file;
                    creation.parameters = &parameters;
                    creation.propertyNames = &names;
                    GlslGpuProgramGLES program(kBuiltinProgramType, code.data(), code.size(), creation);
                    ASSERT_TRUE(program.IsSupported());
                    const uint32_t described = uint32_t(vertex.m_Channels.m_SourceMap);
                    if (vertex.m_KeywordSet == ShaderKeywordSet())
                        EXPECT_EQ(described, creation.channelMask);
                    else
                        EXPECT_EQ(0u, creation.channelMask & ~described);
                    EXPECT_EQ(vertex.m_TextureParams.size(), parameters.m_Textures.size());
                    ++programs;
                }
    }
    // The named shaders make 23 programs and the default one 57, which leaves 17 shaders with one
    // each. Adding a pass, variant or shader changes this number.
    EXPECT_EQ(97, programs) << "one program a pass: the clear shader's eight, the depth-and-normals shader's two, "
                               "the screen-space shadow collector's four, the deferred shading shader's two, the "
                               "motion-vector shader's three, the deferred reflections and legacy lighting shaders' "
                               "two each, one of each other shader but the default one, whose keyword variants are "
                               "32, 20, 2, 2 and 1";
}
} // namespace
} // namespace glestest
