// The kit starts once per process: every case here re-runs itself in a
// child process of its own and starts (and stops) the physics world there.
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"

#include <set>

using namespace physicskit;
using testing_child::DelegateToChild;

namespace
{
// Looks from the current name to the former one, and the direction matters. A field without
// registered names gives null, which counts as no.
bool HasFormerName(const char* className, const char* current, const char* former)
{
    const RenamedFieldRegistry::NameSet* names = FindRenamedFieldNames(GetRenamedFieldRegistry(), className, current);
    return names != nullptr && names->count(former) == 1;
}

// Follows one complete start and stop. The order counts: renamed fields are checked on both sides
// of the start, then each kit object in its running state, then the getters after the cleanup.
TEST(PhysicsWorldStartupTest, ClassInitialisationStartsTheKitAndCleanupStopsIt)
{
    // True in the parent, which has nothing more to do; the child gets false and runs the body.
    if (DelegateToChild({}))
        return;
    EnsureConvertingReaderReady();
    LoggedEntries log;
    // Taken before the start, so the same lookup succeeding below shows that InitializeClass did
    // the registering.
    EXPECT_FALSE(HasFormerName("PhysicsManager", "m_BounceThreshold", "m_BounceTreshold"));
    PhysicsManager::InitializeClass();

    EXPECT_TRUE(HasFormerName("PhysicsManager", "m_BounceThreshold", "m_BounceTreshold"));
    EXPECT_TRUE(HasFormerName("PhysicsManager", "m_DefaultSolverIterations", "m_SolverIterationCount"));
    // One field can have several former names, which is why the registry keeps a set for each.
    EXPECT_TRUE(HasFormerName("PhysicsManager", "m_DefaultSolverVelocityIterations", "m_SolverVelocityIterationCount"));
    EXPECT_TRUE(HasFormerName("PhysicsManager", "m_DefaultSolverVelocityIterations", "m_SolverVelocityIterations"));
    // Old names only: the new ones are not taken for former ones.
    EXPECT_FALSE(HasFormerName("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"));

    PxFoundation* foundation = GetPhysicsFoundation();
    ASSERT_NE(nullptr, foundation);
    // The kit's own global and the engine's getter must agree, or the two would be working with
    // different foundations.
    EXPECT_EQ(PxGetFoundation(), foundation);
    EXPECT_EQ(&foundation->getAllocatorCallback(), static_cast<PxAllocatorCallback*>(&GetPhysicsAllocator()));
    EXPECT_EQ(&foundation->getErrorCallback(), static_cast<PxErrorCallback*>(&GetPhysicsErrorStream()));
    // All bits except 2 and 128: ~130 is -131 as a signed number. Both sides are cast to the same
    // signed type for the comparison.
    EXPECT_EQ(static_cast<PxI32>(~(2 | 128)), static_cast<PxI32>(foundation->getErrorLevel()));

    PxPhysics* physics = GetPhysicsObject();
    ASSERT_NE(nullptr, physics);
    EXPECT_EQ(PxGetPhysics(), physics);
    EXPECT_EQ(1.0f, physics->getTolerancesScale().length);
    EXPECT_EQ(1000.0f, physics->getTolerancesScale().mass);
    EXPECT_EQ(10.0f, physics->getTolerancesScale().speed);
    EXPECT_TRUE(physics->heightFieldsRegistered());
    EXPECT_TRUE(physics->extensionsOpen());

    PxCooking* cooking = GetPhysicsCooking();
    ASSERT_NE(nullptr, cooking);
    const PxCookingParams& params = cooking->getParams();
    EXPECT_EQ(PxPlatform::eARM, params.targetPlatform);
    EXPECT_FLOAT_EQ(0.025f, params.skinWidth);
    EXPECT_FLOAT_EQ(0.06f, params.areaTestEpsilon);
    // With the remap table kept, triangles of a cooked mesh can be traced back to those of the
    // source mesh.
    EXPECT_FALSE(params.suppressTriangleMeshRemapTable);
    EXPECT_FALSE(params.buildTriangleAdjacencies);
    // The same mass as in the physics object's scale above; cooking and simulation have to work
    // with matching scales.
    EXPECT_EQ(1000.0f, params.scale.mass);
    EXPECT_EQ(0u, params.meshPreprocessParams);
    EXPECT_EQ(PxMeshCookingHint::eSIM_PERFORMANCE, params.meshCookingHint);
    EXPECT_FLOAT_EQ(0.55f, params.meshSizePerformanceTradeOff);

    PxScene* scene = GetPhysicsScene();
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(1u, physics->getNbScenes());
    ASSERT_NE(nullptr, GetPhysicsControllerManager());
    // The controller manager is bound to one scene, so it must be the one just created.
    EXPECT_EQ(scene, &GetPhysicsControllerManager()->getScene());
    EXPECT_TRUE(EngineCallbacks::Get().afterSceneObjectsDestroyed.IsRegistered(&RecreateSceneIfEmpty));
    EXPECT_TRUE(IsPhysicsInitialized());

    // The default kit material is the first and only one, at its start values.
    ASSERT_EQ(1u, physics->getNbMaterials());
    PxMaterial* first = GetKitDefaultMaterial();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1.0f, first->getStaticFriction());
    EXPECT_EQ(1.0f, first->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.01f, first->getRestitution());
    // A normal start logs nothing at all, whatever the severity.
    EXPECT_EQ(0u, log.Size());

