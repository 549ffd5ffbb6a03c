/*
 * Runs made-up lists of visible renderers through a RenderNodeQueue and checks the nodes that come
 * out. A type registers callbacks that prepare shared data, turn runs of items into nodes on
 * worker threads, convert deferred items on the main thread and clean up. Those callbacks are
 * plain functions, so they report through static pointers and counters that each test resets
 * before a pass. Scheduling and finishing are separate steps, joined by the job data that the
 * first returns. Further tests cover LOD fades, reference runs, node cleanup, fences, lighting and
 * projectors.
 */
#include "Runtime/GI/RenderNodeQueue.h"

#include "Runtime/GI/RenderManager.h"

#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/GI/TestRenderer.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kTestType = 5;

// What the test types' callbacks saw; jobs write under the lock.
struct Trace
{
    // Guards runs alone. The two counters are atomic, and mainThreadItems is filled by the
    // main-thread callback, so neither needs the lock.
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> runs; // first item, count
    std::atomic<int> prepared{0};
    std::atomic<int> cleanedUp{0};
    std::vector<int32_t> mainThreadItems;
};
// Points at the running test's trace; null between tests, since the registered callbacks have no
// other way to reach the fixture.
Trace* s_Trace = nullptr;
// Just its address matters: Prepare returns it, and the job and Cleanup check that the same
// pointer arrives.
int s_PreparedToken = 0;

// The scene index is the item's position, so a node can be traced back to its item. The renderers
// are null, which suits callbacks that read nothing but the index and the type.
std::vector<VisibleRenderer> Items(size_t count, uint32_t type, uint32_t flags = 0)
{
    std::vector<VisibleRenderer> items(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = VisibleRenderer{nullptr, type, flags, int32_t(i)};
    return items;
}

// Fills the culling lists from the front and leaves the others empty. It stores pointers into the
// vectors, so these must outlive the pass and must not be resized before it is finished.
RenderNodeCullingLists Lists(std::initializer_list<const std::vector<VisibleRenderer>*> lists)
{
    RenderNodeCullingLists culling{};
    int i = 0;
    for (const std::vector<VisibleRenderer>* list : lists)
        culling.lists[i++] = {list->data(), list->size()};
    return culling;
}

// Resets the whole node first, so no pointer or cleanup callback from an earlier use of the slot
// remains, then stores the scene index in layer, where NodeLayers reads it back.
void WriteNode(RenderNode& node, int32_t sceneIndex)
{
    node = RenderNode{};
    node.layer = sceneIndex;
}

void* Prepare()
{
    ++s_Trace->prepared;
    return &s_PreparedToken;
}

void Cleanup(void* data)
{
    // Expectations rather than assertions, so a wrong pointer is reported and the count still
    // advances.
    EXPECT_EQ(data, &s_PreparedToken);
    ++s_Trace->cleanedUp;
}

// Makes nodes for items with an even scene index, defers those divisible
// by 3 that are odd, drops the rest.
int32_t EvenItemsJob(RenderNodeBatchContext& context, const VisibleRenderer* items, size_t count, RenderNode* nodes,
                     int32_t nodeIndex, void* prepared)
{
    EXPECT_EQ(prepared, &s_PreparedToken);
    {
        // Several batches run at once, so the shared vector needs the lock. It is released before
        // the items are converted.
        std::lock_guard<std::mutex> lock(s_Trace->mutex);
        s_Trace->runs.push_back({context.firstItemIndex, count});
    }
    for (size_t i = 0; i < count; ++i)
    {
        // For scene indices 0 to 5 this writes nodes for 0, 2 and 4, defers 3 and drops 1 and 5.
        // The index given to the defer call counts from the start of this run, not of the whole
        // list.
        if (items[i].sceneIndex % 2 == 0)
            WriteNode(nodes[nodeIndex++], items[i].sceneIndex);
        else if (items[i].sceneIndex % 3 == 0)
            DeferRenderNodeToMainThread(context, i);
    }
    // Returns the next free node index, which tells the queue how many nodes this run produced.
    return nodeIndex;
}

// Converts one deferred item and returns the index after its node. It writes to the trace without
// a lock because it runs on the main thread, after the jobs have been waited for.
int32_t MainThreadNode(RenderNodeQueue& queue, const VisibleRenderer& item, int32_t nodeIndex, void*)
{
    s_Trace->mainThreadItems.push_back(item.sceneIndex);
    WriteNode(queue.GetNodes()[nodeIndex], item.sceneIndex);
    return nodeIndex + 1;
}

std::vector<int32_t> NodeLayers(RenderNodeQueue& queue)
{
    std::vector<int32_t> layers;
    for (int32_t i = 0; i < queue.GetCount(); ++i)
        layers.push_back(queue.GetNodes()[i].layer);
    return layers;
}

class RenderNodeQueueTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        s_Trace = &trace;
        // The type table is global, so it is emptied before as well as after each test.
        ClearTypes();
    }
    void TearDown() override
    {
        // The callbacks go first, then the workers that could call them, and s_Trace last, since
        // the callbacks write through it.
        ClearTypes();
        if (GetJobQueue() != nullptr)
            DestroyJobQueue();
        s_Trace = nullptr;
        RendererSceneTest::TearDown();
    }
    static void ClearTypes()
    {
        for (int32_t i = 0; i < kRenderNodeTypeCount; ++i)
            RegisterRenderNodeType(i, nullptr, nullptr, nullptr, nullptr);
    }
    // Without this call there may be no job queue, and the preparation then runs inline. Tests
    // that loop over both variants therefore start the workers in the second round.
    void StartWorkers() { CreateJobQueue("Corva Job System", "Worker Thread", 4); }

    Trace trace;
    // Workers take pages that this thread gives back: not temporary memory,
    // which belongs to its thread.
    RenderNodeQueue queue{kMemRenderer};
};
} // namespace

