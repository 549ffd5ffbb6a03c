/*
 * Runs one multiplayer session over a single transport peer, as server, as client or unconnected.
 * Update takes packets one at a time, hands those from the master server's address to its
 * interface and the rest to DispatchPacket, then sends view state at the send rate. A client whose
 * connection is accepted asks for admission; the server answers with a player index and batches of
 * view IDs, then replays its buffered RPCs. The player table, m_PeerType and the view ID allocator
 * are the state these paths share. Disconnect clears the table and the role; the allocator is
 * cleared when the next session begins.
 */
#include "Runtime/Network/Multiplayer/NetworkManager.h"

#include "Managed/CorvaEngine/NetworkMessageInfo.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/Transport/StringCompressor.h"
#include "Platform/Transport/TransportFrames.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"
#include "Runtime/Network/Multiplayer/ConnectionTester.h"
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"
#include "Runtime/Network/Multiplayer/NetworkStateSync.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "Runtime/Network/Multiplayer/PingTime.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Instantiate/Instantiate.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

CORVA_IMPLEMENT_OBJECT_CLASS(NetworkManager);

// The order of the fields is the order of the serialized data, after the base class's own.
// m_PrefabToAsset is left out because AfterLoad derives it from m_AssetToPrefab.
template <class TransferFunction> void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DebugLevel);
    TRANSFER(m_Sendrate);
    TRANSFER(m_AssetToPrefab);
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(NetworkManager);

namespace
{
// These texts are what the two ends match a call by: RegisterInternalRPCs registers them on the
// peer and the senders below pass the same constants. Changing one breaks calls between programs
// that hold different texts.
const char kRPCNetworkInstantiateName[] = "__RPCNetworkInstantiate";
const char kRPCReceiveViewIDBatchName[] = "__RPCReceiveViewIDBatch";
const char kRPCRequestViewIDBatchName[] = "__RPCRequestViewIDBatch";
const char kRPCNetworkDestroyName[] = "__RPCNetworkDestroy";
// One bit for each of the groups 0 to 31. A group number of 32 or more has no bit, which is why
// the group tests below check the range before they shift.
constexpr uint32_t kAllGroups = 0xFFFFFFFFu;
// Stands in the component index byte of an instantiate call for "clone the prefab's game object
// itself". A real component index can therefore be 0 to 254.
constexpr uint8_t kInstantiateWholeGameObject = 255;
// In seconds of GetRealtime, counted from SetConnectingInternally(true).
constexpr double kConnectInternallyTimeout = 5.0;
// Bits of the smallest view ID on the wire.
constexpr size_t kNetworkShortestViewIDBits = 16;

// Formats into a stack buffer first and goes to the heap only for a long text. vsnprintf answers
// the full length even when it cuts the text: a result of 600 does not fit 512 bytes, so a vector
// of 601 takes a second, complete pass.
core::string FormatNetworkText(const char* format, va_list args)
{
    char buffer[512];
    va_list copy;
    // Formatting uses an argument list up, so the first pass works on a copy and leaves args whole
    // for the possible second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (length < 0)
        return core::string();
    // The length leaves out the terminating zero: 511 characters still fit the buffer, 512 do not.
    if (size_t(length) < sizeof(buffer))
        return core::string(buffer);
    std::vector<char> large(size_t(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return core::string(large.data());
}

// A binary address of 0 marks a host that has not been resolved yet, while the port is already
// known. StartConnectionTest and ResolveProxyAddress test for that 0 and keep the port when they
// fill in the address.
transport::SystemAddress UnsetAddressWithPort(uint16_t port)
{
    transport::SystemAddress address;
    address.binaryAddress = 0;
    address.port = port;
    return address;
}

// The stream of a packet, read from just after its identifier (and the time
// stamp before it).
transport::BitStream PacketBody(const transport::Packet& packet)
{
    transport::BitStream stream(packet.data, packet.length);
    // A stamped packet holds ID_TIMESTAMP, 8 bytes of time and then the real identifier at byte 9,
    // so its body starts at byte 10. A shorter packet with that first byte is treated as unstamped
    // and loses one byte only.
    const bool stamped = packet.length >= 10 && packet.data[0] == transport::ID_TIMESTAMP;
    stream.IgnoreBytes(stamped ? 10 : 1);
    return stream;
}

// The call's parameter bits as a stream ready to be read.
transport::BitStream RPCParameterStream(const transport::RPCParameters& parameters)
{
    // The bits are copied into a new stream that is read from its start. The destroy and
    // instantiate handlers call this a second time to forward the whole call after they have read
    // their first stream.
    transport::BitStream stream;
    // A call without parameters gives an empty stream, so that the handlers' first read fails and
    // they take their error path.
    if (parameters.input != nullptr && parameters.numberOfBitsOfData > 0)
        stream.WriteBits(parameters.input, parameters.numberOfBitsOfData);
    return stream;
}

// One NaN or infinite component is enough to answer false. RPCNetworkInstantiate asks this before
// the position is used for a clone.
bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Depth first: a game object's components in order, then its children.
template <class T> void CollectNetworkComponents(Transform& transform, dynamic_array<T*>& found)
{
    // The visiting order is part of the protocol: RPCNetworkInstantiate gives the received view
    // IDs to the views by their place in this list. Another order here would put the IDs on the
    // wrong views without an error, as the counts would still agree.
    GameObject& gameObject = transform.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.Is<T>())
            found.push_back(static_cast<T*>(&component));
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectNetworkComponents(transform.GetChild(i), found);
}

// The argument values of one call, in blocks of 1,024 bytes that live
// until the call returns.
class NetworkArgumentBlocks
{
public:
    static constexpr size_t kBlockSize = 1024;

    // Places a value-initialized T in the last block, or in a new one when it does not fit.
    // Destructors are not run when the blocks go, so T must be a plain value that owns nothing.
    template <class T> T* New()
    {
        static_assert(sizeof(T) <= kBlockSize, "an argument fits a block");
        const size_t align = alignof(T) > alignof(double) ? alignof(T) : alignof(double);
        // Rounds the used size up to the next multiple of the alignment: with 12 bytes used and an
        // alignment of 8, (12 + 7) / 8 * 8 gives 16.
        size_t at = (m_Used + align - 1) / align * align;
        if (m_Blocks.empty() || at + sizeof(T) > kBlockSize)
        {
            // An array of double gives the block the alignment the offsets count on. Each block is
            // an allocation of its own, so pointers given out earlier stay good when the vector
            // grows. What was left of the block before is not used again.
            m_Blocks.emplace_back(new double[kBlockSize / sizeof(double)]);
            at = 0;
        }
        m_Used = at + sizeof(T);
        return new (reinterpret_cast<uint8_t*>(m_Blocks.back().get()) + at) T();
    }

private:
    std::vector<std::unique_ptr<double[]>> m_Blocks;
    // Bytes used in the last block only; it starts over with each new block.
    size_t m_Used = 0;
};

// Arrays of these types are read as one run of raw bytes, so an element must be a plain value
// without references and of the same layout on both ends. Strings are missing for that reason,
// though a single string can be an argument.
bool IsNetworkArrayElement(const Nakri::ClassInfo* element)
{
    return element == Nakri::ClassOf<bool>::Get() || element == Nakri::ClassOf<uint8_t>::Get() ||
           element == Nakri::ClassOf<int32_t>::Get() || element == Nakri::ClassOf<float>::Get() ||
           element == Nakri::ClassOf<CorvaEngine::NetworkPlayer>::Get() ||
           element == Nakri::ClassOf<CorvaEngine::NetworkViewID>::Get() ||
           element == Nakri::ClassOf<CorvaEngine::Vector3>::Get() ||
           element == Nakri::ClassOf<CorvaEngine::Quaternion>::Get();
}

// Reads one argument of the parameter's type; false for a type that cannot
// come over the network or a read past the end.
bool ReadNetworkArgument(const Nakri::ClassInfo* type, BitstreamPacker& packer, transport::BitStream& stream,
                         NetworkArgumentBlocks& blocks, ScriptingArguments& arguments,
                         const CorvaEngine::NetworkMessageInfo& info)
{
    // The packer works over this same stream, so a branch that reads the stream directly goes on
    // where the packer stopped. The arguments have no type marks on the wire; the declared
    // parameter types alone decide how the bits are read, and a wrong type shifts the arguments
    // that follow.
    if (type == nullptr)
        return false;
    if (type == Nakri::ClassOf<bool>::Get())
    {
        bool value = false;
        packer.Serialize(value);
        arguments.AddBoolean(value);
    }
    else if (type == Nakri::ClassOf<int32_t>::Get())
    {
        int32_t value = 0;
        packer.Serialize(value);
        arguments.AddInt(value);
    }
    else if (type == Nakri::ClassOf<float>::Get())
    {
        float value = 0.0f;
        packer.Serialize(value, -1.0f);
        arguments.AddFloat(value);
    }
    else if (type == System::String::StaticClass())
    {
        std::string text;
        if (!transport::StringCompressor::DecodeString(text, stream))
            return false;
        arguments.AddString(text.c_str());
    }
    else if (type == Nakri::ClassOf<CorvaEngine::NetworkPlayer>::Get())
    {
        // Only the address goes to the argument list, so the value is put in blocks, which outlive
        // this function. A local here would be gone before the method is called.
        CorvaEngine::NetworkPlayer* player = blocks.New<CorvaEngine::NetworkPlayer>();
        packer.Serialize(player->index);
        arguments.AddValuePointer(player);
    }
    else if (type == Nakri::ClassOf<CorvaEngine::NetworkViewID>::Get())
    {
        // The wire form is the native view ID. The managed one has three plain integers: a is the
        // level prefix, b the id and c the type, the same mapping that InvokeScriptMethod uses for
        // the message info.
        NetworkViewID read;
        packer.Serialize(read);
        CorvaEngine::NetworkViewID* viewID = blocks.New<CorvaEngine::NetworkViewID>();
        viewID->a = int32_t(read.levelPrefix);
        viewID->b = int32_t(read.id);
        viewID->c = int32_t(read.type);
        arguments.AddValuePointer(viewID);
    }
    else if (type == Nakri::ClassOf<CorvaEngine::Vector3>::Get())
    {
        CorvaEngine::Vector3* vector = blocks.New<CorvaEngine::Vector3>();
        for (float* f : {&vector->x, &vector->y, &vector->z})
            packer.Serialize(*f, -1.0f);
        arguments.AddValuePointer(vector);
    }
    else if (type == Nakri::ClassOf<CorvaEngine::Quaternion>::Get())
    {
        CorvaEngine::Quaternion* rotation = blocks.New<CorvaEngine::Quaternion>();
        for (float* f : {&rotation->x, &rotation->y, &rotation->z, &rotation->w})
            packer.Serialize(*f, -1.0f);
        arguments.AddValuePointer(rotation);
    }
    else if (type == Nakri::ClassOf<CorvaEngine::NetworkMessageInfo>::Get())
    {
        // This argument takes no bits from the stream: it is filled from what the receiver knows
        // about the call. It may stand anywhere in a method's parameter list without moving the
        // others.
        CorvaEngine::NetworkMessageInfo* copy = blocks.New<CorvaEngine::NetworkMessageInfo>();
        *copy = info;
        arguments.AddValuePointer(copy);
    }
    else if (type->IsArray() && IsNetworkArrayElement(type->GetElementClass()))
    {
        int32_t count = 0;
        packer.Serialize(count);
        // Held in 64 bits so that the product with the count cannot wrap. A count of 2^30 with
        // 16-byte elements is 2^34 bytes, which would come out as 0 in 32 bits and pass the check
        // below.
        const uint64_t elementSize = type->GetElementClass()->GetElementSize();
        // The count is checked against what the bits left can hold before
        // the array is made.
        if (packer.HasReadOrWriteErrors() || count < 0 ||
            uint64_t(count) * elementSize > stream.GetNumberOfUnreadBits() / 8)
            return false;
        System::Array* array = NewScriptingArray(type->GetElementClass(), int32_t(elementSize), count);
        // A count of 0 still gives the method an empty array. The read is skipped then, since
        // there is no element 0 to point at.
        if (array == nullptr || (count > 0 && !stream.ReadBytes(ScriptingArrayElementPtr(array, 0, elementSize),
                                                               size_t(uint64_t(count) * elementSize))))
            return false;
        // A bool holds 0 or 1 only, whatever byte came.
        if (type->GetElementClass() == Nakri::ClassOf<bool>::Get())
            for (int32_t i = 0; i < count; ++i)
            {
                uint8_t* element = static_cast<uint8_t*>(ScriptingArrayElementPtr(array, i, 1));
                *element = *element != 0 ? 1 : 0;
            }
        arguments.AddArray(array);
    }
    else
        return false;
    // The branches above do not look at the single reads, so a read past the end shows up here. An
    // argument may have been added by then; the caller drops the whole call on false.
    return !packer.HasReadOrWriteErrors();
}
} // namespace

NetworkManager* GetNetworkManagerPtr()
{
    return GetGameManagerOfType<NetworkManager>(kManagerNetworkManager);
}

// m_Peer is made in the initializer list because the body needs it at once, for the RPC names and
// for Disconnect.
NetworkManager::NetworkManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_ProcessIncoming(true), m_Sendrate(15.0f), m_LastSendTime(-1.0),
      m_PeerType(kNetworkPeerNone), m_PlayerID(-1), m_HighestPlayerID(0), m_MinimumViewIDs(kDefaultMinimumViewIDs),
      m_Peer(new transport::TransportPeer()), m_Packet(nullptr), m_RPCBufferBytes(0), m_DebugLevel(0),
      m_SendGroups(0), m_UseNat(false), m_NatPunchthroughAttached(false), m_ConnectingInternally(false), m_ConnectingInternallyStart(0.0),
      m_UsedInitIndexes(label), m_ConnectionTestStatus(-1), m_MaxConnections(0), m_PingSockets(nullptr), m_UseProxy(false), m_RelayPort(0),
      m_Realtime(&GetTimeSinceStartup), m_WarnedSendRate(false)
{
    RegisterInternalRPCs();
    m_Peer->SetOccasionalPing(true);
    m_ViewIDAllocator.Clear(kBatchSize, kDefaultMinimumViewIDs, 0, -1);
    m_MinimumViewIDs = kDefaultMinimumViewIDs;
    // m_PeerType is still kNetworkPeerNone, so no disconnect message is sent. The call brings the
    // session fields to the values they have after any later disconnect.
    Disconnect(0, true);
    m_FacilitatorAddress = UnsetAddressWithPort(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = UnsetAddressWithPort(kDefaultConnectionTesterPort);
    m_ProxyAddress = UnsetAddressWithPort(kDefaultProxyPort);
    m_ServerPassword.clear();
    m_ProxyPassword.clear();
    m_ConnectionTestStatus = -1;
    m_MaxConnections = 0;
}

// A ping that is running has its own reference and is waited for; those still queued are released
// here. The RPC buffer holds owning raw pointers, and entries remain in it when no Disconnect came
// before.
NetworkManager::~NetworkManager()
{
    m_PingThread.WaitForExit(false);
    ReleaseQueuedPings();
    for (BufferedRPC* entry : m_RPCBuffer)
        delete entry;
}

void NetworkManager::RegisterInternalRPCs()
{
    // The handlers capture this, so the peer that holds them must not be used after the manager is
    // gone. They are bound to this peer object: a new peer would need this call again.
    m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkInstantiateName, [this](const transport::RPCParameters& p)
                                          { RPCNetworkInstantiate(p); });
    m_Peer->RegisterAsRemoteProcedureCall(kRPCReceiveViewIDBatchName, [this](const transport::RPCParameters& p)
                                          { RPCReceiveViewIDBatch(p); });
    m_Peer->RegisterAsRemoteProcedureCall(kRPCRequestViewIDBatchName, [this](const transport::RPCParameters& p)
                                          { RPCRequestViewIDBatch(p); });
    m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkDestroyName, [this](const transport::RPCParameters& p)
                                          { RPCNetworkDestroy(p); });
}

