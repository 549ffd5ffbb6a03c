#pragma once

// What the physics tests that replay the serialized-file corpus share.
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/TestSupport/TestPaths.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadCorpusFile(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus" / name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replays every corpus file whose name starts with the prefix through the
// fuzzer's reader exercise, calling after(name) after each; answers the count.
template <class After> size_t ReplayCorpusFiles(const std::string& prefix, After after)
{
    size_t files = 0;
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus";
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
    {
        const std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::vector<uint8_t> bytes = ReadCorpusFile(name);
        ExerciseSerializedFileReader(bytes.data(), bytes.size());
        after(name);
        ++files;
    }
    return files;
}

// A fixture with the file system and the asynchronous reads up, for loads.
template <class Base> class CorpusLoadTest : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
        Base::TearDown();
    }
};
