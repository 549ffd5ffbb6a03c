/*
 * Joins two actors, or one actor and the world frame, and keeps a matching Bullet constraint only
 * while the actors share a scene. Creation links the joint into its actors and the physics
 * object's registry, then updateScene builds the Bullet side, which leaveScene tears down without
 * ending the joint itself. prepareStep feeds the joint frames to Bullet, and checkBreak copies the
 * resulting forces back, where PxConstraint reads them. destroy undoes every link before the
 * memory is freed.
 */
#include "Platform/PhysicsKit/PxFixedJoint.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitWorld.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxSimulationEventCallback.h"

#include <algorithm>

namespace physicskit
{
// Bad arguments are refused before anything is allocated or linked, so a null return leaves the
// actors and the registry as they were.
PxJoint* PxJoint::create(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                         const PxTransform& localFrame1)
{
    if (!localFrame0.isValid() || !localFrame1.isValid())
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER,
                      "PxFixedJointCreate: frames must be finite with unit rotations");
    // This also catches two null actors, which would tie the world frame to itself.
    if (actor0 == actor1)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxFixedJointCreate: the actors must differ");
    for (PxRigidActor* actor : {actor0, actor1})
        if (actor != nullptr && (actor->m_physics != &physics || actor->m_released))
            PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxFixedJointCreate: foreign or released actor");
    if (KitCore::CreationFails(PxCreationKind::eJOINT))
        return nullptr;
    PxFixedJoint* joint = KitNew<PxFixedJoint>("PxJoint");
    if (joint == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxFixedJointCreate: out of memory");
    joint->m_physics = &physics;
    joint->m_actors[0] = actor0;
    joint->m_actors[1] = actor1;
    joint->m_localFrames[0] = localFrame0;
    joint->m_localFrames[1] = localFrame1;
    joint->m_constraint.m_joint = joint;
    for (PxRigidActor* actor : {actor0, actor1})
        if (actor != nullptr)
            actor->m_joints.push_back(joint);
    physics.m_joints.add(joint);
    // Must come after the actors and frames are stored, since it reads both. The joint enters a
    // scene right here if its actors are already in one.
    joint->updateScene();
    return joint;
}

PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                 PxRigidActor* actor1, const PxTransform& localFrame1)
{
    // The cast holds because create builds nothing but PxFixedJoint; a null result stays null.
    return static_cast<PxFixedJoint*>(PxJoint::create(physics, actor0, localFrame0, actor1, localFrame1));
}

// Returns what checkBreak stored last. A broken joint is no longer updated, so the force that
// broke it stays readable.
void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_joint->m_linearForce;
    angular = m_joint->m_angularForce;
}

PxU32 PxConstraint::getFlags() const
{
    return m_joint->m_broken ? static_cast<PxU32>(PxConstraintFlag::eBROKEN) : 0u;
}

void* PxConstraint::getExternalReference(PxU32& typeID) const
{
    // The pointer handed out is a PxJoint, so a caller must cast it back to that type.
    typeID = PxConstraintExtIDs::eJOINT;
    return m_joint;
}

PxJoint::~PxJoint()
{
    leaveScene();
}

void PxJoint::setBreakForce(PxReal force, PxReal torque)
{
    // Infinity is refused as well; the default limits are the largest finite float.
    if (!PxIsFinite(force) || !PxIsFinite(torque) || force <= 0.0f || torque <= 0.0f)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxJoint::setBreakForce: values must be positive");
    m_breakForce = force;
    m_breakTorque = torque;
}

void PxJoint::getBreakForce(PxReal& force, PxReal& torque) const
{
    force = m_breakForce;
    torque = m_breakTorque;
}

void PxJoint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_actors[0];
    actor1 = m_actors[1];
}

void PxJoint::leaveScene()
{
    if (m_scene == nullptr)
        return;
    // The world has to drop the constraint before it is deleted. The feedback goes after the
    // constraint, which points to it.
    m_scene->m_world->removeConstraint(m_bullet);
    m_scene->m_sceneJoints.erase(std::find(m_scene->m_sceneJoints.begin(), m_scene->m_sceneJoints.end(), this));
    delete m_bullet;
    delete m_feedback;
    m_bullet = nullptr;
    m_feedback = nullptr;
    m_scene = nullptr;
}

