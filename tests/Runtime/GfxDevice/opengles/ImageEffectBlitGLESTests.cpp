// Image-effect blits drawn headless on the OpenGL ES device on Mesa through
// the copy shader as the data builder writes it, read back from the GPU.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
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
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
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
// Draws blits through ImageFilters into render textures or the back buffer, reads the pixels back
// and compares them with values worked out on the CPU. The first fixture brings up what a blit
// needs: the object model, the render texture bookkeeping and a script mapper holding the copy
// shaders. The second builds on it with cameras, a render manager and an inverting material, and
// its camera callbacks find their inputs in file-level pointers. Each SetUp runs its base first
// and each TearDown runs its base last, because the later layers use the device and objects of the
// earlier ones.
constexpr int kImageSize = 64;

// Objects made through Make live until TearDown, so tests hold plain references and free nothing
// themselves. The camera stack fixture below derives from this one and relies on the same order of
// setup and teardown.
class MesaImageEffectBlitTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
        // checked again here before anything touches the device.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A function-local static runs its initialiser once per process, however many tests come
        // through here. The render texture steps after it stand outside because TearDown undoes
        // the manager and the owner map after each test.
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
        StartShaderRuntimeForScene();
        // The shaders come last, since loading them creates objects and fills a script mapper. A
        // failed assertion inside LoadShaders returns only from that function, but it still marks
        // the test as fatally failed, which derived fixtures check.
        LoadShaders({"Hidden/BlitCopy", "Hidden/VR/BlitCopyFromTexArray", "Hidden/BlitCopyDepth"});
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped or failed, so the device may be
        // missing here, and then there is nothing of this fixture to undo.
        if (m_Device != nullptr)
        {
            // The targets made by the test are about to be destroyed, so none of them may still be
            // the active one.
            RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
            // The engine keeps its copy material for the run; this device's run ends here.
            for (bool fromArray : {false, true})
                if (Material* copy = GetBlitCopyMaterial(fromArray))
                    DestroySingleObject(copy);
            if (Material* copy = GetBlitCopyDepthMaterial())
                DestroySingleObject(copy);
            // The mapper is itself one of m_Objects, so the manager slot is emptied before
            // DestroyAll frees it and no dangling pointer stays registered.
            SetGameManager(kManagerScriptMapper, nullptr);
            DestroyRenderTextureManager();
            m_Objects.DestroyAll();
            RenderTexture::CleanupSurfaceOwnerMap();
            StopShaderRuntimeForScene();
        }
        MesaDeviceTest::TearDown();
    }

    template <class T> T& Make() { return m_Objects.Make<T>(); }

    // The named shaders as the data builder writes them, in the script mapper.
    void LoadShaders(std::initializer_list<const char*> names)
    {
        std::vector<WrittenShader> shaders;
        std::string error;
        ASSERT_TRUE(CopyWrittenBuiltinShaders(shaders, error)) << error;
        // The mapper is registered as the manager before it is filled. Both it and the shaders
        // added below belong to m_Objects, so the mapper does not need to free them.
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
            // The largest coordinate is 63, and 63 * 4 = 252 still fits a byte, so the gradient
            // does not wrap and each column has its own red value.
            return uint8_t(x * 4);
        case 1:
            return uint8_t(y * 4);
        case 2:
            // Squares are 8 pixels wide: (8, 0) gives 1 + 0, odd, so 255, while (8, 8) gives 1 +
            // 1, even, so 16.
            return ((x / 8 + y / 8) & 1) != 0 ? 255 : 16;
        default:
            return 255;
        }
    }

    Texture2D& MakeTestImage()
    {
        Texture2D& texture = Make<Texture2D>();
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function
        // has to return a reference.
        EXPECT_TRUE(texture.InitTexture(kImageSize, kImageSize, kTexFormatRGBA32, 0, 1, -1, 0));
        // The pixels are written straight into the texture's own memory, four bytes each with row
        // 0 first. They reach the GPU only with the update call at the end.
        uint8_t* pixels = texture.GetTextureData()->GetDataPtr();
        for (int y = 0; y < kImageSize; ++y)
            for (int x = 0; x < kImageSize; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels[(y * kImageSize + x) * 4 + c] = Expected(x, y, c);
        // Image and target are both 64 pixels wide, so nearest filtering gives one texel per
        // pixel, with no blend across the edges of the checker.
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
        // On this device the native pointer carries the GL texture name as a number rather than an
        // address, hence the two casts.
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(rt.GetTextureID())));
        EXPECT_NE(0u, name);
        std::vector<uint8_t> read = ReadTextureLevel(name, GL_TEXTURE_2D, 0, -1, kImageSize, kImageSize);
        // The read works on the raw GL name, outside the device, so the device must drop what it
        // remembers of the GL state before it draws again.
        m_Device->InvalidateState();
        return read;
    }

    SceneObjects m_Objects;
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
    // Keeping just the largest difference makes a bad copy fail once, with one pixel to look at,
    // rather than once per channel. The position stays at -1, -1 when the copy is exact.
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

