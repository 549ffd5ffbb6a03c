/*
 * Checks the ranked part of a leaderboard that a store returns for a starting rank, a count and an
 * optional list of players. Each test gets a store in a temporary folder with a clock it can move.
 * Results are flattened to one line of text, so that a table case compares the rows, their ranks,
 * the local player's rank and the total at once.
 */
#include "Platform/GameKit/GameKitStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class GameKitScoreRangeTest : public testing::Test
{
protected:
    GameKitScoreRangeTest()
    {
        std::string pattern = (fs::temp_directory_path() / "corva-gkrange-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        // The clock reads m_Now through this, so raising m_Now dates later reports later.
        m_Store = std::make_unique<gamekit::Store>((m_Root / gamekit::kStoreFolderName).string(),
                                                   [this] { return m_Now; });
    }
    ~GameKitScoreRangeTest() override
    {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    // Gives text such as "me=30@3 local 3 max 4": player, value and rank, then the rank of the
    // local player, who is "me" in these tests.
    std::string Range(int32_t from, int32_t count, const std::vector<std::string>& players = {})
    {
        gamekit::ScoreRange range;
        const gamekit::Error error =
            m_Store->LoadScoreRange("board", gamekit::kTimeScopeAllTime, from, count, players, "me", range);
        if (error)
            return "error " + error.text;
        std::string text;
        for (const gamekit::RankedScore& score : range.scores)
            text += score.entry.playerID + "=" + std::to_string(score.entry.value) + "@" + std::to_string(score.rank) +
                    " ";
        text += "local " + (range.hasLocal ? std::to_string(range.local.rank) : std::string("none"));
        return text + " max " + std::to_string(range.maxRange);
    }

    fs::path m_Root;
    int64_t m_Now = 1700000000;
    std::unique_ptr<gamekit::Store> m_Store;
};

TEST_F(GameKitScoreRangeTest, EachPlayersBestRankedWithTheEarlierOfEqualScoresFirst)
{
    // Five reports from four players. b reaches 40 a second before a and so ranks above it, and
    // the later 10 from "me" does not replace its 30.
    for (const auto& [player, value] : {std::pair{"b", 40}, {"me", 30}, {"a", 40}, {"me", 10}, {"c", 5}})
    {
        ASSERT_FALSE(m_Store->ReportScore("board", value, player));
        ++m_Now;
    }
    const struct
    {
        int32_t from;
        int32_t count;
        std::vector<std::string> players;
        std::string ranking;
    } cases[] = {
        {1, 100, {}, "b=40@1 a=40@2 me=30@3 c=5@4 local 3 max 4"},
        {3, 2, {}, "me=30@3 c=5@4 local 3 max 4"},
        {1, 2, {}, "b=40@1 a=40@2 local 3 max 4"},
        {5, 10, {}, "local 3 max 4"},
        {INT_MAX, 100, {}, "local 3 max 4"},
        {1, 100, {"c", "a"}, "a=40@1 c=5@2 local none max 2"},
    };
    // The local rank is given even when it lies outside the range. The start at INT_MAX would
    // overflow if the count were added in 32 bits. Naming players ranks them among themselves, so
    // a moves from 2 to 1 and "me" has no rank.
    for (const auto& item : cases)
    {
        SCOPED_TRACE(testing::Message() << item.from << " " << item.count);
        EXPECT_EQ(Range(item.from, item.count, item.players), item.ranking);
    }
}

TEST_F(GameKitScoreRangeTest, RefusalsAndAnEmptyBoard)
{
    // Without descriptions an unused board is empty, not an error; once descriptions are set, a
    // board missing from them is refused.
    EXPECT_EQ(Range(1, 10), "local none max 0");
    auto descriptions = std::make_shared<gamekit::Descriptions>();
    descriptions->leaderboards.push_back({"other", {{"en", "Other"}}, true});
    m_Store->SetDescriptions(descriptions);
    EXPECT_EQ(Range(1, 10), "error The leaderboard \"board\" is unknown");
    gamekit::Store none("");
    gamekit::ScoreRange range;
    EXPECT_EQ(none.LoadScoreRange("board", 2, 1, 10, {}, "me", range).code, gamekit::kErrorNoStore);
}
} // namespace
