/*
 * Checks the arithmetic of media times, where a time is an integer count of ticks at a scale of
 * ticks per second. Conversions must round to the nearest tick, comparisons must be exact across
 * scales, and a result that leaves 64 bits or comes from an invalid operand must be invalid rather
 * than wrapped.
 */
#include "Platform/Media/MediaTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
using media::MediaTime;

TEST(MediaTimeTests, ConversionsRoundToTheNearestTickInIntegers)
{
    struct Case
    {
        int64_t value;
        int32_t scale;
        int32_t target;
        int64_t expected;
        bool valid;
    };
    // 3 ticks at scale 2 are 1.5 seconds and go to 2. In the last row about 4.6e18 is multiplied
    // by 1000000000 / 1000, a million, far past the 64-bit limit of about 9.2e18; its expected
    // value is not compared.
    const Case cases[] = {
        {1, 3, 600, 200, true},
        {2, 3, 600, 400, true},
        {1001, 30000, 600, 20, true}, // 20.02 ticks
        {5, 10, 1, 1, true},          // half rounds away from zero
        {-5, 10, 1, -1, true},
        {3, 2, 1, 2, true},
        {std::numeric_limits<int64_t>::max() / 2, 1000, 1000000000, 0, false}, // leaves 64 bits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const MediaTime converted = media::ConvertMediaTimeScale(media::MakeMediaTime(c.value, c.scale), c.target);
        ASSERT_EQ(converted.IsValid(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(converted.value, c.expected);
        EXPECT_EQ(converted.timeScale, c.target);
    }
}

TEST(MediaTimeTests, CompareIsExactAcrossScalesAndInvalidSortsFirst)
{
    EXPECT_EQ(media::CompareMediaTimes(media::MakeMediaTime(1, 3), media::MakeMediaTime(200, 600)), 0);
    // One third is larger by a third of a billionth. Rounding it to a scale of a billion first
    // would give the same 333333333 and call the two equal.
    EXPECT_EQ(media::CompareMediaTimes(media::MakeMediaTime(1, 3), media::MakeMediaTime(333333333, 1000000000)), 1);
    EXPECT_EQ(media::CompareMediaTimes(media::MakeMediaTime(2, 30), media::MakeMediaTime(1, 15)), 0);
    EXPECT_EQ(media::CompareMediaTimes(media::InvalidMediaTime(), media::ZeroMediaTime()), -1);
    EXPECT_EQ(media::CompareMediaTimes(media::InvalidMediaTime(), media::InvalidMediaTime()), 0);
    EXPECT_FALSE(media::MakeMediaTime(5, 0).IsValid());
}

TEST(MediaTimeTests, ArithmeticKeepsRationalValues)
{
    const MediaTime sum = media::AddMediaTimes(media::MakeMediaTime(1, 3), media::MakeMediaTime(1, 6));
    EXPECT_EQ(media::CompareMediaTimes(sum, media::MakeMediaTime(1, 2)), 0);
    const MediaTime difference = media::SubtractMediaTimes(media::MakeMediaTime(3, 4), media::MakeMediaTime(1, 2));
    EXPECT_EQ(media::CompareMediaTimes(difference, media::MakeMediaTime(1, 4)), 0);
    EXPECT_EQ(media::MultiplyMediaTime(media::MakeMediaTime(7, 30), 4).value, 28);
    // Half of 7 ticks is 3.5, which rounds to 4; the scale is not refined to hold the half.
    EXPECT_EQ(media::DivideMediaTime(media::MakeMediaTime(7, 30), 2).value, 4);
    EXPECT_FALSE(media::DivideMediaTime(media::MakeMediaTime(7, 30), 0).IsValid());
    EXPECT_FALSE(media::MultiplyMediaTime(media::MakeMediaTime(std::numeric_limits<int64_t>::max(), 1), 2).IsValid());
    EXPECT_FALSE(media::AddMediaTimes(media::InvalidMediaTime(), media::ZeroMediaTime()).IsValid());
}

TEST(MediaTimeTests, SecondsGoToTheNearestTickAndRefuseNonFinite)
{
    EXPECT_EQ(media::MakeMediaTimeWithSeconds(2.6, 1).value, 3);
    EXPECT_EQ(media::MakeMediaTimeWithSeconds(0.5, 600).value, 300);
    EXPECT_DOUBLE_EQ(media::GetMediaTimeSeconds(media::MakeMediaTime(3, 4)), 0.75);
    EXPECT_FALSE(media::MakeMediaTimeWithSeconds(std::numeric_limits<double>::quiet_NaN(), 600).IsValid());
    EXPECT_FALSE(media::MakeMediaTimeWithSeconds(std::numeric_limits<double>::infinity(), 600).IsValid());
    // Finite, but more ticks than 64 bits can count.
    EXPECT_FALSE(media::MakeMediaTimeWithSeconds(1e30, 600).IsValid());
    // An invalid time reads as 0.0 seconds, so seconds alone cannot tell it from zero; IsValid()
    // can.
    EXPECT_EQ(media::GetMediaTimeSeconds(media::InvalidMediaTime()), 0.0);
}
} // namespace
