// Command buffers, halos and flares on the recording device (recording off):
// - a buffer of 1,000 SetGlobalVector and 100 DrawMesh commands executed,
//   against the same sheet writes and mesh draws made directly (target 1.3);
// - the geometry of 1,000 halos, against a hand loop writing the same
//   vertices (target 1.3);
// - the visibility update of 1,000 flares on 4 workers, against one thread
//   doing the same per-flare work (target 0.6). Every flare is in view, and
//   its ray is tested against a field of spheres beyond it, as the physics
//   query would test colliders.
// The ratios are printed after the run.
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderingData.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "fuzz/MaterialExercise.h"
#include "tests/Runtime/Graphics/CommandStreamWriter.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <vector>

namespace
{
constexpr int kVectors = 1000;
constexpr int kDraws = 100;
constexpr int kHalos = 1000;
constexpr int kFlares = 1000;
constexpr int kSpheres = 64;

// Programs that bind the position channel, so that the passes apply.
class BenchDevice : public RecordingGfxDevice
{
public:
    BenchDevice() { recording = false; }
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                 GpuProgramCreationRecord& output) override
    {
        // The base call fills the output record first; the mask is written afterwards so that it
        // is the value the caller sees.
        GpuProgram* program = RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        output.channelMask = 1;
        return program;
    }
};

// Everything both command benchmarks need, built once. The device and the context are reached
// through raw pointers into this object, so it must not be copied or moved, and it has to outlive
// every use of them.
struct CommandScene
{
    CommandScene()
    {
        // The renderer type and the program type list are set before the shader runtime starts and
        // the shader is made, so that both find the final values.
        device.SetRendererForTest(kRendererOpenGLES3x);
        GetGraphicsCaps().gles.programTypes[0] = 4;
        GetGraphicsCaps().gles.programTypeCount = 1;
        // The function returns a reference, so this assignment sets the limit itself. INT_MAX
        // keeps the limit from ruling out a sub-shader by its level of detail.
        GetShaderGlobalMaximumLOD() = INT_MAX;
        SetGfxDevice(&device);
        InitializeShaderRuntime();
        shader = materialexercise::MakeExerciseShader("Bench/CommandBuffer", {});
        material = Material::CreateMaterial(*shader, 0);
        mesh = static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const uint16_t indices[] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit);
        mesh->UploadMeshData();
        for (int i = 0; i < kVectors; ++i)
        {
            // Only 50 different names exist, so each is written 20 times per run: indices 0, 50,
            // up to 950 share "_BenchVector0", whose final x is 950. After the first run the sheet
            // holds all the names, and later writes replace existing values.
            names[i].Init(("_BenchVector" + std::to_string(i % 50)).c_str());
            values[i] = Vector4f(float(i), 1, 2, 3);
        }
        for (int i = 0; i < kDraws; ++i)
        {
            matrices[i].SetIdentity();
            // Row 0, column 3 is the x translation, so draw i stands i units along x and each draw
            // has a matrix of its own.
            matrices[i].Get(0, 3) = float(i);
        }
        buffer = RenderingCommandBuffer::Create(kMemRenderer, "bench");
        // The stream is recorded once and replayed by each iteration. All vector writes precede
        // the draws, so every draw sees the final value of each name.
        CommandStreamWriter writer(*buffer);
        for (int i = 0; i < kVectors; ++i)
            writer.SetGlobalVector(names[i].index, values[i].x, values[i].y, values[i].z, values[i].w);
        // Mesh and material are stored as instance IDs, not pointers, so both objects must still
        // exist whenever the buffer is executed.
        for (int i = 0; i < kDraws; ++i)
            writer.DrawMesh(matrices[i], mesh->GetInstanceID(), material->GetInstanceID(), 0, 0);
        // The context points at the sheet in this same object. BM_DirectCalls writes to that sheet
        // directly, so both benchmarks end with the same global values.
        context.properties = &globals;
    }

    BenchDevice device;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    FastPropertyName names[kVectors];
    Vector4f values[kVectors];
    Matrix4x4f matrices[kDraws];
    RenderingCommandBuffer* buffer = nullptr;
    ShaderPropertySheet globals{kMemShader};
    ShaderPassContext context;
};

CommandScene& Commands()
{
    static CommandScene scene;
    return scene;
}

// One queue serves all iterations and is reset after each, so that nothing carries over from one
// to the next. Releasing the temporaries and resetting the queue are inside the timed loop and
// count towards the buffer's cost.
void BM_CommandBufferExecute(benchmark::State& state)
{
    CommandScene& scene = Commands();
    RenderNodeQueue queue(kMemRenderer);
    for (auto _ : state)
    {
        scene.buffer->Execute(scene.context, queue);
        scene.buffer->ReleaseTemporaries();
        queue.Reset(0);
    }
}
BENCHMARK(BM_CommandBufferExecute);

