#include "Runtime/Graphics/SpriteTiling.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
ISpriteTilingGenerator* s_Generator = nullptr;

// What the fill job needs; owned by the job.
struct SpriteTilingJobData
{
    float uMin, vMin, uMax, vMax;
    float threshold;
    Vector2f spriteSize;
    SharedMeshData* meshData;
    int32_t drawMode;
    uint32_t sliceCount;
    bool adaptive;
    SpriteSlice slices[kMaxSpriteSlices];
};

// Tile counts of one slice as the fill lays them out: whole tiles for
// sliced and adaptive, fractional source-sized tiles for continuous.
Vector2f SliceTileCounts(const SpriteSlice& slice, int32_t drawMode, bool adaptive, float threshold)
{
    if (drawMode != 2)
        return Vector2f(1.0f, 1.0f);
    return Vector2f(SpriteTileCount(slice.destinationSize.x, slice.sourceSize.x, adaptive, threshold),
                    SpriteTileCount(slice.destinationSize.y, slice.sourceSize.y, adaptive, threshold));
}

// The quads a slice writes: partial tiles count whole.
double SliceQuadCount(const Vector2f& tiles)
{
    return double(std::ceil(tiles.x)) * double(std::ceil(tiles.y));
}

void WriteQuad(uint8_t* positions, uint32_t positionStride, uint8_t* uvs, uint32_t uvStride, uint16_t* indices,
               uint32_t vertex, const Vector2f& lo, const Vector2f& hi, const Vector2f& uvLo, const Vector2f& uvHi)
{
    const float corners[4][4] = {
        {lo.x, lo.y, uvLo.x, uvLo.y},
        {hi.x, lo.y, uvHi.x, uvLo.y},
        {hi.x, hi.y, uvHi.x, uvHi.y},
        {lo.x, hi.y, uvLo.x, uvHi.y},
    };
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float position[3] = {corners[i][0], corners[i][1], 0.0f};
        std::memcpy(positions + size_t(vertex + i) * positionStride, position, sizeof(position));
        std::memcpy(uvs + size_t(vertex + i) * uvStride, &corners[i][2], 2 * sizeof(float));
    }
    const uint16_t k = uint16_t(vertex);
    const uint16_t quad[6] = {k, uint16_t(k + 2), uint16_t(k + 1), k, uint16_t(k + 3), uint16_t(k + 2)};
    std::memcpy(indices, quad, sizeof(quad));
}

void SetSingleSubMesh(SharedMeshData& mesh, uint32_t indexCount, uint32_t vertexCount)
{
    SubMesh subMesh;
    subMesh.firstByte = 0;
    subMesh.indexCount = indexCount;
    subMesh.topology = kMeshTopologyTriangles;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = vertexCount;
    subMesh.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    mesh.m_SubMeshes.clear();
    mesh.m_SubMeshes.push_back(subMesh);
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
    if (positions != nullptr && uvs != nullptr)
    {
        for (uint32_t s = 0; s < job.sliceCount; ++s)
        {
            const SpriteSlice& slice = job.slices[s];
            const Vector2f n = SliceTileCounts(slice, job.drawMode, job.adaptive, job.threshold);
            const double quads = SliceQuadCount(n);
            if (vertexCursor + 4.0 * quads > allocatedVertices || indexCount + 6.0 * quads > allocatedIndices)
            {
                LogReport(kLogModeError,
                          FormatString("Only allocated %d,%d but needs %d, %d for Sprite tiling generation",
                                       int(allocatedVertices), int(allocatedIndices), int(vertexCursor + 4.0 * quads),
                                       int(indexCount + 6.0 * quads))
                              .c_str());
                break;
            }
            if (n.y <= 0.0f)
                continue;
            Vector2f z = slice.destinationSize;
            if (job.drawMode == 2)
                z = job.adaptive ? Vector2f(slice.destinationSize.x / n.x, slice.destinationSize.y / n.y)
                                 : slice.sourceSize;
            const float du = job.uMax - job.uMin;
            const float dv = job.vMax - job.vMin;
            const float uA = job.uMin + du * slice.sourcePosition.x / job.spriteSize.x;
            const float uB = job.uMin + du * (slice.sourcePosition.x + slice.sourceSize.x) / job.spriteSize.x;
            const float vA = job.vMin + dv * slice.sourcePosition.y / job.spriteSize.y;
            const float vB = job.vMin + dv * (slice.sourcePosition.y + slice.sourceSize.y) / job.spriteSize.y;
            const Vector2f& d = slice.destinationPosition;
            for (int32_t r = 0; float(r) < n.y; ++r)
            {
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
    job->meshData->Release();
    CORVA_DELETE(job, kMemTempJobAlloc);
}

void FillFallbackQuad(SharedMeshData& mesh, const Vector2f& offset, const Vector2f& size, const Vector4f& uv)
{
    ResizeSpriteVertexData(mesh, 4);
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
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), quad, sizeof(quad));
    SetSingleSubMesh(mesh, 6, 4);
}

// The texture coordinates of the sprite rectangle's bottom-left and
// top-right corners (uMin, vMin, uMax, vMax), as the sprite's own geometry
// gets them; zero without a texture.
Vector4f SpriteCornerUVs(const Sprite& sprite)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    const Texture2D* texture = rd.texture.Resolve();
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const float p = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    SharedMeshData* corners = SharedMeshData::Create(kMemTempAlloc);
    ResizeSpriteVertexData(*corners, 2);
    VertexData& vertices = corners->m_VertexData;
    const float points[2][3] = {
        {-pivot.x * rect.width / p, -pivot.y * rect.height / p, 0.0f},
        {(rect.width - pivot.x * rect.width) / p, (rect.height - pivot.y * rect.height) / p, 0.0f}};
    uint8_t* positions = vertices.GetChannelDataPtr(kShaderChannelVertex);
    const uint8_t* uvs = vertices.GetChannelDataPtr(kShaderChannelTexCoord0);
    Vector4f result(0.0f, 0.0f, 0.0f, 0.0f);
    if (positions != nullptr && uvs != nullptr)
    {
        const uint32_t positionStride = vertices.GetChannelStride(kShaderChannelVertex);
        const uint32_t uvStride = vertices.GetChannelStride(kShaderChannelTexCoord0);
        std::memcpy(positions, points[0], sizeof(points[0]));
        std::memcpy(positions + positionStride, points[1], sizeof(points[1]));
        GenerateSpriteUVs(vertices, float(texture->GetGPUWidth()), float(texture->GetGPUHeight()), pivot, rect,
                          rd.uvTransform, rd.textureRect, rd.textureRectOffset, rd.downscaleMultiplier,
                          rd.GetPackingRotation());
        float lo[2], hi[2];
        std::memcpy(lo, uvs, sizeof(lo));
        std::memcpy(hi, uvs + uvStride, sizeof(hi));
        result = Vector4f(lo[0], lo[1], hi[0], hi[1]);
    }
    corners->Release();
    return result;
}

