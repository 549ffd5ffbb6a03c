/*
 * Finds the contacts between shapes of overlapping actors, sets how they slide and bounce, and
 * queues touch and trigger events in the scene. Bullet's near callback builds a KitActorPair for a
 * broadphase pair on first need; it keeps one record per pair of shapes and runs a Bullet
 * algorithm for those that pass the filter. Revisions and stamps tell it when records are stale,
 * so unchanged pairs skip the upkeep. Contact events of one pass share a header, which relies on
 * m_headerOpen being cleared first. Manifolds meant for the solver are kept apart from the rest.
 */
#include "Platform/PhysicsKit/KitPairs.h"

#include "Platform/PhysicsKit/KitCompoundShape.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

#include <algorithm>
#include <cstdint>

namespace physicskit
{
namespace
{
// Builds the attributes the scene's filter shader gets for one side: the object type with the
// kinematic and trigger bits added. The kinematic flag is read only after the type check, which is
// what makes the cast to PxRigidDynamic valid.
PxFilterObjectAttributes AttributesOf(const PxRigidActor* actor, const PxShape* shape, bool trigger)
{
    PxFilterObjectAttributes attributes = PxFilterObjectType::eRIGID_STATIC;
    if (actor->getType() == PxActorType::eRIGID_DYNAMIC)
    {
        attributes = PxFilterObjectType::eRIGID_DYNAMIC;
        if (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)
            attributes |= PxFilterObjectFlag::eKINEMATIC;
    }
    (void)shape;
    if (trigger)
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

} // namespace

// Starting one revision behind the scene gets the first synchronise() past its revision test; no
// record exists until then.
KitActorPair::KitActorPair(const btCollisionAlgorithmConstructionInfo& info, PxScene* scene, PxRigidActor* actor0,
                           PxRigidActor* actor1)
    : btCollisionAlgorithm(info), m_scene(scene), m_actors{actor0, actor1}, m_bodies{actor0->m_body, actor1->m_body},
      m_shapeRevision(scene->m_shapeRevision - 1)
{
}

// Ends the touches that are still open, then releases the algorithms. When the scene is removing
// one of the two actors, the reports carry that side's deleted and removed flags; when the pair
// merely ends, both flag words stay 0.
KitActorPair::~KitActorPair()
{
    PxScene& scene = *m_scene;
    PxU16 headerFlags = 0;
    PxU16 pairFlags = 0;
    for (int side = 0; side < 2; ++side)
    {
        if (scene.m_removingActor == m_actors[side])
        {
            headerFlags |=
                side == 0 ? PxContactPairHeaderFlag::eDELETED_ACTOR_0 : PxContactPairHeaderFlag::eDELETED_ACTOR_1;
            pairFlags |= side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
        }
    }
    // Makes the first report open a fresh header. A stale true would add these pairs to whichever
    // header happens to be last in the scene.
    m_headerOpen = false;
    for (KitPairRecord& record : m_records)
    {
        if (record.touching)
        {
            reportLost(record, headerFlags, pairFlags);
            // Wakes the actor that stays behind, which may have been resting on the removed one.
            // Nothing is woken when the pair ends without a removal.
            if (headerFlags != 0 && scene.m_wakeOnLostTouch)
            {
                for (PxRigidActor* actor : m_actors)
                    if (actor != scene.m_removingActor && actor->isSimulated())
                        static_cast<PxRigidDynamic*>(actor)->wakeInternal();
            }
        }
        // Must happen while this object is alive, since one algorithm may sit in its own
        // m_algorithmBlock.
        freeResources(record);
    }
}

void KitActorPair::getAllContactManifolds(btManifoldArray& manifolds)
{
    for (KitPairRecord& record : m_records)
        if (record.manifold != nullptr)
            manifolds.push_back(record.manifold);
}

// Accepts the shapes in either order, because callers such as WantsContinuous do not know which
// actor is side 0. The result points into m_records, so it must not be kept across a change to the
// records.
const KitPairRecord* KitActorPair::find(const PxShape* a, const PxShape* b) const
{
    for (const KitPairRecord& record : m_records)
        if ((record.shapes[0] == a && record.shapes[1] == b) || (record.shapes[0] == b && record.shapes[1] == a))
            return &record;
    return nullptr;
}

// Puts a record back to having no algorithm, so that the next collide() makes a new one; calling
// it again does nothing.
void KitActorPair::freeResources(KitPairRecord& record)
{
    // The algorithm releases the manifold it made.
    if (record.algorithm != nullptr)
    {
        record.algorithm->~btCollisionAlgorithm();
        // One algorithm per actor pair may live in the embedded block, which is only marked free.
        // The others go back to the dispatcher, which must not be handed the embedded address.
        if (static_cast<void*>(record.algorithm) == m_algorithmBlock)
            m_blockInUse = false;
        else
            m_scene->m_dispatcher->freeCollisionAlgorithm(record.algorithm);
        record.algorithm = nullptr;
    }
    // The pointer would dangle now that the algorithm is gone.
    record.manifold = nullptr;
}

// Queues one event for a record. Trigger events go to a list of their own and need no header;
// contact events are appended under this actor pair's header.
void KitActorPair::report(KitPairRecord& record, PxPairFlags events, PxU16 headerFlags, PxU16 pairFlags)
{
    PxScene& scene = *m_scene;
    if (record.trigger)
    {
        // When both shapes are triggers, side 0 is reported as the trigger.
        const int t = record.shapes[0]->isTrigger() ? 0 : 1;
        PxTriggerPair pair;
        pair.triggerShape = record.shapes[t];
        pair.triggerActor = m_actors[t];
        pair.otherShape = record.shapes[1 - t];
        pair.otherActor = m_actors[1 - t];
        pair.status = (events & PxPairFlag::eNOTIFY_TOUCH_FOUND) ? PxPairFlag::eNOTIFY_TOUCH_FOUND
                                                                 : PxPairFlag::eNOTIFY_TOUCH_LOST;
        // The incoming flags name sides 0 and 1, while a trigger report names trigger and other.
        // With the trigger on side 1, eREMOVED_SHAPE_0 therefore becomes eREMOVED_SHAPE_OTHER.
        const PxU16 removedTrigger = t == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
        const PxU16 removedOther = t == 0 ? PxContactPairFlag::eREMOVED_SHAPE_1 : PxContactPairFlag::eREMOVED_SHAPE_0;
        if (pairFlags & removedTrigger)
            pair.flags |= PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER;
        if (pairFlags & removedOther)
            pair.flags |= PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
        scene.m_triggerReports.push_back(pair);
        return;
    }
    // Opened by the first contact event of a pass and shared by the later ones. The header
    // describes its pairs as firstPair and pairCount, so they must lie next to each other in
    // m_contactPairs.
    if (!m_headerOpen)
    {
        PxScene::HeaderRecord header;
        header.header.actors[0] = m_actors[0];
        header.header.actors[1] = m_actors[1];
        header.header.flags = headerFlags;
        header.firstPair = static_cast<PxU32>(scene.m_contactPairs.size());
        header.pairCount = 0;
        scene.m_headers.push_back(header);
        m_headerOpen = true;
    }
    PxContactPair pair;
    pair.shapes[0] = record.shapes[0];
    pair.shapes[1] = record.shapes[1];
    pair.flags = pairFlags;
    pair.events = events;
    // Points go only with a found or persisting touch, and only when the filter asked for them. A
    // lost touch has none to give.
    const bool withPoints = (record.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) &&
                            (events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS)) &&
                            record.manifold != nullptr;
    // Only manifolds in the dispatcher's list reach the solver, so only those can carry impulses.
    if (withPoints && record.solverManifold)
        pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    const PxU32 index = static_cast<PxU32>(scene.m_contactPairs.size());
    scene.m_contactPairs.push_back(pair);
    // Runs parallel to m_contactPairs: both grow together, so that one index serves both.
    scene.m_pairFirstPoint.push_back(0);
    ++scene.m_headers.back().pairCount;
    // Notes the manifold and the index of its pair, not the points themselves.
    if (withPoints)
        scene.m_recorded.push_back({record.manifold, index, record.solverManifold});
}

// Closes the touch in any case, and queues an event only if the filter asked for lost touches.
void KitActorPair::reportLost(KitPairRecord& record, PxU16 headerFlags, PxU16 pairFlags)
{
    record.touching = false;
    const PxPairFlags events = record.flags & PxPairFlag::eNOTIFY_TOUCH_LOST;
    if (events != 0)
        report(record, events, headerFlags, pairFlags);
}

// Decides whether a record collides and with which flags. The stamps are taken before the early
// returns, so a suppressed record is not filtered again until one of its shapes changes.
void KitActorPair::filter(KitPairRecord& record)
{
    PxShape* s0 = record.shapes[0];
    PxShape* s1 = record.shapes[1];
    record.filterStamps[0] = s0->m_filterStamp;
    record.filterStamps[1] = s1->m_filterStamp;
    record.trigger = s0->isTrigger() || s1->isTrigger();
    record.flags = 0;
    // Suppressed with no flags is the state each early return leaves behind; only a favourable
    // verdict from the shader lifts it.
    record.suppressed = true;
    if (!s0->isPairing() || !s1->isPairing())
        return;
    // A kinematic actor meets a static or kinematic one only through a trigger.
    if (!m_actors[0]->isSimulated() && !m_actors[1]->isSimulated() && !record.trigger)
        return;
    const PxSceneDesc& desc = m_scene->m_desc;
    PxPairFlags pairFlags = 0;
    const PxFilterFlags verdict =
        desc.filterShader(AttributesOf(m_actors[0], s0, s0->isTrigger()), s0->m_simulationFilter,
                          AttributesOf(m_actors[1], s1, s1->isTrigger()), s1->m_simulationFilter, pairFlags,
                          desc.filterShaderData, desc.filterShaderDataSize);
    // Both verdicts have the same effect here: the record stays, suppressed, and the shader is
    // asked again when a filter stamp moves.
    if (verdict & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS))
        return;
    record.suppressed = false;
    record.flags = pairFlags;
}

