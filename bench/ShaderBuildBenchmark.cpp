// Reading a shader asset and building its runtime shader, beside reading the
// same bytes with the stream reader alone: the construction's own cost is the
// ratio. The shader has 4 subshaders of 3 passes, each pass a vertex and a
// fragment program of 8 variants whose code and parameters lie in the
// OpenGL ES 3 blob; it is built on the recording device with its recording off.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/ShaderWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// Together with the two program kinds these give 4 * 3 * 2 * 8 = 192 subprograms to build per
// shader.
constexpr int kSubShaders = 4;
constexpr int kPasses = 3;
constexpr int kVariants = 8;

// Builds one variant whose index acts as a bit mask of keywords: index 5 (binary 101) enables
// BENCH_KEYWORD_0 and BENCH_KEYWORD_2, index 0 none. Three bits tell exactly 8 variants apart, so
// raising kVariants needs more bits here or the keyword sets repeat.
SerializedSubProgram Variant(int index)
{
    SerializedSubProgram sub;
    sub.m_GpuProgramType = kBuiltinProgramType;
    const std::string code = "#version 300 es\n// variant " + std::to_string(index) + "\n";
    // Copies the characters without the terminating zero, which size() does not count.
    sub.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                      reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    for (int bit = 0; bit < 3; ++bit)
        if ((index >> bit & 1) != 0)
            sub.m_KeywordSet.Enable(ShaderKeywordMap::Create(("BENCH_KEYWORD_" + std::to_string(bit)).c_str()));
    sub.m_Channels.Bind(0, 0, false, nullptr);
    sub.m_Channels.Bind(3, 3, false, nullptr);
    sub.AddMatrixParam(core::string("corva_ObjectToWorld"), 0, 0, 0, 4);
    sub.AddMatrixParam(core::string("corva_MatrixVP"), 4, 0, 0, 4);
    sub.AddVectorParam(core::string("_Color"), 8, 0, 0, 4);
    sub.AddTextureParam(core::string("_MainTex"), 0, -1, 2);
    return sub;
}

SerializedShader BenchShader()
{
    SerializedShader shader;
    shader.m_Name = "Bench/Shader";
    for (int s = 0; s < kSubShaders; ++s)
    {
        SerializedSubShader& subShader = shader.m_SubShaders.emplace_back();
        // Gives 400, 300, 200 and 100, so the subshaders come in falling order of detail.
        subShader.m_LOD = 100 * (kSubShaders - s);
        for (int p = 0; p < kPasses; ++p)
        {
            SerializedPass& pass = subShader.m_Passes.emplace_back();
            pass.m_State.m_Name = ("PASS" + std::to_string(p)).c_str();
            // The mask must name the same kinds of program as the loop below fills.
            pass.m_ProgramMask = 1u << kProgramVertex | 1u << kProgramFragment;
            for (int kind : {int(kProgramVertex), int(kProgramFragment)})
                for (int v = 0; v < kVariants; ++v)
                    pass.m_Programs[kind].m_SubPrograms.push_back(Variant(v));
        }
    }
    return shader;
}

// The Shader object's bytes, its code packed as the data builder packs it.
std::vector<uint8_t> ShaderBytes()
{
    SerializedShader shader = BenchShader();
    // Holds the full subprograms in the order subshader, pass, vertex before fragment, variant.
    // The shader itself keeps only placeholders with the program type, so code and parameters
    // reach the output through the blob.
    std::vector<SerializedSubProgram> records;
    for (SerializedSubShader& subShader : shader.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
            for (int kind : {int(kProgramVertex), int(kProgramFragment)})
                for (SerializedSubProgram& sub : pass.m_Programs[kind].m_SubPrograms)
                {
                    // The copy must be taken before the placeholder overwrites the entry.
                    records.push_back(sub);
                    SerializedSubProgram stored;
                    stored.m_GpuProgramType = sub.m_GpuProgramType;
                    sub = stored;
                }
    // The blob index of an entry selects its full record, so the nesting of the loops above has to
    // match the order in which the indexes count. Subshader 0, pass 1, fragment, variant 2 is
    // record 16 + 8 + 2 = 26.
    ShaderWriter writer([&records](uint32_t, const SerializedSubProgram& sub, std::vector<uint8_t>& body)
                        { WriteSubProgramBlobBody(records[sub.m_BlobIndex], body); });
    ShaderWriter::Output out;
    writer.Write("Bench/Shader", shader, {GetShaderCompilerPlatform(kRendererOpenGLES3x)}, out);
    return out.data;
}

// The steps build on each other: the device and its capabilities are in place before the shader
// runtime starts, and the shader bytes, which create keywords, are made last.
struct Setup
{
    Setup()
    {
        device.recording = false;
        device.SetRendererForTest(kRendererOpenGLES3x);
        // Lists the one program type that Variant gives to every subprogram.
        GetGraphicsCaps().gles.programTypes[0] = kBuiltinProgramType;
        GetGraphicsCaps().gles.programTypeCount = 1;
        SetGfxDevice(&device);
        InitializeShaderRuntime();
        const std::vector<uint8_t> data = ShaderBytes();
        bytes.assign(data.begin(), data.end());
    }
    // The engine holds a pointer to this member, so the Setup must live as long as anything uses
    // the device.
    RecordingGfxDevice device;
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);
};

// Built on first use, by whichever benchmark runs first and before its timed loop. That is after
// main has started the object model, which a global object would not ensure.
Setup& GetSetup()
{
    static Setup s_Setup;
    return s_Setup;
}

// Creates a new shader and fills it from the bytes, but builds no runtime shader. The caller owns
// the result and has to destroy it, or each iteration would leave one behind.
Shader* ReadShader(dynamic_array<uint8_t>& bytes)
{
    Shader* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kNoTransferOptions);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    shader->VirtualTransfer(reader);
    reader.GetCacheReader().End();
    return shader;
}

void BM_ReadAndBuild(benchmark::State& state)
{
    Setup& setup = GetSetup();
    for (auto _ : state)
    {
        Shader* shader = ReadShader(setup.bytes);
        // Must precede AfterLoad, and the runtime shader is fetched only after both.
        shader->PrepareAfterLoad();
        shader->AfterLoad(0);
        benchmark::DoNotOptimize(shader->GetRuntimeShader());
        // Destruction is timed in both benchmarks. Here it includes the runtime shader, so the
        // ratio covers tearing down as well as building.
        DestroySingleObject(shader);
    }
}
BENCHMARK(BM_ReadAndBuild);

// The same loop without the two load steps, which makes it the baseline for their cost.
void BM_ReadOnly(benchmark::State& state)
{
    Setup& setup = GetSetup();
    for (auto _ : state)
    {
        Shader* shader = ReadShader(setup.bytes);
        benchmark::DoNotOptimize(shader->GetParsedForm());
        DestroySingleObject(shader);
    }
}
BENCHMARK(BM_ReadOnly);

void PrintRatios(const bench::RunTimes& times)
{
    // A ratio of 1.5 would mean that building and releasing the runtime shader adds half the time
    // of the plain read.
    bench::PrintRatio(times, "Shader read and build / stream read alone", "BM_ReadAndBuild", "BM_ReadOnly");
}
} // namespace

int main(int argc, char** argv)
{
    // Needed before any benchmark runs, because ReadShader creates its shader by type through the
    // object model.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
