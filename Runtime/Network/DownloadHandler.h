#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Network/AtomicRefCounter.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class HeaderHelper;

// Receives a web request's response body. Reference-counted: the request
// and the script wrapper each hold one reference, and the last Release
// frees it (allocate with CORVA_NEW under kMemWebRequest).
//
// ReceiveContentLength, ReceiveData and OnHeadersReceived run on the
// connection's thread; the rest on the request's step thread, except that
// a handler needing deferred completion gets CompleteContent on the main
// thread. Scripts read the data once the request is done.
class DownloadHandler : public NonCopyable
{
public:
    DownloadHandler();
    virtual ~DownloadHandler();

    virtual void OnScriptObjectDetached() {}
    virtual void OnScriptObjectAttached() {}
    // The bytes it accepted.
    virtual uint32_t ReceiveData(const void* bytes, uint32_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void OnTransferFinished() {}
    virtual void CompleteContent() = 0;
    virtual bool NeedsDeferredCompletion() { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetReservedLength() = 0;
    virtual uint64_t GetDataLength() = 0;
    virtual float GetProgress() = 0;
    // Records the start time; an error code.
    virtual uint32_t OnStart();
    virtual void OnError() {}
    virtual bool IsDone() { return m_Done.load(std::memory_order_acquire); }
    virtual uint32_t GetErrorCode() { return 0; }
    virtual bool IsBusy() { return false; }
    // Seconds until the data length is reached at the rate so far; -1
    // (unknown) while nothing has been received.
    virtual double GetTimeRemaining();

    // A reference besides the wrapper's own holds the wrapper strongly.
    void AddRef();
    void Release();
    int32_t GetRefCount() const { return m_RefCount.GetCount(); }

    // Null detaches the current wrapper only.
    void SetScriptObject(ScriptingObjectPtr wrapper);
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.Resolve(); }

    // The response's headers have been parsed: takes their "Content-Type".
    void OnHeadersReceived(const HeaderHelper& headers);
    bool HasReceivedHeaders() const { return m_HeadersReceived; }
    const core::string& GetContentType() const { return m_ContentType; }

    // Adds to the received count (the concrete handlers' ReceiveData does).
    // Scripts poll the count while the connection's thread adds to it.
    void CountReceived(uint64_t length) { m_ReceivedBytes.fetch_add(length, std::memory_order_relaxed); }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_relaxed); }
    double GetStartTime() const { return m_StartTime; }

protected:
    void SetDone() { m_Done.store(true, std::memory_order_release); }

private:
    void HoldScriptObject(int32_t references);

    ScriptingGCHandle m_ScriptObject;
    // Orders the handle's changes: references come and go on any thread.
    Mutex m_ScriptObjectMutex;
    bool m_HeadersReceived = false;
    // Set on the step or main thread while scripts poll it.
    std::atomic<bool> m_Done{false};
    AtomicRefCounter m_RefCount;
    std::atomic<uint64_t> m_ReceivedBytes{0};
    double m_StartTime = 0.0;
    core::string m_ContentType;
};
