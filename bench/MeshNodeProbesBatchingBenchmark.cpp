// Two paths of mesh render nodes. Node filling of 10,000 probe-lit mesh
// renderers moving through a grid of light probes, beside a hand loop doing
// the same tetrahedron searches from the same cached indices and writing the
// node records the renderers need (and beside the searches alone); and a run of
// 1,000 small meshes through the render loops' node-list draw with dynamic
// batching, beside the node batching called on the same nodes made ready
// beforehand. Both run on the recording device with its recording off; the
// ratios (engine over the plain loop) are printed after the run.

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/MeshNodeBatching.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "bench/LightProbeGrid.h"
#include "tests/Runtime/GI/ProbeTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
constexpr int kProbeLit = 10000;
constexpr int kSmallMeshes = 1000;
// Position, normal and one texture coordinate.
constexpr uint32_t kBatchChannels = 0x1 | 0x2 | 0x8;

RecordingGfxDevice& Device()
{
    // Created on the first call and never deleted, so the device outlives the static scenes whose
    // meshes were made while it was installed, whatever the order of destruction at exit.
    static RecordingGfxDevice* device = []
    {
        RecordingGfxDevice* made = new RecordingGfxDevice();
        made->recording = false;
        SetGfxDevice(made);
        return made;
    }();
    return *device;
}


// A quad 0.1 wide, made of four vertices and two triangles. It carries exactly the attributes
// named in kBatchChannels: position, normal and one texture coordinate.
Mesh* MakeTriangleMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(0.1f, 0, 0), Vector3f(0.1f, 0.1f, 0),
                                  Vector3f(0, 0.1f, 0)};
    const Vector3f normals[] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    // Channel 0, two floats per vertex, four vertices: the eight floats of uvs.
    mesh->SetUv(0, uvs, 2, 4);
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit);
    mesh->RecalculateBounds();
    return mesh;
}

// A set of mesh renderers that share one mesh. The two lists run in parallel, so objects[i]
// carries renderers[i]; callers move the first and read the second by the same index. The mesh
// must outlive the set.
struct Renderers
{
    std::vector<GameObject*> objects;
    std::vector<MeshRenderer*> renderers;

    Renderers(int count, Mesh& mesh, uint8_t lightProbeUsage)
    {
        for (int i = 0; i < count; ++i)
        {
            GameObject* gameObject = CreateGameObject("Mesh", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
            objects.push_back(gameObject);
            MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
            // One slot left empty: the default material's data, which the
            // node jobs take as they take a ready material.
            renderer.SetMaterialCount(1);
            renderer.SetLightProbeUsage(lightProbeUsage);
            renderers.push_back(&renderer);
        }
    }
    // Moving a transform does not by itself refresh what the renderer has cached. This update
    // does, and both the node fill and the hand loops read matrices and bounds from that cache, so
    // it has to follow every change of position.
    void Update()
    {
        GetRendererUpdateManager().IncrementFrameIndex();
        GetRendererUpdateManager().UpdateAllJobified(*GetRendererScene());
    }
};

// --- Probe-lit node fill ---------------------------------------------------------------------------------------

// The renderers drift through the grid, bouncing off its inner box: each
// frame's searches start from last frame's cells and walk a step or so.
struct ProbeLitScene
{
    // Must stay above set: members are initialised in the order of their declaration, and set
    // dereferences this pointer.
    Mesh* mesh = MakeTriangleMesh();
    Renderers set{kProbeLit, *mesh, 1};
    std::vector<Vector3f> positions;
    std::vector<Vector3f> velocities;

