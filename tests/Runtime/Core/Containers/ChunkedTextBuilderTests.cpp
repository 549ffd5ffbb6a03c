/*
 * Checks two builders that gather text in pieces and a byte buffer with aligned storage, using
 * lengths around the piece boundaries and copies that must match their source.
 */
#include "Runtime/Core/Containers/AlignedByteBuffer.h"
#include "Runtime/Core/Containers/ChunkedStringBuilder.h"
#include "Runtime/Core/Containers/ChunkedTextBuilder.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

TEST(ChunkedTextBuilder, AppendsAcrossChunksAndDecimalValues)
{
    // Chunks of 8 make the 10-letter text cross a boundary. The expected length is 10 + 11 + 1 +
    // 10 = 32.
    ChunkedTextBuilder builder(kMemDefault, 8);
    builder.Append("abcdefghij", 10);
    // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int.
    builder.AppendDecimal(int32_t(-2147483647 - 1));
    builder.Append(",");
    builder.AppendDecimal(uint32_t(4294967295u));
    EXPECT_STREQ("abcdefghij-2147483648,4294967295", builder.ToString().c_str());
    EXPECT_EQ(32u, builder.GetLength());
}

TEST(ChunkedStringBuilder, CopiesTheTextIntoAStringThatKeepsItsLabel)
{
    struct Case
    {
        size_t length;
        const char* what;
    } cases[] = {{0, "nothing"}, {1, "one byte"}, {512, "one full block"}, {513, "a byte past it"}, {1700, "four"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string expected;
        ChunkedStringBuilder builder;
        // The letters repeat every 26 bytes, which does not divide 512, so blocks copied in the
        // wrong order would change the text.
        for (size_t i = 0; i < c.length; ++i)
        {
            const char byte = static_cast<char>('a' + i % 26);
            expected += byte;
            builder.Append(&byte, 1);
        }
        // Even the empty case has to replace this text.
        core::string out("previous text that is longer than an inline string", kMemCloudService);
        builder.CopyTo(out);
        EXPECT_EQ(expected, std::string(out.data(), out.size()));
        EXPECT_EQ(kMemCloudService, out.get_memory_label());
        EXPECT_EQ(c.length, builder.GetLength());
    }
}

TEST(AlignedByteBuffer, CopiesAreAlignedAndHoldTheSizeBytes)
{
    AlignedByteBuffer buffer(kMemDefault, 100);
    std::memcpy(buffer.GetData(), "0123456789", 10);
    // The size is separate from the capacity of 100; the copy takes over both.
    buffer.SetSize(10);
    buffer.userWord = 77;
    AlignedByteBuffer copy(buffer);
    EXPECT_NE(buffer.GetData(), copy.GetData());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy.GetData()) % 64);
    EXPECT_EQ(100u, copy.GetCapacity());
    EXPECT_EQ(10u, copy.GetSize());
    EXPECT_EQ(77u, copy.userWord);
    EXPECT_EQ(0, std::memcmp(copy.GetData(), "0123456789", 10));
}

} // namespace
