/*
 * Runs the transport frame exercise over a stored corpus; a replay result of zero fails.
 */
#include "fuzz/TransportFrameExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace TransportTests
{
namespace
{
TEST(TransportFrameCorpusTest, ReplaysEveryInput)
{
    EXPECT_GT(ReplayCorpus("transport-frame-corpus", ExerciseTransportFrame), 0u);
}
} // namespace
} // namespace TransportTests
