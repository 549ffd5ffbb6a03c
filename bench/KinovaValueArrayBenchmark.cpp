// Value array work of one mixer over a layout of 64 positions, 64
// quaternions, 16 scales and 128 floats: the written mask cleared, four
// inputs accumulated and the remainder filled from the defaults, beside a
// hand-written loop over plain arrays doing the same arithmetic with the
// same hemisphere test; and the creation and destruction of such a value
// array through the engine heap beside one malloc and free of the block
// filled with the same defaults.
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/ValueArray.h"
#include "bench/BenchmarkSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{
using namespace kinova;
using namespace kinova::math;

constexpr uint32_t kPositions = 64;
constexpr uint32_t kQuaternions = 64;
constexpr uint32_t kScales = 16;
constexpr uint32_t kFloats = 128;
constexpr int kInputs = 4;
// The weights add up to about 0.75, so after four inputs roughly a quarter of each provided value
// still has to come from the defaults. A sum of 1 or more would leave the remainder step nothing
// to add.
constexpr float kWeights[kInputs] = {0.1f, 0.2f, 0.3f, 0.15f};

float4 Rotation(float seed)
{
    // The w component stays above 1 for the seeds used here, so the vector never has zero length
    // and can be normalised.
    return normalize(float4(std::sin(seed), std::cos(seed * 1.3f), std::sin(seed * 0.7f), 1.0f + seed * 0.01f));
}

// The layout and every record of the mixer, on the engine heap.
struct MixerRecords
{
    // Declared first and so destroyed last; the destructor also needs it to give back every
    // record.
    memory::KinovaAllocator allocator{kMemAnimation};
    std::vector<ValueConstant> entries;
    ValueArrayConstant layout;
    ValueArray* inputs[kInputs];
    ValueArray* defaults;
    ValueArray* accumulator;
    ValueArrayMask* elements;
    ValueArrayMask* written;
    ValueArrayWeights* weights;

