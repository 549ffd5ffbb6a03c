/*
 * Runs one platform URL connection at a time for a web request. Begin turns the headers into a
 * dictionary, creates the connection under the lock, gathers the whole upload body in memory and
 * starts the connection. While it blocks, the callbacks fill the response record, pass bytes to
 * the download handler and leave an error code in m_Result, which Begin then returns. Abort and
 * TimeOut both raise m_Aborted and nothing lowers it, so a later Begin returns at once. The
 * connection stays until Close or the next Begin releases it.
 */
#include "Runtime/Network/TransportiPhone.h"

#include "Platform/Network/HeaderDictionary.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/DownloadHandler.h"
#include "Runtime/Network/HeaderHelper.h"
#include "Runtime/Network/ResponseHelper.h"
#include "Runtime/Network/UploadHandler.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <algorithm>

namespace
{
const char kTimedOutText[] = "The connection timed out.";

// Both ends are inclusive and the ranges do not overlap, so the order of the table does not
// matter. For example, -1203 falls in the first row and gives kWebErrorSSLCertificateError. The
// positive rows are matched against failure codes from OnFailure; HTTP statuses arrive through
// other callbacks and are not looked up here.
struct PlatformErrorRange
{
    int32_t first;
    int32_t last;
    uint32_t code;
};

const PlatformErrorRange kPlatformErrors[] = {
    {-1206, -1201, kWebErrorSSLCertificateError},
    {-1200, -1200, kWebErrorSSLCannotConnect},
    {-1102, -1102, kWebErrorReadError},
    {-1016, -1015, kWebErrorUnrecognizedContentEncoding},
    {-1010, -1010, kWebErrorInvalidRedirect},
    {-1009, -1009, kWebErrorNoInternetConnection},
    {-1007, -1007, kWebErrorTooManyRedirects},
    {-1004, -1004, kWebErrorCannotConnectToHost},
    {-1003, -1003, kWebErrorCannotResolveHost},
    {-1001, -1001, kWebErrorTimeout},
    {-999, -999, kWebErrorAborted},
    {-3003, -3003, kWebErrorWriteError},
    {-72007, -72007, kWebErrorTimeout},
    {122, 122, kWebErrorLoginFailed},
    {300, 300, kWebErrorSSLNotSupported},
    {303, 303, kWebErrorHeaderNameContainsInvalidCharacters},
    {305, 305, kWebErrorMalformedUrl},
    {306, 306, kWebErrorCannotResolveProxy},
};
} // namespace

TransportiPhone::~TransportiPhone()
{
    Close();
}

// The custom text is borrowed from customMethod, so the pointer holds only while that string lives
// unchanged.
const char* TransportiPhone::GetMethodText(uint32_t method, const core::string& customMethod)
{
    switch (method)
    {
    case kWebRequestMethodGet:
        return "GET";
    case kWebRequestMethodPost:
        return "POST";
    case kWebRequestMethodPut:
        return "PUT";
    case kWebRequestMethodHead:
        return "HEAD";
    case kWebRequestMethodCustom:
        return customMethod.c_str();
    default:
        return "unknown";
    }
}

uint32_t TransportiPhone::ErrorCodeFromPlatformError(int32_t platformErrorCode)
{
    for (const PlatformErrorRange& range : kPlatformErrors)
        if (platformErrorCode >= range.first && platformErrorCode <= range.last)
            return range.code;
    return kWebErrorUnknown;
}