void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

void NetworkManager::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // The prefab map has just been read, so the reverse map is made anew from it.
    RebuildPrefabToAsset();
    m_WarnedSendRate = false;
}

void NetworkManager::RebuildPrefabToAsset()
{
    m_PrefabToAsset.clear();
    // When two assets name the same prefab, the one with the greater GUID stays, because the map
    // is walked in key order and a later entry overwrites an earlier one.
    for (const std::pair<const GUID, PPtr<GameObject>>& entry : m_AssetToPrefab)
        m_PrefabToAsset[entry.second.GetInstanceID()] = entry.first;
}

void NetworkManager::CleanupBeforeDestroy()
{
    // The tester holds a reference to this manager and goes first. The master server's update
    // plug-in may sit on m_Peer, so it has to be detached before the peer is deleted. After that
    // m_Peer is null, which Update, SendStatePasses and Disconnect check for.
    m_ConnectionTester.reset();
    m_PingThread.WaitForExit(false);
    ReleaseQueuedPings();
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    if (master != nullptr && m_Peer != nullptr)
        master->DetachFromPeer(*m_Peer);
    m_Peer.reset();
    // The lists link nodes that are members of the views, so clearing them unlinks the views and
    // deletes none.
    m_Sources.clear();
    m_NonSyncSources.clear();
    m_AllViews.clear();
    Super::CleanupBeforeDestroy();
}

void NetworkManager::SetSendRate(float rate)
{
    m_Sendrate = rate;
    // A new rate may be wrong again, so the single warning of SendStatePasses is made ready once
    // more.
    m_WarnedSendRate = false;
}

void NetworkManager::SetRealtimeFunction(RealtimeFunction function)
{
    m_Realtime = function != nullptr ? function : &GetTimeSinceStartup;
}

void NetworkManager::SetConnectingInternally(bool connecting)
{
    m_ConnectingInternally = connecting;
    m_ConnectingInternallyStart = connecting ? GetRealtime() : 0.0;
}

void NetworkManager::LogError(const char* format, ...) const
{
    // The three log methods share one scale: errors need a debug level of 0 or more, information 1
    // and details 2. A negative level silences errors too.
    if (m_DebugLevel < 0)
        return;
    va_list args;
    va_start(args, format);
    const core::string text = FormatNetworkText(format, args);
    va_end(args);
    LogReport(kLogModeError, text.c_str(), GetInstanceID());
}

void NetworkManager::LogInfo(const char* format, ...) const
{
    if (m_DebugLevel < 1)
        return;
    va_list args;
    va_start(args, format);
    const core::string text = FormatNetworkText(format, args);
    va_end(args);
    LogReport(kLogModeLog, text.c_str(), GetInstanceID());
}

void NetworkManager::LogDetail(const char* format, ...) const
{
    if (m_DebugLevel < 2)
        return;
    va_list args;
    va_start(args, format);
    const core::string text = FormatNetworkText(format, args);
    va_end(args);
    LogReport(kLogModeLog, text.c_str(), GetInstanceID());
}

void NetworkManager::ReportUnhandled(uint8_t id, const transport::SystemAddress& sender) const
{
    LogError("Unhandled message %d from %s", int(id), sender.ToString().c_str());
}

void NetworkManager::SendMessageToEveryone(const MessageId& message, int32_t value)
{
    // Receivers run before this returns and may change the session, the player table included. A
    // caller that needs a player record afterwards has to look it up again, as RemovePlayer does.
    MessageData data;
    data.SetData<int32_t>(value, &TypeRecords::Int);
    SendMessageToEveryGameObject(message, data);
}

void NetworkManager::SendMessageToEveryone(const MessageId& message)
{
    MessageData data;
    SendMessageToEveryGameObject(message, data);
}

void NetworkManager::FailToConnect(int32_t error)
{
    // The number is either the identifier of the packet that told of the failure or a negative
    // code of this class, such as -5 when the internal connection attempt times out.
    SendMessageToEveryone(kOnFailedToConnect, error);
}

