#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>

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
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
    size_t inputs = 0;
    LogCapture quiet;
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
    {
        std::ifstream in(item.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(item.path().filename().string());
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
    EXPECT_EQ(nullptr, GetPersistentManagerPtr());
}
