#pragma once

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxFiltering.h"

// Pairs of shapes. Bullet's broad phase pairs collision objects (one per
// actor); each such pair carries a KitActorPair in its algorithm slot, which
// keeps one record per pair of the two actors' shapes: the filter's verdict,
// the collision algorithm and manifold of that shape pair, its touch state.
namespace physicskit
{
class PxRigidActor;
class PxScene;
class PxShape;

struct KitPairRecord
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU32 filterStamps[2] = {0, 0};
    PxU32 geometryStamps[2] = {0, 0};
    PxPairFlags flags = 0;
    btCollisionAlgorithm* algorithm = nullptr;
    // The algorithm's manifold, read for the report's points.
    btPersistentManifold* manifold = nullptr;
    // Contacts of the pair reach the solver.
    bool solverManifold = false;
    bool suppressed = true;
    bool trigger = false;
    bool touching = false;
};

class KitActorPair : public btCollisionAlgorithm
{
public:
    KitActorPair(const btCollisionAlgorithmConstructionInfo& info, PxScene* scene, PxRigidActor* actor0,
                 PxRigidActor* actor1);
    // The broad phase let the pair go: touching shape pairs are lost.
    ~KitActorPair() override;

    void processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*, const btDispatcherInfo&,
                          btManifoldResult*) override
    {
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override
    {
        return 1.0f;
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override;

    // One step of the pair: filtering of new or changed shape pairs, contacts,
    // touch events.
    void process(const btDispatcherInfo& info);
    // The shape leaves its actor: its touching pairs are lost, flagged.
    void removeShape(PxShape* shape, bool wakeOnLostTouch);
    const KitPairRecord* find(const PxShape* a, const PxShape* b) const;

private:
    void synchronise();
    void filter(KitPairRecord& record);
    void refilter(KitPairRecord& record);
    void collide(KitPairRecord& record, const btDispatcherInfo& info);
    void freeResources(KitPairRecord& record);
    // Queues the lost report of a touching record.
    void reportLost(KitPairRecord& record, PxU16 headerFlags, PxU16 pairFlags);
    // Queues a report; contact pairs with points are recorded for after the
    // solver.
    void report(KitPairRecord& record, PxPairFlags events, PxU16 headerFlags, PxU16 pairFlags);

    PxScene* m_scene;
    PxRigidActor* m_actors[2];
    PxU32 m_actorStamps[2] = {~0u, ~0u};
    KitVector<KitPairRecord> m_records;
    // The header of this step's reports, once one was queued.
    bool m_headerOpen = false;
};

struct KitPairs
{
    // Bullet's near callback: every overlapping broad-phase pair, each step.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    // Whether the pair of these two shapes asks for continuous contact.
    static bool WantsContinuous(PxScene& scene, const PxShape* moving, const PxShape* other);
    // Every pair of the actor loses this shape.
    static void RemoveShape(PxScene& scene, PxShape* shape, bool wakeOnLostTouch);
};

// The scene's dispatcher, knowing its scene.
class KitDispatcher : public btCollisionDispatcher
{
public:
    KitDispatcher(btCollisionConfiguration* configuration, PxScene* scene)
        : btCollisionDispatcher(configuration), m_scene(scene)
    {
        setNearCallback(&KitPairs::NearCallback);
    }
    PxScene* scene() const { return m_scene; }

    // The kit decides which shape pairs collide.
    bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }
    // A record's manifold: the solver's own for pairs that solve contacts,
    // one of the kit's (outside the solver) for the others.
    btPersistentManifold* getNewManifold(const btCollisionObject* body0, const btCollisionObject* body1) override;
    void releaseManifold(btPersistentManifold* manifold) override;
    void beginRecord(bool solver, btScalar threshold)
    {
        m_solverManifold = solver;
        m_threshold = threshold;
    }
    void endRecord() { m_solverManifold = true; }

private:
    PxScene* m_scene;
    bool m_solverManifold = true;
    btScalar m_threshold = 0.02f;
};

// Two static actors never pair; everything else goes to the shape pairs.
class KitOverlapFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};
} // namespace physicskit
