// Variant selection and pass application on the recording device with its
// recording off, each beside the least hand-written code that gives the same
// answer: the best variant of 256 against a plain popcount loop over the
// same keyword sets, a variant cache hit against one XXH32 of the 32-byte
// set, and applying a pass whose variant and state record are ready against
// the same device calls with their arguments precomputed. The ratios are
// printed after the run.
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <bit>
#include <climits>
#include <vector>

namespace
{
// The fixture's program and the plain loop both hold exactly these 256 sets, added in the same
// order.
constexpr int kVariants = 256;

// Gives the same set for the same number on every run. The product wraps modulo 2^64, while i << 7
// differs for each i, so no two variants share a set. Variant 0 is empty, and variant 1 has 128 in
// words[1] and 1 in words[2].
ShaderKeywordSet VariantKeywords(int i)
{
    ShaderKeywordSet set;
    set.words[0] = uint64_t(i) * 0x9E3779B97F4A7C15ull;
    set.words[1] = uint64_t(i) << 7;
    set.words[2] = uint64_t(i & 7);
    set.words[3] = 0;
    return set;
}

// Variant 200's keywords plus two bits (5 is binary 101) in words[3], where every variant has
// zero. No variant matches exactly, yet under the plain loop's scoring variant 200 is the one
// winner: it shares all of its bits and has no extra ones, while any other set lacks a shared bit
// or pays for an extra one.
ShaderKeywordSet Requested()
{
    ShaderKeywordSet set = VariantKeywords(200);
    set.words[3] = 5;
    return set;
}

struct Fixture
{
    Fixture()
    {
        // Keeps the device from logging calls, which would otherwise add its own cost to the timed
        // loops.
        device.recording = false;
        program = CORVA_NEW(ShaderProgram, kMemShader)(kMemShader, kVariants, kShaderStageVertex);
        dynamic_array<uint8_t> blob(kMemShader);
        for (int i = 0; i < kVariants; ++i)
            program->AddVariant(
                CORVA_NEW(Tintwork::SubProgram, kMemShader)("Bench", 2, blob, nullptr, VariantKeywords(i)));
    }
    // The destructor body runs before the members are destroyed, so the program is released while
    // the device is still installed.
    ~Fixture() { program->Release(); }

    RecordingGfxDevice device;
    // Declared after the device it points to, so that it is destroyed first and the device is
    // uninstalled before it goes away.
    ScopedGfxDevice installed{&device};
    ShaderProgram* program;
};

void BM_FindBestVariant(benchmark::State& state)
{
    Fixture fixture;
    const ShaderKeywordSet requested = Requested();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.program->FindBestVariant(requested));
}
BENCHMARK(BM_FindBestVariant);

