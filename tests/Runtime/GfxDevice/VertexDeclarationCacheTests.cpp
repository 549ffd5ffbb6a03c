// The declaration cache: one object per layout from any thread, new layouts
// found under the lock until the owner's merge, merged ones without it.

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include "tests/Runtime/GfxDevice/GfxThreadedTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Keeps a copy of the layout it was made from, so a test can cast a returned declaration back and
// compare its channels. The counting itself is done by the cache below.
class CountedDeclaration : public VertexDeclaration
{
public:
    explicit CountedDeclaration(const ChannelInfoArray& layout) : channels(layout) {}
    ChannelInfoArray channels;
};

// Counts what it makes and destroys; a creation can be held at a gate, with
// the cache's lock held around it.
class CountingCache : public VertexDeclarationCache
{
public:
    // Clear has to run here: once the base destructor starts, virtual calls no longer reach this
    // class's DestroyVertexDeclaration.
    ~CountingCache() override { Clear(); }

    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    std::atomic<bool> holdCreation{false};
    std::atomic<bool> inCreation{false};

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfoArray& channels) override
    {
        // Raised before the gate is read, so a test that closed the gate first and then sees this
        // flag knows the creating thread is inside this call. The count goes up only after the
        // gate opens.
        inCreation = true;
        while (holdCreation.load())
            std::this_thread::yield();
        inCreation = false;
        ++created;
        return CORVA_NEW(CountedDeclaration, kMemGfxDevice)(channels);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++destroyed;
        CORVA_DELETE(static_cast<CountedDeclaration*>(declaration), kMemGfxDevice);
    }
};

// Layout(3) and Layout(3, 1) agree in the vertex channel and differ only in the tangent channel's
// dimension, which gives a test two layouts that are nearly the same.
ChannelInfoArray Layout(uint8_t dimension, uint8_t lastByte = 0)
{
    ChannelInfoArray layout;
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, dimension};
    layout[kShaderChannelTangent].dimension = lastByte;
    return layout;
}

TEST(VertexDeclarationCacheTest, ANewLayoutIsMadeOnceAndMergedByTheOwner)
{
    CountingCache cache;
    VertexDeclaration* first = cache.GetVertexDeclaration(Layout(3));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, cache.GetVertexDeclaration(Layout(3))) << "found among the pending ones";
    EXPECT_EQ(1, cache.created.load());
    EXPECT_EQ(1u, cache.GetPendingCount());
    // The last byte alone makes another layout.
    VertexDeclaration* other = cache.GetVertexDeclaration(Layout(3, 1));
    EXPECT_NE(first, other);
    EXPECT_EQ(Layout(3, 1), static_cast<CountedDeclaration*>(other)->channels);
    cache.Merge();
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(2u, cache.GetCount());
    // The pointer handed out before the merge is still the answer after it, and the count of two
    // shows that merging made nothing anew.
    EXPECT_EQ(first, cache.GetVertexDeclaration(Layout(3)));
    EXPECT_EQ(2, cache.created.load());
}

// A merged layout is found while another thread holds the lock for a new one.
TEST(VertexDeclarationCacheTest, AMergedLayoutIsFoundWithoutTheLock)
{
    HangGuard guard;
    CountingCache cache;
    VertexDeclaration* merged = cache.GetVertexDeclaration(Layout(3));
    cache.Merge();
    // The gate closes only after Layout(3) has been made; closed earlier, this thread would spin
    // in its own creation with nobody to open it.
    cache.holdCreation = true;
    std::thread creator([&] { cache.GetVertexDeclaration(Layout(2)); });
    // Waits until the creator is inside the creation call, and so holds the lock. If the next
    // lookup needed that lock, this thread would never get to the line that opens the gate.
    ASSERT_TRUE(SpinUntil([&] { return cache.inCreation.load(); }));
    EXPECT_EQ(merged, cache.GetVertexDeclaration(Layout(3)));
    // A layout that is not merged waits for the lock.
    std::atomic<bool> found{false};
    std::thread waiter(
        [&]
        {
            cache.GetVertexDeclaration(Layout(4));
            found = true;
        });
    // The yield only offers the waiter a turn. The flag is false both while the waiter is blocked
    // and before it has started, so timing cannot make the check fail.
    std::this_thread::yield();
    EXPECT_FALSE(found.load());
    // The gate must open before the joins, since both threads depend on it to finish.
    cache.holdCreation = false;
    creator.join();
    waiter.join();
    EXPECT_TRUE(found.load());
    EXPECT_EQ(3, cache.created.load());
}

