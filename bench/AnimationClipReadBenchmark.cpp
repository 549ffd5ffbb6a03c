// Reading a stored clip of 200 float and 50 rotation curves of 60 keys each
// and a filled muscle clip (60 dense frames of 50 curves, 50 value names)
// through the binary reader, against a hand-written loop that walks the same
// buffer and copies the same key blocks and muscle arrays out of it, in the
// same run (both reuse their storage from one read to the next); once more
// through the block size of the persistent manager's file cache. The ratios
// and the reader's rate in MB of stored bytes per second are printed after
// the run.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kFloatCurves = 200;
constexpr int kRotationCurves = 50;
constexpr int kKeys = 60;
constexpr uint32_t kDenseCurves = 50;
constexpr int32_t kDenseFrames = 60;

AnimationClip& NewClip()
{
    return *static_cast<AnimationClip*>(
        CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
}

void FillClip(AnimationClip& clip)
{
    for (int c = 0; c < kFloatCurves; ++c)
    {
        FloatCurve curve;
        curve.path = ("Root/Bone" + std::to_string(c)).c_str();
        curve.attribute = "m_LocalPosition.x";
        for (int k = 0; k < kKeys; ++k)
            curve.curve.m_Curve.push_back(KeyframeTpl<float>(float(k) / 30.0f, std::sin(float(k + c) * 0.1f)));
        clip.m_FloatCurves.push_back(curve);
    }
    for (int c = 0; c < kRotationCurves; ++c)
    {
        QuaternionCurve curve;
        curve.path = ("Root/Bone" + std::to_string(c)).c_str();
        for (int k = 0; k < kKeys; ++k)
        {
            const float a = float(k + c) * 0.05f;
            curve.curve.m_Curve.push_back(
                KeyframeTpl<Quaternionf>(float(k) / 30.0f, Quaternionf(0.0f, std::sin(a), 0.0f, std::cos(a))));
        }
        clip.m_RotationCurves.push_back(curve);
    }

    // A constant whose dense part feeds every slot it names.
    kinova::memory::ChainedAllocator& allocator = clip.GetClipAllocator();
    ClipMuscleConstant* constant = kinova::CreateClipMuscleConstant(allocator);
    kinova::Clip* inner = new (allocator.Allocate(sizeof(kinova::Clip), 8)) kinova::Clip();
    constant->m_Clip.Set(inner);
    kinova::DenseClip& dense = inner->m_DenseClip;
    dense.m_FrameCount = kDenseFrames;
    dense.m_CurveCount = kDenseCurves;
    dense.m_SampleRate = 30.0f;
    const uint32_t samples = uint32_t(kDenseFrames) * kDenseCurves;
    float* data = static_cast<float*>(allocator.Allocate(samples * sizeof(float), 4));
    for (uint32_t i = 0; i < samples; ++i)
        data[i] = float(i) * 0.01f;
    dense.m_SampleArray.m_Count = samples;
    dense.m_SampleArray.m_Data.Set(data);
    auto* binding = new (allocator.Allocate(sizeof(kinova::ValueArrayConstant), 8)) kinova::ValueArrayConstant();
    inner->m_Binding.Set(binding);
    auto* values =
        static_cast<kinova::ValueConstant*>(allocator.Allocate(kDenseCurves * sizeof(kinova::ValueConstant), 4));
    for (uint32_t i = 0; i < kDenseCurves; ++i)
        new (&values[i]) kinova::ValueConstant{i, 10, i};
    binding->m_ValueArray.m_Count = kDenseCurves;
    binding->m_ValueArray.m_Data.Set(values);
    for (uint32_t i = 0; i < kDenseCurves; ++i)
        constant->m_IndexArray[42 + i] = int32_t(i);
    // A start and stop per value: a clip without them is refused when read.
    const uint32_t valueCount = uint32_t(inner->GetValueCount());
    auto* deltas =
        static_cast<kinova::ValueDelta*>(allocator.Allocate(valueCount * sizeof(kinova::ValueDelta), 4));
    std::uninitialized_default_construct_n(deltas, valueCount);
    constant->m_ValueArrayDelta.m_Count = valueCount;
    constant->m_ValueArrayDelta.m_Data.Set(deltas);
    clip.SetMuscleClip(constant, 32768);
}

struct StoredClip
{
    StoredClip()
    {
        AnimationClip& clip = NewClip();
        FillClip(clip);
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCacheWriter().Begin(cacher);
        clip.VirtualTransfer(writer);
        writer.GetCacheWriter().CompleteWriting();
        DestroySingleObject(&clip);
    }
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};

const StoredClip& Stored()
{
    static const StoredClip stored;
    return stored;
}

// Reads of one clip between two fresh clips: see ReadStoredClip.
constexpr int64_t kReadsPerClip = 256;

// Reads the stored clip through the cache reader that makeCacher returns.
template <class MakeCacher> void ReadStoredClip(benchmark::State& state, MakeCacher makeCacher)
{
    const dynamic_array<uint8_t>& bytes = Stored().bytes;
    auto read = [&](AnimationClip& clip)
    {
        auto cacher = makeCacher();
        BinaryStreamReader reader(kNoTransferOptions);
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        clip.VirtualTransfer(reader);
        reader.GetCacheReader().End();
        benchmark::DoNotOptimize(clip.m_FloatCurves.data());
    };
    // Read over one clip, as the hand loop reuses its arrays: its records and
    // strings are read over, the muscle arrays allocated anew each time. Those
    // arrays stay in the clip's allocator until the clip goes, 13 KB a read:
    // the clip is replaced (and read once) untimed every kReadsPerClip reads,
    // or the memory grows with the run (770 MB after a second) and so does
    // the time of a read, spent in page faults.
    AnimationClip* clip = &NewClip();
    read(*clip);
    int64_t reads = 0;
    for (auto _ : state)
    {
        if (++reads % kReadsPerClip == 0)
        {
            state.PauseTiming();
            DestroySingleObject(clip);
            clip = &NewClip();
            read(*clip);
            state.ResumeTiming();
        }
        read(*clip);
    }
    if (clip->m_FloatCurves.size() != size_t(kFloatCurves) || clip->GetMuscleClip() == nullptr)
        state.SkipWithError("the clip did not read back");
    DestroySingleObject(clip);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ReadClip(benchmark::State& state)
{
    dynamic_array<uint8_t>& bytes = const_cast<dynamic_array<uint8_t>&>(Stored().bytes);
    ReadStoredClip(state, [&] { return MemoryCacheReader(bytes); });
}
BENCHMARK(BM_ReadClip)->Unit(benchmark::kMicrosecond);

// The blocks of the persistent manager's file cache (7168 bytes), in place of
// the memory reader's 256: the cost of a clip read from a serialized file.
constexpr uint32_t kFileCacheBlockSize = 7168;

struct StoredBlocks
{
    StoredBlocks()
    {
        const dynamic_array<uint8_t>& bytes = Stored().bytes;
        for (size_t at = 0; at < bytes.size(); at += kFileCacheBlockSize)
        {
            storage.emplace_back(kFileCacheBlockSize, uint8_t(0));
            std::memcpy(storage.back().data(), bytes.data() + at,
                        std::min<size_t>(kFileCacheBlockSize, bytes.size() - at));
        }
        for (std::vector<uint8_t>& block : storage)
            blocks.push_back(block.data());
    }
    std::vector<std::vector<uint8_t>> storage;
    std::vector<uint8_t*> blocks;
};

void BM_ReadClipFileBlocks(benchmark::State& state)
{
    static StoredBlocks stored;
    const int32_t length = int32_t(Stored().bytes.size());
    ReadStoredClip(state, [&] { return MemoryCacherReadBlocks(stored.blocks.data(), length, kFileCacheBlockSize); });
}
BENCHMARK(BM_ReadClipFileBlocks)->Unit(benchmark::kMicrosecond);

// The same key blocks and muscle arrays out of the same buffer, walking the
// layout by hand without checks.
class HandReader
{
public:
    explicit HandReader(const uint8_t* p) : m_P(p), m_Start(p) {}
    uint32_t U32()
    {
        uint32_t v;
        std::memcpy(&v, m_P, 4);
        m_P += 4;
        return v;
    }
    void Skip(size_t n) { m_P += n; }
    void Align() { m_P = m_Start + ((size_t(m_P - m_Start) + 3) & ~size_t(3)); }
    void String(std::string& out)
    {
        const uint32_t n = U32();
        out.assign(reinterpret_cast<const char*>(m_P), n);
        m_P += n;
        Align();
    }
    template <class T> void Block(std::vector<T>& out, uint32_t n, size_t size)
    {
        out.resize(n * size / sizeof(T));
        std::memcpy(out.data(), m_P, n * size);
        m_P += n * size;
    }

private:
    const uint8_t* m_P;
    const uint8_t* m_Start;
};

void BM_ReadClipByHand(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = Stored().bytes;
    std::vector<std::vector<float>> floatKeys(kFloatCurves), rotationKeys(kRotationCurves);
    std::vector<std::string> paths(kFloatCurves + kRotationCurves), attributes(kFloatCurves);
    std::vector<float> samples;
    std::vector<uint32_t> values;
    std::string name;
    for (auto _ : state)
    {
        HandReader r(bytes.data());
        r.String(name);
        r.Skip(4);
        const uint32_t rotations = r.U32();
        for (uint32_t c = 0; c < rotations; ++c)
        {
            r.Block(rotationKeys[c], r.U32(), 52);
            r.Skip(12);
            r.String(paths[kFloatCurves + c]);
        }
        r.Skip(4 * 4);
        const uint32_t floats = r.U32();
        for (uint32_t c = 0; c < floats; ++c)
        {
            r.Block(floatKeys[c], r.U32(), 16);
            r.Skip(12);
            r.String(attributes[c]);
            r.String(paths[c]);
            r.Skip(16);
        }
        r.Skip(4 + 4 + 4 + 24 + 4);
        // The muscle clip: the pose and transforms, then the dense samples.
        r.Skip(932 + 160 + 12);
        r.Skip(r.U32() * 4 + 4);
        r.Skip(16);
        r.Block(samples, r.U32(), 4);
        r.Skip(r.U32() * 4);
        r.Block(values, r.U32(), 12);
        benchmark::DoNotOptimize(floatKeys.data());
        benchmark::DoNotOptimize(samples.data());
        benchmark::DoNotOptimize(values.data());
    }
    if (samples.size() != size_t(kDenseFrames) * kDenseCurves || values.size() != kDenseCurves * 3)
        state.SkipWithError("the hand loop lost its place");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadClipByHand)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "clip read / hand loop", "BM_ReadClip", "BM_ReadClipByHand");
    bench::PrintRatio(times, "clip read in file cache blocks / hand loop", "BM_ReadClipFileBlocks",
                      "BM_ReadClipByHand");
    const double us = times["BM_ReadClip"];
    if (us > 0.0)
        std::printf("clip read: %.0f MB/s of stored bytes\n", double(Stored().bytes.size()) / (us * 1e-6) / 1e6);
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
