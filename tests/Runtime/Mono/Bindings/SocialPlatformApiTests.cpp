#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Runtime/Platform/iOS/GameCenter.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/Mono/Bindings/RenderingApiTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace BindingTests
{
namespace
{
using namespace CorvaEngine::SocialPlatforms;
using namespace CorvaEngine::SocialPlatforms::Impl;
using namespace CorvaEngine::SocialPlatforms::GameCenter;
using CorvaEngine::Social;

std::string Utf8(System::Object* text)
{
    return text != nullptr ? System::String::ToUtf8(static_cast<System::String*>(text)) : std::string("<null>");
}

// What the scripts' callbacks saw, in order.
std::vector<std::string> s_Calls;

void RecordBool(System::Object* target, bool value)
{
    s_Calls.push_back(Utf8(target) + (value ? ":true" : ":false"));
}

void RecordAnswer(System::Object* target, bool success, System::Object* error)
{
    s_Calls.push_back(Utf8(target) + (success ? ":true:" : ":false:") + Utf8(error));
}

void RecordArray(System::Object* target, System::Object* array)
{
    s_Calls.push_back(Utf8(target) + ":" +
                      (array != nullptr ? std::to_string(static_cast<System::Array*>(array)->GetLength()) : "null"));
}

// The local user's state as the sign-in callback sees it.
void RecordLocalUser(System::Object* /*target*/, bool success)
{
    LocalUser* user = Social::get_localUser();
    s_Calls.push_back(std::string(success ? "true " : "false ") + (user->get_authenticated() ? "signed-in " : "out ") +
                      Utf8(user->get_userName()) + " " + Utf8(user->get_id()));
}

BoolCallback* Bool(const char* name)
{
    return BoolCallback::New(System::String::New(name), &RecordBool);
}
ArrayCallback* Arrays(const char* name)
{
    return ArrayCallback::New(System::String::New(name), &RecordArray);
}

// A device with GameCenter, driven by the test: it records every request,
// and answers sign-ins later when the player is not signed in yet.
class TestGameCenter : public GameCenterBackend
{
public:
    void Authenticate() override
    {
        requests.push_back("Authenticate");
        ScriptingArguments arguments;
        if (signedIn)
        {
            arguments.AddInt(1);
            arguments.AddScriptingString(nullptr);
            InvokeGameCenterCallback("AuthenticateCallbackWrapper", arguments);
            return;
        }
        ++pendingSignIns;
    }
    // The system's sign-in sheet finished.
    void FinishSignIn()
    {
        signedIn = true;
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddScriptingString(nullptr);
        QueueGameCenterCallback("AuthenticateCallbackWrapper", Nakri::kNullGCHandle, arguments);
    }
    bool IsAuthenticated() override { return signedIn; }
    std::string UserName() override { return signedIn ? "Ada" : ""; }
    std::string UserID() override { return signedIn ? "G:1815" : ""; }

    void LoadFriends(System::Object* callback) override
    {
        requests.push_back("LoadFriends");
        ScriptingArguments size;
        size.AddInt(2);
        QueueGameCenterRecordCall("ClearFriends", size);
        const char* names[] = {"Grace", "Alan"};
        for (int32_t i = 0; i < 2; ++i)
        {
            GcUserProfileData record{System::String::New(names[i]), System::String::New(names[i]), 1, nullptr};
            System::Object* box = Nakri::Box<GcUserProfileData>::New(record);
            ScriptingArguments arguments;
            arguments.AddValuePointer(Nakri::UnboxValue(box));
            arguments.AddInt(i);
            QueueGameCenterRecordCall("SetFriends", arguments, {box});
        }
        ScriptingArguments result;
        result.AddInt(1);
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", Nakri::NewStrongGCHandle(callback), result);
    }
    void ReportProgress(const std::string& id, double progress, System::Object* callback) override
    {
        requests.push_back("ReportProgress " + id + " " + std::to_string(int(progress)));
        ScriptingArguments success;
        success.AddBoolean(true);
        QueueGameCenterCallback("ProgressCallbackWrapper", Nakri::NewStrongGCHandle(callback), success);
    }
    void LoadAchievements(System::Object* /*callback*/) override { requests.push_back("LoadAchievements"); }
    void LoadUsers(const std::vector<std::string>& ids, System::Object* /*callback*/) override
    {
        requests.push_back("LoadUsers " + std::to_string(ids.size()));
    }
    void LoadLeaderboardScores(System::Object* /*leaderboard*/, const GameCenterLeaderboardRef& record,
                               const std::string& board, int32_t from, int32_t count,
                               const std::vector<std::string>* userIDs, int32_t userScope, int32_t timeScope,
                               System::Object* /*callback*/) override
    {
        // Still running: the load never answers here.
        record->loading = true;
        lastRecord = record;
        requests.push_back("LoadScores " + board + " " + std::to_string(from) + " " + std::to_string(count) + " " +
                           (userIDs != nullptr ? std::to_string(userIDs->size()) : "null") + " " +
                           std::to_string(userScope) + " " + std::to_string(timeScope));
    }
    bool signedIn = false;
    std::weak_ptr<GameCenterLeaderboardRecord> lastRecord;
    int pendingSignIns = 0;
    std::vector<std::string> requests;
};

class SocialPlatformTest : public RenderingApiTest
{
protected:
    SocialPlatformTest()
    {
        s_Calls.clear();
        GameCenterPlatform::ResetStatics();
        DrainQueue();
    }
    ~SocialPlatformTest() override
    {
        DrainQueue();
        SetGameCenterBackend(nullptr);
        GameCenterPlatform::ResetStatics();
    }
    static void DrainQueue()
    {
        while (GetPendingGameCenterCallbackCount() > 0)
            ProcessGameCenterCallbacks();
    }
    // The placeholder images of the profiles made are engine textures.
    void TrackImage(CorvaEngine::Texture2D* image)
    {
        if (image != nullptr)
            if (Object* native = GetCachedNativePointer(image))
                Track(native);
    }
    LocalUser* SignedInUser()
    {
        backend.signedIn = true;
        SetGameCenterBackend(&backend);
        LocalUser* user = Social::get_localUser();
        TrackImage(user->get_image());
        return user;
    }
    int Logged(const char* text) const { return log.Count(text); }

    TestGameCenter backend;
};

TEST_F(SocialPlatformTest, WithoutGameCenterTheSignInAnswersBeforeItReturns)
{
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    Social::get_Active()->Authenticate(user, AuthenticateCallback::New(System::String::New("answer"), &RecordAnswer));
    ASSERT_EQ((std::vector<std::string>{"answer:false:GameCenter is not supported"}), s_Calls);
    // The queries of a device without GameCenter, as the local user now holds them.
    EXPECT_FALSE(user->get_authenticated());
    EXPECT_EQ("", Utf8(user->get_userName()));
    EXPECT_EQ("", Utf8(user->get_id()));
    EXPECT_FALSE(user->get_underage());
    EXPECT_EQ(nullptr, user->get_image());
    EXPECT_EQ(0, GetPendingGameCenterCallbackCount());
    // The same platform object for every use.
    EXPECT_EQ(Social::get_Active(), ActivePlatform::get_Instance());
}

TEST_F(SocialPlatformTest, SignedInPlayerIsAnsweredAtOnceWithTheUserRefreshed)
{
    backend.signedIn = true;
    SetGameCenterBackend(&backend);
    // The user was made before the player signed in: still the placeholder.
    GameCenterPlatform::AuthenticateCallbackWrapper(0, nullptr);
    backend.signedIn = true;
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    s_Calls.clear();
    user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
    EXPECT_EQ((std::vector<std::string>{"true signed-in Ada G:1815"}), s_Calls);
}

TEST_F(SocialPlatformTest, OfTwoPendingSignInsOnlyTheSecondIsAnsweredAfterTheRefresh)
{
    SetGameCenterBackend(&backend);
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    user->Authenticate(Bool("first"));
    user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
    EXPECT_EQ(2, backend.pendingSignIns);
    EXPECT_TRUE(s_Calls.empty());
    backend.FinishSignIn();
    EXPECT_TRUE(s_Calls.empty()) << "queued answers wait for the frame's pump";
    ProcessGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"true signed-in Ada G:1815"}), s_Calls);
    // The pending callback was cleared by its one call.
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    EXPECT_EQ(1u, s_Calls.size());
}

