/*
 * Serves random-access reads of a clip over HTTP from one cached block of bytes. ReadAt answers
 * from the block when it covers the position, and otherwise has Fetch replace it with a new range
 * request. Fetch turns the asynchronous connection into a blocking call: the delegate gathers
 * status, total and body under its mutex, and Wait sleeps until the transfer ends or time runs
 * out. The cache fields have no lock of their own, so a source serves one reading thread at a
 * time.
 */
#include "Platform/Media/HTTPClipSource.h"

#include "Platform/Network/OperationQueue.h"
#include "Platform/Network/URLConnection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace media
{
namespace
{
constexpr int64_t kHTTPClipReadAhead = 256 * 1024;
constexpr double kHTTPClipTimeoutSeconds = 30.0;
// A server answering more than it was asked for is cut off here.
constexpr size_t kHTTPClipMaxResponse = 64 * 1024 * 1024;

network::OperationQueue& HTTPClipQueue()
{
    // Never destroyed: a transfer may still end while static objects go.
    static network::OperationQueue* s_Queue = new network::OperationQueue("media clips", "MediaHTTP", 1);
    return *s_Queue;
}

// One range request, waited for by the reading thread.
class HTTPClipRangeDelegate : public network::URLConnectionDelegate
{
public:
    bool WillSendRequest(network::URLConnection&, const network::MutableURLRequest&,
                         const network::URLResponse&) override
    {
        return true;
    }
    void DidReceiveResponse(network::URLConnection&, const network::URLResponse& response) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Without an HTTP response the status stays 0, which Fetch refuses.
        if (const network::HTTPURLResponse* http = dynamic_cast<const network::HTTPURLResponse*>(&response))
        {
            m_Status = http->GetStatusCode();
            if (const std::string* range = http->FindHeaderField("Content-Range"))
            {
                // The total follows the slash: "bytes 0-0/5000" gives 5000.
                const size_t slash = range->rfind('/');
                if (slash != std::string::npos)
                    m_Total = std::strtoll(range->c_str() + slash + 1, nullptr, 10);
            }
            if (m_Status == 200)
                m_Total = response.GetExpectedContentLength();
        }
    }
    void DidReceiveData(network::URLConnection& connection, const uint8_t* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Tested before the bytes are added, so the buffer never grows past the limit. The end is
        // marked here as well, so the reader wakes without needing another callback.
        if (m_Bytes.size() + length > kHTTPClipMaxResponse)
        {
            connection.Cancel();
            m_Failed = true;
            m_Done = true;
            m_Changed.notify_all();
            return;
        }
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + length);
    }
    void DidSendBodyData(network::URLConnection&, int64_t, int64_t, int64_t) override {}
    void DidFailWithError(network::URLConnection&, const network::URLError&) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Failed = true;
        m_Done = true;
        m_Changed.notify_all();
    }
    void DidFinishLoading(network::URLConnection&) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
        m_Changed.notify_all();
    }
    void WillSendRequestForAuthenticationChallenge(network::URLConnection&,
                                                   network::AuthenticationChallenge& challenge) override
    {
        challenge.PerformDefaultHandling();
    }

    // False on a failure or a time-out.
    bool Wait(std::vector<uint8_t>& bytes, int& status, int64_t& total)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Five seconds beyond the request's own time-out, so that the connection normally reports
        // its failure first. The predicate also covers a transfer that ended before the wait
        // began.
        const bool done = m_Changed.wait_for(lock, std::chrono::duration<double>(kHTTPClipTimeoutSeconds + 5.0),
                                             [this] { return m_Done; });
        if (!done || m_Failed)
            return false;
        bytes.swap(m_Bytes);
        status = m_Status;
        total = m_Total;
        return true;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<uint8_t> m_Bytes;
    int m_Status = 0;
    // -1 stands for a total not learned; after a 206 Fetch then leaves the known size alone.
    int64_t m_Total = -1;
    bool m_Done = false;
    bool m_Failed = false;
};

