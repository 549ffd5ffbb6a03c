/*
 * Checks how the physics scene is created, rebuilt and released while the kit keeps running. Each
 * fixture inherits a started world, so a test begins with a live scene and changes manager
 * settings, materials or actors before calling CreatePhysicsScene, RecreateSceneIfEmpty or an
 * engine callback. The results are read back from the kit itself: scene flags, materials and the
 * controller manager. Scene and first material are process-wide, and across a rebuild the first
 * material keeps its address while the scene has to be fetched again.
 */
#include "tests/Runtime/Physics/PhysicsTestSupport.h"

using namespace physicskit;

namespace
{
class PhysicsSceneTest : public PhysicsWorldTest
{
};

struct SceneFlagsCase
{
    // The two switches stand in the order in which CreatePhysicsScene takes them.
    bool adaptiveForce;
    bool pcm;
    // Compared for equality, so a flag too many fails as well as one missing. CCD belongs to each
    // of the four cases.
    PxSceneFlags flags;
};

class PhysicsSceneFlagsTest : public PhysicsWorldTest, public testing::WithParamInterface<SceneFlagsCase>
{
};

// A second creation keeps the kit's first material and puts its start
// values back.
TEST_P(PhysicsSceneFlagsTest, ASecondSceneKeepsAndResetsTheFirstMaterial)
{
    PxMaterial* first = GetKitDefaultMaterial();
    ASSERT_NE(nullptr, first);
    // These differ from the start values 1, 1 and 0.01, so a material left untouched fails the
    // checks below.
    first->setStaticFriction(0.3f);
    first->setDynamicFriction(0.2f);
    first->setRestitution(0.9f);
    ReleasePhysicsScene();
    EXPECT_EQ(nullptr, GetPhysicsScene());
    // The kit's own count shows that the scene is gone there too, not just that the getter was
    // cleared.
    EXPECT_EQ(0u, GetPhysicsObject()->getNbScenes());
    CreatePhysicsScene(GetParam().adaptiveForce, GetParam().pcm);
    ASSERT_NE(nullptr, GetPhysicsScene());
    EXPECT_EQ(GetParam().flags, GetPhysicsScene()->getFlags());
    // The pointer check alone would miss a second material made beside the first; the count
    // catches it.
    EXPECT_EQ(1u, GetPhysicsObject()->getNbMaterials());
    EXPECT_EQ(first, GetKitDefaultMaterial());
    EXPECT_EQ(1.0f, first->getStaticFriction());
    EXPECT_EQ(1.0f, first->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.01f, first->getRestitution());
    // The controller manager follows the scene.
    ASSERT_NE(nullptr, GetPhysicsControllerManager());
    EXPECT_EQ(GetPhysicsScene(), &GetPhysicsControllerManager()->getScene());
}

// Both switches run through off and on. {true, false} expects adaptive force without PCM and
// {false, true} the reverse, so swapped arguments would show.
INSTANTIATE_TEST_SUITE_P(
    Flags, PhysicsSceneFlagsTest,
    testing::Values(SceneFlagsCase{false, false, PxSceneFlag::eENABLE_CCD},
                    SceneFlagsCase{true, false, PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE},
                    SceneFlagsCase{false, true, PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM},
                    SceneFlagsCase{true, true,
                                   PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE |
                                       PxSceneFlag::eENABLE_PCM}));

// A rebuild has to carry over what the manager holds and make the materials' kit objects anew. The
// manager's fields are written directly, without its AfterLoad, so the new scene's values show
// what the rebuild itself reads.
TEST_F(PhysicsSceneTest, AnEmptySceneIsRebuiltWithTheCurrentSettings)
{
    PhysicsManager* manager = MakeManager();
    // Both switches are the reverse of the start settings, which are PCM without adaptive force; a
    // scene left as it was would fail the flag check.
    manager->m_EnableAdaptiveForce = true;
    manager->m_EnablePCM = false;
    manager->m_Gravity = Vector3f(0.0f, -1.5f, 0.0f);
    manager->m_BounceThreshold = 6.0f;
    // The dynamic friction comes first: 0.11 dynamic, 0.22 static, 0.33 bounciness. Three
    // different numbers expose a mix-up between them.
    PhysicMaterial* projectDefault = MakeMaterial(0.11f, 0.22f, 0.33f);
    manager->m_DefaultMaterial = projectDefault;
    projectDefault->AfterLoad(0);
    PhysicMaterial* other = MakeMaterial(0.4f, 0.5f, 0.6f);
    // The stored 3 is expected back from the kit as PxCombineMode::eMAX, so a rebuilt material
    // must carry its combine mode besides the three numbers.
    other->frictionCombine = 3;
    other->AfterLoad(0);
    // Counted after both materials are loaded. The same count after the rebuild means that kit
    // materials were replaced one for one, with none left over or lost.
    const PxU32 materials = GetPhysicsObject()->getNbMaterials();
    PxMaterial* first = GetKitDefaultMaterial();

    LoggedEntries log;
    RecreateSceneIfEmpty();
    EXPECT_EQ(0u, log.Size());
    PxScene* scene = GetPhysicsScene();
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(1u, GetPhysicsObject()->getNbScenes());
    EXPECT_EQ(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE, scene->getFlags());
    // The cast makes both sides the same pointer type; a base class may lie at another address
    // than the whole object.
    EXPECT_EQ(static_cast<PxSimulationEventCallback*>(manager), scene->getSimulationEventCallback());
    EXPECT_EQ(-1.5f, scene->getGravity().y);
    EXPECT_EQ(6.0f, scene->getBounceThresholdVelocity());
    // Every material made its kit material again; the first one is kept and
    // mirrors the project's default again.
    EXPECT_EQ(materials, GetPhysicsObject()->getNbMaterials());
    EXPECT_EQ(first, GetKitDefaultMaterial());
    EXPECT_FLOAT_EQ(0.22f, first->getStaticFriction());
    EXPECT_FLOAT_EQ(0.33f, first->getRestitution());
    // The kit material is asked for again here, because a pointer taken before the rebuild need
    // not be the current one.
    ASSERT_NE(nullptr, other->GetKitMaterial());
    EXPECT_FLOAT_EQ(0.5f, other->GetKitMaterial()->getStaticFriction());
    EXPECT_EQ(PxCombineMode::eMAX, other->GetKitMaterial()->getFrictionCombineMode());
    ASSERT_NE(nullptr, projectDefault->GetKitMaterial());
    EXPECT_FLOAT_EQ(0.11f, projectDefault->GetKitMaterial()->getDynamicFriction());
    ASSERT_NE(nullptr, GetPhysicsControllerManager());
    EXPECT_EQ(scene, &GetPhysicsControllerManager()->getScene());
}

struct SurvivingActorCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    bool dynamic;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const SurvivingActorCase& c, std::ostream* out)
{
    *out << c.name;
}

