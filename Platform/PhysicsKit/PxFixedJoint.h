#pragma once

#include "Platform/PhysicsKit/PxPhysics.h"

class btFixedConstraint;
struct btJointFeedback;

// Joints: one kind, a fixed joint that can break. A broken joint stops
// holding and is reported to the scene's event callback once.
namespace physicskit
{
class PxJoint;
class PxFixedJoint;
class PxRigidActor;
class PxScene;

struct PxConstraintFlag
{
    enum Enum : PxU32
    {
        eBROKEN = 1 << 0
    };
};

class PxConstraint
{
public:
    // The force and torque the joint applied in the last step.
    void getForce(PxVec3& linear, PxVec3& angular) const;
    PxU32 getFlags() const;
    // The joint that owns the constraint (type PxConstraintExtIDs::eJOINT).
    void* getExternalReference(PxU32& typeID) const;

private:
    friend class PxJoint;
    PxJoint* m_joint = nullptr;
};

class PxJoint
{
public:
    void release();

    // Infinite by default: the joint never breaks.
    void setBreakForce(PxReal force, PxReal torque);
    void getBreakForce(PxReal& force, PxReal& torque) const;
    PxConstraint* getConstraint() { return &m_constraint; }
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const;
    // The scene the joint acts in: where both its actors are.
    PxScene* getScene() const { return m_scene; }

    void* userData = nullptr;

protected:
    PxJoint() = default;
    ~PxJoint();

private:
    friend class PxConstraint;
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxScene;
    PX_KIT_ALLOCATED;
    friend PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                            const PxTransform&);
    static PxJoint* create(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                           PxRigidActor* actor1, const PxTransform& localFrame1);
    template <typename> friend class KitRegistry;

    // Enters or leaves a scene as its actors do.
    void updateScene();
    void leaveScene();
    // The actor is going: the joint no longer holds it.
    void actorReleased(PxRigidActor* actor);
    void prepareStep();
    // After a step: notes the forces; true when the joint broke in it.
    bool checkBreak();
    void destroy();

    PxPhysics* m_physics = nullptr;
    PxRigidActor* m_actors[2] = {nullptr, nullptr};
    PxTransform m_localFrames[2];
    PxReal m_breakForce = 3.4028235e38f;
    PxReal m_breakTorque = 3.4028235e38f;
    PxVec3 m_linearForce, m_angularForce;
    PxConstraint m_constraint;
    PxScene* m_scene = nullptr;
    btFixedConstraint* m_bullet = nullptr;
    btJointFeedback* m_feedback = nullptr;
    PxU32 m_registryIndex = 0;
    bool m_broken = false;
    bool m_released = false;
};

class PxFixedJoint : public PxJoint
{
};

// A null actor is the world frame. Null with a report for two null or equal
// actors, foreign or released actors, or frames that are not valid poses.
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                 PxRigidActor* actor1, const PxTransform& localFrame1);
} // namespace physicskit
