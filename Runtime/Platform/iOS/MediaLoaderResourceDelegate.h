#pragma once

#include "Platform/Media/AssetResourceLoader.h"

#include <atomic>
#include <cstdint>

class MediaLoaderBufferPool;
class VideoDataProvider;

// The media loader's answer to its asset's requests for the bytes of a clip
// stored inside a data file ("corvavideo"): reads go through the loader's
// data provider into pooled buffers that the media layer takes without a
// copy. Runs on the queue the loader gives its asset's resource loader.
class MediaLoaderResourceDelegate : public media::AssetResourceLoaderDelegate
{
public:
    static constexpr int64_t kMaxBytesPerCall = 8388608;

    // The provider, pool and flag outlive the delegate; the flag is the
    // loader's "video tracks known", set on another thread.
    MediaLoaderResourceDelegate(VideoDataProvider& provider, MediaLoaderBufferPool& pool,
                                const std::atomic<bool>& tracksReady);

    static bool SchemeSupported(const std::string& scheme);

    bool ShouldWaitForLoadingOfRequestedResource(
        media::AssetResourceLoader& loader,
        const std::shared_ptr<media::AssetResourceLoadingRequest>& request) override;
    // A cancelled request is noticed while it is served.
    void DidCancelLoadingRequest(media::AssetResourceLoader&,
                                 const std::shared_ptr<media::AssetResourceLoadingRequest>&) override
    {
    }

private:
    VideoDataProvider& m_Provider;
    MediaLoaderBufferPool& m_Pool;
    const std::atomic<bool>& m_TracksReady;
};
