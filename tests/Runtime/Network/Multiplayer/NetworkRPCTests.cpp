/*
 * Tests remote calls from the ground up: who owns a view ID, how batches of IDs are asked for and
 * handed out, how calls are relayed, buffered and removed, and how objects are instantiated and
 * destroyed over the network. Many tests call a handler directly with hand-made parameters and
 * player records; others admit raw transport peers or a real client and pump until the calls
 * arrive. Buffered calls and view ID batches are state of the server, so later checks in a test
 * often build on what earlier steps left there.
 */
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace MultiplayerTests
{
namespace
{
using transport::BitStream;
using transport::SystemAddress;

TEST(NetworkViewIDAllocatorTest, FindOwnerBySceneIDBatchAndRole)
{
    NetworkViewIDAllocator server;
    // The first argument is the batch size, so with 50 the batch of an ID is ID / 50. The last is
    // the allocator's own player, -1 here on the server and 4 on the client below.
    server.Clear(50, 100, 0, -1);
    // Batches are numbered in the order they are allocated: 0 and 1 go to player 1, and 2 to
    // player 2. ID 149 gives 149 / 50 = 2 and so player 2, while 150 would be batch 3, which
    // nobody has.
    for (int32_t player : {1, 1, 2})
        server.AllocateBatch(player);
    NetworkViewIDAllocator client;
    client.Clear(50, 100, 0, 4);
    // Batch 3 covers the IDs 150 to 199. A client knows only its own batches, so for another
    // allocated ID such as 200 it answers 0, the server.
    client.AddBatch(3);
    NetworkViewIDAllocator empty;
    // A batch size of 0 cannot be divided by; the lookup must still answer, here with the owner of
    // the one batch there is.
    empty.Clear(0, 100, 0, -1);
    empty.AllocateBatch(6);
    struct Case
    {
        const char* name;
        const NetworkViewIDAllocator& allocator;
        NetworkViewID viewID;
        int32_t owner;
    } cases[] = {
        {"scene ID on the server", server, NetworkViewID::Scene(3, 120), 0},
        {"scene ID on a client", client, NetworkViewID::Scene(0, 160), 0},
        {"first batch", server, NetworkViewID::Allocated(0), 1},
        {"149 is in batch 2", server, NetworkViewID::Allocated(149), 2},
        {"100 is in batch 2", server, NetworkViewID::Allocated(100), 2},
        {"past the end", server, NetworkViewID::Allocated(150), -1},
        {"a client's own batch", client, NetworkViewID::Allocated(150), 4},
        {"a client's own batch, last", client, NetworkViewID::Allocated(199), 4},
        {"another batch on a client", client, NetworkViewID::Allocated(200), 0},
        {"batch size 0", empty, NetworkViewID::Allocated(12345), 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.owner, c.allocator.FindOwner(c.viewID)) << c.name;
    ASSERT_EQ(1u, client.GetFreeRanges().size());
    // Batch 3 starts at 3 * 50 = 150, and the range is still whole because looking up owners uses
    // up no IDs.
    EXPECT_EQ(150u, client.GetFreeRanges()[0].first);
    EXPECT_EQ(50u, client.GetFreeRanges()[0].count);
}

class NetworkRPC : public NetworkManagerTest
{
protected:
    // Parameters of a call as the kit hands them to a handler.
    static transport::RPCParameters Parameters(const BitStream& stream, const SystemAddress& sender,
                                               transport::TransportTime stamp = 0)
    {
        transport::RPCParameters parameters;
        // Points into the stream without copying, so the stream has to outlive the handler's call.
        parameters.input = stream.GetData();
        parameters.numberOfBitsOfData = uint32_t(stream.GetNumberOfBitsUsed());
        parameters.sender = sender;
        parameters.remoteTimestamp = stamp;
        // Left empty because the handlers are called directly. A handler that relays the call
        // supplies the name itself, as the instantiation tests see in the buffer.
        parameters.functionName = "";
        return parameters;
    }

    static void AddPlayer(NetworkManager& manager, int32_t index, const SystemAddress& address,
                          uint32_t groups = 0xFFFFFFFFu)
    {
        // Makes a player out of a record alone, with no connection behind it. That is enough for a
        // handler to recognise the sender by address, but not to see what the player would be
        // sent.
        PlayerRecord record;
        record.playerIndex = index;
        // Reserves an index in the manager just as for a real player; the number in use is later
        // compared with the size of a view's scope.
        record.initIndex = manager.AllocateInitIndex();
        record.address = address;
        record.receiveGroups = groups;
        record.sendGroups = groups;
        manager.m_Players.push_back(record);
    }
};

// A raw kit peer admitted as a player, recording the calls it gets.
struct RecordingPlayer
{
    // Not driven by any NetworkManager, so PumpUntil does not receive for it: a test must call
    // Drain inside its condition.
    std::unique_ptr<transport::TransportPeer> peer = TransportTests::StartLoopbackPeer(1);
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> arguments;

    void Listen(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            peer->RegisterAsRemoteProcedureCall(name,
                                                [this](const transport::RPCParameters& parameters)
                                                {
                                                    calls.push_back(parameters.functionName);
                                                    // Rounds the bits up to whole bytes: 32 bits give 39
                                                    // / 8 = 4 bytes, and 33 bits give 40 / 8 = 5.
                                                    arguments.emplace_back(
                                                        parameters.input,
                                                        parameters.input + (parameters.numberOfBitsOfData + 7) / 8);
                                                });
    }
    void Drain()
    {
        // The registered handlers run inside Receive, so this loop is what fills calls and
        // arguments. Packets that come out of it are not looked at, but must be given back to the
        // peer.
        while (transport::Packet* packet = peer->Receive())
            peer->DeallocatePacket(packet);
    }
};

TEST_F(NetworkRPC, ABatchRequestIsAnsweredOnlyForAPlayer)
{
    NetworkManager& server = StartServer();
    RecordingPlayer player;
    player.Listen({"__RPCReceiveViewIDBatch"});
    AdmitRawPeer(server, *player.peer);
    LogCapture log;
    {
        // A stranger's request.
        BitStream none;
        // Called directly, since a stranger has no connection to send through. Had it been given a
        // batch, the owner list at the end would be longer than three.
        server.RPCRequestViewIDBatch(Parameters(none, Address("10.0.0.9:9")));
        EXPECT_EQ(1u, log.Count("Failed to send RPC batch to because he is not in the player list!"));
    }
    BitStream none;
    // The admitted peer asks over the wire, so the server finds the sender in its player list by
    // the real address.
    ASSERT_TRUE(player.peer->RPC("__RPCRequestViewIDBatch", &none, transport::HIGH_PRIORITY,
                                 transport::RELIABLE_ORDERED, 0, TransportTests::LoopbackAddress(PortOf(server)), false,
                                 nullptr));
    ASSERT_TRUE(PumpUntil({&server},
                          [&]
                          {
                              player.Drain();
                              return !player.calls.empty();
                          }));
    ASSERT_EQ(1u, player.arguments.size());
    // The batch index travels as a 32-bit value with the high byte first, so 2 arrives as 0, 0, 0,
    // 2.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 2}), player.arguments[0]) << "batches 0 and 1 came with the reply";
    EXPECT_EQ(1u, log.Count("Sent batch 2 of size 50 to 1\n"));
    const dynamic_array<int32_t>& owners = server.GetViewIDAllocator().GetBatchOwners();
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), std::vector<int32_t>(owners.begin(), owners.end()));
}

TEST_F(NetworkRPC, ABatchIsTakenOnlyFromTheServer)
{
    NetworkManager& client = NewManager();
    client.m_ServerAddress = Address("10.0.0.1:80");
    // Starts at 2 so that both errors would show: the one accepted batch must lower it to 1, and
    // the two refused messages must leave it alone.
    client.GetViewIDAllocator().m_PendingBatchRequests = 2;
    struct Case
    {
        const char* name;
        SystemAddress from;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"from the server", Address("10.0.0.1:80"), {0, 0, 0, 7}, true},
        {"from someone else", Address("10.0.0.2:80"), {0, 0, 0, 8}, false},
        {"short", Address("10.0.0.1:80"), {0, 0, 9}, false},
    };
    // Grows only with an accepted batch, so after a refusal the list must still be the one from
    // before, with neither 8 nor a part of the short message in it.
    std::vector<int32_t> expected;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BitStream stream(c.bytes.data(), c.bytes.size());
        LogCapture log;
        client.RPCReceiveViewIDBatch(Parameters(stream, c.from));
        EXPECT_EQ(c.accepted ? 0u : 1u, log.Count("Failed receiving RPC batch index"));
        if (c.accepted)
            expected.push_back(7);
        const dynamic_array<int32_t>& batches = client.GetViewIDAllocator().GetReceivedBatches();
        EXPECT_EQ(expected, std::vector<int32_t>(batches.begin(), batches.end()));
    }
    EXPECT_EQ(1, client.GetViewIDAllocator().m_PendingBatchRequests);
    // Batch 7 at 50 IDs each begins at 7 * 50 = 350.
    EXPECT_EQ(350u, client.GetViewIDAllocator().GetFreeRanges()[0].first);
}

