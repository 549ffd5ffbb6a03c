/*
 * Builds a physics scene on a Bullet world and drives it one step at a time. simulate moves the
 * forces and targets gathered on the actors into Bullet, then hands a task to the CPU dispatcher;
 * runStep steps the world and finishStep copies the outcome into report buffers. fetchResults
 * closes the step: it waits for it or runs it itself, then deliverReports passes the buffers to
 * the event callback and empties them. m_simulating is set from simulate until the reports are
 * out, and calls that would change the scene are refused meanwhile. Removed actors and shapes stay
 * reserved until the reports naming them have gone.
 */
#include "Platform/PhysicsKit/PxScene.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitPairs.h"
#include "Platform/PhysicsKit/KitWorld.h"
#include "Platform/PhysicsKit/PxFixedJoint.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxShape.h"

#include <algorithm>

namespace physicskit
{
// The step as a task. The dispatcher may get to it after fetchResults ran
// it on the caller's thread, so it outlives that by its own reference.
class KitStepTask : public PxBaseTask
{
public:
    explicit KitStepTask(PxScene& scene) : m_scene(&scene) {}

    // True for whoever gets to run the step first.
    bool claim() { return !m_claimed.exchange(true, std::memory_order_acq_rel); }
    // A run that loses the claim touches nothing but the task's own flag. That matters when the
    // dispatcher comes late: the step is over by then and m_scene may point to a freed scene.
    void run() override
    {
        if (claim())
            m_scene->runStep();
    }
    const char* getName() const override { return "PxScene.step"; }
    void release() override { removeReference(); }
    void addReference() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void removeReference() override
    {
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference. With the starting count of 2, whichever of the scene and the dispatcher lets
        // go second deletes the task.
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            KitDelete(this);
    }
    PxI32 getReference() const override { return m_refs.load(std::memory_order_acquire); }

private:
    PxScene* m_scene;
    std::atomic<bool> m_claimed{false};
    // The scene's and the dispatcher's.
    std::atomic<PxI32> m_refs{2};
};

// The contact distances grow with the length scale and the bounce threshold with the speed scale.
// With length 1 and speed 10 the margin is 0.01, the correlation distance 0.025, the friction
// offset 0.04 and the bounce threshold 2.
PxSceneDesc::PxSceneDesc(const PxTolerancesScale& scale)
    : meshContactMargin(0.01f * scale.length), contactCorrelationDistance(0.025f * scale.length),
      bounceThresholdVelocity(0.2f * scale.speed), frictionOffsetThreshold(0.04f * scale.length),
      sanityBounds(PxVec3(-8.5070587e+37f), PxVec3(8.5070587e+37f))
{
}

bool PxSceneDesc::isValid() const
{
    if (filterShader == nullptr || cpuDispatcher == nullptr)
        return false;
    // This kit offers none of these.
    if (contactModifyCallback != nullptr || ccdContactModifyCallback != nullptr || filterCallback != nullptr ||
        gpuDispatcher != nullptr || spuDispatcher != nullptr)
        return false;
    // A size without data is refused, while data with a size of 0 passes.
    if (filterShaderData == nullptr && filterShaderDataSize != 0)
        return false;
    // The finite test is needed beside the range test: a NaN compares false with 0 and would pass
    // as not negative.
    if (!gravity.isFinite() || !PxIsFinite(bounceThresholdVelocity) || bounceThresholdVelocity < 0.0f)
        return false;
    if (!PxIsFinite(wakeCounterResetValue) || wakeCounterResetValue <= 0.0f)
        return false;
    if (!PxIsFinite(meshContactMargin) || !PxIsFinite(contactCorrelationDistance) ||
        !PxIsFinite(frictionOffsetThreshold) || meshContactMargin < 0.0f || contactCorrelationDistance < 0.0f ||
        frictionOffsetThreshold < 0.0f)
        return false;
    return solverBatchSize > 0 && ccdMaxPasses > 0 && nbContactDataBlocks <= maxNbContactDataBlocks;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxPhysics::createScene: physics is released");
    if (!desc.isValid())
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene: invalid scene description");
    // Returns null without a report from here, unlike the refusals around it.
    if (KitCore::CreationFails(PxCreationKind::eSCENE))
        return nullptr;
    PxScene* scene = KitNew<PxScene>("PxScene", desc);
    // initialise may stop halfway. The scene is then deleted like a complete one, with the
    // pointers it did not reach still null from their initialisers.
    if (scene == nullptr || !scene->initialise(*this))
    {
        KitDelete(scene);
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createScene: out of memory");
    }
    // The scene is registered once it is fully built, so m_scenes never holds one whose initialise
    // failed.
    m_scenes.add(scene);
    return scene;
}

PxScene::PxScene(const PxSceneDesc& desc) : m_desc(desc), m_taskManager(desc.cpuDispatcher) {}

bool PxScene::initialise(PxPhysics& physics)
{
    m_physics = &physics;
    btDefaultCollisionConstructionInfo info;
    // Pair algorithms of the kit come from Bullet's pool too: one per pair
    // of actors and one per pair of their shapes.
    info.m_customCollisionAlgorithmMaxElementSize = sizeof(KitActorPair);
    info.m_defaultMaxCollisionAlgorithmPoolSize = 8192;
    m_configuration = KitNew<btDefaultCollisionConfiguration>("Bullet", info);
    if (m_configuration == nullptr)
        return false;
    m_dispatcher = KitNew<KitDispatcher>("Bullet", m_configuration, this);
    m_broadphase = KitNew<btDbvtBroadphase>("Bullet");
    m_overlapFilter = KitNew<KitOverlapFilter>("Bullet");
    m_solver = KitNew<btSequentialImpulseConstraintSolver>("Bullet");
    // These four are tested together because the world built next takes or relies on all of them.
    if (m_dispatcher == nullptr || m_broadphase == nullptr || m_overlapFilter == nullptr || m_solver == nullptr)
        return false;
    m_world = KitNew<KitWorld>("Bullet", *this, m_dispatcher, m_broadphase, m_solver, m_configuration);
    if (m_world == nullptr)
        return false;
    // Set while the world is still empty, so the filter sees every pair from the first actor on.
    m_broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_overlapFilter);

