/*
 * Builds serialized files that each hold one font of a stored version, exercises the reader on
 * whole, damaged and cut copies, and loads the same fonts from the corpus folder through the
 * persistent manager. CorpusFonts() ties both tests together: it gives the file name, the recipe
 * for the bytes and the values expected after loading. The loading test reads the files on disk,
 * not freshly built bytes, so a changed recipe takes effect there only once the files are written
 * again.
 */
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Text/GUITextTestSupport.h"
#include "tests/Runtime/Text/StoredFont.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace TextRendering;

namespace
{
constexpr int64_t kFontIdentifier = 1;

std::filesystem::path CorpusFolder()
{
    return std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
}

// A missing file gives an empty vector instead of an error; WithFont() turns that into a failure.
std::vector<uint8_t> ReadCorpusFile(const std::string& name)
{
    std::ifstream in(CorpusFolder() / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The vert width of 9 differs from the advances used below, so a test can tell which of the two a
// loaded glyph got its advance from.
StoredGlyph Glyph(uint32_t index, float advance, int32_t version = 2)
{
    StoredGlyph glyph;
    glyph.version = version;
    glyph.index = index;
    glyph.uv = Rectf(0.25f, 0.5f, 0.125f, -0.0625f);
    glyph.vert = Rectf(0.0f, 8.0f, 9.0f, -10.0f);
    glyph.advance = advance;
    return glyph;
}

// A serialized file holding one font of an older layout, with its tree.
std::vector<uint8_t> FontFile(StoredFont stored)
{
    // The glyph's tree is declared from a default element of the stored version.
    StoredGlyph::s_Version = stored.glyphs.empty() ? 2 : stored.glyphs[0].version;
    // The version set above comes from the first glyph alone, so the glyphs of one font must share
    // a version.
    auto tree = std::make_shared<TypeTree>();
    BuildStoredTree(stored, *tree);
    const dynamic_array<uint8_t> bytes = WriteToBytes(stored);
    // s_Version is static and would carry over to the next font, so it goes back to 2 once both
    // the tree and the bytes exist.
    StoredGlyph::s_Version = 2;
    SerializedFileWriter writer;
    writer.AddRawObject(kFontIdentifier, TypeRecords::TextRendering_Font.persistentTypeID,
                        std::vector<uint8_t>(bytes.begin(), bytes.end()), tree);
    std::vector<uint8_t> file;
    EXPECT_TRUE(writer.WriteToMemory(file));
    return file;
}

struct CorpusFont
{
    const char* name;
    std::function<StoredFont()> make;
    // What the font holds once loaded.
    size_t rects;
    // Compared with the first rect only when there is one; the entries without rects carry 0.
    float firstAdvance;
};

std::vector<CorpusFont> CorpusFonts()
{
    return {
        {"font-version1",
         []
         {
             StoredFont stored;
             stored.version = 1;
             stored.lineSpacing = 0.5f;
             stored.ascent = 10.0f;
             // The advance of 7 does not survive here: the loaded glyph is expected to have 9, the
             // width of its vert.
             stored.glyphs = {Glyph('A', 7.0f, 1)};
             return stored;
         },
         1, 9.0f},
        {"font-version2",
         []
         {
             StoredFont stored;
             stored.version = 2;
             stored.lineSpacing = 12.0f;
             stored.glyphs = {Glyph('A', 7.0f), Glyph('V', 6.0f)};
             stored.kerning = {{{'A', 'V'}, -1.5f}};
             return stored;
         },
         2, 7.0f},
        {"font-version3-grid",
         []
         {
             StoredFont stored;
             stored.version = 3;
             stored.gridFont = true;
             // 16 by 8 cells make the 128 expected rects, and the first one stands for character
             // 32, the start offset, so its advance is the 0.5 stored for 32.
             stored.countX = 16;
             stored.countY = 8;
             stored.asciiStartOffset = 32;
             stored.widths = {{32, 0.5f}, {33, 0.25f}};
             return stored;
         },
         128, 0.5f},
        {"font-version3-grid-impossible",
         []
         {
             StoredFont stored;
             stored.version = 3;
             stored.gridFont = true;
             // No columns means no grid can be laid out: the font still loads, with no rects and a
             // logged message.
             stored.countX = 0;
             stored.countY = 8;
             return stored;
         },
         0, 0.0f},
        {"font-version4",
         []
         {
             StoredFont stored;
             stored.version = 4;
             stored.ascent = 10.0f;
             stored.descent = -3.0f;
             stored.glyphs = {Glyph('a', 5.0f), Glyph('b', 6.0f)};
             stored.names = {"Family"};
             return stored;
         },
         2, 5.0f},
        {"font-version5",
         []
         {
             StoredFont stored;
             stored.glyphs = {Glyph('x', 4.0f), Glyph('y', 3.0f), Glyph('z', 2.0f)};
             stored.kerning = {{{'x', 'y'}, 0.5f}, {{'y', 'z'}, -0.5f}};
             stored.names = {"Family", "Other"};
             stored.fallbacks.resize(2);
             return stored;
         },
         3, 4.0f},
        {"font-version5-dynamic",
         []
         {
             StoredFont stored;
             stored.convertCase = kDynamicFont;
             // A dynamic font drops its stored glyphs on load, hence the expected count of 0
             // despite this one.
             stored.glyphs = {Glyph('A', 7.0f)};
             const char garbage[] = "not a font file at all, only bytes";
             stored.data.assign(garbage, garbage + sizeof(garbage));
             stored.names = {"Arial"};
             return stored;
         },
         0, 0.0f},
    };
}

// Fonts of every stored version in serialized files, as the writer of the
// engine's data makes them, loaded through the persistent manager.
class FontFileCorpusTest : public GUITextTest
{
protected:
    static void SetUpTestSuite()
    {
        GUITextTest::SetUpTestSuite();
        EnsureConvertingReaderReady();
    }

    // Loads the font of a corpus file and hands it to the check.
    void WithFont(const std::string& name, const std::function<void(Font*)>& check)
    {
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ASSERT_FALSE(bytes.empty()) << name;
        const FuzzInputFile input("mem:/fonts/font.assets", bytes.data(), bytes.size());
        PersistentManager& persistent = GetPersistentManager();
        Object* object =
            persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), kFontIdentifier));
        // A failed ASSERT in the check returns from the check alone, so the object is still
        // destroyed and the stream closed. An object of another type is passed on as null.
        check(object != nullptr && object->Is<Font>() ? static_cast<Font*>(object) : nullptr);
        if (object != nullptr)
            DestroySingleObject(object);
        // Every corpus file is served under the same path, so the stream has to be closed before
        // the next call puts other bytes there.
        persistent.CloseStream(input.GetPath(), true);
    }
};