    MixerRecords()
    {
        const std::pair<uint32_t, uint32_t> kinds[] = {{kPositions, kValuePosition},
                                                       {kQuaternions, kValueQuaternion},
                                                       {kScales, kValueScale},
                                                       {kFloats, kValueFloat}};
        // Each entry holds its place in the whole list as identifier, its type, and its index
        // within that type. Quaternion 5 comes after the 64 positions and becomes {69,
        // kValueQuaternion, 5}; the first float is entry 144.
        for (const auto& kind : kinds)
            for (uint32_t i = 0; i < kind.first; ++i)
                entries.push_back(ValueConstant{uint32_t(entries.size()), kind.second, i});
        layout.m_ValueArray.m_Count = uint32_t(entries.size());
        // The layout points straight into the vector, so entries must not grow after this line and
        // must live as long as the layout is used.
        layout.m_ValueArray.m_Data.Set(entries.data());
        for (int k = 0; k < kInputs; ++k)
        {
            inputs[k] = CreateValueArray(&layout, allocator);
            // The inputs get seeds 1 to 4 and the defaults 9. Fill negates the quaternions of even
            // seeds, so the inputs alternate in sign and the defaults share the sign of the first
            // one.
            Fill(inputs[k], float(k + 1));
        }
        defaults = CreateValueArray(&layout, allocator);
        Fill(defaults, 9.0f);
        accumulator = CreateValueArray(&layout, allocator);
        elements = CreateValueArrayMask(&layout, allocator);
        written = CreateValueArrayMask(&layout, allocator);
        weights = CreateValueArrayWeights(&layout, allocator);
        // One element mask serves all four inputs. Clearing each seventh float, 0, 7 and so on up
        // to 126, takes 19 of the 128 out for every input, so the loops also meet elements they
        // have to skip.
        ValueArrayMaskFill(elements, true);
        // Some values an input does not provide.
        for (uint32_t i = 0; i < kFloats; i += 7)
            elements->m_FloatValues.Get()[i] = false;
    }
    ~MixerRecords()
    {
        for (ValueArray* input : inputs)
            DestroyValueArray(input, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArray(accumulator, allocator);
        DestroyValueArrayMask(elements, allocator);
        DestroyValueArrayMask(written, allocator);
        DestroyValueArrayWeights(weights, allocator);
    }

    static void Fill(ValueArray* values, float seed)
    {
        for (uint32_t i = 0; i < values->m_PositionCount; ++i)
            values->m_PositionValues.Get()[i] = float4(seed + i, seed - i, 0.5f * seed, 0.0f);
        // Every other input on the other hemisphere.
        for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        {
            // The seed shifts the angle only slightly, so the four inputs hold nearly the same
            // rotation for an index. What differs clearly is the sign, which is what the
            // hemisphere test has to undo.
            const float4 q = Rotation(float(i) * 0.1f + seed * 0.01f);
            values->m_QuaternionValues.Get()[i] = int(seed) % 2 == 0 ? -q : q;
        }
        for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
            values->m_ScaleValues.Get()[i] = float4(1.0f + seed * 0.1f, 1.0f, 1.0f + i * 0.01f, 0.0f);
        for (uint32_t i = 0; i < values->m_FloatCount; ++i)
            values->m_FloatValues.Get()[i] = seed * float(i);
    }
};

void BM_MixerValueArrays(benchmark::State& state)
{
    MixerRecords m;
    for (auto _ : state)
    {
        // The order is fixed: clear the mask, accumulate the inputs, fill up from the defaults.
        // The mask and the weights carry the state from one call to the next.
        ValueArrayMaskClear(m.written);
        for (int k = 0; k < kInputs; ++k)
            ValueArrayAccumulate(m.inputs[k], m.elements, m.accumulator, m.written, m.weights, kWeights[k]);
        ValueArrayFillRemainder(m.defaults, m.written, m.weights, m.accumulator);
        benchmark::DoNotOptimize(m.accumulator->m_QuaternionValues.Get()[3]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MixerValueArrays);

// The same values as plain arrays.
struct PlainMixer
{
    // All counts are compile-time constants, so the loops over these arrays run without looking up
    // sizes or offsets.
    float4 inputPositions[kInputs][kPositions], inputQuaternions[kInputs][kQuaternions], inputScales[kInputs][kScales];
    float inputFloats[kInputs][kFloats];
    float4 defaultPositions[kPositions], defaultQuaternions[kQuaternions], defaultScales[kScales];
    float defaultFloats[kFloats];
    float4 positions[kPositions], quaternions[kQuaternions], scales[kScales];
    float floats[kFloats];
    bool elementPositions[kPositions], elementQuaternions[kQuaternions], elementScales[kScales], elementFloats[kFloats];
    bool writtenPositions[kPositions], writtenQuaternions[kQuaternions], writtenScales[kScales], writtenFloats[kFloats];
    float weightPositions[kPositions], weightQuaternions[kQuaternions], weightScales[kScales], weightFloats[kFloats];

    explicit PlainMixer(const MixerRecords& m)
    {
        // The bytes are copied as they are, signs of the quaternions included, and the sizes come
        // from the destination arrays. The record's counts must therefore equal the constants
        // above.
        for (int k = 0; k < kInputs; ++k)
        {
            std::memcpy(inputPositions[k], m.inputs[k]->m_PositionValues.Get(), sizeof(inputPositions[k]));
            std::memcpy(inputQuaternions[k], m.inputs[k]->m_QuaternionValues.Get(), sizeof(inputQuaternions[k]));
            std::memcpy(inputScales[k], m.inputs[k]->m_ScaleValues.Get(), sizeof(inputScales[k]));
            std::memcpy(inputFloats[k], m.inputs[k]->m_FloatValues.Get(), sizeof(inputFloats[k]));
        }
        std::memcpy(defaultPositions, m.defaults->m_PositionValues.Get(), sizeof(defaultPositions));
        std::memcpy(defaultQuaternions, m.defaults->m_QuaternionValues.Get(), sizeof(defaultQuaternions));
        std::memcpy(defaultScales, m.defaults->m_ScaleValues.Get(), sizeof(defaultScales));
        std::memcpy(defaultFloats, m.defaults->m_FloatValues.Get(), sizeof(defaultFloats));
        // Only inputs, defaults and element masks are copied. The written masks are left for the
        // caller, who must clear them before the first HandAccumulate.
        std::memcpy(elementPositions, m.elements->m_PositionValues.Get(), sizeof(elementPositions));
        std::memcpy(elementQuaternions, m.elements->m_QuaternionValues.Get(), sizeof(elementQuaternions));
        std::memcpy(elementScales, m.elements->m_ScaleValues.Get(), sizeof(elementScales));
        std::memcpy(elementFloats, m.elements->m_FloatValues.Get(), sizeof(elementFloats));
    }
};

// The flag is fixed at compile time, so the hemisphere test exists only in the quaternion version
// and the other types pay nothing for it. Inside this template the name hides the function
// Rotation.
template <bool Rotation, class T>
inline void HandAccumulate(const T* source, const bool* element, T* value, bool* written, float* weight, uint32_t count,
                           float w)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!element[i])
            continue;
        // Value and weight are reset by the first input that provides the element. This is why
        // clearing the written mask is enough to start a new pass.
        if (!written[i])
        {
            weight[i] = 0.0f;
            value[i] = T();
            written[i] = true;
        }
        weight[i] += w;
        // q and -q are the same rotation, but adding them would cancel out. The source is flipped
        // to the side of the sum so far: the second input, stored negated, is turned back before
        // it is added to the first. A dot product of exactly zero keeps the source as it is.
        if constexpr (Rotation)
            value[i] += (dot4(value[i], source[i]) >= 0.0f ? source[i] : -source[i]) * w;
        else
            value[i] += source[i] * w;
    }
}

