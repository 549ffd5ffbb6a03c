/*
 * Exercises the string, error and bundle objects at the base of the Metal layer without issuing a
 * GPU command. The string tests feed raw bytes and UTF-8 text through the two kinds of constructor
 * and check that bad input gives null instead of a damaged string. The error test reads its texts
 * back as such strings. The bundle test looks classes up by name, makes an instance from each
 * class found and compares the instance's class with the one looked up. The bundle and its lookup
 * counter are shared by the whole process, so that test measures a difference and not an absolute
 * count.
 */
#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/MTLDescriptors.h"
#include "Platform/Metal/NSBundle.h"
#include "Platform/Metal/NSError.h"
#include "Platform/Metal/NSString.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(MetalStringTest, AsciiBytesMakeAStringOfThatLengthAndNothingElseDoes)
{
    // The first six bytes spell the word, byte 6 is a NUL and byte 7 an x. A length of 6 therefore
    // stops before the NUL, while sizeof, which is 8, takes in both of the last bytes.
    const char bytes[] = {'k', 'e', 'r', 'n', 'e', 'l', '\0', 'x'};
    metal::StrongRef<metal::NSString> text =
        metal::NSString::allocInitWithBytes(bytes, 6, metal::NSASCIIStringEncoding);
    ASSERT_NE(nullptr, text.get());
    EXPECT_STREQ("kernel", text->UTF8String());
    EXPECT_EQ(6u, text->lengthOfBytes());
    // The length counts, not a terminator: an embedded NUL is kept.
    metal::StrongRef<metal::NSString> withNul =
        metal::NSString::allocInitWithBytes(bytes, sizeof(bytes), metal::NSASCIIStringEncoding);
    ASSERT_NE(nullptr, withNul.get());
    EXPECT_EQ(sizeof(bytes), withNul->lengthOfBytes());
    EXPECT_STREQ("", metal::NSString::allocInitWithBytes(bytes, 0, metal::NSASCIIStringEncoding)->UTF8String());

    // The last two bytes lie above 0x7F, so the ASCII encoding must refuse the whole string
    // instead of dropping or replacing them.
    const unsigned char high[] = {'a', 0xC3, 0xA9};
    EXPECT_EQ(nullptr, metal::NSString::allocInitWithBytes(high, sizeof(high), metal::NSASCIIStringEncoding).get());
    EXPECT_EQ(nullptr, metal::NSString::allocInitWithBytes(bytes, 6, metal::NSStringEncoding(4)).get());
    EXPECT_EQ(nullptr, metal::NSString::allocInitWithBytes(nullptr, 3, metal::NSASCIIStringEncoding).get());
}

TEST(MetalStringTest, Utf8TextIsTakenOnlyWhenWellFormed)
{
    // The strings from stringWithUTF8String arrive as plain pointers that the test does not
    // release, so a pool has to be in place before the first one is made.
    metal::AutoreleasePool pool;
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"ScratchBuffer0_1", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\x80", false},             // a continuation byte first
        {"ab\xE2\x82", false},       // cut short at the end
    };
    for (const Case& c : cases)
    {
        metal::NSString* text = metal::NSString::stringWithUTF8String(c.text);
        EXPECT_EQ(c.valid, text != nullptr) << c.text;
        if (text != nullptr)
        {
            EXPECT_STREQ(c.text, text->UTF8String());
            EXPECT_TRUE(text->isEqualToString(metal::NSString::allocInitWithUTF8String(c.text).get()));
        }
    }
    EXPECT_EQ(nullptr, metal::NSString::stringWithUTF8String(nullptr));
    EXPECT_FALSE(metal::NSString::stringWithUTF8String("a")->isEqualToString(nullptr));
    EXPECT_FALSE(
        metal::NSString::stringWithUTF8String("a")->isEqualToString(metal::NSString::stringWithUTF8String("b")));
}

TEST(MetalErrorTest, AnErrorCarriesItsCodeAndTexts)
{
    metal::StrongRef<metal::NSError> error = metal::NSError::allocInit(3, "Compilation failed", "line 2: no entry");
    EXPECT_EQ(3, error->code());
    EXPECT_STREQ("Compilation failed", error->localizedDescription()->UTF8String());
    EXPECT_STREQ("line 2: no entry", error->localizedFailureReason()->UTF8String());
    metal::StrongRef<metal::NSError> bare = metal::NSError::allocInit(1, "Failed", nullptr);
    EXPECT_EQ(nullptr, bare->localizedFailureReason());
}

TEST(MetalBundleTest, TheFrameworkHasItsSixteenClassesAndCountsEveryLookup)
{
    metal::NSBundle* bundle = metal::MetalFrameworkBundle();
    ASSERT_EQ(bundle, metal::MetalFrameworkBundle());
    // The bundle is shared, so earlier lookups may already have counted. The loop adds one for
    // each of its sixteen names and the three failing lookups below add three, which gives the 19
    // expected at the end: a miss counts too, even one with a null name.
    const uint64_t before = bundle->LookupCount();
    for (const char* name : kMetalFrameworkClassNames)
    {
        const metal::Class* cls = bundle->classNamed(name);
        ASSERT_NE(nullptr, cls) << name;
        EXPECT_STREQ(name, cls->name());
        // new and alloc with init both make instances.
        metal::StrongRef<metal::NSObject> made = cls->newInstance();
        ASSERT_NE(nullptr, made.get()) << name;
        EXPECT_EQ(cls, made->GetClass());
    }
    EXPECT_EQ(nullptr, bundle->classNamed("MTLHeapDescriptor"));
    // Differs from a class name only in the case of its first letters, so the lookup must compare
    // case.
    EXPECT_EQ(nullptr, bundle->classNamed("mtlTextureDescriptor"));
    EXPECT_EQ(nullptr, bundle->classNamed(nullptr));
    EXPECT_EQ(before + 19, bundle->LookupCount());
}
} // namespace
