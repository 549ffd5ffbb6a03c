// Reads a 64 MiB stream of mixed scalars and byte runs through BinaryStreamReader over memory blocks, next to a
// memcpy of the same bytes into a second 64 MiB buffer; the ratios are printed after the run. The reader fills
// one record over and over, so its destination stays in the cache while memcpy's does not.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Times the reading of one generated stream against a plain copy of the same bytes. GetStream
// builds the stream on first use by passing Mixed records through the writer, and every later
// caller shares it. BM_StreamRead cuts that buffer into blocks and runs the same Transfer method
// with the reader, so writing and reading follow one field order. PrintRatios then divides each
// block size's time by the copy's.
constexpr size_t kStreamSize = size_t(64) << 20;

struct Mixed
{
    uint8_t a = 0;
    int16_t b = 0;
    int32_t c = 0;
    float d = 0;
    int64_t e = 0;
    double f = 0;
    dynamic_array<uint8_t> run;

    static const char* GetTypeString() { return "Mixed"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
        TRANSFER(d);
        TRANSFER(e);
        TRANSFER(f);
        TRANSFER(run);
        // The run's length varies, so the stream is realigned here before the next record.
        transfer.Align();
    }
};

struct Stream
{
    dynamic_array<uint8_t> bytes{kMemDefault};
    size_t records = 0;
};

// Records with byte runs of 0 to 1000 bytes until the stream holds 64 MiB.
const Stream& GetStream()
{
    // A function-local static runs this once. Both benchmarks call GetStream before their timed
    // loops, which keeps the building out of the measurement.
    static Stream stream = []
    {
        Stream s;
        MemoryCacheWriter cacher(s.bytes);
        BinaryStreamWriter writer;
        writer.GetCacheWriter().Begin(cacher);
        Mixed record;
        uint32_t seed = 12345;
        // The 2048 bytes leave room for the last record, whose scalars take 27 bytes and whose run
        // takes at most 1000, so the stream ends just short of 64 MiB.
        while (writer.GetCacheWriter().GetPosition() < kStreamSize - 2048)
        {
            // Unsigned arithmetic wraps modulo 2^32, and the fixed start gives the same stream on
            // every run.
            seed = seed * 1664525u + 1013904223u;
            record.a = uint8_t(seed);
            record.b = int16_t(seed >> 8);
            record.c = int32_t(seed);
            record.d = float(seed) * 0.5f;
            record.e = int64_t(seed) << 20;
            record.f = double(seed) / 3.0;
            // The first step makes seed 87628868; shifted by 7 that is 684600, and modulo 1001 it
            // gives a run of 917 bytes.
            record.run.resize((seed >> 7) % 1001);
            for (size_t i = 0; i < record.run.size(); ++i)
                record.run[i] = uint8_t(i + seed);
            record.Transfer(writer);
            ++s.records;
        }
        writer.GetCacheWriter().CompleteWriting();
        return s;
    }();
    return stream;
}

void BM_StreamRead(benchmark::State& state)
{
    const Stream& stream = GetStream();
    // At 256 the longer runs must cross block borders; at 7168 most records fit inside one block.
    const uint32_t blockSize = static_cast<uint32_t>(state.range(0));
    uint8_t* data = const_cast<uint8_t*>(stream.bytes.data());
    std::vector<uint8_t*> blocks;
    // The blocks are slices of the one buffer, not copies, and the last may be shorter than
    // blockSize.
    for (size_t offset = 0; offset < stream.bytes.size(); offset += blockSize)
        blocks.push_back(data + offset);
    MemoryCacherReadBlocks cacher(blocks.data(), static_cast<int32_t>(stream.bytes.size()), blockSize);

    Mixed record;
    for (auto _ : state)
    {
        BinaryStreamReader reader;
        reader.GetCacheReader().Begin(cacher, 0, stream.bytes.size());
        int64_t sum = 0;
        for (size_t i = 0; i < stream.records; ++i)
        {
            record.Transfer(reader);
            sum += record.c + static_cast<int64_t>(record.run.size());
        }
        benchmark::DoNotOptimize(sum);
        // Ending exactly at the stream's size shows that the records used up every byte. On a
        // mismatch the run is marked as failed, and RunTimes leaves it out of the ratios.
        if (reader.GetCacheReader().End() != stream.bytes.size())
            state.SkipWithError("the stream was not read to its end");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.bytes.size()));
}
BENCHMARK(BM_StreamRead)->Arg(256)->Arg(7168)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const Stream& stream = GetStream();
    // The vector zeroes its memory, so the destination's pages are touched before the timing
    // starts.
    std::vector<uint8_t> destination(stream.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), stream.bytes.data(), stream.bytes.size());
        benchmark::DoNotOptimize(destination.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.bytes.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Stream-read time / memcpy time for each block size.
void PrintRatios(const bench::RunTimes& times)
{
    const double copy = times["BM_Memcpy"];
    // The number after the slash is the value given to Arg, so a changed block size must be
    // changed here too.
    for (const char* name : {"BM_StreamRead/256", "BM_StreamRead/7168"})
        if (copy > 0.0 && times[name] > 0.0)
            std::printf("%s: stream read / memcpy = %.2f (%zu records in %zu bytes)\n", name, times[name] / copy,
                        GetStream().records, GetStream().bytes.size());
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