// Filters a record again and settles what the change means for a running touch and for its Bullet
// objects.
void KitActorPair::refilter(KitPairRecord& record)
{
    const bool wasTouching = record.touching;
    const bool wasTrigger = record.trigger;
    const bool hadSolver = record.solverManifold;
    // filter() overwrites the flags and the trigger state, which the lost report below still
    // needs.
    const KitPairRecord before = record;
    filter(record);
    const bool wantsSolver = !record.suppressed && !record.trigger && (record.flags & PxPairFlag::eSOLVE_CONTACT);
    if (wasTouching && (record.suppressed || record.trigger != wasTrigger))
    {
        // Reported under the flags the pair had.
        KitPairRecord old = before;
        reportLost(old, 0, 0);
        // reportLost() cleared the flag in the copy only.
        record.touching = false;
    }
    // A manifold is made either for the solver or outside its list and cannot change over, so the
    // algorithm is made anew. If only the solving changed, touching stays true and the next
    // contact counts as persisting, not as found.
    if (record.suppressed || record.trigger != wasTrigger || hadSolver != wantsSolver)
        freeResources(record);
}

// Copies what collide() needs from the shapes, so that it need not follow their pointers each
// step. The child index and transform go stale when an actor's shapes change, which is why
// synchronise() repeats this for every record.
void KitActorPair::cacheShapes(KitPairRecord& record)
{
    for (int i = 0; i < 2; ++i)
    {
        record.bulletShapes[i] = record.shapes[i]->m_btShape;
        record.childIndices[i] = record.shapes[i]->m_childIndex;
        record.childTransforms[i] =
            m_actors[i]->m_compound->getChildTransform(static_cast<int>(record.shapes[i]->m_childIndex));
        record.childAtOrigin[i] = IsIdentity(record.childTransforms[i]);
    }
    // Contacts start when the gap is within both offsets together: 0.02 and 0.03 give 0.05.
    record.threshold = record.shapes[0]->m_contactOffset + record.shapes[1]->m_contactOffset;
}

