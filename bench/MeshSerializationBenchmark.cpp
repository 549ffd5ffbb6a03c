// Reading a stored mesh of 60,000 vertices (positions, normals, one texture
// coordinate set, colours, triangles) through the binary reader, compressed
// at level 1 (decoded from its packed arrays) against uncompressed, in the
// same run; and unpacking 600,000 16-bit floats of a packed vector against a
// hand-written loop over the same bytes. The compressed read is split into
// its decoding alone (from the packed arrays already read) and the bit
// extraction of the same arrays alone, with no conversion and nothing
// stored: the floor of the decoding. Ratios and the compressed read's rate
// in MB of decoded vertex and index data per second are printed after the
// run.
#include "Runtime/Core/Object.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kSide = 245; // 245 × 245 = 60,025 vertices
constexpr uint32_t kVertices = kSide * kSide;
constexpr uint32_t kFloats = 600000;

// The caller owns the mesh and ends it with DestroySingleObject.
Mesh& NewMesh()
{
    return *static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
}

// A wavy grid.
void BuildGrid(Mesh& mesh)
{
    std::vector<Vector3f> positions(kVertices), normals(kVertices);
    std::vector<float> uv(size_t(kVertices) * 2);
    std::vector<ColorRGBA32> colors(kVertices);
    for (uint32_t y = 0; y < kSide; ++y)
    {
        for (uint32_t x = 0; x < kSide; ++x)
        {
            const uint32_t i = y * kSide + x;
            const float h = std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.13f);
            positions[i] = Vector3f(float(x) * 0.1f, h, float(y) * 0.1f);
            // The tilt follows the height, not the true slope of the surface. The y part is 1
            // before normalizing, so the length cannot be zero.
            normals[i] = Normalize(Vector3f(-h * 0.3f, 1.0f, h * 0.2f));
            // Dividing by kSide - 1 makes the coordinates run from 0 to exactly 1, at x = 244.
            uv[2 * i] = float(x) / float(kSide - 1);
            uv[2 * i + 1] = float(y) / float(kSide - 1);
            // x and y stay below 256 and fit a byte; their sum can reach 488 and wraps, there to
            // 232.
            colors[i] = ColorRGBA32(uint8_t(x), uint8_t(y), uint8_t(x + y), 255);
        }
    }
    std::vector<uint32_t> indices;
    // 16-bit indices reach the first 65,536 vertices: all of them here.
    for (uint32_t y = 0; y + 1 < kSide; ++y)
    {
        for (uint32_t x = 0; x + 1 < kSide; ++x)
        {
            // The corners of one cell, split along b and c. The first cell has a = 0, b = 1, c =
            // 245, d = 246 and gives triangles (0, 245, 1) and (1, 245, 246). With 244 × 244 cells
            // that makes 357,216 indices. The loops stop one short of the side because b, c and d
            // reach into the next column and row.
            const uint32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    // The positions go in first and the other channels follow with the same count; the indices
    // come last, when the vertices they name are there.
    mesh.SetVertices(positions.data(), kVertices);
    mesh.SetNormals(normals.data(), kVertices);
    mesh.SetUv(0, uv.data(), 2, kVertices);
    mesh.SetColors32(colors.data(), kVertices);
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, 0);
}

// The same grid in three forms: an uncompressed stream, a level 1 stream, and the packed arrays by
// themselves for the benchmarks that leave the stream out. The source mesh is destroyed once all
// three are made.
struct StoredGrid
{
    StoredGrid()
    {
        Mesh& mesh = NewMesh();
        BuildGrid(mesh);
        // The size in memory after decoding, not the stored size. Both read benchmarks report
        // against it, so their rates can be compared.
        decodedBytes = double(mesh.GetVertexData().GetDataSize() + mesh.GetSharedMeshData().m_IndexBuffer.size());
        // Must come before SetMeshCompression, since both streams are written from this one mesh
        // and its compression setting is what tells them apart.
        Write(mesh, plain);
        // The bit sizes are those of level 1, the level set on the mesh below, so the packed
        // arrays match the compressed stream.
        MeshCompressionBits bits;
        GetMeshCompressionBits(1, bits);
        packed.Compress(mesh, bits);
        mesh.SetMeshCompression(1);
        Write(mesh, compressed);
        DestroySingleObject(&mesh);
    }
    static void Write(Mesh& mesh, dynamic_array<uint8_t>& out)
    {
        MemoryCacheWriter cacher(out);
        BinaryStreamWriter writer;
        writer.GetCacheWriter().Begin(cacher);
        mesh.Transfer(writer);
        // The writer works through a cache, so the output is to be used only after this call has
        // finished the writing.
        writer.GetCacheWriter().CompleteWriting();
    }

