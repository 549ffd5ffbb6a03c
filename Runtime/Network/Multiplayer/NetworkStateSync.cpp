/*
 * Packs the state of the component a network view observes into messages, and applies such
 * messages on arrival. SendState sorts the in-scope players into those who already have an initial
 * state and those who don't, packs one message for each group and hands it to the transport or the
 * proxy. ReceiveState checks header, view, group and sender before it touches the observed object.
 * Both go through SerializeObserved, which runs the same calls for writing and reading, so the
 * order of those calls is the wire format. In delta mode the last sent and last received bytes
 * kept in the view are the base of the next update, so they must advance in step at both ends.
 */
#include "Runtime/Network/Multiplayer/NetworkStateSync.h"

#include "Managed/CorvaEngine/BitStream.h"
#include "Managed/CorvaEngine/NetworkMessageInfo.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportPeer.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
// These go to the packer with each value, when writing and when reading alike. Velocities and
// scale share the position delta.
constexpr float kStatePositionDelta = 0.00001f;
constexpr float kStateRotationDelta = 0.0001f;
constexpr float kStateAnimationDelta = 0.01f;
// The most animation states one message may carry: a count the sender
// cannot make the receiver allocate without bound.
constexpr int32_t kMostNetworkAnimationStates = 4096;

// Serves both directions: the packer either writes the four fields or fills them in. Their order
// is the layout of the body state, so a change here must reach sender and receiver together.
void SerializeBodyState(BitstreamPacker& packer, PhysicsBodyState& state)
{
    packer.Serialize(state.position, kStatePositionDelta);
    packer.Serialize(state.rotation, kStateRotationDelta);
    packer.Serialize(state.velocity, kStatePositionDelta);
    packer.Serialize(state.angularVelocity, kStatePositionDelta);
}

// The state message of a view: the proxy prefix for a client behind one,
// the time stamp, the identifier and the view ID.
void WriteStateHeader(NetworkManager& manager, NetworkView& view, uint8_t id, transport::BitStream& stream)
{
    // The prefix has to come first. ReceiveState expects a message to begin with the time stamp
    // marker or the state identifier and does not skip this byte.
    if (manager.m_UseProxy && manager.GetPeerType() == kNetworkPeerClient)
        stream.Write(uint8_t(kNetworkProxyStateHeader));
    stream.Write(uint8_t(transport::ID_TIMESTAMP));
    // Milliseconds on the wire; ReceiveState divides by 1000.
    stream.Write(uint64_t(transport::GetTransportTime()));
    stream.Write(id);
    view.m_ViewID.Write(stream);
}

// 134, the player's real address and the message, for the proxy.
transport::BitStream RelayedCopy(const transport::BitStream& message, const transport::SystemAddress& destination)
{
    transport::BitStream relayed;
    relayed.Write(uint8_t(kNetworkRelayHeader));
    // The relayed copy is sent to the proxy's own address, so the player it is meant for has to
    // travel inside the message.
    transport::WriteSystemAddress(relayed, destination);
    // Copied by bit count, not byte count, because packed values need not end on a byte boundary:
    // a message of 75 bits is appended as 75 bits, not 80.
    relayed.WriteBits(message.GetData(), uint32_t(message.GetNumberOfBitsUsed()));
    return relayed;
}

// Where a state goes: the player's address, and whether the proxy relays
// it.
struct NetworkStateTarget
{
    transport::SystemAddress address;
    bool relayed;
};

// The main thread's scratch for the passes, kept from view to view so that
// a warm pass allocates nothing.
struct NetworkStateScratch
{
    // Players already marked as having the initial state; the list below holds those who get it in
    // this pass.
    std::vector<NetworkStateTarget> updates;
    std::vector<NetworkStateTarget> initials;
    transport::BitStream message;
    // Collects the packed state in delta mode and is then copied into the view's m_LastSentState.
    dynamic_array<uint8_t> next;
};

// Never destroyed: the memory manager may be gone at exit.
NetworkStateScratch& GetNetworkStateScratch()
{
    static NetworkStateScratch* scratch = new NetworkStateScratch();
    return *scratch;
}

