/*
 * Drives the Game Center bindings from the script API down to a fake GameKit and checks what comes
 * back. Tables of plain functions are registered under the GK class names. Each request that
 * reaches them is recorded in the current fixture's TestGameKit, reached through s_Kit, and most
 * keep a handler for later. An answer travels in two stages: Answer() runs the kept handlers,
 * which queue script callbacks, and ProcessGameCenterCallbacks() then delivers those one per call
 * into s_Calls. Tests compare both records, so the order of Answer(), pump and check matters.
 * After swapping a class, a test calls ResetGameKitClassesForTesting() before it makes requests.
 */
#include "Classes/Corva/ShellClassRegistry.h"
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/GameKit/GameKit.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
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
#include "Platform/ManagedRuntime/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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

// Null turns into "<null>" so that the expectations can tell a missing string from an empty one.
// The cast is unchecked: the object must be a managed string.
std::string Utf8(System::Object* text)
{
    return text != nullptr ? System::String::ToUtf8(static_cast<System::String*>(text)) : std::string("<null>");
}

// What the scripts' callbacks saw, in order.
std::vector<std::string> s_Calls;

// The target is the managed string that Bool() bound to the callback, and it serves as a label:
// Bool("friends") answered with true records "friends:true".
void RecordBool(System::Object* target, bool value)
{
    s_Calls.push_back(Utf8(target) + (value ? ":true" : ":false"));
}

// Records three parts, the last being the error text, as in "answer:false:GameCenter is not
// supported". A missing error would end in "<null>".
void RecordAnswer(System::Object* target, bool success, System::Object* error)
{
    s_Calls.push_back(Utf8(target) + (success ? ":true:" : ":false:") + Utf8(error));
}

// Keeps just the length, so an empty array ("users:0") and no array at all ("users:null") stay
// distinct.
void RecordArray(System::Object* target, System::Object* array)
{
    s_Calls.push_back(Utf8(target) + ":" +
                      (array != nullptr ? std::to_string(static_cast<System::Array*>(array)->GetLength()) : "null"));
}

// The local user's state as the sign-in callback sees it.
void RecordLocalUser(System::Object* /*target*/, bool success)
{
    // Reads the user inside the callback rather than after it, which proves that the refresh came
    // before the answer. A refreshed user gives "true signed-in Ada G:1815".
    LocalUser* user = Social::get_localUser();
    s_Calls.push_back(std::string(success ? "true " : "false ") + (user->get_authenticated() ? "signed-in " : "out ") +
                      Utf8(user->get_userName()) + " " + Utf8(user->get_id()));
}

// The name travels as the callback's target object, so one static function can serve all the
// callbacks and still tell them apart.
BoolCallback* Bool(const char* name)
{
    return BoolCallback::New(System::String::New(name), &RecordBool);
}
ArrayCallback* Arrays(const char* name)
{
    return ArrayCallback::New(System::String::New(name), &RecordArray);
}

// A device's GameKit, driven by the test: its classes, registered under the
// GameKit names, record every request and keep their handlers until the test
// answers them (as GameKit answers later, on its own turn).
struct TestGameKit
{
    // Runs the handlers waiting, and those they start, in order.
    void Answer()
    {
        // The handler is moved out and popped before it runs, because running it may append to the
        // same deque. A progress report depends on this: the answer to LoadAchievements starts the
        // report, whose own handler is then run by the same loop.
        while (!pending.empty())
        {
            std::function<void()> next = std::move(pending.front());
            pending.pop_front();
            next();
        }
    }
    // The system's sign-in sheet finished.
    void FinishSignIn()
    {
        // Both flags are set before the handler runs, so a query made from inside it already sees
        // a signed-in player. The handler gets two nulls, neither a view to present nor an error,
        // and it stays stored afterwards.
        signedIn = true;
        local->isAuthenticated = true;
        if (authenticate)
            authenticate(nullptr, nullptr);
    }

    // The flag the tests set. TestLocalPlayer copies it into the player whenever the player is
    // asked for, so setting it alone is enough to sign in.
    bool signedIn = false;
    std::shared_ptr<gamekit::LocalPlayer> local;
    // A single slot: a second sign-in overwrites the first handler, which is then never called.
    gamekit::AuthenticateHandler authenticate;
    // Counts the handlers ever set. It does not go down when a sign-in finishes.
    int pendingSignIns = 0;
    // Handlers waiting for Answer(). The sign-in handler is kept apart in authenticate and photo
    // answers in s_Photos, so Answer() runs neither.
    std::deque<std::function<void()>> pending;
    std::vector<std::string> requests;
};
// The method tables hold plain function pointers, which cannot carry a fixture, so the functions
// find their state here. It points into the running fixture and is null between tests, so the Test
// and Pair functions that record or queue may be called only while a fixture lives.
TestGameKit* s_Kit = nullptr;

