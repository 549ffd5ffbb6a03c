#pragma once

#include "Platform/Transport/DataTable.h"
#include "Platform/Transport/LightweightDatabaseClient.h"
#include "Platform/Transport/TransportPeer.h"
#include "Platform/Transport/TransportTypes.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkManager;

// The master server's own message identifiers.
enum MasterServerMessageID : uint8_t
{
    kMasterServerRegistrationID = 200,
    kMasterServerRedirect = 201,
    kMasterServerNotice = 202,
};

// One registered host of a queried game type.
struct HostData
{
    int32_t useNat = 0;
    core::string gameType;
    core::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<core::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    core::string serverText;
    core::string comment;
};

// One interface address as the platform lists it.
struct NetworkInterfaceAddress
{
    bool up = false;
    // AF_INET, AF_INET6 or another family.
    int32_t family = 0;
    // The address bytes (4 for IPv4, 16 for IPv6).
    uint8_t address[16] = {};
};

// Registers this program's game with a master server and keeps the row up
// to date (over the network manager's peer, so that the master server sees
// the game's own address), and asks for the hosts of a game type over a
// peer of its own (manager slot 14). Main thread only.
class MasterServerInterface : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint16_t kDefaultMasterServerPort = 23466;
    static constexpr int32_t kMostInterfaceAddresses = 10;
    static constexpr size_t kInterfaceAddressTextSize = 16;

    MasterServerInterface(MemLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void CleanupBeforeDestroy() override;
    void NetworkUpdate() override;
    void ApplicationWillQuit() override;

    void RegisterHost(const core::string& gameType, const core::string& gameName, const core::string& comment);
    void SendHostUpdate();
    void QueryHostList(const core::string& gameType);
    void UnregisterHost();
    void Update();
    void HandlePacket(transport::Packet& packet);
    // The network manager's peer is going: the update plug-in leaves it.
    void DetachFromPeer(transport::TransportPeer& peer);
    // Shuts the query peer down and detaches its plug-in.
    void ShutdownQueryPeer(uint32_t waitMs);

    // The configured host name of the master server (empty by default) and
    // its resolved address.
    void SetMasterServerHost(const char* host) { m_MasterServerHost = host != nullptr ? host : ""; }
    void SetMasterServerAddress(const transport::SystemAddress& address) { m_MasterServerAddress = address; }
    const transport::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    int32_t GetRegistrationID() const { return m_RegistrationID; }
    transport::TransportPeer& GetPeer() { return *m_Peer; }
    const std::vector<transport::CellUpdate>& GetHostRow() const { return m_HostRow; }

    // Where the real time comes from (seconds); null restores the default.
    typedef double (*RealtimeFunction)();
    void SetRealtimeFunction(RealtimeFunction function);
    double GetRealtime() const { return m_Realtime(); }

    // Where the interface addresses come from; false when they cannot be
    // listed. Null restores the platform's listing.
    typedef bool (*InterfaceAddressSource)(std::vector<NetworkInterfaceAddress>& addresses);
    static void SetInterfaceAddressSource(InterfaceAddressSource source);
    // The up IPv4 addresses as dotted text, at most 10, 127.0.0.1 left out.
    static std::vector<std::string> CollectInterfaceAddresses();

    std::unique_ptr<transport::TransportPeer> m_Peer;
    transport::LightweightDatabaseClient m_QueryClient;
    transport::LightweightDatabaseClient m_UpdateClient;
    bool m_PendingRegistration;
    bool m_PendingQuery;
    core::string m_GameType;
    core::string m_GameName;
    core::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RegistrationID;
    bool m_Registered;
    double m_LastHostUpdate;
    transport::SystemAddress m_MasterServerAddress;
    uint8_t m_VersionStamp[3];
    int32_t m_UpdateRate;
    std::vector<transport::CellUpdate> m_HostRow;
    bool m_DedicatedServer;
    double m_LastQueryTime;

private:
    bool ResolveAddress();
    void ConnectForQuery();
    // True when the network manager's peer is connected to the master server
    // already; else starts connecting and answers false.
    bool ConnectForRegistration(NetworkManager& manager);
    // False when every cell already held its value.
    bool BuildHostRow(NetworkManager& manager);
    void SendHostRow(NetworkManager& manager, bool withRowID);
    void ReadHostList(transport::Packet& packet);
    void HandleRedirect(transport::Packet& packet);
    void FailToConnect(int32_t error);
    void Disconnected(int32_t reason);
    void MasterServerEvent(int32_t event);

    core::string m_MasterServerHost;
    RealtimeFunction m_Realtime;
    bool m_QueryClientAttached;
    transport::TransportPeer* m_UpdateClientPeer;
};

// The interface of slot 14, or null.
MasterServerInterface* GetMasterServerInterfacePtr();