void KitActorPair::combineMaterials(KitPairRecord& record)
{
    const PxMaterial* m0 = record.shapes[0]->m_material;
    const PxMaterial* m1 = record.shapes[1]->m_material;
    // The mode with the higher enum value wins, so the order of the enum's values matters.
    // Friction and restitution choose theirs separately.
    const auto frictionMode = std::max(m0->getFrictionCombineMode(), m1->getFrictionCombineMode());
    const auto restitutionMode = std::max(m0->getRestitutionCombineMode(), m1->getRestitutionCombineMode());
    record.staticFriction = PxCombineMode::Combine(frictionMode, m0->getStaticFriction(), m1->getStaticFriction());
    record.dynamicFriction = PxCombineMode::Combine(frictionMode, m0->getDynamicFriction(), m1->getDynamicFriction());
    record.restitution = PxCombineMode::Combine(restitutionMode, m0->getRestitution(), m1->getRestitution());
    // A later revision makes collide() combine again, whichever material changed.
    record.materialRevision = m_scene->m_physics->m_materialRevision;
}

// Brings the records up to date with the actors' shapes. The tests go from coarse to fine: the
// scene's revision, the two actors' stamps, then each record's own. It adds and refreshes records
// but drops none; that is left to removeShape().
void KitActorPair::synchronise()
{
    if (m_shapeRevision == m_scene->m_shapeRevision)
        return;
    // Stored before the stamps are compared, so a change to some unrelated actor costs this pair
    // one look and no more.
    m_shapeRevision = m_scene->m_shapeRevision;
    PxRigidActor* a0 = m_actors[0];
    PxRigidActor* a1 = m_actors[1];
    // Every change to the actors' shapes moves their stamps.
    if (m_actorStamps[0] == a0->m_shapeStamp && m_actorStamps[1] == a1->m_shapeStamp)
        return;
    m_actorStamps[0] = a0->m_shapeStamp;
    m_actorStamps[1] = a1->m_shapeStamp;
    for (PxShape* s0 : a0->m_shapes)
    {
        for (PxShape* s1 : a1->m_shapes)
        {
            bool known = false;
            // Side 0 always comes from the first actor, so one order is enough to compare.
            for (const KitPairRecord& record : m_records)
                known = known || (record.shapes[0] == s0 && record.shapes[1] == s1);
            if (known)
                continue;
            KitPairRecord record;
            record.shapes[0] = s0;
            record.shapes[1] = s1;
            // Taken at creation, so the loop below does not mistake a new record for a changed
            // one.
            record.geometryStamps[0] = s0->m_geometryStamp;
            record.geometryStamps[1] = s1->m_geometryStamp;
            filter(record);
            m_records.push_back(record);
        }
    }
    for (KitPairRecord& record : m_records)
    {
        if (record.filterStamps[0] != record.shapes[0]->m_filterStamp ||
            record.filterStamps[1] != record.shapes[1]->m_filterStamp)
            refilter(record);
        if (record.geometryStamps[0] != record.shapes[0]->m_geometryStamp ||
            record.geometryStamps[1] != record.shapes[1]->m_geometryStamp)
        {
            record.geometryStamps[0] = record.shapes[0]->m_geometryStamp;
            record.geometryStamps[1] = record.shapes[1]->m_geometryStamp;
            // The algorithm was made for the old geometry; the next collide() picks one for the
            // new.
            freeResources(record);
        }
        cacheShapes(record);
    }
}

