/*
 * Starts and stops the physics kit and keeps its objects as process-wide pointers that other code
 * reads through the getters. InitializeClass builds from the bottom up: foundation, physics
 * object, cooking, scene and controller manager, and then hooks the player loop and the engine
 * callbacks. CleanupClass takes the kit objects down so that each goes before the one it was
 * created from. In between, RecreateSceneIfEmpty swaps an empty scene for a new one after scene
 * objects are destroyed, so a scene pointer must not be held across such a load.
 */
#include "Runtime/Physics/PhysicsWorld.h"

#include "Platform/PhysicsKit/PxControllerManager.h"
#include "Platform/PhysicsKit/PxCooking.h"
#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ErrorStream.h"
#include "Runtime/Physics/NovodexAllocator.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

using namespace physicskit;

namespace
{
// The kit goes on using these adapters after they are handed over, so they are statics that
// outlive the foundation and the scene.
NovodexAllocator s_Allocator;
ErrorStream s_ErrorStream;
PhysxJobDispatcher s_Dispatcher;

constinit PxFoundation* s_Foundation = nullptr;
constinit PxPhysics* s_Physics = nullptr;
constinit PxCooking* s_Cooking = nullptr;
constinit PxScene* s_Scene = nullptr;
constinit PxControllerManager* s_ControllerManager = nullptr;
// The kit's first material; the physics object's release frees it.
constinit PxMaterial* s_DefaultKitMaterial = nullptr;
constinit bool s_Initialized = false;

const PxVec3 kSceneGravity(0.0f, -9.81f, 0.0f);
// The kit's first material until the manager mirrors the project's default into it.
constexpr PxReal kStartFriction = 1.0f;
constexpr PxReal kStartRestitution = 0.01f;
constexpr PxReal kSanityBound = 8.5070587e+37f;

void RegisterRenamedManagerFields()
{
    // Two of the names lead to m_DefaultSolverVelocityIterations, so data saved under either one
    // ends up in the same field.
    static const char* const kRenamed[][2] = {
        {"m_BounceTreshold", "m_BounceThreshold"},
        {"m_SolverIterationCount", "m_DefaultSolverIterations"},
        {"m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations"},
        {"m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations"},
    };
    for (const auto& names : kRenamed)
        RegisterRenamedField("PhysicsManager", names[0], names[1]);
}

// The engine's shutdown destroys its objects through the same list as a scene
// load, with the object table held: a rebuild there would only resolve (and
// could load again) the default material of a world about to stop.
void StopSceneRebuilds()
{
    EngineCallbacks::Get().afterSceneObjectsDestroyed.Unregister(&RecreateSceneIfEmpty);
}

// Every material's kit material released; the materials are left in out.
void ReleaseAllKitMaterials(dynamic_array<Object*>& out)
{
    FindObjectsOfType(PhysicMaterial::GetTypeStatic(), out, false);
    for (Object* material : out)
        static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();
}
} // namespace

PxPhysics* GetPhysicsObject()
{
    return s_Physics;
}

PxFoundation* GetPhysicsFoundation()
{
    return s_Foundation;
}

PxScene* GetPhysicsScene()
{
    return s_Scene;
}

PxCooking* GetPhysicsCooking()
{
    return s_Cooking;
}

PxControllerManager* GetPhysicsControllerManager()
{
    return s_ControllerManager;
}

PxMaterial* GetKitDefaultMaterial()
{
    if (s_Physics == nullptr)
        return nullptr;
    // Asks the kit for the first entry of its own list instead of using the stored pointer; the
    // result is null when no material has been made yet.
    PxMaterial* first = nullptr;
    return s_Physics->getMaterials(&first, 1, 0) == 1 ? first : nullptr;
}

bool IsPhysicsInitialized()
{
    return s_Initialized;
}

bool IsVisualDebuggerConnected()
{
    // As this is constant, the lack of dynamic bodies alone decides whether Simulate drops a step.
    return false;
}

NovodexAllocator& GetPhysicsAllocator()
{
    return s_Allocator;
}

ErrorStream& GetPhysicsErrorStream()
{
    return s_ErrorStream;
}

PhysxJobDispatcher& GetPhysicsJobDispatcher()
{
    return s_Dispatcher;
}

