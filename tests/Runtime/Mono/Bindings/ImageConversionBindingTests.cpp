/*
 * Checks the image loading binding from managed arguments to the resulting native texture. The
 * fixture sets up the type system, known graphics limits and a recording device, then makes
 * managed Texture2D wrappers whose native objects it destroys at the end. The tests cover the load
 * flags chosen per texture format, and then a real PNG passed through ImageConversion_LoadImage,
 * with null bytes and a null texture as edge cases.
 */
#include "Managed/CorvaEngine/Texture.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/ImageConversionBindings.h"
#include "tests/Runtime/Graphics/Image/ImageFileWriters.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include "Platform/ManagedRuntime/Array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace BindingTests
{
namespace
{
class ImageConversionBindingTest : public BindingSceneTest
{
protected:
    // Runs once for the suite, before a test constructs its first texture.
    static void SetUpTestSuite()
    {
        RunRuntimeInitializations();
        ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
    }

    ImageConversionBindingTest()
    {
        // The caps are global, so they start from defaults here and are put back in the
        // destructor; otherwise these limits would leak into other tests.
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
    }
    ~ImageConversionBindingTest() override
    {
        // This body runs before the members are destroyed, so the recording device still exists
        // while the textures go. A wrapper without a native object is skipped.
        for (CorvaEngine::Texture2D* made : m_Made)
            if (Object* native = GetCachedNativePointer(made))
                DestroySingleObject(native);
        GetGraphicsCaps() = GraphicsCaps();
    }

    CorvaEngine::Texture2D* Constructed(CorvaEngine::TextureFormat format)
    {
        auto* made = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
        // Listed before Construct runs, so the destructor also finds a texture whose construction
        // did not finish.
        m_Made.push_back(made);
        // The 4 by 4 start size differs from the 2 by 3 and 8 wide results expected later, so a
        // load that changed nothing would be noticed.
        made->Construct(4, 4, format, false);
        return made;
    }

    static ::Texture2D* Native(CorvaEngine::Texture2D* wrapper)
    {
        return static_cast<::Texture2D*>(GetCachedNativePointer(wrapper));
    }

    static Nakri::Array<uint8_t>* ManagedBytes(const std::vector<uint8_t>& bytes)
    {
        Nakri::Array<uint8_t>* array = Nakri::Array<uint8_t>::New(int32_t(bytes.size()));
        // An empty vector may return a null data pointer, which must not be passed to memcpy even
        // for zero bytes.
        if (!bytes.empty())
            std::memcpy(array->GetData(), bytes.data(), bytes.size());
        return array;
    }

    // Declared before installed, which keeps its address; members are destroyed in reverse order,
    // so the device goes last.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};

private:
    std::vector<CorvaEngine::Texture2D*> m_Made;
};

TEST_F(ImageConversionBindingTest, OnlyDxtTexturesAskToStayCompressed)
{
    struct Case
    {
        TextureFormat format;
        uint32_t flags;
    };
    // Being block-compressed is not enough for flag 2: BC7, ETC2 and the crunched DXT5 give 0 like
    // the plain formats.
    const Case cases[] = {
        {kTexFormatDXT1, 2},   {kTexFormatDXT3, 2},         {kTexFormatDXT5, 2}, {kTexFormatRGB24, 0},
        {kTexFormatARGB32, 0}, {kTexFormatDXT5Crunched, 0}, {kTexFormatBC7, 0},  {kTexFormatETC2_RGBA8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, ImageLoadFlagsForFormat(c.format)) << int(c.format);
}

TEST_F(ImageConversionBindingTest, LoadImageLoadsTheArraysBytesIntoTheNativeTexture)
{
    PngFile file;
    file.width = 2;
    file.height = 3;
    // Three bytes per pixel for 2 by 3 pixels, so 18 bytes of the same value.
    file.rows = std::vector<uint8_t>(2 * 3 * 3, 40);
    const std::vector<uint8_t> png = EncodePng(file);
    struct Case
    {
        CorvaEngine::TextureFormat format;
        bool markNonReadable;
    };
    const Case cases[] = {
        {CorvaEngine::TextureFormat::RGBA32, false},
        {CorvaEngine::TextureFormat::DXT5, true},
        {CorvaEngine::TextureFormat::DXT1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        CorvaEngine::Texture2D* made = Constructed(c.format);
        ASSERT_NE(nullptr, Native(made));
        EXPECT_TRUE(ImageConversion_LoadImage(made, ManagedBytes(png), c.markNonReadable).IsTrue());
        ::Texture2D& native = *Native(made);
        // The result is ARGB32 for all three starting formats, including the DXT ones that ask to
        // stay compressed.
        EXPECT_EQ(kTexFormatARGB32, native.GetTextureFormat());
        EXPECT_EQ(2, native.GetDataWidth());
        EXPECT_EQ(3, native.GetDataHeight());
        EXPECT_EQ(!c.markNonReadable, native.GetIsReadable());
    }

    // No bytes: the question mark, still true.
    CorvaEngine::Texture2D* empty = Constructed(CorvaEngine::TextureFormat::RGBA32);
    LogEntries quiet;
    EXPECT_TRUE(ImageConversion_LoadImage(empty, nullptr, false).IsTrue());
    EXPECT_EQ(8, Native(empty)->GetDataWidth());
    EXPECT_EQ(kTexFormatRGB24, Native(empty)->GetTextureFormat());

    // A null texture raises.
    EXPECT_NE(nullptr, RaisedBy([&] { ImageConversion_LoadImage(nullptr, ManagedBytes(png), false); }).klass);
}
} // namespace
} // namespace BindingTests