// Runs the narrow phase for one record, fills in friction and bounce at its points, and reports
// how the touch changed. Needs the values cacheShapes() stored.
void KitActorPair::collide(KitPairRecord& record, const btDispatcherInfo& info)
{
    btRigidBody* b0 = m_bodies[0];
    btRigidBody* b1 = m_bodies[1];
    KitDispatcher* dispatcher = m_scene->m_dispatcher;
    const btScalar threshold = record.threshold;
    record.solverManifold = !record.trigger && (record.flags & PxPairFlag::eSOLVE_CONTACT);
    // A manifold kept from an earlier step would otherwise hold on to the threshold from before a
    // change of contact offset.
    if (record.manifold != nullptr)
        record.manifold->setContactBreakingThreshold(threshold);
    const int c0 = static_cast<int>(record.childIndices[0]);
    const int c1 = static_cast<int>(record.childIndices[1]);
    // Storage for the products. The references below bind to it or straight to the body's
    // transform, and the wrappers keep using them, so it must live until the collision is done.
    btTransform placed[2];
    const btTransform& t0 = record.childAtOrigin[0] ? b0->getWorldTransform()
                                                    : (placed[0] = b0->getWorldTransform() * record.childTransforms[0]);
    const btTransform& t1 = record.childAtOrigin[1] ? b1->getWorldTransform()
                                                    : (placed[1] = b1->getWorldTransform() * record.childTransforms[1]);
    btCollisionObjectWrapper w0(nullptr, record.bulletShapes[0], b0, t0, -1, c0);
    btCollisionObjectWrapper w1(nullptr, record.bulletShapes[1], b1, t1, -1, c1);
    // Manifolds the algorithm makes now are this record's.
    dispatcher->beginRecord(record.solverManifold, threshold);
    if (record.algorithm == nullptr)
    {
        // The embedded block spares a pool allocation, but holds only one algorithm at a time.
        if (!m_blockInUse)
            dispatcher->offerBlock(m_algorithmBlock, sizeof(m_algorithmBlock));
        record.algorithm = dispatcher->findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        // withdrawBlock() comes first in the test so that it runs even when the block was not on
        // offer; its answer marks the block as taken.
        if (dispatcher->withdrawBlock() && !m_blockInUse)
            m_blockInUse = true;
    }
    btManifoldResult result(&w0, &w1);
    record.algorithm->processCollision(&w0, &w1, info, &result);
    dispatcher->endRecord();
    btManifoldArray& manifolds = dispatcher->scratchManifolds();
    // The array is shared between records, so what the last one left is dropped first.
    manifolds.resize(0);
    record.algorithm->getAllContactManifolds(manifolds);
    // A record follows the algorithm's first manifold only.
    record.manifold = manifolds.size() > 0 ? manifolds[0] : nullptr;
    // With no manifold there can be no contact, so a touch that was open ends here.
    if (record.manifold == nullptr)
    {
        if (record.touching)
            reportLost(record, 0, 0);
        return;
    }

    const int count = record.manifold->getNumContacts();
    bool touching = false;
    // Manifolds also hold points that are still apart by up to the threshold. A trigger counts
    // only real overlap, while a solid pair touches with any point: at a gap of 0.03 and a
    // threshold of 0.05 the solid pair can touch and the trigger cannot.
    if (record.trigger)
    {
        for (int i = 0; i < count && !touching; ++i)
            touching = record.manifold->getContactPoint(i).getDistance() <= 0.0f;
    }
    else
    {
        touching = count > 0;
        // Materials are combined again only after a change, not for each point or step.
        if (record.materialRevision != m_scene->m_physics->m_materialRevision)
            combineMaterials(record);
        const btScalar staticFriction = record.staticFriction;
        const btScalar dynamicFriction = record.dynamicFriction;
        const btScalar restitution = record.restitution;
        // Equal frictions and no bounce need no velocities at the points.
        const bool slipDecides = staticFriction != dynamicFriction;
        const bool bounces = restitution > 0.0f;
        // Some of Bullet's algorithms make the manifold with the bodies the
        // other way round: its A side is then this record's second body.
        const bool swapped = record.manifold->getBody0() != b0;
        for (int i = 0; i < count; ++i)
        {
            btManifoldPoint& point = record.manifold->getContactPoint(i);
            point.m_combinedFriction = staticFriction;
            point.m_combinedRestitution = restitution;
            if (!slipDecides && !bounces)
                continue;
            const btVector3& on0 = swapped ? point.m_positionWorldOnB : point.m_positionWorldOnA;
            const btVector3& on1 = swapped ? point.m_positionWorldOnA : point.m_positionWorldOnB;
            const btVector3 v0 = b0->getVelocityInLocalPoint(on0 - b0->getWorldTransform().getOrigin());
            const btVector3 v1 = b1->getVelocityInLocalPoint(on1 - b1->getWorldTransform().getOrigin());
            // From the second body towards the first.
            const btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
            const btVector3 relative = v0 - v1;
            // Taking out the part along the normal leaves the sliding velocity. Comparing its
            // square saves a root.
            const btVector3 tangential = relative - normal * relative.dot(normal);
            if (tangential.length2() > PxScene::kSlipVelocity * PxScene::kSlipVelocity)
                point.m_combinedFriction = dynamicFriction;
            // Bullet's speculative contacts take distance / step off the
            // bounce; an approaching point gets it back, so that a body
            // leaves with restitution times its speed of impact.
            const btScalar approach = -relative.dot(normal);
            // With restitution 0.5, a step of 0.02, an approach of 4 and a distance of 0.02 the
            // value becomes 0.5 + 0.02 / 0.08 = 0.75. The bounce is then 0.75 * 4 = 3, less 0.02 /
            // 0.02 = 1, which leaves 2, half the speed of impact.
            const btScalar distance = point.getDistance();
            if (bounces && distance > 0.0f && approach > m_scene->m_desc.bounceThresholdVelocity && approach > 0.0f)
                point.m_combinedRestitution = restitution + distance / (m_scene->m_stepLength * approach);
        }
    }

    PxPairFlags events = 0;
    if (touching && !record.touching)
        events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    else if (touching && record.touching && !record.trigger)
        events = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    else if (!touching && record.touching)
        events = PxPairFlag::eNOTIFY_TOUCH_LOST;
    // Stored before the events are masked, so the state stays right even when the filter asked for
    // no report.
    record.touching = touching;
    events &= record.flags;
    if (events != 0)
        report(record, events, 0, 0);
}

