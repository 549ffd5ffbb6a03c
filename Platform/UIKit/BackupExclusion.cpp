/*
 * Sets or removes one extended attribute and maps errno to a three-way result. Flags of 0 let
 * setxattr create or overwrite it, and ENODATA from removexattr means there was nothing to remove.
 */
#include "Platform/UIKit/BackupExclusion.h"

#include <cerrno>
#include <sys/xattr.h>

namespace uikit
{
namespace
{
const char kBackupAttribute[] = "user.com.apple.MobileBackup";
} // namespace

BackupExclusionResult SetExcludedFromBackup(const char* path, bool exclude)
{
    if (path == nullptr)
        return BackupExclusionResult::kFailed;
    if (exclude)
    {
        const unsigned char one = 1;
        return setxattr(path, kBackupAttribute, &one, sizeof(one), 0) == 0 ? BackupExclusionResult::kDone
                                                                           : BackupExclusionResult::kFailed;
    }
    if (removexattr(path, kBackupAttribute) == 0)
        return BackupExclusionResult::kDone;
    return errno == ENODATA ? BackupExclusionResult::kNothingToRemove : BackupExclusionResult::kFailed;
}
} // namespace uikit
