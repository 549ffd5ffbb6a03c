#pragma once

#include "Classes/Corva/ShellClassRegistry.h"
#include "Platform/Network/Condition.h"
#include "Platform/Network/HeaderDictionary.h"
#include "Platform/Network/URL.h"
#include "Platform/Network/URLConnection.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace network
{
class OperationQueue;
}

// What the engine's web transport receives from a connection, on the
// thread of the operation queue that runs it.
class WebConnectionReceiver
{
public:
    // Before OnResponse when the status is 400 or more.
    virtual void OnErrorStatus(int32_t status, const char* reasonText) = 0;
    // headerText is null for a response that is not an HTTP one when none
    // came before.
    virtual void OnResponse(int32_t status, int32_t expectedLength, const char* headerText) = 0;
    virtual void OnData(const void* bytes, uint32_t length, uint32_t expectedLength) = 0;
    virtual void OnBodySent(uint64_t totalBytesSent) = 0;
    virtual void OnFailure(int32_t platformErrorCode, const char* description) = 0;
    // After the finish and after a failure.
    virtual void OnEnded() = 0;

protected:
    ~WebConnectionReceiver() = default;
};

// The URL connection's delegate for one engine web request: takes the user
// and password out of the URL for authentication challenges, hands the
// response, body, progress, failure and end to the receiver, and can stop at
// the first redirect so that the engine follows it.
class CorvaWWWConnectionDelegate : public network::URLConnectionDelegate
{
public:
    // Class methods: the delegate class is looked up by name, so a subclass
    // registered under "CorvaWWWConnectionDelegate" is made instead.
    static CorvaWWWConnectionDelegate* NewDelegateWithURL(const network::URL& url, WebConnectionReceiver* udata);
    static CorvaWWWConnectionDelegate* NewDelegateWithCStringURL(const char* url, WebConnectionReceiver* udata);
    // The request from the provider class named "CorvaWWWRequestDefaultProvider".
    static network::MutableURLRequest* NewRequestForHTTPMethod(const char* method, const network::URL& url,
                                                               const network::HeaderDictionary* headers);
    static const shell::ShellClass* Class();

    // "Status: HTTP/1.1 <code> <reason>\n", then "<name>: <value>\n" per field.
    static std::string BuildResponseHeaderText(const network::HTTPURLResponse& response);
    // The header text for a server's response head given as the bytes
    // libcurl delivers line by line (each line up to and with its "\n"):
    // interim heads are dropped, trailers ignored. Empty when the bytes hold
    // no complete final head.
    static std::string HeaderTextFromHeadLines(const char* data, size_t size);

    CorvaWWWConnectionDelegate(const network::URL& url, WebConnectionReceiver* udata);

    network::URL ExtractUserPassFromUrl(const network::URL& url);
    void HandleResponse(const network::URLResponse& response);
    // Cancels the connection, wakes every waiter and drops connection and request.
    void Cleanup();
    // Answers true when it handled the challenge; the base handles none.
    virtual bool HandleAuthenticationChallenge(network::URLConnection& connection,
                                               network::AuthenticationChallenge& challenge);

    // The C entry points' steps.
    void SetRequest(network::MutableURLRequest* request);
    void Start(const void* body, uint64_t length, bool synchronous, uint64_t timeoutSeconds);
    void WaitUntilDone();
    void CancelConnection();

    WebConnectionReceiver* GetUdata() const { return m_Udata; }
    const network::URL& GetURL() const { return m_URL; }
    const std::string& GetUser() const { return m_User; }
    const std::string& GetPassword() const { return m_Password; }
    bool HasUser() const { return m_HasUser; }
    bool HasPassword() const { return m_HasPassword; }
    int32_t GetRetryCount() const { return m_RetryCount; }
    bool GetManuallyHandleRedirect() const { return m_ManuallyHandleRedirect; }
    bool IsDone() { return m_Condition.IsDone(); }

