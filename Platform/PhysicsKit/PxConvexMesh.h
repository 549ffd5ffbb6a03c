#pragma once

#include "Platform/PhysicsKit/KitCookedMesh.h"
#include "Platform/PhysicsKit/PxPhysics.h"

// A cooked convex hull: at most 256 vertices and its polygons. Shapes take
// their scale each on their own copy of the points; they keep the mesh
// alive after release.
namespace physicskit
{
class PxConvexMesh
{
public:
    // Drops the user's reference.
    void release();
    PxU32 getReferenceCount() const { return m_refCount; }

    PxU32 getNbVertices() const { return static_cast<PxU32>(m_data.vertices.size()); }
    const PxVec3* getVertices() const { return m_data.vertices.data(); }
    PxU32 getNbPolygons() const { return static_cast<PxU32>(m_data.polygons.size()); }
    bool getPolygonData(PxU32 index, PxHullPolygon& data) const;
    // The polygons' vertex indices, at each polygon's index base.
    const PxU8* getIndexBuffer() const { return m_data.indices.data(); }
    PxBounds3 getLocalBounds() const { return m_bounds; }

    // Volume, centre of mass and inertia about it (unit density).
    PxReal volume() const { return m_volume; }
    PxVec3 centroid() const { return m_centroid; }
    void inertia(PxReal (&tensor)[3][3]) const;

private:
    friend class PxPhysics;
    friend class PxShape;
    PX_KIT_ALLOCATED;
    template <typename> friend class KitRegistry;
    PxConvexMesh() = default;
    ~PxConvexMesh() = default;
    void computeMass();
    void acquire() { ++m_refCount; }
    void releaseReference();

    PxPhysics* m_physics = nullptr;
    KitConvexData m_data;
    PxBounds3 m_bounds;
    PxReal m_volume = 0.0f;
    PxVec3 m_centroid;
    PxReal m_inertia[3][3] = {};
    PxU32 m_refCount = 1;
    PxU32 m_registryIndex = 0;
    bool m_userReleased = false;
};
} // namespace physicskit