class PhysicsSceneSurvivorTest : public PhysicsWorldTest, public testing::WithParamInterface<SurvivingActorCase>
{
};

// One actor, static or dynamic, is enough to block the rebuild. The call then has to leave scene,
// flags and kit materials alone, even though the manager's settings have changed.
TEST_P(PhysicsSceneSurvivorTest, ASceneStillHoldingAnActorStaysAsItIs)
{
    PhysicsManager* manager = MakeManager();
    PhysicMaterial* material = MakeMaterial(0.4f, 0.5f, 0.6f);
    material->AfterLoad(0);
    PxMaterial* kitMaterial = material->GetKitMaterial();
    PxScene* scene = GetPhysicsScene();
    // The conditional operator needs one common type, hence the casts to the shared base.
    PxRigidActor* actor = GetParam().dynamic
                              ? static_cast<PxRigidActor*>(GetPhysicsObject()->createRigidDynamic(PxTransform()))
                              : static_cast<PxRigidActor*>(GetPhysicsObject()->createRigidStatic(PxTransform()));
    ASSERT_NE(nullptr, actor);
    ASSERT_TRUE(scene->addActor(*actor));
    manager->m_EnableAdaptiveForce = true;
    manager->m_EnablePCM = false;

    RecreateSceneIfEmpty();
    EXPECT_EQ(scene, GetPhysicsScene());
    EXPECT_EQ(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM, scene->getFlags());
    // Remaking the materials belongs to the rebuild, so it must not happen when the rebuild is
    // refused.
    EXPECT_EQ(kitMaterial, material->GetKitMaterial());
    EXPECT_EQ(scene, actor->getScene());
    // The actor is not in m_Made, so the test releases it itself while the kit is still up.
    actor->release();
}

INSTANTIATE_TEST_SUITE_P(Actors, PhysicsSceneSurvivorTest,
                         testing::Values(SurvivingActorCase{"Static", false}, SurvivingActorCase{"Dynamic", true}),
                         [](const testing::TestParamInfo<SurvivingActorCase>& info) { return info.param.name; });

// The engine calls the rebuild once the previous scene's objects are gone.
TEST_F(PhysicsSceneTest, TheRebuildRunsAfterTheSceneObjectsAreDestroyed)
{
    PhysicsManager* manager = MakeManager();
    manager->m_EnableAdaptiveForce = true;
    // Goes through the callback list instead of calling the function, which also covers its
    // registration at start-up.
    EngineCallbacks::Get().afterSceneObjectsDestroyed.Invoke();
    ASSERT_NE(nullptr, GetPhysicsScene());
    EXPECT_EQ(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE | PxSceneFlag::eENABLE_PCM,
              GetPhysicsScene()->getFlags());
}

