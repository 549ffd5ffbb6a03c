/*
 * Plays level starts, restarts and completions against a tracker that records its hits as text
 * lines, then checks those lines, the log and the retry and timing state. The fixture installs the
 * tracker, resets the shared state and registers two levels whose file names serve as labels. A
 * test sets the mode, calls Start, lets frames pass and calls End, because names and times depend
 * on what the last start left behind. Tracker, analytics and game data are all static, so setup
 * and teardown both reset them to keep tests independent.
 */
#include "Game/Scripts/Data/LevelAnalytics.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using Game::AnalyticsTracker;
using Game::GameData;
using Game::LevelAnalytics;

// A tracker that writes every hit as one line.
struct RecordingTracker
{
    // Static because the tracker is a table of plain functions with no instance to hold a record.
    // It outlives a test, so the fixture clears it.
    static inline std::vector<std::string> hits;

    static void ScreenView(System::String* name) { hits.push_back("screen " + Utf8(name)); }
    // Label and value may be null. Only their presence is recorded, as a suffix, so an expected
    // line without a suffix proves that neither was passed.
    static void EventHit(System::String* category, System::String* action, System::String* label, const int64_t* value)
    {
        hits.push_back("event " + Utf8(category) + " | " + Utf8(action) + (label != nullptr ? " | label" : "") +
                       (value != nullptr ? " | value" : ""));
    }
    static void TimingHit(System::String* category, System::String* name, int64_t milliseconds, System::String* label)
    {
        hits.push_back("timing " + Utf8(category) + " | " + Utf8(name) + " | " + std::to_string(milliseconds) + " | " +
                       Utf8(label));
    }
    // Shared by address, so it has to outlive its use by the analytics; static storage ensures
    // that.
    static constexpr AnalyticsTracker::Hits kHits = {&ScreenView, &EventHit, &TimingHit};
};

// Registers two levels in a fixed order, cellar at index 0 and attic at index 1, and begins in
// mode 0. The indices and labels expected by the tests rest on that order.
class LevelAnalyticsTest : public EchoSceneTest
{
protected:
    LevelAnalyticsTest()
    {
        RecordingTracker::hits.clear();
        AnalyticsTracker::SetShared(&RecordingTracker::kHits);
        LevelAnalytics::ResetStatics();
        GameData::ResetForTesting();
        Guarded(
            [&]
            {
                Game::LevelList* list = Add<Game::LevelList>(NewObject("Levels"));
                list->levels = Game::LevelList::Levels::New();
                for (const char* file : {"cellar", "attic"})
                {
                    Game::Level* level = Add<Game::Level>(NewObject("Level"));
                    level->SetText(S("{}"));
                    level->levelFile = FileNamed(file);
                    list->levels->Add(level);
                }
                // The analytics calls receive only an index, so the list and the mode have to be
                // in place as shared instances before a test starts a level.
                Game::LevelList::set_Instance(list);
                list->Init();
                GameData::get_Instance()->set_Mode(0);
            });
    }
    ~LevelAnalyticsTest() override
    {
        AnalyticsTracker::SetShared(nullptr);
        LevelAnalytics::ResetStatics();
        Game::LevelList::set_Instance(nullptr);
        GameData::ResetForTesting();
        // The native assets go last, once the level list that leads to their wrappers is no longer
        // shared.
        for (::TextAsset* asset : m_Assets)
            DestroySingleObject(asset);
    }

    // Creates a native asset and a separate managed wrapper bound to it. The wrapper is returned
    // for the level, while the native object stays in m_Assets until the destructor destroys it.
    CorvaEngine::TextAsset* FileNamed(const char* name)
    {
        ::TextAsset* asset = NewTestObject<::TextAsset>();
        asset->SetName(name);
        m_Assets.push_back(asset);
        auto* wrapper = static_cast<CorvaEngine::TextAsset*>(NewScriptingObject(CorvaEngine::TextAsset::StaticClass()));
        BindScriptingWrapper(wrapper, asset);
        return wrapper;
    }
    static std::string Screen(int32_t index)
    {
        std::string name;
        Guarded([&] { name = Utf8(LevelAnalytics::ScreenName(index)); });
        return name;
    }
    static void Start(int32_t index, bool replay = false)
    {
        Guarded([&] { LevelAnalytics::LevelStart(index, replay); });
    }
    static void End(bool finished, const char* label)
    {
        Guarded([&] { LevelAnalytics::LogLevelEnd(finished, S(label)); });
    }
    static void SetMode(int32_t mode)
    {
        Guarded([&] { GameData::get_Instance()->set_Mode(mode); });
    }
    // Seconds of frames on the test clock.
    void Wait(int32_t seconds) { Frames(64 * seconds); }

private:
    // Native assets owned by the fixture, one for each FileNamed call.
    std::vector<::TextAsset*> m_Assets;
};

TEST_F(LevelAnalyticsTest, TheScreenNameCarriesNumberModeReplayAndTheLevelsLabel)
{
    struct Case
    {
        int32_t mode;
        bool replay;
        int32_t index;
        const char* name;
    };
    // The number shown is the index plus one, mode 0 reads normal and mode 1 hard, and replay is
    // added after the mode. Index 1 in mode 0 as a replay gives "Level 2 normal replay - attic".
    const Case cases[] = {{0, false, 0, "Level 1 normal - cellar"},
                          {1, false, 1, "Level 2 hard - attic"},
                          {0, true, 1, "Level 2 normal replay - attic"},
                          {1, true, 0, "Level 1 hard replay - cellar"},
                          // A level the list does not hold has no label.
                          {0, false, 5, "Level 6 normal - "}};
    for (const Case& c : cases)
    {
        SetMode(c.mode);
        // Has to come before the name is read: ScreenName takes no replay flag, so it relies on
        // the one this start stored.
        Start(c.index, c.replay);
        EXPECT_EQ(Screen(c.index), c.name);
        ASSERT_FALSE(RecordingTracker::hits.empty());
        EXPECT_EQ(RecordingTracker::hits.back(), std::string("screen ") + c.name);
    }
}

