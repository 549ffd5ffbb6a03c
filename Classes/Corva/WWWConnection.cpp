/*
 * Carries out web and file requests and passes their progress to a WebConnectionReceiver. The
 * delegate and request provider classes are looked up by name in the shell's registry, so a class
 * registered under the same name takes over from the default. A connection is created with its
 * request, started once, perhaps waited for, and released; the callbacks report to the receiver
 * and end in SignalDone, which wakes the waiter. m_Mutex guards the request, the connection and
 * the cancelled flag, because starting, cancelling and finishing can happen on different threads.
 * Calls into the connection are made outside that lock.
 */
#include "Classes/Corva/WWWConnection.h"

#include "Platform/Network/HTTPHeaderParser.h"
#include "Platform/Network/OperationQueue.h"
#include "Platform/UIKit/AssertionHandler.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace
{
// Where the two class assertions stand, as the platform reports them.
const char kAssertionFile[] = "Classes/Corva/WWWConnection";
const int32_t kDelegateAssertionLine = 91;
const int32_t kProviderAssertionLine = 104;

const char kDelegateClassName[] = "CorvaWWWConnectionDelegate";
const char kProviderClassName[] = "CorvaWWWRequestDefaultProvider";
const char kProviderProtocolName[] = "CorvaWWWRequestProvider";

const char kInsecureDownloadMessage[] =
    "You are using download over http. Currently Corva adds NSAllowsArbitraryLoads to Info.plist to simplify "
    "transition, but it will be removed soon. Please consider updating to https.";

// Clamps instead of wrapping: 5000000000 becomes 4294967295, where a plain cast would give
// 705032704.
uint32_t SaturateToUInt32(uint64_t value)
{
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

int32_t SaturateToInt32(uint64_t value)
{
    // The limit is cast to unsigned so that both sides compare as 64-bit unsigned values:
    // 3000000000 becomes 2147483647.
    return value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                              : static_cast<int32_t>(value);
}

CorvaWWWConnectionDelegate* NewBaseDelegate(const network::URL& url, WebConnectionReceiver* udata)
{
    return new CorvaWWWConnectionDelegate(url, udata);
}

CorvaWWWConnectionDelegate* NewSelfSignedCertDelegate(const network::URL& url, WebConnectionReceiver* udata)
{
    return new CorvaWWWConnectionSelfSignedCertDelegate(url, udata);
}

// A ShellClass holds its table as an untyped pointer. NewDelegateWithURL casts it back to exactly
// this type, so a class registered in place of the default delegate must supply a
// CorvaWWWDelegateClassMethods; the same holds for providers and CorvaWWWRequestProviderMethods.
const CorvaWWWDelegateClassMethods kBaseDelegateMethods = {&NewBaseDelegate};
const CorvaWWWDelegateClassMethods kSelfSignedCertDelegateMethods = {&NewSelfSignedCertDelegate};
const CorvaWWWRequestProviderMethods kDefaultProviderMethods = {
    &CorvaWWWRequestDefaultProvider::AllocRequestForHTTPMethod};

const char* const kProviderProtocols[] = {kProviderProtocolName, nullptr};

const shell::ShellClass kDelegateClass = {kDelegateClassName, nullptr, nullptr, &kBaseDelegateMethods};
// The superclass pointer is what lets this class pass the subclass check in NewDelegateWithURL if
// it is registered under the base delegate's name.
const shell::ShellClass kSelfSignedCertDelegateClass = {"CorvaWWWConnectionSelfSignedCertDelegate", &kDelegateClass,
                                                        nullptr, &kSelfSignedCertDelegateMethods};
const shell::ShellClass kDefaultProviderClass = {kProviderClassName, nullptr, kProviderProtocols,
                                                 &kDefaultProviderMethods};

// The registry reads the list up to the null, which must stay last.
const shell::ShellClass* const kBuiltInClasses[] = {&kDelegateClass, &kSelfSignedCertDelegateClass,
                                                    &kDefaultProviderClass, nullptr};

struct Queues
{
    network::OperationQueue web{"Corva web operations", "WebOperation", 5};
    network::OperationQueue file{"Corva file operations", "FileOperation", 1};
};

// Made once by whichever thread needs them first; they live until the
// process ends (threads may still run operations at exit).
Queues& GetQueues()
{
    static Queues* queues = new Queues();
    return *queues;
}

std::once_flag s_QueuesMade;
// Lets JoinIdleQueueThreads find out whether the queues exist without creating them.
std::atomic<bool> s_QueuesExist{false};

Queues& EnsureQueues()
{
    std::call_once(s_QueuesMade,
                   []
                   {
                       GetQueues();
                       // Stored only after the queues are built. The release order pairs with the
                       // acquire load in JoinIdleQueueThreads, so a thread that reads true also
                       // sees finished queues.
                       s_QueuesExist.store(true, std::memory_order_release);
                   });
    return GetQueues();
}
} // namespace

namespace shell
{
const ShellClass* const* BuiltInShellClasses()
{
    return kBuiltInClasses;
}
} // namespace shell

namespace corvawww
{
network::OperationQueue& GetWebQueue()
{
    return EnsureQueues().web;
}

network::OperationQueue& GetFileQueue()
{
    return EnsureQueues().file;
}

void JoinIdleQueueThreads()
{
    // Before the first connection there is nothing to join, and GetQueues would create both queues
    // just for this call.
    if (!s_QueuesExist.load(std::memory_order_acquire))
        return;
    GetQueues().web.JoinIdleThreads();
    GetQueues().file.JoinIdleThreads();
}
} // namespace corvawww

// ---- class methods ----

const shell::ShellClass* CorvaWWWConnectionDelegate::Class()
{
    return &kDelegateClass;
}

const shell::ShellClass* CorvaWWWConnectionSelfSignedCertDelegate::Class()
{
    return &kSelfSignedCertDelegateClass;
}

const shell::ShellClass* CorvaWWWRequestDefaultProvider::Class()
{
    return &kDefaultProviderClass;
}

CorvaWWWConnectionDelegate* CorvaWWWConnectionDelegate::NewDelegateWithURL(const network::URL& url,
                                                                           WebConnectionReceiver* udata)
{
    // Looked up by name instead of taken from Class(), so that a registered replacement is used.
    const shell::ShellClass* found = shell::ShellClassFromName(kDelegateClassName);
    // The table is cast without a further check when the new instance is made. Deriving from this
    // class is what vouches for the table's type.
    if (found == nullptr || found->methods == nullptr || !shell::ShellClassIsSubclassOf(found, Class()))
        uikit::HandleAssertionFailure("+[CorvaWWWConnectionDelegate newDelegateWithURL:udata:]",
                                      found != nullptr ? found->name : "nil", kAssertionFile, kDelegateAssertionLine,
                                      "You MUST subclass CorvaWWWConnectionDelegate");
    return static_cast<const CorvaWWWDelegateClassMethods*>(found->methods)->newInstance(url, udata);
}

CorvaWWWConnectionDelegate* CorvaWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url,
                                                                                  WebConnectionReceiver* udata)
{
    return NewDelegateWithURL(network::URL(url != nullptr ? url : ""), udata);
}

