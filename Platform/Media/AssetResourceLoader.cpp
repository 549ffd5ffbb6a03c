#include "Platform/Media/AssetResourceLoader.h"

#include <algorithm>
#include <cstring>

namespace media
{
std::shared_ptr<MediaData> MediaData::WithBytesNoCopy(void* bytes, size_t length, Deallocator deallocator)
{
    // One allocation for the data and its count: a clip is served in many
    // such pieces.
    return std::make_shared<MediaData>(FactoryKey(), bytes, length, std::move(deallocator));
}

MediaData::MediaData(FactoryKey, void* bytes, size_t length, Deallocator deallocator)
    : m_Bytes(bytes), m_Length(length), m_Deallocator(std::move(deallocator))
{
}

MediaData::~MediaData()
{
    if (m_Deallocator)
        m_Deallocator(m_Bytes, m_Length);
}

AssetResourceLoadingRequest::AssetResourceLoadingRequest(std::string url, bool wantsContentInformation, int64_t offset,
                                                         int64_t length)
    : m_URL(std::move(url)), m_Offset(offset), m_Length(length < 0 ? 0 : length),
      m_WantsContentInformation(wantsContentInformation)
{
}

std::string AssetResourceLoadingRequest::GetURLScheme() const
{
    const size_t colon = m_URL.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string();
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = m_URL[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return std::string();
    }
    return m_URL.substr(0, colon);
}

ContentInformationRequest* AssetResourceLoadingRequest::GetContentInformationRequest()
{
    return m_WantsContentInformation ? &m_ContentInformation : nullptr;
}

int64_t AssetResourceLoadingRequest::GetCurrentOffset() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Offset + m_Served;
}

void AssetResourceLoadingRequest::RespondWithData(std::shared_ptr<MediaData> data)
{
    if (!data)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Finished || m_Failed)
        return;
    m_Served += static_cast<int64_t>(data->GetLength());
    m_Responses.push_back(std::move(data));
}

void AssetResourceLoadingRequest::FinishLoading()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Finished = true;
    m_Changed.notify_all();
}

void AssetResourceLoadingRequest::FinishLoadingWithError(const std::string& error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Failed = true;
    m_Error = error;
    m_Changed.notify_all();
}

void AssetResourceLoadingRequest::Decline()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Declined = true;
    m_Changed.notify_all();
}

void AssetResourceLoadingRequest::Cancel()
{
    m_Cancelled.store(true);
}

bool AssetResourceLoadingRequest::IsFinished() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Finished;
}

bool AssetResourceLoadingRequest::IsCancelled() const
{
    return m_Cancelled.load();
}

bool AssetResourceLoadingRequest::HasFailed() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Failed || m_Declined;
}

std::string AssetResourceLoadingRequest::GetError() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Error;
}

bool AssetResourceLoadingRequest::WaitUntilDone(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, timeout, [this] { return m_Finished || m_Failed || m_Declined; });
}

std::vector<std::shared_ptr<MediaData>> AssetResourceLoadingRequest::TakeResponses()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::move(m_Responses);
}

ContentInformationRequest AssetResourceLoadingRequest::GetContentInformation() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ContentInformation;
}

void AssetResourceLoader::SetDelegate(AssetResourceLoaderDelegate* delegate, DispatchQueue* queue)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Delegate = delegate;
    m_Queue = queue;
}

AssetResourceLoaderDelegate* AssetResourceLoader::GetDelegate() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Delegate;
}

bool AssetResourceLoader::Load(const std::shared_ptr<AssetResourceLoadingRequest>& request)
{
    DispatchQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        queue = m_Queue;
        if (m_Delegate == nullptr || queue == nullptr)
        {
            request->Decline();
            return false;
        }
    }
    queue->Async(
        [this, request]
        {
            AssetResourceLoaderDelegate* delegate = GetDelegate();
            if (delegate == nullptr || !delegate->ShouldWaitForLoadingOfRequestedResource(*this, request))
                request->Decline();
        });
    // A delegate that takes a request and never finishes it would hold the
    // reader for good: it counts as a failed load after a generous while.
    if (!request->WaitUntilDone(std::chrono::seconds(60)))
    {
        request->Cancel();
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Delegate != nullptr && m_Queue != nullptr)
            m_Queue->Async(
                [this, request]
                {
                    if (AssetResourceLoaderDelegate* delegate = GetDelegate())
                        delegate->DidCancelLoadingRequest(*this, request);
                });
        return false;
    }
    return request->IsFinished() && !request->HasFailed();
}

namespace
{
class ResourceLoaderClipSource : public ClipByteSource
{
public:
    ResourceLoaderClipSource(AssetResourceLoader& loader, std::string url) : m_Loader(loader), m_URL(std::move(url)) {}

    int64_t GetSize() override
    {
        if (!m_SizeKnown)
        {
            // With its first two bytes, so that the delegate finishes it.
            std::shared_ptr<AssetResourceLoadingRequest> request =
                std::make_shared<AssetResourceLoadingRequest>(m_URL, true, 0, 2);
            m_SizeKnown = true;
            if (m_Loader.Load(request))
            {
                const ContentInformationRequest information = request->GetContentInformation();
                m_Size = information.contentLength >= 0 ? information.contentLength : -1;
                m_MPEG4 = information.contentType == "public.mpeg-4";
            }
        }
        return m_Size;
    }

    int64_t ReadAt(int64_t position, uint8_t* buffer, int64_t size) override
    {
        const int64_t known = GetSize();
        if (known >= 0)
        {
            if (position >= known)
                return 0;
            size = std::min(size, known - position);
        }
        if (size <= 0)
            return 0;
        std::shared_ptr<AssetResourceLoadingRequest> request =
            std::make_shared<AssetResourceLoadingRequest>(m_URL, false, position, size);
        const bool finished = m_Loader.Load(request);
        int64_t copied = 0;
        // Whatever arrived counts, up to what was asked (a delegate may
        // answer more than that).
        for (const std::shared_ptr<MediaData>& data : request->TakeResponses())
        {
            const int64_t count = std::min<int64_t>(static_cast<int64_t>(data->GetLength()), size - copied);
            if (count <= 0)
                break;
            std::memcpy(buffer + copied, data->GetBytes(), static_cast<size_t>(count));
            copied += count;
        }
        if (copied == 0 && !finished)
            return -1;
        return copied;
    }

    const char* GetContainerName() override
    {
        GetSize();
        return m_MPEG4 ? "mov" : nullptr;
    }

private:
    AssetResourceLoader& m_Loader;
    std::string m_URL;
    int64_t m_Size = -1;
    bool m_SizeKnown = false;
    bool m_MPEG4 = false;
};
} // namespace

std::unique_ptr<ClipByteSource> AssetResourceLoader::CreateClipSource(const std::string& url)
{
    return std::make_unique<ResourceLoaderClipSource>(*this, url);
}
} // namespace media