// A step in flight is finished before the scene goes.
TEST_F(PhysicsSceneTest, AStepInFlightIsFetchedBeforeTheRebuild)
{
    PhysicsManager* manager = MakeManager();
    manager->m_EnableAdaptiveForce = true;
    // There is no fetchResults after this, so the scene is still simulating when the rebuild
    // begins.
    ASSERT_TRUE(GetPhysicsScene()->simulate(0.02f));
    LoggedEntries log;
    RecreateSceneIfEmpty();
    EXPECT_EQ(0u, log.Size());
    ASSERT_NE(nullptr, GetPhysicsScene());
    EXPECT_FALSE(GetPhysicsScene()->isSimulating());
    EXPECT_EQ(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eADAPTIVE_FORCE | PxSceneFlag::eENABLE_PCM,
              GetPhysicsScene()->getFlags());
}

// The engine's shutdown fires the same list with the object table held; from
// the player's shutdown on there is no rebuild, until the next start.
TEST_F(PhysicsSceneTest, ThePlayersShutdownEndsTheRebuilds)
{
    CallbackArray<>& destroyed = EngineCallbacks::Get().afterSceneObjectsDestroyed;
    // Without this precondition the later check for a missing registration could pass for the
    // wrong reason.
    ASSERT_TRUE(destroyed.IsRegistered(&RecreateSceneIfEmpty));
    PhysicsManager* manager = MakeManager();
    manager->m_EnableAdaptiveForce = true;
    EngineCallbacks::Get().playerShutdown.Invoke();
    EXPECT_FALSE(destroyed.IsRegistered(&RecreateSceneIfEmpty));
    destroyed.Invoke();
    // Adaptive force was switched on above, so its absence here shows that the invoked list did
    // not rebuild the scene.
    EXPECT_EQ(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM, GetPhysicsScene()->getFlags());

    DestroySingleObject(manager);
    // The manager is already destroyed; left in the list, it would be destroyed a second time by
    // TearDown.
    m_Made.clear();
    PhysicsManager::CleanupClass();
    // Starts the world again, which leaves TearDown a running one to stop.
    PhysicsManager::InitializeClass();
    EXPECT_TRUE(destroyed.IsRegistered(&RecreateSceneIfEmpty));
}

// Without a manager the rebuilt scene takes the start settings.
TEST_F(PhysicsSceneTest, WithoutAManagerTheSceneIsRebuiltWithTheStartSettings)
{
    ReleasePhysicsScene();
    // The opposite of the start settings, so the flags below can come only from a rebuild.
    CreatePhysicsScene(true, false);
    RecreateSceneIfEmpty();
    ASSERT_NE(nullptr, GetPhysicsScene());
    EXPECT_EQ(PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM, GetPhysicsScene()->getFlags());
    EXPECT_EQ(nullptr, GetPhysicsScene()->getSimulationEventCallback());
}

TEST_F(PhysicsSceneTest, AFailedSceneIsReportedAndLeavesNoScene)
{
    LoggedEntries log;
    ReleasePhysicsScene();
    PxSetCreationFailures(PxCreationKind::eSCENE);
    CreatePhysicsScene(false, true);
    // Cleared at once, so that the null scene after the later calls is not due to a creation being
    // refused.
    PxSetCreationFailures(PxCreationKind::eNONE);
    EXPECT_EQ(nullptr, GetPhysicsScene());
    EXPECT_EQ(1u, log.Count("Couldn't create the physics scene"));
    // The manager finds no scene to push its settings into.
    PhysicsManager* manager = MakeManager();
    manager->AfterLoad(0);
    // A missing scene is not an empty one: nothing is created here, although the kit would allow
    // it again.
    RecreateSceneIfEmpty();
    EXPECT_EQ(nullptr, GetPhysicsScene());
    EXPECT_FALSE(IsVisualDebuggerConnected());
}

// A rebuild whose new scene the kit refuses keeps no controller manager of
// the scene it released.
TEST_F(PhysicsSceneTest, AFailedRebuildKeepsNoControllerManagerOfTheOldScene)
{
    MakeManager();
    // Makes sure there is a controller manager to lose, or the null check at the end would prove
    // nothing.
    ASSERT_NE(nullptr, GetPhysicsControllerManager());
    LoggedEntries log;
    PxSetCreationFailures(PxCreationKind::eSCENE);
    RecreateSceneIfEmpty();
    PxSetCreationFailures(PxCreationKind::eNONE);
    EXPECT_EQ(1u, log.Count("Couldn't create the physics scene"));
    EXPECT_EQ(nullptr, GetPhysicsScene());
    EXPECT_EQ(nullptr, GetPhysicsControllerManager());
}
} // namespace