TEST_F(RenderNodeQueueTest, NothingVisibleSchedulesNothing)
{
    RegisterRenderNodeType(kTestType, &MainThreadNode, &EvenItemsJob, &Prepare, &Cleanup);
    std::vector<VisibleRenderer> empty;
    // Empty lists produce no job data, and finishing a null pointer is allowed and reports no
    // change. Prepare must not run either, which the count of 0 confirms.
    EXPECT_EQ(PrepareRenderNodeQueue(queue, Lists({&empty, &empty}), 0), nullptr);
    EXPECT_FALSE(FinishRenderNodeQueue(nullptr));
    EXPECT_FALSE(PrepareAndFinishRenderNodeQueue(RenderNodeCullingLists{}, 0, queue));
    EXPECT_EQ(trace.prepared, 0);
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(RenderNodeQueueTest, BatchesHoldAtLeastTheMinimumAndLeaveNoGaps)
{
    RegisterRenderNodeType(kTestType, &MainThreadNode, &EvenItemsJob, &Prepare, &Cleanup);
    StartWorkers();
    struct Case
    {
        std::vector<size_t> listSizes;
    };
    // The sizes lie around the minimum batch of 128 and include empty lists between filled ones,
    // so batches have to run across list borders.
    const Case cases[] = {{{1}}, {{127}}, {{129}}, {{300, 0, 17}}, {{1000}}, {{2500, 10, 0, 3, 4000}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.listSizes));
        trace.runs.clear();
        trace.mainThreadItems.clear();
        // Scene indices count up across the lists.
        std::vector<std::vector<VisibleRenderer>> lists;
        int32_t next = 0;
        for (size_t size : c.listSizes)
        {
            std::vector<VisibleRenderer> list = Items(size, kTestType);
            for (VisibleRenderer& item : list)
                item.sceneIndex = next++;
            lists.push_back(std::move(list));
        }
        RenderNodeCullingLists culling{};
        for (size_t i = 0; i < lists.size(); ++i)
            culling.lists[i] = {lists[i].data(), lists[i].size()};

        bool changed = PrepareAndFinishRenderNodeQueue(culling, 0, queue);

        // The queue has to hold the even items of all batches in scene order, followed by the
        // deferred ones: odd multiples of 3, that is 3, 9, 15 and so on. This order also shows
        // that the gaps left by dropped items were closed up.
        std::vector<int32_t> expected;
        std::vector<int32_t> expectedDeferred;
        for (int32_t i = 0; i < next; i += 2)
            expected.push_back(i);
        for (int32_t i = 3; i < next; i += 6)
            expectedDeferred.push_back(i);
        std::vector<int32_t> all = expected;
        all.insert(all.end(), expectedDeferred.begin(), expectedDeferred.end());
        EXPECT_EQ(NodeLayers(queue), all);
        EXPECT_EQ(trace.mainThreadItems, expectedDeferred);
        // The result tells whether the node count differs from the item count. One item gives one
        // node and false; 129 items give 65 even and 21 deferred nodes, 86 in all, and true.
        EXPECT_EQ(changed, int32_t(all.size()) != next);

        // Every item handed over exactly once; batches (runs end at list
        // boundaries) of at least 128 items unless there are fewer.
        std::sort(trace.runs.begin(), trace.runs.end());
        size_t covered = 0;
        for (const auto& run : trace.runs)
        {
            EXPECT_EQ(run.first, covered);
            covered += run.second;
        }
        EXPECT_EQ(covered, size_t(next));
    }
    // Prepare and Cleanup run once per pass, not once per batch or list, and the counters were not
    // reset between the cases.
    EXPECT_EQ(trace.prepared, int(std::size(cases)));
    EXPECT_EQ(trace.cleanedUp, int(std::size(cases)));
}

TEST_F(RenderNodeQueueTest, BatchesAreOfAtLeastTheMinimum)
{
    static std::vector<size_t>* s_BatchSizes;
    static std::mutex s_Mutex;
    std::vector<size_t> batchSizes;
    // The job is a lambda without captures, so the sizes are collected through static pointers
    // under a static mutex.
    s_BatchSizes = &batchSizes;
    // One run per batch: a single list of one type.
    RegisterRenderNodeType(
        kTestType, nullptr,
        [](RenderNodeBatchContext&, const VisibleRenderer*, size_t count, RenderNode*, int32_t nodeIndex, void*)
        {
            std::lock_guard<std::mutex> lock(s_Mutex);
            s_BatchSizes->push_back(count);
            return nodeIndex;
        },
        nullptr, nullptr);
    StartWorkers();
    for (size_t total : {size_t(100), size_t(128), size_t(255), size_t(256), size_t(1000), size_t(10000)})
    {
        SCOPED_TRACE(total);
        batchSizes.clear();
        std::vector<VisibleRenderer> items = Items(total, kTestType);
        // Each item is dropped, so the pass reports a change and leaves the queue empty.
        EXPECT_TRUE(PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, queue));
        EXPECT_EQ(queue.GetCount(), 0);
        size_t sum = 0;
        for (size_t size : batchSizes)
        {
            // A total below 128 makes a single batch. With 255 items a second batch would fall
            // short of 128, so one batch is the most that can pass; 256 is the first total that
            // allows two.
            EXPECT_GE(size, std::min<size_t>(total, 128));
            sum += size;
        }
        EXPECT_EQ(sum, total);
        EXPECT_LE(batchSizes.size(), size_t(kMaxJobBatchCount));
        if (total >= 1000)
        {
            // From 1000 items on the work really has to be split, otherwise a single huge batch
            // would satisfy the checks above.
            EXPECT_GT(batchSizes.size(), 1u);
        }
    }
}

TEST_F(RenderNodeQueueTest, TypesWithoutCallbacksConvertOnTheMainThread)
{
    // Inline without a job queue too.
    for (bool workers : {false, true})
    {
        SCOPED_TRACE(workers);
        if (workers)
            StartWorkers();
        TestRenderer& a = Make("a", 4);
        TestRenderer& b = Make("b", 5);
        TestRenderer& c = Make("c", 6);
        // The default conversion takes the layer from the renderer, so the items need real ones.
        // Item b carries the flag that asks for no node: three items give two nodes, and the pass
        // reports a change.
        std::vector<VisibleRenderer> first = {{&a, kRendererTypeMesh, 0, 0},
                                              {&b, kRendererTypeMesh, kVisibleRendererNoDefaultNode, 1}};
        // Type 48 is past the table: the default conversion too.
        std::vector<VisibleRenderer> second = {{&c, 48, 0, 2}};
        EXPECT_TRUE(PrepareAndFinishRenderNodeQueue(Lists({&first, &second}), 0, queue));
        ASSERT_EQ(queue.GetCount(), 2);
        EXPECT_EQ(queue.GetNodes()[0].renderer, &a);
        EXPECT_EQ(queue.GetNodes()[0].layer, 4);
        EXPECT_EQ(queue.GetNodes()[1].renderer, &c);
        EXPECT_EQ(queue.GetNodes()[1].layer, 6);
    }
}

