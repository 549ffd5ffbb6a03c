/*
 * Builds rigid actors on Bullet bodies and keeps each actor's shapes and pose in step with Bullet.
 * An actor gets its body and compound in initialise and is registered only once that has worked.
 * Bullet's body frame is the centre of mass, so poses pass through massFrame on the way in and
 * out. A shape has the same index in m_shapes, in the compound and in its own m_childIndex, and
 * attachShape and detachShape must keep the three equal. Changes go through sceneWritable, which
 * refuses them on a released actor or while its scene simulates.
 */
#include "Platform/PhysicsKit/PxRigidActor.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitCompoundShape.h"
#include "Platform/PhysicsKit/KitPairs.h"
#include "Platform/PhysicsKit/KitWorld.h"
#include "Platform/PhysicsKit/PxFixedJoint.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>

namespace physicskit
{
namespace
{
template <typename T> T* CreateActor(const PxTransform& pose, PxCreationKind::Enum kind, const char* call)
{
    if (!pose.isValid())
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "%s: the pose must be finite with a unit rotation",
                      call);
    if (KitCore::CreationFails(kind))
        return nullptr;
    return KitNew<T>("PxRigidActor");
}
} // namespace

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxPhysics::createRigidStatic: physics is released");
    PxRigidStatic* actor =
        CreateActor<PxRigidStatic>(pose, PxCreationKind::eRIGID_STATIC, "PxPhysics::createRigidStatic");
    if (actor == nullptr)
        return nullptr;
    if (!actor->initialise(*this, pose))
    {
        KitDelete<PxRigidActor>(actor);
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createRigidStatic: out of memory");
    }
    m_actors.add(actor);
    return actor;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxPhysics::createRigidDynamic: physics is released");
    PxRigidDynamic* actor =
        CreateActor<PxRigidDynamic>(pose, PxCreationKind::eRIGID_DYNAMIC, "PxPhysics::createRigidDynamic");
    if (actor == nullptr)
        return nullptr;
    if (!actor->initialise(*this, pose))
    {
        KitDelete<PxRigidActor>(actor);
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createRigidDynamic: out of memory");
    }
    // Energy per unit of mass goes with speed squared, hence the double factor: a speed scale of
    // 10 gives 5e-5 x 100 = 0.005.
    actor->m_sleepThreshold = 5e-5f * m_scale.speed * m_scale.speed;
    actor->m_lastFinitePose = pose;
    // initialise built the body with mass 0, which Bullet takes as static. This gives it the
    // actor's default mass and inertia and makes it dynamic.
    actor->applyMassProperties();
    m_actors.add(actor);
    return actor;
}

bool PxRigidActor::initialise(PxPhysics& physics, const PxTransform& pose)
{
    m_physics = &physics;
    m_empty = new btEmptyShape();
    m_compound = new KitCompoundShape();
    if (m_empty == nullptr || m_compound == nullptr)
        return false;
    // With thresholds of 0 Bullet's own test never finds the body slow enough to sleep, and with
    // damping of 0 it takes no speed away. The empty shape stands in until a first shape is
    // attached.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_empty, btVector3(0, 0, 0));
    info.m_linearDamping = 0.0f;
    info.m_angularDamping = 0.0f;
    info.m_linearSleepingThreshold = 0.0f;
    info.m_angularSleepingThreshold = 0.0f;
    m_body = new btRigidBody(info);
    if (m_body == nullptr)
        return false;
    m_body->setUserPointer(this);
    const btTransform world = ToBt(pose);
    m_body->setWorldTransform(world);
    m_body->setInterpolationWorldTransform(world);
    return true;
}

PxRigidActor::~PxRigidActor()
{
    delete m_body;
    delete m_compound;
    delete m_empty;
}

bool PxRigidActor::sceneWritable(const char* call) const
{
    if (m_released)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "%s: the actor is released", call);
    if (m_scene != nullptr && m_scene->m_simulating)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "%s: not allowed while the scene simulates", call);
    return true;
}

// The order matters: the scene lets go first, while shapes and joints are still in place, and
// destroyOrKeep comes last because it may delete this object.
void PxRigidActor::release()
{
    if (!sceneWritable("PxRigidActor::release"))
        return;
    if (m_scene != nullptr)
        m_scene->removeActorInternal(*this, true, true);
    while (!m_joints.empty())
        m_joints.back()->actorReleased(this);
    for (PxShape* shape : m_shapes)
    {
        // Cleared before the reference goes, as that may destroy the shape. One that the user
        // still holds lives on and can be attached elsewhere.
        shape->m_actor = nullptr;
        shape->releaseReference();
    }
    m_shapes.clear();
    m_released = true;
    m_physics->m_actors.remove(this);
    destroyOrKeep();
}

// With reservations left, the object stays in memory after release, and m_released makes
// sceneWritable turn down later changes.
void PxRigidActor::destroyOrKeep()
{
    if (m_reservations == 0)
        KitDelete(this);
}