// The joint belongs to the one scene that all its non-null actors are in. Actors in scenes A and A
// give A, while A and B, or A and no scene, give none. With one null actor the other decides
// alone.
void PxJoint::updateScene()
{
    PxScene* scene = nullptr;
    bool together = true;
    for (PxRigidActor* actor : m_actors)
    {
        if (actor == nullptr)
            continue;
        if (actor->m_scene == nullptr || (scene != nullptr && actor->m_scene != scene))
            together = false;
        scene = actor->m_scene;
    }
    if (!together)
        scene = nullptr;
    if (scene == m_scene)
        return;
    leaveScene();
    if (scene == nullptr)
        return;
    btRigidBody& body0 = m_actors[0] != nullptr ? *m_actors[0]->m_body : btTypedConstraint::getFixedBody();
    btRigidBody& body1 = m_actors[1] != nullptr ? *m_actors[1]->m_body : btTypedConstraint::getFixedBody();
    // The identity frames last only until prepareStep sets the real ones, before the constraint
    // joins the world.
    m_bullet = new btFixedConstraint(body0, body1, btTransform::getIdentity(), btTransform::getIdentity());
    m_feedback = new btJointFeedback();
    m_bullet->setJointFeedback(m_feedback);
    m_bullet->enableFeedback(true);
    // A joint that broke earlier stays disabled when it enters a scene again.
    m_bullet->setEnabled(!m_broken);
    m_scene = scene;
    prepareStep();
    // Bullet's fixed body for the world frame is a process-wide static:
    // linking it would leave kit memory in it past the foundation, and it
    // collides with nothing anyway.
    const bool linksTwoActors = m_actors[0] != nullptr && m_actors[1] != nullptr;
    scene->m_world->addConstraint(m_bullet, linksTwoActors);
    scene->m_sceneJoints.push_back(this);
}

void PxJoint::prepareStep()
{
    // Bullet's frames are relative to the centres of mass.
    btTransform frames[2];
    // With unrotated frames, a centre of mass at (0, 1, 0) and a joint frame at (0, 3, 0) give
    // Bullet (0, 2, 0). For a null actor the local frame is already a world pose and is used as it
    // is.
    for (int i = 0; i < 2; ++i)
        frames[i] =
            ToBt(m_actors[i] != nullptr ? m_actors[i]->massFrame().getInverse() * m_localFrames[i] : m_localFrames[i]);
    m_bullet->setFrames(frames[0], frames[1]);
}

bool PxJoint::checkBreak()
{
    // Answering false from now on is what keeps a break from being reported twice.
    if (m_broken)
        return false;
    m_linearForce = ToPx(m_feedback->m_appliedForceBodyA);
    m_angularForce = ToPx(m_feedback->m_appliedTorqueBodyA);
    // The limits are inclusive and either one suffices: with a break force of 100, a force of 100
    // holds and 101 breaks the joint, whatever the torque.
    if (m_linearForce.magnitude() <= m_breakForce && m_angularForce.magnitude() <= m_breakTorque)
        return false;
    m_broken = true;
    m_bullet->setEnabled(false);
    return true;
}

void PxJoint::actorReleased(PxRigidActor* actor)
{
    // The constraint refers to the actor's Bullet body, so it has to go while that body still
    // exists.
    leaveScene();
    for (PxRigidActor*& held : m_actors)
        if (held == actor)
            held = nullptr;
    actor->m_joints.erase(std::find(actor->m_joints.begin(), actor->m_joints.end(), this));
    // Without actors it holds nothing.
    m_broken = true;
}

void PxJoint::release()
{
    if (m_released)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxJoint::release: the joint is already released");
    if (m_scene != nullptr && m_scene->isSimulating())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxJoint::release: not allowed while the scene simulates");
    destroy();
}

// The actors and the registry hold plain pointers to the joint, so all of them are removed before
// the delete.
void PxJoint::destroy()
{
    leaveScene();
    for (PxRigidActor* actor : m_actors)
        if (actor != nullptr)
            actor->m_joints.erase(std::find(actor->m_joints.begin(), actor->m_joints.end(), this));
    m_released = true;
    m_physics->m_joints.remove(this);
    KitDelete(this);
}
} // namespace physicskit
