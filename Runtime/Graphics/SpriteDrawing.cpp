/*
 * Draws sprite meshes from render nodes in three ways: one node at a time, several nodes merged
 * into one dynamic chunk, or instanced from uploaded buffers. FillSpriteRenderNode puts the
 * sprite's record and callbacks into a node, the draw callbacks read that record back through
 * NodeData, and ReleaseSpriteRenderNode ends its references. Single and merged draws rebuild the
 * vertices on the CPU with tint and mirroring baked in, while the instanced path hands both over
 * per instance. Masked sprites take their stencil state from one shared table, which
 * CreateSpriteMaskStencilStates has to fill before such a sprite is drawn and again after
 * ReleaseSpriteMaskStencilStates.
 */
#include "Runtime/Graphics/SpriteDrawing.h"

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshNodeBatching.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderNodeInstancing.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/TransformVerticesStrided.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kPositionBit = ShaderChannelBit(kShaderChannelVertex);
constexpr uint32_t kNormalBit = ShaderChannelBit(kShaderChannelNormal);
constexpr uint32_t kColorBit = ShaderChannelBit(kShaderChannelColor);
constexpr uint32_t kTexCoord0Bit = ShaderChannelBit(kShaderChannelTexCoord0);
constexpr uint32_t kTangentBit = ShaderChannelBit(kShaderChannelTangent);
// CopyVertices reads both of these without testing for them, so a node's mesh needs the channel
// set that CheckSpriteMeshData accepts.
constexpr uint32_t kSpriteMeshChannels = kPositionBit | kTexCoord0Bit;

// Indexed by (tangent requested ? 2 : 0) + (normal requested ? 1 : 0).
StaticVertexFormat s_SpriteFormat0(kPositionBit | kColorBit | kTexCoord0Bit);
StaticVertexFormat s_SpriteFormat1(kPositionBit | kNormalBit | kColorBit | kTexCoord0Bit);
StaticVertexFormat s_SpriteFormat2(kPositionBit | kColorBit | kTexCoord0Bit | kTangentBit);
StaticVertexFormat s_SpriteFormat3(kPositionBit | kNormalBit | kColorBit | kTexCoord0Bit | kTangentBit);
// Each format's mask equals the mask MakeLayout builds for the same request. Change one without
// the other and the declaration no longer describes the bytes in the chunk.
StaticVertexFormat* const kSpriteFormats[4] = {&s_SpriteFormat0, &s_SpriteFormat1, &s_SpriteFormat2, &s_SpriteFormat3};

struct SpritePropertyNames
{
    FastPropertyName rendererColor;
    FastPropertyName flip;
    SpritePropertyNames()
    {
        rendererColor.Init("_RendererColor");
        flip.Init("_Flip");
    }
};
SpritePropertyNames s_Names;

// Indexed by mask interaction. The entries are null until CreateSpriteMaskStencilStates has run
// with a device.
const DeviceStencilState* s_MaskStates[3] = {};

const char* kIncompleteMesh = "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.";

// Batch limits.
constexpr uint32_t kMaxBatchFirstVertices = 300;
// Vertices times channels of a batch's first mesh. With 3 channels 300 vertices just fit (900);
// with 5 channels the limit falls to 180.
constexpr uint32_t kMaxBatchVertexChannels = 900;
constexpr uint32_t kMaxBatchFirstIndexBytes = 64000;
// Merged indices are 16 bits wide, so the vertices of one batch must stay addressable by a
// uint16_t.
constexpr uint32_t kMaxBatchVertices = 0xFFFF;
constexpr uint32_t kMaxBatchIndices = 32000;

struct SpriteVertexLayout
{
    ChannelInfoArray channels;
    uint32_t mask;
    uint32_t stride;
    // Normal and tangent bits that the pass asks for and a sprite mesh does not store. CopyFlags
    // turns them into generate flags, so the space MakeLayout reserves for them gets filled.
    uint32_t missing;
};