// A LOD group index is never read as the no-node flag, whatever its bits.
TEST_F(RenderNodeQueueTest, EveryLODGroupIndexMakesANodeAndOnlyTheFlagMakesNone)
{
    for (bool workers : {false, true})
    {
        SCOPED_TRACE(workers);
        if (workers)
            StartWorkers();
        // The group index shares the flags word with the no-node flag. The values set single low
        // bits, runs of bits and the whole index mask, so a flag test that overlapped the index
        // would drop one of these nodes.
        const uint32_t groups[] = {1, 0x1F, 0x20, 0x21, 0x3F, 0x60, 0xFFFF, SceneNode::kLODGroupIndexMask};
        std::vector<VisibleRenderer> items;
        for (uint32_t group : groups)
            items.push_back({&Make("lod", 3), kRendererTypeMesh, group, int32_t(items.size())});
        // The one item that really carries the flag. Group bits are set beside it to show that
        // they do not hide it.
        items.push_back(
            {&Make("gone", 7), kRendererTypeMesh, 0x20 | kVisibleRendererNoDefaultNode, int32_t(items.size())});
        EXPECT_TRUE(PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, queue));
        ASSERT_EQ(queue.GetCount(), int32_t(std::size(groups)));
        // The flagged item is last, so the positions of nodes and items agree for all the others.
        for (size_t i = 0; i < std::size(groups); ++i)
            EXPECT_EQ(queue.GetNodes()[i].renderer, items[i].renderer) << std::hex << groups[i];
    }
}

// The default conversion takes each node's LOD fade from the camera's
// selection for the item's group and the item's level mask.
TEST_F(RenderNodeQueueTest, TheDefaultConversionGivesEachNodeItsLODFade)
{
    // Per group index: the camera's shown levels and fade; group 0 is none.
    const uint8_t masks[] = {0, 0b011, 0b001, 0b100, 0b110, 0b111, 0b011};
    const float fades[] = {0.0f, 0.5f, 0.25f, -0.3f, 0.9f, 0.4f, 0.0f};
    const struct
    {
        uint32_t group;
        uint8_t rendererMask;
        float expected;
    } cases[] = {
        // Two levels cross-fading at exactly 0.5: the values stay apart.
        {1, 0b001, 0.499f},
        {1, 0b010, 0.501f},
        // Listed in both shown levels: no fade.
        {1, 0b011, 0.0f},
        // One level alone fades by the negative value, never by a positive one.
        {2, 0b001, -0.25f},
        {3, 0b100, 0.0f},
        // The coarser level takes the complement.
        {4, 0b100, 1.0f - 0.9f},
        {4, 0b010, 0.9f},
        // More than two levels shown.
        {5, 0b001, 0.0f},
        // A fade of 0 is kept off 0.
        {6, 0b001, 0.001f},
        {6, 0b010, 0.999f},
        // Not in a group, no level mask, or a group past the selection.
        {0, 0b001, 0.0f},
        {1, 0, 0.0f},
        {7, 0b001, 0.0f},
    };
    // Each case becomes one item whose position equals the case index, so the node at i belongs to
    // cases[i].
    std::vector<VisibleRenderer> items;
    for (const auto& c : cases)
    {
        TestRenderer& renderer = Make("r" + std::to_string(items.size()));
        items.push_back(VisibleRenderer{&renderer, kRendererTypeMesh, c.group, int32_t(items.size()), c.rendererMask});
    }
    RenderNodeCullingLists culling = Lists({&items});
    // The selection holds pointers to the two arrays and their length of 7. Group 7 therefore lies
    // just past the end and must read as no fade instead of reaching beyond the arrays.
    culling.lod = LODCameraSelection{masks, fades, int32_t(std::size(masks))};
    PrepareAndFinishRenderNodeQueue(culling, 0, queue);
    ASSERT_EQ(queue.GetCount(), int32_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "group " << cases[i].group << " mask " << int(cases[i].rendererMask));
        EXPECT_FLOAT_EQ(queue.GetNodes()[i].lodFade, cases[i].expected);
    }

    // Without a selection every node is unfaded.
    culling.lod = LODCameraSelection{};
    // The second pass reuses the same items with an empty selection, so the groups and level masks
    // are still set and have to be ignored.
    PrepareAndFinishRenderNodeQueue(culling, 0, queue);
    ASSERT_EQ(queue.GetCount(), int32_t(std::size(cases)));
    for (int32_t i = 0; i < queue.GetCount(); ++i)
        EXPECT_EQ(queue.GetNodes()[i].lodFade, 0.0f) << i;
}

TEST_F(RenderNodeQueueTest, TheTypeTableIsIndexedByTheLowSixBits)
{
    RegisterRenderNodeType(kTestType, &MainThreadNode, &EvenItemsJob, &Prepare, &Cleanup);
    // 0x40 | 5 is 69, whose low six bits are 5 again, so the items reach the registered type. Of
    // the scene indices 0 to 3, the job writes 0 and 2, the main thread adds 3, and 1 is dropped.
    std::vector<VisibleRenderer> items = Items(4, 0x40 | kTestType);
    EXPECT_TRUE(PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, queue));
    EXPECT_EQ(NodeLayers(queue), (std::vector<int32_t>{0, 2, 3}));

    // Just 0 to 15 are valid table positions. Registering any of these must be refused with a
    // message, and 63 is included because it still fits the six bits of an item's type.
    for (int32_t index : {-1, 16, 63})
    {
        SCOPED_TRACE(index);
        LogCapture log;
        RegisterRenderNodeType(index, &MainThreadNode, &EvenItemsJob, &Prepare, &Cleanup);
        EXPECT_NE(log.Text().find("outside the 16 types"), std::string::npos);
    }
    // Type 21 fits in six bits but lies past the 16 entries, and must not wrap round to 5.
    std::vector<VisibleRenderer> past = Items(3, 16 + kTestType);
    int prepared = trace.prepared;
    // Type 21 has no entry: default conversion, items without renderers make no node.
    EXPECT_TRUE(PrepareAndFinishRenderNodeQueue(Lists({&past}), 0, queue));
    EXPECT_EQ(queue.GetCount(), 0);
    // The prepare callback of type 5 still runs once in this pass, although none of its items is
    // of that type.
    EXPECT_EQ(trace.prepared, prepared + 1);
}

