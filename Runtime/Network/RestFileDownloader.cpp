#include "Runtime/Network/RestFileDownloader.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace CorvaEngine
{
namespace CloudWebService
{
namespace
{
// The flags every file of the cloud service gets.
constexpr uint32_t kFileFlagsMask = 10;
constexpr uint32_t kFileFlagsValues = 10;
} // namespace

RestFileDownloader::RestFileDownloader(IRestDownloaderListener* listener)
    : RestDownloader(listener), m_Path(kMemCloudService)
{
}

RestFileDownloader::~RestFileDownloader()
{
    if (m_Prepared)
        CloseFile();
}

void RestFileDownloader::CloseFile()
{
    if (m_Opened)
        m_Accessor.Close();
    m_Opened = false;
}

bool RestFileDownloader::Open(const core::string& path)
{
    CloseFile();
    m_Written = 0;
    m_OpenFailed = false;
    m_Path = path;
    const core::string folder = DeleteLastPathNameComponent(path);
    if (!folder.empty() && !CreateDirectory(folder.c_str(), true))
        return false;
    if (IsDirectoryCreated(path.c_str()))
        return false;
    if (!IsFileCreated(path.c_str()) && !CreateEmptyFile(path.c_str()))
        return false;
    m_Prepared = true;
    return true;
}

size_t RestFileDownloader::OnData(const void* bytes, size_t length)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Opened)
    {
        SetFileFlags(m_Path.c_str(), kFileFlagsMask, kFileFlagsValues);
        m_Entry.Set(m_Path.c_str());
        if (!m_Accessor.Open(m_Entry, kFilePermissionWrite, 0))
        {
            m_OpenFailed = true;
            return 0;
        }
        m_Opened = true;
    }
    uint64_t written = 0;
    // A failed write ends the file as it stands: later bytes would leave a gap.
    if (!m_Accessor.Write(length, bytes, &written) || written != length)
        m_OpenFailed = true;
    m_Written += written;
    return static_cast<size_t>(written);
}

void RestFileDownloader::OnSuccess()
{
    if (m_Prepared)
        CloseFile();
    RestDownloader::OnSuccess();
}

void RestFileDownloader::OnFailure()
{
    if (m_Prepared)
        CloseFile();
    RestDownloader::OnFailure();
}
} // namespace CloudWebService
} // namespace CorvaEngine