network::MutableURLRequest*
CorvaWWWConnectionDelegate::NewRequestForHTTPMethod(const char* method, const network::URL& url,
                                                    const network::HeaderDictionary* headers)
{
    // Unlike the delegate, a provider need not derive from the default one; conforming to the
    // protocol is enough.
    const shell::ShellClass* found = shell::ShellClassFromName(kProviderClassName);
    if (found == nullptr || found->methods == nullptr || !shell::ShellClassConformsTo(found, kProviderProtocolName))
        uikit::HandleAssertionFailure("+[CorvaWWWConnectionDelegate newRequestForHTTPMethod:url:headers:]",
                                      found != nullptr ? found->name : "nil", kAssertionFile, kProviderAssertionLine,
                                      "You MUST implement CorvaWWWRequestProvider protocol");
    return static_cast<const CorvaWWWRequestProviderMethods*>(found->methods)
        ->allocRequestForHTTPMethod(method, url, headers);
}

network::MutableURLRequest*
CorvaWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const char* method, const network::URL& url,
                                                          const network::HeaderDictionary* headers)
{
    // The caller owns the returned request. CorvaWWWCreateConnection hands it on to SetRequest,
    // which takes it over.
    network::MutableURLRequest* request = new network::MutableURLRequest(url);
    request->SetHTTPMethod(method != nullptr ? method : "GET");
    if (headers != nullptr)
        request->SetAllHTTPHeaderFields(headers->Entries());
    return request;
}

