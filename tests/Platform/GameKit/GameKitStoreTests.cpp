/*
 * Checks the achievement and score store, from its file formats up to its worker thread. The first
 * tests use the reading and writing functions without a store. The fixture's tests run a store in
 * a temporary folder with a settable clock, and often make a second store on the same folder to
 * see what reached the disk. An Error converts to true when something went wrong, so EXPECT_FALSE
 * around a store call means that it succeeded. The last test sends requests through the worker and
 * runs the main loop to collect the answers.
 */
#include "Platform/GameKit/GameKitStore.h"

#include "Platform/UIKit/AtomicFile.h"
#include "Platform/UIKit/RunLoop.h"
#include "fuzz/GameKitStoreExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// A missing file reads as an empty string, so a comparison with non-empty text also proves that
// the file exists.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file, and closes it on return so that a store can read it at once. It does
// not create folders; the caller does that first.
void WriteWhole(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

gamekit::LocalizedText English(const std::string& text)
{
    return {{"en", text}};
}

// The two achievements differ in flag, points and texts, so that mixing them up shows in a
// comparison. The result is const because a store shares it instead of copying it into the test's
// hands.
std::shared_ptr<const gamekit::Descriptions> TwoAchievementsOneBoard(bool higherIsBetter = true)
{
    auto descriptions = std::make_shared<gamekit::Descriptions>();
    descriptions->achievements.push_back(
        {"first", English("First"), English("Done"), English("Not yet"), false, 10, ""});
    descriptions->achievements.push_back(
        {"second", English("Second"), English("Done"), English("Not yet"), true, 20, ""});
    descriptions->leaderboards.push_back({"board", English("Board"), higherIsBetter});
    return descriptions;
}

class GameKitStoreTest : public testing::Test
{
protected:
    GameKitStoreTest()
    {
        std::string pattern = (fs::temp_directory_path() / "corva-gamekit-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        // Only named here, not created: tests rely on the store making the folder when it first
        // writes.
        m_Folder = m_Root / gamekit::kStoreFolderName;
    }
    ~GameKitStoreTest() override
    {
        // The write steps apply to the whole process. A test that stops at a failed ASSERT would
        // otherwise leave them pointing at its own local variable.
        AtomicFile::SetWriteStepsForTesting(nullptr);
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    std::unique_ptr<gamekit::Store> MakeStore()
    {
        // The clock reads m_Now through the fixture, so a store follows later changes to it and
        // must not outlive the fixture.
        auto store = std::make_unique<gamekit::Store>(m_Folder.string(), [this] { return m_Now; });
        return store;
    }

    fs::path m_Root;
    fs::path m_Folder;
    int64_t m_Now = 1700000000;
};

size_t s_FailWrites = 0;
size_t FailingWrite(const void*, size_t, FILE*)
{
    ++s_FailWrites;
    // Zero items written is how fwrite reports a failure.
    return 0;
}

// Drains the main queue until done holds, failing after a generous while.
template <class Done> void DrainMainQueueUntil(Done done)
{
    // A steady clock, so that a change of the system time cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        // A failed ASSERT leaves only this helper; the caller goes on to its own checks of the
        // answers.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the answer never came";
        // Answers run on the main queue, so this thread has to turn the loop itself; merely
        // sleeping would not bring them.
        uikit::RunLoop::Main().RunOnce();
        std::this_thread::yield();
    }
}

TEST(GameKitFiles, WrittenFilesReadBackTheSameData)
{
    // A fractional percent and a name outside ASCII, two things that a careless writer would lose.
    gamekit::Achievements achievements{{"a", {37.5, 1700000001}}, {"b\xC3\xA9", {100.0, 42}}};
    gamekit::Achievements readAchievements;
    std::string error;
    const std::string achievementsText = gamekit::WriteAchievements(achievements);
    ASSERT_TRUE(gamekit::ReadAchievements(achievementsText.data(), achievementsText.size(), readAchievements, error))
        << error;
    EXPECT_EQ(readAchievements, achievements);

    gamekit::Scores scores;
    scores["board"].hasBest = true;
    // Needs more than 32 bits: cut to 32, this value would come back as 5.
    scores["board"].best = {(int64_t(1) << 40) + 5, 9, "G:1"};
    scores["board"].recent = {{-3, 10, "G:1"}, {7, 11, "G:1"}};
    // Indexing alone adds a board without any score, which must come back as an empty board and
    // not be dropped.
    scores["empty"];
    gamekit::Scores readScores;
    const std::string scoresText = gamekit::WriteScores(scores);
    ASSERT_TRUE(gamekit::ReadScores(scoresText.data(), scoresText.size(), readScores, error)) << error;
    EXPECT_EQ(readScores, scores);

    // Copied because the shared descriptions are const. The changes add a second language to one
    // title and an image to one achievement, so that the optional parts are compared both set and
    // unset.
    gamekit::Descriptions descriptions = *TwoAchievementsOneBoard(false);
    descriptions.achievements[0].title["fr"] = "Premier";
    descriptions.achievements[1].image = "images/second.png";
    gamekit::Descriptions readDescriptions;
    const std::string descriptionsText = gamekit::WriteDescriptions(descriptions);
    ASSERT_TRUE(gamekit::ReadDescriptions(descriptionsText.data(), descriptionsText.size(), readDescriptions, error))
        << error;
    EXPECT_EQ(readDescriptions, descriptions);
}

TEST(GameKitFiles, ReadersRefuseDamagedFiles)
{
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"bad bytes", "\x01\xff{"},
        {"truncated", R"({"format":1,"achievements":{"a":{"percent":5,)"},
        {"not an object", "[1,2]"},
        {"another format", R"({"format":2,"achievements":{},"boards":{}})"},
        {"no format", R"({"achievements":{},"boards":{}})"},
        {"wrong kind", R"({"format":1,"achievements":[],"boards":[]})"},
        {"empty", ""},
    };
    // Both readers get every text. The two format cases carry both lists, empty but of the right
    // kind, so that the format number is the one thing wrong with them.
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        const size_t size = std::strlen(item.text);
        std::string error;
        // Starts with an entry, so that the check for emptiness shows that a refusal clears the
        // output instead of leaving old data in it.
        gamekit::Achievements achievements{{"kept", {}}};
        EXPECT_FALSE(gamekit::ReadAchievements(item.text, size, achievements, error));
        EXPECT_TRUE(achievements.empty());
        EXPECT_FALSE(error.empty());
        gamekit::Scores scores{{"kept", {}}};
        error.clear();
        EXPECT_FALSE(gamekit::ReadScores(item.text, size, scores, error));
        EXPECT_TRUE(scores.empty());
        EXPECT_FALSE(error.empty());
    }
    // Members of the wrong kind inside the lists.
    const char* achievementCases[] = {
        R"({"format":1,"achievements":{"a":{"percent":"5","date":1}}})",
        R"({"format":1,"achievements":{"a":{"percent":101,"date":1}}})",
        R"({"format":1,"achievements":{"a":{"percent":5,"date":1.5}}})",
        R"({"format":1,"achievements":{"a":7}})",
        // A zero with an exponent, which the exact number reader misreads.
        R"({"format":1,"achievements":{"a":{"percent":0e60,"date":1}}})",
        R"({"format":1,"achievements":{"a":{"percent":-0.0E+2,"date":1}}})",
    };
    // Besides the zeroes, each text breaks one rule: a percent given as a string, a percent of
    // 101, a date of 1.5, and an entry that is no object.
    for (const char* text : achievementCases)
    {
        gamekit::Achievements achievements;
        std::string error;
        EXPECT_FALSE(gamekit::ReadAchievements(text, std::strlen(text), achievements, error)) << text;
    }
    // The same text inside a string, or a zero without an exponent, reads.
    const char* zeroes =
        R"({"format":1,"achievements":{"0e60":{"percent":0,"date":0},"b":{"percent":0.0,"date":1e0}}})";
    gamekit::Achievements achievements;
    std::string error;
    EXPECT_FALSE(gamekit::ReadAchievements(zeroes, std::strlen(zeroes), achievements, error))
        << "1e0 is no whole number";
    const char* zeroKey =
        R"({"format":1,"achievements":{"0e60":{"percent":0,"date":0},"b":{"percent":10e0,"date":1}}})";
    // Only the date and the second percent differ from the refused text. The key "0e60" is not
    // taken for a number, and 10e0 reads as 10, so an exponent is accepted in a percent that is
    // not zero.
    EXPECT_TRUE(gamekit::ReadAchievements(zeroKey, std::strlen(zeroKey), achievements, error)) << error;
    EXPECT_EQ(achievements.at("b").percent, 10.0);
    const char* scoreCases[] = {
        R"({"format":1,"boards":{"b":{"recent":{}}}})",
        R"({"format":1,"boards":{"b":{"best":{"value":1,"date":1},"recent":[]}}})",
        R"({"format":1,"boards":{"b":{"recent":[{"value":1.5,"date":1,"player":"p"}]}}})",
    };
    // The first has an object where the recent list belongs, the second a best score without its
    // player, the third a value that is not whole.
    for (const char* text : scoreCases)
    {
        gamekit::Scores scores;
        std::string error;
        EXPECT_FALSE(gamekit::ReadScores(text, std::strlen(text), scores, error)) << text;
    }
}

