// The render loops' shared work beside hand-written equivalents, in one run:
// SortRecords against std::sort over the same 10,000 records with the
// deferred comparison; building the records of 10,000 nodes against a loop
// filling the same records into a reserved array; 10,000 batchable nodes
// through the draw batcher against a loop calling the same render callbacks;
// the forward loop over 2,000 transparent and 500 opaque nodes against the
// same callbacks in sorted order; the forward entry sort against std::sort.
// The batcher and the loop report a checksum of one frame's draws.
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "fuzz/MaterialExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Length of the sort inputs, of the shared Scene's node queue and of the entry list. MakeRecords
// and MakeEntries number their nodes and records from 0 to kCount - 1, so the arrays those numbers
// index must hold at least this many.
constexpr int kCount = 10000;

// Each benchmark of a pair calls this for itself and still gets the same nodes, because the
// generator starts from a fixed seed. The values come from small ranges, so many nodes share each
// of them.
std::vector<RenderNode> MakeNodes()
{
    std::mt19937 random(1);
    std::vector<RenderNode> nodes(kCount);
    // Every byte starts at zero, so a field not written below reads as zero in all nodes.
    std::memset(static_cast<void*>(nodes.data()), 0, sizeof(RenderNode) * nodes.size());
    for (RenderNode& node : nodes)
    {
        // About one node in four gets a count of 2, the others 0.
        node.rendererData.staticBatchInfo.subMeshCount = uint16_t(random() % 4 == 0 ? 2 : 0);
        // With 64 keys over 10,000 nodes, about 156 nodes share each key.
        node.batchingKey = uint32_t(random() % 64);
        node.rendererData.lightmapIndex = uint16_t(random() % 3);
        node.rendererData.lightmapIndexDynamic = 0xFFFF;
    }
    return nodes;
}

// Record i refers to node i of MakeNodes, so the two arrays must be used together and have the
// same length. The seed differs from that of MakeNodes but is fixed too, which gives both sides of
// a comparison identical input.
std::vector<RenderObjectRecord> MakeRecords()
{
    std::mt19937 random(2);
    std::vector<RenderObjectRecord> records(kCount, RenderObjectRecord{});
    for (int i = 0; i < kCount; ++i)
    {
        RenderObjectRecord& r = records[size_t(i)];
        r.nodeIndex = uint32_t(i);
        r.sortingKey = int32_t(random() % 2);
        // The remainder is taken before the multiplication, so the queue is either 2000 or 2450.
        r.renderQueue = int16_t(2000 + random() % 2 * 450);
        // One of 32 values placed above the low 20 bits, which stay zero: 5 becomes 0x500000.
        // BM_HandWrittenRecords lays its sort word out the same way, with the material's owner
        // above bit 20 and a hash below.
        r.sortWord = uint32_t(random() % 32) << 20;
        r.batchWord = uint32_t(random());
        // Distances run from 0 down to -999.99 in steps of 0.01; they are negative as in the
        // records built by hand further down.
        r.sortDistance = -float(random() % 100000) * 0.01f;
    }
    return records;
}

