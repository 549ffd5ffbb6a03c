/*
 * Builds the geometry of sliced and tiled sprites: the nine-slice mesh that is drawn, and the
 * outlines of colliders that follow the tiling. Both start from ComputeSpriteSlices, which cuts
 * the sprite into a grid of up to nine slices, and both lay tiles out with the same counts, so
 * drawing and collision agree. For the mesh, geometry is counted first, buffers are sized on the
 * calling thread, and the fill runs there or as a job. Collider paths are split by region, tiled
 * per slice and appended to a Polygon2D. Job data lives on the heap, and the last job function to
 * use it deletes it.
 */
#include "Runtime/Graphics/SpriteTiling.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Geometry/Polygon2D.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// Null until a generator is set, which InstallSpriteTilingGenerator does for the implementation
// below. The pointer is not owned.
ISpriteTilingGenerator* s_Generator = nullptr;

// What the fill job needs; owned by the job.
struct SpriteTilingJobData
{
    // Texture coordinates of the whole sprite rectangle, from SpriteCornerUVs. The coordinates of
    // a slice are interpolated between them.
    float uMin, vMin, uMax, vMax;
    float threshold;
    Vector2f spriteSize;
    // The mesh reference handed to Generate9SliceMesh; SpriteTilingJob releases it after the fill.
    SharedMeshData* meshData;
    // The value 2 means tiled, as in SpriteDrawMode. Other values get one stretched quad per
    // slice.
    int32_t drawMode;
    uint32_t sliceCount;
    bool adaptive;
    SpriteSlice slices[kMaxSpriteSlices];
};

// Tile counts of one slice as the fill lays them out: whole tiles for
// sliced and adaptive, fractional source-sized tiles for continuous.
Vector2f SliceTileCounts(const SpriteSlice& slice, int32_t drawMode, bool adaptive, float threshold)
{
    // Outside tiled mode a slice is one tile stretched to its destination, whatever the threshold
    // or the adaptive flag say.
    if (drawMode != 2)
        return Vector2f(1.0f, 1.0f);
    return Vector2f(SpriteTileCount(slice.destinationSize.x, slice.sourceSize.x, adaptive, threshold),
                    SpriteTileCount(slice.destinationSize.y, slice.sourceSize.y, adaptive, threshold));
}

// The quads a slice writes: partial tiles count whole.
double SliceQuadCount(const Vector2f& tiles)
{
    // A slice of 2.5 by 1.2 tiles needs 3 * 2 = 6 quads. The product is a double because tiny
    // tiles in a huge size can exceed 32 bits; callers check it against their limits before
    // converting.
    return double(std::ceil(tiles.x)) * double(std::ceil(tiles.y));
}

// Two or three floats at an address of the vertex data, stored one by one:
// a staged array copied in would be read back across its partial stores.
void StoreFloat2(uint8_t* at, float a, float b)
{
    std::memcpy(at, &a, sizeof(float));
    std::memcpy(at + sizeof(float), &b, sizeof(float));
}

void StoreFloat3(uint8_t* at, float a, float b, float c)
{
    StoreFloat2(at, a, b);
    std::memcpy(at + 2 * sizeof(float), &c, sizeof(float));
}

// Writes four corners in the order bottom-left, bottom-right, top-right, top-left, and two
// triangles (0, 2, 1) and (0, 3, 2), which both run clockwise seen with y up. Indices are 16 bits
// wide, so vertex + 3 must not exceed 65535.
void WriteQuad(uint8_t* positions, uint32_t positionStride, uint8_t* uvs, uint32_t uvStride, uint16_t* indices,
               uint32_t vertex, const Vector2f& lo, const Vector2f& hi, const Vector2f& uvLo, const Vector2f& uvHi)
{
    uint8_t* p = positions + size_t(vertex) * positionStride;
    uint8_t* t = uvs + size_t(vertex) * uvStride;
    StoreFloat3(p, lo.x, lo.y, 0.0f);
    StoreFloat3(p + positionStride, hi.x, lo.y, 0.0f);
    StoreFloat3(p + 2 * size_t(positionStride), hi.x, hi.y, 0.0f);
    StoreFloat3(p + 3 * size_t(positionStride), lo.x, hi.y, 0.0f);
    StoreFloat2(t, uvLo.x, uvLo.y);
    StoreFloat2(t + uvStride, uvHi.x, uvLo.y);
    StoreFloat2(t + 2 * size_t(uvStride), uvHi.x, uvHi.y);
    StoreFloat2(t + 3 * size_t(uvStride), uvLo.x, uvHi.y);
    const uint16_t k = uint16_t(vertex);
    indices[0] = k;
    indices[1] = uint16_t(k + 2);
    indices[2] = uint16_t(k + 1);
    indices[3] = k;
    indices[4] = uint16_t(k + 3);
    indices[5] = uint16_t(k + 2);
}

// Makes the mesh consist of exactly one triangle submesh that starts at the first index and
// vertex. Its local bounds are left at zero, so they carry no information about the geometry.
void SetSingleSubMesh(SharedMeshData& mesh, uint32_t indexCount, uint32_t vertexCount)
{
    SubMesh subMesh;
    subMesh.firstByte = 0;
    subMesh.indexCount = indexCount;
    subMesh.topology = kMeshTopologyTriangles;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = vertexCount;
    subMesh.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The common case of regeneration overwrites the entry in place and leaves the array's storage
    // alone.
    if (mesh.m_SubMeshes.size() == 1)
        mesh.m_SubMeshes[0] = subMesh;
    else
    {
        mesh.m_SubMeshes.clear();
        mesh.m_SubMeshes.push_back(subMesh);
    }
}

// Regeneration at an unchanged count keeps the buffers: exactly float
// positions and first texture coordinates of that many vertices already.
void SizeSpriteVertices(SharedMeshData& mesh, uint32_t count)
{
    const VertexData& vertices = mesh.m_VertexData;
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    const ChannelInfo& uv = vertices.GetChannel(kShaderChannelTexCoord0);
    const uint32_t channels = ShaderChannelBit(kShaderChannelVertex) | ShaderChannelBit(kShaderChannelTexCoord0);
    // The channel mask is compared for equality, so a mesh with further channels is resized too,
    // not only one that lacks a channel.
    if (vertices.GetVertexCount() != count || vertices.GetChannelMask() != channels ||
        position.format != kChannelFormatFloat || position.dimension != 3 || uv.format != kChannelFormatFloat ||
        uv.dimension != 2)
        ResizeSpriteVertexData(mesh, count);
}

