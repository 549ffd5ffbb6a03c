#pragma once

#include "Platform/UIKit/PlayerPrefs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads outside bytes as a preference file. A refused file gives no values
// and a reason; an accepted one writes out in a form that reads back to the
// same values, and writing that again gives the same bytes.
inline void ExercisePlayerPrefsFile(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    PlayerPrefs::Values values;
    std::string error;
    const bool read = PlayerPrefs::ReadValues(reinterpret_cast<const char*>(data), size, values, error);
    if (!read)
    {
        check(values.empty() && !error.empty());
        return;
    }
    const std::string written = PlayerPrefs::WriteValues(values);
    PlayerPrefs::Values again;
    check(PlayerPrefs::ReadValues(written.data(), written.size(), again, error));
    check(again == values);
    check(PlayerPrefs::WriteValues(again) == written);
}
