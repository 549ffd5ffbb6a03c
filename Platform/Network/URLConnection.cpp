/*
 * Carries out one URL request on a thread of an OperationQueue and reports its course to a
 * delegate. Start queues Run, which reads a file itself or lets RunHTTP call PerformTransfer once
 * for each round, a redirect or a credential retry starting the next. libcurl's callbacks work on
 * the round's Transfer: to end it they store an outcome and return an abort value, and
 * PerformTransfer then reads the outcome before libcurl's own result. Delegate calls during a run
 * pass through Deliver, which shares m_Mutex with Cancel so that none begins after a cancel.
 */
#include "Platform/Network/URLConnection.h"

#include "Platform/Network/CurlGlobal.h"
#include "Platform/Network/HTTPHeaderParser.h"
#include "Platform/Network/OperationQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace network
{
namespace
{
constexpr long kReceiveBufferSize = 256L * 1024L;

bool IsRedirectStatus(int status)
{
    // Other 3xx codes, such as 304, are not followed and reach the delegate as ordinary responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

AuthenticationMethod MethodFromChallengeHeader(const std::string& value)
{
    // The scheme is the first word: "Digest realm=x" gives "Digest". Without a separator
    // find_first_of returns npos and the whole value is taken.
    const std::string scheme = value.substr(0, value.find_first_of(" \t,"));
    if (EqualsIgnoringCase(scheme, "Basic"))
        return kAuthenticationMethodHTTPBasic;
    if (EqualsIgnoringCase(scheme, "Digest"))
        return kAuthenticationMethodHTTPDigest;
    return kAuthenticationMethodDefault;
}

bool SameOrigin(const URL& a, const URL& b)
{
    // Schemes are already in lower case from the parse, host names are not. Ports compare as
    // written, so a URL with no stated port matches only another without one.
    return a.GetScheme() == b.GetScheme() && EqualsIgnoringCase(a.GetHost(), b.GetHost()) && a.GetPort() == b.GetPort();
}

MutableURLRequest MakeRedirectRequest(const MutableURLRequest& request, int status, const URL& target)
{
    MutableURLRequest next = request;
    next.SetURL(target);
    const std::string& method = request.GetHTTPMethod();
    // A 303 turns all but HEAD into GET, a 301 or 302 only POST. So a PUT answered with 302 is
    // sent again as PUT with its body, but with 303 as GET; 307 and 308 change nothing.
    const bool toGet = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
    if (toGet)
    {
        next.SetHTTPMethod("GET");
        // The body and the fields that describe it go together, or the GET would announce content
        // it does not send.
        next.SetHTTPBody({});
        next.RemoveHTTPHeaderField("Content-Length");
        next.RemoveHTTPHeaderField("Content-Type");
    }
    // Credentials meant for one server do not travel to another.
    if (!SameOrigin(request.GetURL(), target))
        next.RemoveHTTPHeaderField("Authorization");
    return next;
}

// A header value as libcurl may send it: a folded value (CR LF, then a space
// or tab) becomes one space, and no other CR or LF remains.
std::string UnfoldHeaderValue(const std::string& value)
{
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        if (c == '\r' || c == '\n')
        {
            // For "a", CR, LF, two spaces, "b", next goes from 2 past the LF to 3 and past the
            // blanks to 5, and one space is written: "a b". Without the blanks the line break just
            // vanishes.
            size_t next = i + 1;
            if (c == '\r' && next < value.size() && value[next] == '\n')
                ++next;
            if (next < value.size() && (value[next] == ' ' || value[next] == '\t'))
            {
                while (next < value.size() && (value[next] == ' ' || value[next] == '\t'))
                    ++next;
                result += ' ';
            }
            // The loop's own increment then lands on next.
            i = next - 1;
            continue;
        }
        result += c;
    }
    return result;
}

// An HTTP token: the method goes into the request line as it stands.
bool IsToken(const std::string& text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && std::strchr("!#$%&'*+-.^_`|~", c) == nullptr)
            return false;
    return true;
}

// A colon or line end inside a name would start another value or field in the request.
// BuildHeaderList leaves out a field that fails here and still sends the others.
bool IsValidHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == ':' || c == 0x7f)
            return false;
    return true;
}