    ProbeLitScene()
    {
        uint32_t seed = 12345;
        auto next = [&]
        {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < kProbeLit; ++i)
        {
            positions.push_back(Vector3f(0.5f + next() * 8, 0.5f + next() * 8, 0.5f + next() * 8));
            // Each component lies between -0.025 and 0.025 per frame, so from one frame to the
            // next a renderer seldom gets far from its last tetrahedron and the searches stay
            // short.
            velocities.push_back(Vector3f(next() - 0.5f, next() - 0.5f, next() - 0.5f) * 0.05f);
        }
        Place();
    }
    void Step()
    {
        for (size_t i = 0; i < positions.size(); ++i)
        {
            Vector3f& p = positions[i];
            // The position moves first and the velocity turns afterwards, so a renderer may stand
            // outside the limits by up to one step: from 8.49 with 0.02 it goes to 8.51, turns,
            // and is back at 8.49 in the next frame. Each axis turns on its own.
            p = p + velocities[i];
            if (p.x < 0.5f || p.x > 8.5f)
                velocities[i].x = -velocities[i].x;
            if (p.y < 0.5f || p.y > 8.5f)
                velocities[i].y = -velocities[i].y;
            if (p.z < 0.5f || p.z > 8.5f)
                velocities[i].z = -velocities[i].z;
        }
        Place();
    }
    // All the positions are written before the single update, so the renderers' caches are
    // refreshed once per frame and not once per object.
    void Place()
    {
        for (size_t i = 0; i < positions.size(); ++i)
            set.objects[i]->GetTransformPtr()->SetLocalPositionAndNotify(positions[i]);
        set.Update();
    }
};

ProbeLitScene& TheProbeLitScene()
{
    // The device has to be installed before the scene is built, because the scene's constructor
    // creates a mesh. The scene is built once and shared by the benchmarks, so each carries on
    // from the positions the previous one left.
    Device();
    static ProbeLitScene scene;
    return scene;
}

// The camera's preparation of the nodes (inline without a job queue), with probe data.
__attribute__((noinline)) void FillProbeLitNodes(const RenderNodeCullingLists& culling, RenderNodeQueue& queue)
{
    PrepareAndFinishRenderNodeQueue(culling, kRenderNodeQueueProbes, queue);
    benchmark::DoNotOptimize(queue.GetNodes());
}

__attribute__((noinline)) void WalkFromCachedCells(ProbeLitScene& scene, std::vector<int32_t>& hints,
                                                   std::vector<Vector4f>& weights)
{
    const LightProbeData& probes = bench::LightProbeGrid();
    for (int i = 0; i < kProbeLit; ++i)
    {
        // The renderer's bounds centre, as the node fill samples it.
        const Vector3f centre = scene.set.renderers[size_t(i)]->GetCachedTransformInfo().worldAABB.GetCenter();
        // The search demands this output, but nothing here reads it.
        float hull = 0.0f;
        // The hint gives the cell where the search starts and carries the found cell over to the
        // next frame. That is why the caller keeps the array across iterations.
        FindTetrahedron(probes, centre, hints[size_t(i)], weights[size_t(i)], hull);
    }
    benchmark::DoNotOptimize(weights.data());
    benchmark::ClobberMemory();
}

// What a hand loop must hold to draw the same renderers: per renderer the
// node record (matrices, bounds, renderer block, probe sample, material
// list, mesh record, callbacks), read from the same renderer data, with the
// same walk. It owns no references: its records die with the frame.
struct HandNodeRecords
{
    // The three arrays get their full size at once and never grow, because the nodes keep pointers
    // to elements of the other two. Growing either would leave those pointers dangling.
    std::vector<RenderNode> nodes = std::vector<RenderNode>(kProbeLit);
    std::vector<RenderNodeMaterial> materials = std::vector<RenderNodeMaterial>(kProbeLit);
    std::vector<MeshRenderingData> meshes = std::vector<MeshRenderingData>(kProbeLit);
    SharedMaterialData* fallback = nullptr;
    const Mesh* heldMesh = nullptr;
    SharedMeshData* sharedMesh = nullptr;
    MeshBuffers* meshBuffers = nullptr;

