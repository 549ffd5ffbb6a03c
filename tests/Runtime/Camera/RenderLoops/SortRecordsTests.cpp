/*
 * Tests SortRecords and the record comparisons used with it by sorting small generated records and
 * checking what comes back. Make numbers the records through nodeIndex, and that number serves
 * twice: it makes a total order possible, and it lets IsPermutationOfInput notice a lost or
 * doubled record. Where the order is fully determined the result is compared with std::sort, and
 * where the comparison is inconsistent only the permutation and the bounds are checked. The
 * deferred comparisons are also tested directly on pairs of records, whose nodeIndex must point at
 * the matching entry of a node array. The last test runs the same sort as a job and checks the
 * result after waiting on its fence.
 */
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Services/Jobs/JobTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<RenderNode> ZeroNodes(size_t count)
{
    std::vector<RenderNode> nodes(count);
    // Every byte is cleared, so the nodes are identical and cannot decide a comparison by
    // themselves.
    std::memset(static_cast<void*>(nodes.data()), 0, sizeof(RenderNode) * count);
    return nodes;
}

RenderObjectRecord Record(uint32_t key, uint32_t id)
{
    RenderObjectRecord record{};
    record.sortWord = key;
    record.nodeIndex = id;
    return record;
}

// A total order: the key, then the unique id.
struct TotalLess
{
    bool operator()(const RenderObjectRecord& a, const RenderObjectRecord& b) const
    {
        return a.sortWord != b.sortWord ? a.sortWord < b.sortWord : a.nodeIndex < b.nodeIndex;
    }
};

// Leaves records with equal keys unordered. Only the sequence of keys is then determined, so tests
// using it compare Keys and not Ids.
struct KeyLess
{
    bool operator()(const RenderObjectRecord& a, const RenderObjectRecord& b) const { return a.sortWord < b.sortWord; }
};

enum class Pattern
{
    Random,
    Sorted,
    Reversed,
    AllEqual,
    FewKeys,
};

// Gives record i the nodeIndex i, so the ids are exactly 0 to count - 1. IsPermutationOfInput
// depends on this. The seed matters only to Random and FewKeys, and a fixed seed repeats the same
// input.
std::vector<RenderObjectRecord> Make(size_t count, Pattern pattern, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<RenderObjectRecord> records;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t key = 0;
        switch (pattern)
        {
        case Pattern::Random:
            key = random();
            break;
        case Pattern::Sorted:
            key = uint32_t(i);
            break;
        case Pattern::Reversed:
            // Runs from count down to 1: three records get the keys 3, 2, 1.
            key = uint32_t(count - i);
            break;
        case Pattern::AllEqual:
            key = 7;
            break;
        case Pattern::FewKeys:
            key = random() % 3;
            break;
        }
        records.push_back(Record(key, uint32_t(i)));
    }
    return records;
}

std::vector<uint32_t> Ids(const std::vector<RenderObjectRecord>& records)
{
    std::vector<uint32_t> ids;
    for (const RenderObjectRecord& record : records)
        ids.push_back(record.nodeIndex);
    return ids;
}

std::vector<uint32_t> Keys(const std::vector<RenderObjectRecord>& records)
{
    std::vector<uint32_t> keys;
    for (const RenderObjectRecord& record : records)
        keys.push_back(record.sortWord);
    return keys;
}

// Sorts the ids and expects each to equal its position. If record 1 of three were overwritten by
// record 2, the ids would be 0, 2, 2 and the check would fail at position 1. The records are taken
// by value and the input order does not matter, but the ids must be numbered from 0 without gaps.
bool IsPermutationOfInput(std::vector<RenderObjectRecord> records)
{
    std::vector<uint32_t> ids = Ids(records);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != i)
            return false;
    return true;
}

void Sort(std::vector<RenderObjectRecord>& records, auto less)
{
    SortRecords(records.data(), records.data() + records.size(), records.size(), less);
}
} // namespace