// Closes the descriptor on each way out of RunFile, the early returns included; a failed open
// leaves a negative number and nothing to close.
struct FileCloser
{
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

// Builds libcurl's header list for a request. The length is libcurl's to
// state from the body it sends: none for a HEAD, where a stated length would
// leave the server waiting for it.
curl_slist* BuildHeaderList(const HeaderFields& fields)
{
    curl_slist* list = nullptr;
    for (const auto& field : fields)
    {
        if (!IsValidHeaderName(field.first) || EqualsIgnoringCase(field.first, "Expect") ||
            EqualsIgnoringCase(field.first, "Content-Length"))
            continue;
        const std::string value = UnfoldHeaderValue(field.second);
        // "Name:" would delete the header; "Name;" sends it empty.
        const std::string line = value.empty() ? field.first + ";" : field.first + ": " + value;
        // On failure curl_slist_append returns null and leaves the old list alone, so the result
        // is kept apart from list until it is known to be good.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr)
        {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = grown;
    }
    // No "Expect: 100-continue" round trip.
    curl_slist* grown = curl_slist_append(list, "Expect:");
    if (grown == nullptr)
    {
        curl_slist_free_all(list);
        return nullptr;
    }
    // The list has at least the Expect line, so null from this function can only mean that memory
    // ran out, not that there were no fields.
    return grown;
}

// The state of one round, passed to libcurl's callbacks as their user pointer, so it must stay in
// place until the easy handle has left the multi handle. The callbacks run inside
// curl_multi_perform on the queue thread, so these fields need no lock.
struct URLConnection::Transfer
{
    // Why a callback ended the round. kRunning means that none did, and then libcurl's result
    // decides.
    enum Outcome
    {
        kRunning,
        kCancelled,
        // The request to send is then in next.
        kFollow,
        // The answer is then in nextCredential and nextMethod.
        kRetryWithCredential,
        kAuthenticationCancelled,
        kMalformedHead,
        kTimedOut,
    };

    URLConnection* connection = nullptr;
    MutableURLRequest request;
    // Points to RunHTTP's local credential, which outlives the round; null when there is none to
    // send.
    const URLCredential* credential = nullptr;
    AuthenticationMethod credentialMethod = kAuthenticationMethodHTTPBasic;
    int previousFailureCount = 0;
    bool sawLibcurlAuthenticationRound = false;

    HTTPHeaderParser parser;
    // Body bytes reach the delegate only once this is set, and a round that ends well without it
    // counts as a failure.
    bool responseDelivered = false;

    // The idle time-out: the transfer fails when nothing was received (or
    // sent) for the interval, counted from the start or the last bytes.
    bool hasIdleLimit = false;
    std::chrono::steady_clock::duration idleLimit{};
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t downloadedSeen = 0;
    curl_off_t uploadedSeen = 0;
    // The next byte of the request body to hand out. It never passes the body's size, which
    // ReadCallback's subtraction depends on.
    size_t bodyOffset = 0;
    // The highest upload count the delegate has been told.
    curl_off_t bodyReported = 0;

    Outcome outcome = kRunning;
    MutableURLRequest next;
    URLCredential nextCredential;
    AuthenticationMethod nextMethod = kAuthenticationMethodHTTPBasic;

    // libcurl writes its detailed message here; it stays empty when there is none.
    char errorText[CURL_ERROR_SIZE] = {};

    bool OnHead();
    void NoteActivity() { lastActivity = std::chrono::steady_clock::now(); }
    // When the idle limit runs out, if there is one.
    std::chrono::steady_clock::time_point IdleDeadline() const { return lastActivity + idleLimit; }

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* user);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* user);
    static int SeekCallback(void* user, curl_off_t offset, int origin);
    static int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded);
    static int PrerequestCallback(void* user, char*, char*, int, int);
};

