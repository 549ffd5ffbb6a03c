/*
 * Replays the stored procedural corpus through the exerciser and checks that the stored seeds
 * still match the data builder's output.
 */
#include "fuzz/ProceduralExercise.h"
#include "tests/Runtime/Graphics/Substance/SubstanceTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
class ProceduralCorpus : public SubstanceTest
{
};

TEST_F(ProceduralCorpus, Replays)
{
    // A replay count of zero fails, so an empty corpus cannot pass unnoticed.
    EXPECT_GT(ReplayCorpus("procedural-corpus", ExerciseProcedural), 0u);
}

// The seeds are the data builder's: each file holds what it writes today.
TEST_F(ProceduralCorpus, TheSeedsAreTheDataBuilders)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "procedural-corpus";
    for (const auto& [name, bytes] : BuildSubstanceSeeds())
    {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        // A file that cannot be opened reads as no bytes and so differs from any non-empty seed.
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);
    }
}
} // namespace