    m_world->setGravity(ToBt(m_desc.gravity));
    btContactSolverInfo& solver = m_world->getSolverInfo();
    // Friction along both tangents, so a body at rest holds on a slope.
    solver.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    // The threshold lives twice, in m_desc for reading back and here for the solver.
    // setBounceThresholdVelocity has to write both, as setGravity does for gravity.
    solver.m_restitutionVelocityThreshold = m_desc.bounceThresholdVelocity;
    return true;
}

PxScene::~PxScene()
{
    // The reverse of the order of creation. The world still uses the broad phase and the
    // dispatcher while it goes, the pair cache points to the overlap filter, and the dispatcher
    // works with pools owned by the configuration, which therefore goes last.
    KitDelete(m_world);
    KitDelete(m_solver);
    KitDelete(m_overlapFilter);
    KitDelete(m_broadphase);
    KitDelete(m_dispatcher);
    KitDelete(m_configuration);
}

void PxScene::updateBounds(PxRigidActor& actor)
{
    // A body without a broad-phase handle has no bounds there to refresh.
    if (actor.m_body->getBroadphaseHandle() != nullptr)
        m_world->updateSingleAabb(actor.m_body);
}

bool PxScene::writable(const char* call) const
{
    // m_simulating is cleared after the reports are delivered, so a call made from inside an event
    // callback is refused here too.
    if (m_simulating)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "%s: not allowed while the scene simulates", call);
    return true;
}

