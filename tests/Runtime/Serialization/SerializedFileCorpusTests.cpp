#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

// Inputs the serialized-file fuzzer found interesting, replayed through the
// same steps: each must load or be refused cleanly, never crash or leak.
class SerializedFileCorpusTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        FileSystemTest::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        FileSystemTest::TearDown();
    }
};

TEST_F(SerializedFileCorpusTest, EveryInputIsLoadedOrRefusedCleanly)
{
    EXPECT_GT(ReplayCorpus("serialized-file-corpus", ExerciseSerializedFileReader), 0u);
    EXPECT_EQ(nullptr, GetPersistentManagerPtr());
}
