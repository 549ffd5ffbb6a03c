// Custom render textures initialised and updated on the OpenGL ES device on
// Mesa by update shaders of the tests, read back from the texture.

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/RenderTexture/CustomRenderTexture.h"
#include "Runtime/Graphics/RenderTexture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
// Paints custom render textures with test shaders on the GLES device and compares the pixels read
// back with images computed on the CPU. The fixture starts the object model, render texture
// manager, shader runtime, script mapper and custom render texture manager, and TearDown removes
// them after the objects that depend on them. A test loads a material, gets a texture from
// MakeTexture, adjusts its settings, runs the manager update and calls Read. Settings have to be
// in place before the update that should show them.
const Pixel kClear = {40, 80, 120, 255};
const Pixel kZone = {230, 200, 30, 255};

ColorRGBAf Color(const Pixel& p)
{
    return ColorRGBAf(float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f, float(p[3]) / 255.0f);
}

// m_Objects owns the mapper, the shaders and the source texture. Custom render textures and
// materials are created outside it and tracked in their own lists, so that TearDown can destroy
// them first.
class MesaCustomRenderTextureTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // A skip or fatal assertion in the base only leaves the base function, so it has to be
        // checked before the setup goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The initialiser of a local static runs once per process, so later tests of this fixture
        // don't repeat these two steps.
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
        std::vector<WrittenShader> shaders;
        std::string error;
        ASSERT_TRUE(CopyWrittenBuiltinShaders(shaders, error)) << error;
        ScriptMapper& mapper = m_Objects.Make<ScriptMapper>();
        // m_Objects owns the mapper, so TearDown withdraws this global pointer before it destroys
        // the objects.
        SetGameManager(kManagerScriptMapper, &mapper);
        // The other written shaders are left unread; a test that needs another built-in shader has
        // to widen the condition here.
        for (const WrittenShader& written : shaders)
            if (written.name == "Hidden/BlitCopy")
            {
                Shader& shader = m_Objects.Make<Shader>();
                ReadWrittenShader(written, shader);
                mapper.AddShader(shader, core::string(written.name.c_str()));
            }
        CustomRenderTextureManager::Create();
    }

    void TearDown() override
    {
        // gtest runs TearDown after a skipped or failed SetUp too, possibly with no device.
        if (m_Device != nullptr)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
            // Textures go before materials because each may hold a material pointer, and materials
            // go before m_Objects destroys the shaders they were created from.
            for (CustomRenderTexture* texture : m_Textures)
                DestroySingleObject(texture);
            m_Textures.clear();
            for (Material* material : m_Materials)
                DestroySingleObject(material);
            m_Materials.clear();
            CustomRenderTextureManager::Destroy();
            SetGameManager(kManagerScriptMapper, nullptr);
            DestroyRenderTextureManager();
            m_Objects.DestroyAll();
            RenderTexture::CleanupSurfaceOwnerMap();
            StopShaderRuntimeForScene();
        }
        MesaDeviceTest::TearDown();
    }

    Material& LoadMaterial(const char* file, const Pixel& color)
    {
        WrittenShader written;
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and doesn't compile in
        // a function that returns a reference.
        EXPECT_TRUE(
            WriteShaderDescription(std::string(TestDataFolder()) + "/customrendertexture", file, 0, written, error))
            << error;
        Shader& shader = m_Objects.Make<Shader>();
        ReadWrittenShader(written, shader);
        Material* material = Material::CreateMaterial(shader, 0);
        FastPropertyName name;
        name.Init("_Color");
        material->SetColor(name, Color(color));
        m_Materials.push_back(material);
        return *material;
    }

    // A 64 x 64 texture cleared to kClear once, then updated by the material
    // every manager update.
    CustomRenderTexture& MakeTexture(Material& material)
    {
        CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(
            CreateObjectFromType(&TypeRecords::CustomRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        // Reset comes first so that it can't undo the settings, and size and formats are set
        // before AfterLoad so that it finds them final.
        texture->Reset();
        texture->SetName("painted");
        texture->SetWidth(kSurfaceSize);
        texture->SetHeight(kSurfaceSize);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->AfterLoad(0);
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetInitializationColor(Color(kClear));
        texture->SetInitializationMode(CustomRenderTexture::kModePeriodic);
        texture->SetMaterial(&material);
        texture->SetUpdateMode(CustomRenderTexture::kModePeriodic);
        return *texture;
    }

    // The first update initialises; later ones only update.
    void UpdateOnce(CustomRenderTexture& texture)
    {
        CustomRenderTextureManager::GetInstance()->Update(true);
        // Left periodic, the next update would clear again and wipe what the earlier one painted,
        // so the accumulation test would lose a step. A test that wants a fresh clear sets the
        // mode back itself.
        texture.SetInitializationMode(0);
    }

    Image Read(RenderTexture& rt)
    {
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(rt.GetTextureID())));
        EXPECT_NE(0u, name);
        const std::vector<uint8_t> bytes = ReadTextureLevel(name, GL_TEXTURE_2D, 0, -1, kSurfaceSize, kSurfaceSize);
        // The read-back makes GL calls the device doesn't see, so its cached state is dropped
        // before it draws again.
        m_Device->InvalidateState();
        Image image(size_t(kSurfaceSize) * kSurfaceSize);
        // The second condition ends the loop at the end of a short read, leaving the remaining
        // pixels at their initial value.
        for (size_t i = 0; i < image.size() && i * 4 + 3 < bytes.size(); ++i)
            image[i] = Pixel{bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        return image;
    }

    // Stores pixel(x, y) row by row, the layout Read produces: (5, 2) lands at index 2 * 64 + 5 =
    // 133.
    template <class F> static Image Expected(F pixel)
    {
        Image image(size_t(kSurfaceSize) * kSurfaceSize);
        for (int y = 0; y < kSurfaceSize; ++y)
            for (int x = 0; x < kSurfaceSize; ++x)
                image[size_t(y) * kSurfaceSize + size_t(x)] = pixel(x, y);
        return image;
    }

    // Frames of a run that asks for them go to the folder named by
    // CORVA_WRITE_CUSTOM_RENDER_TEXTURE_FRAMES, to be looked at.
    static void Keep(const std::string& name, const Image& image)
    {
        if (const char* folder = std::getenv("CORVA_WRITE_CUSTOM_RENDER_TEXTURE_FRAMES"))
            WritePNG(std::string(folder) + "/" + name + ".png", image);
    }

    SceneObjects m_Objects;
    std::vector<CustomRenderTexture*> m_Textures;
    std::vector<Material*> m_Materials;
};

