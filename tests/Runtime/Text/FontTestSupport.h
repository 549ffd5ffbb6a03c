/*
 * Sets up fonts that draw with FreeType and upload to a device that keeps the texture's bytes, and
 * renders reference glyphs by calling FreeType directly. A test makes its fonts and textures
 * through the fixture, which lists them in m_Made and destroys them in TearDown(). SetUp() and
 * TearDown() also put back state shared by the whole process: the graphics caps, the rebuild
 * notification, the text mesh cache and, once HideSystemFonts() was called, the system font
 * folders and map.
 */
#pragma once

#include "Platform/UIKit/SystemFonts.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/FileBytes.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline const char* const kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* const kLiberationSansPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

inline std::vector<uint8_t> ReadFontFile(const char* path)
{
    return ReadWholeFileBytes<std::vector<uint8_t>>(path);
}

// A device that keeps the font texture as its sub-image uploads leave it.
class FontTextureDevice : public RecordingGfxDevice
{
public:
    struct SubUpload
    {
        int x, y, width, height, format;
    };
    std::vector<SubUpload> subUploads;
    int fullUploads = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int w, int h,
                         int format, int mipCount, uint32_t uploadFlags, int extraValue) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, w, h, format, mipCount, uploadFlags,
                                            extraValue);
        ++fullUploads;
        width = w;
        height = h;
        // The uploaded bytes are not copied. Filling with 0xcd instead makes a texel that no later
        // sub-upload has written easy to spot.
        pixels.assign(size_t(w) * size_t(h), 0xcd);
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int w,
                                int h, int format) override
    {
        RecordingGfxDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, w, h, format);
        subUploads.push_back({x, y, w, h, format});
        // One byte per texel is assumed. A failed ASSERT leaves this method before pixels changes,
        // though the upload is already in subUploads.
        ASSERT_EQ(w * h, dataSize);
        ASSERT_TRUE(x >= 0 && y >= 0 && x + w <= width && y + h <= height) << "upload outside the texture";
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                pixels[size_t(y + row) * size_t(width) + size_t(x + column)] = data[row * w + column];
    }
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Fonts over the real FreeType, textures on the recording device above. The
// system font lookup sees the installed fonts unless a test narrows it.
class FontTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunRuntimeInitializations();
        EnsureTextureTestEngine();
        // SetUpTestSuite() runs once for each derived suite; the static local keeps the hook to
        // one run per process.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
            return true;
        }();
        (void)started;
    }

    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 16384;
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        TextRendering::SetFontRebuiltNotification(&CountNotification);
        s_Notifications = 0;
    }

    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
        m_Made.clear();
        TextRendering::SetFontRebuiltNotification(nullptr);
        TextRendering::TextMeshGenerator::ClearCache();
        if (!m_EmptyFolder.empty())
        {
            uikit::SetFontFoldersForTesting({});
            // The map filled from the empty folder goes too, or later tests would still miss the
            // installed fonts.
            TextRendering::DestroySystemFontMap();
            std::filesystem::remove_all(m_EmptyFolder);
        }
        GetGraphicsCaps() = GraphicsCaps();
    }

    TextRendering::Font* MakeFont(const char* name = "TestFont")
    {
        auto* font = static_cast<TextRendering::Font*>(
            CreateObjectFromType(&TypeRecords::TextRendering_Font, 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->SetName(name);
        m_Made.push_back(font);
        return font;
    }

    Texture2D* MakeTexture()
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        m_Made.push_back(texture);
        return texture;
    }

    // A dynamic font over a font file's bytes, with a texture, loaded.
    TextRendering::Font* MakeDynamicFont(const char* path, int32_t fontSize = 16, std::vector<core::string> names = {})
    {
        TextRendering::Font* font = MakeFont();
        TextRendering::FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = TextRendering::kDynamicFont;
        font->SetFontSize(fontSize);
        // A null path leaves the font without data of its own, so its faces have to come from the
        // names.
        const std::vector<uint8_t> bytes = path != nullptr ? ReadFontFile(path) : std::vector<uint8_t>();
        impl.m_FontData.assign(reinterpret_cast<const char*>(bytes.data()),
                               reinterpret_cast<const char*>(bytes.data() + bytes.size()));
        impl.m_FontNames = std::move(names);
        if (impl.m_FontNames.empty())
            impl.m_FontNames.emplace_back("Arial");
        font->SetTexture(PPtr<Texture>(MakeTexture()));
        // Comes last, since it works from the data, names, size and texture set above.
        font->AfterLoad(0);
        return font;
    }

    // The system font lookup finds no font at all: only the fonts' own data.
    void HideSystemFonts()
    {
        m_EmptyFolder = std::filesystem::temp_directory_path() / "corva_w118_nofonts";
        std::filesystem::create_directories(m_EmptyFolder);
        uikit::SetFontFoldersForTesting({m_EmptyFolder.string()});
        TextRendering::DestroySystemFontMap();
    }

    static void CountNotification(TextRendering::Font&) { ++s_Notifications; }

    // The notification is a plain function without a fixture pointer, so the count is static and
    // SetUp() starts it at 0 for each test.
    static inline int s_Notifications = 0;

    FontTextureDevice device;
    // Declared after device and so destroyed before it, which keeps the installed device alive for
    // as long as it is in use.
    ScopedGfxDevice installed{&device};
    std::vector<Object*> m_Made;
    std::filesystem::path m_EmptyFolder;
};

