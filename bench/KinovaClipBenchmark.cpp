// SampleClip of a 240-curve clip (160 streamed, 60 dense, 20 constant)
// advanced by 1/60 s for 600 calls, beside a hand-written loop over the same
// segment words with its own per-curve cache and the same dense
// interpolation; and WriteClipValues for 100 transforms and 50 floats beside
// a hand loop copying through the same index arrays. Neither side allocates
// in its timed loop (counted).
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/ClipSampling.h"
#include "Runtime/Animation/Kinova/ClipValues.h"
#include "bench/BenchmarkSupport.h"
#include "bench/HeapAllocationCount.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using namespace kinova;
using namespace kinova::math;

// The curves lie in this order in the output: streamed at 0 to 159, dense at 160 to 219, constant
// at 220 to 239.
constexpr uint32_t kStreamed = 160;
constexpr uint32_t kDense = 60;
constexpr uint32_t kConstants = 20;
// The last call samples at 599 / 60, about 9.98 s, so a pass stays inside the ten seconds of keys.
constexpr int kCalls = 600;
constexpr float kStep = 1.0f / 60.0f;

// Ten seconds of keys: every curve at 0, then curve c every 1 + c % 3
// frames of 0.1 s; dense rows at 30 per second.
MuscleClipDescription ClipDescription()
{
    MuscleClipDescription d;
    d.streamedCurveCount = kStreamed;
    for (int f = 0; f <= 100; ++f)
    {
        MuscleClipFrame frame{0.1f * float(f), {}};
        // Frame 0 has a key for each curve, so all of them have a segment from the first sample
        // on. Later on curve 2, for instance, has keys only in frames 3, 6, 9 and so on.
        for (uint32_t c = 0; c < kStreamed; ++c)
            if (f == 0 || f % int(1 + c % 3) == 0)
                frame.keys.push_back(MuscleClipSegment{c, 0.01f * float(c % 7), -0.2f, 0.3f + 0.001f * float(c),
                                                       std::sin(0.1f * float(f + c))});
        d.frames.push_back(frame);
    }
    d.denseCurveCount = kDense;
    d.sampleRate = 30.0f;
    // 301 rows at 30 per second cover 0 to 10 s with both ends included.
    for (int row = 0; row < 301; ++row)
        for (uint32_t c = 0; c < kDense; ++c)
            d.denseSamples.push_back(std::cos(0.05f * float(row) + float(c)));
    d.constants.assign(kConstants, 0.5f);
    return d;
}

// The allocator is declared first because the initialiser of constant already uses it. The clip
// must be built before its memory and output are created, as both are made from the finished clip.
struct SampledClip
{
    memory::KinovaAllocator allocator{kMemAnimation};
    ClipMuscleConstant* constant;
    ClipMemory* memory;
    ClipOutput* output;

    SampledClip() : constant(CreateClipMuscleConstant(allocator)), memory(nullptr), output(nullptr)
    {
        BuildMuscleClip(*constant, ClipDescription(), allocator);
        memory = CreateClipMemory(*constant->m_Clip, ClipCurveCount(*constant->m_Clip), allocator);
        output = CreateClipOutput(*constant->m_Clip, allocator);
    }
};

SampledClip& TheClip()
{
    // Shared by SidesAgree and both sampling benchmarks, so they all read the same clip data.
    static SampledClip clip;
    return clip;
}

// The same sampling written out over plain arrays.
struct HandSampler
{
    // The pointers refer to the clip's own data, so the clip must outlive the sampler.
    const uint32_t* words;
    uint64_t wordCount;
    const DenseClip* dense;
    const float* constants;
    // For each curve, the start time of its current segment and the four coefficients of its
    // cubic.
    float segmentTime[kStreamed], a[kStreamed], b[kStreamed], c[kStreamed], d[kStreamed];
    float cachedTime;
    // Index of the next unread word; everything before it has already gone into the arrays above.
    uint64_t position;
    float output[kStreamed + kDense + kConstants];

    explicit HandSampler(const Clip& clip)
        : words(clip.m_StreamedClip.data.begin()), wordCount(clip.m_StreamedClip.data.size()), dense(&clip.m_DenseClip),
          constants(clip.m_ConstantClip.data.begin())
    {
        Restart();
    }