// Builds one text out of a status line and a "Name: value" line for each header field, every line
// ending in a newline. The status line says HTTP/1.1 whatever the connection used: status 200
// starts the text with "Status: HTTP/1.1 200 ", followed by the platform's wording for that
// status.
std::string CorvaWWWConnectionDelegate::BuildResponseHeaderText(const network::HTTPURLResponse& response)
{
    std::string text;
    text.reserve(1024);
    text += "Status: HTTP/1.1 ";
    text += std::to_string(response.GetStatusCode());
    text += ' ';
    text += network::HTTPURLResponse::LocalizedStringForStatusCode(response.GetStatusCode());
    text += '\n';
    for (const auto& field : response.GetAllHeaderFields())
    {
        text += field.first;
        text += ": ";
        text += field.second;
        text += '\n';
    }
    return text;
}

// Feeds raw head lines to the parser one by one and returns the text for the first head that it
// reports as complete. A malformed line, or data that ends before a complete head, gives an empty
// string.
std::string CorvaWWWConnectionDelegate::HeaderTextFromHeadLines(const char* data, size_t size)
{
    network::HTTPHeaderParser parser;
    size_t begin = 0;
    while (begin < size)
    {
        const void* found = std::memchr(data + begin, '\n', size - begin);
        // The + 1 keeps the newline in the line given to the parser. For the 6 bytes "A: b\nC" the
        // first line is bytes 0 to 4 and the second, without a newline, is byte 5.
        const size_t end = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - data) + 1 : size;
        const network::HTTPHeaderParser::Event event = parser.AddLine(data + begin, end - begin);
        if (event == network::HTTPHeaderParser::kMalformed)
            return std::string();
        // The first final head is the response, as in a transfer.
        if (event == network::HTTPHeaderParser::kComplete)
            return BuildResponseHeaderText(
                network::HTTPURLResponse(network::URL(), parser.StatusCode(), parser.Fields()));
        begin = end;
    }
    return std::string();
}

// ---- instances ----

CorvaWWWConnectionDelegate::CorvaWWWConnectionDelegate(const network::URL& url, WebConnectionReceiver* udata)
    : m_Udata(udata)
{
    // User and password are taken out of the address and kept aside for a later authentication
    // challenge.
    m_URL = url.HasUser() ? ExtractUserPassFromUrl(url) : url;
    if (url.IsValid() && network::EqualsIgnoringCase(url.GetScheme(), "http"))
        LogReport(kLogModeLog, kInsecureDownloadMessage);
}

CorvaWWWConnectionDelegate::~CorvaWWWConnectionDelegate()
{
    // Only reached once the connection has let go of its delegate.
    delete m_Request;
    // Cleanup sets both pointers to null, so this releases only what a connection without a
    // Cleanup still holds.
    if (m_Connection != nullptr)
        m_Connection->Release();
}

network::URL CorvaWWWConnectionDelegate::ExtractUserPassFromUrl(const network::URL& url)
{
    m_HasUser = url.HasUser();
    m_User = url.GetUser();
    m_HasPassword = url.HasPassword();
    m_Password = url.GetPassword();

    // Put together again from its parts, leaving out the user information: after the scheme,
    // user:pw@host:81/p?q becomes host:81/p?q. The separators for port, query and fragment are
    // added only when the part is present.
    std::string text = url.GetScheme() + "://" + url.GetHost();
    if (url.HasPort())
        text += ":" + url.GetPort();
    text += url.GetPath();
    if (url.HasQuery())
        text += "?" + url.GetQuery();
    if (url.HasFragment())
        text += "#" + url.GetFragment();
    return network::URL(text);
}

