// The procedural-material kit against hand-written code doing the same
// work, in the same run: a 512 x 512 gradient-times-noise output with its
// mips, and the read of a cached 512 x 512 RGBA output against the plain
// LZ4 decompression of its block.
#include "BenchmarkSupport.h"

#include "Platform/Substance/SubstanceKit.h"
#include "Platform/Substance/SubstanceKitGraph.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Graphics/Substance/SubstanceCache.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Player/DiskCache.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <lz4.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Must stay a power of two and agree with the graph's $outputsize, given as an exponent: 2 to the
// 9th is 512. The halving loop for the mips relies on it as well.
constexpr int kSide = 512;
// Noise cells along each side, so one cell covers 512 / 16 = 32 pixels.
constexpr int kCells = 16;
constexpr uint32_t kSeed = 7;
constexpr uint32_t kOutput = 10;

void* BenchAllocate(size_t size, size_t alignment)
{
    return SubstanceSystem::OnMalloc(size, alignment);
}

// Receives each computed output and frees its buffer. The memory came through BenchAllocate and so
// from SubstanceSystem::OnMalloc, hence the matching OnFree; without it each pass would keep
// another image with its mips.
void BenchOutput(SubstanceHandle*, uint32_t, SubstanceTexture* image, void*)
{
    benchmark::DoNotOptimize(image->buffer);
    SubstanceSystem::OnFree(image->buffer);
}

// Leaves the tag at its default, so the parameter carries its four numbers directly; BenchNode and
// the input parameters set a tag and use ref instead.
SubstanceKit::Param BenchValue(float r, float g = 0, float b = 0, float a = 0)
{
    SubstanceKit::Param p;
    p.value[0] = r;
    p.value[1] = g;
    p.value[2] = b;
    p.value[3] = a;
    return p;
}

// The index is the node's position in graph.nodes, so reordering that list breaks the references
// to it.
SubstanceKit::Param BenchNode(uint32_t index)
{
    SubstanceKit::Param p;
    p.tag = SubstanceKit::kParamNode;
    p.ref = index;
    return p;
}

// gradient (0 at the left, 1 at the right) times seeded value noise.
std::vector<uint8_t> BenchLinkedData()
{
    SubstanceKit::AssemblyGraph graph;
    graph.name = "bench";
    SubstanceKit::InputDef size;
    size.uid = 1;
    size.type = kSubstanceKitInteger2;
    size.name = "$outputsize";
    size.value[0] = size.value[1] = 9;
    graph.inputs.push_back(size);
    SubstanceKit::InputDef seed;
    seed.uid = 2;
    seed.type = kSubstanceKitInteger;
    seed.name = "$randomseed";
    seed.value[0] = float(kSeed);
    graph.inputs.push_back(seed);
    SubstanceKit::InputDef far;
    far.uid = 3;
    far.type = kSubstanceKitFloat4;
    far.name = "far";
    far.value[0] = far.value[1] = far.value[2] = far.value[3] = 1;
    graph.inputs.push_back(far);
    SubstanceKit::Node gradient, noise, black, blend;
    gradient.kind = SubstanceKit::kNodeLinearGradient;
    gradient.params[0] = BenchValue(0, 0, 0, 1);
    gradient.params[1].tag = SubstanceKit::kParamInput;
    // Inputs are referred to by uid, not by position: 3 is the input called far, which is third in
    // the list and has index 2. The noise refers to the seed by its uid 2 in the same way.
    gradient.params[1].ref = 3;
    gradient.params[2] = BenchValue(1, 0, 0);
    noise.kind = SubstanceKit::kNodeNoise;
    noise.params[0] = BenchValue(float(kCells));
    noise.params[1].tag = SubstanceKit::kParamInput;
    noise.params[1].ref = 2;
    black.kind = SubstanceKit::kNodeConstant;
    black.params[0] = BenchValue(0, 0, 0, 1);
    blend.kind = SubstanceKit::kNodeBlend;
    // Black, noise and gradient, in this order. Blending from black to the noise by the gradient
    // is the product of the two: noise 0.6 where the gradient is 0.5 gives 0.3.
    blend.params[0] = BenchNode(2);
    blend.params[1] = BenchNode(1);
    blend.params[2] = BenchNode(0);
    // The positions fixed here are 0 for the gradient, 1 for the noise, 2 for black and 3 for the
    // blend, which the output below names as its source.
    graph.nodes = {gradient, noise, black, blend};
    graph.outputs.push_back({kOutput, 3});
    SubstanceKit::Assembly assembly;
    assembly.graphs.push_back(graph);
    const SubstanceKit::KitVector<uint8_t> bytes = SubstanceKit::WriteAssembly(assembly);

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, kSubstanceLinkerAPIVersion, kSubstanceLinkerPlatform);
    substanceLinkerHandleInit(&linker, context);
    substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size());
    SubstanceLinkerShuffle shuffle{};
    // An identity shuffle: channel c of the formatted output is channel c of output 10.
    for (uint32_t c = 0; c < 4; ++c)
        shuffle.channels[c] = {kOutput, c, 0, 1};
    uint32_t formatted = 0;
    substanceLinkerHandleCreateFormattedOutput(linker, &formatted, kSubstanceKitRGBA8, 0, 2, &shuffle);
    const uint8_t* data = nullptr;
    size_t length = 0;
    substanceLinkerHandleLink(linker, &data, &length);
    // Copied while the linker is still alive, since data is a pointer it handed out. After the two
    // releases the function depends on its own vector alone.
    std::vector<uint8_t> linked(data, data + length);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    return linked;
}

