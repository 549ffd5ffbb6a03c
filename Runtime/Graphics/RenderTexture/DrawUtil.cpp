/*
 * Issues immediate draws on the current device with whatever pass is already applied, and owns the
 * vertex formats these draws need. Mesh draws go from DrawMeshNow through DrawMeshRaw, which
 * prepares the buffers, to DrawPreparedSubMesh, which picks the index range. CPU-side geometry
 * takes a fixed path through the dynamic VBO: get a chunk, fill it, release it, then draw it. The
 * blit quad splits that path, so FillBlitQuad must have succeeded before DrawBlitQuad gets the
 * chunk.
 */
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"

#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// These channels have to describe the same bytes as BlitQuadVertex, which FillBlitQuad copies raw
// into the chunk; change one only together with the other.
constexpr uint32_t kBlitQuadChannels = 9;
// The two renderers that draw CPU-side meshes from the dynamic VBO rather
// than from the meshes' own buffers.
constexpr int kCpuCopyRendererA = kRendererMetal;
constexpr int kCpuCopyRendererB = 18;

// Position and texture coordinate 0; the blit module's other two formats beside it.
StaticVertexFormat s_BlitQuadFormat(kBlitQuadChannels);
StaticVertexFormat s_ColoredQuadFormat(13);
StaticVertexFormat s_FullQuadFormat(143);

// The bytes one vertex of the layout's first stream takes.
uint32_t LayoutStride(const VertexFormat& layout)
{
    // The stride is the furthest channel end, not a sum of sizes: a 12-byte channel at offset 0
    // and an 8-byte one at offset 12 give 20. Channels in other streams are skipped, and a layout
    // with nothing in stream 0 gives 0.
    uint32_t stride = 0;
    const ChannelInfoArray& channels = layout.GetChannels();
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (channels[c].IsValid() && channels[c].stream == 0)
            stride = std::max(stride, uint32_t(channels[c].offset) + channels[c].GetSize());
    return stride;
}

void AddProceduralStats(GfxDevice& device, int32_t drawCalls, int32_t primitives)
{
    GfxDrawCounters& counters = device.GetFrameStats().GetDrawCounters();
    counters.drawCalls += drawCalls;
    counters.batches += drawCalls;
    counters.primitives += primitives;
    counters.vertices += primitives;
    counters.batchedPrimitives += primitives;
}
} // namespace

void DrawPreparedSubMesh(const MeshDrawBuffers& buffers, const Mesh& mesh, uint32_t channels, int32_t subMesh)
{
    const uint32_t count = mesh.GetSubMeshCount();
    // Nothing to take a range from: submesh 0 of such a mesh does not exist.
    if (count == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The unsigned cast turns -1 into 4294967295, so with 3 submeshes the minimum picks submesh 2.
    const uint32_t index = std::min(uint32_t(subMesh), count - 1);
    const DrawBuffersRange range = mesh.GetSubMeshDrawRange(index, MeshDrawUsesStripCopy(*device));
    if (range.indexCount == 0)
        return;
    device->DrawBuffers(buffers.indexBuffer, buffers.streams.GetStreams(), buffers.streams.GetCount(), &range, 1,
                        buffers.declaration, channels);
}

bool DrawMeshRaw(uint32_t channels, Mesh& mesh, int32_t subMesh, const Mesh* additionalStreams)
{
    MeshDrawBuffers buffers;
    const bool prepared = mesh.GetMeshBuffers(buffers, channels, additionalStreams, false);
    // Whether to draw depends on the index buffer, while the caller gets the result of the
    // preparation; the two are separate answers.
    if (buffers.indexBuffer != nullptr)
        DrawPreparedSubMesh(buffers, mesh, channels, subMesh);
    return prepared;
}

void DrawMeshNow(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, int transformType)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f saved = device->GetWorldMatrix();
    SetDeviceWorldMatrixAndType(*device, matrix, transformType);
    // The -1 case has to be caught here, because further down the clamp would turn it into the
    // last submesh alone.
    if (subMesh == -1)
    {
        for (uint32_t i = 0, count = mesh.GetSubMeshCount(); i < count; ++i)
            DrawMeshRaw(channels, mesh, int32_t(i), nullptr);
    }
    else
        DrawMeshRaw(channels, mesh, subMesh, nullptr);
    // The device keeps its world matrix between draws, so without this later draws would inherit
    // the mesh's matrix.
    device->SetWorldMatrix(saved);
}

