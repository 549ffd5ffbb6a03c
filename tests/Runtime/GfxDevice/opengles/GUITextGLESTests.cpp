// A GUI text drawn headless on the OpenGL ES device on Mesa: the frame read
// back against a reference image, and the font texture's texels against
// FreeType's own bitmaps of the glyphs.

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/GfxDevice/opengles/MesaTextFont.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <png.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
// Draws a short GUI text into a render texture and compares the frame read back with a stored PNG,
// then checks the font texture texel by texel against separately rendered glyphs. The fixture
// starts the object model, shader runtime and surface owner map on top of the Mesa device, and its
// helpers build the font, text and target. Pixels stay bottom row first in memory, and the PNG
// helpers turn them over on the way to and from disk. Scene objects go before the runtimes they
// were made with, so teardown runs in a fixed order.
constexpr int kTargetWidth = 256;
constexpr int kTargetHeight = 64;

// RGBA rows, bottom row first as GL reads them; the PNG holds them top first.
bool WriteRGBA(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then yields non-zero. ok is then
    // false, the writing is skipped and the cleanup below still runs, so a failed write returns
    // false with the file closed.
    const bool ok = png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (ok)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = height - 1; y >= 0; --y)
            png_write_row(png, const_cast<png_bytep>(&pixels[size_t(y) * size_t(width) * 4]));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// The same layout back; empty when the file is not an RGBA PNG of that size.
std::vector<uint8_t> ReadRGBA(const std::string& path, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return {};
    // libpng converts to this format whatever the file stores, so an RGB file is accepted too. It
    // must be set before PNG_IMAGE_SIZE, which derives the byte count from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> top(PNG_IMAGE_SIZE(image));
    if (int(image.width) != width || int(image.height) != height ||
        png_image_finish_read(&image, nullptr, top.data(), 0, nullptr) == 0)
    {
        // A size mismatch leaves the read unfinished, so its state has to be freed here; a
        // finished read frees its own.
        png_image_free(&image);
        return {};
    }
    std::vector<uint8_t> pixels(top.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(height - 1 - y) * row], &top[size_t(y) * row], row);
    return pixels;
}

class GUITextGLESTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // A skip or fatal failure in the base SetUp does not stop this one by itself, hence the
        // check before anything else is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The function-local static runs these hooks once per process, however many tests use the
        // fixture. The surface owner map and the shader runtime below are started for each test
        // and have their counterparts in TearDown.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
            return true;
        }();
        (void)started;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        StartShaderRuntimeForScene();
    }

    // Undoes SetUp from the inside out. The active target is dropped before the render texture
    // behind it is destroyed, and the text objects go before the font and the runtimes. The device
    // check covers a SetUp that ended before there was one.
    void TearDown() override
    {
        if (m_Device != nullptr)
            RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        TextRendering::TextMeshGenerator::ClearCache();
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObjectHierarchy(*gameObject);
        m_Objects.DestroyAll();
        StopShaderRuntimeForScene();
        RenderTexture::CleanupSurfaceOwnerMap();
        MesaDeviceTest::TearDown();
    }

    template <class T> T& Make() { return m_Objects.Make<T>(); }

    TextRendering::Font& MakeFont() { return MakeLiberationFont(m_Objects); }

    TextRenderingPrivate::GUIText& MakeText(TextRendering::Font& font, const char* text)
    {
        GameObject* gameObject = CreateGameObject("text", "Transform", nullptr);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
        auto* guiText = static_cast<TextRenderingPrivate::GUIText*>(
            AddComponent(*gameObject, &TypeRecords::TextRenderingPrivate_GUIText));
        guiText->SetText(text);
        guiText->SetFont(PPtr<TextRendering::Font>(&font));
        return *guiText;
    }

    // The size and format are set before Create. A failed Create is recorded with EXPECT rather
    // than ASSERT, as gtest's ASSERT macros return void and cannot be used in a function that
    // returns a value.
    RenderTexture& MakeTarget()
    {
        RenderTexture& rt = Make<RenderTexture>();
        rt.SetWidth(kTargetWidth);
        rt.SetHeight(kTargetHeight);
        rt.SetColorFormat(kRTFormatARGB32);
        EXPECT_TRUE(rt.Create());
        return rt;
    }

    // Reads through the raw GL name, past the device, so the device must forget its cached state
    // afterwards; otherwise it could skip binds that GL no longer has. The result is RGBA, four
    // bytes a texel.
    std::vector<uint8_t> ReadTexels(TextureID texture, int width, int height)
    {
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture)));
        EXPECT_NE(0u, name);
        std::vector<uint8_t> texels = DrawTexels(name, width, height);
        m_Device->InvalidateState();
        return texels;
    }

    SceneObjects m_Objects;
    // Kept apart from m_Objects and destroyed first, while the font that the texts refer to still
    // exists.
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(GUITextGLESTest, CorvaInWhiteOnBlackMatchesItsReferenceImage)
{
    TextRendering::Font& font = MakeFont();
    TextRenderingPrivate::GUIText& text = MakeText(font, "Corva");
    text.SetFontSize(40);
    text.SetAnchor(4);
    text.SetAlignment(1);
    RenderTexture& target = MakeTarget();

    m_Device->BeginFrame();
    ASSERT_TRUE(RenderTexture::SetActive(&target));
    m_Device->SetViewport(RectInt(0, 0, kTargetWidth, kTargetHeight));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    text.RenderGUIElement(RectInt(0, 0, kTargetWidth, kTargetHeight), GetGlobalShaderPassContext());
    RenderTexture::SetActive(nullptr);

    const std::vector<uint8_t> frame = ReadTexels(target.GetTextureID(), kTargetWidth, kTargetHeight);
    const std::string reference = std::string(TestDataFolder()) + "/text/guitext-corva-256x64.png";
    const std::vector<uint8_t> expected = ReadRGBA(reference, kTargetWidth, kTargetHeight);
    const std::string written = ::testing::TempDir() + "guitext-corva-frame.png";
    // gtest evaluates the streamed operands just when the assertion fails, so the frame is written
    // to the temporary folder only then, ready to be looked at.
    ASSERT_FALSE(expected.empty()) << "no reference " << reference << "; the frame is in "
                                   << (WriteRGBA(written, frame, kTargetWidth, kTargetHeight) ? written : "no file");
    ASSERT_EQ(expected.size(), frame.size());
    int worst = 0;
    size_t where = 0;
    // Keeps the largest difference of a single channel and its pixel. Byte 1030 belongs to pixel
    // 257, reported as (1, 1) in a 256-wide frame, counted from the bottom row.
    for (size_t i = 0; i < frame.size(); ++i)
    {
        const int d = std::abs(int(frame[i]) - int(expected[i]));
        if (d > worst)
        {
            worst = d;
            where = i / 4;
        }
    }
    EXPECT_LE(worst, 8) << "pixel (" << where % kTargetWidth << ", " << where / kTargetWidth
                        << ") differs; the frame is in "
                        << (WriteRGBA(written, frame, kTargetWidth, kTargetHeight) ? written : "no file");
}