template <bool Rotation, class T>
inline void HandFill(const T* defaults, const bool* written, const float* weight, T* value, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // An element that no input provided is left alone and does not take the default.
        if (!written[i])
            continue;
        if (weight[i] < 1.0f)
        {
            // With the four weights here the sum is about 0.75 and the default is added with about
            // 0.25. The flip keeps the default on the same hemisphere as the sum, as during
            // accumulation.
            const float remainder = 1.0f - weight[i];
            if constexpr (Rotation)
                value[i] += (dot4(value[i], defaults[i]) >= 0.0f ? defaults[i] : -defaults[i]) * remainder;
            else
                value[i] += defaults[i] * remainder;
        }
        // A weighted sum of unit quaternions is in general shorter than one, so it is normalised
        // in any case, including when the weights already reached 1 and no default was added.
        if constexpr (Rotation)
            value[i] = normalize(value[i]);
    }
}

void BM_HandWrittenMixer(benchmark::State& state)
{
    MixerRecords records;
    // The plain copy lives on the heap because of its many arrays and is deleted after the timed
    // loop. The records are only its source and are not touched while timing.
    PlainMixer& m = *new PlainMixer(records);
    for (auto _ : state)
    {
        // Only the written masks are cleared; the sums and weights are reset by HandAccumulate
        // when an element is first written.
        std::memset(m.writtenPositions, 0, sizeof(m.writtenPositions));
        std::memset(m.writtenQuaternions, 0, sizeof(m.writtenQuaternions));
        std::memset(m.writtenScales, 0, sizeof(m.writtenScales));
        std::memset(m.writtenFloats, 0, sizeof(m.writtenFloats));
        for (int k = 0; k < kInputs; ++k)
        {
            const float w = kWeights[k];
            // The four types are handled one after another for each input, and only the
            // quaternions use the rotation version.
            HandAccumulate<false>(m.inputPositions[k], m.elementPositions, m.positions, m.writtenPositions,
                                  m.weightPositions, kPositions, w);
            HandAccumulate<true>(m.inputQuaternions[k], m.elementQuaternions, m.quaternions, m.writtenQuaternions,
                                 m.weightQuaternions, kQuaternions, w);
            HandAccumulate<false>(m.inputScales[k], m.elementScales, m.scales, m.writtenScales, m.weightScales, kScales,
                                  w);
            HandAccumulate<false>(m.inputFloats[k], m.elementFloats, m.floats, m.writtenFloats, m.weightFloats, kFloats,
                                  w);
        }
        HandFill<false>(m.defaultPositions, m.writtenPositions, m.weightPositions, m.positions, kPositions);
        HandFill<true>(m.defaultQuaternions, m.writtenQuaternions, m.weightQuaternions, m.quaternions, kQuaternions);
        HandFill<false>(m.defaultScales, m.writtenScales, m.weightScales, m.scales, kScales);
        HandFill<false>(m.defaultFloats, m.writtenFloats, m.weightFloats, m.floats, kFloats);
        benchmark::DoNotOptimize(m.quaternions[3]);
        benchmark::ClobberMemory();
    }
    delete &m;
}
BENCHMARK(BM_HandWrittenMixer);

