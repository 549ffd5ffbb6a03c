// Regenerating a tiled sprite of 20 x 20 tiles and a nine-slice sprite, per
// call, beside a hand-written loop writing the same quads and indices into
// preallocated arrays; the ratios are printed after the run. And one frame's
// node preparation of 1,000 simple sprite renderers on the recording device.
#include "Runtime/Core/GameObject.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteTiling.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "bench/BenchmarkSupport.h"
#include "tests/Runtime/Graphics/TestSprites.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// A 64 x 64 texel sprite at 64 per unit on a texture of its own, with the
// border in texels; the sprite's render data places it in the texture.
Sprite& MakeSprite(float border)
{
    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0);
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    // At 64 texels per unit the 64 x 64 rect comes out one unit square, pivoted at its centre, so
    // a tiled area of 20 x 20 units holds 400 whole tiles.
    sprite->Initialize(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f);
    SpriteRenderData& rd = sprite->GetRenderData();
    rd.texture = PPtr<Texture2D>(texture);
    rd.textureRect = Rectf(0, 0, 64, 64);
    // A scale of 64 and an offset of 32 on each axis fit the centred pivot: a position of -0.5
    // gives -0.5 * 64 + 32 = 0 and 0.5 gives 64, the two edges of the rect in texels.
    rd.uvTransform = Vector4f(64, 32, 64, 32);
    SetSpriteBorder(*sprite, Vector4f(border, border, border, border));
    return *sprite;
}

// Times Generate9SliceMesh into one mesh shared by all passes; sprite and mesh are made before the
// clock starts. The quads argument does not steer the generator: it is the expected result, used
// by the check after the loop and for the item count.
void Regenerate(benchmark::State& state, float border, int32_t drawMode, const Vector2f& size, uint32_t quads)
{
    Sprite& sprite = MakeSprite(border);
    SharedMeshData* mesh = SharedMeshData::Create(kMemTempAlloc);
    JobWaitHandle job;
    for (auto _ : state)
    {
        // Each pass takes one more reference and drops none itself, so the count balances if the
        // generator gives one back. The reference from Create is the one released after the loop.
        mesh->AddRef();
        Generate9SliceMesh(job, mesh, size, drawMode, false, sprite, 0.5f);
        benchmark::DoNotOptimize(mesh->m_IndexBuffer.data());
    }
    // Four vertices per quad: 1,600 for the tiled case and 36 for the sliced one. A generator that
    // emitted fewer quads would look faster, so a wrong count turns the result into an error.
    if (mesh->m_VertexData.GetVertexCount() != 4 * quads)
        state.SkipWithError("unexpected vertex count");
    mesh->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * quads);
}

void BM_RegenerateTiled20x20(benchmark::State& state)
{
    Regenerate(state, 0.0f, 2, Vector2f(20, 20), 400);
}
BENCHMARK(BM_RegenerateTiled20x20);

void BM_RegenerateSliced(benchmark::State& state)
{
    // A border of 16 texels is 0.25 units, so the 3 x 2 area has a middle piece of 2.5 x 1.5
    // units. Nothing is repeated, which leaves 3 x 3 = 9 quads.
    Regenerate(state, 16.0f, 1, Vector2f(3, 2), 9);
}
BENCHMARK(BM_RegenerateSliced);

