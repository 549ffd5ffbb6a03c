#pragma once

// What the web stack's tests share: the log entries captured for the whole
// program (the connection threads log too), the scripting runtime over
// the player's own engine assembly, and
// small recording handlers.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Network/DownloadHandler.h"
#include "Runtime/Network/UploadHandler.h"
#include "tests/TestSupport/LocalHTTPServer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace WebTests
{
// The messages of every log entry since the last Clear, one per line,
// whichever thread reported them.
class WebLog
{
public:
    static void Clear();
    static std::string Text();
    static int Count(const std::string& part);
};

// A MonoManager that lists the engine assembly while it lives.
class ScopedMonoManager
{
public:
    ScopedMonoManager();
    ~ScopedMonoManager();
    ScopedMonoManager(const ScopedMonoManager&) = delete;
    ScopedMonoManager& operator=(const ScopedMonoManager&) = delete;

private:
    MonoManager* m_Manager;
};

// A download handler that counts what arrives and keeps only a prefix; the
// order of its calls is recorded by name.
class CountingDownloadHandler : public DownloadHandler
{
public:
    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    void OnTransferFinished() override;
    void OnError() override;
    bool NeedsDeferredCompletion() override { return deferred; }
    uint32_t GetErrorCode() override { return errorCode; }
    // True, and recorded, for the first busyPolls questions.
    bool IsBusy() override;
    const uint8_t* GetData() override { return nullptr; }
    uint64_t GetReservedLength() override { return 0; }
    uint64_t GetDataLength() override { return GetReceivedBytes(); }
    float GetProgress() override { return progress.load(); }

    std::vector<std::string> Calls();
    std::string Prefix();
    uint32_t LargestChunk() const { return m_LargestChunk.load(); }
    std::atomic<int32_t>* destroyed = nullptr;
    std::atomic<int32_t> busyPolls{0};
    bool deferred = false;
    uint32_t errorCode = 0;
    std::atomic<float> progress{0.0f};
    std::atomic<bool> completedOnMainThread{false};
    ~CountingDownloadHandler() override;

    static constexpr size_t kPrefixLimit = 4096;

private:
    void Record(const std::string& call);

    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::string m_Prefix;
    std::atomic<uint32_t> m_LargestChunk{0};
};

// An upload handler whose reads give a scripted list of results; each read
// copies that many 'u' bytes.
class ScriptedUploadHandler : public UploadHandler
{
public:
    ScriptedUploadHandler(uint64_t remaining, std::vector<uint64_t> reads)
        : m_Remaining(remaining), m_Reads(std::move(reads))
    {
    }
    void Rewind() override {}
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) override;
    uint64_t GetRemaining() override { return m_Remaining; }
    const uint8_t* GetData() override { return nullptr; }
    uint64_t GetPosition() override { return 0; }
    float GetProgress() override { return progress; }
    void OnBytesSent(uint64_t total) override { sent.store(total); }

    int32_t readCalls = 0;
    std::atomic<uint64_t> sent{0};
    float progress = 0.0f;

private:
    uint64_t m_Remaining;
    std::vector<uint64_t> m_Reads;
};

// A server whose every request goes to the handler.
LocalHTTPServer::Options Answering(LocalHTTPServer::Handler handler);

// A folder under /tmp, removed with what it holds.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& Path() const { return m_Path; }
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_Path;
};
} // namespace WebTests