// Takes ownership and deletes the request set before. It must come before Start, which does
// nothing but log an error when there is no request.
void CorvaWWWConnectionDelegate::SetRequest(network::MutableURLRequest* request)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    delete m_Request;
    m_Request = request;
}

// Prepares the connection under the lock, starts it outside, and for a synchronous call blocks
// until SignalDone. A synchronous start also turns on manual redirects, so the caller gets the
// redirect response itself instead of the page behind it.
void CorvaWWWConnectionDelegate::Start(const void* body, uint64_t length, bool synchronous, uint64_t timeoutSeconds)
{
    network::URLConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A cancel that came first (an abort racing the start) has signalled
        // done already; nothing is left to run.
        if (m_Cancelled)
            return;
        // A missing request means that none was set or that SignalDone has already taken it; an
        // existing connection means an earlier start. Either way the object cannot be started
        // again.
        if (m_Request == nullptr || m_Connection != nullptr)
        {
            LogReport(kLogModeError, "A web connection starts once, before it is done.");
            return;
        }
        if (body != nullptr && length != 0)
        {
            // The body is copied, so the caller's buffer need not outlive this call.
            const uint8_t* bytes = static_cast<const uint8_t*>(body);
            m_Request->SetHTTPBody(std::vector<uint8_t>(bytes, bytes + length));
            m_Request->SetValueForHTTPHeaderField(std::to_string(length), "Content-Length");
        }
        // All bits set (the transport's "none") and 0 never expire.
        const bool none = timeoutSeconds == 0 || timeoutSeconds == std::numeric_limits<uint64_t>::max();
        m_Request->SetTimeoutInterval(none ? 0.0 : static_cast<double>(timeoutSeconds));

        network::OperationQueue& queue =
            m_Request->GetURL().IsFileURL() ? corvawww::GetFileQueue() : corvawww::GetWebQueue();
        connection = new network::URLConnection(*m_Request, this);
        connection->SetDelegateQueue(&queue);
        // Before the start: a quick redirect must already see it.
        m_ManuallyHandleRedirect = synchronous;
        // The member keeps the reference that came with new. The extra Retain is for this
        // function: once the lock is gone, a Cleanup on another thread may drop the member's
        // reference before Start below has returned.
        m_Connection = connection;
        connection->Retain();
    }
    // Called without the lock, because a callback that ends the transfer goes through SignalDone,
    // which takes the same mutex.
    connection->Start();
    connection->Release();
    if (synchronous)
        WaitUntilDone();
}

// Woken by SignalDone, that is by a finish, a failure, a cancel or a redirect that is handled by
// hand.
void CorvaWWWConnectionDelegate::WaitUntilDone()
{
    m_Condition.Wait();
}

void CorvaWWWConnectionDelegate::CancelConnection()
{
    network::URLConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Under the lock that Start holds: a start after this sees it.
        m_Cancelled = true;
        // Retained while still locked, so that a Cleanup on another thread cannot release the
        // connection before Cancel is called on it.
        connection = m_Connection;
        if (connection != nullptr)
            connection->Retain();
    }
    if (connection != nullptr)
    {
        connection->Cancel();
        connection->Release();
    }
    // Signalled even when nothing was ever started, so that a thread already waiting is not left
    // behind.
    SignalDone();
}

void CorvaWWWConnectionDelegate::Cleanup()
{
    CancelConnection();
    // Both pointers are moved to locals and cleared under the lock, then freed outside it. A
    // second Cleanup, or the destructor, finds null and frees nothing twice.
    network::URLConnection* connection = nullptr;
    network::MutableURLRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        connection = m_Connection;
        m_Connection = nullptr;
        request = m_Request;
        m_Request = nullptr;
    }
    delete request;
    if (connection != nullptr)
        connection->Release();
}

void CorvaWWWConnectionDelegate::SignalDone()
{
    // Taken out under the lock, so of several calls, such as a cancel followed by a finish, only
    // one deletes the request. Without a request, Start refuses to run.
    network::MutableURLRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        request = m_Request;
        m_Request = nullptr;
    }
    delete request;
    // Comes last: the woken thread may go on to release this object, so no member is touched after
    // it.
    m_Condition.Signal();
}