class HTTPClipSource : public ClipByteSource
{
public:
    explicit HTTPClipSource(std::string url) : m_URL(std::move(url)) {}

    // The size is learned from a request for the first byte alone. The flag is set before the
    // request, so the probe is made once even if it fails; the size then stays -1 until a later
    // Fetch learns it.
    int64_t GetSize() override
    {
        if (!m_SizeKnown)
        {
            m_SizeKnown = true;
            Fetch(0, 1);
        }
        return m_Size;
    }

    // Gives the number of bytes copied, 0 at or past the end or for an empty request, and -1 when
    // the fetch fails. The count can be smaller than size, so a caller that needs more has to read
    // on from the new position.
    int64_t ReadAt(int64_t position, uint8_t* buffer, int64_t size) override
    {
        if (position < 0 || size <= 0)
            return 0;
        // The first call may send the probe, which also fills the cache. After a 206 that is one
        // byte, so a first ReadAt(0, buffer, 4096) gives 1 and the next read, at 1, fetches a full
        // block. After a 200 the whole clip is cached already.
        const int64_t known = GetSize();
        if (known >= 0 && position >= known)
            return 0;
        if (!(position >= m_CachedStart && position < m_CachedStart + int64_t(m_Cached.size())))
        {
            if (!Fetch(position, std::max(size, kHTTPClipReadAhead)))
                return -1;
            // Tested again because a 200 answer starts at byte 0 and may end before the position
            // asked for.
            if (!(position >= m_CachedStart && position < m_CachedStart + int64_t(m_Cached.size())))
                return 0;
        }
        const int64_t offset = position - m_CachedStart;
        // With 1000 bytes cached from 5000, a read of 600 at 5700 has offset 700 and gives the 300
        // bytes left.
        const int64_t count = std::min<int64_t>(size, int64_t(m_Cached.size()) - offset);
        std::memcpy(buffer, m_Cached.data() + offset, size_t(count));
        return count;
    }

    const char* GetContainerName() override { return nullptr; }

private:
    // Blocks until the answer is in. The old block and its start are replaced only on a 206 or
    // 200, so a failed fetch leaves the cache usable.
    bool Fetch(int64_t position, int64_t length)
    {
        network::URL url(m_URL);
        if (!url.IsValid())
            return false;
        network::MutableURLRequest request(url);
        request.SetTimeoutInterval(kHTTPClipTimeoutSeconds);
        // Both ends of a range count, hence the - 1: position 1000 and length 262144 ask for
        // "bytes=1000-263143".
        request.SetValueForHTTPHeaderField(
            "bytes=" + std::to_string(position) + "-" + std::to_string(position + length - 1), "Range");
        HTTPClipRangeDelegate* delegate = new HTTPClipRangeDelegate();
        network::URLConnection* connection = new network::URLConnection(request, delegate);
        connection->SetDelegateQueue(&HTTPClipQueue());
        connection->Start();
        std::vector<uint8_t> bytes;
        int status = 0;
        int64_t total = -1;
        const bool ok = delegate->Wait(bytes, status, total);
        // After a time-out the transfer may still be running, with nobody left to read it.
        if (!ok)
            connection->Cancel();
        connection->Release();
        delegate->Release();
        if (!ok)
            return false;
        if (status == 206)
        {
            if (total >= 0)
                m_Size = total;
            m_CachedStart = position;
        }
        else if (status == 200)
        {
            // The server sends the whole clip: it is all there is to read.
            m_Size = int64_t(bytes.size());
            m_CachedStart = 0;
        }
        else
            return false;
        m_Cached.swap(bytes);
        return true;
    }

    std::string m_URL;
    int64_t m_Size = -1;
    bool m_SizeKnown = false;
    std::vector<uint8_t> m_Cached;
    int64_t m_CachedStart = 0;
};
} // namespace

std::unique_ptr<ClipByteSource> CreateHTTPClipSource(const std::string& url)
{
    return std::make_unique<HTTPClipSource>(url);
}
} // namespace media
