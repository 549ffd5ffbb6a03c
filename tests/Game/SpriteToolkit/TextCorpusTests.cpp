/*
 * Builds text layout inputs from a test font and feeds them to the fuzz entry point, so the
 * fuzzer's byte format is exercised by ordinary tests. The first test packs a font, settings and
 * text into bytes, reads the font back into a second script to prove the fields survive, then runs
 * the layout on those bytes. It next switches the same font to a character map and repeats the
 * run. The second test replays the stored corpus through the same entry point.
 */
#include "fuzz/TextLayoutExercise.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace SpriteToolkitTests
{
namespace
{
class TextCorpusTest : public TextSceneTest
{
protected:
    // What the fuzz target reads: the font's length, its fields, four
    // setting bytes and the text's code units.
    static std::vector<uint8_t> Seed(PixFontData* font, const uint8_t (&settings)[4], const std::u16string& text)
    {
        const dynamic_array<uint8_t> fields =
            spritetoolkitfuzz::WriteFields(*static_cast<MonoBehaviour*>(GetCachedNativePointer(font)));
        std::vector<uint8_t> seed(4);
        const uint32_t length = uint32_t(fields.size());
        // The length goes first in the machine's own byte order, and the reader copies it back
        // with the same memcpy, so the fields start at byte 4.
        std::memcpy(seed.data(), &length, 4);
        seed.insert(seed.end(), fields.begin(), fields.end());
        seed.insert(seed.end(), settings, settings + 4);
        const auto* units = reinterpret_cast<const uint8_t*>(text.data());
        seed.insert(seed.end(), units, units + text.size() * 2);
        return seed;
    }
    static void Keep(const char* name, const std::vector<uint8_t>& seed)
    {
        // With the variable unset nothing is written and the test only checks. The temporary
        // stream closes at the end of the statement.
        if (const char* folder = std::getenv("CORVA_TEXT_LAYOUT_SEEDS"))
            std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
};

TEST_F(TextCorpusTest, StoredFontFieldsReadBackAndLayOut)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            font->version = 2;
            font->texelSize = Vector2(0.5f, 0.5f);
            font->kerningPairs = Nakri::Array<PixFontKerning*>::New(1);
            font->kerningPairs->GetData()[0] = static_cast<PixFontKerning*>(PixFontKerning::StaticClass()->New());
            font->kerningPairs->GetData()[0]->first = 'A';
            font->kerningPairs->GetData()[0]->second = 'V';
            font->kerningPairs->GetData()[0]->amount = -0.25f;
            font->characters->GetData()['q']->channel = 9;
            const uint8_t settings[4] = {0x3 | 0x4 | (6 << 4), 4, 24, 1};
            const std::vector<uint8_t> seed = Seed(font, settings, U16("AV ^cF00Fred ^^ ^GFF0000FF0000FFFFgrad\nq^5x"));

            uint32_t length = 0;
            std::memcpy(&length, seed.data(), 4);
            MonoBehaviour* native = nullptr;
            auto* read = spritetoolkitfuzz::AddScript<PixFontData>(*MakeObject("Read"), &native);
            spritetoolkitfuzz::ReadFields(*native, seed.data() + 4, length);
            EXPECT_EQ(read->version, 2);
            // ASSERT leaves only this lambda, so a wrong length stops the reads at 'W' (87) and
            // 'q' (113) and also skips both layout runs.
            ASSERT_EQ(Nakri::Array<PixFontChar*>::LengthOf(read->characters), 128);
            EXPECT_FLOAT_EQ(read->characters->GetData()['W']->advance, 2.0f);
            EXPECT_EQ(read->characters->GetData()['q']->channel, 9);
            ASSERT_EQ(Nakri::Array<PixFontKerning*>::LengthOf(read->kerningPairs), 1);
            EXPECT_FLOAT_EQ(read->kerningPairs->GetData()[0]->amount, -0.25f);
            Keep("style-codes-and-wrap", seed);
            textlayoutfuzz::ExerciseTextLayout(seed.data(), seed.size());

            font->useCharacterMap = true;
            font->mapKeys = System::Collections::Generic::List<int32_t>::New();
            font->mapValues = System::Collections::Generic::List<PixFontChar*>::New();
            // Both lists grow in step, because an entry's key and glyph share an index. The keys
            // hold a duplicate 'a' and no 0, the key that lookup falls back to.
            for (int32_t key : {'a', 'a', 'b'})
            {
                font->mapKeys->Add(key);
                font->mapValues->Add(GlyphFor(key));
            }
            font->hasTextureGradients = true;
            font->gradientCount = 3;
            font->channelPacked = true;
            const uint8_t packed[4] = {0x1 | 0x8, 7, 8, 5};
            const std::vector<uint8_t> mapSeed = Seed(font, packed, U16("abc^9a^g0F0F"));
            Keep("map-without-fallback", mapSeed);
            textlayoutfuzz::ExerciseTextLayout(mapSeed.data(), mapSeed.size());
        });
}

TEST_F(TextCorpusTest, TheFuzzCorpusReplays)
{
    // A result of 0 fails, so the test cannot pass without replaying anything.
    EXPECT_GT(ReplayCorpus("text-layout-corpus", textlayoutfuzz::ExerciseTextLayout), 0u);
}
} // namespace
} // namespace SpriteToolkitTests
