/*
 * Checks where an interned string keeps its text and who shares it. Names in the common string
 * table are used in place, while other texts live in counted blocks that copies share. The fixture
 * runs the runtime initializations first, since the common lookup must exist before names can be
 * found.
 */
#include "Runtime/Services/Strings/InternedString.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Services/Strings/CommonStringLookup.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class InternedStringTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
};

TEST_F(InternedStringTest, CommonNamesAreUsedInPlace)
{
    ASSERT_TRUE(IsCommonStringLookupCreated());
    // A buffer at another address makes sure the name is matched by its characters, not its
    // pointer.
    std::string buffer = "Transform";
    InternedString a("Transform");
    InternedString b(buffer.c_str());
    EXPECT_EQ(CommonString("Transform"), a.c_str());
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_TRUE(a.IsCommonString());

    // The first name, the last name and the final empty text are all found.
    const char* names[] = {"AABB", "Type*", "Generic Mono", ""};
    for (const char* name : names)
    {
        std::string copy = name;
        EXPECT_EQ(CommonStringTable + FindCommonStringOffset(name), FindCommonString(copy.c_str())) << name;
    }
    // A match needs the whole text in the same case, so neither a longer word nor a lowercase one
    // is found.
    EXPECT_EQ(nullptr, FindCommonString("Transformer"));
    EXPECT_EQ(nullptr, FindCommonString("transform"));
}

TEST_F(InternedStringTest, OtherTextsShareOneCountedBlockPerAssignment)
{
    InternedString a("MyCustomName");
    InternedString b("MyCustomName");
    // Separate assignments of equal text get separate blocks, so equality cannot rest on pointers
    // alone.
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_FALSE(a.IsCommonString());
    EXPECT_TRUE(a == b);
    EXPECT_STREQ("MyCustomName", a.c_str());

    // The block starts 8 bytes before the text with the count, followed by the memory label. This
    // holds only for texts outside the common table.
    const int32_t* count = reinterpret_cast<const int32_t*>(a.c_str() - 8);
    EXPECT_EQ(1, *count);
    EXPECT_EQ(kMemString, count[1]);
    {
        InternedString copy(a);
        EXPECT_EQ(a.c_str(), copy.c_str());
        EXPECT_EQ(2, *count);
        InternedString assigned;
        assigned = a;
        EXPECT_EQ(3, *count);
    }
    // Both handles gave up their share at the end of the scope; a still owns the block, so reading
    // the count is valid.
    EXPECT_EQ(1, *count);
}

TEST_F(InternedStringTest, AssigningFromItsOwnTextKeepsTheText)
{
    InternedString a("NotACommonName");
    // The source lies in the block being replaced, so it must not be freed before its text has
    // been taken over.
    a.Assign(a.c_str());
    EXPECT_STREQ("NotACommonName", a.c_str());
    a = a;
    EXPECT_STREQ("NotACommonName", a.c_str());
}

TEST_F(InternedStringTest, TheEmptyHandleIsTheTablesFinalText)
{
    InternedString empty;
    EXPECT_EQ(kCommonStringEmpty, empty.c_str());
    EXPECT_TRUE(empty.empty());
    InternedString assigned("");
    EXPECT_EQ(kCommonStringEmpty, assigned.c_str());
    InternedString named("SomethingElse");
    named.Reset();
    EXPECT_EQ(kCommonStringEmpty, named.c_str());
    named.Assign(nullptr);
    EXPECT_TRUE(named.empty());
}

TEST(CommonStringLookup, HashIsFnv1a)
{
    EXPECT_EQ(2166136261u, HashCommonString(""));
    // FNV-1a mixes in the byte before multiplying; the reverse order gives another value even for
    // one letter.
    EXPECT_EQ(0xe40c292cu, HashCommonString("a"));
    EXPECT_EQ(0xbf9cf968u, HashCommonString("foobar"));
}

} // namespace