void PxScene::release()
{
    if (!writable("PxScene::release"))
        return;
    // Taking the last actor each time means that no other actor has to change its slot.
    while (!m_actors.empty())
        removeActorInternal(*m_actors.back(), false, false);
    // The removals above may have queued lost-touch reports that no fetch will deliver now. They
    // are dropped before freeReservations, which can delete the actors and shapes they point to.
    m_triggerReports.clear();
    m_headers.clear();
    m_contactPairs.clear();
    m_pairFirstPoint.clear();
    m_points.clear();
    m_breaks.clear();
    m_nonFinite.clear();
    freeReservations();
    m_physics->m_scenes.remove(this);
    KitDelete(this);
}

void PxScene::setGravity(const PxVec3& gravity)
{
    if (!writable("PxScene::setGravity"))
        return;
    if (!gravity.isFinite())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxScene::setGravity: non-finite gravity");
    m_desc.gravity = gravity;
    m_world->setGravity(ToBt(gravity));
    // Bullet's world passes a new gravity to its active bodies only, so each dynamic actor, asleep
    // or not, applies its own again.
    for (PxRigidActor* actor : m_actors)
        if (actor->isDynamicType())
            static_cast<PxRigidDynamic*>(actor)->applyGravityFlag();
}

void PxScene::setBounceThresholdVelocity(PxReal velocity)
{
    if (!writable("PxScene::setBounceThresholdVelocity"))
        return;
    if (!PxIsFinite(velocity) || velocity < 0.0f)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxScene::setBounceThresholdVelocity: invalid velocity");
    m_desc.bounceThresholdVelocity = velocity;
    m_world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback)
{
    if (!writable("PxScene::setSimulationEventCallback"))
        return;
    m_desc.simulationEventCallback = callback;
}

bool PxScene::addActor(PxRigidActor& actor)
{
    if (!writable("PxScene::addActor"))
        return false;
    if (actor.m_physics != m_physics || actor.m_released)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "PxScene::addActor: foreign or released actor");
    if (actor.m_scene != nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: the actor is in a scene already");
    actor.m_scene = this;
    // Invariant: m_actors[actor.m_sceneIndex] is the actor. Removal relies on it to find the slot
    // without a search.
    actor.m_sceneIndex = static_cast<PxU32>(m_actors.size());
    m_actors.push_back(&actor);
    m_world->addRigidBody(actor.m_body);
    if (actor.isDynamicType())
    {
        PxRigidDynamic& dynamic = static_cast<PxRigidDynamic&>(actor);
        ++m_nbDynamic;
        if (dynamic.isKinematicBody())
            ++m_nbKinematic;
        // Has to follow addRigidBody, which gives the body the world's gravity and would overwrite
        // an earlier setting.
        dynamic.applyGravityFlag();
        dynamic.wakeInternal();
        // The actor enters as known to be awake: its first fetch reports no wake, but does report
        // a sleep if it has fallen asleep by then.
        dynamic.m_reportedSleeping = false;
        dynamic.m_body->setDeactivationTime(0.0f);
    }
    else
    {
        ++m_nbStatic;
    }
    for (PxJoint* joint : actor.m_joints)
        joint->updateScene();
    return true;
}

void PxScene::removeActor(PxRigidActor& actor, bool wakeOnLostTouch)
{
    if (!writable("PxScene::removeActor"))
        return;
    if (actor.m_scene != this)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxScene::removeActor: the actor is not in this scene");
    removeActorInternal(actor, wakeOnLostTouch, false);
}

