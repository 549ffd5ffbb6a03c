/*
 * Implements what a dynamic actor adds: mass, centre of mass, velocities, forces, flags, limits
 * and sleep. Setters check sceneWritable and their arguments before they change anything, so a
 * refused call leaves the body as it was. Velocities go straight to the Bullet body, while forces,
 * damping, limits and kinematic targets are only stored in members here. Mass, inertia and the
 * kinematic flag reach Bullet through applyMassProperties, which also renews gravity.
 */
#include "Platform/PhysicsKit/PxRigidDynamic.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitWorld.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

namespace physicskit
{
namespace
{
bool NonNegative(PxReal value)
{
    return PxIsFinite(value) && value >= 0.0f;
}
} // namespace

// m_mass and m_inertia are kept while the body is kinematic, so turning that flag off brings back
// the values last set.
void PxRigidDynamic::applyMassProperties()
{
    if (isKinematicBody())
    {
        // Bullet's kinematic bodies have no mass; they must not be static.
        m_body->setMassProps(0.0f, btVector3(0, 0, 0));
        // setMassProps with mass 0 has just set Bullet's static flag, so clearing it must come
        // after that call.
        m_body->setCollisionFlags((m_body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                  btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    else
    {
        // Bullet stores inverses and keeps 0 for an inertia of 0: (0, 2, 0) becomes (0, 0.5, 0),
        // so no torque turns the body about x or z.
        m_body->setMassProps(m_mass, ToBt(m_inertia));
        m_body->setCollisionFlags(m_body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    m_body->updateInertiaTensor();
    // Bullet turns gravity into a force with the body's current mass, so this has to follow
    // setMassProps.
    applyGravityFlag();
}

void PxRigidDynamic::applyGravityFlag()
{
    if ((m_actorFlags & PxActorFlag::eDISABLE_GRAVITY) || isKinematicBody())
    {
        // The flag stops Bullet's world from giving its own gravity to the body when it is added
        // or the world's gravity changes.
        m_body->setFlags(m_body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        m_body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        m_body->setFlags(m_body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        m_body->setGravity(m_scene != nullptr ? ToBt(m_scene->getGravity()) : btVector3(0, 0, 0));
    }
}

void PxRigidDynamic::wakeInternal()
{
    if (m_scene == nullptr)
        return;
    // Without the forced form Bullet ignores activate on kinematic bodies.
    m_body->activate(true);
    m_wakeCounter = m_scene->m_desc.wakeCounterResetValue;
}

void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    if (!sceneWritable("PxRigidDynamic::setCMassLocalPose"))
        return;
    if (!pose.isValid())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidDynamic::setCMassLocalPose: the pose must be finite with a unit rotation");
    // The actor stays where it is: Bullet's body frame (the centre of mass)
    // moves, and the shapes move back by as much inside it.
    const PxTransform actorPose = getGlobalPose();
    const PxTransform lastFinite = m_lastFinitePose;
    // actorPose had to be read with the old frame. With the actor at x = 10 and the centre of mass
    // moved from 0 to 2, the body goes to 12; a shape at local 3 becomes a child at 1 and still
    // sits at 13.
    m_cmassLocal = PxTransform(pose.p, pose.q.getNormalized());
    const btTransform world = ToBt(actorPose * m_cmassLocal);
    m_body->setWorldTransform(world);
    m_body->setInterpolationWorldTransform(world);
    // The new frame may be rotated, which changes the inertia seen in world axes.
    m_body->updateInertiaTensor();
    updateChildTransforms();
    dropContactCaches();
    m_lastFinitePose = lastFinite;
    if (m_scene != nullptr)
        m_scene->m_world->updateSingleAabb(m_body);
}

void PxRigidDynamic::setMass(PxReal mass)
{
    if (!sceneWritable("PxRigidDynamic::setMass"))
        return;
    if (!PxIsFinite(mass) || mass <= 0.0f)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMass: the mass must be positive");
    // Inertia is not scaled along with the mass; a caller who wants both to change sets both.
    m_mass = mass;
    applyMassProperties();
}

void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    if (!sceneWritable("PxRigidDynamic::setMassSpaceInertiaTensor"))
        return;
    if (!NonNegative(inertia.x) || !NonNegative(inertia.y) || !NonNegative(inertia.z))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidDynamic::setMassSpaceInertiaTensor: components must be finite and not negative");
    m_inertia = inertia;
    applyMassProperties();
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return ToPx(m_body->getLinearVelocity());
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!sceneWritable("PxRigidDynamic::setLinearVelocity"))
        return;
    if (!velocity.isFinite())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearVelocity: non-finite velocity");
    m_body->setLinearVelocity(ToBt(velocity));
    // Setting zero leaves a sleeping body asleep, even with autowake.
    if (autowake && !velocity.isZero())
        wakeInternal();
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return ToPx(m_body->getAngularVelocity());
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!sceneWritable("PxRigidDynamic::setAngularVelocity"))
        return;
    if (!velocity.isFinite())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularVelocity: non-finite velocity");
    m_body->setAngularVelocity(ToBt(velocity));
    if (autowake && !velocity.isZero())
        wakeInternal();
}

bool PxRigidDynamic::acceptsForces(const char* call) const
{
    if (!sceneWritable(call))
        return false;
    if (m_scene == nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "%s: the actor is not in a scene", call);
    if (isKinematicBody())
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "%s: the body is kinematic", call);
    return true;
}

void PxRigidDynamic::accumulate(PxVec3& forceSum, PxVec3& impulseSum, const PxVec3& value, PxForceMode::Enum mode,
                                bool angular)
{
    switch (mode)
    {
    case PxForceMode::eFORCE:
        forceSum += value;
        break;
    case PxForceMode::eIMPULSE:
        impulseSum += value;
        break;
    case PxForceMode::eVELOCITY_CHANGE:
    case PxForceMode::eACCELERATION:
    {
        // Kept as force and impulse of the body's own mass (or inertia).
        PxVec3 scaled = value;
        if (angular)
        {
            // Inertia is diagonal only in the mass frame, so the value goes from world to actor to
            // mass frame and back. With inertia (2, 4, 6), an unrotated mass frame and the actor
            // turned 90 degrees about z, a world value of (0, 3, 0) is (3, 0, 0) inside, becomes
            // (6, 0, 0), and returns as (0, 6, 0).
            const PxVec3 local = m_cmassLocal.q.rotateInv(getGlobalPose().q.rotateInv(value));
            const PxVec3 torque = local.multiply(m_inertia);
            scaled = getGlobalPose().q.rotate(m_cmassLocal.q.rotate(torque));
        }
        else
        {
            // The mass is that of this moment: an acceleration of 2 on a mass of 5 is added as a
            // force of 10, and a setMass before the step does not rescale it.
            scaled = value * m_mass;
        }
        (mode == PxForceMode::eACCELERATION ? forceSum : impulseSum) += scaled;
        break;
    }
    }
}

void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (!acceptsForces("PxRigidDynamic::addForce"))
        return;
    // A mode outside the enum would match no case in accumulate and be lost without a word.
    if (!force.isFinite() || mode < PxForceMode::eFORCE || mode > PxForceMode::eACCELERATION)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::addForce: non-finite force or bad mode");
    accumulate(m_force, m_linearImpulse, force, mode, false);
    // Unlike the velocity setters, this wakes the body even when the force is zero.
    if (autowake)
        wakeInternal();
}

void PxRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (!acceptsForces("PxRigidDynamic::addTorque"))
        return;
    if (!torque.isFinite() || mode < PxForceMode::eFORCE || mode > PxForceMode::eACCELERATION)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::addTorque: non-finite torque or bad mode");
    accumulate(m_torque, m_angularImpulse, torque, mode, true);
    if (autowake)
        wakeInternal();
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    setRigidBodyFlags(value ? static_cast<PxRigidBodyFlags>(m_bodyFlags | flag)
                            : static_cast<PxRigidBodyFlags>(m_bodyFlags & ~flag));
}

void PxRigidDynamic::setRigidBodyFlags(PxRigidBodyFlags flags)
{
    if (!sceneWritable("PxRigidDynamic::setRigidBodyFlags"))
        return;
    const bool wasKinematic = isKinematicBody();
    // Only leaving kinematic needs this test, and it runs before m_bodyFlags changes, so a refusal
    // leaves the old flags whole.
    if (wasKinematic && (flags & PxRigidBodyFlag::eKINEMATIC) == 0)
        for (const PxShape* shape : m_shapes)
            if (shape->isSimulation() && shape->needsStaticBody())
                PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION,
                              "PxRigidDynamic::setRigidBodyFlags: a triangle-mesh shape simulates only on a static "
                              "or kinematic actor");
    // Unknown bits are dropped without an error: 7 is stored as 5.
    m_bodyFlags = flags & (PxRigidBodyFlag::eKINEMATIC | PxRigidBodyFlag::eENABLE_CCD);
    // A change of the CCD flag alone ends here and keeps velocities and mass as they are.
    if (wasKinematic == isKinematicBody())
        return;
    m_hasKinematicTarget = false;
    // Speed from the old mode is not carried over, in either direction.
    m_body->setLinearVelocity(btVector3(0, 0, 0));
    m_body->setAngularVelocity(btVector3(0, 0, 0));
    applyMassProperties();
    // Which pairs exist depends on it.
    for (PxShape* shape : m_shapes)
        shape->markRefilter();
    if (!isKinematicBody())
        wakeInternal();
}

