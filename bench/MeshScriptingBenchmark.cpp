// A 4,000-vertex dynamic mesh rebuilt every frame by a script through the
// managed Mesh (vertices, uv, colors32 and triangles, each setter checking
// readability first), against the same four changes made on the engine mesh
// directly from C++ with the same arrays. The ratio (aim: at most 1.2x) and
// the collector's bytes per scripted frame (aim: 0: the setters hand the
// script's arrays straight through) are printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include "Platform/ManagedRuntime/BoehmGC.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
constexpr int32_t kVertices = 4000;
// Two triangles per quad of four vertices.
constexpr int32_t kIndices = kVertices / 4 * 6;
constexpr const char* kBenchImageName = "BenchMesh.dll";

void RegisterBenchImage(Nakri::ImageBuilder&) {}

// The script's arrays, kept between frames as scripts keep them; in managed
// memory, where scripts have them.
struct Frame
{
    Nakri::Array<CorvaEngine::Vector3>* vertices = nullptr;
    Nakri::Array<CorvaEngine::Vector2>* uv = nullptr;
    Nakri::Array<CorvaEngine::Color32>* colors = nullptr;
    Nakri::Array<int32_t>* triangles = nullptr;
    CorvaEngine::Mesh* scripted = nullptr;
    double bytesPerFrame = -1.0;
};
Frame* g_Frame = nullptr;

bool StartScene()
{
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->AfterLoad(0);

    // Static data is scanned: the arrays and the wrapper stay alive.
    static Frame frame;
    frame.vertices = Nakri::Array<CorvaEngine::Vector3>::New(kVertices);
    frame.uv = Nakri::Array<CorvaEngine::Vector2>::New(kVertices);
    frame.colors = Nakri::Array<CorvaEngine::Color32>::New(kVertices);
    frame.triangles = Nakri::Array<int32_t>::New(kIndices);
    for (int32_t i = 0; i < kVertices; ++i)
    {
        (*frame.vertices)[i] = CorvaEngine::Vector3(float(i % 97) * 0.1f, float(i % 89) * 0.2f, float(i % 13) * 0.05f);
        (*frame.uv)[i] = CorvaEngine::Vector2(float(i & 1), float((i >> 1) & 1));
        (*frame.colors)[i] = CorvaEngine::Color32(uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255);
    }
    for (int32_t q = 0; q < kIndices / 6; ++q)
    {
        const int32_t base = q * 4;
        const int32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        for (int32_t k = 0; k < 6; ++k)
            (*frame.triangles)[q * 6 + k] = quad[k];
    }
    frame.scripted = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
    frame.scripted->Construct();
    g_Frame = &frame;
    return GetCachedNativePointer(frame.scripted) != nullptr;
}

void ScriptFrame(CorvaEngine::Mesh& mesh, const Frame& frame)
{
    mesh.set_vertices(frame.vertices);
    mesh.set_uv(frame.uv);
    mesh.set_colors32(frame.colors);
    mesh.set_triangles(frame.triangles);
}

// What the script's four setters come to on the engine mesh.
void NativeFrame(Mesh& mesh, const Frame& frame)
{
    mesh.SetVertices(reinterpret_cast<const Vector3f*>(frame.vertices->GetData()), kVertices);
    mesh.SetUv(0, reinterpret_cast<const float*>(frame.uv->GetData()), 2, kVertices);
    mesh.SetColors32(reinterpret_cast<const ColorRGBA32*>(frame.colors->GetData()), kVertices);
    mesh.SetSubMeshCount(1, true);
    mesh.SetIndices(frame.triangles->GetData(), kIndices, 0, kMeshTopologyTriangles, 0);
}

void BM_ScriptedMeshFrame(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.recording = false;
    ScopedGfxDevice installed(&device);
    CorvaEngine::Mesh& mesh = *g_Frame->scripted;
    ScriptFrame(mesh, *g_Frame);
    const size_t before = GC_get_total_bytes();
    int64_t frames = 0;
    for (auto _ : state)
    {
        ScriptFrame(mesh, *g_Frame);
        ++frames;
    }
    g_Frame->bytesPerFrame = frames > 0 ? double(GC_get_total_bytes() - before) / double(frames) : 0.0;
}
BENCHMARK(BM_ScriptedMeshFrame)->Unit(benchmark::kMicrosecond);

void BM_NativeMeshFrame(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.recording = false;
    ScopedGfxDevice installed(&device);
    Mesh& mesh = *static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    NativeFrame(mesh, *g_Frame);
    for (auto _ : state)
        NativeFrame(mesh, *g_Frame);
    DestroySingleObject(&mesh);
}
BENCHMARK(BM_NativeMeshFrame)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "scripted / native mesh frame (<=1.2)", "BM_ScriptedMeshFrame", "BM_NativeMeshFrame");
    std::printf("collector bytes per scripted frame: %.1f\n", g_Frame->bytesPerFrame);
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kBenchImageName, &RegisterBenchImage))
        return 1;
    GetGraphicsCaps() = GraphicsCaps();
    if (!StartScene())
    {
        std::fprintf(stderr, "the script's mesh was not made\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