    dynamic_array<uint8_t> plain{kMemTempAlloc};
    dynamic_array<uint8_t> compressed{kMemTempAlloc};
    CompressedMesh packed{kMemTempAlloc};
    double decodedBytes = 0.0;
};

const StoredGrid& Grid()
{
    // Built on first use. The benchmarks call Grid() before their timed loops, so neither building
    // nor compressing the mesh is timed.
    static const StoredGrid grid;
    return grid;
}

void ReadGrid(benchmark::State& state, const dynamic_array<uint8_t>& bytes)
{
    // One mesh takes every read, each replacing the contents of the one before, so object creation
    // and destruction are not measured.
    Mesh& mesh = NewMesh();
    for (auto _ : state)
    {
        // The cast is there because the bytes arrive const. They belong to the shared grid and
        // serve every later iteration, so nothing here may change them.
        MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
        BinaryStreamReader reader(kNoTransferOptions);
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        mesh.Transfer(reader);
        reader.GetCacheReader().End();
        benchmark::DoNotOptimize(mesh.GetVertexData().GetDataPtr());
    }
    // A read that failed early would look very fast. The count of 60,025 is checked after the
    // loop, and a mismatch marks the run as an error in place of a time.
    if (mesh.GetVertexCount() != kVertices)
        state.SkipWithError("the mesh did not read back");
    DestroySingleObject(&mesh);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Grid().decodedBytes));
}

void BM_ReadCompressedMesh(benchmark::State& state)
{
    ReadGrid(state, Grid().compressed);
}
BENCHMARK(BM_ReadCompressedMesh)->Unit(benchmark::kMillisecond);

void BM_ReadUncompressedMesh(benchmark::State& state)
{
    ReadGrid(state, Grid().plain);
}
BENCHMARK(BM_ReadUncompressedMesh)->Unit(benchmark::kMillisecond);

void BM_DecompressMesh(benchmark::State& state)
{
    const CompressedMesh& packed = Grid().packed;
    Mesh& mesh = NewMesh();
    for (auto _ : state)
    {
        // Starts from arrays already in memory, so the difference from BM_ReadCompressedMesh is
        // the cost of reading the stream.
        packed.Decompress(mesh);
        benchmark::DoNotOptimize(mesh.GetVertexData().GetDataPtr());
    }
    if (mesh.GetVertexCount() != kVertices)
        state.SkipWithError("the mesh did not decode");
    DestroySingleObject(&mesh);
}
BENCHMARK(BM_DecompressMesh)->Unit(benchmark::kMillisecond);

// Every value of the same packed arrays through the bit reader, a block at a
// time into one buffer: no conversion, no normals, nothing written to a mesh.
template <class Vector> uint32_t ExtractBits(const Vector& vector, uint32_t* buffer)
{
    const PackedBitReader reader(vector.m_Data.data(), vector.m_Data.size(), vector.m_BitSize);
    uint32_t sum = 0;
    // The last block is cut to what is left: with blocks of 64, 150 items would be read as 64, 64
    // and 22. An empty vector skips the loop and returns 0, so count - 1 below cannot wrap.
    for (uint32_t done = 0; done < vector.m_NumItems; done += PackedBitReader::kBlockValues)
    {
        const uint32_t count = std::min(PackedBitReader::kBlockValues, vector.m_NumItems - done);
        // Takes one value from each block, enough to make the result depend on the read without
        // adding a pass over the values. It is taken through what Read returns, not from the
        // buffer directly.
        sum += reader.Read(done, count, buffer)[count - 1];
    }
    return sum;
}