// Does the removal for removeActor and release, which have both checked that no step is running.
// It does not check again, and it takes for granted that the actor is in this scene.
void PxScene::removeActorInternal(PxRigidActor& actor, bool wakeOnLostTouch, bool released)
{
    (void)released;
    for (PxJoint* joint : actor.m_joints)
        joint->leaveScene();
    // Bullet drops the actor's broad-phase pairs; their records report lost.
    m_removingActor = &actor;
    // Both fields are a message to the code that handles the lost pairs inside removeRigidBody.
    // They are put back right after it, so pairs lost in other ways are not taken for part of a
    // removal.
    m_wakeOnLostTouch = wakeOnLostTouch;
    m_world->removeRigidBody(actor.m_body);
    m_removingActor = nullptr;
    m_wakeOnLostTouch = true;
    // The queued reports hold plain pointers to the actor and its shapes. The reservation keeps
    // that memory if the user releases them before the next fetch.
    reserve(&actor);
    for (PxShape* shape : actor.m_shapes)
        reserve(shape);
    // The last actor fills the gap, so removal takes constant time but changes the order. Removing
    // B from A, B, C, D gives A, D, C, with D's index now 1. If the actor is itself the last, it
    // is written onto itself and then popped.
    const PxU32 index = actor.m_sceneIndex;
    m_actors[index] = m_actors.back();
    m_actors[index]->m_sceneIndex = index;
    m_actors.pop_back();
    if (actor.isDynamicType())
    {
        --m_nbDynamic;
        if (actor.isKinematicBody())
            --m_nbKinematic;
        m_nonFinite.erase(std::remove(m_nonFinite.begin(), m_nonFinite.end(), &actor), m_nonFinite.end());
    }
    else
    {
        --m_nbStatic;
    }
    actor.m_scene = nullptr;
}

PxU32 PxScene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = 0;
    if (types & PxActorTypeSelectionFlag::eRIGID_STATIC)
        count += m_nbStatic;
    // Kinematic actors are counted here as well, since m_nbDynamic includes them.
    if (types & PxActorTypeSelectionFlag::eRIGID_DYNAMIC)
        count += m_nbDynamic;
    return count;
}

void PxScene::getSimulationStatistics(PxSimulationStatistics& stats) const
{
    stats.nbStaticBodies = m_nbStatic;
    stats.nbDynamicBodies = m_nbDynamic;
    stats.nbKinematicBodies = m_nbKinematic;
}

void PxScene::reserve(PxRigidActor* actor)
{
    // A count and not a flag: an actor removed, added again and removed once more before a fetch
    // is listed twice and holds two reservations.
    ++actor->m_reservations;
    m_reservedActors.push_back(actor);
}

void PxScene::reserve(PxShape* shape)
{
    ++shape->m_reservations;
    m_reservedShapes.push_back(shape);
}

void PxScene::freeReservations()
{
    // Each list entry gives back one reservation. An object listed twice goes from 2 to 1 to 0 and
    // is deleted at the second entry at the earliest, and then only if it was released; otherwise
    // it lives on for its user.
    for (PxShape* shape : m_reservedShapes)
        if (--shape->m_reservations == 0 && shape->m_released)
            KitDelete(shape);
    m_reservedShapes.clear();
    for (PxRigidActor* actor : m_reservedActors)
        if (--actor->m_reservations == 0 && actor->m_released)
            KitDelete(actor);
    m_reservedActors.clear();
}

bool PxScene::simulate(PxReal elapsedTime, PxBaseTask* completion, void* scratchMemBlock, PxU32 scratchMemBlockSize,
                       bool controlSimulation)
{
    (void)scratchMemBlock;
    (void)scratchMemBlockSize;
    (void)controlSimulation;
    if (!writable("PxScene::simulate"))
        return false;
    if (!PxIsFinite(elapsedTime) || elapsedTime <= 0.0f)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate: the step must be positive");
    // The task is allocated before prepareStep, so running out of memory leaves the gathered
    // forces and kinematic targets in place for another try.
    KitStepTask* task = KitNew<KitStepTask>("PxScene.step", *this);
    if (task == nullptr)
        PX_KIT_REFUSE(false, PxErrorCode::eOUT_OF_MEMORY, "PxScene::simulate: out of memory");
    prepareStep(elapsedTime);
    m_simulating = true;
    m_stepLength = elapsedTime;
    m_stepDone = false;
    m_stepTask = task;
    m_completion = completion;
    // Taken before the task is submitted, because runStep drops this reference at its end and may
    // get there before submitTask returns.
    if (completion != nullptr)
        completion->addReference();
    // All fields of the step must be set by now: the dispatcher may start the task on another
    // thread at once, or run it inside this call.
    m_desc.cpuDispatcher->submitTask(*task);
    return true;
}

