#pragma once

#include "Platform/CloudKV/CloudKVStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads outside bytes as the cloud store's file. A refused file gives no
// values and a reason; an accepted one writes out in a form that reads back
// to the same values, and writing that again gives the same bytes.
inline void ExerciseCloudKVStoreFile(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    CloudKV::Values values;
    std::string error;
    if (!CloudKV::ReadValues(reinterpret_cast<const char*>(data), size, values, error))
    {
        check(values.empty() && !error.empty());
        return;
    }
    const std::string written = CloudKV::WriteValues(values);
    CloudKV::Values again;
    check(CloudKV::ReadValues(written.data(), written.size(), again, error));
    check(again == values);
    check(CloudKV::WriteValues(again) == written);
}
