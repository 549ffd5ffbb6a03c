/*
 * Checks how achievements turn progress into reports to the social platform, and what they log or
 * answer when the player is signed out or the platform refuses. The fixture installs a recording
 * platform through GameSocial before each test and takes it out afterwards. Calls on an
 * Achievement then land in RecordingSocial's static list, which the tests read back, while
 * LogCapture holds the messages. That static state outlives a test, so the fixture resets it each
 * time.
 */
#include "Game/Scripts/Data/Achievements.h"

#include "Game/Scripts/GameLiterals.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::SocialPlatforms::BoolCallback;
using Game::Achievement;
using Game::Achievements;
using Game::GameSocial;

// A signed-in platform that records every report; it answers at once with
// `answer`, or keeps the callback for later when `defer` is set.
struct RecordingSocial
{
    struct Report
    {
        std::string id;
        double percent;
    };
    static inline bool signedIn = true;
    static inline bool answer = true;
    static inline bool defer = false;
    static inline std::vector<Report> reports;
    // Static data: the collector sees it.
    static inline BoolCallback* pending = nullptr;

    static bool IsAuthenticated() { return signedIn; }
    static void ReportProgress(System::String* id, double percent, BoolCallback* done)
    {
        // Recorded before the answer is given, so a refused report is counted too.
        reports.push_back({Utf8(id), percent});
        if (defer)
            pending = done;
        else
            done->Invoke(answer);
    }
    // These functions get no context argument, which is why the state above is static. The last
    // three entries stay null, and the sign-in test relies on that.
    static constexpr GameSocial::Platform kPlatform = {&IsAuthenticated, &ReportProgress, nullptr, nullptr, nullptr};
};

class AchievementTest : public testing::Test
{
protected:
    AchievementTest()
    {
        // Without these resets a test that signs out or defers its answers would change the
        // outcome of the next one.
        RecordingSocial::signedIn = true;
        RecordingSocial::answer = true;
        RecordingSocial::defer = false;
        RecordingSocial::reports.clear();
        RecordingSocial::pending = nullptr;
        GameSocial::SetPlatform(&RecordingSocial::kPlatform);
    }
    ~AchievementTest() override { GameSocial::SetPlatform(nullptr); }
};

TEST_F(AchievementTest, ProgressIsAPercentageClampedToTheRange)
{
    struct Case
    {
        int current;
        int total;
        double percent;
    };
    // A total of 0 or less has nothing to divide: 0, never NaN or infinity.
    const Case cases[] = {{3, 12, 25.0}, {15, 12, 100.0}, {0, 12, 0.0}, {12, 12, 100.0},
                          {-2, 12, 0.0}, {0, 0, 0.0},     {4, 0, 0.0},  {4, -3, 0.0}};
    Achievement* achievement = Achievements::Get(Achievements::kNormalProgress);
    for (const Case& c : cases)
    {
        // Cleared for each case, so that entry 0 is this case's report and a size of 1 shows that
        // exactly one was sent.
        RecordingSocial::reports.clear();
        // 3 of 12 gives 25; 15 of 12 would be 125 and is held at 100; -2 of 12 is held at 0. A
        // result of 0 is still reported.
        achievement->ReportProgress(c.current, c.total);
        ASSERT_EQ(RecordingSocial::reports.size(), 1u) << c.current << "/" << c.total;
        EXPECT_FALSE(std::isnan(RecordingSocial::reports[0].percent));
        EXPECT_DOUBLE_EQ(RecordingSocial::reports[0].percent, c.percent) << c.current << "/" << c.total;
    }
}

