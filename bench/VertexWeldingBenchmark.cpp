// Welding a 60,000-vertex mesh (a smooth surface) of which a third are
// duplicates (spread over the buffer), with and without attribute records, against a hand-written
// weld over the same data: a std::unordered_map from the position's bits to
// the kept vertex, the same first-occurrence order, remap and index rewrite.
// Each iteration starts from a fresh copy of the mesh; the copies are the
// same on both sides. The ratios are printed after the run.
#include "Runtime/Player/VertexWelding.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
constexpr uint32_t kVertices = 60000;
constexpr uint32_t kUnique = 40000;

struct WeldMesh
{
    WeldMesh() : positions(kMemDynamicArray), attributes(kMemDynamicArray), indices(kMemDynamicArray)
    {
        for (uint32_t i = 0; i < kVertices; ++i)
        {
            // Every third vertex repeats one seen before.
            const uint32_t v = i % 3 == 2 ? (i / 3) * 2 : i - i / 3;
            // A smooth surface, as a model's vertices are: no two share a
            // position unless they are the same vertex.
            const float u = float(v % 211) * 0.03f;
            const float w = float(v / 211) * 0.017f;
            positions.push_back(Vector3f(std::cos(u) * (2.0f + w), std::sin(u) * (2.0f + w), w * 3.0f));
            attributes.push_back(WeldVertexAttributes{{float(v % 5), 0.5f, 1.0f, 0.0f}, {int32_t(v % 3), 0, 0, 1}});
        }
        for (uint32_t i = 0; i < kVertices; ++i)
            indices.push_back(uint16_t((i * 7) % kVertices));
    }

    dynamic_array<Vector3f> positions;
    dynamic_array<WeldVertexAttributes> attributes;
    dynamic_array<uint16_t> indices;
};

const WeldMesh& Mesh()
{
    static const WeldMesh mesh;
    return mesh;
}

void BM_WeldVertices(benchmark::State& state)
{
    dynamic_array<Vector3f> positions(kMemDynamicArray);
    dynamic_array<uint16_t> indices(kMemDynamicArray);
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    for (auto _ : state)
    {
        positions = Mesh().positions;
        indices = Mesh().indices;
        if (!WeldVertices(positions, indices, remap) || positions.size() != kUnique)
            state.SkipWithError("the weld did not merge the duplicates");
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_WeldVertices);

void BM_WeldVerticesWithAttributes(benchmark::State& state)
{
    dynamic_array<Vector3f> positions(kMemDynamicArray);
    dynamic_array<WeldVertexAttributes> attributes(kMemDynamicArray);
    dynamic_array<uint16_t> indices(kMemDynamicArray);
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    for (auto _ : state)
    {
        positions = Mesh().positions;
        attributes = Mesh().attributes;
        indices = Mesh().indices;
        if (!WeldVerticesWithAttributes(positions, attributes, indices, remap) || positions.size() != kUnique)
            state.SkipWithError("the weld did not merge the duplicates");
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_WeldVerticesWithAttributes);

// Meshes of which nothing merges although many vertices share a key: 65,536
// NaN positions (NaN never equals itself), and 65,536 vertices of one
// position whose attribute records lie two tolerances apart. Each vertex
// meets only the few kept vertices its match could be.
void BM_WeldVerticesThatNeverMerge(benchmark::State& state)
{
    const bool attributed = state.range(0) != 0;
    dynamic_array<Vector3f> source(kMemDynamicArray);
    dynamic_array<WeldVertexAttributes> sourceAttributes(kMemDynamicArray);
    for (uint32_t i = 0; i < 65536; ++i)
    {
        source.push_back(attributed ? Vector3f(1.0f, 2.0f, 3.0f) : Vector3f(std::nanf(""), 0.0f, float(i % 7)));
        if (attributed)
            sourceAttributes.push_back(
                WeldVertexAttributes{{float(i % 256) * 2e-6f, float(i / 256) * 2e-6f, 0.0f, 0.0f}, {0, 0, 0, 0}});
    }
    dynamic_array<Vector3f> positions(kMemDynamicArray);
    dynamic_array<WeldVertexAttributes> attributes(kMemDynamicArray);
    dynamic_array<uint16_t> indices(kMemDynamicArray);
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    for (auto _ : state)
    {
        positions = source;
        attributes = sourceAttributes;
        if (WeldVerticesWithAttributes(positions, attributes, indices, remap))
            state.SkipWithError("vertices that cannot merge merged");
        benchmark::DoNotOptimize(remap.data());
    }
}
BENCHMARK(BM_WeldVerticesThatNeverMerge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct PositionBits
{
    uint32_t x, y, z;
    bool operator==(const PositionBits& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionBitsHash
{
    size_t operator()(const PositionBits& p) const
    {
        uint64_t k = (uint64_t(p.x) << 32 | p.y) * 0x9E3779B97F4A7C15ull ^ uint64_t(p.z) * 0xC2B2AE3D27D4EB4Full;
        return size_t(k ^ (k >> 29));
    }
};

void BM_UnorderedMapWeld(benchmark::State& state)
{
    dynamic_array<Vector3f> positions(kMemDynamicArray);
    dynamic_array<uint16_t> indices(kMemDynamicArray);
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    std::unordered_map<PositionBits, uint16_t, PositionBitsHash> kept;
    for (auto _ : state)
    {
        positions = Mesh().positions;
        indices = Mesh().indices;
        kept.clear();
        kept.reserve(kVertices);
        remap.resize(kVertices);
        uint32_t out = 0;
        for (uint32_t i = 0; i < kVertices; ++i)
        {
            PositionBits bits;
            std::memcpy(&bits, &positions[i], sizeof(bits));
            const auto inserted = kept.emplace(bits, uint16_t(out));
            remap[i] = inserted.first->second;
            if (inserted.second)
                positions[out++] = positions[i];
        }
        positions.resize(out);
        for (uint16_t& index : indices)
            index = remap[index];
        if (out != kUnique)
            state.SkipWithError("the hand-written weld did not merge the duplicates");
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_UnorderedMapWeld);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "WeldVertices / unordered_map weld", "BM_WeldVertices", "BM_UnorderedMapWeld");
    bench::PrintRatio(times, "WeldVerticesWithAttributes / unordered_map", "BM_WeldVerticesWithAttributes",
                      "BM_UnorderedMapWeld");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
