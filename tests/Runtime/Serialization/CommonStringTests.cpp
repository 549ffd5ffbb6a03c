/*
 * Pins a table of null-terminated names packed end to end, in which a name is known by its byte
 * offset. Lookup must turn a name into its fixed offset, and the offset must lead back to the same
 * name.
 */
#include "Runtime/Serialization/CommonString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(CommonString, OffsetsBelongToTheFileFormat)
{
    struct Case
    {
        const char* name;
        int32_t offset;
    } cases[] = {
        {"AABB", 0},          {"Array", 49},
        {"Base", 55},         {"Generic Mono", 183},
        {"GradientNEW", 196}, {"int", 222},
        {"long long", 231},   {"PPtr<Component>", 548},
        {"SInt32", 807},      {"staticvector", 827},
        {"string", 840},      {"unsigned int", 934},
        {"Vector4f", 1006},   {"m_ScriptingClassIdentifier", 1015},
        {"Gradient", 1042},   {"Type*", 1051},
    };
    for (const Case& c : cases)
    {
        // Lookup must match whole names: "Gradient" is found at 1042, although "GradientNEW" at
        // 196 begins with it.
        EXPECT_EQ(c.offset, FindCommonStringOffset(c.name)) << c.name;
        EXPECT_STREQ(c.name, CommonStringTable + c.offset);
    }
    EXPECT_EQ(-1, FindCommonStringOffset("Transformer"));
}

TEST(CommonString, TableShape)
{
    EXPECT_EQ(1058u, sizeof(CommonStringTable));
    uint32_t names = 0;
    size_t offset = 0;
    while (CommonStringTable[offset] != '\0')
    {
        offset += std::strlen(CommonStringTable + offset) + 1;
        ++names;
    }
    EXPECT_EQ(kCommonStringCount, names);
    // The last listed name, "Type*", starts at 1051 and takes 6 bytes with its terminator, so the
    // closing null is at 1057.
    EXPECT_EQ(1057u, offset);
    EXPECT_EQ(CommonStringTable + 1057, kCommonStringEmpty);
    EXPECT_TRUE(IsCommonStringPointer(kCommonStringEmpty));
    EXPECT_FALSE(IsCommonStringPointer(CommonStringTable + 1058));

    constexpr const char* intName = CommonString("int");
    static_assert(intName == CommonStringTable + 222);
}

} // namespace
