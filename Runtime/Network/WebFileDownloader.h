#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Network/RestFileDownloader.h"

namespace CorvaEngine
{
namespace CloudWebService
{
// A file sink with its own REST client: downloads one URL into a file
// below a folder, with GET, or with POST when there is a body to send.
template <class Client, class HeaderMap> class WebFileDownloader : public RestFileDownloader
{
public:
    explicit WebFileDownloader(IRestDownloaderListener* listener = nullptr)
        : RestFileDownloader(listener), m_TargetName(kMemCloudService), m_Body(kMemCloudService)
    {
    }

    // False when the file cannot be made or no request could start.
    bool Download(const core::string& url, const core::string& folder, const core::string& name,
                  const core::string& body)
    {
        return Prepare(url, folder, name, body) && Start();
    }

    // Sets the request up and makes the file; false when it cannot be made.
    bool Prepare(const core::string& url, const core::string& folder, const core::string& name,
                 const core::string& body)
    {
        m_Client.SetUrl(url);
        m_Client.SetDownloadListener(this);
        m_TargetName = name;
        m_Body = body;
        return Open(AppendPathName(folder, name));
    }

    // GET without a body, POST with one; false when no request could start.
    bool Start()
    {
        if (m_Body.empty())
            return !m_Client.Get();
        m_Client.SetBody(m_Body.data(), m_Body.size());
        return !m_Client.Post();
    }

    Client& GetClient() { return m_Client; }
    const core::string& GetTargetName() const { return m_TargetName; }

private:
    Client m_Client;
    core::string m_TargetName;
    core::string m_Body;
};
} // namespace CloudWebService
} // namespace CorvaEngine
