#pragma once

#include "Runtime/Network/Connect/AdsIdProvider.h"
#include "Runtime/Network/Connect/BaseCorvaConnectClient.h"
#include "Runtime/Network/Connect/PersistentValues.h"
#include "Runtime/Network/Connect/RemoteSettingsStore.h"

#include <cstdint>

namespace CorvaEngine
{
namespace Connect
{
// The engine's analytics client: the base's machinery with its storage,
// the platform's parts and the remote settings. Made by the first
// GetCorvaConnectClient; it follows the session notifications from then on.
class CorvaConnectClient : public BaseCorvaConnectClient, public IAdsIdListener
{
public:
    // The player-loop slot of its per-frame function.
    static constexpr int32_t kPlayerLoopSlot = 9;

    CorvaConnectClient();
    ~CorvaConnectClient() override;

    CloudWebService::CloudServiceHandler* CreateService() override;
    void Initialize() override;
    void ReportRunning() override;
    void OnAdsIdReceived(const core::string& adsId, bool trackingEnabled, const core::string& error) override;

    // The advertising identifier, where the platform or the settings ask
    // for it and the session is interactive.
    void AskForAdsId();

    PersistentValues& GetPersistentValues() { return m_Values; }
    RemoteSettingsStore& GetRemoteSettings() { return m_RemoteSettings; }

private:
    static void OnSessionNotification(void* client, int state, uint64_t sessionId, uint64_t elapsed);

    PersistentValues m_Values;
    RemoteSettingsStore m_RemoteSettings;
    bool m_HooksRegistered = false;
};

// The client, made on the first call.
CorvaConnectClient& GetCorvaConnectClient();
// Null before the first GetCorvaConnectClient and after the cleanup.
CorvaConnectClient* GetCorvaConnectClientIfExists();
// The runtime cleanup's step: destroys the client.
void DestroyCorvaConnectClient();
// The platform's device identifier.
core::string GetDeviceId();
} // namespace Connect
} // namespace CorvaEngine
