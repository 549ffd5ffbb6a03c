// The progress store over its save file: progress by mode, found
// collectibles, the two settings, stored values of the wrong kind, and the
// scene changes with the parameters they hand on.
#include "Game/Scripts/Data/GameData.h"

#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/Data/SaveFileCodec.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
namespace fs = std::filesystem;
using Game::GameData;

// The first-completion events the analytics tracker receives.
std::vector<std::string> g_Events;
// Screen views and timings are dropped; the tests look at events alone.
void ScreenView(System::String*) {}
// The label and value are ignored, and the kept text has the form "category | action", which the
// event test compares whole.
void EventHit(System::String* category, System::String* action, System::String*, const int64_t*)
{
    g_Events.push_back(Utf8(category) + " | " + Utf8(action));
}
void TimingHit(System::String*, System::String*, int64_t, System::String*) {}
// The table has static storage, so the pointer given to SetShared stays valid for the whole run.
constexpr Game::AnalyticsTracker::Hits kTracker = {&ScreenView, &EventHit, &TimingHit};

// Progress is forgotten both before and after a test, so each one starts with no save file and
// leaves none behind. A test calls Levels first, since clamping and counting depend on the list,
// and then Data for the store.
class GameDataTest : public EchoSceneTest
{
protected:
    GameDataTest() { ForgetProgress(); }
    ~GameDataTest() override
    {
        ForgetProgress();
        // The instance is cleared before the objects go, so it does not point at a destroyed list.
        Game::LevelList::set_Instance(nullptr);
        DestroyObjects(m_Levels);
    }

    // A list of count levels, the first `collectibles` holding a collectible.
    void Levels(int32_t count, int32_t collectibles)
    {
        // Objects from an earlier call are destroyed first, since the assignment below replaces
        // the vector that tracks them.
        DestroyObjects(m_Levels);
        Guarded([&] { m_Levels = MakeLevelList(count, collectibles); });
    }
    // Tests call this again after ResetForTesting instead of keeping the pointer they had before.
    GameData* Data()
    {
        GameData* data = nullptr;
        Guarded([&] { data = GameData::get_Instance(); });
        return data;
    }
    // The save's JSON text as stored (after the prefix).
    static std::string StoredText()
    {
        const std::string bytes = ReadFileBytes(ProgressPath());
        // A file shorter than the prefix comes back whole, so a failed expectation prints what is
        // really there.
        return bytes.size() >= Game::SaveFileCodec::kPrefixSize ? bytes.substr(Game::SaveFileCodec::kPrefixSize)
                                                                : bytes;
    }
    size_t Warnings(const std::string& key) const
    {
        size_t count = 0;
        // Each message adds 0 or 1. Tests clear log.entries before the step they measure, so that
        // earlier warnings are not counted.
        for (const std::string& message : log.Messages())
            count += message.find(std::string(GameLiterals::UnreadableProgressPrefix) + key) != std::string::npos;
        return count;
    }

private:
    std::vector<CorvaEngine::GameObject*> m_Levels;
};