// Handles one actor pair for one step: refreshes the records, then collides each that wants
// discrete contacts.
void KitActorPair::process(const btDispatcherInfo& info)
{
    m_headerOpen = false;
    // Static bodies never count as active, sleeping ones neither.
    if (!m_bodies[0]->isActive() && !m_bodies[1]->isActive())
        return;
    synchronise();
    for (KitPairRecord& record : m_records)
    {
        // A record without discrete detection stays in the list, where WantsContinuous() can still
        // find its flags.
        if (record.suppressed || !(record.flags & PxPairFlag::eDETECT_DISCRETE_CONTACT))
        {
            if (record.touching)
                reportLost(record, 0, 0);
            continue;
        }
        collide(record, info);
    }
}

// Drops the records that use the shape, reporting open touches first. The report and the release
// both need the record, so they come before the erase.
void KitActorPair::removeShape(PxShape* shape, bool wakeOnLostTouch)
{
    m_headerOpen = false;
    PxScene& scene = *m_scene;
    PxU16 headerFlags = 0;
    for (int side = 0; side < 2; ++side)
        if (scene.m_removingActor == m_actors[side])
            headerFlags |=
                side == 0 ? PxContactPairHeaderFlag::eDELETED_ACTOR_0 : PxContactPairHeaderFlag::eDELETED_ACTOR_1;
    for (size_t i = 0; i < m_records.size();)
    {
        KitPairRecord& record = m_records[i];
        const int side = record.shapes[0] == shape ? 0 : record.shapes[1] == shape ? 1 : -1;
        if (side < 0)
        {
            ++i;
            continue;
        }
        if (record.touching)
        {
            reportLost(record, headerFlags,
                       side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1);
            PxRigidActor* other = m_actors[1 - side];
            if (wakeOnLostTouch && other->isSimulated())
                static_cast<PxRigidDynamic*>(other)->wakeInternal();
        }
        freeResources(record);
        // Another record now takes slot i, so i stays where it is, and the reference above is no
        // longer valid.
        m_records.erase(i);
    }
}

