#pragma once

#include "Platform/PhysicsKit/PxFiltering.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxQueryFiltering.h"
#include "Platform/PhysicsKit/PxSimulationEventCallback.h"
#include "Platform/PhysicsKit/PxTask.h"

#include <condition_variable>
#include <mutex>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btSequentialImpulseConstraintSolver;
class btOverlapFilterCallback;
class btPersistentManifold;

// The scene: actors simulated together, stepped by simulate and
// fetchResults.
//
// How the kit's settings meet Bullet's: Bullet has one solver iteration
// count, so a step runs kSolverIterationsPerPosition iterations per position
// iteration of the most demanding awake body (Bullet's sequential impulses
// need about that many to carry a stack's weight down in one step; velocity
// counts and depenetration velocities are kept per body).
// Bullet has one friction coefficient per contact point: a point whose
// shapes slide against each other faster than kSlipVelocity uses the
// combined dynamic friction, any other point the combined static friction.
// The bounce threshold is Bullet's restitution velocity threshold. Friction
// type, PCM, adaptive force, the pruning structures, the broad-phase type,
// the solver batch size, the contact-block counts, the report buffer size,
// the mesh contact margin, the correlation and friction-offset distances,
// the limits and the sanity bounds are taken and read back.
namespace physicskit
{
class PxContactModifyCallback;
class PxCCDContactModifyCallback;
class PxSimulationFilterCallback;
class PxGpuDispatcher;
class PxSpuDispatcher;
class PxRigidDynamic;
class KitWorld;
class KitDispatcher;
class KitStepTask;
struct KitPairs;
struct KitSceneQuery;
class PxGeometry;

// A query's hit waiting for the touches' delivery.
template <typename HitType> struct KitQueryEntry
{
    HitType hit;
    bool block;
};

// A pair whose report waits for its contact points, read after the solver.
struct KitRecordedPair
{
    // Taken when the pair was reported, so that the points are read without
    // going back to the record.
    const btPersistentManifold* manifold;
    PxU32 pairIndex;
    bool impulses;
};

struct PxBroadPhaseType
{
    enum Enum : PxI32
    {
        eSAP = 0,
        eMBP = 1
    };
};

struct PxFrictionType
{
    enum Enum : PxI32
    {
        ePATCH = 0,
        eONE_DIRECTIONAL = 1,
        eTWO_DIRECTIONAL = 2
    };
};

struct PxPruningStructure
{
    enum Enum : PxI32
    {
        eSTATIC_AABB_TREE = 0,
        eDYNAMIC_AABB_TREE = 1,
        eNONE = 2
    };
};

struct PxSceneFlag
{
    enum Enum : PxU32
    {
        eENABLE_CCD = 1 << 2,
        eADAPTIVE_FORCE = 1 << 4,
        eENABLE_PCM = 1 << 9
    };
};
using PxSceneFlags = PxU32;

struct PxSceneLimits
{
    PxU32 maxNbActors = 0;
    PxU32 maxNbBodies = 0;
    PxU32 maxNbStaticShapes = 0;
    PxU32 maxNbDynamicShapes = 0;
    PxU32 maxNbAggregates = 0;
    PxU32 maxNbConstraints = 0;
    PxU32 maxNbRegions = 0;
    PxU32 maxNbObjectsPerRegion = 0;
};

class PxSceneDesc
{
public:
    // The kit's defaults for a tolerance scale.
    explicit PxSceneDesc(const PxTolerancesScale& scale);
    // A filter shader and a CPU dispatcher, none of the callbacks and
    // dispatchers this kit does not offer, and values in range.
    bool isValid() const;

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxContactModifyCallback* contactModifyCallback = nullptr;
    PxCCDContactModifyCallback* ccdContactModifyCallback = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxSimulationFilterShader filterShader = nullptr;
    PxSimulationFilterCallback* filterCallback = nullptr;
    PxBroadPhaseType::Enum broadPhaseType = PxBroadPhaseType::eSAP;
    PxSceneLimits limits;
    PxReal meshContactMargin;
    PxFrictionType::Enum frictionType = PxFrictionType::ePATCH;
    PxReal contactCorrelationDistance;
    PxReal bounceThresholdVelocity;
    PxReal frictionOffsetThreshold;
    PxSceneFlags flags = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxGpuDispatcher* gpuDispatcher = nullptr;
    PxSpuDispatcher* spuDispatcher = nullptr;
    PxPruningStructure::Enum staticStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    PxPruningStructure::Enum dynamicStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    PxU32 dynamicTreeRebuildRateHint = 100;
    void* userData = nullptr;
    PxU32 solverBatchSize = 128;
    PxU32 nbContactDataBlocks = 0;
    PxU32 maxNbContactDataBlocks = 1 << 16;
    PxU32 contactReportStreamBufferSize = 8192;
    PxU32 ccdMaxPasses = 1;
    PxReal wakeCounterResetValue = 0.4f;
    PxBounds3 sanityBounds;
};

struct PxActorTypeSelectionFlag
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 1 << 0,
        eRIGID_DYNAMIC = 1 << 1
    };
};
using PxActorTypeSelectionFlags = PxU32;