    void Restart()
    {
        // No time is less than minus infinity, so the next Sample reads on from the first word
        // without restarting again.
        cachedTime = -std::numeric_limits<float>::infinity();
        position = 0;
        std::memset(segmentTime, 0, sizeof(segmentTime));
        std::memset(a, 0, sizeof(a));
        std::memset(b, 0, sizeof(b));
        std::memset(c, 0, sizeof(c));
        std::memset(d, 0, sizeof(d));
    }

    static float Bits(uint32_t word)
    {
        float f;
        // Copies the bits, since reading the word through a float pointer would break the aliasing
        // rules.
        std::memcpy(&f, &word, 4);
        return f;
    }

    // Out of line, as SampleClip is to its caller.
    __attribute__((noinline)) void Sample(float x)
    {
        // Only the latest segment of each curve is kept, so going back means reading from the
        // start. In the benchmark this happens once per pass, when the time drops from about 9.98
        // s to 0.
        if (x < cachedTime)
            Restart();
        // Applies each frame that has begun by x, including one that starts exactly at x. Two
        // words must be left for the time and the key count.
        while (position + 2 <= wordCount && x >= Bits(words[position]))
        {
            const float time = Bits(words[position]);
            const uint32_t keys = words[position + 1];
            const uint32_t* key = words + position + 2;
            for (uint32_t k = 0; k < keys; ++k, key += 5)
            {
                // A key is five words: the curve number and the four coefficients. Curves without
                // a key in this frame keep their older segment.
                const uint32_t curve = key[0];
                segmentTime[curve] = time;
                a[curve] = Bits(key[1]);
                b[curve] = Bits(key[2]);
                c[curve] = Bits(key[3]);
                d[curve] = Bits(key[4]);
            }
            // Steps over the header and the keys: a frame with 3 keys takes 2 + 15 = 17 words.
            position += 2 + 5 * uint64_t(keys);
        }
        cachedTime = x;
        for (uint32_t i = 0; i < kStreamed; ++i)
        {
            // The cubic runs on the time since the curve's own segment began, not on clip time.
            const float u = x - segmentTime[i];
            output[i] = ((a[i] * u + b[i]) * u + c[i]) * u + d[i];
        }
        // The time in rows: with a begin time of 0 and 30 rows per second, 1.25 s gives 37.5,
        // which is halfway between rows 37 and 38.
        float f = (x - dense->m_BeginTime) * dense->m_SampleRate;
        // Limits the value before it is converted to an integer, which would be undefined for a
        // float out of range.
        f = std::min(std::max(f, -1.0f), float(dense->m_FrameCount));
        float whole;
        const float w = std::modf(f, &whole);
        const int32_t last = dense->m_FrameCount - 1;
        // Past the last row both indices become that row, so the interpolation gives its value
        // whatever the weight.
        const int32_t i0 = std::clamp(int32_t(whole), 0, last), i1 = std::clamp(int32_t(whole) + 1, 0, last);
        const float* p = dense->m_SampleArray.begin() + size_t(i0) * kDense;
        const float* q = dense->m_SampleArray.begin() + size_t(i1) * kDense;
        for (uint32_t k = 0; k < kDense; ++k)
            output[kStreamed + k] = p[k] + w * (q[k] - p[k]);
        std::memcpy(output + kStreamed + kDense, constants, kConstants * sizeof(float));
    }
};

// Runs the body as the timed loop and turns the benchmark into an error if the heap count moved
// meanwhile. The body is a template parameter, so it can be inlined.
template <class Body> void CountedLoop(benchmark::State& state, Body body)
{
    const size_t before = bench::HeapAllocationCount();
    for (auto _ : state)
        body();
    if (bench::HeapAllocationCount() != before)
        state.SkipWithError("the timed loop allocated");
}

void BM_SampleClip(benchmark::State& state)
{
    SampledClip& clip = TheClip();
    const Clip& data = *clip.constant->m_Clip;
    CountedLoop(state,
                [&]
                {
                    // One iteration is a whole pass of 600 samples, so the reported time is for
                    // the pass and not for one call.
                    for (int i = 0; i < kCalls; ++i)
                        SampleClip(data, float(i) * kStep, *clip.memory, *clip.output);
                    benchmark::DoNotOptimize(clip.output->m_Values.Get()[100]);
                    benchmark::ClobberMemory();
                });
}
BENCHMARK(BM_SampleClip);

