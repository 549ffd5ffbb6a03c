/*
 * Checks where built-in root motion ends up when the animator's game object also has a kinematic
 * body: in the body, while the transform keeps its position. Two fixtures extend AnimatorTest with
 * the 2D and the 3D physics setup, and each has one test with the same course. The test adds the
 * body, turns root motion on, reinitialises the animator, plays a clip at 0.25 s and runs one
 * Frame.
 */
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace AnimatorTests
{
namespace
{
// An animator with built-in root motion on a game object whose 2D body
// handles "OnAnimatorMoveBuiltin".
class AnimatorRigidbody2DTest : public AnimatorTest
{
protected:
    static void SetUpTestSuite()
    {
        AnimatorTest::SetUpTestSuite();
        EnsurePhysics2DTestEngine();
    }
    void SetUp() override
    {
        AnimatorTest::SetUp();
        settings = NewTestObject<Physics2DSettings>();
        settings->Reset();
        SetGameManager(kManagerPhysics2DSettings, settings);
        GetPhysicsManager2D()->CreateWorld(settings->GetGravity());
        settings->AfterLoad(0);
    }
    void TearDown() override
    {
        // The bodies are destroyed while their world and settings still exist. The list is then
        // emptied because AnimatorTest::TearDown destroys whatever m_Objects holds as well.
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
        GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
        SetGameManager(kManagerPhysics2DSettings, nullptr);
        DestroySingleObject(settings);
        AnimatorTest::TearDown();
    }

    Physics2DSettings* settings = nullptr;
};
} // namespace

TEST_F(AnimatorRigidbody2DTest, AKinematicBodyTakesTheRootMotionAndTheTransformIsNotWritten)
{
    Animator& animator = NewAnimatorHierarchy();
    Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponent(*root, &TypeRecords::Rigidbody2D));
    ASSERT_NE(body, nullptr);
    body->SetBodyType(kRigidbodyKinematic);
    animator.SetApplyRootMotion(true);
    animator.Reinitialise();
    AnimationClipPlayable* node = ClipNode(MotionClip("Walk", 2.0f), 0.0);
    AnimationPlayableOutput* output = Play(animator, node);
    // Node time and graph delta are set by hand to the same 0.25 s, since Frame only runs the two
    // animator passes and does not advance the graph.
    node->SetTime(0.25);
    graph->SetLastDeltaTime(0.25);
    Frame(output);
    // The clip is made with 2.0f and the step is 0.25 s, so the body lands at 2 * 0.25 = 0.5. The
    // root stays at exactly 0, so the motion is not applied twice.
    EXPECT_NEAR(body->GetBody()->GetPosition().x, 0.5f, 1e-5f);
    EXPECT_EQ(LocalPosition(root).x, 0.0f);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
namespace
{
// The same with a kinematic 3D body.
class AnimatorRigidbodyTest : public AnimatorTest
{
protected:
    static void SetUpTestSuite()
    {
        AnimatorTest::SetUpTestSuite();
        // The static initialiser runs the registration once a process. The callbacks are resolved
        // last, after both classes have been initialised.
        static const bool registered = []
        {
            EnsureConvertingReaderReady();
            Collider::InitializeClass();
            Rigidbody::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        AnimatorTest::SetUp();
        PhysicMaterial::InitializeClass();
        PhysicsManager::InitializeClass();
        // A fatal failure in SetUp keeps the test body from running without a physics scene.
        ASSERT_NE(nullptr, GetPhysicsScene());
        m_Manager = NewTestObject<PhysicsManager>();
        SetGameManager(kManagerPhysicsManager, m_Manager);
    }
    void TearDown() override
    {
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
        SetGameManager(kManagerPhysicsManager, nullptr);
        DestroySingleObject(m_Manager);
        PhysicsManager::CleanupClass();
        AnimatorTest::TearDown();
    }

    PhysicsManager* m_Manager = nullptr;
};
} // namespace

TEST_F(AnimatorRigidbodyTest, AKinematicBodyTakesTheRootMotionAndTheTransformIsNotWritten)
{
    Animator& animator = NewAnimatorHierarchy();
    AddComponent(*root, &TypeRecords::BoxCollider);
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*root, &TypeRecords::Rigidbody));
    ASSERT_NE(body, nullptr);
    body->SetIsKinematic(true);
    body->SetUseGravity(false);
    animator.SetApplyRootMotion(true);
    animator.Reinitialise();
    AnimationClipPlayable* node = ClipNode(MotionClip("Walk", 2.0f), 0.0);
    AnimationPlayableOutput* output = Play(animator, node);
    node->SetTime(0.25);
    graph->SetLastDeltaTime(0.25);
    Frame(output);
    ASSERT_NE(body->GetActor(), nullptr);
    // The actor's pose is read right after Frame, with no physics step asked for in between.
    EXPECT_NEAR(body->GetActor()->getGlobalPose().p.x, 0.5f, 1e-5f);
    EXPECT_EQ(LocalPosition(root).x, 0.0f);
}
} // namespace AnimatorTests
