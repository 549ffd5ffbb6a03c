// The OpenGL ES device on Mesa (llvmpipe, headless) against the same GL
// calls written by hand, in the same run.
// - draws: 1,000 indexed quad draws per iteration, four programs changing
//   every ten draws and a new world matrix per draw, through SetShaders, the
//   state setters and DrawBuffers; the hand-written loop issues the program,
//   the matrix uniform, the buffers, the attribute pointers and
//   glDrawElements (target: at most 1.3 of the raw loop);
// - state filtering: 10,000 blend-state sets cycling through three states
//   against the GL calls of those changes (target: at most 1.1), and the
//   current state set again (target: at most 0.1 of the raw changes).

#include "bench/BenchmarkSupport.h"
#include "bench/GLESBenchSupport.h"
#include "bench/GLESDeviceFrame.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kStateSets = 10000;

BENCHMARK(bench::BM_GLESFrame<true>)->Name("BM_DeviceDraws")->Unit(benchmark::kMicrosecond);
BENCHMARK(bench::BM_GLESFrame<false>)->Name("BM_RawDraws")->Unit(benchmark::kMicrosecond);

// 0: the three states in turn; 1: the raw calls of those changes; 2: the
// current state again.
template <int Mode> void BM_States(benchmark::State& state)
{
    bench::GLESFrameSetup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    GfxDeviceGLES& device = *setup.device;
    ApiLayerGLES& api = device.GetApi();
    const EntryPointsGLES& gl = api.GL();
    device.SetBlendState(setup.blends[0]);
    for (auto _ : state)
    {
        for (int i = 0; i < kStateSets; ++i)
        {
            const int next = i % 3;
            if (Mode == 0)
                device.SetBlendState(setup.blends[next]);
            else if (Mode == 2)
                device.SetBlendState(setup.blends[0]);
            else if (next == 0)
                gl.Disable(GL_BLEND);
            else if (next == 1)
            {
                gl.Enable(GL_BLEND);
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
                gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            }
            else
                gl.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
        }
        benchmark::ClobberMemory();
    }
    if (gl.GetError() != GL_NO_ERROR)
        state.SkipWithError("GL reported an error");
    state.SetItemsProcessed(state.iterations() * kStateSets);
}
BENCHMARK(BM_States<0>)->Name("BM_DeviceStateCycle")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_States<1>)->Name("BM_RawStateCycle")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_States<2>)->Name("BM_DeviceStateRepeat")->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "1k quad draws: device / raw GL", "BM_DeviceDraws", "BM_RawDraws");
    bench::PrintRatio(times, "10k blend sets, three states: device / raw GL", "BM_DeviceStateCycle",
                      "BM_RawStateCycle");
    bench::PrintRatio(times, "10k blend sets, the current state: device / raw GL changes", "BM_DeviceStateRepeat",
                      "BM_RawStateCycle");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
