/*
 * Keeps one upper-case UUID in a small text file so that later runs give the same answer. A lookup
 * reads the file first: a valid UUID is returned as it is, other content is overwritten with a new
 * UUID, and a missing file is created by linking a finished temporary into place. Losing that race
 * leads to a second read, so that runs starting together agree. When nothing can be stored, the
 * caller still gets a fresh UUID and a warning is logged.
 */
#include "Platform/UIKit/VendorIdentifier.h"

#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/AtomicFile.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <unistd.h>

namespace uikit
{
namespace
{
const char kFileName[] = "VendorIdentifier";

// Cuts only at the end: "AB \r\n" becomes "AB", and text of blanks alone becomes empty. A leading
// blank stays and later fails the UUID check.
std::string Trimmed(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
        --end;
    return text.substr(0, end);
}

void FillRandom(unsigned char* bytes, size_t size)
{
    size_t filled = 0;
    while (filled < size)
    {
        // getrandom may give fewer bytes than asked, so each turn goes on from the count so far. A
        // call broken off by a signal (EINTR) is repeated; another error ends the loop and keeps
        // the bytes already there.
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got > 0)
            filled += size_t(got);
        else if (got < 0 && errno != EINTR)
            break;
    }
    if (filled == size)
        return;
    // No kernel source: the library's device (still random, not a counter).
    std::random_device device;
    for (size_t i = filled; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(device());
}

// kAlreadyThere is kept apart from kFailed because the caller answers it by reading the file
// again, whereas a failure ends in a warning.
enum class StoreResult
{
    kStored,
    kAlreadyThere,
    kFailed,
};

// Publishes the identifier only where no file is yet: of two first runs at
// once, the one that links first gives both their identifier.
StoreResult StoreIfAbsent(const std::string& path, const std::string& identifier, std::string& error)
{
    // The temporary lies beside the target because a hard link cannot cross file systems. mkstemp
    // writes the chosen name over the X's, so the string must be mutable.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
    {
        error = std::strerror(errno);
        return StoreResult::kFailed;
    }
    const std::string text = identifier + "\n";
    // The text is complete and synced before the final name exists, so the link never publishes a
    // half-written file. A short write counts as a failure.
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    // Saved here because close may change errno.
    const int writeError = errno;
    close(fd);
    // link fails with EEXIST where rename would replace the file, so the test for an existing file
    // and the publishing are one step.
    StoreResult result = StoreResult::kFailed;
    if (!written)
        error = std::strerror(writeError != 0 ? writeError : EIO);
    else if (link(temporary.c_str(), path.c_str()) == 0)
        result = StoreResult::kStored;
    else if (errno == EEXIST)
        result = StoreResult::kAlreadyThere;
    else
        error = std::strerror(errno);
    // Drops the temporary name in every outcome; after a successful link the file lives on under
    // its final name.
    unlink(temporary.c_str());
    return result;
}
} // namespace

std::string MakeUUIDString()
{
    unsigned char bytes[16];
    FillRandom(bytes, sizeof(bytes));
    // Byte 6 gets the version 4 in its high half and byte 8 the variant bits 10 at its top: 0xAB
    // becomes 0x4B in the first, 0xFF becomes 0xBF in the second.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Checks the shape only: 36 characters, dashes at 8, 13, 18 and 23, digits or A to F elsewhere.
// Lower case is refused; version and variant are not looked at.
bool IsUUIDString(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
        }
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
        {
            return false;
        }
    }
    return true;
}

std::string VendorIdentifierIn(const std::string& folder)
{
    if (folder.empty())
    {
        LogReport(kLogModeWarning, "Vendor identifier: there is no Library folder to keep it in; it will differ on "
                                   "the next run");
        return MakeUUIDString();
    }
    const std::string path = folder + "/" + kFileName;
    // The second attempt serves a run that found no file but lost the race to store one; the other
    // paths return within the loop.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        std::string data;
        std::string error;
        const AtomicFile::ReadResult read = AtomicFile::ReadWhole(path, data, error);
        if (read == AtomicFile::ReadResult::kRead)
        {
            const std::string stored = Trimmed(data);
            if (IsUUIDString(stored))
                return stored;
            const std::string identifier = MakeUUIDString();
            const std::string text = identifier + "\n";
            if (AtomicFile::Write(path, text.data(), text.size(), error))
                LogReportFormat(kLogModeWarning, 0, "Vendor identifier: '%s' held no identifier; a new one is kept",
                                path.c_str());
            else
                LogReportFormat(kLogModeWarning, 0,
                                "Vendor identifier: '%s' held no identifier and cannot be replaced (%s); it will "
                                "differ on the next run",
                                path.c_str(), error.c_str());
            return identifier;
        }
        // Only a missing file leads to a store. One that exists but could not be read is left as
        // it is.
        const std::string identifier = MakeUUIDString();
        if (read == AtomicFile::ReadResult::kMissing)
        {
            const StoreResult stored = StoreIfAbsent(path, identifier, error);
            if (stored == StoreResult::kStored)
                return identifier;
            // Another run stored one first: read that.
            if (stored == StoreResult::kAlreadyThere)
                continue;
        }
        LogReportFormat(kLogModeWarning, 0,
                        "Vendor identifier: cannot keep it in '%s' (%s); it will differ on the "
                        "next run",
                        path.c_str(), error.c_str());
        return identifier;
    }
    // Reached when both attempts found no file on reading, yet found one on linking.
    LogReportFormat(kLogModeWarning, 0, "Vendor identifier: '%s' keeps changing; this run's will differ on the next",
                    path.c_str());
    return MakeUUIDString();
}

std::string IdentifierForVendor()
{
    return VendorIdentifierIn(GetLibraryFolder());
}
} // namespace uikit