// Decides what a completed final head means, in this order: a challenge to answer, a redirect to
// offer, else a response to deliver. Returning false ends the round, so each such path sets
// outcome first.
bool URLConnection::Transfer::OnHead()
{
    if (responseDelivered)
        return true;
    const int status = parser.StatusCode();
    const HTTPURLResponse response(request.GetURL(), status, parser.Fields());
    URLConnectionDelegate& delegate = *connection->m_Delegate;

    if (status == 401)
    {
        if (const std::string* challengeHeader = response.FindHeaderField("WWW-Authenticate"))
        {
            // With a scheme other than Basic libcurl itself answers the
            // first 401 of a round that has a credential.
            if (credential != nullptr && credentialMethod != kAuthenticationMethodHTTPBasic &&
                !sawLibcurlAuthenticationRound)
            {
                sawLibcurlAuthenticationRound = true;
                // The response stays undelivered, so WriteCallback drops this 401's body and the
                // head of libcurl's second try is judged afresh.
                return true;
            }
            const AuthenticationMethod method = MethodFromChallengeHeader(*challengeHeader);
            // The count is the number of credentials already tried in this request, 0 at the first
            // challenge, so a delegate can tell a refused password from a first question.
            AuthenticationChallenge challenge(method, previousFailureCount, nullptr);
            if (!connection->Deliver([&]
                                     { delegate.WillSendRequestForAuthenticationChallenge(*connection, challenge); }))
            {
                outcome = kCancelled;
                return false;
            }
            switch (challenge.GetDisposition())
            {
            case AuthenticationChallenge::kUseCredential:
                // A trust credential holds nothing to log in with, so the 401 itself becomes the
                // response.
                if (!challenge.GetCredential().IsTrust())
                {
                    outcome = kRetryWithCredential;
                    nextCredential = challenge.GetCredential();
                    nextMethod = method;
                    return false;
                }
                break;
            case AuthenticationChallenge::kPerformDefaultHandling:
            case AuthenticationChallenge::kContinueWithoutCredential:
                break; // the 401 is the response
            case AuthenticationChallenge::kCancel:
            // A delegate that leaves the challenge unanswered is taken to have cancelled it, so
            // the request does not hang on a decision.
            case AuthenticationChallenge::kNoAnswer:
                outcome = kAuthenticationCancelled;
                return false;
            }
        }
    }

    if (IsRedirectStatus(status))
    {
        if (const std::string* location = response.FindHeaderField("Location"))
        {
            const URL target = request.GetURL().Resolve(*location);
            // A server never sends us to a local file or an unknown scheme;
            // such a redirect is an ordinary response.
            if (target.IsValid() && IsWebScheme(target.GetScheme()))
            {
                const MutableURLRequest proposed = MakeRedirectRequest(request, status, target);
                bool follow = false;
                // The delegate sees the request as it would be sent, with the method and fields
                // already changed. If it declines, the redirect answer itself is delivered below.
                if (!connection->Deliver([&] { follow = delegate.WillSendRequest(*connection, proposed, response); }))
                {
                    outcome = kCancelled;
                    return false;
                }
                if (follow)
                {
                    outcome = kFollow;
                    next = proposed;
                    return false;
                }
            }
        }
    }

    if (!connection->Deliver([&] { delegate.DidReceiveResponse(*connection, response); }))
    {
        outcome = kCancelled;
        return false;
    }
    // Set only when the delegate took the response and did not cancel during the call.
    responseDelivered = true;
    return true;
}

size_t URLConnection::Transfer::HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer.NoteActivity();
    if (transfer.connection->IsCancelled())
    {
        transfer.outcome = kCancelled;
        // Any count but the full length makes libcurl give up the transfer; a header line is never
        // empty, so 0 cannot be mistaken for success.
        return 0;
    }
    switch (transfer.parser.AddLine(data, length))
    {
    case HTTPHeaderParser::kMalformed:
        transfer.outcome = kMalformedHead;
        return 0;
    case HTTPHeaderParser::kComplete:
    {
        const bool goOn = transfer.OnHead();
        // The delegate's time is not the server's silence.
        transfer.NoteActivity();
        return goOn ? length : 0;
    }
    // Covers ordinary lines and the end of an interim head, after which the final head is still to
    // come.
    default:
        return length;
    }
}

