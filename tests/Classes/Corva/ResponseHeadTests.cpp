/*
 * Checks how the raw lines of a response head become the header text, first with a table of heads,
 * then by replaying a stored corpus through the fuzzing exercise.
 */
#include "fuzz/ResponseHeadExercise.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct HeadCase
{
    const char* bytes;
    const char* text;
};

class HeaderTextFromLinesTest : public testing::TestWithParam<HeadCase>
{
};

TEST_P(HeaderTextFromLinesTest, BuildsTheEnginesHeaderText)
{
    const std::string bytes = GetParam().bytes;
    EXPECT_EQ(GetParam().text, CorvaWWWConnectionDelegate::HeaderTextFromHeadLines(bytes.data(), bytes.size()));
}

// The reason follows the code, so "Whatever" becomes "OK". Names match without regard to case: "A:
// 1" and "a: 3" join as "A: 1, 3". A 100 head gives way to the 201 after it, and a head without
// its blank line gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderTextFromLinesTest,
    testing::Values(HeadCase{"HTTP/1.1 200 Whatever\r\nA: 1\r\nB: 2\r\na: 3\r\n\r\n", "Status: HTTP/1.1 200 OK\nA: 1, 3\nB: 2\n"},
                    HeadCase{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n\r\n", "Status: HTTP/1.1 201 Created\n"},
                    HeadCase{"HTTP/1.1 799 Odd\r\n\r\n", "Status: HTTP/1.1 799 Unknown Status\n"},
                    HeadCase{"HTTP/1.1 200 OK\r\nA: 1\r\n", ""}, HeadCase{"garbage\r\n\r\n", ""}, HeadCase{"", ""}));

TEST(ResponseHeadCorpusTest, ReplaysEveryInput)
{
    EXPECT_GT(ReplayCorpus("response-head-corpus", ExerciseResponseHead), 0u);
}
} // namespace
