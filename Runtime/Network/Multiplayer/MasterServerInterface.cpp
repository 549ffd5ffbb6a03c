/*
 * Registers this program's game at a master server, keeps its row there up to date and fetches the
 * list of other hosts, reporting outcomes as messages to every game object. Host rows travel over
 * the network manager's peer through m_UpdateClient, queries over m_Peer through m_QueryClient. A
 * request made without a connection starts one and sets a pending flag; HandlePacket repeats the
 * request once the connection is accepted. Update has to run regularly, since it resends changed
 * rows and receives on the query peer. Registration and queries share m_GameType, so the later
 * call decides its value.
 */
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"

#include "Platform/Transport/TransportFrames.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

CORVA_IMPLEMENT_OBJECT_CLASS(MasterServerInterface);

// No fields of its own are transferred, so host names, addresses and rates live only as long as
// the object.
template <class TransferFunction> void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(MasterServerInterface);

namespace
{
// In seconds. A registration that comes sooner than this after the last sent row is dropped
// without an event.
constexpr double kMasterServerRegistrationGap = 2.0;
// Seconds since the last query after which Update closes an idle query peer.
constexpr double kMasterServerQueryPeerLife = 20.0;
// Long ago: the first registration and query are never too soon.
constexpr double kMasterServerNever = -1.0e9;

// Lists every interface that has an address, whatever its state or family;
// CollectInterfaceAddresses does the filtering.
bool ListPlatformInterfaceAddresses(std::vector<NetworkInterfaceAddress>& addresses)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* each = list; each != nullptr; each = each->ifa_next)
    {
        // getifaddrs can list an interface that has no address, and its family could not be read.
        if (each->ifa_addr == nullptr)
            continue;
        NetworkInterfaceAddress entry;
        entry.up = (each->ifa_flags & IFF_UP) != 0;
        // The family decides how many bytes are copied below: 4 for IPv4, 16 for IPv6. They stay
        // in network byte order, which inet_ntop expects.
        entry.family = each->ifa_addr->sa_family;
        if (entry.family == AF_INET)
            std::memcpy(entry.address, &reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr, 4);
        else if (entry.family == AF_INET6)
            std::memcpy(entry.address, &reinterpret_cast<const sockaddr_in6*>(each->ifa_addr)->sin6_addr, 16);
        addresses.push_back(entry);
    }
    // The entries were copied out above, so nothing refers to the system's list any more.
    freeifaddrs(list);
    return true;
}

// Shared by all instances and never null: SetInterfaceAddressSource puts the platform's own
// function back when it is given null.
MasterServerInterface::InterfaceAddressSource s_InterfaceAddressSource = &ListPlatformInterfaceAddresses;

void SendMasterServerMessage(const MessageId& message, int32_t value)
{
    MessageData data;
    data.SetData<int32_t>(value, &TypeRecords::Int);
    SendMessageToEveryGameObject(message, data);
}

// The errors and texts go through the network manager's levels; without a
// manager errors still show.
template <class... Args> void MasterServerError(const char* format, Args... args)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->LogError(format, args...);
    else
        LogReportFormat(kLogModeError, 0, format, args...);
}
// Without a network manager these texts are dropped, unlike the errors.
template <class... Args> void MasterServerInfo(const char* format, Args... args)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->LogInfo(format, args...);
}
template <class... Args> void MasterServerDetail(const char* format, Args... args)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->LogDetail(format, args...);
}

const transport::TableCell* HostCell(const transport::DataTable& table, const transport::TableRow& row,
                                     const char* name)
{
    return table.Cell(row, name);
}

// Turns a cell that came over the network into an int. A missing, non-numeric or NaN cell gives 0,
// and a number out of range is clamped, since converting it directly would be undefined: 3e9
// becomes 2147483647.
int32_t HostNumber(const transport::DataTable& table, const transport::TableRow& row, const char* name)
{
    const transport::TableCell* cell = HostCell(table, row, name);
    // Comparing the number with itself fails only for NaN.
    if (cell == nullptr || cell->type != transport::kCellNumeric || !(cell->number == cell->number))
        return 0;
    if (cell->number >= 2147483647.0)
        return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant either.
    if (cell->number <= -2147483648.0)
        return -2147483647 - 1;
    return int32_t(cell->number);
}

