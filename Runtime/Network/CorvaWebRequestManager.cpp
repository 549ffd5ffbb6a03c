#include "Runtime/Network/CorvaWebRequestManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Network/CorvaWebRequest.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <chrono>
#include <new>

namespace
{
constexpr int32_t kCreateRequestErrorMode = kLogModeError | kLogModeFatal;

CorvaWebRequestManager* s_Manager = nullptr;

void CreateWebRequestManager(void*)
{
    s_Manager = CORVA_NEW(CorvaWebRequestManager, kMemWebRequest)();
}

void DestroyWebRequestManager(void*)
{
    CORVA_DELETE(s_Manager, kMemWebRequest);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ManagerRegistration(&CreateWebRequestManager, &DestroyWebRequestManager);
} // namespace

CorvaWebRequestManager* GetWebRequestManager()
{
    return s_Manager;
}

CorvaWebRequest* CorvaWebRequestManager::CreateRequest()
{
    if (!IsInitialized())
    {
        LogReport(kCreateRequestErrorMode, "Cannot create web request without initializing the system");
        return nullptr;
    }
    void* memory = NewWithLabel(sizeof(CorvaWebRequest), kMemWebRequest, 16, "", 0);
    CorvaWebRequest* request = new (CorvaPlacementTag(), memory) CorvaWebRequest();
    Register(request);
    return request;
}

void CorvaWebRequestManager::Register(CorvaWebRequest* request)
{
    PlatformInitialize(request);
    ScopedLock lock(m_Mutex);
    m_Requests.push_back(request);
}

void CorvaWebRequestManager::Unregister(CorvaWebRequest* request)
{
    PlatformShutdown(request);
    ScopedLock lock(m_Mutex);
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        if (m_Requests[i] == request)
        {
            m_Requests[i] = m_Requests.back();
            m_Requests.pop_back();
            return;
        }
    }
}

size_t CorvaWebRequestManager::GetLiveRequestCount()
{
    ScopedLock lock(m_Mutex);
    return m_Requests.size();
}

CorvaWebRequest* CorvaWebRequestManager::GetLiveRequest(size_t index)
{
    ScopedLock lock(m_Mutex);
    return index < m_Requests.size() ? m_Requests[index] : nullptr;
}

void CorvaWebRequestManager::InitializeEngine()
{
    PlatformInitialize(nullptr);
    m_Initialized.store(true, std::memory_order_release);
}

void CorvaWebRequestManager::CleanupEngine()
{
    if (!IsInitialized())
        return;
    {
        // Held while aborting: a request that ends meanwhile waits for it
        // before it leaves the list.
        ScopedLock lock(m_Mutex);
        for (CorvaWebRequest* request : m_Requests)
            // A run that has not reached its first hop yet would start one.
            if (request->GetState() == CorvaWebRequest::kStateRunning || request->HasActiveRun())
                request->Abort();
    }
    PlatformShutdown(nullptr);
    m_Initialized.store(false, std::memory_order_release);

    // A run paused for a main-thread callback (a redirect, a deferred
    // completion) resumes only through the queue the player loop no longer
    // drains, and the completion notices wait there too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kCleanupDrainSeconds);
    while (GetLiveRunCount() > 0 && std::chrono::steady_clock::now() < deadline)
    {
        RunMainThreadCallbacks();
        ThreadSleep(0.001);
    }
    RunMainThreadCallbacks();
}