TEST(GameKitFiles, DescriptionsRefuseWhatTheBuilderMustNotShip)
{
    // A valid achievement. The cases repeat it or spoil one member, so each breaks a single rule.
    const std::string good =
        R"({"identifier":"a","title":{"en":"A"},"achieved":{"en":"x"},"unachieved":{"en":"y"},"points":5})";
    const struct
    {
        const char* name;
        std::string achievements;
        std::string leaderboards;
        const char* reason;
    } cases[] = {
        {"repeated identifier", good + "," + good, "", "repeated"},
        {"empty identifier",
         R"({"identifier":"","title":{"en":"A"},"achieved":{"en":"x"},"unachieved":{"en":"y"},"points":5})", "",
         "empty identifier"},
        {"points over 100",
         R"({"identifier":"a","title":{"en":"A"},"achieved":{"en":"x"},"unachieved":{"en":"y"},"points":101})", "",
         "outside 0-100"},
        {"negative points",
         R"({"identifier":"a","title":{"en":"A"},"achieved":{"en":"x"},"unachieved":{"en":"y"},"points":-1})", "",
         "outside 0-100"},
        {"no English",
         R"({"identifier":"a","title":{"fr":"A"},"achieved":{"en":"x"},"unachieved":{"en":"y"},"points":5})", "",
         "English"},
        {"empty English",
         R"({"identifier":"a","title":{"en":"A"},"achieved":{"en":""},"unachieved":{"en":"y"},"points":5})", "",
         "English"},
        {"image outside",
         R"({"identifier":"a","title":{"en":"A"},"achieved":{"en":"x"},"unachieved":{"en":"y"},"points":5,"image":"../a.png"})",
         "", "outside its folder"},
        {"repeated board", good,
         R"({"identifier":"b","title":{"en":"B"},"higherIsBetter":true},{"identifier":"b","title":{"en":"B"},"higherIsBetter":false})",
         "repeated"},
        {"board without direction", good, R"({"identifier":"b","title":{"en":"B"}})", "higherIsBetter"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.name);
        const std::string text =
            R"({"format":1,"achievements":[)" + item.achievements + R"(],"leaderboards":[)" + item.leaderboards + "]}";
        gamekit::Descriptions descriptions;
        std::string error;
        EXPECT_FALSE(gamekit::ReadDescriptions(text.data(), text.size(), descriptions, error));
        // Looking for the reason shows that the case failed by its own rule and not through a slip
        // in the assembled JSON.
        EXPECT_NE(error.find(item.reason), std::string::npos) << error;
        // A refusal leaves nothing half read, even when the achievements were fine and a
        // leaderboard was at fault.
        EXPECT_EQ(descriptions, gamekit::Descriptions());
    }
    const std::string text = R"({"format":1,"achievements":[)" + good + "]}";
    gamekit::Descriptions descriptions;
    std::string error;
    // The counterpart to the cases: the unspoiled achievement reads, and the list of leaderboards
    // may be missing altogether.
    EXPECT_TRUE(gamekit::ReadDescriptions(text.data(), text.size(), descriptions, error)) << error;
}

