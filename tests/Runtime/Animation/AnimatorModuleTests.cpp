/*
 * Exercises animators whose skeleton exists in the avatar and not as a full transform hierarchy,
 * and the module functions that read such a skeleton. NewReducedAnimator builds the scene; tests
 * that need a pose then play a clip and call EnsureInitialised before they look at bindings or
 * matrices. Node indices follow the avatar's node order throughout: 0 is the root, 1 is Arm and 2
 * is Leg. The final test leaves the animators aside and checks that the pose hook is set and
 * cleared with the module.
 */
#include "tests/Runtime/Animation/AnimatorTestSupport.h"

#include "Runtime/Animation/AnimatorRootMotion.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include <cmath>

namespace AnimatorTests
{
namespace
{
// An animator on the reduced hierarchy: Root > Arm, Leg, with an avatar of
// "" > Arm, Leg (Arm at (1, 0, 0), Leg at (0, -1, 0)).
class ReducedAnimatorTest : public AnimatorTest
{
protected:
    void TearDown() override
    {
        // Avatars are looked up by id, so one that a test has already destroyed is skipped instead
        // of being destroyed twice.
        for (int32_t id : m_Avatars)
            if (Object* avatar = GetObjectTable()->Find(id))
                DestroySingleObject(avatar);
        AnimatorTest::TearDown();
    }

    // Each call overwrites root, arm and leg, so they refer to the newest hierarchy. Without an
    // avatar the animator's reference stays unset, which is how the refusal cases are made.
    Animator& NewReducedAnimator(bool withAvatar = true)
    {
        root = &NewObject("Root");
        arm = &NewObject("Arm", root);
        leg = &NewObject("Leg", root);
        Animator* animator = static_cast<Animator*>(AddComponent(*root, &TypeRecords::Animator));
        animator->SetHasTransformHierarchy(false);
        if (withAvatar)
        {
            avatar = static_cast<Avatar*>(
                CreateObjectFromType(&TypeRecords::Avatar, 0, kMemBaseObject, kCreateObjectDefault));
            avatar->SetName("Puppet");
            m_Avatars.push_back(avatar->GetInstanceID());
            dynamic_array<AvatarNode> nodes(kMemDynamicArray);
            nodes.resize(3);
            nodes[0].m_Path = "";
            nodes[1].m_Path = "Arm";
            nodes[1].m_ParentIndex = 0;
            nodes[1].m_Position = Vector3f(1, 0, 0);
            nodes[2].m_Path = "Leg";
            nodes[2].m_ParentIndex = 0;
            nodes[2].m_Position = Vector3f(0, -1, 0);
            avatar->SetNodes(nodes, -1);
            animator->SetAvatarReference(avatar->GetInstanceID());
        }
        // As after a load with these fields.
        animator->Reinitialise();
        return *animator;
    }

