/*
 * Checks core::string in its three storage states: text inside the object, text in a heap buffer,
 * and a reference to text owned by someone else. The tests move strings between these states and
 * look at capacity, ownership flags and data pointers to see when text is copied and when it is
 * shared. Several of them pass the string a pointer into its own buffer, which growth or an
 * overlapping move could otherwise spoil. The rest cover comparison, searching and the clamping of
 * counts that run past the end.
 */
#include "Runtime/Core/Containers/String.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(CoreString, FifteenCharactersStayInlineAndTheSixteenthMovesToACapacityOf30)
{
    core::string s("abcdefghijklmno");
    EXPECT_EQ(15u, s.size());
    EXPECT_FALSE(s.owns_heap_buffer());
    EXPECT_EQ(15u, s.capacity());
    EXPECT_EQ(kMemString, s.get_memory_label());

    // 16 characters exceed the inline capacity of 15, and append doubles that to 30.
    s.append("p");
    EXPECT_TRUE(s.owns_heap_buffer());
    EXPECT_EQ(30u, s.capacity());
    EXPECT_STREQ("abcdefghijklmnop", s.c_str());
}

TEST(CoreString, AppendingItsOwnTextDoublesIt)
{
    // Once inline (the buffer moves on growth) and once on the heap.
    const char* texts[] = {"0123456789", "0123456789abcdefghijklmnopqrstuvwxyz"};
    for (const char* text : texts)
    {
        core::string s(text);
        // The source is the string's own buffer. 10 + 10 characters outgrow the inline space and
        // 36 + 36 outgrow the heap buffer, so the old text must stay readable until it has been
        // copied.
        s.append(s.c_str(), s.size());
        std::string expected = std::string(text) + text;
        EXPECT_EQ(expected, s.c_str());
        EXPECT_EQ(expected.size(), s.size());
    }
}

TEST(CoreString, AppendGrowsByDoublingAndAssignIsExact)
{
    core::string s;
    std::string expected;
    for (int i = 0; i < 40; ++i)
    {
        s.append("x", 1);
        expected += 'x';
    }
    EXPECT_EQ(60u, s.capacity()); // 15 -> 30 -> 60
    EXPECT_EQ(expected, s.c_str());

    core::string a;
    // Append would have doubled 15 to 30 here; assign takes just the 20 it needs.
    a.assign(std::string(20, 'y').c_str(), 20);
    EXPECT_EQ(20u, a.capacity());
}

TEST(CoreString, AssignOfAShortTextKeepsALargerBuffer)
{
    core::string s;
    s.reserve(100);
    s.assign(std::string(100, 'a').c_str(), 100);
    ASSERT_EQ(100u, s.capacity());
    // Three characters would fit inline, but the heap buffer is kept so that later growth needs no
    // new allocation.
    s.assign("abc", 3);
    EXPECT_EQ(100u, s.capacity());
    EXPECT_STREQ("abc", s.c_str());
    EXPECT_EQ(3u, s.size());
}

TEST(CoreString, AssignFromItsOwnTextMovesItToTheStart)
{
    core::string s("hello, wonderful world");
    // Source and destination overlap in one buffer, so the move has to cope with overlap.
    s.assign(s.c_str() + 7, 9);
    EXPECT_STREQ("wonderful", s.c_str());
    // Only six characters follow offset 3 of "wonderful", so the count of 100 is cut to 6.
    s.assign(s.c_str() + 3, 100); // clamped to the text
    EXPECT_STREQ("derful", s.c_str());
}

TEST(CoreString, ReferencingStringsShareTheirTextAndCopyOnMutableData)
{
    char external[] = "external text that is long";
    core::string ref;
    ref.assign_external(external, std::strlen(external));
    EXPECT_TRUE(ref.is_referenced());
    EXPECT_EQ(0u, ref.capacity());
    EXPECT_EQ(external, ref.c_str());

    // Copying a referencing string copies the pointer, not the text, so the external text must
    // outlive each string that shares it.
    core::string copy(ref);
    EXPECT_TRUE(copy.is_referenced());
    EXPECT_EQ(external, copy.c_str());

    core::string assigned("something");
    assigned = ref;
    EXPECT_EQ(external, assigned.c_str());

    // Asking for writable data first gives this string a buffer of its own; ref and the external
    // array keep the old text.
    char* writable = copy.mutable_data();
    EXPECT_NE(external, writable);
    EXPECT_FALSE(copy.is_referenced());
    writable[0] = 'E';
    EXPECT_STREQ("External text that is long", copy.c_str());
    EXPECT_STREQ("external text that is long", external);
    EXPECT_EQ(external, ref.c_str());
}