// The same work without the stream: the sheet writes, then per draw the
// material's pass, a node's mesh record and the draw of its range.
void BM_DirectCalls(benchmark::State& state)
{
    CommandScene& scene = Commands();
    GfxDevice& device = scene.device;
    // The sub-shader is looked up once outside the loop, while its pass is fetched again for every
    // draw.
    Tintwork::SubShader& subShader = *scene.shader->GetRuntimeShader()->GetSubShader(0);
    for (auto _ : state)
    {
        for (int i = 0; i < kVectors; ++i)
            scene.globals.SetVector(scene.names[i], scene.values[i]);
        for (int i = 0; i < kDraws; ++i)
        {
            // The acquired data and the mesh record are each released at the end of the draw. A
            // draw that cannot be made is skipped by the condition below and not by leaving the
            // loop body early, so the releases always run.
            SharedMaterialData* data = scene.material->AcquireSharedMaterialData();
            MeshRenderingData mesh;
            mesh.Init(*scene.mesh, nullptr, 0);
            SetDeviceWorldMatrixAndType(device, scene.matrices[i], 0);
            const int32_t channels = SharedMaterialData::ApplyPass(*data, scene.context, scene.shader,
                                                                   *subShader.GetPass(0), 0, nullptr, nullptr);
            MeshDrawBuffers draw;
            DrawBuffersRange range;
            // A result of -1 means that the pass did not apply. It is tested first, so
            // GetDrawRange is not asked for a draw with an invalid channel mask, and draw and
            // range are used only after it has succeeded.
            if (channels != -1 && mesh.GetDrawRange(uint32_t(channels), 0, draw, range))
                device.DrawBuffers(draw.indexBuffer, draw.streams.GetStreams(), draw.streams.GetCount(), &range, 1,
                                   draw.declaration, uint32_t(channels));
            mesh.Release();
            data->Release();
        }
    }
}
BENCHMARK(BM_DirectCalls);

// --- Halos -----------------------------------------------------------------------------------------------------------

std::vector<Vector3f> HaloPositions()
{
    // A grid of 40 columns and 25 rows; the integer division picks the row. Index 999 gives x = 39
    // - 20 = 19, y = 24 - 12 = 12 and z = -30 - 5 = -35. z stays between -36 and -30, so no halo
    // sits at the origin, where its direction would be undefined, or straight above or below it,
    // where the cross product with the y axis would vanish.
    std::vector<Vector3f> positions;
    for (int i = 0; i < kHalos; ++i)
        positions.push_back(Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, -30.0f - float(i % 7)));
    return positions;
}

