#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Services/Threads/Mutex.h"

// Told the advertising identifier it asked for.
class IAdsIdListener
{
public:
    virtual ~IAdsIdListener() {}
    virtual void OnAdsIdReceived(const core::string& adsId, bool trackingEnabled, const core::string& error) = 0;
};

// Answers requests for the platform's advertising identifier and its
// tracking flag. One per process.
class AdsIdProvider
{
public:
    AdsIdProvider();

    // Adds the listener and answers every waiting one at once, in order;
    // the list is empty after. Always true.
    bool RequestAdsId(IAdsIdListener* listener);

    const core::string& GetAdsId() const { return m_AdsId; }
    bool IsTrackingEnabled() const { return m_TrackingEnabled; }
    uint32_t GetWaitingCount();

private:
    core::string m_AdsId;
    bool m_TrackingEnabled;
    core::string m_Error;
    dynamic_array<IAdsIdListener*> m_Listeners;
    Mutex m_ListenersMutex;
};

// Made by the runtime initialisation; null before and after.
AdsIdProvider* GetAdsIdProvider();