size_t URLConnection::Transfer::WriteCallback(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // The body of a head that was not delivered (an answered challenge).
    if (!transfer.responseDelivered)
        return length;
    URLConnection& connection = *transfer.connection;
    // The bytes are libcurl's and last only for this call; a delegate that needs them later must
    // copy them.
    if (!connection.Deliver(
            [&] { connection.m_Delegate->DidReceiveData(connection, reinterpret_cast<const uint8_t*>(data), length); }))
    {
        transfer.outcome = kCancelled;
        return 0;
    }
    return length;
}

size_t URLConnection::Transfer::ReadCallback(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    // Returning 0 here would mean the end of the body and not a cancel.
    if (transfer.connection->IsCancelled())
        return CURL_READFUNC_ABORT;
    const std::vector<uint8_t>& body = transfer.request.GetHTTPBody();
    // For a body of 100000 bytes and a buffer of 65536, three calls give 65536, 34464 and 0, and
    // the 0 tells libcurl that the body has ended.
    const size_t length = std::min(size * count, body.size() - transfer.bodyOffset);
    if (length != 0)
        std::memcpy(data, body.data() + transfer.bodyOffset, length);
    transfer.bodyOffset += length;
    return length;
}

int URLConnection::Transfer::SeekCallback(void* user, curl_off_t offset, int origin)
{
    // libcurl rewinds the body to send it again on a fresh connection when
    // a kept-alive one turns out dead, and for authentication rounds.
    Transfer& transfer = *static_cast<Transfer*>(user);
    // An offset equal to the size is accepted and leaves nothing to read; anything beyond it would
    // break the limit on bodyOffset.
    if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > transfer.request.GetHTTPBody().size())
        return CURL_SEEKFUNC_CANTSEEK;
    transfer.bodyOffset = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// libcurl calls this during a transfer even when no bytes move, which makes it the place for the
// cancel check and the idle limit. A result other than 0 aborts the transfer.
int URLConnection::Transfer::ProgressCallback(void* user, curl_off_t, curl_off_t downloaded, curl_off_t uploadTotal,
                                              curl_off_t uploaded)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    URLConnection& connection = *transfer.connection;
    if (connection.IsCancelled())
    {
        transfer.outcome = kCancelled;
        return 1;
    }
    // The head's bytes are noted as they arrive, the body's by their count.
    if (downloaded != transfer.downloadedSeen || uploaded != transfer.uploadedSeen)
    {
        transfer.downloadedSeen = downloaded;
        transfer.uploadedSeen = uploaded;
        transfer.NoteActivity();
    }
    else if (transfer.hasIdleLimit && std::chrono::steady_clock::now() >= transfer.IdleDeadline())
    {
        transfer.outcome = kTimedOut;
        return 1;
    }
    if (uploaded > transfer.bodyReported)
    {
        // With 1000 reported and 1500 now sent, the delegate hears of 500 new bytes and 1500 in
        // all. A body sent again after a rewind is not reported until it passes the old mark.
        const curl_off_t written = uploaded - transfer.bodyReported;
        transfer.bodyReported = uploaded;
        if (!connection.Deliver(
                [&] { connection.m_Delegate->DidSendBodyData(connection, written, uploaded, uploadTotal); }))
        {
            transfer.outcome = kCancelled;
            return 1;
        }
    }
    return 0;
}

