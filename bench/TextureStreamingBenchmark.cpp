// Streams 64 textures of 1 MiB from one resource file through the
// asynchronous upload manager with a 4 MiB ring and an unlimited time slice,
// next to plain preads of the same bytes into one buffer on one thread; and
// reads a 2048 x 2048 RGBA32 Texture2D object from a memory file next to a
// memcpy of its pixel bytes. The ratios are printed after the run. Uploads go
// to the tests' recording device with recording off.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/AsyncUploadManager.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tools/DataBuilder/TextureWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace
{
// With kTextureBytes this fixes the file at 64 MiB. The size per texture must stay equal to the
// 1024 x 1024 one-byte pixels given to InitTexture.
constexpr int kTextureCount = 64;
constexpr size_t kTextureBytes = size_t(1) << 20;

struct StreamSetup
{
    std::string path;
    std::vector<Texture2D*> textures;
};

// Builds the file and the textures on the first call only. The library may call a benchmark
// function several times while it settles the iteration count, and each call gets the same setup
// back.
const StreamSetup& GetStreamSetup()
{
    static StreamSetup setup = []
    {
        StreamSetup s;
        s.path = bench::MakeScratchFolder() + "/textures.resS";
        std::vector<uint8_t> bytes(kTextureBytes * kTextureCount);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 31);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(s.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        for (int i = 0; i < kTextureCount; ++i)
        {
            // Alpha8 1024 x 1024: 1 MiB each, power of two, no conversion.
            auto* texture = static_cast<Texture2D*>(
                CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
            texture->Reset();
            texture->InitTexture(1024, 1024, kTexFormatAlpha8, 0, 1, 1, 0);
            texture->SetIsReadable(false);
            s.textures.push_back(texture);
        }
        return s;
    }();
    return setup;
}

void BM_StreamThroughManager(benchmark::State& state)
{
    const StreamSetup& setup = GetStreamSetup();
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    GfxDevice& device = *GetGfxDevice();
    for (auto _ : state)
    {
        for (int i = 0; i < kTextureCount; ++i)
        {
            Texture2D* texture = setup.textures[i];
            // Set again in every iteration, so each PrepareAfterLoad starts from a full
            // description of its slice. The last offset, 63 MiB, fits easily in 32 bits.
            texture->GetStreamData() =
                StreamingInfo{uint32_t(i * kTextureBytes), uint32_t(kTextureBytes), core::string(setup.path.c_str())};
            texture->PrepareAfterLoad();
        }
        Texture2D* last = setup.textures.back();
        // Waits on the last texture queued; this stands for all 64 only as long as the uploads
        // finish in the order they were queued.
        while (!AsyncUploadManager::IsCommandDone(last->GetPendingUpload(), uint32_t(last->GetPendingUploadFence())))
        {
            // This thread alternates between uploading and waiting for a read. The 64 MiB are
            // sixteen times the ring's 4 MiB, so one round cannot finish the batch.
            manager.Update(device, 1 << 20, 4, 0);
            manager.WaitForPendingRead();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes * kTextureCount));
}
// Wall-clock time is used because waiting for reads costs this thread little CPU time. It also
// adds "/real_time" to the benchmark's name, which PrintRatios relies on.
BENCHMARK(BM_StreamThroughManager)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pread(benchmark::State& state)
{
    const StreamSetup& setup = GetStreamSetup();
    std::vector<uint8_t> buffer(kTextureBytes * kTextureCount);
    const int fd = open(setup.path.c_str(), O_RDONLY);
    for (auto _ : state)
    {
        // Each read names its own offset, so no file position has to be reset between iterations.
        // A failed open is caught here as well: pread on descriptor -1 returns -1, which is not
        // the full size.
        for (int i = 0; i < kTextureCount; ++i)
            if (pread(fd, buffer.data() + i * kTextureBytes, kTextureBytes, off_t(i * kTextureBytes)) !=
                ssize_t(kTextureBytes))
                state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_Pread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Serializes a texture once and keeps only the bytes; the texture itself is destroyed straight
// away.
const std::vector<uint8_t>& GetStoredTexture()
{
    static std::vector<uint8_t> stored = []
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(2048, 2048, kTexFormatRGBA32, 0, 1, 1, 0);
        std::vector<uint8_t> bytes = WriteTextureBytes(*texture);
        DestroySingleObject(texture);
        return bytes;
    }();
    return stored;
}

void BM_ReadTexture2D(benchmark::State& state)
{
    dynamic_array<uint8_t> bytes(kMemDefault);
    bytes.assign(GetStoredTexture().begin(), GetStoredTexture().end());
    // One object is read into over and over, so each iteration after the first replaces the data
    // the previous one loaded.
    auto* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    for (auto _ : state)
    {
        // Cacher and reader are new each time and start at offset 0. Begin and End must enclose
        // the transfer that reads through them.
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader;
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        texture->VirtualTransfer(reader);
        reader.GetCacheReader().End();
        benchmark::DoNotOptimize(texture->GetTextureData());
    }
    DestroySingleObject(texture);
}
BENCHMARK(BM_ReadTexture2D)->Unit(benchmark::kMillisecond);

void BM_MemcpyPixels(benchmark::State& state)
{
    // 16 MiB, the pixel bytes of the 2048 x 2048 RGBA32 texture in GetStoredTexture; the two sizes
    // must change together.
    const size_t size = size_t(2048) * 2048 * 4;
    std::vector<uint8_t> source(size, 1);
    // The timed part covers allocating, zero-filling and freeing the destination as well as the
    // copy.
    for (auto _ : state)
    {
        // A fresh destination each time, as the reader allocates one.
        std::vector<uint8_t> destination(size);
        std::memcpy(destination.data(), source.data(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPixels)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The "/real_time" suffix is part of the registered name of benchmarks that use UseRealTime;
    // the second pair does not use it and has no suffix.
    bench::PrintRatio(times, "streamed upload / pread (target 1.3)", "BM_StreamThroughManager/real_time",
                      "BM_Pread/real_time");
    bench::PrintRatio(times, "Texture2D read / memcpy (target 1.2)", "BM_ReadTexture2D", "BM_MemcpyPixels");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    CreateFileSystem();
    CreateAsyncReadManager();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 16384;
    // Static because the device stays installed after main returns; a plain local would be gone by
    // then.
    static RecordingGfxDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