    // The node fill's own fallback for empty slots (none without a default material).
    HandNodeRecords()
    {
        Material* material = Material::GetDefaultMaterial();
        // One reference, held for the lifetime of the records and shared by all the nodes. The
        // destructor gives it back.
        fallback = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
    }
    ~HandNodeRecords()
    {
        if (fallback != nullptr)
            fallback->Release();
        ReleaseMesh();
    }
    // Sets both pointers to null after releasing them, so a second call does nothing. HoldMesh
    // calls it before taking another mesh, and the destructor calls it for the last one.
    void ReleaseMesh()
    {
        if (sharedMesh != nullptr)
            sharedMesh->Release();
        if (meshBuffers != nullptr)
            meshBuffers->Release();
        sharedMesh = nullptr;
        meshBuffers = nullptr;
    }
    // The mesh's data, taken once per mesh rather than per record.
    void HoldMesh(const Mesh& mesh)
    {
        // All 10,000 renderers use the same mesh, so after the first record this comparison is the
        // whole cost, and the reference counts are not touched again, not even in later
        // iterations.
        if (&mesh == heldMesh)
            return;
        ReleaseMesh();
        heldMesh = &mesh;
        sharedMesh = mesh.AcquireSharedMeshData();
        meshBuffers = mesh.AcquireMeshBuffers();
    }
};

__attribute__((noinline)) void WalkAndWriteNodes(ProbeLitScene& scene, std::vector<int32_t>& hints,
                                                 HandNodeRecords& records)
{
    const LightProbeData& probes = bench::LightProbeGrid();
    for (int i = 0; i < kProbeLit; ++i)
    {
        MeshRenderer& renderer = *scene.set.renderers[size_t(i)];
        RenderNode& node = records.nodes[size_t(i)];
        const TransformInfo& transform = renderer.GetCachedTransformInfo();
        node.localToWorld = transform.worldMatrix;
        node.prevLocalToWorld = transform.prevWorldMatrix;
        node.worldAABB = transform.worldAABB;
        node.localAABB = transform.localAABB;
        node.transformType = transform.transformType;
        node.rendererData = renderer.GetNodeData();
        // The records are reused from frame to frame, so fields without a value for these
        // renderers are written too; otherwise a node would show whatever the array held before.
        node.propertySheetHashes[0] = 0;
        node.propertySheetHashes[1] = 0;
        node.lodFade = 0.0f;
        node.layer = int32_t(renderer.GetLayer());
        node.instanceID = renderer.GetInstanceID();
        node.baseRenderer = &renderer;
        node.renderer = &renderer;
        node.lightProbeProxyVolumeIndex = 0xFFFF;
        node.reflectionProbeIndices[0] = 0xFFFF;
        node.reflectionProbeIndices[1] = 0xFFFF;
        node.reflectionProbeBlend = 0.0f;
        node.probeSample.reserved = 0;
        float hull = 0.0f;
        // Same search as in WalkFromCachedCells, but the weights and the cell index go straight
        // into the node, without an array in between.
        node.probeSample.tetIndex = FindTetrahedron(probes, transform.worldAABB.GetCenter(), hints[size_t(i)],
                                                    node.probeSample.weights, hull);
        node.sharedMaterialData = nullptr;
        node.subItemCount = 0;
        node.subItems = nullptr;
        // The one slot is empty: the default material.
        records.materials[size_t(i)] =
            RenderNodeMaterial{renderer.GetMaterialID(0) == 0 ? records.fallback : nullptr, -1};
        node.materialCount = 1;
        node.materials = &records.materials[size_t(i)];
        const Mesh& mesh = *renderer.GetCachedMesh();
        records.HoldMesh(mesh);
        MeshRenderingData& meshRecord = records.meshes[size_t(i)];
        meshRecord.sharedMeshData = records.sharedMesh;
        meshRecord.additionalSharedMeshData = nullptr;
        meshRecord.meshBuffers = records.meshBuffers;
        meshRecord.additionalMeshBuffers = nullptr;
        meshRecord.rendererInstanceID = node.instanceID;
        meshRecord.extraBuffers[0] = nullptr;
        meshRecord.extraBuffers[1] = nullptr;
        node.customData = &meshRecord;
        node.batchingKey = mesh.GetMeshID();
        // The first bit is always set and the second only when the renderer is not part of a
        // static batch: a submesh count of 0 gives 3, any other count gives 1.
        node.batchingFlags = 1u | (node.rendererData.staticBatchInfo.subMeshCount == 0 ? 2u : 0u);
        node.render = &DrawMeshRenderNode;
        node.renderList = &DrawMeshRenderNodeList;
        node.cleanup = nullptr;
    }
    benchmark::DoNotOptimize(records.nodes.data());
    benchmark::ClobberMemory();
}

// The probe-lit fill, inline or (onWorkers) on four workers: their nodes
// share one mesh and the default material, whose reference counts the
// workers then share.
void RunProbeLitFill(benchmark::State& state, bool onWorkers)
{
    ProbeLitScene& scene = TheProbeLitScene();
    // Hands the probe grid to the lighting context that the node preparation uses. It is taken out
    // again after the loop, so the benchmarks that follow do not inherit the probes.
    SetRenderNodeLightingContextSetup([](RenderNodeLightingContext& lighting)
                                      { lighting.lightProbeData = &bench::LightProbeGrid(); });
    std::vector<VisibleRenderer> items;
    for (int i = 0; i < kProbeLit; ++i)
        items.push_back(VisibleRenderer{scene.set.renderers[size_t(i)], kRendererTypeMesh, 0, i});
    RenderNodeCullingLists culling{};
    // Only the first list is filled; the braces above leave the others empty. The list borrows the
    // vector's storage, so items must not grow from here on.
    culling.lists[0] = {items.data(), items.size()};
    RenderNodeQueue queue(kMemRenderer);
    if (onWorkers)
        CreateJobQueue("Corva Job System", "Worker Thread", 4);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Moves the renderers and refreshes their caches while the clock is stopped, so only the
        // node fill is timed. The hand loops do the same, which gives each side the same kind of
        // frame.
        scene.Step();
        state.ResumeTiming();
        FillProbeLitNodes(culling, queue);
    }
    // The queue is emptied while the workers and the probe set-up are still there, and only then
    // are those taken down.
    queue.Reset(0);
    if (onWorkers)
        DestroyJobQueue();
    SetRenderNodeLightingContextSetup(nullptr);
    state.SetItemsProcessed(state.iterations() * kProbeLit);
}