TEST(GameKitFiles, TextsInThePreferredLanguageElseEnglish)
{
    const gamekit::LocalizedText text{{"en", "Hello"}, {"fr", "Bonjour"}, {"de", ""}};
    EXPECT_EQ(gamekit::Localize(text, "fr"), "Bonjour");
    // A language with a region falls back to the plain language before English is tried.
    EXPECT_EQ(gamekit::Localize(text, "fr-CA"), "Bonjour");
    // An empty translation counts as missing, so the English text is used.
    EXPECT_EQ(gamekit::Localize(text, "de"), "Hello");
    EXPECT_EQ(gamekit::Localize(text, "ja"), "Hello");
    EXPECT_EQ(gamekit::Localize(text, ""), "Hello");
}

TEST(GameKitFiles, CorpusReplays)
{
    // Requires at least one file, so that an empty or misplaced corpus cannot pass unnoticed.
    EXPECT_GT(ReplayCorpus("gamekit-store-corpus", ExerciseGameKitStoreFiles), 0u);
}

TEST_F(GameKitStoreTest, ProgressKeepsTheHighestClampedAcrossARestart)
{
    auto store = MakeStore();
    store->SetDescriptions(TwoAchievementsOneBoard());
    EXPECT_FALSE(store->ReportProgress("first", 60.0));
    m_Now += 10;
    EXPECT_FALSE(store->ReportProgress("first", 30.0));
    // Above the range, so it is stored as 100. The -5 that follows must not lower the 60 already
    // held.
    EXPECT_FALSE(store->ReportProgress("second", 250.0));
    EXPECT_FALSE(store->ReportProgress("first", -5.0));

    auto restarted = MakeStore();
    const gamekit::Achievements& achievements = restarted->GetAchievements();
    ASSERT_EQ(achievements.size(), 2u);
    // The percent stays at 60 but the date is the later one: a lower report still renews the date
    // of the record.
    EXPECT_EQ(achievements.at("first"), (gamekit::AchievementRecord{60.0, m_Now}));
    EXPECT_EQ(achievements.at("second").percent, 100.0);

    EXPECT_FALSE(restarted->ResetAchievements());
    EXPECT_TRUE(restarted->GetAchievements().empty());
    // A third store on the folder shows that the reset reached the file and not just the memory of
    // the second.
    EXPECT_TRUE(MakeStore()->GetAchievements().empty());
}

