// 100 point lights through the deferred light pass on the recording device
// (which writes nothing down) beside a hand-written loop that makes the same
// device and property calls per light: the volume's stencil mark, the
// light's matrix and globals, its pass and states and its sphere. The
// volume meshes are the data builder's, set under the built-in resources'
// IDs (there is no resources file here). Prints the ratio (target <= 1.5).

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <vector>

namespace
{
constexpr int kDeferredBenchLights = 100;

SerializedPass DeferredBenchPass()
{
    SerializedPass pass;
    pass.m_Type = SerializedPass::kTypeNormal;
    pass.m_State.m_Name = "light";
    pass.m_ProgramMask = (1u << kProgramVertex) | (1u << kProgramFragment);
    for (int kind : {kProgramVertex, kProgramFragment})
    {
        SerializedSubProgram sub;
        // The same number is entered in the device's list of program types by DeferredLightScene;
        // the two have to agree for this subprogram to be usable.
        sub.m_GpuProgramType = 4;
        // One byte keeps the code from being empty. Its content does not matter, since
        // DeferredBenchDevice ignores the source.
        sub.m_Code.push_back('#');
        pass.m_Programs[kind].m_SubPrograms.push_back(sub);
    }
    return pass;
}

// Programs that take position only, so that the light pass applies.
class DeferredBenchDevice : public RecordingGfxDevice
{
public:
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                 GpuProgramCreationRecord& output) override
    {
        (void)programType;
        (void)source;
        GpuProgram* program = CORVA_NEW(GpuProgram, kMemGfxDevice)();
        program->m_Stage = 1;
        // Only the lowest channel bit is set, so a mesh that has nothing but positions, like the
        // volumes installed below, supplies all that the program asks for.
        output.channelMask = 1;
        return program;
    }
};

// Builds a shader in memory with one subshader and one pass. The parsed form has to be complete
// before PrepareAfterLoad and AfterLoad run, since they stand in for the end of a normal load.
Shader* OnePassShader(const char* name)
{
    Shader* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = name;
    parsed.m_SubShaders.emplace_back().m_Passes.push_back(DeferredBenchPass());
    shader->PrepareAfterLoad();
    shader->AfterLoad(0);
    return shader;
}

// The data builder's light volumes under the IDs the built-in resources
// reserve for them, so that the light pass finds them by name.
bool InstallLightVolumeMeshes()
{
    InitPersistentManager();
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    // Without the manager there are no reserved IDs to install under, so nothing is made and the
    // caller gets false.
    if (builtins == nullptr)
        return false;
    // Registration comes before the lookups below, which search the registered resources by type
    // and name.
    builtins->RegisterBuiltinResources();
    bool installed = true;
    for (const auto& [identifier, made] : MakeLightVolumeMeshes())
    {
        (void)identifier;
        const int32_t instanceID = builtins->GetResourceInstanceID(&TypeRecords::Mesh, made->GetName());
        // An ID of 0 means that the name is not registered. That mesh is left out and the result
        // becomes false, but the remaining ones are still installed.
        if (instanceID != 0)
        {
            // The object is created under the reserved ID instead of a fresh one, so a later
            // lookup of the built-in resource arrives at this mesh.
            Mesh* mesh = static_cast<Mesh*>(
                CreateObjectFromType(&TypeRecords::Mesh, instanceID, kMemBaseObject, kCreateObjectDefault));
            mesh->Reset();
            std::vector<Vector3f> positions(made->GetVertexCount());
            made->GetVertices(positions.data());
            mesh->SetVertices(positions.data(), uint32_t(positions.size()));
            for (uint32_t sub = 0; sub < made->GetSubMeshCount(); ++sub)
            {
                const uint16_t* indices = nullptr;
                const uint32_t count = made->GetSubMeshIndices(sub, indices);
                mesh->SetIndices(indices, count, sub, kMeshTopologyTriangles, Mesh::kIndices16Bit);
            }
            mesh->UploadMeshData();
        }
        else
            installed = false;
        // The source mesh is destroyed last, after its vertices and indices have been read, and
        // also when it was not installed.
        DestroySingleObject(made);
    }
    return installed;
}