void CorvaWWWConnectionDelegate::HandleResponse(const network::URLResponse& response)
{
    // A response that is not HTTP, such as one for a file, has no status of its own and is
    // reported as 200.
    m_Status = 200;
    if (const network::HTTPURLResponse* http = response.AsHTTPResponse())
    {
        m_Status = http->GetStatusCode();
        m_ResponseHeader = BuildResponseHeaderText(*http);
        m_HasResponseHeader = true;
        const int64_t expected = http->GetExpectedContentLength();
        // 0 stands for an unknown length. It is also used for redirects, whose length would
        // describe the redirect's own body: 150 expected bytes give 150 with status 200 but 0 with
        // status 302.
        m_EstimatedLength = expected > 0 && !(m_Status >= 300 && m_Status <= 399) ? static_cast<uint64_t>(expected) : 0;
        // An error status is announced in addition to the normal response below, and before it.
        if (m_Status >= 400)
            m_Udata->OnErrorStatus(static_cast<int32_t>(m_Status),
                                   network::HTTPURLResponse::LocalizedStringForStatusCode(static_cast<int>(m_Status)));
    }
    // The receiver gets a pointer into m_ResponseHeader, which the next HTTP response overwrites,
    // or null if no HTTP response has come yet.
    m_Udata->OnResponse(static_cast<int32_t>(m_Status), SaturateToInt32(m_EstimatedLength),
                        m_HasResponseHeader ? m_ResponseHeader.c_str() : nullptr);
}

bool CorvaWWWConnectionDelegate::WillSendRequest(network::URLConnection& connection,
                                                 const network::MutableURLRequest& proposed,
                                                 const network::URLResponse& redirectResponse)
{
    // Only a synchronous start sets this flag. Otherwise the redirect is left to the connection.
    if (!m_ManuallyHandleRedirect)
        return true;
    if (const network::HTTPURLResponse* http = redirectResponse.AsHTTPResponse())
    {
        network::HeaderFields fields = http->GetAllHeaderFields();
        bool replaced = false;
        for (auto& field : fields)
        {
            // A server may send a relative Location. It is replaced by the absolute address of the
            // proposed request, so that the receiver need not resolve it; a missing field is added
            // below.
            if (network::EqualsIgnoringCase(field.first, "Location"))
            {
                field.second = proposed.GetURL().GetAbsoluteString();
                replaced = true;
            }
        }
        if (!replaced)
            fields.emplace_back("Location", proposed.GetURL().GetAbsoluteString());
        // The original response is const, so a new one is made with the changed fields. It takes
        // the same path as a final response, which gives the receiver the redirect's status and
        // headers.
        HandleResponse(network::HTTPURLResponse(http->GetURL(), http->GetStatusCode(), fields));
    }
    else
    {
        HandleResponse(redirectResponse);
    }
    // Cancelled first, so that nothing follows once the waiter wakes.
    connection.Cancel();
    // On this path the end is told to the waiter alone; the receiver's OnEnded is not called.
    SignalDone();
    return false;
}

void CorvaWWWConnectionDelegate::DidReceiveResponse(network::URLConnection&, const network::URLResponse& response)
{
    HandleResponse(response);
}

void CorvaWWWConnectionDelegate::DidReceiveData(network::URLConnection&, const uint8_t* bytes, size_t length)
{
    // The estimate goes along with each chunk; 0 tells the receiver that the total is unknown.
    m_Udata->OnData(bytes, SaturateToUInt32(length), SaturateToUInt32(m_EstimatedLength));
}

void CorvaWWWConnectionDelegate::DidSendBodyData(network::URLConnection&, int64_t, int64_t totalBytesWritten, int64_t)
{
    // A negative count is replaced before the cast, which would turn -1 into 18446744073709551615.
    m_Udata->OnBodySent(totalBytesWritten > 0 ? static_cast<uint64_t>(totalBytesWritten) : 0);
}