    GameObject* arm = nullptr;
    GameObject* leg = nullptr;
    Avatar* avatar = nullptr;
    std::vector<int32_t> m_Avatars;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}
} // namespace

// Neither the playing clip nor the child objects are enough: with the hierarchy flag off, the
// nodes to bind have to come from an avatar.
TEST_F(ReducedAnimatorTest, WithoutAvatarTheReducedHierarchyStaysUnbound)
{
    Animator& animator = NewReducedAnimator(false);
    Play(animator, ClipNode(MoveClip()));
    EXPECT_FALSE(animator.EnsureInitialised());
}

// Curves of skeleton nodes drive the pose; the exposed transforms take
// their nodes' transforms relative to the root, the defaults being the
// avatar's default pose.
TEST_F(ReducedAnimatorTest, ExposedTransformsFollowTheSkeletonPose)
{
    Animator& animator = NewReducedAnimator();
    // The offset on the root must not show up below: the arm is still expected at a local x of 2,
    // not 12.
    root->GetTransformPtr()->SetLocalPosition(Vector3f(10, 0, 0));
    // The arm's x runs from 1 to 3, and the clip node stands at 0.5, so the expected value is 1 +
    // 0.5 * (3 - 1) = 2.
    AnimationClip* clip = MakeClip("Swing", {AnimationPlayableTests::TransformBinding(PathHash("Arm"), kBindPosition)},
                                   {{1, 3}, {0, 0}, {0, 0}});
    AnimationClipPlayable* node = ClipNode(clip, 0.5);
    AnimationPlayableOutput* output = Play(animator, node);
    ASSERT_TRUE(animator.EnsureInitialised());
    const AvatarTransformBinding& exposed = *animator.GetAvatarBinding().transforms;
    // Only Arm and Leg count as exposed; the root node is not among them. The first entry pairs
    // the arm's transform with node 1.
    ASSERT_EQ(exposed.exposedCount, 2u);
    EXPECT_EQ(exposed.exposed[0].transform, arm->GetTransformPtr());
    EXPECT_EQ(exposed.exposed[0].nodeIndex, 1);
    const ControllerBindings& bindings = *animator.GetControllerBinding().bindings;
    // The curve drives the pose, not a transform.
    ASSERT_EQ(bindings.transformBindingCount, 1);
    EXPECT_EQ(bindings.transformBindings[0].transform, nullptr);
    EXPECT_FLOAT_EQ(bindings.valueSet->defaultValues->m_PositionValues.Get()[0].x, 1.0f);
    Frame(output);
    EXPECT_NEAR(LocalPosition(arm).x, 2.0f, 1e-5f);
    // The leg keeps the default pose.
    EXPECT_NEAR(LocalPosition(leg).y, -1.0f, 1e-5f);
    EXPECT_TRUE(animator.GetAvatarBinding().memory->m_SkeletonPoseOutputReady);
}

TEST_F(ReducedAnimatorTest, MapBonesToSkeletonStopsAfterTheFirstMiss)
{
    KinovaAnimation module;
    Animator& animator = NewReducedAnimator();
    const uint32_t bones[] = {PathHash("Leg"), PathHash("Tail"), PathHash("Arm")};
    // The value 77 marks entries that were never written. Leg gives 2, Tail gives uint16_t(-1) and
    // ends the search, so the third entry keeps 77 although Arm exists in the skeleton.
    uint16_t out[3] = {77, 77, 77};
    {
        LogEntries log;
        EXPECT_FALSE(module.MapBonesToSkeleton(animator, bones, 3, out));
        EXPECT_EQ(log.Count("do not match the skeleton of the Avatar(Puppet)"), 1u);
    }
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], uint16_t(-1));
    EXPECT_EQ(out[2], 77);
    const uint32_t found[] = {PathHash("Arm"), PathHash("Leg")};
    EXPECT_TRUE(module.MapBonesToSkeleton(animator, found, 2, out));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    // With no bones there is nothing to miss, so the call succeeds.
    EXPECT_TRUE(module.MapBonesToSkeleton(animator, found, 0, out));
}

// These refusals come before any entry is written, unlike a missed bone, which stores
// uint16_t(-1): out keeps its 77 in both cases.
TEST_F(ReducedAnimatorTest, MapBonesToSkeletonRefusesTheFullHierarchyAndAMissingAvatar)
{
    KinovaAnimation module;
    const uint32_t bones[] = {PathHash("Arm")};
    uint16_t out[1] = {77};
    Animator& full = NewAnimatorHierarchy();
    EXPECT_FALSE(module.MapBonesToSkeleton(full, bones, 1, out));
    EXPECT_EQ(out[0], 77);
    Animator& none = NewReducedAnimator(false);
    EXPECT_FALSE(module.MapBonesToSkeleton(none, bones, 1, out));
    EXPECT_EQ(out[0], 77);
}

