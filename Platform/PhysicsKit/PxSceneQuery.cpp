/*
 * Answers a scene's raycasts, sweeps and overlaps in two stages. Bullet's broad phase first
 * gathers the actors whose bounds the query may touch into the scene's candidate list, then Run
 * tests their shapes exactly, applies the caller's filter and keeps the nearest block. Touches
 * wait in a scene-owned entry list until that block is known, and Deliver then hands over those
 * that are not behind it. Because these lists belong to the scene and are reused, a Running guard
 * must be held before one is cleared or filled, and it refuses a query made from inside another or
 * during simulation.
 */
#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitQueries.h"
#include "Platform/PhysicsKit/KitWorld.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

#include <algorithm>
#include <memory>

namespace physicskit
{
namespace
{
// Its square, 1e36, still fits a float, whose largest value is about 3.4e38.
constexpr PxReal kBroadphaseRayLength = 1e18f;

PxReal DistanceOf(const PxLocationHit& hit)
{
    return hit.distance;
}
// With overlap hits all at distance zero, the first block found stays, since 0 < 0 is false, and
// Deliver drops no touch as lying behind it.
PxReal DistanceOf(const PxOverlapHit&)
{
    return 0.0f;
}

// Collects actors during the tree walk and tests nothing itself, so the caller's filter and hit
// callbacks run after Bullet has finished walking. Bullet's ray test reads the three inherited
// fields set in the constructor; they must be filled in before rayTest.
struct RayCandidates : btBroadphaseRayCallback
{
    RayCandidates(KitVector<PxRigidActor*>& out, const btVector3& from, const btVector3& to) : actors(out)
    {
        const btVector3 direction = (to - from).normalized();
        for (int i = 0; i < 3; ++i)
        {
            // An axis the ray does not move along gets a huge inverse in place of a division by
            // zero. Direction (0, -1, 0) gives inverses (large, -1, large) and signs (0, 1, 0);
            // the sign picks which face of a box the ray meets first on that axis.
            m_rayDirectionInverse[i] = direction[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        // The direction has unit length, so this is the segment's length: 10 for a ray from x = 0
        // to x = 10. The tree walk ignores boxes beyond it.
        m_lambda_max = direction.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        actors.push_back(ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
        return true;
    }
    KitVector<PxRigidActor*>& actors;
};

// The box counterpart, used by sweeps and overlaps. The list is held by reference and appended to,
// so the caller clears it first.
struct BoxCandidates : btBroadphaseAabbCallback
{
    explicit BoxCandidates(KitVector<PxRigidActor*>& out) : actors(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        actors.push_back(ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
        return true;
    }
    KitVector<PxRigidActor*>& actors;
};
} // namespace

// The scene queries' common run: candidates from the broad phase, the
// filter, the nearest block, the touches in batches.
struct KitSceneQuery
{
    // Marks the scene as querying for the query's lifetime.
    class Running
    {
    public:
        // Claims the scene or leaves ok() false after a report. The caller must test ok() before
        // touching the scene's candidate or entry lists, because in a nested call those still hold
        // the outer query's data.
        Running(const PxScene& scene, const char* call) : m_scene(scene)
        {
            if (scene.m_querying)
            {
                // A filter or hit callback must not start another query: the
                // scene's buffers are in use.
                PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "%s: called from inside another query", call);
                return;
            }
            if (scene.m_simulating)
            {
                PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "%s: not allowed while the scene simulates", call);
                return;
            }
            scene.m_querying = true;
            m_owner = true;
        }
        ~Running()
        {
            // A refused guard does not own the mark. Clearing it here regardless would unlock the
            // scene while the outer query is still running.
            if (m_owner)
                m_scene.m_querying = false;
        }
        bool ok() const { return m_owner; }

    private:
        const PxScene& m_scene;
        bool m_owner = false;
    };

    // Any actor that is not static counts as dynamic, kinematic ones included. A query with
    // neither flag set sees no actor.
    static bool Visible(const PxRigidActor& actor, PxQueryFlags flags)
    {
        return (flags &
                (actor.getType() == PxActorType::eRIGID_STATIC ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC)) != 0;
    }

    // test(shape, shape pose, hit flags, distance limit, hit) fills the hit's
    // geometry fields and answers whether there is one.
    template <typename HitType, typename Test>
    static bool Run(const KitVector<PxRigidActor*>& candidates, KitVector<KitQueryEntry<HitType>>& entries,
                    PxHitCallback<HitType>& call, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filter, PxReal limit, Test test)
    {
        // Both filter stages need the flag and a callback; with a null callback the flags have no
        // effect and every hit blocks.
        const bool pre = filter != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER);
        const bool post = filter != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER);
        const bool anyHit = (filterData.flags & PxQueryFlag::eANY_HIT) != 0;
        // The list belongs to the scene and still holds the previous query's touches.
        entries.clear();
        call.hasBlock = false;
        call.nbTouches = 0;
        bool done = false;
        for (PxRigidActor* actor : candidates)
        {
            if (done)
                break;
            if (!Visible(*actor, filterData.flags))
                continue;
            const PxTransform actorPose = actor->getGlobalPose();
            for (PxShape* shape : actor->m_shapes)
            {
                // Read from the shape at query time, so a change of this flag shows in the next
                // query without any pair being filtered again.
                if ((shape->m_flags & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0)
                    continue;
                // A fresh copy for each shape: whatever a prefilter does to the flags ends with
                // that shape.
                PxHitFlags flags = hitFlags;
                PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
                if (pre)
                {
                    // Runs before the exact test, so a shape rejected here costs no geometry work.
                    type = filter->preFilter(filterData.data, shape, actor, flags);
                    if (type == PxQueryHitType::eNONE)
                        continue;
                }
                HitType hit;
                // The limit shrinks as blocks are found. After a block at distance 4, later shapes
                // are tested only up to 4.
                if (!test(*shape, actorPose * shape->m_localPose, flags, limit, hit))
                    continue;
                hit.actor = actor;
                hit.shape = shape;
                if (post)
                {
                    // The postfilter's answer replaces the prefilter's: a shape first classed as a
                    // touch can still become a block here, or the other way round.
                    type = filter->postFilter(filterData.data, hit);
                    if (type == PxQueryHitType::eNONE)
                        continue;
                }
                // The first accepted hit ends the query and is stored as the block, even if the
                // filter called it a touch. No entry is ever queued in this mode, so Deliver has
                // only the block to report.
                if (anyHit)
                {
                    call.block = hit;
                    call.hasBlock = true;
                    done = true;
                    break;
                }
                if (type == PxQueryHitType::eBLOCK)
                {
                    // Strictly nearer, so of two blocks at the same distance the first one tested
                    // stays.
                    if (!call.hasBlock || DistanceOf(hit) < DistanceOf(call.block))
                    {
                        call.block = hit;
                        call.hasBlock = true;
                        // A block with a negative distance leaves a limit of zero, so the later
                        // tests do not get a negative length.
                        limit = std::max(0.0f, DistanceOf(hit));
                    }
                }
                else
                    entries.push_back({hit, false});
            }
        }
        // Touches must wait until here, because a nearer block may turn up after them. A touch at
        // 6 queued before a block at 4 is dropped in Deliver.
        return Deliver(entries, call);
    }