TEST_F(AchievementTest, TheThreeAchievementsReportUnderTheirOwnIdentifiers)
{
    for (int32_t i = 0; i < Achievements::kCount; ++i)
    {
        // Asking twice must give the same object, not a new one for each call.
        EXPECT_EQ(Achievements::Get(i), Achievements::Get(i));
        Achievements::Get(i)->Report(50.0);
    }
    ASSERT_EQ(RecordingSocial::reports.size(), 3u);
    for (int32_t i = 0; i < Achievements::kCount; ++i)
    {
        // The reports were made in index order, so entry i belongs to achievement i.
        EXPECT_EQ(RecordingSocial::reports[size_t(i)].id, GameLiterals::AchievementIds[i]);
        EXPECT_EQ(RecordingSocial::reports[size_t(i)].percent, 50.0);
    }
    // 3 is the first index past the end; both ends must raise instead of reading outside the
    // table.
    EXPECT_EQ(ClassName(RaisedBy([] { Achievements::Get(3); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ClassName(RaisedBy([] { Achievements::Get(-1); })), "System.IndexOutOfRangeException");
}

TEST_F(AchievementTest, SignedOutEveryReportLogsOnceAndSendsNothing)
{
    GameSocial::SetPlatform(GameSocial::NotSignedIn());
    EXPECT_FALSE(GameSocial::IsAuthenticated());
    LogCapture log;
    Achievements::Get(Achievements::kHardProgress)->ReportProgress(1, 4);
    Achievements::Get(Achievements::kCollectibles)->ReportProgress(2, 4);
    // Once for each report, not once for the run: two reports give 2 lines, and the third below
    // makes it 3.
    EXPECT_EQ(log.Count(GameLiterals::NotSignedInText), 2u) << log.Text();

    // An installed platform whose player is signed out is not asked either.
    GameSocial::SetPlatform(&RecordingSocial::kPlatform);
    RecordingSocial::signedIn = false;
    Achievements::Get(Achievements::kHardProgress)->Report(10.0);
    EXPECT_TRUE(RecordingSocial::reports.empty());
    EXPECT_EQ(log.Count(GameLiterals::NotSignedInText), 3u) << log.Text();
}

int g_SignInAnswers = 0;
bool g_LastAnswer = true;
void NoteSignIn(System::Object*, bool success)
{
    ++g_SignInAnswers;
    g_LastAnswer = success;
}

TEST_F(AchievementTest, APlatformThatCannotSignInAnswersNoAtOnceAndShowsNothing)
{
    // The stand-in, and a platform given without the sign-in entries.
    for (const GameSocial::Platform* platform : {GameSocial::NotSignedIn(), &RecordingSocial::kPlatform})
    {
        GameSocial::SetPlatform(platform);
        g_SignInAnswers = 0;
        // Starts as true, so the false expected below can only come from this pass's callback.
        g_LastAnswer = true;
        GameSocial::Authenticate(CorvaEngine::SocialPlatforms::BoolCallback::New(nullptr, &NoteSignIn));
        // Read straight after the call: the answer must arrive before Authenticate returns, and
        // only once.
        EXPECT_EQ(g_SignInAnswers, 1);
        EXPECT_FALSE(g_LastAnswer);
        // Nothing to compare here: these calls only have to return, also with the recorder's null
        // entries.
        GameSocial::ShowAchievementsUI();
        GameSocial::ShowCompletionBanner(true);
    }
}

TEST_F(AchievementTest, ARefusedReportIsAWarningNamingTheAchievementAndSuccessIsSilent)
{
    const std::string refused = std::string(GameLiterals::ReportFailedPrefix) + GameLiterals::AchievementIds[2] +
                                GameLiterals::ReportFailedSuffix;
    LogCapture log;
    Achievements::Get(Achievements::kCollectibles)->Report(20.0);
    EXPECT_EQ(log.Text(), "");

    // The answer may come later; it reaches the achievement that asked.
    RecordingSocial::defer = true;
    Achievements::Get(Achievements::kCollectibles)->Report(30.0);
    ASSERT_NE(RecordingSocial::pending, nullptr);
    EXPECT_EQ(log.Text(), "");
    RecordingSocial::pending->Invoke(false);
    EXPECT_EQ(log.Count(refused), 1u) << log.Text();
    // The single line is the refusal, so the earlier success wrote nothing.
    ASSERT_EQ(log.lines.size(), 1u);
    // Nothing is kept for a retry.
    EXPECT_EQ(RecordingSocial::reports.size(), 2u);
}
} // namespace
} // namespace GameScriptsTests
