#pragma once

#include "Platform/Network/AuthenticationChallenge.h"
#include "Platform/Network/RefCounted.h"
#include "Platform/Network/URLError.h"
#include "Platform/Network/URLRequest.h"
#include "Platform/Network/URLResponse.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

typedef void CURLM;

namespace network
{
class OperationQueue;
class OperationWorker;
class URLConnection;

// The connection's callbacks, called on the delegate queue's thread, one at
// a time, never under a lock of the connection's. A callback may cancel its
// own connection.
class URLConnectionDelegate : public RefCounted
{
public:
    // A redirect: answer true to follow it with the proposed request.
    virtual bool WillSendRequest(URLConnection& connection, const MutableURLRequest& proposed,
                                 const URLResponse& redirectResponse) = 0;
    virtual void DidReceiveResponse(URLConnection& connection, const URLResponse& response) = 0;
    virtual void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length) = 0;
    virtual void DidSendBodyData(URLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                                 int64_t totalBytesExpectedToWrite) = 0;
    virtual void DidFailWithError(URLConnection& connection, const URLError& error) = 0;
    virtual void DidFinishLoading(URLConnection& connection) = 0;
    virtual void WillSendRequestForAuthenticationChallenge(URLConnection& connection,
                                                           AuthenticationChallenge& challenge) = 0;
};

// One request, run as one operation on its delegate queue over libcurl.
// Redirects are followed by the connection itself (libcurl's following is
// off) after asking the delegate. The connection keeps its delegate until
// the operation ends.
class URLConnection : public RefCounted
{
public:
    // The request is copied.
    URLConnection(const MutableURLRequest& request, URLConnectionDelegate* delegate);

    void SetDelegateQueue(OperationQueue* queue) { m_Queue = queue; }
    // Once; a connection is never restarted.
    void Start();
    // Takes effect at once, also while connecting. When it returns no
    // callback runs and none starts, except that a cancel from inside a
    // callback lets that callback finish.
    void Cancel();

    const MutableURLRequest& GetOriginalRequest() const { return m_Request; }

    // Redirects followed before -1007.
    static constexpr int kMaximumRedirects = 16;

private:
    ~URLConnection() override;

    struct Transfer;
    friend struct Transfer;

    void Run(OperationWorker& worker);
    void RunFile();
    void RunHTTP(OperationWorker& worker);
    bool PerformTransfer(OperationWorker& worker, Transfer& transfer);

    // Calls into the delegate unless cancelled; false when cancelled before
    // or during the call.
    template <class Call> bool Deliver(Call&& call);
    bool IsCancelled();
    void Fail(int32_t code, const std::string& description);

    MutableURLRequest m_Request;
    URLConnectionDelegate* m_Delegate;
    OperationQueue* m_Queue = nullptr;

    std::mutex m_Mutex;
    std::condition_variable m_CallbackEnded;
    bool m_Started = false;
    bool m_Cancelled = false;
    bool m_InCallback = false;
    pthread_t m_CallbackThread{};
    CURLM* m_Multi = nullptr; // while a transfer runs, for the wake-up
};
} // namespace network
