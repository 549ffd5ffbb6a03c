/*
 * Feeds response heads to HTTPHeaderParser line by line and checks the event, status and fields
 * that result, then checks the small helpers of the response type. A parser is given whole lines
 * with their terminators, and it answers each AddLine with an event; a head ends at the blank
 * line, with kInterim or kComplete. One parser can read several heads in turn, so some tests reuse
 * it to show that counts, status and fields start afresh. The helpers for lengths and phrases are
 * plain functions of their arguments and need no parser.
 */
#include "Platform/Network/HTTPHeaderParser.h"
#include "Platform/Network/URLResponse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using network::HTTPHeaderParser;

// The status and fields are compared only when the last event is kComplete; in rows that end
// otherwise they are not checked.
struct HeadCase
{
    // Becomes the suffix of the test's name through the lambda that closes the table, so it must
    // be unique in the table and hold no spaces or punctuation, which GoogleTest rejects.
    const char* name;
    std::vector<std::string> lines;
    HTTPHeaderParser::Event last;
    int status;
    network::HeaderFields fields;
};

class HTTPHeaderParserTest : public testing::TestWithParam<HeadCase>
{
};

TEST_P(HTTPHeaderParserTest, ReadsTheHead)
{
    const HeadCase& c = GetParam();
    HTTPHeaderParser parser;
    HTTPHeaderParser::Event event = HTTPHeaderParser::kNeedMore;
    // Only the last event is kept, and feeding goes on after a malformed line. That is how
    // StaysMalformed shows that a good head after a bad status line does not revive the parser.
    for (const std::string& line : c.lines)
        event = parser.AddLine(line.data(), line.size());
    EXPECT_EQ(c.last, event);
    if (c.last == HTTPHeaderParser::kComplete)
    {
        EXPECT_EQ(c.status, parser.StatusCode());
        EXPECT_EQ(c.fields, parser.Fields());
    }
}

