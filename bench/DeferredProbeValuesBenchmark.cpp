// The deferred passes' per-object light-probe coefficients over 10,000
// interpolated nodes, each in a cell of its own probes, beside a plain loop
// that sums the same weighted coefficients and compares them with the last
// ones. Prints the ratio (target <= 1.3).

#include "Runtime/Camera/RenderLoops/DeferredProbeValues.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/GI/LightProbes.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kProbeNodes = 10000;
constexpr int kProbes = 64;

struct ProbeScene
{
    ProbeScene()
    {
        device.recording = false;
        SetGfxDevice(&device);
        for (int p = 0; p < kProbes; ++p)
        {
            SphericalHarmonicsL2& sh = data.coefficients.emplace_back();
            // The step of 31 between probes is larger than the 27 floats of an L2 set, so no two
            // probes share a value and a wrong index would change the sum.
            for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
                sh.sh[k] = float(p * 31 + k) * 0.01f;
            data.occlusion.push_back(Vector4f(1, 1, 1, 1));
            data.positions.push_back(Vector3f(float(p), 0, 0));
        }
        // Cell t uses probes t to t + 3, which gives 61 cells for 64 probes. The probes lie on a
        // line, so the cells enclose no volume; the nodes below therefore carry their cell and
        // weights ready-made.
        for (int t = 0; t + 3 < kProbes; ++t)
        {
            ProbeTetrahedron& cell = data.tetrahedra.emplace_back();
            std::memset(&cell, 0, sizeof(cell));
            for (int i = 0; i < 4; ++i)
                cell.indices[i] = t + i;
        }
        data.valid = true;
        context.data = &data;
        context.flags = LightProbeContext::kHasProbes | LightProbeContext::kHasTetrahedra;
        context.ambientProbe.SetZero();
        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        cull->nodeQueue.Reset(kProbeNodes);
        RenderNode* nodes = cull->nodeQueue.GetNodes();
        std::memset(static_cast<void*>(nodes), 0, sizeof(RenderNode) * kProbeNodes);
        for (int n = 0; n < kProbeNodes; ++n)
        {
            // The weights add up to 1.375 and not to 1, which is fine for timing because both
            // sides use the same ones. From one node to the next both the cell and f change, so
            // the sums differ and the change test does not save any work.
            const float f = float(n % 97) / 97.0f;
            nodes[n].probeSample =
                RenderNodeProbeSample{Vector4f(f, 1 - f, 0.25f, 0.125f), 0, int32_t(n % int(data.tetrahedra.size()))};
        }
    }
    ~ProbeScene() { cull->Release(); }

    RecordingGfxDevice device;
    LightProbeData data;
    LightProbeContext context;
    CullRenderData* cull = nullptr;
};

ProbeScene& Scene()
{
    static ProbeScene s_Scene;
    return s_Scene;
}

void BM_SetPerObjectLightProbeSH(benchmark::State& state)
{
    ProbeScene& scene = Scene();
    DrawBatcher batcher(scene.device, nullptr, *scene.cull, false, false, false);
    const RenderNode* nodes = scene.cull->nodeQueue.GetNodes();
    for (auto _ : state)
    {
        // A fresh cache per iteration keeps the last node of one round from affecting the first
        // node of the next; the plain loop resets its last value in the same way.
        SHCache cache(batcher);
        for (int n = 0; n < kProbeNodes; ++n)
        {
            SetPerObjectLightProbeSH(cache, batcher, scene.context, nodes[n], true);
            batcher.ApplyPendingOverrides();
        }
        benchmark::DoNotOptimize(cache.GetLast().sh[0]);
    }
}
BENCHMARK(BM_SetPerObjectLightProbeSH);

// The same sums and the same change test, written out; the values go to
// the same batcher's SH setter.
void BM_PlainWeightedSum(benchmark::State& state)
{
    ProbeScene& scene = Scene();
    DrawBatcher batcher(scene.device, nullptr, *scene.cull, false, false, false);
    const RenderNode* nodes = scene.cull->nodeQueue.GetNodes();
    for (auto _ : state)
    {
        SphericalHarmonicsL2 last;
        for (int n = 0; n < kProbeNodes; ++n)
        {
            const RenderNodeProbeSample& sample = nodes[n].probeSample;
            // The cell gives four probe indices, and weight i belongs to index i. Node 62 reads
            // cell 1, so its weights apply to probes 1, 2, 3 and 4.
            const ProbeTetrahedron& cell = scene.data.tetrahedra[size_t(sample.tetIndex)];
            SphericalHarmonicsL2 sum;
            for (int i = 0; i < 4; ++i)
            {
                const float w = (&sample.weights.x)[i];
                const float* c = scene.data.coefficients[size_t(cell.indices[i])].sh;
                for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
                    sum.sh[k] += w * c[k];
            }
            // The comparison is bitwise, so even a change from 0.0 to -0.0 counts as new values.
            if (std::memcmp(sum.sh, last.sh, sizeof(sum.sh)) != 0)
            {
                last = sum;
                SetSH(batcher, sum);
            }
            // Called for every node, changed or not, exactly as in the measured loop, so that this
            // cost is equal on both sides.
            batcher.ApplyPendingOverrides();
        }
        benchmark::DoNotOptimize(last.sh[0]);
    }
}
BENCHMARK(BM_PlainWeightedSum);

void PrintRatios(const bench::RunTimes& times)
{
    // The quotient is the first benchmark's time over the second's, so the order of the two names
    // matters, and each has to match its registered function.
    bench::PrintRatio(times, "probe SH / plain weighted sum (<= 1.3)", "BM_SetPerObjectLightProbeSH",
                      "BM_PlainWeightedSum");
}
} // namespace

int main(int argc, char** argv)
{
    // The object model starts before any benchmark runs; the scene is a function-local static, so
    // it is not built earlier than that.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
