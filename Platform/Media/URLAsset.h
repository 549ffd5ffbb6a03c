#pragma once

#include "Platform/Media/AssetResourceLoader.h"
#include "Platform/Media/ClipReader.h"
#include "Platform/Media/MediaTime.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media
{
enum KeyValueStatus
{
    kKeyValueStatusUnknown,
    kKeyValueStatusLoading,
    kKeyValueStatusLoaded,
    kKeyValueStatusFailed,
};

struct MediaError
{
    int32_t code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;
};

// Error codes the layer's errors carry.
enum MediaErrorCode
{
    kMediaErrorUnknown = -11800,
    kMediaErrorUnsupportedURL = -11828,
    kMediaErrorDecodeFailed = -11821,
};

// A clip named by a URL: a file URL is read from disk, any other scheme
// through the asset's resource loader and its delegate. Its values
// ("tracks", "playable", "duration") are loaded on the layer's queue.
class URLAsset : public std::enable_shared_from_this<URLAsset>
{
public:
    // Null for empty text.
    static std::shared_ptr<URLAsset> Create(const std::string& url, bool preciseDurationAndTiming = false);

    const std::string& GetURL() const { return m_URL; }
    // The scheme as written ("" without one).
    const std::string& GetScheme() const { return m_Scheme; }
    bool IsFileURL() const;
    // The decoded path of a file URL.
    std::string GetFilePath() const;
    AssetResourceLoader& GetResourceLoader() { return m_ResourceLoader; }

    // The completion runs on the layer's queue once every key is loaded or
    // failed; the asset stays alive until then.
    void LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion);
    KeyValueStatus StatusOfValue(const std::string& key, MediaError* error = nullptr) const;
    // The keys asked for so far, in the order first asked.
    std::vector<std::string> GetRequestedKeys() const;

    // Meaningful once the keys are loaded.
    bool IsPlayable() const;
    MediaTime GetDuration() const;
    std::vector<TrackInfo> GetTracks() const;
    std::vector<TrackInfo> GetTracksWithMediaType(MediaType type) const;

    // A decoder of its own on the asset's bytes (items and readers each
    // take one). Null with the reason.
    std::unique_ptr<ClipReader> OpenReader(std::string& error);

private:
    URLAsset(std::string url, std::string scheme);
    void LoadKeys();

    std::string m_URL;
    std::string m_Scheme;
    AssetResourceLoader m_ResourceLoader;
    mutable std::mutex m_Mutex;
    KeyValueStatus m_Status = kKeyValueStatusUnknown;
    MediaError m_Error;
    std::vector<TrackInfo> m_Tracks;
    std::vector<std::string> m_RequestedKeys;
    MediaTime m_Duration;
    bool m_Playable = false;
};

// A file URL of an absolute path, percent-escaped.
std::string MakeFileURL(const std::string& absolutePath);
// Percent-escapes what a URL's path may not hold (UTF-8 bytes included).
std::string PercentEscapePath(const std::string& text);
} // namespace media