// With three levels, a stored 99 reads as 3 and the string "2" as 2. 12345678901 is beyond the
// int32_t maximum of 2147483647 and reads as 0 with a warning.
TEST_F(GameDataTest, StoredProgressReadsClampedToTheLevelsAndBadValuesReadAsZeroWithOneWarning)
{
    Levels(3, 0);
    const struct Case
    {
        // A fragment placed between braces; the empty one gives {}, a save without the key, which
        // reads as 0 and does not warn.
        const char* stored;
        int32_t progress;
        bool warned;
    } cases[] = {
        {"", 0, false},
        {R"("normal":2)", 2, false},
        {R"("normal":99)", 3, false},
        {R"("normal":"2")", 2, false},
        {R"("normal":"lots")", 0, true},
        {R"("normal":12345678901)", 0, true},
        {R"("normal":[1])", 0, true},
        {R"("normal":{"a":1})", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // The reset makes the next Data call load the file written here instead of answering from
        // the previous case's store.
        GameData::ResetForTesting();
        WriteProgressFile(std::string("{") + c.stored + "}");
        log.entries.clear();
        GameData* data = Data();
        // -1 matches no expected progress, so a read that never ran would show up. Reading three
        // times checks that the warning is not repeated.
        int32_t reads[3] = {-1, -1, -1};
        Guarded(
            [&]
            {
                for (int32_t& read : reads)
                    read = data->get_NormalProgress();
            });
        for (int32_t read : reads)
            EXPECT_EQ(read, c.progress);
        EXPECT_EQ(Warnings("normal"), c.warned ? 1u : 0u) << "one warning, however often it is read";
        bool reached = false;
        // The bound is inclusive: progress 2 counts as having reached 2, and progress 0 as having
        // reached 0.
        Guarded([&] { reached = data->ReachedNormal(c.progress); });
        EXPECT_TRUE(reached);
    }
}

// Levels are zero-based, so completing level k gives the current mode's progress the larger of its
// old value and k + 1. From 1, completing level 3 gives 4; from 3, completing level 1 leaves 3.
// Mode 0 moves the normal progress, mode 1 the hard one, and mode 2 neither.
TEST_F(GameDataTest, CompletionsRaiseOnlyTheModesProgressNeverLowerItAndJumpPastTheLevel)
{
    Levels(5, 0);
    const struct Case
    {
        int32_t mode;
        int32_t normalBefore;
        int32_t hardBefore;
        int32_t level;
        int32_t normalAfter;
        int32_t hardAfter;
    } cases[] = {
        {0, 0, 0, 0, 1, 0},                     // the first level
        {0, 2, 0, 2, 3, 0},                     // the next one
        {0, 3, 1, 0, 3, 1},                     // an old level again: nothing lower
        {0, 1, 0, 3, 4, 0},                     // level k beyond the progress: k + 1
        {0, 5, 0, 4, 5, 0},                     // the last level again
        {1, 2, 0, 0, 2, 1},                     // hard mode touches only the hard progress
        {1, 0, 3, 1, 0, 3}, {2, 1, 1, 3, 1, 1}, // another mode changes nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        GameData::ResetForTesting();
        // Without this the store would load the file the previous case wrote. A file that does not
        // exist is no error here.
        fs::remove(ProgressPath());
        GameData* data = Data();
        Guarded(
            [&]
            {
                data->SetNormalProgress(c.normalBefore);
                data->SetHardProgress(c.hardBefore);
                // The field is set directly, not through set_Mode, and must be set before
                // RecordCompletion, whose result depends on it.
                data->mode = c.mode;
                data->RecordCompletion(c.level);
            });
        EXPECT_EQ(data->get_NormalProgress(), c.normalAfter);
        EXPECT_EQ(data->get_HardProgress(), c.hardAfter);
        // Every completion writes the file, whatever the mode.
        GameData::ResetForTesting();
        // The progress setters alone do not write the file, so finding these values after a reload
        // shows that RecordCompletion wrote them.
        GameData* reloaded = Data();
        EXPECT_EQ(reloaded->get_NormalProgress(), c.normalAfter);
        EXPECT_EQ(reloaded->get_HardProgress(), c.hardAfter);
    }
}

// From 2, completing level 2 gives 3, a rise of one, and the event is sent. From 1, completing
// level 3 gives 4, a rise of three, and nothing is sent. At 5 of 5 there is no rise at all.
TEST_F(GameDataTest, TheFirstCompletionEventComesOnlyWhenTheProgressRisesByExactlyOne)
{
    Levels(5, 0);
    Game::AnalyticsTracker::SetShared(&kTracker);
    const struct Case
    {
        int32_t mode;
        int32_t before;
        int32_t level;
        const char* event;
    } cases[] = {
        {0, 2, 2, GameLiterals::FirstCompletionNormal}, // the next level: 2 -> 3
        {1, 0, 0, GameLiterals::FirstCompletionHard},
        {0, 1, 3, nullptr}, // a jump past the progress
        {0, 3, 1, nullptr}, // an old level
        {0, 5, 4, nullptr}, // at the end already
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.before << " level " << c.level);
        GameData::ResetForTesting();
        fs::remove(ProgressPath());
        GameData* data = Data();
        // Emptied before the completion, so the checks below see this case's events alone.
        g_Events.clear();
        Guarded(
            [&]
            {
                data->mode = c.mode;
                if (c.mode == 1)
                    data->SetHardProgress(c.before);
                else
                    data->SetNormalProgress(c.before);
                data->RecordCompletion(c.level);
            });
        if (c.event == nullptr)
        {
            // The message after << is evaluated only when the expectation fails, so front() is not
            // called on an empty vector.
            EXPECT_TRUE(g_Events.empty()) << g_Events.front();
            continue;
        }
        // An ASSERT rather than an EXPECT, because the code below indexes the first event.
        ASSERT_EQ(g_Events.size(), 1u);
        // Named after the old progress: the level that was completed first.
        std::string screen;
        Guarded([&] { screen = Utf8(Game::LevelAnalytics::ScreenName(c.before)); });
        EXPECT_EQ(g_Events[0], std::string(c.event) + " | " + screen);
    }
    Game::AnalyticsTracker::SetShared(nullptr);
}