// A camera at the origin, a one-pass light material and 100 point lights in
// front of it, none crossing a plane.
struct DeferredLightScene
{
    DeferredLightScene()
    {
        device.recording = false;
        device.shaderActive[kShaderStageVertex] = true;
        // Renderer, program type and LOD limit are set before the shader runtime starts and before
        // any shader is made, so the shaders are prepared against these values.
        device.SetRendererForTest(kRendererOpenGLES3x);
        GetGraphicsCaps().gles.programTypes[0] = 4;
        GetGraphicsCaps().gles.programTypeCount = 1;
        // The largest int as the limit means that no subshader can be ruled out by its LOD.
        GetShaderGlobalMaximumLOD() = INT_MAX;
        SetGfxDevice(&device);
        InitializeShaderRuntime();
        shader = OnePassShader("Bench/DeferredLight");
        material = Material::CreateMaterial(*shader, 0);
        // The stencil-write material the volume marks draw with.
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            CreateObjectFromType(&TypeRecords::ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        // The mapper becomes the registered manager first and then receives the stencil shader
        // under the name that the shader itself carries.
        SetGameManager(kManagerScriptMapper, mapper);
        mapper->AddShader(*OnePassShader("Hidden/Internal-StencilWrite"), core::string("Hidden/Internal-StencilWrite"));
        volumes = InstallLightVolumeMeshes();
        // The loading step looks the volumes up as built-in resources, so it has to follow the
        // installation. The coarse sphere can still be null afterwards, which the hand-written
        // loop checks.
        LoadLightVolumeMeshes();
        coarseSphere = GetLightVolumeMesh(kDeferredVolumeCoarseSphere);

        ReportScreenGeometry(64, 64, kLandscapeLeft);
        // The component names form a list that ends with nullptr.
        GameObject* holder = CreateGameObject("camera", "Transform", "Camera", nullptr);
        camera = holder->QueryComponent<Camera>();
        camera->SetNear(0.5f);
        camera->SetFar(100.0f);
        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, cull, nullptr);
        context->sort.worldToCamera.SetIdentity();

        lights.reserve(kDeferredBenchLights);
        for (int i = 0; i < kDeferredBenchLights; ++i)
        {
            // The lights form a 10 by 10 grid; i / 10 is an integer division that picks the row.
            // Light 37 sits at (2.5, -1.5, 20) with its screen rectangle at (0.7, 0.3). With range
            // 3 each sphere spans z from 17 to 23, well between the near plane at 0.5 and the far
            // plane at 100.
            const Vector3f position(float(i % 10) - 4.5f, float(i / 10) - 4.5f, 20.0f);
            SharedLightData* shared = SharedLightData::Create(kMemTempAlloc, 1000 + i);
            shared->type = kLightPoint;
            shared->range = 3.0f;
            shared->shadows.type = kShadowNone;
            shared->finalColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
            shared->localToWorld.SetTranslate(position);
            // Translation by the negated position is the exact inverse of localToWorld, because
            // that matrix has no rotation or scale. The two have to be changed together.
            shared->worldToLocal.SetTranslate(-position);
            ActiveLight& light = lights.emplace_back();
            light.lightData = shared;
            light.type = kLightPoint;
            light.onScreen = 1;
            light.cullingMask = 0xFFFFFFFFu;
            light.screenRects[0] = Rectf(float(i % 10) * 0.1f, float(i / 10) * 0.1f, 0.1f, 0.1f);
        }
        // The entries keep pointers to the elements of lights, so they are made after the vector
        // is full. Growing it later could move the elements and leave the pointers dangling.
        for (const ActiveLight& light : lights)
            list.entries.push_back(DeferredLightEntry{&light, nullptr, nullptr});
        pass.context = context;
        pass.material = material;
        pass.hdr = true;
        pass.shadowData = Vector4f(0.5f, 0.25f, 0.125f, 1.0f);
    }

    DeferredBenchDevice device;
    Shader* shader = nullptr;
    Material* material = nullptr;
    bool volumes = false;
    Mesh* coarseSphere = nullptr;
    Camera* camera = nullptr;
    CullRenderData* cull = nullptr;
    CameraLoopContext* context = nullptr;
    std::vector<ActiveLight> lights;
    DeferredLightList list;
    DeferredLightPass pass;
};

DeferredLightScene& LightScene()
{
    static DeferredLightScene s_Scene;
    return s_Scene;
}

void BM_RenderDeferredLights(benchmark::State& state)
{
    // The scene is built here on first use, ahead of the timed loop, and the same pass and list
    // serve every iteration.
    DeferredLightScene& scene = LightScene();
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    for (auto _ : state)
        RenderDeferredLights(scene.pass, scene.list, passContext);
}
BENCHMARK(BM_RenderDeferredLights);