// The one local player, an instance of the class asked.
std::shared_ptr<gamekit::LocalPlayer> TestLocalPlayer(const shell::ShellClass* localPlayerClass)
{
    // One player object serves the whole test while tests register different GKLocalPlayer
    // classes, so its class is set anew on each request. The sign-in flag is copied at the same
    // moment, which lets a test change signedIn at any time.
    s_Kit->local->isa = localPlayerClass;
    s_Kit->local->isAuthenticated = s_Kit->signedIn;
    return s_Kit->local;
}
void TestSetAuthenticateHandler(gamekit::Object&, gamekit::AuthenticateHandler handler)
{
    s_Kit->requests.push_back("Authenticate");
    // The one handler GameKit keeps.
    s_Kit->authenticate = std::move(handler);
    // Counted for each call although just the last handler survives: two sign-ins leave 2 here and
    // one handler above.
    ++s_Kit->pendingSignIns;
}
// Answers later with two fixed players, whose names double as their ids. They are made with a null
// class, unlike the players of PhotoLoadPlayers, which carry a class that offers photos.
void TestLoadFriendPlayers(gamekit::Object&, gamekit::PlayersHandler handler)
{
    s_Kit->requests.push_back("LoadFriends");
    s_Kit->pending.push_back(
        [handler]()
        {
            std::vector<std::shared_ptr<gamekit::Player>> players;
            for (const char* name : {"Grace", "Alan"})
            {
                auto player = std::make_shared<gamekit::Player>(nullptr);
                player->alias = name;
                player->playerID = name;
                players.push_back(player);
            }
            handler(players, nullptr);
        });
}
// Records the request and drops the handler, so a user load through this class is never answered.
// Tests that need an answer register PairLoadPlayers or PhotoLoadPlayers instead.
void TestLoadPlayers(const shell::ShellClass*, const std::vector<std::string>& ids, gamekit::PlayersHandler)
{
    s_Kit->requests.push_back("LoadUsers " + std::to_string(ids.size()));
}
// Creation takes two calls, as in Objective-C: alloc makes the object with its class and init
// fills it in and returns it. The init functions use shared_from_this(), which needs an object
// already owned by a shared_ptr, as the one from alloc is.
gamekit::Id TestAllocAchievement(const shell::ShellClass* objectClass)
{
    return std::make_shared<gamekit::Achievement>(objectClass);
}
gamekit::Id TestInitAchievement(gamekit::Object& self, const std::string& id)
{
    static_cast<gamekit::Achievement&>(self).identifier = id;
    return self.shared_from_this();
}
// Answers with no achievements, so a progress report finds none to update and has to create its
// own through alloc and initWithIdentifier:.
void TestLoadAchievements(const shell::ShellClass*, gamekit::AchievementsHandler handler)
{
    s_Kit->requests.push_back("LoadAchievements");
    s_Kit->pending.push_back([handler]() { handler({}, nullptr); });
}
// Records one line for each achievement but keeps one handler for the whole call. The percentage
// is cut to an int so that 50 reads "50" and not "50.000000".
void TestReportAchievements(const shell::ShellClass*,
                            const std::vector<std::shared_ptr<gamekit::Achievement>>& achievements,
                            gamekit::ErrorHandler handler)
{
    for (const auto& achievement : achievements)
        s_Kit->requests.push_back("ReportProgress " + achievement->identifier + " " +
                                  std::to_string(int(achievement->percentComplete)));
    s_Kit->pending.push_back([handler]() { handler(nullptr); });
}
// Adds what the checks need to know about a leaderboard: how it was initialised and whether a load
// is running. The functions below cast to this type unchecked, which holds because both
// leaderboard tables use TestAllocLeaderboard for alloc.
struct TestLeaderboard : gamekit::Leaderboard
{
    using gamekit::Leaderboard::Leaderboard;
    bool forPlayers = false;
    bool loading = false;
};
gamekit::Id TestAllocLeaderboard(const shell::ShellClass* objectClass)
{
    return std::make_shared<TestLeaderboard>(objectClass);
}
gamekit::Id TestInitLeaderboard(gamekit::Object& self)
{
    return self.shared_from_this();
}
// Sets forPlayers even for an empty list, so a request would show "0" for a board made with no ids
// and "null" for one made with plain init.
gamekit::Id TestInitLeaderboardWithPlayerIDs(gamekit::Object& self, const std::vector<std::string>& ids)
{
    static_cast<TestLeaderboard&>(self).forPlayers = true;
    static_cast<TestLeaderboard&>(self).playerIDs = ids;
    return self.shared_from_this();
}
std::string TestBoard(gamekit::Object& self)
{
    return static_cast<gamekit::Leaderboard&>(self).board;
}
void TestSetBoard(gamekit::Object& self, const std::string& board)
{
    static_cast<gamekit::Leaderboard&>(self).board = board;
}
// Flattens the board's settings into one line: board, first rank, count, number of player ids or
// "null", player scope, time scope. A board "hiscore" for ranks from 1, ten of them, with no
// players, scope 0 and time 2 gives "LoadScores hiscore 1 10 null 0 2".
void TestLoadScores(gamekit::Object& self, gamekit::ScoresHandler handler)
{
    auto& board = static_cast<TestLeaderboard&>(self);
    board.loading = true;
    s_Kit->requests.push_back("LoadScores " + board.board + " " + std::to_string(board.range.location) + " " +
                              std::to_string(board.range.length) + " " +
                              (board.forPlayers ? std::to_string(board.playerIDs.size()) : "null") + " " +
                              std::to_string(board.playerScope) + " " + std::to_string(board.timeScope));
    // The waiting handler owns the board through this pointer. A plain reference would dangle if
    // the caller let go of the board before the test answered.
    auto self_ = std::static_pointer_cast<TestLeaderboard>(self.shared_from_this());
    s_Kit->pending.push_back(
        [self_, handler]()
        {
            // Cleared before the handler runs, so code called from the handler sees a load that
            // has finished.
            self_->loading = false;
            handler({}, nullptr);
        });
}
bool TestIsLoading(gamekit::Object& self)
{
    return static_cast<TestLeaderboard&>(self).loading;
}

// A class takes its method table as a bare pointer without a length, so each table must end with
// kEndOfMethods. The signature type given to each entry has to match the function beside it.
const shell::ShellMethod kTestPlayerMethods[] = {
    gamekit::ClassMethod<gamekit::sig::LoadPlayersForIdentifiers>("loadPlayersForIdentifiers:withCompletionHandler:",
                                                                  &TestLoadPlayers),
    gamekit::kEndOfMethods,
};
// Offers only the player-based friends selector. The identifier-based one is in
// kOlderLocalPlayerMethods and kBothLocalPlayerMethods.
const shell::ShellMethod kTestLocalPlayerMethods[] = {
    gamekit::ClassMethod<gamekit::sig::LocalPlayerGetter>("localPlayer", &TestLocalPlayer),
    gamekit::InstanceMethod<gamekit::sig::SetAuthenticateHandler>("setAuthenticateHandler:",
                                                                  &TestSetAuthenticateHandler),
    gamekit::InstanceMethod<gamekit::sig::LoadFriendPlayers>("loadFriendPlayersWithCompletionHandler:",
                                                             &TestLoadFriendPlayers),
    gamekit::kEndOfMethods,
};
const shell::ShellMethod kTestAchievementMethods[] = {
    gamekit::ClassMethod<gamekit::sig::Alloc>("alloc", &TestAllocAchievement),
    gamekit::InstanceMethod<gamekit::sig::InitWithString>("initWithIdentifier:", &TestInitAchievement),
    gamekit::ClassMethod<gamekit::sig::LoadAchievements>("loadAchievementsWithCompletionHandler:",
                                                         &TestLoadAchievements),
    gamekit::ClassMethod<gamekit::sig::ReportAchievements>("reportAchievements:withCompletionHandler:",
                                                           &TestReportAchievements),
    gamekit::kEndOfMethods,
};
const shell::ShellMethod kTestLeaderboardMethods[] = {
    gamekit::ClassMethod<gamekit::sig::Alloc>("alloc", &TestAllocLeaderboard),
    gamekit::InstanceMethod<gamekit::sig::Init>("init", &TestInitLeaderboard),
    gamekit::InstanceMethod<gamekit::sig::InitWithPlayerIDs>("initWithPlayerIDs:", &TestInitLeaderboardWithPlayerIDs),
    gamekit::InstanceMethod<gamekit::sig::StringGetter>("identifier", &TestBoard),
    gamekit::InstanceMethod<gamekit::sig::StringSetter>("setIdentifier:", &TestSetBoard),
    gamekit::InstanceMethod<gamekit::sig::LoadScores>("loadScoresWithCompletionHandler:", &TestLoadScores),
    gamekit::InstanceMethod<gamekit::sig::BoolGetter>("isLoading", &TestIsLoading),
    gamekit::kEndOfMethods,
};