// Sorting works in place, so each iteration begins by copying the unsorted source. That copy is
// timed here and in BM_StdSortRecords alike, which pulls the ratio of the two slightly towards 1.
void BM_SortRecords(benchmark::State& state)
{
    const std::vector<RenderNode> nodes = MakeNodes();
    const std::vector<RenderObjectRecord> source = MakeRecords();
    std::vector<RenderObjectRecord> records;
    for (auto _ : state)
    {
        // From the second iteration on the vector already has the capacity, so this copies without
        // allocating.
        records = source;
        // The comparison holds a raw pointer to the node array, which therefore has to outlive the
        // sort.
        SortRecords(records.data(), records.data() + records.size(), records.size(),
                    DeferredRecordLess{true, nodes.data()});
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_SortRecords);

// Same inputs, same copy and same comparison as BM_SortRecords; the sort call is the one
// difference between the two.
void BM_StdSortRecords(benchmark::State& state)
{
    const std::vector<RenderNode> nodes = MakeNodes();
    const std::vector<RenderObjectRecord> source = MakeRecords();
    std::vector<RenderObjectRecord> records;
    for (auto _ : state)
    {
        records = source;
        std::sort(records.begin(), records.end(), DeferredRecordLess{true, nodes.data()});
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_StdSortRecords);

// Ignores its arguments and hands back a new program from the graphics device's memory label.
GpuProgram* MakeEmptyProgram(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreationRecord&)
{
    return CORVA_NEW(GpuProgram, kMemGfxDevice)();
}

// The 10,000-node scene shared by the record and batcher benchmarks, and the source of the device
// and shader for ForwardScene. The nodes point at the slot member and the global device pointer at
// the device member, so a Scene must stay at one address while either is in use; GetScene keeps it
// in a static.
struct Scene
{
    Scene()
    {
        device.recording = false;
        device.SetRendererForTest(kRendererOpenGLES3x);
        GetGraphicsCaps().gles.programTypes[0] = 4;
        GetGraphicsCaps().gles.programTypeCount = 1;
        GetShaderGlobalMaximumLOD() = INT_MAX;
        SetGfxDevice(&device);
        // The passes apply: the recording device runs no program, any code
        // makes an empty one.
        SetGLESGpuProgramFactory(&MakeEmptyProgram);
        InitializeShaderRuntime();
        shader = materialexercise::MakeExerciseShader("Bench/RenderLoops", {});
        // The label appears twice: first for the allocation of the object, then as the argument of
        // its constructor.
        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = shader;
        // The owner ends up in the upper bits of the sort word: 12 << 20 is 0xC00000.
        material->owner = 12;
        // ForwardScene puts a queue number, 3000 or 2000, where this slot has -1. For this scene
        // BM_HandWrittenRecords takes the queue from the shader.
        slot = RenderNodeMaterial{material, -1};
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        data->nodeQueue.Reset(kCount);
        // Clears the nodes before the loop, which fills in just some of their fields.
        std::memset(static_cast<void*>(data->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * kCount);
        for (int i = 0; i < kCount; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            // Lays the nodes out on a 100 by 100 grid in x and z: node 257 sits at x = 57, z = 2.
            node.worldAABB = AABB(Vector3f(float(i % 100), 0.0f, float(i / 100)), Vector3f(1, 1, 1));
            node.rendererData.sortingGroup = kNoSortingGroup << 12;
            // All nodes share one material slot by address, so there is no change of material
            // between them.
            node.materials = &slot;
            node.materialCount = 1;
            // A different hash for each node. The indices stay below 2^20, so the 20-bit mask in
            // BM_HandWrittenRecords keeps them whole.
            node.propertySheetHashes[0] = uint32_t(i);
            // Keys repeat every 50 nodes, so neighbours differ and each key is carried by 200
            // nodes.
            node.batchingKey = uint32_t(i % 50);
            // The same value on all nodes, so the comparison with the first node's flags in
            // RunHandWrittenCallbacks holds throughout.
            node.batchingFlags = 1;
            node.render = &Render;
            node.renderList = &Batch;
        }
        // With an identity matrix the view depth is simply the negated world z, which is what
        // BM_HandWrittenRecords writes without a matrix product.
        sort.worldToCamera.SetIdentity();
        sort.mode = kTransparencySortPerspective;
    }

    // The draw callback for a single node, kept nearly free so that the timings show the cost of
    // getting to it. The sum gives the call a visible effect; without one the compiler could drop
    // the work. The draw arguments must point to a RenderNodeDrawArgs.
    static void Render(RenderNode*, int32_t nodeIndex, void* drawArgs)
    {
        s_Sum += uint64_t(nodeIndex) + static_cast<const RenderNodeDrawArgs*>(drawArgs)->subMesh;
    }
    // Adds the same amount for a run of draws as Render adds for those draws one by one. The index
    // and submesh are added in 32 bits before widening, which cannot wrap with the small indices
    // used here.
    static void Batch(RenderNode*, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count, uint32_t,
                      bool, const InstancingLayout*)
    {
        for (uint32_t i = 0; i < count; ++i)
            s_Sum += nodeIndices[i] + subMeshes[i];
    }

    // The same draws folded into an order-sensitive checksum.
    static void HashRender(RenderNode*, int32_t nodeIndex, void* drawArgs)
    {
        // Packs the node index into the upper 32 bits and the submesh into the lower: node 3,
        // submesh 1 gives 0x300000001. HashBatch packs its draws alike, so a draw counts the same
        // whether it arrives alone or in a run.
        Hash(uint64_t(uint32_t(nodeIndex)) << 32 | static_cast<const RenderNodeDrawArgs*>(drawArgs)->subMesh);
    }
    static void HashBatch(RenderNode*, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count,
                          uint32_t, bool, const InstancingLayout*)
    {
        for (uint32_t i = 0; i < count; ++i)
            Hash(uint64_t(nodeIndices[i]) << 32 | subMeshes[i]);
    }
    // The xor-then-multiply step of 64-bit FNV-1a, taking a whole 64-bit value at a time. The
    // multiplication between two values is what makes their order matter; a plain sum would not
    // notice two draws trading places.
    static void Hash(uint64_t value) { s_Hash = (s_Hash ^ value) * 0x100000001B3ull; }

    // Static because the callbacks are plain functions with no object of their own. The sum runs
    // on across benchmarks and is not reset; its value means nothing, unlike s_Hash, which
    // ReportDrawn restarts for its frame.
    static inline uint64_t s_Sum = 0;
    static inline uint64_t s_Hash = 0;
    RecordingGfxDevice device;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
    RenderNodeMaterial slot{};
    CullRenderData* data = nullptr;
    CameraSortSettings sort;
};

// The scene is built on the first call, which comes from inside a benchmark and so after main has
// started the object model. The benchmarks call this ahead of their timed loop, which keeps the
// construction out of the measurement.
Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

// One frame more, untimed, with the nodes drawing through the checksum
// callbacks: the "drawn" counter is equal in two builds when they draw the
// same nodes in the same order. Out of line, so that a profile of the
// timed frames can leave it out.
template <class Frame> [[gnu::noinline]] void ReportDrawn(benchmark::State& state, CullRenderData& data, Frame frame)
{
    // The frame has to draw from this same queue, since the checksum callbacks are written into
    // its nodes. The original callbacks are saved per node and put back afterwards, because the
    // scene is shared with the benchmarks that run later.
    RenderNode* nodes = data.nodeQueue.GetNodes();
    const int32_t count = data.nodeQueue.GetCount();
    std::vector<RenderNodeRenderCallback> renders;
    std::vector<RenderNodeRenderListCallback> batches;
    for (int32_t i = 0; i < count; ++i)
    {
        renders.push_back(nodes[i].render);
        batches.push_back(nodes[i].renderList);
        nodes[i].render = &Scene::HashRender;
        nodes[i].renderList = &Scene::HashBatch;
    }
    // Restarts the checksum at the FNV-1a offset basis, so the result depends on this one frame
    // and not on earlier reports.
    Scene::s_Hash = 0xCBF29CE484222325ull;
    frame();
    for (int32_t i = 0; i < count; ++i)
    {
        nodes[i].render = renders[size_t(i)];
        nodes[i].renderList = batches[size_t(i)];
    }
    // A counter is a double, which holds integers exactly up to 2^53. The low 32 bits fit, whereas
    // the full 64-bit hash would be rounded.
    state.counters["drawn"] = double(Scene::s_Hash & 0xFFFFFFFFu);
}

void BM_BuildRecords(benchmark::State& state)
{
    Scene& scene = GetScene();
    RenderObjectRecordList opaque(kMemTempJobAlloc);
    RenderObjectRecordList transparent(kMemTempJobAlloc);
    for (auto _ : state)
    {
        opaque.clear();
        transparent.clear();
        BuildRenderObjectRecords(scene.sort, *scene.data, ReplacementShader(), opaque, transparent);
        benchmark::DoNotOptimize(opaque.data());
    }
}
BENCHMARK(BM_BuildRecords);

// The same records, with the queue and distances written straight in.
void BM_HandWrittenRecords(benchmark::State& state)
{
    Scene& scene = GetScene();
    RenderObjectRecordList opaque(kMemTempJobAlloc);
    // The storage is reserved ahead of the timed loop, so that growing the list is not part of
    // what is measured.
    opaque.reserve(kCount);
    const RenderNode* nodes = scene.data->nodeQueue.GetNodes();
    // Read once for all records, which is possible because every node of the scene uses the same
    // shader.
    const int32_t queue = scene.shader->GetRuntimeShader()->m_Queue;
    for (auto _ : state)
    {
        opaque.clear();
        for (int i = 0; i < kCount; ++i)
        {
            const RenderNode& node = nodes[i];
            const Vector3f d = nodes[i].worldAABB.GetCenter() - scene.sort.position;
            // Value-initialised, so a field that is not assigned below, such as the submesh index,
            // is zero.
            RenderObjectRecord r{};
            r.shader = scene.shader;
            // The owner sits above bit 20 and the low 20 bits of the property hash below it: owner
            // 12 and hash 5 give 0xC00005.
            r.sortWord = uint32_t(scene.material->owner) << 20 | (node.propertySheetHashes[0] & 0xFFFFF);
            r.nodeIndex = uint32_t(i);
            r.renderQueue = int16_t(queue);
            r.subShaderIndex = kNoReplacementSubShader;
            // The squared distance orders nodes as the distance would and needs no square root.
            // Negated, a node 5 units away gets -25 and one 3 units away -9, so an ascending sort
            // puts the farther node first.
            r.sortDistance = -Dot(d, d);
            r.viewDepth = -nodes[i].worldAABB.GetCenter().z;
            // The low 16 bits of the key move to the upper half of the word, so key 7 becomes
            // 0x00070000 and the lower half stays zero.
            r.batchWord = (node.batchingKey & 0xFFFF) << 16;
            r.sortingKey = int32_t(node.rendererData.sortingKey);
            r.sortingGroupWord = node.rendererData.sortingGroup;
            opaque.push_back(r);
        }
        benchmark::DoNotOptimize(opaque.data());
    }
}
BENCHMARK(BM_HandWrittenRecords);

// One frame through a batcher of its own, so its construction and destruction are timed along with
// the adds. The applied pass is set before the first Add.
void BatcherFrame(Scene& scene)
{
    DrawBatcher batcher(scene.device, nullptr, *scene.data, true, false, false);
    batcher.SetAppliedPass(1, false, kShaderBatchingAllowed);
    for (uint32_t i = 0; i < uint32_t(kCount); ++i)
        batcher.Add({i, 0});
    // Must follow the last Add: the nodes here form a single growing run, which is still pending
    // when the loop ends.
    batcher.Flush();
}

void BM_DrawBatcherAdd(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        BatcherFrame(scene);
        benchmark::DoNotOptimize(Scene::s_Sum);
    }
    // Runs after the timed loop and repeats exactly the frame that was timed.
    ReportDrawn(state, *scene.data, [&scene] { BatcherFrame(scene); });
}
BENCHMARK(BM_DrawBatcherAdd);

// The same callbacks over runs of the same length (the batcher's runs grow
// without bound here: one run of all nodes). With readNodes, also what the
// batcher must read of every node (its render and batch callbacks and its
// batching flags, compared with the run's and tested for the batching bit):
// the floor under BM_DrawBatcherAdd that the per-node type test sets.
template <bool readNodes> void RunHandWrittenCallbacks(benchmark::State& state)
{
    // Collects all indices first and then makes one call with the whole run. The vectors are
    // reserved up front and clear() keeps their capacity, so the frames do not allocate.
    Scene& scene = GetScene();
    const RenderNode* nodes = scene.data->nodeQueue.GetNodes();
    std::vector<uint32_t> indices;
    std::vector<uint32_t> subMeshes;
    indices.reserve(kCount);
    subMeshes.reserve(kCount);
    for (auto _ : state)
    {
        indices.clear();
        subMeshes.clear();
        for (uint32_t i = 0; i < uint32_t(kCount); ++i)
        {
            // Decided at compile time: the variant without the reads contains no trace of the
            // test.
            if constexpr (readNodes)
            {
                const RenderNode& node = nodes[i];
                // The callbacks and flags are equal on all nodes of the scene, so the comparisons
                // skip none of them; what this adds is the cost of the loads and branches.
                if (node.render != nodes[0].render || node.renderList != nodes[0].renderList ||
                    node.batchingFlags != nodes[0].batchingFlags ||
                    (node.batchingFlags & kRenderNodeBatchingAllowed) == 0)
                    continue;
            }
            indices.push_back(i);
            subMeshes.push_back(0);
        }
        Scene::Batch(scene.data->nodeQueue.GetNodes(), indices.data(), subMeshes.data(), uint32_t(indices.size()), 1,
                     true, nullptr);
        benchmark::DoNotOptimize(Scene::s_Sum);
    }
}

void BM_HandWrittenCallbacks(benchmark::State& state)
{
    RunHandWrittenCallbacks<false>(state);
}
BENCHMARK(BM_HandWrittenCallbacks);

void BM_HandWrittenCallbacksReadingNodes(benchmark::State& state)
{
    RunHandWrittenCallbacks<true>(state);
}
BENCHMARK(BM_HandWrittenCallbacksReadingNodes);

// The forward loop's scene: 2,000 sprite-like nodes of one material in the
// transparent queue and 500 opaque nodes of four materials.
struct ForwardScene
{
    // Nodes 0 to 1999 are the sprites and nodes 2000 to 2499 the opaque ones; the constructor
    // tells them apart by index alone.
    static constexpr int kSprites = 2000;
    static constexpr int kOpaque = 500;

    ForwardScene()
    {
        // Comes first because building the base scene installs the device and creates the shader
        // that the materials below use.
        Scene& base = GetScene();
        for (int m = 0; m < 5; ++m)
        {
            SharedMaterialData* material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
            material->shader = base.shader;
            material->owner = 100 + m;
            materials[m] = material;
            // Slot 0 carries queue 3000 for the sprites, slots 1 to 4 carry 2000 for the opaque
            // nodes.
            slots[m] = RenderNodeMaterial{material, m == 0 ? 3000 : 2000};
        }
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        const int count = kSprites + kOpaque;
        data->nodeQueue.Reset(size_t(count));
        std::memset(static_cast<void*>(data->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * size_t(count));
        std::mt19937 random(3);
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            // x and y fall between 0 and 99 and z between 1 and 50, all in whole units.
            node.worldAABB = AABB(Vector3f(float(random() % 100), float(random() % 100), float(random() % 50 + 1)),
                                  Vector3f(1, 1, 1));
            node.rendererData.sortingGroup = kNoSortingGroup << 12;
            node.rendererData.lightmapIndex = 0xFFFF;
            node.rendererData.lightmapIndexDynamic = 0xFFFF;
            // Opaque nodes go round the four materials: node 2000 takes slot 1, node 2001 slot 2,
            // node 2004 slot 1 again. Neighbours in the queue therefore differ in material.
            node.materials = &slots[i < kSprites ? 0 : 1 + i % 4];
            node.materialCount = 1;
            node.batchingFlags = 1;
            node.render = &Scene::Render;
            node.renderList = &Scene::Batch;
        }
        // Raw storage of the right size and alignment; the placement new on the next statement
        // constructs the context in it. The context receives the node data pointer, so the data
        // has to exist by then.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, nullptr, data, nullptr);
        context->sort.worldToCamera.SetIdentity();
        context->sort.mode = kTransparencySortPerspective;
        // Builds both record lists once, after the nodes and the sort settings are filled in. The
        // forward benchmarks reuse them, so their times do not include building records.
        BuildRenderObjectRecords(context->sort, *data, ReplacementShader(), opaque, transparent);
    }

    // Preparation, the sort job and the render jobs, as the loop runs them
    // after the camera's set-up.
    void RunLoop(const RenderObjectRecordList& list, bool isOpaque)
    {
        // A new loop object for each list and frame, so its allocation is part of the measured
        // cost.
        ForwardShaderRenderLoop* loop = CORVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*context, list);
        // Fills the loop's pass entries, so it has to come before the sort that orders them.
        PrepareForwardRecords(*loop, ForwardLoopSettings());
        // The one fence goes to the sort and then to the render jobs, which ties the drawing to
        // the sorted entries.
        JobWaitHandle fence;
        if (isOpaque)
            ScheduleOpaqueSort(*loop, fence, true);
        else
            ScheduleTransparentSort(*loop, fence);
        ScheduleForwardRenderJobs(*loop, fence, isOpaque, false, ShaderPassContext(), &RenderForwardJob);
        FinishForwardLoop(loop);
    }

    SharedMaterialData* materials[5] = {};
    RenderNodeMaterial slots[5] = {};
    CullRenderData* data = nullptr;
    CameraLoopContext* context = nullptr;
    RenderObjectRecordList opaque{kMemTempJobAlloc};
    RenderObjectRecordList transparent{kMemTempJobAlloc};
};

// The constructor calls GetScene, so the base scene is complete first and, as statics are
// destroyed in reverse order, goes away last.
ForwardScene& GetForwardScene()
{
    static ForwardScene s_Scene;
    return s_Scene;
}

// Draws the opaque list and then the transparent one. The untimed frame keeps that order, since
// both lists feed the same checksum. The records refer to nodes by index, so swapping the
// callbacks in the nodes is enough and the records need no rebuilding.
void BM_ForwardLoop(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    for (auto _ : state)
    {
        scene.RunLoop(scene.opaque, true);
        scene.RunLoop(scene.transparent, false);
        benchmark::DoNotOptimize(Scene::s_Sum);
    }
    ReportDrawn(state, *scene.data,
                [&scene]
                {
                    scene.RunLoop(scene.opaque, true);
                    scene.RunLoop(scene.transparent, false);
                });
}
BENCHMARK(BM_ForwardLoop);

// The same render callbacks, one per record, in the loop's sorted order.
void BM_HandWrittenForward(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    RenderNode* nodes = scene.data->nodeQueue.GetNodes();
    // Copies, so the sort below leaves the scene's own lists as they are for the other benchmarks.
    std::vector<RenderObjectRecord> sorted[2] = {
        std::vector<RenderObjectRecord>(scene.opaque.begin(), scene.opaque.end()),
        std::vector<RenderObjectRecord>(scene.transparent.begin(), scene.transparent.end())};
    for (std::vector<RenderObjectRecord>& list : sorted)
        std::sort(list.begin(), list.end(),
                  [](const RenderObjectRecord& a, const RenderObjectRecord& b)
                  { return a.sortDistance < b.sortDistance; });
    for (auto _ : state)
    {
        for (const std::vector<RenderObjectRecord>& list : sorted)
            for (const RenderObjectRecord& record : list)
            {
                RenderNodeDrawArgs args{record.subMeshIndex, 1};
                nodes[record.nodeIndex].render(nodes, int32_t(record.nodeIndex), &args);
            }
        benchmark::DoNotOptimize(Scene::s_Sum);
    }
}
BENCHMARK(BM_HandWrittenForward);

// The work the loop must do per frame beyond the callbacks, one line at a
// time: the per-record preparation (subshader, light block, pass entries)
// alone, and the callbacks with the entry sort in the frame.
void BM_ForwardPrepare(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    for (auto _ : state)
    {
        for (const RenderObjectRecordList* list : {&scene.opaque, &scene.transparent})
        {
            ForwardShaderRenderLoop* loop = CORVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*scene.context, *list);
            PrepareForwardRecords(*loop, ForwardLoopSettings());
            // Has to be read before FinishForwardLoop, which is the last call to use the loop. No
            // sort or render job is scheduled for it.
            benchmark::DoNotOptimize(loop->passEntries.data());
            FinishForwardLoop(loop);
        }
    }
}
BENCHMARK(BM_ForwardPrepare);