void CorvaWWWConnectionDelegate::DidFailWithError(network::URLConnection&, const network::URLError& error)
{
    // The receiver hears of the failure and the end before the waiter wakes, because the waiter
    // may then release the connection.
    m_Udata->OnFailure(error.code, error.description.c_str());
    m_Udata->OnEnded();
    SignalDone();
}

void CorvaWWWConnectionDelegate::DidFinishLoading(network::URLConnection&)
{
    // The same order as after a failure: first the receiver, then the waiter.
    m_Udata->OnEnded();
    SignalDone();
}

// The hook for subclasses. False means that the challenge was not answered, and the caller goes on
// to the user and password from the address.
bool CorvaWWWConnectionDelegate::HandleAuthenticationChallenge(network::URLConnection&,
                                                               network::AuthenticationChallenge&)
{
    return false;
}

void CorvaWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(network::URLConnection& connection,
                                                                           network::AuthenticationChallenge& challenge)
{
    // Server trust is left to the platform's default handling. Returning before the counter keeps
    // such a challenge from using up the single password attempt.
    if (challenge.GetAuthenticationMethod() == network::kAuthenticationMethodServerTrust)
    {
        challenge.PerformDefaultHandling();
        return;
    }
    if (HandleAuthenticationChallenge(connection, challenge))
        return;
    // Counts the challenges that the hook did not answer. The first one gets the credential; a
    // second means that the server refused it, so the count of 2 cancels instead of sending it
    // again without end. A missing or empty user or password cancels at the first challenge.
    ++m_RetryCount;
    if (m_RetryCount <= 1 && m_HasUser && m_HasPassword && !m_User.empty() && !m_Password.empty())
        challenge.UseCredential(
            network::URLCredential::WithUser(m_User, m_Password, network::kCredentialPersistenceNone));
    else
        challenge.Cancel();
}

bool CorvaWWWConnectionSelfSignedCertDelegate::HandleAuthenticationChallenge(
    network::URLConnection& connection, network::AuthenticationChallenge& challenge)
{
    if (challenge.GetAuthenticationMethod() == network::kAuthenticationMethodServerTrust)
    {
        const network::ServerTrust* trust = challenge.GetServerTrust();
        if (trust != nullptr && trust->Evaluate())
        {
            challenge.UseCredential(network::URLCredential::ForTrust());
            return true;
        }
    }
    return CorvaWWWConnectionDelegate::HandleAuthenticationChallenge(connection, challenge);
}

// ---- entry points ----

CorvaWWWConnectionDelegate* CorvaWWWCreateConnection(WebConnectionReceiver* udata, const char* method,
                                                     const network::HeaderDictionary* headers, const char* url)
{
    CorvaWWWConnectionDelegate* delegate = CorvaWWWConnectionDelegate::NewDelegateWithCStringURL(url, udata);
    // The request is made from the delegate's address and not from url, so it does not carry the
    // user and password.
    delegate->SetRequest(CorvaWWWConnectionDelegate::NewRequestForHTTPMethod(method, delegate->GetURL(), headers));
    return delegate;
}

void CorvaWWWStartConnection(CorvaWWWConnectionDelegate* connection, const void* body, uint64_t length,
                             bool synchronous, uint64_t timeoutSeconds)
{
    if (connection != nullptr)
        connection->Start(body, length, synchronous, timeoutSeconds);
}

void CorvaWWWWaitUntilDone(CorvaWWWConnectionDelegate* connection)
{
    if (connection == nullptr)
        return;
    // Kept alive while this thread waits, whoever releases it meanwhile.
    connection->Retain();
    connection->WaitUntilDone();
    connection->Release();
}

// Gives up no reference: the caller still has to call CorvaWWWReleaseConnection.
void CorvaWWWCancelConnection(CorvaWWWConnectionDelegate* connection)
{
    if (connection != nullptr)
        connection->CancelConnection();
}

void CorvaWWWReleaseConnection(CorvaWWWConnectionDelegate* connection)
{
    if (connection == nullptr)
        return;
    // Cleanup must run before the reference is given up. It cancels the transfer and drops the
    // connection, which holds on to its delegate until then. The caller must not use the pointer
    // afterwards.
    connection->Cleanup();
    connection->Release();
}