int URLConnection::Transfer::PrerequestCallback(void* user, char*, char*, int, int)
{
    // Called once the connection stands, that is after libcurl's
    // verification of the server's chain and name passed.
    Transfer& transfer = *static_cast<Transfer*>(user);
    URLConnection& connection = *transfer.connection;
    const ServerTrust trust(true);
    // The failure count is 0, as libcurl would have ended the connection before this point had
    // verification failed.
    AuthenticationChallenge challenge(kAuthenticationMethodServerTrust, 0, &trust);
    if (!connection.Deliver(
            [&] { connection.m_Delegate->WillSendRequestForAuthenticationChallenge(connection, challenge); }))
    {
        transfer.outcome = kCancelled;
        return CURL_PREREQFUNC_ABORT;
    }
    transfer.NoteActivity();
    const AuthenticationChallenge::Disposition disposition = challenge.GetDisposition();
    // The other answers let the request go out: verification has passed already, so default
    // handling and a trust credential come to the same.
    if (disposition == AuthenticationChallenge::kCancel || disposition == AuthenticationChallenge::kNoAnswer)
    {
        transfer.outcome = kAuthenticationCancelled;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

URLConnection::URLConnection(const MutableURLRequest& request, URLConnectionDelegate* delegate)
    : m_Request(request), m_Delegate(delegate)
{
    // Held from construction on, so the delegate is there even if the caller drops its own
    // reference before the run.
    if (m_Delegate != nullptr)
        m_Delegate->Retain();
}

URLConnection::~URLConnection()
{
    // After a run the queued operation has released the delegate and cleared the pointer; this
    // covers a connection that never ran.
    if (m_Delegate != nullptr)
        m_Delegate->Release();
}

void URLConnection::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Tested and set under one lock, so of two threads that call Start only one goes on.
        if (m_Started)
            return;
        m_Started = true;
    }
    if (m_Queue == nullptr || m_Delegate == nullptr)
    {
        LogReport(kLogModeError, "A URL connection needs a delegate and a delegate queue to start.");
        return;
    }
    // The operation's own reference, taken before it is queued: the operation may run to its end
    // and release it before AddOperation returns.
    Retain();
    m_Queue->AddOperation(
        [this](OperationWorker& worker)
        {
            Run(worker);
            // The delegate goes first: its release may drop the last reference
            // to this connection but the one the operation holds.
            URLConnectionDelegate* delegate = m_Delegate;
            m_Delegate = nullptr;
            delegate->Release();
            // May delete this connection, so nothing may touch a member after it.
            Release();
        });
}

// Once this returns on another thread, no delegate call made through Deliver is running and none
// will begin, so the caller may tear down what the delegate uses.
void URLConnection::Cancel()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Cancelled = true;
    // Non-null only while a round is under way, and changed under this lock, so the wake-up
    // reaches a handle this connection is using. It cuts short a poll that could last a second.
    if (m_Multi != nullptr)
        curl_multi_wakeup(m_Multi);
    const pthread_t self = pthread_self();
    // A delegate that cancels from inside its own callback must not wait for that callback to end,
    // or it would wait for itself.
    m_CallbackEnded.wait(lock, [&] { return !m_InCallback || pthread_equal(m_CallbackThread, self); });
}

bool URLConnection::IsCancelled()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Cancelled;
}

// Makes one delegate call unless the connection is cancelled. The result is false when the call
// was not made, and also when a cancel came during it; either way the caller must stop.
template <class Call> bool URLConnection::Deliver(Call&& call)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Cancelled)
            return false;
        // Set under the same lock as the test above: a Cancel either comes first and prevents the
        // call, or finds this flag and waits.
        m_InCallback = true;
        m_CallbackThread = pthread_self();
    }
    // Runs without the lock, so the delegate may call Cancel or IsCancelled.
    call();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_InCallback = false;
    // Lets a Cancel that waits on another thread return.
    m_CallbackEnded.notify_all();
    return !m_Cancelled;
}

// Ends the report with an error. It passes through Deliver, so a cancelled connection stays
// silent; callers make no delegate call after it.
void URLConnection::Fail(int32_t code, const std::string& description)
{
    const URLError error{code, description};
    Deliver([&] { m_Delegate->DidFailWithError(*this, error); });
}