// One stream of the mesh channels, the missing normal or tangent asked for
// and the colour, in default formats: what TransformVerticesStrided writes.
SpriteVertexLayout MakeLayout(uint32_t requested)
{
    SpriteVertexLayout layout;
    // Other requested channels, such as a second texture coordinate, are not added here. A request
    // for position, normal and tangent gives missing = normal and tangent, and a mask of position,
    // normal, colour, first texture coordinate and tangent.
    layout.missing = requested & ~kSpriteMeshChannels & (kNormalBit | kTangentBit);
    layout.mask = kSpriteMeshChannels | layout.missing | kColorBit;
    layout.stride = BuildSingleStreamLayout(layout.mask, kDefaultChannelFormats, layout.channels);
    return layout;
}

// Picks the static format by the requested normal and tangent: tangent alone gives 2, both give 3.
// Returns null when the format is not available.
VertexDeclaration* SpriteDeclaration(uint32_t requested)
{
    const int index = ((requested & kTangentBit) != 0 ? 2 : 0) + ((requested & kNormalBit) != 0 ? 1 : 0);
    VertexFormat* format = kSpriteFormats[index]->GetVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(requested, nullptr, false) : nullptr;
}

uint32_t CopyFlags(uint32_t base, const SpriteVertexLayout& layout, const SpriteRenderNodeData& data)
{
    uint32_t flags = base;
    if ((layout.missing & kNormalBit) != 0)
        flags |= kTransformGenerateNormal;
    if ((layout.missing & kTangentBit) != 0)
        flags |= kTransformGenerateTangent;
    if (data.flip[0] != 0)
        flags |= kTransformMirrorX;
    if (data.flip[1] != 0)
        flags |= kTransformMirrorY;
    return flags;
}

// Writes one mesh's vertices to out, which needs room for vertex count times the stride of the
// MakeLayout result that also produced the flags. The matrix decides the space of the output:
// identity keeps sprite-local positions, a node's world matrix bakes the transform in.
void CopyVertices(uint8_t* out, const Matrix4x4f& matrix, const SharedMeshData& mesh, uint32_t flags, uint32_t color)
{
    const VertexData& vertices = mesh.m_VertexData;
    const uint8_t* positions = vertices.GetChannelDataPtr(kShaderChannelVertex);
    const uint8_t* uvs = vertices.GetChannelDataPtr(kShaderChannelTexCoord0);
    TransformVerticesStrided(out, matrix, vertices.GetVertexCount(), positions, -1, -1,
                             vertices.GetChannelStride(kShaderChannelVertex), uvs,
                             vertices.GetChannelStride(kShaderChannelTexCoord0), 8, MakeTransformFlags(flags, color));
}

// The cast is unchecked, so it holds just for nodes whose customData was set by
// FillSpriteRenderNode.
const SpriteRenderNodeData& NodeData(const RenderNode& node)
{
    return *static_cast<const SpriteRenderNodeData*>(node.customData);
}

// The colour and texture-coordinate channels between the lowest and the
// highest requested one.
uint32_t FillChannelGaps(uint32_t mask)
{
    // Bits 2 to 6. For mask 0x25 the band is 0x24, low is 2 and high is 5, the filled range is
    // 0x3C and the result 0x3D. Bits outside the range, like bit 0 here, pass through unchanged.
    const uint32_t band = mask & 0x7Cu;
    // Without this exit an empty band would give low = 32, and shifting a 32-bit value by 32 is
    // undefined.
    if (band == 0)
        return mask;
    const int low = std::countr_zero(band);
    const int high = 31 - std::countl_zero(band);
    return mask | (((1u << (high + 1)) - 1u) & ~((1u << low) - 1u));
}

// Compares format and dimension of the channels in the band. Channels outside it are not looked
// at, so the caller compares the channel masks separately.
bool SameBandFormats(const SharedMeshData& a, const SharedMeshData& b, uint32_t band)
{
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if ((band & ShaderChannelBit(channel)) == 0)
            continue;
        const ChannelInfo& x = a.m_VertexData.GetChannel(channel);
        const ChannelInfo& y = b.m_VertexData.GetChannel(channel);
        if (x.format != y.format || x.dimension != y.dimension)
            return false;
    }
    return true;
}

