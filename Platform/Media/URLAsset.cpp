/*
 * Parses a clip's URL, picks the way to read its bytes and loads its tracks, duration and
 * playability in the background. LoadValuesAsynchronously records the keys and queues LoadKeys,
 * which opens a temporary reader through OpenReader and stores what it finds. One status covers
 * all the values; it moves from unknown to loading and then to loaded or failed, where it stays.
 * Results are guarded by m_Mutex, while the URL and scheme are set at construction and read
 * without it.
 */
#include "Platform/Media/URLAsset.h"

#include "Platform/Media/DispatchQueue.h"
#include "Platform/Media/HTTPClipSource.h"

#include <algorithm>
#include <cctype>

namespace media
{
namespace
{
std::string URLAssetSchemeOf(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::string();
    for (size_t i = 1; i < colon; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::string();
    }
    return url.substr(0, colon);
}

bool URLAssetIsScheme(const std::string& scheme, const char* name)
{
    if (scheme.size() != std::char_traits<char>::length(name))
        return false;
    // Only the scheme is lowered, so the name passed in must be lower case already.
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != name[i])
            return false;
    return true;
}

int URLAssetHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string PercentEscapePath(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char ch : text)
    {
        // Unsigned, so that bytes above 127 are valid for isalnum and give table indexes from 0 to
        // 15.
        const unsigned char c = static_cast<unsigned char>(ch);
        // "%", "?" and "#" are escaped too, so a file name holding them survives GetFilePath. The
        // text must not be escaped already: "a b" becomes "a%20b", and a second pass would make it
        // "a%2520b".
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':' || c == '@' ||
            c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
            c == ';' || c == '=')
            escaped += ch;
        else
        {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

std::string MakeFileURL(const std::string& absolutePath)
{
    return "file://" + PercentEscapePath(absolutePath);
}

std::shared_ptr<URLAsset> URLAsset::Create(const std::string& url, bool)
{
    // Every read of a clip is precise here: frames are found by their own
    // presentation times, never estimated.
    if (url.empty())
        return nullptr;
    return std::shared_ptr<URLAsset>(new URLAsset(url, URLAssetSchemeOf(url)));
}

URLAsset::URLAsset(std::string url, std::string scheme) : m_URL(std::move(url)), m_Scheme(std::move(scheme)) {}

bool URLAsset::IsFileURL() const
{
    return URLAssetIsScheme(m_Scheme, "file");
}

std::string URLAsset::GetFilePath() const
{
    if (!IsFileURL())
        return std::string();
    std::string rest = m_URL.substr(m_Scheme.size() + 1);
    if (rest.compare(0, 2, "//") == 0)
    {
        // An authority other than empty or localhost is not a local file.
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost")
            return std::string();
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        // Both digits must lie within the text; a "%" without two hex digits is kept as it stands.
        // The test for "?" and "#" sees undecoded text, so "%3F" adds a question mark without
        // ending the path.
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && URLAssetHexValue(rest[i + 1]) >= 0 &&
            URLAssetHexValue(rest[i + 2]) >= 0)
        {
            path += static_cast<char>(URLAssetHexValue(rest[i + 1]) * 16 + URLAssetHexValue(rest[i + 2]));
            i += 2;
        }
        else if (rest[i] == '?' || rest[i] == '#')
            break;
        else
            path += rest[i];
    }
    return path;
}

std::unique_ptr<ClipReader> URLAsset::OpenReader(std::string& error)
{
    if (IsFileURL())
    {
        const std::string path = GetFilePath();
        if (path.empty())
        {
            error = "the file URL names no local file";
            return nullptr;
        }
        return ClipReader::OpenFile(path, error);
    }
    // Asked before the HTTP check, so a delegate also takes over http and https URLs. File URLs
    // never reach it.
    if (m_ResourceLoader.GetDelegate() != nullptr)
        return ClipReader::OpenSource(m_ResourceLoader.CreateClipSource(m_URL), error);
    if (URLAssetIsScheme(m_Scheme, "http") || URLAssetIsScheme(m_Scheme, "https"))
        return ClipReader::OpenSource(CreateHTTPClipSource(m_URL), error);
    error = "the URL's scheme cannot be read";
    return nullptr;
}

void URLAsset::LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion)
{
    // Needs an asset owned by a shared pointer, as Create returns; the queued task's copy keeps it
    // alive.
    std::shared_ptr<URLAsset> self = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const std::string& key : keys)
            if (std::find(m_RequestedKeys.begin(), m_RequestedKeys.end(), key) == m_RequestedKeys.end())
                m_RequestedKeys.push_back(key);
        // Moves on from unknown alone, so asking again does not turn a loaded or failed asset back
        // to loading.
        if (m_Status == kKeyValueStatusUnknown)
            m_Status = kKeyValueStatusLoading;
    }
    // All the values come from one look at the clip, so any key loads all.
    GetGlobalDispatchQueue(kDispatchQueuePriorityDefault)
        .Async(
            [self, completion]
            {
                // LoadKeys has released m_Mutex when it returns, so the completion may query the
                // asset.
                self->LoadKeys();
                if (completion)
                    completion();
            });
}

