#pragma once

#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxStreams.h"

// The cooked mesh bytes, written by the cooking and read by the mesh
// creations. Layout, every number in the byte order the header names:
//   magic "CKTM" (triangle mesh) or "CKCM" (convex mesh), 4 bytes
//   byte order, 1 byte: 0 little-endian, 1 big-endian; 3 zero bytes
//   version (u32, 1), flags (u32)
// Triangle mesh: vertex count, triangle count (u32); vertices (3 f32 each);
// indices (three per triangle, u16 with flag 1, else u32); with flag 2 the
// remap table (u32 per triangle: the source triangle of each cooked one).
// Convex mesh: vertex count, polygon count, index count (u32); vertices;
// polygons (plane n.x + d = 0 as 4 f32, index base u16, vertex count u16);
// indices (u8). The reader trusts nothing: counts are checked against the
// bytes that actually arrive, indices against the vertex count, and the
// hull's planes against its vertices.
namespace physicskit
{
struct PxHullPolygon
{
    // Outward unit normal and d, so that n.x + d = 0 on the polygon.
    PxReal mPlane[4];
    PxU16 mNbVerts;
    PxU16 mIndexBase;
};

struct KitTriangleData
{
    KitVector<PxVec3> vertices;
    // Used when the vertex count fits 16 bits, else indices32.
    bool sixteenBit = false;
    KitVector<PxU16> indices16;
    KitVector<PxU32> indices32;
    bool hasRemap = false;
    KitVector<PxU32> remap;

    PxU32 triangleCount() const { return static_cast<PxU32>((sixteenBit ? indices16.size() : indices32.size()) / 3); }
    PxU32 index(size_t i) const { return sixteenBit ? indices16[i] : indices32[i]; }
};

struct KitConvexData
{
    KitVector<PxVec3> vertices;
    KitVector<PxHullPolygon> polygons;
    KitVector<PxU8> indices;
};

struct KitCookedMesh
{
    static constexpr PxU32 kVersion = 1;
    static constexpr PxU32 kMaxHullVertices = 256;
    // Bullet's tree of triangles keeps a triangle's index in 21 bits; one
    // beyond would read as another part of the mesh.
    static constexpr PxU32 kMaxTriangles = 1u << 21;

    static bool WriteTriangles(const KitTriangleData& mesh, bool bigEndian, PxOutputStream& stream);
    static bool WriteConvex(const KitConvexData& hull, bool bigEndian, PxOutputStream& stream);
    // False with a report on anything but a well-formed mesh of this format.
    static bool ReadTriangles(PxInputStream& stream, KitTriangleData& mesh);
    static bool ReadConvex(PxInputStream& stream, KitConvexData& hull);
    // Finite and within the range meshes may span.
    static bool VertexInRange(const PxVec3& v);
    // Indices in range, polygons of at least three vertices on their planes
    // and wound counter-clockwise seen from outside, unit normals, every
    // vertex inside every plane.
    static bool HullConsistent(const KitConvexData& hull);
};
} // namespace physicskit