TEST_F(NetworkRPC, RelayedCallsGoToTheirTargetsAndTheBufferByMode)
{
    NetworkManager& server = StartServer();
    RecordingPlayer first, second, third;
    for (RecordingPlayer* player : {&first, &second, &third})
    {
        player->Listen({"Call", "Marker"});
        AdmitRawPeer(server, *player->peer);
    }
    // The third player does not take group 3.
    PlayerRecord& thirdRecord = const_cast<PlayerRecord&>(server.GetPlayers()[2]);
    // Clears bit 3 of the groups sent to this player. The list is handed out as const, hence the
    // cast that lets the test change a record in place.
    thirdRecord.sendGroups = ~(1u << 3);
    const SystemAddress firstAddress = server.GetPlayers()[0].address;
    // The low two bits of the mode choose the targets and the bit of value 4 adds the call to the
    // buffer, so 6 is 2 plus buffering. The first player is the sender and gets nothing back. In
    // the row with group 3 the third player is passed over, yet the call is still buffered.
    struct Case
    {
        int32_t mode;
        uint32_t group;
        std::vector<size_t> reached; // counts of "Call" at first, second, third
        size_t buffered;
    } cases[] = {
        {0, 0, {0, 0, 0}, 0}, {1, 0, {0, 1, 1}, 0}, {2, 0, {0, 1, 1}, 0}, {4, 0, {0, 0, 0}, 1},
        {5, 0, {0, 1, 1}, 1}, {6, 3, {0, 1, 0}, 1}, {3, 0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The buffer is not emptied between rows, so the growth is compared and not the size.
        const size_t bufferedBefore = server.GetRPCBuffer().size();
        for (RecordingPlayer* player : {&first, &second, &third})
            player->calls.clear();
        BitStream arguments;
        arguments.Write(int32_t(c.mode));
        const transport::TransportTime stamp = 1234;
        LogCapture log;
        server.RelayRPC("Call", c.mode, NetworkViewID::Allocated(60), c.group, &stamp, firstAddress, arguments);
        // The log shows the mode without the buffering bit: 6 & 3 = 2.
        EXPECT_EQ(1u, log.Count("Relay RPC - name: Call - mode " + std::to_string(c.mode & 3) + " - sender " +
                                firstAddress.ToString()));
        // Calls are ordered: once the marker is in, so is the call.
        BitStream none;
        // That a call did not arrive can be stated only once something sent after it has. The
        // marker gives that point for each player, including those the call must not reach.
        server.SendToPlayers("Marker", none, transport::HIGH_PRIORITY, transport::UNASSIGNED_SYSTEM_ADDRESS,
                             nullptr, 0);
        ASSERT_TRUE(PumpUntil({&server},
                              [&]
                              {
                                  bool all = true;
                                  for (RecordingPlayer* player : {&first, &second, &third})
                                  {
                                      player->Drain();
                                      // Looking at the last entry is enough, because the marker is
                                      // the last thing sent in the round.
                                      all = all && !player->calls.empty() && player->calls.back() == "Marker";
                                  }
                                  return all;
                              }));
        const RecordingPlayer* players[] = {&first, &second, &third};
        // One is taken off for the marker, which leaves the number of "Call" entries.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(c.reached[i], players[i]->calls.size() - 1) << i;
        ASSERT_EQ(bufferedBefore + c.buffered, server.GetRPCBuffer().size());
        if (c.buffered != 0)
        {
            const BufferedRPC& entry = *server.GetRPCBuffer().back();
            EXPECT_EQ("Call", std::string(entry.name.c_str()));
            // The sender is stored as the player index, 1 for the first player admitted, and not
            // as an address.
            EXPECT_EQ(1, entry.sender);
            EXPECT_EQ(c.group, entry.group);
            EXPECT_TRUE(entry.viewID == NetworkViewID::Allocated(60));
            // The arguments are a single int32, and the buffer counts them in bits.
            EXPECT_EQ(32u, entry.bitCount);
            EXPECT_EQ(1u, log.Count("Added RPC 'Call' to buffer."));
        }
    }
}

TEST_F(NetworkRPC, TheBufferIsBoundedInEntriesAndBytes)
{
    NetworkManager& server = StartServer();
    BitStream small;
    small.Write(int32_t(1));
    LogCapture log;
    // The calls are tiny, so it is the limit on entries that is reached here. The call after the
    // last one that fits must be refused and leave the size unchanged.
    for (size_t i = 0; i < NetworkManager::kMaximumBufferedRPCs; ++i)
        ASSERT_TRUE(server.AddToBuffer("Call", 1, NetworkViewID(), 0, small));
    EXPECT_FALSE(server.AddToBuffer("Call", 1, NetworkViewID(), 0, small));
    EXPECT_EQ(1u, log.Count("RPC 'Call' was not added to the buffer"));
    EXPECT_EQ(NetworkManager::kMaximumBufferedRPCs, server.GetRPCBuffer().size());

    // Bytes: a few large calls fill it first.
    server.RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    ASSERT_TRUE(server.GetRPCBuffer().empty());
    // Four blocks of 4 MiB make 16 MiB in just four entries, far from the entry limit. The small
    // call is then refused for the bytes alone.
    std::vector<uint8_t> block(4u * 1024u * 1024u, 0xAB);
    BitStream large;
    large.WriteBytes(block.data(), block.size());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(server.AddToBuffer("Big", 1, NetworkViewID(), 0, large)) << i;
    EXPECT_FALSE(server.AddToBuffer("Big", 1, NetworkViewID(), 0, small));
    // Removing frees room again.
    server.RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    // A large call fits only if the removal also took the bytes off the running total, and not
    // just the entries out of the list.
    EXPECT_TRUE(server.AddToBuffer("Big", 1, NetworkViewID(), 0, large));
}

TEST_F(NetworkRPC, TheServerRemovesBufferedCallsByPlayerViewAndGroup)
{
    struct Entry
    {
        const char* name;
        int32_t sender;
        NetworkViewID viewID;
        uint32_t group;
    };
    // The four differ so that each filter splits them differently: "a" and "b" share a view, "b"
    // and "c" a group, and "d" has the same number as view 10 but as a scene ID. Group 31 tests
    // the top bit of the mask.
    const Entry entries[] = {
        {"a", 1, NetworkViewID::Allocated(10), 0},
        {"b", 2, NetworkViewID::Allocated(10), 1},
        {"c", 1, NetworkViewID::Allocated(11), 1},
        {"d", 2, NetworkViewID::Scene(1, 10), 31},
    };
    // -1 stands for any player and an unset view ID for any view, while an empty mask matches no
    // group. The conditions are joined: player 2, view 10 and group 1 together fit just "b", which
    // leaves "acd".
    struct Case
    {
        const char* name;
        int32_t player;
        NetworkViewID viewID;
        uint32_t mask;
        std::string left;
    } cases[] = {
        {"everything", -1, NetworkViewID(), 0xFFFFFFFFu, ""},
        {"no group", -1, NetworkViewID(), 0, "abcd"},
        {"group 1", -1, NetworkViewID(), 1u << 1, "ad"},
        {"group 31", -1, NetworkViewID(), 1u << 31, "abc"},
        {"player 1", 1, NetworkViewID(), 0xFFFFFFFFu, "bd"},
        {"view 10", -1, NetworkViewID::Allocated(10), 0xFFFFFFFFu, "cd"},
        {"scene view 10", -1, NetworkViewID::Scene(1, 10), 0xFFFFFFFFu, "abc"},
        {"player 2, view 10, group 1", 2, NetworkViewID::Allocated(10), 1u << 1, "acd"},
        {"player 3", 3, NetworkViewID(), 0xFFFFFFFFu, "abcd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that each starts from an empty buffer with the same four
        // calls.
        NetworkManager& server = StartServer();
        BitStream arguments;
        arguments.Write(int32_t(0));
        for (const Entry& e : entries)
            server.AddToBuffer(e.name, e.sender, e.viewID, e.group, arguments);
        LogCapture log;
        server.RemoveRPCs(c.player, c.viewID, c.mask);
        // The one-letter names are strung together, so a single comparison checks both which calls
        // remain and their order.
        std::string left;
        for (const BufferedRPC* entry : server.GetRPCBuffer())
            left += entry->name.c_str();
        EXPECT_EQ(c.left, left);
        // From four calls, "ad" left over means that 4 - 2 = 2 were removed, and a case that
        // removes nothing must still log a 0.
        const size_t removed = 4 - c.left.size();
        EXPECT_EQ(1u, log.Count(std::to_string(removed) + " RPC function were removed with RemoveRPC"));
        if (c.left.find('b') == std::string::npos)
            EXPECT_EQ(1u, log.Count("RPC b with AllocatedID: 10, player ID 2 and group 1, removed from RPC buffer."));
    }
}

TEST_F(NetworkRPC, AClientAsksItsServerToRemoveCalls)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = ConnectClient(server);
    BitStream arguments;
    arguments.Write(int32_t(0));
    server.AddToBuffer("Keep", 1, NetworkViewID::Allocated(5), 2, arguments);
    server.AddToBuffer("Drop", 1, NetworkViewID::Allocated(6), 2, arguments);
    LogCapture log;
    // Both calls share the player and the group, so it is the view ID that must spare "Keep". The
    // client holds no such calls itself: its request travels to the server, and the pump waits for
    // the effect there.
    client.RemoveRPCs(1, NetworkViewID::Allocated(6), 1u << 2);
    EXPECT_EQ(1u, log.Count("Sent remove RPCs player command to server"));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.GetRPCBuffer().size() == 1; }));
    EXPECT_EQ("Keep", std::string(server.GetRPCBuffer()[0]->name.c_str()));

    // Only a player may ask, and only a server answers.
    struct Case
    {
        const char* name;
        int32_t role;
        bool player;
        // The identifier 130, then player -1 in four bytes, an unset view ID in two and a full
        // group mask in four. If it were accepted it would empty the buffer, so one call left in
        // place proves the refusal. The truncated row ends after the first byte of the mask.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"stranger", kNetworkPeerServer, false, {130, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"to a client", kNetworkPeerClient, true, {130, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"truncated", kNetworkPeerServer, true, {130, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkManager& manager = NewManager();
        manager.m_PeerType = c.role;
        if (c.player)
            AddPlayer(manager, 1, Address("10.0.0.3:3"));
        manager.m_PeerType = c.role;
        manager.AddToBuffer("Stay", 1, NetworkViewID(), 0, arguments);
        // The same address sends in each row; whether it belongs to a player depends on the record
        // added above, not on the packet.
        const size_t before = manager.GetRPCBuffer().size();
        LogCapture odd;
        CraftedPacket packet(c.bytes, Address("10.0.0.3:3"));
        manager.DispatchPacket(packet.packet);
        EXPECT_EQ(1u, odd.Count("Unhandled message 130 from 10.0.0.3:3")) << odd.Text();
        EXPECT_EQ(before, manager.GetRPCBuffer().size());
    }
}

