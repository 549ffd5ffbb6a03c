#pragma once

// The attribute that keeps a file out of device backups: an extended
// attribute in the "user." namespace holding the one byte 1.

namespace uikit
{
enum class BackupExclusionResult
{
    kDone,
    // Removal of an attribute the file does not have.
    kNothingToRemove,
    // No such file, or a file system that refuses "user." attributes.
    kFailed,
};

// Sets the attribute (exclude true; setting it again leaves one attribute)
// or removes it (exclude false).
BackupExclusionResult SetExcludedFromBackup(const char* path, bool exclude);
} // namespace uikit