    PhysicsManager::CleanupClass();
    EXPECT_FALSE(IsPhysicsInitialized());
    EXPECT_EQ(nullptr, GetPhysicsObject());
    EXPECT_EQ(nullptr, GetPhysicsFoundation());
    EXPECT_EQ(nullptr, GetPhysicsScene());
    EXPECT_EQ(nullptr, GetPhysicsCooking());
    EXPECT_EQ(nullptr, GetPhysicsControllerManager());
    // The getters above could be null with the objects still alive; the kit's own globals show
    // that they were really released.
    EXPECT_EQ(nullptr, PxGetPhysics());
    EXPECT_EQ(nullptr, PxGetFoundation());
    // The streamed part is evaluated only if the check fails, and then there is a first entry to
    // read.
    EXPECT_EQ(0u, log.Size()) << log.Entries()[0].message;

    // A second cleanup finds nothing to stop.
    PhysicsManager::CleanupClass();
    EXPECT_EQ(0u, log.Size());
}

// Every scene-description value, as the kit took it.
TEST(PhysicsWorldStartupTest, TheSceneIsCreatedWithTheWorldsDescription)
{
    if (DelegateToChild({}))
        return;
    EnsureObjectModelStarted();
    PhysicsManager::InitializeClass();
    PxScene* scene = GetPhysicsScene();
    ASSERT_NE(nullptr, scene);
    // The constructor needs a scale and fills in defaults; saveToDesc then writes the scene's
    // values over them.
    PxSceneDesc desc(GetPhysicsObject()->getTolerancesScale());
    scene->saveToDesc(desc);
    EXPECT_EQ(0.0f, desc.gravity.x);
    EXPECT_FLOAT_EQ(-9.81f, desc.gravity.y);
    EXPECT_EQ(0.0f, desc.gravity.z);
    // No manager exists at this point, so there is nothing to receive simulation events yet.
    EXPECT_EQ(nullptr, desc.simulationEventCallback);
    EXPECT_EQ(nullptr, desc.contactModifyCallback);
    EXPECT_EQ(nullptr, desc.ccdContactModifyCallback);
    // The filter shader gets no constant data, so the pointer and the size have to be zero
    // together.
    EXPECT_EQ(nullptr, desc.filterShaderData);
    EXPECT_EQ(0u, desc.filterShaderDataSize);
    ASSERT_NE(nullptr, desc.filterShader);
    EXPECT_EQ(nullptr, desc.filterCallback);
    EXPECT_EQ(PxBroadPhaseType::eSAP, desc.broadPhaseType);
    // PhysX takes these limits as size hints, not as caps, so zero does not forbid actors or
    // shapes.
    EXPECT_EQ(0u, desc.limits.maxNbActors);
    EXPECT_EQ(0u, desc.limits.maxNbBodies);
    EXPECT_EQ(0u, desc.limits.maxNbStaticShapes);
    EXPECT_EQ(0u, desc.limits.maxNbDynamicShapes);
    EXPECT_EQ(0u, desc.limits.maxNbAggregates);
    EXPECT_EQ(0u, desc.limits.maxNbConstraints);
    EXPECT_EQ(0u, desc.limits.maxNbRegions);
    EXPECT_EQ(0u, desc.limits.maxNbObjectsPerRegion);
    EXPECT_FLOAT_EQ(0.01f, desc.meshContactMargin);
    EXPECT_EQ(PxFrictionType::ePATCH, desc.frictionType);
    EXPECT_FLOAT_EQ(0.025f, desc.contactCorrelationDistance);
    EXPECT_FLOAT_EQ(2.0f, desc.bounceThresholdVelocity);
    EXPECT_FLOAT_EQ(0.04f, desc.frictionOffsetThreshold);
    // The start settings that a rebuild without a manager also goes back to.
    EXPECT_EQ(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM, desc.flags);
    // The kit's tasks go through the engine's dispatcher; the cast compares it as the base class
    // that the kit stores.
    EXPECT_EQ(static_cast<PxCpuDispatcher*>(&GetPhysicsJobDispatcher()), desc.cpuDispatcher);
    EXPECT_EQ(nullptr, desc.gpuDispatcher);
    EXPECT_EQ(nullptr, desc.spuDispatcher);
    EXPECT_EQ(PxPruningStructure::eDYNAMIC_AABB_TREE, desc.staticStructure);
    EXPECT_EQ(PxPruningStructure::eDYNAMIC_AABB_TREE, desc.dynamicStructure);
    EXPECT_EQ(100u, desc.dynamicTreeRebuildRateHint);
    EXPECT_EQ(nullptr, desc.userData);
    EXPECT_EQ(32u, desc.solverBatchSize);
    EXPECT_EQ(0u, desc.nbContactDataBlocks);
    EXPECT_EQ(65536u, desc.maxNbContactDataBlocks);
    EXPECT_EQ(8192u, desc.contactReportStreamBufferSize);
    EXPECT_EQ(1u, desc.ccdMaxPasses);
    EXPECT_FLOAT_EQ(0.4f, desc.wakeCounterResetValue);
    // Each bound is a quarter of the largest float: 3.4028235e38 / 4 = 8.5070587e37. The width of
    // the box, maximum minus minimum, is then half the largest float and does not overflow.
    EXPECT_FLOAT_EQ(-8.5070587e+37f, desc.sanityBounds.minimum.x);
    EXPECT_FLOAT_EQ(-8.5070587e+37f, desc.sanityBounds.minimum.y);
    EXPECT_FLOAT_EQ(-8.5070587e+37f, desc.sanityBounds.minimum.z);
    EXPECT_FLOAT_EQ(8.5070587e+37f, desc.sanityBounds.maximum.x);
    EXPECT_FLOAT_EQ(8.5070587e+37f, desc.sanityBounds.maximum.y);
    EXPECT_FLOAT_EQ(8.5070587e+37f, desc.sanityBounds.maximum.z);

    // Compared by address, so another function with the same behaviour would not do.
    EXPECT_EQ(&Collider::ColliderPairFilter, desc.filterShader);
    PhysicsManager::CleanupClass();
}