// Built from the byte count, not up to a NUL; a missing or empty cell gives an empty string.
core::string HostText(const transport::TableCell* cell)
{
    return cell != nullptr && !cell->isEmpty ? core::string(cell->bytes.c_str(), cell->bytes.size()) : core::string();
}

transport::CellUpdate NumberCell(const char* name, double value)
{
    transport::CellUpdate update;
    update.columnName = name;
    update.cell.SetNumber(value);
    return update;
}

transport::CellUpdate TextCell(const char* name, const core::string& value)
{
    transport::CellUpdate update;
    update.columnName = name;
    update.cell.SetText(std::string(value.c_str(), value.size()));
    return update;
}
} // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return GetGameManagerOfType<MasterServerInterface>(kManagerMasterServerInterface);
}

// A registration ID of -1 means that no identifier has come from the master server yet;
// SendHostRow then leaves the row ID out.
MasterServerInterface::MasterServerInterface(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Peer(new transport::TransportPeer()), m_PendingRegistration(false),
      m_PendingQuery(false), m_RegistrationID(-1), m_Registered(false), m_LastHostUpdate(kMasterServerNever),
      m_VersionStamp{2, 0, 0}, m_UpdateRate(10), m_DedicatedServer(false), m_LastQueryTime(kMasterServerNever),
      m_Realtime(&GetTimeSinceStartup), m_QueryClientAttached(false), m_UpdateClientPeer(nullptr)
{
    // A zero address means not resolved yet, which makes ResolveAddress look up the host name. The
    // port is valid from the start.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultMasterServerPort;
}

MasterServerInterface::~MasterServerInterface() {}

void MasterServerInterface::CleanupBeforeDestroy()
{
    // The network manager's peer must not keep a plug-in that goes with us;
    // a manager that went first has taken it off already.
    if (m_UpdateClientPeer != nullptr)
        m_UpdateClientPeer->DetachPlugin(&m_UpdateClient);
    m_UpdateClientPeer = nullptr;
    // Update, ShutdownQueryPeer and ApplicationWillQuit test m_Peer for null, so they can still be
    // called after this.
    m_Peer.reset();
    Super::CleanupBeforeDestroy();
}

// For a peer that is about to go away while this object stays. A peer other than the one that
// carries the update plug-in is ignored, so the call can be made for either.
void MasterServerInterface::DetachFromPeer(transport::TransportPeer& peer)
{
    if (m_UpdateClientPeer != &peer)
        return;
    peer.DetachPlugin(&m_UpdateClient);
    m_UpdateClientPeer = nullptr;
}

// Null brings back the default clock, so m_Realtime can always be called.
void MasterServerInterface::SetRealtimeFunction(RealtimeFunction function)
{
    m_Realtime = function != nullptr ? function : &GetTimeSinceStartup;
}

void MasterServerInterface::SetInterfaceAddressSource(InterfaceAddressSource source)
{
    s_InterfaceAddressSource = source != nullptr ? source : &ListPlatformInterfaceAddresses;
}

// Gives the IPv4 addresses of interfaces that are up, without the loopback one, in the order
// listed. The result is empty when the listing fails or nothing qualifies.
std::vector<std::string> MasterServerInterface::CollectInterfaceAddresses()
{
    std::vector<std::string> found;
    std::vector<NetworkInterfaceAddress> listed;
    if (!s_InterfaceAddressSource(listed))
    {
        std::fprintf(stderr, "Error getting interface addresses\n");
        return found;
    }
    for (const NetworkInterfaceAddress& entry : listed)
    {
        // The limit counts the addresses kept, so skipped interfaces do not use up places.
        if (!entry.up || entry.family != AF_INET || found.size() >= size_t(kMostInterfaceAddresses))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, entry.address, text, sizeof(text)) == nullptr)
        {
            std::printf("%s: inet_ntop failed!\n", "CollectInterfaceAddresses");
            continue;
        }
        if (std::strcmp(text, "127.0.0.1") != 0)
            found.push_back(text);
    }
    return found;
}

