#pragma once

#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <system_error>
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
        // One read of the whole file: byte by byte through a stream iterator
        // takes longer than replaying the input, unoptimised and sanitized.
        std::error_code noSize;
        const std::uintmax_t size = item.file_size(noSize);
        std::vector<uint8_t> bytes(noSize ? 0 : static_cast<size_t>(size));
        std::ifstream in(item.path(), std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
        SCOPED_TRACE(item.path().filename().string());
        exercise(bytes.data(), bytes.size());
        ++inputs;
    }
    return inputs;
}
