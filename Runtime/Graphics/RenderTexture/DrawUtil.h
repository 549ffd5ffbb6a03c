#pragma once

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;
class Mesh;
class VertexFormat;
struct Matrix4x4f;
struct MeshDrawBuffers;

// Draws issued at once on the current device with whatever pass the caller
// applied before: meshes by submesh, meshes from their CPU copy, procedural
// geometry without vertex data and the quad of an image-effect blit.

// Prepares the mesh's buffers for the channels and draws the submesh when the
// mesh has an index buffer; false when the mesh had nothing to draw.
bool DrawMeshRaw(uint32_t channels, Mesh& mesh, int32_t subMesh, const Mesh* additionalStreams);

// One DrawBuffers of the submesh's range, the submesh clamped to the last one
// (a negative index too). A mesh without submeshes draws nothing.
void DrawPreparedSubMesh(const MeshDrawBuffers& buffers, const Mesh& mesh, uint32_t channels, int32_t subMesh);

// Under the matrix for the draw only: the submesh, or every submesh with -1.
void DrawMeshNow(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, int transformType = 1);

// The mesh's CPU-side vertices (in the layout) and 16-bit indices through the
// dynamic VBO on the devices that want it (renderers 16 and 18), else its
// submesh 0 from its own buffers. Nothing without CPU-side indices.
void DrawMeshFromCpuCopy(uint32_t channels, Mesh& mesh, VertexFormat& layout);

// Geometry the vertex program makes up from its vertex and instance IDs.
// More than one instance needs instancing support; refused with an error.
void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount);
// The counts come from the argument buffer; refused without instancing and
// indirect drawing, or with buffer 0.
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset);

// The quad of a blit over the unit square in the dynamic VBO, its texture
// coordinates over the source rectangle (upside down when flipping); false
// when the dynamic VBO has no room.
bool FillBlitQuad(GfxDevice& device, bool flip, const Rectf& source, DynamicVBOChunkHandle& chunk);
void DrawBlitQuad(GfxDevice& device, uint32_t channels, const DynamicVBOChunkHandle& chunk);

// A blit quad vertex: position and one texture coordinate.
struct BlitQuadVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(BlitQuadVertex) == 20);