// Wakes the other actor if any pair of shapes touches. One touching record is enough, since waking
// concerns whole actors.
void KitActorPair::wakeTouching(const PxRigidActor* moved)
{
    for (const KitPairRecord& record : m_records)
    {
        if (!record.touching)
            continue;
        for (PxRigidActor* actor : m_actors)
            if (actor != moved && actor->isSimulated())
                static_cast<PxRigidDynamic*>(actor)->wakeInternal();
        return;
    }
}

// Called by Bullet for each overlapping pair. It creates the KitActorPair on first need and leaves
// it in pair.m_algorithm, which the other KitPairs methods read back.
void KitPairs::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    KitDispatcher& kitDispatcher = static_cast<KitDispatcher&>(dispatcher);
    const btCollisionObject* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Comes before the early return, so that resting pairs also keep the loads running ahead.
    kitDispatcher.prefetchAhead(pair);
    // A pair whose bodies all rest or are static has nothing to do this step;
    // asked before the pair's own memory is touched.
    if (pair.m_algorithm != nullptr && !o0->isActive() && !o1->isActive())
        return;
    if (pair.m_algorithm == nullptr)
    {
        btCollisionAlgorithmConstructionInfo constructionInfo;
        constructionInfo.m_dispatcher1 = &dispatcher;
        constructionInfo.m_manifold = nullptr;
        PxRigidActor* a0 = ActorOf(o0);
        PxRigidActor* a1 = ActorOf(o1);
        // From the dispatcher's pool, which the scene sized for it.
        void* block = dispatcher.allocateCollisionAlgorithm(sizeof(KitActorPair));
        // Without memory the pair keeps a null algorithm, and the next call tries again.
        if (block == nullptr)
            return;
        pair.m_algorithm = new (block) KitActorPair(constructionInfo, kitDispatcher.scene(), a0, a1);
    }
    static_cast<KitActorPair*>(pair.m_algorithm)->process(info);
}