// Sends to each listed player; relayed ones through the proxy.
void SendStateToPlayers(NetworkManager& manager, const transport::BitStream& message,
                        const std::vector<NetworkStateTarget>& players, transport::PacketReliability reliability,
                        bool initial)
{
    transport::TransportPeer& peer = manager.GetPeer();
    for (const NetworkStateTarget& player : players)
    {
        if (player.relayed)
        {
            // Built anew for each relayed player since the address is part of it, while direct
            // players all share the one message.
            const transport::BitStream relayed = RelayedCopy(message, player.address);
            if (initial)
                manager.LogDetail("Sending initial state relay message through proxy, destination is %s",
                                  player.address.ToString().c_str());
            else
                manager.LogDetail("Sending state update relay message through proxy, destination is %s",
                                  player.address.ToString().c_str());
            // A failed send is logged and the loop goes on, so one player does not hold up the
            // rest.
            if (!peer.Send(relayed, transport::HIGH_PRIORITY, reliability, 0, manager.m_ProxyAddress, false))
                manager.LogError(initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
        }
        else if (!peer.Send(message, transport::HIGH_PRIORITY, reliability, 0, player.address, false))
            manager.LogError(initial ? "Failed to send initial update" : "Failed to send state update");
    }
}

void ReportUnsupportedObserved(NetworkManager& manager, NetworkView& view, Object& observed)
{
    // A negative debug level silences this report.
    if (manager.GetDebugLevel() < 0)
        return;
    LogReportFormat(kLogModeError, view.GetInstanceID(),
                    "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                    observed.GetType()->className);
}

// The script packs what it likes through a stream bound to the packer for
// this call only.
void SerializeScript(NetworkView& view, MonoBehaviour& behaviour, BitstreamPacker& packer, double timeStamp,
                     int32_t sender)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    System::Object* instance = behaviour.GetInstance();
    const Nakri::MethodInfo* method = behaviour.GetMethod(kSlotSerializeNetworkView);
    // Returning here packs nothing, yet SerializeObserved still answers true: the class is
    // supported even when this script has nothing to call.
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || method == nullptr)
        return;
    CorvaEngine::BitStream* stream = CorvaEngine::BitStream::New(&packer);
    // Lives on this stack frame and is passed by pointer, so it is valid only during the
    // invocation.
    CorvaEngine::NetworkMessageInfo info;
    info.m_TimeStamp = timeStamp;
    info.m_Sender.index = sender;
    info.m_ViewID.a = int32_t(view.m_ViewID.levelPrefix);
    info.m_ViewID.b = int32_t(view.m_ViewID.id);
    info.m_ViewID.c = int32_t(view.m_ViewID.type);
    ScriptingInvocation call(instance, method);
    call.SetLogContext(behaviour.GetInstanceID());
    call.Arguments().AddObject(stream);
    // The script's method may leave out the message info; the second argument is added only when
    // the method declares two parameters.
    if (method->GetParameterCount() == 2)
        call.Arguments().AddValuePointer(&info);
    System::Exception* raised = nullptr;
    call.Invoke(&raised);
    // The script can keep the managed stream after the call, but the packer is a local of
    // SendState or ReceiveState. Unbinding keeps the stream from reaching a packer that is gone.
    stream->Unbind();
}
} // namespace

