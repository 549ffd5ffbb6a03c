// The CPU cost of a camera's image-effect chain: three pass-through effects
// at 1280 x 720 (each a copy through Hidden/BlitCopy) run by the chain, with
// its temporaries, binds and quads, on the recording device with recording
// off, beside three bare material blits between the same textures.
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The recording device runs no program: any GLSL text makes an empty one.
GpuProgram* MakeEmptyProgram(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreationRecord&)
{
    return CORVA_NEW(GpuProgram, kMemGfxDevice)();
}

// Creates an engine object through T's runtime type and resets it before handing it out. The
// caller gets a plain reference, and nothing in this benchmark destroys the object, so it lives as
// long as the process.
template <class T> T& Make()
{
    T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return *object;
}

// Shared by the effect callback and both benchmarks. The callback's signature has no room for a
// context, so it has to find one at file scope.
ShaderPassContext s_Context;

// The first argument is ignored, and the filters below are registered with null there. The casts
// are unchecked, so both other arguments must really be render textures.
void PassThrough(Object*, Object* source, Object* dest)
{
    ImageFilters::Blit(s_Context, static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(dest));
}

// Builds the whole rendering environment in its constructor. The order matters: capabilities and
// device first, then the shader runtime and texture pool, then the shaders, and last the textures
// and material that need all of these.
struct Setup
{
    Setup()
    {
        device.recording = false;
        device.SetRendererForTest(kRendererOpenGLES3x);
        GetGraphicsCaps().gles.programTypes[0] = kBuiltinProgramType;
        GetGraphicsCaps().gles.programTypeCount = 1;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps().npotRT = 1;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        // The highest int as the limit means no level-of-detail value can exceed it.
        GetShaderGlobalMaximumLOD() = INT_MAX;
        SetGfxDevice(&device);
        device.shaderActive[kShaderStageVertex] = true;
        // Installed before any shader is read, so that programs made from here on come from
        // MakeEmptyProgram and not from a real compiler.
        SetGLESGpuProgramFactory(&MakeEmptyProgram);
        InitializeShaderRuntime();
        StaticVertexFormat::InitializeAll();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();

        std::vector<WrittenShader> shaders;
        std::string error;
        // The shaders are built from the source tree at run time, so the benchmark needs that
        // directory on disk. A failure aborts, as there would be nothing meaningful to time.
        if (!WriteBuiltinShaders(std::string(CORVA_SOURCE_DIR) + "/Content/Shaders/Builtin", shaders, error))
            std::abort();
        ScriptMapper& mapper = Make<ScriptMapper>();
        // The mapper is registered as a manager before it is filled, and filled before the blit
        // material is requested further down.
        SetGameManager(kManagerScriptMapper, &mapper);
        for (const WrittenShader& written : shaders)
        {
            Shader& shader = Make<Shader>();
            ReadWrittenShader(written, shader);
            mapper.AddShader(shader, core::string(written.name.c_str()));
        }
        RenderTextureManager& pool = GetRenderTextureManager();
        // The two textures are requested with the same description and neither is given back to
        // the pool, so both benchmarks can keep using them for the whole run.
        source = pool.GetTempBuffer(1280, 720, 0, kRTFormatARGB32, 0, 1, 1);
        dest = pool.GetTempBuffer(1280, 720, 0, kRTFormatARGB32, 0, 1, 1);
        // Three entries share one callback. The count must agree with the inner loop of the bare
        // benchmark, or the ratio compares different amounts of work.
        for (int i = 0; i < 3; ++i)
            filters.push_back(ImageFilter{nullptr, &PassThrough, false, false});
        copy = GetBlitCopyMaterial(false);
        // Checked once here, because the benchmarks use these pointers without looking.
        if (source == nullptr || dest == nullptr || copy == nullptr)
            std::abort();
    }

    // The global device pointer refers to this member, so a Setup must neither move nor be
    // destroyed while rendering goes on.
    RecordingGfxDevice device;
    RenderTexture* source = nullptr;
    RenderTexture* dest = nullptr;
    Material* copy = nullptr;
    dynamic_array<ImageFilter> filters{kMemTempAlloc};
};

// Built on first use, which is after main has started the object model, and shared by both
// benchmarks. It is never deleted, so no destructor runs at exit while globals still point into
// it.
Setup& GetSetup()
{
    static Setup* setup = new Setup();
    return *setup;
}

void BM_ChainOfThreePassThroughEffects(benchmark::State& state)
{
    // Fetched outside the loop, so the costly first construction is not timed.
    Setup& setup = GetSetup();
    for (auto _ : state)
        ImageFilters::DoRender(s_Context, setup.source, setup.dest, setup.filters);
}
BENCHMARK(BM_ChainOfThreePassThroughEffects)->Unit(benchmark::kMicrosecond);

void BM_ThreeBareMaterialBlits(benchmark::State& state)
{
    Setup& setup = GetSetup();
    // The shared data, shader and name are looked up once, leaving just the blits in the timed
    // loop. The acquired data must stay held until the loop ends and is released exactly once
    // after it.
    SharedMaterialData* data = setup.copy->AcquireSharedMaterialData();
    Shader* shader = setup.copy->GetShader();
    const char* name = setup.copy->GetName();
    for (auto _ : state)
        for (int i = 0; i < 3; ++i)
            BlitMaterialPasses(s_Context, setup.source, setup.dest, 0, *data, name, shader, -1,
                               kBlitRebindDestination | kBlitSetMainTexture, -1, nullptr, nullptr);
    data->Release();
}
BENCHMARK(BM_ThreeBareMaterialBlits)->Unit(benchmark::kMicrosecond);
} // namespace

// The object model and class hooks have to be ready before the first benchmark body creates the
// Setup. The ratio divides the chain's time by the bare blits' time: 15 microseconds against 10
// gives 1.5, just on target.
int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            bench::PrintRatio(times, "chain of 3 effects / 3 bare material blits (target <= 1.5)",
                              "BM_ChainOfThreePassThroughEffects", "BM_ThreeBareMaterialBlits");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