    // Touches no farther than the block go to the caller's buffer, a full
    // buffer at a time, then the rest.
    template <typename HitType>
    static bool Deliver(const KitVector<KitQueryEntry<HitType>>& entries, PxHitCallback<HitType>& call)
    {
        // The result is true for a block or for at least one touch handed over. Touches found when
        // the caller gave no buffer do not count.
        bool delivered = call.hasBlock;
        bool stopped = false;
        for (const KitQueryEntry<HitType>& entry : entries)
        {
            if (call.maxNbTouches == 0 || call.touches == nullptr)
                break;
            // A touch at exactly the block's distance is kept.
            if (call.hasBlock && DistanceOf(entry.hit) > DistanceOf(call.block))
                continue;
            call.touches[call.nbTouches++] = entry.hit;
            delivered = true;
            if (call.nbTouches == call.maxNbTouches)
            {
                // With room for 2 touches and 5 to deliver, the callback gets 2, 2 and then the
                // last 1 after the loop. Answering false ends delivery at once and leaves the
                // count at the full batch.
                if (!call.processTouches(call.touches, call.nbTouches))
                {
                    stopped = true;
                    break;
                }
                call.nbTouches = 0;
            }
        }
        // The last, partly filled batch. Its count is left as it is, so the caller can still read
        // these touches from the buffer after the query.
        if (!stopped && call.nbTouches > 0)
            call.processTouches(call.touches, call.nbTouches);
        // Called after a stopped delivery too, and when nothing was hit. A query refused before
        // Run does not get here.
        call.finalizeQuery();
        return delivered;
    }

    // The Bullet shape of a sweep's or an overlap's geometry, and Bullet's
    // algorithms for it; false with a report.
    static bool QueryShape(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const char* call,
                           KitQueryContext*& context, std::unique_ptr<btCollisionShape>& shape)
    {
        if (!KitQueries::Sweepable(geometry.getType()) || !geometry.isValid() || !pose.isValid())
            PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER,
                          "%s: a valid box, sphere, capsule or convex mesh at a valid pose is needed", call);
        context = scene.m_physics->queryContext();
        // The caller owns this temporary shape for one query. No reference is taken on a convex
        // mesh, so the mesh must stay alive until the query returns.
        shape.reset(CreateBulletShape(geometry));
        if (context == nullptr || shape == nullptr)
            PX_KIT_REFUSE(false, PxErrorCode::eOUT_OF_MEMORY, "%s: out of memory", call);
        return true;
    }