// The packer decides the direction. True means the class is supported, not that the data was good,
// so a reader must also ask the packer for errors. False covers a missing observed object too,
// which is why SendState tests for null before it reports an unsupported class.
bool NetworkStateSync::SerializeObserved(NetworkView& view, BitstreamPacker& packer, double timeStamp,
                                         int32_t sender)
{
    Object* observed = view.GetObserved();
    if (observed == nullptr)
        return false;
    if (observed->IsDerivedFrom(&TypeRecords::Rigidbody))
    {
        IPhysics* physics = GetIPhysics();
        Corva::Component& body = static_cast<Corva::Component&>(*observed);
        // Zeroed so that without a physics module the writer still sends all four fields, as
        // zeros, and the layout stays the same.
        PhysicsBodyState state{};
        if (packer.IsWriting())
        {
            if (physics != nullptr)
                physics->GetBodyState(body, state);
            SerializeBodyState(packer, state);
        }
        else
        {
            // Read into the local first and applied only when all of it arrived, so a message that
            // ends early leaves the body as it was.
            SerializeBodyState(packer, state);
            if (physics != nullptr && !packer.HasReadOrWriteErrors())
                physics->SetBodyState(body, state);
        }
        return true;
    }
    if (observed->IsDerivedFrom(&TypeRecords::Transform))
    {
        Transform& transform = static_cast<Transform&>(*observed);
        // When reading, these are only placeholders for the packer to fill.
        Vector3f position = packer.IsWriting() ? transform.GetLocalPosition() : Vector3f();
        Quaternionf rotation = packer.IsWriting() ? transform.GetLocalRotation() : Quaternionf();
        Vector3f scale = packer.IsWriting() ? transform.GetLocalScale() : Vector3f();
        packer.Serialize(position, kStatePositionDelta);
        packer.Serialize(rotation, kStateRotationDelta);
        packer.Serialize(scale, kStatePositionDelta);
        if (packer.IsReading() && !packer.HasReadOrWriteErrors())
            transform.SetLocalTRS(position, rotation, scale);
        return true;
    }
    if (observed->IsDerivedFrom(&TypeRecords::Animation))
    {
        IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
        // Without a provider nothing is packed or read, but the class still counts as supported.
        if (provider == nullptr)
            return true;
        Animation& animation = reinterpret_cast<Animation&>(*observed);
        // The count is not part of the message; each end asks its own animation. Both must
        // therefore have the same states in the same order: a receiver with 2 states reads just 2
        // of the 3 records a sender wrote.
        int32_t count = provider->GetStateCount(animation);
        if (count < 0)
            count = 0;
        // With the check above this keeps the count between 0 and 4096: -1 becomes 0 and 5000
        // becomes 4096. The vector below is sized from it.
        if (count > kMostNetworkAnimationStates)
            count = kMostNetworkAnimationStates;
        std::vector<AnimationStateNetworkRecord> records(size_t(count), AnimationStateNetworkRecord{0, 0.0f, 0.0f});
        if (packer.IsWriting() && count > 0)
            provider->GetStates(animation, records.data(), count);
        for (AnimationStateNetworkRecord& record : records)
        {
            // The flag is packed as a bool, so any nonzero value arrives as 1.
            bool enabled = record.enabled != 0;
            packer.Serialize(enabled);
            record.enabled = enabled ? 1 : 0;
            packer.Serialize(record.weight, kStateAnimationDelta);
            packer.Serialize(record.time, kStateAnimationDelta);
        }
        if (packer.IsReading() && !packer.HasReadOrWriteErrors() && count > 0)
            provider->SetStates(animation, records.data(), count);
        return true;
    }
    if (observed->IsDerivedFrom(&TypeRecords::MonoBehaviour))
    {
        SerializeScript(view, static_cast<MonoBehaviour&>(*observed), packer, timeStamp, sender);
        return true;
    }
    return false;
}

// With broadcast on, target is the one player left out; with it off, target is the only one
// served. For players A, B and C and target A, that means B and C, or A alone. This holds for a
// peer that is not a client; a client skips both this test and the group test.
void NetworkStateSync::SendState(NetworkManager& manager, NetworkView& view, const transport::SystemAddress& target,
                                 bool broadcast)
{
    // The targets are copied out first: nothing that sends may see the
    // table change under it.
    NetworkStateScratch& scratch = GetNetworkStateScratch();
    std::vector<NetworkStateTarget>& updates = scratch.updates;
    std::vector<NetworkStateTarget>& initials = scratch.initials;
    updates.clear();
    initials.clear();
    const bool client = manager.GetPeerType() == kNetworkPeerClient;
    for (const PlayerRecord& player : manager.GetPlayers())
    {
        // Not a plain query: an index not seen before is added to the view's scope bits, as in
        // scope.
        if (!InScope(view, player.initIndex))
            continue;
        const bool targeted = broadcast ? !(player.address == target) : player.address == target;
        // The bound is tested first because it keeps the shift inside a 32-bit mask. Group 3 looks
        // at bit 3, so a mask of 8 lets it through; group 32 and above is closed.
        const bool groupOpen = view.GetGroup() < 32 && ((player.sendGroups >> view.GetGroup()) & 1u) != 0;
        if (!client && !(groupOpen && targeted))
            continue;
        // An index beyond the end of the bits counts as not sent, so a new player gets the full
        // state without any setup.
        const bool hasInitial = player.initIndex >= 0 &&
                                uint64_t(player.initIndex) < view.m_InitialStateSent.GetBitCount() &&
                                view.m_InitialStateSent.Test(uint64_t(player.initIndex));
        if (hasInitial)
            updates.push_back(NetworkStateTarget{player.address, player.relayed});
        else
        {
            initials.push_back(NetworkStateTarget{player.address, player.relayed});
            // Marked while sorting, so the next pass puts this player among the updates.
            SetInitialStateSent(manager, view, player.initIndex, true);
        }
    }
    Object* observed = view.GetObserved();
    // Only mode 1 keeps a base between messages; in other modes next is not collected and the
    // view's last state is not replaced.
    const bool delta = view.m_StateSynchronization == 1;
    const char* broadcastText = broadcast ? "on" : "off";
    transport::BitStream& message = scratch.message;
    dynamic_array<uint8_t>& next = scratch.next;

    if (!updates.empty())
    {
        message.Reset();
        WriteStateHeader(manager, view, kNetworkStateUpdate, message);
        next.clear();
        BitstreamPacker packer(message, view.m_LastSentState.data(), int32_t(view.m_LastSentState.size()),
                               delta ? &next : nullptr, false);
        // The time stamp and sender only mean something to a receiving script; a writing one sees
        // -1 for both.
        const bool supported = SerializeObserved(view, packer, -1.0, -1);
        if (!supported && observed != nullptr)
            ReportUnsupportedObserved(manager, view, *observed);
        // When the packer reports no change, the whole message is dropped, header included.
        if (supported && packer.HasChanged())
        {
            // A delta update can only be decoded on top of the one before it, so none may be lost
            // or overtaken. Otherwise a lost update is simply replaced by a later one.
            SendStateToPlayers(manager, message, updates,
                               delta ? transport::RELIABLE_ORDERED : transport::UNRELIABLE_SEQUENCED, false);
            if (manager.GetDebugLevel() >= 2)
                manager.LogDetail("Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText,
                                  view.m_ViewID.ToString().c_str());
            // The base moves only when an update went out. Receivers advance theirs per message,
            // so moving it for a dropped one would leave the two ends with different bases.
            if (delta)
                view.m_LastSentState.assign(next.begin(), next.end());
        }
    }

    if (!initials.empty())
    {
        message.Reset();
        WriteStateHeader(manager, view, kNetworkInitialState, message);
        next.clear();
        // No base, so the values are packed in full; in delta mode next is still collected for the
        // updates that follow.
        BitstreamPacker packer(message, nullptr, 0, delta ? &next : nullptr, false);
        if (!SerializeObserved(view, packer, -1.0, -1) && observed != nullptr)
            ReportUnsupportedObserved(manager, view, *observed);
        // Sent without asking HasChanged, because a delta receiver refuses updates until an
        // initial state has arrived. Reliable and ordered on channel 0, the same as delta updates,
        // so it arrives ahead of those sent after it.
        SendStateToPlayers(manager, message, initials, transport::RELIABLE_ORDERED, true);
        if (manager.GetDebugLevel() >= 2)
            manager.LogDetail("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText,
                              view.m_ViewID.ToString().c_str());
        if (delta)
            view.m_LastSentState.assign(next.begin(), next.end());
    }
}

