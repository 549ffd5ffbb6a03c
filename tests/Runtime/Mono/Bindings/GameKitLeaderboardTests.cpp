/*
 * Checks leaderboard loads, top scores and the Game Center screens from the script objects down to
 * the store and back. Seed writes scores of known ages, Board describes a request, and Load runs
 * it and returns the line that RecordBoard built from the board's fields at the moment the answer
 * arrived. Comparing that whole line shows both what a load filled in and what it left alone.
 * Start and SignIn come first, and Seed must precede loads that expect its scores. Two tests use
 * GcLeaderboard directly to control when a load is detached or disposed.
 */
#include "tests/Runtime/Mono/Bindings/GameKitGameCenterTestSupport.h"

#include "Classes/Corva/ShellClassRegistry.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstring>
#include <functional>
#include <memory>

namespace BindingTests
{
namespace
{
using namespace GameKitTesting;

// In seconds. Seed places each score at this moment less its age, so the week and day results hold
// only if loads measure their time scopes from about the same moment.
constexpr int64_t kNow = 1700000000;
// A new board's own scores, local score and title, as no load touched them.
const std::string kNoLocal = "0=0@-1";
// Lacks the leading "true " or "false ", which each test adds. It is built from kNoLocal and so
// must stay below it, as globals in one file are initialised in the order they are defined.
const std::string kUntouched = "[] local " + kNoLocal + " max 0 title unknown";

std::string ScoreText(Score* score)
{
    // A missing score gives "none", while a present one reads as user=value@rank: "G:A=500@1" is
    // G:A with 500 at rank 1.
    if (score == nullptr)
        return "none";
    return Utf8(score->m_UserID) + "=" + std::to_string(score->get_value()) + "@" + std::to_string(score->m_Rank);
}

// What the board holds when its answer arrives: the calls on the loader ran
// before it.
void RecordBoard(System::Object* target, bool success)
{
    // The target is cast unchecked, so this callback may be bound only to a Leaderboard.
    auto* board = static_cast<Leaderboard*>(target);
    std::string text = std::string(success ? "true" : "false") + " [";
    // A missing array prints as "[null]" and an empty one as "[]", so a board whose scores were
    // cleared to null can be told from one that holds none.
    if (board->m_Scores == nullptr)
        text += "null";
    else
        for (int32_t i = 0; i < board->m_Scores->GetLength(); ++i)
            text += (i > 0 ? " " : "") + ScoreText((*board->m_Scores)[i]);
    text += "] local " + ScoreText(board->m_LocalUserScore) + " max " + std::to_string(board->m_MaxRange) + " title " +
            Utf8(board->m_Title);
    s_Answers.push_back(text);
}

// Adds seeded scores and a one-line way to run a load to the Game Center fixture. Load goes
// through the active platform, so it needs Start and SignIn to have run.
class GameKitLeaderboardTest : public GameKitGameCenterTest
{
protected:
    // Other players' scores and the local player's, at their times.
    void Seed()
    {
        // G:B appears twice so that its best score depends on the question: 300 over all time or a
        // week, but 100 within a day, when the 300 is three days old, and 100 again where lower is
        // better. G:A's 500 is old enough to drop out of the week.
        const struct
        {
            const char* player;
            int64_t value;
            int64_t age;
        } scores[] = {
            {"G:A", 500, 10 * gamekit::kDaySeconds},
            {"G:B", 300, 3 * gamekit::kDaySeconds},
            {"G:TEST", 200, 3600},
            {"G:B", 100, 7200},
        };
        auto descriptions = std::make_shared<gamekit::Descriptions>();
        std::string error;
        // The ASSERT macros return from the function they stand in, so Seed has to return void.
        ASSERT_TRUE(gamekit::ReadDescriptions(kDescriptions, std::strlen(kDescriptions), *descriptions, error))
            << error;
        // Both boards receive identical scores, so a difference between their results comes from
        // the boards' own rules.
        for (const char* board : {"board", "low"})
            for (const auto& score : scores)
            {
                const int64_t at = kNow - score.age;
                // The clock is given to the constructor, so each score gets a new store over the
                // same folder with its time held at that score's moment. A single store with one
                // fixed clock would give every score the same age.
                gamekit::Store store(Settings().storeFolder, [at] { return at; });
                store.SetDescriptions(descriptions);
                // ReportScore gives something that tests as true when it fails, hence the check
                // for false.
                ASSERT_FALSE(store.ReportScore(board, score.value, score.player));
            }
        gamekit::Store quiet(Settings().storeFolder, [] { return kNow; });
        // Only another player has a score here, which provides the case of a board without a local
        // score.
        ASSERT_FALSE(quiet.ReportScore("quiet", 42, "G:A"));
    }
    // By default asks for ten ranks from the first, over all players and all time. The range is a
    // start and a count, not a start and an end.
    Leaderboard* Board(const char* id, int32_t from = 1, int32_t count = 10, TimeScope time = TimeScope::AllTime,
                       UserScope users = UserScope::Global)
    {
        Leaderboard* board = Leaderboard::New();
        board->set_id(System::String::New(id));
        board->set_range(Range{from, count});
        board->set_timeScope(time);
        board->set_userScope(users);
        return board;
    }
    std::string Load(Leaderboard* board)
    {
        // Taken before the request, so the answer is counted correctly even if it arrives inside
        // the call.
        const size_t before = s_Answers.size();
        // The board is both the request and the callback's target, so RecordBoard reads the very
        // object that the load fills.
        Social::get_Active()->LoadScores(board, BoolCallback::New(board, &RecordBoard));
        RunUntilAnswers(before + 1);
        return s_Answers.back();
    }
};

TEST_F(GameKitLeaderboardTest, ALoadFillsTheBoardBeforeItsAnswerForEachScopeAndRange)
{
    Start(Settings());
    SignIn();
    Seed();
    const struct
    {
        const char* name;
        Leaderboard* board;
        // Ranks are counted within the scope asked for: within a day G:TEST's 200 beats G:B's 100
        // and takes rank 1, though it is third over all time. The range limits the listed scores
        // alone, so starting at 2 for 1 lists G:B but still gives the local rank 3 and the maximum
        // 3. On "low" the ten-day-old 500 is not the best score and is not kept, which leaves a
        // maximum of 2.
        std::string answer;
    } cases[] = {
        {"all time", Board("board"), "true [G:A=500@1 G:B=300@2 G:TEST=200@3] local G:TEST=200@3 max 3 title Board"},
        {"the last seven days", Board("board", 1, 10, TimeScope::Week),
         "true [G:B=300@1 G:TEST=200@2] local G:TEST=200@2 max 2 title Board"},
        {"the last day", Board("board", 1, 10, TimeScope::Today),
         "true [G:TEST=200@1 G:B=100@2] local G:TEST=200@1 max 2 title Board"},
        {"a range inside", Board("board", 2, 1), "true [G:B=300@2] local G:TEST=200@3 max 3 title Board"},
        {"lower is better", Board("low"), "true [G:B=100@1 G:TEST=200@2] local G:TEST=200@2 max 2 title Fastest"},
        {"friends only: the local player", Board("board", 1, 10, TimeScope::AllTime, UserScope::FriendsOnly),
         "true [G:TEST=200@1] local G:TEST=200@1 max 1 title Board"},
        {"without a local score", Board("quiet"), "true [G:A=42@1] local " + kNoLocal + " max 1 title Quiet"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(Load(item.board), item.answer);
    }
}

TEST_F(GameKitLeaderboardTest, PlayerIdentifiersFilterAndUnknownOnesFallBackToAllPlayers)
{
    Start(Settings());
    SignIn();
    Seed();
    Leaderboard* mine = Board("board");
    // Two elements are made and one is filled, so the other stays null. Ranks are counted among
    // the chosen players, which moves G:TEST from 3 to 1.
    mine->m_UserIDs = Nakri::Array<System::String*>::New(2);
    (*mine->m_UserIDs)[0] = System::String::New("G:TEST");
    EXPECT_EQ(Load(mine), "true [G:TEST=200@1] local G:TEST=200@1 max 1 title Board") << "a null element is skipped";

    log.entries.clear();
    Leaderboard* strangers = Board("board");
    // When no identifier is known, the load does not fail or come back empty: it logs a message
    // and ranks all players.
    strangers->m_UserIDs = Nakri::Array<System::String*>::New(1);
    (*strangers->m_UserIDs)[0] = System::String::New("G:NOBODY");
    EXPECT_EQ(Load(strangers), "true [G:A=500@1 G:B=300@2 G:TEST=200@3] local G:TEST=200@3 max 3 title Board");
    EXPECT_EQ(log.Count("Failed to init leaderboard with player ids No player is known by the identifiers given\n"), 1)
        << testing::PrintToString(log.Messages());
}

TEST_F(GameKitLeaderboardTest, AnUnknownBoardLogsAnswersFalseAndKeepsItsScores)
{
    Start(Settings());
    SignIn();
    Seed();
    Leaderboard* board = Board("board");
    ASSERT_EQ(Load(board), "true [G:A=500@1 G:B=300@2 G:TEST=200@3] local G:TEST=200@3 max 3 title Board");
    log.entries.clear();
    // The same object is used again after a good load, so its old scores, local score, maximum and
    // title are there to be lost. The failed load may change the answer to false and nothing else.
    board->set_id(System::String::New("nope"));
    EXPECT_EQ(Load(board), "false [G:A=500@1 G:B=300@2 G:TEST=200@3] local G:TEST=200@3 max 3 title Board");
    EXPECT_EQ(log.Count("Failed to load scores The leaderboard \"nope\" is unknown\n"), 1)
        << testing::PrintToString(log.Messages());
}

TEST_F(GameKitLeaderboardTest, BadRangesAnswerFalseAndBadScopesMeanGlobalAllTime)
{
    Start(Settings());
    SignIn();
    Seed();
    // Ranks start at 1, so a start of 0 or -3 is refused, as are counts of 0, -1 and 101.
    for (const auto& [from, count] : {std::pair{0, 10}, {-3, 10}, {1, 0}, {1, 101}, {1, -1}})
    {
        SCOPED_TRACE(testing::Message() << from << " " << count);
        Leaderboard* board = Board("board", from, count);
        EXPECT_EQ(Load(board), "false " + kUntouched);
        // A refused load must not leave the board marked as loading, since no completion will come
        // to clear the mark.
        EXPECT_FALSE(Social::get_Active()->GetLoading(board));
    }
    log.entries.clear();
    // Neither number is a valid scope. Unlike a bad range, this does not stop the load: each scope
    // is replaced and logged once with its number.
    Leaderboard* odd = Board("board", 1, 10, TimeScope(9), UserScope(7));
    EXPECT_EQ(Load(odd), "true [G:A=500@1 G:B=300@2 G:TEST=200@3] local G:TEST=200@3 max 3 title Board");
    EXPECT_EQ(log.Count("GameCenter: user scope 7 is unknown; global is used"), 1);
    EXPECT_EQ(log.Count("GameCenter: time scope 9 is unknown; all time is used"), 1);
}

TEST_F(GameKitLeaderboardTest, LoadingOnlyWhileALoadRunsAndDisposeTwiceIsHarmless)
{
    Start(Settings());
    SignIn();
    Seed();
    s_Answers.clear();
    // Made directly instead of through the platform, so that the test holds the loader and can ask
    // for its state at each step.
    GcLeaderboard* loader = GcLeaderboard::New(Board("board"));
    EXPECT_FALSE(loader->Loading()) << "never loaded";
    loader->Internal_LoadScores(System::String::New("board"), 1, 10, nullptr, 0, 2, Bool("first"));
    // No loop turn has passed since the request, so the load is certain to be still waiting.
    EXPECT_TRUE(loader->Loading());
    RunUntilAnswers(1);
    EXPECT_EQ(s_Answers.back(), "first:true");
    EXPECT_FALSE(loader->Loading());
    loader->Dispose();
    // The native pointer is null from here on, so the second Dispose and the last Loading call
    // both have to cope with that.
    EXPECT_EQ(loader->nativeLeaderboard.value, nullptr);
    loader->Dispose();
    EXPECT_FALSE(loader->Loading());
}

// A completion that arrives after its record was detached, by Dispose or a
// newer load, leaves the object alone; its answer still goes.
TEST_F(GameKitLeaderboardTest, AStaleCompletionCallsNothingOnTheLeaderboard)
{
    Start(Settings());
    SignIn();
    Seed();
    s_Answers.clear();
    Leaderboard* disposed = Board("board");
    GcLeaderboard* loader = GcLeaderboard::New(disposed);
    loader->Internal_LoadScores(System::String::New("board"), 1, 10, nullptr, 0, 2,
                                BoolCallback::New(disposed, &RecordBoard));
    // Comes before any loop turn, so the completion is sure to find its record detached.
    loader->Dispose();
    EXPECT_FALSE(loader->Loading());
    RunUntilAnswers(1);
    // The answer is "true" because the load itself succeeded, yet the board still shows the values
    // it was made with.
    EXPECT_EQ(s_Answers.back(), "true " + kUntouched);

    Leaderboard* reloaded = Board("board");
    GcLeaderboard* again = GcLeaderboard::New(reloaded);
    // The first record is detached by the second load, the second by Dispose.
    again->Internal_LoadScores(System::String::New("quiet"), 1, 1, nullptr, 0, 2,
                               BoolCallback::New(reloaded, &RecordBoard));
    again->Internal_LoadScores(System::String::New("board"), 1, 10, nullptr, 0, 2,
                               BoolCallback::New(reloaded, &RecordBoard));
    again->Dispose();
    // The list already holds the answer of the disposed loader, so the two loads here bring it to
    // three, at indexes 1 and 2. A load that is replaced by a newer one still owes its answer.
    RunUntilAnswers(3);
    EXPECT_EQ(s_Answers[1], "true " + kUntouched);
    EXPECT_EQ(s_Answers[2], "true " + kUntouched);
}

TEST_F(GameKitLeaderboardTest, TheTopScoreIsTheAllTimeBestWithBothWordsOfItsValue)
{
    Start(Settings());
    SignIn();
    s_Answers.clear();
    // The high word is 1 and the low word 5, so losing the high word would give 5, and swapping
    // the two a different number again.
    const int64_t big = (int64_t(1) << 32) + 5;
    Social::get_Active()->ReportScore(big, System::String::New("board"), Bool("score"));
    RunUntilAnswers(1);
    ASSERT_EQ(s_Answers.back(), "score:true");
    Nakri::Array<Score*>* received = nullptr;
    // The lambda must become a plain function pointer and so cannot capture the local. The static
    // carries its address instead, and is set in a separate statement because a static's
    // initialiser runs only once in a process.
    static Nakri::Array<Score*>** s_Received = nullptr;
    s_Received = &received;
    Social::get_Active()->LoadScores(System::String::New("board"),
                                     ArrayCallback::New(nullptr,
                                                        [](System::Object*, System::Object* array)
                                                        {
                                                            *s_Received = static_cast<Nakri::Array<Score*>*>(array);
                                                            // RunUntilAnswers counts entries, so the callback
                                                            // must add one for the wait to end.
                                                            s_Answers.push_back("scores");
                                                        }));
    RunUntilAnswers(2);
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(received->GetLength(), 1);
    EXPECT_EQ((*received)[0]->get_value(), big);
    EXPECT_EQ((*received)[0]->m_Rank, 1);
    EXPECT_EQ(Utf8((*received)[0]->m_FormattedValue), "4294967301");
}

// The top score: all time, the first rank alone, whoever holds it.
TEST_F(GameKitLeaderboardTest, TheTopScoreLoadIsTheFirstRankOfAllTime)
{
    Start(Settings());
    SignIn();
    Seed();
    s_Answers.clear();
    Social::get_Active()->LoadScores(System::String::New("board"),
                                     ArrayCallback::New(nullptr,
                                                        [](System::Object*, System::Object* array)
                                                        {
                                                            auto* scores = static_cast<Nakri::Array<Score*>*>(array);
                                                            std::string text;
                                                            for (int32_t i = 0; i < scores->GetLength(); ++i)
                                                                text += ScoreText((*scores)[i]);
                                                            // The scores are joined without a gap, so a second
                                                            // one would show up in the text and fail the
                                                            // comparison.
                                                            s_Answers.push_back(text);
                                                        }));
    RunUntilAnswers(1);
    EXPECT_EQ(s_Answers.back(), "G:A=500@1") << "ten days old: only all time has it";
}

TEST_F(GameKitLeaderboardTest, TheScreensLoseFocusThenRegainItOnALaterTurn)
{
    // Focus changes go into the same list as the answers, so one comparison checks both their
    // number and their order.
    SetGameCenterFocusReporter([](bool focused) { s_Answers.push_back(focused ? "focus:true" : "focus:false"); });
    Start(Settings());
    SignIn();
    Seed();
    GameCenterPlatform* platform = Social::get_Active();
    const struct
    {
        const char* name;
        std::function<void()> show;
        // Log lines that must each appear exactly once. The list need not be complete: G:TEST's
        // second rank on Fastest is not mentioned.
        std::vector<std::string> lines;
    } cases[] = {
        {"achievements", [platform] { platform->ShowAchievementsUI(); }, {"GameCenter achievements: Into the Dark 0%"}},
        {"every leaderboard",
         [platform] { platform->ShowLeaderboardUI(); },
         {"GameCenter leaderboard Board: 1. G:A 500", "GameCenter leaderboard Board: 3. G:TEST 200",
          "GameCenter leaderboard Fastest: 1. G:B 100", "GameCenter leaderboard Quiet: 1. G:A 42"}},
        {"one leaderboard this week",
         [platform] { platform->ShowLeaderboardUI(System::String::New("board"), TimeScope::Week); },
         {"GameCenter leaderboard Board: 1. G:B 300", "GameCenter leaderboard Board: 2. G:TEST 200"}},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        s_Answers.clear();
        // Cleared for each screen, because otherwise a line logged by an earlier one could satisfy
        // or spoil a count.
        log.entries.clear();
        item.show();
        // Checked before the loop turns, so losing focus has to happen inside the show call, while
        // regaining it has to wait.
        EXPECT_EQ(s_Answers, (std::vector<std::string>{"focus:false"}));
        RunUntilAnswers(2);
        EXPECT_EQ(s_Answers, (std::vector<std::string>{"focus:false", "focus:true"}));
        for (const std::string& line : item.lines)
            EXPECT_EQ(log.Count(line.c_str()), 1) << line << testing::PrintToString(log.Messages());
    }
    EXPECT_EQ(log.Count("GameCenter leaderboard Fastest: 1. G:B 300"), 0) << "the week's board alone";
}
// A GameKit that has the older selector of each pair only: every request
// still goes through, by the older one.
TEST_F(GameKitLeaderboardTest, TheOlderSelectorsAloneServeEveryRequest)
{
    gamekit::StandInSettings settings = Settings();
    settings.olderSelectorsOnly = true;
    SetGameCenterFocusReporter([](bool focused) { s_Answers.push_back(focused ? "focus:true" : "focus:false"); });
    Start(settings);
    // Confirms first that the newer selectors are really absent. If one still answered, the
    // requests below could pass through it and prove nothing about the older path. The list holds
    // instance methods, and the class methods are asked for separately after it.
    const std::pair<GameKitClass, const char*> newer[] = {
        {GameKitClass::kLocalPlayer, "setAuthenticateHandler:"},
        {GameKitClass::kLocalPlayer, "loadFriendPlayersWithCompletionHandler:"},
        {GameKitClass::kScore, "initWithLeaderboardIdentifier:"},
        {GameKitClass::kScore, "leaderboardIdentifier"},
        {GameKitClass::kScore, "player"},
        {GameKitClass::kLeaderboard, "identifier"},
        {GameKitClass::kLeaderboard, "initWithPlayers:"},
        {GameKitClass::kGameCenterViewController, "leaderboardIdentifier"},
    };
    for (const auto& [gameKitClass, selector] : newer)
        EXPECT_FALSE(shell::ShellClassRespondsToSelector(GetGameKitClass(gameKitClass), selector,
                                                         shell::ShellMethodKind::kInstance))
            << selector;
    EXPECT_FALSE(gamekit::ClassRespondsToSelector(GetGameKitClass(GameKitClass::kAchievement),
                                                  "reportAchievements:withCompletionHandler:"));
    EXPECT_FALSE(
        gamekit::ClassRespondsToSelector(GetGameKitClass(GameKitClass::kScore), "reportScores:withCompletionHandler:"));
    EXPECT_FALSE(gamekit::ClassRespondsToSelector(GetGameKitClass(GameKitClass::kPlayer),
                                                  "loadPlayersForIdentifiers:withCompletionHandler:"));

    SignIn();
    // The text attached to this and later checks names the older selector in use, so a failure
    // tells which pair is broken.
    ASSERT_EQ(s_Answers.back(), "true signed-in Ada G:TEST") << "authenticateWithCompletionHandler:";
    Seed();
    GameCenterPlatform* platform = Social::get_Active();
    platform->LoadFriends(Social::get_localUser(), Bool("friends"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "friends:true") << "loadFriendsWithCompletionHandler:";
    EXPECT_EQ(Report("normal", 30), "p:true") << "reportAchievementWithCompletionHandler:";
    EXPECT_EQ(Stored().at("normal").percent, 30.0);
    // 900 beats the seeded 500, which makes G:TEST the best of all time and changes the results
    // expected from "board" below.
    platform->ReportScore(900, System::String::New("board"), Bool("score"));
    RunUntilAnswers(s_Answers.size() + 1);
    EXPECT_EQ(s_Answers.back(), "score:true") << "initWithCategory: and reportScoreWithCompletionHandler:";
    EXPECT_EQ(gamekit::Store(Settings().storeFolder).GetScores().at("board").best.value, 900);

    // setCategory:, the scores' category and own playerID. G:A's ten-day-old
    // 500 is no longer the all-time best, so the board keeps it no more.
    const std::string everyone = "true [G:TEST=900@1 G:B=300@2] local G:TEST=900@1 max 2 title Board";
    EXPECT_EQ(Load(Board("board")), everyone);
    // initWithPlayerIDs:, unknown identifiers meaning every player.
    Leaderboard* mine = Board("board");
    mine->m_UserIDs = Nakri::Array<System::String*>::New(1);
    (*mine->m_UserIDs)[0] = System::String::New("G:TEST");
    EXPECT_EQ(Load(mine), "true [G:TEST=900@1] local G:TEST=900@1 max 1 title Board");
    Leaderboard* strangers = Board("board");
    strangers->m_UserIDs = Nakri::Array<System::String*>::New(1);
    (*strangers->m_UserIDs)[0] = System::String::New("G:NOBODY");
    EXPECT_EQ(Load(strangers), everyone);

    // setLeaderboardCategory:.
    s_Answers.clear();
    // Both lists are emptied so that the wait for two focus entries and the line counts cover this
    // screen alone.
    log.entries.clear();
    platform->ShowLeaderboardUI(System::String::New("low"), TimeScope::AllTime);
    RunUntilAnswers(2);
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"focus:false", "focus:true"}));
    // The 900 was reported to "board" and not to "low", so G:B's 100 is still first here.
    EXPECT_EQ(log.Count("GameCenter leaderboard Fastest: 1. G:B 100"), 1) << testing::PrintToString(log.Messages());
    EXPECT_EQ(log.Count("GameCenter leaderboard Board: 1. G:TEST 900"), 0) << "that board alone";
}
} // namespace
} // namespace BindingTests