// A blit from a three-slice 2D array copies the slice the blit names, each
// into a plain target.
TEST_F(MesaImageEffectBlitTest, ABlitFromATextureArrayCopiesTheSliceItNames)
{
    RenderTexture& array = Make<RenderTexture>();
    array.SetName("array source");
    array.SetWidth(8);
    array.SetHeight(8);
    array.SetColorFormat(kRTFormatARGB32);
    array.SetDepthFormat(kDepthFormatNone);
    array.SetDimension(kTexDim2DArray);
    array.SetVolumeDepth(3);
    ASSERT_TRUE(array.Create());
    // Each slice gets a single flat colour, so scaling 8 x 8 up to 64 x 64 cannot change a pixel,
    // and a blit that ignored the slice would match at most one of the three.
    const Pixel colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {40, 80, 200, 255}};
    StartFrame();
    for (int slice = 0; slice < 3; ++slice)
    {
        // The last argument picks the slice, so each clear fills one layer and leaves the colours
        // of the others alone.
        ASSERT_TRUE(RenderTexture::SetActive(&array, 0, -1, slice));
        m_Device->Clear(
            kGfxClearColor,
            ColorRGBAf(colors[slice][0] / 255.0f, colors[slice][1] / 255.0f, colors[slice][2] / 255.0f, 1.0f), 1.0f, 0);
    }
    // The array stops being the render target before the blits sample from it.
    RenderTexture::SetActive(nullptr);
    for (int slice : {2, 0, 1})
    {
        SCOPED_TRACE(slice);
        RenderTexture& target = MakeTarget();
        ShaderPassContext context;
        ImageFilters::Blit(context, &array, &target, slice);
        const std::vector<uint8_t> read = ReadTexture(target);
        ASSERT_EQ(size_t(kImageSize * kImageSize * 4), read.size());
        EXPECT_TRUE(AllPixelsAre(read, colors[slice]));
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// A depth texture blitted into a target with a depth buffer leaves its
// depths there, whatever the target's depth held.
TEST_F(MesaImageEffectBlitTest, ABlittedDepthTextureKeepsItsDepths)
{
    struct Case
    {
        float depth;
        uint8_t expected;
    };
    // The depths come back as bytes: 0.25 * 255 = 63.75 rounds to 64, and 0.75 * 255 = 191.25
    // rounds to 191.
    const Case cases[] = {{0.25f, 64}, {0.75f, 191}};
    StartFrame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        RenderTexture& source = Make<RenderTexture>();
        source.SetName("depth source");
        source.SetWidth(8);
        source.SetHeight(8);
        source.SetColorFormat(kRTFormatDepth);
        source.SetDepthFormat(kDepthFormat24);
        ASSERT_TRUE(source.Create());
        ASSERT_TRUE(source.IsDepthTexture());
        ASSERT_TRUE(RenderTexture::SetActive(&source));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), c.depth, 0);
        RenderTexture& target = Make<RenderTexture>();
        target.SetName("depth target");
        target.SetWidth(8);
        target.SetHeight(8);
        target.SetColorFormat(kRTFormatARGB32);
        target.SetDepthFormat(kDepthFormat24);
        ASSERT_TRUE(target.Create());
        ASSERT_TRUE(RenderTexture::SetActive(&target));
        // Depth 1.0 would read back as 255, far from both expected values, so a blit that wrote
        // only colour could not pass.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        RenderTexture::SetActive(nullptr);
        ShaderPassContext context;
        ImageFilters::Blit(context, &source, &target);
        RenderTexture::SetActive(nullptr);
        // The target has a colour and a depth texture; the second ID is the depth one.
        const GLuint depth = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(target.GetSecondTextureID())));
        ASSERT_NE(0u, depth);
        const std::vector<uint8_t> read = DrawTexels(depth, 8, 8);
        m_Device->InvalidateState();
        // An empty result would skip the loop below and pass without checking a texel.
        ASSERT_FALSE(read.empty());
        // Four bytes per texel; the depth is taken from the first, the red channel.
        for (size_t i = 0; i < read.size(); i += 4)
            ASSERT_NEAR(read[i], c.expected, 1) << "texel " << i / 4;
    }
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// The camera hook and the image effect are plain functions with no room for test data, so the test
// leaves the image, the camera and the material here before it renders.
Texture2D* s_StackImage = nullptr;
Camera* s_FirstCamera = nullptr;
Material* s_Invert = nullptr;

