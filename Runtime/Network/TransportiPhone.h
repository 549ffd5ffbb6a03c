#pragma once

#include "Classes/Corva/WWWConnection.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Network/WebRequestMethod.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class DownloadHandler;
class HeaderHelper;
class UploadHandler;
struct ResponseRecord;

// Carries one hop of a web request over the shell's URL connection: builds
// the platform request, starts it and blocks the calling thread until the
// connection ends or stops at a redirect, and receives the connection's
// callbacks. The record is reused for every hop of a request.
//
// Begin, the waits and Close run on the request's step thread, the
// callbacks on the connection's queue thread while Begin blocks, and Abort
// on any thread. Abort holds the connection lock while it cancels, and
// cancelling waits for a running callback, so no callback takes that lock.
class TransportiPhone : public WebConnectionReceiver
{
public:
    TransportiPhone() : m_ErrorText(kMemString) {}
    ~TransportiPhone();
    TransportiPhone(const TransportiPhone&) = delete;
    TransportiPhone& operator=(const TransportiPhone&) = delete;

    // The hop's error code: 0, or what the callbacks set meanwhile. The
    // handlers and the record are borrowed until the connection has ended.
    uint32_t Begin(const core::string& url, uint64_t timeoutMilliseconds, uint32_t method,
                   const core::string& customMethod, const HeaderHelper& headers, UploadHandler* uploadHandler,
                   DownloadHandler* downloadHandler, ResponseRecord* response);
    // Returns once the connection has ended (at once when it has).
    void Wait();
    void WaitAndCancel();
    // Destroys the connection.
    void Close();
    // Cancels a running connection; this hop and every later one end with 17.
    void Abort();

    uint32_t GetResult() const { return m_Result.load(); }
    // The current record's status, -1 without one.
    int64_t GetCurrentStatus() const;
    // After the wait: 10 for a status of 400 or more, else the result.
    uint32_t WaitForResult();
    bool IsAborted() const { return m_Aborted.load(); }
    // The platform's description of the last failure.
    const core::string& GetErrorText() const { return m_ErrorText; }

    static const char* GetMethodText(uint32_t method, const core::string& customMethod);
    static uint32_t ErrorCodeFromPlatformError(int32_t platformErrorCode);

    // WebConnectionReceiver
    void OnErrorStatus(int32_t status, const char* reasonText) override;
    void OnResponse(int32_t status, int32_t expectedLength, const char* headerText) override;
    void OnData(const void* bytes, uint32_t length, uint32_t expectedLength) override;
    void OnBodySent(uint64_t totalBytesSent) override;
    void OnFailure(int32_t platformErrorCode, const char* description) override;
    void OnEnded() override;

private:
    // A callback's code; an abort that raced with the callback keeps 17.
    void SetResultFromConnection(uint32_t code);
    bool HasTimedOut() const;
    // From a callback: cancels through the layer without the lock.
    void TimeOut();
    void DestroyConnectionLocked();

    UploadHandler* m_UploadHandler = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    ResponseRecord* m_Response = nullptr;
    core::string m_ErrorText;
    std::atomic<CorvaWWWConnectionDelegate*> m_Connection{nullptr};
    std::atomic<bool> m_Aborted{false};
    std::atomic<uint32_t> m_Result{0};
    double m_StartTime = 0.0;
    double m_Timeout = 0.0;
    // Held across creating, cancelling and destroying the connection.
    std::mutex m_ConnectionMutex;
};
