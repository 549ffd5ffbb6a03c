/*
 * Sends messages and connection changes through the player connection's static callbacks and
 * checks what arrives at a scripted receiver. Subscribe puts a stored listener into the
 * singleton's subscription list, Message runs the message callback under a guard, and results are
 * read from the shared Calls() list, Receiver::lastTaken and the captured log. The call list and
 * the singleton are shared state, so the fixture empties the list around a test and destroys the
 * singleton it fetched.
 */
#include "Managed/CorvaEngine/Networking/PlayerConnection.h"
#include "Managed/CorvaEngine/StoredListener.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "tests/Runtime/Mono/PersistentEventTestImage.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace EventTests
{
namespace
{
using namespace CorvaEngine::Networking::PlayerConnection;
using CorvaEngine::Events::ListenerMode;
using CorvaEngine::Events::StoredListener;

constexpr const char* kTypeA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kTypeB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The search resumes one character after the last hit, so overlapping matches count: "aa" occurs
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PlayerConnectionTest : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    PlayerConnectionTest() : ScriptSceneTest(std::vector<std::string>{kCorvaEngineImageName, kEventImageName})
    {
        // The call list is shared between tests, so entries left by an earlier one would show up
        // in the exact comparisons below.
        Calls().clear();
    }
    ~PlayerConnectionTest() override
    {
        Calls().clear();
        // The pointer is set by Connection() alone, so it is still null when a test never asked
        // for the singleton.
        if (m_Connection != nullptr)
            CorvaEngine::Object::DestroyImmediate(m_Connection);
    }

    PlayerConnection* Connection()
    {
        // The instance is asked for anew on every call and remembered for the destructor, which
        // destroys the one handed out last.
        m_Connection = PlayerConnection::get_instance();
        return m_Connection;
    }
    // A subscription of the type whose event calls the receiver's method
    // that takes any object.
    void Subscribe(const char* type, int32_t receiverTag)
    {
        GameObject* owner = NewGameObject("Receiver");
        auto* receiver = static_cast<Receiver*>(AddScript(*owner, Receiver::StaticClass())->GetInstance());
        receiver->tag = receiverTag;
        // The listener is filled in its stored form, and OnAfterDeserialize follows only once it
        // is in the call list, the order in which a loaded event would see it.
        MessageSubscription* subscription = MessageSubscription::New(System::String::New(type));
        StoredListener* stored = StoredListener::New();
        stored->m_Target = receiver;
        stored->m_MethodName = System::String::New("TakesObject");
        // In this mode the receiver gets the argument the event was raised with, which is why the
        // tests find a PlayerMessage in its calls.
        stored->m_Mode = ListenerMode::FromEvent;
        subscription->received->m_StoredListeners->m_Calls->Add(stored);
        subscription->received->OnAfterDeserialize();
        Connection()->m_PlayerEditorConnectionEvents->subscriptions->Add(subscription);
    }
    // Returns the managed exception the callback raised, or null when it ran to its end, so a test
    // can check both outcomes with one call.
    static System::Exception* Message(const void* data, uint64_t size, const char* type)
    {
        return Nakri::RunGuarded(
            [&]
            {
                // Peer 7 is fixed here and expected again where a test reads peerId. The cast is
                // needed because IntPtr is built from a pointer to non-const data.
                PlayerConnection::MessageCallbackInternal(System::IntPtr{const_cast<void*>(data)}, size, 7,
                                                          System::String::New(type));
            });
    }

    PlayerConnection* m_Connection = nullptr;
};

TEST_F(PlayerConnectionTest, TheSingletonIsHiddenAndFoundByTheEngine)
{
    PlayerConnection* connection = Connection();
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(CorvaEngine::HideFlags(61), connection->get_hideFlags());
    EXPECT_EQ(connection, PlayerConnection::get_instance());
    // Start-up looks the three entry points up by name.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // A null method would mean that the name lookup had failed for that entry point.
    for (auto which : {kCorePlayerConnectionConnectedCallback, kCorePlayerConnectionDisconnectedCallback,
                       kCorePlayerConnectionMessageCallback})
        EXPECT_NE(nullptr, core.Method(which));
}

TEST_F(PlayerConnectionTest, MessagesReachTheSubscribersOfTheirTypeInListOrder)
{
    Subscribe(kTypeA, 1);
    Subscribe(kTypeB, 2);
    Subscribe(kTypeA, 3);
    const char bytes[] = "xyz";
    // With receivers 1 (A), 2 (B) and 3 (A), a message of type A calls 1 and then 3. Size 3 leaves
    // out the terminating zero of the four-byte array.
    EXPECT_EQ(nullptr, Message(bytes, 3, kTypeA));
    EXPECT_EQ((std::vector<std::string>{"TakesObject PlayerMessage @1", "TakesObject PlayerMessage @3"}), Calls());
    // Without this the next comparison would still contain the two calls of type A.
    Calls().clear();
    // Upper case and braces name the same type.
    EXPECT_EQ(nullptr, Message(nullptr, 0, "{7C9E6679-7425-40DE-944B-E07FC1F90AE7}"));
    EXPECT_EQ((std::vector<std::string>{"TakesObject PlayerMessage @2"}), Calls());
}

TEST_F(PlayerConnectionTest, AMessageCarriesItsPeerAndBytesOrNullForSizeZero)
{
    Subscribe(kTypeA, 1);
    // lastTaken is static, so an object taken in an earlier test could otherwise pass for this
    // message.
    Receiver::lastTaken = nullptr;
    // Reads lastTaken again at every use, so after the second message it gives that message and
    // not the first.
    auto sent = [] { return static_cast<PlayerMessage*>(Receiver::lastTaken); };
    // The zero in the middle shows that the length comes from the size argument: text handling
    // would stop after two bytes.
    const char bytes[] = {1, 2, 0, 4};
    ASSERT_EQ(nullptr, Message(bytes, 4, kTypeA));
    ASSERT_NE(nullptr, sent());
    EXPECT_EQ(7, sent()->peerId);
    ASSERT_NE(nullptr, sent()->data);
    EXPECT_EQ(std::string(bytes, 4), std::string(reinterpret_cast<const char*>(sent()->data->GetData()), 4));
    // The pointer is the same valid one as before, so the null data comes from the size alone.
    ASSERT_EQ(nullptr, Message(bytes, 0, kTypeA));
    EXPECT_EQ(nullptr, sent()->data);
    // The empty message was delivered too and not dropped.
    EXPECT_EQ(2u, Calls().size());
    Receiver::lastTaken = nullptr;
}

TEST_F(PlayerConnectionTest, WithoutSubscribersOneErrorIsLoggedAndNothingRuns)
{
    // A subscriber exists, but for the other type, so the error depends on a matching type and not
    // on an empty list.
    Subscribe(kTypeA, 1);
    // The capture has to be in place before the message is sent, or the error would be missed.
    LogCapture log;
    EXPECT_EQ(nullptr, Message("a", 1, kTypeB));
    EXPECT_EQ(1, Occurrences(log.Text(), PlayerConnection::kNoSubscriberText)) << log.Text();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(PlayerConnectionTest, ConnectingTwiceListsThePeerTwiceAndDisconnectingKeepsIt)
{
    // The static callbacks run before the test fetches the singleton itself, so finding the peers
    // in it afterwards shows that they worked on the same instance.
    PlayerConnection::ConnectedCallbackInternal(5);
    PlayerConnection::ConnectedCallbackInternal(5);
    PlayerConnection::DisconnectedCallback(5);
    auto* peers = Connection()->m_connectedPlayers;
    ASSERT_EQ(2, peers->Count());
    EXPECT_EQ(5, (*peers)[0]);
    EXPECT_EQ(5, (*peers)[1]);
}

TEST_F(PlayerConnectionTest, OversizedMessagesAndMalformedIdsRaise)
{
    Subscribe(kTypeA, 1);
    // The sizes are 2^63, 2^31 and 2^64 - 1, each beyond the int32 range. The last id is kTypeA
    // with its final digit cut off, 11 digits in the last group where 12 belong.
    struct Case
    {
        uint64_t size;
        const char* type;
        const Nakri::ClassInfo* raises;
    };
    // The data pointer is never read for the sizes that raise.
    const Case cases[] = {
        {uint64_t(std::numeric_limits<int64_t>::max()) + 1, kTypeA, &System::OverflowException::s_Class},
        {uint64_t(std::numeric_limits<int32_t>::max()) + 1, kTypeA, &System::OverflowException::s_Class},
        {std::numeric_limits<uint64_t>::max(), kTypeA, &System::OverflowException::s_Class},
        {0, "not-a-guid", &System::FormatException::s_Class},
        {0, "0f8fad5b-d9cb-469f-a165-70867728950", &System::FormatException::s_Class},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        System::Exception* raised = Message(nullptr, c.size, c.type);
        ASSERT_NE(nullptr, raised);
        // Class records are compared by address, so an exception of a derived class would not
        // pass.
        EXPECT_EQ(c.raises, raised->GetClass());
    }
    EXPECT_TRUE(Calls().empty());

    // Through the engine's own invocation the exception is logged.
    const Nakri::MethodInfo* entry = GetCoreScriptingClasses().Method(kCorePlayerConnectionMessageCallback);
    ASSERT_NE(nullptr, entry);
    LogCapture log;
    ScriptingInvocation invocation(entry);
    // The arguments follow the callback's parameters: data, size, peer and type. Size 0 rules out
    // the overflow, which leaves the malformed type as the cause of the exception.
    invocation.Arguments().AddIntPtr(nullptr);
    invocation.Arguments().AddInt64(0);
    invocation.Arguments().AddInt64(1);
    invocation.Arguments().AddString("malformed");
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    // The exception is handed back to the caller as well as logged; one does not replace the
    // other.
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(1, Occurrences(log.Text(), "FormatException")) << log.Text();
}
} // namespace
} // namespace EventTests