// The hand-written callbacks with the entry sort each frame, as the loop
// sorts: one entry per record, the opaque and the transparent order.
void BM_HandWrittenForwardSorted(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    RenderNode* nodes = scene.data->nodeQueue.GetNodes();
    const RenderObjectRecordList* lists[2] = {&scene.opaque, &scene.transparent};
    std::vector<ForwardPassEntry> source[2];
    // Entry i stands for record i of its list, with no pass attached. The entries are prepared
    // outside the timing and copied in for each frame.
    for (int l = 0; l < 2; ++l)
        for (uint32_t i = 0; i < uint32_t(lists[l]->size()); ++i)
            source[l].push_back(ForwardPassEntry{nullptr, i, kForwardEntryFirst});
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        for (int l = 0; l < 2; ++l)
        {
            const RenderObjectRecord* records = lists[l]->data();
            // Restores the unsorted order; otherwise the sort would be given its own output from
            // the frame before. One vector serves both lists and keeps the larger capacity.
            entries = source[l];
            if (l == 0)
                std::sort(entries.begin(), entries.end(), OpaquePassEntryLess{records, nodes, false});
            else
                std::sort(entries.begin(), entries.end(), TransparentPassEntryLess{records, nodes});
            for (const ForwardPassEntry& entry : entries)
            {
                // The entry index is valid just for the list it was made from, so records must
                // point to the list of the current l.
                const RenderObjectRecord& record = records[entry.recordIndex];
                RenderNodeDrawArgs args{record.subMeshIndex, 1};
                nodes[record.nodeIndex].render(nodes, int32_t(record.nodeIndex), &args);
            }
        }
        benchmark::DoNotOptimize(Scene::s_Sum);
    }
}
BENCHMARK(BM_HandWrittenForwardSorted);

