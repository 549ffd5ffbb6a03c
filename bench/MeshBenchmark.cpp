// The game's per-frame dot mesh through the mesh API (cleared with its
// layout, 4,000 positions, 4-byte colours, 6,000 triangle indices, bounds,
// marked dynamic, uploaded) on the recording device with its recording off,
// against a hand-written loop that writes the same interleaved bytes and
// indices into two preallocated arrays and computes the same box; and
// positions of an unchanged count against the same memcpy. The ratios are
// printed after the run.
#include "Runtime/Core/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Tied to kIndices: 6000 / 6 gives 1,000 quads of four dots, so the highest index is 999 * 4 + 3 =
// 3999, the last dot. Raise kIndices alone and the triangles point past the vertices. Both counts
// also stay below 65,536, which the narrowing to 16 bits in BM_DotArraysByHand depends on.
constexpr uint32_t kDots = 4000;
constexpr uint32_t kIndices = 6000;

struct DotFrame
{
    DotFrame() : positions(kDots), colors(kDots), indices(kIndices)
    {
        for (uint32_t i = 0; i < kDots; ++i)
        {
            positions[i] = Vector3f(float(i % 97) * 0.1f, float(i % 89) * 0.2f, float(i % 13) * 0.05f);
            // The casts keep the low eight bits, so the channels wrap at different rates: dot 100
            // gets 100, 300 - 256 = 44 and 700 - 512 = 188.
            colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255);
        }
        // Two triangles per quad of four dots.
        for (uint32_t q = 0; q < kIndices / 6; ++q)
        {
            // Quad 2 starts at dot 8 and gives 8, 9, 10 and 8, 10, 11: the two triangles share the
            // diagonal from the first dot to the third.
            const uint32_t base = q * 4;
            const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
            for (uint32_t k = 0; k < 6; ++k)
                indices[q * 6 + k] = quad[k];
        }
    }

    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    std::vector<uint32_t> indices;
};

Mesh& NewMesh()
{
    return *static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
}

// One whole frame of mesh work, in an order that matters: the positions come first because the
// colours and indices refer to them, the bounds are computed from them, and the upload comes last
// so that it sees everything set before it.
void BuildDots(Mesh& mesh, const DotFrame& frame)
{
    mesh.Clear(true);
    mesh.SetVertices(frame.positions.data(), kDots);
    mesh.SetColors32(frame.colors.data(), kDots);
    mesh.SetIndices(frame.indices.data(), kIndices, 0, kMeshTopologyTriangles, 0);
    mesh.RecalculateBounds();
    mesh.MarkDynamic();
    mesh.UploadMeshData();
}

void BM_DotMeshFrame(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.recording = false;
    // Declared after the device, so it is destroyed before it and the device is still alive when
    // the scope ends. The mesh is destroyed by hand further down, while this device is still
    // installed.
    ScopedGfxDevice installed(&device);
    const DotFrame frame;
    Mesh& mesh = NewMesh();
    // An untimed first build, so that the loop measures a frame that repeats the previous one's
    // layout and counts, not the first set-up of a new mesh.
    BuildDots(mesh, frame);
    for (auto _ : state)
    {
        BuildDots(mesh, frame);
        benchmark::DoNotOptimize(mesh.GetLocalAABB());
    }
    DestroySingleObject(&mesh);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDots);
}
BENCHMARK(BM_DotMeshFrame);

void BM_DotArraysByHand(benchmark::State& state)
{
    const DotFrame frame;
    // 16 bytes per vertex: a 12-byte position followed by a 4-byte colour, the same stride by
    // which the write pointer advances.
    std::vector<uint8_t> vertices(size_t(kDots) * 16);
    std::vector<uint16_t> indices(kIndices);
    for (auto _ : state)
    {
        // The box starts inside out, so the first position replaces both corners on every axis and
        // no special case for the first dot is needed.
        const float infinity = std::numeric_limits<float>::infinity();
        Vector3f minimum(infinity, infinity, infinity);
        Vector3f maximum(-infinity, -infinity, -infinity);
        uint8_t* out = vertices.data();
        for (uint32_t i = 0; i < kDots; ++i, out += 16)
        {
            const Vector3f& p = frame.positions[i];
            std::memcpy(out, &p, 12);
            std::memcpy(out + 12, &frame.colors[i], 4);
            for (int k = 0; k < 3; ++k)
            {
                minimum[k] = p[k] < minimum[k] ? p[k] : minimum[k];
                maximum[k] = p[k] > maximum[k] ? p[k] : maximum[k];
            }
        }
        for (uint32_t i = 0; i < kIndices; ++i)
            indices[i] = static_cast<uint16_t>(frame.indices[i]);
        // AABB takes a centre and half extents. On x the dots run from 0 to 96 * 0.1 = 9.6, which
        // gives a centre of 4.8 and a half extent of 4.8.
        AABB box((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDots);
}
BENCHMARK(BM_DotArraysByHand);

void BM_SetVerticesSameCount(benchmark::State& state)
{
    const DotFrame frame;
    Mesh& mesh = NewMesh();
    // Sets the count before timing starts, so each timed call replaces 4,000 positions with 4,000
    // and never changes the vertex count.
    mesh.SetVertices(frame.positions.data(), kDots);
    for (auto _ : state)
    {
        mesh.SetVertices(frame.positions.data(), kDots);
        benchmark::ClobberMemory();
    }
    DestroySingleObject(&mesh);
    state.SetBytesProcessed(int64_t(state.iterations()) * kDots * 12);
}
BENCHMARK(BM_SetVerticesSameCount);

void BM_PositionsMemcpy(benchmark::State& state)
{
    const DotFrame frame;
    std::vector<Vector3f> destination(kDots);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), frame.positions.data(), size_t(kDots) * 12);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kDots * 12);
}
BENCHMARK(BM_PositionsMemcpy);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "dot mesh frame / hand-written arrays", "BM_DotMeshFrame", "BM_DotArraysByHand");
    bench::PrintRatio(times, "SetVertices, same count / memcpy", "BM_SetVerticesSameCount", "BM_PositionsMemcpy");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