// The device's GameKit classes, by name.
const shell::ShellClass kTestPlayerClass = {"GKPlayer", nullptr, nullptr, nullptr, kTestPlayerMethods};
// GKLocalPlayer must stay first, since the fixture builds the local player from entry 0. The
// GKPlayer entry is a copy of kTestPlayerClass, while GKLocalPlayer points to the original; both
// lead to the same method table. Entries without a table exist by name alone and offer no selector
// of their own.
const shell::ShellClass kTestClasses[] = {
    {"GKLocalPlayer", &kTestPlayerClass, nullptr, nullptr, kTestLocalPlayerMethods},
    kTestPlayerClass,
    {"GKAchievement", nullptr, nullptr, nullptr, kTestAchievementMethods},
    {"GKAchievementDescription", nullptr, nullptr, nullptr},
    {"GKScore", nullptr, nullptr, nullptr},
    {"GKLeaderboard", nullptr, nullptr, nullptr, kTestLeaderboardMethods},
    {"GKGameCenterViewController", nullptr, nullptr, nullptr},
};

// Classes offering both selectors of each pair, or the older alone; each
// selector records its name.
void PairLoadFriendPlayers(gamekit::Object&, gamekit::PlayersHandler handler)
{
    s_Kit->requests.push_back("loadFriendPlayersWithCompletionHandler:");
    s_Kit->pending.push_back([handler]() { handler({}, nullptr); });
}
// The older selector hands back identifiers instead of players, hence the different handler type.
// An empty list is enough, because the test counts answers and does not look at the friends.
void PairLoadFriends(gamekit::Object&, gamekit::IdentifiersHandler handler)
{
    s_Kit->requests.push_back("loadFriendsWithCompletionHandler:");
    s_Kit->pending.push_back([handler]() { handler({}, nullptr); });
}
gamekit::Id PairAllocScore(const shell::ShellClass* objectClass)
{
    return std::make_shared<gamekit::Score>(objectClass);
}
// The board name is appended without a space, so board "b" is recorded as
// "initWithLeaderboardIdentifier:b".
gamekit::Id PairInitWithLeaderboardIdentifier(gamekit::Object& self, const std::string& board)
{
    s_Kit->requests.push_back("initWithLeaderboardIdentifier:" + board);
    return self.shared_from_this();
}
gamekit::Id PairInitWithCategory(gamekit::Object& self, const std::string& board)
{
    s_Kit->requests.push_back("initWithCategory:" + board);
    return self.shared_from_this();
}
// A class method that takes the scores as a list, where PairReportScore is called on the score
// itself. Using at(0) makes an empty list throw instead of reading past its end.
void PairReportScores(const shell::ShellClass*, const std::vector<std::shared_ptr<gamekit::Score>>& scores,
                      gamekit::ErrorHandler handler)
{
    s_Kit->requests.push_back("reportScores:withCompletionHandler: " + std::to_string(scores.at(0)->value));
    s_Kit->pending.push_back([handler]() { handler(nullptr); });
}
void PairReportScore(gamekit::Object& self, gamekit::ErrorHandler handler)
{
    s_Kit->requests.push_back("reportScoreWithCompletionHandler: " +
                              std::to_string(static_cast<gamekit::Score&>(self).value));
    s_Kit->pending.push_back([handler]() { handler(nullptr); });
}
// Returns one player for each id asked for, so the number carries through to the next request: two
// ids lead to "initWithPlayers: 2".
void PairLoadPlayers(const shell::ShellClass*, const std::vector<std::string>& ids, gamekit::PlayersHandler handler)
{
    s_Kit->requests.push_back("loadPlayersForIdentifiers:withCompletionHandler: " + std::to_string(ids.size()));
    s_Kit->pending.push_back(
        [ids, handler]()
        {
            std::vector<std::shared_ptr<gamekit::Player>> players;
            for (const std::string& id : ids)
            {
                players.push_back(std::make_shared<gamekit::Player>(nullptr));
                players.back()->playerID = id;
            }
            handler(players, nullptr);
        });
}
gamekit::Id PairInitWithPlayers(gamekit::Object& self, const std::vector<std::shared_ptr<gamekit::Player>>& players)
{
    s_Kit->requests.push_back("initWithPlayers: " + std::to_string(players.size()));
    return self.shared_from_this();
}
gamekit::Id PairInitWithPlayerIDs(gamekit::Object& self, const std::vector<std::string>& ids)
{
    s_Kit->requests.push_back("initWithPlayerIDs: " + std::to_string(ids.size()));
    return self.shared_from_this();
}
// Records nothing, which keeps the expected lists down to the selectors under test, but still
// answers so that the script callback arrives.
void PairLoadScores(gamekit::Object&, gamekit::ScoresHandler handler)
{
    s_Kit->pending.push_back([handler]() { handler({}, nullptr); });
}