uint32_t TransportiPhone::Begin(const core::string& url, uint64_t timeoutMilliseconds, uint32_t method,
                                const core::string& customMethod, const HeaderHelper& headers,
                                UploadHandler* uploadHandler, DownloadHandler* downloadHandler,
                                ResponseRecord* response)
{
    if (m_Aborted.load())
        return kWebErrorAborted;
    m_StartTime = GetTimeSinceStartup();
    // Kept as fractional seconds for HasTimedOut: 2500 ms becomes 2.5.
    m_Timeout = static_cast<double>(timeoutMilliseconds) / 1000.0;

    network::HeaderDictionary* dictionary = CreateMutableDictionary(static_cast<uint32_t>(headers.GetCount()));
    for (const HeaderEntry& entry : headers)
        SetDictionaryString(dictionary, entry.value.c_str(), entry.name.c_str());

    CorvaWWWConnectionDelegate* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ConnectionMutex);
        // An abort since the test above already gave its code.
        if (m_Aborted.load())
        {
            DestroyMutableDictionary(dictionary);
            return kWebErrorAborted;
        }
        m_UploadHandler = uploadHandler;
        m_DownloadHandler = downloadHandler;
        m_Response = response;
        // Reset under the lock and after the abort test: an Abort is either seen by that test or
        // stores its code after this line, so the reset cannot erase it.
        m_Result.store(kWebErrorOK);
        // The record is reused for each hop, so the previous hop's connection may still be here.
        DestroyConnectionLocked();
        connection = CorvaWWWCreateConnection(this, GetMethodText(method, customMethod), dictionary, url.c_str());
        m_Connection.store(connection);
    }
    DestroyMutableDictionary(dictionary);

    uint8_t* body = nullptr;
    uint64_t bodyLength = 0;
    if (uploadHandler != nullptr)
    {
        const uint64_t remaining = uploadHandler->GetRemaining();
        if (remaining != 0)
            body = static_cast<uint8_t*>(CORVA_MALLOC(kMemTempAlloc, remaining));
        // Read may deliver less than asked, so it is repeated until the body is full or it returns
        // 0; then only the bytes gathered so far are sent. With nothing remaining the loop does
        // not run and the connection starts with a null body of length 0.
        while (bodyLength < remaining)
        {
            const uint64_t read = uploadHandler->Read(body + bodyLength, 1, remaining - bodyLength);
            if (read == UploadHandler::kNoPayload)
            {
                // The connection was created but not started; it stays in m_Connection for the
                // next Begin or Close to release.
                CORVA_FREE(kMemTempAlloc, body);
                return kWebErrorAborted;
            }
            if (read == 0)
                break;
            // The clamp keeps bodyLength within the buffer even if a handler reports more than it
            // was asked for.
            bodyLength += std::min(read, remaining - bodyLength);
        }
    }

    // Blocks until the hop ends, so the callbacks have settled m_Result before it is read below.
    // The layer gets whole seconds: 2500 ms arrives as 2.
    CorvaWWWStartConnection(connection, body, bodyLength, true, timeoutMilliseconds / 1000);
    CORVA_FREE(kMemTempAlloc, body);
    return m_Result.load();
}

void TransportiPhone::Wait()
{
    CorvaWWWWaitUntilDone(m_Connection.load());
}

void TransportiPhone::WaitAndCancel()
{
    // Waits before taking the lock; holding it during the wait would keep Abort from cancelling
    // the connection.
    Wait();
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    if (CorvaWWWConnectionDelegate* connection = m_Connection.load())
        CorvaWWWCancelConnection(connection);
}

void TransportiPhone::Close()
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    DestroyConnectionLocked();
}

// The caller holds m_ConnectionMutex. The exchange leaves null behind, so a second call does
// nothing and a later Abort finds no released connection.
void TransportiPhone::DestroyConnectionLocked()
{
    if (CorvaWWWConnectionDelegate* connection = m_Connection.exchange(nullptr))
        CorvaWWWReleaseConnection(connection);
}

void TransportiPhone::Abort()
{
    std::lock_guard<std::mutex> lock(m_ConnectionMutex);
    // Set whether or not a connection exists yet: a hop that has not
    // created one must not start after the abort.
    m_Aborted.store(true);
    m_Result.store(kWebErrorAborted);
    // The lock, held since before the flag was set, keeps Close and Begin from releasing the
    // connection between this load and the cancel.
    if (CorvaWWWConnectionDelegate* connection = m_Connection.load())
        CorvaWWWCancelConnection(connection);
}

int64_t TransportiPhone::GetCurrentStatus() const
{
    // The -1 passes the callers' tests as neither an error status nor a redirect.
    return m_Response != nullptr ? m_Response->status.GetStatus() : -1;
}