TEST_F(SocialPlatformTest, AnAnswerBeforeAnyLocalUserMakesTheUserFirst)
{
    backend.signedIn = true;
    SetGameCenterBackend(&backend);
    EXPECT_NO_THROW(GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr));
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ("G:1815", Utf8(user->get_id()));
}

TEST_F(SocialPlatformTest, RequestsBeforeSignInAnswerAtOnceAndReachNothing)
{
    SetGameCenterBackend(&backend);
    GameCenterPlatform* platform = Social::get_Active();
    TrackImage(Social::get_localUser()->get_image());
    log.entries.clear();
    platform->LoadFriends(Social::get_localUser(), Bool("friends"));
    platform->LoadAchievements(Arrays("achievements"));
    platform->LoadAchievementDescriptions(Arrays("descriptions"));
    Social::ReportProgress(System::String::New("a"), 50, Bool("progress"));
    platform->ReportScore(7, System::String::New("b"), Bool("score"));
    platform->LoadScores(System::String::New("b"), Arrays("scores"));
    platform->LoadScores(Leaderboard::New(), Bool("board"));
    platform->LoadUsers(nullptr, Arrays("users"));
    EXPECT_FALSE(platform->GetLoading(Leaderboard::New()));
    platform->ShowAchievementsUI();
    platform->LoadFriends(Social::get_localUser(), nullptr);
    EXPECT_EQ((std::vector<std::string>{"friends:false", "achievements:0", "descriptions:0", "progress:false",
                                        "score:false", "scores:0", "board:false", "users:0"}),
              s_Calls);
    EXPECT_TRUE(backend.requests.empty());
    EXPECT_EQ(11, Logged(GameCenterPlatform::kNotAuthenticatedText));
}

