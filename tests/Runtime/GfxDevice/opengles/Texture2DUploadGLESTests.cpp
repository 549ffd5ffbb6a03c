#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <cstdlib>
#include <vector>

// A 2D texture of a size the device cannot take uploads through the OpenGL
// ES device on Mesa: its padded second texture reads back as the CPU pixels
// with the edges repeated, its scaled main texture keeps the picture.
namespace glestest
{
namespace
{
class Texture2DUploadGLESTest : public MesaDeviceTest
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
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npot = 0;
        caps.maxTextureSize = 4096;
    }

    void TearDown() override
    {
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        MesaDeviceTest::TearDown();
    }

    std::vector<uint8_t> ReadBack(TextureID id, int width, int height)
    {
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(id)));
        EXPECT_NE(0u, name);
        std::vector<uint8_t> drawn = DrawTexels(name, width, height);
        m_Device->InvalidateState();
        return drawn;
    }

    Texture2D* m_Texture = nullptr;
};

TEST_F(Texture2DUploadGLESTest, Texture2D_APaddedTextureReadsBackAsItsCpuPixels)
{
    m_Texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(m_Texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1, -1, 0));
    std::vector<ColorRGBA32> pixels;
    uint32_t seed = 7;
    for (int i = 0; i < 100 * 60; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        pixels.push_back(ColorRGBA32(uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), 255));
    }
    m_Texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
    {
        EntryCapture reported;
        m_Texture->UploadTexture(false);
        EXPECT_TRUE(reported.entries.empty()) << reported.entries[0].message;
    }
    ASSERT_NE(m_Texture->GetTextureID(), m_Texture->GetUnscaledTextureID());

    // The padded copy: the picture at the origin, its last column and row
    // repeated to the device size.
    const std::vector<uint8_t> drawn = ReadBack(m_Texture->GetUnscaledTextureID(), 128, 64);
    int mismatches = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
        {
            ColorRGBA32 expected;
            ASSERT_TRUE(m_Texture->GetPixels32(std::min(x, 99), std::min(y, 59), 1, 1, 0, 0, &expected));
            const uint8_t* got = &drawn[(size_t(y) * 128 + x) * 4];
            if (got[0] != expected.r || got[1] != expected.g || got[2] != expected.b || got[3] != expected.a)
                ++mismatches;
        }
    EXPECT_EQ(0, mismatches);

    // The scaled main copy fills the device size and starts with the picture's corner.
    const std::vector<uint8_t> scaled = ReadBack(m_Texture->GetTextureID(), 128, 64);
    EXPECT_EQ(pixels[0].r, scaled[0]);
    EXPECT_EQ(pixels[0].g, scaled[1]);
    EXPECT_EQ(pixels[0].b, scaled[2]);
    EXPECT_EQ(255, scaled[size_t(127 * 4 + 63 * 128 * 4) + 3]);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// Sampler settings made before the first upload give the texture its GL
// record and name; a texture destroyed then takes both with it (the leak
// checker sees the record otherwise).
TEST_F(Texture2DUploadGLESTest, Texture2D_DestroyedBeforeItsFirstUploadLeavesNoRecordOrGLTexture)
{
    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0));
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetFilterMode(kTexFilterBilinear);
    const TextureID id = texture->GetTextureID();
    const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(id)));
    ASSERT_NE(0u, name) << "the settings made the GL texture";
    const auto isTexture = reinterpret_cast<PFNGLISTEXTUREPROC>(LookupProcGLES("glIsTexture"));
    ASSERT_TRUE(isTexture(name));
    DestroySingleObject(texture);
    EXPECT_EQ(nullptr, TextureIdMap::Find(id));
    EXPECT_FALSE(isTexture(name));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
} // namespace
} // namespace glestest