// One creation inside the kit that is made to fail, with the name its test case gets.
struct FailedStart
{
    const char* name;
    PxU32 failing;
};

// Prints the case by its name in GoogleTest's messages instead of as bytes.
void PrintTo(const FailedStart& failure, std::ostream* out)
{
    *out << failure.name;
}

class PhysicsFailedStartTest : public testing::TestWithParam<FailedStart>
{
};

// A kit that cannot start leaves 3D physics inert: one message, no later
// step built on the missing objects, and nothing for the manager to touch.
TEST_P(PhysicsFailedStartTest, LeavesPhysicsInert)
{
    if (DelegateToChild({}))
        return;
    EnsureConvertingReaderReady();
    // Has to be set before the start, because InitializeClass does the creating.
    PxSetCreationFailures(GetParam().failing);
    {
        // The block ends this recorder before the next one is made below, as there can be one at a
        // time.
        LoggedEntries log;
        PhysicsManager::InitializeClass();
        // Cleared right after the start: what stays null from here on is not held back by the
        // failure switch.
        PxSetCreationFailures(PxCreationKind::eNONE);
        ASSERT_EQ(1u, log.Size());
        EXPECT_EQ("Couldn't load physics", log.Entries()[0].message);
        // The mode is a bit mask, so the error bit is tested alone and other bits may be set.
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError);
    }
    EXPECT_EQ(nullptr, GetPhysicsObject());
    EXPECT_EQ(nullptr, GetPhysicsFoundation());
    // In the Physics case the foundation was not the part that failed, so it must have been let go
    // again.
    EXPECT_EQ(nullptr, PxGetFoundation()) << "nothing is left half-started";
    EXPECT_EQ(nullptr, GetPhysicsScene());
    EXPECT_EQ(nullptr, GetPhysicsCooking());
    EXPECT_EQ(nullptr, GetKitDefaultMaterial());
    EXPECT_FALSE(IsPhysicsInitialized());

    // Covers everything down to the last check: no call on the inert world may log anything.
    LoggedEntries log;
    // This fixture doesn't start a world, so the test sets up the table scope and the manager
    // itself.
    ManagerTableScope table;
    PhysicsManager* manager = NewTestObject<PhysicsManager>();
    SetGameManager(kManagerPhysicsManager, manager);
    EXPECT_TRUE(manager->GetColliderTypeIndices().empty());
    // Values unlike the defaults, so that a Reset which did write them would be noticed.
    manager->m_Gravity = Vector3f(1.0f, 2.0f, 3.0f);
    manager->m_DefaultSolverIterations = 40;
    manager->Reset();
    EXPECT_EQ(1.0f, manager->m_Gravity.x) << "Reset leaves the values while the kit is down";
    EXPECT_EQ(40, manager->m_DefaultSolverIterations);
    manager->AfterLoad(0);
    manager->SetDefaultContactOffset(0.5f);
    // The 0.5 passed in is dropped, and the getter keeps giving 0.01.
    EXPECT_FLOAT_EQ(0.01f, manager->GetDefaultContactOffset());
    // Of the stored values only those that need no kit are taken.
    StoredManager stored;
    // Each stored value differs from the one the manager holds, so every check below tells taken
    // from ignored.
    stored.gravity = Vector3f(0.0f, -4.0f, 0.0f);
    stored.bounce = 3.0f;
    stored.sleep = 0.25f;
    stored.contactOffset = 0.5f;
    stored.solver = 20;
    stored.velocity = 9;
    ReadObjectConverted(*manager, stored);
    EXPECT_EQ(-4.0f, manager->m_Gravity.y);
    EXPECT_EQ(3.0f, manager->m_BounceThreshold);
    EXPECT_FLOAT_EQ(0.005f, manager->m_SleepThreshold);
    EXPECT_FLOAT_EQ(0.01f, manager->GetDefaultContactOffset());
    // Neither the stored 20 nor a default: this is the 40 written above, which both Reset and the
    // read have left alone.
    EXPECT_EQ(40, manager->m_DefaultSolverIterations);
    EXPECT_EQ(1, manager->m_DefaultSolverVelocityIterations);
    PhysicMaterial* material = NewTestObject<PhysicMaterial>();
    material->AfterLoad(0);
    // Loading a material without a kit is allowed and leaves it with no kit material.
    EXPECT_EQ(nullptr, material->GetKitMaterial());
    RecreateSceneIfEmpty();
    // Here the cleanup comes before the objects are destroyed, the reverse of PhysicsWorldTest, so
    // their destruction has to manage without a kit.
    PhysicsManager::CleanupClass();
    DestroySingleObject(material);
    DestroySingleObject(manager);
    EXPECT_EQ(0u, log.Size());
}