// Writes the quads of every slice; the submesh counts what was written, so
// a fill that stops early never leaves indices it did not write in the draw.
void FillSpriteTilingMesh(SpriteTilingJobData& job)
{
    SharedMeshData& mesh = *job.meshData;
    VertexData& vertices = mesh.m_VertexData;
    const uint32_t allocatedVertices = vertices.GetVertexCount();
    const uint32_t allocatedIndices = mesh.GetIndexCount();
    uint8_t* positions = vertices.GetChannelDataPtr(kShaderChannelVertex);
    uint8_t* uvs = vertices.GetChannelDataPtr(kShaderChannelTexCoord0);
    const uint32_t positionStride = vertices.GetChannelStride(kShaderChannelVertex);
    const uint32_t uvStride = vertices.GetChannelStride(kShaderChannelTexCoord0);
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.m_IndexBuffer.data());
    uint32_t vertexCursor = 0;
    uint32_t indexCount = 0;
    // Without channel data nothing is written, both counters stay 0 and the mesh ends with an
    // empty submesh.
    if (positions != nullptr && uvs != nullptr)
    {
        const float du = job.uMax - job.uMin;
        const float dv = job.vMax - job.vMin;
        // Ranges computed so far, with one bit per column and per row in the done masks. An entry
        // is read only after its bit is set.
        float columnU[3][2], rowV[3][2];
        uint32_t columnDone = 0, rowDone = 0;
        for (uint32_t s = 0; s < job.sliceCount; ++s)
        {
            const SpriteSlice& slice = job.slices[s];
            const Vector2f n = SliceTileCounts(slice, job.drawMode, job.adaptive, job.threshold);
            const double quads = SliceQuadCount(n);
            // The whole slice is checked before its first quad, so a slice is written completely
            // or not at all. The sum is done in double, where a huge tile count cannot wrap around
            // and pass the test.
            if (vertexCursor + 4.0 * quads > allocatedVertices || indexCount + 6.0 * quads > allocatedIndices)
            {
                LogReport(kLogModeError,
                          FormatString("Only allocated %d,%d but needs %d, %d for Sprite tiling generation",
                                       int(allocatedVertices), int(allocatedIndices), int(vertexCursor + 4.0 * quads),
                                       int(indexCount + 6.0 * quads))
                              .c_str());
                break;
            }
            // The slices of a column share their u range, those of a row
            // their v range: each is divided out once.
            const int32_t column = slice.index % 3, row = slice.index / 3;
            if (!(columnDone & (1u << column)))
            {
                // With u from 0.25 to 0.75, a sprite 2 units wide and a slice at 0.5 of width 1,
                // the range is 0.25 + 0.5 * 0.5 / 2 = 0.375 to 0.25 + 0.5 * 1.5 / 2 = 0.625.
                columnU[column][0] = job.uMin + du * slice.sourcePosition.x / job.spriteSize.x;
                columnU[column][1] = job.uMin + du * (slice.sourcePosition.x + slice.sourceSize.x) / job.spriteSize.x;
                columnDone |= 1u << column;
            }
            if (!(rowDone & (1u << row)))
            {
                rowV[row][0] = job.vMin + dv * slice.sourcePosition.y / job.spriteSize.y;
                rowV[row][1] = job.vMin + dv * (slice.sourcePosition.y + slice.sourceSize.y) / job.spriteSize.y;
                rowDone |= 1u << row;
            }
            const float uA = columnU[column][0], uB = columnU[column][1];
            const float vA = rowV[row][0], vB = rowV[row][1];
            const Vector2f& d = slice.destinationPosition;
            if (job.drawMode != 2)
            {
                // One tile of the slice's size: the loop below with r = c = 0
                // and fx = fy = 1, the same arithmetic.
                const Vector2f& z = slice.destinationSize;
                WriteQuad(positions, positionStride, uvs, uvStride, indices + indexCount, vertexCursor,
                          Vector2f(d.x + 0.0f * z.x, d.y + 0.0f * z.y), Vector2f(d.x + z.x, d.y + z.y),
                          Vector2f(uA, vA), Vector2f(uA + (uB - uA), vA + (vB - vA)));
                vertexCursor += 4;
                indexCount += 6;
                continue;
            }
            if (n.y <= 0.0f)
                continue;
            // Adaptive tiles are stretched or squeezed so that a whole number fills the slice: a
            // destination of 3.6 in 4 tiles gives tiles of 0.9. Continuous tiles keep the source
            // size and the last one is cut.
            Vector2f z = slice.destinationSize;
            if (job.drawMode == 2)
                z = job.adaptive ? Vector2f(slice.destinationSize.x / n.x, slice.destinationSize.y / n.y)
                                 : slice.sourceSize;
            for (int32_t r = 0; float(r) < n.y; ++r)
            {
                // The visible part of this tile. With n.y = 2.5 the rows get 1, 1 and 0.5; the
                // same fraction shortens both the quad and its texture range, so the last tile is
                // cropped, not squashed.
                const float fy = (n.y - float(r) > 1.0f || job.adaptive) ? 1.0f : n.y - float(r);
                const float vT = vA + (vB - vA) * fy;
                for (int32_t c = 0; float(c) < n.x; ++c)
                {
                    const float fx = (n.x - float(c) > 1.0f || job.adaptive) ? 1.0f : n.x - float(c);
                    const float uR = uA + (uB - uA) * fx;
                    WriteQuad(positions, positionStride, uvs, uvStride, indices + indexCount, vertexCursor,
                              Vector2f(d.x + float(c) * z.x, d.y + float(r) * z.y),
                              Vector2f(d.x + (float(c) + fx) * z.x, d.y + (float(r) + fy) * z.y), Vector2f(uA, vA),
                              Vector2f(uR, vT));
                    vertexCursor += 4;
                    indexCount += 6;
                }
            }
        }
    }
    SetSingleSubMesh(mesh, indexCount, vertexCursor);
}

void SpriteTilingJob(void* userData)
{
    SpriteTilingJobData* job = static_cast<SpriteTilingJobData*>(userData);
    FillSpriteTilingMesh(*job);
    // The job is the last holder of this reference on its side, so the mesh must not be touched
    // after this call.
    job->meshData->Release();
    CORVA_DELETE(job, kMemTempJobAlloc);
}

// One stretched quad over the full size, ignoring the borders; it stands in when the slices give
// no geometry or too much. Sizing the buffers comes first because the channel pointers and strides
// are read from the resized data.
void FillFallbackQuad(SharedMeshData& mesh, const Vector2f& offset, const Vector2f& size, const Vector4f& uv)
{
    SizeSpriteVertices(mesh, 4);
    ResizeSpriteIndexBuffer(mesh, 6);
    VertexData& vertices = mesh.m_VertexData;
    uint8_t* positions = vertices.GetChannelDataPtr(kShaderChannelVertex);
    uint8_t* uvs = vertices.GetChannelDataPtr(kShaderChannelTexCoord0);
    const uint32_t positionStride = vertices.GetChannelStride(kShaderChannelVertex);
    const uint32_t uvStride = vertices.GetChannelStride(kShaderChannelTexCoord0);
    const float corners[4][4] = {
        {offset.x, offset.y, uv.x, uv.y},
        {offset.x, offset.y + size.y, uv.x, uv.w},
        {offset.x + size.x, offset.y + size.y, uv.z, uv.w},
        {offset.x + size.x, offset.y, uv.z, uv.y},
    };
    if (positions != nullptr && uvs != nullptr)
        for (uint32_t i = 0; i < 4; ++i)
        {
            const float position[3] = {corners[i][0], corners[i][1], 0.0f};
            std::memcpy(positions + size_t(i) * positionStride, position, sizeof(position));
            std::memcpy(uvs + size_t(i) * uvStride, &corners[i][2], 2 * sizeof(float));
        }
    // The corners here run bottom-left, top-left, top-right, bottom-right, unlike in WriteQuad, so
    // the indices differ; the triangles still wind clockwise.
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), quad, sizeof(quad));
    SetSingleSubMesh(mesh, 6, 4);
}

