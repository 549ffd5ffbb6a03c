/*
 * Checks the parsing, comparison and reporting of version numbers. Parsing fills five numbers and
 * returns the place where it stopped, or null after logging an error. Comparison works on the same
 * five numbers, and the engine's own version is checked both as text and as numbers.
 */
#include "Runtime/Core/Utilities/Version.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(Version, ParsesEveryForm)
{
    // The letters a, b, f, p and x become 0 to 4, in either case. Without a letter the type is 2,
    // the same as for f, and missing numbers are 0, so "5.6" gives 5, 6, 0, 2, 0.
    struct Case
    {
        const char* text;
        Version expected;
        size_t consumed;
    } cases[] = {
        {"3.8.5p1", {3, 8, 5, 3, 1}, 7},
        {"5.6", {5, 6, 0, 2, 0}, 3},
        {"3.8", {3, 8, 0, 2, 0}, 3},
        {"2017.1.0b12", {2017, 1, 0, 1, 12}, 11},
        {"1.2.3A4", {1, 2, 3, 0, 4}, 7},
        {"1.2.3f", {1, 2, 3, 2, 0}, 6},
        {"1.2.3x7", {1, 2, 3, 4, 0}, 6}, // x ends parsing at once
        {"3.8.5p1 (4a7c19e2d0b3)", {3, 8, 5, 3, 1}, 7},
    };
    for (const Case& c : cases)
    {
        Version v;
        const char* end = ParseVersion(v, c.text);
        ASSERT_NE(nullptr, end) << c.text;
        // Text after the version is left for the caller: with a suffix in brackets, parsing stops
        // at the space after 7 characters.
        EXPECT_EQ(c.consumed, static_cast<size_t>(end - c.text)) << c.text;
        const int32_t got[] = {v.major, v.minor, v.fix, v.releaseType, v.releaseNumber};
        const int32_t want[] = {c.expected.major, c.expected.minor, c.expected.fix, c.expected.releaseType,
                                c.expected.releaseNumber};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(want[i], got[i]) << c.text << " number " << i;
    }
}

TEST(Version, ReportsTheThreeErrors)
{
    // What was read before the error stays in the Version, so major is 3 even though null is
    // returned.
    struct Case
    {
        const char* text;
        const char* message;
        int32_t majorAfter;
    } cases[] = {
        {"3.8.5q1", "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q", 3},
        {"3.a", "Invalid version provided - number digit(0 - 9) or end of string expected, got a", 3},
        {"3,8", "Invalid version provided - separator (.) or end of string expected, got ,", 3},
        {"3.8.5pz", "Invalid version provided - number digit(0 - 9) or end of string expected, got z", 3},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        Version v;
        EXPECT_EQ(nullptr, ParseVersion(v, c.text)) << c.text;
        EXPECT_EQ(c.majorAfter, v.major);
        ASSERT_EQ(1u, capture.lines.size()) << c.text;
        EXPECT_EQ(0u, capture.lines[0].text.find(std::string(c.message) + "\n")) << capture.lines[0].text;
    }
}

TEST(Version, ComparesLexicographically)
{
    EXPECT_TRUE(IsVersionLess({3, 8, 5, 2, 0}, {3, 8, 5, 3, 1}));
    // The first difference decides: 7 is less than 8, and the larger numbers after it don't
    // matter.
    EXPECT_TRUE(IsVersionLess({3, 7, 9, 3, 9}, {3, 8, 0, 0, 0}));
    // Equal versions are not less than each other, as sorting requires.
    EXPECT_FALSE(IsVersionLess({3, 8, 5, 3, 1}, {3, 8, 5, 3, 1}));
    EXPECT_FALSE(IsVersionLess({4, 0, 0, 0, 0}, {3, 9, 9, 4, 9}));
}

TEST(Version, TheEnginesVersion)
{
    // The part in brackets appears in the text only and has no counterpart among the five numbers.
    EXPECT_STREQ("3.8.5p1 (4a7c19e2d0b3)", GetCorvaVersion());
    const Version& v = GetCorvaVersionNumber();
    EXPECT_EQ(3, v.major);
    EXPECT_EQ(8, v.minor);
    EXPECT_EQ(5, v.fix);
    EXPECT_EQ(Version::kPatch, v.releaseType);
    EXPECT_EQ(1, v.releaseNumber);
}

} // namespace