// The older selector is listed before the newer one, here and in the other tables that hold a
// pair. A lookup that simply took the first match in the table would therefore pick the older and
// fail the test.
const shell::ShellMethod kBothLocalPlayerMethods[] = {
    gamekit::ClassMethod<gamekit::sig::LocalPlayerGetter>("localPlayer", &TestLocalPlayer),
    gamekit::InstanceMethod<gamekit::sig::LoadFriends>("loadFriendsWithCompletionHandler:", &PairLoadFriends),
    gamekit::InstanceMethod<gamekit::sig::LoadFriendPlayers>("loadFriendPlayersWithCompletionHandler:",
                                                             &PairLoadFriendPlayers),
    gamekit::kEndOfMethods,
};
const shell::ShellMethod kOlderLocalPlayerMethods[] = {
    gamekit::ClassMethod<gamekit::sig::LocalPlayerGetter>("localPlayer", &TestLocalPlayer),
    gamekit::InstanceMethod<gamekit::sig::LoadFriends>("loadFriendsWithCompletionHandler:", &PairLoadFriends),
    gamekit::kEndOfMethods,
};
const shell::ShellMethod kBothScoreMethods[] = {
    gamekit::ClassMethod<gamekit::sig::Alloc>("alloc", &PairAllocScore),
    gamekit::InstanceMethod<gamekit::sig::InitWithString>("initWithCategory:", &PairInitWithCategory),
    gamekit::InstanceMethod<gamekit::sig::InitWithString>("initWithLeaderboardIdentifier:",
                                                          &PairInitWithLeaderboardIdentifier),
    gamekit::InstanceMethod<gamekit::sig::WithErrorHandler>("reportScoreWithCompletionHandler:", &PairReportScore),
    gamekit::ClassMethod<gamekit::sig::ReportScores>("reportScores:withCompletionHandler:", &PairReportScores),
    gamekit::kEndOfMethods,
};
// Keeps alloc beside the two older selectors, since a score object is needed before its instance
// method can report it.
const shell::ShellMethod kOlderScoreMethods[] = {
    gamekit::ClassMethod<gamekit::sig::Alloc>("alloc", &PairAllocScore),
    gamekit::InstanceMethod<gamekit::sig::InitWithString>("initWithCategory:", &PairInitWithCategory),
    gamekit::InstanceMethod<gamekit::sig::WithErrorHandler>("reportScoreWithCompletionHandler:", &PairReportScore),
    gamekit::kEndOfMethods,
};
// This one selector decides the leaderboard pair: initWithPlayers: needs player objects, and
// loading them by id is how they are obtained. Without it the ids go straight to
// initWithPlayerIDs:.
const shell::ShellMethod kBothPlayerMethods[] = {
    gamekit::ClassMethod<gamekit::sig::LoadPlayersForIdentifiers>("loadPlayersForIdentifiers:withCompletionHandler:",
                                                                  &PairLoadPlayers),
    gamekit::kEndOfMethods,
};
// Serves both leaderboard cases unchanged; what differs between them is the GKPlayer class
// registered beside it. Plain init is left out because both cases pass ids.
const shell::ShellMethod kPairLeaderboardMethods[] = {
    gamekit::ClassMethod<gamekit::sig::Alloc>("alloc", &TestAllocLeaderboard),
    gamekit::InstanceMethod<gamekit::sig::InitWithPlayerIDs>("initWithPlayerIDs:", &PairInitWithPlayerIDs),
    gamekit::InstanceMethod<gamekit::sig::InitWithPlayers>("initWithPlayers:", &PairInitWithPlayers),
    gamekit::InstanceMethod<gamekit::sig::LoadScores>("loadScoresWithCompletionHandler:", &PairLoadScores),
    gamekit::kEndOfMethods,
};

// Players whose photos the test hands over one by one, in any order.
std::vector<std::function<void()>> s_Photos;
// Declared ahead because the two refer to each other: PhotoLoadPlayers makes players of this
// class, and the class's table lists PhotoLoadPlayers.
extern const shell::ShellClass kPhotoPlayerClass;
void PhotoLoadPlayers(const shell::ShellClass*, const std::vector<std::string>& ids, gamekit::PlayersHandler handler)
{
    s_Kit->pending.push_back(
        [ids, handler]()
        {
            std::vector<std::shared_ptr<gamekit::Player>> players;
            for (const std::string& id : ids)
            {
                players.push_back(std::make_shared<gamekit::Player>(&kPhotoPlayerClass));
                players.back()->playerID = id;
            }
            handler(players, nullptr);
        });
}
// Keeps the answer in s_Photos rather than in pending, so Answer() does not run it and the test
// can choose the order. Handlers are stored in the order the photos were asked for.
void PhotoLoadPhoto(gamekit::Object&, int32_t, gamekit::ImageHandler handler)
{
    s_Photos.push_back(
        [handler]()
        {
            // The error lives on this stack frame and is passed by address, so the handler may use
            // it only during the call. Each photo ends in this error, which shows that a failed
            // photo still counts towards finishing its load.
            const gamekit::Error error{gamekit::kErrorNoPhoto, "no photo"};
            handler(nullptr, &error);
        });
}
const shell::ShellMethod kPhotoPlayerMethods[] = {
    gamekit::ClassMethod<gamekit::sig::LoadPlayersForIdentifiers>("loadPlayersForIdentifiers:withCompletionHandler:",
                                                                  &PhotoLoadPlayers),
    gamekit::InstanceMethod<gamekit::sig::LoadPhotoForSize>("loadPhotoForSize:withCompletionHandler:", &PhotoLoadPhoto),
    gamekit::kEndOfMethods,
};
// Uses the GKPlayer name, so registering it puts it in the place of the fixture's player class,
// and the fixture's destructor removes it by that name like the rest.
const shell::ShellClass kPhotoPlayerClass = {"GKPlayer", nullptr, nullptr, nullptr, kPhotoPlayerMethods};

// Gives each test its own fake GameKit and a platform without leftovers. The class registry, the
// platform's statics, the callback queue and s_Calls outlive a test, so the constructor and the
// destructor both put them in order.
class SocialPlatformTest : public RenderingApiTest
{
protected:
    SocialPlatformTest()
    {
        // Set first, because the setup below may already call into the fake classes, and those go
        // through this pointer.
        s_Kit = &backend;
        backend.local = std::make_shared<gamekit::LocalPlayer>(&kTestClasses[0]);
        backend.local->alias = "Ada";
        backend.local->playerID = "G:1815";
        for (const shell::ShellClass& gameKitClass : kTestClasses)
            shell::RegisterShellClass(&gameKitClass);
        // Comes after the registrations, so that the module looks up the classes just registered
        // and not those it found for an earlier test.
        ResetGameKitClassesForTesting();
        s_Calls.clear();
        GameCenterPlatform::ResetStatics();
        DrainQueue();
    }
    ~SocialPlatformTest() override
    {
        // Delivers what the test left queued while the fake GameKit is still in place. The pointer
        // to it is cleared last, after the steps that could still lead to a call into it.
        DrainQueue();
        GameCenterPlatform::ResetStatics();
        for (const shell::ShellClass& gameKitClass : kTestClasses)
            shell::RemoveShellClass(gameKitClass.name);
        ResetGameKitClassesForTesting();
        s_Kit = nullptr;
    }
    // One pump call delivers one answer, so emptying the queue takes a loop, which also covers
    // answers queued by a callback on the way. The answers are delivered, not discarded, and can
    // therefore still add to s_Calls.
    static void DrainQueue()
    {
        while (GetPendingGameCenterCallbackCount() > 0)
            ProcessGameCenterCallbacks();
    }
    // The placeholder images of the profiles made are engine textures.
    void TrackImage(CorvaEngine::Texture2D* image)
    {
        // Skips a missing image and also a managed texture that has no native object, since there
        // is nothing to track for either.
        if (image != nullptr)
            if (Object* native = GetCachedNativePointer(image))
                Track(native);
    }
    // Signs in without a sign-in request: the flag is set before the user is fetched, and the
    // platform's queries read it through the local player. No "Authenticate" line appears in
    // backend.requests, so tests can compare that list exactly.
    LocalUser* SignedInUser()
    {
        backend.signedIn = true;
        LocalUser* user = Social::get_localUser();
        TrackImage(user->get_image());
        return user;
    }
    int Logged(const char* text) const { return log.Count(text); }