// Entries 0, 3, 6 and so on carry the first-entry flag, 3,334 of the 10,000; the others have no
// flags.
std::vector<ForwardPassEntry> MakeEntries()
{
    std::vector<ForwardPassEntry> entries;
    for (uint32_t i = 0; i < uint32_t(kCount); ++i)
        entries.push_back(ForwardPassEntry{nullptr, i, i % 3 == 0 ? kForwardEntryFirst : 0u});
    return entries;
}

// Times the entry sort alone, without a loop or jobs. The comparison follows an entry to its
// record and holds pointers to the records and nodes, so both arrays stay alive for the whole
// benchmark.
void BM_SortForwardEntries(benchmark::State& state)
{
    const std::vector<RenderNode> nodes = MakeNodes();
    const std::vector<RenderObjectRecord> records = MakeRecords();
    const std::vector<ForwardPassEntry> source = MakeEntries();
    const OpaquePassEntryLess less{records.data(), nodes.data(), true};
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        entries = source;
        sortrecords::Sort(entries.data(), entries.data() + entries.size(), ptrdiff_t(entries.size()), less);
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_SortForwardEntries);

// The counterpart of BM_SortForwardEntries, with equal input from the same seeds and the same copy
// in each iteration.
void BM_StdSortForwardEntries(benchmark::State& state)
{
    const std::vector<RenderNode> nodes = MakeNodes();
    const std::vector<RenderObjectRecord> records = MakeRecords();
    const std::vector<ForwardPassEntry> source = MakeEntries();
    const OpaquePassEntryLess less{records.data(), nodes.data(), true};
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        entries = source;
        std::sort(entries.begin(), entries.end(), less);
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_StdSortForwardEntries);

