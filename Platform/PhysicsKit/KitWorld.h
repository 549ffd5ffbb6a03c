#pragma once

#include "Platform/PhysicsKit/KitBullet.h"

// Bullet's world with the kit's rules: damping as the kit defines it, the
// angular velocity clamp, continuous collision per shape pair, and sleeping
// by mass-normalised kinetic energy held below the body's threshold for the
// wake-counter reset time.
namespace physicskit
{
class PxScene;
class PxRigidDynamic;

class KitWorld : public btDiscreteDynamicsWorld
{
public:
    KitWorld(PxScene& scene, btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
             btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_scene(scene)
    {
    }

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;
    void updateActivationState(btScalar timeStep) override;

private:
    // The fraction of the step's motion the body may make before one of its
    // shapes hits a shape whose pair asks for continuous contact.
    btScalar sweep(PxRigidDynamic& actor, const btTransform& from, const btTransform& to);

    PxScene& m_scene;
};
} // namespace physicskit
