// Image-effect blits drawn headless on the OpenGL ES device on Mesa through
// the copy shader as the data builder writes it, read back from the GPU.

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
constexpr int kImageSize = 64;

class MesaImageEffectBlitTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        GetShaderGlobalMaximumLOD() = INT_MAX;
        InitializeShaderRuntime();
        Material::InitializeClass();
        StaticVertexFormat::InitializeAll();
        LoadShaders({"Hidden/BlitCopy"});
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
            // The engine keeps its copy material for the run; this device's run ends here.
            if (Material* copy = GetBlitCopyMaterial(false))
                DestroySingleObject(copy);
            SetGameManager(kManagerScriptMapper, nullptr);
            DestroyRenderTextureManager();
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                DestroySingleObject(*it);
            m_Made.clear();
            RenderTexture::CleanupSurfaceOwnerMap();
            Material::CleanupClass();
            CleanupShaderRuntime();
        }
        MesaDeviceTest::TearDown();
    }

    template <class T> T& Make()
    {
        T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Made.push_back(object);
        return *object;
    }

    // The named shaders as the data builder writes them, in the script mapper.
    void LoadShaders(std::initializer_list<const char*> names)
    {
        std::vector<WrittenShader> shaders;
        std::string error;
        ASSERT_TRUE(
            WriteBuiltinShaders(std::string(TestDataFolder()) + "/../../Content/Shaders/Builtin", shaders, error))
            << error;
        ScriptMapper& mapper = Make<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, &mapper);
        for (const WrittenShader& written : shaders)
            for (const char* name : names)
                if (written.name == name)
                {
                    Shader& shader = Make<Shader>();
                    ReadWrittenShader(written, shader);
                    mapper.AddShader(shader, core::string(written.name.c_str()));
                }
    }

    // A texel per pixel: red across, green up, blue in a checker.
    static uint8_t Expected(int x, int y, int c)
    {
        switch (c)
        {
        case 0:
            return uint8_t(x * 4);
        case 1:
            return uint8_t(y * 4);
        case 2:
            return ((x / 8 + y / 8) & 1) != 0 ? 255 : 16;
        default:
            return 255;
        }
    }

    Texture2D& MakeTestImage()
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(kImageSize, kImageSize, kTexFormatRGBA32, 0, 1, -1, 0));
        uint8_t* pixels = texture.GetTextureData()->GetDataPtr();
        for (int y = 0; y < kImageSize; ++y)
            for (int x = 0; x < kImageSize; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels[(y * kImageSize + x) * 4 + c] = Expected(x, y, c);
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        texture.UpdateImageDataDontTouchMipmap();
        return texture;
    }

    RenderTexture& MakeTarget()
    {
        RenderTexture& rt = Make<RenderTexture>();
        rt.SetName("blit target");
        rt.SetWidth(kImageSize);
        rt.SetHeight(kImageSize);
        rt.SetColorFormat(kRTFormatARGB32);
        rt.SetDepthFormat(kDepthFormatNone);
        EXPECT_TRUE(rt.Create());
        return rt;
    }

    std::vector<uint8_t> ReadTexture(RenderTexture& rt)
    {
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(rt.GetTextureID())));
        EXPECT_NE(0u, name);
        std::vector<uint8_t> read = ReadTextureLevel(name, GL_TEXTURE_2D, 0, -1, kImageSize, kImageSize);
        m_Device->InvalidateState();
        return read;
    }

    std::vector<Object*> m_Made;
};

TEST_F(MesaImageEffectBlitTest, ACopyThroughTheBlitCopyShaderReadsBackAsTheImage)
{
    Texture2D& image = MakeTestImage();
    RenderTexture& target = MakeTarget();
    StartFrame();
    ShaderPassContext context;
    ImageFilters::Blit(context, &image, &target);
    ASSERT_NE(nullptr, GetBlitCopyMaterial(false));
    const std::vector<uint8_t> read = ReadTexture(target);
    ASSERT_EQ(size_t(kImageSize * kImageSize * 4), read.size());
    int worst = 0, worstX = -1, worstY = -1;
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const int d = std::abs(int(read[(y * kImageSize + x) * 4 + c]) - int(Expected(x, y, c)));
                if (d > worst)
                {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
    EXPECT_LE(worst, 1) << "at (" << worstX << ", " << worstY << ")";
}
} // namespace
} // namespace glestest
