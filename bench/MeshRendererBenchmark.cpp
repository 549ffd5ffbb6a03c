// 10,000 mesh renderers in the renderer scene. The per-frame batched update
// with 1,000 moved transforms, on one and four workers, beside a plain loop
// composing the same 1,000 world matrices and boxes from the same local
// values; and render-node filling of all 10,000 (one material each) beside a
// loop copying the same fields into an array of structs. The fill runs twice:
// with a material of no shader (no error shader either), and with one of the
// built-in Standard shader read and built as the built-in resources load it,
// as a scene's material has. The ratios are the engine's time over the plain
// loop's.

#include "Runtime/Core/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// BM_UpdateAllJobified moves one object in kRenderers / kMoved, here one in ten. The division is
// whole, so keep kRenderers a multiple of kMoved and no smaller than it.
constexpr int kRenderers = 10000;
constexpr int kMoved = 1000;

// One scene shared by the benchmarks below. objects and renderers run in parallel: entry i of each
// belongs to the same game object. The pointers are raw and nothing here destroys what they point
// to, so the scene lasts until the process ends.
struct Scene
{
    Mesh* mesh = nullptr;
    std::vector<GameObject*> objects;
    std::vector<MeshRenderer*> renderers;
};

Scene& TheScene()
{
    // Built on the first call, whichever benchmark makes it. The callers fetch the scene ahead of
    // their timed loops, so the 10,000 creations stay out of the measurements.
    static Scene scene = []
    {
        Scene made;
        made.mesh =
            static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
        made.mesh->SetVertices(positions, 3);
        // The three corners span (0, 0, 0) to (1, 1, 0), a box with centre and extent (0.5, 0.5,
        // 0). BM_PlainCompose writes that box out by hand, so a change to the positions must be
        // made there too.
        made.mesh->RecalculateBounds();
        Material* material = static_cast<Material*>(
            CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        for (int i = 0; i < kRenderers; ++i)
        {
            GameObject* gameObject = CreateGameObject("Mesh", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(made.mesh->GetInstanceID());
            gameObject->GetTransformPtr()->SetPosition(Vector3f(float(i), 0, 0));
            made.objects.push_back(gameObject);
            made.renderers.push_back(gameObject->QueryComponent<MeshRenderer>());
            made.renderers.back()->SetMaterial(material->GetInstanceID(), 0);
        }
        // One update before the scene is handed out, so the work for 10,000 new renderers is not
        // charged to the first timed frame, and a run filtered to the node benchmarks alone does
        // not start from renderers that were never updated.
        GetRendererUpdateManager().IncrementFrameIndex();
        GetRendererUpdateManager().UpdateAllJobified(*GetRendererScene());
        return made;
    }();
    return scene;
}

// Moves every tenth object: i = 0, 1, 2 picks objects 0, 10, 20, up to 9990 for i = 999. The moved
// renderers are thus spread over the whole scene instead of sitting together at its start.
void MoveSome(Scene& scene, float offset)
{
    for (int i = 0; i < kMoved; ++i)
        scene.objects[i * (kRenderers / kMoved)]->GetTransformPtr()->SetLocalPositionAndNotify(
            Vector3f(float(i), offset, 0));
}

void BM_UpdateAllJobified(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The worker count is the benchmark's argument, 1 or 4. The queue belongs to this call: it is
    // destroyed after the loop, so that the next call can start one with another count.
    CreateJobQueue("Corva Job System", "Worker Thread", int32_t(state.range(0)));
    float offset = 0.0f;
    for (auto _ : state)
    {
        // Moving the transforms is setup and stays off the clock; the frame step and the update
        // are what is timed. The offset grows by 0.25 first, giving heights 0.25, 0.5, 0.75 and so
        // on, so each iteration of a call has new positions to work through.
        state.PauseTiming();
        offset += 0.25f;
        MoveSome(scene, offset);
        state.ResumeTiming();
        GetRendererUpdateManager().IncrementFrameIndex();
        GetRendererUpdateManager().UpdateAllJobified(*GetRendererScene());
    }
    DestroyJobQueue();
}
// Wall time is needed because part of the work may run on worker threads, which the main thread's
// CPU time would miss. The argument and UseRealTime both extend the reported name, as in
// BM_UpdateAllJobified/4/real_time, and PrintRatios looks the runs up by those full names.
BENCHMARK(BM_UpdateAllJobified)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCompose(benchmark::State& state)
{
    struct Local
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        AABB bounds;
    };
    std::vector<Local> locals(kMoved);
    // For i = 3 the position is (3, 0.25, 0), so the composed box has its centre at (3.5, 0.75, 0)
    // and keeps its extent, the rotation being identity and the scale one.
    for (int i = 0; i < kMoved; ++i)
        locals[i] = Local{Vector3f(float(i), 0.25f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1),
                          AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0))};
    // Both outputs are sized before the loop, so no allocation is timed.
    std::vector<Matrix4x4f> matrices(kMoved);
    std::vector<AABB> boxes(kMoved);
    for (auto _ : state)
    {
        for (int i = 0; i < kMoved; ++i)
        {
            matrices[i].SetTRS(locals[i].position, locals[i].rotation, locals[i].scale);
            TransformAABB(locals[i].bounds, matrices[i], boxes[i]);
        }
        // The results are not read afterwards. Exposing the pointer and clobbering memory makes
        // the compiler carry out the stores in every iteration.
        benchmark::DoNotOptimize(boxes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCompose)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The timed loop shared by both fill benchmarks, which differ just in the material the renderers
// hold when it is called. The queue lives outside the loop and is reset for each pass, so the
// reset counts towards the time and the queue's construction does not.
void FillAllNodes(benchmark::State& state, Scene& scene)
{
    RenderNodeQueue queue(kMemRenderer);
    for (auto _ : state)
    {
        queue.Reset(kRenderers);
        for (int i = 0; i < kRenderers; ++i)
            scene.renderers[i]->FillRenderNode(queue, RenderNodeRequest{scene.renderers[i], 0.0f, i, nullptr});
        benchmark::DoNotOptimize(queue.GetNodes());
    }
    // Empties the queue off the clock, before it is destroyed and before BM_FillMeshNodesStandard
    // changes the renderers' materials again.
    queue.Reset(0);
    state.SetItemsProcessed(state.iterations() * kRenderers);
}

void BM_FillMeshNodes(benchmark::State& state)
{
    FillAllNodes(state, TheScene());
}
BENCHMARK(BM_FillMeshNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The built-in Standard shader, read from what the data builder writes for the
// built-in resources and built as their load builds it.
Material& StandardMaterial()
{
    static Material* material = []
    {
        // The capabilities, the LOD limit and the shader runtime are set up before the shader is
        // read and built. They are global and stay set for the benchmarks that run later. INT_MAX
        // is the largest int, so no shader's LOD can lie above the limit.
        GetGraphicsCaps().gles.programTypes[0] = kBuiltinProgramType;
        GetGraphicsCaps().gles.programTypeCount = 1;
        GetShaderGlobalMaximumLOD() = INT_MAX;
        InitializeShaderRuntime();
        WrittenShader written;
        std::string error;
        if (!WriteShaderDescription(std::string(CORVA_SOURCE_DIR) + "/Content/Shaders/Builtin", "Standard.shader", 0,
                                    written, error))
        {
            std::fprintf(stderr, "Standard.shader: %s\n", error.c_str());
            std::abort();
        }
        Shader* shader =
            static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
        ReadWrittenShader(written, *shader);
        // A failure at any step turns into a null that the check below catches: no runtime shader
        // gives no material, and no material gives no shared data.
        Material* made = shader->GetRuntimeShader() != nullptr ? Material::CreateMaterial(*shader, 0) : nullptr;
        SharedMaterialData* data = made != nullptr ? made->AcquireSharedMaterialData() : nullptr;
        // Without a built shader the row would measure the missing-shader path again.
        if (data == nullptr || !data->IsReady() || data->shader != shader)
        {
            std::fprintf(stderr, "the Standard shader did not build\n");
            std::abort();
        }
        // The reference was acquired just for the check, so it is given back here. The material
        // itself is kept by the static pointer.
        data->Release();
        return made;
    }();
    return *material;
}

void BM_FillMeshNodesStandard(benchmark::State& state)
{
    Scene& scene = TheScene();
    Material& standard = StandardMaterial();
    // Renderer 0 can speak for all of them, since TheScene gives every renderer the same material.
    const int32_t bare = scene.renderers[0]->GetMaterialID(0);
    for (MeshRenderer* renderer : scene.renderers)
        renderer->SetMaterial(standard.GetInstanceID(), 0);
    FillAllNodes(state, scene);
    // Puts the first material back off the clock. Without this, a later BM_FillMeshNodes would
    // measure the Standard material, and a second call of this function would save the Standard ID
    // as the bare one.
    for (MeshRenderer* renderer : scene.renderers)
        renderer->SetMaterial(bare, 0);
}
BENCHMARK(BM_FillMeshNodesStandard)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainNodeCopy(benchmark::State& state)
{
    Scene& scene = TheScene();
    // The fields the plain loop copies per renderer. The material is written as null, so its slot
    // costs a store but no lookup.
    struct Copy
    {
        Matrix4x4f world;
        Matrix4x4f previous;
        AABB worldBounds;
        AABB localBounds;
        RenderNodeRendererData data;
        int32_t layer;
        int32_t instanceID;
        const void* renderer;
        const void* material;
        uint32_t key;
    };
    std::vector<Copy> copies(kRenderers);
    for (auto _ : state)
    {
        for (int i = 0; i < kRenderers; ++i)
        {
            // The source is read through the renderer pointers, so the plain loop also pays for
            // visiting 10,000 separate objects, and not just for writing a packed array.
            MeshRenderer& renderer = *scene.renderers[i];
            const TransformInfo& info = renderer.GetCachedTransformInfo();
            copies[i] = Copy{info.worldMatrix,
                             info.prevWorldMatrix,
                             info.worldAABB,
                             info.localAABB,
                             renderer.GetNodeData(),
                             int32_t(renderer.GetLayer()),
                             renderer.GetInstanceID(),
                             &renderer,
                             nullptr,
                             scene.mesh->GetMeshID()};
        }
        benchmark::DoNotOptimize(copies.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_PlainNodeCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The strings must match the registered names in full, suffixes included. Both update rows divide
// by the same single-threaded loop, and the fill rows can be read per node because each side
// handles 10,000 renderers per iteration.
void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nMesh renderers / plain loops:\n");
    bench::PrintRatio(times, "update, 1 worker (target 2)", "BM_UpdateAllJobified/1/real_time",
                      "BM_PlainCompose/real_time");
    bench::PrintRatio(times, "update, 4 workers (lower)", "BM_UpdateAllJobified/4/real_time",
                      "BM_PlainCompose/real_time");
    bench::PrintRatio(times, "node fill per node (target 3)", "BM_FillMeshNodes/real_time",
                      "BM_PlainNodeCopy/real_time");
    bench::PrintRatio(times, "node fill per node, Standard material (target 3)", "BM_FillMeshNodesStandard/real_time",
                      "BM_PlainNodeCopy/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    // The object model has to be up before the benchmarks run, because TheScene and
    // StandardMaterial create their objects on first use inside them.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
