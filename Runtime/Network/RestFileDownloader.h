#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/RestDownloader.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <cstdint>

namespace CorvaEngine
{
namespace CloudWebService
{
// Writes a response body into a file: Open makes the folders and the file,
// the first bytes open it (replacing what it held), the end closes it.
class RestFileDownloader : public RestDownloader
{
public:
    explicit RestFileDownloader(IRestDownloaderListener* listener = nullptr);
    ~RestFileDownloader() override;

    // The bytes written; 0 once opening or writing the file has failed.
    size_t OnData(const void* bytes, size_t length) override;
    void OnContentLength(uint64_t length) override { m_ExpectedLength = length; }
    void OnSuccess() override;
    void OnFailure() override;
    // False when the folder or the file cannot be made, or the path is a
    // folder.
    virtual bool Open(const core::string& path);

    const core::string& GetPath() const { return m_Path; }
    uint64_t GetExpectedLength() const { return m_ExpectedLength; }
    uint64_t GetWrittenTotal() const { return m_Written; }

private:
    void CloseFile();

    bool m_Prepared = false;
    bool m_Opened = false;
    bool m_OpenFailed = false;
    core::string m_Path;
    FileEntry m_Entry;
    FileAccessor m_Accessor;
    uint64_t m_ExpectedLength = 0;
    uint64_t m_Written = 0;
};
} // namespace CloudWebService
} // namespace CorvaEngine