// The job: the pose relative to the root node, times the bind poses; raw
// gives the global node matrices; no pose gives identities; the record is
// freed and the shared data released in every path.
TEST_F(ReducedAnimatorTest, TheBoneMatrixJobInEachPath)
{
    Animator& animator = NewReducedAnimator();
    root->GetTransformPtr()->SetLocalPosition(Vector3f(10, 0, 0));
    Play(animator, ClipNode(MoveClip()));
    ASSERT_TRUE(animator.EnsureInitialised());
    // One row of the table. The position is the one expected in output[0], which belongs to Arm
    // because the first entry of kNodes is 1.
    struct Case
    {
        const char* name;
        bool withAnimator;
        bool raw;
        bool withMesh;
        uint32_t bones;
        Vector3f armPosition;
    };
    // With the root at x = 10 and the arm's default at x = 1, raw gives 10 + 1 = 11, while the
    // relative cases drop the root's 10. The bind pose adds its 5 to z. The row without a pose has
    // a mesh too, yet expects zero, since the identity is written without the bind pose.
    const Case cases[] = {
        // Relative to the root node: the arm's default (1, 0, 0); with the
        // bind pose's translation (0, 0, 5) after it.
        {"relative", true, false, false, 2, Vector3f(1, 0, 0)},
        {"bind poses", true, false, true, 2, Vector3f(1, 0, 5)},
        {"raw", true, true, false, 2, Vector3f(11, 0, 0)},
        {"no pose", false, false, true, 2, Vector3f(0, 0, 0)},
        {"no bones", true, false, true, 0, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedMeshData* mesh = SharedMeshData::Create(kMemDefault);
        mesh->m_BindPose.push_back(Translation(0, 0, 5));
        mesh->m_BindPose.push_back(Translation(0, 0, 5));
        // The count is now 2: one reference for the job to release and one that keeps the mesh
        // alive for the check after it.
        mesh->AddRef();
        static const uint16_t kNodes[] = {1, 2};
        Matrix4x4f output[2];
        // Zeroed matrices reveal whether the job wrote anything: a written one has 1 at (3, 3), so
        // with no bones that element must still be 0.
        output[0].SetZero();
        output[1].SetZero();
        // The job frees the record, so it is allocated anew for each case and must not be touched
        // after the call. The checks use only the test's own variables.
        BoneMatrixJobRecord* record =
            static_cast<BoneMatrixJobRecord*>(CORVA_MALLOC(kMemTempJobAlloc, sizeof(BoneMatrixJobRecord)));
        new (record) BoneMatrixJobRecord();
        record->animator = c.withAnimator ? &animator : nullptr;
        record->boneNodeIndices = kNodes;
        record->rootNodeIndex = 0;
        record->boneCount = c.bones;
        record->sharedMeshData = c.withMesh ? mesh : nullptr;
        record->raw = c.raw;
        record->output = output;
        LogEntries log;
        ComputeBoneMatricesJob(record);
        EXPECT_EQ(log.Count("no animated pose"), c.withAnimator ? 0u : 1u);
        if (c.bones == 0)
            EXPECT_EQ(output[0].Get(3, 3), 0.0f);
        else
        {
            const Vector3f p = output[0].GetPosition();
            EXPECT_NEAR(p.x, c.armPosition.x, 1e-5f);
            EXPECT_NEAR(p.y, c.armPosition.y, 1e-5f);
            EXPECT_NEAR(p.z, c.armPosition.z, 1e-5f);
            EXPECT_EQ(output[0].Get(3, 3), 1.0f);
            // The second matrix is checked as well, to show that each bone gets an identity and
            // not just the first.
            if (!c.withAnimator)
                EXPECT_EQ(output[1].Get(0, 0), 1.0f);
        }
        // A job that was given the mesh has dropped one reference, leaving 1. Otherwise both are
        // still held, and the second Release below gives up the one the job never received.
        EXPECT_EQ(mesh->GetRefCount(), c.withMesh ? 1 : 2);
        mesh->Release();
        if (!c.withMesh)
            mesh->Release();
    }
}

TEST_F(ReducedAnimatorTest, BonesPastTheSkeletonGiveTheIdentityAndOneError)
{
    Animator& animator = NewReducedAnimator();
    Play(animator, ClipNode(MoveClip()));
    ASSERT_TRUE(animator.EnsureInitialised());
    // The skeleton has three nodes, so 3 is the first index past its end and 900 lies far beyond.
    // The valid bone between them must still be computed, and the two bad ones together log a
    // single error.
    static const uint16_t kNodes[] = {3, 1, 900};
    Matrix4x4f output[3];
    BoneMatrixJobRecord* record =
        static_cast<BoneMatrixJobRecord*>(CORVA_MALLOC(kMemTempJobAlloc, sizeof(BoneMatrixJobRecord)));
    new (record) BoneMatrixJobRecord();
    record->animator = &animator;
    record->boneNodeIndices = kNodes;
    record->boneCount = 3;
    record->output = output;
    LogEntries log;
    ComputeBoneMatricesJob(record);
    EXPECT_EQ(log.Count("its matrix is the identity"), 1u);
    EXPECT_EQ(output[0].GetPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(output[0].Get(0, 0), 1.0f);
    EXPECT_NEAR(output[1].GetPosition().x, 1.0f, 1e-5f);
    EXPECT_EQ(output[2].Get(1, 1), 1.0f);
}

// No fixture is used, so the module may or may not be running on entry. The test notes which,
// begins from a stopped module either way, and restores that state at the end for the tests that
// follow.
TEST(AnimatedPoseHook, IsSetByTheModuleStartAndClearedByItsShutdown)
{
    const bool started = GetIAnimation() != nullptr;
    if (started)
        ShutdownAnimationModule();
    EXPECT_EQ(GetAnimatedPoseHook(), nullptr);
    StartAnimationModule();
    EXPECT_EQ(GetAnimatedPoseHook(), &ComputeBoneMatricesJob);
    ShutdownAnimationModule();
    EXPECT_EQ(GetAnimatedPoseHook(), nullptr);
    if (started)
        StartAnimationModule();
}
} // namespace AnimatorTests