    TestGameKit backend;
};

// Nothing is pumped or answered between Authenticate and the check, so the refusal must have been
// delivered on the caller's own stack.
TEST_F(SocialPlatformTest, WithoutGameCenterTheSignInAnswersBeforeItReturns)
{
    // A device without GameKit: none of its classes is there.
    for (const shell::ShellClass& gameKitClass : kTestClasses)
        shell::RemoveShellClass(gameKitClass.name);
    ResetGameKitClassesForTesting();
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    Social::get_Active()->Authenticate(user, AuthenticateCallback::New(System::String::New("answer"), &RecordAnswer));
    ASSERT_EQ((std::vector<std::string>{"answer:false:GameCenter is not supported"}), s_Calls);
    // The queries of a device without GameCenter, as the local user now holds them.
    EXPECT_FALSE(user->get_authenticated());
    // Empty and not null: Utf8 would have returned "<null>" for a missing string.
    EXPECT_EQ("", Utf8(user->get_userName()));
    EXPECT_EQ("", Utf8(user->get_id()));
    EXPECT_FALSE(user->get_underage());
    // The user's image is the placeholder still: 76 x 76, format 5.
    CorvaEngine::Texture2D* image = GameCenterPlatform_Internal_UserImage();
    TrackImage(image);
    ASSERT_NE(nullptr, image);
    auto* native = static_cast<::Texture2D*>(GetCachedNativePointer(image));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(76, native->GetDataWidth());
    EXPECT_EQ(76, native->GetDataHeight());
    EXPECT_EQ(5, int(native->GetTextureFormat()));
    // An empty queue confirms that the refusal was called directly rather than queued and
    // delivered.
    EXPECT_EQ(0, GetPendingGameCenterCallbackCount());
    EXPECT_TRUE(backend.requests.empty());
    // The same platform object for every use.
    EXPECT_EQ(Social::get_Active(), ActivePlatform::get_Instance());
}

TEST_F(SocialPlatformTest, WithoutTheLocalPlayerClassTheModuleRefusesAndAsksNothing)
{
    // The other GameKit classes stay registered, which shows that support depends on this one
    // class.
    shell::RemoveShellClass("GKLocalPlayer");
    ResetGameKitClassesForTesting();
    LocalUser* user = SignedInUser();
    EXPECT_FALSE(GetGameCenterState().supported);
    Social::get_Active()->Authenticate(user, AuthenticateCallback::New(System::String::New("answer"), &RecordAnswer));
    ASSERT_EQ((std::vector<std::string>{"answer:false:GameCenter is not supported"}), s_Calls)
        << "before Authenticate returned";
    // The backend is signed in, yet the queries are a device's without GameCenter.
    EXPECT_FALSE(GameCenterPlatform_Internal_Authenticated().IsTrue());
    EXPECT_EQ("", Utf8(GameCenterPlatform_Internal_UserName()));
    EXPECT_EQ("", Utf8(GameCenterPlatform_Internal_UserID()));
    EXPECT_FALSE(GameCenterPlatform_Internal_Underage().IsTrue());
    // Loads through the local player never answer.
    s_Calls.clear();
    GameCenterPlatform_Internal_LoadFriends(Bool("friends"));
    EXPECT_TRUE(backend.requests.empty());
    EXPECT_EQ(0, GetPendingGameCenterCallbackCount());
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(SocialPlatformTest, ARequestToAMissingClassNeverReachesTheBackend)
{
    // Each case runs twice. With the class present, the expected requests prove that the call
    // works at all; with it removed, the same call must record nothing. Without the first pass, a
    // call that never reached GameKit would pass unnoticed.
    struct Case
    {
        const char* removed;
        std::vector<std::string> requests;
        void (*call)();
    } cases[] = {
        {"GKAchievement",
         {"LoadAchievements", "ReportProgress a 50"},
         [] { GameCenterPlatform_Internal_ReportProgress(System::String::New("a"), 50, Bool("p")); }},
        {"GKAchievement", {"LoadAchievements"}, [] { GameCenterPlatform_Internal_LoadAchievements(Arrays("a")); }},
        {"GKPlayer",
         {"LoadUsers 1"},
         []
         {
             auto* ids = Nakri::Array<System::String*>::New(1);
             (*ids)[0] = System::String::New("G:1815");
             GameCenterPlatform_Internal_LoadUsers(ids, Arrays("u"));
         }},
        {"GKLeaderboard",
         {"LoadScores hiscore 1 10 null 0 2"},
         []
         {
             // Null user ids lead to plain init, which is why the expected line has "null" in the
             // place of the player count.
             Leaderboard* board = Leaderboard::New();
             GcLeaderboard::New(board)->Internal_LoadScores(System::String::New("hiscore"), 1, 10, nullptr, 0, 2,
                                                            Bool("b"));
         }},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.removed);
        SignedInUser();
        for (bool present : {true, false})
        {
            if (!present)
                shell::RemoveShellClass(item.removed);
            ResetGameKitClassesForTesting();
            backend.requests.clear();
            item.call();
            // Needed for requests made in steps: "ReportProgress a 50" is recorded only once the
            // LoadAchievements before it has been answered.
            backend.Answer();
            EXPECT_EQ(present ? item.requests : std::vector<std::string>{}, backend.requests);
            // The local player is still there.
            EXPECT_TRUE(GetGameCenterState().supported);
        }
        // The next case may need the class just removed. GKAchievement is used by two cases in a
        // row, and the second starts with a pass in which it must be present.
        for (const shell::ShellClass& gameKitClass : kTestClasses)
            shell::RegisterShellClass(&gameKitClass);
        DrainQueue();
        s_Calls.clear();
    }
}