TEST_F(GameKitStoreTest, RefusedReportsChangeNothing)
{
    auto store = MakeStore();
    store->SetDescriptions(TwoAchievementsOneBoard());
    const struct
    {
        const char* identifier;
        double percent;
        int code;
    } cases[] = {
        {"unknown", 50.0, gamekit::kErrorUnknownAchievement},
        {"", 50.0, gamekit::kErrorUnknownAchievement},
        {"first", std::nan(""), gamekit::kErrorInvalidProgress},
    };
    // NaN compares false with every bound, so clamping could not bring it into range; it gets an
    // error code of its own.
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.identifier);
        const gamekit::Error error = store->ReportProgress(item.identifier, item.percent);
        EXPECT_EQ(error.code, item.code);
        EXPECT_FALSE(error.text.empty());
    }
    EXPECT_TRUE(store->GetAchievements().empty());
    // Refusal comes before the write, so not even an empty file appears.
    EXPECT_FALSE(fs::exists(m_Folder / gamekit::kAchievementsFileName));

    // Without descriptions any identifier is kept.
    store->SetDescriptions(nullptr);
    EXPECT_FALSE(store->ReportProgress("unknown", 50.0));
    EXPECT_EQ(MakeStore()->GetAchievements().count("unknown"), 1u);
}