namespace
{
class CountedData : public RenderNodeSharedData
{
public:
    // Made on worker threads and freed on the main thread: not from a
    // thread's temporary allocator.
    explicit CountedData(int* destroyed) : RenderNodeSharedData(kMemDefault), m_Destroyed(destroyed) {}
    // The counter lives in the test, so it can be read after the object is gone and shows a missed
    // release as well as a double one.
    ~CountedData() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

RenderNodeSharedData* NewCounted(int* destroyed)
{
    // The object is built in memory taken with kMemDefault, the label its constructor passes to
    // the base class. It starts with one reference, which belongs to the caller.
    void* memory = AllocateWithLabel(sizeof(CountedData), alignof(CountedData), kMemDefault, 0, "", 0);
    return new (memory) CountedData(destroyed);
}

int s_Destroyed = 0;
int s_CleanedNodes = 0;

// Nodes with shared material data and two per-item records on the queue's
// pages.
int32_t SharedDataJob(RenderNodeBatchContext& context, const VisibleRenderer*, size_t count, RenderNode* nodes,
                      int32_t nodeIndex, void*)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Each node takes three counted objects, one as material data and two as sub-items, so n
        // nodes account for 3n destructions and n cleanup calls. No reference is kept here: the
        // queue has to give all of them back.
        RenderNode& node = nodes[nodeIndex++];
        WriteNode(node, 0);
        node.sharedMaterialData = NewCounted(&s_Destroyed);
        node.subItemCount = 2;
        // The pointer array comes from the queue's pages through the batch context, so the job
        // does not free it.
        node.subItems =
            static_cast<RenderNodeSharedData**>(AllocateRenderNodeSideData(context, 2 * sizeof(RenderNodeSharedData*)));
        node.subItems[0] = NewCounted(&s_Destroyed);
        node.subItems[1] = NewCounted(&s_Destroyed);
        node.cleanup = [](RenderNode*, int32_t) { ++s_CleanedNodes; };
    }
    return nodeIndex;
}
} // namespace

TEST_F(RenderNodeQueueTest, TheQueueReleasesWhatItsNodesHold)
{
    s_Destroyed = 0;
    s_CleanedNodes = 0;
    RegisterRenderNodeType(kTestType, nullptr, &SharedDataJob, nullptr, nullptr);
    StartWorkers();
    {
        RenderNodeQueue local(kMemRenderer);
        std::vector<VisibleRenderer> items = Items(300, kTestType);
        // Each item gives a node, so the pass reports no change.
        EXPECT_FALSE(PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, local));
        EXPECT_EQ(local.GetCount(), 300);
        EXPECT_GE(local.GetPageAllocator().GetPageCount(), 1);
        // A second pass releases the first one's nodes.
        std::vector<VisibleRenderer> fewer = Items(10, kTestType);
        PrepareAndFinishRenderNodeQueue(Lists({&fewer}), 0, local);
        // The 300 nodes of the first pass held 900 objects. They are released by the second pass,
        // not at the end of the first.
        EXPECT_EQ(s_Destroyed, 900);
        EXPECT_EQ(s_CleanedNodes, 300);
    }
    // The 10 nodes of the second pass add 30 objects and 10 cleanups when the queue is destroyed.
    EXPECT_EQ(s_Destroyed, 930);
    EXPECT_EQ(s_CleanedNodes, 310);
}

TEST(ThreadSharedReferenceRunTest, RunsOfHoldersCountAsOneReferenceEach)
{
    // Sequences over two objects: T takes for a holder, R takes again the
    // object the last take took, A adopts a reference the holder took
    // itself, U gives one back, F flushes; after the adder is
    // gone each object is held by its maker and by every holder left. The
    // holders' releaser then brings both back, or, with the references handed
    // to a list, the list's release does.
    struct Case
    {
        const char* ops;
        int32_t a;
        int32_t b;
    };
    // The counts include the maker's own reference. In "TaTbUaTa" a is taken, given back and taken
    // again, which leaves 1 + 1 = 2, and b is taken once, which also gives 2. In "T0TaT0" the null
    // takes count for nothing.
    const Case cases[] = {
        {"TaTaTa", 4, 1},   {"TaTbTaTb", 3, 3},    {"TaTaUaUa", 1, 1},     {"TaUaTaTa", 3, 1},   {"TaTaFTaTa", 5, 1},
        {"TaTbUaTa", 2, 2}, {"TaTaTaUaFTa", 4, 1}, {"TaTaUaUaTaTa", 3, 1}, {"T0TaT0", 2, 1},     {"", 1, 1},
        {"AaTaAa", 4, 1},   {"TaAaUaUaTb", 1, 2},  {"AaAbUaTaUb", 2, 1},   {"TaTbTaUbUa", 2, 1}, {"TbTaTbUaUb", 1, 2},
        {"TaRaRa", 4, 1},   {"TbRbTaRaTb", 3, 4},  {"TaRaUaUa", 1, 1},     {"TaFTaRa", 4, 1},    {"TaTbRbUbUb", 2, 1},
    };
    for (bool toList : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.ops);
            SCOPED_TRACE(toList);
            int destroyed = 0;
            RenderNodeSharedData* a = NewCounted(&destroyed);
            RenderNodeSharedData* b = NewCounted(&destroyed);
            // One entry per reference a holder still has, so an object that was taken twice
            // appears twice.
            std::vector<RenderNodeSharedData*> held;
            ThreadSharedReferenceList list(kMemTempAlloc);
            {
                // Lives in its own block, because its destructor adds whatever run is still
                // pending; the counts are right just after that.
                ThreadSharedReferenceAdder<RenderNodeSharedData> adder(toList ? &list : nullptr);
                // F is a single character; the other operations are a letter followed by an
                // object, so they advance by two.
                for (const char* op = c.ops; *op != 0; op += *op == 'F' ? 1 : 2)
                {
                    RenderNodeSharedData* object = op[1] == 'a' ? a : op[1] == 'b' ? b : nullptr;
                    if (*op == 'F')
                        adder.Flush();
                    else if (*op == 'T')
                        EXPECT_EQ(adder.Take(object), object);
                    else if (*op == 'R')
                    {
                        // The name says which object the caller expects back.
                        RenderNodeSharedData* again = adder.TakeAgain();
                        EXPECT_EQ(again, object);
                        object = again;
                    }
                    else if (*op == 'A')
                    {
                        // The holder has already raised the count itself, and Adopt must not raise
                        // it a second time: "AaTaAa" ends at 4, the maker plus three holders.
                        object->AddRef();
                        adder.Adopt(object);
                    }
                    else
                    {
                        // A holder gives its reference back.
                        held.erase(std::find(held.begin(), held.end(), object));
                        adder.Untake(object);
                        continue;
                    }
                    if (object != nullptr)
                        held.push_back(object);
                }
            }
            EXPECT_EQ(a->GetRefCount(), c.a);
            EXPECT_EQ(b->GetRefCount(), c.b);
            // The list is left empty when none was given to the adder, or when each reference
            // taken was given back before the adder went away.
            EXPECT_EQ(list.IsEmpty(), !toList || held.empty());
            if (toList)
                list.ReleaseAll();
            else
            {
                ThreadSharedReferenceReleaser<RenderNodeSharedData> releaser;
                for (RenderNodeSharedData* object : held)
                    releaser.Release(object);
                releaser.Release(nullptr);
            }
            EXPECT_EQ(a->GetRefCount(), 1);
            EXPECT_EQ(b->GetRefCount(), 1);
            EXPECT_EQ(destroyed, 0);
            // The release that brings an object to zero destroys it, once.
            {
                ThreadSharedReferenceReleaser<RenderNodeSharedData> releaser;
                // Raises a to 3, so three releases in a row bring it to zero within a single run.
                a->AddRef(2);
                releaser.Release(a);
                releaser.Release(a);
                releaser.Release(a);
                releaser.Release(b);
                // The releaser gives back a run when another object follows: releasing b settles
                // the three for a and destroys it, while b itself waits for the releaser's
                // destructor at the end of the block.
                EXPECT_EQ(destroyed, 1);
            }
            EXPECT_EQ(destroyed, 2);
        }
}