// Answers from the record's last filtering. A pair that does not overlap, was never processed or
// has no record for these shapes gets false.
bool KitPairs::WantsContinuous(PxScene& scene, const PxShape* moving, const PxShape* other)
{
    btBroadphaseProxy* a = moving->m_actor->m_body->getBroadphaseHandle();
    btBroadphaseProxy* b = other->m_actor->m_body->getBroadphaseHandle();
    if (a == nullptr || b == nullptr)
        return false;
    btBroadphasePair* pair = scene.m_broadphase->getOverlappingPairCache()->findPair(a, b);
    if (pair == nullptr || pair->m_algorithm == nullptr)
        return false;
    const KitActorPair* actorPair = static_cast<const KitActorPair*>(pair->m_algorithm);
    const KitPairRecord* record = actorPair->find(moving, other);
    if (record == nullptr || record->suppressed || record->trigger)
        return false;
    const PxPairFlags needed = PxPairFlag::eDETECT_CCD_CONTACT | PxPairFlag::eSOLVE_CONTACT;
    // Both bits are required: detecting the contact without solving it would not be enough.
    return (record->flags & needed) == needed;
}

// Must run while the shape still has its actor and body, since the proxy is found through them.
// The whole pair array is scanned, as the actor may be on either side of a pair.
void KitPairs::RemoveShape(PxScene& scene, PxShape* shape, bool wakeOnLostTouch)
{
    btBroadphaseProxy* proxy = shape->m_actor->m_body->getBroadphaseHandle();
    if (proxy == nullptr)
        return;
    btBroadphasePairArray& pairs = scene.m_broadphase->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
    {
        btBroadphasePair& pair = pairs[i];
        if ((pair.m_pProxy0 == proxy || pair.m_pProxy1 == proxy) && pair.m_algorithm != nullptr)
            static_cast<KitActorPair*>(pair.m_algorithm)->removeShape(shape, wakeOnLostTouch);
    }
}

namespace
{
// The actors whose bounds meet the moved actor's, looked up in the pair
// cache: only those can touch it.
struct TouchingNeighbours : btBroadphaseAabbCallback
{
    TouchingNeighbours(btOverlappingPairCache& pairs, const PxRigidActor& actor, btBroadphaseProxy* proxy)
        : m_pairs(pairs), m_actor(actor), m_proxy(proxy)
    {
    }
    // Returns true in every case so that the search goes on to the next neighbour.
    bool process(const btBroadphaseProxy* other) override
    {
        if (other == m_proxy)
            return true;
        btBroadphasePair* pair = m_pairs.findPair(m_proxy, const_cast<btBroadphaseProxy*>(other));
        if (pair != nullptr && pair->m_algorithm != nullptr)
            static_cast<KitActorPair*>(pair->m_algorithm)->wakeTouching(&m_actor);
        return true;
    }
    btOverlappingPairCache& m_pairs;
    const PxRigidActor& m_actor;
    btBroadphaseProxy* m_proxy;
};
} // namespace

// Searches with the bounds stored in the proxy, not ones worked out from the actor's current
// transform. An actor outside the broadphase has no proxy and wakes nobody.
void KitPairs::WakeTouching(PxScene& scene, PxRigidActor& actor)
{
    btBroadphaseProxy* proxy = actor.m_body->getBroadphaseHandle();
    if (proxy == nullptr)
        return;
    TouchingNeighbours neighbours(*scene.m_broadphase->getOverlappingPairCache(), actor, proxy);
    scene.m_broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, neighbours);
}

namespace
{
// Where a collision object keeps its activation state, which the near
// callback reads first.
struct ActivationField : btCollisionObject
{
    // The field is protected in Bullet. A derived class may name it, and the member pointer then
    // works on any btCollisionObject without a cast.
    static constexpr int btCollisionObject::*kState = &ActivationField::m_activationState1;
};

// Reads the proxy to learn where the body is, so the proxy itself should have been loaded earlier.
void PrefetchBody(const btBroadphaseProxy* proxy)
{
    const btCollisionObject* body = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    __builtin_prefetch(&(body->*ActivationField::kState));
    __builtin_prefetch(&body->getWorldTransform());
}
} // namespace

