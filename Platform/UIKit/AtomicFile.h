#pragma once

// Whole-file reads and replacing writes for the stores kept in the user's
// folders. A write goes to "<path>.tmp", is flushed and synced, then renamed
// over the path, and the folder is synced: a failure at any step leaves the
// old file whole. One thread at a time (the game-services store writes from
// its worker); the write steps are set before any write starts.

#include <cstddef>
#include <cstdio>
#include <string>

namespace AtomicFile
{
enum class ReadResult
{
    kRead,
    kMissing,
    kFailed,
};
// The file's bytes; on kFailed, error names the reason.
ReadResult ReadWhole(const std::string& path, std::string& data, std::string& error);

// False with the reason in error; the temporary file is gone then.
bool Write(const std::string& path, const void* data, size_t size, std::string& error);
std::string TemporaryPathOf(const std::string& path);

// Moves the file to "<path>.corrupt", replacing an older one there; the
// name it got, or empty when it could not be moved.
std::string MoveAside(const std::string& path);

// The steps a write goes through, replaceable so that tests can fail each.
struct WriteSteps
{
    size_t (*write)(const void* data, size_t size, FILE* file);
    int (*flush)(FILE* file);
    int (*sync)(int fd);
    int (*rename)(const char* from, const char* to);
};
// Null restores the system's steps.
void SetWriteStepsForTesting(const WriteSteps* steps);
const WriteSteps& SystemWriteSteps();
} // namespace AtomicFile