void BM_HaloGeometry(benchmark::State& state)
{
    const std::vector<Vector3f> positions = HaloPositions();
    // Each halo owns a fixed slice of the array: halo i starts at i times kVerticesPerHalo. The
    // array is allocated before timing and overwritten by every iteration.
    std::vector<HaloVertex> out(size_t(kHalos) * HaloManager::kVerticesPerHalo);
    for (auto _ : state)
    {
        for (int i = 0; i < kHalos; ++i)
            HaloManager::WriteHaloVertices(positions[size_t(i)], ColorRGBA32(200, 180, 160, 255), 1.5f, true, false,
                                           out.data() + size_t(i) * HaloManager::kVerticesPerHalo);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_HaloGeometry);

// The same vertices written out flat.
void BM_HaloHandLoop(benchmark::State& state)
{
    const std::vector<Vector3f> positions = HaloPositions();
    std::vector<HaloVertex> out(size_t(kHalos) * HaloManager::kVerticesPerHalo);
    // Nine points around the edge of the unit square. The first, the middle of the left side, is
    // repeated as the last so that the ring closes.
    static const float ring[9][2] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f},
                                     {1.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.5f}};
    for (auto _ : state)
    {
        for (int i = 0; i < kHalos; ++i)
        {
            const Vector3f p = positions[size_t(i)];
            const float size = 1.5f;
            const uint32_t color = ColorRGBA32(200, 180, 160, 255).GetUInt32();
            const float distance = Magnitude(p);
            // Positions are relative to a camera at the origin, so the reversed and normalised
            // position points from the halo to the camera.
            const Vector3f toCamera = p * (-1.0f / distance);
            const Vector3f right = Normalize(Cross(Vector3f(0, 1, 0), toCamera));
            // Both operands are unit vectors at right angles, so their cross product already has
            // length 1 and needs no normalising.
            const Vector3f up = Cross(toCamera, right);
            HaloVertex* v = out.data() + size_t(i) * HaloManager::kVerticesPerHalo;
            // The pair serves both as texture coordinate and as place on the quad. 0.5 is the
            // centre; a = 1 moves (1 - 0.5) * 2 * 1.5 = 1.5 along right, so size is half the
            // quad's width.
            const auto at = [&](float a, float b) {
                return HaloVertex{p + right * ((a - 0.5f) * 2.0f * size) + up * ((b - 0.5f) * 2.0f * size), color, a,
                                  b};
            };
            // The slice takes 1 + 9 * 2 + 2 = 21 vertices, and kVerticesPerHalo must not be
            // smaller. Read as a triangle strip, centre and ring points alternate to form a fan,
            // and the repeated vertices at both ends give only triangles without area where one
            // halo's slice meets the next.
            int n = 0;
            v[n++] = at(0.5f, 0.5f);
            for (const float* r : ring)
            {
                v[n++] = at(0.5f, 0.5f);
                v[n++] = at(r[0], r[1]);
            }
            v[n++] = at(0.0f, 0.5f);
            v[n++] = at(0.0f, 0.5f);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_HaloHandLoop);

// --- Flare visibility ------------------------------------------------------------------------------------------------

// A ray against a field of spheres: the cost of a physics query's tests.
class SphereFieldRaycast : public IRaycast
{
public:
    SphereFieldRaycast()
    {
        // The spheres form an 8 by 8 grid, 3 apart, from (-12, -12) to (9, 9) at z = 200. The
        // flares lie at z = 50 to 58, so seen from a camera at the origin every sphere is beyond
        // them and none hides one.
        for (int i = 0; i < kSpheres; ++i)
            centres[i] = Vector3f(float(i % 8) * 3.0f - 12.0f, float(i / 8) * 3.0f - 12.0f, 200.0f);
    }
    // Projects each centre onto the ray and compares the squared distance from there with 0.25, a
    // radius of 0.5. This needs a unit direction. The loop does not stop at a hit, so a call costs
    // all 64 spheres whatever the result. The hit record is left unfilled, and no member is
    // written, so several workers can call it at once.
    bool Raycast(const Ray& ray, int32_t, int32_t, RaycastHit&, float distance) override
    {
        bool hit = false;
        for (const Vector3f& centre : centres)
        {
            const Vector3f toCentre = centre - ray.m_Origin;
            const float along = Dot(toCentre, ray.m_Direction);
            const float closest = SqrMagnitude(toCentre - ray.m_Direction * along);
            hit = hit || (along > 0.0f && along < distance && closest < 0.25f);
        }
        return hit;
    }
    // The remaining overrides only complete the interface: they do nothing, and GetHitGameObject
    // returns null.
    void RaycastAll(const Ray&, int32_t, int32_t, RaycastHitArray&, float) override {}
    void CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>&, int32_t,
                                   const ParticleCollisionSettings&, dynamic_array<ParticleCollisionEvent>&,
                                   dynamic_array<ParticleForceRecord>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>&,
                                       const dynamic_array<Corva::Component*>&) override
    {
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
    Vector3f centres[kSpheres];
};

// The flare benchmarks' shared world. Its members must live as long as the run, because the ray
// test is registered by address.
struct FlareScene
{
    FlareScene()
    {
        // Makes sure that the device and the shader runtime exist even when only a flare benchmark
        // is selected to run.
        Commands();
        ReportScreenGeometry(1280, 720, kLandscapeLeft);
        // The four workers are started once and kept; BM_FlareVisibilityLoop does its own
        // per-flare work without handing any of it to them.
        CreateJobQueue("Bench", "Worker Thread", 4);
        RenderManager::Create();
        SetIRaycast(&raycast);
        GameObject* object = CreateGameObject("camera", "Transform", "Camera", nullptr);
        camera = object->QueryComponent<Camera>();
        GetRenderManager()->SetCurrentCamera(camera);
        FlareManager& flares = FlareManager::Get();
        flares.AddCamera(*camera);
        for (int i = 0; i < kFlares; ++i)
        {
            GameObject* light = CreateGameObject("light", "Transform", nullptr);
            // The flares stand on the same 40 by 25 grid as the halos, but in front of the camera
            // on +z, at depths 50 to 58.
            light->GetTransformPtr()->SetPosition(
                Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 50.0f + float(i % 9)));
            transforms.push_back(light->GetTransformPtr());
            const int32_t handle = flares.AddFlare();
            flares.UpdateFlare(handle, 0, light->GetTransformPtr(), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.1f);
        }
        // These fade values belong to the hand loop, start at 0 and carry over between iterations,
        // since every step begins from the previous result.
        visibility.resize(kFlares, 0.0f);
    }

    SphereFieldRaycast raycast;
    Camera* camera = nullptr;
    std::vector<Transform*> transforms;
    std::vector<float> visibility;
};