TEST_F(GameKitStoreTest, AFailedWriteKeepsWhatTheStoreHad)
{
    auto store = MakeStore();
    store->SetDescriptions(TwoAchievementsOneBoard());
    ASSERT_FALSE(store->ReportProgress("first", 20.0));
    ASSERT_FALSE(store->ReportScore("board", 5, "G:1"));
    const std::string achievementsBefore = ReadWhole(m_Folder / gamekit::kAchievementsFileName);

    // Starts from the real steps and replaces the write alone, so the other steps around it run as
    // usual. The struct is passed by address and must live until the steps are reset.
    AtomicFile::WriteSteps failing = AtomicFile::SystemWriteSteps();
    failing.write = &FailingWrite;
    AtomicFile::SetWriteStepsForTesting(&failing);
    const gamekit::Error progress = store->ReportProgress("first", 70.0);
    EXPECT_EQ(progress.code, gamekit::kErrorStoreNotWritten);
    EXPECT_EQ(store->ReportScore("board", 9, "G:1").code, gamekit::kErrorStoreNotWritten);
    EXPECT_EQ(store->ResetAchievements().code, gamekit::kErrorStoreNotWritten);
    // Neither the reported 70 and 9 nor the reset may remain in memory, or the store would differ
    // from its files until the next start.
    EXPECT_EQ(store->GetAchievements().at("first").percent, 20.0);
    EXPECT_EQ(store->GetScores().at("board").best.value, 5);
    EXPECT_EQ(ReadWhole(m_Folder / gamekit::kAchievementsFileName), achievementsBefore);

    // The same report goes through once writes work again.
    AtomicFile::SetWriteStepsForTesting(nullptr);
    EXPECT_FALSE(store->ReportProgress("first", 70.0));
    EXPECT_EQ(MakeStore()->GetAchievements().at("first").percent, 70.0);
}

TEST_F(GameKitStoreTest, ADamagedFileStartsEmptyAndIsMovedAsideBeforeItsNextWrite)
{
    fs::create_directories(m_Folder);
    const std::string goodScores =
        R"({"format":1,"boards":{"board":{"best":{"value":4,"date":1,"player":"p"},"recent":[]}}})";
    // A good scores file beside the damaged one shows that each file is read and repaired on its
    // own.
    WriteWhole(m_Folder / gamekit::kScoresFileName, goodScores);
    const char* damaged[] = {"\x89PNG", R"({"format":1,"achievements":{)", "[]", R"({"format":7,"achievements":{}})"};
    for (const char* bytes : damaged)
    {
        SCOPED_TRACE(bytes);
        WriteWhole(m_Folder / gamekit::kAchievementsFileName, bytes);
        // Removes what the previous round moved aside, so that each round finds its own bytes
        // there.
        fs::remove(m_Folder / "Achievements.json.corrupt");
        auto store = MakeStore();
        // Capturing starts after the store is made, so the message has to come from the first use
        // of the data, when the file is read.
        LogCapture log;
        EXPECT_TRUE(store->GetAchievements().empty());
        EXPECT_NE(log.Text().find((m_Folder / gamekit::kAchievementsFileName).string()), std::string::npos)
            << log.Text();
        // Reading alone leaves the damaged file in place; this write is what moves it aside and
        // starts a new one.
        EXPECT_FALSE(store->ReportProgress("first", 10.0));
        EXPECT_EQ(ReadWhole(m_Folder / "Achievements.json.corrupt"), bytes);
        EXPECT_EQ(MakeStore()->GetAchievements().at("first").percent, 10.0);
        // The other file keeps its data.
        EXPECT_EQ(store->GetScores().at("board").best.value, 4);
        EXPECT_EQ(ReadWhole(m_Folder / gamekit::kScoresFileName), goodScores);
    }
}