// ---------------------------------------------------------------------------
// Network instantiation and destruction

class NetworkInstantiate : public NetworkRPC
{
protected:
    void SetUp() override
    {
        NetworkRPC::SetUp();
        server = &StartServer();
        // Must come before the objects are made, so that their views register with this server;
        // Clones later walks this server's list to find the copies.
        SetGameManager(kManagerNetworkManager, server);
        // A prefab: views on the root, its first child and that child's
        // child, and on the root's second child.
        prefab = &Make("Prefab", {&TypeRecords::NetworkView});
        GameObject& child = Make("Child", {&TypeRecords::NetworkView});
        GameObject& grandchild = Make("Grandchild", {&TypeRecords::NetworkView});
        GameObject& sibling = Make("Sibling", {&TypeRecords::NetworkView});
        // The order of the SetParent calls sets the order of the children, Child first and Sibling
        // second, and the view IDs are handed out in that order.
        child.GetTransformPtr()->SetParent(prefab->GetTransformPtr());
        grandchild.GetTransformPtr()->SetParent(child.GetTransformPtr());
        sibling.GetTransformPtr()->SetParent(prefab->GetTransformPtr());
        server->GetAssetToPrefab()[kPrefabGUID] = PPtr<GameObject>(prefab);
        // An instance ID with no object behind it: the asset is known, but its reference leads
        // nowhere.
        server->GetAssetToPrefab()[kGoneGUID] = PPtr<GameObject>(987654321);
        AddPlayer(*server, 1, kSender);
    }