// Per light what the pass does for a marked point light without shadows,
// written out: the light's matrix and globals, the mark, the fades, the
// blend floats, the pass, the states and the sphere.
void BM_HandWrittenDeferredLights(benchmark::State& state)
{
    DeferredLightScene& scene = LightScene();
    // Without the sphere mesh there is nothing to draw, so the run is reported as an error instead
    // of giving a time for less work.
    if (scene.coarseSphere == nullptr)
    {
        state.SkipWithError("no light volume meshes");
        return;
    }
    GfxDevice& device = scene.device;
    Material& material = *scene.material;
    Mesh& sphere = *scene.coarseSphere;
    ShaderPassContext& passContext = GetGlobalShaderPassContext();
    ShaderPropertySheet& globals = *GetGlobalShaderProperties();
    // Parameter indices are looked up by name once, outside the timing, so the loop pays just for
    // setting the values.
    int worldToLight = -1, lightmapFade = -1, lightShadowData = -1;
    FindMatrixParam("corva_WorldToLight", worldToLight);
    FindVectorParam("corva_LightmapFade", lightmapFade);
    FindVectorParam("_LightShadowData", lightShadowData);
    const Vector4f sd = scene.pass.shadowData;
    GfxStencilStateDesc stencilDesc = MakeDeferredStencilLightAfterMark(0x80);
    GfxRasterStateDesc rasterDesc;
    GfxDepthStateDesc depthDesc;
    // The light volume is tested against the depth buffer but does not write to it, so one light's
    // sphere cannot hide another's.
    depthDesc.depthWrite = 0;
    depthDesc.depthFunc = kFuncLEqual;
    int64_t spheres = 0;
    for (auto _ : state)
    {
        // The matrices are read once per iteration and put back after each light, so that nothing
        // a draw does to them carries over to the next light.
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f projection = device.GetProjectionMatrix();
        for (const ActiveLight& light : scene.lights)
        {
            const SharedLightData& data = *light.lightData;
            device.SetBuiltinMatrix(worldToLight, data.worldToLocal);
            device.SetBuiltinParamsChanged();
            const Vector3f position = data.localToWorld.GetPosition();
            const Vector3f direction = data.localToWorld.GetAxisZ();
            globals.SetFloat(renderloopnames::kLightAsQuad, 0.0f);
            // The fourth component is the inverse squared range, 1/9 for the range of 3 used here.
            globals.SetVector(renderloopnames::kLightPos,
                              Vector4f(position.x, position.y, position.z, 1.0f / (data.range * data.range)));
            globals.SetVector(renderloopnames::kLightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
            globals.SetVector(renderloopnames::kLightColor,
                              Vector4f(data.finalColor.r, data.finalColor.g, data.finalColor.b, data.finalColor.a));
            Matrix4x4f world, scale;
            // A sphere vertex is scaled by the range first and then moved to the light: (1, 0, 0)
            // for light 0 ends at (-1.5, -4.5, 20). In the opposite order the position would be
            // scaled as well.
            world.SetTranslate(position);
            scale.SetScale(Vector3f(data.range, data.range, data.range));
            world.Multiply(scale);
            const int32_t markChannels = BeginStencilVolumeMark(device, passContext, 0, 0xC0);
            // A negative result means that the pass does not apply. It is tested before the cast,
            // which would turn it into a huge channel mask. The mark is ended in either case, so
            // begin and end stay paired.
            if (markChannels >= 0)
                DrawMeshNow(uint32_t(markChannels), sphere, -1, world);
            EndStencilVolumeMark(device);
            device.SetBuiltinVector(lightmapFade, Vector4f(sd.x, sd.y, 0.0f, 0.0f));
            // The first component is one minus the shadow strength and the others come from the
            // pass: 0.25, 0.125 and 1 in this scene.
            device.SetBuiltinVector(lightShadowData, Vector4f(1.0f - data.shadows.strength, sd.y, sd.z, sd.w));
            device.SetBuiltinParamsChanged();
            // One and One add the light to what the target already holds. Both factors are set
            // before SetPass, which applies the material.
            material.SetFloat(renderloopnames::kSrcBlend, float(kBlendOne));
            material.SetFloat(renderloopnames::kDstBlend, float(kBlendOne));
            const int32_t channels = material.SetPass(0, passContext, 0);
            // These states follow SetPass so that they are the last ones set before the draw and
            // are not replaced by those of the pass.
            device.SetStencilState(device.CreateStencilState(stencilDesc), 0x90);
            device.SetRasterState(device.CreateRasterState(rasterDesc));
            device.SetDepthState(device.CreateDepthState(depthDesc));
            if (channels >= 0)
            {
                DrawMeshNow(uint32_t(channels), sphere, -1, world);
                ++spheres;
            }
            device.SetForceCullMode(-1);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
        }
    }
    // Every light's sphere is drawn: the pass applies.
    state.counters["spheres"] = double(spheres) / double(state.iterations());
}
BENCHMARK(BM_HandWrittenDeferredLights);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "deferred lights / hand-written loop (<= 1.5)", "BM_RenderDeferredLights",
                      "BM_HandWrittenDeferredLights");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    // The hooks run after the object model has started and before the first benchmark builds its
    // scene.
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
