/*
 * Checks how URL splits a text into parts, decodes credentials and file paths, and resolves
 * references against a base. An invalid text still gives an object: IsValid is false and the
 * absolute string returns the text as it was given. One test parses the same address repeatedly
 * among other texts, so that any state kept between parses would show up as a wrong part.
 */
#include "Platform/Network/URL.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct PartsCase
{
    const char* text;
    bool valid;
    const char* scheme;
    const char* host;
    const char* port; // "" for none
    const char* path;
    const char* query;    // null for none
    const char* fragment; // null for none
};

class URLPartsTest : public testing::TestWithParam<PartsCase>
{
};

TEST_P(URLPartsTest, ParsesThePartsTheShellUses)
{
    const PartsCase& c = GetParam();
    const network::URL url(c.text);
    ASSERT_EQ(c.valid, url.IsValid());
    if (!c.valid)
    {
        EXPECT_EQ(c.text, url.GetAbsoluteString());
        return;
    }
    // The order of the checks matters from here on: parts are read only for a valid text, and a
    // null query or fragment is tested for absence first, because a null pointer must not be
    // compared as text.
    EXPECT_EQ(c.scheme, url.GetScheme());
    EXPECT_EQ(c.host, url.GetHost());
    EXPECT_EQ(c.port, url.GetPort());
    EXPECT_EQ(c.path, url.GetPath());
    EXPECT_EQ(c.query != nullptr, url.HasQuery());
    if (c.query != nullptr)
    {
        EXPECT_EQ(c.query, url.GetQuery());
    }
    EXPECT_EQ(c.fragment != nullptr, url.HasFragment());
    if (c.fragment != nullptr)
    {
        EXPECT_EQ(c.fragment, url.GetFragment());
    }
}

// The scheme is lowered but the host keeps its case, a missing path becomes "/", and escapes stay
// in the path as written. An unclosed bracket, a raw space or a port above 65535 makes the whole
// text invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, URLPartsTest,
    testing::Values(PartsCase{"http://u:p@h:8080/a?q#f", true, "http", "h", "8080", "/a", "q", "f"},
                    PartsCase{"HTTPS://Example.org/x/y", true, "https", "Example.org", "", "/x/y", nullptr, nullptr},
                    PartsCase{"http://h", true, "http", "h", "", "/", nullptr, nullptr},
                    PartsCase{"file:///tmp/a%20b", true, "file", "", "", "/tmp/a%20b", nullptr, nullptr},
                    PartsCase{"ftp://h/a", true, "ftp", "h", "", "/a", nullptr, nullptr},
                    PartsCase{"", false, "", "", "", "", nullptr, nullptr}, PartsCase{"no scheme here", false, "", "", "", "", nullptr, nullptr}, PartsCase{"h/a", false, "", "", "", "", nullptr, nullptr},
                    PartsCase{"http://[::1/a", false, "", "", "", "", nullptr, nullptr}, PartsCase{"http://h/a b", false, "", "", "", "", nullptr, nullptr},
                    PartsCase{"http://h:99999/", false, "", "", "", "", nullptr, nullptr}));

// The text must be split before it is decoded: "%40" and "%3A" become "@" and ":", which would
// otherwise be taken for separators. Thus "us%40r" gives the user "us@r" and "p%3Aw" the password
// "p:w".
TEST(URLTest, CredentialsAreDecoded)
{
    const network::URL url("http://us%40r:p%3Aw@h/");
    EXPECT_TRUE(url.HasUser());
    EXPECT_TRUE(url.HasPassword());
    EXPECT_EQ("us@r", url.GetUser());
    EXPECT_EQ("p:w", url.GetPassword());
    const network::URL none("http://h/");
    EXPECT_FALSE(none.HasUser());
    EXPECT_FALSE(none.HasPassword());
}