    void TearDown() override
    {
        // The table must let go of the server before the base class tears down the managers, or it
        // would point at a destroyed one.
        SetGameManager(kManagerNetworkManager, nullptr);
        NetworkRPC::TearDown();
    }

    // The defaults describe a call that succeeds for the prefab, so a test needs to change only
    // what it is about.
    struct Call
    {
        uint32_t group = 0;
        GUID guid = kPrefabGUID;
        // The prefab's components are 0 and 1, yet 255 is accepted where 2 is out of bounds: it
        // means that no component is named.
        uint8_t component = 255;
        Vector3f position = Vector3f(1.0f, 2.0f, 3.0f);
        // Of length 2 on purpose, so that the copy shows whether the rotation was normalised: 2 /
        // 2 = 1.
        Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 2.0f);
        int32_t count = 4;
        std::vector<NetworkViewID> viewIDs = {NetworkViewID::Allocated(50), NetworkViewID::Allocated(51),
                                              NetworkViewID::Allocated(52), NetworkViewID::Allocated(53)};
    };

    // Writes the fields in the order RPCNetworkInstantiate reads them, so a change to either side
    // has to be made in both. The count is written apart from the list, which lets a test claim
    // more IDs than it sends.
    static BitStream Encode(const Call& call)
    {
        BitStream stream;
        stream.Write(call.group);
        for (uint32_t word : call.guid.data)
            stream.Write(word);
        stream.Write(call.component);
        for (float f : {call.position.x, call.position.y, call.position.z})
            stream.Write(f);
        for (float f : {call.rotation.x, call.rotation.y, call.rotation.z, call.rotation.w})
            stream.Write(f);
        stream.Write(call.count);
        for (const NetworkViewID& viewID : call.viewIDs)
            viewID.Write(stream);
        return stream;
    }

    // The copies made so far (tracked for destruction), by name.
    std::vector<GameObject*> Clones()
    {
        std::vector<GameObject*> clones;
        // There is no list of copies, so they are found through their views: each view leads up to
        // its topmost object, and the four views of one copy lead to the same one. A root other
        // than the prefab counts as a copy, so a test that makes further objects with views must
        // allow for them.
        for (ListNode<NetworkView>* node = server->m_AllViews.begin(); node != server->m_AllViews.end();
             node = node->GetNext())
        {
            GameObject& gameObject = node->GetOwner()->GetGameObject();
            Transform* root = gameObject.GetTransformPtr();
            while (root->GetParent() != nullptr)
                root = root->GetParent();
            GameObject& top = root->GetGameObject();
            if (&top != prefab && std::find(clones.begin(), clones.end(), &top) == clones.end())
            {
                clones.push_back(&top);
                // Clones is called several times in a test, and an object must be handed over for
                // destruction just once.
                if (std::find(m_Created.begin(), m_Created.end(), top.GetInstanceID()) == m_Created.end())
                    Track(top);
            }
        }
        return clones;
    }

    static constexpr GUID kPrefabGUID{1, 2, 3, 4};
    static constexpr GUID kGoneGUID{5, 6, 7, 8};
    const SystemAddress kSender = Address("10.0.0.33:33");
    ManagerTableScope m_Table;
    NetworkManager* server = nullptr;
    GameObject* prefab = nullptr;
};

