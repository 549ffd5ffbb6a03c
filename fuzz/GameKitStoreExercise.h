#pragma once

#include "Platform/GameKit/GameKitStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads outside bytes as each of the game-services files. A refused file
// gives an empty result and a reason; an accepted one writes out in a form
// that reads back to the same data, and writing that again gives the same
// bytes.
template <class Data, class Reader, class Writer>
inline void ExerciseGameKitFile(const uint8_t* data, size_t size, Reader reader, Writer writer)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    Data read;
    std::string error;
    if (!reader(reinterpret_cast<const char*>(data), size, read, error))
    {
        check(read == Data() && !error.empty());
        return;
    }
    const std::string written = writer(read);
    Data again;
    check(reader(written.data(), written.size(), again, error));
    check(again == read);
    check(writer(again) == written);
}

inline void ExerciseGameKitStoreFiles(const uint8_t* data, size_t size)
{
    ExerciseGameKitFile<gamekit::Achievements>(data, size, gamekit::ReadAchievements, gamekit::WriteAchievements);
    ExerciseGameKitFile<gamekit::Scores>(data, size, gamekit::ReadScores, gamekit::WriteScores);
    ExerciseGameKitFile<gamekit::Descriptions>(data, size, gamekit::ReadDescriptions, gamekit::WriteDescriptions);
}