// The same text parsed again, between other texts (with credentials, or
// invalid), gives the same parts each time; an earlier result never leaks.
TEST(URLTest, RepeatedParsesBetweenOthersAgree)
{
    const char* const address = "http://127.0.0.1:8080/small?q=1#f";
    // The address comes first, straight after itself, after a URL with credentials and after one
    // with another scheme, so both a repeated parse and a parse following different parts are
    // covered.
    const char* const sequence[] = {address, address, "http://u:p@other:81/x", address, "http://h/a b",
                                    "http://u:p@other:81/x", "https://h/y", address};
    for (const char* text : sequence)
    {
        const network::URL url(text);
        SCOPED_TRACE(text);
        // Compares pointers, which works because those entries hold address itself. The other
        // texts are told apart by an "@" or a space, so a new entry must fit one of these
        // branches.
        if (text == address)
        {
            EXPECT_TRUE(url.IsValid());
            EXPECT_EQ(address, url.GetAbsoluteString());
            EXPECT_EQ("127.0.0.1", url.GetHost());
            EXPECT_EQ("8080", url.GetPort());
            EXPECT_EQ("/small", url.GetPath());
            EXPECT_EQ("q=1", url.GetQuery());
            EXPECT_EQ("f", url.GetFragment());
            EXPECT_FALSE(url.HasUser());
        }
        else if (std::string(text).find('@') != std::string::npos)
        {
            EXPECT_EQ("other", url.GetHost());
            EXPECT_EQ("u", url.GetUser());
            EXPECT_EQ("p", url.GetPassword());
        }
        else if (std::string(text).find(' ') != std::string::npos)
        {
            EXPECT_FALSE(url.IsValid());
            EXPECT_EQ(text, url.GetAbsoluteString());
            EXPECT_EQ("", url.GetHost());
        }
        else
        {
            EXPECT_EQ("https", url.GetScheme());
            EXPECT_EQ("/y", url.GetPath());
            EXPECT_FALSE(url.HasQuery());
        }
    }
}

// Unlike GetPath, which keeps "%20", this gives a path with the space restored; a URL that is not
// a file URL gives an empty string.
TEST(URLTest, FilePathIsDecoded)
{
    EXPECT_EQ("/tmp/a b", network::URL("file:///tmp/a%20b").GetFilePath());
    EXPECT_EQ("", network::URL("http://h/a").GetFilePath());
}

struct ResolveCase
{
    const char* base;
    const char* reference;
    const char* result; // null: invalid
};

class URLResolveTest : public testing::TestWithParam<ResolveCase>
{
};

TEST_P(URLResolveTest, ResolvesAgainstTheBase)
{
    const network::URL resolved = network::URL(GetParam().base).Resolve(GetParam().reference);
    if (GetParam().result == nullptr)
    {
        EXPECT_FALSE(resolved.IsValid());
        return;
    }
    ASSERT_TRUE(resolved.IsValid());
    EXPECT_EQ(GetParam().result, resolved.GetAbsoluteString());
}

// A relative reference replaces the last segment of the base's path, and the base's query is
// dropped. For "../c?x" against "/a/b", "b" goes first, then ".." removes "a", leaving "/c?x". A
// reference starting with "//" keeps only the scheme. An empty reference gives an invalid URL, as
// does any reference on an invalid base.
INSTANTIATE_TEST_SUITE_P(Table, URLResolveTest,
                         testing::Values(ResolveCase{"http://h:81/a/b?q", "/next", "http://h:81/next"},
                                         ResolveCase{"http://h/a/b", "c", "http://h/a/c"},
                                         ResolveCase{"http://h/a/b", "../c?x", "http://h/c?x"},
                                         ResolveCase{"http://h/a", "https://o/p", "https://o/p"},
                                         ResolveCase{"http://h/a", "//o/p", "http://o/p"},
                                         ResolveCase{"http://h/a", "http://[bad", nullptr},
                                         ResolveCase{"http://h/a", "", nullptr},
                                         ResolveCase{"not a url", "/x", nullptr}));
} // namespace