TEST(CoreString, ChangingReferencedTextNeverWritesIt)
{
    const char external[] = "abcdef";
    core::string s;
    s.assign_external(external, 6);
    // Shortening needs a terminator after "abc". Written in place it would change the external
    // text, so the string has to copy first.
    s.resize(3);
    EXPECT_STREQ("abc", s.c_str());
    s.assign_external(external, 6);
    s.erase(0, 2);
    EXPECT_STREQ("cdef", s.c_str());
    s.assign_external(external, 6);
    s.append("gh");
    EXPECT_STREQ("abcdefgh", s.c_str());
    EXPECT_STREQ("abcdef", external);
}

TEST(CoreString, ReserveMovesBetweenInlineAndHeapWithoutLosingText)
{
    core::string s("short");
    s.reserve(40);
    EXPECT_TRUE(s.owns_heap_buffer());
    EXPECT_EQ(40u, s.capacity());
    // 10 fits the inline space, so the text goes back into the object and the heap buffer is given
    // up.
    s.reserve(10);
    EXPECT_FALSE(s.owns_heap_buffer());
    EXPECT_STREQ("short", s.c_str());

    // A reserve below the size keeps the text whole.
    core::string longer("a text longer than fifteen characters");
    longer.reserve(4);
    EXPECT_STREQ("a text longer than fifteen characters", longer.c_str());
    EXPECT_GE(longer.capacity(), longer.size());
}

TEST(CoreString, RangeAssignmentGrowsExactly)
{
    const char text[] = "0123456789abcdefghij";
    core::string s;
    s.assign(text, text + 20);
    EXPECT_STREQ(text, s.c_str());
    EXPECT_EQ(20u, s.capacity());
}

TEST(CoreString, CompareSigns)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "abd", -1}, {"ab", "abc", -1}, {"b", "abc", 1}, {"abc", "abc", 0}, {"", "", 0}, {"\xff", "a", 1},
    };
    for (const Case& c : cases)
    {
        int r = core::string(c.a).compare(core::string(c.b));
        // Only the sign of compare is fixed, so the result is reduced to -1, 0 or 1. The "\xff"
        // case shows that bytes compare as unsigned.
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
}

TEST(CoreString, SubstringEraseAndSearches)
{
    core::string s("path/to/file.txt", kMemTempAlloc);
    core::string sub = s.substr(5, 100);
    EXPECT_STREQ("to/file.txt", sub.c_str());
    EXPECT_EQ(kMemTempAlloc, sub.get_memory_label());

    EXPECT_EQ(4u, s.find("/"));
    EXPECT_EQ(7u, s.find("/", 5));
    // An empty pattern matches at the start position itself.
    EXPECT_EQ(3u, s.find("", 3));
    EXPECT_EQ(core::string::npos, s.find("xyz"));
    EXPECT_EQ(7u, s.find_last_of("/"));
    EXPECT_EQ(4u, s.find_last_of("/", 6));
    // The argument is a set of characters, not a word: 't' and 'x' are skipped from the end until
    // the dot at 12.
    EXPECT_EQ(12u, s.find_last_not_of("txt"));
    EXPECT_EQ(4u, s.find_first_not_of("aptoh"));
    // 16 is the length, so there is nothing left to scan.
    EXPECT_EQ(core::string::npos, s.find_first_not_of("a", 16));

    s.erase(4, 3);
    EXPECT_STREQ("path/file.txt", s.c_str());
    s.erase(8, 1000);
    EXPECT_STREQ("path/fil", s.c_str());
}

} // namespace
