/*
 * Replays the inputs of "gles-driver-corpus" through ExerciseGLESDriver from fresh global
 * capabilities, and fails when the replay reports zero.
 */
#include "fuzz/GLESDriverExercise.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

namespace glestest
{
namespace
{
TEST(GLESDriverCorpus, TheFuzzCorpusReplays)
{
    ResetGlobalCaps();
    EXPECT_GT(ReplayCorpus("gles-driver-corpus", ExerciseGLESDriver), 0u);
}
} // namespace
} // namespace glestest
