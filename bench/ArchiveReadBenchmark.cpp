// Sequential reading of a 64 MiB LZ4-compressed archive node, next to plain
// LZ4_decompress_safe of the same blocks; the ratio of the two, printed after
// the run, is the archive layer's overhead (file reads, block cache, copies).
#include "Runtime/VirtualFileSystem/Archive/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "bench/BenchmarkSupport.h"
#include "tools/DataBuilder/ArchiveWriter.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// 64 MiB is 512 blocks of kBlockSize, or 64 reads of kReadSize that span 8 blocks each. The
// benchmarks check their totals against this value, and the throughput they report counts these
// uncompressed bytes.
constexpr size_t kNodeSize = 64 * 1024 * 1024;
constexpr uint32_t kBlockSize = 128 * 1024;
constexpr size_t kReadSize = 1024 * 1024;

// Text-like bytes that compress about as well as serialized asset data.
std::vector<uint8_t> MakeNodeBytes()
{
    static const char* const kWords[] = {"m_Name ",    "m_GameObject ", "Transform ", "0.000000 ",        "1.000000 ",
                                         "m_Enabled ", "PPtr<Object> ", "\n",         "m_LocalPosition ", "42 "};
    std::vector<uint8_t> bytes;
    bytes.reserve(kNodeSize);
    // The fixed start value gives the same node bytes on every run, so times from different runs
    // can be compared.
    uint32_t state = 12345;
    while (bytes.size() < kNodeSize)
    {
        // The arithmetic wraps at 32 bits. The bits from 16 up pick one of the ten words, and the
        // top 8 bits become the byte after it, which breaks up the repetition of the words.
        state = state * 1664525u + 1013904223u;
        for (const char* c = kWords[(state >> 16) % 10]; *c != '\0' && bytes.size() < kNodeSize; ++c)
            bytes.push_back(uint8_t(*c));
        bytes.push_back(uint8_t(state >> 24));
    }
    // The byte pushed after a word is not covered by the inner loop's bound. When a word ends
    // exactly at kNodeSize, the vector holds one byte too many, and this cuts it off.
    bytes.resize(kNodeSize);
    return bytes;
}

// Built once by GetFixture and shared by the three benchmarks. blocks[i] and blockSizes[i]
// describe the same block: its compressed bytes and its size once decompressed.
struct Fixture
{
    std::string folder;
    std::string archive;
    // The stored blocks as the archive holds them.
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint32_t> blockSizes;
};

// Stays null until GetFixture has finished, so main can tell whether there is a scratch folder to
// delete.
Fixture* g_Fixture = nullptr;

// The static's initializer runs on the first call only. The benchmarks call this before their
// timed loops, so writing and compressing the archive is not measured.
Fixture& GetFixture()
{
    static Fixture* fixture = []
    {
        Fixture* f = new Fixture;
        f->folder = bench::MakeScratchFolder();
        f->archive = f->folder + "/data.corva3d";

        ArchiveWriterOptions options;
        // The stored blocks go straight into LZ4_decompress_safe later, so the setting must
        // produce blocks which that function can decode.
        options.blockCompression = 2;
        options.blockSize = kBlockSize;
        ArchiveWriter writer(options);
        writer.AddFile("node", MakeNodeBytes());
        if (!writer.WriteToFile(f->archive))
            std::abort();

        std::vector<uint8_t> bytes(std::filesystem::file_size(f->archive));
        FILE* file = std::fopen(f->archive.c_str(), "rb");
        if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            std::abort();
        std::fclose(file);
        // This reader serves only to find where the data starts and how large the blocks are. The
        // compressed bytes are cut out of the copy of the file read above.
        ArchiveStorageReader* storage = CORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        if (storage->Initialize(FileEntry(f->archive.c_str())) != 0)
            std::abort();
        // A running offset into the file: the blocks lie back to back in table order. With a data
        // start of 200 and compressed sizes 100 and 60, the slices are [200, 300) and [300, 360).
        uint64_t stored = storage->GetDataStart();
        for (const ArchiveBlock& block : storage->GetBlockInfo().blocks)
        {
            f->blocks.emplace_back(bytes.begin() + stored, bytes.begin() + stored + block.compressedSize);
            f->blockSizes.push_back(block.uncompressedSize);
            stored += block.compressedSize;
        }
        storage->ReleaseFile();
        storage->Release();
        g_Fixture = f;
        return f;
    }();
    return *fixture;
}

void BM_ArchiveNodeSequentialRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    // Mounting happens outside the timed loop. The same mount serves all iterations, so whatever
    // it keeps between reads carries over from one iteration to the next.
    ArchiveFileSystem archives(fixture.folder.c_str());
    if (!archives.MountArchive(fixture.archive.c_str(), nullptr))
    {
        state.SkipWithError("cannot mount the archive");
        return;
    }
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state)
    {
        // Binding, opening and closing are part of the measured time, once per 64 MiB.
        FileEntry entry("node");
        archives.Bind(entry);
        FileAccessor file;
        file.Open(entry, kFilePermissionRead, 0);
        uint64_t total = 0, count = 0;
        // A read that succeeds with a count of zero marks the end of the node. A failed read ends
        // the loop too, and the total below then shows whether data is missing.
        while (file.Read(buffer.size(), buffer.data(), &count) && count > 0)
            total += count;
        file.Close();
        if (total != kNodeSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kNodeSize));
}
BENCHMARK(BM_ArchiveNodeSequentialRead)->Unit(benchmark::kMillisecond);

void BM_Lz4DecompressSafe(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    // Holds one block and is overwritten by the next, so no block may decompress to more than
    // kBlockSize.
    std::vector<char> block(kBlockSize);
    for (auto _ : state)
    {
        uint64_t total = 0;
        for (size_t i = 0; i < fixture.blocks.size(); ++i)
        {
            const std::vector<uint8_t>& stored = fixture.blocks[i];
            // The result is negative for malformed input or too little room. Such a block adds
            // nothing to the total, so the comparison with kNodeSize reports it.
            const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data()), block.data(),
                                                     int(stored.size()), int(block.size()));
            total += produced > 0 ? uint64_t(produced) : 0;
        }
        if (total != kNodeSize)
            state.SkipWithError("bad block");
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kNodeSize));
}
BENCHMARK(BM_Lz4DecompressSafe)->Unit(benchmark::kMillisecond);

// The same decompression into consecutive parts of a read-sized buffer, as
// the archive read writes its blocks: the output no longer stays in the
// core's cache, which the one-block buffer above does.
void BM_Lz4DecompressSafeIntoReadBuffer(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    std::vector<char> buffer(kReadSize);
    for (auto _ : state)
    {
        uint64_t total = 0;
        size_t at = 0;
        for (size_t i = 0; i < fixture.blocks.size(); ++i)
        {
            // Starts over when the next block no longer fits. Eight blocks of 128 KiB fill the 1
            // MiB buffer, so the ninth finds at = 1,048,576 and goes back to 0.
            if (at + fixture.blockSizes[i] > buffer.size())
                at = 0;
            const std::vector<uint8_t>& stored = fixture.blocks[i];
            const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data()), buffer.data() + at,
                                                     int(stored.size()), int(buffer.size() - at));
            total += produced > 0 ? uint64_t(produced) : 0;
            at += fixture.blockSizes[i];
        }
        if (total != kNodeSize)
            state.SkipWithError("bad block");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kNodeSize));
}
BENCHMARK(BM_Lz4DecompressSafeIntoReadBuffer)->Unit(benchmark::kMillisecond);

// Archive read time / plain decompression time.
void PrintRatios(const bench::RunTimes& times)
{
    const double archive = times["BM_ArchiveNodeSequentialRead"];
    const double plain = times["BM_Lz4DecompressSafe"];
    // Both times must be positive, which avoids a division by zero and a ratio made from one
    // benchmark alone.
    if (archive > 0.0 && plain > 0.0)
        std::printf("archive read / LZ4_decompress_safe = %.2f\n", archive / plain);
    const double intoReadBuffer = times["BM_Lz4DecompressSafeIntoReadBuffer"];
    if (archive > 0.0 && intoReadBuffer > 0.0)
        std::printf("archive read / LZ4_decompress_safe into a %zu KiB buffer = %.2f\n", kReadSize / 1024,
                    archive / intoReadBuffer);
}
} // namespace

// The memory manager and the file system have to be up before the benchmarks run, because the
// fixture is built inside the first one that needs it.
int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    CreateFileSystem();
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    if (g_Fixture != nullptr)
    {
        // With an error_code, remove_all reports a failed deletion without throwing, so a leftover
        // folder does not change the exit code.
        std::error_code ignored;
        std::filesystem::remove_all(g_Fixture->folder, ignored);
    }
    DestroyFileSystem();
    return result;
}