void PxScene::prepareStep(PxReal dt)
{
    (void)dt;
    // Ends up as the highest count among the awake, non-kinematic bodies. With counts of 4 and 8
    // the solver gets 8 * 4 = 32 iterations; with no such body it gets 4.
    PxU32 iterations = 1;
    for (PxRigidActor* actor : m_actors)
    {
        if (!actor->isDynamicType())
            continue;
        PxRigidDynamic& body = static_cast<PxRigidDynamic&>(*actor);
        btRigidBody* bt = body.m_body;
        body.m_targetThisStep = false;
        if (body.isKinematicBody())
        {
            if (body.m_hasKinematicTarget)
            {
                // Bullet derives the kinematic velocity from the two poses.
                bt->setInterpolationWorldTransform(bt->getWorldTransform());
                // The old pose was saved just above; in the other order both poses would be equal
                // and the velocity zero. The target is an actor pose, and m_cmassLocal takes it to
                // the centre of mass, where Bullet keeps a body's frame.
                bt->setWorldTransform(ToBt(body.m_kinematicTarget * body.m_cmassLocal));
                // A target serves one step. Without a new one the body stays where it is in the
                // next.
                body.m_hasKinematicTarget = false;
                body.m_targetThisStep = true;
                body.wakeInternal();
            }
            continue;
        }
        if (bt->isActive())
            iterations = std::max(iterations, body.m_positionIterations);
        if (!body.m_force.isZero() || !body.m_torque.isZero())
        {
            bt->applyCentralForce(ToBt(body.m_force));
            bt->applyTorque(ToBt(body.m_torque));
        }
        // Forces are left for Bullet to integrate over the step, while impulses change the
        // velocity at once: an impulse of 10 on a mass of 2 adds a speed of 5, whatever the step's
        // length.
        if (!body.m_linearImpulse.isZero())
            bt->setLinearVelocity(bt->getLinearVelocity() + ToBt(body.m_linearImpulse * (1.0f / body.m_mass)));
        if (!body.m_angularImpulse.isZero())
            bt->setAngularVelocity(bt->getAngularVelocity() +
                                   bt->getInvInertiaTensorWorld() * ToBt(body.m_angularImpulse));
        // Emptied after use, so that what was gathered counts for this step and is not applied
        // again in the next.
        body.m_force = body.m_torque = body.m_linearImpulse = body.m_angularImpulse = PxVec3();
        // The pose before the step, to which finishStep returns the body if its state goes bad.
        body.m_lastFinitePose = body.getGlobalPose();
    }
    m_world->getSolverInfo().m_numIterations = static_cast<int>(iterations * kSolverIterationsPerPosition);
    for (PxJoint* joint : m_sceneJoints)
        joint->prepareStep();
}

void PxScene::runStep()
{
    // With 0 as the maximum of substeps Bullet takes the whole length as one variable step, and
    // keeps no remainder to interpolate or carry over.
    m_world->stepSimulation(m_stepLength, 0, m_stepLength);
    finishStep();
    // Moved to a local because the scene may be freed as soon as the lock below is released. The
    // reference is dropped after m_stepDone is set, so a completion task that starts then and
    // fetches finds the step done.
    PxBaseTask* completion = m_completion;
    m_completion = nullptr;
    {
        // Notified under the lock: a fetch that sees the step done may
        // release the scene, with its condition variable, at once.
        std::lock_guard<std::mutex> lock(m_stepMutex);
        m_stepDone = true;
        m_stepFinished.notify_all();
    }
    // From here on the scene may be gone.
    if (completion != nullptr)
        completion->removeReference();
}