// Linking, context and handle are set up before the clock starts; a pass covers the two input
// changes, the output request and the computation.
void BM_KitGradientTimesNoise(benchmark::State& state)
{
    const std::vector<uint8_t> linked = BenchLinkedData();
    const SubstanceContextCallbacks callbacks{BenchAllocate, SubstanceSystem::OnFree, BenchOutput};
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, &callbacks);
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, linked.data(), linked.size(), nullptr) != 0)
    {
        state.SkipWithError("no handle");
        return;
    }
    // The active handle with its working budget; the seed and the
    // gradient's colour change every time, so the noise, the gradient and
    // the blend are computed afresh each time (the black constant is kept).
    const uint32_t uid = kOutput + 1;
    uint32_t seedIndex = 0, farIndex = 0;
    SubstanceInputDesc desc{};
    // Inputs are set by index, while the graph knows them by uid, so the indices are looked up
    // once here. The loop ends at the first index for which no description is returned.
    for (uint32_t i = 0; substanceHandleGetInputDesc(handle, i, &desc) == 0; ++i)
    {
        if (desc.inputId == 2)
            seedIndex = i;
        if (desc.inputId == 3)
            farIndex = i;
    }
    int32_t turn = 0;
    for (auto _ : state)
    {
        // The seed alternates between 7 and 8 and far's red between 1 and 0.99. Two values are
        // enough, because each pass differs from the one before it.
        const int32_t seed[4] = {int32_t(kSeed) + (turn & 1), 0, 0, 0};
        const float far[4] = {1.0f - 0.01f * float(turn & 1), 1, 1, 1};
        ++turn;
        substanceHandlePushSetInput(handle, kSubstancePushValue, seedIndex, kSubstanceKitInteger, seed);
        substanceHandlePushSetInput(handle, kSubstancePushValue, farIndex, kSubstanceKitFloat4, far);
        substanceHandlePushOutputs(handle, kSubstancePushOutputsByUID, &uid, 1);
        substanceHandleStart(handle, kSubstanceStartSynchronous);
    }
    // The handle goes before its context, and both before linked, whose bytes the handle was
    // created from.
    substanceHandleRelease(handle);
    substanceContextRelease(context);
}
BENCHMARK(BM_KitGradientTimesNoise)->Unit(benchmark::kMillisecond);