// These are the failures that end the start. Failed extensions do not, so they have a test of
// their own.
const FailedStart kFailedStarts[] = {
    {"Foundation", PxCreationKind::eFOUNDATION},
    {"Physics", PxCreationKind::ePHYSICS},
};

INSTANTIATE_TEST_SUITE_P(Kit, PhysicsFailedStartTest, testing::ValuesIn(kFailedStarts),
                         [](const testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

// Unlike a failed foundation, failed extensions cost one message and nothing else: the scene is
// still made and physics counts as initialised.
TEST(PhysicsWorldStartupTest, FailedExtensionsAreReportedAndTheStartGoesOn)
{
    if (DelegateToChild({}))
        return;
    EnsureObjectModelStarted();
    LoggedEntries log;
    PxSetCreationFailures(PxCreationKind::eEXTENSIONS);
    PhysicsManager::InitializeClass();
    PxSetCreationFailures(PxCreationKind::eNONE);
    ASSERT_EQ(1u, log.Size());
    EXPECT_EQ("PxInitExtensions failed!", log.Entries()[0].message);
    EXPECT_TRUE(IsPhysicsInitialized());
    EXPECT_NE(nullptr, GetPhysicsScene());
    EXPECT_FALSE(GetPhysicsObject()->extensionsOpen());
    // Closed only when they were opened: the cleanup reports nothing.
    PhysicsManager::CleanupClass();
    // Still the one message from the start.
    EXPECT_EQ(1u, log.Size());
    EXPECT_EQ(nullptr, PxGetFoundation());
}

// The kit's blocks come from the "Physics" label: its allocator holds more
// while the kit is up and as much as before once it is stopped.
TEST(PhysicsWorldStartupTest, KitMemoryIsTakenUnderThePhysicsLabelAndGivenBack)
{
    // Besides the single kit start, a process of its own keeps other tests' allocations out of the
    // byte counts.
    if (DelegateToChild({}))
        return;
    EnsureObjectModelStarted();
    // A first start and stop registers what stays for the process.
    PhysicsManager::InitializeClass();
    PhysicsManager::CleanupClass();
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemPhysics);
    ASSERT_NE(nullptr, allocator);
    // Measured after a full start and stop, so that what stays registered for the process is
    // already included and doesn't look like a leak.
    const size_t before = allocator->GetUsedBytes();
    PhysicsManager::InitializeClass();
    const size_t running = allocator->GetUsedBytes();
    EXPECT_GT(running, before);
    // Not released by the test on purpose of the last check: the cleanup has to give its memory
    // back as well.
    PxMaterial* material = GetPhysicsObject()->createMaterial(0.5f, 0.5f, 0.5f);
    ASSERT_NE(nullptr, material);
    EXPECT_GT(allocator->GetUsedBytes(), running);
    // The growth in bytes alone could come from elsewhere; this ties the material's own block to
    // the label's allocator.
    EXPECT_TRUE(allocator->Contains(material));
    // PhysX requires 16-byte alignment from the allocator it is given.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(material) % 16);
    PhysicsManager::CleanupClass();
    // An exact match: a single block left behind by the kit would fail it.
    EXPECT_EQ(before, allocator->GetUsedBytes());
}
} // namespace
