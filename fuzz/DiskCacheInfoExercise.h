#pragma once

#include "Runtime/Player/DiskCache.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

// Reads outside bytes as a disk cache's "__info", both as an entry's and as
// the cache's own. The bytes sit in a memory file; the process-wide file
// system must exist. A time read is never negative, a list read holds no
// more names than there are lines, and an entry read with its names writes
// out and reads back the same.
inline void ExerciseDiskCacheInfo(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const char* const folder = "mem:/fuzz/entry";
    const FuzzInputFile input("mem:/fuzz/entry/__info", data, size);

    int64_t time = -1;
    dynamic_array<core::string> files(kMemTempAlloc);
    const bool listed = ReadEntryInfo(folder, time, &files);
    check(time >= 0);
    check(listed || files.empty());
    check(files.size() <= size / 2 + 1);

    int64_t bareTime = -1;
    const bool read = ReadEntryInfo(folder, bareTime, nullptr);
    check(bareTime == time);
    check(read || !listed);

    if (listed && !files.empty())
    {
        const char* const copy = "mem:/fuzz/copy";
        check(WriteEntryInfo(copy, files, time) > 0);
        int64_t copyTime = -1;
        dynamic_array<core::string> copyFiles(kMemTempAlloc);
        check(ReadEntryInfo(copy, copyTime, &copyFiles));
        check(copyTime == time && copyFiles.size() == files.size());
        for (size_t i = 0; i < files.size(); ++i)
            check(copyFiles[i] == files[i]);
        GetFileSystem()->Delete("mem:/fuzz/copy/__info", false);
    }

    int64_t expiration = -1;
    if (ReadCacheInfo(folder, expiration))
        check(expiration >= 0);
}
