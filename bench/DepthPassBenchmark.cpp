// The depth pass over 10,000 nodes of two materials each (preparation, the
// sort and the render job on the recording device, which writes nothing
// down) beside a hand-written loop that builds the same keys from the same
// nodes and sorts the records with std::sort. Prints the ratio (target
// <= 1.5).

#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
// Measures two pairs: the whole depth pass beside a plain key loop, and the record sort alone
// beside std::sort. All four benchmarks use one static scene, built at the first GetScene call and
// outside the timed loops. The pass goes from the nodes through its records to the callbacks
// Render and Batch, while the hand-written loop stops after sorting and draws nothing, so the
// first ratio includes the cost of the render job. The sort pair starts from records that
// DepthPass prepared itself, copied anew for each iteration.
constexpr int kNodes = 10000;
constexpr int kMaterials = 2;

// With caster set, the pass gets the tag LightMode = ShadowCaster; otherwise it has no tag.
SerializedPass BenchPass(const char* name, bool caster)
{
    SerializedPass pass;
    pass.m_Type = SerializedPass::kTypeNormal;
    pass.m_State.m_Name = name;
    if (caster)
        pass.m_State.m_Tags.tags[RegisterShaderTag("LightMode")] = RegisterShaderTag("ShadowCaster");
    pass.m_ProgramMask = (1u << kProgramVertex) | (1u << kProgramFragment);
    for (int kind : {kProgramVertex, kProgramFragment})
    {
        SerializedSubProgram sub;
        // Equal to the one program type the scene enters in the graphics caps; the two belong
        // together.
        sub.m_GpuProgramType = 4;
        sub.m_Code.push_back('#');
        pass.m_Programs[kind].m_SubPrograms.push_back(sub);
    }
    return pass;
}