void BM_HandWrittenSampler(benchmark::State& state)
{
    SampledClip& clip = TheClip();
    // Allocated before CountedLoop takes its first count and deleted after its last, so it isn't
    // held against the timed loop.
    HandSampler& sampler = *new HandSampler(*clip.constant->m_Clip);
    CountedLoop(state,
                [&]
                {
                    for (int i = 0; i < kCalls; ++i)
                        sampler.Sample(float(i) * kStep);
                    benchmark::DoNotOptimize(sampler.output[100]);
                    benchmark::ClobberMemory();
                });
    delete &sampler;
}
BENCHMARK(BM_HandWrittenSampler);

constexpr uint32_t kTransforms = 100;
constexpr uint32_t kFloats = 50;
// Curves: 100 positions (3 each), 100 quaternions (4), 100 scales (3), 50
// floats; every tenth value of each kind has no curve.
constexpr uint32_t kCurves = kTransforms * 10 + kFloats;

// The layout and the binding point into the vectors of this object, so these must not grow once
// the pointers are taken, and the object must not be copied. It exists only as the static in
// Writing().
struct ValueWriting
{
    memory::KinovaAllocator allocator{kMemAnimation};
    std::vector<ValueConstant> entries;
    ValueArrayConstant layout;
    ValueArray* base;
    ValueArray* output;
    ValueArrayMask* mask;
    std::vector<float> curves;
    ClipOutput* clip;
    std::vector<int16_t> positions, quaternions, eulers, orders, scales, floats;
    ClipValueBinding binding;

    ValueWriting()
    {
        for (uint32_t kind : {kValuePosition, kValueQuaternion, kValueScale})
            for (uint32_t i = 0; i < kTransforms; ++i)
                entries.push_back(ValueConstant{uint32_t(entries.size()), kind, i});
        for (uint32_t i = 0; i < kFloats; ++i)
            entries.push_back(ValueConstant{uint32_t(entries.size()), kValueFloat, i});
        layout.m_ValueArray.m_Count = uint32_t(entries.size());
        layout.m_ValueArray.m_Data.Set(entries.data());
        base = CreateValueArray(&layout, allocator);
        output = CreateValueArray(&layout, allocator);
        mask = CreateValueArrayMask(&layout, allocator);
        curves.resize(kCurves);
        for (uint32_t i = 0; i < kCurves; ++i)
            curves[i] = 0.5f + std::sin(float(i));
        // The clip output is put together by hand around the curves vector, so that no sampling is
        // needed to have values to write.
        clip = static_cast<ClipOutput*>(allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput)));
        new (clip) ClipOutput();
        clip->m_Values.Set(curves.data());
        clip->m_Count = kCurves;
        for (uint32_t i = 0; i < kTransforms; ++i)
        {
            // True for 9, 19 and so on up to 99, which sends a tenth of the values down the path
            // without a curve.
            const bool none = i % 10 == 9;
            positions.push_back(none ? -1 : int16_t(3 * i));
            // Quaternion curves follow the 300 position curves, scales start at 700 and floats at
            // 1000. Transform 12 has its position at 36, its quaternion at 348 and its scale at
            // 736.
            quaternions.push_back(none ? -1 : int16_t(300 + 4 * i));
            // No transform has an Euler curve, so the rotations come from the quaternion indices
            // alone.
            eulers.push_back(-1);
            orders.push_back(0);
            scales.push_back(none ? -1 : int16_t(700 + 3 * i));
        }
        for (uint32_t i = 0; i < kFloats; ++i)
            floats.push_back(i % 10 == 9 ? -1 : int16_t(1000 + i));
        binding.positionIndices = positions.data();
        binding.quaternionIndices = quaternions.data();
        binding.eulerIndices = eulers.data();
        binding.eulerRotationOrders = orders.data();
        binding.scaleIndices = scales.data();
        binding.floatIndices = floats.data();
    }
};

ValueWriting& Writing()
{
    static ValueWriting writing;
    return writing;
}

void BM_WriteClipValues(benchmark::State& state)
{
    ValueWriting& w = Writing();
    CountedLoop(state,
                [&]
                {
                    WriteClipValues(w.base, *w.clip, w.binding, 4, w.output, w.mask, false, nullptr);
                    benchmark::DoNotOptimize(w.output->m_QuaternionValues.Get()[5]);
                    benchmark::ClobberMemory();
                });
}
BENCHMARK(BM_WriteClipValues);

