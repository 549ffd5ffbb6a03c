/*
 * Checks how a level list filters, numbers, names and counts its levels, using levels made in code
 * instead of packed data. The fixture turns table rows into level objects, makes their list the
 * static instance and initialises it; the tests then question the static operations and the levels
 * themselves. Because that instance is shared state, it is cleared between cases and when a test
 * ends.
 */
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
// One table row, written as a brace list in this field order. A null customName leaves the level
// without one, which the tests keep apart from an empty string.
struct LevelEntry
{
    const char* customName;
    bool excluded;
    bool markA;
    bool markB;
    bool collectible;
};

class LevelListTest : public EchoSceneTest
{
protected:
    // Clears the static pointer so that the next test does not start with this test's list.
    ~LevelListTest() override { Game::LevelList::set_Instance(nullptr); }

    // A list of the levels, made the one the static operations use, and
    // initialised.
    Game::LevelList* MakeList(const std::vector<LevelEntry>& entries)
    {
        Game::LevelList* list = Add<Game::LevelList>(NewObject("Levels"));
        Guarded(
            [&]
            {
                list->levels = Game::LevelList::Levels::New();
                for (const LevelEntry& entry : entries)
                {
                    Game::Level* level = Add<Game::Level>(NewObject("Level"));
                    level->customName = entry.customName != nullptr ? S(entry.customName) : nullptr;
                    level->excluded = entry.excluded;
                    level->markA = entry.markA;
                    level->markB = entry.markB;
                    // Whether a level has a collectible is not a field set here: it is conveyed
                    // through the level's text, as a marker key set to true or an empty object.
                    const std::string text = entry.collectible
                                                 ? std::string("{") + GameLiterals::CollectibleMarker + ":true}"
                                                 : std::string("{}");
                    level->SetText(S(text.c_str()));
                    // Keeps every level in row order, including those that Init drops from the
                    // list, so made[2] is the third row whatever its index becomes.
                    made.push_back(level);
                    list->levels->Add(level);
                }
                Game::LevelList::set_Instance(list);
                list->Init();
            });
        return list;
    }
    static std::string DisplayName(Game::Level* level)
    {
        std::string name;
        Guarded([&] { name = Utf8(level->get_DisplayName()); });
        return name;
    }

    std::vector<Game::Level*> made;
};

TEST_F(LevelListTest, ExcludedLevelsAreDroppedAndTheRestNumberedInPlayOrder)
{
    // Row 1 is dropped, so row 2 moves up to index 1 and is named II.
    MakeList({{nullptr, false, false, false, false},
              {nullptr, true, false, false, false},
              {nullptr, false, false, false, false}});
    int32_t count = 0;
    Guarded([&] { count = Game::LevelList::get_LevelCount(); });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(made[2]->index, 1);
    EXPECT_EQ(DisplayName(made[0]), "I");
    EXPECT_EQ(DisplayName(made[2]), "II");
    // Starts as true so that a slot the loop failed to fill would be noticed. The indices run from
    // -1 to 2, one below and one past the two kept levels, and are shifted by one to fit the
    // array; those out of range must report false as well.
    bool excluded[4] = {true, true, true, true};
    Guarded(
        [&]
        {
            for (int32_t i = -1; i <= 2; ++i)
                excluded[i + 1] = Game::LevelList::IsExcluded(i);
            EXPECT_EQ(Game::LevelList::GetLevel(1), made[2]);
        });
    for (bool flag : excluded)
        EXPECT_FALSE(flag);
}

TEST_F(LevelListTest, CustomNamesAreKeptAndStillTakeANumber)
{
    // A custom name replaces the numeral but still uses up its place: Prologue has index 0, so the
    // next level is II, not I.
    MakeList({{"Prologue", false, false, false, false},
              {nullptr, false, false, false, false},
              {"", false, false, false, false}});
    EXPECT_EQ(DisplayName(made[0]), "Prologue");
    EXPECT_TRUE(made[0]->HasCustomName());
    EXPECT_EQ(made[0]->index, 0);
    EXPECT_EQ(DisplayName(made[1]), "II");
    // An empty custom name counts as none.
    EXPECT_FALSE(made[2]->HasCustomName());
    EXPECT_EQ(DisplayName(made[2]), "III");
}

TEST_F(LevelListTest, MarksAndCollectiblesAreCountedOverTheKeptLevels)
{
    // Expected indices count only kept levels. In the second case row 0 is dropped despite its
    // marks, leaving rows 1 to 4 at indices 0 to 3. markA is on 1 and 2, so the first is 1; markB
    // is on 1 and 3, so the last is 3; collectibles on 1 and 3 make 2. Without marks the first
    // index is the largest int32_t and the second is 0, the same value a mark on the first level
    // gives.
    const struct Case
    {
        const char* what;
        std::vector<LevelEntry> levels;
        int32_t first;
        int32_t second;
        int32_t collectibles;
    } cases[] = {
        {"no marks", {{nullptr, false, false, false, false}, {nullptr, false, false, false, true}}, 2147483647, 0, 1},
        {"first of the first marks, last of the second",
         {{nullptr, true, true, true, true},
          {nullptr, false, false, false, false},
          {nullptr, false, true, true, true},
          {nullptr, false, true, false, false},
          {nullptr, false, false, true, true}},
         1,
         3,
         2},
    };
    for (const Case& c : cases)
    {
        Game::LevelList::set_Instance(nullptr);
        // MakeList appends to this vector, so levels from the previous case have to go first.
        made.clear();
        MakeList(c.levels);
        Guarded(
            [&]
            {
                EXPECT_EQ(Game::LevelList::get_FirstMarkedIndex(), c.first) << c.what;
                EXPECT_EQ(Game::LevelList::get_SecondMarkedIndex(), c.second) << c.what;
                EXPECT_EQ(Game::LevelList::get_CollectibleCount(), c.collectibles) << c.what;
            });
    }
}

TEST_F(LevelListTest, InitRunsOnce)
{
    Game::LevelList* list = MakeList({{nullptr, false, false, false, true}});
    Guarded(
        [&]
        {
            Game::Level* late = Add<Game::Level>(NewObject("Late"));
            // An excluded level would be dropped if Init filtered again, so a count that stays at
            // 2 shows that the second call did nothing.
            late->excluded = true;
            list->levels->Add(late);
            list->Init();
        });
    EXPECT_EQ(list->levels->Count(), 2);
    EXPECT_EQ(list->collectibleCount, 1);
}

TEST_F(LevelListTest, ALevelReadsItsFileOrTheTextItWasGiven)
{
    Game::Level* level = Add<Game::Level>(NewObject("Loose"));
    std::string text;
    // Starts as true, so the false expected at the end has to come from HasMarker.
    bool marked = true;
    Guarded(
        [&]
        {
            // With neither a file nor a text set, the text is null and the marker query answers
            // false instead of failing.
            EXPECT_EQ(level->get_Text(), nullptr);
            EXPECT_FALSE(level->HasMarker());
            level->SetText(S("{\"walls\":[]}"));
            text = Utf8(level->get_Text());
            marked = level->HasMarker();
            level->excluded = true;
            // Once a level is excluded, its label is the fixed literal.
            EXPECT_EQ(Utf8(level->get_AnalyticsLabel()), GameLiterals::ExcludedLabel);
        });
    EXPECT_EQ(text, "{\"walls\":[]}");
    EXPECT_FALSE(marked);
}
} // namespace
} // namespace GameScriptsTests