// The texture coordinates of the sprite rectangle's bottom-left and
// top-right corners (uMin, vMin, uMax, vMax), as the sprite's own geometry
// gets them; zero without a texture or with a rotation that writes none.
Vector4f SpriteCornerUVs(const Sprite& sprite)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    const Texture2D* texture = rd.texture.Resolve();
    // The texture reference can fail to resolve, and the map below needs the texture's dimensions.
    if (texture == nullptr || rd.GetPackingRotation() > 3)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const float p = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const SpriteUVMap map(float(texture->GetGPUWidth()), float(texture->GetGPUHeight()), pivot, rect, rd.uvTransform,
                          rd.textureRect, rd.textureRectOffset, rd.downscaleMultiplier, rd.GetPackingRotation());
    // The rectangle's corners in units relative to the pivot. A 100 by 50 pixel rectangle with a
    // centred pivot and 100 pixels per unit gives (-0.5, -0.25) here and (0.5, 0.25) for the
    // opposite corner.
    const Vector2f lo = map.Map(Vector2f(-pivot.x * rect.width / p, -pivot.y * rect.height / p));
    const Vector2f hi =
        map.Map(Vector2f((rect.width - pivot.x * rect.width) / p, (rect.height - pivot.y * rect.height) / p));
    return Vector4f(lo.x, lo.y, hi.x, hi.y);
}

bool IsUsableSize(const Vector2f& size)
{
    // Zero passes, and ComputeSpriteSlices then yields no slices for it; NaN, infinities and
    // negative values fail here.
    return std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 0.0f && size.y >= 0.0f;
}
} // namespace

bool SpriteTilingPropertyDiffers(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    // The threshold comparison is negated on purpose of NaN: a NaN threshold fails the <= test and
    // so counts as a difference.
    return a.border != b.border || a.pivot != b.pivot || a.oldSize != b.oldSize || a.newSize != b.newSize ||
           a.drawMode != b.drawMode || a.adaptiveTiling != b.adaptiveTiling ||
           !(std::fabs(a.adaptiveTilingThreshold - b.adaptiveTilingThreshold) <= 1e-6f);
}

float SpriteTileCount(float destination, float source, bool adaptive, float threshold)
{
    const float n = destination / source;
    if (!adaptive)
        return n;
    const float whole = std::floor(n);
    const float tiles = (n - whole) > threshold * source ? whole + 1.0f : whole;
    // At least one tile, because callers divide the destination by this count. A destination of
    // 0.3 with a source of 1 and a threshold of 0.5 rounds to 0 and becomes 1, a single tile
    // squeezed to 0.3.
    return std::max(1.0f, tiles);
}

void ComputeSpriteSlices(const Vector4f& border, const Vector2f& offset, const Vector2f& size,
                         const Vector2f& spriteSize, SpriteSlice* slices, uint32_t& count)
{
    const float L = border.x, B = border.y, R = border.z, T = border.w;
    const float w = std::fabs(size.x);
    const float h = std::fabs(size.y);
    // When the two borders do not fit, they share the size in proportion. Borders of 2 and 2 in a
    // width of 3 give kx = 0.75 and columns of 1.5 each; the middle comes out as 3 - 4 = -1 and is
    // dropped below.
    const float kx = L + R > w ? w / (L + R) : 1.0f;
    const float ky = B + T > h ? h / (B + T) : 1.0f;
    // (source, destination) widths of the three columns and rows.
    const float columns[3][2] = {{L, kx * L}, {spriteSize.x - (L + R), w - (L + R)}, {R, kx * R}};
    const float rows[3][2] = {{B, ky * B}, {spriteSize.y - (B + T), h - (B + T)}, {T, ky * T}};
    float columnStart[3][2];
    float rowStart[3][2];
    float x[2] = {0.0f, 0.0f};
    float y[2] = {0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        for (int k = 0; k < 2; ++k)
        {
            columnStart[i][k] = x[k];
            rowStart[i][k] = y[k];
            // A negative middle must not pull the next column back. In the example of borders 2
            // and 2 in a width of 3, the right column starts at 1.5, not at 0.5. The loop runs
            // source and destination side by side, k = 0 being the source.
            x[k] += std::max(0.0f, columns[i][k]);
            y[k] += std::max(0.0f, rows[i][k]);
        }
    }
    // Slices are measured with the absolute size, so a negative size shifts them all by that size
    // instead of reversing them. With a size of -4 and an offset of 2 they cover -2 to 2.
    const Vector2f mirror(size.x < 0.0f ? size.x : 0.0f, size.y < 0.0f ? size.y : 0.0f);
    count = 0;
    for (int row = 0; row < 3; ++row)
    {
        if (!(rows[row][0] > 0.0f && rows[row][1] > 0.0f))
            continue;
        for (int column = 0; column < 3; ++column)
        {
            if (!(columns[column][0] > 0.0f && columns[column][1] > 0.0f))
                continue;
            SpriteSlice& slice = slices[count++];
            // The grid position, counted from the bottom-left, row by row. Slices without extent
            // are skipped, so it differs from the position in the array: a sprite without borders
            // has one slice, at slices[0], with index 4.
            slice.index = row * 3 + column;
            slice.sourcePosition = Vector2f(columnStart[column][0], rowStart[row][0]);
            slice.sourceSize = Vector2f(columns[column][0], rows[row][0]);
            slice.destinationSize = Vector2f(columns[column][1], rows[row][1]);
            slice.destinationPosition =
                Vector2f(offset.x + columnStart[column][1] + mirror.x, offset.y + rowStart[row][1] + mirror.y);
        }
    }
}

void CountSpriteTilingGeometry(float threshold, int32_t drawMode, bool adaptive, const SpriteSlice* slices,
                               uint32_t count, uint32_t& indexCount, uint32_t& vertexCount)
{
    double vertices = 0.0;
    double indices = 0.0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Uses the same tile counts as the fill, so the buffers sized from the result fit it
        // exactly. Two tiles by 1.5 count as 4 quads, hence 16 vertices and 24 indices.
        const double quads = SliceQuadCount(SliceTileCounts(slices[i], drawMode, adaptive, threshold));
        vertices += 4.0 * quads;
        indices += 6.0 * quads;
    }
    // Beyond any limit: kept within int so that the message prints it.
    vertexCount = uint32_t(std::min(vertices, double(INT_MAX)));
    indexCount = uint32_t(std::min(indices, double(INT_MAX)));
}

