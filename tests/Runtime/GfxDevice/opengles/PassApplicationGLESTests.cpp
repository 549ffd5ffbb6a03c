// A shader pass read from a description, built into the runtime form and
// applied on the OpenGL ES device before a draw: its blend and depth states
// reach the framebuffer.

#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <filesystem>
#include <fstream>

namespace glestest
{
namespace
{
class PassApplicationGLESTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Folder = ::testing::TempDir() + "pass-application-gles";
        std::filesystem::create_directories(m_Folder);
        std::ofstream(m_Folder + "/VertexColor.glsl", std::ios::binary) << ReadContentShader("VertexColor.glsl");
    }
    void TearDown() override
    {
        if (m_Pass != nullptr)
            m_Pass->Release();
        std::filesystem::remove_all(m_Folder);
        MesaDeviceTest::TearDown();
    }

    // The pass of a one-pass description with the given state statements.
    Tintwork::Pass* BuildPass(const std::string& statements)
    {
        std::ofstream(m_Folder + "/Test.shader", std::ios::binary) << "shader Test/Pass\nsubshader\n  pass\n"
                                                                   << statements << "    program VertexColor.glsl\n";
        SerializedShader parsed;
        std::string error;
        EXPECT_TRUE(ReadShaderDescription(m_Folder, "Test.shader", parsed, error)) << error;
        if (parsed.m_SubShaders.empty() || parsed.m_SubShaders[0].m_Passes.empty())
            return nullptr;
        m_Pass = Tintwork::CreateNormalPass(parsed.m_SubShaders[0].m_Passes[0], nullptr);
        return m_Pass;
    }

    // A quad over the middle of the surface at the depth, in one colour.
    void DrawQuad(float z, uint8_t r, uint8_t g, uint8_t b)
    {
        Draw({{-0.5f, -0.5f, z, r, g, b, 255},
              {-0.5f, 0.5f, z, r, g, b, 255},
              {0.5f, 0.5f, z, r, g, b, 255},
              {0.5f, -0.5f, z, r, g, b, 255}},
             {0, 1, 2, 0, 2, 3});
    }

    std::string m_Folder;
    Tintwork::Pass* m_Pass = nullptr;
    ShaderPropertySheet m_Material{kMemShader};
    ShaderPropertySheet m_Global{kMemShader};
};

TEST_F(PassApplicationGLESTest, AnAdditivePassWithoutDepthTestSumsWhatItDrawsOverTheTarget)
{
    struct Case
    {
        const char* depth;
        // The farther quad's colour added, or dropped by the depth test.
        bool farQuadAdds;
    };
    const Case cases[] = {{"    ztest always\n", true}, {"    ztest lequal\n", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Tintwork::Pass* pass = BuildPass(std::string("    cull off\n    zwrite off\n    blend one one\n") + c.depth);
        ASSERT_NE(nullptr, pass);

        // A near quad written into colour and depth by the plain program.
        StartFrame(ColorRGBAf(20 / 255.0f, 30 / 255.0f, 40 / 255.0f, 1));
        UseProgram(MakeProgram(ReadContentShader("VertexColor.glsl")));
        m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterStateDesc()));
        m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendStateDesc()));
        GfxDepthStateDesc write;
        write.depthWrite = 1;
        write.depthFunc = kFuncLess;
        m_Device->SetDepthState(m_Device->CreateDepthState(write));
        DrawQuad(-0.5f, 100, 50, 0);

        // Then the pass, and a farther quad drawn with it.
        ShaderPassContext context;
        context.properties = &m_Global;
        EXPECT_NE(-1, pass->ApplyPass(0, &m_Material, context, nullptr, nullptr));
        DrawQuad(0.5f, 60, 100, 30);

        const Image frame = ReadFrame();
        const Pixel inside = c.farQuadAdds ? Pixel{160, 150, 30, 255} : Pixel{100, 50, 0, 255};
        // Outside the quads only the clear colour.
        EXPECT_EQ((Pixel{20, 30, 40, 255}), At(frame, 4, 4));
        const Pixel centre = At(frame, 32, 32);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(inside[i], centre[i], 1) << "channel " << i;

        m_Pass->Release();
        m_Pass = nullptr;
    }
}
} // namespace
} // namespace glestest
