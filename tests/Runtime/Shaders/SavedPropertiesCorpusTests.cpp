/*
 * Replays the inputs of a corpus through one exercise routine inside the texture fixture, which
 * lends it the colour space switch, and requires a result above zero.
 */
#include "fuzz/SavedPropertiesExercise.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

namespace
{
class SavedPropertiesCorpusTest : public TextureTest
{
};

// Inputs of the saved-properties fuzzer, replayed through the same steps.
TEST_F(SavedPropertiesCorpusTest, EveryInputKeepsTheSheetAndTheSavedFormSound)
{
    EXPECT_GT(ReplayCorpus("saved-properties-corpus", [this](const uint8_t* data, size_t size)
                           { ExerciseSavedProperties(data, size, [this](int32_t space) { SetColorSpace(space); }); }),
              0u);
}
} // namespace
