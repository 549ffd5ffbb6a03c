/*
 * Pins the platform number, name and feature flags this build reports, and its table of language
 * codes.
 */
#include "Runtime/Player/PlatformIdentity.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(PlatformIdentityTest, ThePlayerIsTheIPhonePlayer)
{
    EXPECT_EQ(8, GetRuntimePlatform());
    EXPECT_STREQ("iPhonePlayer", GetPlatformName());
    EXPECT_TRUE(PlatformSupportsFeatureA());
    EXPECT_TRUE(PlatformSupportsFeatureB());
}

TEST(PlatformIdentityTest, LanguageCodesByIndex)
{
    // The position is the index, from 0 for "af" to 39 for "vi"; a code put in between would shift
    // those after it.
    const char* kCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
                            "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
                            "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi"};
    for (uint32_t index = 0; index < 40; ++index)
        EXPECT_STREQ(kCodes[index], GetLanguageCode(index)) << index;
    // Outside the table, a negative index included.
    for (uint32_t index : {40u, 41u, 1000u, static_cast<uint32_t>(-1)})
        EXPECT_STREQ("", GetLanguageCode(index)) << index;
}
} // namespace
