#pragma once

#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/FileBytes.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

// Feeds every file of a corpus folder under the test data to exercise(data,
// size), with the console captured (broken inputs report by design); each
// failure names the input. Returns how many inputs ran.
template <class Exercise> size_t ReplayCorpus(const char* folderName, Exercise exercise)
{
    const std::filesystem::path folder = std::filesystem::path(CORVA_TEST_DATA_DIR) / folderName;
    size_t inputs = 0;
    LogCapture quiet;
    for (const std::filesystem::directory_entry& item : std::filesystem::directory_iterator(folder))
    {
        const std::vector<uint8_t> bytes = ReadWholeFileBytes<std::vector<uint8_t>>(item.path());
        SCOPED_TRACE(item.path().filename().string());
        exercise(bytes.data(), bytes.size());
        ++inputs;
    }
    return inputs;
}
