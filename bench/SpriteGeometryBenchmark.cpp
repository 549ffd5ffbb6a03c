// The toolkit's geometry writers beside hand-written loops that write the
// same positions and UVs from the same corner values: a 64 x 64-tile sprite
// (WriteTiledGeometry plus WriteTiledIndices) and 1,000 sliced sprites
// (WriteSlicedGeometry). The ratios (aim: at most 1.5x) and the managed bytes
// each writer call allocates are printed after the run.

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixSpriteDefinition;
using PixToolkit::PixSpriteGeometry;

// Tiles on each axis, counting the cut one: 63 whole tiles and a half one, so 64 x 64 quads.
constexpr int32_t kTiles = 64;
constexpr int32_t kSliced = 1000;
// World units per texel, so 32 texels span 0.32 units.
constexpr float kTexel = 0.01f;

// Static data is scanned: the arrays stay alive.
struct Scene
{
    PixSpriteDefinition* tile = nullptr;
    Nakri::Array<Vector3>* tiledPositions = nullptr;
    Nakri::Array<Vector2>* tiledUvs = nullptr;
    Nakri::Array<int32_t>* tiledIndices = nullptr;
    Nakri::Array<Vector3>* slicedPositions = nullptr;
    Nakri::Array<Vector2>* slicedUvs = nullptr;
    // Border widths as fractions of the quad: 0.25 of 32 texels is 8 texels. WriteSliced passes
    // the same values as literals, so a change here must be made there too or the two sliced
    // benchmarks stop doing equal work.
    Vector2 borderLow{0.25f, 0.25f};
    Vector2 borderHigh{0.25f, 0.25f};
    double tiledBytes = 0.0;
    double slicedBytes = 0.0;
};
// StartScene fills this before any benchmark runs. The writer and its hand-written counterpart
// overwrite the same arrays, so both work on the same memory.
Scene g_Scene;

// A 32 x 32-texel quad, its lower-left corner at the origin.
PixSpriteDefinition* Tile()
{
    auto* definition = static_cast<PixSpriteDefinition*>(PixSpriteDefinition::StaticClass()->New());
    definition->name = System::String::New("tile");
    // Corner order is lower-left, lower-right, upper-left, upper-right. The hand-written loops
    // depend on it: quad[3] is the corner opposite quad[0], quad[1] gives the width and quad[2]
    // the height.
    const Vector3 positions[4] = {{0, 0, 0}, {0.32f, 0, 0}, {0, 0.32f, 0}, {0.32f, 0.32f, 0}};
    definition->vertexPositions = Nakri::Array<Vector3>::NewCopying(4, positions, 4);
    const Vector2 uvs[4] = {{0, 0}, {0.25f, 0}, {0, 1}, {0.25f, 1}};
    definition->vertexUvs = Nakri::Array<Vector2>::NewCopying(4, uvs, 4);
    // The centre first, then the full size rather than half of it. BM_HandWrittenTiles takes the
    // second entry's x as the distance between tiles.
    const Vector3 bounds[2] = {{0.16f, 0.16f, 0}, {0.32f, 0.32f, 0}};
    definition->meshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->untrimmedMeshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->unitsPerTexel = Vector2(kTexel, kTexel);
    return definition;
}

// 64.5 tiles each way: the last column and row are cut.
const Vector2 kTiledSize(32.0f * (kTiles - 0.5f), 32.0f * (kTiles - 0.5f));

// Makes both calls because the hand-written loop fills positions, UVs and indices in one pass;
// timing the geometry alone would compare unequal work.
void WriteTiled()
{
    Vector3 centre, extents;
    PixSpriteGeometry::WriteTiledGeometry(g_Scene.tiledPositions, g_Scene.tiledUvs, 0, centre, extents, g_Scene.tile, 0,
                                          Vector3(1, 1, 1), kTiledSize, 0.0f, 0.5f);
    PixSpriteGeometry::WriteTiledIndices(g_Scene.tiledIndices, 0, 0, g_Scene.tile, kTiledSize);
}

// Sprite i owns the 16 vertices from 16 * i, so the last one ends at 15999. Widths run through 50
// to 99 texels and step shifts them: with step 1, sprite 0 is 51 wide and sprite 49 is back at 50.
// A negative step could give widths below 50.
void WriteSliced(int32_t step)
{
    Vector3 centre, extents;
    for (int32_t i = 0; i < kSliced; ++i)
        PixSpriteGeometry::WriteSlicedGeometry(
            g_Scene.slicedPositions, g_Scene.slicedUvs, 16 * i, centre, extents, g_Scene.tile, 4, Vector3(1, 1, 1),
            Vector2(float(50 + (i + step) % 50), 40), Vector2(0.25f, 0.25f), Vector2(0.25f, 0.25f), 0.0f, 0.5f);
}

