/*
 * Checks the string functions for paths with tables of inputs and expected results. None of them
 * touches the disk: they work on the text alone, so most cases are about stray slashes, empty
 * strings and dots in odd places. The last two tests cover replacing or skipping a leading part of
 * a path.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

struct PathCase
{
    const char* input;
    const char* expected;
};

TEST(PathNameUtility, AppendPathName)
{
    // Exactly one slash ends up at the joint, whether the two sides bring two, one or none. An
    // empty side adds no slash: "" and "b" give "b".
    struct Case
    {
        const char *a, *b, *expected;
    } cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, AppendPathName(c.a, c.b).c_str()) << c.a << " + " << c.b;
}

TEST(PathNameUtility, DeleteLastPathNameComponent)
{
    // Slashes at the end are dropped before the component is: "a/b/" loses "b" and gives "a". The
    // root slash stays, so "//a//" gives "/".
    PathCase cases[] = {{"a/b/c", "a/b"}, {"a/b/", "a"},  {"/a", "/"}, {"a", ""},
                        {"a//b", "a"},    {"//a//", "/"}, {"", ""}};
    for (const PathCase& c : cases)
        EXPECT_STREQ(c.expected, DeleteLastPathNameComponent(c.input).c_str()) << c.input;
}

TEST(PathNameUtility, Extensions)
{
    // Only a dot in the last component counts, and of several the last one: "file.tar.gz" gives
    // "gz", "dir.old/file" nothing.
    PathCase extensions[] = {{"dir.old/file", ""}, {"file.tar.gz", "gz"}, {"noext", ""}, {"a/b.c", "c"}, {"x.", ""}};
    for (const PathCase& c : extensions)
        EXPECT_STREQ(c.expected, GetPathExtension(c.input).c_str()) << c.input;

    PathCase deleted[] = {{"dir.old/file", "dir.old/file"}, {"file.tar.gz", "file.tar"}, {"noext", "noext"}};
    for (const PathCase& c : deleted)
        EXPECT_STREQ(c.expected, DeletePathNameExtension(c.input).c_str()) << c.input;

    EXPECT_STREQ("a.txt", AppendPathNameExtension("a", "txt").c_str());
    // An empty extension adds no dot.
    EXPECT_STREQ("a", AppendPathNameExtension("a", "").c_str());
}

TEST(PathNameUtility, Components)
{
    EXPECT_STREQ("c", GetLastPathNameComponent("a/b/c").c_str());
    // Here a slash at the end means an empty last component, unlike in
    // DeleteLastPathNameComponent.
    EXPECT_STREQ("", GetLastPathNameComponent("a/b/").c_str());
    EXPECT_STREQ("abc", GetLastPathNameComponent("abc").c_str());
    EXPECT_STREQ("b/c", GetPathWithoutFirstComponent("a/b/c").c_str());
    EXPECT_STREQ("", GetPathWithoutFirstComponent("abc").c_str());

    // Only a single leading slash with something after it is removed; "//a" and "/" stay whole.
    PathCase stripped[] = {{"/a", "a"}, {"//a", "//a"}, {"/", "/"}, {"a/", "a/"}};
    for (const PathCase& c : stripped)
        EXPECT_STREQ(c.expected, StripLeadingSlash(c.input).c_str()) << c.input;
}

TEST(PathNameUtility, Separators)
{
    // An array, because the conversion writes into the text itself and a literal must not be
    // modified.
    char text[] = "a\\b\\c";
    ConvertSeparatorsToForwardSlashes(text);
    EXPECT_STREQ("a/b/c", text);
    core::string s("x\\y");
    ConvertSeparatorsToForwardSlashes(s);
    EXPECT_STREQ("x/y", s.c_str());
}

TEST(PathNameUtility, SkipPathPrefix)
{
    // When atStart is false the prefix may be found further in: "x/data//a" continues after "data"
    // and its slashes, at "a".
    struct Case
    {
        const char* path;
        const char* prefix;
        bool atStart;
        const char* expected;
    } cases[] = {
        {"/data/files/a", "/data", true, "files/a"},
        {"/other//a", "/data", true, "/other//a"}, // no match at the start: the path itself
        {"x/data//a", "data", false, "a"},
        {"//a", "zzz", false, "a"}, // unmatched anywhere: leading slashes go
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, SkipPathPrefix(c.path, c.prefix, std::strlen(c.prefix), c.atStart)) << c.path;
}

TEST(PathNameUtility, RemapPathPrefix)
{
    // The old root is cut off, and the backslashes in what remains become forward slashes.
    EXPECT_STREQ("/new/root/sub/file", RemapPathPrefix("C:\\old\\sub\\file", "C:\\old", "/new/root").c_str());
    // The old prefix is longer than the path, so nothing remains to append and the result is the
    // new root alone.
    EXPECT_STREQ("/new", RemapPathPrefix("ab", "abcdef", "/new").c_str());
}

} // namespace
