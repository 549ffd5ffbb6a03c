#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Network/AtomicRefCounter.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstdint>

// Supplies a web request's body. Reference-counted like DownloadHandler
// (allocate with CORVA_NEW under kMemWebRequest). Read and its companions
// run on the request's step thread, OnBytesSent on the connection's thread.
class UploadHandler : public NonCopyable
{
public:
    // What Read gives when there is no payload at all.
    static constexpr uint64_t kNoPayload = 0xFFFFFFFFull;

    UploadHandler() : m_ContentType(kMemWebRequest) {}
    virtual ~UploadHandler() { m_ScriptObject.Release(); }

    virtual void OnScriptObjectDetached() {}
    virtual void OnScriptObjectAttached() {}
    virtual void Rewind() = 0;
    // Bytes copied into destination, at most elementSize * elementCount.
    virtual uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) = 0;
    virtual uint64_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetPosition() = 0;
    virtual float GetProgress() = 0;
    virtual void OnBytesSent(uint64_t /*totalBytesSent*/) {}

    // A reference besides the wrapper's own holds the wrapper strongly.
    void AddRef();
    void Release();
    int32_t GetRefCount() const { return m_RefCount.GetCount(); }

    void SetScriptObject(ScriptingObjectPtr wrapper);
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.Resolve(); }

    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const core::string& contentType) { m_ContentType = contentType; }

private:
    void HoldScriptObject(int32_t references);

    AtomicRefCounter m_RefCount;
    ScriptingGCHandle m_ScriptObject;
    // Orders the handle's changes: references come and go on any thread.
    Mutex m_ScriptObjectMutex;
    core::string m_ContentType;
};
