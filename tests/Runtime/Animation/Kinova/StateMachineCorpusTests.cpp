#include "fuzz/StateMachineConstantExercise.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace
{
// Every input of the fuzzer's corpus is checked and, when it passes, started
// and stepped without reading outside its records.
TEST(StateMachineCorpus, Replays)
{
    AnimationTests::EnsureAnimationTestEngine();
    EXPECT_GT(ReplayCorpus("statemachine-corpus", statemachinefuzz::ExerciseStateMachineConstant), 0u);
}
} // namespace