TEST_F(GameKitStoreTest, AnUnwritableFolderAnswersErrors)
{
    // A plain file stands where the parent folder should be. Creating a folder below it fails for
    // every user, which removed permissions would not ensure for root.
    WriteWhole(m_Root / "file", "x");
    gamekit::Store store((m_Root / "file" / gamekit::kStoreFolderName).string(), [this] { return m_Now; });
    EXPECT_EQ(store.ReportProgress("first", 10.0).code, gamekit::kErrorStoreNotWritten);
    EXPECT_EQ(store.ReportScore("board", 1, "p").code, gamekit::kErrorStoreNotWritten);
    EXPECT_TRUE(store.GetAchievements().empty());
    gamekit::Store none(std::string(), nullptr);
    // A store without a folder has its own error code, distinct from a write that failed.
    EXPECT_EQ(none.ReportProgress("first", 10.0).code, gamekit::kErrorNoStore);
}

TEST_F(GameKitStoreTest, BestScoresByTimeScope)
{
    for (const bool higherIsBetter : {true, false})
    {
        SCOPED_TRACE(higherIsBetter ? "higher is better" : "lower is better");
        // The second round must not find the scores of the first, whose best was judged by the
        // opposite direction.
        fs::remove_all(m_Folder);
        auto store = MakeStore();
        store->SetDescriptions(TwoAchievementsOneBoard(higherIsBetter));
        const int64_t start = m_Now;
        // Ten days ago the extreme, three days ago the middle, now the other end.
        ASSERT_FALSE(store->ReportScore("board", higherIsBetter ? 900 : 100, "G:1"));
        m_Now = start + 7 * gamekit::kDaySeconds;
        ASSERT_FALSE(store->ReportScore("board", 500, "G:1"));
        m_Now = start + 10 * gamekit::kDaySeconds;
        ASSERT_FALSE(store->ReportScore("board", higherIsBetter ? 200 : 800, "G:1"));

        // Seen from day 10, the scores are 10, 3 and 0 days old. With higher better they are 900,
        // 500 and 200: today has only 200, the week has 500 and 200 and so answers 500, and all
        // time answers 900. With lower better 100, 500 and 800 work the same way. An unknown scope
        // such as 7 counts as all time.
        const struct
        {
            int32_t scope;
            int64_t best;
        } cases[] = {
            {gamekit::kTimeScopeToday, higherIsBetter ? 200 : 800},
            {gamekit::kTimeScopeWeek, 500},
            {gamekit::kTimeScopeAllTime, higherIsBetter ? 900 : 100},
            {7, higherIsBetter ? 900 : 100},
        };
        auto restarted = MakeStore();
        // Set again because the direction belongs to the descriptions; the scores file holds only
        // the scores.
        restarted->SetDescriptions(TwoAchievementsOneBoard(higherIsBetter));
        for (const auto& item : cases)
        {
            SCOPED_TRACE(item.scope);
            gamekit::ScoreEntry best;
            bool found = false;
            EXPECT_FALSE(restarted->LoadBestScore("board", item.scope, best, found));
            EXPECT_TRUE(found);
            EXPECT_EQ(best.value, item.best);
        }
        // The ten-day-old score left the recent list.
        EXPECT_EQ(restarted->GetScores().at("board").recent.size(), 2u);
    }
}