// Overwrites s_Scene, so a previous scene has to be released first, as RecreateSceneIfEmpty does.
// With the kit down it does nothing.
void CreatePhysicsScene(bool adaptiveForce, bool pcm)
{
    if (s_Physics == nullptr)
        return;
    const PxTolerancesScale& scale = s_Physics->getTolerancesScale();
    PxSceneDesc desc(scale);
    desc.gravity = kSceneGravity;
    desc.simulationEventCallback = nullptr;
    desc.contactModifyCallback = nullptr;
    desc.ccdContactModifyCallback = nullptr;
    desc.filterShaderData = nullptr;
    desc.filterShaderDataSize = 0;
    desc.filterShader = &Collider::ColliderPairFilter;
    desc.filterCallback = nullptr;
    desc.broadPhaseType = PxBroadPhaseType::eSAP;
    desc.limits = PxSceneLimits();
    // With the scale set in InitializeClass, length 1 and speed 10, this margin is 0.01, the
    // correlation distance 0.025, the bounce threshold 0.2 * 10 = 2 and the friction offset 0.04.
    desc.meshContactMargin = 0.01f * scale.length;
    desc.frictionType = PxFrictionType::ePATCH;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = PxSceneFlag::eENABLE_CCD;
    if (adaptiveForce)
        desc.flags |= PxSceneFlag::eADAPTIVE_FORCE;
    if (pcm)
        desc.flags |= PxSceneFlag::eENABLE_PCM;
    desc.cpuDispatcher = &s_Dispatcher;
    desc.gpuDispatcher = nullptr;
    desc.spuDispatcher = nullptr;
    desc.staticStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.dynamicStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.dynamicTreeRebuildRateHint = 100;
    desc.userData = nullptr;
    desc.solverBatchSize = 32;
    desc.nbContactDataBlocks = 0;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    desc.sanityBounds = PxBounds3(PxVec3(-kSanityBound, -kSanityBound, -kSanityBound),
                                  PxVec3(kSanityBound, kSanityBound, kSanityBound));

    s_Scene = s_Physics->createScene(desc);
    if (s_Scene == nullptr)
    {
        LogReport(kLogModeError, "Couldn't create the physics scene");
        // A controller manager left over would belong to the released scene.
        if (s_ControllerManager != nullptr)
        {
            s_ControllerManager->release();
            s_ControllerManager = nullptr;
        }
        return;
    }
    if (s_ControllerManager != nullptr)
    {
        s_ControllerManager->release();
        s_ControllerManager = PxCreateControllerManager(*s_Scene);
    }
    // The visual debugger would be connected here; this kit has none (no
    // connection manager), so there is nothing to connect.
    s_Scene->setGravity(kSceneGravity);

    // Made before any other material, so it is the kit's material 0.
    if (s_DefaultKitMaterial == nullptr)
        s_DefaultKitMaterial = s_Physics->createMaterial(kStartFriction, kStartFriction, kStartRestitution);
    else
    {
        // Materials belong to the physics object and outlive a scene, so this one is reused and
        // put back to its start values; another one would no longer be material 0.
        s_DefaultKitMaterial->setStaticFriction(kStartFriction);
        s_DefaultKitMaterial->setDynamicFriction(kStartFriction);
        s_DefaultKitMaterial->setRestitution(kStartRestitution);
    }
}

void ReleasePhysicsScene()
{
    if (s_Scene == nullptr)
        return;
    s_Scene->release();
    s_Scene = nullptr;
}

void RecreateSceneIfEmpty()
{
    if (s_Physics == nullptr || s_Scene == nullptr)
        return;
    // A step still in flight finishes first; without one there is nothing to fetch.
    if (s_Scene->isSimulating())
        s_Scene->fetchResults(true);
    // One remaining dynamic or static actor is enough to keep the scene, for instance that of an
    // object that survives the load.
    if (s_Scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC | PxActorTypeSelectionFlag::eRIGID_STATIC) != 0)
        return;

    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
        manager->ClearTriggerPairs();
    dynamic_array<Object*> materials(kMemTempAlloc);
    ReleaseAllKitMaterials(materials);
    s_Scene->setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();

    const bool adaptiveForce = manager != nullptr ? manager->m_EnableAdaptiveForce : false;
    const bool pcm = manager != nullptr ? manager->m_EnablePCM : true;
    CreatePhysicsScene(adaptiveForce, pcm);
    if (s_Scene == nullptr)
        return;
    s_Scene->setSimulationEventCallback(nullptr);
    s_Scene->setSimulationEventCallback(manager);
    // The new scene starts with the fixed gravity and the start values of the first material, so
    // AfterLoad runs on the materials and then on the manager to bring their own settings back in.
    for (Object* material : materials)
        material->AfterLoad(0);
    if (manager != nullptr)
        manager->AfterLoad(0);
}

