/*
 * Splits URL text into its parts with libcurl's parser and resolves references against a parsed
 * URL. The constructor answers from a one-entry cache for each thread or calls Parse, which sets
 * the valid flag last. GetFilePath and Resolve parse the normalised text again on a handle of
 * their own, so a URL holds only strings and can be copied freely.
 */
#include "Platform/Network/URL.h"

#include "Platform/Network/CurlGlobal.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace network
{
namespace
{
struct URLHandleDeleter
{
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
typedef std::unique_ptr<CURLU, URLHandleDeleter> URLHandle;

// Copies one part out of the handle and frees libcurl's string. On false, out is left as it was,
// so a missing part stays empty in a new URL.
bool GetPart(CURLU* handle, CURLUPart part, unsigned flags, std::string& out)
{
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr)
        return false;
    out = value;
    curl_free(value);
    return true;
}

// libcurl accepts text with spaces and control characters in some parts;
// the platform's URL parser does not, and neither do we.
bool HasForbiddenCharacters(std::string_view text)
{
    // The bytes are unsigned, so those from 0x80 up (UTF-8 text) pass.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f)
            return true;
    return false;
}
} // namespace

URL::URL(std::string_view text)
{
    // A game sends request after request to the same address, and libcurl's
    // parse is the larger part of setting one up: the last result on this
    // thread is kept. Never one that holds credentials.
    struct LastParse
    {
        std::string text;
        URL url;
        bool held = false;
    };
    // One for each thread, so it needs no lock.
    thread_local LastParse last;
    if (last.held && last.text == text)
    {
        *this = last.url;
        return;
    }
    Parse(text);
    last.held = !m_HasUser && !m_HasPassword;
    if (last.held)
    {
        last.text.assign(text);
        last.url = *this;
    }
    else
    {
        last.text.clear();
        last.url = URL();
    }
}

void URL::Parse(std::string_view text)
{
    // Set first: each early return below then leaves an invalid URL with its original text.
    m_Absolute = text;
    if (text.empty() || HasForbiddenCharacters(text))
        return;
    EnsureCurlGlobal();
    URLHandle handle(curl_url());
    if (!handle)
        return;
    const std::string copy(text);
    // The flag lets schemes that libcurl cannot transfer parse as well; whether one is supported
    // is for the caller to decide.
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return;

    std::string absolute;
    if (!GetPart(handle.get(), CURLUPART_URL, 0, absolute) || !GetPart(handle.get(), CURLUPART_SCHEME, 0, m_Scheme))
        return;
    for (char& c : m_Scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    GetPart(handle.get(), CURLUPART_HOST, 0, m_Host);
    GetPart(handle.get(), CURLUPART_PORT, 0, m_Port);
    GetPart(handle.get(), CURLUPART_PATH, 0, m_Path);
    m_HasQuery = GetPart(handle.get(), CURLUPART_QUERY, 0, m_Query);
    m_HasFragment = GetPart(handle.get(), CURLUPART_FRAGMENT, 0, m_Fragment);
    m_HasUser = GetPart(handle.get(), CURLUPART_USER, CURLU_URLDECODE, m_User);
    m_HasPassword = GetPart(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE, m_Password);
    m_Absolute = absolute;
    m_Valid = true;
}

std::string URL::GetFilePath() const
{
    if (!IsFileURL())
        return std::string();
    EnsureCurlGlobal();
    URLHandle handle(curl_url());
    std::string path;
    // Decoded here and not in Parse, so GetPath keeps "/a%20b" while this gives "/a b".
    if (handle && curl_url_set(handle.get(), CURLUPART_URL, m_Absolute.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
        GetPart(handle.get(), CURLUPART_PATH, CURLU_URLDECODE, path);
    return path;
}

URL URL::Resolve(std::string_view reference) const
{
    if (!m_Valid || reference.empty() || HasForbiddenCharacters(reference))
        return URL();
    EnsureCurlGlobal();
    URLHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, m_Absolute.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return URL();
    const std::string copy(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return URL();
    std::string absolute;
    if (!GetPart(handle.get(), CURLUPART_URL, 0, absolute))
        return URL();
    // Goes through the constructor, so the result has its parts split and checked like any other
    // URL.
    return URL(absolute);
}
} // namespace network