void PxRigidDynamic::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    if (!sceneWritable("PxRigidDynamic::setActorFlag"))
        return;
    if (flag != PxActorFlag::eDISABLE_GRAVITY)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setActorFlag: unknown flag");
    m_actorFlags =
        value ? static_cast<PxActorFlags>(m_actorFlags | flag) : static_cast<PxActorFlags>(m_actorFlags & ~flag);
    // Takes effect at once but does not wake: a sleeping body whose gravity is turned back on
    // hangs where it is until something wakes it.
    applyGravityFlag();
}

void PxRigidDynamic::setLinearDamping(PxReal damping)
{
    if (!sceneWritable("PxRigidDynamic::setLinearDamping"))
        return;
    if (!NonNegative(damping))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setLinearDamping: invalid damping");
    m_linearDamping = damping;
}

void PxRigidDynamic::setAngularDamping(PxReal damping)
{
    if (!sceneWritable("PxRigidDynamic::setAngularDamping"))
        return;
    if (!NonNegative(damping))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setAngularDamping: invalid damping");
    m_angularDamping = damping;
}

void PxRigidDynamic::setMaxAngularVelocity(PxReal velocity)
{
    if (!sceneWritable("PxRigidDynamic::setMaxAngularVelocity"))
        return;
    if (!NonNegative(velocity))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setMaxAngularVelocity: invalid velocity");
    m_maxAngularVelocity = velocity;
}

