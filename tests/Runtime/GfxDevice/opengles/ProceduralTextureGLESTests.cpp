/*
 * Loads a procedural texture object through AfterLoad, with or without baked pixels, and compares
 * what the device draws from it byte for byte. The fixture makes a fresh texture for each test; a
 * test sets its data, calls AfterLoad, checks the upload state that was chosen, and only then
 * draws and reads back.
 */
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"

#include <vector>

// Procedural textures on the OpenGL ES device on Mesa: baked pixels drawn
// 1:1 read back as stored; without them the texture is its placeholder, the
// bytes 255, 0, 0, 255 of an ARGB32 pixel: opaque blue.
namespace glestest
{
namespace
{
class ProceduralTextureGLESTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A function-local static, so the object model and the texture class hook are started once
        // per process, though SetUp runs for each test.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        GetGraphicsCaps().maxTextureSize = 4096;
        m_Texture = static_cast<ProceduralTexture*>(
            CreateObjectFromType(&TypeRecords::ProceduralTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Texture->Reset();
        m_Texture->GetOutputInfo().format = 1;
    }

    void TearDown() override
    {
        // Still null when SetUp returned early on a skip or failure.
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        MesaDeviceTest::TearDown();
    }

    std::vector<uint8_t> Drawn(int size)
    {
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(m_Texture->GetTextureID())));
        EXPECT_NE(0u, name);
        const std::vector<uint8_t> drawn = DrawTexels(name, size, size);
        // DrawTexels is given the raw GL name, so the device's remembered state is dropped
        // afterwards.
        m_Device->InvalidateState();
        return drawn;
    }

    ProceduralTexture* m_Texture = nullptr;
};

TEST_F(ProceduralTextureGLESTest, BakedPixelsDrawAsStored)
{
    std::vector<uint8_t> pixels;
    // Each channel varies differently, so swapped axes or channels would show: x = 10, y = 3 gives
    // 40, 12, 235, 255, and alpha falls to 64 on the diagonal.
    for (int y = 0; y < kSurfaceSize; ++y)
        for (int x = 0; x < kSurfaceSize; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t(255 - x * 2), uint8_t(x == y ? 64 : 255)});
    m_Texture->SetBakedData(pixels.data(), pixels.size(),
                            TextureParameters{kSurfaceSize, kSurfaceSize, 1, kTexFormatRGBA32});
    m_Texture->AfterLoad(0);
    ASSERT_EQ(kSubstanceUploadBaked, m_Texture->GetOutputInfo().uploadState);
    EXPECT_EQ(pixels, Drawn(kSurfaceSize));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProceduralTextureGLESTest, WithoutDataThePlaceholderDraws)
{
    m_Texture->AfterLoad(0);
    ASSERT_EQ(kSubstanceUploadPlaceholder, m_Texture->GetOutputInfo().uploadState);
    // One texel is enough here, with the ARGB bytes read back in RGBA order.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), Drawn(1));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
} // namespace
} // namespace glestest