// The first camera's picture: the test image drawn over its target.
void DrawImageAfterFirstCamera(Camera& camera)
{
    // The hook is called with whichever camera has rendered. Drawing for the second one too would
    // put the plain image over the stack again.
    if (&camera == s_FirstCamera)
        ImageFilters::Blit(GetGlobalShaderPassContext(), s_StackImage, camera.GetCurrentTargetTexture());
}

// The effect's first argument is not needed. Source and destination arrive as plain objects and
// are cast without a check, so it must only be registered where a texture and a render texture are
// passed.
void InvertEffect(Object*, Object* source, Object* dest)
{
    ImageFilters::BlitMaterial(GetGlobalShaderPassContext(), static_cast<Texture*>(source),
                               static_cast<RenderTexture*>(dest), 0, s_Invert, -1, kBlitRebindDestination, -1);
}

// Two cameras over the back buffer in one stack, the second with an image
// effect that inverts what the stack drew.
class MesaCameraStackTest : public MesaImageEffectBlitTest
{
protected:
    void SetUp() override
    {
        MesaImageEffectBlitTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        ReportScreenGeometry(kSurfaceSize, kSurfaceSize, kLandscapeLeft);
        RenderManager::Create();
        InstallCameraRenderSteps();
        WrittenShader written;
        std::string error;
        ASSERT_TRUE(
            WriteShaderDescription(std::string(TestDataFolder()) + "/imageeffects", "Invert.shader", 0, written, error))
            << error;
        Shader& shader = Make<Shader>();
        ReadWrittenShader(written, shader);
        // The material is not part of m_Objects, so TearDown destroys it by hand, and does so
        // before the base frees the shader it was made from.
        s_Invert = Material::CreateMaterial(shader, Material::kEngineMaterialHideFlags);
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetCameraRenderHooks(CameraRenderHooks());
            // The cameras go while the render manager still exists; it is destroyed only after
            // them.
            for (GameObject* gameObject : m_GameObjects)
                DestroyGameObjectHierarchy(*gameObject);
            m_GameObjects.clear();
            if (s_Invert != nullptr)
                DestroySingleObject(s_Invert);
            s_Invert = nullptr;
            RenderManager::Destroy();
            ResetScreenState();
        }
        MesaImageEffectBlitTest::TearDown();
    }

    Camera& MakeCamera(const char* name)
    {
        // The component names form a variable argument list that ends at the nullptr.
        GameObject* gameObject = CreateGameObject(name, "Transform", "Camera", nullptr);
        EXPECT_NE(nullptr, gameObject);
        m_GameObjects.push_back(gameObject);
        return *gameObject->QueryComponent<Camera>();
    }

    std::vector<GameObject*> m_GameObjects;
};

TEST_F(MesaCameraStackTest, TwoCamerasWithAnInvertingEffectOnTheSecondMatchTheReference)
{
    s_StackImage = &MakeTestImage();
    Camera& first = MakeCamera("first");
    Camera& second = MakeCamera("second");
    s_FirstCamera = &first;
    first.SetClearFlags(Camera::kClearSolidColor);
    // The second camera clears depth alone, which keeps the first one's picture for the effect to
    // invert, and its higher depth puts it later in the stack.
    second.SetClearFlags(Camera::kClearDepthOnly);
    second.SetDepth(1.0f);
    second.AddImageEffect(ImageFilter{&second, &InvertEffect, false, false});
    CameraRenderHooks hooks;
    hooks.managedPostRender = &DrawImageAfterFirstCamera;
    SetCameraRenderHooks(hooks);

    // The back buffer starts out green, so pixels the stack failed to cover would stand out from
    // the inverted image.
    StartFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    GetRenderManager()->RenderCameras(0);
    RenderTexture::SetActive(nullptr);
    const Image image = ReadFrame();
    EXPECT_EQ(0u, GetRenderTextureManager().GetInUseCount()) << "the stack's intermediate went back";

    const std::string reference = std::string(TestDataFolder()) + "/imageeffects/stack-invert-64x64.png";
    // With this variable set, the frame just drawn replaces the reference and is then compared
    // with itself. The sampled pixels at the end still check it against computed values.
    if (std::getenv("CORVA_WRITE_IMAGE_EFFECT_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(WritePNG(reference, image));
    }
    Image expected;
    ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(MatchesImage("CameraStackInvert", image, expected, 2));
    // The image, inverted: rows of the frame count from the bottom, as the texture's.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{20, 40}, std::pair{63, 63}})
    {
        // At (20, 40) the image holds 80, 160 and 255, since 20 / 8 + 40 / 8 = 7 is odd, so the
        // frame should show 175, 95 and 0.
        const Pixel p = At(image, x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(255 - Expected(x, y, c), p[c], 2) << x << ", " << y << " channel " << c;
    }
}
} // namespace
} // namespace glestest