TEST_F(MesaCustomRenderTextureTest, ZonesPaintTheMaterialColourAndAZoneOverTheRightEdgeWrapsToTheLeft)
{
    Material& material = LoadMaterial("Zones.shader", kZone);
    CustomRenderTexture& texture = MakeTexture(material);
    // In pixel space centre 16 with size 8 covers 12 up to but not including 20, which is the
    // range the expected image tests.
    texture.SetUpdateZoneSpace(CustomRenderTexture::kZoneSpacePixel);
    texture.SetWrapUpdateZones(true);
    CustomRenderTexture::UpdateZone zones[2];
    zones[0].center = Vector3f(16, 16, 0);
    zones[0].size = Vector3f(8, 8, 1);
    zones[1].center = Vector3f(62, 40, 0);
    zones[1].size = Vector3f(8, 8, 1);
    texture.SetUpdateZones(zones, 2);
    UpdateOnce(texture);

    const Image image = Read(texture);
    Keep("zones", image);
    const Image expected = Expected(
        [](int x, int y)
        {
            const bool first = x >= 12 && x < 20 && y >= 12 && y < 20;
            // 58 to 66 across: 58 to 63 here, its copy 64 to the left covers 0 and 1.
            const bool second = (x >= 58 || x < 2) && y >= 36 && y < 44;
            return first || second ? kZone : kClear;
        });
    EXPECT_TRUE(MatchesImage("custom-render-texture-zones", image, expected, 1));

    // Without wrapping the left edge keeps the clear colour.
    texture.SetWrapUpdateZones(false);
    // UpdateOnce switched initialisation off. Without a new clear, pixel (0, 40) would keep the
    // zone colour of the wrapped draw and the check below would fail.
    texture.SetInitializationMode(CustomRenderTexture::kModePeriodic);
    UpdateOnce(texture);
    const Image unwrapped = Read(texture);
    EXPECT_EQ(kClear, At(unwrapped, 0, 40));
    EXPECT_EQ(kZone, At(unwrapped, 60, 40));
}