// A shader with a colour pass and a shadow-caster pass, two materials of it
// and the nodes on a grid, the two slots of each drawn by the node's callbacks.
struct Scene
{
    Scene()
    {
        device.recording = false;
        device.SetRendererForTest(kRendererOpenGLES3x);
        GetGraphicsCaps().gles.programTypes[0] = 4;
        GetGraphicsCaps().gles.programTypeCount = 1;
        GetShaderGlobalMaximumLOD() = INT_MAX;
        // Installed before the shader runtime starts and before the shader is loaded.
        SetGfxDevice(&device);
        InitializeShaderRuntime();
        shader =
            static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
        SerializedShader& parsed = *shader->GetParsedForm();
        parsed.m_Name = "Bench/DepthPass";
        SerializedSubShader& subShader = parsed.m_SubShaders.emplace_back();
        subShader.m_Passes.push_back(BenchPass("base", false));
        subShader.m_Passes.push_back(BenchPass("caster", true));
        shader->PrepareAfterLoad();
        shader->AfterLoad(0);
        for (int m = 0; m < kMaterials; ++m)
        {
            SharedMaterialData* material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
            material->shader = shader;
            // The owners are 10 and 14. The hand-written key uses the owner shifted right by one,
            // which gives 5 and 7, so the two materials of a node get different keys.
            material->owner = 10 + 4 * m;
            material->SetFlag(SharedMaterialData::kValid, true);
            slots[m] = RenderNodeMaterial{material, -1};
        }
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        data->nodeQueue.Reset(kNodes);
        // Fields that the loop does not set must be zero or null.
        std::memset(static_cast<void*>(data->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode& node = data->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            // A grid of 100 by 100, with z from -1 to -100. Node 250 has its centre at (50, 0,
            // -3).
            node.worldAABB = AABB(Vector3f(float(i % 100), 0.0f, -1.0f - float(i / 100)), Vector3f(1, 1, 1));
            node.rendererData.sortingGroup = kNoSortingGroup << 12;
            node.rendererData.lightmapIndex = 0xFFFF;
            node.rendererData.lightmapIndexDynamic = 0xFFFF;
            node.materials = slots;
            node.materialCount = kMaterials;
            // Each of the 50 keys is shared by 200 nodes, and batching is allowed, so there are
            // nodes that can be drawn together.
            node.batchingKey = uint32_t(i % 50);
            node.batchingFlags = kRenderNodeBatchingAllowed;
            node.render = &Render;
            node.renderList = &Batch;
        }
        Matrix4x4f view;
        view.SetIdentity();
        // With an identity view, depth in view space is the world z. HandWrittenDepthKeys relies
        // on this when it reads the centre's z directly; another view would make its keys differ.
        device.SetViewMatrix(view);
    }

    static void Render(RenderNode*, int32_t nodeIndex, void* drawArgs)
    {
        // Folds the draw's arguments into a sum that the benchmark hands to DoNotOptimize, so the
        // callbacks have a visible result.
        s_Sum += uint64_t(nodeIndex) + static_cast<const RenderNodeDrawArgs*>(drawArgs)->subMesh;
    }
    static void Batch(RenderNode*, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count, uint32_t,
                      bool, const InstancingLayout*)
    {
        for (uint32_t i = 0; i < count; ++i)
            s_Sum += nodeIndices[i] + subMeshes[i];
    }

    static inline uint64_t s_Sum = 0;
    RecordingGfxDevice device;
    Shader* shader = nullptr;
    RenderNodeMaterial slots[kMaterials] = {};
    CullRenderData* data = nullptr;
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void BM_DepthPass(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Made once ahead of the loop, so its construction is not timed.
    const ShaderPassContext passContext;
    for (auto _ : state)
    {
        RenderDepthPass(*scene.data, ReplacementShader(), passContext);
        benchmark::DoNotOptimize(Scene::s_Sum);
    }
}
BENCHMARK(BM_DepthPass);

// The same keys from the same node fields into a new array of the same
// records, std::sort; a function of its own, so that instruction counts can
// name it.
[[gnu::noinline]] void HandWrittenDepthKeys(const RenderNode* nodes, std::vector<DepthPassRecord>& records)
{
    // A new vector on each call makes the allocation part of the measured work. The reserve covers
    // all 20,000 records, so push_back never has to grow it.
    records = std::vector<DepthPassRecord>();
    records.reserve(size_t(kNodes) * kMaterials);
    for (int i = 0; i < kNodes; ++i)
    {
        const RenderNode& node = nodes[i];
        const float depth = node.worldAABB.GetCenter().z;
        // The shift binds tighter than the mask, so this keeps the top ten bits of the float:
        // sign, exponent and the highest mantissa bit. For -3.0, 0xC0400000 gives 0x301. Depths
        // are therefore grouped coarsely: -4 and -5 both give 0x302. For negative z the value
        // grows with distance from zero.
        const uint64_t depthBits = uint64_t(std::bit_cast<uint32_t>(depth) >> 22 & 0x3FFu) << 32;
        for (int m = 0; m < node.materialCount; ++m)
        {
            const SharedMaterialData& material = *node.materials[m].data;
            // From the top: 0x3FFF in bits 42 to 55, depth in 32 to 41, material in 24 to 31 and
            // the batching key in 0 to 15; bits 16 to 23 stay zero. For node 251 and its second
            // material the depth part is 0x301 and the low 32 bits are 0x07000001.
            const uint64_t key = uint64_t(0x3FFF) << 42 | depthBits |
                                 uint64_t((uint32_t(material.owner) >> 1) & 0xFFu) << 24 |
                                 uint64_t(node.batchingKey & 0xFFFFu);
            records.push_back(DepthPassRecord{key, uint32_t(i), 0, material.shader, uint32_t(m), 0});
        }
    }
    // The comparison is the one the sort benchmarks below use as well.
    std::sort(records.begin(), records.end(), DepthPassRecordLess());
}

void BM_HandWrittenDepthKeys(benchmark::State& state)
{
    Scene& scene = GetScene();
    const RenderNode* nodes = scene.data->nodeQueue.GetNodes();
    std::vector<DepthPassRecord> records;
    for (auto _ : state)
    {
        HandWrittenDepthKeys(nodes, records);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_HandWrittenDepthKeys);

// The pass's records in preparation order, for the sorts alone.
std::vector<DepthPassRecord> PreparedRecords()
{
    Scene& scene = GetScene();
    DepthPass* pass = CORVA_NEW(DepthPass, kMemTempJobAlloc)(*scene.data);
    pass->PrepareFromQueue(ReplacementShader());
    // The records belong to the pass, so they are copied out before Release. No sort has run on
    // them at this point.
    std::vector<DepthPassRecord> records(pass->records.begin(), pass->records.end());
    pass->Release();
    return records;
}

void BM_DepthRecordSort(benchmark::State& state)
{
    const std::vector<DepthPassRecord> source = PreparedRecords();
    std::vector<DepthPassRecord> records;
    DepthPassRecordLess less;
    for (auto _ : state)
    {
        // Brings back the unsorted order; without the copy, every iteration after the first would
        // sort data that is already sorted. BM_StdSortDepthRecords makes the same copy, so it
        // weighs on both sides.
        records = source;
        sortrecords::Sort(records.data(), records.data() + records.size(), ptrdiff_t(records.size()), less);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_DepthRecordSort);

void BM_StdSortDepthRecords(benchmark::State& state)
{
    const std::vector<DepthPassRecord> source = PreparedRecords();
    std::vector<DepthPassRecord> records;
    for (auto _ : state)
    {
        records = source;
        std::sort(records.begin(), records.end(), DepthPassRecordLess());
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_StdSortDepthRecords);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "depth pass / hand-written keys (<= 1.5)", "BM_DepthPass", "BM_HandWrittenDepthKeys");
    // This ratio is printed for information and has no target in its label.
    bench::PrintRatio(times, "depth record sort / std::sort", "BM_DepthRecordSort", "BM_StdSortDepthRecords");
}
} // namespace

int main(int argc, char** argv)
{
    // Has to come before the benchmarks, since the scene creates a shader object.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
