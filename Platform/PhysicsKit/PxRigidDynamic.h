#pragma once

#include "Platform/PhysicsKit/PxRigidActor.h"

// A dynamic actor: a body whose centre-of-mass frame, mass and mass-space
// inertia the user sets (or PxRigidBodyExt computes), moved by the step.
namespace physicskit
{
struct PxForceMode
{
    enum Enum : PxI32
    {
        eFORCE = 0,
        eIMPULSE = 1,
        eVELOCITY_CHANGE = 2,
        eACCELERATION = 3
    };
};

struct PxRigidBodyFlag
{
    enum Enum : PxU8
    {
        eKINEMATIC = 1 << 0,
        eENABLE_CCD = 1 << 2
    };
};
using PxRigidBodyFlags = PxU8;

struct PxActorFlag
{
    enum Enum : PxU8
    {
        eDISABLE_GRAVITY = 1 << 1
    };
};
using PxActorFlags = PxU8;

class PxRigidDynamic : public PxRigidActor
{
public:
    // The centre-of-mass frame relative to the actor frame; the actor's
    // pose and its shapes' poses stay as they are.
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const { return m_cmassLocal; }
    void setMass(PxReal mass);
    PxReal getMass() const { return m_mass; }
    PxReal getInvMass() const { return m_mass > 0.0f ? 1.0f / m_mass : 0.0f; }
    // Diagonal inertia in the centre-of-mass frame; a 0 component never
    // turns the body about that axis.
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxVec3 getMassSpaceInertiaTensor() const { return m_inertia; }

    // Of the centre of mass, in world space.
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    // Applied at the centre of mass by the next step; not on kinematic
    // bodies, and only in a scene.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);

    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    void setRigidBodyFlags(PxRigidBodyFlags flags);
    PxRigidBodyFlags getRigidBodyFlags() const { return m_bodyFlags; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxActorFlags getActorFlags() const { return m_actorFlags; }

    // Velocity falls by damping x step per step.
    void setLinearDamping(PxReal damping);
    PxReal getLinearDamping() const { return m_linearDamping; }
    void setAngularDamping(PxReal damping);
    PxReal getAngularDamping() const { return m_angularDamping; }
    void setMaxAngularVelocity(PxReal velocity);
    PxReal getMaxAngularVelocity() const { return m_maxAngularVelocity; }
    // Kept per body; penetration recovery is the solver's (see the note in
    // PxScene.h).
    void setMaxDepenetrationVelocity(PxReal velocity);
    PxReal getMaxDepenetrationVelocity() const { return m_maxDepenetrationVelocity; }
    // Mass-normalised kinetic energy below which the body may sleep.
    void setSleepThreshold(PxReal threshold);
    PxReal getSleepThreshold() const { return m_sleepThreshold; }
    // 1..255 each.
    void setSolverIterationCounts(PxU32 minPositionIterations, PxU32 minVelocityIterations = 1);
    void getSolverIterationCounts(PxU32& minPositionIterations, PxU32& minVelocityIterations) const;

    // A kinematic body in a scene moves to the target over the next step,
    // pushing what it meets, and sits exactly there afterwards.
    void setKinematicTarget(const PxTransform& destination);
    bool getKinematicTarget(PxTransform& target) const;

    bool isSleeping() const;
    void wakeUp();

private:
    friend class PxPhysics;
    friend class PxScene;
    friend struct KitPairs;
    friend class KitActorPair;
    PX_KIT_ALLOCATED;
    friend struct KitMass;
    friend class KitWorld;
    friend class PxRigidBodyExt;
    friend class PxRigidActor;
    PxRigidDynamic() : PxRigidActor(PxActorType::eRIGID_DYNAMIC) {}

    bool isSimulated() const override { return (m_bodyFlags & PxRigidBodyFlag::eKINEMATIC) == 0; }
    bool isKinematicBody() const override { return (m_bodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    PxTransform massFrame() const override { return m_cmassLocal; }
    bool acceptsForces(const char* call) const;
    void applyMassProperties();
    void applyGravityFlag();
    void wakeInternal();
    void accumulate(PxVec3& forceSum, PxVec3& impulseSum, const PxVec3& value, PxForceMode::Enum mode, bool angular);

    PxTransform m_cmassLocal;
    PxReal m_mass = 1.0f;
    PxVec3 m_inertia{1.0f, 1.0f, 1.0f};
    PxReal m_linearDamping = 0.0f;
    PxReal m_angularDamping = 0.05f;
    PxReal m_maxAngularVelocity = 7.0f;
    PxReal m_maxDepenetrationVelocity = 1e32f;
    PxReal m_sleepThreshold = 0.005f;
    PxU32 m_positionIterations = 4;
    PxU32 m_velocityIterations = 1;
    // Forces (and accelerations times mass) and impulses for the next step.
    PxVec3 m_force, m_torque, m_linearImpulse, m_angularImpulse;
    PxTransform m_kinematicTarget;
    PxTransform m_lastFinitePose;
    PxReal m_wakeCounter = 0.4f;
    PxRigidBodyFlags m_bodyFlags = 0;
    PxActorFlags m_actorFlags = 0;
    bool m_hasKinematicTarget = false;
    bool m_targetThisStep = false;
    bool m_reportedSleeping = false;
    bool m_nonFiniteReported = false;
};
} // namespace physicskit