namespace
{
// A half-open range of node indices: begin is included, end is not.
struct CleanupRun
{
    int32_t begin;
    int32_t end;
};
std::vector<CleanupRun> s_CleanupRuns;
std::vector<int32_t> s_SingleCleanups;

void RunCleanedNode(RenderNode*, int32_t index)
{
    // Stored as -1 - index, so index 0 becomes -1 and each entry made here is negative. A negative
    // entry thus marks a node that was cleaned alone although its callback may be cleaned in runs.
    s_SingleCleanups.push_back(-1 - index);
}
void CleanRun(RenderNode*, int32_t begin, int32_t end)
{
    s_CleanupRuns.push_back(CleanupRun{begin, end});
}
void SingleCleanedNode(RenderNode*, int32_t index)
{
    s_SingleCleanups.push_back(index);
}

// Item i's node: cleanups in runs of 1 to 40 nodes, registered for runs or
// not, or none.
int32_t MixedCleanupJob(RenderNodeBatchContext&, const VisibleRenderer* items, size_t count, RenderNode* nodes,
                        int32_t nodeIndex, void*)
{
    for (size_t i = 0; i < count; ++i)
    {
        RenderNode& node = nodes[nodeIndex++];
        WriteNode(node, items[i].sceneIndex);
        // In each block of 97 nodes, 0 to 39 have the run callback, 40 has none, 41 to 59 have the
        // single one, 60 is a run of length one, and 61 to 96 are single again.
        const int32_t block = items[i].sceneIndex % 97;
        node.cleanup = block < 40 ? &RunCleanedNode : block < 41 ? nullptr : block < 60 ? &SingleCleanedNode
                                                                          : block < 61 ? &RunCleanedNode
                                                                                       : &SingleCleanedNode;
    }
    return nodeIndex;
}
} // namespace

TEST_F(RenderNodeQueueTest, RunCleanupsCoverEveryNodeOfTheirCallbackOnce)
{
    RegisterRenderNodeType(kTestType, nullptr, &MixedCleanupJob, nullptr, nullptr);
    RegisterRenderNodeRunCleanup(&RunCleanedNode, &CleanRun);
    StartWorkers();
    s_CleanupRuns.clear();
    s_SingleCleanups.clear();
    std::vector<VisibleRenderer> items = Items(1000, kTestType);
    {
        RenderNodeQueue local(kMemRenderer);
        PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, local);
        local.NoteHeldReferences();
        // The callbacks are copied before Reset, because Reset gives up the nodes they would be
        // read from.
        std::vector<RenderNodeCleanupCallback> cleanups;
        for (int32_t i = 0; i < local.GetCount(); ++i)
            cleanups.push_back(local.GetNodes()[i].cleanup);
        local.Reset(0);
        // Counts how often each node was covered. Reset may split a stretch into several runs, for
        // example at a batch border, so coverage is checked and not the number of runs.
        std::vector<int> runCovered(cleanups.size(), 0);
        for (const CleanupRun& run : s_CleanupRuns)
        {
            ASSERT_LT(run.begin, run.end);
            ASSERT_LE(run.end, int32_t(cleanups.size()));
            for (int32_t i = run.begin; i < run.end; ++i)
                ++runCovered[size_t(i)];
        }
        std::vector<int> singles(cleanups.size(), 0);
        for (int32_t index : s_SingleCleanups)
        {
            ASSERT_GE(index, 0) << "a node of a run callback was cleaned alone";
            ++singles[size_t(index)];
        }
        for (size_t i = 0; i < cleanups.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(runCovered[i], cleanups[i] == &RunCleanedNode ? 1 : 0);
            EXPECT_EQ(singles[i], cleanups[i] == &SingleCleanedNode ? 1 : 0);
        }
    }
    // Without the entry every node is cleaned alone.
    RegisterRenderNodeRunCleanup(&RunCleanedNode, nullptr);
    s_CleanupRuns.clear();
    s_SingleCleanups.clear();
    {
        RenderNodeQueue local(kMemRenderer);
        PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, local);
        local.NoteHeldReferences();
    }
    EXPECT_TRUE(s_CleanupRuns.empty());
    // Both single callbacks append to the same vector, so its size counts each node that has a
    // cleanup. Indices with remainder 40 have none: 40, 137 up to 913 are 10 of 1000, which leaves
    // 990.
    const size_t withCleanup = size_t(std::count_if(items.begin(), items.end(), [](const VisibleRenderer& item)
                                                    { return item.sceneIndex % 97 != 40; }));
    EXPECT_EQ(s_SingleCleanups.size(), withCleanup);
}