TEST(SortRecords, GivesStdSortsOrderUnderATotalOrder)
{
    // The sizes include the empty range and both sides of 32 and 64.
    for (size_t count : {0, 1, 2, 3, 30, 31, 32, 33, 63, 64, 65, 66, 500, 10000})
        for (Pattern pattern :
             {Pattern::Random, Pattern::Sorted, Pattern::Reversed, Pattern::AllEqual, Pattern::FewKeys})
        {
            std::vector<RenderObjectRecord> records = Make(count, pattern, uint32_t(count));
            std::vector<RenderObjectRecord> expected = records;
            std::sort(expected.begin(), expected.end(), TotalLess());
            Sort(records, TotalLess());
            EXPECT_EQ(Ids(expected), Ids(records)) << count << " records, pattern " << int(pattern);
        }
}

TEST(SortRecords, EqualRecordsEndInTheirKeysOrderWhateverTheirOwn)
{
    for (size_t count : {31, 32, 64, 65, 4000})
        for (Pattern pattern : {Pattern::AllEqual, Pattern::FewKeys})
        {
            std::vector<RenderObjectRecord> records = Make(count, pattern, 3);
            std::vector<RenderObjectRecord> expected = records;
            std::sort(expected.begin(), expected.end(), KeyLess());
            Sort(records, KeyLess());
            EXPECT_EQ(Keys(expected), Keys(records)) << count;
            EXPECT_TRUE(IsPermutationOfInput(records)) << count;
        }
}

// McIlroy's adversary: answers the comparisons of the sort as it goes so that
// every pivot is as bad as can be, and so writes down an input that drives
// this sort into its worst case.
struct Adversary
{
    std::vector<uint32_t>* values;
    // The state is held through pointers because the sort may copy its comparison: all copies must
    // go on with the same values, counter and candidate.
    uint32_t* solid;
    uint32_t* candidate;
    // Marks an element whose value is still open. It must exceed every solid value. With gas equal
    // to the count this holds, since each element turns solid at most once and the solid values
    // stay in 0 to count - 1.
    uint32_t gas;

    uint32_t& Value(const RenderObjectRecord& r) const { return (*values)[r.nodeIndex]; }
    bool operator()(const RenderObjectRecord& a, const RenderObjectRecord& b) const
    {
        // Two open elements cannot be ordered, so one is fixed at the next smallest value,
        // preferably the candidate. With ids 0 and 1 open and candidate 0, id 0 gets the value 0,
        // id 1 becomes the candidate and the answer is true. Comparing 1 with 2 next fixes id 1 at
        // 1.
        if (Value(a) == gas && Value(b) == gas)
            Value(a.nodeIndex == *candidate ? a : b) = (*solid)++;
        // Must follow the step above: the candidate is the element still open after it, and so the
        // likely pivot to fix at a low value next.
        if (Value(a) == gas)
            *candidate = a.nodeIndex;
        else if (Value(b) == gas)
            *candidate = b.nodeIndex;
        return Value(a) < Value(b);
    }
};