// The checks run from cheap to specific, and each one that fails returns before the observed
// object is touched. The view's received state is changed only after the header, view, group and
// sender checks have passed.
void NetworkStateSync::ReceiveState(NetworkManager& manager, transport::BitStream& stream,
                                    const transport::SystemAddress& sender)
{
    uint8_t id = 0;
    double timeStamp = -1.0;
    NetworkViewID viewID;
    bool read = stream.Read(id);
    // With a time stamp the first byte is only its marker, and the real identifier follows the
    // eight bytes of time.
    if (read && id == transport::ID_TIMESTAMP)
    {
        uint64_t milliseconds = 0;
        read = stream.Read(milliseconds) && stream.Read(id);
        // 2500 milliseconds become 2.5 seconds. A message without a stamp keeps -1.0.
        timeStamp = double(milliseconds) / 1000.0;
    }
    // The order matters: the view ID is read only once the identifier is known to be a state
    // message.
    if (!read || (id != kNetworkStateUpdate && id != kNetworkInitialState) || !viewID.Read(stream))
    {
        manager.LogError("Received a state update from %s that is too short or not a state update.",
                         sender.ToString().c_str());
        return;
    }
    const int32_t senderIndex = manager.GetPlayerIndex(sender);

    NetworkView* view = manager.ViewIDToView(viewID);
    if (view == nullptr)
    {
        manager.LogError("Received state update for view id' %s' but the NetworkView doesn't exist",
                         viewID.ToString().c_str());
        return;
    }
    const PlayerRecord* player = manager.FindPlayer(sender);
    const uint32_t group = view->GetGroup();
    // An unknown sender is treated like a closed group. The bound again comes before the shift.
    if (player == nullptr || group >= 32 || ((player->receiveGroups >> group) & 1u) == 0)
    {
        manager.LogInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                        viewID.ToString().c_str(), int(group));
        return;
    }
    if (manager.GetPeerType() == kNetworkPeerClient)
    {
        // The owner holds the authoritative state, so a client must not let a message overwrite
        // its own object.
        if (view->GetOwnerAddress() == manager.GetPeer().GetInternalID())
        {
            manager.LogError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // Behind a proxy the server's messages arrive from the proxy's address, so that is the one
        // to compare with.
        const transport::SystemAddress& server = manager.m_UseProxy ? manager.m_ProxyAddress : manager.m_ServerAddress;
        if (!(sender == server))
        {
            manager.LogError("State update was received from someone else than the server. Packet was ignored. "
                             "Sender was %s",
                             sender.ToString().c_str());
            return;
        }
    }
    const bool delta = view->m_StateSynchronization == 1;
    if (id == kNetworkInitialState)
    {
        view->m_HasReceivedInitialState = true;
        // The sender packed this message without a base, so the old one must be emptied before the
        // packer below is built from it.
        view->m_LastReceivedState.clear();
    }
    else if (delta && !view->m_HasReceivedInitialState)
    {
        manager.LogError("Received state update for view ID %s but no initial state has ever been sent. Ignoring "
                         "message.\n",
                         viewID.ToString().c_str());
        return;
    }

    Object* observed = view->GetObserved();
    // Handled here so that a false from SerializeObserved below can only mean an unsupported
    // class.
    if (observed == nullptr)
    {
        LogReport(kLogModeLog,
                  "Receiving state for an object whose network view exists but the observed object no longer exists",
                  view->GetInstanceID());
        return;
    }
    // A separate buffer, because the packer reads the old base from the view while it collects the
    // new one.
    dynamic_array<uint8_t> next;
    BitstreamPacker packer(stream, delta ? view->m_LastReceivedState.data() : nullptr,
                           delta ? int32_t(view->m_LastReceivedState.size()) : 0, delta ? &next : nullptr, true);
    if (!SerializeObserved(*view, packer, timeStamp, senderIndex))
    {
        manager.LogError("Network View synchronization error. Received packet but the observed class is not "
                         "supported as a synchronization type");
        return;
    }
    // A state whose reads failed was not applied and is not the base of the
    // next update either.
    if (packer.HasReadOrWriteErrors())
    {
        manager.LogError("Received state update for view ID %s that ends before its values; it was not applied.",
                         viewID.ToString().c_str());
        return;
    }
    if (manager.GetDebugLevel() >= 2)
        manager.LogDetail("Received state update for view ID %s\n", viewID.ToString().c_str());
    // Comes last: the packer was given a pointer into the old buffer, which the move replaces.
    if (delta)
        view->m_LastReceivedState = std::move(next);
}

