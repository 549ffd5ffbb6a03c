#include "fuzz/ArchiveReaderExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// Inputs the archive fuzzer found interesting, replayed through the same
// steps: each must open or fail cleanly, never crash or leak.
class ArchiveCorpusTest : public FileSystemTest
{
};

TEST_F(ArchiveCorpusTest, EveryInputIsReadOrRefusedCleanly)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "archive-corpus";
    size_t inputs = 0;
    LogCapture quiet;
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
    {
        std::ifstream in(item.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(item.path().filename().string());
        ExerciseArchiveReader(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}