// Undoes the product made in setGlobalPose. Unrotated, with the centre of mass at y = 1, an actor
// at y = 5 has its body at y = 6, and 6 - 1 gives 5 again.
PxTransform PxRigidActor::getGlobalPose() const
{
    return ToPx(m_body->getWorldTransform()) * massFrame().getInverse();
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    if (!sceneWritable("PxRigidActor::setGlobalPose"))
        return;
    if (!pose.isValid())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidActor::setGlobalPose: the pose must be finite with a unit rotation");
    // What rested on it would stay asleep where it was, in the air.
    if (autowake && m_scene != nullptr)
        KitPairs::WakeTouching(*m_scene, *this);
    const btTransform world = ToBt(pose * massFrame());
    m_body->setWorldTransform(world);
    // A teleport: nothing is swept or pushed on the way.
    m_body->setInterpolationWorldTransform(world);
    // An old kinematic target would pull the body away from its new place in the next step, so it
    // is dropped.
    if (isDynamicType())
    {
        PxRigidDynamic* dynamic = static_cast<PxRigidDynamic*>(this);
        dynamic->m_hasKinematicTarget = false;
        dynamic->m_lastFinitePose = pose;
        if (autowake && m_scene != nullptr)
            dynamic->wakeInternal();
    }
    if (m_scene != nullptr)
        m_scene->m_world->updateSingleAabb(m_body);
    dropContactCaches();
}

void PxRigidActor::dropContactCaches()
{
    // Cached points of a teleported actor would read as deep penetrations.
    for (PxShape* shape : m_shapes)
        shape->markGeometry();
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags)
{
    if (!sceneWritable("PxRigidActor::createShape"))
        return nullptr;
    if (m_shapes.size() >= kMaxShapes)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION,
                      "PxRigidActor::createShape: an actor holds at most %u shapes", kMaxShapes);
    PxShape* shape = m_physics->createShape(geometry, material, flags);
    if (shape == nullptr)
        return nullptr;
    if (!attachShape(*shape))
    {
        shape->release();
        return nullptr;
    }
    // The actor's reference is the only one.
    shape->m_userReleased = true;
    // Two references exist here, the creator's and the one attachShape took. After this the
    // returned pointer can be relied on only while the shape stays attached.
    shape->releaseReference();
    return shape;
}

bool PxRigidActor::attachShape(PxShape& shape)
{
    if (!sceneWritable("PxRigidActor::attachShape"))
        return false;
    if (shape.m_physics != m_physics || shape.m_released)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::attachShape: foreign or released shape");
    if (shape.m_actor != nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION,
                      "PxRigidActor::attachShape: the shape is attached to an actor already");
    if (m_shapes.size() >= kMaxShapes)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION,
                      "PxRigidActor::attachShape: an actor holds at most %u shapes", kMaxShapes);
    if (!shape.simulationAllowed(shape.m_flags, this, "PxRigidActor::attachShape"))
        return false;
    shape.m_childIndex = static_cast<PxU32>(m_shapes.size());
    m_shapes.push_back(&shape);
    // The compound's origin is the centre of mass. With that at y = 1, a shape at y = 3 in the
    // actor becomes a child at y = 2.
    m_compound->addChildShape(ToBt(massFrame().getInverse() * shape.bulletLocalPose()), shape.m_btShape);
    shape.m_actor = this;
    ++shape.m_refCount;
    shapesChanged();
    // The first shape also swaps the empty shape for the compound. Later ones can only raise the
    // margin, so comparing with the new offset is enough.
    if (m_shapes.size() == 1)
        updateCollisionShape();
    else
        m_compound->setMargin(std::max(m_compound->getMargin(), shape.m_contactOffset));
    if (m_scene != nullptr)
        m_scene->updateBounds(*this);
    return true;
}

void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    if (!sceneWritable("PxRigidActor::detachShape"))
        return;
    if (shape.m_actor != this)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::detachShape: the shape is not on this actor");
    // Pairs are removed while the shape still has its actor and child index; the code below
    // changes that.
    if (m_scene != nullptr)
    {
        KitPairs::RemoveShape(*m_scene, &shape, wakeOnLostTouch);
        m_scene->reserve(&shape);
    }
    const PxU32 index = shape.m_childIndex;
    m_compound->removeChildShapeByIndex(static_cast<int>(index));
    // Bullet moved its last child into the gap; so do the shapes.
    m_shapes[index] = m_shapes.back();
    // Detaching B from A, B, C, D puts D at index 1, leaving A, D, C. For the last shape this
    // writes its own index back and the pop then drops it.
    m_shapes[index]->m_childIndex = index;
    m_shapes.pop_back();
    shapesChanged();
    shape.m_actor = nullptr;
    // The shape that left may have had the largest offset, so the margin is worked out afresh from
    // those that remain.
    updateCollisionShape();
    if (m_scene != nullptr)
        m_scene->updateBounds(*this);
    shape.releaseReference();
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    if (buffer == nullptr)
        return 0;
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < m_shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_shapes[i];
    return written;
}

void PxRigidActor::updateChildTransforms()
{
    const PxTransform toMass = massFrame().getInverse();
    const int count = static_cast<int>(m_shapes.size());
    // Bullet recomputes the compound's bounds only when the last argument is true, so that happens
    // once, at the final child.
    for (int i = 0; i < count; ++i)
        m_compound->updateChildTransform(i, ToBt(toMass * m_shapes[i]->bulletLocalPose()), i == count - 1);
    if (m_scene != nullptr)
        m_scene->updateBounds(*this);
}

void PxRigidActor::shapesChanged()
{
    ++m_shapeStamp;
    if (m_scene != nullptr)
        ++m_scene->m_shapeRevision;
}

void PxRigidActor::updateCollisionShape()
{
    PxReal margin = 0.0f;
    for (const PxShape* shape : m_shapes)
        margin = std::max(margin, shape->m_contactOffset);
    m_compound->setMargin(margin);
    m_body->setCollisionShape(m_shapes.empty() ? static_cast<btCollisionShape*>(m_empty) : m_compound);
}
} // namespace physicskit