// Sets one player's scope bit, growing the bits when the index is new. Negative indexes are
// ignored.
void NetworkStateSync::SetScope(NetworkManager& manager, NetworkView& view, int32_t initIndex, bool inScope)
{
    if (initIndex < 0)
        return;
    const char* scopeText = inScope ? "in" : "out of";
    if (uint64_t(initIndex) < view.m_Scope.GetBitCount())
    {
        view.m_Scope.Set(uint64_t(initIndex), inScope);
        manager.LogInfo("Scope index %d is now %s scope for %s", initIndex, scopeText,
                        view.m_ViewID.ToString().c_str());
        return;
    }
    // Grown with true, so indexes skipped over start in scope. With 2 bits held, taking index 5
    // out of scope leaves 6 bits: 2 to 4 are in scope and 5 is out.
    view.m_Scope.Resize(uint64_t(initIndex) + 1, true);
    view.m_Scope.Set(uint64_t(initIndex), inScope);
    manager.LogInfo("New scope index %d is now %s scope for %s", initIndex, scopeText,
                    view.m_ViewID.ToString().c_str());
}

// Players are in scope until SetScope says otherwise; only a negative index is out from the start.
// Since the call may grow the bits, it needs a view it can modify.
bool NetworkStateSync::InScope(NetworkView& view, int32_t initIndex)
{
    if (initIndex < 0)
        return false;
    if (uint64_t(initIndex) >= view.m_Scope.GetBitCount())
    {
        view.m_Scope.Resize(uint64_t(initIndex) + 1, true);
        view.m_Scope.Set(uint64_t(initIndex), true);
        return true;
    }
    return view.m_Scope.Test(uint64_t(initIndex));
}

void NetworkStateSync::SetInitialStateSent(NetworkManager& manager, NetworkView& view, int32_t initIndex, bool sent)
{
    if (initIndex < 0)
        return;
    if (uint64_t(initIndex) < view.m_InitialStateSent.GetBitCount())
    {
        view.m_InitialStateSent.Set(uint64_t(initIndex), sent);
        manager.LogInfo("Initial state being sent to index %d", initIndex);
        return;
    }
    // Nothing to clear: SendState already reads an index beyond the end as not sent.
    if (!sent)
        return;
    // Grown with false, the opposite of scope: marking index 5 must not claim that the players
    // before it have their initial state, or they would get updates without a base.
    view.m_InitialStateSent.Resize(uint64_t(initIndex) + 1, false);
    view.m_InitialStateSent.Set(uint64_t(initIndex), true);
}
