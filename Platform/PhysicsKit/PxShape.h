#pragma once

#include "Platform/PhysicsKit/PxFiltering.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxPhysics.h"

class btCollisionShape;

// A collision shape: geometry, pose on its actor, one material, filter data,
// flags and offsets. A shape belongs to one actor at a time.
namespace physicskit
{
class PxMaterial;
class PxRigidActor;
class PxScene;
struct KitPairs;

class PxShape
{
public:
    // Drops the user's reference; an attached shape lives on with its actor.
    void release();
    PxU32 getReferenceCount() const { return m_refCount; }

    // The actor the shape is attached to, or null.
    PxRigidActor* getActor() const { return m_actor; }

    PxGeometryType::Enum getGeometryType() const { return m_geometry.getType(); }
    PxGeometryHolder getGeometry() const { return m_geometry; }
    bool getBoxGeometry(PxBoxGeometry& geometry) const;
    bool getSphereGeometry(PxSphereGeometry& geometry) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const;
    // The geometry's type cannot change.
    void setGeometry(const PxGeometry& geometry);

    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const { return m_localPose; }

    // New simulation filter data re-filter the shape's pairs at the next step.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const { return m_simulationFilter; }
    void setQueryFilterData(const PxFilterData& data) { m_queryFilter = data; }
    PxFilterData getQueryFilterData() const { return m_queryFilter; }

    // A shape cannot be a simulation shape and a trigger at once.
    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxShapeFlags flags);
    PxShapeFlags getFlags() const { return m_flags; }

    // Exactly one material.
    void setMaterials(PxMaterial* const* materials, PxU16 materialCount);
    PxU16 getNbMaterials() const { return 1; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const;
    PxMaterial* getMaterial() const { return m_material; }

    // Contacts are generated within the sum of both shapes' contact offsets.
    void setContactOffset(PxReal offset);
    PxReal getContactOffset() const { return m_contactOffset; }
    // Must stay below the contact offset.
    void setRestOffset(PxReal offset);
    PxReal getRestOffset() const { return m_restOffset; }

    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxRigidDynamic;
    friend class PxScene;
    friend struct KitPairs;
    friend class KitActorPair;
    friend class KitWorld;
    friend struct SweepCallback;
    friend struct KitSceneQuery;
    PX_KIT_ALLOCATED;
    friend struct KitMass;
    template <typename> friend class KitRegistry;
    PxShape() = default;
    ~PxShape();

    bool isSimulation() const { return (m_flags & PxShapeFlag::eSIMULATION_SHAPE) != 0; }
    bool isTrigger() const { return (m_flags & PxShapeFlag::eTRIGGER_SHAPE) != 0; }
    // Takes part in pairs at all.
    bool isPairing() const { return (m_flags & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) != 0; }
    // Simulates only on a static or kinematic actor.
    bool needsStaticBody() const
    {
        return m_geometry.getType() == PxGeometryType::eTRIANGLEMESH ||
               m_geometry.getType() == PxGeometryType::eHEIGHTFIELD;
    }
    // The Bullet shape's pose on the actor.
    PxTransform bulletLocalPose() const;
    // Reports and answers false when these flags would simulate the shape on
    // a body that moves by itself.
    bool simulationAllowed(PxShapeFlags flags, const PxRigidActor* actor, const char* call) const;
    bool sceneWritable(const char* call) const;
    // The shape's pairs filter again / rebuild their collision caches at the
    // next step.
    void markRefilter();
    void markGeometry();
    void releaseReference();
    // Frees the shape unless reports still name it.
    void destroyOrKeep();
    // A shape holds a reference on its geometry's mesh.
    static void AcquireMesh(const PxGeometryHolder& geometry);
    static void ReleaseMesh(const PxGeometryHolder& geometry);
    // The radius of the largest sphere inside the geometry.
    PxReal innerRadius() const;

    PxPhysics* m_physics = nullptr;
    PxRigidActor* m_actor = nullptr;
    PxGeometryHolder m_geometry;
    btCollisionShape* m_btShape = nullptr;
    PxTransform m_localPose;
    PxFilterData m_simulationFilter;
    PxFilterData m_queryFilter;
    PxMaterial* m_material = nullptr;
    PxReal m_contactOffset = 0.02f;
    PxReal m_restOffset = 0.0f;
    PxU32 m_refCount = 1;
    PxU32 m_registryIndex = 0;
    // Place among the actor's shapes, which is also the child index in the
    // actor's compound.
    PxU32 m_childIndex = 0;
    // Changed whenever the shape's pairs must be filtered again.
    PxU32 m_filterStamp = 0;
    // Changed whenever the shape's collision algorithms must be rebuilt.
    PxU32 m_geometryStamp = 0;
    // Scenes whose undelivered reports name this shape.
    PxU32 m_reservations = 0;
    PxShapeFlags m_flags = 0;
    bool m_userReleased = false;
    bool m_released = false;
};
} // namespace physicskit
