/*
 * Adds mesh cooking to the kit fixture, with helpers that turn plain point and index lists into
 * triangle and convex meshes. Data goes from the lists through a descriptor and the cooker into a
 * memory stream, from which physics creates the mesh; a failed cook ends the path with null.
 * BoxCorners and Grid supply ready input for it.
 */
#pragma once

#include "tests/Platform/PhysicsKit/KitTestSupport.h"

#include <cmath>
#include <cstring>

namespace kittest
{
// A kit fixture with the cooking object the engine starts.
class CookingFixture : public KitFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the cooker is built from its physics and foundation.
        KitFixture::SetUp();
        PxCookingParams params(physics->getTolerancesScale());
        params.targetPlatform = PxPlatform::eARM;
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, params);
        ASSERT_NE(cooking, nullptr);
    }
    void TearDown() override
    {
        // The cooker was created on the foundation, so it goes before the base shuts down.
        cooking->release();
        KitFixture::TearDown();
    }

    bool cookTriangles(const std::vector<PxVec3>& points, const std::vector<PxU32>& indices, MemoryStream& out,
                       PxMeshFlags flags = 0)
    {
        PxTriangleMeshDesc desc;
        desc.points = {static_cast<PxU32>(points.size()), sizeof(PxVec3), points.data()};
        // Made for both index sizes, since the descriptor only points at the data and the copy
        // must live until cooking returns. Indices above 65535 would not survive the narrowing.
        std::vector<PxU16> sixteen(indices.begin(), indices.end());
        if (flags & PxMeshFlag::e16_BIT_INDICES)
            desc.triangles = {static_cast<PxU32>(indices.size() / 3), 3 * sizeof(PxU16), sixteen.data()};
        else
            desc.triangles = {static_cast<PxU32>(indices.size() / 3), 3 * sizeof(PxU32), indices.data()};
        desc.flags = flags;
        return cooking->cookTriangleMesh(desc, out);
    }
    PxTriangleMesh* triangleMesh(const std::vector<PxVec3>& points, const std::vector<PxU32>& indices,
                                 PxMeshFlags flags = 0)
    {
        MemoryStream stream;
        if (!cookTriangles(points, indices, stream, flags))
            return nullptr;
        // The caller owns the returned reference and releases it.
        return physics->createTriangleMesh(stream);
    }
    bool cookHull(const std::vector<PxVec3>& points, MemoryStream& out, PxConvexFlags extra = 0, PxU16 limit = 256)
    {
        PxConvexMeshDesc desc;
        desc.points = {static_cast<PxU32>(points.size()), sizeof(PxVec3), points.data()};
        // The flag makes the cooker build the hull from bare points, without any polygons.
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX | extra;
        desc.vertexLimit = limit;
        return cooking->cookConvexMesh(desc, out);
    }
    PxConvexMesh* convexMesh(const std::vector<PxVec3>& points, PxConvexFlags extra = 0)
    {
        MemoryStream stream;
        if (!cookHull(points, stream, extra))
            return nullptr;
        return physics->createConvexMesh(stream);
    }

    PxCooking* cooking = nullptr;
};

// The corners of an axis-aligned box of the given half extents.
inline std::vector<PxVec3> BoxCorners(const PxVec3& half)
{
    std::vector<PxVec3> corners;
    // Each bit of i picks the sign of one axis: 5 is binary 101, so it gives (+x, -y, +z).
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    return corners;
}

// A flat grid of quads over [0, n] x [0, n] at y = 0, two triangles each,
// facing +y.
inline void Grid(int n, PxReal cell, std::vector<PxVec3>& points, std::vector<PxU32>& indices)
{
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            points.emplace_back(x * cell, 0.0f, z * cell);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            // Points lie in rows of n + 1. With n = 4, cell x = 2, z = 1 gives a = 7, b = 8, c =
            // 12 and d = 13. The numbering starts at 0, so points must be empty on entry, while
            // indices may already hold triangles.
            const PxU32 a = z * (n + 1) + x, b = a + 1, c = a + (n + 1), d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}
} // namespace kittest