int32_t Generate9SliceMesh(JobWaitHandle& job, SharedMeshData* meshData, const Vector2f& size, int32_t drawMode,
                           bool adaptive, const Sprite& sprite, float threshold)
{
    // Returns 1 when the sliced mesh was filled or scheduled, 0 when there is no mesh or only the
    // fallback quad was written. With a mesh, the caller's reference is consumed on every path:
    // released here, or by the job once it has run.
    if (meshData == nullptr)
        return 0;
    const float p = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const Vector4f& pixels = sprite.GetBorder();
    const Vector4f border(pixels.x / p, pixels.y / p, pixels.z / p, pixels.w / p);
    // Bottom-left corner of the generated box, placed so that the pivot falls on the local origin.
    // A size of 4 with pivot 0.25 starts at -1 and ends at 3.
    const Vector2f offset(-pivot.x * size.x, -pivot.y * size.y);
    const Vector2f spriteSize(rect.width / p, rect.height / p);

    // On the stack until a worker needs its own copy.
    SpriteTilingJobData data{};
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // A size that is not a finite, non-negative pair has nothing to tile.
    if (IsUsableSize(size))
    {
        ComputeSpriteSlices(border, offset, size, spriteSize, data.slices, data.sliceCount);
        CountSpriteTilingGeometry(threshold, drawMode, adaptive, data.slices, data.sliceCount, indexCount, vertexCount);
    }
    const Vector4f uv = SpriteCornerUVs(sprite);
    // Zero counts come from an unusable size or from slices that have no extent. They take the
    // quad silently, while counts above a limit are also reported.
    if (vertexCount < 1 || vertexCount > kMaxSpriteTilingVertices || indexCount < 1 ||
        indexCount > kMaxSpriteTilingIndices)
    {
        if (vertexCount != 0 && indexCount != 0)
            LogReport(kLogModeError,
                      FormatString("Cannot generate 9 slice most likely because the size is too big. Requires %d "
                                   "vertices and %d indices",
                                   int(vertexCount), int(indexCount))
                          .c_str());
        FillFallbackQuad(*meshData, offset, size, uv);
        meshData->Release();
        return 0;
    }
    data.uMin = uv.x;
    data.vMin = uv.y;
    data.uMax = uv.z;
    data.vMax = uv.w;
    data.threshold = threshold;
    data.spriteSize = spriteSize;
    data.meshData = meshData;
    data.drawMode = drawMode;
    data.adaptive = adaptive;
    // Buffers get their final size here, on the calling thread; the fill only writes into them and
    // checks against these same counts.
    SizeSpriteVertices(*meshData, vertexCount);
    ResizeSpriteIndexBuffer(*meshData, indexCount);
    // Without workers the fill runs here; the result is the same.
    if (GetJobQueue() == nullptr)
    {
        WaitForJobs(job);
        FillSpriteTilingMesh(data);
        meshData->Release();
        return 1;
    }
    // The submesh holds the whole count while the worker fills it.
    SetSingleSubMesh(*meshData, indexCount, vertexCount);
    // The worker gets a heap copy because the local data ends with this call. The submesh is set
    // before scheduling, since the job writes the submesh itself when it finishes.
    ScheduleJob(job, &SpriteTilingJob, CORVA_NEW(SpriteTilingJobData, kMemTempJobAlloc)(data));
    return 1;
}

ISpriteTilingGenerator* GetSpriteTilingGenerator()
{
    return s_Generator;
}

// Keeps the pointer without taking ownership, so the generator must outlive its use here.
void SetSpriteTilingGenerator(ISpriteTilingGenerator* generator)
{
    s_Generator = generator;
}

namespace
{
typedef dynamic_array<Vector2f> TilingPath;
typedef dynamic_array<TilingPath> TilingPaths;

// Points closer than this to a path's last or first point are not added
// when splitting.
constexpr float kSplitDuplicateDistance = 9.9999994e-11f;

// The border lines and sprite edges of a tiling property, in the sprite's
// natural local space.
struct RegionGeometry
{
    explicit RegionGeometry(const SpriteTilingProperty& property)
    {
        // Every coordinate is relative to the pivot. With a width of 4, pivot 0.5 and side borders
        // of 1, the edges are -2 and 2 and the border lines are -1 and 1.
        const Vector4f& b = property.border;
        const float W = property.oldSize.x;
        const float H = property.oldSize.y;
        const float px = property.pivot.x;
        const float py = property.pivot.y;
        xE = -W * px;
        yE = -H * py;
        xL = b.x - W * px;
        xR = W - b.z - W * px;
        yB = b.y - H * py;
        yT = H - b.w - H * py;
        rightEdge = W - W * px;
        topEdge = H - H * py;
    }

    // A point on a border line belongs to the region above or to the right of it. Without a right
    // border xR is the sprite's right edge, so a point on that edge counts as column 2. Points
    // outside the sprite fall into the outer regions.
    int32_t RegionOf(const Vector2f& p) const
    {
        const int32_t row = p.y >= yT ? 2 : (p.y >= yB ? 1 : 0);
        const int32_t column = p.x >= xR ? 2 : (p.x >= xL ? 1 : 0);
        return row * 3 + column;
    }
    // Bottom-left corner of a region. Subtracting it turns sprite coordinates into slice-local
    // ones that start at 0, which is what the tiling below expects.
    Vector2f Origin(int32_t region) const
    {
        const float xs[3] = {xE, xL, xR};
        const float ys[3] = {yE, yB, yT};
        return Vector2f(xs[region % 3], ys[region / 3]);
    }
    // Forces a crossing point into a region, up to its border lines only. The outer sides stay
    // open, so parts of an outline beyond the sprite's edge survive. Borders that overlap put xL
    // right of xR, hence the min and max: std::clamp needs its bounds in order.
    Vector2f ClampInto(int32_t region, Vector2f p) const
    {
        const int32_t column = region % 3;
        const int32_t row = region / 3;
        if (column == 0)
            p.x = std::min(p.x, xL);
        else if (column == 1)
            p.x = std::clamp(p.x, std::min(xL, xR), std::max(xL, xR));
        else
            p.x = std::max(p.x, xR);
        if (row == 0)
            p.y = std::min(p.y, yB);
        else if (row == 1)
            p.y = std::clamp(p.y, std::min(yB, yT), std::max(yB, yT));
        else
            p.y = std::max(p.y, yT);
        return p;
    }

    float xE, yE, xL, xR, yB, yT, rightEdge, topEdge;
};

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = a - b;
    return d.x * d.x + d.y * d.y;
}

void AppendSplitPoint(TilingPath& path, const Vector2f& point)
{
    // The limit is compared with squared distances, so it amounts to about 1e-5 units. The first
    // point is tested as well because paths are closed, and a repeated start would add an edge of
    // no length.
    if (!path.empty() && (SquaredDistance(point, path.back()) <= kSplitDuplicateDistance ||
                          SquaredDistance(point, path.front()) <= kSplitDuplicateDistance))
        return;
    path.push_back(point);
}

// Path k of a region belongs to path k of the input, so missing entries before it are filled with
// empty paths. Growing the list can move its elements: take the reference again after a call for a
// larger k.
TilingPath& RegionPath(TilingPaths& region, size_t k)
{
    while (region.size() < k + 1)
        region.push_back(TilingPath(kMemTempJobAlloc));
    return region[k];
}

void SortByDistanceFrom(dynamic_array<Vector2f>& points, const Vector2f& reference)
{
    std::sort(points.begin(), points.end(),
              [&reference](const Vector2f& a, const Vector2f& b)
              { return SquaredDistance(a, reference) < SquaredDistance(b, reference); });
}

struct TiledShapeJobData
{
    // The lists sit in unions so that they are not built by default; each is constructed here with
    // the temporary job label instead. In return the destructor must destroy them one by one.
    TiledShapeJobData()
    {
        for (uint32_t i = 0; i < kMaxSpriteSlices; ++i)
        {
            new (&regions[i]) TilingPaths(kMemTempJobAlloc);
            new (&results[i]) TilingPaths(kMemTempJobAlloc);
        }
    }
    ~TiledShapeJobData()
    {
        for (uint32_t i = 0; i < kMaxSpriteSlices; ++i)
        {
            regions[i].~TilingPaths();
            results[i].~TilingPaths();
        }
    }

    SpriteSlice slices[kMaxSpriteSlices];
    uint32_t sliceCount = 0;
    // Input paths in slice-local coordinates, addressed by the slice's grid index, not by its
    // position in the slices array.
    union
    {
        TilingPaths regions[kMaxSpriteSlices];
    };
    SpriteTilingProperty property;
    // Not owned; it must stay alive until the job has finished.
    Polygon2D* output = nullptr;
    float tolerance = 0.0f;
    // Tiled paths with fewer points are discarded. The box tiling sets 1, since it sends single
    // corners through the same code.
    int32_t minimumPointCount = 3;
    union
    {
        // Output per grid index. Slices have distinct indices, so the parallel jobs each append to
        // a list of their own.
        TilingPaths results[kMaxSpriteSlices];
    };
    // Partial tiles clamp a box corner into the tile instead of cutting path edges, as a lone
    // point has none.
    bool box = false;
    Vector2f boxMinimum;
    Vector2f boxMaximum;
};