    // network::URLConnectionDelegate
    bool WillSendRequest(network::URLConnection& connection, const network::MutableURLRequest& proposed,
                         const network::URLResponse& redirectResponse) override;
    void DidReceiveResponse(network::URLConnection& connection, const network::URLResponse& response) override;
    void DidReceiveData(network::URLConnection& connection, const uint8_t* bytes, size_t length) override;
    void DidSendBodyData(network::URLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                         int64_t totalBytesExpectedToWrite) override;
    void DidFailWithError(network::URLConnection& connection, const network::URLError& error) override;
    void DidFinishLoading(network::URLConnection& connection) override;
    void WillSendRequestForAuthenticationChallenge(network::URLConnection& connection,
                                                   network::AuthenticationChallenge& challenge) override;

protected:
    ~CorvaWWWConnectionDelegate() override;

private:
    void SignalDone();

    WebConnectionReceiver* m_Udata;
    network::URL m_URL;
    std::string m_User;
    std::string m_Password;
    bool m_HasUser = false;
    bool m_HasPassword = false;

    // Only touched on the queue's thread, one callback at a time.
    std::string m_ResponseHeader;
    bool m_HasResponseHeader = false;
    int64_t m_Status = 200;
    uint64_t m_EstimatedLength = 0;
    int32_t m_RetryCount = 0;

    // Set before the connection starts.
    bool m_ManuallyHandleRedirect = false;

    std::mutex m_Mutex; // request and connection; never held over a call out
    network::MutableURLRequest* m_Request = nullptr;
    network::URLConnection* m_Connection = nullptr;
    bool m_Cancelled = false;
    network::Condition m_Condition;
};

// Answers a server-trust challenge that the standard evaluation accepts with
// a credential for that trust; everything else goes to the base hook.
class CorvaWWWConnectionSelfSignedCertDelegate : public CorvaWWWConnectionDelegate
{
public:
    using CorvaWWWConnectionDelegate::CorvaWWWConnectionDelegate;
    static const shell::ShellClass* Class();

    bool HandleAuthenticationChallenge(network::URLConnection& connection,
                                       network::AuthenticationChallenge& challenge) override;
};

// Class-method tables of the registered classes.
struct CorvaWWWDelegateClassMethods
{
    CorvaWWWConnectionDelegate* (*newInstance)(const network::URL& url, WebConnectionReceiver* udata);
};

// The protocol "CorvaWWWRequestProvider": one class method that returns a
// new request the caller owns.
struct CorvaWWWRequestProviderMethods
{
    network::MutableURLRequest* (*allocRequestForHTTPMethod)(const char* method, const network::URL& url,
                                                             const network::HeaderDictionary* headers);
};

class CorvaWWWRequestDefaultProvider
{
public:
    static network::MutableURLRequest* AllocRequestForHTTPMethod(const char* method, const network::URL& url,
                                                                 const network::HeaderDictionary* headers);
    static const shell::ShellClass* Class();
};

namespace corvawww
{
// The two queues, made together on first use.
network::OperationQueue& GetWebQueue();
network::OperationQueue& GetFileQueue();
// Ends the queues' idle threads (so that a test program ends clean).
void JoinIdleQueueThreads();
} // namespace corvawww

// The engine transport's entry points: create, start, then wait or cancel,
// and release last.
CorvaWWWConnectionDelegate* CorvaWWWCreateConnection(WebConnectionReceiver* udata, const char* method,
                                                     const network::HeaderDictionary* headers, const char* url);
void CorvaWWWStartConnection(CorvaWWWConnectionDelegate* connection, const void* body, uint64_t length,
                             bool synchronous, uint64_t timeoutSeconds);
void CorvaWWWWaitUntilDone(CorvaWWWConnectionDelegate* connection);
void CorvaWWWCancelConnection(CorvaWWWConnectionDelegate* connection);
void CorvaWWWReleaseConnection(CorvaWWWConnectionDelegate* connection);