TEST_F(MesaCustomRenderTextureTest, AnInitialisationTextureIsTintedByTheInitialisationColour)
{
    // A texture of two halves, tinted by a colour with every channel below 1.
    Texture2D& source = m_Objects.Make<Texture2D>();
    ASSERT_TRUE(source.InitTexture(kSurfaceSize, kSurfaceSize, kTexFormatRGBA32, 0, 1, -1, 0));
    const Pixel left = {255, 255, 255, 255};
    const Pixel right = {200, 100, 40, 255};
    std::vector<ColorRGBA32> texels(size_t(kSurfaceSize) * kSurfaceSize);
    for (int y = 0; y < kSurfaceSize; ++y)
        for (int x = 0; x < kSurfaceSize; ++x)
        {
            const Pixel& p = x < kSurfaceSize / 2 ? left : right;
            texels[size_t(y) * kSurfaceSize + size_t(x)] = ColorRGBA32(p[0], p[1], p[2], p[3]);
        }
    source.SetPixels32(0, texels.data(), int32_t(texels.size()));
    source.SetFilterMode(kTexFilterNearest);
    source.UploadTexture(false);

    const Pixel tint = {128, 64, 255, 255};
    // Needed only because MakeTexture takes a material by reference; it is detached again before
    // the update.
    Material& material = LoadMaterial("Zones.shader", kZone);
    CustomRenderTexture& texture = MakeTexture(material);
    texture.SetInitializationColor(Color(tint));
    texture.SetInitializationTexture(&source);
    texture.SetInitializationSource(0);
    // Only the initialisation draws: no update material.
    texture.SetMaterial(nullptr);
    texture.SetUpdateMode(0);
    CustomRenderTextureManager::GetInstance()->Update(true);

    const Image image = Read(texture);
    Keep("tinted-initialisation", image);
    // The products are computed as int, so 255 * 255 doesn't overflow a byte. The right half
    // becomes 200 * 128 / 255 = 100, 100 * 64 / 255 = 25 and 40; the white half becomes the tint
    // itself. Division drops the fraction where the device may round, which the tolerance of 2
    // allows for.
    const auto times = [&](const Pixel& p) {
        return Pixel{uint8_t(p[0] * tint[0] / 255), uint8_t(p[1] * tint[1] / 255), uint8_t(p[2] * tint[2] / 255), 255};
    };
    const Image expected = Expected([&](int x, int) { return times(x < kSurfaceSize / 2 ? left : right); });
    EXPECT_TRUE(MatchesImage("custom-render-texture-tinted-initialisation", image, expected, 2));
    // Not the untinted texture.
    EXPECT_NE(left, At(image, 4, 4));
}

TEST_F(MesaCustomRenderTextureTest, ADoubleBufferedMaterialAddingToItsSelfTextureAccumulatesOverUpdates)
{
    // Two steps on kClear give (80, 140, 200), so no colour channel saturates and hides a wrong
    // number of steps. Alpha adds 0 and stays 255.
    const Pixel step = {20, 30, 40, 0};
    Material& material = LoadMaterial("Accumulate.shader", step);
    CustomRenderTexture& texture = MakeTexture(material);
    texture.SetDoubleBuffered(true);
    UpdateOnce(texture);
    // The first call leaves (60, 110, 160) in the second buffer. This one copies that into the
    // texture, then draws (80, 140, 200) into the buffer.
    UpdateOnce(texture);

    // The second buffer holds two steps; the texture, copied from it before
    // the second update, one.
    RenderTexture* second = texture.GetDoubleBufferTexture();
    ASSERT_NE(nullptr, second);
    const auto plus = [&](int times)
    {
        return Pixel{uint8_t(kClear[0] + times * step[0]), uint8_t(kClear[1] + times * step[1]),
                     uint8_t(kClear[2] + times * step[2]), 255};
    };
    const Image buffered = Read(*second);
    Keep("accumulate-second-buffer", buffered);
    EXPECT_TRUE(
        MatchesImage("custom-render-texture-accumulate-2", buffered, Expected([&](int, int) { return plus(2); }), 1));
    const Image shown = Read(texture);
    Keep("accumulate-texture", shown);
    EXPECT_TRUE(
        MatchesImage("custom-render-texture-accumulate-1", shown, Expected([&](int, int) { return plus(1); }), 1));
}
} // namespace
} // namespace glestest