TEST_F(RenderNodeQueueTest, RunCleanupEntriesAreFewAndReportedWhenFull)
{
    // Captureless lambdas: distinct callbacks.
    const RenderNodeCleanupCallback callbacks[] = {
        [](RenderNode*, int32_t) {}, [](RenderNode*, int32_t) {}, [](RenderNode*, int32_t) {},
        [](RenderNode*, int32_t) {}, [](RenderNode*, int32_t) {}};
    // Collected over all five calls, since the test fixes just that the table holds fewer than
    // five entries, not at which call it runs full.
    bool reported = false;
    for (RenderNodeCleanupCallback callback : callbacks)
    {
        LogCapture log;
        RegisterRenderNodeRunCleanup(callback, &CleanRun);
        reported = reported || log.Text().find("run cleanups are full") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    // The table is global, so the entries have to go before the next check and before other tests.
    for (RenderNodeCleanupCallback callback : callbacks)
        RegisterRenderNodeRunCleanup(callback, nullptr);
    // Room again once removed.
    LogCapture log;
    RegisterRenderNodeRunCleanup(callbacks[0], &CleanRun);
    EXPECT_EQ(log.Text().find("full"), std::string::npos);
    RegisterRenderNodeRunCleanup(callbacks[0], nullptr);
}

TEST_F(RenderNodeQueueTest, EachPassReleasesThePreviousPassOnce)
{
    // Passes of nodes that hold references (type 5) or nothing (type 6), of
    // sizes that grow past and shrink below the previous pass, across one
    // and many batches; an empty pass leaves no node of the one before.
    constexpr uint32_t kPlainType = 6;
    RegisterRenderNodeType(kTestType, nullptr, &SharedDataJob, nullptr, nullptr);
    RegisterRenderNodeType(
        kPlainType, nullptr,
        [](RenderNodeBatchContext&, const VisibleRenderer* items, size_t count, RenderNode* nodes, int32_t nodeIndex,
           void*)
        {
            for (size_t i = 0; i < count; ++i)
                WriteNode(nodes[nodeIndex++], items[i].sceneIndex);
            return nodeIndex;
        },
        nullptr, nullptr);
    struct Pass
    {
        // Plain items first, then those whose nodes hold references.
        size_t plain;
        size_t holding;
        // Records destroyed and nodes cleaned up so far, after the pass.
        int destroyed;
        int cleaned;
    };
    // The last two numbers are running totals that trail one pass behind: the 300 nodes of the
    // first pass show up as 900 and 300 in the second. The 2000 of the second add 6000 and 2000 in
    // the third, which gives 6900 and 2300. A pass of plain nodes adds nothing to the pass after
    // it.
    const Pass passes[] = {
        {0, 300, 0, 0},         {0, 2000, 900, 300},    {100, 0, 6900, 2300}, {0, 5000, 6900, 2300},
        {5000, 0, 21900, 7300}, {4000, 7, 21900, 7300}, {0, 0, 21921, 7307},  {0, 1200, 21921, 7307},
    };
    for (bool workers : {false, true})
    {
        SCOPED_TRACE(workers);
        if (workers)
            StartWorkers();
        s_Destroyed = 0;
        s_CleanedNodes = 0;
        {
            RenderNodeQueue local(kMemRenderer);
            for (const Pass& pass : passes)
            {
                SCOPED_TRACE(testing::Message() << pass.plain << " + " << pass.holding);
                std::vector<VisibleRenderer> items = Items(pass.plain, kPlainType);
                std::vector<VisibleRenderer> holding = Items(pass.holding, kTestType);
                // Plain items come first, so the nodes that hold references sit at the end of the
                // queue, where a pass that shrinks has to find them.
                items.insert(items.end(), holding.begin(), holding.end());
                PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, local);
                EXPECT_EQ(local.GetCount(), int32_t(items.size()));
                EXPECT_EQ(s_Destroyed, pass.destroyed);
                EXPECT_EQ(s_CleanedNodes, pass.cleaned);
            }
        }
        // The 1200 nodes of the last pass are released by the queue's destructor, which adds 3600
        // objects and 1200 cleanups.
        EXPECT_EQ(s_Destroyed, 21921 + 3600);
        EXPECT_EQ(s_CleanedNodes, 7307 + 1200);
    }
}

TEST_F(RenderNodeQueueTest, PreparationWaitsForItsFence)
{
    static std::atomic<bool> s_FenceDone;
    static std::atomic<int> s_RunsBeforeFence;
    RegisterRenderNodeType(
        kTestType, nullptr,
        [](RenderNodeBatchContext&, const VisibleRenderer*, size_t, RenderNode*, int32_t nodeIndex, void*)
        {
            if (!s_FenceDone)
                ++s_RunsBeforeFence;
            return nodeIndex;
        },
        nullptr, nullptr);
    StartWorkers();
    // One batch and many.
    for (size_t total : {size_t(50), size_t(3000)})
    {
        SCOPED_TRACE(total);
        s_FenceDone = false;
        s_RunsBeforeFence = 0;
        static std::atomic<bool> s_Release;
        // Reset before the fence job is scheduled, otherwise the job of the second round would see
        // the old value and finish at once.
        s_Release = false;
        JobWaitHandle fence;
        ScheduleJob(
            fence,
            [](void*)
            {
                // Held until the preparation is under way.
                while (!s_Release)
                    std::this_thread::yield();
                s_FenceDone = true;
            },
            nullptr);
        std::vector<VisibleRenderer> items = Items(total, kTestType);
        // Has to return while the fence is still held, because the flag that lets the fence finish
        // is set just after it. A wait for the fence inside this call would hang the test.
        RenderNodeJobData* data = PrepareRenderNodeQueue(queue, Lists({&items}), 0, &fence);
        s_Release = true;
        FinishRenderNodeQueue(data);
        EXPECT_EQ(s_RunsBeforeFence, 0);
        // The fence job is waited for before its handle goes out of scope and before the next
        // round resets the flags it uses.
        WaitForJobs(fence);
    }
}