// Tile counts and tile size of a slice, as the mesh lays it out.
void SliceTiling(const TiledShapeJobData& job, const SpriteSlice& slice, Vector2f& n, Vector2f& z)
{
    const SpriteTilingProperty& property = job.property;
    n = SliceTileCounts(slice, property.drawMode, property.adaptiveTiling, property.adaptiveTilingThreshold);
    if (property.drawMode != 2)
        z = slice.destinationSize;
    else if (property.adaptiveTiling)
        z = Vector2f(slice.destinationSize.x / n.x, slice.destinationSize.y / n.y);
    else
        z = slice.sourceSize;
}

bool NearAny(const dynamic_array<Vector2f>& points, const Vector2f& p, float toleranceSquared)
{
    for (const Vector2f& point : points)
        if (SquaredDistance(point, p) <= toleranceSquared)
            return true;
    return false;
}

void PlaceUnlessNear(TilingPath& path, const Vector2f& p, float toleranceSquared)
{
    if (!NearAny(path, p, toleranceSquared))
        path.push_back(p);
}

float Sign(float v)
{
    return v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f);
}

// A point of a whole tile: inside the source rectangle scaled to the tile,
// outside it (beyond the far edge, or before the near edge where that side is
// open) the overhang keeps its length.
float PlaceFullTileAxis(float p, float source, float tile, bool nearSideOpen)
{
    // The result is relative to the tile's centre; the caller adds half a tile. For a source of 2
    // and a tile of 3, p = 0.5 gives (0.5 - 1) * 1.5 = -0.75.
    const float h = source * 0.5f;
    const float scale = tile / source;
    // With the same source 2 and tile 3, a point at 2.5 lies 0.5 beyond the edge and lands at 1.5
    // + 0.5 = 2 from the centre. Scaling it like the inner points would stretch the overhang to
    // 0.75.
    if (p > source || (p < 0.0f && nearSideOpen))
        return Sign(p) * (h * scale + (std::fabs(p - h) - h));
    return (p - h) * scale;
}

// Where a point of a partial tile goes in a region open to the right or top:
// beyond the source it moves by the slice's shrink, past the partial extent
// it stops there.
float MovePartialAxis(float v, float source, float destination, float extent)
{
    // For a source of 2 and a destination of 1.5 the shrink is -0.5: a point at 2.25 moves to 1.75
    // and keeps its overhang of 0.25, while one at 1.8 stops at the extent.
    const float shrink = destination < source ? destination - source : 0.0f;
    if (v > source)
        return v + shrink;
    if (v > extent)
        return extent;
    return v;
}

Vector2f ClampToTile(const Vector2f& p, float bx, float by)
{
    // The inner max keeps the bounds in order for std::clamp when an extent is negative.
    return Vector2f(std::clamp(p.x, 0.0f, std::max(0.0f, bx)), std::clamp(p.y, 0.0f, std::max(0.0f, by)));
}

// The crossings of the segment a-b with the partial tile's right and top
// edges (where those sides are closed), clamped into the tile and placed.
void AddEdgeCrossings(const Vector2f& a, const Vector2f& b, float bx, float by, bool openRight, bool openTop,
                      const Vector2f& origin, const TilingPath& path, dynamic_array<Vector2f>& pending,
                      float toleranceSquared)
{
    Vector2f crossing;
    const Vector2f edges[2][2] = {{Vector2f(bx, 0.0f), Vector2f(bx, by)}, {Vector2f(0.0f, by), Vector2f(bx, by)}};
    const bool closed[2] = {!openRight, !openTop};
    for (int e = 0; e < 2; ++e)
    {
        if (!closed[e] || !IntersectSegmentLine2D(a, b, edges[e][0], edges[e][1], crossing))
            continue;
        const Vector2f placed = origin + ClampToTile(crossing, bx, by);
        // Pending points are checked too: they are not in the path yet, and a segment through the
        // tile's corner yields the same point for both edges.
        if (!NearAny(path, placed, toleranceSquared) && !NearAny(pending, placed, toleranceSquared))
            pending.push_back(placed);
    }
}

// Cuts one path to the visible part of a tile, bx wide and by high. Points inside are kept, points
// outside are replaced by the crossings of their edge with the tile's right and top side. On the
// outer regions' open sides the outline may still stick out beyond the tile.
void TilePartialPath(const TiledShapeJobData& job, const SpriteSlice& slice, const TilingPath& source,
                     const Vector2f& origin, float bx, float by, TilingPath& path)
{
    const int32_t column = slice.index % 3;
    const int32_t row = slice.index / 3;
    const bool openLeft = column == 0, openRight = column == 2, openBottom = row == 0, openTop = row == 2;
    const float t2 = job.tolerance * job.tolerance;
    // Tests only the right and top, as a partial tile loses just its far end; overhang on the near
    // sides is clamped when the point is placed.
    const auto inside = [bx, by](const Vector2f& v) { return v.x <= bx && v.y <= by; };
    const auto move = [&](const Vector2f& v)
    {
        return Vector2f(MovePartialAxis(v.x, slice.sourceSize.x, slice.destinationSize.x, bx),
                        MovePartialAxis(v.y, slice.sourceSize.y, slice.destinationSize.y, by));
    };
    dynamic_array<Vector2f> pending(kMemTempJobAlloc);
    for (size_t j = 0; j < source.size(); ++j)
    {
        const Vector2f p = source[j];
        // The path is closed, so the point before the first is the last.
        Vector2f q = source[j == 0 ? source.size() - 1 : j - 1];
        pending.clear();
        if (inside(p))
        {
            // Coming back in: the crossing where the path re-enters comes
            // before the point, or the cut would run straight across.
            if (!job.box && !inside(q))
            {
                AddEdgeCrossings(p, q, bx, by, openRight, openTop, origin, path, pending, t2);
                // Sorted by distance from the previous point, which is the order in which the path
                // meets the crossings. Placed in another order, the outline would fold over
                // itself.
                SortByDistanceFrom(pending, origin + q);
                for (const Vector2f& point : pending)
                    path.push_back(point);
            }
            Vector2f c = p;
            // Inner tiles have a neighbour on this side, so what sticks out to the left is cut at
            // 0; in column 0 the overhang belongs to the outline and stays.
            if (!openLeft)
                c.x = std::max(c.x, 0.0f);
            if (!openBottom)
                c.y = std::max(c.y, 0.0f);
            PlaceUnlessNear(path, origin + c, t2);
            continue;
        }
        if (openRight || openTop)
        {
            // On an open side the outside point is part of the outline. It is shifted to follow
            // the shrunken slice and added ahead of the crossings.
            const Vector2f moved = origin + move(p);
            if (!NearAny(path, moved, t2) && !NearAny(pending, moved, t2))
                path.push_back(moved);
            q = move(q);
        }
        if (job.box)
        {
            Vector2f c = p;
            if (!openLeft)
                c.x = std::max(c.x, 0.0f);
            if (!openRight)
                c.x = std::min(c.x, bx);
            if (!openBottom)
                c.y = std::max(c.y, 0.0f);
            if (!openTop)
                c.y = std::min(c.y, by);
            const Vector2f placed = origin + c;
            if (!NearAny(path, placed, t2) && !NearAny(pending, placed, t2))
                path.push_back(placed);
        }
        else
            AddEdgeCrossings(p, q, bx, by, openRight, openTop, origin, path, pending, t2);
        // In box mode nothing was collected and this does nothing. Otherwise the crossings follow
        // in travel order.
        SortByDistanceFrom(pending, origin + q);
        for (const Vector2f& point : pending)
            path.push_back(point);
    }
}