TEST(VertexDeclarationCacheTest, ClearDestroysMergedAndPendingDeclarations)
{
    CountingCache cache;
    cache.GetVertexDeclaration(Layout(3));
    cache.Merge();
    // Left unmerged, so that Clear meets one merged and one pending declaration.
    cache.GetVertexDeclaration(Layout(2));
    cache.Clear();
    EXPECT_EQ(2, cache.destroyed.load());
    EXPECT_EQ(0u, cache.GetCount());
}

void LookUpLayout(void* userData, uint32_t index)
{
    auto* work = static_cast<std::pair<CountingCache*, std::vector<VertexDeclaration*>>*>(userData);
    // Indices map to dimensions 1 to 4, for example index 5 to dimension 2. Each index writes its
    // own element of a vector sized beforehand, so the jobs need no lock for the results.
    work->second[index] = work->first->GetVertexDeclaration(Layout(uint8_t(1 + index % 4)));
}

// Batching jobs look layouts up at the same time: one object per layout.
TEST(VertexDeclarationCacheTest, ConcurrentLookupsFromJobsGiveOneObjectPerLayout)
{
    HangGuard guard;
    // Uses a queue that already exists, and at the end destroys only one that this test created.
    const bool ownQueue = GetJobQueue() == nullptr;
    if (ownQueue)
        CreateJobQueue("DeclarationJobs", "DeclarationWorker", 4);
    CountingCache cache;
    std::pair<CountingCache*, std::vector<VertexDeclaration*>> work{&cache, std::vector<VertexDeclaration*>(256)};
    JobWaitHandle fence;
    // The jobs get a pointer to a local, so the wait must come before the results are read and
    // before the local goes away.
    ScheduleJobForEach(fence, &LookUpLayout, &work, uint32_t(work.second.size()), nullptr);
    WaitForJobs(fence);
    EXPECT_EQ(4, cache.created.load());
    for (size_t i = 0; i < work.second.size(); ++i)
    {
        ASSERT_NE(nullptr, work.second[i]);
        // The first four elements hold one declaration per layout; element 6, for example, must
        // equal element 2.
        EXPECT_EQ(work.second[i % 4], work.second[i]) << i;
    }
    cache.Merge();
    EXPECT_EQ(4u, cache.GetCount());
    if (ownQueue)
        DestroyJobQueue();
}

// One threaded cache for all clients: the last client's end destroys it; a
// client's frame end merges what it looked up.
TEST(ThreadedVertexDeclarationCacheTest, ClientsShareOneCacheUntilTheLastIsGone)
{
    // The test needs to start with no client alive, or the null check after the last deletion
    // could not hold.
    ASSERT_EQ(nullptr, ThreadedVertexDeclarationCache::Get());
    GfxDeviceClient* first = CORVA_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, false, 0, 0);
    GfxDeviceClient* second = CORVA_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, false, 0, 0);
    ThreadedVertexDeclarationCache* shared = ThreadedVertexDeclarationCache::Get();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, &first->GetThreadedDeclarations());
    EXPECT_EQ(shared, &second->GetThreadedDeclarations());
    VertexDeclaration* declaration = first->GetVertexDeclaration(Layout(3));
    EXPECT_EQ(declaration, second->GetVertexDeclaration(Layout(3)));
    EXPECT_EQ(1u, shared->GetPendingCount());
    second->ClearVertexDeclarationCache();
    EXPECT_EQ(0u, shared->GetPendingCount());
    EXPECT_EQ(1u, shared->GetCount()) << "merged, not emptied";
    CORVA_DELETE(first, kMemGfxDevice);
    EXPECT_EQ(shared, ThreadedVertexDeclarationCache::Get());
    // This declaration was first looked up through the deleted client, and it lives on because the
    // shared cache keeps it.
    EXPECT_EQ(declaration, second->GetVertexDeclaration(Layout(3)));
    CORVA_DELETE(second, kMemGfxDevice);
    EXPECT_EQ(nullptr, ThreadedVertexDeclarationCache::Get());
}
} // namespace