TEST_F(SocialPlatformTest, QueuedAnswersArriveOnePerFrameInOrderAfterTheirRecords)
{
    LocalUser* user = SignedInUser();
    GameCenterPlatform* platform = Social::get_Active();
    platform->LoadFriends(user, Bool("friends"));
    Social::ReportProgress(System::String::New("ach"), 100, Bool("progress"));
    ASSERT_EQ((std::vector<std::string>{"LoadFriends", "ReportProgress ach 100"}), backend.requests);
    EXPECT_EQ(2, GetPendingGameCenterCallbackCount());
    // Nothing is filled on the requesting call's stack either.
    EXPECT_EQ(0, GameCenterPlatform::GetFriendCache()->GetLength());

    ProcessGameCenterCallbacks();
    ASSERT_EQ((std::vector<std::string>{"friends:true"}), s_Calls);
    Nakri::Array<UserProfile*>* friends = GameCenterPlatform::GetFriendCache();
    ASSERT_EQ(2, friends->GetLength());
    EXPECT_EQ("Grace", Utf8((*friends)[0]->get_userName()));
    EXPECT_EQ("Alan", Utf8((*friends)[1]->get_userName()));
    EXPECT_EQ(friends, user->get_friends());

    ProcessGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"friends:true", "progress:true"}), s_Calls);
    ProcessGameCenterCallbacks();
    EXPECT_EQ(2u, s_Calls.size());
    EXPECT_EQ(0, GetPendingGameCenterCallbackCount());
}

TEST_F(SocialPlatformTest, ClearingToTheSameSizeKeepsTheArray)
{
    GameCenterPlatform::ClearFriends(2);
    Nakri::Array<UserProfile*>* first = GameCenterPlatform::GetFriendCache();
    GcUserProfileData record{System::String::New("Grace"), System::String::New("g"), 1, nullptr};
    GameCenterPlatform::SetFriends(record, 1);
    GameCenterPlatform::ClearFriends(2);
    EXPECT_EQ(first, GameCenterPlatform::GetFriendCache());
    ASSERT_NE(nullptr, (*first)[1]);
    EXPECT_EQ("Grace", Utf8((*first)[1]->get_userName()));
    GameCenterPlatform::ClearFriends(3);
    EXPECT_NE(first, GameCenterPlatform::GetFriendCache());
}

TEST_F(SocialPlatformTest, ImageIndexOutsideTheArrayLogsOnce)
{
    GameCenterPlatform::ClearAchievementDescriptions(2);
    GameCenterPlatform::ClearUsers(2);
    for (int32_t index : {-1, 2})
    {
        SCOPED_TRACE(index);
        log.entries.clear();
        EXPECT_NO_THROW(GameCenterPlatform::SetAchievementDescriptionImage(nullptr, index));
        EXPECT_EQ(1, Logged(GameCenterPlatform::kDescriptionImageIndexText));
        EXPECT_NO_THROW(GameCenterPlatform::SetUserImage(nullptr, index));
        EXPECT_EQ(1, Logged(GameCenterPlatform::kUserImageIndexText));
        EXPECT_EQ(1, Logged(GameCenterPlatform::kUserImageIndexDetailText));
        EXPECT_EQ(3u, log.entries.size());
    }
    // The description setter itself raises for a bad index.
    GcAchievementDescriptionData record{};
    EXPECT_THROW(GameCenterPlatform::SetAchievementDescription(record, 2), Nakri::ManagedException);
}

TEST_F(SocialPlatformTest, EmptyDescriptionsAreLoggedAndStillHandedOver)
{
    GameCenterPlatform::ClearAchievementDescriptions(0);
    GameCenterPlatform::TriggerAchievementDescriptionCallback(Arrays("descriptions"));
    GameCenterPlatform::TriggerAchievementDescriptionCallback(nullptr);
    EXPECT_EQ((std::vector<std::string>{"descriptions:0"}), s_Calls);
    EXPECT_EQ(1, Logged(GameCenterPlatform::kNoDescriptionsText));
}