// Lays the paths of the slice's region out over its destination, one copy
// per tile, into the region's result list.
void TileRegionPaths(TiledShapeJobData& job, const SpriteSlice& slice)
{
    const TilingPaths& paths = job.regions[slice.index];
    TilingPaths& results = job.results[slice.index];
    Vector2f n, z;
    SliceTiling(job, slice, n, z);
    // The comparison is written so that a NaN count also returns.
    if (paths.empty() || !(n.y > 0.0f))
        return;
    // Only continuous tiling leaves partial tiles at the end; the other layouts use whole ones.
    const bool continuous = job.property.drawMode == 2 && !job.property.adaptiveTiling;
    const bool openLeft = slice.index % 3 == 0;
    const bool openBottom = slice.index / 3 == 0;
    const float t2 = job.tolerance * job.tolerance;
    for (int32_t r = 0; float(r) < n.y; ++r)
    {
        // For n.y = 1.25 the rows get 1 and then 0.25.
        const float fy = continuous ? std::min(1.0f, n.y - float(r)) : 1.0f;
        for (int32_t c = 0; float(c) < n.x; ++c)
        {
            const float fx = continuous ? std::min(1.0f, n.x - float(c)) : 1.0f;
            const Vector2f origin(slice.destinationPosition.x + float(c) * z.x,
                                  slice.destinationPosition.y + float(r) * z.y);
            for (const TilingPath& source : paths)
            {
                if (source.empty())
                    continue;
                TilingPath path(kMemTempJobAlloc);
                if (fx >= 1.0f && fy >= 1.0f)
                {
                    for (const Vector2f& p : source)
                    {
                        const Vector2f offset(PlaceFullTileAxis(p.x, slice.sourceSize.x, z.x, openLeft),
                                              PlaceFullTileAxis(p.y, slice.sourceSize.y, z.y, openBottom));
                        // PlaceFullTileAxis works from the centre, hence the half tile. Points
                        // within the tolerance of one already in the path merge with it.
                        PlaceUnlessNear(path, origin + z * 0.5f + offset, t2);
                    }
                }
                else
                    TilePartialPath(job, slice, source, origin, fx * z.x, fy * z.y, path);
                // Cutting can leave slivers of one or two points. With a minimum of 3 they are
                // dropped, because they enclose no area.
                if (int32_t(path.size()) >= job.minimumPointCount)
                    results.push_back(std::move(path));
            }
        }
    }
}

void TileRegionPathsJob(void* userData, uint32_t index)
{
    // The index is a position in the slices array. A call reads and writes the lists of its own
    // region alone, so the calls need no lock.
    TiledShapeJobData& job = *static_cast<TiledShapeJobData*>(userData);
    TileRegionPaths(job, job.slices[index]);
}

void AppendPath(Polygon2D& output, const TilingPath& path)
{
    // The points are copied into an array with the output's memory label, since the tiled paths
    // use temporary job memory.
    const int index = int(output.GetPathCount());
    output.SetPathCount(index + 1);
    Polygon2D::TPath copy(output.GetMemoryLabel());
    copy.assign(path.begin(), path.end());
    output.SetPath(index, copy);
}

void CombineTiledPaths(void* userData)
{
    // Must run after all slices are tiled. It walks the slices in array order, so the order of the
    // output paths does not depend on which job ended first. Paths are added to what the output
    // already holds. The data is gone afterwards.
    TiledShapeJobData* job = static_cast<TiledShapeJobData*>(userData);
    for (uint32_t s = 0; s < job->sliceCount; ++s)
        for (const TilingPath& path : job->results[job->slices[s].index])
            if (!path.empty())
                AppendPath(*job->output, path);
    CORVA_DELETE(job, kMemTempJobAlloc);
}

void ComputeShapeSlices(TiledShapeJobData& job)
{
    const SpriteTilingProperty& p = job.property;
    // The source side comes from the sprite's own size and the destination side from the new size,
    // both around the same pivot, as in Generate9SliceMesh.
    const Vector2f offset(-p.pivot.x * p.newSize.x, -p.pivot.y * p.newSize.y);
    ComputeSpriteSlices(p.border, offset, p.newSize, p.oldSize, job.slices, job.sliceCount);
}

// Row or column of a box corner; a border line within 1e-6 of a sprite edge
// counts as no line.
int32_t ClassifyAxis(float v, float lower, float upper, float nearEdge, float farEdge)
{
    // Without an upper border the upper line is the far edge itself. For edges and lines at -1 and
    // 1, v = 1 skips this test and returns 1, the middle, where RegionOf would give column 2.
    if (v >= upper && !(std::fabs(upper - farEdge) <= 1e-6f))
        return 2;
    if (v >= lower && !(std::fabs(lower - farEdge) <= 1e-6f))
        return 1;
    // Without a lower border there is no row or column 0 to fall into, so even a corner outside
    // the sprite counts as middle.
    if (lower < nearEdge || std::fabs(lower - nearEdge) <= 1e-6f)
        return 1;
    return 0;
}

int32_t ClassifyTilingRegion(const RegionGeometry& g, const Vector2f& p)
{
    const int32_t row = ClassifyAxis(p.y, g.yB, g.yT, g.yE, g.topEdge);
    const int32_t column = ClassifyAxis(p.x, g.xL, g.xR, g.xE, g.rightEdge);
    return row * 3 + column;
}

int32_t FindSlice(const TiledShapeJobData& job, int32_t index)
{
    for (uint32_t s = 0; s < job.sliceCount; ++s)
        if (job.slices[s].index == index)
            return int32_t(s);
    return -1;
}

// The slice a corner falls back to when its own region has none: the first
// slice of the neighbouring regions that carry its edge.
int32_t FallbackSlice(const TiledShapeJobData& job, int32_t region)
{
    static const int32_t kCandidates[9][4] = {
        {-1, -1, -1, -1}, {0, 2, -1, -1},   {-1, -1, -1, -1}, {6, 0, -1, -1},   {1, 3, 5, 7},
        {8, 2, -1, -1},   {-1, -1, -1, -1}, {8, 6, -1, -1},   {-1, -1, -1, -1},
    };
    // The outer loop runs over the slices, so the lowest grid index among the candidates wins, not
    // the first in the table: region 7 gets slice 6 if it exists, although 8 is listed first.
    // Corner regions have no candidates.
    for (uint32_t s = 0; s < job.sliceCount; ++s)
        for (int32_t candidate : kCandidates[region])
            if (candidate >= 0 && job.slices[s].index == candidate)
                return int32_t(s);
    return -1;
}

float MiddleFraction(float v, float lo, float hi, bool fromLow)
{
    // How far a corner lies inside the middle band, measured from one side; 0 also stands for
    // outside the band or an empty band. For a band from -1 to 1, v = -0.5 gives 0.25 from the low
    // side and 0.75 from the high side.
    if (std::fabs(lo - hi) <= 1e-6f || v < lo || v > hi)
        return 0.0f;
    return fromLow ? (v - lo) / (hi - lo) : (hi - v) / (hi - lo);
}