// Repeated names join with ", " at the place, and in the spelling, of the first one, whatever
// their case. In RepeatAmongOthersAndItsFoldJoinTheFirst, "a: 3" turns A into "1, 3" although B
// came between, and the fold " more" then extends A to "1, 3 more", not B. In OversizedHead the
// value alone has kMaximumHeadSize bytes, so its name and the status line push the head past the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Table, HTTPHeaderParserTest,
    testing::Values(
        HeadCase{"Plain",
                 {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "B:  two  \r\n", "\r\n"},
                 HTTPHeaderParser::kComplete,
                 200,
                 {{"A", "1"}, {"B", "two"}}},
        HeadCase{"RepeatsJoinInTheFirstPlace",
                 {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a\r\n", "X: 1\r\n", "set-cookie: b\r\n", "\r\n"},
                 HTTPHeaderParser::kComplete,
                 200,
                 {{"Set-Cookie", "a, b"}, {"X", "1"}}},
        HeadCase{"FoldedValue",
                 {"HTTP/1.1 200 OK\r\n", "A: one\r\n", " \t two\r\n", "\r\n"},
                 HTTPHeaderParser::kComplete,
                 200,
                 {{"A", "one two"}}},
        HeadCase{
            "RepeatAmongOthersAndItsFoldJoinTheFirst",
            {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "B: 2\r\n", "a: 3\r\n", " more\r\n", "C: 4\r\n", "b: 5\r\n", "\r\n"},
            HTTPHeaderParser::kComplete,
            200,
            {{"A", "1, 3 more"}, {"B", "2, 5"}, {"C", "4"}}},
        HeadCase{"InterimHeadIsDropped",
                 {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n", "B: 2\r\n", "\r\n"},
                 HTTPHeaderParser::kComplete,
                 204,
                 {{"B", "2"}}},
        HeadCase{"InterimEnds", {"HTTP/1.1 103 Early Hints\r\n", "Link: x\r\n", "\r\n"}, HTTPHeaderParser::kInterim, 0, {}},
        HeadCase{"HTTP2StatusLine", {"HTTP/2 404\r\n", "\r\n"}, HTTPHeaderParser::kComplete, 404, {}},
        HeadCase{"BareLineFeeds", {"HTTP/1.0 301 Moved\n", "Location: /x\n", "\n"}, HTTPHeaderParser::kComplete, 301,
                 {{"Location", "/x"}}},
        HeadCase{"LinesWithoutColonAreSkipped",
                 {"HTTP/1.1 200 OK\r\n", "junk\r\n", ": empty name\r\n", "Bad Name: x\r\n", "C: 3\r\n", "\r\n"},
                 HTTPHeaderParser::kComplete,
                 200,
                 {{"C", "3"}}},
        HeadCase{"TrailersAfterTheHeadAreIgnored",
                 {"HTTP/1.1 200 OK\r\n", "\r\n", "Trailer: x\r\n", "\r\n"},
                 HTTPHeaderParser::kNeedMore,
                 200,
                 {}},
        HeadCase{"GarbageStatusLine", {"garbage\r\n"}, HTTPHeaderParser::kMalformed, 0, {}},
        HeadCase{"ShortStatusCode", {"HTTP/1.1 20 OK\r\n"}, HTTPHeaderParser::kMalformed, 0, {}},
        HeadCase{"LetterInStatusCode", {"HTTP/1.1 2x0 OK\r\n"}, HTTPHeaderParser::kMalformed, 0, {}},
        HeadCase{"FourDigitStatus", {"HTTP/1.1 2000 OK\r\n"}, HTTPHeaderParser::kMalformed, 0, {}},
        HeadCase{"StatusBelow100", {"HTTP/1.1 099 Low\r\n"}, HTTPHeaderParser::kMalformed, 0, {}},
        HeadCase{"StaysMalformed", {"nope\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"}, HTTPHeaderParser::kMalformed, 0, {}},
        HeadCase{"OversizedHead",
                 {"HTTP/1.1 200 OK\r\n", "A: " + std::string(HTTPHeaderParser::kMaximumHeadSize, 'a') + "\r\n"},
                 HTTPHeaderParser::kMalformed,
                 0,
                 {}}),
    [](const testing::TestParamInfo<HeadCase>& info) { return info.param.name; });

// Lines after the status line of one head: a thousand, continuation lines
// and repeated names included, and no more.
struct LineCountCase
{
    const char* name;
    int lines;
    // A plain function pointer, so table lambdas must capture nothing. The text it returns has to
    // last until AddLine has read it.
    const char* (*line)(int index);
    HTTPHeaderParser::Event last;
};

class HeadLineCountTest : public testing::TestWithParam<LineCountCase>
{
};

TEST_P(HeadLineCountTest, AThousandLinesAndNoMore)
{
    const LineCountCase& c = GetParam();
    HTTPHeaderParser parser;
    // The literal has 17 bytes without its terminating zero. This line does not count towards the
    // thousand: 1000 more lines still give a complete head.
    parser.AddLine("HTTP/1.1 200 OK\r\n", 17);
    HTTPHeaderParser::Event event = HTTPHeaderParser::kNeedMore;
    for (int i = 0; i < c.lines && event == HTTPHeaderParser::kNeedMore; ++i)
    {
        const char* line = c.line(i);
        event = parser.AddLine(line, std::strlen(line));
    }
    // The blank line is sent only while the head is still open; it ends the head and is not
    // counted either, or the 1000-line case would fail.
    if (event == HTTPHeaderParser::kNeedMore)
        event = parser.AddLine("\r\n", 2);
    EXPECT_EQ(c.last, event);
    // Tells the line limit apart from the other causes of kMalformed, such as a bad status line.
    EXPECT_EQ(c.last == HTTPHeaderParser::kMalformed, parser.HadTooManyLines());
}

// Returns a pointer into one static string, so the text lasts only until the next call and the
// function must not be used from two threads at once. Index 7 gives "X-7: v" and a line end.
const char* DistinctLine(int index)
{
    static std::string line;
    line = "X-" + std::to_string(index) + ": v\r\n";
    return line.c_str();
}

// The limit counts lines, not stored fields: 1001 lines fail even where they would join into one
// field, fold into the line before, or be skipped for want of a colon.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadLineCountTest,
    testing::Values(LineCountCase{"ThousandDistinct", 1000, DistinctLine, HTTPHeaderParser::kComplete},
                    LineCountCase{"ThousandAndOneDistinct", 1001, DistinctLine, HTTPHeaderParser::kMalformed},
                    LineCountCase{"ThousandAndOneOfOneName", 1001, [](int) { return "Set-Cookie: a\r\n"; },
                                  HTTPHeaderParser::kMalformed},
                    LineCountCase{"ThousandAndOneWithFolds", 1001,
                                  [](int i) { return i % 2 == 0 ? "A: 1\r\n" : " folded\r\n"; },
                                  HTTPHeaderParser::kMalformed},
                    LineCountCase{"ThousandAndOneWithoutColons", 1001, [](int) { return "junk\r\n"; },
                                  HTTPHeaderParser::kMalformed}),
    [](const testing::TestParamInfo<LineCountCase>& info) { return info.param.name; });

