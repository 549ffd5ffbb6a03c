#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/Runtime/Graphics/Texture/Texture2DTestSupport.h"

#include <cstdlib>
#include <vector>

// What a 2D texture hands the device for a size the device cannot take (the
// scaled main copy and the padded second one) put into real textures on Mesa
// through the layer's texture operations and read back by drawing: the
// device holds the texture's own pixels.
namespace glestest
{
namespace
{
class Texture2DUploadGLESTest : public MesaGLESTest
{
protected:
    void SetUp() override
    {
        MesaGLESTest::SetUp();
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
        MesaGLESTest::TearDown();
    }

    // The upload's level 0 in a new device texture, read back.
    std::vector<uint8_t> OnDevice(const UploadCopyingDevice::Upload& upload)
    {
        GLuint name = m_Layer->CreateTexture(GL_TEXTURE_2D, upload.format, 1, upload.width, upload.height, 1);
        m_Layer->UploadTextureLevel(name, GL_TEXTURE_2D, 0, upload.format, 0, upload.width, upload.height, 1,
                                    upload.width * upload.height * 4, upload.bytes.data());
        EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> drawn = DrawTexels(name, upload.width, upload.height);
        m_Layer->DeleteTexture(name);
        return drawn;
    }

    UploadCopyingDevice device;
    ScopedGfxDevice installed{&device};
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
    m_Texture->UploadTexture(false);
    ASSERT_EQ(2u, device.uploads.size());
    const UploadCopyingDevice::Upload& main = device.uploads[0];
    const UploadCopyingDevice::Upload& padded = device.uploads[1];
    ASSERT_EQ(128, padded.width);
    ASSERT_EQ(64, padded.height);

    // The padded copy: the picture at the origin, its last column and row
    // repeated to the device size.
    const std::vector<uint8_t> drawn = OnDevice(padded);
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

    // The scaled main copy reads back as sent, and its corners are the picture's.
    const std::vector<uint8_t> scaled = OnDevice(main);
    EXPECT_EQ(main.bytes, scaled);
    EXPECT_EQ(pixels[0].r, scaled[0]);
    EXPECT_EQ(pixels[0].g, scaled[1]);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
} // namespace
} // namespace glestest