// Each ratio divides the first named benchmark by the second. The names are plain strings and have
// to follow any renaming of the functions. The limits are part of the label text; no number is
// passed along to check against.
void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "forward loop / hand-written (target <= 1.5)", "BM_ForwardLoop", "BM_HandWrittenForward");
    bench::PrintRatio(times, "forward loop / hand-written with the entry sort", "BM_ForwardLoop",
                      "BM_HandWrittenForwardSorted");
    bench::PrintRatio(times, "forward preparation alone / hand-written", "BM_ForwardPrepare", "BM_HandWrittenForward");
    bench::PrintRatio(times, "forward entry sort / std::sort (target <= 1.1)", "BM_SortForwardEntries",
                      "BM_StdSortForwardEntries");
    bench::PrintRatio(times, "SortRecords / std::sort (target <= 1.1)", "BM_SortRecords", "BM_StdSortRecords");
    bench::PrintRatio(times, "records of 10,000 nodes / by hand (<= 1.25)", "BM_BuildRecords", "BM_HandWrittenRecords");
    bench::PrintRatio(times, "DrawBatcher::Add / callbacks (<= 1.3)", "BM_DrawBatcherAdd", "BM_HandWrittenCallbacks");
    bench::PrintRatio(times, "DrawBatcher::Add / callbacks reading the nodes", "BM_DrawBatcherAdd",
                      "BM_HandWrittenCallbacksReadingNodes");
}
} // namespace

int main(int argc, char** argv)
{
    // Comes before the benchmarks, whose scenes allocate objects and initialise the shader runtime
    // on first use.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