TEST_F(GUITextGLESTest, FontTextureTexelsAreFreeTypesBitmaps)
{
    TextRendering::Font& font = MakeFont();
    const std::vector<UTF16> units = Utf16(u"Corva");
    ASSERT_TRUE(font.RequestCharactersInTexture(units.data(), int32_t(units.size()), 40, 0, nullptr, 1.0f));
    const TextRendering::FontImpl& impl = font.GetImpl();
    const int W = int(impl.m_TexWidth), H = int(impl.m_TexHeight), d = impl.m_CharacterPadding;
    auto* texture = static_cast<Texture2D*>(font.GetTexture().Resolve());
    ASSERT_NE(nullptr, texture);
    const std::vector<uint8_t> texels = ReadTexels(texture->GetTextureID(), W, H);
    // The single channel reads as alpha.
    auto alpha = [&](int x, int y) { return texels[(size_t(y) * size_t(W) + size_t(x)) * 4 + 3]; };

    for (uint32_t code : {'C', 'o', 'r', 'v', 'a'})
    {
        SCOPED_TRACE(std::string(1, char(code)));
        const TextRendering::CharacterInfo* info = font.FindCharacter(code, 40, 0, 1.0f);
        ASSERT_NE(nullptr, info);
        const ReferenceGlyph reference = RenderReference(kLiberationSansPath, code, 40);
        // An empty reference would make the comparison below pass without looking at a texel.
        ASSERT_GT(reference.width * reference.rows, 0);
        // A flipped glyph is stored turned on its side, so its height in the texture is the
        // reference's width.
        const int gh = info->flipped ? reference.width : reference.rows;
        const int x = int(std::lround(info->uv.x * float(W)));
        // uv.y marks the far edge of the cell in y, so the start lies one cell height back. With
        // gh 30, padding 1 and uv.y * H at 32, y is 0 and the glyph fills rows 1 to 30.
        const int y = int(std::lround(info->uv.y * float(H))) - (gh + 2 * d);
        int differing = 0;
        for (int j = 0; j < reference.rows; ++j)
            for (int i = 0; i < reference.width; ++i)
            {
                // For a flipped glyph both axes swap and run backwards. In one 20 wide and 30
                // high, reference pixel (0, 0) is expected at column 29, row 19.
                const int column = info->flipped ? reference.rows - 1 - j : i;
                const int row = info->flipped ? reference.width - 1 - i : j;
                if (reference.pixels[size_t(j) * reference.width + i] != alpha(x + d + column, y + d + row))
                    ++differing;
            }
        EXPECT_EQ(0, differing);
        // The padding around the glyph stays clear.
        for (int i = 0; i < int(std::lround(info->uv.width * float(W))); ++i)
            EXPECT_EQ(0, alpha(x + i, y)) << i;
    }
}
} // namespace
} // namespace glestest
