/*
 * Pins down how a header list stores, validates, finds and parses its names and values. The
 * validation tests build tables of name, value and expected code and hand them to one checker,
 * which tries each case on a new list that already holds an entry, so a refusal that changes the
 * list shows up. The remaining tests call Set, Find and ParseResponseHeaders directly. Lists are
 * compared as ordered pairs, so the position, first spelling and joined value of an entry all
 * count. The tests share no state and need no order among themselves.
 */
#include "Runtime/Network/HeaderHelper.h"

#include "Runtime/Network/CorvaWebRequestError.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace WebTests
{
namespace
{
// A vector rather than a map, so that a comparison also fails on a wrong order, a changed spelling
// or a doubled name.
typedef std::vector<std::pair<std::string, std::string>> Entries;

// Copies by pointer and size, not up to a terminator, so a zero byte inside a name or value would
// survive into the comparison.
Entries EntriesOf(const HeaderHelper& headers)
{
    Entries entries;
    for (const HeaderEntry& entry : headers)
        entries.emplace_back(std::string(entry.name.data(), entry.name.size()),
                             std::string(entry.value.data(), entry.value.size()));
    return entries;
}

struct ValidationCase
{
    std::string name;
    std::string value;
    // Expected result: kWebErrorOK, 32 for a refused name, 33 for a refused value or 34 for a
    // protected name.
    uint32_t code;
};

// Runs each case against its own list. An accepted header has to be appended after "Kept", and a
// refused one must leave "Kept" as the only entry. A case that is to be accepted must therefore
// not be named "Kept" in any spelling, since it would replace that entry instead of adding one.
void ExpectValidation(const std::vector<ValidationCase>& cases)
{
    for (const ValidationCase& c : cases)
    {
        // Puts the name and value into the failure message, because the checks below are the same
        // lines for every row.
        SCOPED_TRACE("name \"" + c.name + "\" value \"" + c.value + "\"");
        HeaderHelper headers;
        headers.Set("Kept", "1", true);
        EXPECT_EQ(c.code, headers.SetValidated(c.name, c.value, true));
        if (c.code == kWebErrorOK)
            EXPECT_EQ((Entries{{"Kept", "1"}, {c.name, c.value}}), EntriesOf(headers));
        else
            EXPECT_EQ((Entries{{"Kept", "1"}}), EntriesOf(headers));
    }
}

// Rows that break two rules at once show which rule is tested first. "Bad Name" with a bad value
// gives 32, so the name's bytes come before the value; "Host" gives 34 only once its value is
// good.
TEST(HeaderValidationTest, ChecksNameThenValueThenProtectedNames)
{
    ExpectValidation({
        {"X-Custom", "value", kWebErrorOK},
        {"", "value", 32},
        // A forbidden name with a bad value is refused for its value first.
        {"Host", "bad\x01", 33},
        {"Sec-Thing", "bad\x7f", 33},
        {"Bad Name", "bad\x01", 32},
        {"Host", "example.org", 34},
    });
}

TEST(HeaderValidationTest, NamesHoldOnlyVisibleNonSeparatorBytes)
{
    std::vector<ValidationCase> cases;
    // Each separator sits between two good letters, so it alone can cause the refusal.
    for (char separator : std::string("()<>@,;:\\\"/[]?={}"))
        cases.push_back({std::string("X") + separator + "Y", "v", 32});
    // Y is not a hexadecimal digit, so it ends the \x escape before it; a letter from A to F there
    // would be taken into the byte's value.
    for (const char* bad : {"X Y", "X\tY", "X\x01Y", "X\x7fY", "X\x80Y", "X\xffY", "X\rY", "X\nY"})
        cases.push_back({bad, "v", 32});
    // The length is passed because construction from the bare literal would stop at the zero byte
    // and test the good name "X".
    cases.push_back({std::string("X\0Y", 3), "v", 32});
    for (const char* good : {"!#$%&'*+-.^_`|~", "X-0123456789", "a"})
        cases.push_back({good, "v", kWebErrorOK});
    ExpectValidation(cases);
}

// Outside quotes, parentheses must balance and may not close before they open: "(a (b) c" ends one
// level deep and is refused. Inside quotes they don't count, and a backslash there takes the next
// byte with it, so in the row that ends with an escape the last quote is used up and the string
// stays open. A tab is accepted only as the blank after CR LF.
TEST(HeaderValidationTest, ValueRule)
{
    ExpectValidation({
        {"X", "", kWebErrorOK},
        {"X", "plain text, with; separators=fine", kWebErrorOK},
        {"X", "\"quoted (not a comment\" (comment (nested) done)", kWebErrorOK},
        {"X", "\"unclosed", 33},
        {"X", "a \"b\" \"c", 33},
        {"X", "(unclosed comment", 33},
        {"X", "(a (b) c", 33},
        {"X", "closing) first", 33},
        {"X", "\"inside ) quotes\"", kWebErrorOK},
        // Escapes only inside quotes; the escaped byte is skipped unchecked.
        {"X", "\"say \\\"hi\\\"\"", kWebErrorOK},
        {"X", "\"a\\\x01\"", kWebErrorOK},
        {"X", "back\\slash", 33},
        {"X", "\"ends with escape\\\"", 33},
        // Folding: CR LF and a blank, all present.
        {"X", "first\r\n second", kWebErrorOK},
        {"X", "first\r\n\tsecond", kWebErrorOK},
        {"X", "ends folded\r\n ", kWebErrorOK},
        {"X", "ends\r\n", 33},
        {"X", "ends\r", 33},
        {"X", "first\r\nSecond: injected", 33},
        {"X", "first\rsecond", 33},
        {"X", "first\nsecond", 33},
        {"X", "\"quoted\r\n fold\"", kWebErrorOK},
        // Bytes refused anywhere, quotes or not.
        {"X", "tab\there", 33},
        {"X", "\"tab\there\"", 33},
        {"X", "del\x7f", 33},
        {"X", "high\x80", 33},
        {"X", "\"high\xff\"", 33},
        {"X", std::string("nul\0", 4), 33},
        {"X", "\x1f", 33},
        {"X", "~ is the last visible byte", kWebErrorOK},
    });
}

// These names take no parentheses outside quotes, even balanced ones that other names accept. The
// name is matched whole and without regard to letter case: "Accept" and "Fromage" share a
// beginning with listed names and still take a comment.
TEST(HeaderValidationTest, ThreeNamesRefuseComments)
{
    std::vector<ValidationCase> cases;
    for (const char* name : {"Accept-Encoding", "accept-language", "FROM"})
    {
        cases.push_back({name, "gzip (closed)", 33});
        cases.push_back({name, "\"(quoted is fine)\"", kWebErrorOK});
        cases.push_back({name, "plain", kWebErrorOK});
    }
    cases.push_back({"Accept", "text/html (closed)", kWebErrorOK});
    cases.push_back({"Fromage", "(closed)", kWebErrorOK});
    ExpectValidation(cases);
}

// Two kinds of match are covered: the listed names must match in full, while anything that begins
// with "sec-" or "proxy-" is refused, the bare prefix included. The hyphen belongs to the prefix,
// so "sec" and "Proxy_Auth" pass.
TEST(HeaderValidationTest, ProtectedNamesInAnyLetterCase)
{
    const char* const forbidden[] = {"Accept-Charset",
                                     "Access-Control-Request-Headers",
                                     "Access-Control-Request-Method",
                                     "Connection",
                                     "Content-Length",
                                     "Date",
                                     "DNT",
                                     "Expect",
                                     "Host",
                                     "Keep-Alive",
                                     "Origin",
                                     "Referer",
                                     "TE",
                                     "Trailer",
                                     "Transfer-Encoding",
                                     "Upgrade",
                                     "Via",
                                     "X-Corva-Version"};
    std::vector<ValidationCase> cases;
    for (const char* name : forbidden)
    {
        std::string lower(name);
        std::string upper(name);
        // The cast to unsigned char is required because tolower and toupper are undefined for
        // negative values other than EOF, and char may be signed.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // For a name such as "DNT" the upper-case spelling equals the original. The repeated case
        // does no harm, since every case gets its own list.
        for (const std::string& spelling : {std::string(name), lower, upper})
            cases.push_back({spelling, "v", 34});
    }
    for (const char* name : {"sec-", "Sec-Fetch-Mode", "SEC-X", "proxy-", "Proxy-Authorization", "PROXY-x"})
        cases.push_back({name, "v", 34});
    // Near misses are ordinary names.
    for (const char* name : {"Hosts", "XHost", "Dates", "sec", "secx-", "proxy", "Proxy_Auth", "TE-X", "Via-"})
        cases.push_back({name, "v", kWebErrorOK});
    ExpectValidation(cases);
}

// With false as last argument Set joins with a comma and no blank; with true it replaces the
// value. Either way the entry keeps its place and the spelling it was first given, so "ACCEPT" and
// "aCCept" still show as "Accept".
TEST(HeaderHelperTest, SetJoinsOrReplacesAndKeepsTheFirstSpelling)
{
    HeaderHelper headers;
    headers.Set("Accept", "a", false);
    headers.Set("X-Other", "o", false);
    headers.Set("ACCEPT", "b", false);
    headers.Set("accept", "c", false);
    EXPECT_EQ((Entries{{"Accept", "a,b,c"}, {"X-Other", "o"}}), EntriesOf(headers));
    headers.Set("aCCept", "d", true);
    // Replacing with an empty value empties the entry but does not remove it.
    headers.Set("x-other", "", true);
    EXPECT_EQ((Entries{{"Accept", "d"}, {"X-Other", ""}}), EntriesOf(headers));
    // A validated set joins in the same way: "d" and "e" become "d,e".
    EXPECT_EQ(0u, headers.SetValidated("accept", "e", false));
    EXPECT_EQ((Entries{{"Accept", "d,e"}, {"X-Other", ""}}), EntriesOf(headers));
}

// Parsing adds to the list without clearing it first. The second Status joins onto the first,
// X-New goes to the end, and the empty x-kept replaces "k" instead of joining as "k,".
TEST(HeaderHelperTest, ResponseTextJoinsOntoTheEntriesAlreadyThere)
{
    HeaderHelper headers;
    headers.Set("Status", "HTTP/1.1 302 Found", false);
    headers.Set("X-Kept", "k", false);
    headers.ParseResponseHeaders("status: HTTP/1.1 200 OK\nX-New: n\nx-kept:\n");
    EXPECT_EQ((Entries{{"Status", "HTTP/1.1 302 Found,HTTP/1.1 200 OK"}, {"X-Kept", ""}, {"X-New", "n"}}),
              EntriesOf(headers));
}

TEST(HeaderHelperTest, FindIgnoresLetterCaseAndTakesTheFirstMatch)
{
    HeaderHelper response;
    // A response text can repeat a name only through Set, which joins; the
    // list itself keeps one entry per name.
    response.ParseResponseHeaders("Location: /a\nX: 1\n");
    // An assertion, because the next line dereferences the result and a null pointer would crash
    // the whole run.
    ASSERT_NE(nullptr, response.Find("LOCATION"));
    EXPECT_STREQ("/a", response.Find("location")->c_str());
    EXPECT_STREQ("1", response.Find("x")->c_str());
    // A shortened name, a name with a trailing blank and an empty name all find nothing: only the
    // letter case is forgiven.
    EXPECT_EQ(nullptr, response.Find("Locatio"));
    EXPECT_EQ(nullptr, response.Find("Location "));
    EXPECT_EQ(nullptr, response.Find(""));
}

struct ParseCase
{
    // Also becomes part of the generated test's name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    std::string text;
    Entries entries;
};

class ResponseParseTest : public testing::TestWithParam<ParseCase>
{
};

// Starts from an empty list for each row, so the entries come from the text alone.
TEST_P(ResponseParseTest, ParsesTheTransportsText)
{
    HeaderHelper headers;
    headers.ParseResponseHeaders(GetParam().text);
    EXPECT_EQ(GetParam().entries, EntriesOf(headers));
}

// One test per row, named by the lambda at the end. In the row with repeats among others, A
// collects 1, 3 and 5 in its first place, while B has its 2 replaced by the empty value and then
// gets 6 joined on, which gives ",6". A carriage return or a line feed each ends a line by itself,
// and a last line needs no line end.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponseParseTest,
    testing::Values(ParseCase{"AsTheShellWritesIt",
                              "Status: HTTP/1.1 200 OK\nContent-Type: text/plain\nContent-Length: 5\n",
                              {{"Status", "HTTP/1.1 200 OK"}, {"Content-Type", "text/plain"}, {"Content-Length", "5"}}},
                    ParseCase{"LeadingWhiteSpace", " \t\r\n\nA: 1\n", {{"A", "1"}}},
                    ParseCase{"LineEnds", "A: 1\rB: 2\nC: 3\r\nD: 4", {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
                    ParseCase{"BlankLinesBetween", "A: 1\r\n\r\n\n\rB: 2\n", {{"A", "1"}, {"B", "2"}}},
                    ParseCase{"LineWithoutColonIsSkipped", "A: 1\nno colon here\nB: 2\n", {{"A", "1"}, {"B", "2"}}},
                    ParseCase{"TextEndingBeforeAColonEndsTheParse", "A: 1\ntrailing text", {{"A", "1"}}},
                    ParseCase{"ValueFromFirstNonBlankUntrimmedAtItsEnd",
                              "A:   spaced  \t\nB:\tx\nC:y\n",
                              {{"A", "spaced  \t"}, {"B", "x"}, {"C", "y"}}},
                    ParseCase{"NameUntrimmedUpToTheFirstColon", " A : b: c\n", {{"A ", "b: c"}}},
                    ParseCase{"RepeatedNamesJoin",
                              "Set-Cookie: a=1\nset-cookie: b=2\nSET-COOKIE: c=3\n",
                              {{"Set-Cookie", "a=1,b=2,c=3"}}},
                    ParseCase{"RepeatsAmongOthersJoinInTheFirstPlace",
                              "A: 1\nB: 2\na: 3\nC: 4\nb:\nA: 5\nb: 6\n",
                              {{"A", "1,3,5"}, {"B", ",6"}, {"C", "4"}}},
                    // An empty value replaces; a later one joins onto the empty one.
                    ParseCase{"EmptyValueReplaces", "A: 1\nA:\nB: 2\nB: \nB: 3\n", {{"A", ""}, {"B", ",3"}}},
                    ParseCase{"EmptyValueStaysOnItsLine", "A:\r\nB: 2\r\n", {{"A", ""}, {"B", "2"}}},
                    ParseCase{"ColonAtTheEnd", "A: 1\nB:", {{"A", "1"}, {"B", ""}}}, ParseCase{"EmptyText", "", {}},
                    ParseCase{"OnlyWhiteSpace", " \r\n\t", {}}, ParseCase{"OnlyText", "garbage", {}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });
} // namespace
} // namespace WebTests