// On the test clock the starts fall at 0, 2 and 3 seconds and the completion at 4. The last
// attempt therefore lasts 1 s and the level 4 s, counted from the first start.
TEST_F(LevelAnalyticsTest, TwoDeathsThenACompletionReportTwoRetriesAndTheTimeFromTheFirstAttempt)
{
    LogCapture log;
    Start(0);
    Wait(2);
    // Died: the controller starts the same level again, twice.
    Start(0);
    Wait(1);
    // A pause-menu restart is a retry too; it reports nothing itself.
    End(false, GameLiterals::RestartLabel);
    Start(0);
    // Two, because each repeated start counts once and the restart's own end call adds nothing.
    EXPECT_EQ(LevelAnalytics::get_Retries(), 2);
    Wait(1);
    // Drops the screen hits of the three starts, leaving only what the completion reports.
    RecordingTracker::hits.clear();
    End(true, GameLiterals::CompleteLabel);
    const std::string name = "Level 1 normal - cellar";
    // The retry count travels as a timing hit with 1000 for each retry, so 2 is sent as 2000.
    EXPECT_EQ(RecordingTracker::hits, (std::vector<std::string>{"timing " + name + " | Attempt time | 1000 | " + name,
                                                                "timing " + name + " | Level time | 4000 | " + name,
                                                                "timing " + name + " | Retries | 2000 | " + name}));
    EXPECT_EQ(log.Count("Level time: attempt 1s, level 4s, retries 2"), 1u) << log.Text();

    // After a completion any start is a first attempt, the same level too.
    EXPECT_EQ(LevelAnalytics::get_CurrentLevel(), -1);
    Wait(1);
    Start(0, true);
    EXPECT_EQ(LevelAnalytics::get_Retries(), 0);
    EXPECT_EQ(LevelAnalytics::get_LevelStartTime(), Now());
}

TEST_F(LevelAnalyticsTest, SwitchingTheModeOrTheLevelStartsTheTimingAgain)
{
    Start(1);
    Wait(1);
    Start(1);
    EXPECT_EQ(LevelAnalytics::get_Retries(), 1);
    const float first = LevelAnalytics::get_LevelStartTime();
    Wait(1);
    SetMode(1);
    // Same level as before, but the changed mode makes this a first attempt.
    Start(1);
    EXPECT_EQ(LevelAnalytics::get_Retries(), 0);
    EXPECT_EQ(LevelAnalytics::get_CurrentMode(), 1);
    EXPECT_GT(LevelAnalytics::get_LevelStartTime(), first);
    // On a first attempt the level and the attempt begin at the same moment; a retry moves only
    // the attempt's start.
    EXPECT_EQ(LevelAnalytics::get_LevelStartTime(), LevelAnalytics::get_AttemptStartTime());
    Start(0);
    EXPECT_EQ(LevelAnalytics::get_Retries(), 0);
}

TEST_F(LevelAnalyticsTest, OnlyAFinishedCompletionReportsAndWithoutATrackerOnlyItsLogLine)
{
    Start(0);
    RecordingTracker::hits.clear();
    LogCapture log;
    // Each of these four calls misses one of the two conditions: the first has the completion
    // label but is not finished, the others are finished under another label.
    End(false, GameLiterals::CompleteLabel);
    End(true, GameLiterals::RestartLabel);
    End(true, GameLiterals::QuitLabel);
    End(true, "Unknown");
    EXPECT_TRUE(RecordingTracker::hits.empty());
    EXPECT_EQ(log.Text(), "");
    // Ends that report nothing also leave the level in progress.
    EXPECT_EQ(LevelAnalytics::get_CurrentLevel(), 0);

    AnalyticsTracker::SetShared(nullptr);
    Start(1);
    Guarded(
        []
        {
            LevelAnalytics::LogFirstCompletion(1, false);
            LevelAnalytics::LogCollectible();
        });
    End(true, GameLiterals::CompleteLabel);
    EXPECT_TRUE(RecordingTracker::hits.empty());
    // The log was empty before the tracker was removed, so this one line comes from the last
    // completion.
    EXPECT_EQ(log.Count("Level time: attempt"), 1u) << log.Text();
}

TEST_F(LevelAnalyticsTest, FirstCompletionsAndCollectiblesAreEventsWithoutLabelOrValue)
{
    Start(1);
    RecordingTracker::hits.clear();
    Guarded(
        []
        {
            // The category follows the argument and the name follows the current mode, so hard and
            // normal appear together in the expected line.
            LevelAnalytics::LogFirstCompletion(0, true);
            LevelAnalytics::LogFirstCompletion(1, false);
            // Takes no index and therefore names the level last started, index 1.
            LevelAnalytics::LogCollectible();
        });
    EXPECT_EQ(RecordingTracker::hits,
              (std::vector<std::string>{"event First completion hard | Level 1 normal - cellar",
                                        "event First completion normal | Level 2 normal - attic",
                                        "event Collectible found | Level 2 normal - attic"}));
}
} // namespace
} // namespace GameScriptsTests
