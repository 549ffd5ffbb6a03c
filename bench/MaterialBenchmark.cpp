// The material's copy-on-write cost and its checksum. SetFloat and SetColor
// on a material 100,000 times, with and without a render-side holder of its
// record (with one, every change copies the record), beside hand-written
// loops making the same keyed stores into std::unordered_map<int, value>:
// one store per set, and the two that a material must make (its saved value
// and its render-side value). For the held case, also beside a plain copy of
// a block of the record's size per round. ComputeCRC of a material of 16
// saved properties beside zlib's crc32 over the same bytes.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "bench/BenchmarkSupport.h"
#include "fuzz/MaterialExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kSets = 100000;
constexpr int kFloats = 8;
constexpr int kColors = 6;
constexpr int kTextures = 2;

Shader* MakeShader()
{
    using materialexercise::ExerciseProperty;
    std::vector<SerializedProperty> properties;
    for (int i = 0; i < kFloats; ++i)
        properties.push_back(
            ExerciseProperty(("_Float" + std::to_string(i)).c_str(), SerializedProperty::kFloat, 0.5f));
    for (int i = 0; i < kColors; ++i)
        properties.push_back(
            ExerciseProperty(("_Color" + std::to_string(i)).c_str(), SerializedProperty::kColor, 1.0f));
    for (int i = 0; i < kTextures; ++i)
        properties.push_back(
            ExerciseProperty(("_Tex" + std::to_string(i)).c_str(), SerializedProperty::kTexture, 0.0f));
    return materialexercise::MakeExerciseShader("Bench/Material", properties);
}

struct Setup
{
    Setup()
    {
        device.recording = false;
        device.SetRendererForTest(kRendererOpenGLES3x);
        GetGraphicsCaps().gles.programTypes[0] = 4;
        GetGraphicsCaps().gles.programTypeCount = 1;
        GetShaderGlobalMaximumLOD() = INT_MAX;
        SetGfxDevice(&device);
        InitializeShaderRuntime();
        shader = MakeShader();
        material = Material::CreateMaterial(*shader, 0);
        floatName.Init("_Float3");
        colorName.Init("_Color2");
    }
    RecordingGfxDevice device;
    Shader* shader = nullptr;
    Material* material = nullptr;
    FastPropertyName floatName;
    FastPropertyName colorName;
};

Setup& GetSetup()
{
    static Setup s_Setup;
    return s_Setup;
}

void BM_MaterialSetFloatColor(benchmark::State& state)
{
    Setup& setup = GetSetup();
    const bool holder = state.range(0) != 0;
    Material& material = *setup.material;
    for (auto _ : state)
        for (int i = 0; i < kSets; ++i)
        {
            SharedMaterialData* held = holder ? material.AcquireSharedMaterialData() : nullptr;
            material.SetFloat(setup.floatName, float(i));
            material.SetColor(setup.colorName, ColorRGBAf{float(i), 0.5f, 0.25f, 1.0f});
            if (held != nullptr)
                held->Release();
        }
}
BENCHMARK(BM_MaterialSetFloatColor)->Arg(0)->Arg(1);

// The same names and values keyed by the name's id; `stores` maps per kind
// are written per set (1: the values alone; 2: a saved form beside them).
void UnorderedMapSetFloatColor(benchmark::State& state, int stores)
{
    Setup& setup = GetSetup();
    std::unordered_map<int, float> floats[2];
    std::unordered_map<int, ColorRGBAf> colors[2];
    for (int s = 0; s < stores; ++s)
    {
        for (int i = 0; i < kFloats; ++i)
            floats[s][setup.floatName.index + i] = 0.5f;
        for (int i = 0; i < kColors; ++i)
            colors[s][setup.colorName.index + i] = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    }
    const int floatName = setup.floatName.index;
    const int colorName = setup.colorName.index;
    for (auto _ : state)
        for (int i = 0; i < kSets; ++i)
        {
            for (int s = 0; s < stores; ++s)
                floats[s][floatName] = float(i);
            for (int s = 0; s < stores; ++s)
                colors[s][colorName] = ColorRGBAf{float(i), 0.5f, 0.25f, 1.0f};
            benchmark::ClobberMemory();
        }
    benchmark::DoNotOptimize(floats);
    benchmark::DoNotOptimize(colors);
}

void BM_UnorderedMapSetFloatColor(benchmark::State& state)
{
    UnorderedMapSetFloatColor(state, int(state.range(0)));
}
BENCHMARK(BM_UnorderedMapSetFloatColor)->Arg(1)->Arg(2);

// What a copy-on-write costs at the least, beside the held case: per round a
// block of the record's size (the record and its sheet's bytes) allocated,
// the old one copied into it and freed, then the same two values written.
void BM_PlainBlockCopySetFloatColor(benchmark::State& state)
{
    Setup& setup = GetSetup();
    SharedMaterialData& record = *setup.material->AcquireSharedMaterialData();
    const size_t size = sizeof(SharedMaterialData) + record.properties.GetCopyStorageSize();
    record.Release();
    std::vector<uint8_t> first(size, 0);
    uint8_t* current = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(current, first.data(), size);
    for (auto _ : state)
        for (int i = 0; i < kSets; ++i)
        {
            uint8_t* copy = static_cast<uint8_t*>(std::malloc(size));
            std::memcpy(copy, current, size);
            std::free(current);
            current = copy;
            const float value = float(i);
            const float color[4] = {float(i), 0.5f, 0.25f, 1.0f};
            std::memcpy(current + 3 * sizeof(float), &value, sizeof(value));
            std::memcpy(current + 64, color, sizeof(color));
            benchmark::ClobberMemory();
        }
    std::free(current);
}
BENCHMARK(BM_PlainBlockCopySetFloatColor);

void BM_MaterialComputeCRC(benchmark::State& state)
{
    Setup& setup = GetSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.material->ComputeCRC());
}
BENCHMARK(BM_MaterialComputeCRC);

// The checksum's bytes for a material of the same size: 36 bytes of shader
// and keywords, 24 per texture, 8 per float and 20 per colour.
void BM_ZlibCRC32(benchmark::State& state)
{
    std::vector<uint8_t> bytes(4 + 32 + 24 * kTextures + 8 * kFloats + 20 * kColors, 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}
BENCHMARK(BM_ZlibCRC32);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "SetFloat/SetColor, record held by nobody / unordered_map, one store",
                      "BM_MaterialSetFloatColor/0", "BM_UnorderedMapSetFloatColor/1");
    bench::PrintRatio(times, "SetFloat/SetColor, record held by nobody / unordered_map, saved and render stores",
                      "BM_MaterialSetFloatColor/0", "BM_UnorderedMapSetFloatColor/2");
    bench::PrintRatio(times, "SetFloat/SetColor, record held by render code / unordered_map, one store",
                      "BM_MaterialSetFloatColor/1", "BM_UnorderedMapSetFloatColor/1");
    bench::PrintRatio(times, "SetFloat/SetColor, record held by render code / nobody", "BM_MaterialSetFloatColor/1",
                      "BM_MaterialSetFloatColor/0");
    bench::PrintRatio(times, "SetFloat/SetColor, record held by render code / plain block copy per round",
                      "BM_MaterialSetFloatColor/1", "BM_PlainBlockCopySetFloatColor");
    bench::PrintRatio(times, "ComputeCRC of 16 properties / zlib crc32 of its bytes", "BM_MaterialComputeCRC",
                      "BM_ZlibCRC32");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    Material::InitializeClass();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
