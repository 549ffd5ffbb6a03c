/*
 * Builds many small transform trees, moves one node in each, and checks which elements the change
 * dispatcher hands to each registered system. MakeMovedTrees fills the expected lists while it
 * sets interest and moves nodes, so a test only collects and compares. Collection is tried through
 * the list-returning call and through the parallel call, whose callbacks write into a
 * ParallelRecord. The tests also follow the dispatch queue: a hierarchy stays in it until its last
 * pending system has collected. Results are sorted before comparison, so batch order does not
 * matter.
 */
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace
{
// A hierarchy and an element index in it. The pair supplies equality and ordering, first by
// hierarchy pointer and then by index; that order means nothing beyond one run.
typedef std::pair<TransformHierarchy*, uint32_t> Element;

std::vector<Element> Sorted(const dynamic_array<TransformAccess>& collected)
{
    std::vector<Element> elements;
    for (const TransformAccess& access : collected)
        elements.push_back(Element(access.hierarchy, access.index));
    std::sort(elements.begin(), elements.end());
    return elements;
}

Element ElementOf(const Transform& transform)
{
    return Element(transform.GetHierarchy(), static_cast<uint32_t>(transform.GetHierarchyIndex()));
}

// Searches the queue itself by pointer and ignores dispatchIndex, so that QueueIndicesMatch
// remains an independent check.
bool IsQueued(const TransformHierarchy& hierarchy)
{
    const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch().GetQueue();
    return std::find(queue.begin(), queue.end(), &hierarchy) != queue.end();
}

// Each queued hierarchy stores its own slot in dispatchIndex, and this must still hold after
// others have left the queue. Stops at the first mismatch; an empty queue passes.
testing::AssertionResult QueueIndicesMatch()
{
    const dynamic_array<TransformHierarchy*>& queue = GetTransformChangeDispatch().GetQueue();
    for (size_t i = 0; i < queue.size(); ++i)
        if (queue[i]->dispatchIndex != static_cast<int32_t>(i))
            return testing::AssertionFailure() << "slot " << i << " holds dispatchIndex " << queue[i]->dispatchIndex;
    return testing::AssertionSuccess();
}

class TransformChangeCollectionTest : public TransformTest
{
protected:
    TransformChangeDispatch& Dispatch() { return GetTransformChangeDispatch(); }

    void TearDown() override
    {
        // The dispatcher is reached through a global accessor, not owned by the fixture, so the
        // systems are unregistered here rather than left for the next test.
        Dispatch().UnregisterSystem(m_A);
        Dispatch().UnregisterSystem(m_B);
        TransformTest::TearDown();
        // Runs also for tests that created no job queue.
        DestroyJobQueue();
        DestroyJobFreeLists();
    }

    // Many trees of r - a - b and r - c, so that the queue splits into
    // several batches. A watches a and c of every tree and b of the even
    // ones, B watches a and c. Moving a marks a and b.
    void MakeMovedTrees(int count)
    {
        m_A = Dispatch().RegisterSystem(kTransformChangePosition);
        m_B = Dispatch().RegisterSystem(kTransformChangePosition | kTransformChangeRotation);
        for (int i = 0; i < count; ++i)
        {
            std::vector<Transform*> t = LoadTree({{"r", -1}, {"a", 0}, {"b", 1}, {"c", 0}}, false);
            TransformHierarchy& h = *t[0]->GetHierarchy();
            // Nodes 1 and 3 are a and c. c is watched but not moved here, so it must not show up
            // in either expected list.
            for (int node : {1, 3})
            {
                Dispatch().SetSystemInterested(h, t[node]->GetHierarchyIndex(), m_A, true);
                Dispatch().SetSystemInterested(h, t[node]->GetHierarchyIndex(), m_B, true);
            }
            if (i % 2 == 0)
            {
                Dispatch().SetSystemInterested(h, t[2]->GetHierarchyIndex(), m_A, true);
                m_ExpectedA.push_back(ElementOf(*t[2]));
            }
            // Moves position only, which both masks include. With 24 trees A expects 24 a's and 12
            // b's, 36 elements, while B expects the 24 a's.
            t[1]->SetLocalPositionAndNotify(Vector3f(float(i + 1), 0, 0));
            m_ExpectedA.push_back(ElementOf(*t[1]));
            m_ExpectedB.push_back(ElementOf(*t[1]));
            m_Trees.push_back(t);
        }
        std::sort(m_ExpectedA.begin(), m_ExpectedA.end());
        std::sort(m_ExpectedB.begin(), m_ExpectedB.end());
    }

    // -1 is an ID no system has until MakeMovedTrees registers both.
    TransformChangeSystemID m_A = -1;
    TransformChangeSystemID m_B = -1;
    std::vector<std::vector<Transform*>> m_Trees;
    std::vector<Element> m_ExpectedA;
    std::vector<Element> m_ExpectedB;
    HangGuard m_Guard;
};

TEST_F(TransformChangeCollectionTest, TwoSystemsEachCollectTheSameChangedTransformOnceInJobs)
{
    CreateJobQueue("Corva Job System", "Worker Thread", 3);
    MakeMovedTrees(24);

    dynamic_array<TransformAccess> collected(kMemTempAlloc);
    Dispatch().GetChangedTransforms(m_A, collected);
    EXPECT_EQ(Sorted(collected), m_ExpectedA);
    // B has not collected yet: every tree stays queued, renumbered in place.
    for (const std::vector<Transform*>& t : m_Trees)
        EXPECT_TRUE(IsQueued(*t[0]->GetHierarchy()));
    EXPECT_TRUE(QueueIndicesMatch());

    // The list still holds the entries of the first call. Finding it empty shows that a call
    // replaces the contents and that A's changes were used up by the first collection.
    Dispatch().GetChangedTransforms(m_A, collected);
    EXPECT_TRUE(collected.empty());

    Dispatch().GetChangedTransforms(m_B, collected);
    EXPECT_EQ(Sorted(collected), m_ExpectedB);
    for (const std::vector<Transform*>& t : m_Trees)
    {
        TransformHierarchy& h = *t[0]->GetHierarchy();
        EXPECT_FALSE(IsQueued(h));
        EXPECT_EQ(h.dispatchIndex, -1);
        // The built-in changed flag is not collected.
        EXPECT_NE(h.changedSystems[t[1]->GetHierarchyIndex()] & GetChangedFlagSystemMask(), 0u);
    }
    EXPECT_TRUE(QueueIndicesMatch());

    // A later change queues the tree again and is reported once more.
    m_Trees[5][3]->SetLocalPositionAndNotify(Vector3f(0, 1, 0));
    // A watches this c as well, but only B collects here. The single entry also shows that B's
    // earlier changes do not come back.
    Dispatch().GetChangedTransforms(m_B, collected);
    EXPECT_EQ(Sorted(collected), std::vector<Element>{ElementOf(*m_Trees[5][3])});
}

// Passed to the parallel collection as the untyped user pointer. The callbacks take the mutex for
// every access; the test body reads the fields without it once the collection call has returned.
struct ParallelRecord
{
    std::mutex mutex;
    std::set<ThreadID> threads;
    std::vector<Element> elements;
    std::vector<uint32_t> chunkSizes;
    std::set<uint32_t> batches;
    // Starts true and is only ever lowered, so one batch that waited in vain is enough to fail the
    // test.
    bool metAnotherThread = true;
    int finishedCalls = 0;
    size_t elementsAtFinish = 0;
    bool finishedOnMainThread = false;

    static void OnBatch(void* self, uint32_t batchIndex, const TransformAccess* entries, uint32_t count)
    {
        ParallelRecord& record = *static_cast<ParallelRecord*>(self);
        {
            // The lock must end with this block, before the wait. Held any longer, it would keep a
            // second thread from recording its ID, and the wait condition would lock the same
            // non-recursive mutex again.
            std::lock_guard<std::mutex> lock(record.mutex);
            record.threads.insert(GetCurrentThreadID());
            record.batches.insert(batchIndex);
            record.chunkSizes.push_back(count);
            for (uint32_t i = 0; i < count; ++i)
                record.elements.push_back(Element(entries[i].hierarchy, entries[i].index));
        }
        // Batches run at once on different threads: wait until a second
        // thread has handed over entries too.
        const bool met = SpinUntil(
            [&record]
            {
                std::lock_guard<std::mutex> lock(record.mutex);
                return record.threads.size() >= 2;
            });
        if (!met)
        {
            std::lock_guard<std::mutex> lock(record.mutex);
            record.metAnotherThread = false;
        }
    }

    static void OnFinished(void* self)
    {
        ParallelRecord& record = *static_cast<ParallelRecord*>(self);
        std::lock_guard<std::mutex> lock(record.mutex);
        ++record.finishedCalls;
        // Taken at the moment of the finished call, so that the test can tell whether all entries
        // had arrived by then.
        record.elementsAtFinish = record.elements.size();
        record.finishedOnMainThread = CurrentThreadIsMainThread();
    }
};

TEST_F(TransformChangeCollectionTest, BatchesRunOnSeveralThreadsThirtyTwoEntriesAtATime)
{
    // OnBatch waits for a second thread, so this test needs workers and cannot run on the calling
    // thread alone.
    CreateJobQueue("Corva Job System", "Worker Thread", 3);
    MakeMovedTrees(24);
    // One wide tree of 70 changed elements: its batch hands them over in
    // full buffers of 32 and the rest.
    Transform& wide = TransformOf(Make("wide"));
    for (int i = 0; i < 69; ++i)
        TransformOf(Make("leaf")).SetParent(&wide);
    TransformHierarchy& w = *wide.GetHierarchy();
    int32_t element = 0;
    // Follows nextIndices from the root, element 0, instead of counting indices up; n only bounds
    // the walk.
    for (uint32_t n = 0; n < w.GetElementCount(); ++n, element = w.nextIndices[element])
    {
        Dispatch().SetSystemInterested(w, element, m_A, true);
        m_ExpectedA.push_back(Element(&w, static_cast<uint32_t>(element)));
    }
    std::sort(m_ExpectedA.begin(), m_ExpectedA.end());
    wide.SetLocalPositionAndNotify(Vector3f(0, 0, 1));

    ParallelRecord record;
    Dispatch().GetChangedTransformsParallel(m_A, &ParallelRecord::OnBatch, &record, &ParallelRecord::OnFinished);

    EXPECT_TRUE(record.metAnotherThread);
    EXPECT_GE(record.threads.size(), 2u);
    // Must stop the test here, because the next check dereferences the last element of the set.
    // The set is ordered, so that element is the highest batch index.
    ASSERT_FALSE(record.batches.empty());
    EXPECT_LT(*record.batches.rbegin(), static_cast<uint32_t>(kMaxJobBatchCount));
    std::sort(record.elements.begin(), record.elements.end());
    EXPECT_EQ(record.elements, m_ExpectedA);
    // The 70 wide elements arrive as 32, 32 and 6. The check asks for at least two full buffers,
    // not exactly two, since the small trees add 36 entries of their own.
    EXPECT_GE(std::count(record.chunkSizes.begin(), record.chunkSizes.end(), 32u), 2);
    for (uint32_t size : record.chunkSizes)
        EXPECT_LE(size, 32u);
    EXPECT_EQ(record.finishedCalls, 1);
    // 36 entries from the small trees and 70 from the wide one make 106, all of them delivered
    // before the finished call.
    EXPECT_EQ(record.elementsAtFinish, m_ExpectedA.size());
    EXPECT_TRUE(record.finishedOnMainThread);
    // Only A watched the wide tree: it leaves the queue; B keeps the others.
    EXPECT_FALSE(IsQueued(w));
    EXPECT_TRUE(IsQueued(*m_Trees[0][0]->GetHierarchy()));
    EXPECT_TRUE(QueueIndicesMatch());
}

// The same collection with workers and, before the queue exists, on the
// calling thread.
class TransformChangeCollectionQueueTest : public TransformChangeCollectionTest,
                                           public testing::WithParamInterface<bool>
{
};

TEST_P(TransformChangeCollectionQueueTest, ClearedInterestIsNotReportedAndEmptiedHierarchiesLeave)
{
    if (GetParam())
        CreateJobQueue("Corva Job System", "Worker Thread", 2);
    MakeMovedTrees(3);
    // Tree 1 is odd, so A does not watch its b. Once interest in a is cleared, the tree has no
    // changed element left to report for either system.
    TransformHierarchy& h = *m_Trees[1][0]->GetHierarchy();
    const int32_t a = m_Trees[1][1]->GetHierarchyIndex();
    Dispatch().SetSystemInterested(h, a, m_A, false);
    Dispatch().SetSystemInterested(h, a, m_B, false);

    const Element withdrawn = ElementOf(*m_Trees[1][1]);
    // Leaves A with four expected elements, a and b of trees 0 and 2, and B with two.
    std::erase(m_ExpectedA, withdrawn);
    std::erase(m_ExpectedB, withdrawn);

    dynamic_array<TransformAccess> collected(kMemTempAlloc);
    Dispatch().GetChangedTransforms(m_B, collected);
    EXPECT_EQ(Sorted(collected), m_ExpectedB);
    // A's bit still marks the second tree, although none of its elements has it.
    EXPECT_TRUE(IsQueued(h));
    Dispatch().GetChangedTransforms(m_A, collected);
    EXPECT_EQ(Sorted(collected), m_ExpectedA);
    for (const std::vector<Transform*>& t : m_Trees)
        EXPECT_FALSE(IsQueued(*t[0]->GetHierarchy()));

    // Nothing queued: an empty result, and the finished call still comes.
    Dispatch().GetChangedTransforms(m_A, collected);
    EXPECT_TRUE(collected.empty());
    ParallelRecord record;
    Dispatch().GetChangedTransformsParallel(m_A, &ParallelRecord::OnBatch, &record, &ParallelRecord::OnFinished);
    EXPECT_EQ(record.finishedCalls, 1);
    EXPECT_TRUE(record.elements.empty());

    // An unregistered ID collects nothing and clears nothing.
    m_Trees[0][1]->SetLocalPositionAndNotify(Vector3f(9, 9, 9));
    Dispatch().GetChangedTransforms(-1, collected);
    EXPECT_TRUE(collected.empty());
    // The move marked b of the same tree too, but B does not watch b, so one element is expected.
    Dispatch().GetChangedTransforms(m_B, collected);
    EXPECT_EQ(Sorted(collected), std::vector<Element>{ElementOf(*m_Trees[0][1])});
}

// false runs the test without a job queue, true with two workers.
INSTANTIATE_TEST_SUITE_P(WorkersOrCallingThread, TransformChangeCollectionQueueTest, testing::Bool());
} // namespace
