/*
 * Holds what transfers on different threads have in common: libcurl's global start-up, one share
 * object with its locks, and the CA bundle path. ApplyCommonOptions is the meeting point: it
 * attaches the share, which is made on first use, and the path in force at that moment to a
 * handle. A path set later reaches a handle only when the options are applied to it again.
 */
#include "Platform/Network/CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

namespace network
{
namespace
{
// DNS results and TLS sessions are shared by every transfer thread; libcurl
// cannot share its connection cache across threads, so each thread keeps
// its own handles for that.
struct Share
{
    CURLSH* handle = nullptr;
    // One mutex for each kind of shared data, so a DNS lookup in one thread does not wait for a
    // TLS session in another.
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    static_cast<Share*>(user)->locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user)
{
    static_cast<Share*>(user)->locks[data].unlock();
}

Share& GetShare()
{
    // Lives until the process ends: transfer threads may still hold it.
    static Share* share = [] {
        // Has to come before curl_share_init, as the share may be the first libcurl object the
        // process makes.
        EnsureCurlGlobal();
        Share* made = new Share();
        made->handle = curl_share_init();
        if (made->handle != nullptr)
        {
            curl_share_setopt(made->handle, CURLSHOPT_LOCKFUNC, &LockShare);
            curl_share_setopt(made->handle, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
            curl_share_setopt(made->handle, CURLSHOPT_USERDATA, made);
            curl_share_setopt(made->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(made->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        return made;
    }();
    return *share;
}

std::mutex s_SettingsMutex;
std::string s_CertificateAuthorityFile;
} // namespace

void EnsureCurlGlobal()
{
    // The static's initialiser runs once; threads that arrive meanwhile wait for it to end.
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; }();
    (void)initialised;
}

void ApplyCommonOptions(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    Share& share = GetShare();
    if (share.handle != nullptr)
        curl_easy_setopt(easy, CURLOPT_SHARE, share.handle);
    std::string caFile = GetCertificateAuthorityFile();
    if (!caFile.empty())
    {
        // libcurl copies the text, so the local string may go when this function returns.
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
}

void SetCertificateAuthorityFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_SettingsMutex);
    s_CertificateAuthorityFile = path;
}

std::string GetCertificateAuthorityFile()
{
    // The copy is made under the lock, so a caller never reads a string that a setter is changing.
    std::lock_guard<std::mutex> lock(s_SettingsMutex);
    return s_CertificateAuthorityFile;
}
} // namespace network