TEST_F(NetworkInstantiate, TheCopyTakesTheViewIDsDepthFirstAndIsPlaced)
{
    Call call;
    const BitStream stream = Encode(call);
    LogCapture log;
    server->RPCNetworkInstantiate(Parameters(stream, kSender, 777));
    const std::vector<GameObject*> clones = Clones();
    ASSERT_EQ(1u, clones.size()) << log.Text();
    GameObject& clone = *clones[0];
    EXPECT_EQ("Prefab(Clone)", std::string(clone.GetName()));
    Transform& root = *clone.GetTransformPtr();
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), root.GetPosition());
    const Quaternionf rotation = root.GetRotation();
    EXPECT_FLOAT_EQ(1.0f, rotation.w) << "the rotation is normalised";
    // Root, then the first child's subtree, then the second child.
    auto viewID = [](GameObject& gameObject, int index)
    {
        int seen = 0;
        // The counter moves only on a NetworkView, since the type is tested first, so index 0 is
        // the first view and not the transform in front of it.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentAtIndex(i).Is<NetworkView>() && seen++ == index)
                return static_cast<NetworkView&>(gameObject.GetComponentAtIndex(i)).GetViewID().ToString();
        return core::string("no view");
    };
    ASSERT_EQ(2u, root.GetChildrenCount());
    ASSERT_EQ(1u, root.GetChild(0).GetChildrenCount());
    GameObject& child = root.GetChild(0).GetGameObject();
    GameObject& grandchild = root.GetChild(0).GetChild(0).GetGameObject();
    GameObject& sibling = root.GetChild(1).GetGameObject();
    EXPECT_EQ("Grandchild", std::string(grandchild.GetName()));
    EXPECT_EQ("AllocatedID: 50", std::string(viewID(clone, 0).c_str()));
    EXPECT_EQ("AllocatedID: 51", std::string(viewID(child, 0).c_str()));
    EXPECT_EQ("AllocatedID: 52", std::string(viewID(grandchild, 0).c_str()));
    EXPECT_EQ("AllocatedID: 53", std::string(viewID(sibling, 0).c_str()));
    // No batch has been allocated in this test, so ID 50 belongs to nobody and the view is left
    // without an owner address.
    EXPECT_TRUE(clone.QueryComponent<NetworkView>()->GetOwnerAddress() == transport::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(0u, log.Count("non-matching")) << log.Text();
    // Relayed with mode 6: buffered for later players.
    ASSERT_EQ(1u, server->GetRPCBuffer().size());
    const BufferedRPC& entry = *server->GetRPCBuffer()[0];
    EXPECT_EQ("__RPCNetworkInstantiate", std::string(entry.name.c_str()));
    EXPECT_EQ(1, entry.sender);
    // The buffered call holds the parameters in full, so a player who joins later can make the
    // same copy with the same IDs.
    EXPECT_EQ(uint32_t(stream.GetNumberOfBitsUsed()), entry.bitCount);
    EXPECT_EQ(1u, log.Count("Relay RPC - name: __RPCNetworkInstantiate - mode 2 - sender 10.0.0.33:33"));
}