void BM_ExtractMeshBits(benchmark::State& state)
{
    const CompressedMesh& packed = Grid().packed;
    // Scratch space that all six arrays overwrite in turn. Its size is the reader's kBufferValues,
    // not the kBlockValues that ExtractBits asks for at a time.
    uint32_t buffer[PackedBitReader::kBufferValues];
    for (auto _ : state)
    {
        uint32_t sum = ExtractBits(packed.m_Vertices, buffer) + ExtractBits(packed.m_UV, buffer) +
                       ExtractBits(packed.m_Normals, buffer) + ExtractBits(packed.m_NormalSigns, buffer) +
                       ExtractBits(packed.m_FloatColors, buffer) + ExtractBits(packed.m_Triangles, buffer);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ExtractMeshBits)->Unit(benchmark::kMillisecond);

const PackedFloatVector& PackedFloats()
{
    static const PackedFloatVector packed = []
    {
        std::vector<float> values(kFloats);
        // A smooth wave between -40 and 40, so the packed range is close to 80.
        for (uint32_t i = 0; i < kFloats; ++i)
            values[i] = std::sin(float(i) * 0.001f) * 40.0f;
        PackedFloatVector vector;
        vector.PackFloats(values.data(), 1, 4, kFloats, 16, false);
        return vector;
    }();
    return packed;
}

void BM_UnpackFloats(benchmark::State& state)
{
    const PackedFloatVector& packed = PackedFloats();
    std::vector<float> out(kFloats);
    for (auto _ : state)
    {
        packed.UnpackFloats(out.data(), 1, 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFloats);
}
BENCHMARK(BM_UnpackFloats)->Unit(benchmark::kMicrosecond);

// The same values from the same bytes: a plain bit loop with the same
// double-precision scaling and no checks.
void BM_UnpackFloatsByHand(benchmark::State& state)
{
    // The same packed vector that BM_UnpackFloats reads, so both loops decode identical bytes.
    const PackedFloatVector& packed = PackedFloats();
    std::vector<float> out(kFloats);
    const uint8_t* bytes = packed.m_Data.data();
    const uint32_t bits = packed.m_BitSize;
    // For 16 bits the mask is 65,535, which is also the highest code. The shift needs a size below
    // 32, as shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = (1u << bits) - 1u;
    // Code 0 decodes to the start and the highest code to start plus range. With a range near 80,
    // one step is about 80 / 65,535, or 0.0012.
    const double scale = double(packed.m_Range) / double(mask);
    const double start = packed.m_Start;
    for (auto _ : state)
    {
        // Counted in bits: the upper part picks the byte, the low three bits the shift inside it.
        // Value 3 at 16 bits starts at bit 48, which is byte 6 with shift 0.
        uint64_t position = 0;
        for (uint32_t i = 0; i < kFloats; ++i, position += bits)
        {
            uint64_t window = 0;
            const uint8_t* p = bytes + (position >> 3);
            const uint32_t shift = uint32_t(position & 7);
            // Just the bytes that hold the value, so the last one does not read past the data. 16
            // bits at shift 0 need (0 + 16 + 7) / 8 = 2 bytes; at shift 5 they would need 3. A
            // wide value at a high shift can span 5 bytes, hence the 64-bit window.
            const uint32_t count = (shift + bits + 7) / 8;
            // The first byte goes lowest, whatever the byte order of the machine.
            for (uint32_t k = 0; k < count; ++k)
                window |= uint64_t(p[k]) << (8 * k);
            // The shift drops the bits of the value before, the mask those of the value after.
            out[i] = float(scale * double(uint32_t(window >> shift) & mask) + start);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFloats);
}
BENCHMARK(BM_UnpackFloatsByHand)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The first three rows share the uncompressed read as their divisor, so they can be compared
    // with each other: the whole compressed read, its decoding, and the bit extraction within
    // that.
    bench::PrintRatio(times, "compressed / uncompressed mesh read", "BM_ReadCompressedMesh", "BM_ReadUncompressedMesh");
    bench::PrintRatio(times, "decoding alone / uncompressed mesh read", "BM_DecompressMesh", "BM_ReadUncompressedMesh");
    bench::PrintRatio(times, "bit extraction alone / uncompressed mesh read", "BM_ExtractMeshBits",
                      "BM_ReadUncompressedMesh");
    bench::PrintRatio(times, "packed float unpacking / hand loop", "BM_UnpackFloats", "BM_UnpackFloatsByHand");
    const double compressedMs = times["BM_ReadCompressedMesh"];
    const double plainMs = times["BM_ReadUncompressedMesh"];
    // Guards the divisions below against a zero time. The 1e-3 takes the times as milliseconds,
    // the unit both reads are registered with: 3,000,000 bytes in 10 ms would print as 300 MB/s.
    if (compressedMs > 0.0 && plainMs > 0.0)
        std::printf("decoded vertex and index data: %.0f MB/s compressed, %.0f MB/s uncompressed\n",
                    Grid().decodedBytes / (compressedMs * 1e-3) / 1e6, Grid().decodedBytes / (plainMs * 1e-3) / 1e6);
}
} // namespace

int main(int argc, char** argv)
{
    // Comes before the run because the benchmarks create meshes, and Grid() builds its own on
    // first use.
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