TEST(SortRecords, AnInputThatSpendsTheDepthBudgetIsHeapSortedInNLogNComparisons)
{
    const uint32_t count = 4000;
    std::vector<uint32_t> values(count, count);
    uint32_t solid = 0;
    uint32_t candidate = 0;
    // Only the ids of the probe matter, as the adversary never reads sortWord. Record i starts at
    // position i, so values[i] ends up as the key for that position.
    std::vector<RenderObjectRecord> probe = Make(count, Pattern::Sorted, 0);
    Sort(probe, Adversary{&values, &solid, &candidate, count});
    // Elements never fixed get the remaining numbers, which makes the values a permutation of 0 to
    // 3999. Any order among them agrees with the answers given, since no two open elements were
    // ever compared without one being fixed.
    for (uint32_t& value : values)
        if (value == count)
            value = solid++;

    std::vector<RenderObjectRecord> killer;
    // Fixed values only grow and stay below gas, so these keys repeat the answers given during the
    // probe. A sort whose steps depend only on those answers therefore takes the same bad path
    // again.
    for (uint32_t i = 0; i < count; ++i)
        killer.push_back(Record(values[i], i));
    std::vector<RenderObjectRecord> expected = killer;
    std::sort(expected.begin(), expected.end(), TotalLess());
    uint64_t comparisons = 0;
    // The counter is captured by reference, so copies of the lambda add to the same total.
    Sort(killer,
         [&](const RenderObjectRecord& a, const RenderObjectRecord& b)
         {
             ++comparisons;
             return TotalLess()(a, b);
         });
    EXPECT_EQ(Ids(expected), Ids(killer));
    // Quicksort alone would take about count * count / 2 (8 million) here.
    EXPECT_LT(comparisons, uint64_t(20 * count * 12)) << comparisons;
}

TEST(SortRecords, StaysInsideItsRangeWhateverTheComparisonAnswers)
{
    struct Case
    {
        const char* name;
        // std::function lets lambdas of different types share one array. "always true" and "coin"
        // are not strict weak orderings, so no particular order can be expected of the result.
        std::function<bool(const RenderObjectRecord&, const RenderObjectRecord&)> less;
    };
    std::mt19937 random(11);
    const Case cases[] = {
        {"always true", [](const RenderObjectRecord&, const RenderObjectRecord&) { return true; }},
        {"always false", [](const RenderObjectRecord&, const RenderObjectRecord&) { return false; }},
        {"coin", [&](const RenderObjectRecord&, const RenderObjectRecord&) { return (random() & 1) != 0; }},
    };
    for (const Case& c : cases)
        for (size_t count : {2, 31, 32, 65, 3000})
        {
            // Guard records on both sides: a sort that strays writes over them.
            std::vector<RenderObjectRecord> buffer = Make(count + 2, Pattern::Random, 5);
            const RenderObjectRecord front = buffer.front();
            const RenderObjectRecord back = buffer.back();
            // Sorts only the inner records, ids 1 to count. The guards keep the ids 0 and count +
            // 1, so the permutation check below can cover the whole buffer.
            SortRecords(buffer.data() + 1, buffer.data() + 1 + count, count, c.less);
            EXPECT_EQ(front.nodeIndex, buffer.front().nodeIndex) << c.name;
            EXPECT_EQ(back.nodeIndex, buffer.back().nodeIndex) << c.name;
            EXPECT_TRUE(IsPermutationOfInput(buffer)) << c.name << " " << count;
        }
}

// A NaN compares false with everything, so it seems equal to both 1 and 2 although 1 and 2 are
// ordered. With such ties no sorted order is defined, and only the survival of every record is
// checked.
TEST(SortRecords, NaNSortDistancesLeaveTheRecordsAPermutation)
{
    std::vector<RenderNode> nodes = ZeroNodes(5000);
    std::vector<RenderObjectRecord> records = Make(5000, Pattern::FewKeys, 9);
    std::mt19937 random(4);
    for (RenderObjectRecord& record : records)
    {
        // Overwrites the generated key so that all records tie on it and the distances come to
        // matter.
        record.sortWord = 0;
        record.sortDistance = random() % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(random() % 100);
    }
    for (bool frontToBack : {false, true})
    {
        std::vector<RenderObjectRecord> copy = records;
        Sort(copy, DeferredRecordLess{frontToBack, nodes.data()});
        EXPECT_TRUE(IsPermutationOfInput(copy));
        // Starts from the result of the sort above, not from the original order.
        Sort(copy, LegacyDeferredRecordLess{{frontToBack, nodes.data()}});
        EXPECT_TRUE(IsPermutationOfInput(copy));
    }
}