TEST_F(SocialPlatformTest, SignedInPlayerIsAnsweredAtOnceWithTheUserRefreshed)
{
    backend.signedIn = true;
    // The user was made before the player signed in: still the placeholder.
    GameCenterPlatform::AuthenticateCallbackWrapper(0, nullptr);
    backend.signedIn = true;
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    s_Calls.clear();
    // Checked without Answer() or a pump: a player who is already signed in is answered within the
    // call, and the callback reads the user's fields at that moment.
    user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
    EXPECT_EQ((std::vector<std::string>{"true signed-in Ada G:1815"}), s_Calls);
}

TEST_F(SocialPlatformTest, OfTwoPendingSignInsOnlyTheSecondIsAnsweredAfterTheRefresh)
{
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    user->Authenticate(Bool("first"));
    user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
    // Both sign-ins reached GameKit, the second replacing the handler of the first. From here on
    // there is one handler to fire, so one answer is queued and "first:true" never appears.
    EXPECT_EQ(2, backend.pendingSignIns);
    EXPECT_TRUE(s_Calls.empty());
    // GameKit keeps the one handler set last, and answers it once.
    backend.FinishSignIn();
    EXPECT_TRUE(s_Calls.empty()) << "queued answers wait for the frame's pump";
    EXPECT_EQ(1, GetPendingGameCenterCallbackCount());
    ProcessGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"true signed-in Ada G:1815"}), s_Calls);
    // The pending callback was cleared by its one call.
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    EXPECT_EQ(1u, s_Calls.size());
}

TEST_F(SocialPlatformTest, AnAnswerBeforeAnyLocalUserMakesTheUserFirst)
{
    backend.signedIn = true;
    // The answer arrives before anything has asked for the local user, so there is none to refresh
    // yet. It must create one instead of failing on null, and the user fetched next already has
    // the player's data.
    EXPECT_NO_THROW(GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr));
    LocalUser* user = Social::get_localUser();
    TrackImage(user->get_image());
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ("G:1815", Utf8(user->get_id()));
}

TEST_F(SocialPlatformTest, RequestsBeforeSignInAnswerAtOnceAndReachNothing)
{
    GameCenterPlatform* platform = Social::get_Active();
    TrackImage(Social::get_localUser()->get_image());
    // Cleared after the local user is fetched, so the count at the end covers the requests below
    // and nothing earlier.
    log.entries.clear();
    platform->LoadFriends(Social::get_localUser(), Bool("friends"));
    platform->LoadAchievements(Arrays("achievements"));
    platform->LoadAchievementDescriptions(Arrays("descriptions"));
    Social::ReportProgress(System::String::New("a"), 50, Bool("progress"));
    platform->ReportScore(7, System::String::New("b"), Bool("score"));
    platform->LoadScores(System::String::New("b"), Arrays("scores"));
    platform->LoadScores(Leaderboard::New(), Bool("board"));
    // The null id list does no harm here: a request made before sign-in is answered with an empty
    // array before any ids are needed.
    platform->LoadUsers(nullptr, Arrays("users"));
    EXPECT_FALSE(platform->GetLoading(Leaderboard::New()));
    platform->ShowAchievementsUI();
    platform->LoadFriends(Social::get_localUser(), nullptr);
    // The array callbacks get an empty array rather than null, hence "achievements:0" and not
    // "achievements:null".
    EXPECT_EQ((std::vector<std::string>{"friends:false", "achievements:0", "descriptions:0", "progress:false",
                                        "score:false", "scores:0", "board:false", "users:0"}),
              s_Calls);
    EXPECT_TRUE(backend.requests.empty());
    // Eight requests with a callback, plus GetLoading, ShowAchievementsUI and the LoadFriends
    // without a callback, each log once: 8 + 3 = 11.
    EXPECT_EQ(11, Logged(GameCenterPlatform::kNotAuthenticatedText));
}

TEST_F(SocialPlatformTest, QueuedAnswersArriveOnePerFrameInOrderAfterTheirFills)
{
    LocalUser* user = SignedInUser();
    GameCenterPlatform* platform = Social::get_Active();
    platform->LoadFriends(user, Bool("friends"));
    Social::ReportProgress(System::String::New("ach"), 100, Bool("progress"));
    // Nothing is filled on the requesting call's stack.
    EXPECT_EQ(0, GameCenterPlatform::GetFriendCache()->GetLength());
    EXPECT_EQ(0, GetPendingGameCenterCallbackCount());
    // Runs three handlers for two calls. The friends' answer comes first, then the achievements'
    // answer, which starts the report, then the report's own. Just the friends and the report
    // queue a script callback, so two wait afterwards.
    backend.Answer();
    ASSERT_EQ((std::vector<std::string>{"LoadFriends", "LoadAchievements", "ReportProgress ach 100"}),
              backend.requests);
    EXPECT_EQ(2, GetPendingGameCenterCallbackCount());
    // The friends were filled by GameKit's answer, before their trigger.
    Nakri::Array<UserProfile*>* friends = GameCenterPlatform::GetFriendCache();
    ASSERT_EQ(2, friends->GetLength());
    EXPECT_EQ("Grace", Utf8((*friends)[0]->get_userName()));
    EXPECT_EQ("Alan", Utf8((*friends)[1]->get_userName()));
    for (int32_t i = 0; i < friends->GetLength(); ++i)
        TrackImage((*friends)[i]->get_image());
    EXPECT_TRUE(s_Calls.empty());

    ProcessGameCenterCallbacks();
    ASSERT_EQ((std::vector<std::string>{"friends:true"}), s_Calls);
    // The same array object, not a copy: once the friends' answer is delivered, the user's list is
    // the cache itself.
    EXPECT_EQ(GameCenterPlatform::GetFriendCache(), user->get_friends());

    ProcessGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"friends:true", "progress:true"}), s_Calls);
    // A pump on an empty queue does nothing, so a frame without answers is harmless.
    ProcessGameCenterCallbacks();
    EXPECT_EQ(2u, s_Calls.size());
    EXPECT_EQ(0, GetPendingGameCenterCallbackCount());
}

