/*
 * Runs fonts through the fuzz exercisers and through a direct transfer to show that damaged input
 * is survived. The exerciser tests compare no glyph values: they pass when the calls return, and
 * the corpus test also asks for at least 20 replayed inputs.
 */
#include "fuzz/FontExercise.h"
#include "tests/Runtime/Text/FontTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
class FontCorpusTest : public FontTest
{
};

TEST_F(FontCorpusTest, EveryCorpusInputLoadsAndServesWithoutFault)
{
    EXPECT_GE(ReplayCorpus("font-corpus", &fontfuzz::Exercise), 20u);
}

TEST_F(FontCorpusTest, DamagedCopiesOfTheInstalledFontsLoadAndServe)
{
    // The fixed seed flips the same bits on each run, so a failure can be repeated.
    std::mt19937 random(118);
    for (const char* path : {kDejaVuSansPath, kLiberationSansPath})
    {
        const std::vector<uint8_t> bytes = ReadFontFile(path);
        ASSERT_FALSE(bytes.empty());
        LogCapture quiet;
        fontfuzz::ExerciseFontData(bytes.data(), bytes.size());
        for (int copy = 0; copy < 4; ++copy)
        {
            std::vector<uint8_t> damaged = bytes;
            for (int flip = 0; flip < 64; ++flip)
                damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
            fontfuzz::ExerciseFontData(damaged.data(), damaged.size());
            // The damaged bytes are also cut short: copies 0 to 3 keep a half, a third, a quarter
            // and a fifth of them.
            fontfuzz::ExerciseFontData(damaged.data(), damaged.size() / (copy + 2));
        }
    }
}

TEST_F(FontCorpusTest, StoredCountsBeyondTheBytesLeftReadNothing)
{
    // The corpus's stored font claims 2^31-1 glyphs in a few hundred bytes.
    const std::filesystem::path file = std::filesystem::path(CORVA_TEST_DATA_DIR) / "font-corpus" / "object-huge-count";
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // The file's first byte is not part of the stored font and is left out; the size check above
    // keeps begin() + 1 inside the vector.
    stored.assign(bytes.begin() + 1, bytes.end());
    TextRendering::Font* font = MakeFont();
    LogCapture quiet;
    MemoryCacheReader cacher(stored);
    BinaryStreamReader reader(kNoTransferOptions);
    reader.GetCacheReader().Begin(cacher, 0, stored.size());
    font->VirtualTransfer(reader);
    reader.GetCacheReader().End();
    EXPECT_LT(font->GetImpl().m_CharacterRects.size(), 16u);
}
} // namespace
