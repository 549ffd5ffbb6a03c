/*
 * Replaces three stages of Bullet's simulation step, which run in the order damping, motion,
 * sleeping. Damping scales the velocities before the solver runs; the solved velocities are then
 * clamped and integrated, with the motion cut short where a continuous pair would be hit. Last, a
 * body's energy drives its wake counter, which decides whether it may sleep. The settings and the
 * counter live on the actor, so every body in m_nonStaticRigidBodies must belong to a
 * PxRigidDynamic.
 */
#include "Platform/PhysicsKit/KitWorld.h"

#include "Platform/PhysicsKit/KitCompoundShape.h"
#include "Platform/PhysicsKit/KitPairs.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

#include <algorithm>

namespace physicskit
{
namespace
{
PxRigidDynamic* DynamicOf(btRigidBody* body)
{
    return static_cast<PxRigidDynamic*>(ActorOf(body));
}

// The closest hit of one swept shape against shapes whose pair with it asks
// for continuous contact.
struct SweepCallback : btCollisionWorld::ConvexResultCallback
{
    SweepCallback(PxScene& scene, const btCollisionObject* self, const PxShape* shape, const btVector3& motion)
        : m_scene(scene), m_self(self), m_shape(shape), m_motion(motion)
    {
    }

    // Replaces Bullet's group and mask test, which leaves filtering to WantsContinuous. The body
    // itself is excluded because the sweep starts inside its own shapes.
    bool needsCollision(btBroadphaseProxy* proxy) const override { return proxy->m_clientObject != m_self; }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const PxRigidActor* other = ActorOf(result.m_hitCollisionObject);
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
        PxShape* otherShape[1] = {nullptr};
        // Handing back the unchanged m_closestHitFraction rejects a hit without shortening the
        // search, so a farther shape can still be found.
        if (other->getShapes(otherShape, 1, static_cast<PxU32>(child)) != 1)
            return m_closestHitFraction;
        if (!KitPairs::WantsContinuous(m_scene, m_shape, otherShape[0]))
            return m_closestHitFraction;
        // The normal must be in world space to be compared with m_motion. A box sliding over a
        // floor has normal (0, 1, 0) and motion (1, 0, 0): the dot product is 0 and the floor is
        // ignored, where it could otherwise hold the box at fraction 0.
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // Only shapes the motion runs into.
        if (normal.dot(m_motion) >= 0.0f)
            return m_closestHitFraction;
        if (result.m_hitFraction < m_closestHitFraction)
            m_closestHitFraction = result.m_hitFraction;
        return result.m_hitFraction;
    }

    PxScene& m_scene;
    const btCollisionObject* m_self;
    const PxShape* m_shape;
    btVector3 m_motion;
};
} // namespace

void KitWorld::predictUnconstraintMotion(btScalar timeStep)
{
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (!body->isActive() || body->isStaticOrKinematicObject())
            continue;
        const PxRigidDynamic* actor = DynamicOf(body);
        // The limit at 0 keeps strong damping from reversing the velocity: over a 0.02 step,
        // damping 2 gives a factor of 0.96, but damping 100 would give -1.
        const btScalar linear = std::max(0.0f, 1.0f - actor->m_linearDamping * timeStep);
        const btScalar angular = std::max(0.0f, 1.0f - actor->m_angularDamping * timeStep);
        body->setLinearVelocity(body->getLinearVelocity() * linear);
        body->setAngularVelocity(body->getAngularVelocity() * angular);
    }
    btDiscreteDynamicsWorld::predictUnconstraintMotion(timeStep);
}

// Sweeps each convex simulation shape on its own and keeps the smallest fraction, so the earliest
// hit limits the whole body. Returns 1 when nothing is hit or no shape qualifies.
btScalar KitWorld::sweep(PxRigidDynamic& actor, const btTransform& from, const btTransform& to)
{
    btScalar fraction = 1.0f;
    const btVector3 motion = to.getOrigin() - from.getOrigin();
    for (PxShape* shape : actor.m_shapes)
    {
        if (!shape->isSimulation() || !shape->m_btShape->isConvex())
            continue;
        const btTransform& child = actor.m_compound->getChildTransform(static_cast<int>(shape->m_childIndex));
        SweepCallback callback(m_scene, actor.m_body, shape, motion);
        convexSweepTest(static_cast<const btConvexShape*>(shape->m_btShape), from * child, to * child, callback, 0.0f);
        fraction = std::min(fraction, callback.m_closestHitFraction);
    }
    return fraction;
}