void BM_TiledWriters(benchmark::State& state)
{
    for (auto _ : state)
    {
        WriteTiled();
        benchmark::DoNotOptimize(g_Scene.tiledPositions->GetData());
    }
}
BENCHMARK(BM_TiledWriters)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenTiles(benchmark::State& state)
{
    // Only the definition's pointer is taken outside the timed loop; its arrays are read again in
    // each iteration.
    PixSpriteDefinition* tile = g_Scene.tile;
    for (auto _ : state)
    {
        const Vector3* quad = tile->vertexPositions->GetData();
        const Vector2* quadUv = tile->vertexUvs->GetData();
        const float step = tile->untrimmedMeshBounds->GetData()[1].x;
        // 2032 texels * 0.01 = 20.32 units; divided by a step of 0.32 that is 63.5, so count
        // rounds up to 64.
        const float total = kTiledSize.x * kTexel;
        const int32_t count = int32_t(std::ceil(total / step));
        // The part of the last tile that remains: 0.16 / 0.32 = 0.5. The half tile in kTiledSize
        // keeps this well away from zero; a whole number of tiles would leave a last row and
        // column with no size.
        const float cut = std::fmod(total, step) / step;
        // These pointers advance by 4, 4 and 6 a tile with no bounds check, so the arrays must
        // hold count * count tiles.
        Vector3* p = g_Scene.tiledPositions->GetData();
        Vector2* uv = g_Scene.tiledUvs->GetData();
        int32_t* index = g_Scene.tiledIndices->GetData();
        for (int32_t row = 0; row < count; ++row)
        {
            const float fy = row == count - 1 ? cut : 1.0f;
            for (int32_t column = 0; column < count; ++column)
            {
                const float fx = column == count - 1 ? cut : 1.0f;
                const Vector3 o(step * float(column), step * float(row), 0.0f);
                // A cut tile moves only its far edges: at fx = 0.5 the right edge goes from 0.32
                // to 0.16, and the UV below from 0.25 to 0.125, so the texture is cropped and not
                // squeezed.
                const float hx = quad[0].x + (quad[3].x - quad[0].x) * fx;
                const float hy = quad[0].y + (quad[3].y - quad[0].y) * fy;
                p[0] = o + quad[0];
                p[1] = o + Vector3(hx, quad[0].y, 0);
                p[2] = o + Vector3(quad[0].x, hy, 0);
                p[3] = o + Vector3(hx, hy, 0);
                const float ux = quadUv[0].x + (quadUv[3].x - quadUv[0].x) * fx;
                const float uy = quadUv[0].y + (quadUv[3].y - quadUv[0].y) * fy;
                uv[0] = quadUv[0];
                uv[1] = Vector2(ux, quadUv[0].y);
                uv[2] = Vector2(quadUv[0].x, uy);
                uv[3] = Vector2(ux, uy);
                // The tile's first vertex, taken from how far p has moved: 0, 4, 8 and so on. It
                // must be read before p advances.
                const int32_t first = int32_t(p - g_Scene.tiledPositions->GetData());
                for (int32_t k = 0; k < 6; ++k)
                    index[k] = first + PixToolkit::kQuadTriangleIndices[k];
                p += 4;
                uv += 4;
                index += 6;
            }
        }
        benchmark::DoNotOptimize(g_Scene.tiledPositions->GetData());
    }
}
BENCHMARK(BM_HandWrittenTiles)->Unit(benchmark::kMicrosecond);