TEST_F(NetworkInstantiate, AViewOwnedByAPlayerTakesItsAddress)
{
    // Batch 0, the IDs 0 to 49, goes to the server and batch 1, the IDs 50 to 99, to player 1. So
    // 3 / 50 = 0 makes the root the server's, and 60 / 50 = 1 makes the child the player's.
    server->GetViewIDAllocator().AllocateBatch(0);
    server->GetViewIDAllocator().AllocateBatch(1);
    Call call;
    call.viewIDs = {NetworkViewID::Allocated(3), NetworkViewID::Allocated(60), NetworkViewID::Allocated(61),
                    NetworkViewID::Allocated(62)};
    const BitStream stream = Encode(call);
    LogCapture log;
    server->RPCNetworkInstantiate(Parameters(stream, kSender));
    const std::vector<GameObject*> clones = Clones();
    ASSERT_EQ(1u, clones.size());
    NetworkView& rootView = *clones[0]->QueryComponent<NetworkView>();
    EXPECT_TRUE(rootView.GetOwnerAddress() == server->GetPeer().GetInternalID()) << "batch 0 is the server's";
    NetworkView* childView = server->ViewIDToView(NetworkViewID::Allocated(60));
    ASSERT_NE(nullptr, childView);
    EXPECT_TRUE(childView->GetOwnerAddress() == kSender);
    // The scope of a new view has one bit for each init index in use, so that there is a place for
    // the players already present.
    EXPECT_EQ(server->m_UsedInitIndexes.GetBitCount(), childView->m_Scope.GetBitCount());
}

