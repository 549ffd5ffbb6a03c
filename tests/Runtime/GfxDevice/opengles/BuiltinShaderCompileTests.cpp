#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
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

// Every pass program of every built-in shader, as the data builder reads it
// from its description, compiles and links on Mesa and reads the vertex
// channels and textures the description gave it.
TEST_F(MesaBuiltinShaderTest, EveryBuiltinProgramCompilesWithItsChannelsAndTextures)
{
    const std::string folder = std::string(TestDataFolder()) + "/../../Content/Shaders/Builtin";
    int programs = 0;
    for (size_t i = 0; i < kBuiltinShaderFileCount; ++i)
    {
        const char* file = kBuiltinShaderFiles[i].description;
        SerializedShader parsed;
        std::string error;
        ASSERT_TRUE(ReadShaderDescription(folder, file, parsed, error)) << error;
        for (const SerializedSubShader& subShader : parsed.m_SubShaders)
            for (const SerializedPass& pass : subShader.m_Passes)
            {
                const SerializedSubProgram& vertex = pass.m_Programs[kProgramVertex].m_SubPrograms[0];
                GpuProgramParameters parameters;
                dynamic_array<int32_t> names(kMemShader);
                GlslProgramCreationGLES creation;
                creation.shaderName = file;
                creation.parameters = &parameters;
                creation.propertyNames = &names;
                GlslGpuProgramGLES program(kBuiltinProgramType, reinterpret_cast<const char*>(vertex.m_Code.data()),
                                           vertex.m_Code.size(), creation);
                ASSERT_TRUE(program.IsSupported()) << file;
                EXPECT_EQ(uint32_t(vertex.m_Channels.m_SourceMap), creation.channelMask) << file;
                EXPECT_EQ(vertex.m_TextureParams.size(), parameters.m_Textures.size()) << file;
                ++programs;
            }
    }
    EXPECT_EQ(33, programs) << "one program a pass: the clear shader's eight, the depth-and-normals shader's two, "
                               "the screen-space shadow collector's four, the deferred shading shader's two, the "
                               "motion-vector shader's three and one of each other shader";
}
} // namespace
} // namespace glestest