void DrawMeshFromCpuCopy(uint32_t channels, Mesh& mesh, VertexFormat& layout)
{
    const SharedMeshData& data = mesh.GetSharedMeshData();
    const uint32_t indexCount = data.GetIndexCount();
    if (indexCount == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const int renderer = device->GetRenderer();
    // Other renderers draw submesh 0 from the mesh's own buffers, and the layout argument is then
    // unused. The copy below takes the whole index array instead.
    if (renderer != kCpuCopyRendererA && renderer != kCpuCopyRendererB)
    {
        DrawMeshRaw(channels, mesh, 0, nullptr);
        return;
    }
    const VertexData& vertices = data.m_VertexData;
    const uint32_t stride = LayoutStride(layout);
    const uint32_t vertexCount = vertices.GetVertexCount();
    // The layout stands for the mesh's own vertex bytes: never read past them.
    const uint64_t bytes = std::min<uint64_t>(uint64_t(vertexCount) * stride, vertices.GetDataSize());
    DynamicVBO& vbo = *device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // Both copies must be done before ReleaseChunk, which ends the writing and states how many
    // vertices and indices were filled in.
    std::memcpy(chunk.vertexPtr, vertices.GetDataPtr(), size_t(bytes));
    std::memcpy(chunk.indexPtr, data.GetIndices(), size_t(indexCount) * sizeof(uint16_t));
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    vbo.DrawChunk(chunk, channels, layout.GetAvailableChannels(), layout.GetVertexDeclaration(channels, nullptr, false),
                  nullptr, 0);
}

void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    // Zero or one instance passes even without instancing support; the test only stops real
    // instancing.
    if (instanceCount >= 2 && (GetGraphicsCaps().shaderCaps & kShaderCapsInstancing) == 0)
    {
        LogReport(kLogModeError, "Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->DrawNullGeometry(topology, vertexCount, instanceCount);
    AddProceduralStats(*device, 1, int32_t(int64_t(vertexCount) * instanceCount));
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Argument buffers come with compute support (the caps' indirect-draw bit).
    const uint32_t needed = kShaderCapsInstancing | kShaderCapsCompute;
    // Comparing with the whole mask demands both bits; a plain non-zero test would accept a device
    // with just one of them.
    if ((caps.shaderCaps & needed) != needed)
    {
        LogReport(kLogModeError, "Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argumentBuffer.m_ID == 0)
    {
        LogReport(kLogModeError, "Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->DrawNullGeometryIndirect(topology, argumentBuffer, argumentOffset);
    // The real counts sit in the argument buffer and are not read back here, so the statistics
    // record one draw and one primitive.
    AddProceduralStats(*device, 1, 1);
}

bool FillBlitQuad(GfxDevice& device, bool flip, const Rectf& source, DynamicVBOChunkHandle& chunk)
{
    DynamicVBO& vbo = *device.GetDynamicVBO();
    if (!vbo.GetChunk(sizeof(BlitQuadVertex), 4, 0, kPrimitiveQuads, chunk) || chunk.vertexPtr == nullptr)
        return false;
    const float left = source.x, right = source.x + source.width;
    // Flipping swaps the two vertical coordinates and leaves the corners in place. A source with y
    // 0.25 and height 0.5 gives va 0.25 and vb 0.75, or va 0.75 and vb 0.25 when flipped.
    const float va = flip ? source.y + source.height : source.y;
    const float vb = flip ? source.y : source.y + source.height;
    // The corners run around the edge of the square, as a quad primitive needs; swapping two
    // neighbours would make the quad cross itself.
    const BlitQuadVertex quad[4] = {
        {0.0f, 0.0f, 0.1f, left, va},
        {0.0f, 1.0f, 0.1f, left, vb},
        {1.0f, 1.0f, 0.1f, right, vb},
        {1.0f, 0.0f, 0.1f, right, va},
    };
    std::memcpy(chunk.vertexPtr, quad, sizeof(quad));
    vbo.ReleaseChunk(chunk, 4, 0);
    return true;
}

void DrawBlitQuad(GfxDevice& device, uint32_t channels, const DynamicVBOChunkHandle& chunk)
{
    // The format is resolved before anything is drawn, since both the channel mask and the vertex
    // declaration come from it.
    VertexFormat* format = s_BlitQuadFormat.GetVertexFormat();
    if (format == nullptr)
    {
        LogReport(kLogModeError, "The blit quad's vertex format is not resolved: graphics are not initialised");
        return;
    }
    device.GetDynamicVBO()->DrawChunk(chunk, channels, format->GetAvailableChannels(),
                                      format->GetVertexDeclaration(channels, nullptr, false), nullptr, 0);
}