uint32_t TransportiPhone::WaitForResult()
{
    Wait();
    // The status outranks m_Result: a 404 gives the generic HTTP error even when the callbacks or
    // an abort left another code.
    if (GetCurrentStatus() >= 400)
        return kWebErrorGenericHttpError;
    return m_Result.load();
}

void TransportiPhone::SetResultFromConnection(uint32_t code)
{
    // Store first, test second. Abort raises its flag before storing its code, so if this store
    // lands after Abort's, the test sees the flag and puts the abort code back. Testing first
    // would let an abort slip in between and be overwritten.
    m_Result.store(code);
    if (m_Aborted.load())
        m_Result.store(kWebErrorAborted);
}

bool TransportiPhone::HasTimedOut() const
{
    // The time runs from the start of Begin, and a timeout of 0 does not expire here. OnData and
    // OnBodySent poll this as they are called.
    return m_Timeout > 0.0 && GetTimeSinceStartup() - m_StartTime >= m_Timeout;
}

void TransportiPhone::TimeOut()
{
    // The code is in place before the cancel wakes the waiting Begin.
    m_ErrorText = kTimedOutText;
    m_Aborted.store(true);
    m_Result.store(kWebErrorTimeout);
    // Loading the pointer without the lock works because the step thread, which releases
    // connections, is blocked in Begin while callbacks run.
    if (CorvaWWWConnectionDelegate* connection = m_Connection.load())
        CorvaWWWCancelConnection(connection);
}

void TransportiPhone::OnErrorStatus(int32_t status, const char* reasonText)
{
    if (m_Response != nullptr)
        m_Response->status.SetStatus(status);
    if (reasonText != nullptr)
        m_ErrorText = reasonText;
    SetResultFromConnection(kWebErrorGenericHttpError);
}

void TransportiPhone::OnResponse(int32_t status, int32_t expectedLength, const char* headerText)
{
    if (m_Response != nullptr)
    {
        // The status goes in before any data arrives, because OnData reads it back to recognize a
        // redirect.
        m_Response->status.SetStatus(status);
        if (headerText != nullptr)
        {
            m_Response->headers.ParseResponseHeaders(headerText);
            if (m_DownloadHandler != nullptr)
                m_DownloadHandler->OnHeadersReceived(m_Response->headers);
        }
    }
    // The length is signed here: without this test a -1 would become a huge unsigned length.
    if (expectedLength > 0 && m_DownloadHandler != nullptr)
        m_DownloadHandler->ReceiveContentLength(static_cast<uint64_t>(expectedLength));
}

void TransportiPhone::OnData(const void* bytes, uint32_t length, uint32_t expectedLength)
{
    if (m_Aborted.load())
        return;
    if (HasTimedOut())
    {
        TimeOut();
        return;
    }
    // The body of a redirect such as 302 is dropped, so the handler sees only the bytes of the
    // response that ends the chain; a 304 is not counted as a redirect.
    if (StatusHelper::IsRedirect(GetCurrentStatus()))
        return;
    if (m_DownloadHandler != nullptr)
    {
        // The length is announced again with each chunk, ahead of its bytes.
        m_DownloadHandler->ReceiveContentLength(expectedLength);
        m_DownloadHandler->ReceiveData(bytes, length);
    }
}

void TransportiPhone::OnBodySent(uint64_t totalBytesSent)
{
    if (HasTimedOut())
    {
        TimeOut();
        return;
    }
    if (m_UploadHandler != nullptr)
        m_UploadHandler->OnBytesSent(totalBytesSent);
}

void TransportiPhone::OnFailure(int32_t platformErrorCode, const char* description)
{
    if (description != nullptr)
        m_ErrorText = description;
    SetResultFromConnection(ErrorCodeFromPlatformError(platformErrorCode));
}

void TransportiPhone::OnEnded()
{
    // The handler is borrowed only until the connection ends; the other callbacks test for null
    // before using it.
    m_DownloadHandler = nullptr;
}