// The group's nodes into one chunk, each under its world matrix; drawn with
// the identity world matrix.
void DrawSpriteBatchDynamic(RenderNode* nodes, const uint32_t* nodeIndices, uint32_t first, uint32_t end,
                            uint32_t requested, uint32_t vertexTotal, uint32_t indexTotal)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    DynamicVBO* vbo = device != nullptr ? device->GetDynamicVBO() : nullptr;
    if (vbo == nullptr)
        return;
    const SpriteVertexLayout layout = MakeLayout(requested);
    DynamicVBOChunkHandle chunk;
    // Both totals must be the exact sums over the nodes from first to end: the loop below writes
    // that many vertices and indices without checking the chunk's bounds.
    if (!vbo->GetChunk(layout.stride, vertexTotal, indexTotal, kPrimitiveTriangles, chunk))
        return;
    uint8_t* vertexOut = static_cast<uint8_t*>(chunk.vertexPtr);
    uint16_t* indexOut = static_cast<uint16_t*>(chunk.indexPtr);
    uint32_t base = 0;
    for (uint32_t i = first; i < end; ++i)
    {
        const RenderNode& node = nodes[nodeIndices[i]];
        const SpriteRenderNodeData& data = NodeData(node);
        const SharedMeshData& mesh = *data.meshData;
        const uint32_t n = mesh.m_VertexData.GetVertexCount();
        const uint32_t count = mesh.GetIndexCount();
        const uint16_t* indices = mesh.GetIndices();
        // Each mesh counts its indices from zero, so they are moved up by the vertices already
        // written. For two quads of 4 vertices, index 2 of the second becomes 6. The caller's
        // limit of 0xFFFF vertices keeps the sum within 16 bits.
        for (uint32_t k = 0; k < count; ++k)
            indexOut[k] = uint16_t(indices[k] + base);
        indexOut += count;
        // The layout has the colour: each node's goes in its vertices.
        CopyVertices(vertexOut, node.localToWorld, mesh,
                     CopyFlags(kTransformWriteColor | kTransformSpriteMode, layout, data),
                     SpriteColorToDeviceColor(data.color));
        vertexOut += size_t(n) * layout.stride;
        base += n;
    }
    vbo->ReleaseChunk(chunk, vertexTotal, indexTotal);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The world matrices are already in the vertices, so a matrix left over from an earlier draw
    // would transform them twice.
    device->SetWorldMatrixAndType(identity, 0);
    vbo->DrawChunk(chunk, requested, layout.mask, SpriteDeclaration(requested), nullptr, 0);
}
} // namespace

bool CheckSpriteMeshData(const SharedMeshData& data)
{
    const VertexData& vertices = data.m_VertexData;
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    const ChannelInfo& uv = vertices.GetChannel(kShaderChannelTexCoord0);
    // The index buffer is counted in bytes, so 2 stands for one 16-bit index. A mesh without
    // vertices skips the channel test and the index test, which is how it reaches the silent false
    // at the end instead of the warning.
    bool complete = data.m_SubMeshes.size() == 1 && data.m_IndexBuffer.size() >= 2 &&
                    (vertices.GetVertexCount() == 0 ||
                     (vertices.GetChannelMask() == kSpriteMeshChannels && position.format == kChannelFormatFloat &&
                      position.dimension == 3 && uv.format == kChannelFormatFloat && uv.dimension == 2));
    if (complete)
    {
        // Indices from a file may point past the vertices.
        const uint32_t vertexCount = vertices.GetVertexCount();
        const uint16_t* indices = data.GetIndices();
        for (uint32_t i = 0; i < data.GetIndexCount() && complete; ++i)
            complete = indices[i] < vertexCount || vertexCount == 0;
    }
    if (!complete)
    {
        LogReport(kLogModeWarning, kIncompleteMesh, 0);
        return false;
    }
    return vertices.GetVertexCount() != 0;
}