FlareScene& Flares()
{
    static FlareScene scene;
    return scene;
}

// The call to Flares() is needed only for its side effect of building the scene before the clock
// starts. Each Update handles all 1,000 flares, and wall time is used because the work is shared
// among workers.
void BM_FlareVisibilityJobs(benchmark::State& state)
{
    Flares();
    for (auto _ : state)
        FlareManager::Get().Update();
}
BENCHMARK(BM_FlareVisibilityJobs)->UseRealTime();

// One component of the clip position: the row times (p, 1). The loop below needs only rows 0, 1
// and 3, so the z row is not computed.
float ClipRow(const Matrix4x4f& clip, int row, const Vector3f& p)
{
    const Vector4f r = clip.GetRow(row);
    return r.x * p.x + r.y * p.y + r.z * p.z + r.w;
}

// The same per-flare work on the calling thread: the camera's mapping taken
// once, then each flare's position, viewport point, ray and fade step.
void BM_FlareVisibilityLoop(benchmark::State& state)
{
    FlareScene& scene = Flares();
    const Camera& camera = *scene.camera;
    for (auto _ : state)
    {
        const Vector3f origin = camera.GetTransformPtr()->GetPosition();
        const float farPlane = camera.GetFar();
        const Matrix4x4f& clip = camera.GetWorldToClipMatrix();
        const RectInt screen = camera.GetScreenViewportRectInt();
        const Rectf viewport = camera.GetScreenViewportRect();
        const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
        for (int i = 0; i < kFlares; ++i)
        {
            // The transform is resolved from its instance ID for each flare, although the pointer
            // is at hand, so that the lookup is part of the per-flare cost.
            const Vector3f point =
                PPtr<Transform>(scene.transforms[size_t(i)]->GetInstanceID()).Resolve()->GetPosition();
            const float w = ClipRow(clip, 3, point);
            // Dividing by w gives -1 to 1 across the view, which is then scaled to pixels: at the
            // centre of a view 1280 wide starting at 0, (0 + 1) * 1280 * 0.5 = 640. The flares are
            // at least 50 ahead of the camera, so w is not zero.
            const float sx = float(screen.x) + (ClipRow(clip, 0, point) / w + 1.0f) * float(screen.width) * 0.5f;
            const float sy = float(screen.y) + (ClipRow(clip, 1, point) / w + 1.0f) * float(screen.height) * 0.5f;
            // Back from pixels to a 0 to 1 viewport position, so 640 of 1280 becomes 0.5. The
            // camera's z axis points backwards, hence the minus sign: depth is positive in front
            // of the camera.
            const Vector3f p((sx - viewport.x) / viewport.width, (sy - viewport.y) / viewport.height,
                             -Dot(point - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ()));
            bool seen = p.z < farPlane && p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
            const Vector3f toFlare = point - origin;
            const float distance = Magnitude(toFlare);
            RaycastHit hit;
            // Only flares inside the view pay for a ray. Dividing by the distance gives the unit
            // direction that Raycast relies on, and passing the distance as the limit ignores
            // spheres beyond the flare.
            if (seen && scene.raycast.Raycast(Ray(origin, toFlare / distance), -1, 0, hit, distance))
                seen = false;
            scene.visibility[size_t(i)] = StepFlareVisibility(scene.visibility[size_t(i)], seen, 0.1f);
        }
        benchmark::DoNotOptimize(scene.visibility.data());
    }
}
BENCHMARK(BM_FlareVisibilityLoop)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "command buffer / direct calls", "BM_CommandBufferExecute", "BM_DirectCalls");
    bench::PrintRatio(times, "halo geometry / hand loop", "BM_HaloGeometry", "BM_HaloHandLoop");
    // Only the flare benchmarks are registered with UseRealTime, so only their names end in
    // "/real_time"; the other four are looked up by their plain names.
    bench::PrintRatio(times, "flare visibility 4 workers / one thread", "BM_FlareVisibilityJobs/real_time",
                      "BM_FlareVisibilityLoop/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    // The scenes are built inside the benchmarks on first use, so the object model and the class
    // hooks must be ready before any of them runs.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
