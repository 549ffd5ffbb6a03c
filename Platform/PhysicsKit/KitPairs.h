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

// What every step reads comes first, what changes of shapes read last.
struct KitPairRecord
{
    PxPairFlags flags = 0;
    // Contacts of the pair reach the solver.
    bool solverManifold = false;
    bool suppressed = true;
    bool trigger = false;
    bool touching = false;
    // The shape sits at its body's origin: the body's transform is its own.
    bool childAtOrigin[2] = {false, false};
    btCollisionAlgorithm* algorithm = nullptr;
    // The algorithm's manifold, read for the report's points.
    btPersistentManifold* manifold = nullptr;
    // Taken from the shapes when the pair last synchronised.
    btCollisionShape* bulletShapes[2] = {nullptr, nullptr};
    PxU32 childIndices[2] = {0, 0};
    btScalar threshold = 0.0f;
    // Combined material values and the material revision they are of.
    PxU32 materialRevision = ~0u;
    btScalar staticFriction = 0.0f, dynamicFriction = 0.0f, restitution = 0.0f;
    btTransform childTransforms[2];
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU32 filterStamps[2] = {0, 0};
    PxU32 geometryStamps[2] = {0, 0};
};

// The records of one actor pair: most pairs of actors have one pair of
// shapes, kept inline so that the step touches one block per pair.
class KitRecordList
{
public:
    KitPairRecord* begin() { return m_spill.empty() ? &m_one : m_spill.data(); }
    KitPairRecord* end() { return begin() + size(); }
    const KitPairRecord* begin() const { return m_spill.empty() ? &m_one : m_spill.data(); }
    const KitPairRecord* end() const { return begin() + size(); }
    size_t size() const { return m_spill.empty() ? m_hasOne : m_spill.size(); }
    KitPairRecord& operator[](size_t i) { return begin()[i]; }
    void push_back(const KitPairRecord& record)
    {
        if (size() == 0)
        {
            m_one = record;
            m_hasOne = 1;
            return;
        }
        if (m_spill.empty())
            m_spill.push_back(m_one);
        m_spill.push_back(record);
    }
    void erase(size_t index)
    {
        if (m_spill.empty())
        {
            m_hasOne = 0;
            return;
        }
        m_spill.erase(m_spill.begin() + static_cast<std::ptrdiff_t>(index));
        if (m_spill.size() == 1)
        {
            m_one = m_spill[0];
            m_spill.clear();
        }
    }

private:
    // The count and the spill first: begin() reads them before any record.
    size_t m_hasOne = 0;
    KitVector<KitPairRecord> m_spill;
    KitPairRecord m_one;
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
    // Wakes the pair's simulated actor other than this one when any of their
    // shapes touch.
    void wakeTouching(const PxRigidActor* moved);
    const KitPairRecord* find(const PxShape* a, const PxShape* b) const;

private:
    void synchronise();
    void cacheShapes(KitPairRecord& record);
    void combineMaterials(KitPairRecord& record);
    void filter(KitPairRecord& record);
    void refilter(KitPairRecord& record);
    void collide(KitPairRecord& record, const btDispatcherInfo& info);
    void freeResources(KitPairRecord& record);
    // Queues the lost report of a touching record.
    void reportLost(KitPairRecord& record, PxU16 headerFlags, PxU16 pairFlags);
    // Queues a report; contact pairs with points are recorded for after the
    // solver.
    void report(KitPairRecord& record, PxPairFlags events, PxU16 headerFlags, PxU16 pairFlags);

    // What every step reads first shares the pair's first cache line.
    PxScene* m_scene;
    PxRigidActor* m_actors[2];
    btRigidBody* m_bodies[2];
    // The scene's shape revision when the pair last synchronised.
    PxU32 m_shapeRevision;
    PxU32 m_actorStamps[2] = {~0u, ~0u};
    // The header of this step's reports, once one was queued.
    bool m_headerOpen = false;
    // One record's collision algorithm lives here.
    bool m_blockInUse = false;
    KitRecordList m_records;
    alignas(16) unsigned char m_algorithmBlock[128];
};

struct KitPairs
{
    // Bullet's near callback: every overlapping broad-phase pair, each step.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    // Whether the pair of these two shapes asks for continuous contact.
    static bool WantsContinuous(PxScene& scene, const PxShape* moving, const PxShape* other);
    // Every pair of the actor loses this shape.
    static void RemoveShape(PxScene& scene, PxShape* shape, bool wakeOnLostTouch);
    // Wakes the simulated bodies touching the actor (before it is moved).
    static void WakeTouching(PxScene& scene, PxRigidActor& actor);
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
    // The next algorithm allocation that fits takes this block (so that a
    // pair's first algorithm sits beside its records); false when none did.
    void offerBlock(void* block, size_t size)
    {
        m_block = block;
        m_blockSize = size;
    }
    bool withdrawBlock()
    {
        const bool taken = m_block == nullptr;
        m_block = nullptr;
        return taken;
    }
    void* allocateCollisionAlgorithm(int size) override
    {
        if (m_block != nullptr && static_cast<size_t>(size) <= m_blockSize)
        {
            void* block = m_block;
            m_block = nullptr;
            return block;
        }
        return btCollisionDispatcher::allocateCollisionAlgorithm(size);
    }
    // Reused by the step (one thread at a time).
    btManifoldArray& scratchManifolds() { return m_scratch; }
    // The near callback meets the pairs in the order of this array.
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override
    {
        m_pairs = &pairCache->getOverlappingPairArray();
        btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
        m_pairs = nullptr;
    }
    // Starts loading the memory of a pair a few places after this one.
    void prefetchAhead(const btBroadphasePair& pair) const;

private:
    PxScene* m_scene;
    bool m_solverManifold = true;
    btScalar m_threshold = 0.02f;
    btManifoldArray m_scratch;
    void* m_block = nullptr;
    size_t m_blockSize = 0;
    const btBroadphasePairArray* m_pairs = nullptr;
};

// Two static actors never pair; everything else goes to the shape pairs.
class KitOverlapFilter : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};
} // namespace physicskit
