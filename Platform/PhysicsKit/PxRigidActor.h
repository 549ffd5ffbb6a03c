#pragma once

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxPhysics.h"

class btEmptyShape;
class btRigidBody;

// Actors: static ones, and dynamic ones (PxRigidDynamic.h). An actor's
// frame is its global pose; its shapes sit at their local poses in it.
namespace physicskit
{
class PxMaterial;
class PxScene;
class PxShape;
class PxJoint;
struct KitPairs;
class KitCompoundShape;

struct PxActorType
{
    enum Enum : PxI32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1
    };
};

class PxRigidActor
{
public:
    // Removes the actor from its scene (touching pairs are reported lost at
    // the next fetch) and releases it with its shapes.
    void release();

    PxActorType::Enum getType() const { return m_type; }
    PxScene* getScene() const { return m_scene; }

    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);

    // At most this many shapes; the next creation gives null.
    static constexpr PxU32 kMaxShapes = 65535;
    // Creates a shape and attaches it.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eSIMULATION_SHAPE);
    bool attachShape(PxShape& shape);
    // The shape's touching pairs are reported lost at the next fetch; the
    // bodies it touched wake when asked.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return static_cast<PxU32>(m_shapes.size()); }
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    void* userData = nullptr;

protected:
    friend class PxPhysics;
    friend class PxScene;
    friend class PxShape;
    friend class PxJoint;
    friend struct KitPairs;
    friend class KitActorPair;
    friend class KitWorld;
    friend struct KitSceneQuery;
    PX_KIT_ALLOCATED;
    friend struct KitMass;
    template <typename> friend class KitRegistry;
    explicit PxRigidActor(PxActorType::Enum type) : m_type(type) {}
    virtual ~PxRigidActor();
    // Builds the Bullet body; false when out of memory.
    bool initialise(PxPhysics& physics, const PxTransform& pose);
    bool sceneWritable(const char* call) const;
    // Places the compound's children for the current centre of mass.
    void updateChildTransforms();
    // The compound's margin covers the largest contact offset.
    void updateCollisionShape();
    void destroyOrKeep();
    // The pairs rebuild their collision algorithms and manifolds.
    void dropContactCaches();
    // Its shapes or their filter data, geometry or offsets changed.
    void shapesChanged();
    bool isDynamicType() const { return m_type == PxActorType::eRIGID_DYNAMIC; }
    // A dynamic actor that is not kinematic.
    virtual bool isSimulated() const { return false; }
    virtual bool isKinematicBody() const { return false; }
    // The pose of the centre-of-mass frame in the actor frame.
    virtual PxTransform massFrame() const { return PxTransform(); }

    PxActorType::Enum m_type;
    PxPhysics* m_physics = nullptr;
    PxScene* m_scene = nullptr;
    btRigidBody* m_body = nullptr;
    KitCompoundShape* m_compound = nullptr;
    btEmptyShape* m_empty = nullptr;
    KitVector<PxShape*> m_shapes;
    KitVector<PxJoint*> m_joints;
    PxU32 m_shapeStamp = 0;
    PxU32 m_registryIndex = 0;
    PxU32 m_sceneIndex = 0;
    PxU32 m_reservations = 0;
    bool m_released = false;
};

class PxRigidStatic : public PxRigidActor
{
private:
    friend class PxPhysics;
    PX_KIT_ALLOCATED;
    PxRigidStatic() : PxRigidActor(PxActorType::eRIGID_STATIC) {}
};

using PxActor = PxRigidActor;
} // namespace physicskit