void PxRigidDynamic::setMaxDepenetrationVelocity(PxReal velocity)
{
    if (!sceneWritable("PxRigidDynamic::setMaxDepenetrationVelocity"))
        return;
    if (!PxIsFinite(velocity) || velocity <= 0.0f)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidDynamic::setMaxDepenetrationVelocity: the velocity must be positive");
    m_maxDepenetrationVelocity = velocity;
}

void PxRigidDynamic::setSleepThreshold(PxReal threshold)
{
    if (!sceneWritable("PxRigidDynamic::setSleepThreshold"))
        return;
    if (!NonNegative(threshold))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSleepThreshold: invalid threshold");
    // Replaces the value that createRigidDynamic derived from the speed scale.
    m_sleepThreshold = threshold;
}

void PxRigidDynamic::setSolverIterationCounts(PxU32 minPositionIterations, PxU32 minVelocityIterations)
{
    if (!sceneWritable("PxRigidDynamic::setSolverIterationCounts"))
        return;
    // The counts are unsigned, so a -1 passed in arrives as 4294967295 and fails the upper limit.
    // Both are tested before either is stored.
    if (minPositionIterations < 1 || minPositionIterations > 255 || minVelocityIterations < 1 ||
        minVelocityIterations > 255)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidDynamic::setSolverIterationCounts: counts must be within 1..255");
    m_positionIterations = minPositionIterations;
    m_velocityIterations = minVelocityIterations;
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& minPositionIterations, PxU32& minVelocityIterations) const
{
    minPositionIterations = m_positionIterations;
    minVelocityIterations = m_velocityIterations;
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& destination)
{
    if (!sceneWritable("PxRigidDynamic::setKinematicTarget"))
        return;
    if (!destination.isValid())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidDynamic::setKinematicTarget: the pose must be finite with a unit rotation");
    if (!isKinematicBody() || m_scene == nullptr)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION,
                      "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
    // Nothing moves yet. A second call before the step replaces the first, while setGlobalPose or
    // a change of the kinematic flag discards the target.
    m_kinematicTarget = destination;
    m_hasKinematicTarget = true;
    wakeInternal();
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    // Without a target the argument is left untouched, so callers must look at the result first.
    if (!m_hasKinematicTarget)
        return false;
    target = m_kinematicTarget;
    return true;
}

bool PxRigidDynamic::isSleeping() const
{
    // Counts as asleep outside a scene, where no step moves it. Inside one, a body that Bullet
    // only marks as wanting to deactivate is still awake.
    return m_scene == nullptr || m_body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    if (!sceneWritable("PxRigidDynamic::wakeUp"))
        return;
    if (m_scene == nullptr)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxRigidDynamic::wakeUp: the actor is not in a scene");
    wakeInternal();
}
} // namespace physicskit