TEST_F(GameKitStoreTest, ScoreRefusalsAndEmptyBoards)
{
    auto store = MakeStore();
    store->SetDescriptions(TwoAchievementsOneBoard());
    gamekit::ScoreEntry best;
    // Starts as true, so that the store has to clear it. A known board without scores is a success
    // with nothing found.
    bool found = true;
    EXPECT_FALSE(store->LoadBestScore("board", gamekit::kTimeScopeAllTime, best, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(store->LoadBestScore("nope", gamekit::kTimeScopeAllTime, best, found).code,
              gamekit::kErrorUnknownLeaderboard);
    EXPECT_EQ(store->ReportScore("nope", 1, "p").code, gamekit::kErrorUnknownLeaderboard);
    EXPECT_FALSE(fs::exists(m_Folder / gamekit::kScoresFileName));
}

TEST_F(GameKitStoreTest, TheRecentListKeepsTheBestThousand)
{
    auto store = MakeStore();
    store->SetDescriptions(TwoAchievementsOneBoard());
    // Alternates high and low values. With a limit of 1000, i runs to 1004: even ones give 1000 to
    // 2004, odd ones 1 to 1003. Dropping the five lowest (1, 3, 5, 7 and 9) leaves 11 as the
    // smallest.
    for (int64_t i = 0; i < int64_t(gamekit::kMaxRecentScores) + 5; ++i)
        ASSERT_FALSE(store->ReportScore("board", i % 2 == 0 ? 1000 + i : i, "G:1"));
    auto restarted = MakeStore();
    const gamekit::BoardScores& board = restarted->GetScores().at("board");
    ASSERT_EQ(board.recent.size(), gamekit::kMaxRecentScores);
    for (const gamekit::ScoreEntry& entry : board.recent)
        EXPECT_GE(entry.value, 5);
    // The last report is the highest, 2004 with a limit of 1000.
    EXPECT_EQ(board.best.value, 1000 + int64_t(gamekit::kMaxRecentScores) + 4);
}

TEST_F(GameKitStoreTest, TheWorkerAnswersOnTheMainQueueInRequestOrder)
{
    // The worker takes over the store, so from here on it is reached only through requests.
    gamekit::StoreWorker worker(MakeStore());
    std::vector<int> answers;
    // Filled on the worker's thread without a lock. The test reads it only after all five answers
    // have arrived, when no request is running any more.
    std::vector<std::string> threadNames;
    const pthread_t mainThread = pthread_self();
    for (int i = 0; i < 5; ++i)
    {
        // The first function runs on the worker's thread with the store, and its result goes to
        // the second on the main queue. i is captured by value because the loop may have moved on
        // before the request runs.
        worker.Request<int>(
            [i, &threadNames](gamekit::Store& store)
            {
                // Linux thread names take at most 16 bytes with the closing zero, so the buffer
                // holds any of them.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof(name));
                threadNames.push_back(name);
                store.ReportProgress("a" + std::to_string(i), 10.0 * i);
                return i;
            },
            [&answers, mainThread](const int& answer)
            {
                EXPECT_TRUE(pthread_equal(pthread_self(), mainThread));
                answers.push_back(answer);
            });
    }
    DrainMainQueueUntil([&] { return answers.size() == 5; });
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const std::string& name : threadNames)
        EXPECT_EQ(name, "GameKitStore");
    worker.Stop();
    // After the stop requests are dropped.
    bool ran = false;
    worker.Request<int>(
        [&ran](gamekit::Store&)
        {
            ran = true;
            return 0;
        },
        [](const int&) {});
    // Turns the main loop once more, so that an answer to the dropped request would have its
    // chance to run.
    uikit::RunLoop::Main().RunOnce();
    EXPECT_FALSE(ran);
    // All five are on disk, including "a0", whose progress was 0: a report of zero still makes a
    // record.
    EXPECT_EQ(MakeStore()->GetAchievements().size(), 5u);
}
} // namespace