void FillSpriteRenderNode(RenderNode& node, SharedMeshData* meshData, const SpriteNodeSource& source, void* record)
{
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(record);
    MeshBuffers* buffers = source.renderData->GetMeshBuffers();
    if (buffers != nullptr)
        buffers->AddRef();
    // The buffers got their own reference above, whereas meshData gets none because the caller's
    // is taken over. Adding one here would leave a reference that ReleaseSpriteRenderNode never
    // drops.
    data->meshBuffers = buffers;
    data->meshData = meshData;
    data->color = source.color;
    data->flip[0] = source.flipX ? 1 : 0;
    data->flip[1] = source.flipY ? 1 : 0;
    data->maskInteraction = source.maskInteraction;
    node.customData = data;
    node.batchingKey = source.spriteID;
    node.batchingFlags = 3;
    node.render = &DrawSpriteRenderNode;
    node.renderList = &DrawSpriteRenderNodesBatched;
    node.cleanup = &ReleaseSpriteRenderNode;
}

// Draws one node from vertices in sprite-local space, so the world matrix has to be on the device
// beforehand, as DrawSpriteRenderNodesBatched does. Null drawArgs count as a request for no
// channels, which still yields position, colour and texture coordinates. If no chunk can be had,
// nothing is drawn.
void DrawSpriteRenderNode(RenderNode* nodes, int32_t nodeIndex, void* drawArgs)
{
    const RenderNode& node = nodes[nodeIndex];
    const SpriteRenderNodeData& data = NodeData(node);
    const uint32_t requested = drawArgs != nullptr ? static_cast<const RenderNodeDrawArgs*>(drawArgs)->channelMask : 0;
    GfxDevice* device = GetUncheckedGfxDevice();
    DynamicVBO* vbo = device != nullptr ? device->GetDynamicVBO() : nullptr;
    if (vbo == nullptr || data.meshData == nullptr)
        return;
    const SharedMeshData& mesh = *data.meshData;
    const uint32_t n = mesh.m_VertexData.GetVertexCount();
    const uint32_t indexCount = mesh.GetIndexCount();
    const SpriteVertexLayout layout = MakeLayout(requested);
    VertexDeclaration* declaration = SpriteDeclaration(requested);
    DynamicVBOChunkHandle chunk;
    if (!vbo->GetChunk(layout.stride, n, indexCount, kPrimitiveTriangles, chunk))
        return;
    // With a single mesh the chunk's vertices start at zero, so the indices are copied as they
    // are, 2 bytes each.
    std::memcpy(chunk.indexPtr, mesh.GetIndices(), size_t(indexCount) * 2);
    Matrix4x4f identity;
    identity.SetIdentity();
    CopyVertices(static_cast<uint8_t*>(chunk.vertexPtr), identity, mesh,
                 CopyFlags(kTransformWriteColor | kTransformSpriteMode, layout, data),
                 SpriteColorToDeviceColor(data.color));
    vbo->ReleaseChunk(chunk, n, indexCount);
    if (node.rendererData.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.rendererData.customProperties);
    // With no mask interaction the stencil state is not touched, and the draw uses what the device
    // has set at that point.
    if (data.maskInteraction != 0)
        SetSpriteMaskStencilState(GetSpriteMaskStencilState(data.maskInteraction));
    vbo->DrawChunk(chunk, requested, layout.mask, declaration, nullptr, 0);
}

// Supplies the uploaded buffers instead of the CPU mesh data, so it returns false for a sprite
// whose device buffers were never created or have been released.
bool FillSpriteDrawBuffers(const RenderNode& node, uint32_t /*subMesh*/, InstancedDrawArgs& args)
{
    const SpriteRenderNodeData& data = NodeData(node);
    if (data.meshBuffers == nullptr || data.meshData == nullptr || data.meshBuffers->indexBuffer == nullptr ||
        data.meshData->m_SubMeshes.empty())
        return false;
    MeshDrawBuffers draw;
    if (!GetMeshDrawBuffers(*data.meshBuffers, data.meshData->m_VertexData.GetVertexCount(), nullptr, draw,
                            args.channelMask, false) ||
        !CopyInstancedDrawStreams(draw.streams.GetStreams(), draw.streams.GetCount(), args))
        return false;
    args.indexBuffer = draw.indexBuffer;
    args.declaration = draw.declaration;
    // Quads as their triangle list; the sprite's one sub-mesh.
    args.range = SubMeshDrawRange(data.meshData->m_SubMeshes[0], false);
    return true;
}

