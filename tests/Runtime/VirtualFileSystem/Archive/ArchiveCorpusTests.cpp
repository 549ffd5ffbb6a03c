#include "fuzz/ArchiveReaderExercise.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

// Inputs the archive fuzzer found interesting, replayed through the same
// steps: each must open or fail cleanly, never crash or leak.
class ArchiveCorpusTest : public FileSystemTest
{
};

TEST_F(ArchiveCorpusTest, EveryInputIsReadOrRefusedCleanly)
{
    EXPECT_GT(ReplayCorpus("archive-corpus", ExerciseArchiveReader), 0u);
}