void BM_SlicedWriter(benchmark::State& state)
{
    // Starts at 0 here and in BM_HandWrittenSliced, and both raise it before writing, so both go
    // through the same sequence of widths.
    int32_t step = 0;
    for (auto _ : state)
    {
        WriteSliced(++step);
        benchmark::DoNotOptimize(g_Scene.slicedPositions->GetData());
    }
}
BENCHMARK(BM_SlicedWriter)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenSliced(benchmark::State& state)
{
    PixSpriteDefinition* tile = g_Scene.tile;
    int32_t step = 0;
    for (auto _ : state)
    {
        ++step;
        // Per sprite, as each writer call does: the definition's corners,
        // its texel size and the borders are read, not folded in.
        for (int32_t i = 0; i < kSliced; ++i)
        {
            const Vector3* quad = tile->vertexPositions->GetData();
            const Vector2* quadUv = tile->vertexUvs->GetData();
            const Vector2 texel = tile->unitsPerTexel;
            const Vector2 low = g_Scene.borderLow, high = g_Scene.borderHigh;
            const float qw = quad[1].x - quad[0].x, qh = quad[2].y - quad[0].y;
            // For this axis-aligned quad du is (0.25, 0) and dv is (0, 1), so each can be scaled
            // alone and the results added.
            const Vector2 du = quadUv[1] - quadUv[0], dv = quadUv[2] - quadUv[0];
            const Vector2 size(float(50 + (i + step) % 50), 40);
            const float w = size.x * texel.x, h = size.y * texel.y;
            // Half the size is cut to whole texels: a width of 51 gives 25, so the sprite runs
            // from -0.25 to 0.26 units.
            const Vector3 origin(-std::trunc(size.x / 2) * texel.x, -std::trunc(size.y / 2) * texel.y, 0);
            // Borders keep their size while the middle stretches. At 50 texels the columns are
            // -0.25, -0.17, 0.17 and 0.25. The order holds only while the sprite is at least as
            // wide as both borders, 0.16 units, which the minimum of 50 texels ensures.
            const float xs[4] = {origin.x, origin.x + low.x * qw, origin.x + w - high.x * qw, origin.x + w};
            const float ys[4] = {origin.y, origin.y + low.y * qh, origin.y + h - high.y * qh, origin.y + h};
            const Vector2 vs[4] = {quadUv[0], quadUv[0] + dv * low.y, quadUv[0] + dv * (1 - high.y), quadUv[0] + dv};
            // Offsets only: vs already includes quadUv[0], and adding it here too would count the
            // corner twice.
            const Vector2 us[4] = {Vector2(0, 0), du * low.x, du * (1 - high.x), du};
            Vector3* p = g_Scene.slicedPositions->GetData() + 16 * i;
            Vector2* uv = g_Scene.slicedUvs->GetData() + 16 * i;
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 0; c < 4; ++c)
                {
                    // Row by row from the bottom, four vertices a row. No indices are written, as
                    // WriteSliced writes none either.
                    p[4 * r + c] = Vector3(xs[c], ys[r], 0);
                    uv[4 * r + c] = vs[r] + us[c];
                }
        }
        benchmark::DoNotOptimize(g_Scene.slicedPositions->GetData());
    }
}
BENCHMARK(BM_HandWrittenSliced)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The last two strings must match the registered benchmark functions' names.
    bench::PrintRatio(times, "tiled writers / hand-written tiles (<=1.5)", "BM_TiledWriters", "BM_HandWrittenTiles");
    bench::PrintRatio(times, "sliced writer / hand-written sliced (<=1.5)", "BM_SlicedWriter", "BM_HandWrittenSliced");
    std::printf("managed bytes per call: tiled geometry and indices %.1f, sliced geometry %.1f\n", g_Scene.tiledBytes,
                g_Scene.slicedBytes);
}

// The tile comes first because the count is taken from it, and the count sizes the tiled arrays.
// Returns false before allocating them if the count differs.
bool StartScene()
{
    g_Scene.tile = Tile();
    int32_t vertices = 0, indices = 0;
    PixSpriteGeometry::CountTiledGeometry(vertices, indices, g_Scene.tile, kTiledSize);
    // The count must be 4 * 64 * 64 = 16384, which is what the hand-written loop writes.
    if (vertices != 4 * kTiles * kTiles)
        return false;
    g_Scene.tiledPositions = Nakri::Array<Vector3>::New(vertices);
    g_Scene.tiledUvs = Nakri::Array<Vector2>::New(vertices);
    g_Scene.tiledIndices = Nakri::Array<int32_t>::New(indices);
    g_Scene.slicedPositions = Nakri::Array<Vector3>::New(16 * kSliced);
    g_Scene.slicedUvs = Nakri::Array<Vector2>::New(16 * kSliced);
    // Read after the arrays are made, so that their own allocation is not charged to the writers.
    const size_t before = Nakri::GetTotalAllocatedBytes();
    WriteTiled();
    const size_t between = Nakri::GetTotalAllocatedBytes();
    WriteSliced(0);
    const size_t after = Nakri::GetTotalAllocatedBytes();
    g_Scene.tiledBytes = double(between - before);
    // WriteSliced makes 1,000 calls, so this is an average per sprite; the tiled figure is the sum
    // of one geometry call and one index call.
    g_Scene.slicedBytes = double(after - between) / double(kSliced);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Must come before StartScene, which creates managed objects and arrays.
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    if (!StartScene())
    {
        std::fprintf(stderr, "the tiled sprite's count is not what the benchmark writes\n");
        return 1;
    }
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