struct PxSimulationStatistics
{
    PxU32 nbStaticBodies = 0;
    // Every dynamic actor in the scene, kinematic ones included.
    PxU32 nbDynamicBodies = 0;
    PxU32 nbKinematicBodies = 0;
};

class PxScene
{
public:
    // Slip speed above which contact points use dynamic friction.
    static constexpr PxReal kSlipVelocity = 0.05f;
    static constexpr PxU32 kSolverIterationsPerPosition = 4;

    // Removes the actors (they stay alive) and frees the scene; refused
    // while a step runs.
    void release();

    PxPhysics& getPhysics() const { return *m_physics; }
    // The description as taken, with the values changed since.
    void saveToDesc(PxSceneDesc& desc) const { desc = m_desc; }
    PxSceneFlags getFlags() const { return m_desc.flags; }
    void* userData = nullptr;

    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return m_desc.gravity; }
    void setBounceThresholdVelocity(PxReal velocity);
    PxReal getBounceThresholdVelocity() const { return m_desc.bounceThresholdVelocity; }
    // Null allowed.
    void setSimulationEventCallback(PxSimulationEventCallback* callback);
    PxSimulationEventCallback* getSimulationEventCallback() const { return m_desc.simulationEventCallback; }
    PxSimulationFilterShader getFilterShader() const { return m_desc.filterShader; }
    const void* getFilterShaderData() const { return m_desc.filterShaderData; }
    PxU32 getFilterShaderDataSize() const { return m_desc.filterShaderDataSize; }
    PxCpuDispatcher* getCpuDispatcher() const { return m_desc.cpuDispatcher; }
    PxTaskManager* getTaskManager() { return &m_taskManager; }

    bool addActor(PxRigidActor& actor);
    // Touching pairs are reported lost at the next fetch; the bodies they
    // touched wake when asked.
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const;
    void getSimulationStatistics(PxSimulationStatistics& stats) const;

    // Starts a step of elapsedTime seconds as tasks on the CPU dispatcher;
    // completion gains a reference that goes when the step has finished.
    // Until fetchResults returns, calls that change the scene or its objects
    // are refused, and reading them is not allowed (the step's thread owns
    // them).
    bool simulate(PxReal elapsedTime, PxBaseTask* completion = nullptr, void* scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // Without block: true once the step has finished. With block: waits
    // (running a step no thread has started). Then delivers the reports.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);
    bool isSimulating() const { return m_simulating; }

    // Scene queries: only shapes with eSCENE_QUERY_SHAPE are seen, trigger
    // shapes too. Without a filter callback (or its query flags) every hit
    // blocks. True when any hit was delivered. Refused (false, with a report)
    // on invalid arguments, while the scene simulates, or from inside
    // another query's callback.
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                 PxHitFlags hitFlags = PxHitFlag::eDEFAULT, const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;
    // Moves a box, sphere, capsule or convex mesh along unitDir.
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
               PxSweepCallback& hitCall, PxHitFlags hitFlags = PxHitFlag::eDEFAULT,
               const PxQueryFilterData& filterData = PxQueryFilterData(),
               PxQueryFilterCallback* filterCall = nullptr) const;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxRigidDynamic;
    friend class PxShape;
    friend class PxJoint;
    friend class KitWorld;
    friend class KitStepTask;
    friend struct KitPairs;
    friend class KitActorPair;
    friend struct KitSceneQuery;
    PX_KIT_ALLOCATED;
    template <typename> friend class KitRegistry;
    explicit PxScene(const PxSceneDesc& desc);
    ~PxScene();
    bool initialise(PxPhysics& physics);
    bool writable(const char* call) const;
    // The broad phase learns the actor's new shapes or their places.
    void updateBounds(PxRigidActor& actor);
    void removeActorInternal(PxRigidActor& actor, bool wakeOnLostTouch, bool released);
    // Applies forces, targets and settings before the step (caller's thread).
    void prepareStep(PxReal dt);
    // The step itself, on whichever thread runs it.
    void runStep();
    // After the step: poses that stopped being finite, joints, targets,
    // the points of the recorded pairs.
    void finishStep();
    void deliverReports();
    void reserve(PxRigidActor* actor);
    void reserve(PxShape* shape);
    void freeReservations();

    PxPhysics* m_physics = nullptr;
    PxSceneDesc m_desc;
    PxTaskManager m_taskManager;
    btCollisionConfiguration* m_configuration = nullptr;
    KitDispatcher* m_dispatcher = nullptr;
    btBroadphaseInterface* m_broadphase = nullptr;
    btOverlapFilterCallback* m_overlapFilter = nullptr;
    btSequentialImpulseConstraintSolver* m_solver = nullptr;
    KitWorld* m_world = nullptr;
    KitVector<PxRigidActor*> m_actors;
    PxU32 m_registryIndex = 0;
    PxU32 m_nbStatic = 0;
    PxU32 m_nbDynamic = 0;
    PxU32 m_nbKinematic = 0;

    // The step in flight.
    bool m_simulating = false;
    PxReal m_stepLength = 0.0f;
    PxBaseTask* m_completion = nullptr;
    KitStepTask* m_stepTask = nullptr;
    std::mutex m_stepMutex;
    std::condition_variable m_stepFinished;
    bool m_stepDone = false;
    // Moves with every shape stamp of the scene's actors: while it stands,
    // no pair needs to read its actors' stamps.
    PxU32 m_shapeRevision = 0;

    // Reports waiting for the next fetch.
    struct HeaderRecord
    {
        PxContactPairHeader header;
        PxU32 firstPair;
        PxU32 pairCount;
    };
    KitVector<PxTriggerPair> m_triggerReports;
    KitVector<HeaderRecord> m_headers;
    KitVector<PxContactPair> m_contactPairs;
    KitVector<PxU32> m_pairFirstPoint;
    KitVector<PxContactPairPoint> m_points;
    KitVector<PxConstraintInfo> m_breaks;
    KitVector<PxJoint*> m_sceneJoints;
    KitVector<PxRigidActor*> m_nonFinite;
    KitVector<KitRecordedPair> m_recorded;
    KitVector<PxRigidActor*> m_reservedActors;
    KitVector<PxShape*> m_reservedShapes;
    KitVector<PxActor*> m_wakeList;
    KitVector<PxActor*> m_sleepList;
    // What is being taken out, for the flags of the lost reports.
    PxRigidActor* m_removingActor = nullptr;
    PxShape* m_removingShape = nullptr;
    bool m_wakeOnLostTouch = true;

    // The query in progress, and its reused buffers.
    mutable bool m_querying = false;
    mutable KitVector<PxRigidActor*> m_candidates;
    mutable KitVector<KitQueryEntry<PxRaycastHit>> m_rayEntries;
    mutable KitVector<KitQueryEntry<PxSweepHit>> m_sweepEntries;
    mutable KitVector<KitQueryEntry<PxOverlapHit>> m_overlapEntries;
};
} // namespace physicskit