// Copies count values of one kind. A negative index means no curve: the value then comes from base
// and its flag is cleared, so each output and flag is written on every call.
template <class T>
inline void HandCopy(const int16_t* indices, const float* curves, const T* base, T* values, bool* flags, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (index >= 0)
        {
            // A float takes one curve; the wider type takes three in a row and a fourth component
            // of 0.
            if constexpr (sizeof(T) == sizeof(float))
                values[i] = curves[index];
            else
                values[i] = float4(curves[index], curves[index + 1], curves[index + 2], 0.0f);
            flags[i] = true;
        }
        else
        {
            values[i] = base[i];
            flags[i] = false;
        }
    }
}

// Out of line, as WriteClipValues is to its caller.
__attribute__((noinline)) void HandWriteValues(ValueWriting& w)
{
    const float* curves = w.curves.data();
    HandCopy(w.positions.data(), curves, w.base->m_PositionValues.Get(), w.output->m_PositionValues.Get(),
             w.mask->m_PositionValues.Get(), kTransforms);
    float4* q = w.output->m_QuaternionValues.Get();
    bool* qFlags = w.mask->m_QuaternionValues.Get();
    for (uint32_t i = 0; i < kTransforms; ++i)
    {
        const int32_t index = w.quaternions[i];
        if (index >= 0)
        {
            const float4 v(curves[index], curves[index + 1], curves[index + 2], curves[index + 3]);
            // Curve values needn't have unit length, so they are normalised. A squared length of
            // 1e-30 or less gives the identity, as dividing by a length near zero would blow up.
            q[i] = dot4(v, v) > 1e-30f ? normalize(v) : quatIdentity();
            qFlags[i] = true;
        }
        else
        {
            q[i] = w.base->m_QuaternionValues.Get()[i];
            qFlags[i] = false;
        }
    }
    HandCopy(w.scales.data(), curves, w.base->m_ScaleValues.Get(), w.output->m_ScaleValues.Get(),
             w.mask->m_ScaleValues.Get(), kTransforms);
    HandCopy(w.floats.data(), curves, w.base->m_FloatValues.Get(), w.output->m_FloatValues.Get(),
             w.mask->m_FloatValues.Get(), kFloats);
}

void BM_HandWrittenValueCopy(benchmark::State& state)
{
    ValueWriting& w = Writing();
    CountedLoop(state,
                [&]
                {
                    HandWriteValues(w);
                    benchmark::DoNotOptimize(w.output->m_QuaternionValues.Get()[5]);
                    benchmark::ClobberMemory();
                });
}
BENCHMARK(BM_HandWrittenValueCopy);

// Both sides give the same samples and values.
bool SidesAgree()
{
    SampledClip& clip = TheClip();
    HandSampler& sampler = *new HandSampler(*clip.constant->m_Clip);
    bool same = true;
    for (int i = 0; i < kCalls && same; ++i)
    {
        SampleClip(*clip.constant->m_Clip, float(i) * kStep, *clip.memory, *clip.output);
        sampler.Sample(float(i) * kStep);
        // Compares the bytes of all 240 outputs with no tolerance, so even a reordered sum in
        // HandSampler::Sample can fail the check. The loop ends at the first difference.
        same = std::memcmp(clip.output->m_Values.Get(), sampler.output, sizeof(sampler.output)) == 0;
    }
    delete &sampler;
    return same;
}
} // namespace

int main(int argc, char** argv)
{
    // The check also builds the shared clip, before any timing. A mismatch ends the run, since the
    // ratio would compare different work.
    if (!SidesAgree())
    {
        std::fprintf(stderr, "the hand-written sampler does not match SampleClip\n");
        return 1;
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nSampleClip / hand-written sampler (target at most 1.2):\n");
            // The names must match the benchmark functions above, or their times won't be found.
            bench::PrintRatio(times, "240 curves, 600 steps of 1/60 s", "BM_SampleClip", "BM_HandWrittenSampler");
            std::printf("\nWriteClipValues / hand-written copy (target at most 1.3):\n");
            bench::PrintRatio(times, "100 transforms and 50 floats", "BM_WriteClipValues", "BM_HandWrittenValueCopy");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