void KitDispatcher::prefetchAhead(const btBroadphasePair& pair) const
{
    // Far enough ahead for the loads to land before the pair comes up: the
    // proxies of a pair come first, then what they point at (the bodies)
    // and the pair's own memory.
    constexpr int kProxiesAhead = 16;
    // At pair 100 this fetches the proxies of pair 116 and the bodies of pair 108, whose own
    // proxies were asked for at pair 92.
    constexpr int kAhead = 8;
    if (m_pairs == nullptr || m_pairs->size() == 0)
        return;
    const btBroadphasePair* first = &(*m_pairs)[0];
    const auto at = reinterpret_cast<std::uintptr_t>(&pair);
    const auto begin = reinterpret_cast<std::uintptr_t>(first);
    // The index below makes sense only for a pair inside the array; for one from elsewhere nothing
    // is fetched.
    if (at < begin || at >= reinterpret_cast<std::uintptr_t>(first + m_pairs->size()))
        return;
    const int index = static_cast<int>((at - begin) / sizeof(btBroadphasePair));
    if (index + kProxiesAhead < m_pairs->size())
    {
        const btBroadphasePair& later = (*m_pairs)[index + kProxiesAhead];
        __builtin_prefetch(later.m_pProxy0);
        __builtin_prefetch(later.m_pProxy1);
    }
    if (index + kAhead >= m_pairs->size())
        return;
    const btBroadphasePair& next = (*m_pairs)[index + kAhead];
    PrefetchBody(next.m_pProxy0);
    PrefetchBody(next.m_pProxy1);
    const char* algorithm = reinterpret_cast<const char*>(next.m_algorithm);
    // The pair has not been collided yet, so there is no KitActorPair to load.
    if (algorithm == nullptr)
        return;
    // One prefetch for each 64 bytes, to cover the whole object.
    for (size_t line = 0; line < sizeof(KitActorPair); line += 64)
        __builtin_prefetch(algorithm + line);
}

// Called by Bullet's algorithms while a record is being collided, and follows what beginRecord()
// was told. A solver manifold comes from Bullet and joins its list; any other is allocated here,
// so the solver never sees it.
btPersistentManifold* KitDispatcher::getNewManifold(const btCollisionObject* body0, const btCollisionObject* body1)
{
    btPersistentManifold* manifold = nullptr;
    if (m_solverManifold)
    {
        manifold = btCollisionDispatcher::getNewManifold(body0, body1);
    }
    else
    {
        void* block = btAlignedAlloc(sizeof(btPersistentManifold), 16);
        if (block == nullptr)
            return nullptr;
        manifold = new (block) btPersistentManifold(body0, body1, 0, m_threshold, BT_LARGE_FLOAT);
        // Not in the dispatcher's list.
        manifold->m_index1a = -1;
    }
    // Replaces the threshold Bullet picks from the shapes with the sum of the contact offsets.
    if (manifold != nullptr)
        manifold->setContactBreakingThreshold(m_threshold);
    return manifold;
}

void KitDispatcher::releaseManifold(btPersistentManifold* manifold)
{
    // Bullet's own manifolds hold their position in the list, 0 or more; -1 marks those allocated
    // by getNewManifold(), which must be freed the same way.
    if (manifold->m_index1a >= 0)
    {
        btCollisionDispatcher::releaseManifold(manifold);
        return;
    }
    manifold->~btPersistentManifold();
    btAlignedFree(manifold);
}

// Pairs need at least one dynamic actor, so two static ones never meet. Kinematic actors are of
// dynamic type and pass; filter() later sorts out those that matter only to triggers.
bool KitOverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    const PxRigidActor* a0 = ActorOf(static_cast<btCollisionObject*>(proxy0->m_clientObject));
    const PxRigidActor* a1 = ActorOf(static_cast<btCollisionObject*>(proxy1->m_clientObject));
    return a0->getType() == PxActorType::eRIGID_DYNAMIC || a1->getType() == PxActorType::eRIGID_DYNAMIC;
}
} // namespace physicskit