TEST_F(GameDataTest, ProgressSetAboveTheLevelCountStoresTheCountAndIsNotWrittenByItself)
{
    Levels(4, 0);
    GameData* data = Data();
    Guarded([&] { data->SetNormalProgress(10); });
    // This reads the raw stored number, not the getter, which clamps by itself. It shows that 10
    // was already cut to 4 when it was set.
    EXPECT_EQ(data->get_Save()->data.GetInt(S(GameLiterals::NormalProgressKey)), 4);
    EXPECT_FALSE(fs::exists(ProgressPath()));
    bool past = false;
    Guarded([&] { past = data->PastSecondMarkNormal(); });
    EXPECT_TRUE(past);
}

TEST_F(GameDataTest, FoundCollectiblesAreKeptByLevelCountedUpToTheListsCollectiblesAndWritten)
{
    Levels(4, 2);
    GameData* data = Data();
    // The collected object exists at once but reaches the file only with a write.
    EXPECT_TRUE(data->get_Save()->data.Contains(S(GameLiterals::CollectedKey)));
    EXPECT_FALSE(fs::exists(ProgressPath()));
    // The flags here start at the opposite of what is expected, so a call that did not complete
    // cannot pass as a right answer.
    bool before = true;
    Guarded([&] { before = data->IsCollected(1); });
    EXPECT_FALSE(before);
    Guarded([&] { data->MarkCollected(1); });
    // Levels are stored as string keys, so level 1 appears as "1".
    EXPECT_NE(StoredText().find(R"("collected":{"1":true})"), std::string::npos) << StoredText();
    bool after = false;
    Guarded([&] { after = data->IsCollected(1); });
    EXPECT_TRUE(after);
    EXPECT_EQ(data->get_CollectedCount(), 1);

    // A file from elsewhere with more keys than there are collectibles.
    GameData::ResetForTesting();
    WriteProgressFile(R"({"collected":{"0":true,"1":true,"2":true,"7":true}})");
    // The file has four keys but the list only two levels with a collectible, so the count stops
    // at 2.
    EXPECT_EQ(Data()->get_CollectedCount(), 2);
}