void URLAsset::LoadKeys()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A settled result is final: later requests skip the reading and go straight to their
        // completion, and a failure is not tried again.
        if (m_Status == kKeyValueStatusLoaded || m_Status == kKeyValueStatusFailed)
            return;
    }
    std::string error;
    // Opened without the lock, so status queries need not wait for the disk or network.
    std::unique_ptr<ClipReader> reader = OpenReader(error);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!reader)
    {
        m_Status = kKeyValueStatusFailed;
        // Tells a URL that no route can read from one that was tried and failed: "ftp" without a
        // delegate is unsupported, a missing file is an unknown error.
        const bool readable = IsFileURL() || m_ResourceLoader.GetDelegate() != nullptr ||
                              URLAssetIsScheme(m_Scheme, "http") || URLAssetIsScheme(m_Scheme, "https");
        m_Error.code = readable ? kMediaErrorUnknown : kMediaErrorUnsupportedURL;
        m_Error.localizedDescription = "The operation could not be completed";
        m_Error.localizedFailureReason = error;
        return;
    }
    m_Tracks = reader->GetTracks();
    m_Duration = reader->GetDuration();
    // One decodable video or audio track is enough.
    m_Playable = false;
    for (const TrackInfo& track : m_Tracks)
        if ((track.type == kMediaTypeVideo || track.type == kMediaTypeAudio) && track.decodable)
            m_Playable = true;
    m_Status = kKeyValueStatusLoaded;
}

KeyValueStatus URLAsset::StatusOfValue(const std::string& key, MediaError* error) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // An unknown key fails whatever the asset's state; the three known keys share one status. The
    // caller's error is written only on failure.
    if (key != "tracks" && key != "playable" && key != "duration")
    {
        if (error != nullptr)
        {
            error->code = kMediaErrorUnknown;
            error->localizedDescription = "The requested key is not known";
            error->localizedFailureReason = key;
        }
        return kKeyValueStatusFailed;
    }
    if (m_Status == kKeyValueStatusFailed && error != nullptr)
        *error = m_Error;
    return m_Status;
}

std::vector<std::string> URLAsset::GetRequestedKeys() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_RequestedKeys;
}

bool URLAsset::IsPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Playable;
}

MediaTime URLAsset::GetDuration() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Duration;
}

std::vector<TrackInfo> URLAsset::GetTracks() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Tracks;
}

std::vector<TrackInfo> URLAsset::GetTracksWithMediaType(MediaType type) const
{
    std::vector<TrackInfo> tracks;
    // Works on the copy GetTracks returns. Locking m_Mutex here as well would deadlock, since
    // GetTracks takes it.
    for (const TrackInfo& track : GetTracks())
        if (track.type == type)
            tracks.push_back(track);
    return tracks;
}
} // namespace media