// Three heads pass through one parser, 3000 field lines in all, so the test fails if the count is
// not reset when a head ends.
TEST(HTTPHeaderParserTest, EachHeadHasItsOwnThousandLines)
{
    HTTPHeaderParser parser;
    for (int head = 0; head < 3; ++head)
    {
        const char* status = head < 2 ? "HTTP/1.1 100 Continue\r\n" : "HTTP/1.1 200 OK\r\n";
        parser.AddLine(status, std::strlen(status));
        for (int i = 0; i < 1000; ++i)
        {
            const char* line = DistinctLine(i);
            ASSERT_EQ(HTTPHeaderParser::kNeedMore, parser.AddLine(line, std::strlen(line))) << head << " " << i;
        }
        EXPECT_EQ(head < 2 ? HTTPHeaderParser::kInterim : HTTPHeaderParser::kComplete, parser.AddLine("\r\n", 2));
    }
    EXPECT_EQ(1000u, parser.Fields().size());
    EXPECT_EQ("X-0", parser.Fields().front().first);
    EXPECT_EQ("X-999", parser.Fields().back().first);
}

// After a complete head a new status line starts over, whereas other lines there are ignored, as
// the trailer row of the table shows. The 401 and its field A must both be gone.
TEST(HTTPHeaderParserTest, ANewHeadFollowsACompleteOne)
{
    HTTPHeaderParser parser;
    for (const char* line : {"HTTP/1.1 401 Unauthorized\r\n", "A: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "B: 2\r\n"})
        parser.AddLine(line, std::strlen(line));
    EXPECT_EQ(HTTPHeaderParser::kComplete, parser.AddLine("\r\n", 2));
    EXPECT_EQ(200, parser.StatusCode());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((network::HeaderFields{{"B", "2"}}), parser.Fields());
}

struct LengthCase
{
    const char* text;
    int64_t length;
};

class ContentLengthTest : public testing::TestWithParam<LengthCase>
{
};

TEST_P(ContentLengthTest, ParsesDigitsOnlyAndSaturates)
{
    EXPECT_EQ(GetParam().length, network::ParseContentLength(GetParam().text));
}

// Anything but digits gives -1, including "5, 5", the text a repeated header joins to. A number
// past the 64-bit range stops at the maximum instead of wrapping or turning into -1.
INSTANTIATE_TEST_SUITE_P(Table, ContentLengthTest,
                         testing::Values(LengthCase{"0", 0}, LengthCase{"5", 5}, LengthCase{"", -1},
                                         LengthCase{"-5", -1}, LengthCase{"5, 5", -1}, LengthCase{"+5", -1},
                                         LengthCase{"5000000000", 5000000000LL},
                                         LengthCase{"9223372036854775807", std::numeric_limits<int64_t>::max()},
                                         LengthCase{"99999999999999999999999", std::numeric_limits<int64_t>::max()}));

struct PhraseCase
{
    int status;
    const char* phrase;
};

class StatusPhraseTest : public testing::TestWithParam<PhraseCase>
{
};

// EXPECT_STREQ compares the characters, not the pointers. A code without a phrase of its own falls
// back to that of its hundreds, so 299 gives "Success"; 999 and -1 belong to no class.
TEST_P(StatusPhraseTest, StandardPhraseOrTheClassPhrase)
{
    EXPECT_STREQ(GetParam().phrase, network::HTTPURLResponse::LocalizedStringForStatusCode(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(Table, StatusPhraseTest,
                         testing::Values(PhraseCase{200, "OK"}, PhraseCase{404, "Not Found"},
                                         PhraseCase{302, "Found"}, PhraseCase{304, "Not Modified"},
                                         PhraseCase{500, "Internal Server Error"}, PhraseCase{199, "Informational"},
                                         PhraseCase{299, "Success"}, PhraseCase{399, "Redirection"},
                                         PhraseCase{499, "Client Error"}, PhraseCase{599, "Server Error"},
                                         PhraseCase{999, "Unknown Status"}, PhraseCase{-1, "Unknown Status"}));

// The header's name is found in lower case too, and -1 stands for a response that has no such
// header.
TEST(HTTPURLResponseTest, ExpectedLengthComesFromContentLength)
{
    const network::URL url("http://h/");
    EXPECT_EQ(12, network::HTTPURLResponse(url, 200, {{"content-length", "12"}}).GetExpectedContentLength());
    EXPECT_EQ(-1, network::HTTPURLResponse(url, 200, {{"X", "12"}}).GetExpectedContentLength());
}
} // namespace