void NetworkManager::NetworkUpdate()
{
    Update();
}

void NetworkManager::Update()
{
    if (m_Peer == nullptr)
        return;
    // With m_ProcessIncoming off no packet is taken, but the rest of the update still runs: the
    // timeout, the connection test, the pings and the state sends.
    m_Packet = m_ProcessIncoming ? m_Peer->ReceiveIgnoreRPC() : nullptr;

    if (m_ConnectingInternally && GetRealtime() - m_ConnectingInternallyStart > kConnectInternallyTimeout)
    {
        // The flag is cleared before the message goes out. A receiver that starts a new internal
        // attempt keeps its flag, and the error is not repeated at the next update.
        m_ConnectingInternally = false;
        LogError("Unable to connect internally to NAT target(s), no response.");
        FailToConnect(-5);
    }

    if (m_ConnectionTester != nullptr)
        m_ConnectionTestStatus = m_ConnectionTester->Update();

    // One ping runs at a time, and an update starts one at most: three queued pings take at least
    // three updates.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
        StartQueuedPing();

    while (m_Packet != nullptr)
    {
        // Looked up for every packet, since the handler of the packet before may have changed
        // things. Whatever comes from the master server's address goes to its interface,
        // connection notices included, and does not reach DispatchPacket.
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        if (master != nullptr && m_Packet->systemAddress == master->GetMasterServerAddress())
            master->HandlePacket(*m_Packet);
        else
            DispatchPacket(*m_Packet);
        // A handler may have shut the peer down; the packet is ours still.
        transport::FreePacket(m_Packet);
        m_Packet = nullptr;
        // The handler may have turned reception off or removed the peer. Both are checked again
        // before the next packet is asked for, so the loop stops in the same update.
        if (!m_ProcessIncoming || m_Peer == nullptr)
            break;
        m_Packet = m_Peer->ReceiveIgnoreRPC();
    }

    SendStatePasses();
    transport::TransportYield();
}

void NetworkManager::SendStatePasses()
{
    // A client has no player record until HandleClientInit adds the server's, so this test also
    // keeps it from sending state before it is admitted.
    if (m_Peer == nullptr || !m_Peer->IsActive() || m_Players.empty())
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative rates;
    // infinity is caught by isfinite. The error is logged once, until the rate is set or loaded
    // again.
    if (!(m_Sendrate > 0.0f) || !std::isfinite(m_Sendrate))
    {
        if (!m_WarnedSendRate)
            LogError("The network send rate %f is not a positive number; no state is sent.", double(m_Sendrate));
        m_WarnedSendRate = true;
        return;
    }
    const double now = GetRealtime();
    // At the default rate of 15 the passes lie at least 1/15 s, about 0.067 s, apart. The starting
    // value of -1 for m_LastSendTime lets the first pass go out at once at that rate.
    if (now <= m_LastSendTime + 1.0 / double(m_Sendrate))
        return;
    const transport::SystemAddress own = m_Peer->GetInternalID();
    for (ListNode<NetworkView>* node = m_Sources.begin(); node != m_Sources.end(); node = node->GetNext())
    {
        NetworkView& view = *node->GetOwner();
        // The range test comes first because shifting a 32-bit mask by 32 or more is undefined. A
        // view in such a group sends no state.
        if (view.GetGroup() >= 32 || ((m_SendGroups >> view.GetGroup()) & 1u) == 0)
            continue;
        // A client sends the views it owns, and to the server alone. A server goes through the
        // whole list, whoever owns the view, and passes the owner's address along.
        if (m_PeerType == kNetworkPeerClient)
        {
            if (view.GetOwnerAddress() == own)
                NetworkStateSync::SendState(*this, view, m_ServerAddress, false);
        }
        else
            NetworkStateSync::SendState(*this, view, view.GetOwnerAddress(), true);
    }
    // Set to the present time, not moved on by one interval, so missed passes are not made up.
    // With an update every 0.05 s and a rate of 15, a pass goes out at every second update, ten a
    // second.
    m_LastSendTime = now;
}

void NetworkManager::DispatchPacket(transport::Packet& packet)
{
    if (packet.data == nullptr || packet.length == 0)
    {
        ReportUnhandled(0, packet.systemAddress);
        return;
    }
    uint8_t id = packet.data[0];
    // The real identifier of a stamped packet stands after the mark and 8 bytes of time. A packet
    // too short for that keeps ID_TIMESTAMP as its identifier and ends in the default case.
    if (id == transport::ID_TIMESTAMP && packet.length >= 10)
        id = packet.data[9];
    const transport::SystemAddress& sender = packet.systemAddress;
    const std::string senderText = sender.ToString();

    switch (id)
    {
        case transport::ID_RPC:
            // A null result means there is nothing to report; otherwise it is the text of the
            // error.
            if (const char* error = m_Peer->HandleRPCPacket(packet.data, packet.length, sender))
                LogError("%s", error);
            break;
        case transport::ID_CONNECTION_REQUEST_ACCEPTED:
            HandleConnectionAccepted(packet);
            break;
        case transport::ID_CONNECTION_ATTEMPT_FAILED:
            LogError("The connection request to %s failed. Are you sure the server can be connected to?",
                     senderText.c_str());
            FailToConnect(id);
            break;
        case transport::ID_ALREADY_CONNECTED:
            LogError("Failed to connect to %s because this system is already connected. This can occur when the "
                     "network connection is disconnected too quickly for the remote system to receive the disconnect "
                     "notification, for example when using Network.Disconnect(0).",
                     senderText.c_str());
            FailToConnect(id);
            break;
        case transport::ID_NEW_INCOMING_CONNECTION:
            HandleNewIncomingConnection(packet);
            break;
        case transport::ID_NO_FREE_INCOMING_CONNECTIONS:
            LogError("The system we attempted to connect to is not accepting new connections.");
            FailToConnect(id);
            break;
        case transport::ID_DISCONNECTION_NOTIFICATION:
        case transport::ID_CONNECTION_LOST:
            HandleDisconnectNotice(packet, id);
            break;
        case transport::ID_RSA_PUBLIC_KEY_MISMATCH:
            LogError("We preset an RSA public key which does not match what the system we connected to is using.");
            FailToConnect(id);
            break;
        case transport::ID_CONNECTION_BANNED:
            LogError("We are banned from the system we attempted to connect to.");
            FailToConnect(id);
            break;
        case transport::ID_INVALID_PASSWORD:
            if (sender == m_ProxyAddress)
                LogError("The proxy server is using a password and has refused our connection because we did not "
                         "set it correctly.");
            else
                LogError("The remote system is using a password and has refused our connection because we did not "
                         "set the correct password.");
            FailToConnect(id);
            break;
        case transport::ID_MODIFIED_PACKET:
            LogError("A packet has been tampered with in transit.");
            break;
        case transport::ID_PONG:
            HandlePong(packet);
            break;
        case transport::ID_NAT_TARGET_NOT_CONNECTED:
        case transport::ID_NAT_CONNECTION_TO_TARGET_LOST:
        case transport::ID_NAT_PUNCHTHROUGH_FAILED:
        case transport::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
            HandleNatResult(packet, id);
            break;
        case kNetworkStateUpdate:
        case kNetworkInitialState:
        {
            // The state receiver gets the packet from its very first byte, identifier and time
            // stamp included, unlike the handlers that start from PacketBody.
            transport::BitStream stream(packet.data, packet.length);
            NetworkStateSync::ReceiveState(*this, stream, sender);
            break;
        }
        case kNetworkProxyRelayedMessage:
            HandleRelayedMessage(packet);
            break;
        case kNetworkProxyServerAnswer:
            HandleProxyServerAnswer(packet);
            break;
        case kNetworkClientInit:
            HandleClientInit(packet);
            break;
        case kNetworkRemoveRPCs:
            HandleRemoveRPCsMessage(packet);
            break;
        case kNetworkRequestInit:
        {
            transport::BitStream stream = PacketBody(packet);
            HandleRequestInit(packet, stream, false, sender);
            break;
        }
        default:
            ReportUnhandled(id, sender);
            break;
    }
}

namespace
{
// What the ping thread owns: its reference of the ping and the sockets.
struct NetworkPingJob
{
    PingTime* ping;
    PingSockets* sockets;
};

void* RunNetworkPingThread(void* data)
{
    // Runs on the ping thread and works from the job alone, so the queue stays with the thread
    // that calls Update. The job was made by StartQueuedPing and ends here, after the ping's
    // reference has been given back.
    NetworkPingJob* job = static_cast<NetworkPingJob*>(data);
    PingBody::Run(*job->ping, *job->sockets);
    job->ping->Release();
    delete job;
    return nullptr;
}
} // namespace

void NetworkManager::QueuePing(PingTime& ping)
{
    // The queue holds a reference of its own, so the ping lives on when the caller lets go of it.
    // StartQueuedPing hands that reference to the thread; ReleaseQueuedPings gives it back for
    // pings that were not started.
    ping.Retain();
    m_PingQueue.push_back(&ping);
}

void NetworkManager::SetPingSockets(PingSockets* sockets)
{
    // The sockets are not owned: they must outlive a ping that was started with them. Null selects
    // the platform's sockets at the next start.
    m_PingSockets = sockets;
}

void NetworkManager::StartQueuedPing()
{
    // The queue must not be empty here, which Update checks. The thread object is used again for
    // each ping, so the ended run is waited for before a new one begins.
    m_PingThread.WaitForExit(false);
    PingTime* ping = m_PingQueue.front();
    m_PingQueue.pop_front();
    // The queue's reference passes to the thread.
    NetworkPingJob* job = new NetworkPingJob{ping, m_PingSockets != nullptr ? m_PingSockets : &GetPlatformPingSockets()};
    m_PingThread.SetName("Network Ping");
    m_PingThread.Run(&RunNetworkPingThread, job);
    m_PingThread.SetPriority(kNormalPriority);
}