TEST_F(SocialPlatformTest, ClearingToTheSameSizeKeepsTheArray)
{
    // Clearing to the present size keeps both the array and its entries: Grace is still at index 1
    // after the second ClearFriends(2). Code that clears must not count on null slots; only
    // another size, 3 here, brings a new array.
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
    // The nearest indices outside a two-element array, one on each side. A bad description image
    // logs one line and a bad user image logs two, so three lines make up the whole log.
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
    // The callback still gets its empty array, so a script waiting for the answer is not left
    // hanging. Both triggers together, the second without a callback, leave one call and one log
    // line.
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
    // An empty id list has to count as no users. Were it passed on, the board would be made with
    // initWithPlayerIDs: and the request would show "0" instead of "null".
    board->m_UserIDs = Nakri::Array<System::String*>::New(0);
    EXPECT_FALSE(platform->GetLoading(board)) << "a board never loaded";
    platform->LoadScores(board, Bool("board"));
    // Only the id was set on the board, so the range 1 to 10 and the scopes 0 and 2 are what a new
    // board starts with.
    EXPECT_EQ((std::vector<std::string>{"LoadScores hiscore 1 10 null 0 2"}), backend.requests);
    // Still loading because Answer() is never called in this test. A board that was not loaded
    // reports false, and asking about it adds no entry to the list counted next.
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
    // The player loop table is shared by the process, so the present function is saved and put
    // back at the end. Clearing the slot in between proves that the hook fills it; otherwise a
    // pump installed earlier would satisfy the check.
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
    GameCenterPlatform* platform = Social::get_Active();
    // Registered once for fifty answers: this callback stays in place after a call, unlike the
    // sign-in callback, which is cleared by its one use.
    platform->ResetAllAchievements(Bool("reset"));
    constexpr int kAnswers = 50;
    std::thread completions(
        []
        {
            for (int i = 0; i < kAnswers; ++i)
            {
                ScriptingArguments result;
                result.AddBoolean(i % 2 == 0);
                // The null handle means the answer carries no callback of its own; the trigger
                // uses the one registered with the platform above.
                QueueGameCenterCallback("TriggerResetAchievementCallback", Nakri::kNullGCHandle, result);
            }
        });
    // The limit ends the loop if an answer is lost, so the test fails after 30 seconds instead of
    // hanging. Pumping starts while the other thread is still queueing, which exercises both sides
    // at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s_Calls.size() < size_t(kAnswers) && std::chrono::steady_clock::now() < deadline)
        ProcessGameCenterCallbacks();
    // Joined before the assertion, because a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable terminates the process.
    completions.join();
    ASSERT_EQ(size_t(kAnswers), s_Calls.size());
    // Odd and even answers differ, so a swapped, lost or repeated neighbour shows up: answer 0 is
    // true, answer 1 is false, and so on.
    for (int i = 0; i < kAnswers; ++i)
        EXPECT_EQ(i % 2 == 0 ? "reset:true" : "reset:false", s_Calls[i]);
}
TEST_F(SocialPlatformTest, TheLeaderboardLoaderCannotBeMarshalledByValue)
{
    GcLeaderboard* loader = GcLeaderboard::New(Leaderboard::New());
    alignas(16) unsigned char destination[64] = {};
    // RunGuarded hands back the managed exception as a value, so its message can be checked. Null
    // would mean that the copy had gone through.
    System::Exception* refused = Nakri::RunGuarded(
        [&] { Nakri::CopyValueToNative(GcLeaderboard::StaticClass(), &loader->nativeLeaderboard, destination); });
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ("Cannot marshal field 'm_GenericLeaderboard' of type 'GcLeaderboard': Reference type field marshaling "
              "is not supported.",
              Utf8(refused->GetMessage()));
}