void BM_CreateDestroyValueArray(benchmark::State& state)
{
    MixerRecords m;
    // A separate allocator with its own label serves the timed calls; the records provide just the
    // layout.
    memory::KinovaAllocator allocator(kMemTempJobAlloc);
    for (auto _ : state)
    {
        ValueArray* values = CreateValueArray(&m.layout, allocator);
        // Touching a value between creation and destruction keeps the pair from being treated as
        // work without effect.
        benchmark::DoNotOptimize(values->m_ScaleValues.Get()[1]);
        DestroyValueArray(values, allocator);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CreateDestroyValueArray);

// The block filled as CreateValueArray fills it, from counts known
// beforehand or counted from the layout (with a tally like the runtime's).
template <bool Count> void MallocFillFree(benchmark::State& state, const ValueArrayConstant& layout)
{
    for (auto _ : state)
    {
        // The known counts apply as they stand when Count is false. Otherwise all four are
        // replaced by the tally below.
        uint32_t positions = kPositions, quaternions = kQuaternions, scales = kScales, floats = kFloats;
        if constexpr (Count)
        {
            // One 64-bit sum serves as several ten-bit counters: an entry adds a single one at the
            // bit position of its type, so no branch on the type is needed. A counter holds up to
            // 1023 before it would spill into the next, and the largest count here is 128.
            constexpr uint64_t kTally[16] = {0, 1ull << 30, 0,          1ull << 40, 1ull << 50,
                                             0, 1ull,       1ull << 10, 1ull << 20, 1ull << 50};
            uint64_t even = 0, odd = 0;
            const ValueConstant* entries = layout.m_ValueArray.begin();
            const uint32_t count = layout.m_ValueArray.size();
            uint32_t i = 0;
            // Two independent sums let neighbouring entries be added without waiting for each
            // other. The min caps unknown types at slot 15, which is zero and counts nothing.
            for (; i + 1 < count; i += 2)
            {
                even += kTally[std::min(entries[i].m_Type, 15u)];
                odd += kTally[std::min(entries[i + 1].m_Type, 15u)];
            }
            // With an odd number of entries the pairwise loop leaves the last one over.
            if (i < count)
                even += kTally[std::min(entries[i].m_Type, 15u)];
            const uint64_t tally = even + odd;
            // The counters read back are positions from bit 0, quaternions from bit 10, scales
            // from bit 20 and floats from bit 30. For this layout that gives 64, 64, 16 and 128.
            positions = uint32_t(tally) & 1023u;
            quaternions = uint32_t(tally >> 10) & 1023u;
            scales = uint32_t(tally >> 20) & 1023u;
            floats = uint32_t(tally >> 30) & 1023u;
        }
        // One block holds the header, 144 float4 values and 128 floats, so a single malloc and a
        // single free are enough.
        const size_t size =
            sizeof(ValueArray) + sizeof(float4) * (positions + quaternions + scales) + sizeof(float) * floats;
        unsigned char* block = static_cast<unsigned char*>(std::malloc(size));
        float4* p = reinterpret_cast<float4*>(block + sizeof(ValueArray));
        // The sections lie end to end: quaternions start 64 float4s after the positions, scales
        // after 128 and floats after 144. Putting the floats last means no padding is needed
        // before them.
        float4* q = p + positions;
        float4* s = q + quaternions;
        float* f = reinterpret_cast<float*>(s + scales);
        std::memset(block, 0, sizeof(ValueArray));
        // Neutral defaults: no translation, the identity rotation with w = 1, a scale of 1 on
        // three axes, and zero for floats.
        for (uint32_t i = 0; i < positions; ++i)
            p[i] = float4(0.0f, 0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < quaternions; ++i)
            q[i] = float4(0.0f, 0.0f, 0.0f, 1.0f);
        for (uint32_t i = 0; i < scales; ++i)
            s[i] = float4(1.0f, 1.0f, 1.0f, 0.0f);
        for (uint32_t i = 0; i < floats; ++i)
            f[i] = 0.0f;
        // The same scale value is touched as in BM_CreateDestroyValueArray, so both sides give the
        // compiler the same reason to keep the fill.
        benchmark::DoNotOptimize(s[1]);
        std::free(block);
        benchmark::ClobberMemory();
    }
}

void BM_MallocFillFree(benchmark::State& state)
{
    // The records are built outside the timed loop and supply only the layout, which this version
    // takes but does not read.
    MixerRecords m;
    MallocFillFree<false>(state, m.layout);
}
BENCHMARK(BM_MallocFillFree);

void BM_MallocCountFillFree(benchmark::State& state)
{
    MixerRecords m;
    MallocFillFree<true>(state, m.layout);
}
BENCHMARK(BM_MallocCountFillFree);

// The two mixers agree.
bool MixersAgree()
{
    MixerRecords records;
    PlainMixer& m = *new PlainMixer(records);
    // Positions and scales are left out here. The floats run the plain version of the templates
    // and the quaternions the rotation version, so both branches are exercised.
    std::memset(m.writtenPositions, 0, sizeof(m.writtenPositions));
    std::memset(m.writtenQuaternions, 0, sizeof(m.writtenQuaternions));
    std::memset(m.writtenFloats, 0, sizeof(m.writtenFloats));
    ValueArrayMaskClear(records.written);
    for (int k = 0; k < kInputs; ++k)
    {
        ValueArrayAccumulate(records.inputs[k], records.elements, records.accumulator, records.written, records.weights,
                             kWeights[k]);
        HandAccumulate<true>(m.inputQuaternions[k], m.elementQuaternions, m.quaternions, m.writtenQuaternions,
                             m.weightQuaternions, kQuaternions, kWeights[k]);
        HandAccumulate<false>(m.inputFloats[k], m.elementFloats, m.floats, m.writtenFloats, m.weightFloats, kFloats,
                              kWeights[k]);
    }
    ValueArrayFillRemainder(records.defaults, records.written, records.weights, records.accumulator);
    HandFill<true>(m.defaultQuaternions, m.writtenQuaternions, m.weightQuaternions, m.quaternions, kQuaternions);
    HandFill<false>(m.defaultFloats, m.writtenFloats, m.weightFloats, m.floats, kFloats);
    // The bytes are compared, not values within a tolerance, so the hand-written loops must do the
    // same float operations in the same order as the runtime. The result is stored before the
    // arrays it depends on are deleted.
    const bool agree =
        std::memcmp(m.quaternions, records.accumulator->m_QuaternionValues.Get(), sizeof(m.quaternions)) == 0 &&
        std::memcmp(m.floats, records.accumulator->m_FloatValues.Get(), sizeof(m.floats)) == 0;
    delete &m;
    return agree;
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    // The check builds its records through the engine's allocator, so it comes after the start of
    // the object model. If it fails, no benchmark is run.
    if (!MixersAgree())
    {
        std::fprintf(stderr, "the hand-written mixer does not match the value array operations\n");
        return 1;
    }
    bench::RatioReporter reporter(
        [](const bench::RunTimes& times)
        {
            std::printf("\nMixer pass / hand-written loop (target at most 1.2):\n");
            bench::PrintRatio(times, "4 inputs, 272 values", "BM_MixerValueArrays", "BM_HandWrittenMixer");
            std::printf("\nCreateValueArray and DestroyValueArray / malloc, fill, free (target at most 1.5):\n");
            // The creation time is set against two references: the first knows the counts
            // beforehand, the second also derives them from the layout. The difference between the
            // ratios is the cost of counting.
            bench::PrintRatio(times, "272 values", "BM_CreateDestroyValueArray", "BM_MallocFillFree");
            std::printf("\nThe same, the reference also counting the layout's 272 entries by type:\n");
            bench::PrintRatio(times, "272 values", "BM_CreateDestroyValueArray", "BM_MallocCountFillFree");
        });
    return bench::RunBenchmarks(argc, argv, &reporter);
}
