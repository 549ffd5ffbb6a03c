#include "Runtime/Network/Connect/AdsIdProvider.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Platform/iOS/SystemQueries.h"

#include <utility>

namespace
{
constinit AdsIdProvider* s_Provider = nullptr;

void CreateProvider(void*)
{
    if (s_Provider == nullptr)
        s_Provider = CORVA_NEW(AdsIdProvider, kMemManager)();
}

void DestroyProvider(void*)
{
    CORVA_DELETE(s_Provider, kMemManager);
    s_Provider = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ProviderLifetime(&CreateProvider, &DestroyProvider);
} // namespace

AdsIdProvider* GetAdsIdProvider()
{
    return s_Provider;
}

AdsIdProvider::AdsIdProvider()
    : m_AdsId(kMemManager), m_TrackingEnabled(false), m_Error(kMemManager), m_Listeners(kMemManager)
{
}

bool AdsIdProvider::RequestAdsId(IAdsIdListener* listener)
{
    {
        ScopedLock lock(m_ListenersMutex);
        m_Listeners.push_back(listener);
    }
    AdvertisingInfo info;
    GetAdvertisingInfo(info);
    m_AdsId = info.identifier;
    m_TrackingEnabled = info.trackingEnabled;

    // Listeners are called outside the lock, so one that asks again (or
    // another thread that asks meanwhile) does not wait on it.
    dynamic_array<IAdsIdListener*> waiting(kMemManager);
    {
        ScopedLock lock(m_ListenersMutex);
        waiting = std::move(m_Listeners);
    }
    for (IAdsIdListener* waitingListener : waiting)
        waitingListener->OnAdsIdReceived(m_AdsId, m_TrackingEnabled, m_Error);
    return true;
}

uint32_t AdsIdProvider::GetWaitingCount()
{
    ScopedLock lock(m_ListenersMutex);
    return static_cast<uint32_t>(m_Listeners.size());
}
