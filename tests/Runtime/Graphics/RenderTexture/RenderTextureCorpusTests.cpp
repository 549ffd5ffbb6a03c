/*
 * Replays the stored render texture corpus through the fuzz exercise function on the fixture's
 * device, and fails if nothing was replayed.
 */
#include "fuzz/RenderTextureExercise.h"
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
class RenderTextureCorpus : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // Nothing here reads the call list, so recording is off.
        rtDevice.recording = false;
    }
};

TEST_F(RenderTextureCorpus, Replays)
{
    EXPECT_GT(ReplayCorpus("render-texture-corpus", rendertexturefuzz::ExerciseRenderTexture), 0u);
}
} // namespace