// A call while the kit is already up registers the names again and stops there. When the
// foundation or the physics object fails, it returns before the phases are installed, so the
// player loop does not call into a missing kit.
void PhysicsManager::InitializeClass()
{
    RegisterRenamedManagerFields();
    if (s_Physics != nullptr)
        return;

    // A failed foundation or physics object leaves 3D physics inert: nothing
    // further is built on it.
    s_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, s_Allocator, s_ErrorStream);
    if (s_Foundation == nullptr)
    {
        LogReport(kLogModeError, "Couldn't load physics");
        return;
    }
    s_Foundation->setErrorLevel(static_cast<PxErrorCode::Enum>(
        PxErrorCode::eMASK_ALL & ~(PxErrorCode::eDEBUG_WARNING | PxErrorCode::ePERF_WARNING)));

    // The same scale goes to the physics object and to cooking, so that cooked meshes suit the
    // tolerances of the simulation.
    PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_Physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *s_Foundation, scale, false);
    if (s_Physics == nullptr)
    {
        LogReport(kLogModeError, "Couldn't load physics");
        // s_Physics is null already, so clearing the foundation as well restores the state before
        // the call, and a later call can start afresh.
        s_Foundation->release();
        s_Foundation = nullptr;
        return;
    }
    // The base physics object comes without height field support, so it has to be registered
    // separately.
    PxRegisterHeightFields(*s_Physics);

    // A failure is logged but startup goes on; CleanupClass therefore asks extensionsOpen before
    // it closes them.
    if (!PxInitExtensions(*s_Physics))
        LogReport(kLogModeError, "PxInitExtensions failed!");

    PxCookingParams cooking(scale);
    cooking.targetPlatform = PxPlatform::eARM;
    cooking.skinWidth = 0.025f * scale.length;
    cooking.areaTestEpsilon = 0.06f * scale.length * scale.length;
    cooking.suppressTriangleMeshRemapTable = false;
    cooking.buildTriangleAdjacencies = false;
    cooking.scale = scale;
    cooking.meshPreprocessParams = 0;
    cooking.meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
    cooking.meshSizePerformanceTradeOff = 0.55f;
    s_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *s_Foundation, cooking);

    CreatePhysicsScene(false, true);
    // CreatePhysicsScene replaces a controller manager only if there was one, so the first is made
    // here.
    if (s_Scene != nullptr)
        s_ControllerManager = PxCreateControllerManager(*s_Scene);

    InstallPhysicsPlayerLoopPhases();
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    // CleanupClass leaves the callbacks registered, so after a stop and a new start these tests
    // keep them from being added twice. While the kit is down, the rebuild returns at its first
    // null check.
    if (!callbacks.afterSceneObjectsDestroyed.IsRegistered(&RecreateSceneIfEmpty))
        callbacks.afterSceneObjectsDestroyed.Register(&RecreateSceneIfEmpty);
    if (!callbacks.playerShutdown.IsRegistered(&StopSceneRebuilds))
        callbacks.playerShutdown.Register(&StopSceneRebuilds);
    s_Initialized = true;
}

void PhysicsManager::CleanupClass()
{
    // Cleared before anything is released, so code that asks during the teardown already gets
    // false. This and the removal of the phases also happen when the kit never started.
    s_Initialized = false;
    RemovePhysicsPlayerLoopPhases();
    if (s_Physics == nullptr)
        return;
    if (s_ControllerManager != nullptr)
    {
        s_ControllerManager->release();
        s_ControllerManager = nullptr;
    }
    dynamic_array<Object*> materials(kMemTempAlloc);
    ReleaseAllKitMaterials(materials);
    // Detached first so that the release of the scene cannot call back into the manager.
    if (s_Scene != nullptr)
        s_Scene->setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    if (s_Cooking != nullptr)
    {
        s_Cooking->release();
        s_Cooking = nullptr;
    }
    if (s_Physics->extensionsOpen())
        PxCloseExtensions();
    s_Physics->release();
    s_Physics = nullptr;
    // The physics object's release freed every material, the first one too.
    s_DefaultKitMaterial = nullptr;
    // Goes last, since the physics object and cooking were created on it. It is not null here,
    // because s_Physics is set only after the foundation exists.
    s_Foundation->release();
    s_Foundation = nullptr;
}