namespace
{
bool StateIsFinite(const btRigidBody* body)
{
    const btTransform& t = body->getWorldTransform();
    return ToPx(t.getOrigin()).isFinite() && ToPx(t.getRotation()).isFinite() &&
           ToPx(body->getLinearVelocity()).isFinite() && ToPx(body->getAngularVelocity()).isFinite();
}
} // namespace

void PxScene::finishStep()
{
    for (PxRigidActor* actor : m_actors)
    {
        if (!actor->isDynamicType() || actor->isKinematicBody())
            continue;
        PxRigidDynamic& body = static_cast<PxRigidDynamic&>(*actor);
        btRigidBody* bt = body.m_body;
        // Bullet takes a body whose bounds overflow out of the simulation.
        if (StateIsFinite(bt) && bt->getActivationState() != DISABLE_SIMULATION)
            continue;
        // getGlobalPose gave an actor pose, so it is turned back into Bullet's centre-of-mass
        // frame.
        const btTransform world = ToBt(body.m_lastFinitePose * body.m_cmassLocal);
        bt->setWorldTransform(world);
        // The interpolation pose is reset too, or the bad values would survive in it.
        bt->setInterpolationWorldTransform(world);
        bt->setLinearVelocity(btVector3(0, 0, 0));
        bt->setAngularVelocity(btVector3(0, 0, 0));
        // The plain setActivationState does not leave DISABLE_SIMULATION, so the state has to be
        // forced.
        bt->forceActivationState(ACTIVE_TAG);
        // While the flag stands, a body that goes bad step after step is put back each time but
        // reported once.
        if (!body.m_nonFiniteReported)
        {
            body.m_nonFiniteReported = true;
            m_nonFinite.push_back(&body);
        }
    }
    for (PxJoint* joint : m_sceneJoints)
    {
        if (joint->checkBreak())
        {
            PxConstraintInfo info;
            info.constraint = joint->getConstraint();
            info.externalReference = joint;
            info.type = PxConstraintExtIDs::eJOINT;
            m_breaks.push_back(info);
        }
    }
    // Contact points are copied here, after the solver, because their applied impulses are not
    // known earlier.
    for (const KitRecordedPair& recorded : m_recorded)
    {
        const btPersistentManifold* manifold = recorded.manifold;
        const bool impulses = recorded.impulses;
        // An index and not a pointer, since m_points can still grow and move its storage. Pairs
        // with 2, 0 and 3 points, after an empty start, begin at 0, 2 and 2.
        m_pairFirstPoint[recorded.pairIndex] = static_cast<PxU32>(m_points.size());
        // The manifold may hold the pair's bodies the other way round; the
        // normal runs from the pair's second shape to its first all the same.
        const PxContactPair& pair = m_contactPairs[recorded.pairIndex];
        // Bullet's normal points from body 1 to body 0. If body 0 belongs to the pair's first
        // shape it stands as it is; otherwise (0, 1, 0) becomes (0, -1, 0).
        const PxReal towardsFirst = manifold->getBody0() == pair.shapes[0]->m_actor->m_body ? 1.0f : -1.0f;
        const int count = manifold->getNumContacts();
        for (int i = 0; i < count; ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            PxContactPairPoint out;
            out.position = ToPx(point.m_positionWorldOnB);
            out.separation = point.getDistance();
            out.normal = ToPx(point.m_normalWorldOnB) * towardsFirst;
            // The impulse along the normal only, without friction; zero if the pair did not ask
            // for impulses.
            out.impulse = impulses ? out.normal * point.m_appliedImpulse : PxVec3();
            m_points.push_back(out);
        }
        m_contactPairs[recorded.pairIndex].contactCount = static_cast<PxU32>(count);
    }
    m_recorded.clear();
}

