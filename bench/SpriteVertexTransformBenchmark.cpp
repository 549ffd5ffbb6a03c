// TransformVerticesStrided over sprite vertices and generic vertices beside
// hand-written loops doing the same multiply and packing on the same arrays;
// the ratios are printed after the run. And the batched draw of 2,000 sprites
// of one batch key on the recording device.
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/TransformVerticesStrided.h"
#include "bench/BenchmarkSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kVertices = 100000;
constexpr uint32_t kColor = 0xFF8040C0u;

// Fills the matrix with sines, so no element of the upper three rows is a convenient 0 or 1. The
// bottom row is then forced to 0, 0, 0, 1, which makes the transform affine; the hand-written
// loops depend on that, as they do not divide by w.
Matrix4x4f MakeMatrix()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.GetPtr()[i] = std::sin(0.3f + 0.7f * float(i));
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

std::vector<float> MakeSource(size_t floatsPerVertex)
{
    // The four spare floats leave room for reads of four floats at the last vertex. With five
    // floats per vertex the last texture coordinate starts at 499,998, and such a read ends at
    // 500,002 of 500,004.
    std::vector<float> source(size_t(kVertices) * floatsPerVertex + 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = std::sin(0.01f * float(i));
    return source;
}

// Sprite vertices: position and texture coordinate in, position, colour and
// texture coordinate out (flags 0x22), with a generated normal for 0x23.
void BM_SpriteVertices(benchmark::State& state)
{
    const uint32_t flags = uint32_t(state.range(0));
    const std::vector<float> source = MakeSource(5);
    // Sized for the widest layout in these benchmarks. The sprite layouts use less: 12 + 4 + 8 =
    // 24 bytes for 0x22 and 36 with the normal.
    std::vector<uint8_t> out(size_t(kVertices) * 40);
    const Matrix4x4f m = MakeMatrix();
    for (auto _ : state)
    {
        // Strides and offsets are in bytes: 20 is five floats, and the texture coordinate starts
        // three floats in and is 8 bytes long. The first -1 stands where BM_GenericVertices passes
        // its normal offset of 12; these vertices have no normal.
        TransformVerticesStrided(out.data(), m, kVertices, source.data(), -1, -1, 20, source.data() + 3, 20, 8,
                                 MakeTransformFlags(flags, kColor));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
// The arguments become part of the names in decimal, so the runs are called /34 and /35;
// PrintRatios looks them up that way.
BENCHMARK(BM_SpriteVertices)->Arg(0x22)->Arg(0x23);

void BM_SpriteVerticesHandWritten(benchmark::State& state)
{
    // The lowest flag bit decides: 0x23 writes the normal and 0x22 does not.
    const bool normal = (state.range(0) & 1) != 0;
    const std::vector<float> source = MakeSource(5);
    std::vector<uint8_t> out(size_t(kVertices) * 40);
    const Matrix4x4f matrix = MakeMatrix();
    const float* m = matrix.GetPtr();
    for (auto _ : state)
    {
        const float* in = source.data();
        uint8_t* o = out.data();
        for (uint32_t v = 0; v < kVertices; ++v, in += 5)
        {
            float r[3];
            // The matrix is stored by columns, so elements 0, 4 and 8 form the first row and 12 to
            // 14 hold the translation.
            for (int i = 0; i < 3; ++i)
                r[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i];
            std::memcpy(o, r, 12);
            o += 12;
            if (normal)
            {
                // The local normal (0, 0, -1) times the matrix is the negated third column. It is
                // equal for all vertices, not normalised, and takes no translation.
                const float n[3] = {-m[8], -m[9], -m[10]};
                std::memcpy(o, n, 12);
                o += 12;
            }
            // Colour and texture coordinate together fill 12 bytes, hence the last advance of o.
            std::memcpy(o, &kColor, 4);
            std::memcpy(o + 4, in + 3, 8);
            o += 12;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_SpriteVerticesHandWritten)->Arg(0x22)->Arg(0x23);

// Generic vertices: position, normal and three copied words (stride 36),
// flags 0x13: normals by the inverse transpose, colour, generated normal
// (unused, the source has one).
void BM_GenericVertices(benchmark::State& state)
{
    const std::vector<float> source = MakeSource(9);
    std::vector<uint8_t> out(size_t(kVertices) * 40);
    const Matrix4x4f m = MakeMatrix();
    for (auto _ : state)
    {
        // The normal lies at byte 12, right after the position, and the 12 copied bytes start at
        // float 6. Each vertex leaves 12 + 12 + 4 + 12 = 40 bytes, which fills out exactly.
        TransformVerticesStrided(out.data(), m, kVertices, source.data(), 12, -1, 36, source.data() + 6, 36, 12,
                                 MakeTransformFlags(0x13, kColor));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_GenericVertices);

void BM_GenericVerticesHandWritten(benchmark::State& state)
{
    const std::vector<float> source = MakeSource(9);
    std::vector<uint8_t> out(size_t(kVertices) * 40);
    const Matrix4x4f matrix = MakeMatrix();
    const float* m = matrix.GetPtr();
    Matrix3x3f normalMatrix(matrix);
    // Computed once, outside the timed loop, whereas TransformVerticesStrided is handed nothing
    // but the plain matrix on each call. Spread over 100,000 vertices the difference is tiny.
    normalMatrix.InvertTranspose();
    const float* nm = normalMatrix.GetPtr();
    for (auto _ : state)
    {
        const float* in = source.data();
        uint8_t* o = out.data();
        for (uint32_t v = 0; v < kVertices; ++v, in += 9)
        {
            float r[6];
            for (int i = 0; i < 3; ++i)
            {
                r[i] = m[i] * in[0] + m[4 + i] * in[1] + m[8 + i] * in[2] + m[12 + i];
                // A 3 x 3 matrix by columns, so the step between columns is 3 here and not 4, and
                // a normal takes no translation.
                r[3 + i] = nm[i] * in[3] + nm[3 + i] * in[4] + nm[6 + i] * in[5];
            }
            std::memcpy(o, r, 24);
            std::memcpy(o + 24, &kColor, 4);
            std::memcpy(o + 28, in + 6, 12);
            o += 40;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_GenericVerticesHandWritten);

// 2,000 four-vertex sprites of one key through the batched draw.
void BM_BatchedSpriteDraw(benchmark::State& state)
{
    constexpr uint32_t kSprites = 2000;
    // Main does no set-up, so this benchmark does its own. The library may call the function
    // several times while it looks for an iteration count, so both calls have to stand being
    // repeated.
    RunRuntimeInitializations();
    StaticVertexFormat::InitializeAll();
    RecordingGfxDevice device;
    device.recording = false;
    ScopedGfxDevice installed(&device);
    SpriteRenderData rd;
    {
        SharedMeshData* data = rd.AcquireWritableMeshData();
        ResizeSpriteVertexData(*data, 4);
        ResizeSpriteIndexBuffer(*data, 6);
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data->m_IndexBuffer.data(), indices, 12);
        data->m_SubMeshes.push_back(SubMesh());
        data->Release();
    }
    std::vector<RenderNode> nodes(kSprites);
    // The nodes are given pointers into records, so this vector must keep its size and outlive the
    // nodes' release below.
    std::vector<SpriteRenderNodeData> records(kSprites);
    std::vector<uint32_t> order(kSprites);
    for (uint32_t i = 0; i < kSprites; ++i)
    {
        nodes[i] = RenderNode{};
        nodes[i].localToWorld.SetIdentity();
        nodes[i].localToWorld.Get(0, 3) = float(i);
        // Each node is filled with its own acquired reference to the one shared mesh; the loop
        // after the timing releases the nodes. The (i & 1) flag is set on odd sprites, so both of
        // its cases take part in the batch.
        FillSpriteRenderNode(nodes[i], rd.AcquireMeshData(),
                             SpriteNodeSource{&rd, 1, ColorRGBAf(1, 1, 1, 1), (i & 1) != 0, false, 0}, &records[i]);
        // The identity order: node i is drawn at place i, so no sorting enters the time.
        order[i] = i;
    }
    for (auto _ : state)
    {
        DrawSpriteRenderNodesBatched(nodes.data(), order.data(), order.data(), kSprites, 0x09, true, nullptr);
        // Moves the dynamic buffer on to a new frame after each draw, as a real frame loop would,
        // so its cost is part of the time.
        device.GetDynamicVBO()->NewFrame(AdvanceDynamicVBOMainThreadFrame());
    }
    for (uint32_t i = 0; i < kSprites; ++i)
        ReleaseSpriteRenderNode(nodes.data(), int32_t(i));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_BatchedSpriteDraw)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "sprite 0x22 / hand-written (target <= 0.8)", "BM_SpriteVertices/34",
                      "BM_SpriteVerticesHandWritten/34");
    bench::PrintRatio(times, "sprite 0x23 / hand-written (target <= 0.8)", "BM_SpriteVertices/35",
                      "BM_SpriteVerticesHandWritten/35");
    bench::PrintRatio(times, "generic 0x13 / hand-written (target <= 1.2)", "BM_GenericVertices",
                      "BM_GenericVerticesHandWritten");
}
} // namespace

// Needs no engine start-up, because the vertex benchmarks work on plain arrays.
int main(int argc, char** argv)
{
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