// The colour goes out as stored, without the conversion and packing that SpriteColorToDeviceColor
// does for the vertex paths.
void SpriteInstanceValues(const RenderNode& node, BatchRenderNode& out)
{
    const SpriteRenderNodeData& data = NodeData(node);
    out.spriteFlipX = data.flip[0];
    out.spriteFlipY = data.flip[1];
    out.spriteColor = data.color;
}

void DrawSpriteRenderNodesBatched(RenderNode* nodes, const uint32_t* nodeIndices, const uint32_t* subMeshes,
                                  uint32_t count, uint32_t channelMask, bool dynamicBatching,
                                  const InstancingLayout* instancing)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || count == 0)
        return;
    // Instancing leaves before the neutral property sheet is set, since there tint and mirroring
    // come from SpriteInstanceValues and not from the vertices.
    if (instancing != nullptr)
    {
        DrawRenderNodesInstanced(nodes, nodeIndices, subMeshes, count, channelMask, *instancing, &FillSpriteDrawBuffers,
                                 &SpriteInstanceValues);
        return;
    }
    const RenderNode& firstNode = nodes[nodeIndices[0]];
    // Merged nodes all draw with the first node's custom properties, so a run should hold nodes
    // that share them. Nodes drawn singly set their own again.
    if (firstNode.rendererData.customProperties != nullptr)
        device->SetShaderPropertiesShared(*firstNode.rendererData.customProperties);
    // Colour and mirroring travel in the vertices.
    ShaderPropertySheet neutral(kMemTempAlloc);
    // White and (1, 1) leave a shader that applies these two properties nothing to change. A value
    // left from another draw would tint or mirror the sprite a second time.
    neutral.SetVector(s_Names.rendererColor, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    neutral.SetVector(s_Names.flip, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    device->SetShaderPropertiesCopied(neutral);

    // The filled mask counts every channel of the pass, position included, so bandChannels is the
    // channel count that the batch limit multiplies with.
    const uint32_t band = FillChannelGaps(channelMask);
    const uint32_t bandChannels = uint32_t(std::popcount(band));
    uint32_t i = 0;
    while (i < count)
    {
        const RenderNode& first = nodes[nodeIndices[i]];
        const SpriteRenderNodeData& firstData = NodeData(first);
        const SharedMeshData& firstMesh = *firstData.meshData;
        const uint32_t firstVertices = firstMesh.m_VertexData.GetVertexCount();
        const uint32_t firstIndexBytes = uint32_t(firstMesh.m_IndexBuffer.size());
        // These limits apply to the node that opens a batch; later ones are held by the running
        // totals. Fewer than 64000 index bytes means at most 31999 indices, so the first mesh
        // always fits under kMaxBatchIndices.
        const bool batchable = dynamicBatching && firstVertices <= kMaxBatchFirstVertices && firstIndexBytes != 0 &&
                               firstVertices * bandChannels <= kMaxBatchVertexChannels &&
                               firstIndexBytes < kMaxBatchFirstIndexBytes;
        if (!batchable)
        {
            // This path keeps the vertices in local space, so the node's matrix must be set before
            // its render callback runs.
            device->SetWorldMatrixAndType(first.localToWorld, int(first.transformType));
            RenderNodeDrawArgs args{0, channelMask};
            first.render(nodes, int32_t(nodeIndices[i]), &args);
            ++i;
            continue;
        }
        const uint32_t firstChannels = firstMesh.m_VertexData.GetChannelMask() & band;
        uint32_t vertexTotal = firstVertices;
        uint32_t indexTotal = firstMesh.GetIndexCount();
        uint32_t end = i + 1;
        for (; end < count; ++end)
        {
            const SpriteRenderNodeData& data = NodeData(nodes[nodeIndices[end]]);
            const SharedMeshData& mesh = *data.meshData;
            const uint32_t vertices = mesh.m_VertexData.GetVertexCount();
            const uint32_t indices = mesh.GetIndexCount();
            // The node that breaks the run is not lost: i moves to end and it opens the next
            // batch. For quads the index limit strikes first, at 5333 sprites (31998 indices,
            // 21332 vertices). A change of mask interaction has to split because one draw has one
            // stencil state.
            if (data.maskInteraction != firstData.maskInteraction || vertexTotal + vertices > kMaxBatchVertices ||
                indexTotal + indices > kMaxBatchIndices || !SameBandFormats(firstMesh, mesh, band) ||
                (mesh.m_VertexData.GetChannelMask() & band) != firstChannels)
                break;
            vertexTotal += vertices;
            indexTotal += indices;
        }
        if (firstData.maskInteraction != 0)
            SetSpriteMaskStencilState(GetSpriteMaskStencilState(firstData.maskInteraction));
        // A batchable node with no fitting neighbour comes here too, as a batch of one.
        DrawSpriteBatchDynamic(nodes, nodeIndices, i, end, channelMask, vertexTotal, indexTotal);
        i = end;
    }
}

// Drops the references taken by FillSpriteRenderNode and clears the pointers, so a second call on
// the same node does nothing. The record's memory is not freed here.
void ReleaseSpriteRenderNode(RenderNode* nodes, int32_t nodeIndex)
{
    RenderNode& node = nodes[nodeIndex];
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->meshData != nullptr)
        data->meshData->Release();
    if (data->meshBuffers != nullptr)
        data->meshBuffers->Release();
    data->meshData = nullptr;
    data->meshBuffers = nullptr;
}