// Tiles one box corner over its slice: the points, one per tile, and the
// slice's tile counts and size.
void TileBoxCorner(TiledShapeJobData& job, const RegionGeometry& g, int32_t slice, Vector2f corner,
                   dynamic_array<Vector2f>& points, Vector2f& counts, Vector2f& tileSize)
{
    const SpriteSlice& s = job.slices[slice];
    const int32_t region = s.index;
    // The corner may have been given a slice of another region. Clamping to the middle band keeps
    // it within the slice it is tiled with.
    if (region / 3 == 1)
        corner.y = std::clamp(corner.y, std::min(g.yB, g.yT), std::max(g.yB, g.yT));
    if (region % 3 == 1)
        corner.x = std::clamp(corner.x, std::min(g.xL, g.xR), std::max(g.xL, g.xR));
    // The region's path list is reused for a path of one point, in slice-local coordinates.
    TilingPaths& paths = job.regions[region];
    paths.clear();
    RegionPath(paths, 0).push_back(corner - g.Origin(region));
    // Results already in the list are skipped, so only the points of this corner are returned.
    const size_t before = job.results[region].size();
    TileRegionPaths(job, s);
    for (size_t i = before; i < job.results[region].size(); ++i)
        for (const Vector2f& p : job.results[region][i])
            points.push_back(p);
    Vector2f n;
    SliceTiling(job, s, n, tileSize);
    // Rounded up because a partial tile is visited too. TileBox uses the column count as the row
    // length when it indexes the points.
    counts = job.property.drawMode != 2 ? Vector2f(1.0f, 1.0f) : Vector2f(std::ceil(n.x), std::ceil(n.y));
}

void AppendRectangle(Polygon2D& output, float left, float bottom, float right, float top)
{
    TilingPath path(kMemTempJobAlloc);
    path.push_back(Vector2f(left, bottom));
    path.push_back(Vector2f(left, top));
    path.push_back(Vector2f(right, top));
    path.push_back(Vector2f(right, bottom));
    AppendPath(output, path);
}

void TileBox(TiledShapeJobData& job)
{
    ComputeShapeSlices(job);
    const RegionGeometry g(job.property);
    const Vector2f m = job.boxMinimum;
    const Vector2f M = job.boxMaximum;
    const float fx0 = MiddleFraction(m.x, g.xL, g.xR, true);
    const float fx1 = MiddleFraction(M.x, g.xL, g.xR, false);
    const float fy0 = MiddleFraction(m.y, g.yB, g.yT, true);
    const float fy1 = MiddleFraction(M.y, g.yB, g.yT, false);

    int32_t regions[2] = {ClassifyTilingRegion(g, m), ClassifyTilingRegion(g, M)};
    int32_t slices[2] = {FindSlice(job, regions[0]), FindSlice(job, regions[1])};
    const auto isCorner = [](int32_t region) { return region == 0 || region == 2 || region == 6 || region == 8; };
    // This pass must precede the next one: a corner region there takes over the slice of the other
    // box corner, which may itself have been found only by this fallback.
    for (int i = 0; i < 2; ++i)
        if (slices[i] < 0 && !isCorner(regions[i]))
            slices[i] = FallbackSlice(job, regions[i]);
    for (int i = 0; i < 2; ++i)
        if (slices[i] < 0 && isCorner(regions[i]))
            slices[i] = slices[1 - i];
    if (slices[0] < 0 || slices[1] < 0)
        return;
    regions[0] = job.slices[slices[0]].index;
    regions[1] = job.slices[slices[1]].index;
    // Both corners ended up in the middle row, but the box lies entirely below or above it, so no
    // part of it is tiled. The next test does the same for columns.
    if (regions[0] / 3 == 1 && regions[1] / 3 == 1 && (M.y < g.yB || m.y > g.yT))
        return;
    if (regions[0] % 3 == 1 && regions[1] % 3 == 1 && (M.x < g.xL || m.x > g.xR))
        return;

    const bool sliced = job.property.drawMode != 2;
    dynamic_array<Vector2f> minimum(kMemTempJobAlloc), maximum(kMemTempJobAlloc);
    Vector2f minCounts, maxCounts, minTile, maxTile;
    TileBoxCorner(job, g, slices[0], m, minimum, minCounts, minTile);
    // A corner on neither middle band is not repeated, and neither is anything when sliced. The
    // first point, from the bottom-left tile, is kept.
    if (!minimum.empty() && (sliced || (fx0 <= 0.0f && fy0 <= 0.0f)))
    {
        minimum.resize_uninitialized(1);
        minCounts = Vector2f(1.0f, 1.0f);
    }
    // Both corners write to the same result list, and the points of the first are already copied
    // out.
    if (regions[0] == regions[1])
        job.results[regions[0]].clear();
    TileBoxCorner(job, g, slices[1], M, maximum, maxCounts, maxTile);
    if (!maximum.empty() && (sliced || (fx1 <= 0.0f && fy1 <= 0.0f)))
    {
        // The counterpart for the maximum keeps the last point, from the last tile visited, so the
        // box spans from the first tile to the last. It is read before the array shrinks.
        const Vector2f last = maximum.back();
        maximum.resize_uninitialized(1);
        maximum[0] = last;
        maxCounts = Vector2f(1.0f, 1.0f);
    }
    if (minimum.empty() || maximum.empty())
        return;
    Polygon2D& output = *job.output;
    if (sliced || (fx0 <= 0.0f && fy0 <= 0.0f && fx1 <= 0.0f && fy1 <= 0.0f))
    {
        AppendRectangle(output, minimum[0].x, minimum[0].y, maximum[0].x, maximum[0].y);
        return;
    }
    // Columns and rows of tiles: E by F for the minimum corner, G by H for the maximum corner.
    const int32_t E = int32_t(minCounts.x), F = int32_t(minCounts.y);
    const int32_t G = int32_t(maxCounts.x), H = int32_t(maxCounts.y);
    const Vector2f a = job.slices[slices[0]].destinationPosition;
    const Vector2f c = job.slices[slices[1]].destinationPosition;
    for (int32_t j = 0; j < F || j < H; ++j)
    {
        for (int32_t k = 0; k < E || k < G; ++k)
        {
            // Points are stored row by row. The corner with fewer tiles repeats its last column or
            // row: with E = 1 and G = 3, columns 1 and 2 still use the minimum's column 0.
            const size_t minIndex = size_t(std::min(j, F - 1)) * size_t(E) + size_t(std::min(k, E - 1));
            if (minIndex >= minimum.size())
                continue;
            const Vector2f pMin = minimum[minIndex];
            const size_t maxIndex = size_t(std::min(j, H - 1)) * size_t(G) + size_t(std::min(k, G - 1));
            const Vector2f pMax = maxIndex < maximum.size()
                                      ? maximum[maxIndex]
                                      : Vector2f(a.x + float(k + 1) * minTile.x, a.y + float(j + 1) * minTile.y);
            // Past the minimum's own tiles the rectangle begins at a tile boundary of the
            // maximum's slice. With c.x = 3 and tiles of 2, column 2 starts at 7.
            const float left = k < E ? pMin.x : c.x + float(k) * maxTile.x;
            const float bottom = j < F ? pMin.y : c.y + float(j) * maxTile.y;
            // When the maximum does not repeat, all columns but the last end at their tile's right
            // boundary, and the last one ends at the real corner. Using pMax.x throughout would
            // make the rectangles overlap.
            const float right = fx1 <= 0.0f && k < E - 1 ? a.x + float(k + 1) * minTile.x : pMax.x;
            const float top = fy1 <= 0.0f && j < F - 1 ? a.y + float(j + 1) * minTile.y : pMax.y;
            AppendRectangle(output, left, bottom, right, top);
        }
    }
}

