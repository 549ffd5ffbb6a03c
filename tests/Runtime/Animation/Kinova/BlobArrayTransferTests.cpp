#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/BlobArray.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// What one read of a stored float array left behind.
struct BlobReadResult
{
    std::vector<float> values;
    bool stored = false;
    bool inAllocator = false;
    uint32_t marker = 0;
    uint64_t end = 0;
    bool error = false;
};

// An array at lead bytes into the data, then a marker; read with the reader
// through an in-place allocator of the given size (none for 0).
template <class Reader>
BlobReadResult ReadStoredBlob(dynamic_array<uint8_t>& bytes, uint64_t lead, size_t allocatorBytes)
{
    std::vector<uint8_t> storage(allocatorBytes + 16);
    kinova::memory::InPlaceAllocator allocator(storage.data(), allocatorBytes);
    BlobReadResult result;
    {
        LogEntries log;
        MemoryCacheReader cacher(bytes);
        Reader reader(kNoTransferOptions);
        reader.SetUserData(allocatorBytes != 0 ? &allocator : nullptr);
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        reader.GetCacheReader().SetPosition(lead);
        kinova::BlobArray<float> array;
        kinova::TransferBlobArray(reader, array, "data");
        reader.Transfer(result.marker, "marker");
        result.error = reader.GetCacheReader().HasError();
        result.end = reader.GetCacheReader().End();
        result.stored = array.m_Data.Get() != nullptr;
        result.values.assign(array.begin(), array.end());
        const auto* first = reinterpret_cast<const uint8_t*>(array.begin());
        result.inAllocator = first >= storage.data() && first < storage.data() + storage.size();
    }
    return result;
}

TEST(BlobArrayTransfer, StreamReadersPutStoredArraysStraightIntoTheAllocator)
{
    struct Case
    {
        const char* name;
        uint32_t lead;
        uint32_t count;
        // The count written in place of the real one, when not 0.
        uint32_t storedCount;
        size_t allocatorBytes;
        uint32_t expectedCount;
        bool expectedError;
    };
    // Blocks of the memory reader are 256 bytes.
    const Case cases[] = {
        {"inside one block", 8, 10, 0, 4096, 10, false},
        {"across blocks", 200, 300, 0, 4096, 300, false},
        {"ending on a block end", 108, 100, 0, 4096, 100, false},
        {"empty", 12, 0, 0, 4096, 0, false},
        {"no allocator: skipped", 200, 300, 0, 0, 0, false},
        {"storage refused: skipped", 200, 300, 0, 64, 0, false},
        {"a count past the data", 8, 10, 1000, 4096, 0, true},
        {"a negative count", 8, 10, 0x80000000u, 4096, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same data in both byte orders: the swapped reader takes the
        // element-wise path the native one skips.
        std::vector<dynamic_array<uint8_t>> stored;
        for (bool bigEndian : {false, true})
        {
            Bytes data(bigEndian);
            data.Zeros(c.lead);
            data.U32(c.storedCount != 0 ? c.storedCount : c.count);
            for (uint32_t i = 0; i < c.count; ++i)
                data.F32(float(i) * 0.5f + 1.0f);
            data.U32(0xC0FFEEu);
            stored.push_back(data.Array());
        }
        const BlobReadResult native = ReadStoredBlob<BinaryStreamReader>(stored[0], c.lead, c.allocatorBytes);
        const BlobReadResult swapped = ReadStoredBlob<BinaryStreamReaderSwapped>(stored[1], c.lead, c.allocatorBytes);
        for (const BlobReadResult* read : {&native, &swapped})
        {
            SCOPED_TRACE(read == &native ? "native" : "swapped");
            ASSERT_EQ(read->values.size(), c.expectedCount);
            for (uint32_t i = 0; i < c.expectedCount; ++i)
                ASSERT_EQ(read->values[i], float(i) * 0.5f + 1.0f) << i;
            EXPECT_EQ(read->stored, c.expectedCount != 0);
            EXPECT_EQ(read->inAllocator, c.expectedCount != 0);
            EXPECT_EQ(read->error, c.expectedError);
            if (!c.expectedError)
            {
                // The elements are consumed whether kept or not.
                EXPECT_EQ(read->marker, 0xC0FFEEu);
                EXPECT_EQ(read->end, stored[0].size());
            }
        }
        EXPECT_EQ(native.marker, swapped.marker);
        EXPECT_EQ(native.end, swapped.end);
    }
}
} // namespace