// The code is negative when an attempt fails on this side (-2, -3 or -5) and the packet's
// identifier when the failure came as a packet.
void MasterServerInterface::FailToConnect(int32_t error)
{
    SendMasterServerMessage(kOnFailedToConnectToMasterServer, error);
}

void MasterServerInterface::Disconnected(int32_t reason)
{
    SendMasterServerMessage(kOnDisconnectedFromMasterServer, reason);
}

// Codes sent from here: 0 for an empty game type, 1 for an empty game name, 2 for no running host,
// 3 for an identifier received, 4 for a host list read.
void MasterServerInterface::MasterServerEvent(int32_t event)
{
    SendMasterServerMessage(kOnMasterServerEvent, event);
}

// Looks the host name up once and keeps the result until the address is set to 0 again. On failure
// it logs the error and returns false, and the callers stop there.
bool MasterServerInterface::ResolveAddress()
{
    if (m_MasterServerAddress.binaryAddress != 0)
        return true;
    const std::string ip =
        m_MasterServerHost.empty() ? std::string() : transport::LookupHostIPv4(m_MasterServerHost.c_str());
    // Kept aside and put back below, so that parsing the looked-up address cannot change the
    // configured port.
    const uint16_t port = m_MasterServerAddress.port;
    if (ip.empty() || !m_MasterServerAddress.FromString(ip))
    {
        MasterServerError("Cannot resolve master server address, you must be connected to the internet before using "
                          "it or set the address to something accessible to you.");
        return false;
    }
    m_MasterServerAddress.port = port;
    return true;
}

// Only begins the connection; whether it succeeds arrives later as a packet in HandlePacket.
void MasterServerInterface::ConnectForQuery()
{
    if (!ResolveAddress())
        return;
    // Startup is needed the first time and again after Update or ShutdownQueryPeer has closed the
    // peer. A running peer is used as it is.
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, 0, nullptr))
    {
        FailToConnect(-2);
        return;
    }
    // The plug-in stays attached when Update closes an idle peer, so this flag keeps it from being
    // attached a second time.
    if (!m_QueryClientAttached)
    {
        m_Peer->AttachPlugin(&m_QueryClient);
        m_QueryClientAttached = true;
    }
    const std::string ip = m_MasterServerAddress.ToString(false);
    if (m_Peer->Connect(ip.c_str(), m_MasterServerAddress.port, "", 0, 12, 500))
        return;
    // A full peer is only logged; other failures are also reported to the game objects.
    if (m_Peer->NumberOfConnections() >= m_Peer->GetMaximumNumberOfPeers())
        MasterServerError("Internal error while connecting to master server. Too many connected peers.");
    else
    {
        MasterServerError("Internal error while attempting to connect to master server.");
        FailToConnect(-3);
    }
}

// True only when the connection already stands, so that the caller may send at once. False means
// either a failure or an attempt now under way; in the second case HandlePacket calls RegisterHost
// again later.
bool MasterServerInterface::ConnectForRegistration(NetworkManager& manager)
{
    if (!ResolveAddress())
        return false;
    transport::TransportPeer& peer = manager.GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
        return true;
    const std::string ip = m_MasterServerAddress.ToString(false);
    if (!peer.Connect(ip.c_str(), m_MasterServerAddress.port, "", 0, 12, 500))
    {
        MasterServerError("Internal error while attempting to connect to master server\n");
        FailToConnect(-5);
        return false;
    }
    MasterServerInfo("Attempting to connect to master server at %s:%d", ip.c_str(), int(m_MasterServerAddress.port));
    // While this is set, RegisterHost returns at once and Update sends no host update.
    m_PendingRegistration = true;
    return false;
}

