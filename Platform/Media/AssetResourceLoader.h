#pragma once

#include "Platform/Media/ClipReader.h"
#include "Platform/Media/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media
{
// Bytes handed over without a copy: the deallocator runs, on whichever
// thread drops the last reference, when the data is no longer used.
class MediaData
{
    // Keeps the constructor to WithBytesNoCopy while make_shared calls it.
    struct FactoryKey
    {
        explicit FactoryKey() = default;
    };

public:
    typedef std::function<void(void* bytes, size_t length)> Deallocator;

    MediaData(FactoryKey, void* bytes, size_t length, Deallocator deallocator);

    static std::shared_ptr<MediaData> WithBytesNoCopy(void* bytes, size_t length, Deallocator deallocator);
    ~MediaData();
    MediaData(const MediaData&) = delete;
    MediaData& operator=(const MediaData&) = delete;

    const uint8_t* GetBytes() const { return static_cast<const uint8_t*>(m_Bytes); }
    size_t GetLength() const { return m_Length; }

private:
    void* m_Bytes;
    size_t m_Length;
    Deallocator m_Deallocator;
};

struct ContentInformationRequest
{
    std::string contentType;
    int64_t contentLength = 0;
    bool byteRangeAccessSupported = false;
};

// One request of an asset for bytes of its resource, answered by the
// resource loader's delegate on the delegate's queue.
class AssetResourceLoadingRequest
{
public:
    AssetResourceLoadingRequest(std::string url, bool wantsContentInformation, int64_t offset, int64_t length);

    const std::string& GetURL() const { return m_URL; }
    // The scheme of the URL as written, or empty.
    std::string GetURLScheme() const;

    // Null when the request does not ask for it.
    ContentInformationRequest* GetContentInformationRequest();
    bool HasDataRequest() const { return m_Length > 0; }
    int64_t GetRequestedOffset() const { return m_Offset; }
    int64_t GetRequestedLength() const { return m_Length; }
    // Where the next response lands.
    int64_t GetCurrentOffset() const;
    void RespondWithData(std::shared_ptr<MediaData> data);

    void FinishLoading();
    void FinishLoadingWithError(const std::string& error);
    void Cancel();
    bool IsFinished() const;
    bool IsCancelled() const;
    bool HasFailed() const;
    std::string GetError() const;

    // The requester's side: waits until the request is finished or failed;
    // false on a time-out.
    bool WaitUntilDone(std::chrono::milliseconds timeout);
    // Responses so far, in order, and the content information given.
    std::vector<std::shared_ptr<MediaData>> TakeResponses();
    ContentInformationRequest GetContentInformation() const;
    // Marks a request that its delegate declined (nothing more will come).
    void Decline();

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::string m_URL;
    std::string m_Error;
    ContentInformationRequest m_ContentInformation;
    std::vector<std::shared_ptr<MediaData>> m_Responses;
    int64_t m_Offset;
    int64_t m_Length;
    int64_t m_Served = 0;
    bool m_WantsContentInformation;
    bool m_Finished = false;
    bool m_Failed = false;
    bool m_Declined = false;
    std::atomic<bool> m_Cancelled{false};
};

class AssetResourceLoader;

class AssetResourceLoaderDelegate
{
public:
    virtual ~AssetResourceLoaderDelegate() = default;
    // True when the delegate takes the request (it finishes it, now or later).
    virtual bool
    ShouldWaitForLoadingOfRequestedResource(AssetResourceLoader& loader,
                                            const std::shared_ptr<AssetResourceLoadingRequest>& request) = 0;
    virtual void DidCancelLoadingRequest(AssetResourceLoader& loader,
                                         const std::shared_ptr<AssetResourceLoadingRequest>& request) = 0;
};

// An asset's way to its bytes for URL schemes it cannot read itself.
class AssetResourceLoader
{
public:
    // The delegate's calls run on the queue; a null delegate declines all.
    void SetDelegate(AssetResourceLoaderDelegate* delegate, DispatchQueue* queue);
    AssetResourceLoaderDelegate* GetDelegate() const;

    // Sends the request to the delegate on its queue and waits for the end
    // of it: true when it finished without an error. Called by the asset's
    // reading threads.
    bool Load(const std::shared_ptr<AssetResourceLoadingRequest>& request);

    // The clip's bytes through this loader: a content-information request
    // first for the size, then one data request per read. The loader must
    // outlive the source.
    std::unique_ptr<ClipByteSource> CreateClipSource(const std::string& url);

private:
    mutable std::mutex m_Mutex;
    AssetResourceLoaderDelegate* m_Delegate = nullptr;
    DispatchQueue* m_Queue = nullptr;
};
} // namespace media