// Sorts out what cannot be sent before any handle is touched. Validity comes first because an
// invalid URL has no parts to rely on; the method matters only for HTTP, so a file URL is read
// whatever the method says.
void URLConnection::Run(OperationWorker& worker)
{
    const URL& url = m_Request.GetURL();
    if (!url.IsValid())
        Fail(kURLErrorBadURL, "The URL is malformed.");
    else if (url.IsFileURL())
        RunFile();
    else if (!IsWebScheme(url.GetScheme()))
        Fail(kURLErrorUnsupportedURL, "The URL's scheme is not supported.");
    else if (!IsToken(m_Request.GetHTTPMethod()))
        Fail(kURLErrorBadURL, "The request method is not valid.");
    else
        RunHTTP(worker);
}

void URLConnection::RunFile()
{
    const URL& url = m_Request.GetURL();
    if (!url.GetHost().empty() && !EqualsIgnoringCase(url.GetHost(), "localhost"))
    {
        Fail(kURLErrorUnsupportedURL, "A file URL names no other host.");
        return;
    }
    const std::string path = url.GetFilePath();
    // Non-blocking, so that a FIFO cannot hold the queue thread in open; a
    // regular file reads the same either way.
    FileCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
    {
        // Saved at once, as building the message may change errno.
        const int error = errno;
        const bool missing = error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
        Fail(missing ? kURLErrorFileDoesNotExist : kURLErrorNoPermissionsToReadFile,
             std::string("Couldn't open file ") + path + ": " + std::strerror(error));
        return;
    }
    struct stat info;
    // A directory opens for reading without complaint, so the type has to be checked. Asking the
    // descriptor and not the path means that the check is about the very file that is read below.
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        Fail(kURLErrorNoPermissionsToReadFile, std::string("Couldn't read file ") + path + ": not a regular file");
        return;
    }
    // The size is what the file had at this moment; the loop below reads to the end of the file
    // and does not use it.
    const URLResponse response(url, static_cast<int64_t>(info.st_size));
    if (!Deliver([&] { m_Delegate->DidReceiveResponse(*this, response); }))
        return;

    // One buffer serves all reads, so the delegate's data lasts only for its call. With full
    // reads, a file of 150000 bytes comes as 65536, 65536 and 18928.
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;)
    {
        const ssize_t got = read(file.fd, buffer.data(), buffer.size());
        // A signal broke off the read before it took any bytes, so it is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            Fail(kURLErrorNoPermissionsToReadFile,
                 std::string("Couldn't read file ") + path + ": " + std::strerror(errno));
            return;
        }
        if (got == 0)
            break;
        if (!Deliver([&] { m_Delegate->DidReceiveData(*this, buffer.data(), static_cast<size_t>(got)); }))
            return;
    }
    Deliver([&] { m_Delegate->DidFinishLoading(*this); });
}