// Rebuilds the row that describes this host and returns whether it differs from the last one,
// which m_HostRow keeps. The order of the cells matters: RegisterHost reads the player counts and
// the password flag from places 2, 3 and 4.
bool MasterServerInterface::BuildHostRow(NetworkManager& manager)
{
    const std::vector<std::string> addresses = CollectInterfaceAddresses();
    if (addresses.empty())
        MasterServerError("Could not retrieve internal IP address. Host registration failed.");
    // Each address gets a slot of fixed size, filled with NULs. With 16-byte slots two addresses
    // make 32 bytes and the second starts at 16. At most 15 characters are copied, so a NUL always
    // ends the slot; ReadHostList splits the cell the same way.
    std::string ipCell(addresses.size() * kInterfaceAddressTextSize, '\0');
    for (size_t i = 0; i < addresses.size(); ++i)
        std::memcpy(&ipCell[i * kInterfaceAddressTextSize], addresses[i].c_str(),
                    std::min(addresses[i].size(), kInterfaceAddressTextSize - 1));

    transport::TransportPeer& peer = manager.GetPeer();
    // The program that hosts also plays unless it is a dedicated server: 3 connected players are
    // listed as 4, or as 3 when dedicated. The player limit is raised in the same way.
    const double self = m_DedicatedServer ? 0.0 : 1.0;
    std::vector<transport::CellUpdate> row;
    row.push_back(NumberCell("NAT", manager.m_UseNat ? 1.0 : 0.0));
    row.push_back(TextCell("Game name", m_GameName));
    row.push_back(NumberCell("Connected players", double(manager.GetPlayers().size()) + self));
    row.push_back(NumberCell("Player limit", double(manager.m_MaxConnections) + self));
    row.push_back(NumberCell("Password protected", peer.GetIncomingPassword().empty() ? 0.0 : 1.0));
    transport::CellUpdate ip;
    ip.columnName = "IP address";
    ip.cell.SetBinary(ipCell.data(), ipCell.size());
    row.push_back(ip);
    // ReadHostList rejects a row whose port is 0.
    row.push_back(NumberCell("Port", peer.IsActive() ? double(peer.GetInternalID().port) : 0.0));
    row.push_back(TextCell("Comment", m_Comment));

    // Columns are compared by name and content. The first row built counts as changed, because
    // m_HostRow is still empty.
    bool unchanged = row.size() == m_HostRow.size();
    for (size_t i = 0; unchanged && i < row.size(); ++i)
        unchanged = row[i].columnName == m_HostRow[i].columnName && row[i].cell == m_HostRow[i].cell;
    if (unchanged)
        return false;
    m_HostRow = row;
    return true;
}

void MasterServerInterface::SendHostRow(NetworkManager& manager, bool withRowID)
{
    transport::TransportPeer& peer = manager.GetPeer();
    // Attached once per peer. The peer is remembered so that the plug-in can later be taken off
    // the same one, even if the manager uses another by then.
    if (m_UpdateClientPeer != &peer)
    {
        peer.AttachPlugin(&m_UpdateClient);
        m_UpdateClientPeer = &peer;
    }
    // An ID of -1 would turn into 4294967295 here, but the call below passes null instead of it.
    const uint32_t rowID = uint32_t(m_RegistrationID);
    m_UpdateClient.UpdateRow(m_GameType.c_str(), "", m_VersionStamp, 1,
                             withRowID && m_RegistrationID != -1 ? &rowID : nullptr, m_HostRow, m_MasterServerAddress,
                             false);
}

