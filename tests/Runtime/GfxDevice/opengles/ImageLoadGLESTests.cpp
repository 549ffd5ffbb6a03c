#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/Runtime/Graphics/Image/ImageFileWriters.h"

#include <vector>

// A PNG loaded into a texture on the OpenGL ES device on Mesa: drawn 1:1
// and read back, every texel is the file's pixel, the file's top row at the
// top of the picture.
namespace glestest
{
namespace
{
class ImageLoadGLESTest : public MesaDeviceTest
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
        GetGraphicsCaps().maxTextureSize = 4096;
    }

    void TearDown() override
    {
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        MesaDeviceTest::TearDown();
    }

    Texture2D* m_Texture = nullptr;
};

TEST_F(ImageLoadGLESTest, ALoadedPngDrawsAsTheFilesPixels)
{
    // A picture that shows which way up it is: a gradient, a bright top
    // band and a see-through diagonal, rows top first as the file holds them.
    std::vector<uint8_t> file;
    for (int y = 0; y < kSurfaceSize; ++y)
        for (int x = 0; x < kSurfaceSize; ++x)
        {
            const bool band = y < 8;
            const bool diagonal = x == y;
            file.push_back(uint8_t(band ? 250 : x * 4));
            file.push_back(uint8_t(band ? 220 : y * 4));
            file.push_back(uint8_t(band ? 40 : 255 - x * 2));
            file.push_back(uint8_t(diagonal ? 64 : 255));
        }
    const std::vector<uint8_t> png = EncodePng8(kSurfaceSize, kSurfaceSize, true, file);
    ASSERT_FALSE(png.empty());

    m_Texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    m_Texture->Reset();
    {
        EntryCapture reported;
        ASSERT_TRUE(LoadImageIntoTexture(*m_Texture, png.data(), png.size(), 0, false));
        EXPECT_TRUE(reported.entries.empty()) << reported.entries[0].message;
    }
    ASSERT_EQ(kTexFormatARGB32, m_Texture->GetTextureFormat());
    ASSERT_TRUE(m_Texture->IsUploaded());

    const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(m_Texture->GetTextureID())));
    ASSERT_NE(0u, name);
    const std::vector<uint8_t> drawn = DrawTexels(name, kSurfaceSize, kSurfaceSize);
    m_Device->InvalidateState();

    // Read-back rows start at the bottom: row y is the file's row 63 - y.
    Image frame(size_t(kSurfaceSize) * kSurfaceSize), expected(size_t(kSurfaceSize) * kSurfaceSize);
    for (int y = 0; y < kSurfaceSize; ++y)
        for (int x = 0; x < kSurfaceSize; ++x)
            for (int c = 0; c < 4; ++c)
            {
                frame[size_t(y) * kSurfaceSize + x][c] = drawn[(size_t(y) * kSurfaceSize + x) * 4 + c];
                expected[size_t(y) * kSurfaceSize + x][c] =
                    file[(size_t(kSurfaceSize - 1 - y) * kSurfaceSize + x) * 4 + c];
            }
    EXPECT_TRUE(MatchesImage("ImageLoadGLES", frame, expected, 0));
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}
} // namespace
} // namespace glestest
