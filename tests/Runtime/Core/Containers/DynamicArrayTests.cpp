/*
 * Checks how dynamic_array grows, copies and gives up its storage, both when it owns its block and
 * when it was handed an external buffer. The tests look only from outside, through size, capacity,
 * data and owns_data, so the exact growth numbers are part of what they pin down. The int cases
 * keep the capacity arithmetic easy to follow, while the core::string cases show that values with
 * heap text survive growth, inserts and erases. The last test tries its reservations on both kinds
 * of storage.
 */
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

TEST(DynamicArray, PushBackOnAFullExternalBufferMovesIntoAnOwnedOneOfDoubleCapacity)
{
    int external[4] = {1, 2, 3, 4};
    dynamic_array<int> a(external, 4, 4, kMemTempAlloc);
    EXPECT_FALSE(a.owns_data());
    EXPECT_EQ(4u, a.capacity());

    // Size and capacity are both 4, so this push cannot fit and has to leave the external buffer.
    a.push_back(5);
    EXPECT_TRUE(a.owns_data());
    EXPECT_EQ(8u, a.capacity());
    EXPECT_NE(external, a.data());
    ASSERT_EQ(5u, a.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i + 1, a[i]);
    EXPECT_EQ(4, external[3]);
}

TEST(DynamicArray, ClearDeallocLeavesAnExternalBufferAlone)
{
    int external[2] = {7, 8};
    dynamic_array<int> a(external, 2, 2, kMemDefault);
    a.clear_dealloc(); // must not free the stack buffer
    EXPECT_EQ(nullptr, a.data());
    EXPECT_EQ(0u, a.capacity());
    EXPECT_EQ(7, external[0]);
}

TEST(DynamicArray, GrowthRules)
{
    dynamic_array<int> a;
    EXPECT_EQ(kMemDynamicArray, a.get_memory_label());
    // Capacity after each push: 0 grows to 1, then 2, then 4. The fourth push still fits and the
    // fifth doubles 4 to 8.
    size_t expected[] = {1, 2, 4, 4, 8};
    for (size_t i = 0; i < 5; ++i)
    {
        a.push_back(int(i));
        EXPECT_EQ(expected[i], a.capacity());
    }
    a.resize(9);
    EXPECT_EQ(16u, a.capacity()); // below twice the capacity: doubles
    a.resize(40);
    EXPECT_EQ(40u, a.capacity()); // at least twice: exact
    // The flag asks for exact growth. 41 is below twice 40, so the plain rule would have doubled
    // to 80.
    a.resize(41, true);
    EXPECT_EQ(41u, a.capacity());
    // An int here is the fill value for the new elements 41 to 44, not the exact flag.
    a.resize(45, -1);
    EXPECT_EQ(-1, a[44]);
    EXPECT_EQ(4, a[4]);
}

TEST(DynamicArray, CopiesTakeTheSourceLabelAndExactCapacity)
{
    dynamic_array<int> a(kMemTempAlloc);
    for (int i = 0; i < 5; ++i)
        a.push_back(i);
    // The source holds 5 elements in a capacity of 8; the copy does not take over the slack.
    dynamic_array<int> b(a);
    EXPECT_EQ(kMemTempAlloc, b.get_memory_label());
    EXPECT_EQ(5u, b.capacity());

    dynamic_array<int> c(kMemDefault);
    c = a;
    EXPECT_EQ(kMemDefault, c.get_memory_label());
    EXPECT_EQ(5u, c.capacity());
    // Self-assignment must not drop the elements before they are read.
    c = c;
    ASSERT_EQ(5u, c.size());
    EXPECT_EQ(4, c[4]);
}

TEST(DynamicArray, HoldsNonTrivialElements)
{
    dynamic_array<core::string> a;
    for (int i = 0; i < 20; ++i)
        a.push_back(core::string("a string that lives on the heap"));
    // The new string lands at index 1, so erasing the first element brings it to index 0 and the
    // count back to 20.
    a.insert(a.begin() + 1, core::string("inserted"));
    a.erase(a.begin());
    EXPECT_STREQ("inserted", a[0].c_str());
    EXPECT_EQ(20u, a.size());
    dynamic_array<core::string> b(a);
    EXPECT_STREQ("a string that lives on the heap", b[19].c_str());
}

TEST(DynamicArray, PushBackOfItsOwnElementSurvivesGrowth)
{
    dynamic_array<core::string> a;
    a.push_back(core::string("first element, long enough for the heap"));
    // The argument refers into the array's own block, and size equals capacity (1, then 2 on the
    // next push). Growth must therefore keep the old element readable until it has been copied.
    a.push_back(a[0]);
    a.push_back(a[1]);
    EXPECT_STREQ("first element, long enough for the heap", a[2].c_str());
}

// Sizes read from files go through try_reserve: one that cannot be had gives
// false and leaves the array as it was, owned or on an external buffer.
TEST(DynamicArray, TryReserveOfWhatCannotBeHadFailsAndKeepsTheArray)
{
    struct Case
    {
        const char* name;
        size_t count;
        bool granted;
    };
    // 2^47 elements of 8 bytes are 2^50 bytes. The last count is 2^61, whose byte size wraps to 0,
    // so a check of the multiplied size alone would let it through.
    const Case cases[] = {
        {"a few more", 100, true},
        {"already there", 3, true},
        {"a petabyte", size_t(1) << 47, false},
        {"a byte count that wraps", SIZE_MAX / sizeof(uint64_t) + 1, false},
    };
    for (bool external : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (external ? ", external buffer" : ""));
            // The memory manager reports the allocation it could not make.
            LogCapture quiet;
            uint64_t buffer[3] = {};
            dynamic_array<uint64_t> a(kMemTempAlloc);
            // Size 0 and capacity 3: the three pushes below fill the buffer exactly and the array
            // stays on it.
            if (external)
                a.assign_external(buffer, 0, 3);
            for (uint64_t v : {11u, 22u, 33u})
                a.push_back(v);
            const uint64_t* before = a.data();
            const size_t capacityBefore = a.capacity();

            EXPECT_EQ(c.granted, a.try_reserve(c.count));
            ASSERT_EQ(3u, a.size());
            EXPECT_EQ(11u, a[0]);
            EXPECT_EQ(33u, a[2]);
            if (c.granted)
            {
                EXPECT_GE(a.capacity(), c.count);
                a.resize(c.count > 3 ? c.count : 3);
            }
            else
            {
                EXPECT_EQ(before, a.data());
                EXPECT_EQ(capacityBefore, a.capacity());
                EXPECT_EQ(external, !a.owns_data());
            }
        }
    }
}

} // namespace
