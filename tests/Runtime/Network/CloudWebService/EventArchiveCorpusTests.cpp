/*
 * Replays the stored corpus through the event archive exercise; the replay count must be above 0,
 * so a missing corpus fails.
 */
#include "fuzz/EventArchiveExercise.h"

#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace CloudServiceTests
{
namespace
{
TEST(EventArchiveCorpus, EveryInputLoadsAndBatchesSoundly)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    EXPECT_GT(ReplayCorpus("event-archive-corpus", ExerciseEventArchive), 0u);
}
} // namespace
} // namespace CloudServiceTests