// The count goes by keys, not by values: "0":"yes" reads as not found, yet it counts beside "1"
// and makes 2. A number or an array in place of the object counts as 0. All three levels hold a
// collectible, so the upper limit does not affect these results.
TEST_F(GameDataTest, ACollectedEntryOfTheWrongKindReadsAsNotFound)
{
    Levels(3, 3);
    const struct Case
    {
        const char* stored;
        int32_t count;
        const char* warnedKey;
    } cases[] = {
        {R"({"collected":{"0":"yes","1":true}})", 2, "0"},
        {R"({"collected":7})", 0, "collected"},
        {R"({"collected":[true]})", 0, "collected"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        GameData::ResetForTesting();
        WriteProgressFile(c.stored);
        log.entries.clear();
        GameData* data = Data();
        bool found = true;
        Guarded([&] { found = data->IsCollected(0); });
        EXPECT_FALSE(found);
        EXPECT_EQ(data->get_CollectedCount(), c.count);
        // The warning names the entry when one entry is bad, and "collected" when the whole value
        // is. It comes once, although both IsCollected and the count have read the save by now.
        EXPECT_EQ(Warnings(c.warnedKey), 1u);
        // A found level is still recorded over it.
        Guarded([&] { data->MarkCollected(2); });
        Guarded([&] { found = data->IsCollected(2); });
        EXPECT_TRUE(found);
    }
}

// Order matters here: the haptics switch is set first and stays in memory, then the review flag's
// write takes the whole save with it, so both appear in the file.
TEST_F(GameDataTest, TheReviewFlagIsWrittenAtOnceAndTheHapticsSwitchWithTheNextWrite)
{
    Levels(2, 0);
    GameData* data = Data();
    Guarded([&] { data->set_HapticsOff(true); });
    EXPECT_TRUE(data->get_HapticsOff());
    EXPECT_FALSE(fs::exists(ProgressPath()));
    Guarded([&] { data->set_ReviewRequested(true); });
    EXPECT_NE(StoredText().find(R"("reviewRequested":true)"), std::string::npos) << StoredText();
    EXPECT_NE(StoredText().find(R"("hapticsOff":true)"), std::string::npos) << StoredText();
    GameData::ResetForTesting();
    EXPECT_TRUE(Data()->get_ReviewRequested());
}

// Adding the same handler twice makes it run twice, so the first raise counts 2. Removing it once
// takes off one of the two, and the next raise brings the total to 3.
TEST_F(GameDataTest, WritingTheModeRaisesModeChangedForEachHandlerUntilRemoved)
{
    Levels(1, 0);
    GameData* data = Data();
    ModeCounter* counter = NewModeCounter();
    Game::ModeChangedHandler* handler = Game::ModeChangedHandler::New(counter, &ModeCounter::Count);
    Guarded(
        [&]
        {
            data->set_Mode(1); // no handlers: nothing to raise
            data->add_ModeChanged(handler);
            data->add_ModeChanged(handler);
            // The modes written go 1, 0, 1, so each write changes the value; writing the same mode
            // again is not covered.
            data->set_Mode(0);
        });
    EXPECT_EQ(counter->count, 2);
    Guarded(
        [&]
        {
            data->remove_ModeChanged(handler);
            data->set_Mode(1);
        });
    EXPECT_EQ(counter->count, 3);
    EXPECT_EQ(data->get_Mode(), 1);
}

TEST_F(GameDataTest, SceneChangesHandTheNextSceneItsParameterAndLoadItByName)
{
    Levels(3, 0);
    GameData* data = Data();
    // Set before StartLevel, whose parameter is expected to carry mode 1.
    data->mode = 1;
    const struct Case
    {
        // Lambdas without captures convert to plain function pointers, which lets the table hold
        // the calls with their arguments.
        void (*change)(GameData*);
        const char* scene;
    } cases[] = {
        {[](GameData* d) { d->StartLevel(2, 1); }, GameLiterals::GameSceneName},
        {[](GameData* d) { d->ShowMenu(2, 1, 4); }, GameLiterals::MenuSceneName},
        {[](GameData* d) { d->ShowCredits(true); }, GameLiterals::CreditsSceneName},
        {[](GameData* d) { d->ShowStart(); }, GameLiterals::StartSceneName},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scene);
        log.entries.clear();
        Guarded([&] { c.change(data); });
        // The fixture has no scenes: the load is refused by the scene's name.
        bool named = false;
        // The name is looked for inside single quotes, so a longer name that merely contains it
        // does not match.
        for (const std::string& message : log.Messages())
            named = named || message.find(std::string("'") + c.scene + "'") != std::string::npos;
        EXPECT_TRUE(named);
    }
    // The last change leaves no parameter; the ones before theirs.
    EXPECT_EQ(data->sceneParameter, nullptr);
    Guarded([&] { data->StartLevel(2, 1); });
    // The cast also checks the parameter's type: another class gives null, and the ASSERT then
    // stops before the fields are read.
    auto* start = Nakri::TryCast<GameData::LevelStartParameter>(data->sceneParameter);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->levelIndex, 2);
    EXPECT_EQ(start->mode, 1);
    EXPECT_EQ(start->option, 1);
    EXPECT_FALSE(start->fadeIn);
    Guarded([&] { data->ShowMenu(2, 1, 4); });
    // The three arguments 2, 1 and 4 differ, so a swapped type, current or next would be noticed.
    auto* menu = Nakri::TryCast<Game::LevelSelectParameter>(data->sceneParameter);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->type, 2);
    EXPECT_EQ(menu->current, 1);
    EXPECT_EQ(menu->next, 4);
    EXPECT_FALSE(menu->testFlag);
    Guarded([&] { data->ShowCredits(true); });
    auto* credits = Nakri::TryCast<Game::CreditsParameter>(data->sceneParameter);
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->fromGameEnd);
}
} // namespace
} // namespace GameScriptsTests