// The same pixels by hand: one pass per pixel, then the box-filtered chain.
inline float BenchLattice(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

void BM_HandGradientTimesNoise(benchmark::State& state)
{
    // Room for the whole chain: the sizes from 512 down to 1 need 1,398,100 bytes, and the formula
    // gives 1,398,101 before the spare 64.
    std::vector<uint8_t> chain(size_t(kSide) * kSide * 4 * 4 / 3 + 64);
    for (auto _ : state)
    {
        for (int y = 0; y < kSide; ++y)
        {
            // Samples at pixel centres: row 0 gives 0.5 / 512 * 16 = 0.0156, and row 511 gives
            // 15.98.
            const float gy = (float(y) + 0.5f) / float(kSide) * float(kCells);
            const int iy = int(std::floor(gy));
            const float fy = gy - float(iy);
            // The smoothstep curve, flat at both ends of a cell, so the noise has no creases at
            // cell borders. The vertical weight is worked out once per row.
            const float sy = fy * fy * (3.0f - 2.0f * fy);
            // The modulo joins the last cell to the first: in cell 15 the next lattice row is 16 %
            // 16 = 0, so the noise tiles.
            const uint32_t y0 = uint32_t(iy % kCells), y1 = uint32_t((iy + 1) % kCells);
            for (int x = 0; x < kSide; ++x)
            {
                const float u = (float(x) + 0.5f) / float(kSide);
                const float gx = u * float(kCells);
                const int ix = int(std::floor(gx));
                const float fx = gx - float(ix);
                const float sx = fx * fx * (3.0f - 2.0f * fx);
                const uint32_t x0 = uint32_t(ix % kCells), x1 = uint32_t((ix + 1) % kCells);
                const float a = BenchLattice(x0, y0, kSeed), b = BenchLattice(x1, y0, kSeed);
                const float c = BenchLattice(x0, y1, kSeed), d = BenchLattice(x1, y1, kSeed);
                const float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
                // Blends the four corners along x, then along y, and multiplies by u, the gradient
                // from left to right.
                const float n = (top + (bottom - top) * sy) * u;
                // All factors lie between 0 and 1, so adding 0.5 rounds to the nearest byte and
                // 255 is the highest result.
                const uint8_t v = uint8_t(n * 255.0f + 0.5f);
                uint8_t* p = &chain[(size_t(y) * kSide + size_t(x)) * 4];
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        }
        size_t at = 0;
        // Reads the level at at and writes the next, half as wide, directly behind it. The first
        // pass reads from 0 and writes from 1,048,576; the pass with w = 2 writes the single last
        // pixel.
        for (int w = kSide; w > 1; w /= 2)
        {
            const int half = w / 2;
            const uint8_t* src = &chain[at];
            uint8_t* dst = &chain[at + size_t(w) * w * 4];
            for (int y = 0; y < half; ++y)
                for (int x = 0; x < half; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        const size_t s = (size_t(2 * y) * w + size_t(2 * x)) * 4 + size_t(c);
                        // Averages a 2 x 2 block of one channel: s + 4 is the pixel to the right
                        // and s + w * 4 the one below. The added 2 rounds to nearest: 10, 11, 11,
                        // 11 gives (43 + 2) / 4 = 11.
                        dst[(size_t(y) * half + size_t(x)) * 4 + size_t(c)] = uint8_t(
                            (src[s] + src[s + 4] + src[s + size_t(w) * 4] + src[s + size_t(w) * 4 + 4] + 2) / 4);
                    }
            at += size_t(w) * w * 4;
        }
        benchmark::DoNotOptimize(chain.data());
    }
}
BENCHMARK(BM_HandGradientTimesNoise)->Unit(benchmark::kMillisecond);

// Holds the same pixels twice, as an entry in the disk cache and as a bare LZ4 block, so that both
// read benchmarks unpack equal content.
struct BenchCacheFixture
{
    std::string folder;
    DiskCache* cache = nullptr;
    ProceduralMaterialData data;
    std::vector<uint8_t> block;
    uint32_t uncompressed = 0;
};

BenchCacheFixture* s_BenchCache = nullptr;

// Builds the fixture on first use and returns the same one afterwards. Two benchmarks share it and
// the library may call each several times, so the files are written once. Callers fetch it before
// their timed loop.
BenchCacheFixture& BenchCache()
{
    if (s_BenchCache != nullptr)
        return *s_BenchCache;
    s_BenchCache = new BenchCacheFixture();
    BenchCacheFixture& f = *s_BenchCache;
    f.folder = bench::MakeScratchFolder();
    f.cache = CORVA_NEW(DiskCache, kMemDefault)(kMemDefault, "Shared", f.folder.c_str(), DiskCache::kNoSizeLimit,
                                                DiskCache::kDefaultExpirationDelay);
    f.data.m_LoadingBehavior = kProceduralGenerateAtLoadCached;
    f.data.m_Hash = Hash128(1, 2);
    SubstanceOutputInfo info;
    // This number is also the key in the output map: the writer stores outputs[5] below, and
    // BM_CachedOutputRead takes its pixels from outputs[5].
    info.textureInstanceID = 5;
    info.textureUID = uint64_t(9) << 32;
    f.data.m_OutputInfos.push_back(info);
    // Pixels like a generated output's: smooth with some noise.
    SubstanceOutput output;
    output.description = SubstanceOutput::Describe(kSide, kSide, 0, 1);
    f.uncompressed = uint32_t(kSide) * kSide * 4;
    output.pixels = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(f.uncompressed, 16));
    // The ramp rises by one every two columns, from 0 to 255, and the hash adds 3 to about half of
    // the runs of 16 pixels. All four bytes of a pixel are equal. Near the right edge the sum
    // wraps in the byte, 254 + 3 becoming 1.
    for (uint32_t i = 0; i < f.uncompressed; ++i)
        output.pixels[i] = uint8_t((i / 4 % kSide) / 2 + (BenchLattice(i / 64, i / 4 / kSide / 16, 3) > 0.5f ? 3 : 0));
    SubstanceOutputMap outputs;
    outputs[5] = output;
    f.data.WriteToCache(*f.cache, outputs, {});
    f.block.resize(size_t(LZ4_compressBound(int(f.uncompressed))));
    // The arguments are evaluated before the outer resize, so LZ4 writes into the full worst-case
    // buffer, which is then cut to the returned length. A failed compression returns 0 and leaves
    // the block empty, which the decompression benchmark reports as bad.
    f.block.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(output.pixels),
                                               reinterpret_cast<char*>(f.block.data()), int(f.uncompressed),
                                               int(f.block.size()))));
    // Freed last, because the cache write and the compression both read these pixels.
    SubstanceSystem::OnFree(output.pixels);
    return f;
}

