#include "Runtime/Core/Containers/AlignedByteBuffer.h"
#include "Runtime/Core/Containers/ChunkedTextBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

TEST(ChunkedTextBuilder, AppendsAcrossChunksAndDecimalValues)
{
    ChunkedTextBuilder builder(kMemDefault, 8);
    builder.Append("abcdefghij", 10);
    builder.AppendDecimal(int32_t(-2147483647 - 1));
    builder.Append(",");
    builder.AppendDecimal(uint32_t(4294967295u));
    EXPECT_STREQ("abcdefghij-2147483648,4294967295", builder.ToString().c_str());
    EXPECT_EQ(32u, builder.GetLength());
}

TEST(AlignedByteBuffer, CopiesAreAlignedAndHoldTheSizeBytes)
{
    AlignedByteBuffer buffer(kMemDefault, 100);
    std::memcpy(buffer.GetData(), "0123456789", 10);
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
