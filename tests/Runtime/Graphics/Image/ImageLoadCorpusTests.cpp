#include "fuzz/ImageLoadExercise.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
class ImageLoadCorpus : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GetGraphicsCaps().maxTextureSize = 16384;
        GetGraphicsCaps().npot = 2;
        device.recording = false;
    }
};

// The fuzz target's inputs (the seeds: PNGs of every colour type and bit
// depth, interlaced and with gamma and transparency chunks, baseline and
// progressive JPEGs, whole and cut short), through the same calls.
TEST_F(ImageLoadCorpus, EveryInputLoadsIntoTexturesThatHoldTheirPixels)
{
    EXPECT_GT(ReplayCorpus("image-load-corpus", imageloadfuzz::ExerciseImageLoad), 0u);
}
} // namespace