void TileBoxJob(void* userData)
{
    TiledShapeJobData* job = static_cast<TiledShapeJobData*>(userData);
    TileBox(*job);
    CORVA_DELETE(job, kMemTempJobAlloc);
}

// Holds no state and passes on to the two functions below, so one static instance serves all
// callers. The detail argument becomes their tolerance.
class SpriteTilingGenerator : public ISpriteTilingGenerator
{
public:
    void ScheduleBoxColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property, const Vector2f& minimum,
                                   const Vector2f& maximum, Polygon2D& output, float detail) override
    {
        GenerateTiledBoxPaths(job, property, minimum, maximum, output, detail);
    }
    void SchedulePolygonColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property, int32_t tilingMode,
                                       const Polygon2D& source, Polygon2D& output, float detail) override
    {
        // The tiling mode is used as the minimum point count of a tiled path.
        GenerateTiledPolygonPaths(job, property, tilingMode, source, output, detail);
    }
};

SpriteTilingGenerator s_TilingGenerator;
} // namespace

void SplitPathsIntoRegions(const SpriteTilingProperty& property, const Polygon2D& input, TilingPaths* regions)
{
    // Fills kMaxSpriteSlices lists, in slice-local coordinates. Each edge from q to p adds q to
    // its region and, when the region changes, the crossings with the border lines to the regions
    // on both sides.
    const RegionGeometry g(property);
    dynamic_array<Vector2f> pending[kMaxSpriteSlices];
    for (dynamic_array<Vector2f>& list : pending)
        list.set_memory_label(kMemTempJobAlloc);
    for (size_t k = 0; k < input.GetPathCount(); ++k)
    {
        const Polygon2D::TPath& points = input.GetPath(k);
        if (points.empty())
            continue;
        // Starting from the last point handles the closing edge first. Each point is added while
        // it is q, so p needs no append of its own.
        Vector2f q = points.back();
        for (const Vector2f& p : points)
        {
            const int32_t from = g.RegionOf(q);
            AppendSplitPoint(RegionPath(regions[from], k), q - g.Origin(from));
            const int32_t to = g.RegionOf(p);
            if (to != from)
            {
                Vector2f crossing;
                const int32_t lo = std::min(from, to);
                const int32_t hi = std::max(from, to);
                // The horizontal lines between the two rows.
                for (int32_t row = lo / 3; row < hi / 3; ++row)
                {
                    const float y = row == 0 ? g.yB : g.yT;
                    if (!IntersectSegmentLine2D(p, q, Vector2f(g.xL, y), Vector2f(g.xR, y), crossing))
                        continue;
                    // All three columns of both rows get the crossing, clamped into each. With
                    // lines at -1 and 1, a crossing at x = 0.5 gives column 0 a point at -1; such
                    // corner points help to close the outlines of regions the path only surrounds.
                    for (int32_t r = row; r <= row + 1; ++r)
                        for (int32_t column = 0; column < 3; ++column)
                            pending[r * 3 + column].push_back(g.ClampInto(r * 3 + column, crossing));
                }
                // The vertical lines between the two columns, whichever side
                // the lower-numbered region lies on.
                const int32_t firstColumn = std::min(from % 3, to % 3);
                const int32_t lastColumn = std::max(from % 3, to % 3);
                for (int32_t column = firstColumn; column < lastColumn; ++column)
                {
                    const float x = column == 0 ? g.xL : g.xR;
                    if (!IntersectSegmentLine2D(p, q, Vector2f(x, g.yT), Vector2f(x, g.yB), crossing))
                        continue;
                    // The two columns beside the line in all three rows: column 1 reaches regions
                    // 1, 2, 4, 5, 7 and 8.
                    for (int32_t offset : {0, 1, 3, 4, 6, 7})
                        pending[column + offset].push_back(g.ClampInto(column + offset, crossing));
                }
                for (int32_t region = 0; region < int32_t(kMaxSpriteSlices); ++region)
                {
                    if (pending[region].empty())
                        continue;
                    // Crossings were collected by rows first and then by columns; sorting from q
                    // restores the order along the edge.
                    SortByDistanceFrom(pending[region], q);
                    TilingPath& path = RegionPath(regions[region], k);
                    for (const Vector2f& point : pending[region])
                        AppendSplitPoint(path, point - g.Origin(region));
                    pending[region].clear();
                }
            }
            q = p;
        }
    }
    // Clamped crossings can leave a region with nothing but single points, which make no outline.
    // A region stays if at least one of its paths has two points or more.
    for (uint32_t region = 0; region < kMaxSpriteSlices; ++region)
    {
        bool anyLine = false;
        for (const TilingPath& path : regions[region])
            anyLine = anyLine || path.size() > 1;
        if (!anyLine)
            regions[region].clear();
    }
}

void GenerateTiledPolygonPaths(JobWaitHandle& job, const SpriteTilingProperty& property, int32_t minimumPointCount,
                               const Polygon2D& input, Polygon2D& output, float tolerance)
{
    // The input is split before this returns and the property is copied, so neither has to outlive
    // the call. The output does, until the job is complete.
    TiledShapeJobData* data = CORVA_NEW(TiledShapeJobData, kMemTempJobAlloc)();
    data->property = property;
    data->output = &output;
    data->tolerance = tolerance;
    data->minimumPointCount = minimumPointCount;
    SplitPathsIntoRegions(property, input, data->regions);
    ComputeShapeSlices(*data);
    // Nothing to run per slice, or no workers: the same steps here.
    if (data->sliceCount == 0 || GetJobQueue() == nullptr)
    {
        WaitForJobs(job);
        for (uint32_t s = 0; s < data->sliceCount; ++s)
            TileRegionPaths(*data, data->slices[s]);
        // Called even with no slices, because it also deletes the data.
        CombineTiledPaths(data);
        return;
    }
    // One call per slice, then CombineTiledPaths once they are done.
    ScheduleJobForEach(job, &TileRegionPathsJob, data, data->sliceCount, &CombineTiledPaths);
}

void GenerateTiledBoxPaths(JobWaitHandle& job, const SpriteTilingProperty& property, const Vector2f& minimum,
                           const Vector2f& maximum, Polygon2D& output, float tolerance)
{
    TiledShapeJobData* data = CORVA_NEW(TiledShapeJobData, kMemTempJobAlloc)();
    data->property = property;
    data->output = &output;
    data->tolerance = tolerance;
    // Each path in box mode is a single corner, which a higher minimum would discard.
    data->minimumPointCount = 1;
    data->box = true;
    data->boxMinimum = minimum;
    data->boxMaximum = maximum;
    if (GetJobQueue() == nullptr)
    {
        WaitForJobs(job);
        TileBoxJob(data);
        return;
    }
    ScheduleJob(job, &TileBoxJob, data);
}

void InstallSpriteTilingGenerator()
{
    // Until this has run, GetSpriteTilingGenerator returns null unless another generator was set.
    // Calling it again changes nothing.
    SetSpriteTilingGenerator(&s_TilingGenerator);
}
