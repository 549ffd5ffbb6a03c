/*
 * Prepares the process once for all web tests and supplies the doubles they observe: a captured
 * log, a download handler that records its calls, an upload handler that replays scripted results,
 * and temporary files. Log entries and handler calls can arrive on other threads, so both are kept
 * behind mutexes and read back as copies. The environment registers itself during static
 * initialization, so linking this code in is enough to have it set up before the first test.
 */
#include "tests/Runtime/Network/WebTestSupport.h"

#include "Classes/Corva/WWWConnection.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace WebTests
{
namespace
{
// Guards s_Log, which the log callback appends to while tests read or clear it.
std::mutex s_LogMutex;
std::string s_Log;

void RecordLogEntry(const LogEntry& entry, LogType, bool)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Log += entry.message;
    s_Log += '\n';
}

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

class WebEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The proxy variables stand for the system's setting; tests use none.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        // Entries reach the log list on whichever thread reports them.
        EngineCallbacks::Get().log.Register(&RecordLogEntry);
        SetPrintfConsoleHook(&QuietConsole);
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        const char* const arguments[] = {""};
        // A failed ASSERT returns from SetUp at once, so the queues below are then not created.
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
        // The test thread is the main thread; requests run on the background
        // queue and write their files through the file system.
        SetCurrentThreadAsMainThread();
        CreateJobQueue("Corva Job System", "Worker Thread", 2);
        CreateBackgroundJobQueue();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
    }
    void TearDown() override
    {
        DestroyBackgroundJobQueue();
        DestroyJobQueue();
        corvawww::JoinIdleQueueThreads();
    }
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new WebEnvironment);
} // namespace

void WebLog::Clear()
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Log.clear();
}

std::string WebLog::Text()
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    return s_Log;
}

int WebLog::Count(const std::string& part)
{
    // Text returns a copy, so the search runs without holding the log mutex.
    return CountOccurrences(Text(), part);
}

ScopedMonoManager::ScopedMonoManager()
{
    m_Manager = NewTestObject<MonoManager>();
    // The image name has to be in the list before AfterLoad runs, as that call takes no names of
    // its own.
    m_Manager->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    m_Manager->AfterLoad(0);
}

ScopedMonoManager::~ScopedMonoManager()
{
    DestroySingleObject(m_Manager);
}

uint32_t CountingDownloadHandler::ReceiveData(const void* bytes, uint32_t length)
{
    CountReceived(length);
    uint32_t largest = m_LargestChunk.load();
    // Raises the maximum without a lock. A failed exchange reloads largest: with 100 stored and a
    // length of 300, if another thread stores 400 first, largest becomes 400 and the loop ends
    // without overwriting it.
    while (length > largest && !m_LargestChunk.compare_exchange_weak(largest, length))
    {
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Only data and length entries stop at 64; Record has no cap, so "complete", "finished" or
    // "error" still shows up after a long transfer.
    if (m_Calls.size() < 64)
        m_Calls.push_back("data " + std::to_string(length));
    // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes of room and 300
    // arriving, 10 are kept, yet the full 300 is returned as consumed.
    const size_t room = kPrefixLimit - std::min(kPrefixLimit, m_Prefix.size());
    m_Prefix.append(static_cast<const char*>(bytes), std::min<size_t>(room, length));
    return length;
}

void CountingDownloadHandler::ReceiveContentLength(uint64_t length)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Calls.size() < 64)
        m_Calls.push_back("length " + std::to_string(length));
}

void CountingDownloadHandler::CompleteContent()
{
    // Stored before SetDone, so the flag is already written when the handler becomes done.
    completedOnMainThread.store(CurrentThreadIsMainThread());
    SetDone();
    Record("complete");
}

void CountingDownloadHandler::OnTransferFinished()
{
    Record("finished");
}

void CountingDownloadHandler::OnError()
{
    Record("error");
}

bool CountingDownloadHandler::IsBusy()
{
    // Each busy answer uses up one poll: a busyPolls of 2 gives true, true, then false from there
    // on.
    if (busyPolls.load() <= 0)
        return false;
    busyPolls.fetch_sub(1);
    Record("busy");
    return true;
}

void CountingDownloadHandler::Record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(call);
}

std::vector<std::string> CountingDownloadHandler::Calls()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls;
}

std::string CountingDownloadHandler::Prefix()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Prefix;
}

CountingDownloadHandler::~CountingDownloadHandler()
{
    // The counter belongs to the test and must outlive the handler; null means nobody is counting.
    if (destroyed != nullptr)
        destroyed->fetch_add(1);
}

uint64_t ScriptedUploadHandler::Read(void* destination, uint64_t elementSize, uint64_t elementCount)
{
    ++readCalls;
    // Once the script is used up, every further read reports 0.
    if (m_Reads.empty())
        return 0;
    const uint64_t result = m_Reads.front();
    m_Reads.erase(m_Reads.begin());
    // The fill is clamped to the destination but the scripted result is returned unchanged: a
    // scripted 20 for a 16-byte buffer writes 16 bytes and returns 20. kNoPayload is returned
    // without touching the destination.
    if (result != kNoPayload)
        std::memset(destination, 'u', std::min(result, elementSize * elementCount));
    return result;
}

LocalHTTPServer::Options Answering(LocalHTTPServer::Handler handler)
{
    LocalHTTPServer::Options options;
    options.handler = std::move(handler);
    return options;
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/corva-web-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_Path = made != nullptr ? made : "/tmp";
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

std::string TemporaryFolder::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = m_Path + "/" + name;
    // Binary mode keeps the bytes as given, and an existing file of that name is replaced. The
    // stream closes on return, so the caller gets the path of a flushed file.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}
} // namespace WebTests