// The collector is conservative: when it frees one particular object is
// never promised (a stale word on a stack keeps it), so the release path is
// driven as the collector would drive it, through the class's finalizer.
TEST_F(SocialPlatformTest, AnAnsweredLoaderHoldsItsRecordAloneAndItsFinalizerReleasesItOnce)
{
    SignedInUser();
    Leaderboard* board = Leaderboard::New();
    board->set_id(System::String::New("hiscore"));
    GcLeaderboard* loader = GcLeaderboard::New(board);
    loader->Internal_LoadScores(board->get_id(), 1, 10, nullptr, 0, 2, nullptr);
    // Held weakly so that watching does not change what is measured. A shared pointer here would
    // add one to both counts below and keep the record from ever expiring.
    const std::weak_ptr<GameCenterLeaderboardRecord> record = GetGameCenterLeaderboardRecord(loader);
    ASSERT_FALSE(record.expired());
    // The object's field and the load in flight.
    EXPECT_EQ(2, record.use_count());
    // Answer() destroys each handler after running it, and with the handler goes the load's hold
    // on the record, so the count falls from 2 to 1.
    backend.Answer();
    // The answered load let go: only the object's field holds the record.
    EXPECT_EQ(1, record.use_count());

    const Nakri::FinalizerFunction finalize = GcLeaderboard::StaticClass()->GetFinalizer();
    ASSERT_NE(nullptr, finalize);
    // Called by hand while the loader is still referenced here, so reading it afterwards is valid
    // and the release does not depend on when the collector runs.
    finalize(loader);
    EXPECT_TRUE(record.expired());
    EXPECT_FALSE(GetGameCenterLeaderboardRecord(loader));
    // A Dispose or a finalizer after it releases nothing (a second release
    // would be a double free under the sanitizer).
    loader->Dispose();
    finalize(loader);
    EXPECT_TRUE(record.expired());
    DrainQueue();
}
TEST_F(SocialPlatformTest, TheNewerSelectorOfAPairIsTriedFirstAndTheOlderServesWithoutIt)
{
    // Registration takes the address of these locals and of the cases below. Each round ends by
    // registering kTestClasses under the same names again, before the locals go out of scope, and
    // the loop uses EXPECT, which does not return early and skip that step.
    const shell::ShellClass bothPlayer = {"GKPlayer", nullptr, nullptr, nullptr, kBothPlayerMethods};
    const shell::ShellClass olderPlayer = {"GKPlayer", nullptr, nullptr, nullptr, nullptr};
    // The player class is set for the leaderboard cases alone, where it decides which selector can
    // be used. For the others it is null and GKPlayer stays the fixture's.
    const struct
    {
        const char* name;
        shell::ShellClass gameKitClass;
        const shell::ShellClass* player;
        void (*call)();
        std::vector<std::string> requests;
    } cases[] = {
        {"friends, both",
         {"GKLocalPlayer", nullptr, nullptr, nullptr, kBothLocalPlayerMethods},
         nullptr,
         [] { GameCenterPlatform_Internal_LoadFriends(Bool("f")); },
         {"loadFriendPlayersWithCompletionHandler:"}},
        {"friends, older",
         {"GKLocalPlayer", nullptr, nullptr, nullptr, kOlderLocalPlayerMethods},
         nullptr,
         [] { GameCenterPlatform_Internal_LoadFriends(Bool("f")); },
         {"loadFriendsWithCompletionHandler:"}},
        {"score, both",
         {"GKScore", nullptr, nullptr, nullptr, kBothScoreMethods},
         nullptr,
         [] { GameCenterPlatform_Internal_ReportScore(7, System::String::New("b"), Bool("s")); },
         {"initWithLeaderboardIdentifier:b", "reportScores:withCompletionHandler: 7"}},
        {"score, older",
         {"GKScore", nullptr, nullptr, nullptr, kOlderScoreMethods},
         nullptr,
         [] { GameCenterPlatform_Internal_ReportScore(7, System::String::New("b"), Bool("s")); },
         {"initWithCategory:b", "reportScoreWithCompletionHandler: 7"}},
        {"leaderboard players, both",
         {"GKLeaderboard", nullptr, nullptr, nullptr, kPairLeaderboardMethods},
         &bothPlayer,
         []
         {
             auto* ids = Nakri::Array<System::String*>::New(2);
             (*ids)[0] = System::String::New("G:1");
             (*ids)[1] = System::String::New("G:2");
             // With both selectors at hand this takes two rounds: the ids are first turned into
             // players, and the board is made in the answer to that. Hence the order
             // "loadPlayersForIdentifiers:withCompletionHandler: 2", then "initWithPlayers: 2".
             GcLeaderboard::New(Leaderboard::New())
                 ->Internal_LoadScores(System::String::New("b"), 1, 10, ids, 0, 2, Bool("l"));
         },
         {"loadPlayersForIdentifiers:withCompletionHandler: 2", "initWithPlayers: 2"}},
        {"leaderboard players, older",
         {"GKLeaderboard", nullptr, nullptr, nullptr, kPairLeaderboardMethods},
         &olderPlayer,
         []
         {
             auto* ids = Nakri::Array<System::String*>::New(2);
             (*ids)[0] = System::String::New("G:1");
             (*ids)[1] = System::String::New("G:2");
             GcLeaderboard::New(Leaderboard::New())
                 ->Internal_LoadScores(System::String::New("b"), 1, 10, ids, 0, 2, Bool("l"));
         },
         {"initWithPlayerIDs: 2"}},
    };
    SignedInUser();
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        shell::RegisterShellClass(&item.gameKitClass);
        if (item.player != nullptr)
            shell::RegisterShellClass(item.player);
        ResetGameKitClassesForTesting();
        backend.requests.clear();
        s_Calls.clear();
        item.call();
        backend.Answer();
        DrainQueue();
        EXPECT_EQ(item.requests, backend.requests);
        // One script answer whichever path was taken, even where GameKit itself answered twice,
        // once for the players and once for the scores.
        EXPECT_EQ(1u, s_Calls.size()) << "one answer";
        for (const shell::ShellClass& gameKitClass : kTestClasses)
            shell::RegisterShellClass(&gameKitClass);
    }
    ResetGameKitClassesForTesting();
}
// Two user loads whose photo answers interleave: each ends on its own last
// photo. (One count for all loads would end neither.)
TEST_F(SocialPlatformTest, OverlappingUserLoadsCountTheirOwnPhotos)
{
    SignedInUser();
    shell::RegisterShellClass(&kPhotoPlayerClass);
    ResetGameKitClassesForTesting();
    s_Photos.clear();
    auto* two = Nakri::Array<System::String*>::New(2);
    (*two)[0] = System::String::New("G:1");
    (*two)[1] = System::String::New("G:2");
    auto* one = Nakri::Array<System::String*>::New(1);
    (*one)[0] = System::String::New("G:3");
    GameCenterPlatform_Internal_LoadUsers(two, Arrays("two"));
    GameCenterPlatform_Internal_LoadUsers(one, Arrays("one"));
    backend.Answer();
    // Answering the two player loads asks for the photos in order: entries 0 and 1 belong to the
    // load of two users, entry 2 to the load of one.
    ASSERT_EQ(3u, s_Photos.size()) << "two's photos, then one's";
    Nakri::Array<UserProfile*>* users = GameCenterPlatform::GetUserCache();
    for (int32_t i = 0; i < users->GetLength(); ++i)
        TrackImage((*users)[i]->get_image());
    // Photo 0 leaves the first load one short, so nothing is delivered. Photo 2 completes the
    // second load, and photo 1 then completes the first. The lists are cumulative because s_Calls
    // is not cleared between steps. It reads "two:1" because both loads share the user cache,
    // which the later one sized to a single entry.
    const struct
    {
        size_t photo;
        std::vector<std::string> answers;
    } steps[] = {
        {0, {}},
        {2, {"one:1"}},
        {1, {"one:1", "two:1"}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.photo);
        // Called in place without removing the entry, so the indices in steps stay valid.
        s_Photos[step.photo]();
        DrainQueue();
        EXPECT_EQ(step.answers, s_Calls);
    }
    users = GameCenterPlatform::GetUserCache();
    for (int32_t i = 0; i < users->GetLength(); ++i)
        TrackImage((*users)[i]->get_image());
    // The list outlives the test, and its handlers would keep what they captured alive with it.
    s_Photos.clear();
}
// An immediate delivery attaches a thread that was not attached for the call
// alone; the main thread stays attached.
TEST_F(SocialPlatformTest, AnImmediateDeliveryDetachesOnlyAThreadItAttached)
{
    GameCenterPlatform* platform = Social::get_Active();
    ScriptingArguments success;
    success.AddBoolean(true);
    platform->ResetAllAchievements(Bool("main"));
    // Delivers on the calling thread at once, without the queue, so no pump is needed before the
    // result is checked.
    InvokeGameCenterCallback("TriggerResetAchievementCallback", success);
    EXPECT_NE(nullptr, Nakri::GetCurrentThread());
    platform->ResetAllAchievements(Bool("other"));
    // Both start as true, the opposite of what is expected, so a thread that never set them would
    // fail the checks.
    bool attachedBefore = true;
    bool attachedAfter = true;
    std::thread other(
        [&]
        {
            attachedBefore = Nakri::GetCurrentThread() != nullptr;
            InvokeGameCenterCallback("TriggerResetAchievementCallback", success);
            attachedAfter = Nakri::GetCurrentThread() != nullptr;
        });
    // The join must come before the reads: the other thread writes both flags and s_Calls without
    // a lock, and the join makes those writes visible here.
    other.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_FALSE(attachedAfter);
    EXPECT_EQ((std::vector<std::string>{"main:true", "other:true"}), s_Calls);
}
} // namespace
} // namespace BindingTests