bool PxScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    if (!m_simulating)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "PxScene::fetchResults: no step was started");
    {
        std::unique_lock<std::mutex> lock(m_stepMutex);
        if (!m_stepDone)
        {
            // Nothing has changed at this point: the step stays in flight and the caller may ask
            // again.
            if (!block)
                return false;
            // runStep locks the same mutex at its end, and std::mutex is not recursive, so running
            // it with the lock held would deadlock.
            lock.unlock();
            // A step that no thread has started would never finish while
            // this thread waits: it runs here.
            if (m_stepTask->claim())
                runStep();
            lock.lock();
            // Returns at once if this thread has just run the step. Otherwise another thread holds
            // the claim and will notify; the condition also covers a step that finished before the
            // wait began.
            m_stepFinished.wait(lock, [this] { return m_stepDone; });
        }
    }
    // Gives up the scene's reference. If the task is still queued, the dispatcher's reference
    // keeps it alive until its late run has found the claim taken.
    m_stepTask->removeReference();
    m_stepTask = nullptr;
    deliverReports();
    m_simulating = false;
    return true;
}

void PxScene::deliverReports()
{
    for (PxRigidActor* actor : m_nonFinite)
        PX_KIT_REPORT(PxErrorCode::eINTERNAL_ERROR,
                      "PxScene::fetchResults: a body's state stopped being finite (actor %p); it is put back at its "
                      "last finite pose, at rest",
                      static_cast<void*>(actor));
    m_nonFinite.clear();
    for (PxRigidActor* actor : m_actors)
    {
        if (!actor->isDynamicType())
            continue;
        PxRigidDynamic& body = static_cast<PxRigidDynamic&>(*actor);
        const bool sleeping = body.isSleeping();
        // Compares with the state at the previous fetch, so a body that woke and fell asleep again
        // in between is in neither list.
        if (sleeping != body.m_reportedSleeping)
            (sleeping ? m_sleepList : m_wakeList).push_back(&body);
        body.m_reportedSleeping = sleeping;
    }
    // m_points no longer grows, so the start indices can become pointers. A pair without points
    // gets null, as its start may lie at the end of the array.
    for (size_t i = 0; i < m_contactPairs.size(); ++i)
        m_contactPairs[i].contactPoints =
            m_contactPairs[i].contactCount > 0 ? m_points.data() + m_pairFirstPoint[i] : nullptr;
    PxSimulationEventCallback* callback = m_desc.simulationEventCallback;
    // Without a callback the reports are still dropped below, and a callback set later does not
    // receive them.
    if (callback != nullptr)
    {
        if (!m_breaks.empty())
            callback->onConstraintBreak(m_breaks.data(), static_cast<PxU32>(m_breaks.size()));
        if (!m_wakeList.empty())
            callback->onWake(m_wakeList.data(), static_cast<PxU32>(m_wakeList.size()));
        if (!m_sleepList.empty())
            callback->onSleep(m_sleepList.data(), static_cast<PxU32>(m_sleepList.size()));
        // The pairs of one header lie side by side in m_contactPairs, from firstPair on, so they
        // are passed as one array.
        for (const HeaderRecord& header : m_headers)
            if (header.pairCount > 0)
                callback->onContact(header.header, m_contactPairs.data() + header.firstPair, header.pairCount);
        if (!m_triggerReports.empty())
            callback->onTrigger(m_triggerReports.data(), static_cast<PxU32>(m_triggerReports.size()));
    }
    m_breaks.clear();
    m_wakeList.clear();
    m_sleepList.clear();
    m_headers.clear();
    m_contactPairs.clear();
    m_pairFirstPoint.clear();
    m_points.clear();
    m_triggerReports.clear();
    // Comes last: the callbacks above could still read removed actors and shapes through the
    // reports, and this may delete them.
    freeReservations();
}
} // namespace physicskit