bool IsUsableSize(const Vector2f& size)
{
    return std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 0.0f && size.y >= 0.0f;
}
} // namespace

bool SpriteTilingPropertyDiffers(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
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
    return std::max(1.0f, tiles);
}

void ComputeSpriteSlices(const Vector4f& border, const Vector2f& offset, const Vector2f& size,
                         const Vector2f& spriteSize, SpriteSlice* slices, uint32_t& count)
{
    const float L = border.x, B = border.y, R = border.z, T = border.w;
    const float w = std::fabs(size.x);
    const float h = std::fabs(size.y);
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
            x[k] += std::max(0.0f, columns[i][k]);
            y[k] += std::max(0.0f, rows[i][k]);
        }
    }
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
    if (meshData == nullptr)
        return 0;
    const float p = sprite.GetPixelsToUnits();
    const Rectf& rect = sprite.GetRect();
    const Vector2f& pivot = sprite.GetPivot();
    const Vector4f& pixels = sprite.GetBorder();
    const Vector4f border(pixels.x / p, pixels.y / p, pixels.z / p, pixels.w / p);
    const Vector2f offset(-pivot.x * size.x, -pivot.y * size.y);
    const Vector2f spriteSize(rect.width / p, rect.height / p);

    SpriteTilingJobData* data = CORVA_NEW(SpriteTilingJobData, kMemTempJobAlloc)();
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // A size that is not a finite, non-negative pair has nothing to tile.
    if (IsUsableSize(size))
    {
        ComputeSpriteSlices(border, offset, size, spriteSize, data->slices, data->sliceCount);
        CountSpriteTilingGeometry(threshold, drawMode, adaptive, data->slices, data->sliceCount, indexCount,
                                  vertexCount);
    }
    const Vector4f uv = SpriteCornerUVs(sprite);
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
        CORVA_DELETE(data, kMemTempJobAlloc);
        return 0;
    }
    data->uMin = uv.x;
    data->vMin = uv.y;
    data->uMax = uv.z;
    data->vMax = uv.w;
    data->threshold = threshold;
    data->spriteSize = spriteSize;
    data->meshData = meshData;
    data->drawMode = drawMode;
    data->adaptive = adaptive;
    ResizeSpriteVertexData(*meshData, vertexCount);
    ResizeSpriteIndexBuffer(*meshData, indexCount);
    SetSingleSubMesh(*meshData, indexCount, vertexCount);
    // Without workers the fill runs here; the result is the same.
    if (GetJobQueue() == nullptr)
    {
        WaitForJobs(job);
        SpriteTilingJob(data);
        return 1;
    }
    ScheduleJob(job, &SpriteTilingJob, data);
    return 1;
}

ISpriteTilingGenerator* GetSpriteTilingGenerator()
{
    return s_Generator;
}

void SetSpriteTilingGenerator(ISpriteTilingGenerator* generator)
{
    s_Generator = generator;
}