namespace
{
struct DeferredLessCase
{
    const char* name;
    RenderObjectRecord a;
    RenderObjectRecord b;
    RenderNode nodeA;
    RenderNode nodeB;
    bool frontToBack;
    // -1: a before b, 1: b before a, 0: neither.
    int order;
    // The legacy comparison's answer where it differs.
    int legacyOrder;
};

// Leaves nodeIndex at 0, so the caller must set it before a comparison looks up the node.
RenderObjectRecord R(int32_t key, int16_t queue, uint32_t sortWord, float distance, uint32_t batchWord = 0)
{
    RenderObjectRecord record{};
    record.sortingKey = key;
    record.renderQueue = queue;
    record.sortWord = sortWord;
    record.sortDistance = distance;
    record.batchWord = batchWord;
    return record;
}

// The batched count comes first here but second in StaticBatchInfo. The cases below treat 2 as
// batched and the default 0 as unbatched.
RenderNode N(uint16_t batchedCount = 0, int32_t batchKey = 0, uint16_t firstSubMesh = 0, uint16_t lightmap = 0,
             uint16_t dynamicLightmap = 0)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.staticBatchInfo = StaticBatchInfo{firstSubMesh, batchedCount};
    // A negative key wraps: -3 is stored as 4294967293. The case that expects -3 before 4 holds
    // only if the comparison reads the field as signed.
    node.batchingKey = uint32_t(batchKey);
    node.rendererData.lightmapIndex = lightmap;
    node.rendererData.lightmapIndexDynamic = dynamicLightmap;
    return node;
}

// Asks in both directions, because a single false cannot tell "after" from "equal". Two true
// answers would contradict each other and fail the test.
int DeferredLessOrder(auto less, const RenderObjectRecord& a, const RenderObjectRecord& b)
{
    const bool ab = less(a, b);
    const bool ba = less(b, a);
    EXPECT_FALSE(ab && ba);
    return ab ? -1 : ba ? 1 : 0;
}
} // namespace

TEST(DeferredRecordLess, DecidesStepByStep)
{
    // Distances are negative here and the greater one is nearer, so descending order puts -1
    // before -100.
    const float nearer = -1.0f;
    const float farther = -100.0f;
    // Many cases set a later criterion against the expected winner, to show which step decides. In
    // "batched before unbatched" the sort words 9 and 1 favour b, yet a comes first. In "sorting
    // key unsigned" -1 counts as 4294967295 and so follows 5. In "same bucket: lightmap word" b
    // comes first because a dynamic index of 1 outweighs a lightmap index of 9.
    const DeferredLessCase cases[] = {
        {"sorting key unsigned", R(-1, 0, 0, 0), R(5, 0, 0, 0), N(), N(), false, 1, 1},
        {"sorting key before queue", R(1, 3000, 0, 0), R(2, 1000, 0, 0), N(), N(), false, -1, -1},
        {"queue signed", R(0, -5, 0, 0), R(0, 10, 0, 0), N(), N(), false, -1, -1},
        {"batched before unbatched", R(0, 0, 9, 0), R(0, 0, 1, 0), N(2), N(), false, -1, -1},
        {"batched: sort word", R(0, 0, 2, 0), R(0, 0, 1, 0), N(2, 1), N(2, 0), false, 1, 1},
        {"batched: batch key signed", R(0, 0, 1, 0), R(0, 0, 1, 0), N(2, -3), N(2, 4), false, -1, -1},
        {"batched: first sub-mesh", R(0, 0, 1, 0), R(0, 0, 1, 0), N(2, 4, 6), N(2, 4, 2), false, 1, 1},
        {"batched: equal, distances ignored", R(0, 0, 1, nearer), R(0, 0, 1, farther), N(2, 4, 2), N(2, 4, 2), false, 0,
         0},
        {"front to back: coarse bucket first", R(0, 0, 9, nearer, 0), R(0, 0, 1, farther, 0), N(0, 0, 0, 5), N(), true,
         -1, -1},
        {"front to back off: lightmaps first", R(0, 0, 9, nearer, 0), R(0, 0, 1, farther, 0), N(0, 0, 0, 5), N(), false,
         1, 1},
        {"same bucket: lightmap word", R(0, 0, 0, -1.5f), R(0, 0, 0, -1.25f), N(0, 0, 0, 0, 1), N(0, 0, 0, 9), true, 1,
         1},
        {"lightmap word then sort word", R(0, 0, 3, 0), R(0, 0, 4, 0), N(), N(), false, -1, -1},
        {"static-batch word descending", R(0, 0, 3, 0, 1), R(0, 0, 3, 0, 2), N(), N(), false, 1, 1},
        {"distance descending: near first", R(0, 0, 3, nearer, 2), R(0, 0, 3, farther, 2), N(), N(), false, -1, -1},
        // Nodes carry no order value: the legacy tie-break finds them equal.
        {"equal distances: unordered", R(0, 0, 3, -4, 2), R(0, 0, 3, -4, 2), N(), N(), false, 0, 0},
        {"equal everything", R(0, 0, 3, -4, 2), R(0, 0, 3, -4, 2), N(), N(), false, 0, 0},
    };
    for (const DeferredLessCase& c : cases)
    {
        RenderNode nodes[2] = {c.nodeA, c.nodeB};
        RenderObjectRecord a = c.a;
        RenderObjectRecord b = c.b;
        // The indices must match the order of the nodes array, or each record would be judged by
        // the other's node.
        a.nodeIndex = 0;
        b.nodeIndex = 1;
        EXPECT_EQ(c.order, DeferredLessOrder(DeferredRecordLess{c.frontToBack, nodes}, a, b)) << c.name;
        EXPECT_EQ(c.legacyOrder, DeferredLessOrder(LegacyDeferredRecordLess{{c.frontToBack, nodes}}, a, b)) << c.name;
    }
}