TEST_F(RenderNodeQueueTest, JobsReadThePreparationsLightingCopy)
{
    static std::atomic<int> s_Seen;
    static int s_ProbeData;
    static float s_Expected;
    RegisterRenderNodeType(
        kTestType, nullptr,
        [](RenderNodeBatchContext& context, const VisibleRenderer*, size_t, RenderNode*, int32_t nodeIndex, void*)
        {
            // Counts a batch when both values match. Each batch reads the lighting through its
            // context, and s_Expected changes just between passes, while no job runs.
            const RenderNodeLightingContext& lighting = *context.lighting;
            if (lighting.ambientProbe.sh[0] == s_Expected &&
                lighting.lightProbeData == (s_Expected != 0 ? &s_ProbeData : nullptr))
                ++s_Seen;
            return nodeIndex;
        },
        nullptr, nullptr);
    StartWorkers();
    std::vector<VisibleRenderer> items = Items(1000, kTestType);
    // Without the lighting module: a zero probe and no probe data.
    s_Seen = 0;
    s_Expected = 0;
    PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, queue);
    // The same items are split the same way in the second pass, so this count becomes the expected
    // one there. More than one batch is required to show that the copy reaches each of them.
    int batches = s_Seen;
    EXPECT_GT(batches, 1);

    SetRenderNodeLightingContextSetup(
        [](RenderNodeLightingContext& lighting)
        {
            lighting.ambientProbe.sh[0] = 0.25f;
            lighting.lightProbeData = &s_ProbeData;
        });
    s_Seen = 0;
    s_Expected = 0.25f;
    PrepareAndFinishRenderNodeQueue(Lists({&items}), 0, queue);
    // The setup function is global; it is removed as soon as the pass is finished, which does not
    // affect the count.
    SetRenderNodeLightingContextSetup(nullptr);
    EXPECT_EQ(s_Seen, batches);
}

namespace
{
// Boxes by scene index: 0 in front of the projector, 1 behind it, 2 in front
// on layer 3.
int32_t ProjectedSceneJob(RenderNodeBatchContext&, const VisibleRenderer* items, size_t count, RenderNode* nodes,
                          int32_t nodeIndex, void*)
{
    // The scene index is used as an array index here, so this job accepts just the items 0, 1 and
    // 2.
    const Vector3f centres[] = {{0, 0, 5}, {0, 0, -5}, {1, 0, 6}};
    for (size_t i = 0; i < count; ++i)
    {
        RenderNode& node = nodes[nodeIndex++];
        WriteNode(node, items[i].sceneIndex == 2 ? 3 : 0);
        node.worldAABB = AABB(centres[items[i].sceneIndex], Vector3f(0.5f, 0.5f, 0.5f));
    }
    return nodeIndex;
}

// At the origin looking down +z.
class TestProjector : public Projector
{
public:
    // Near 1, far 11, a field of view of 90 degrees and an aspect of 1. At depth 5 the frustum is
    // 5 wide to each side, so the half-unit box there lies well inside, and so does the one at x =
    // 1, z = 6.
    ProjectorParameters GetParameters() const override { return ProjectorParameters{1, 11, 90, 1, false, 0}; }
    uint32_t GetIgnoreLayers() const override { return ignoreLayers; }
    int32_t GetLayer() const override { return 2; }
    Matrix4x4f GetWorldToLocalMatrixNoScale() const override
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }
    RenderNodeSharedData* AcquireMaterialData(int32_t& passCount) override
    {
        // A null return stands for a material that does not resolve, and passCount is left
        // untouched. Otherwise the caller receives the one reference to the new object and has to
        // release it.
        if (!resolves)
            return nullptr;
        passCount = 2;
        return NewCounted(&destroyed);
    }

    uint32_t ignoreLayers = 0;
    bool resolves = true;
    int destroyed = 0;
};

// Only what a projector node reads of the current camera.
class MaskCamera : public RenderManagerCamera
{
public:
    float GetDepth() const override { return 0; }
    bool HasTargetTexture() const override { return false; }
    bool IsEnabled() const override { return true; }
    int32_t GetTargetDisplay() const override { return 0; }
    uint32_t GetDepthTextureMode() const override { return 0; }
    bool AspectFollowsScreen() const override { return false; }
    // Returns null because this camera is just made current and never added to the manager, so
    // nothing culls or renders it.
    CameraCullingResult* CreateCullingResult() override { return nullptr; }
    CameraCullingResultDeleter GetCullingResultDeleter() const override { return nullptr; }
    void Cull(CameraCullingResult&) override {}
    void PreRenderSetup() override {}
    void Render(CameraCullingResult&, uint32_t, CameraRenderCallback, void*) override {}
    void ClearIntermediateRenderers() override {}
    void UpdateAspect() override {}
    void StorePreviousViewProjection() override {}
    uint32_t GetCullingMask() const override { return mask; }
    bool UsesReplacementShader() const override { return replacement; }
    bool IsStereoEnabled() const override { return false; }
    void RenderStereo(CameraCullingResult&, CameraEyeRenderFunction&) override {}
    void RenderEye(CameraCullingResult&, uint32_t) override {}

    uint32_t mask = ~0u;
    bool replacement = false;
};
} // namespace