DeviceStencilState* CreateSpriteMaskStencilState(int32_t maskInteraction)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || maskInteraction < 0 || maskInteraction > 2)
        return nullptr;
    GfxStencilStateDesc desc;
    desc.readMask = 255;
    if (maskInteraction == 0)
    {
        desc.stencilEnable = 0;
        desc.writeMask = 255;
        desc.stencilFuncFront = desc.stencilFuncBack = kFuncAlways;
    }
    else
    {
        desc.stencilEnable = 1;
        // Masked sprites test the stencil buffer but never change it, so they cannot disturb the
        // mask for sprites drawn later.
        desc.writeMask = 0;
        // The reference value 1 is the left side of the comparison. Inside needs 1 <= stencil, so
        // values 1 and 2 pass and 0 fails; outside needs 1 > stencil, so just 0 passes.
        desc.stencilFuncFront = desc.stencilFuncBack = maskInteraction == 1 ? kFuncLEqual : kFuncGreater;
        desc.stencilPassOpFront = desc.stencilFailOpFront = desc.stencilZFailOpFront = kStencilOpKeep;
        desc.stencilPassOpBack = desc.stencilFailOpBack = desc.stencilZFailOpBack = kStencilOpKeep;
    }
    return device->CreateStencilState(desc);
}

void SetSpriteMaskStencilState(const DeviceStencilState* state)
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetStencilState(state, 1);
}

void CreateSpriteMaskStencilStates()
{
    for (int32_t i = 0; i < 3; ++i)
        s_MaskStates[i] = CreateSpriteMaskStencilState(i);
}

// Clears the pointers without any call to the device. Until the states are created again,
// GetSpriteMaskStencilState returns null for every interaction.
void ReleaseSpriteMaskStencilStates()
{
    for (const DeviceStencilState*& state : s_MaskStates)
        state = nullptr;
}

const DeviceStencilState* GetSpriteMaskStencilState(uint32_t maskInteraction)
{
    return maskInteraction < 3 ? s_MaskStates[maskInteraction] : nullptr;
}

// The sRGB decoding curve, extended past 1. Negative input stays on the linear segment and so
// never reaches pow, which would return NaN for it. 0.5 gives about 0.214, and a bright 2.0 takes
// the plain 2.2 power and gives about 4.59.
float SpriteGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

uint32_t SpriteColorToDeviceColor(const ColorRGBAf& color)
{
    ColorRGBAf c = color;
    if (GetActiveColorSpace() == 1)
    {
        // Converted while still in floats, because packing to 8 bits first would merge dark
        // shades. Alpha is coverage rather than light and stays as it is.
        c.r = SpriteGammaToLinear(c.r);
        c.g = SpriteGammaToLinear(c.g);
        c.b = SpriteGammaToLinear(c.b);
    }
    return ColorRGBA32::FromColorRGBAf(c).GetUInt32();
}
