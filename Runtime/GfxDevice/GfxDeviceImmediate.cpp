/*
 * Turns immediate-style calls, where attributes are set one at a time and a vertex then commits
 * them, into chunks drawn through the dynamic VBO. ImmediateBegin reserves a chunk,
 * ImmediateVertex copies the current attributes into it, and ImmediateEnd releases and draws what
 * was written. A full chunk is drawn at once and a new one reserved, so a batch can span several
 * draws. All of this shares one ImmediateModeState, whose cursor tells whether a batch is open;
 * vertex and end calls do nothing without one.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

namespace
{
constexpr uint32_t kImmediateVertexSize = 88;
// A multiple of 2, 3 and 4, so a full chunk holds whole lines, triangles (256) or quads (192) and
// those lists need nothing carried over. Being even, it also keeps the winding of a triangle strip
// that goes on in the next chunk.
constexpr uint32_t kImmediateChunkVertices = 768;
// The low seven bits: one for each channel that ImmediateChannels fills.
constexpr uint32_t kImmediateChannels = 127;
constexpr int kImmediateTexCoordUnits = 4;
constexpr int kVertexStage = 1;

// Position, normal, colour, then a texture coordinate per unit.
struct ImmediateVertexRecord
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[kImmediateTexCoordUnits][3];
};
// Vertices are copied as raw bytes, so the record must match the chunk stride exactly: 12 + 12 +
// 16 + 4 * 12 = 88.
static_assert(sizeof(ImmediateVertexRecord) == kImmediateVertexSize);
static_assert(offsetof(ImmediateVertexRecord, color) == 24 && offsetof(ImmediateVertexRecord, texCoords) == 40);

ChannelInfoArray ImmediateChannels()
{
    ChannelInfoArray channels;
    channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    channels[1] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    channels[2] = ChannelInfo{0, 24, kChannelFormatFloat, 4};
    // Offsets run 40, 52, 64, 76; the last coordinate ends at 88, the end of the record.
    for (int unit = 0; unit < kImmediateTexCoordUnits; ++unit)
        channels[3 + unit] = ChannelInfo{0, uint8_t(40 + 12 * unit), kChannelFormatFloat, 3};
    return channels;
}

// Leftover vertices that complete no primitive are not counted: 5 vertices give one triangle as a
// list, but three as a strip.
uint32_t ImmediatePrimitiveCount(GfxPrimitiveType topology, uint32_t vertices)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return vertices / 3;
    case kPrimitiveTriangleStrip:
        // The test keeps the unsigned subtraction from wrapping to a huge count for 0 or 1
        // vertices.
        return vertices >= 2 ? vertices - 2 : 0;
    case kPrimitiveQuads:
        return vertices / 4;
    case kPrimitiveLines:
        return vertices / 2;
    case kPrimitiveLineStrip:
        return vertices >= 1 ? vertices - 1 : 0;
    case kPrimitivePoints:
        return vertices;
    }
    return 0;
}

void ResetAttributes(ImmediateVertexRecord& vertex)
{
    std::memset(&vertex, 0, sizeof(vertex));
    // Colour starts as opaque white, while everything else starts at zero.
    for (float& component : vertex.color)
        component = 1.0f;
}
} // namespace

struct alignas(16) ImmediateModeState
{
    ImmediateModeState() : layout(0, ImmediateChannels(), true)
    {
        ResetAttributes(current);
        ResetAttributes(carried);
    }

    uint32_t channelMask = 0;
    VertexFormat layout;
    DynamicVBOChunkHandle chunk;
    ImmediateVertexRecord current;
    // Second-to-last vertex of a full triangle strip chunk, kept here so that it need not be read
    // back from the chunk.
    ImmediateVertexRecord carried;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t vertexCount = 0;
    // Null while no batch is open.
    ImmediateVertexRecord* cursor = nullptr;
};

ImmediateModeState* CreateImmediateModeState()
{
    return CORVA_NEW(ImmediateModeState, kMemGfxDevice)();
}

void DestroyImmediateModeState(ImmediateModeState* state)
{
    if (state != nullptr)
        CORVA_DELETE(state, kMemGfxDevice);
}

void GfxDevice::ResetImmediateAttributes()
{
    ResetAttributes(m_Immediate->current);
}

// Clears the old handle, count and cursor first, so a failure leaves no batch open and later
// vertices are dropped until a new ImmediateBegin succeeds.
bool GfxDevice::ReserveImmediateChunk()
{
    ImmediateModeState& state = *m_Immediate;
    state.chunk = DynamicVBOChunkHandle();
    state.vertexCount = 0;
    state.cursor = nullptr;
    DynamicVBO* vbo = GetDynamicVBO();
    if (vbo == nullptr ||
        !vbo->GetChunk(kImmediateVertexSize, kImmediateChunkVertices, 0, state.topology, state.chunk) ||
        state.chunk.vertexPtr == nullptr)
        return false;
    state.cursor = static_cast<ImmediateVertexRecord*>(state.chunk.vertexPtr);
    return true;
}

void GfxDevice::EndImmediateBatch()
{
    ImmediateModeState& state = *m_Immediate;
    const uint32_t vertices = state.vertexCount;
    const uint32_t primitives = ImmediatePrimitiveCount(state.topology, vertices);
    bool refused = false;
    if (!IsShaderActive(kVertexStage))
    {
        LogReport(kLogModeError, "GL.End requires material.SetPass before!");
        refused = true;
    }
    VertexDeclaration* declaration = state.layout.GetVertexDeclaration(state.channelMask, nullptr, false);
    DynamicVBO* vbo = GetDynamicVBO();
    // The chunk is released with the number of vertices really written, and before the draw that
    // uses it. This happens even when nothing will be drawn, so a reserved chunk is always given
    // back.
    vbo->ReleaseChunk(state.chunk, vertices, 0);
    // Zero primitives is a normal case: a triangle list of exactly 768 vertices is drawn by
    // ImmediateVertex, and ImmediateEnd then finds an empty chunk.
    if (primitives > 0 && !refused)
        vbo->DrawChunk(state.chunk, state.channelMask, kImmediateChannels, declaration, nullptr, 0);
    state.chunk = DynamicVBOChunkHandle();
    state.cursor = nullptr;
    state.vertexCount = 0;
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType topology, uint32_t channelMask)
{
    ImmediateModeState& state = *m_Immediate;
    // A begin inside an open batch is ignored, and the first topology and mask stay in force.
    if (state.cursor != nullptr)
        return;
    state.channelMask = channelMask == 0xFFFFFFFFu ? kImmediateChannels : channelMask;
    // Must be set before the reservation, which passes the topology to GetChunk.
    state.topology = topology;
    ReserveImmediateChunk();
    // Attributes set before the begin do not reach the batch; they have to be set after it.
    ResetAttributes(state.current);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeState& state = *m_Immediate;
    if (state.cursor == nullptr)
        return;
    state.current.position[0] = x;
    state.current.position[1] = y;
    state.current.position[2] = z;
    // The whole record is copied whatever the channel mask, so attributes keep their values from
    // vertex to vertex until set again.
    std::memcpy(state.cursor, &state.current, kImmediateVertexSize);
    ++state.cursor;
    const uint32_t count = ++state.vertexCount;
    // At count 767 this saves the vertex before the last; the 768th is still in current when the
    // chunk is changed.
    if (count == kImmediateChunkVertices - 1 && state.topology == kPrimitiveTriangleStrip)
        state.carried = state.current;
    if (count < kImmediateChunkVertices)
        return;
    EndImmediateBatch();
    if (!ReserveImmediateChunk())
        return;
    // Strips go on in the new chunk from the vertices they end with: a
    // triangle strip from its last two, a line strip from its last one.
    if (state.topology == kPrimitiveTriangleStrip)
    {
        std::memcpy(state.cursor++, &state.carried, kImmediateVertexSize);
        std::memcpy(state.cursor++, &state.current, kImmediateVertexSize);
        // The carried vertices count towards the new chunk, so it takes 766 more before it fills.
        // Alone they make no primitive, so ending here draws nothing twice.
        state.vertexCount = 2;
    }
    else if (state.topology == kPrimitiveLineStrip)
    {
        std::memcpy(state.cursor++, &state.current, kImmediateVertexSize);
        state.vertexCount = 1;
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* normal = m_Immediate->current.normal;
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* color = m_Immediate->current.color;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < kImmediateTexCoordUnits; ++unit)
    {
        float* coordinate = m_Immediate->current.texCoords[unit];
        coordinate[0] = x;
        coordinate[1] = y;
        coordinate[2] = z;
    }
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // The cast turns a negative unit into a large value, so one comparison rejects both ends of
    // the range.
    if (static_cast<unsigned>(unit) >= unsigned(kImmediateTexCoordUnits))
        return;
    float* coordinate = m_Immediate->current.texCoords[unit];
    coordinate[0] = x;
    coordinate[1] = y;
    coordinate[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    if (m_Immediate->cursor == nullptr)
        return;
    EndImmediateBatch();
}