TEST(DeferredRecordLess, LegacyTieBreakNeedsEqualDistancesNotNaN)
{
    RenderNode nodes[2] = {N(), N()};
    RenderObjectRecord a = R(0, 0, 3, std::numeric_limits<float>::quiet_NaN());
    // The copy has the same NaN distance, and NaN is not equal even to itself, so a tie-break that
    // requires equal distances does not apply.
    RenderObjectRecord b = a;
    a.nodeIndex = 0;
    b.nodeIndex = 1;
    EXPECT_EQ(0, DeferredLessOrder(LegacyDeferredRecordLess{{false, nodes}}, a, b));
}

TEST(SortDeferredRecordsJob, SortsOnAWorkerAfterWhichTheFenceIsDone)
{
    HangGuard guard;
    CreateJobQueue("SortJobTest", "SortJobWorker", 2);
    std::vector<RenderNode> nodes = ZeroNodes(3000);
    std::vector<RenderObjectRecord> records = Make(3000, Pattern::Random, 21);
    for (RenderObjectRecord& record : records)
        record.sortDistance = -float(record.sortWord % 1000);
    // Built from the same direction flag and nodes as the job data below, so the check uses the
    // order the job sorted by.
    const DeferredRecordLess less{true, nodes.data()};
    JobWaitHandle fence;
    ScheduleJobDepends(fence, &SortDeferredRecordsJob,
                       CreateSortDeferredRecordsJobData(records.data(), records.size(), true, nodes.data()),
                       JobWaitHandle());
    // The job works on the records through raw pointers, so they must not be read, and neither
    // vector may go away, before this returns.
    WaitForJobs(fence);
    // Checking neighbours is enough because the order is transitive. Asking whether a record
    // belongs before its predecessor lets equal neighbours pass.
    for (size_t i = 1; i < records.size(); ++i)
        ASSERT_FALSE(less(records[i], records[i - 1])) << i;
    EXPECT_TRUE(IsPermutationOfInput(records));
    DestroyJobQueue();
}
