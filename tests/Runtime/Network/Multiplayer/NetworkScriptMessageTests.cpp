/*
 * Runs managed test scripts against the network manager and compares the lines they append to the
 * shared ScriptCalls() list with the exact lines expected. The first fixture loads the script
 * images and adds a listener script. The other two build on it, one adding a receiver for remote
 * calls, the other offering helpers for views that observe a script's state. Messages, parameter
 * streams and packets go in on the native side, and the recorded text shows which managed type and
 * value came out. The list outlives a single step, so set-up and the tests clear it before the
 * part they measure.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Platform/Transport/StringCompressor.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"
#include "Runtime/Network/Multiplayer/NetworkStateSync.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "fuzz/NetworkPacketExercise.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Network/Multiplayer/NetworkManagerTestSupport.h"
#include "tests/Runtime/Network/Multiplayer/NetworkTestScripts.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <functional>
#include <memory>

namespace MultiplayerTests
{
namespace
{
// A game object with the listener script; the behaviour managers and the
// script components' message dispatch started once.
class NetworkScriptMessages : public NetworkManagerTest
{
protected:
    // GoogleTest calls this for each suite whose fixture inherits it, so the work sits in a
    // function-local static: the first suite runs the lambda and later ones skip it. The base
    // set-up stays outside and runs every time.
    static void SetUpTestSuite()
    {
        NetworkManagerTest::SetUpTestSuite();
        static const bool started = []
        {
            InitializeBehaviourManagers();
            ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
    }

    // The order matters. The manager table scope exists before a manager is put in it, and the
    // images are loaded before the listener's class is used to add a component.
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        m_Table = std::make_unique<ManagerTableScope>();
        m_Mono = std::make_unique<ScriptingTests::LoadedMonoManager>(
            std::vector<std::string>{kCorvaEngineImageName, kNetworkScriptImageName});
        m_Calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, m_Calls);
        CreateManagedAttributeManager();
        GameObject& scripted = Make("scripted");
        core::string error;
        ASSERT_NE(nullptr, AddComponent(scripted, &TypeRecords::MonoBehaviour,
                                        reinterpret_cast<ScriptingClassPtr>(
                                            const_cast<Nakri::ClassInfo*>(NetworkListener::StaticClass())),
                                        &error))
            << error.c_str();
        // Drops whatever the script recorded while it was being added, so that a test's expected
        // list starts from its own first action.
        ScriptCalls().clear();
    }

    // The base goes first, while the script images and the manager table still exist for whatever
    // it destroys. The images are then released before the table, the reverse of the order in
    // which SetUp made them.
    void TearDown() override
    {
        NetworkManagerTest::TearDown();
        DestroySingleObject(m_Calls);
        DestroyManagedAttributeManager();
        m_Mono.reset();
        m_Table.reset();
        ScriptCalls().clear();
    }

    std::unique_ptr<ManagerTableScope> m_Table;
    std::unique_ptr<ScriptingTests::LoadedMonoManager> m_Mono;
    // A raw pointer that this fixture must release itself: SetUp makes the object and TearDown
    // destroys it by hand.
    DelayedCallManager* m_Calls = nullptr;
};

// Server and client live in one process and their messages reach the same listener, so a single
// list holds the events of both sides in the order they were sent.
TEST_F(NetworkScriptMessages, EachMessageReachesAScriptAsItsManagedType)
{
    // What the manager itself sends, through its own paths.
    NetworkManager& server = StartServer();
    NetworkManager& client = ConnectClient(server);
    // A packet of one byte, the message id alone. The client turns it into OnFailedToConnect,
    // recorded with the error value 23.
    CraftedPacket refused({transport::ID_INVALID_PASSWORD}, Address("10.0.0.2:5"));
    client.DispatchPacket(refused.packet);
    // Players are removed by address. The entry at index 0 exists because ConnectClient has
    // already run, and it is the player recorded as number 1.
    server.RemovePlayer(server.GetPlayers()[0].address);
    client.Disconnect(0, true);
    // The master server's messages and the server start come from services
    // of their own; their values as those services send them.
    const struct
    {
        const MessageId& message;
        int32_t value;
    } others[] = {
        {kOnServerInitialized, -2},
        {kOnFailedToConnectToMasterServer, 15},
        {kOnDisconnectedFromMasterServer, 20},
        {kOnMasterServerEvent, 4},
    };
    // Each value is sent as a plain int, and the conversion to the type the script method declares
    // happens on the way: -2 sent as an int is recorded as "NetworkPlayer -2".
    for (const auto& other : others)
    {
        MessageData data;
        data.SetData<int32_t>(other.value, &TypeRecords::Int);
        SendMessageToEveryGameObject(other.message, data);
    }
    const std::vector<std::string> expected = {
        "OnPlayerConnected NetworkPlayer 1",
        "OnConnectedToServer",
        "OnFailedToConnect NetworkConnectionError 23",
        "OnPlayerDisconnected NetworkPlayer 1",
        "OnDisconnectedFromServer NetworkDisconnection 19",
        "OnServerInitialized NetworkPlayer -2",
        "OnFailedToConnectToMasterServer NetworkConnectionError 15",
        "OnDisconnectedFromMasterServer NetworkDisconnection 20",
        "OnMasterServerEvent MasterServerEvent 4",
    };
    // Compares the whole list, so a message that is missing, repeated or out of order fails as
    // surely as a wrong value.
    EXPECT_EQ(expected, ScriptCalls());
}
} // namespace
} // namespace MultiplayerTests

namespace MultiplayerTests
{
namespace
{
// A script receiving remote calls on a game object of its own.
class NetworkScriptCalls : public NetworkScriptMessages
{
protected:
    void SetUp() override
    {
        NetworkScriptMessages::SetUp();
        receiverObject = &Make("receiver");
        core::string error;
        receiver = static_cast<MonoBehaviour*>(
            AddComponent(*receiverObject, &TypeRecords::MonoBehaviour,
                         reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(RPCReceiver::StaticClass())),
                         &error));
        ASSERT_NE(nullptr, receiver) << error.c_str();
        ScriptCalls().clear();
    }

    // Returns the first method with that name, so overloads can't be told apart, and nullptr when
    // there is none.
    static const Nakri::MethodInfo* Method(const char* name)
    {
        for (const Nakri::MethodInfo* method : RPCReceiver::StaticClass()->GetMethods())
            if (std::string(method->GetName()) == name)
                return method;
        return nullptr;
    }

    GameObject* receiverObject = nullptr;
    MonoBehaviour* receiver = nullptr;
};

void WriteText(transport::BitStream& stream, const char* text)
{
    transport::StringCompressor::EncodeString(text, stream);
}

// The last three arguments of InvokeScriptMethod, 4, view 60 and 1.5, aren't in the stream. They
// reach the script through its message info, which is why "Values" ends with "info 1.5 4 0/60/0"
// although nothing of the kind is written for it.
TEST_F(NetworkScriptCalls, EveryParameterKindIsReadFromTheStream)
{
    NetworkManager& manager = NewManager();
    struct Case
    {
        const char* method;
        std::function<void(transport::BitStream&)> write;
        const char* recorded;
    } cases[] = {
        {"Scalars",
         [](transport::BitStream& s)
         {
             // The bool takes a single bit. A reader that took a whole byte for it would shift
             // each value behind it.
             s.WriteBit(true);
             s.Write(int32_t(-42));
             s.Write(2.5f);
             WriteText(s, "hello");
         },
         "Scalars 1 -42 2.5 hello"},
        {"Values",
         [](transport::BitStream& s)
         {
             s.Write(int32_t(3));
             NetworkViewID::Scene(2, 17).Write(s);
             // Seven floats fill two parameters: the first three become (1,2,3) and the other four
             // (0,0,0,1).
             for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
                 s.Write(f);
         },
         "Values 3 2/17/1 (1,2,3) (0,0,0,1) info 1.5 4 0/60/0"},
        {"Arrays",
         [](transport::BitStream& s)
         {
             // An array travels as an int32 element count followed by the raw elements. Here the
             // bool bytes 1, 0 and 5 are recorded as [1,0,1], so a byte other than 0 or 1 must
             // still arrive as a proper true.
             s.Write(int32_t(3));
             s.WriteBytes("\x01\x00\x05", 3);
             s.Write(int32_t(3));
             s.WriteBytes("\x07\x08\x09", 3);
             const int32_t numbers[] = {5, -6};
             s.Write(int32_t(2));
             s.WriteBytes(numbers, sizeof(numbers));
             const float ratios[] = {0.5f};
             s.Write(int32_t(1));
             s.WriteBytes(ratios, sizeof(ratios));
             const int32_t players[] = {9};
             s.Write(int32_t(1));
             s.WriteBytes(players, sizeof(players));
             // Inside an array a view ID is three plain ints, so a count of 1 covers 12 bytes. The
             // single view ID in "Values" is written with NetworkViewID::Write instead.
             const int32_t viewIDs[] = {1, 2, 0};
             s.Write(int32_t(1));
             s.WriteBytes(viewIDs, sizeof(viewIDs));
             // Two positions of three floats each. The script records just the middle component of
             // each, which gives [4,5].
             const float positions[] = {0.0f, 4.0f, 0.0f, 0.0f, 5.0f, 0.0f};
             s.Write(int32_t(2));
             s.WriteBytes(positions, sizeof(positions));
             // A count of zero with no bytes after it is valid and arrives as an empty array,
             // recorded as [].
             s.Write(int32_t(0));
         },
         "Arrays [1,0,1] [7,8,9] [5,-6] [0.5] [9] [1/2/0] [4,5] []"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        ScriptCalls().clear();
        transport::BitStream stream;
        c.write(stream);
        LogCapture log;
        EXPECT_TRUE(manager.InvokeScriptMethod(*receiver, Method(c.method), stream, 4, NetworkViewID::Allocated(60),
                                               1.5))
            << log.Text();
        EXPECT_EQ(std::vector<std::string>{c.recorded}, ScriptCalls());
    }
}

// A mismatch found at any parameter must stop the call before the script runs, even when earlier
// parameters were read correctly. The type alone can be the reason: the array of strings has a
// count of zero and would need no further bytes, yet it is refused.
TEST_F(NetworkScriptCalls, AStreamThatDoesNotMatchTheDeclarationCallsNothing)
{
    NetworkManager& manager = NewManager();
    struct Case
    {
        const char* name;
        const char* method;
        std::function<void(transport::BitStream&)> write;
    } cases[] = {
        {"a type that cannot travel", "TakesDouble", [](transport::BitStream& s) { s.Write(2.0); }},
        {"an array of strings", "TakesStrings", [](transport::BitStream& s) { s.Write(int32_t(0)); }},
        {"past the end", "Scalars",
         [](transport::BitStream& s)
         {
             // The bool can be read, but the int32 after it finds 16 bits where it needs 32.
             s.WriteBit(true);
             s.Write(uint16_t(5));
         }},
        {"a string longer than the stream", "Scalars",
         [](transport::BitStream& s)
         {
             s.WriteBit(true);
             s.Write(int32_t(1));
             s.Write(1.0f);
             // The string announces a length of 4096 while a single byte follows.
             s.Write(uint16_t(4096));
             s.Write(uint8_t('a'));
         }},
        {"a negative count", "Arrays", [](transport::BitStream& s) { s.Write(int32_t(-1)); }},
        {"a count the bytes cannot hold", "Arrays",
         [](transport::BitStream& s)
         {
             // Claims 2147483647 elements with two bytes behind the count, so the count has to be
             // judged against what is left in the stream.
             s.Write(int32_t(0x7FFFFFFF));
             s.Write(uint16_t(0x0102));
         }},
        {"an empty stream", "SixNumbers", [](transport::BitStream&) {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptCalls().clear();
        transport::BitStream stream;
        c.write(stream);
        ScriptingTests::LogEntries entries;
        EXPECT_FALSE(manager.InvokeScriptMethod(*receiver, Method(c.method), stream, 1, NetworkViewID(), 0.0));
        EXPECT_TRUE(ScriptCalls().empty());
        // Exactly one entry per refused call. The assertion also guards the indexing below.
        ASSERT_EQ(1u, entries.entries.size());
        EXPECT_EQ(std::string("Failed to invoke arriving RPC method because the parameters didn't match the function "
                              "declaration. '") +
                      c.method + "' of 'RPCReceiver'.",
                  entries.entries[0].message);
        // The log entry carries the instance ID of the receiving behaviour, which ties the message
        // to that component.
        EXPECT_EQ(receiver->GetInstanceID(), entries.entries[0].instanceID);
    }
}

// A false result doesn't mean that the script was left alone: "Raises" records its argument before
// it throws, and the call still returns false. An iterator method returns true, having run up to
// its first yield within the call.
TEST_F(NetworkScriptCalls, AnExceptionIsLoggedForTheBehaviourAndAnIteratorRunsAsACoroutine)
{
    // The inner block ends the log capture and the first stream before the coroutine part begins.
    NetworkManager& manager = NewManager();
    {
        transport::BitStream stream;
        stream.Write(int32_t(7));
        ScriptingTests::LogEntries entries;
        EXPECT_FALSE(manager.InvokeScriptMethod(*receiver, Method("Raises"), stream, 1, NetworkViewID(), 0.0));
        EXPECT_EQ(std::vector<std::string>{"Raises 7"}, ScriptCalls());
        ASSERT_FALSE(entries.entries.empty());
        EXPECT_NE(std::string::npos, entries.entries[0].message.find("the call failed"));
        EXPECT_EQ(receiver->GetInstanceID(), entries.entries[0].instanceID);
    }
    ScriptCalls().clear();
    transport::BitStream stream;
    stream.Write(int32_t(8));
    EXPECT_TRUE(manager.InvokeScriptMethod(*receiver, Method("Routine"), stream, 1, NetworkViewID(), 0.0));
    EXPECT_EQ((std::vector<std::string>{"Routine 8", "Routine step 0"}), ScriptCalls());
    // The routine has recorded step 0 and is still pending, so it must be listed as active on the
    // behaviour that received the call.
    EXPECT_FALSE(receiver->GetActiveCoroutines().empty());
}

// Feeds a hand-written instantiate call to the server and checks both the message to the copy's
// script and the warning about the missing script on its child.
TEST_F(NetworkScriptCalls, AnInstantiatedCopysScriptsHearOnNetworkInstantiate)
{
    NetworkManager& server = StartServer();
    // Registers the server as the global network manager for the length of this test; the last
    // line takes it out again.
    SetGameManager(kManagerNetworkManager, &server);
    // The prefab: the receiver, and below it a script component whose script
    // is missing.
    GameObject& child = Make("Broken");
    // Added without a script class, which gives the component with a missing script that the log
    // line about "Broken" reports.
    AddComponentUnchecked(child, &TypeRecords::MonoBehaviour);
    // Parenting the child under the receiver makes it part of what is copied from the prefab.
    child.GetTransformPtr()->SetParent(receiverObject->GetTransformPtr());
    // The key must match the four words 4, 3, 2, 1 written into the call below, or the prefab
    // isn't found.
    server.GetAssetToPrefab()[GUID(4, 3, 2, 1)] = PPtr<GameObject>(receiverObject);
    PlayerRecord player;
    // The sender of the call is identified by its address. This record ties that address to index
    // 6, the 6 in "OnNetworkInstantiate 2.5 6 0/0/0".
    player.playerIndex = 6;
    player.address = Address("10.0.0.6:6");
    server.m_Players.push_back(player);

    // The fields must be written in the order the handler reads them: a uint32, the four GUID
    // words, one byte, seven floats and an int32. Nothing in the stream labels them, so a change
    // of order or width shifts all that follows.
    transport::BitStream call;
    call.Write(uint32_t(0));
    for (uint32_t word : {4u, 3u, 2u, 1u})
        call.Write(word);
    call.Write(uint8_t(255));
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        call.Write(f);
    call.Write(int32_t(0));
    transport::RPCParameters parameters;
    parameters.input = call.GetData();
    parameters.numberOfBitsOfData = uint32_t(call.GetNumberOfBitsUsed());
    parameters.sender = player.address;
    // Milliseconds: 2500 reaches the script as 2.5 seconds.
    parameters.remoteTimestamp = 2500;
    parameters.functionName = "__RPCNetworkInstantiate";
    ScriptingTests::LogEntries entries;
    server.RPCNetworkInstantiate(parameters);
    // A single entry is expected although the prefab is itself a live object with the same script,
    // so the message goes to the copy and not to its source.
    EXPECT_EQ(std::vector<std::string>{"OnNetworkInstantiate 2.5 6 0/0/0"}, ScriptCalls());
    EXPECT_EQ(1, entries.Count("Network instantiated object, Broken, has a missing script component attached"))
        << ::testing::PrintToString(entries.Messages());
    // The copy goes with the test's objects.
    std::vector<int32_t> copies;
    // Finds the copy by the name that cloning gives it. The walk just gathers IDs, and Track is
    // called once it has ended.
    GetObjectTable()->ForEach(
        [&](int32_t id, Object* object)
        {
            if (object->Is<GameObject>() && std::string(object->GetName()) == "receiver(Clone)")
                copies.push_back(id);
        });
    ASSERT_EQ(1u, copies.size());
    Track(*static_cast<GameObject*>(GetObjectTable()->Find(copies[0])));
    SetGameManager(kManagerNetworkManager, nullptr);
}

// Runs the corpus inputs against five methods that together cover scalars, structures, arrays and
// a refused type. What the scripts record isn't compared; the returned number must be above zero,
// so a replay without inputs can't pass.
TEST_F(NetworkScriptCalls, TheCorpusReplaysAsParameterStreamsToo)
{
    networkpacketfuzz::ScriptTarget script;
    script.behaviour = receiver;
    for (const char* name : {"Scalars", "Values", "Arrays", "SixNumbers", "TakesStrings"})
        script.methods.push_back(Method(name));
    EXPECT_GT(ReplayCorpus("network-packet-corpus", [&](const uint8_t* data, size_t size)
                           { networkpacketfuzz::ExerciseNetworkPacket(data, size, &script); }),
              0u);
}
} // namespace
} // namespace MultiplayerTests

namespace MultiplayerTests
{
namespace
{
// A view observing a script that packs its own state.
class NetworkScriptState : public NetworkScriptMessages
{
protected:
    // Returns the managed instance itself, so a test can set and read the script's fields
    // directly, and hands back the native component through the pointer. The cast is valid because
    // the component was created with StateScript's class.
    StateScript& AddStateScript(GameObject& gameObject, MonoBehaviour** behaviour)
    {
        core::string error;
        *behaviour = static_cast<MonoBehaviour*>(
            AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                         reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(StateScript::StaticClass())),
                         &error));
        EXPECT_NE(nullptr, *behaviour) << error.c_str();
        return *reinterpret_cast<StateScript*>((*behaviour)->GetInstance());
    }

    // Takes the new view off the manager it may have joined and adds it to the one given. Each
    // view made here gets the same ID, Allocated(9), so a test that looks a view up by ID must
    // leave a single one registered.
    NetworkView& ViewOn(NetworkManager& manager, GameObject& gameObject, Object& observed)
    {
        NetworkView& view = *static_cast<NetworkView*>(AddComponent(gameObject, &TypeRecords::NetworkView));
        view.SetObserved(&observed);
        view.RemoveFromManager();
        manager.AddView(view);
        view.SetViewIDValue(NetworkViewID::Allocated(9));
        return view;
    }
};

TEST_F(NetworkScriptState, AScriptPacksItsStateAndTheCopyReadsItWithTheCallsInfo)
{
    NetworkManager& client = NewManager();
    const transport::SystemAddress server = Address("10.0.0.1:1");
    // Sets up a connected client by hand. The server is entered as player 0 under the address the
    // packet will come from, and that index shows up as the 0 in "reading 2.5 0 0/9/0".
    client.m_PeerType = kNetworkPeerClient;
    client.m_ServerAddress = server;
    PlayerRecord record;
    record.playerIndex = 0;
    record.initIndex = 0;
    record.address = server;
    client.m_Players.push_back(record);

    GameObject& source = Make("source");
    MonoBehaviour* sourceBehaviour = nullptr;
    StateScript& sent = AddStateScript(source, &sourceBehaviour);
    sent.count = 42;
    sent.ratio = 1.5f;
    sent.position = CorvaEngine::Vector3{1.0f, 2.0f, 3.0f};
    NetworkView& sourceView = ViewOn(client, source, *sourceBehaviour);
    // Both views carry ID 9. With the source off the manager, the packet can reach only the
    // target.
    sourceView.RemoveFromManager();

    transport::BitStream message;
    // The header a receiver expects before the state: the timestamp id and its time, then the
    // message id and the view ID. The packer below writes to the same stream, so the state lands
    // right behind it.
    message.Write(uint8_t(transport::ID_TIMESTAMP));
    message.Write(uint64_t(2500));
    message.Write(uint8_t(kNetworkInitialState));
    NetworkViewID::Allocated(9).Write(message);
    dynamic_array<uint8_t> next;
    BitstreamPacker packer(message, nullptr, 0, &next, false);
    // The time -1.0 and the player -1 are passed through to the script's info, hence "writing -1
    // -1" in the record.
    ASSERT_TRUE(NetworkStateSync::SerializeObserved(sourceView, packer, -1.0, -1));
    EXPECT_EQ((std::vector<std::string>{"OnSerializeNetworkView writing -1 -1 0/9/0"}), ScriptCalls());

    GameObject& target = Make("target");
    MonoBehaviour* targetBehaviour = nullptr;
    StateScript& copy = AddStateScript(target, &targetBehaviour);
    NetworkView& targetView = ViewOn(client, target, *targetBehaviour);
    // Removes the writing entry, so that the next comparison sees the reading call alone.
    ScriptCalls().clear();
    LogCapture log;
    CraftedPacket packet(message, server);
    client.DispatchPacket(packet.packet);
    EXPECT_TRUE(targetView.m_HasReceivedInitialState) << log.Text();
    EXPECT_EQ((std::vector<std::string>{"OnSerializeNetworkView reading 2.5 0 0/9/0"}), ScriptCalls());
    EXPECT_EQ(42, copy.count);
    EXPECT_EQ(1.5f, copy.ratio);
    EXPECT_EQ(3.0f, copy.position.z);

    // The stream it kept is unbound: using it raises.
    ASSERT_NE(nullptr, copy.kept);
    const Nakri::MethodInfo* isReading = nullptr;
    for (const Nakri::MethodInfo* method : CorvaEngine::BitStream::StaticClass()->GetMethods())
        if (std::string(method->GetName()) == "get_isReading")
            isReading = method;
    ASSERT_NE(nullptr, isReading);
    // Calls the property's getter on the stream object the script held on to after its callback.
    // The exception is collected in raised, where the test can check it.
    ScriptingInvocation call(copy.kept, isReading);
    System::Exception* raised = nullptr;
    LogCapture raising;
    call.Invoke(&raised);
    EXPECT_NE(nullptr, raised);
}

// Covers two separate reasons for writing nothing: a script that has the method but sits on an
// inactive object, and an active one that lacks it. SerializeObserved returns true for both, so
// its result doesn't tell whether anything was packed; the bit count does.
TEST_F(NetworkScriptState, NothingIsPackedForAnInactiveScriptOrOneWithoutTheMethod)
{
    NetworkManager& manager = NewManager();
    GameObject& inactive = Make("inactive");
    MonoBehaviour* behaviour = nullptr;
    AddStateScript(inactive, &behaviour);
    NetworkView& view = ViewOn(manager, inactive, *behaviour);
    inactive.Deactivate(kNormalDeactivate);
    GameObject& plain = Make("plain");
    core::string error;
    MonoBehaviour* listener = static_cast<MonoBehaviour*>(AddComponent(
        plain, &TypeRecords::MonoBehaviour,
        reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(NetworkListener::StaticClass())), &error));
    ASSERT_NE(nullptr, listener);
    NetworkView& plainView = ViewOn(manager, plain, *listener);
    for (NetworkView* each : {&view, &plainView})
    {
        transport::BitStream stream;
        BitstreamPacker packer(stream, nullptr, 0, nullptr, false);
        EXPECT_TRUE(NetworkStateSync::SerializeObserved(*each, packer, -1.0, -1));
        EXPECT_EQ(0u, stream.GetNumberOfBitsUsed());
    }
    // Checked after both passes: the inactive script's method wasn't called either, rather than
    // called with its output dropped.
    EXPECT_TRUE(ScriptCalls().empty());
}
} // namespace
} // namespace MultiplayerTests