void NetworkManager::ReleaseQueuedPings()
{
    for (PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
}

void NetworkManager::StartConnectionTest(int32_t testState)
{
    // The host is looked up on the first test only; later tests find a nonzero address and go
    // straight on. While the lookup fails the address stays 0 and the next test tries again.
    if (m_ConnectionTesterAddress.binaryAddress == 0)
    {
        // Kept aside because the looked-up text has no port in it; the configured port is put back
        // once the address is parsed.
        const uint16_t port = m_ConnectionTesterAddress.port;
        const std::string ip = m_ConnectionTesterHost.empty()
                                   ? std::string()
                                   : transport::LookupHostIPv4(m_ConnectionTesterHost.c_str());
        if (ip.empty() || !m_ConnectionTesterAddress.FromString(ip))
        {
            LogError("Cannot resolve connection tester address, you must be connected to the internet before "
                     "performing this or set the address to something accessible to you.");
            m_ConnectionTestStatus = -2;
            return;
        }
        m_ConnectionTesterAddress.port = port;
    }
    // A tester that is still at work is replaced, and its test ends with it.
    m_ConnectionTester.reset(new ConnectionTester(*this, m_ConnectionTesterAddress, testState));
    m_ConnectionTestStatus = m_ConnectionTester->GetStatus();
}

void NetworkManager::AttachNatPunchthrough()
{
    if (m_NatPunchthroughAttached || m_Peer == nullptr)
        return;
    m_Peer->AttachPlugin(&m_NatPunchthrough);
    m_NatPunchthroughAttached = true;
}

void NetworkManager::DetachNatPunchthrough()
{
    if (!m_NatPunchthroughAttached)
        return;
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(&m_NatPunchthrough);
    // m_UseNat goes off together with the plug-in, but only if the plug-in was attached: the early
    // return above leaves the flag as it was.
    m_NatPunchthroughAttached = false;
    m_UseNat = false;
}

void NetworkManager::HandleNatResult(transport::Packet& packet, uint8_t id)
{
    const transport::SystemAddress& sender = packet.systemAddress;
    transport::BitStream stream(packet.data, packet.length);
    stream.IgnoreBytes(1);
    // A GUID that did not come is the packet's own.
    transport::TransportGUID target = packet.guid;
    switch (id)
    {
        case transport::ID_NAT_TARGET_NOT_CONNECTED:
            stream.Read(target.g);
            LogError("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                     m_FacilitatorAddress.ToString().c_str());
            FailToConnect(id);
            break;
        case transport::ID_NAT_CONNECTION_TO_TARGET_LOST:
            stream.Read(target.g);
            LogError("Connection to target %s lost\n", target.ToString().c_str());
            FailToConnect(id);
            break;
        case transport::ID_NAT_PUNCHTHROUGH_FAILED:
        {
            bool initiated = false;
            stream.ReadBit(initiated);
            if (initiated)
            {
                LogError("Initiating NAT punchthrough attempt to target %s failed\n", target.ToString().c_str());
                FailToConnect(id);
            }
            else
                LogError("Receiving NAT punchthrough attempt from target %s failed\n", target.ToString().c_str());
            break;
        }
        default:
        {
            // For a success the mark is read as the whole byte after the identifier, where the
            // failure case reads a single bit. A packet of one byte counts as not initiated.
            const bool initiated = packet.length >= 2 && packet.data[1] != 0;
            if (!initiated)
            {
                LogInfo("Successfully accepted NAT punchthrough connection from %s\n", sender.ToString().c_str());
                break;
            }
            LogInfo("Successfully performed NAT punchthrough to %s\n", sender.ToString().c_str());
            // Only the side that started the punchthrough connects; the other one returns above
            // and waits for it. The address that was opened becomes the server's address, and the
            // password kept from the first attempt is used with it.
            m_ServerAddress = sender;
            const std::string ip = sender.ToString(false);
            if (!m_Peer->Connect(ip.c_str(), sender.port, m_ServerPassword.c_str(), int(m_ServerPassword.size()), 12,
                                 500))
                LogError("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                         "existing connections.");
            break;
        }
    }
}

void NetworkManager::HandlePong(transport::Packet& packet)
{
    const transport::SystemAddress& sender = packet.systemAddress;
    LogReport(kLogModeLog, ("Received pong from " + sender.ToString()).c_str(), GetInstanceID());
    // Outside an internal attempt a pong is only logged. Within one, the first address to answer
    // is chosen: the flag is cleared, so pongs from the other candidates start no second
    // connection.
    if (!m_ConnectingInternally)
        return;
    m_ConnectingInternally = false;
    const std::string ip = sender.ToString(false);
    // A copy, because ConnectToServer may assign m_ServerPassword from the pointer it is given,
    // and that pointer would then lead into the string being changed.
    const core::string password(m_ServerPassword);
    ConnectToServer(ip.c_str(), sender.port, password.c_str());
}

void NetworkManager::HandleProxyServerAnswer(transport::Packet& packet)
{
    transport::BitStream stream = PacketBody(packet);
    int32_t version = 0;
    uint16_t port = 0;
    if (!stream.Read(version) || !stream.Read(port))
    {
        ReportUnhandled(kNetworkProxyServerAnswer, packet.systemAddress);
        return;
    }
    LogDetail("Proxy version %d", version);
    // Port 0 is the proxy's way of saying that it has no relay port. Scripts get the same message
    // either way and tell the outcomes apart by its value: -2 for a relay that is ready, -1 for
    // none.
    if (port != 0)
    {
        m_RelayPort = port;
        LogDetail("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        SendMessageToEveryone(kOnServerInitialized, -2);
    }
    else
    {
        LogDetail("Failed to initialize relay service from proxy server. No available ports reported.");
        SendMessageToEveryone(kOnServerInitialized, -1);
    }
}

void NetworkManager::HandleRelayedMessage(transport::Packet& packet)
{
    // 135, the real sender and then the sender's message.
    constexpr size_t kRelayedMessageAt = 7;
    // The wrapped message can itself be stamped. Its real identifier is then 9 bytes into it, so
    // at 7 + 9 = 16 in the packet.
    constexpr size_t kStampedRelayedIDAt = kRelayedMessageAt + 9;
    transport::BitStream header(packet.data, packet.length);
    header.IgnoreBytes(1);
    transport::SystemAddress realSender;
    // At least one byte of the wrapped message must follow the 7 bytes of header, so the shortest
    // packet accepted has 8 bytes.
    if (packet.length <= kRelayedMessageAt || !transport::ReadSystemAddress(header, realSender))
    {
        ReportUnhandled(kNetworkProxyRelayedMessage, packet.systemAddress);
        return;
    }
    m_ProxyAddress = packet.systemAddress;
    uint8_t inner = packet.data[kRelayedMessageAt];
    if (inner == transport::ID_TIMESTAMP && packet.length > kStampedRelayedIDAt)
        inner = packet.data[kStampedRelayedIDAt];
    // Points into the packet, without a copy, so it is good only while the handler runs; Update
    // frees the packet afterwards.
    const uint8_t* message = packet.data + kRelayedMessageAt;
    const size_t length = packet.length - kRelayedMessageAt;
    const std::string realText = realSender.ToString();
    switch (inner)
    {
        case transport::ID_RPC:
            if (const char* error = m_Peer->HandleRPCPacket(message, length, realSender))
                LogError("Error receiving proxy RPC: %s", error);
            break;
        case transport::ID_DISCONNECTION_NOTIFICATION:
            LogInfo("A proxied client has disconnected from this server. Player ID %d, IP %s",
                    GetPlayerIndex(realSender), realText.c_str());
            RemovePlayer(realSender);
            break;
        case kNetworkStateUpdate:
        case kNetworkInitialState:
        {
            LogDetail("State update from client %s, through proxy", realText.c_str());
            transport::BitStream stream(message, length);
            NetworkStateSync::ReceiveState(*this, stream, realSender);
            break;
        }
        case kNetworkRequestInit:
        {
            // A relayed request has the proxy's version between the identifier and the protocol
            // version. It is read off here so that HandleRequestInit finds the protocol version
            // next, as it does for a direct request.
            transport::BitStream stream(message, length);
            stream.IgnoreBytes(1);
            int32_t proxyVersion = 0;
            if (!stream.Read(proxyVersion))
            {
                ReportUnhandled(kNetworkRequestInit, realSender);
                break;
            }
            LogDetail("Proxy version %d", proxyVersion);
            // The outer packet is passed on because the answer has to go to the proxy that sent
            // it. The real sender's address goes beside it and is what the player table stores.
            HandleRequestInit(packet, stream, true, realSender);
            break;
        }
        default:
            LogError("Unhandled relayed message %d from %s", int(inner), realText.c_str());
            break;
    }
}

void NetworkManager::HandleNewIncomingConnection(transport::Packet& packet)
{
    const transport::SystemAddress& sender = packet.systemAddress;
    // Checked before the role, because a connection from the tester is the result of the test and
    // no player, whatever this peer is doing.
    if (sender == m_ConnectionTesterAddress)
    {
        // The tester reached our port: the test passed.
        m_ConnectionTestStatus = 2;
        if (m_ConnectionTester != nullptr)
            m_ConnectionTester->ReportConnectedBack();
    }
    else if (m_PeerType == kNetworkPeerServer)
        LogInfo("New connection established (%s)", sender.ToString().c_str());
    else
    {
        // Neither a client nor an unconnected peer has a use for incoming connections, so it
        // closes this one. On a server nothing is stored yet either: the player's record is made
        // when its kNetworkRequestInit arrives.
        m_Peer->CloseConnection(sender, true, 0, transport::LOW_PRIORITY);
        LogError("New incoming connection but not a server.");
    }
}

// ---------------------------------------------------------------------------
// Handshake, player table and disconnect

void NetworkManager::HandleConnectionAccepted(transport::Packet& packet)
{
    const transport::SystemAddress& sender = packet.systemAddress;
    const std::string senderText = sender.ToString();
    if (sender == m_FacilitatorAddress)
    {
        // The plug-in has to be on the peer before OpenNAT is called below. ConnectToServer takes
        // it off again at the start of each attempt.
        if (m_UseNat)
            AttachNatPunchthrough();
        if (m_PeerType == kNetworkPeerServer)
            LogInfo("Connected to facilitator at %s\n", senderText.c_str());
        else if (m_UseNat)
        {
            LogInfo("Connected to facilitator at %s\n", senderText.c_str());
            LogInfo("Doing NAT punch through to %s using %s\n", m_NATTargetGUID.ToString().c_str(),
                    senderText.c_str());
            m_NatPunchthrough.OpenNAT(m_NATTargetGUID, sender);
        }
        // The facilitator is not a game server, so no admission request is sent to it. A client
        // without NAT goes on: for it, this address is simply the one it asked to connect to.
        if (m_PeerType == kNetworkPeerServer || m_UseNat)
            return;
    }
    // A server connects to the proxy to get a relay port, so it sends a request of its own instead
    // of asking for admission. The reply comes back under the same identifier and goes to
    // HandleProxyServerAnswer.
    if (sender == m_ProxyAddress && m_PeerType == kNetworkPeerServer)
    {
        if (!m_UseProxy)
        {
            LogError("Connected to proxy server but proxy support not enabled.");
            return;
        }
        m_BitStream.Reset();
        m_BitStream.Write(uint8_t(kNetworkProxyServerAnswer));
        m_BitStream.Write(int32_t(1));
        if (!m_Peer->Send(m_BitStream, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, sender, false))
        {
            LogError("Failed to send server init to proxy server.");
            return;
        }
        LogInfo("Sending init req. to proxy server at %s", senderText.c_str());
        return;
    }

    m_BitStream.Reset();
    if (!m_UseProxy)
    {
        m_BitStream.Write(uint8_t(kNetworkRequestInit));
        m_BitStream.Write(int32_t(kNetworkProtocolVersion));
        // Whoever accepted the connection is the server from here on. State, RPC removals and the
        // check on received view ID batches all use this address.
        m_ServerAddress = sender;
    }
    else
    {
        m_BitStream.Write(uint8_t(kNetworkProxyRequestInit));
        m_BitStream.Write(int32_t(1));
        // Through a proxy, m_ServerAddress is still the real server that ConnectToServer looked
        // up, and this tells the proxy where to relay to. HandleClientInit replaces it with the
        // proxy's address once the server has answered.
        transport::WriteSystemAddress(m_BitStream, m_ServerAddress);
        const bool hasPassword = !m_ServerPassword.empty();
        // One bit says whether a password follows, and an absent one costs nothing more. The
        // fields after it need not start on a byte, so the reader has to take them in exactly this
        // order.
        m_BitStream.WriteBit(hasPassword);
        if (hasPassword)
        {
            m_BitStream.Write(uint64_t(m_ServerPassword.size()));
            m_BitStream.WriteBytes(m_ServerPassword.c_str(), m_ServerPassword.size());
        }
        m_BitStream.WriteBit(m_UseNat);
        m_BitStream.Write(int32_t(kNetworkProtocolVersion));
        LogInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
    }
    if (!m_Peer->Send(m_BitStream, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, sender, false))
        LogError("Failed to send client init to server.");
    LogInfo("Connected to %s\n", senderText.c_str());
}

void NetworkManager::HandleRequestInit(transport::Packet& packet, transport::BitStream& stream, bool relayed,
                                       const transport::SystemAddress& realAddress)
{
    int32_t version = 0;
    if (m_PeerType != kNetworkPeerServer || !stream.Read(version))
    {
        ReportUnhandled(kNetworkRequestInit, packet.systemAddress);
        return;
    }
    LogDetail("Network protocol version %d connected", version);

    PlayerRecord record;
    // The server is player 0 and the count starts from 0, so the first client gets 1. Player
    // indexes are not given out again within a session, in contrast to the init index below.
    record.playerIndex = ++m_HighestPlayerID;
    record.initIndex = AllocateInitIndex();
    // A relayed player is known by its own address, not the proxy's; otherwise the players behind
    // one proxy could not be told apart. The relayed flag tells the senders to go through
    // m_ProxyAddress.
    record.address = relayed ? realAddress : packet.systemAddress;
    record.relayed = relayed;
    record.guid = core::string(packet.guid.ToString().c_str());
    m_Players.push_back(record);

    m_BitStream.Reset();
    // The header with the real address goes in front of the normal answer, because the packet
    // itself is sent to the proxy.
    if (relayed)
    {
        m_BitStream.Write(uint8_t(kNetworkRelayHeader));
        transport::WriteSystemAddress(m_BitStream, realAddress);
        LogInfo("Registering new proxied client %s", realAddress.ToString().c_str());
    }
    const uint32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    // The number of batches that covers the minimum, rounded up: a minimum of 100 with batches of
    // 50 gives 99 / 50 + 1 = 2, and a minimum of 101 gives 3.
    const uint32_t batchCount =
        batchSize == 0 ? 1u : uint32_t((m_MinimumViewIDs - 1) / int32_t(batchSize) + 1);
    m_BitStream.Write(uint8_t(kNetworkClientInit));
    m_BitStream.Write(int32_t(kNetworkProtocolVersion));
    m_BitStream.Write(int32_t(m_PlayerID));
    m_BitStream.Write(int32_t(record.playerIndex));
    m_BitStream.Write(batchSize);
    m_BitStream.Write(batchCount);
    // Each batch is allocated in the new player's name, which is how SetViewID can find the owner
    // of an ID taken from it.
    for (uint32_t i = 0; i < batchCount; ++i)
        m_BitStream.Write(m_ViewIDAllocator.AllocateBatch(record.playerIndex));
    LogDetail("Allocated %d batches of size %d for player %d", int(batchCount), int(batchSize), record.playerIndex);
    if (m_Peer->Send(m_BitStream, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, packet.systemAddress,
                     false))
        LogInfo("Sent initalization to player %d", record.playerIndex);
    else
        LogError("Failed to send initialization message to new client");

    // This has to follow the init message. Both are sent reliably and in order, so the client has
    // entered the server in its player table before the calls arrive; RPCNetworkInstantiate
    // ignores a call from a sender that is not in the table.
    SendBufferedRPCs(record);
    SendMessageToEveryone(kOnPlayerConnected, record.playerIndex);
}

void NetworkManager::HandleClientInit(transport::Packet& packet)
{
    transport::BitStream stream = PacketBody(packet);
    int32_t protocol = 0, serverPlayer = 0, playerID = 0;
    // A batch is 32 bits, so the count must not exceed the unread bits divided by 32: 3,200 bits
    // left allow 100 batches. That keeps the reads in the loop below within the packet.
    uint32_t batchSize = 0, batchCount = 0;
    // A server has no server to take a player index from.
    if (m_PeerType == kNetworkPeerServer || !stream.Read(protocol) || !stream.Read(serverPlayer) ||
        !stream.Read(playerID) || !stream.Read(batchSize) || !stream.Read(batchCount) ||
        batchCount > stream.GetNumberOfUnreadBits() / 32)
    {
        ReportUnhandled(kNetworkClientInit, packet.systemAddress);
        return;
    }
    m_PlayerID = playerID;
    // Comes before the batches are added, so that they are counted in the server's batch size and
    // belong to the player index just received.
    m_ViewIDAllocator.Clear(batchSize, uint32_t(m_MinimumViewIDs), serverPlayer, m_PlayerID);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        stream.Read(batch);
        m_ViewIDAllocator.AddBatch(batch);
    }
    // The client enters the server as a player of its own table. That is what lets SendStatePasses
    // run and lets calls from the server find a sender with groups and an index.
    PlayerRecord server;
    server.playerIndex = serverPlayer;
    server.initIndex = 0;
    server.address = packet.systemAddress;
    server.guid = core::string(packet.guid.ToString().c_str());
    m_Players.push_back(server);
    m_PeerType = kNetworkPeerClient;
    m_SendGroups = kAllGroups;
    // From now on messages to the server go to the proxy, and messages from it carry the proxy's
    // address, which the checks against m_ServerAddress expect.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendMessageToEveryone(kOnConnectedToServer);
    LogInfo("Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::HandleDisconnectNotice(transport::Packet& packet, uint8_t id)
{
    const transport::SystemAddress& sender = packet.systemAddress;
    const bool server = m_PeerType == kNetworkPeerServer;
    // These connections are meant to end, so their loss is no event for the game: the tester's in
    // any role, the earlier master server's and facilitator's on a server.
    if (((sender == m_OldMasterServerAddress || sender == m_OldFacilitatorAddress) && server) ||
        sender == m_ConnectionTesterAddress)
        return;
    // A server needs its facilitator as long as it runs, so it connects again at once instead of
    // treating the loss as a player that left.
    if (sender == m_FacilitatorAddress && server)
    {
        const std::string ip = sender.ToString(false);
        if (m_Peer->Connect(ip.c_str(), sender.port, "", 0, 12, 500))
            LogReport(kLogModeLog, "Connection lost to NAT facilitator, reconnecting.\n", GetInstanceID());
        else
            LogError("Failed to reconnect to NAT facilitator at %s\n", sender.ToString().c_str());
        return;
    }
    if (sender == m_ProxyAddress)
    {
        LogDetail("Lost connection to proxy server at %s", sender.ToString().c_str());
        if (m_PeerType == kNetworkPeerClient)
            SendMessageToEveryone(kOnDisconnectedFromServer, id);
        return;
    }
    if (server)
    {
        LogInfo("A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(sender),
                sender.ToString().c_str());
        RemovePlayer(sender);
        return;
    }
    if (m_PeerType == kNetworkPeerClient)
    {
        LogReport(kLogModeLog, "The server has disconnected from the client. Most likely the server has shut down.",
                  GetInstanceID());
        // The message goes out while the role and the player table are still those of the lost
        // session; both are reset only after it.
        SendMessageToEveryone(kOnDisconnectedFromServer, id);
        m_PeerType = kNetworkPeerNone;
        m_Players.clear();
    }
}

int32_t NetworkManager::GetPlayerIndex(const transport::SystemAddress& address) const
{
    // An address without a record gives -1. A server has no record of itself, so its own address
    // gives -1 as well.
    for (const PlayerRecord& player : m_Players)
        if (player.address == address)
            return player.playerIndex;
    return -1;
}

PlayerRecord* NetworkManager::FindPlayer(const transport::SystemAddress& address)
{
    // The pointer leads into m_Players and is good only until a player is added or removed.
    for (PlayerRecord& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

PlayerRecord* NetworkManager::FindPlayerByIndex(int32_t playerIndex)
{
    for (PlayerRecord& player : m_Players)
        if (player.playerIndex == playerIndex)
            return &player;
    return nullptr;
}

bool NetworkManager::PlayerTakesGroup(const transport::SystemAddress& address, uint32_t group)
{
    const PlayerRecord* player = FindPlayer(address);
    if (player == nullptr)
    {
        LogInfo("NetworkPlayer instance not found for address %s, probably not connected",
                address.ToString().c_str());
        return false;
    }
    // Bit n of the mask stands for group n: a mask of 5 takes groups 0 and 2. Groups from 32 on
    // are refused before the shift.
    return group < 32 && ((player->sendGroups >> group) & 1u) != 0;
}

void NetworkManager::RemovePlayer(const transport::SystemAddress& address)
{
    PlayerRecord* player = FindPlayer(address);
    if (player == nullptr)
    {
        LogError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The record stays in the table during the message, so that receivers can still look the
    // player up. The mark keeps SendToPlayers from sending to it and RPCRequestViewIDBatch from
    // giving it batches.
    player->disconnected = true;
    const int32_t playerIndex = player->playerIndex;
    SendMessageToEveryone(kOnPlayerDisconnected, playerIndex);
    // The message's receivers may have changed the table.
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].playerIndex != playerIndex || !(m_Players[i].address == address))
            continue;
        const int32_t initIndex = m_Players[i].initIndex;
        // Gives the slot back, so the next player to join can take the same init index.
        // AllocateInitIndex clears what the views remember about it.
        if (initIndex >= 0 && uint64_t(initIndex) < m_UsedInitIndexes.GetBitCount())
            m_UsedInitIndexes.Set(uint64_t(initIndex), false);
        m_Players.erase(m_Players.begin() + i);
        break;
    }
}

int32_t NetworkManager::AllocateInitIndex()
{
    const uint64_t count = m_UsedInitIndexes.GetBitCount();
    uint64_t index = 0;
    // Takes the lowest free slot: with slots 0 and 2 used it gives 1, with 0, 1 and 2 used it adds
    // slot 3. Low numbers keep the bit sets of the views short.
    while (index < count && m_UsedInitIndexes.Test(index))
        ++index;
    if (index == count)
        m_UsedInitIndexes.Resize(count + 1, false);
    m_UsedInitIndexes.Set(index, true);
    // A slot may have belonged to a player who left. Without this pass the new player would
    // inherit that player's bits, be counted as having the initial state already, and keep the old
    // scope settings.
    for (ListNode<NetworkView>* node = m_Sources.begin(); node != m_Sources.end(); node = node->GetNext())
    {
        NetworkView& view = *node->GetOwner();
        if (index < view.m_InitialStateSent.GetBitCount())
            view.m_InitialStateSent.Set(index, false);
        if (index >= view.m_Scope.GetBitCount())
            view.m_Scope.Resize(index + 1, true);
        view.m_Scope.Set(index, true);
    }
    return int32_t(index);
}

bool NetworkManager::InitializeServer(int32_t connections, const char* address, uint16_t port)
{
    // The peer takes the number as 16 bits; without this test 70,000 connections would become
    // 4,464.
    if (connections < 0 || connections > 0xFFFF)
    {
        LogError("Cannot start a server for %d connections.", connections);
        return false;
    }
    if (!m_Peer->IsActive() && !m_Peer->Startup(uint16_t(connections), 30, port, address))
    {
        LogError("Failed to start the server on port %d.", int(port));
        return false;
    }
    m_PeerType = kNetworkPeerServer;
    // The server is player 0, and the counter below makes the first client 1. The allocator gets 0
    // as the server's index and -1 as the client's, as there is none.
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendGroups = kAllGroups;
    m_ViewIDAllocator.Clear(kBatchSize, uint32_t(m_MinimumViewIDs), 0, -1);
    return true;
}

bool NetworkManager::ResolveProxyAddress()
{
    // Once resolved, the address is used again without a lookup. The port is saved around
    // FromString for the same reason as in StartConnectionTest.
    if (m_ProxyAddress.binaryAddress != 0)
        return true;
    const std::string ip = m_ProxyHost.empty() ? std::string() : transport::LookupHostIPv4(m_ProxyHost.c_str());
    const uint16_t port = m_ProxyAddress.port;
    if (ip.empty() || !m_ProxyAddress.FromString(ip))
        return false;
    m_ProxyAddress.port = port;
    return true;
}

int32_t NetworkManager::ConnectToServer(const char* host, uint16_t port, const char* password)
{
    // Answers 0 when the request was sent, -2 when the proxy could not be resolved or asked, and
    // -3 when the direct request failed. 0 does not mean connected: the outcome arrives later as a
    // packet in DispatchPacket.
    if (host == nullptr)
        host = "";
    if (password == nullptr)
        password = "";
    DetachNatPunchthrough();
    if (!m_Peer->IsActive())
        m_Peer->Startup(1, 30, 0, nullptr);
    if (m_UseProxy)
    {
        if (!ResolveProxyAddress())
        {
            LogError("Cannot resolve proxy address, make sure you are connected to the internet before connecting to "
                     "a server.");
            return -2;
        }
        const std::string proxyIP = m_ProxyAddress.ToString(false);
        if (!m_Peer->Connect(proxyIP.c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                             int(m_ProxyPassword.size()), 12, 500))
        {
            LogError("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
            return -2;
        }
        LogInfo("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        transport::SystemAddress server;
        std::string ip = transport::LookupHostIPv4(host);
        if (!ip.empty())
            server.FromString(ip);
        server.port = port;
        m_ServerAddress = server;
        // The password given to Connect above is the proxy's. The server's own is kept here, and
        // HandleConnectionAccepted writes it into the relayed request. An empty one leaves the
        // earlier password in place.
        if (password[0] != '\0')
            m_ServerPassword = password;
    }
    else if (!m_Peer->Connect(host, port, password, int(std::strlen(password)), 12, 500))
    {
        LogError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                 "connections.");
        return -3;
    }
    LogInfo("Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::Disconnect(int32_t timeoutMs, bool resetPeer)
{
    if (m_Peer == nullptr)
        return;
    // Comes before the peer is shut down, because the registration runs over this same peer and
    // could not be withdrawn afterwards.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->ShutdownQueryPeer(200);
    }
    // A negative timeout counts as 0.
    m_Peer->Shutdown(uint32_t(timeoutMs > 0 ? timeoutMs : 0), 0, transport::LOW_PRIORITY);
    // Sent only if there was a session, and before the table and the role are cleared, so
    // receivers still see the session that ends.
    if (m_PeerType == kNetworkPeerServer || m_PeerType == kNetworkPeerClient)
        SendMessageToEveryone(kOnDisconnectedFromServer, transport::ID_DISCONNECTION_NOTIFICATION);
    if (resetPeer)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword("", 0);
    }
    m_Players.clear();
    m_PeerType = kNetworkPeerNone;
    m_ProcessIncoming = true;
    m_SendGroups = 0;
    for (BufferedRPC* entry : m_RPCBuffer)
        delete entry;
    m_RPCBuffer.clear();
    m_RPCBufferBytes = 0;
    m_ServerAddress = transport::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_PlayerID = -1;
    m_LastSendTime = -1.0;
    m_ConnectingInternally = false;
    // The slots in use and the views' record of who got the initial state are emptied together. If
    // one stayed, the first player of the next session could be taken for one who has its state
    // already.
    m_UsedInitIndexes.Resize(0);
    // Walks m_AllViews, so views without an observed component lose their owner as well.
    for (ListNode<NetworkView>* node = m_AllViews.begin(); node != m_AllViews.end(); node = node->GetNext())
    {
        NetworkView& view = *node->GetOwner();
        view.m_InitialStateSent.Resize(0);
        view.m_Owner = transport::UNASSIGNED_SYSTEM_ADDRESS;
    }
}

void NetworkManager::ApplicationWillQuit()
{
    // Acts only when a quit was really requested; without an input manager there is nothing to
    // ask, and the session is left alone.
    const InputManager* input = GetInputManager();
    if (input == nullptr || !input->GetQuitRequested())
        return;
    Disconnect(100, true);
    m_MinimumViewIDs = kDefaultMinimumViewIDs;
    DetachNatPunchthrough();
    // Needed although the plug-in was just detached: DetachNatPunchthrough returns early, with the
    // flag untouched, when nothing was attached.
    m_UseNat = false;
    m_FacilitatorAddress = UnsetAddressWithPort(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = UnsetAddressWithPort(kDefaultConnectionTesterPort);
    m_ProxyAddress = UnsetAddressWithPort(kDefaultProxyPort);
    m_ConnectionTester.reset();
    m_ConnectionTestStatus = -1;
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(false);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// ---------------------------------------------------------------------------
// Views

void NetworkManager::AddView(NetworkView& view)
{
    // A view is in m_AllViews and, through its one source node, in exactly one of the two other
    // lists. Only m_Sources is walked for state, so a view that observes nothing sends none.
    m_AllViews.push_back(view.m_AllViewsNode);
    if (view.GetObserved() != nullptr)
        m_Sources.push_back(view.m_SourceNode);
    else
        m_NonSyncSources.push_back(view.m_SourceNode);
}

NetworkView* NetworkManager::ViewIDToView(const NetworkViewID& viewID)
{
    // Both lists are searched, as a view without state can still be named in a call. An ID that is
    // not found is logged and gives null, which the caller has to handle.
    for (const List<NetworkView>* list : {&m_Sources, &m_NonSyncSources})
        for (ListNode<NetworkView>* node = list->begin(); node != list->end(); node = node->GetNext())
            if (node->GetOwner()->GetViewID() == viewID)
                return node->GetOwner();
    LogError("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

void NetworkManager::SetViewID(NetworkView& view, const NetworkViewID& viewID)
{
    LogDetail("Assigning a view ID: old view ID '%s', new view ID '%s'\n", view.GetViewID().ToString().c_str(),
              viewID.ToString().c_str());
    const int32_t owner = m_ViewIDAllocator.FindOwner(viewID);
    // On a client, a view of some other player keeps the owner address it had; only a server can
    // turn a player index into an address. An index that has no record on the server gives the
    // unassigned address.
    if (owner == m_PlayerID)
        view.m_Owner = m_Peer->GetInternalID();
    else if (m_PeerType == kNetworkPeerServer)
    {
        const PlayerRecord* player = FindPlayerByIndex(owner);
        view.m_Owner = player != nullptr ? player->address : transport::UNASSIGNED_SYSTEM_ADDRESS;
    }
    const uint64_t inUse = m_UsedInitIndexes.GetBitCount();
    // The scope is lengthened to the slots in use, with the new bits set, so the view starts out
    // in scope for those players. With 3 slots in use and 1 bit held, two set bits are added and
    // the first keeps its value.
    if (view.m_Scope.GetBitCount() < inUse)
        view.m_Scope.Resize(inUse, true);
    view.m_ViewID = viewID;
}

// ---------------------------------------------------------------------------
// Remote procedure calls

void NetworkManager::SendToPlayers(const char* name, const transport::BitStream& stream,
                                   transport::PacketPriority priority, const transport::SystemAddress& excluded,
                                   const transport::TransportTime* timeStamp, uint32_t group)
{
    // A copy: a failed send must not see the table change under it.
    const dynamic_array<PlayerRecord> players(m_Players);
    for (const PlayerRecord& player : players)
    {
        // Leaves out the caller that the RPC came from, players on their way out and players whose
        // mask has the group turned off. For a group of 32 or more that is everyone.
        if (player.address == excluded || player.disconnected || group >= 32 ||
            ((player.sendGroups >> group) & 1u) == 0)
            continue;
        // A relayed player has no direct connection: the call goes to the proxy and carries the
        // player's address for the last stretch.
        if (player.relayed)
        {
            if (!m_Peer->RPCRelayed(name, &stream, priority, transport::RELIABLE_ORDERED, 0, m_ProxyAddress,
                                    player.address, timeStamp))
                LogError("Couldn't send RPC function '%s' through proxy\n", name);
        }
        else if (!m_Peer->RPC(name, &stream, priority, transport::RELIABLE_ORDERED, 0, player.address, false,
                              timeStamp))
            LogError("Couldn't send RPC function '%s'\n", name);
    }
}

void NetworkManager::RelayRPC(const char* name, int32_t mode, const NetworkViewID& viewID, uint32_t group,
                              const transport::TransportTime* timeStamp, const transport::SystemAddress& sender,
                              const transport::BitStream& stream)
{
    // The mode has two parts: the low two bits are the target and bit 4 asks for buffering. Mode 6
    // is target 2 with buffering, mode 1 is target 1 without, and mode 4 is buffered but sent to
    // nobody now.
    const int32_t target = mode & 3;
    LogDetail("Relay RPC - name: %s - mode %d - sender %s", name, target, sender.ToString().c_str());
    if (m_PeerType != kNetworkPeerServer)
        return;
    if (target == 1 || target == 2)
        SendToPlayers(name, stream, transport::HIGH_PRIORITY, sender, timeStamp, group);
    // Kept under the sender's player index, not its address, because RemoveRPCs selects by index.
    if ((mode & 4) != 0)
        AddToBuffer(name, GetPlayerIndex(sender), viewID, group, stream);
}

bool NetworkManager::AddToBuffer(const char* name, int32_t sender, const NetworkViewID& viewID, uint32_t group,
                                 const transport::BitStream& stream)
{
    const size_t bytes = stream.GetNumberOfBytesUsed();
    // Both the number of calls and their bytes are limited. At a limit the new call is refused and
    // the older ones stay, since later joiners need them in order.
    if (m_RPCBuffer.size() >= kMaximumBufferedRPCs || m_RPCBufferBytes + bytes > kMaximumBufferedRPCBytes)
    {
        LogError("RPC '%s' was not added to the buffer: it holds %d calls of %d bytes, the most it keeps.", name,
                 int(m_RPCBuffer.size()), int(m_RPCBufferBytes));
        return false;
    }
    BufferedRPC* entry = new BufferedRPC();
    entry->name = name;
    entry->viewID = viewID;
    entry->sender = sender;
    entry->group = group;
    // The exact bit count is kept next to the rounded bytes: a call of 13 bits is stored in 2
    // bytes, and SendBufferedRPCs writes 13 bits again, without the 3 bits of padding.
    entry->bitCount = uint32_t(stream.GetNumberOfBitsUsed());
    entry->stream.assign(stream.GetData(), stream.GetData() + bytes);
    m_RPCBuffer.push_back(entry);
    m_RPCBufferBytes += bytes;
    LogInfo("Added RPC '%s' to buffer.", name);
    return true;
}

void NetworkManager::SendBufferedRPCs(const PlayerRecord& player)
{
    // The whole replay carries the time of the replay; the time of the original call is not
    // stored.
    const transport::TransportTime now = transport::GetTransportTime();
    transport::BitStream stream;
    // Oldest first, so that an object's instantiate call arrives before the buffered calls made on
    // its views.
    for (const BufferedRPC* entry : m_RPCBuffer)
    {
        stream.Reset();
        if (entry->bitCount > 0)
            stream.WriteBits(entry->stream.data(), entry->bitCount);
        if (player.relayed)
        {
            if (!m_Peer->RPCRelayed(entry->name.c_str(), &stream, transport::HIGH_PRIORITY,
                                    transport::RELIABLE_ORDERED, 0, m_ProxyAddress, player.address, &now))
                LogError("Couldn't send buffered RPCs to proxied client");
        }
        else if (!m_Peer->RPC(entry->name.c_str(), &stream, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0,
                              player.address, false, &now))
            LogError("Couldn't send buffered RPCs to client");
    }
}

void NetworkManager::RemoveRPCs(int32_t player, const NetworkViewID& viewID, uint32_t groupMask)
{
    // The buffer is the server's, so a client only sends the request. HandleRemoveRPCsMessage
    // reads the fields in the order they are written here.
    if (m_PeerType == kNetworkPeerClient)
    {
        m_BitStream.Reset();
        m_BitStream.Write(uint8_t(kNetworkRemoveRPCs));
        m_BitStream.Write(player);
        viewID.Write(m_BitStream);
        m_BitStream.Write(groupMask);
        if (m_Peer->Send(m_BitStream, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, m_ServerAddress,
                         false))
            LogInfo("Sent remove RPCs player command to server");
        else
            LogError("Failed to send remove RPCs command to network");
        return;
    }
    if (m_PeerType != kNetworkPeerServer)
        return;
    const NetworkViewID none;
    int removed = 0;
    size_t kept = 0;
    for (size_t i = 0; i < m_RPCBuffer.size(); ++i)
    {
        BufferedRPC* entry = m_RPCBuffer[i];
        // A view ID of default value matches any view and player -1 matches any sender; the group
        // has no such value, only its mask. Player 2 with a default view ID and a mask of 8
        // removes what player 2 buffered in group 3. An entry with a group of 32 or more is kept
        // whatever the mask.
        const bool matches = entry->group < 32 && ((groupMask >> entry->group) & 1u) != 0 &&
                             (viewID == none || viewID == entry->viewID) && (player == -1 || player == entry->sender);
        if (!matches)
        {
            // Moves the kept entries down in place, which preserves their order for the replay.
            // The write position is never ahead of the read position, so no entry is overwritten
            // before it was looked at.
            m_RPCBuffer[kept++] = entry;
            continue;
        }
        LogInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry->name.c_str(),
                entry->viewID.ToString().c_str(), entry->sender, int(entry->group));
        m_RPCBufferBytes -= entry->stream.size();
        delete entry;
        ++removed;
    }
    // The places from here on hold pointers that were deleted or moved down, so they are cut off
    // without being touched.
    m_RPCBuffer.resize_uninitialized(kept);
    LogInfo("%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::HandleRemoveRPCsMessage(transport::Packet& packet)
{
    transport::BitStream stream = PacketBody(packet);
    int32_t player = 0;
    NetworkViewID viewID;
    uint32_t mask = 0;
    // Only a server keeps a buffer, and only its players may change it.
    if (m_PeerType != kNetworkPeerServer || FindPlayer(packet.systemAddress) == nullptr || !stream.Read(player) ||
        !viewID.Read(stream) || !stream.Read(mask))
    {
        ReportUnhandled(kNetworkRemoveRPCs, packet.systemAddress);
        return;
    }
    RemoveRPCs(player, viewID, mask);
}

void NetworkManager::RPCReceiveViewIDBatch(const transport::RPCParameters& parameters)
{
    transport::BitStream stream = RPCParameterStream(parameters);
    uint32_t batch = 0;
    // Only the server may hand out IDs. A batch from someone else could overlap with IDs that
    // another player already uses.
    if (!(parameters.sender == m_ServerAddress) || !stream.Read(batch))
    {
        LogError("Failed receiving RPC batch index");
        return;
    }
    m_ViewIDAllocator.AddBatch(batch);
    // Settles the request that this batch answers; a refused answer leaves the count as it was.
    m_ViewIDAllocator.m_PendingBatchRequests--;
}

void NetworkManager::RPCRequestViewIDBatch(const transport::RPCParameters& parameters)
{
    // Only a server allocates, and only for a player of its table, because the batch is recorded
    // under that player's index.
    const PlayerRecord* player = m_PeerType == kNetworkPeerServer ? FindPlayer(parameters.sender) : nullptr;
    if (player == nullptr || player->disconnected)
    {
        LogError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int32_t playerIndex = player->playerIndex;
    const uint32_t batch = m_ViewIDAllocator.AllocateBatch(playerIndex);
    transport::BitStream answer;
    answer.Write(batch);
    if (m_Peer->RPC(kRPCReceiveViewIDBatchName, &answer, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0,
                    parameters.sender, false, nullptr))
        LogDetail("Sent batch %d of size %d to %d\n", int(batch), int(m_ViewIDAllocator.GetBatchSize()), playerIndex);
    else
        LogError("Failed to send RPC batch to client!");
}

void NetworkManager::RPCNetworkDestroy(const transport::RPCParameters& parameters)
{
    transport::BitStream stream = RPCParameterStream(parameters);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        LogError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                 viewID.ToString().c_str());
        return;
    }
    LogDetail("Network destroying view ID '%s'", viewID.ToString().c_str());
    // Stays 0 when the view is not found here; a server then still forwards the call, to the
    // players that take group 0.
    uint32_t group = 0;
    if (NetworkView* view = ViewIDToView(viewID))
    {
        // Read before the game object is destroyed, as the view goes with it.
        group = view->GetGroup();
        if (GameObject* gameObject = view->GetGameObjectPtr())
            DestroyObjectFromScripting(gameObject->GetInstanceID(), 0.0f);
    }
    else
        LogError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                 viewID.ToString().c_str());
    if (m_PeerType == kNetworkPeerServer)
    {
        // A new stream, because reading the view ID has moved the first one on.
        const transport::BitStream forward = RPCParameterStream(parameters);
        SendToPlayers(kRPCNetworkDestroyName, forward, transport::HIGH_PRIORITY, parameters.sender, nullptr, group);
    }
}

void NetworkManager::RPCNetworkInstantiate(const transport::RPCParameters& parameters)
{
    transport::BitStream stream = RPCParameterStream(parameters);
    uint32_t group = 0;
    // A failed read leaves the group at 0; the reads of the GUID below then fail too and the call
    // is refused.
    stream.Read(group);
    const PlayerRecord* sender = FindPlayer(parameters.sender);
    if (sender == nullptr || group >= 32 || ((sender->receiveGroups >> group) & 1u) == 0)
    {
        LogInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }

    GUID guid;
    uint8_t componentIndex = 0;
    Vector3f position;
    Quaternionf rotation;
    int32_t count = 0;
    bool read = stream.Read(guid.data[0]) && stream.Read(guid.data[1]) && stream.Read(guid.data[2]) &&
                stream.Read(guid.data[3]) && stream.Read(componentIndex) && stream.Read(position.x) &&
                stream.Read(position.y) && stream.Read(position.z) && stream.Read(rotation.x) &&
                stream.Read(rotation.y) && stream.Read(rotation.z) && stream.Read(rotation.w) && stream.Read(count);
    // The count is checked against what the bits left can hold before
    // anything is allocated for it.
    if (!read || count < 0 || size_t(count) > stream.GetNumberOfUnreadBits() / kNetworkShortestViewIDBits)
    {
        LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");
        return;
    }
    dynamic_array<NetworkViewID> viewIDs;
    viewIDs.resize(size_t(count));
    for (NetworkViewID& viewID : viewIDs)
    {
        // The count was only measured against the shortest form of an ID. Longer ones can still
        // run out of bits, so each read is checked.
        if (!viewID.Read(stream))
        {
            LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");
            return;
        }
    }
    // The rotation is brought to length 1: (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1). A
    // zero length cannot be divided by, and a component that is NaN, infinite or too large to
    // square makes the length not finite; both are refused.
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                   rotation.w * rotation.w);
    if (!IsFiniteVector(position) || !std::isfinite(length) || length == 0.0f)
    {
        LogError("Network.Instantiate was refused because its position or rotation is not a finite number.");
        return;
    }
    rotation = Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);

    std::map<GUID, PPtr<GameObject>>::const_iterator found = m_AssetToPrefab.find(guid);
    if (found == m_AssetToPrefab.end())
    {
        LogError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                 "project");
        return;
    }
    GameObject* prefab = found->second.Resolve();
    if (prefab == nullptr)
    {
        LogError("Network.Instantiate sent component but found asset is not a prefab.");
        return;
    }
    Object* source = prefab;
    if (componentIndex != kInstantiateWholeGameObject)
    {
        if (componentIndex >= prefab->GetComponentCount())
        {
            LogError("Network.Instantiate component index is out of bounds.");
            return;
        }
        source = &prefab->GetComponentAtIndex(componentIndex);
    }

    Object* clone = InstantiateObject(*source, position, rotation);
    GameObject* root = nullptr;
    if (clone != nullptr && clone->Is<GameObject>())
        root = static_cast<GameObject*>(clone);
    else if (clone != nullptr && clone->Is<Corva::Component>())
        root = static_cast<Corva::Component*>(clone)->GetGameObjectPtr();
    if (root != nullptr && root->GetTransformPtr() != nullptr)
    {
        dynamic_array<NetworkView*> views;
        CollectNetworkComponents(*root->GetTransformPtr(), views);
        // With unequal counts the leading views still get their IDs, and the mismatch is logged.
        // Three views and two IDs leave the third view as it was cloned.
        const size_t assigned = views.size() < viewIDs.size() ? views.size() : viewIDs.size();
        for (size_t i = 0; i < assigned; ++i)
            SetViewID(*views[i], viewIDs[i]);
        if (views.size() != viewIDs.size())
            LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");

        // Gathered after the views have their IDs, so that the scripts told below can already use
        // their network views.
        dynamic_array<MonoBehaviour*> scripts;
        CollectNetworkComponents(*root->GetTransformPtr(), scripts);
        const int32_t senderIndex = sender->playerIndex;
        // The stamp is in milliseconds and scripts get seconds: 2,500 becomes 2.5.
        const double seconds = double(parameters.remoteTimestamp) / 1000.0;
        for (MonoBehaviour* script : scripts)
        {
            if (script->GetClass() == nullptr)
            {
                LogError("Network instantiated object, %s, has a missing script component attached",
                         script->GetGameObject().GetName());
                continue;
            }
            if (const Nakri::MethodInfo* method = script->GetMethod(kSlotNetworkInstantiate))
            {
                // The method is called without data. It may take the message info, which needs no
                // bits, or no parameter at all.
                transport::BitStream none;
                InvokeScriptMethod(*script, method, none, senderIndex, NetworkViewID(), seconds);
            }
        }
    }

    const transport::BitStream relay = RPCParameterStream(parameters);
    const transport::TransportTime timeStamp = parameters.remoteTimestamp;
    // Reached even when the clone could not be set up here, but not after one of the early
    // returns, so a refused call is neither passed on nor buffered. Mode 6 does both. The default
    // view ID means that RemoveRPCs finds this entry by player and group, not by view.
    RelayRPC(kRPCNetworkInstantiateName, 6, NetworkViewID(), group, timeStamp != 0 ? &timeStamp : nullptr,
             parameters.sender, relay);
}

bool NetworkManager::InvokeScriptMethod(MonoBehaviour& behaviour, const Nakri::MethodInfo* method,
                                        transport::BitStream& stream, int32_t sender, const NetworkViewID& viewID,
                                        double timeStamp)
{
    // A script without a managed instance cannot be called; this answers false without a log
    // entry.
    System::Object* instance = behaviour.GetInstance();
    if (method == nullptr || instance == nullptr)
        return false;
    CorvaEngine::NetworkMessageInfo info;
    info.m_TimeStamp = timeStamp;
    info.m_Sender.index = sender;
    info.m_ViewID.a = int32_t(viewID.levelPrefix);
    info.m_ViewID.b = int32_t(viewID.id);
    info.m_ViewID.c = int32_t(viewID.type);

    BitstreamPacker packer(stream, nullptr, 0, nullptr, true);
    NetworkArgumentBlocks blocks;
    ScriptingInvocation call(instance, method);
    call.SetLogContext(behaviour.GetInstanceID());
    const int32_t count = method->GetParameterCount();
    // A method with more parameters than the argument list holds is refused before a bit is read.
    // The loop stops at the first parameter that does not fit.
    bool matched = count <= ScriptingArguments::kMaxArgs;
    for (int32_t i = 0; matched && i < count; ++i)
    {
        const Nakri::ParameterType parameter = method->GetParameter(i);
        // A parameter passed by reference is refused: nothing could carry a changed value back to
        // the sender.
        matched = !parameter.byRef &&
                  ReadNetworkArgument(parameter.type, packer, stream, blocks, call.Arguments(), info);
    }
    if (!matched)
    {
        const Nakri::ClassInfo* klass = behaviour.GetClass();
        if (m_DebugLevel >= 0)
            LogReportFormat(kLogModeError, behaviour.GetInstanceID(),
                            "Failed to invoke arriving RPC method because the parameters didn't match the function "
                            "declaration. '%s' of '%s'.",
                            method->GetName(), klass != nullptr ? klass->GetName() : "");
        return false;
    }
    // Taken before the call, because afterwards the behaviour may no longer exist to be asked.
    const int32_t behaviourID = behaviour.GetInstanceID();
    System::Exception* raised = nullptr;
    // The value arguments live in blocks, so blocks must not go out of scope before this returns.
    System::Object* result = call.Invoke(&raised);
    if (raised != nullptr)
        return false;
    // The method may have destroyed its own behaviour.
    if (result != nullptr && method->GetReturnType() == System::Collections::IEnumerator::StaticClass() &&
        GetObjectTable()->Find(behaviourID) == &behaviour)
    {
        // A method that returns an enumerator is run as a coroutine of the behaviour. The table is
        // asked for the saved ID and must give the same object, so a destroyed behaviour gets
        // none; the call still counts as made.
        Coroutine* started = nullptr;
        behaviour.CreateCoroutine(result, method, &started);
    }
    return true;
}