// Set CORVA_FONT_CORPUS_OUT to a folder to write the files anew.
TEST_F(FontFileCorpusTest, TheWrittenFilesLoadAndSurviveDamage)
{
    LogCapture quiet;
    const char* folder = std::getenv("CORVA_FONT_CORPUS_OUT");
    for (const CorpusFont& font : CorpusFonts())
    {
        SCOPED_TRACE(font.name);
        const std::vector<uint8_t> bytes = FontFile(font.make());
        if (folder != nullptr)
        {
            std::ofstream out(std::filesystem::path(folder) / font.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        // Every seventh byte has four of its bits flipped, one byte per copy, and the intact file
        // is cut at the same offset. The first cut, at 0, is an empty input.
        for (size_t i = 0; i < bytes.size(); i += 7)
        {
            std::vector<uint8_t> damaged = bytes;
            damaged[i] ^= 0xA5;
            ExerciseSerializedFileReader(damaged.data(), damaged.size());
            ExerciseSerializedFileReader(bytes.data(), i);
        }
    }
}

TEST_F(FontFileCorpusTest, EveryStoredVersionLoadsConverted)
{
    for (const CorpusFont& font : CorpusFonts())
    {
        SCOPED_TRACE(font.name);
        LogCapture capture;
        WithFont(font.name,
                 [&](Font* loaded)
                 {
                     ASSERT_NE(nullptr, loaded);
                     const dynamic_array<CharacterInfo>& rects = loaded->GetImpl().m_CharacterRects;
                     ASSERT_EQ(font.rects, rects.size());
                     if (!rects.empty())
                     {
                         EXPECT_FLOAT_EQ(font.firstAdvance, rects[0].advance);
                     }
                 });
        // Two entries load without rects. The dynamic one is meant to, so only the impossible grid
        // must have logged a message.
        if (font.rects == 0 && !std::string(font.name).ends_with("dynamic"))
        {
            EXPECT_NE(std::string::npos, capture.Text().find("invalid grid")) << capture.Text();
        }
    }
    WithFont("font-version5",
             [](Font* loaded)
             {
                 ASSERT_NE(nullptr, loaded);
                 ASSERT_NE(nullptr, loaded->GetKerningValue('y', 'z'));
                 EXPECT_EQ(-0.5f, *loaded->GetKerningValue('y', 'z'));
                 EXPECT_EQ(2u, loaded->GetImpl().m_FontNames.size());
             });
    LogCapture capture;
    WithFont("font-version5-dynamic", [](Font* loaded) { ASSERT_NE(nullptr, loaded); });
    EXPECT_NE(std::string::npos, capture.Text().find("Failed to load font from memory")) << capture.Text();
}
} // namespace