// Checks the request, stores the names and sends a full row, or starts connecting and leaves the
// sending to a second call from HandlePacket. Refusals for empty names or a host that is not
// running raise an event; a call that comes too early or while one is pending returns silently.
void MasterServerInterface::RegisterHost(const core::string& gameType, const core::string& gameName,
                                         const core::string& comment)
{
    const double now = GetRealtime();
    if (m_PendingRegistration || now - m_LastHostUpdate < kMasterServerRegistrationGap)
        return;
    if (gameType.empty())
    {
        MasterServerError("Empty game type given during host registration, aborting");
        MasterServerEvent(0);
        return;
    }
    if (gameName.empty())
    {
        MasterServerError("Empty game name given during host registration, aborting");
        MasterServerEvent(1);
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    // The row carries the port of the manager's peer, so a host that is not listening yet has
    // nothing to offer.
    if (manager == nullptr || !manager->GetPeer().IsActive() || manager->GetPeer().GetInternalID().port == 0)
    {
        MasterServerError("It's not possible to register a host until it is running.");
        MasterServerEvent(2);
        return;
    }
    // Stored before the connection is tried, because HandlePacket repeats the call from these
    // members once it is accepted.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    transport::TransportPeer& peer = manager->GetPeer();
    if (m_UpdateClientPeer != &peer)
    {
        peer.AttachPlugin(&m_UpdateClient);
        m_UpdateClientPeer = &peer;
    }
    // m_LastHostUpdate is still unchanged at this point, so the repeated call is not dropped by
    // the two-second gap.
    if (!ConnectForRegistration(*manager))
        return;
    // The result is ignored on purpose of the call: a registration sends its row even when nothing
    // has changed, unlike SendHostUpdate.
    BuildHostRow(*manager);
    m_LastHostUpdate = now;
    SendHostRow(*manager, false);
    MasterServerDetail("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, "
                       "%d, %s, \"%s\"",
                       manager->m_UseNat ? "" : "non-", m_GameName.c_str(), int(m_HostRow[2].cell.number),
                       int(m_HostRow[3].cell.number),
                       m_HostRow[4].cell.number != 0.0 ? "password protected" : "not password protected",
                       m_Comment.c_str());
    // From here on Update sends changed rows by itself and no longer closes the query peer for
    // being idle.
    m_Registered = true;
}

// Sends the row again only when something in it has changed. Without a connection it starts one
// and sends nothing; the accepted connection then leads to RegisterHost.
void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !ConnectForRegistration(*manager))
        return;
    // The time of the last update is not moved when nothing changed. With a rate of 10 and the
    // last row sent at 100, each Update after 110 compares again, so a change goes out at the next
    // one.
    if (!BuildHostRow(*manager))
        return;
    m_LastHostUpdate = GetRealtime();
    SendHostRow(*manager, true);
    if (m_RegistrationID == -1)
        MasterServerInfo("Sent new host update to master server");
    else
        MasterServerInfo("Sent host update to master server with identifier %d", m_RegistrationID);
    m_Registered = true;
}

// Asks for the hosts of one game type. The answer comes later as a packet, which fills m_HostList
// through ReadHostList and raises event 4.
void MasterServerInterface::QueryHostList(const core::string& gameType)
{
    // Set before the checks, so that even a repeated call during a pending query keeps Update from
    // closing the peer as idle.
    m_LastQueryTime = GetRealtime();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        MasterServerError("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    if (!ResolveAddress())
        return;
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.QueryTable(m_GameType.c_str(), "", m_VersionStamp, m_MasterServerAddress, false);
        return;
    }
    ConnectForQuery();
    // HandlePacket clears this when the connection is accepted and then asks again with
    // m_GameType.
    m_PendingQuery = true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr && manager->GetPeer().IsConnected(m_MasterServerAddress))
    {
        // Has to come before the fields are cleared below, since the row is named by its game type
        // and identifier.
        m_UpdateClient.RemoveRow(m_GameType.c_str(), "", uint32_t(m_RegistrationID), m_MasterServerAddress, false);
        // Only a server takes the plug-in off here; otherwise it stays until DetachFromPeer or
        // CleanupBeforeDestroy.
        if (manager->GetPeerType() == kNetworkPeerServer && m_UpdateClientPeer == &manager->GetPeer())
        {
            m_UpdateClientPeer->DetachPlugin(&m_UpdateClient);
            m_UpdateClientPeer = nullptr;
        }
    }
    // Reset even without a connection, so that Update stops sending and a later registration
    // starts without an old identifier.
    m_RegistrationID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

// Closes the query peer and also takes its plug-in off. Clearing the flag lets ConnectForQuery
// attach it again when the next query starts the peer.
void MasterServerInterface::ShutdownQueryPeer(uint32_t waitMs)
{
    if (m_Peer == nullptr)
        return;
    m_Peer->Shutdown(waitMs, 0, transport::LOW_PRIORITY);
    if (m_QueryClientAttached)
    {
        m_Peer->DetachPlugin(&m_QueryClient);
        m_QueryClientAttached = false;
    }
}