// Runs one round on the worker's handles. True means that RunHTTP has to send another request;
// false means that the delegate has had its last call or the connection was cancelled.
bool URLConnection::PerformTransfer(OperationWorker& worker, Transfer& transfer)
{
    CURL* easy = worker.GetEasyHandle();
    CURLM* multi = worker.GetMultiHandle();
    if (easy == nullptr || multi == nullptr)
    {
        Fail(kURLErrorUnknown, "Out of memory for a transfer.");
        return false;
    }
    const MutableURLRequest& request = transfer.request;
    const std::string& method = request.GetHTTPMethod();
    const std::vector<uint8_t>& body = request.GetHTTPBody();
    // A HEAD answer never has a body, which libcurl only knows from its own
    // HEAD; so a HEAD sends none either.
    const bool head = method == "HEAD";
    curl_slist* headers = BuildHeaderList(request.GetAllHTTPHeaderFields());
    if (headers == nullptr)
    {
        Fail(kURLErrorUnknown, "Out of memory for a transfer.");
        return false;
    }

    // The handle comes from an earlier transfer on this thread. The reset clears its options but
    // keeps its live connections, so the common options have to be set again after it.
    curl_easy_reset(easy);
    ApplyCommonOptions(easy);
    curl_easy_setopt(easy, CURLOPT_URL, request.GetURL().GetAbsoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects end the round in OnHead, so that the delegate is asked and the request is
    // rewritten here.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Without this the head of a proxy's answer to CONNECT would reach the parser as if it were
    // the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    // A large body in libcurl's default 16 KB reads costs a poll, a receive
    // and a delivery under the connection's lock per read.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    // libcurl leaves the progress callback off by default, and cancelling and the idle limit both
    // depend on it.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // Plain HTTP has no server trust to ask the delegate about.
    if (request.GetURL().GetScheme() == "https")
    {
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::PrerequestCallback);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    if (head)
    {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }
    else if (!body.empty())
    {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // With the size known, libcurl states the Content-Length, which is why BuildHeaderList
        // drops the caller's.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::ReadCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::SeekCallback);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
        // Changes only the word in the request line: a PUT with a body is sent the way a POST is,
        // under the name PUT.
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    else
    {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (method != "GET")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    if (request.HasTimeout())
    {
        // An idle limit: libcurl's for the connection, then the progress
        // callback's for bytes that stop coming. libcurl's own low-speed
        // limit averages over its window, so that a few bytes and then
        // silence would fail several intervals late.
        const double interval = request.GetTimeoutInterval();
        // libcurl reads 0 as its own default limit, so a tiny interval is raised: 0.0004 s is 0.4
        // ms, which is cut to 0 and becomes 1.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(interval * 1000.0)));
        transfer.hasIdleLimit = true;
        transfer.idleLimit =
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(interval));
    }
    // Starts the idle clock, so a server that never sends a byte also runs into the limit.
    transfer.NoteActivity();

    if (transfer.credential != nullptr)
    {
        curl_easy_setopt(easy, CURLOPT_USERNAME, transfer.credential->GetUser().c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, transfer.credential->GetPassword().c_str());
        // Basic can go out with the first request. The other schemes need the server's challenge
        // first, so libcurl takes a 401 and answers it itself; OnHead lets that one pass.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH,
                         transfer.credentialMethod == kAuthenticationMethodHTTPBasic
                             ? static_cast<long>(CURLAUTH_BASIC)
                             : static_cast<long>(CURLAUTH_ANYSAFE));
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Publishes the handle for Cancel to wake. After a cancel it stays null and the transfer
        // is not begun.
        if (!m_Cancelled)
            m_Multi = multi;
    }
    if (m_Multi != nullptr && curl_multi_add_handle(multi, easy) == CURLM_OK)
    {
        for (;;)
        {
            int running = 0;
            // The callbacks above, and through them the delegate, run inside this call on the
            // queue thread.
            if (curl_multi_perform(multi, &running) != CURLM_OK)
            {
                result = CURLE_OUT_OF_MEMORY;
                finished = true;
                break;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
            {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                {
                    // Copied now, because the message is no longer valid once the easy handle is
                    // removed.
                    result = message->data.result;
                    finished = true;
                }
            }
            if (finished || IsCancelled())
                break;
            // Wakes for the idle limit too: the progress callback that ends
            // the transfer runs on the next perform.
            int waitMilliseconds = 1000;
            if (transfer.hasIdleLimit)
            {
                // Rounded up, as 0.4 ms cut to 0 would make the loop spin until the deadline.
                // 250.2 ms gives 251, 5000 ms is held to 1000, and a deadline already past gives
                // 0.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer.IdleDeadline() -
                                                                               std::chrono::steady_clock::now());
                waitMilliseconds = static_cast<int>(std::clamp<int64_t>(left.count(), 0, waitMilliseconds));
            }
            curl_multi_poll(multi, nullptr, 0, waitMilliseconds, nullptr);
            // Looked at again after the wait, so a cancel that woke the poll ends the round
            // without another perform.
            if (IsCancelled())
                break;
        }
        // Breaks off a transfer that is still running and leaves both handles free for the next
        // round or operation.
        curl_multi_remove_handle(multi, easy);
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // From here a Cancel only sets its flag; the worker may use the multi handle for another
        // connection.
        m_Multi = nullptr;
    }
    // The easy handle keeps pointers into the request's texts and the list.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_slist_free_all(headers);

    // Checked first, so that a cancelled connection neither fails nor starts another round.
    if (IsCancelled() || transfer.outcome == Transfer::kCancelled)
        return false;
    // Comes before libcurl's result, which after a callback's abort says only that a callback
    // stopped the transfer and not why.
    switch (transfer.outcome)
    {
    case Transfer::kFollow:
    case Transfer::kRetryWithCredential:
        return true;
    case Transfer::kAuthenticationCancelled:
        Fail(kURLErrorUserCancelledAuthentication, "The authentication challenge was cancelled.");
        return false;
    case Transfer::kMalformedHead:
        if (transfer.parser.HadTooManyLines())
            LogReportFormat(kLogModeWarning, 0, "A response head of more than %zu header lines was refused.",
                            HTTPHeaderParser::kMaximumHeadLines);
        Fail(kURLErrorBadServerResponse, "The server's response head could not be read.");
        return false;
    case Transfer::kTimedOut:
        Fail(kURLErrorTimedOut, "The connection timed out.");
        return false;
    default:
        break;
    }
    // No result came from libcurl, for instance because the easy handle could not be added.
    if (!finished)
    {
        Fail(kURLErrorUnknown, "The transfer did not finish.");
        return false;
    }
    if (result != CURLE_OK)
    {
        int32_t code;
        // The scheme was checked before the transfer: libcurl's
        // "unsupported protocol" here is a reply it cannot read (HTTP/0.9).
        if (result == CURLE_UNSUPPORTED_PROTOCOL)
            code = kURLErrorBadServerResponse;
        else
            code = URLErrorCodeFromCurlResult(
                result, (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT) &&
                            OnlyLoopbackInterfacesUp());
        // libcurl's own message names the case more closely; the general text for the code stands
        // in when it left none.
        Fail(code, transfer.errorText[0] != '\0' ? transfer.errorText : curl_easy_strerror(result));
        return false;
    }
    if (!transfer.responseDelivered)
    {
        Fail(kURLErrorBadServerResponse, "The server sent no response.");
        return false;
    }
    Deliver([&] { m_Delegate->DidFinishLoading(*this); });
    return false;
}

// Sends the request and then whatever each round asks for next, until PerformTransfer says that it
// is over. The credential, its method and both counters live here because they outlast a round.
void URLConnection::RunHTTP(OperationWorker& worker)
{
    MutableURLRequest request = m_Request;
    URLCredential credential;
    bool haveCredential = false;
    AuthenticationMethod credentialMethod = kAuthenticationMethodHTTPBasic;
    int authenticationFailures = 0;
    int redirects = 0;
    for (;;)
    {
        // Made anew each time, so the parser, the body offset and the outcome start fresh.
        Transfer transfer;
        transfer.connection = this;
        transfer.request = std::move(request);
        transfer.credential = haveCredential ? &credential : nullptr;
        transfer.credentialMethod = credentialMethod;
        transfer.previousFailureCount = authenticationFailures;
        if (!PerformTransfer(worker, transfer))
            return;
        if (transfer.outcome == Transfer::kRetryWithCredential)
        {
            // Copied out before the round's Transfer is destroyed at the end of this pass.
            credential = transfer.nextCredential;
            credentialMethod = transfer.nextMethod;
            haveCredential = true;
            ++authenticationFailures;
            // The same request goes out again, now with the credential, and does not count as a
            // redirect.
            request = std::move(transfer.request);
            continue;
        }
        // A followed redirect.
        if (++redirects > kMaximumRedirects)
        {
            Fail(kURLErrorHTTPTooManyRedirects, "Too many redirects.");
            return;
        }
        // A credential given for one server is not offered to another, which has to ask for its
        // own. Both requests are needed here, so next is moved only afterwards.
        if (haveCredential && !SameOrigin(transfer.request.GetURL(), transfer.next.GetURL()))
            haveCredential = false;
        request = std::move(transfer.next);
    }
}
} // namespace network