void BM_CachedOutputRead(benchmark::State& state)
{
    BenchCacheFixture& f = BenchCache();
    const core::string folder = GetSubstanceCachePath(*f.cache, f.data.m_Hash);
    for (auto _ : state)
    {
        // A new map for each pass, so each read has to deliver its pixels again; they are freed at
        // the end of the pass.
        SubstanceOutputMap outputs;
        core::string path;
        if (!ReadCachedOutput(f.data, path, &outputs, folder, f.data.m_OutputInfos[0], false))
        {
            state.SkipWithError("no cached output");
            break;
        }
        benchmark::DoNotOptimize(outputs[5].pixels);
        SubstanceSystem::OnFree(outputs[5].pixels);
    }
}
BENCHMARK(BM_CachedOutputRead)->Unit(benchmark::kMicrosecond);

void BM_Lz4DecompressSafeAlone(benchmark::State& state)
{
    BenchCacheFixture& f = BenchCache();
    for (auto _ : state)
    {
        // Allocation and release are timed here too, since the cached read also ends with a new
        // buffer that is freed in its loop. The ratio then shows what the cache adds around the
        // decompression.
        uint8_t* pixels = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(f.uncompressed, 16));
        const int produced =
            LZ4_decompress_safe(reinterpret_cast<const char*>(f.block.data()), reinterpret_cast<char*>(pixels),
                                int(f.block.size()), int(f.uncompressed));
        // LZ4 returns the number of bytes written or a negative value, so anything other than
        // 1,048,576 means the block was not unpacked whole.
        if (produced != int(f.uncompressed))
            state.SkipWithError("bad block");
        benchmark::DoNotOptimize(pixels);
        SubstanceSystem::OnFree(pixels);
    }
}
BENCHMARK(BM_Lz4DecompressSafeAlone)->Unit(benchmark::kMicrosecond);

void PrintSubstanceRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "kit / hand-written loop", "BM_KitGradientTimesNoise", "BM_HandGradientTimesNoise");
    bench::PrintRatio(times, "cached read / LZ4_decompress_safe", "BM_CachedOutputRead", "BM_Lz4DecompressSafeAlone");
}
} // namespace

int main(int argc, char** argv)
{
    // The main thread, the memory manager and the file system are set up before the benchmarks,
    // which allocate and use the disk cache.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    CreateFileSystem();
    bench::RatioReporter reporter(PrintSubstanceRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    // The fixture is missing when a filter left out both cache benchmarks. Otherwise the cache is
    // released before its folder is deleted, and both happen while the file system still exists.
    // The error_code overload keeps a failed deletion from throwing, so the benchmarks' result is
    // still returned.
    if (s_BenchCache != nullptr)
    {
        s_BenchCache->cache->Release();
        std::error_code ignored;
        std::filesystem::remove_all(s_BenchCache->folder, ignored);
    }
    DestroyFileSystem();
    return result;
}