// FreeType's own rendering of one glyph, for expected values.
struct ReferenceGlyph
{
    int width = 0, rows = 0, pitch = 0, left = 0, top = 0;
    // In 1/64 pixel: 640 means 10 pixels.
    long advance = 0;
    unsigned styleFlags = 0;
    // One byte per pixel without padding: a row starts at row * width, whatever pitch says.
    std::vector<uint8_t> pixels;
};

// Opens its own library and face on each call, so it shares nothing with the font under test. If a
// step fails, the glyph comes back without pixels and with zero sizes.
inline ReferenceGlyph RenderReference(const char* path, uint32_t code, int size,
                                      FT_Int32 loadFlags = FT_LOAD_NO_HINTING, double xx = 1.0, double xy = 0.0)
{
    ReferenceGlyph glyph;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyph;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) == 0)
    {
        // FreeType wants 16.16 fixed point: a stretch of 1.25 becomes 81920. xx widens the glyph
        // and xy slants it, by shifting each point right in proportion to its height.
        FT_Matrix matrix{FT_Fixed(xx * 65536.0), FT_Fixed(xy * 65536.0), 0, 0x10000};
        FT_Set_Transform(face, &matrix, nullptr);
        // At 72 dpi a point is one pixel, so size counts pixels; the factor 64 is for the 26.6
        // format.
        FT_Set_Char_Size(face, 0, size * 64, 72, 72);
        // The render mode sits in bits 16 to 19 of the load flags, as FT_LOAD_TARGET_MODE reads
        // it: FT_LOAD_TARGET_MONO gives FT_RENDER_MODE_MONO.
        if (FT_Load_Char(face, code, loadFlags) == 0 &&
            FT_Render_Glyph(face->glyph, FT_Render_Mode((loadFlags >> 16) & 15)) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            glyph.width = int(bitmap.width);
            glyph.rows = int(bitmap.rows);
            glyph.pitch = bitmap.pitch;
            glyph.left = face->glyph->bitmap_left;
            glyph.top = face->glyph->bitmap_top;
            // FT_Set_Transform() leaves glyph->metrics alone, so this is the advance without
            // stretch or slant.
            glyph.advance = face->glyph->metrics.horiAdvance;
            glyph.styleFlags = unsigned(face->style_flags);
            for (int row = 0; row < glyph.rows; ++row)
                for (int column = 0; column < glyph.width; ++column)
                {
                    uint8_t value;
                    // Mono bitmaps pack eight pixels into a byte, leftmost in the top bit: column
                    // 10 is byte 1, mask 0x20.
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                        value = (bitmap.buffer[row * bitmap.pitch + column / 8] & (0x80 >> (column % 8))) ? 255 : 0;
                    else
                        value = bitmap.buffer[row * bitmap.pitch + column];
                    glyph.pixels.push_back(value);
                }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

inline std::vector<UTF16> Utf16(const std::u16string& text)
{
    return std::vector<UTF16>(text.begin(), text.end());
}
