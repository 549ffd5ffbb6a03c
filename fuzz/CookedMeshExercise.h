/*
 * The same bytes are offered to the triangle mesh reader and then to the convex mesh reader, and
 * whatever mesh comes out is checked and hit with rays. The physics objects are built and released
 * within each call, using an allocator, an error sink and an input stream defined here.
 */
#pragma once

#include "Platform/PhysicsKit/PxPhysicsAPI.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Reads outside bytes as a cooked triangle mesh and as a cooked convex mesh,
// as the mesh code does with collision bytes, and casts a few bounded rays
// at what it makes: whatever the bytes, a reader gives a mesh or null, and a
// ray's hit lies on the ray within its length.
namespace cookedmeshfuzz
{
using namespace physicskit;

struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become 32.
        // The physics library requires 16-byte alignment, and free accepts such blocks.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

// Broken inputs report by design.
struct Quiet : PxErrorCallback
{
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

// A view over bytes it does not own. position never exceeds size, so the subtraction in read
// cannot wrap.
struct Input : PxInputStream
{
    Input(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}
    PxU32 read(void* dest, PxU32 count) override
    {
        // A request past the end is cut short: with 10 bytes left, asking for 16 returns 10 and
        // the next call returns 0.
        const size_t n = std::min<size_t>(count, size - position);
        if (n > 0)
            std::memcpy(dest, data + position, n);
        position += n;
        return static_cast<PxU32>(n);
    }
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline void CastRays(const PxGeometry& geometry, const PxBounds3& bounds)
{
    const PxVec3 centre = bounds.getCenter();
    // The extra 1 puts the origin outside the box. For a diagonal of 4, reach is 5 and the ray 10
    // long, so it crosses the whole box. The cap bounds huge boxes, and min also yields it when
    // the diagonal is NaN.
    const PxReal reach = std::min(1e6f, (bounds.maximum - bounds.minimum).magnitude() + 1.0f);
    const PxVec3 directions[] = {PxVec3(0, -1, 0), PxVec3(1, 0, 0), PxVec3(0.6f, 0.0f, 0.8f)};
    for (const PxVec3& d : directions)
    {
        const PxVec3 origin = centre - d * reach;
        // Broken bounds can give a centre that is not finite, and raycast requires a finite
        // origin.
        if (!origin.isFinite())
            continue;
        PxRaycastHit hit;
        const PxHitFlags flags = PxHitFlag::eDEFAULT | PxHitFlag::eUV | PxHitFlag::eMESH_BOTH_SIDES;
        if (PxGeometryQuery::raycast(origin, d, geometry, PxTransform(), 2.0f * reach, flags, 1, &hit) == 1)
            Check(hit.distance >= 0.0f && hit.distance <= 2.0f * reach && hit.position.isFinite());
    }
}

inline void ExerciseCookedMesh(const uint8_t* data, size_t size)
{
    Allocator allocator;
    Quiet quiet;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, quiet);
    Check(foundation != nullptr);
    PxPhysics* physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    Check(physics != nullptr);

    Input triangles(data, size);
    if (PxTriangleMesh* mesh = physics->createTriangleMesh(triangles))
    {
        for (PxU32 t = 0; t < mesh->getNbTriangles(); ++t)
        {
            PxU32 v[3];
            mesh->triangle(t, v);
            // Indices are checked before the rays, which use the same triangles.
            Check(v[0] < mesh->getNbVertices() && v[1] < mesh->getNbVertices() && v[2] < mesh->getNbVertices());
        }
        CastRays(PxTriangleMeshGeometry(mesh), mesh->getLocalBounds());
        mesh->release();
    }
    // A second stream is needed because the first has already moved its position.
    Input hull(data, size);
    if (PxConvexMesh* mesh = physics->createConvexMesh(hull))
    {
        Check(mesh->getNbVertices() <= 256);
        const PxConvexMeshGeometry geometry(mesh);
        CastRays(geometry, mesh->getLocalBounds());
        // The library returns 0 for a point inside and a positive value outside; a negative one
        // means the geometry was refused.
        Check(PxGeometryQuery::pointDistance(mesh->getLocalBounds().getCenter(), geometry, PxTransform()) >= 0.0f);
        mesh->release();
    }
    // Physics is released before the foundation it was made from, and both before the allocator
    // goes out of scope.
    physics->release();
    foundation->release();
}
} // namespace cookedmeshfuzz