void KitWorld::integrateTransforms(btScalar timeStep)
{
    const bool continuous = (m_scene.m_desc.flags & PxSceneFlag::eENABLE_CCD) != 0;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        body->setHitFraction(1.0f);
        if (!body->isActive() || body->isStaticOrKinematicObject())
            continue;
        PxRigidDynamic& actor = *DynamicOf(body);
        const btVector3 angular = body->getAngularVelocity();
        const btScalar maxAngular = actor.m_maxAngularVelocity;
        // Must precede the prediction, which reads this velocity. Scaling keeps the axis: length
        // 10 with a maximum of 7 is multiplied by 0.7.
        if (angular.length2() > maxAngular * maxAngular)
            body->setAngularVelocity(angular * (maxAngular / angular.length()));
        btTransform predicted;
        body->predictIntegratedTransform(timeStep, predicted);
        if (continuous && (actor.m_bodyFlags & PxRigidBodyFlag::eENABLE_CCD))
        {
            // Sweep only motions that could pass through a thin shape.
            PxReal inner = BT_LARGE_FLOAT;
            // Without shapes, inner stays huge and no sweep is made.
            for (const PxShape* shape : actor.m_shapes)
                inner = std::min(inner, shape->innerRadius());
            const btScalar travelled = (predicted.getOrigin() - body->getWorldTransform().getOrigin()).length();
            if (travelled > inner * 0.5f)
            {
                // A body travelling 1.2 in a 0.02 step with fraction 0.4 is integrated for 0.008
                // and moves 0.48. The rest of the motion is dropped, while the velocity is kept.
                const btScalar fraction = sweep(actor, body->getWorldTransform(), predicted);
                if (fraction < 1.0f)
                    body->predictIntegratedTransform(timeStep * fraction, predicted);
            }
        }
        body->proceedToTransform(predicted);
    }
}

void KitWorld::updateActivationState(btScalar timeStep)
{
    const PxReal resetValue = m_scene.m_desc.wakeCounterResetValue;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        PxRigidDynamic& actor = *DynamicOf(body);
        const int state = body->getActivationState();
        if (state == DISABLE_SIMULATION)
            continue;
        if (state == ISLAND_SLEEPING)
        {
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            // A zero counter with a zero deactivation time is how a later step recognises a body
            // the islands woke.
            actor.m_wakeCounter = 0.0f;
            continue;
        }
        if (actor.isKinematicBody())
        {
            if (actor.m_targetThisStep)
                actor.m_wakeCounter = resetValue;
            else
                actor.m_wakeCounter = std::max(0.0f, actor.m_wakeCounter - timeStep);
            if (actor.m_wakeCounter <= 0.0f)
                body->setActivationState(ISLAND_SLEEPING);
            continue;
        }
        // Woken by the islands (a touching body moved): a fresh wake counter.
        if (actor.m_wakeCounter <= 0.0f && body->getDeactivationTime() == 0.0f)
            actor.m_wakeCounter = resetValue;
        const btVector3 v = body->getLinearVelocity();
        // The transpose inverts the rotation, bringing the spin into the body frame, where
        // m_inertia is diagonal.
        const btVector3 w = body->getWorldTransform().getBasis().transpose() * body->getAngularVelocity();
        const PxVec3& inertia = actor.m_inertia;
        // Only the angular term is divided by mass. Speed 0.1, mass 2, inertia.x 0.4 and w.x 1
        // give 0.5 * (0.01 + 0.2) = 0.105.
        const PxReal energy =
            0.5f * (v.length2() +
                    (inertia.x * w.x() * w.x() + inertia.y * w.y() * w.y() + inertia.z * w.z() * w.z()) / actor.m_mass);
        // With a reset value of 0.4 and 0.02 steps, a body needs about 20 quiet steps in a row.
        // The comparison is strict, so a threshold of 0 keeps the counter from running down.
        if (energy < actor.m_sleepThreshold)
            actor.m_wakeCounter = std::max(0.0f, actor.m_wakeCounter - timeStep);
        else
            actor.m_wakeCounter = std::max(actor.m_wakeCounter, resetValue);
        // Bullet's own timer marks a body the islands woke (it starts at 0).
        body->setDeactivationTime(body->getDeactivationTime() + timeStep);
        if (actor.m_wakeCounter <= 0.0f)
        {
            // Only a request: Bullet puts an island to sleep once all its bodies want it.
            if (state == ACTIVE_TAG)
                body->setActivationState(WANTS_DEACTIVATION);
        }
        else
        {
            body->setActivationState(ACTIVE_TAG);
        }
    }
}
} // namespace physicskit