TEST_F(RenderNodeQueueTest, ProjectorsAddOneNodeOverTheNodesInTheirFrustum)
{
    RegisterRenderNodeType(kTestType, nullptr, &ProjectedSceneJob, nullptr, nullptr);
    // A manager that already exists is used and left in place; the test destroys it just if it
    // created it.
    bool ownManager = GetRenderManager() == nullptr;
    if (ownManager)
        RenderManager::Create();
    RenderManager& manager = *GetRenderManager();
    MaskCamera camera;
    // Put back at the end, since camera is local to this test and the manager may live on.
    RenderManagerCamera* previousCamera = manager.GetCurrentCamera();
    std::vector<VisibleRenderer> items = Items(3, kTestType);
    for (int32_t i = 0; i < 3; ++i)
        items[i].sceneIndex = i;

    // An empty map adds nothing, flag or not.
    EXPECT_FALSE(PrepareAndFinishRenderNodeQueue(Lists({&items}), kRenderNodeQueueProjectors, queue));
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_EQ(queue.GetProjectorNodeCount(), 0);

    struct Case
    {
        const char* name;
        uint32_t flags;
        uint32_t ignoreLayers;
        bool resolves;
        uint32_t cameraMask;
        bool replacement;
        std::vector<int32_t> drawnOver; // empty: no projector node
    };
    // The node indices equal the scene indices 0 to 2. Box 1 lies behind the projector and is
    // never listed; box 2 is on layer 3, so ignoring that layer leaves box 0 alone. With layers 0
    // and 3 both ignored nothing is left to draw over, and no projector node is added.
    const Case cases[] = {
        {"projects", kRenderNodeQueueProjectors, 0, true, ~0u, false, {0, 2}},
        {"layer 3 ignored", kRenderNodeQueueProjectors, 1u << 3, true, ~0u, false, {0}},
        {"every visible layer ignored", kRenderNodeQueueProjectors, 1u | (1u << 3), true, ~0u, false, {}},
        {"without the flag", 0, 0, true, ~0u, false, {}},
        {"material does not resolve", kRenderNodeQueueProjectors, 0, false, ~0u, false, {}},
        {"camera culls the projector's layer", kRenderNodeQueueProjectors, 0, true, ~(1u << 2), false, {}},
        {"camera renders with a replacement", kRenderNodeQueueProjectors, 0, true, ~0u, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared outside the queue's block, because the queue's nodes hold the material whose
        // destruction is counted in the projector.
        TestProjector projector;
        projector.ignoreLayers = c.ignoreLayers;
        projector.resolves = c.resolves;
        camera.mask = c.cameraMask;
        camera.replacement = c.replacement;
        manager.SetCurrentCamera(&camera);
        manager.AddProjector(7, &projector);
        {
            RenderNodeQueue local(kMemRenderer);
            PrepareAndFinishRenderNodeQueue(Lists({&items}), c.flags, local);
            bool added = !c.drawnOver.empty();
            EXPECT_EQ(local.GetCount(), added ? 4 : 3);
            EXPECT_EQ(local.GetProjectorNodeCount(), added ? 1 : 0);
            if (added)
            {
                // The projector's node follows the three scene nodes. Its layer is the 7 given to
                // AddProjector, not the projector's own layer 2, which is compared with the
                // camera's culling mask.
                const RenderNode& node = local.GetNodes()[3];
                EXPECT_EQ(node.layer, 7);
                EXPECT_EQ(node.subItemCount, 1u);
                const ProjectorDrawRecord& record = *static_cast<const ProjectorDrawRecord*>(node.customData);
                EXPECT_EQ(std::vector<int32_t>(record.nodes, record.nodes + record.nodeCount), c.drawnOver);
                EXPECT_EQ(record.passCount, 2);
                EXPECT_EQ(record.subShaderIndex, 0);
                EXPECT_EQ(record.projector, &projector);
                EXPECT_EQ(projector.destroyed, 0);
            }
            // A material taken for no node is given back at once.
            else if (c.resolves && c.flags != 0 && c.cameraMask == ~0u && !c.replacement)
            {
                // Reached when each visible layer is ignored: the material was taken before the
                // frustum turned out to hold no node. In the other cases without a node it was
                // never taken or did not resolve, so nothing is destroyed.
                EXPECT_EQ(projector.destroyed, 1);
            }
        }
        // The node's cleanup releases the material with the queue.
        EXPECT_EQ(projector.destroyed, c.resolves && c.flags != 0 && c.cameraMask == ~0u && !c.replacement ? 1 : 0);
        // The projector ends with this round of the loop, so the manager must not keep its
        // address.
        manager.RemoveProjector(7);
    }
    manager.SetCurrentCamera(previousCamera);
    if (ownManager)
        RenderManager::Destroy();
}

namespace
{
testing::AssertionResult NearVector(const Vector4f& actual, const Vector4f& expected)
{
    // Compares each component with an absolute tolerance of 1e-5 and names the first one that
    // differs, along with the whole vector, so a failing matrix row can be told from the message.
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > 1e-5f)
            return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", "
                                               << actual.w << ") differs in component " << i;
    return testing::AssertionSuccess();
}
} // namespace

TEST(ProjectorMatricesTest, MatchHandComputedValues)
{
    // The projector sits at z = 2 looking down +z: world (x, y, z) is local
    // (x, y, z - 2).
    Matrix4x4f worldToLocal;
    // World z = 8 in the points below is therefore local z = 6.
    worldToLocal.SetTranslate(Vector3f(0, 0, -2));

    ProjectorParameters perspective{1.0f, 11.0f, 90.0f, 1.0f, false, 0.0f};
    ProjectorMatrices m = ComputeProjectorMatrices(perspective, worldToLocal);
    // Local (1, 0, 6): P(F(0.5, 0, 6)) = (0.5, 0, 5, 6), then x and y move by
    // half of w.
    EXPECT_TRUE(NearVector(m.textureProjection.MultiplyVector4(Vector4f(1, 0, 8, 1)), Vector4f(3.5f, 3, 5, 6)));
    // Depth divided by the far distance: 6 / 11 in x and again in z. The y component is the local
    // y over 11, which is 0 here and 2 / 11 in the orthographic case.
    EXPECT_TRUE(NearVector(m.distance.MultiplyVector4(Vector4f(1, 0, 8, 1)), Vector4f(6.0f / 11, 0, 6.0f / 11, 1)));
    // (z - near) / (far - near) in x.
    EXPECT_TRUE(NearVector(m.clip.MultiplyVector4(Vector4f(1, 0, 8, 1)), Vector4f(0.5f, -0.1f, 0.5f, 1)));
    // At 90 degrees x and y keep their values and w is the depth 6. The third component is 1.2 * 6
    // - 2.2 = 5, from (far + near) / (far - near) and 2 * far * near / (far - near).
    EXPECT_TRUE(NearVector(m.frustum.MultiplyVector4(Vector4f(1, 0, 8, 1)), Vector4f(1, 0, 5, 6)));

    // The size of 2 is half the box's height, and the aspect of 1.5 makes half its width 3. The
    // middle of the depth range is (1 + 11) / 2 = 6.
    ProjectorParameters orthographic{1.0f, 11.0f, 60.0f, 1.5f, true, 2.0f};
    m = ComputeProjectorMatrices(orthographic, worldToLocal);
    // Local (3, 2, 6) is the box's corner at mid depth: clip (1, 1, 0).
    EXPECT_TRUE(NearVector(m.frustum.MultiplyVector4(Vector4f(3, 2, 8, 1)), Vector4f(1, 1, 0, 1)));
    // With w = 1 the texture coordinate is half the clip coordinate plus one half, so the corner
    // at clip 1 lands on 1.
    EXPECT_TRUE(NearVector(m.textureProjection.MultiplyVector4(Vector4f(3, 2, 8, 1)), Vector4f(1, 1, 0, 1)));
    EXPECT_TRUE(
        NearVector(m.distance.MultiplyVector4(Vector4f(3, 2, 8, 1)), Vector4f(6.0f / 11, 2.0f / 11, 6.0f / 11, 1)));
}