// The same quads written by hand: position (three floats) and texture
// coordinate (two) per vertex, six 16-bit indices per quad, into arrays
// sized once.
void HandWritten(benchmark::State& state, uint32_t columns, uint32_t rows, float tile)
{
    const uint32_t quads = columns * rows;
    std::vector<float> vertices(size_t(quads) * 4 * 5);
    std::vector<uint16_t> indices(size_t(quads) * 6);
    for (auto _ : state)
    {
        float* v = vertices.data();
        uint16_t* i = indices.data();
        // Starts at zero for each pass and grows by four per quad. With 400 quads the last base is
        // 1,596; 16-bit indices reach 16,384 quads before they wrap.
        uint16_t k = 0;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
            {
                // The origin is fixed at -10, which centres the 20 x 20 grid of unit tiles. The 3
                // x 3 grid of 0.5 tiles spans -10 to -8.5 instead; the amount of work is the same
                // wherever the quads lie.
                const float x0 = -10.0f + float(c) * tile, y0 = -10.0f + float(r) * tile;
                const float x1 = x0 + tile, y1 = y0 + tile;
                const float quad[20] = {x0, y0, 0, 0, 0, x1, y0, 0, 1, 0, x1, y1, 0, 1, 1, x0, y1, 0, 0, 1};
                std::memcpy(v, quad, sizeof(quad));
                v += 20;
                // The corners go round the quad, so the triangles are 0, 2, 1 and 0, 3, 2; the
                // second quad gets 4, 6, 5, 4, 7, 6.
                const uint16_t q[6] = {k, uint16_t(k + 2), uint16_t(k + 1), k, uint16_t(k + 3), uint16_t(k + 2)};
                std::memcpy(i, q, sizeof(q));
                i += 6;
                k = uint16_t(k + 4);
            }
        // Letting the pointers escape and then clobbering memory forces the writes to happen;
        // otherwise the compiler could drop stores that nothing reads.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * quads);
}

void BM_HandWrittenTiled20x20(benchmark::State& state)
{
    HandWritten(state, 20, 20, 1.0f);
}
BENCHMARK(BM_HandWrittenTiled20x20);

void BM_HandWrittenSliced(benchmark::State& state)
{
    // Matches the nine-slice case in its number of quads, not in its geometry: all nine tiles here
    // have the same size.
    HandWritten(state, 3, 3, 0.5f);
}
BENCHMARK(BM_HandWrittenSliced);

// One frame's node preparation of 1,000 simple sprite renderers (jobs and
// the main thread's part), then the queue's release.
void BM_PrepareSimpleSpriteNodes(benchmark::State& state)
{
    constexpr size_t kRenderers = 1000;
    RecordingGfxDevice device;
    device.recording = false;
    // Declared after the device, so it is destroyed first and the device outlives its
    // installation.
    ScopedGfxDevice installed(&device);
    Sprite& sprite = MakeSprite(0.0f);
    {
        // Gives the shared sprite a mesh of four vertices and two triangles. The acquired
        // reference is released at the end of the block, and the render data is marked dirty last,
        // once the mesh is complete.
        SharedMeshData* data = sprite.GetRenderData().AcquireWritableMeshData();
        ResizeSpriteVertexData(*data, 4);
        ResizeSpriteIndexBuffer(*data, 6);
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data->m_IndexBuffer.data(), quad, sizeof(quad));
        SubMesh subMesh;
        subMesh.indexCount = 6;
        subMesh.vertexCount = 4;
        data->m_SubMeshes.push_back(subMesh);
        data->Release();
        sprite.MarkRenderDataDirty();
    }
    std::vector<VisibleRenderer> visible;
    for (size_t i = 0; i < kRenderers; ++i)
    {
        GameObject* gameObject = CreateGameObject("Sprite", "Transform", nullptr);
        SpriteRenderer* renderer =
            static_cast<SpriteRenderer*>(AddComponent(*gameObject, &TypeRecords::SpriteRenderer));
        renderer->SetSprite(&sprite);
        visible.push_back(VisibleRenderer{renderer, uint32_t(kRendererTypeSprite), 0, int32_t(i)});
    }
    RenderNodeCullingLists lists{};
    // The list points into the vector's storage, so visible must not grow or go away while the
    // queue is being prepared from it.
    lists.lists[0] = {visible.data(), visible.size()};
    RenderNodeQueue queue(kMemRenderer);
    for (auto _ : state)
    {
        PrepareAndFinishRenderNodeQueue(lists, 0, queue);
        benchmark::DoNotOptimize(queue.GetNodes());
        // The reset is inside the timed loop on purpose: it empties the queue for the next pass,
        // and its cost counts towards the frame.
        queue.Reset(0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
    // The flags multiply 1,000 by the iterations, divide by the elapsed time and invert the
    // result, which gives seconds per renderer. A pass of 50 microseconds yields 5e-8, that is 50
    // ns.
    state.counters["ns_per_renderer"] = benchmark::Counter(
        double(kRenderers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Wall time is used because part of the work runs in jobs, which the main thread's CPU time would
// leave out.
BENCHMARK(BM_PrepareSimpleSpriteNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    // The names must equal the registered benchmark names; renaming a function means changing its
    // string here too.
    bench::PrintRatio(times, "tiled 20x20 / hand-written (target <= 2)", "BM_RegenerateTiled20x20",
                      "BM_HandWrittenTiled20x20");
    bench::PrintRatio(times, "sliced / hand-written (target <= 2)", "BM_RegenerateSliced", "BM_HandWrittenSliced");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RunClassHooks();
    StaticVertexFormat::InitializeAll();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
