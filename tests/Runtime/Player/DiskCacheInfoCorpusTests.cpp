#include "fuzz/DiskCacheInfoExercise.h"
#include "tests/Runtime/Player/DiskCacheTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

namespace DiskCacheTests
{
namespace
{
// Inputs the "__info" fuzzer found interesting, replayed through the same
// reads: each is read or refused cleanly, never a crash or an allocation
// sized from a count in the file.
TEST_F(DiskCacheTest, EveryInfoInputIsReadOrRefusedCleanly)
{
    EXPECT_GT(ReplayCorpus("disk-cache-info-corpus", ExerciseDiskCacheInfo), 0u);
}
} // namespace
} // namespace DiskCacheTests
