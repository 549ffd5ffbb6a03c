/*
 * Reads whole files and replaces them through a temporary sibling. Write takes its four steps from
 * the table s_Steps points to, so tests can swap in failing ones; ReadWhole, MoveAside and the
 * folder sync call the system directly. Failures come back as text made from errno.
 */
#include "Platform/UIKit/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile
{
namespace
{
// An item size of 1 makes fwrite return bytes, which Write compares with the size asked for.
size_t SystemWrite(const void* data, size_t size, FILE* file)
{
    return fwrite(data, 1, size, file);
}

const WriteSteps s_SystemSteps = {&SystemWrite, &fflush, &fsync, &rename};
const WriteSteps* s_Steps = &s_SystemSteps;

// The class library's file stream buffer.
constexpr size_t kBufferSize = 8192;

std::string ErrorText(int error)
{
    // A step can fail without setting errno; EIO then stands in, since the text for 0 would read
    // as success.
    return std::strerror(error != 0 ? error : EIO);
}

void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "save" gives ".", "/save" gives "/" and "/a/save" gives "/a".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Errors are ignored here: the rename has already happened, so the new file is in place either
    // way.
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}
} // namespace

ReadResult ReadWhole(const std::string& path, std::string& data, std::string& error)
{
    data.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return ReadResult::kMissing;
        error = ErrorText(errno);
        return ReadResult::kFailed;
    }
    char buffer[16384];
    for (;;)
    {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got == 0)
            break;
        if (got < 0)
        {
            // A signal interrupted the read before any byte came, so it is simply tried again.
            if (errno == EINTR)
                continue;
            error = ErrorText(errno);
            close(fd);
            return ReadResult::kFailed;
        }
        data.append(buffer, size_t(got));
    }
    close(fd);
    return ReadResult::kRead;
}

std::string TemporaryPathOf(const std::string& path)
{
    return path + ".tmp";
}

bool Write(const std::string& path, const void* data, size_t size, std::string& error)
{
    const WriteSteps& steps = *s_Steps;
    const std::string temporary = TemporaryPathOf(path);
    // The sibling lies in the same folder because rename cannot cross file systems. O_TRUNC drops
    // what an interrupted write left behind.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = ErrorText(errno);
        return false;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
    {
        error = ErrorText(errno);
        // Without a stream the descriptor must be closed by hand; once fdopen succeeds, fclose
        // closes it.
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    setvbuf(file, nullptr, _IOFBF, kBufferSize);
    errno = 0;
    bool written = steps.write(data, size, file) == size;
    // Flush must precede sync: fsync covers only what has left the stream's buffer.
    if (written)
        written = steps.flush(file) == 0;
    if (written)
        written = steps.sync(fileno(file)) == 0;
    // Saved before fclose can overwrite errno, so the first failure is the one reported.
    int failure = errno;
    // A failed close loses data as surely as a failed write.
    if (fclose(file) != 0 && written)
    {
        written = false;
        failure = errno;
    }
    if (written && steps.rename(temporary.c_str(), path.c_str()) != 0)
    {
        written = false;
        failure = errno;
    }
    if (!written)
    {
        unlink(temporary.c_str());
        error = ErrorText(failure);
        return false;
    }
    SyncFolderOf(path);
    return true;
}

std::string MoveAside(const std::string& path)
{
    const std::string aside = path + ".corrupt";
    if (rename(path.c_str(), aside.c_str()) != 0)
        return std::string();
    return aside;
}

void SetWriteStepsForTesting(const WriteSteps* steps)
{
    s_Steps = steps != nullptr ? steps : &s_SystemSteps;
}

const WriteSteps& SystemWriteSteps()
{
    return s_SystemSteps;
}
} // namespace AtomicFile