    // Overwrites the scene's shared candidate list, so a Running guard must already be held.
    static void Candidates(const PxScene& scene, const PxBounds3& bounds)
    {
        scene.m_candidates.clear();
        BoxCandidates collect(scene.m_candidates);
        scene.m_broadphase->aabbTest(ToBt(bounds.minimum), ToBt(bounds.maximum), collect);
    }
};

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                      PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    const char* call = "PxScene::raycast";
    // Reset before anything can refuse, so a refused query reads as empty and not as the previous
    // result.
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    KitSceneQuery::Running running(*this, call);
    if (!running.ok() || !KitQueries::ValidRay(origin, unitDir, distance, call))
        return false;
    m_candidates.clear();
    // Bullet's broad phase squares the segment's length: the largest floats
    // (an unlimited ray) would overflow it and find nothing.
    const btVector3 from = ToBt(origin), to = ToBt(origin + unitDir * std::min(distance, kBroadphaseRayLength));
    RayCandidates collect(m_candidates, from, to);
    m_broadphase->rayTest(from, to, collect);
    // Run gets the caller's full distance; the clamp above concerns the broad phase alone.
    return KitSceneQuery::Run(
        m_candidates, m_rayEntries, hitCall, hitFlags, filterData, filterCall, distance,
        [&](const PxShape& shape, const PxTransform& pose, PxHitFlags flags, PxReal limit, PxRaycastHit& hit)
        {
            KitQueryHit found;
            if (!KitQueries::Raycast({shape.m_geometry, shape.m_btShape, pose}, origin, unitDir, limit, flags, found))
                return false;
            found.fill(hitFlags, hit);
            return true;
        });
}

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                    PxSweepCallback& hitCall, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filterCall) const
{
    const char* call = "PxScene::sweep";
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    KitSceneQuery::Running running(*this, call);
    if (!running.ok() || !KitQueries::ValidRay(pose.p, unitDir, distance, call))
        return false;
    KitQueryContext* context = nullptr;
    std::unique_ptr<btCollisionShape> swept;
    if (!KitSceneQuery::QueryShape(*this, geometry, pose, call, context, swept))
        return false;
    const PxGeometryHolder holder(geometry);
    const PxBounds3 start = KitQueries::Bounds(holder, pose);
    const PxVec3 travel = unitDir * distance;
    // The box around the start and end positions. A start of -1 to 1 on x with a travel of 5 gives
    // -1 to 6, and a travel of -5 gives -6 to 1. It can take in actors beside a diagonal path,
    // which the exact sweep then rejects.
    PxBounds3 bounds(PxVec3(std::min(start.minimum.x, start.minimum.x + travel.x),
                            std::min(start.minimum.y, start.minimum.y + travel.y),
                            std::min(start.minimum.z, start.minimum.z + travel.z)),
                     PxVec3(std::max(start.maximum.x, start.maximum.x + travel.x),
                            std::max(start.maximum.y, start.maximum.y + travel.y),
                            std::max(start.maximum.z, start.maximum.z + travel.z)));
    KitSceneQuery::Candidates(*this, bounds);
    return KitSceneQuery::Run(
        m_candidates, m_sweepEntries, hitCall, hitFlags, filterData, filterCall, distance,
        [&](const PxShape& shape, const PxTransform& shapePose, PxHitFlags flags, PxReal limit, PxSweepHit& hit)
        {
            KitQueryHit found;
            // The limit passed in is the shortened one, so a sweep that already has a block does
            // not look past it.
            if (!KitQueries::Sweep(*context, {holder, swept.get(), pose}, unitDir, limit,
                                   {shape.m_geometry, shape.m_btShape, shapePose}, flags, found))
                return false;
            found.fill(hitFlags, hit);
            return true;
        });
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    const char* call = "PxScene::overlap";
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    KitSceneQuery::Running running(*this, call);
    if (!running.ok())
        return false;
    KitQueryContext* context = nullptr;
    std::unique_ptr<btCollisionShape> query;
    if (!KitSceneQuery::QueryShape(*this, geometry, pose, call, context, query))
        return false;
    const PxGeometryHolder holder(geometry);
    KitSceneQuery::Candidates(*this, KitQueries::Bounds(holder, pose));
    // An overlap has no length or hit details, hence the zero flags and distance. The test answers
    // yes or no, and Run fills in the actor and shape.
    return KitSceneQuery::Run(m_candidates, m_overlapEntries, hitCall, 0, filterData, filterCall, 0.0f,
                              [&](const PxShape& shape, const PxTransform& shapePose, PxHitFlags, PxReal, PxOverlapHit&)
                              {
                                  return KitQueries::Overlap(*context, {holder, query.get(), pose},
                                                             {shape.m_geometry, shape.m_btShape, shapePose});
                              });
}
} // namespace physicskit