void MasterServerInterface::NetworkUpdate()
{
    Update();
}

void MasterServerInterface::Update()
{
    const double now = GetRealtime();
    // Example: with a rate of 10 and the last row sent at 100, the check starts after 110. A rate
    // below 1 turns the updates off, and a game name of a single character is not updated either.
    if (m_UpdateRate >= 1 && m_Registered && now - m_LastHostUpdate > double(m_UpdateRate) &&
        m_GameName.size() >= 2 && !m_PendingRegistration)
        SendHostUpdate();
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return;
    // The peer is not lost for good: the next query finds it inactive and ConnectForQuery starts
    // it again.
    if (!m_Registered && !m_PendingRegistration && now - m_LastQueryTime > kMasterServerQueryPeerLife)
        m_Peer->Shutdown(50, 0, transport::LOW_PRIORITY);
    while (m_Peer != nullptr)
    {
        transport::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
        // Each received packet is freed here after handling, so HandlePacket must not keep
        // pointers into it.
        transport::FreePacket(packet);
    }
}

// Acts only when the input manager reports a requested quit. It then closes the query peer and
// puts the settings back to what the constructor gave them, the default port included.
void MasterServerInterface::ApplicationWillQuit()
{
    const InputManager* input = GetInputManager();
    if (input == nullptr || !input->GetQuitRequested())
        return;
    if (m_Peer != nullptr)
        m_Peer->Shutdown(100, 0, transport::LOW_PRIORITY);
    m_HostList.clear();
    // Zero again means unresolved, so a later use looks the host name up anew.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultMasterServerPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = false;
    m_PendingQuery = false;
    m_RegistrationID = -1;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::HandlePacket(transport::Packet& packet)
{
    const transport::SystemAddress& sender = packet.systemAddress;
    const std::string senderText = sender.ToString();
    // Tested first because the message identifier is read from the first byte.
    if (packet.data == nullptr || packet.length == 0)
    {
        MasterServerError("Unknown message from master server (%s) %d", senderText.c_str(), 0);
        return;
    }
    const uint8_t id = packet.data[0];
    NetworkManager* manager = GetNetworkManagerPtr();
    const bool server = manager != nullptr && manager->GetPeerType() == kNetworkPeerServer;
    switch (id)
    {
        case transport::ID_CONNECTION_REQUEST_ACCEPTED:
            MasterServerInfo("Connected to master server at %s", senderText.c_str());
            if (m_PendingRegistration)
            {
                // Cleared before the call, since RegisterHost returns at once while a registration
                // is pending.
                m_PendingRegistration = false;
                // Copies, because RegisterHost takes references and assigns them to these same
                // members.
                const core::string type(m_GameType), name(m_GameName), comment(m_Comment);
                RegisterHost(type, name, comment);
            }
            if (m_PendingQuery)
            {
                // Cleared first for the same reason as above: QueryHostList does nothing while a
                // query is pending.
                m_PendingQuery = false;
                const core::string type(m_GameType);
                QueryHostList(type);
            }
            break;
        case transport::ID_CONNECTION_ATTEMPT_FAILED:
            MasterServerError("Failed to connect to master server at %s", senderText.c_str());
            FailToConnect(id);
            m_PendingRegistration = false;
            break;
        case transport::ID_ALREADY_CONNECTED:
            MasterServerError("Already connected to the master server, the server probably hasn't cleaned up because "
                              "of an abrupt disconnection.");
            FailToConnect(id);
            m_PendingQuery = false;
            break;
        case transport::ID_DISCONNECTION_NOTIFICATION:
            MasterServerInfo("Disconnected from master server");
            Disconnected(id);
            m_PendingQuery = false;
            break;
        case transport::ID_CONNECTION_LOST:
            // A server goes straight back to registering, while others are told of the loss. As
            // the connection is gone, SendHostUpdate mostly just starts a new one, and the row
            // follows when it is accepted.
            if (server)
            {
                MasterServerInfo("Lost connection to master server, reconnecting and resending host info");
                m_PendingRegistration = false;
                SendHostUpdate();
            }
            else
            {
                MasterServerError("Connection with master server lost");
                Disconnected(id);
                m_PendingQuery = false;
            }
            break;
        case transport::ID_CONNECTION_BANNED:
            MasterServerError("Temporarily banned from the master server");
            FailToConnect(id);
            break;
        case transport::ID_DATABASE_QUERY_REPLY:
            ReadHostList(packet);
            break;
        case transport::ID_DATABASE_UNKNOWN_TABLE:
            MasterServerError("Unkown game type");
            break;
        case transport::ID_DATABASE_INCORRECT_PASSWORD:
            MasterServerError("Incorrect master server password");
            break;
        case kMasterServerRegistrationID:
        {
            transport::BitStream stream(packet.data, packet.length);
            // Skips the identifier byte; the registration number follows as 32 bits.
            stream.IgnoreBytes(1);
            uint32_t identifier = 0;
            if (!stream.Read(identifier))
            {
                MasterServerError("Unknown message from master server (%s) %d", senderText.c_str(), int(id));
                break;
            }
            MasterServerInfo("Received identifier %u from master server", identifier);
            MasterServerEvent(3);
            // Later host updates name their row by this number, and UnregisterHost removes the row
            // with it.
            m_RegistrationID = int32_t(identifier);
            break;
        }
        case kMasterServerRedirect:
            HandleRedirect(packet);
            break;
        case kMasterServerNotice:
        {
            // The layout is the identifier byte, a 32-bit length and then that many bytes of text.
            transport::BitStream stream(packet.data, packet.length);
            stream.IgnoreBytes(1);
            uint32_t length = 0;
            if (!stream.Read(length))
            {
                MasterServerError("Unknown message from master server (%s) %d", senderText.c_str(), int(id));
                break;
            }
            // A length beyond the bytes that came is refused.
            if (uint64_t(length) > stream.GetNumberOfUnreadBits() / 8)
            {
                // Refused before a buffer is made: a claimed length of 100 with 40 bytes left
                // never leads to an allocation or a read past the end.
                MasterServerError("Message from master server of %u bytes was refused: only %u bytes came.", length,
                                  uint32_t(stream.GetNumberOfUnreadBits() / 8));
                break;
            }
            if (length > 0)
            {
                std::string text(size_t(length), '\0');
                stream.ReadBytes(&text[0], length);
                LogReportFormat(kLogModeLog, GetInstanceID(), "Message from master server: %s", text.c_str());
            }
            break;
        }
        default:
            MasterServerError("Unknown message from master server (%s) %d", senderText.c_str(), int(id));
            break;
    }
}

// Replaces m_HostList with the rows of a query reply. The old list goes first, so a reply that
// cannot be parsed leaves it empty and raises no event.
void MasterServerInterface::ReadHostList(transport::Packet& packet)
{
    MasterServerInfo("Incoming host list query response from master server.");
    transport::DataTable table;
    m_HostList.clear();
    if (!transport::LightweightDatabaseClient::ReadQueryReply(packet, table))
    {
        MasterServerError("Received malformed data in the host list from the master server\n");
        return;
    }
    for (const transport::TableRow& row : table.rows)
    {
        const transport::TableCell* name = HostCell(table, row, "Game name");
        const transport::TableCell* ip = HostCell(table, row, "IP address");
        const transport::TableCell* port = HostCell(table, row, "Port");
        const transport::TableCell* comment = HostCell(table, row, "Comment");
        // One bad row is skipped and the rest are still read. Name, address, port and comment have
        // to be there; the other columns fall back to 0 or empty.
        if (name == nullptr || ip == nullptr || ip->bytes.empty() || port == nullptr || port->number == 0.0 ||
            comment == nullptr)
        {
            MasterServerError("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = HostNumber(table, row, "NAT");
        // Taken from the member, which holds the type last queried or registered, not from the
        // row.
        host.gameType = m_GameType;
        host.gameName = HostText(name);
        host.connectedPlayers = HostNumber(table, row, "Connected players");
        host.playerLimit = HostNumber(table, row, "Player limit");
        // The cell must consist of whole slots: 32 bytes give up to two addresses, while 40 are
        // logged as malformed and the host is listed without any.
        if (ip->bytes.size() % kInterfaceAddressTextSize != 0)
            MasterServerError("Malformed data inside IP information packet. Size was %f", double(ip->bytes.size()));
        else
            for (size_t at = 0; at < ip->bytes.size(); at += kInterfaceAddressTextSize)
            {
                // An entry without its NUL ends at its 16 bytes.
                const char* entry = ip->bytes.data() + at;
                const size_t length = strnlen(entry, kInterfaceAddressTextSize);
                // An empty slot ends the list, so padding behind the last address adds no blank
                // entries.
                if (length == 0)
                    break;
                host.ip.push_back(core::string(entry, length));
            }
        host.port = HostNumber(table, row, "Port");
        host.passwordProtected = HostNumber(table, row, "Password protected") != 0;
        // This column is found by its place, not its name, so it is read only when the row has at
        // least 12 cells and that one holds text.
        if (row.cells.size() > 11 && !row.cells[11].isEmpty && row.cells[11].type == transport::kCellText)
            host.serverText = HostText(&row.cells[11]);
        host.comment = HostText(comment);
        m_HostList.push_back(host);
    }
    // Sent once the whole list is in place, also when it is empty or rows were skipped.
    MasterServerEvent(4);
}

// Moves this program to another master server and facilitator, whose addresses follow the
// identifier byte in that order. Both are read before anything changes, so a cut-off message
// leaves the current addresses as they were.
void MasterServerInterface::HandleRedirect(transport::Packet& packet)
{
    transport::BitStream stream(packet.data, packet.length);
    stream.IgnoreBytes(1);
    transport::SystemAddress master, facilitator;
    if (!transport::ReadSystemAddress(stream, master) || !transport::ReadSystemAddress(stream, facilitator))
    {
        MasterServerError("Unknown message from master server (%s) %d", packet.systemAddress.ToString().c_str(),
                          int(kMasterServerRedirect));
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    transport::TransportPeer& peer = manager->GetPeer();
    // A copy, because the manager's field is overwritten below while the old address is still
    // needed.
    const transport::SystemAddress oldFacilitator = manager->m_FacilitatorAddress;
    peer.CloseConnection(oldFacilitator, true, 0, transport::LOW_PRIORITY);
    manager->m_OldFacilitatorAddress = oldFacilitator;
    manager->m_FacilitatorAddress = facilitator;
    if (peer.IsConnected(oldFacilitator))
    {
        const std::string ip = facilitator.ToString(false);
        if (!peer.Connect(ip.c_str(), facilitator.port, "", 0, 12, 500))
            MasterServerError("Internal problem connecting to new facilitator address");
    }
    // Copied for the same reason: a server closes its connection to this address after the member
    // has changed.
    const transport::SystemAddress oldMaster = m_MasterServerAddress;
    manager->m_OldMasterServerAddress = oldMaster;
    m_MasterServerAddress = master;
    // A wait for the old master server must not hold back registration at the new one.
    m_PendingRegistration = false;
    if (manager->GetPeerType() == kNetworkPeerServer)
    {
        peer.CloseConnection(oldMaster, true, 0, transport::LOW_PRIORITY);
        MasterServerInfo("Redirecting master server host updates to %s", master.ToString().c_str());
        MasterServerInfo("Changing facilitator location to %s", facilitator.ToString().c_str());
        // Uses the new address: unless the peer is already connected there, this starts the
        // connection and the row is sent when it is accepted.
        SendHostUpdate();
        return;
    }
    MasterServerInfo("Redirecting master server host list queries to %s", master.ToString().c_str());
    MasterServerInfo("Changing facilitator location to %s", facilitator.ToString().c_str());
    // The query peer is closed to drop its old connection; QueryHostList below starts it again
    // towards the new address.
    ShutdownQueryPeer(200);
    // Without this, QueryHostList would take the old query for one still under way and return.
    m_PendingQuery = false;
    // A copy, since QueryHostList assigns its argument to m_GameType.
    const core::string type(m_GameType);
    QueryHostList(type);
}
