// A camera frame of 1,000 opaque objects under eight point lights on the
// recording device (which writes nothing down): once through the deferred
// shading loop (G-buffer, lights, final pass), once through the forward loop
// (a base pass and the additive passes of each object's pixel lights) in the
// same run. The built-in volume meshes are not loaded here, so the deferred
// lights are drawn as their screen quads. Prints the ratio (target <= 1.0).

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <vector>

namespace
{
// One scene, built at the first call of Frame, feeds both benchmarks, so the two loops see the
// same opaque records, lights and camera. The constructor installs the device and the shader
// runtime, then makes the shaders, settings, camera and target, and last the nodes, the records
// and the light lists. Each timed frame passes the context to RenderDeferredShading or
// RenderForwardLoop, and the objects' draws come back through the node callbacks Render and Batch.
// These add to static totals, from which each benchmark takes the difference over its own run. The
// object model must be started before the scene is built, which main sees to.
constexpr int kFrameObjects = 1000;
constexpr int kFrameLights = 8;

// Programs that take position only, so that every pass applies.
class FrameBenchDevice : public RecordingGfxDevice
{
public:
    // Ignores the code bytes it is given, so the placeholder code of the passes below is never
    // compiled. The caller receives the new program; the device keeps no pointer to it.
    GpuProgram* CreateGpuProgram(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreationRecord& output) override
    {
        GpuProgram* program = CORVA_NEW(GpuProgram, kMemGfxDevice)();
        program->m_Stage = 1;
        output.channelMask = 1;
        return program;
    }
};

// Builds one pass with a vertex and a fragment program. A null lightMode leaves the pass without a
// LightMode tag, as both passes of the deferred shader are.
SerializedPass FramePass(const char* name, const char* lightMode)
{
    SerializedPass pass;
    pass.m_Type = SerializedPass::kTypeNormal;
    pass.m_State.m_Name = name;
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[RegisterShaderTag("LightMode")] = RegisterShaderTag(lightMode);
    // One bit for each program kind; the loop below fills m_Programs at the same two indices, so
    // the mask and the loop have to change together.
    pass.m_ProgramMask = (1u << kProgramVertex) | (1u << kProgramFragment);
    for (int kind : {kProgramVertex, kProgramFragment})
    {
        SerializedSubProgram sub;
        // The same value as the single entry FrameScene puts in caps.gles.programTypes; keep the
        // two equal.
        sub.m_GpuProgramType = 4;
        sub.m_Code.push_back('#');
        pass.m_Programs[kind].m_SubPrograms.push_back(sub);
    }
    return pass;
}

// Makes a shader in memory with one sub-shader, whose passes keep the order of the list: for the
// lit shader, base is 0, add is 1 and gbuffer is 2.
Shader* FrameShader(const char* name, std::initializer_list<std::pair<const char*, const char*>> passes)
{
    Shader* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = name;
    SerializedSubShader& subShader = parsed.m_SubShaders.emplace_back();
    for (const auto& [passName, lightMode] : passes)
        subShader.m_Passes.push_back(FramePass(passName, lightMode));
    // No file is loaded, so the load steps are called by hand, and not before the parsed form
    // holds its name and all its passes.
    shader->PrepareAfterLoad();
    shader->AfterLoad(0);
    return shader;
}

struct FrameScene
{
    FrameScene()
    {
        device.recording = false;
        device.shaderActive[kShaderStageVertex] = true;
        device.SetRendererForTest(kRendererOpenGLES3x);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.gles.programTypes[0] = 4;
        caps.gles.programTypeCount = 1;
        caps.hasDeferredShading = true;
        caps.hasDeferredLighting = true;
        caps.maxMRTs = 8;
        caps.maxRenderTextureSize = 4096;
        // With every format reported as supported, the choice of render texture formats does not
        // depend on the machine the benchmark runs on.
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        GetShaderGlobalMaximumLOD() = INT_MAX;
        // The device is in place before the shader runtime, the vertex formats and the render
        // textures are set up. It is a member of this scene, so the installed pointer is good for
        // as long as the scene lives.
        SetGfxDevice(&device);
        InitializeShaderRuntime();
        StaticVertexFormat::InitializeAll();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();

        // One shader carries the passes of both loops, so the nodes, the material and the records
        // need no change between the two benchmarks.
        lit = FrameShader("Bench/Lit", {{"base", "ForwardBase"}, {"add", "ForwardAdd"}, {"gbuffer", "Deferred"}});
        deferred = FrameShader("Bench/DeferredShading", {{"light", nullptr}, {"final", nullptr}});
        settings = static_cast<GraphicsSettings*>(
            CreateObjectFromType(&TypeRecords::GraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
        // The settings refer to the shader by instance ID, not by pointer, so the shader has to
        // exist first.
        settings->m_Deferred.m_Shader.instanceID = deferred->GetInstanceID();
        settings->m_Deferred.m_Mode = 1;
        SetGameManager(kManagerGraphicsSettings, settings);

        ReportScreenGeometry(64, 64, kLandscapeLeft);
        GameObject* holder = CreateGameObject("camera", "Transform", "Camera", nullptr);
        camera = holder->QueryComponent<Camera>();
        camera->SetNear(0.5f);
        camera->SetFar(200.0f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        target = static_cast<RenderTexture*>(
            CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        target->Reset();
        target->SetWidth(64);
        target->SetHeight(64);
        target->SetColorFormat(kRTFormatARGB32);
        target->SetDepthFormat(kDepthFormat24);
        // Size and formats are set before Create, which makes the texture from them.
        target->Create();

        material = CORVA_NEW(SharedMaterialData, kMemShader)(kMemShader);
        material->shader = lit;
        material->owner = 12;
        material->SetFlag(SharedMaterialData::kValid, true);
        // Every node points at this one slot, so it has to stay at its address as long as the
        // nodes are in use.
        slot = RenderNodeMaterial{material, -1};
        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        cull->nodeQueue.Reset(kFrameObjects);
        // The loop below sets just some of the fields; the rest of each node must read as zero or
        // null and not as whatever the memory held.
        std::memset(static_cast<void*>(cull->nodeQueue.GetNodes()), 0, sizeof(RenderNode) * kFrameObjects);
        for (int i = 0; i < kFrameObjects; ++i)
        {
            RenderNode& node = cull->nodeQueue.GetNodes()[i];
            node.localToWorld.SetIdentity();
            // A grid of 40 columns and 25 rows, which gives each of the 1,000 objects a cell of
            // its own, at depths from 10 to 16. Object 45 has column 5, row 1 and 45 % 7 = 3, so
            // its centre is (-15, -11, 13).
            node.worldAABB = AABB(Vector3f(float(i % 40) - 20.0f, float(i / 40 % 25) - 12.0f, 10.0f + float(i % 7)),
                                  Vector3f(1, 1, 1));
            node.rendererData.sortingGroup = kNoSortingGroup << 12;
            node.rendererData.lightmapIndex = 0xFFFF;
            node.rendererData.lightmapIndexDynamic = 0xFFFF;
            node.materials = &slot;
            node.materialCount = 1;
            // Keys run from 0 to 49, so 20 objects share each one.
            node.batchingKey = uint32_t(i % 50);
            node.render = &Render;
            node.renderList = &Batch;
        }
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        // The label passed to the constructor is the one the memory was allocated with; the two
        // should stay the same.
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, cull, nullptr);
        context->sort.worldToCamera.SetIdentity();
        context->shadowCullData.shadowDistance = 50.0f;
        for (int i = 0; i < kFrameObjects; ++i)
        {
            const RenderNode& node = cull->nodeQueue.GetNodes()[i];
            RenderObjectRecord record;
            std::memset(&record, 0, sizeof(record));
            record.nodeIndex = uint32_t(i);
            record.renderQueue = 2000;
            record.shader = lit;
            record.subShaderIndex = 0xFFFF;
            // The sort's view matrix is the identity, so the world z of the centre serves as the
            // depth without a transform. Records are appended in node order, not by depth: objects
            // 0, 6 and 7 have depths 10, 16 and 10.
            record.viewDepth = node.worldAABB.GetCenter().z;
            record.sortDistance = record.viewDepth;
            context->opaque.push_back(record);
        }

        // Eight point lights over the objects; every object lists all of them.
        for (int i = 0; i < kFrameLights; ++i)
        {
            // Two rows of four lights in front of the objects. Light 6 has column 2 and row 1, so
            // it stands at (5, 5, 8).
            const Vector3f position(float(i % 4) * 10.0f - 15.0f, float(i / 4) * 10.0f - 5.0f, 8.0f);
            SharedLightData* shared = SharedLightData::Create(kMemTempAlloc, 2000 + i);
            shared->type = kLightPoint;
            shared->range = 15.0f;
            shared->intensity = 1.0f;
            shared->renderMode = kLightRenderImportant;
            shared->shadows.type = kShadowNone;
            shared->finalColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
            shared->localToWorld.SetTranslate(position);
            // The light is not rotated or scaled, so moving by the negated position is the exact
            // inverse of localToWorld. A change to one matrix needs the matching change to the
            // other.
            shared->worldToLocal.SetTranslate(-position);
            ActiveLight& light = active.lights.emplace_back();
            light.lightData = shared;
            // Type, render mode, position and range repeat what the shared data holds, and the two
            // copies have to agree.
            light.type = kLightPoint;
            light.onScreen = 1;
            light.renderMode = kLightRenderImportant;
            light.worldPosition = position;
            light.range = shared->range;
            light.cullingMask = 0xFFFFFFFFu;
            // The eight rectangles tile the unit square, four across and two down, without
            // overlap. Light 6 gets x 0.5, y 0.5, width 0.25 and height 0.5.
            light.screenRects[0] = Rectf(float(i % 4) * 0.25f, float(i / 4) * 0.5f, 0.25f, 0.5f);
        }
        context->activeLights = &active;
        // One entry more than there are objects: the lights of object i lie from offsets[i] up to,
        // but not including, offsets[i + 1]. Object 3 has entries 24 to 31, and the last offset is
        // 8,000. The resize leaves the values unset, so the loop has to write the end entry too.
        lightLists.offsets.resize_uninitialized(size_t(kFrameObjects) + 1);
        for (int i = 0; i <= kFrameObjects; ++i)
            lightLists.offsets[size_t(i)] = uint32_t(i * kFrameLights);
        // Appends eight entries for each object in object order, as the offsets above assume. The
        // second value falls from 1.0 for light 0 to about 0.3 for light 7, so each list is in
        // descending order.
        for (int i = 0; i < kFrameObjects; ++i)
            for (int l = 0; l < kFrameLights; ++l)
                lightLists.lights.push_back(LightListEntry{l, 1.0f - 0.1f * float(l)});
        context->lightLists = &lightLists;
    }

    static void Render(RenderNode*, int32_t nodeIndex, void* drawArgs)
    {
        s_Sum += uint64_t(nodeIndex) + static_cast<const RenderNodeDrawArgs*>(drawArgs)->subMesh;
        ++s_Draws;
    }
    // Counts each node of the batch as one draw, so the total does not depend on how the loop
    // groups the objects.
    static void Batch(RenderNode*, const uint32_t* nodeIndices, const uint32_t* subMeshes, uint32_t count, uint32_t,
                      bool, const InstancingLayout*)
    {
        for (uint32_t i = 0; i < count; ++i)
            s_Sum += nodeIndices[i] + subMeshes[i];
        s_Draws += count;
    }

    // The callbacks are plain functions without a scene pointer, hence the static totals. They are
    // never reset and run on across both benchmarks.
    static inline uint64_t s_Sum = 0;
    // Objects drawn (each pass of each object counts).
    static inline uint64_t s_Draws = 0;
    // Declared first, so it is destroyed after the other members.
    FrameBenchDevice device;
    Shader* lit = nullptr;
    Shader* deferred = nullptr;
    GraphicsSettings* settings = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    SharedMaterialData* material = nullptr;
    RenderNodeMaterial slot{};
    CullRenderData* cull = nullptr;
    CameraLoopContext* context = nullptr;
    ActiveLights active;
    RendererLightLists lightLists;
};

FrameScene& Frame()
{
    // Built at the first call, which both benchmarks make ahead of their timed loop, so the set-up
    // is not part of the measured time.
    static FrameScene s_Scene;
    return s_Scene;
}

void BM_DeferredShadingFrame(benchmark::State& state)
{
    FrameScene& scene = Frame();
    // Receives the objects the deferred loop does not take. It is emptied in every frame;
    // otherwise the leftovers of earlier frames would be counted again.
    RenderObjectRecordList forward(kMemTempJobAlloc);
    int64_t leftovers = 0;
    const uint64_t draws = FrameScene::s_Draws;
    for (auto _ : state)
    {
        SingleCameraStackScope stack(*scene.camera);
        // The target is set before SetupRender and taken off at the end, so that each frame starts
        // from the same camera state. The forward benchmark does the same, which leaves the loops
        // as the difference between them.
        scene.camera->SetCurrentTargetTexture(scene.target);
        scene.camera->SetupRender(GetGlobalShaderPassContext(), 0);
        forward.clear();
        DeferredPassOutput output;
        RenderDeferredShading(*scene.context, scene.context->opaque, forward, output);
        leftovers += int64_t(forward.size());
        scene.camera->SetCurrentTargetTexture(nullptr);
    }
    // Every object fits the G-buffer: nothing is left for the forward loop.
    state.counters["forward"] = double(leftovers) / double(state.iterations());
    // Average per frame; each pass over all objects adds 1,000 to it.
    state.counters["draws"] = double(FrameScene::s_Draws - draws) / double(state.iterations());
    benchmark::DoNotOptimize(FrameScene::s_Sum);
}
BENCHMARK(BM_DeferredShadingFrame);

void BM_ForwardShadingFrame(benchmark::State& state)
{
    FrameScene& scene = Frame();
    const uint64_t draws = FrameScene::s_Draws;
    for (auto _ : state)
    {
        SingleCameraStackScope stack(*scene.camera);
        scene.camera->SetCurrentTargetTexture(scene.target);
        scene.camera->SetupRender(GetGlobalShaderPassContext(), 0);
        RenderForwardLoop(*scene.context, scene.context->opaque, true, false, false, 0);
        scene.camera->SetCurrentTargetTexture(nullptr);
    }
    state.counters["draws"] = double(FrameScene::s_Draws - draws) / double(state.iterations());
    benchmark::DoNotOptimize(FrameScene::s_Sum);
}
BENCHMARK(BM_ForwardShadingFrame);

void PrintRatios(const bench::RunTimes& times)
{
    // Results are looked up by these strings, so they must match the names of the registered
    // functions.
    bench::PrintRatio(times, "deferred frame / forward frame (<= 1.0)", "BM_DeferredShadingFrame",
                      "BM_ForwardShadingFrame");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    // Both calls come before the benchmarks run, because the first of them creates shaders, game
    // objects and textures.
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
