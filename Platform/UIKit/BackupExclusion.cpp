#include "Platform/UIKit/BackupExclusion.h"

#include <cerrno>
#include <sys/xattr.h>

namespace
{
const char* kBackupAttribute = "user.com.apple.MobileBackup";
constexpr uint32_t kFlagHidden = 1;
constexpr uint32_t kFlagNoBackup = 8;
} // namespace

bool SetFileFlagsIOS(const char* path, uint32_t mask, uint32_t value)
{
    const uint32_t flags = kFlagHidden | kFlagNoBackup;
    if ((mask & flags) == 0 || ((value & flags) == 0 && (mask & kFlagNoBackup) == 0))
        return true;
    if (path == nullptr)
        return false;

    if ((value & flags) != 0)
    {
        const unsigned char one = 1;
        return setxattr(path, kBackupAttribute, &one, sizeof(one), 0) == 0;
    }
    if (removexattr(path, kBackupAttribute) == 0)
        return true;
    // Nothing to remove is the state that was asked for.
    return errno == ENODATA;
}
