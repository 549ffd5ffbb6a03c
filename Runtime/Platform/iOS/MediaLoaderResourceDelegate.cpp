/*
 * Serves a loading request by reading the clip chunk by chunk into pool buffers and handing each
 * one to the media layer with a callback that returns it to the pool. The request's offset and
 * length set the start and the amount. The loop ends on the first of several conditions, and the
 * request is then finished.
 */
#include "Runtime/Platform/iOS/MediaLoaderResourceDelegate.h"

#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"

#include <algorithm>
#include <cstring>

MediaLoaderResourceDelegate::MediaLoaderResourceDelegate(VideoDataProvider& provider, MediaLoaderBufferPool& pool,
                                                         const std::atomic<bool>& tracksReady)
    : m_Provider(provider), m_Pool(pool), m_TracksReady(tracksReady)
{
}

bool MediaLoaderResourceDelegate::SchemeSupported(const std::string& scheme)
{
    return scheme == kVideoDataURLScheme;
}

bool MediaLoaderResourceDelegate::ShouldWaitForLoadingOfRequestedResource(
    media::AssetResourceLoader&, const std::shared_ptr<media::AssetResourceLoadingRequest>& request)
{
    if (!SchemeSupported(request->GetURLScheme()))
        return false;
    if (media::ContentInformationRequest* information = request->GetContentInformationRequest())
    {
        information->contentType = "public.mpeg-4";
        information->contentLength = static_cast<int64_t>(m_Provider.GetSize());
        information->byteRangeAccessSupported = true;
    }
    // Taken and left open: the media layer asks for content information
    // together with its first bytes.
    if (!request->HasDataRequest())
        return true;
    int64_t remaining = request->GetRequestedLength();
    int64_t position = request->GetRequestedOffset();
    int64_t served = 0;
    MediaLoaderBufferPool& pool = m_Pool;
    for (;;)
    {
        void* buffer = pool.Acquire();
        if (buffer == nullptr)
            return false;
        // A request for 300000 bytes is read as 131072, 131072 and 37856. A remaining length of 0
        // reads nothing and takes the failure path below.
        const uint64_t toRead = static_cast<uint64_t>(std::min<int64_t>(remaining, MediaLoaderBufferPool::kBufferSize));
        const uint64_t read = m_Provider.ReadAt(static_cast<uint64_t>(position), toRead, buffer);
        if (read == 0)
        {
            // Past the clip's end or a failed read: the request is left
            // unfinished and the media layer reports the failed load.
            pool.Release(buffer);
            return false;
        }
        // From here the media layer holds the buffer. The callback captures the pool and not the
        // delegate, so it may run after the delegate is gone, but not after the pool is.
        request->RespondWithData(media::MediaData::WithBytesNoCopy(
            buffer, static_cast<size_t>(read), [&pool](void* bytes, size_t) { pool.Release(bytes); }));
        remaining -= static_cast<int64_t>(read);
        position += static_cast<int64_t>(read);
        served += static_cast<int64_t>(read);
        // Tested after a chunk was delivered, so even with the tracks known a request gets one
        // chunk. Otherwise the cap of 8388608 bytes is reached after 64 full chunks.
        if (m_TracksReady.load())
            break;
        if (remaining <= 0 || request->IsCancelled() || served >= kMaxBytesPerCall)
            break;
    }
    request->FinishLoading();
    return true;
}