void BM_FillProbeLitNodes(benchmark::State& state)
{
    RunProbeLitFill(state, false);
}
BENCHMARK(BM_FillProbeLitNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FillProbeLitNodesOnWorkers(benchmark::State& state)
{
    RunProbeLitFill(state, true);
}
BENCHMARK(BM_FillProbeLitNodesOnWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TetrahedronWalksFromCachedCells(benchmark::State& state)
{
    ProbeLitScene& scene = TheProbeLitScene();
    // Copies of the cells cached in the renderers, so the hand loop starts its searches where the
    // node fill would and leaves the renderers' own indices as they are.
    std::vector<int32_t> hints(kProbeLit);
    for (int i = 0; i < kProbeLit; ++i)
        hints[size_t(i)] = scene.set.renderers[size_t(i)]->GetLastLightProbeTetIndex();
    std::vector<Vector4f> weights(kProbeLit);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Step();
        state.ResumeTiming();
        WalkFromCachedCells(scene, hints, weights);
    }
    state.SetItemsProcessed(state.iterations() * kProbeLit);
}
BENCHMARK(BM_TetrahedronWalksFromCachedCells)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TetrahedronWalksWritingNodes(benchmark::State& state)
{
    ProbeLitScene& scene = TheProbeLitScene();
    std::vector<int32_t> hints(kProbeLit);
    for (int i = 0; i < kProbeLit; ++i)
        hints[size_t(i)] = scene.set.renderers[size_t(i)]->GetLastLightProbeTetIndex();
    // Lives outside the loop, so allocating the records and taking the references are not timed.
    HandNodeRecords records;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Step();
        state.ResumeTiming();
        WalkAndWriteNodes(scene, hints, records);
    }
    state.SetItemsProcessed(state.iterations() * kProbeLit);
}
BENCHMARK(BM_TetrahedronWalksWritingNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- A dynamically batched run ---------------------------------------------------------------------------------

// The same small mesh on 1,000 renderers in a row, their nodes filled once.
struct SmallMeshRun
{
    Mesh* mesh = MakeTriangleMesh();
    Renderers set{kSmallMeshes, *mesh, 0};
    RenderNodeQueue queue{kMemRenderer};
    std::vector<uint32_t> nodeIndices;
    std::vector<uint32_t> subMeshes;
    // What the node-list draw hands the node batching, made beforehand.
    std::vector<BatchMesh> meshes;
    std::vector<BatchRenderNode> batchNodes;
    std::vector<BatchRunEntry> entries;

    SmallMeshRun()
    {
        // 40 quads to a row and 25 rows, 0.2 apart: renderer 85 has column 5 and row 2 and stands
        // at x = 1.0, y = 0.4. The quads are 0.1 wide, so they do not overlap.
        for (int i = 0; i < kSmallMeshes; ++i)
            set.objects[size_t(i)]->GetTransformPtr()->SetLocalPositionAndNotify(
                Vector3f(float(i % 40) * 0.2f, float(i / 40) * 0.2f, 1.0f));
        set.Update();
        // Makes room for all the nodes before any is filled. Renderer i writes node i, and the
        // index lists and the second loop below count on that numbering.
        queue.Reset(kSmallMeshes);
        for (int i = 0; i < kSmallMeshes; ++i)
        {
            set.renderers[size_t(i)]->FillRenderNode(queue,
                                                     RenderNodeRequest{set.renderers[size_t(i)], 0.0f, i, nullptr});
            nodeIndices.push_back(uint32_t(i));
            subMeshes.push_back(0);
        }
        // Sized before the loop because each batch node keeps the address of its mesh entry;
        // appending one at a time could move the entries and break those addresses.
        meshes.resize(kSmallMeshes);
        batchNodes.resize(kSmallMeshes);
        for (int i = 0; i < kSmallMeshes; ++i)
        {
            const RenderNode& node = queue.GetNodes()[i];
            MeshRenderingData* data = static_cast<MeshRenderingData*>(node.customData);
            BatchMesh& batchMesh = meshes[size_t(i)];
            batchMesh.sharedData = data->sharedMeshData;
            batchMesh.readableForBatching = true;
            batchMesh.prepareDraw = &PrepareSmallMeshDraw;
            // Points at the mesh record that the node carries, and PrepareSmallMeshDraw casts it
            // back to the same type. The queue has to keep its nodes for as long as the run is
            // drawn, so nothing resets it after this.
            batchMesh.owner = data;
            BatchRenderNode& batch = batchNodes[size_t(i)];
            batch.worldMatrix = node.localToWorld;
            batch.transformType = int32_t(node.transformType);
            batch.mesh = &batchMesh;
            entries.push_back(BatchRunEntry{uint32_t(i), 0});
        }
    }

    // Looks up the buffers of one mesh for the requested channels when the batching needs them. On
    // false, out has not been touched: the stream count is examined only after the lookup has
    // succeeded, and before the copy, so the loop cannot write beyond kMaxVertexStreams entries.
    static bool PrepareSmallMeshDraw(const BatchMesh& mesh, uint32_t channelMask, BatchMeshDraw& out)
    {
        const MeshRenderingData& data = *static_cast<const MeshRenderingData*>(mesh.owner);
        MeshDrawBuffers buffers;
        if (!data.GetMeshBuffers(buffers, channelMask, false) || buffers.streams.GetCount() > int(kMaxVertexStreams))
            return false;
        out.indexBuffer = buffers.indexBuffer;
        out.declaration = buffers.declaration;
        out.streamCount = buffers.streams.GetCount();
        for (int i = 0; i < out.streamCount; ++i)
            out.streams[i] = buffers.streams.GetStreams()[i];
        return true;
    }
};

SmallMeshRun& TheSmallMeshRun()
{
    Device();
    static SmallMeshRun run;
    return run;
}

void BM_NodeListDynamicBatch(benchmark::State& state)
{
    SmallMeshRun& run = TheSmallMeshRun();
    // Two workers here and in BM_NodeBatchingDirect, so the ratio shows what the node-list draw
    // adds and not a difference in threads. The queue is destroyed at the end because the next
    // benchmark creates its own.
    CreateJobQueue("Corva Job System", "Worker Thread", 2);
    for (auto _ : state)
        DrawMeshRenderNodeList(run.queue.GetNodes(), run.nodeIndices.data(), run.subMeshes.data(), kSmallMeshes,
                               kBatchChannels, true, nullptr);
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kSmallMeshes);
}
BENCHMARK(BM_NodeListDynamicBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NodeBatchingDirect(benchmark::State& state)
{
    SmallMeshRun& run = TheSmallMeshRun();
    CreateJobQueue("Corva Job System", "Worker Thread", 2);
    BatchRun batchRun;
    // The run borrows the entries, one per renderer and all with submesh 0. They belong to the
    // static SmallMeshRun and do not change while the loop draws them.
    batchRun.entries = run.entries.data();
    batchRun.count = uint32_t(run.entries.size());
    batchRun.dynamicBatching = true;
    for (auto _ : state)
        DrawMeshNodeBatch(run.batchNodes.data(), batchRun, kBatchChannels);
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kSmallMeshes);
}
BENCHMARK(BM_NodeBatchingDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();

// UseRealTime appends /real_time to a benchmark's name, so the suffix is part of every key;
// without it the times would not be found. In the comparison with 4 workers, a value below 1 means
// that the workers are faster.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nMesh nodes / plain loops:\n");
    bench::PrintRatio(times, "probe-lit node fill / walks writing the nodes (target 1.5)",
                      "BM_FillProbeLitNodes/real_time", "BM_TetrahedronWalksWritingNodes/real_time");
    bench::PrintRatio(times, "probe-lit node fill / tetrahedron walks alone", "BM_FillProbeLitNodes/real_time",
                      "BM_TetrahedronWalksFromCachedCells/real_time");
    bench::PrintRatio(times, "probe-lit node fill on 4 workers / one thread", "BM_FillProbeLitNodesOnWorkers/real_time",
                      "BM_FillProbeLitNodes/real_time");
    bench::PrintRatio(times, "node-list draw / node batching (target 1.1)", "BM_NodeListDynamicBatch/real_time",
                      "BM_NodeBatchingDirect/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    // The object model and the class hooks come before the run because the first benchmark to
    // execute already creates game objects, meshes and renderers.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