TEST_F(NetworkInstantiate, RefusalsAreLoggedAndMakeNothing)
{
    // Each row spoils one thing in a valid call, or sends it from another address. The number of
    // copies is 0 except in the last row, where the claimed count agrees with the IDs sent but the
    // prefab has more views than that: the mismatch is logged and the copy is still made.
    struct Case
    {
        const char* name;
        std::function<void(Call&)> change;
        SystemAddress sender;
        const char* log;
        size_t clones;
    } cases[] = {
        {"not a player", [](Call&) {}, Address("10.0.0.99:1"),
         "Network.Instantiate was ignored since the group of the network view is disabled.", 0},
        {"group disabled", [](Call& c) { c.group = 5; }, Address("10.0.0.44:44"),
         "Network.Instantiate was ignored since the group of the network view is disabled.", 0},
        {"unknown asset", [](Call& c) { c.guid = GUID(9, 9, 9, 9); }, Address("10.0.0.33:33"),
         "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project", 0},
        {"reference to nothing", [](Call& c) { c.guid = GUID(5, 6, 7, 8); }, Address("10.0.0.33:33"),
         "Network.Instantiate sent component but found asset is not a prefab.", 0},
        {"component past the end", [](Call& c) { c.component = 2; }, Address("10.0.0.33:33"),
         "Network.Instantiate component index is out of bounds.", 0},
        {"negative count", [](Call& c) { c.count = -1; }, Address("10.0.0.33:33"),
         "Network.Instantiate received non-matching number of view id's as contained in prefab", 0},
        {"count past the bits", [](Call& c) { c.count = 0x7FFFFFFF; }, Address("10.0.0.33:33"),
         "Network.Instantiate received non-matching number of view id's as contained in prefab", 0},
        {"count one past", [](Call& c) { c.count = 5; }, Address("10.0.0.33:33"),
         "Network.Instantiate received non-matching number of view id's as contained in prefab", 0},
        {"position not finite", [](Call& c) { c.position.y = std::numeric_limits<float>::infinity(); },
         Address("10.0.0.33:33"),
         "Network.Instantiate was refused because its position or rotation is not a finite number.", 0},
        {"rotation not a number", [](Call& c) { c.rotation.x = std::numeric_limits<float>::quiet_NaN(); },
         Address("10.0.0.33:33"),
         "Network.Instantiate was refused because its position or rotation is not a finite number.", 0},
        {"rotation zero", [](Call& c) { c.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); },
         Address("10.0.0.33:33"),
         "Network.Instantiate was refused because its position or rotation is not a finite number.", 0},
        {"too few IDs", [](Call& c) {
             // Count and list shrink together, so the message itself is consistent. In the row
             // with a count of 5 the list keeps its four IDs and the count runs past the data.
             c.count = 2;
             c.viewIDs.resize(2);
         },
         Address("10.0.0.33:33"),
         "Network.Instantiate received non-matching number of view id's as contained in prefab", 1},
    };
    // The second player has bit 5 cleared, so a call in group 5 is refused for that sender
    // although it is a known player.
    AddPlayer(*server, 2, Address("10.0.0.44:44"), ~(1u << 5));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Call call;
        c.change(call);
        const BitStream stream = Encode(call);
        // Copies stay until the fixture destroys them, so the rows are compared by growth.
        const size_t before = Clones().size();
        LogCapture log;
        server->RPCNetworkInstantiate(Parameters(stream, c.sender));
        EXPECT_EQ(1u, log.Count(c.log)) << log.Text();
        EXPECT_EQ(before + c.clones, Clones().size());
    }
    // With too few IDs the first views got theirs.
    EXPECT_NE(nullptr, server->ViewIDToView(NetworkViewID::Allocated(51)));
    // A lookup that fails logs a line of its own; this capture takes it up.
    LogCapture quiet;
    EXPECT_EQ(nullptr, server->ViewIDToView(NetworkViewID::Allocated(52)));
}