TEST_F(SocialPlatformTest, LeaderboardLoadsPassTheBoardAndNullForNoUsers)
{
    SignedInUser();
    GameCenterPlatform* platform = Social::get_Active();
    Leaderboard* board = Leaderboard::New();
    board->set_id(System::String::New("hiscore"));
    board->m_UserIDs = Nakri::Array<System::String*>::New(0);
    EXPECT_FALSE(platform->GetLoading(board)) << "a board never loaded";
    platform->LoadScores(board, Bool("board"));
    EXPECT_EQ((std::vector<std::string>{"LoadScores hiscore 1 10 null 0 2"}), backend.requests);
    EXPECT_TRUE(platform->GetLoading(board));
    EXPECT_FALSE(platform->GetLoading(Leaderboard::New()));
    EXPECT_EQ(1, GameCenterPlatform::GetLeaderboards()->Count());
    // A null board raises before an entry is appended.
    EXPECT_THROW(platform->LoadScores(nullptr, Bool("none")), Nakri::ManagedException);
    EXPECT_EQ(1, GameCenterPlatform::GetLeaderboards()->Count());
    // A board of another class is refused by the cast.
    EXPECT_THROW(platform->LoadScores(System::String::New("x"), Bool("none")), Nakri::ManagedException);
}

TEST_F(SocialPlatformTest, TheModuleInstallsThePumpInTheGameCenterPhase)
{
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kPlayerLoopGameCenterSlot];
    const PlayerLoopFunction previous = slot;
    slot = nullptr;
    GlobalCallbacks callbacks{};
    RegisterGameCenterModule(callbacks);
    callbacks.moduleInitializeHooks.Invoke();
    EXPECT_EQ(&ProcessGameCenterCallbacks, slot);
    callbacks.moduleCleanupHooks.Invoke();
    EXPECT_EQ(&ProcessGameCenterCallbacks, slot) << "shutdown leaves the pump";
    slot = previous;
}

TEST_F(SocialPlatformTest, AnswersQueuedFromAnotherThreadAreDeliveredOnThePump)
{
    SetGameCenterBackend(&backend);
    GameCenterPlatform* platform = Social::get_Active();
    platform->ResetAllAchievements(Bool("reset"));
    constexpr int kAnswers = 50;
    std::thread completions(
        []
        {
            for (int i = 0; i < kAnswers; ++i)
            {
                ScriptingArguments result;
                result.AddBoolean(i % 2 == 0);
                QueueGameCenterCallback("TriggerResetAchievementCallback", Nakri::kNullGCHandle, result);
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s_Calls.size() < size_t(kAnswers) && std::chrono::steady_clock::now() < deadline)
        ProcessGameCenterCallbacks();
    completions.join();
    ASSERT_EQ(size_t(kAnswers), s_Calls.size());
    for (int i = 0; i < kAnswers; ++i)
        EXPECT_EQ(i % 2 == 0 ? "reset:true" : "reset:false", s_Calls[i]);
}
TEST_F(SocialPlatformTest, TheLeaderboardLoaderCannotBeMarshalledByValue)
{
    GcLeaderboard* loader = GcLeaderboard::New(Leaderboard::New());
    alignas(16) unsigned char destination[64] = {};
    System::Exception* refused = Nakri::RunGuarded(
        [&] { Nakri::CopyValueToNative(GcLeaderboard::StaticClass(), &loader->nativeLeaderboard, destination); });
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ("Cannot marshal field 'm_GenericLeaderboard' of type 'GcLeaderboard': Reference type field marshaling "
              "is not supported.",
              Utf8(refused->GetMessage()));
}

[[gnu::noinline]] void MakeUnreferencedLoader()
{
    Leaderboard* board = Leaderboard::New();
    board->set_id(System::String::New("hiscore"));
    GcLeaderboard::New(board)->Internal_LoadScores(board->get_id(), 1, 10, nullptr, 0, 2, nullptr);
}

TEST_F(SocialPlatformTest, AnUnreferencedLoaderReleasesItsRecordOnce)
{
    SignedInUser();
    MakeUnreferencedLoader();
    ASSERT_FALSE(backend.lastRecord.expired());
    // The finalizer's Dispose drops the object's reference; the record goes
    // with it (a second release would be a double free under the sanitizer).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!backend.lastRecord.expired() && std::chrono::steady_clock::now() < deadline)
    {
        Nakri::CollectGarbage();
        std::this_thread::yield();
    }
    EXPECT_TRUE(backend.lastRecord.expired());
    for (int i = 0; i < 3; ++i)
        Nakri::CollectGarbage();
}
} // namespace
} // namespace BindingTests