void BM_PopcountLoop(benchmark::State& state)
{
    std::vector<ShaderKeywordSet> sets;
    for (int i = 0; i < kVariants; ++i)
        sets.push_back(VariantKeywords(i));
    const ShaderKeywordSet requested = Requested();
    for (auto _ : state)
    {
        int best = -1;
        // Starting at INT_MIN lets the first variant win even with a negative score, so best never
        // stays at -1.
        int bestScore = INT_MIN;
        for (int i = 0; i < kVariants; ++i)
        {
            int score = 0;
            // Each shared keyword adds 1 and each keyword that was not requested costs 16. Three
            // shared and one extra give 3 - 16 = -13, which loses to the empty variant's 0.
            // std::popcount returns int, so the subtraction stays signed.
            for (int w = 0; w < 4; ++w)
                score += std::popcount(sets[i].words[w] & requested.words[w]) -
                         16 * std::popcount(sets[i].words[w] & ~requested.words[w]);
            // The strict comparison keeps the earliest variant on a tie.
            if (score > bestScore)
            {
                bestScore = score;
                best = i;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PopcountLoop);

void BM_CacheHit(benchmark::State& state)
{
    Fixture fixture;
    const ShaderKeywordSet requested = Requested();
    int status;
    // One call ahead of timing puts the answer for this set in the cache, so the loop measures
    // hits only.
    fixture.program->FindVariant(requested, nullptr, status);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.program->FindVariant(requested, nullptr, status));
}
BENCHMARK(BM_CacheHit);

void BM_HashOnly(benchmark::State& state)
{
    ShaderKeywordSet requested = Requested();
    for (auto _ : state)
    {
        // Makes the compiler treat the set as changed on each pass. Without this the hash of a
        // constant input could be computed once and moved out of the loop, and for the same reason
        // the set is not const.
        benchmark::DoNotOptimize(requested);
        benchmark::DoNotOptimize(XXH32(requested.words, sizeof(requested.words), 0x8f37154b));
    }
}
BENCHMARK(BM_HashOnly);

// The base is constructed first and destroyed last, so the device is installed for the whole life
// of the pass, its programs and its sheets.
struct PassFixture : Fixture
{
    PassFixture()
    {
        pass = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindNormal);
        ShaderProgram* vertex = CORVA_NEW(ShaderProgram, kMemShader)(kMemShader, 1, kShaderStageVertex);
        ShaderProgram* fragment = CORVA_NEW(ShaderProgram, kMemShader)(kMemShader, 1, kShaderStageFragment);
        dynamic_array<uint8_t> blob(kMemShader);
        vertex->AddVariant(CORVA_NEW(Tintwork::SubProgram, kMemShader)("Bench", 2, blob, nullptr, ShaderKeywordSet()));
        fragment->AddVariant(
            CORVA_NEW(Tintwork::SubProgram, kMemShader)("Bench", 2, blob, nullptr, ShaderKeywordSet()));
        pass->m_State.SetStageProgram(kShaderStageVertex, vertex);
        pass->m_State.SetStageProgram(kShaderStageFragment, fragment);
        // The local references are dropped only after the state has been given the programs. From
        // here on the pass keeps them alive.
        vertex->Release();
        fragment->Release();
        // Creates the record under key 0 ahead of timing. The hand-written benchmark dereferences
        // FindStateRecord(0) unchecked and relies on this call.
        pass->m_State.EnsureStateRecord(0, nullptr, &global);
        // The context points at a member of this same object, so a copied fixture would still
        // refer to the first one's sheet.
        context.properties = &global;
        // The first application does the one-time work, so that timed calls find the variant and
        // the state record ready.
        pass->ApplyPass(0, &material, context, nullptr, nullptr);
    }
    // Releases the pass before the sheets and the context it was applied with are destroyed.
    ~PassFixture() { pass->Release(); }

    ShaderPropertySheet material{kMemShader};
    ShaderPropertySheet global{kMemShader};
    ShaderPassContext context;
    Tintwork::Pass* pass;
};

void BM_ApplyPass(benchmark::State& state)
{
    PassFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.pass->ApplyPass(0, &fixture.material, fixture.context, nullptr, nullptr));
}
BENCHMARK(BM_ApplyPass);

void BM_HandWrittenDeviceCalls(benchmark::State& state)
{
    PassFixture fixture;
    GfxDevice& device = fixture.device;
    const Tintwork::DeviceStateRecord& record = *fixture.pass->m_State.FindStateRecord(0);
    Tintwork::SubProgram* vertex = fixture.pass->m_State.GetStageProgram(kShaderStageVertex)->GetVariant(0);
    Tintwork::SubProgram* fragment = fixture.pass->m_State.GetStageProgram(kShaderStageFragment)->GetVariant(0);
    // Indexed by shader stage: slot 0 stays empty, slot 1 is taken as vertex and slot 2 as
    // fragment, and later slots become null. The initialiser's order must follow the stage
    // constants, here and in the parameters.
    const GpuProgram* programs[kShaderStageCount] = {nullptr, vertex->GetGpuProgram(), fragment->GetGpuProgram()};
    const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, &vertex->m_Parameters,
                                                                 &fragment->m_Parameters};
    for (auto _ : state)
    {
        // Every argument was fetched before the loop, so only the device calls are timed: programs
        // and parameters first, then the four fixed-function states from the record.
        device.AddBatchingStats();
        device.SetShadersMainThread(programs, parameters, &fixture.material, &fixture.context);
        device.ClearMatrixChangeFlags();
        device.SetBlendState(record.blend);
        device.SetDepthState(record.depth);
        device.SetRasterState(record.raster);
        device.SetStencilState(record.stencil, 0);
        // Gives this loop a value to consume, as the other loop consumes the result of ApplyPass.
        benchmark::DoNotOptimize(vertex->m_ChannelMask);
    }
}
BENCHMARK(BM_HandWrittenDeviceCalls);

void PrintRatios(const bench::RunTimes& times)
{
    // The numerator comes first. These strings must equal the registered function names, or the
    // times are not found.
    bench::PrintRatio(times, "FindBestVariant / popcount loop", "BM_FindBestVariant", "BM_PopcountLoop");
    bench::PrintRatio(times, "cache hit / XXH32 of 32 bytes", "BM_CacheHit", "BM_HashOnly");
    bench::PrintRatio(times, "ApplyPass / hand-written device calls", "BM_ApplyPass", "BM_HandWrittenDeviceCalls");
}
} // namespace

int main(int argc, char** argv)
{
    // Only the runtime is started here. The graphics device is installed by each benchmark's own
    // fixture and removed again at its end.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