TEST_F(NetworkInstantiate, AComponentIndexInstantiatesThatComponentsObject)
{
    Call call;
    call.component = 1; // the root's view (the transform is 0)
    call.count = 4;
    const BitStream stream = Encode(call);
    LogCapture log;
    server->RPCNetworkInstantiate(Parameters(stream, kSender));
    ASSERT_EQ(1u, Clones().size()) << log.Text();
    // Both the refusals and the mismatch begin with this text, so a count of zero shows that the
    // whole object with its four views was copied, not a part of it.
    EXPECT_EQ(0u, log.Count("Network.Instantiate")) << log.Text();
}

TEST_F(NetworkInstantiate, DestructionFindsTheViewDestroysItsObjectAndForwards)
{
    // A second player with a real connection, since the sender is a bare record and could not show
    // that the call is passed on.
    RecordingPlayer other;
    other.Listen({"__RPCNetworkDestroy"});
    AdmitRawPeer(*server, *other.peer);
    GameObject& target = Make("Target", {&TypeRecords::NetworkView});
    NetworkView& view = *target.QueryComponent<NetworkView>();
    view.SetViewIDValue(NetworkViewID::Allocated(70));
    view.SetGroup(4);
    // Kept because the object is gone by the time it is looked up, when its pointer may no longer
    // be used.
    const int32_t targetID = target.GetInstanceID();

    // The object is destroyed through a delayed call, so a manager for these must be in the table
    // before the handler runs.
    DelayedCallManager* calls = NewTestObject<DelayedCallManager>();
    SetGameManager(kManagerDelayedCallManager, calls);

    BitStream stream;
    NetworkViewID::Allocated(70).Write(stream);
    LogCapture log;
    server->RPCNetworkDestroy(Parameters(stream, kSender));
    EXPECT_EQ(1u, log.Count("Network destroying view ID 'AllocatedID: 70'"));
    // Stopped at once, gone with the frame's delayed calls.
    EXPECT_FALSE(view.GetEnabled());
    EXPECT_FALSE(view.m_SourceNode.IsInList());
    // Runs the delayed calls of the frame; until then the object exists with its view disabled and
    // out of the source list.
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(nullptr, GetObjectTable()->Find(targetID)) << log.Text();
    // Taken out of the table before it is destroyed, so that nothing can reach it through the
    // table afterwards.
    SetGameManager(kManagerDelayedCallManager, nullptr);
    DestroySingleObject(calls);
    ASSERT_TRUE(PumpUntil({server},
                          [&]
                          {
                              other.Drain();
                              return !other.calls.empty();
                          }));
    // The other player gets the same bytes that the handler was given, so it looks up the same
    // view ID.
    EXPECT_EQ((std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed())),
              other.arguments[0]);

    BitStream unknown;
    NetworkViewID::Allocated(71).Write(unknown);
    // An unknown ID gives two lines, one from the lookup and one from the handler, and nothing is
    // destroyed.
    LogCapture missing;
    server->RPCNetworkDestroy(Parameters(unknown, kSender));
    EXPECT_EQ(1u, missing.Count("View ID AllocatedID: 71 not found during lookup. Strange behaviour may occur"));
    EXPECT_EQ(1u, missing.Count("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 71' "
                                "could not be located."));
    // With no bits to read there is no view ID to look up, and the handler must report that
    // instead of acting on a default one.
    BitStream empty;
    LogCapture truncated;
    server->RPCNetworkDestroy(Parameters(empty, kSender));
    EXPECT_EQ(1u, truncated.Count("Couldn't perform remote Network.Destroy"));
}
} // namespace
} // namespace MultiplayerTests
