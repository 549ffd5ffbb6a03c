// Evaluation of a 16-key curve at random times, through the segment cache and
// without it; each benchmark makes 10,000,000 evaluations and reports
// nanoseconds per evaluation (the time of one iteration).
#include "Runtime/Services/Curves/AnimationCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int64_t kEvaluations = 10000000;

AnimationCurve MakeCurve(int wrapMode)
{
    AnimationCurve curve;
    for (int i = 0; i < 16; ++i)
        curve.InsertKey(KeyframeFloat(float(i) * 0.5f, std::sin(float(i))));
    for (int i = 0; i < 16; ++i)
        curve.AutoSmoothTangent(i, 0.0f);
    curve.SetPreInfinity(wrapMode);
    curve.SetPostInfinity(wrapMode);
    return curve;
}

// Times over the key range and one range beyond it on either side.
std::vector<float> RandomTimes()
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> distribution(-7.5f, 15.0f);
    std::vector<float> times(1 << 16);
    for (float& t : times)
        t = distribution(random);
    return times;
}

template <class Evaluate> void Run(benchmark::State& state, Evaluate evaluate)
{
    const std::vector<float> times = RandomTimes();
    const size_t mask = times.size() - 1;
    size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        sum += evaluate(times[i++ & mask]);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_EvaluateCached(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve(kWrapRepeat);
    Run(state, [&](float t) { return curve.Evaluate(t); });
}

void BM_EvaluateUncached(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve(kWrapRepeat);
    Run(state, [&](float t) { return curve.EvaluateUncached(t); });
}

void BM_EvaluateClamped(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve(kWrapClamp);
    Run(state, [&](float t) { return curve.EvaluateClamped(t); });
}
} // namespace

BENCHMARK(BM_EvaluateCached)->Iterations(kEvaluations)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EvaluateUncached)->Iterations(kEvaluations)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EvaluateClamped)->Iterations(kEvaluations)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
