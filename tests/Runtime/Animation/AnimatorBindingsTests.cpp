/*
 * Checks how an Animator ties its playing clips to the transforms of a hierarchy, with and without
 * an avatar. A typical case builds a hierarchy, plays a clip node on it and calls
 * EnsureInitialised, after which the avatar binding, the transform bindings and the evaluation
 * constant can be read. FindAvatarRoot and MatchSkeleton are also called directly on small
 * hand-built trees. The members root, a and b come from the shared fixture and are used right
 * after NewAnimatorHierarchy, so scene values are set after that call and before the first
 * initialisation.
 */
#include "tests/Runtime/Animation/AnimatorTestSupport.h"

#include "Runtime/Animation/Avatar.h"

#include <cmath>

namespace AnimatorTests
{
namespace
{
class AnimatorBindingsTest : public AnimatorTest
{
protected:
    // A generic avatar of the given paths ("" the root, then parents before
    // children).
    Avatar& NewAvatar(const std::vector<std::pair<const char*, int32_t>>& nodes)
    {
        Avatar* avatar =
            static_cast<Avatar*>(CreateObjectFromType(&TypeRecords::Avatar, 0, kMemBaseObject, kCreateObjectDefault));
        // The ID is kept instead of the pointer, so that TearDown can look the avatar up and pass
        // over one that is already gone.
        m_Avatars.push_back(avatar->GetInstanceID());
        dynamic_array<AvatarNode> list(kMemDynamicArray);
        for (const auto& node : nodes)
        {
            AvatarNode record;
            record.m_Path = node.first;
            // A parent is named by its position in the list: in {"", -1}, {"Hips", 0},
            // {"Hips/Spine", 1} the spine hangs below entry 1, and -1 marks the root.
            record.m_ParentIndex = node.second;
            list.push_back(record);
        }
        avatar->SetNodes(list, -1);
        EXPECT_TRUE(avatar->IsValid());
        return *avatar;
    }

    void TearDown() override
    {
        for (int32_t id : m_Avatars)
            if (Object* avatar = GetObjectTable()->Find(id))
                DestroySingleObject(avatar);
        AnimatorTest::TearDown();
    }

    // Initialises on demand, so a test has to finish its scene setup before the first call. The
    // reference points into the animator's own binding. EXPECT_TRUE is used because ASSERT_TRUE
    // does not compile in a function that returns a value.
    const ControllerBindings& Bindings(Animator& animator)
    {
        EXPECT_TRUE(animator.EnsureInitialised());
        return *animator.GetControllerBinding().bindings;
    }

    std::vector<int32_t> m_Avatars;
};
} // namespace

TEST_F(AnimatorBindingsTest, WithoutAvatarAHierarchyGetsAGeneratedConstantAndAReducedOneNone)
{
    Animator& animator = NewAnimatorHierarchy();
    Play(animator, ClipNode(MoveClip()));
    ASSERT_TRUE(animator.EnsureInitialised());
    EXPECT_TRUE(animator.GetAvatarBinding().ownsConstant);
    EXPECT_EQ(animator.GetAvatarBinding().constant->m_AvatarSkeleton.Get(), nullptr);
    EXPECT_EQ(animator.GetBoundSelf(), &animator);

    // The bindings made for the full hierarchy are dropped first, so that the next
    // EnsureInitialised has to build from the changed flag.
    animator.ClearBindings();
    animator.SetHasTransformHierarchy(false);
    EXPECT_FALSE(animator.EnsureInitialised());
    EXPECT_FALSE(animator.GetAvatarBinding().built);
    EXPECT_EQ(animator.GetBoundSelf(), nullptr);
}

// The reference holds a real instance ID of the wrong type. The outcome is that of an animator
// with no avatar: it still initialises and owns a generated constant.
TEST_F(AnimatorBindingsTest, AReferenceToAForeignObjectResolvesToNone)
{
    Animator& animator = NewAnimatorHierarchy();
    Play(animator, ClipNode(MoveClip()));
    // The clip is no avatar.
    animator.SetAvatarReference(MoveClip("NotAnAvatar")->GetInstanceID());
    ASSERT_TRUE(animator.EnsureInitialised());
    EXPECT_TRUE(animator.GetAvatarBinding().ownsConstant);
}

TEST_F(AnimatorBindingsTest, TheAvatarRootIsTheTransformBelowWhichTheMostNodesMatch)
{
    // Root > Extra > Hips > Spine; the avatar knows Hips and Hips/Spine.
    GameObject& top = NewObject("Root");
    GameObject& extra = NewObject("Extra", &top);
    GameObject& hips = NewObject("Hips", &extra);
    NewObject("Spine", &hips);
    Avatar& avatar = NewAvatar({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}});
    // Counted from Root no path matches, because Hips is not its direct child. From Extra both
    // Hips and Hips/Spine match, and from Hips neither does, so Extra wins with two.
    EXPECT_EQ(FindAvatarRoot(*top.GetTransformPtr(), avatar.GetAsset(), true), extra.GetTransformPtr());
    // Without any match: the start transform.
    Avatar& other = NewAvatar({{"", -1}, {"Tail", 0}});
    EXPECT_EQ(FindAvatarRoot(*top.GetTransformPtr(), other.GetAsset(), true), top.GetTransformPtr());
    // No skeleton: the start transform at once.
    EXPECT_EQ(FindAvatarRoot(*top.GetTransformPtr(), nullptr, true), top.GetTransformPtr());
}

TEST_F(AnimatorBindingsTest, FirstOfEqualCandidatesWins)
{
    // Root > L > Hips, Root > R > Hips: both L and R match one node.
    GameObject& top = NewObject("Root");
    GameObject& left = NewObject("L", &top);
    GameObject& right = NewObject("R", &top);
    NewObject("Hips", &left);
    NewObject("Hips", &right);
    Avatar& avatar = NewAvatar({{"", -1}, {"Hips", 0}});
    // Both candidates score one, so a later one has to beat the best count, not just reach it, to
    // replace it.
    EXPECT_EQ(FindAvatarRoot(*top.GetTransformPtr(), avatar.GetAsset(), true), left.GetTransformPtr());
}

// The search over the children starts after the siblings matched so far and
// wraps around, so nodes listed in another order than the children still
// match.
TEST_F(AnimatorBindingsTest, MatchSkeletonWrapsAroundTheChildren)
{
    GameObject& top = NewObject("Root");
    NewObject("A", &top);
    NewObject("B", &top);
    NewObject("C", &top);
    Avatar& reversed = NewAvatar({{"", -1}, {"C", 0}, {"B", 0}, {"A", 0}});
    const kinova::Skeleton& skeleton = *reversed.GetAsset()->m_AvatarSkeleton.Get();
    // Three, not four: the root node adds nothing to the count.
    EXPECT_EQ(MatchSkeleton(*top.GetTransformPtr(), skeleton, 0, kEmptyPathCrc), 3);
    Avatar& partial = NewAvatar({{"", -1}, {"B", 0}, {"D", 0}, {"C", 0}});
    // B and C match while D has no child. A miss in the middle does not end the search for the
    // nodes after it.
    EXPECT_EQ(MatchSkeleton(*top.GetTransformPtr(), *partial.GetAsset()->m_AvatarSkeleton.Get(), 0, kEmptyPathCrc),
              2);
}

TEST_F(AnimatorBindingsTest, TheFirstTransformOfAPathIsBoundAndTheDefaultsComeFromTheScene)
{
    Animator& animator = NewAnimatorHierarchy();
    // A second "A" under the root: never animated.
    GameObject& twin = NewObject("A", root);
    // Set before the clip is bound, since the defaults checked at the end are taken from the scene
    // when binding.
    a->GetTransformPtr()->SetLocalPosition(Vector3f(5, 6, 7));
    Play(animator, ClipNode(MoveClip()));
    const ControllerBindings& bindings = Bindings(animator);
    ASSERT_EQ(bindings.transformBindingCount, 2);
    EXPECT_EQ(bindings.transformBindings[0].kind, kTransformCurvePosition);
    // Sorted by path hash: find A's entry.
    const int32_t aEntry = bindings.transformBindings[0].transform == a->GetTransformPtr() ? 0 : 1;
    EXPECT_EQ(bindings.transformBindings[aEntry].transform, a->GetTransformPtr());
    EXPECT_EQ(bindings.transformBindings[1 - aEntry].transform, b->GetTransformPtr());
    EXPECT_NE(bindings.transformBindings[1 - aEntry].transform, twin.GetTransformPtr());
    EXPECT_EQ(bindings.boundTRS, 3);
    EXPECT_EQ(bindings.rootPositionIndex, -1);
    // With position curves alone, entry i of the default positions belongs to transform binding i,
    // so aEntry serves for both.
    const kinova::math::float4 defaultA = bindings.valueSet->defaultValues->m_PositionValues.Get()[aEntry];
    EXPECT_FLOAT_EQ(defaultA.x, 5.0f);
    EXPECT_FLOAT_EQ(defaultA.z, 7.0f);
}

TEST_F(AnimatorBindingsTest, RootCurvesGiveTheRootIndicesAndScaleMarksElevenInBoundTRS)
{
    Animator& animator = NewAnimatorHierarchy();
    // Path hash 0 addresses the root itself. The pairs come three to a binding: the first three
    // are the root's position, the last three A's scale.
    AnimationClip* clip = MakeClip(
        "Root", {AnimationPlayableTests::TransformBinding(0, kBindPosition), AnimationPlayableTests::TransformBinding(PathHash("A"), kBindScale)},
        {{0, 1}, {0, 0}, {0, 0}, {1, 2}, {1, 1}, {1, 1}});
    Play(animator, ClipNode(clip));
    const ControllerBindings& bindings = Bindings(animator);
    // 3 | 11 is 11, because 11 (8 + 2 + 1) already holds both bits of 3.
    EXPECT_EQ(bindings.boundTRS, 3 | 11);
    // An index of 0 is the first position value; -1 means that the clip has no such curve for the
    // root.
    EXPECT_EQ(bindings.rootPositionIndex, 0);
    EXPECT_EQ(bindings.rootRotationIndex, -1);
    EXPECT_EQ(bindings.rootScaleIndex, -1);
    EXPECT_TRUE(animator.GetEvaluationConstant().hasRootValues);
}

// Constant curves that equal the scene are cut from the end, up to the
// last one that differs (1e-5).
TEST_F(AnimatorBindingsTest, ConstantCurveCutKeepsUpToTheLastDifferingCurve)
{
    struct Case
    {
        Vector3f a;
        Vector3f b;
        // Zero or more is the expected count itself. A negative value only says which curve
        // differs, because the count then depends on the hash order of the two paths.
        int32_t kept;
        bool allDropped;
    };
    // Both curves are constant: A at (1, 0, 0), A/B at (0, 2, 0).
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0, true},
        {Vector3f(1, 0, 0), Vector3f(0, 2.000001f, 0), 0, true},
        {Vector3f(1, 0, 0), Vector3f(0, 2.1f, 0), -2, false},
        {Vector3f(1.1f, 0, 0), Vector3f(0, 2, 0), -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a.x << " " << c.b.y);
        Animator& animator = NewAnimatorHierarchy();
        a->GetTransformPtr()->SetLocalPosition(c.a);
        b->GetTransformPtr()->SetLocalPosition(c.b);
        // Bindings and their values are handed over in path hash order, so the test holds
        // whichever of the two hashes is smaller.
        const bool aFirst = PathHash("A") < PathHash("A/B");
        const std::vector<float> aValues = {1, 0, 0}, bValues = {0, 2, 0};
        std::vector<float> values = aFirst ? aValues : bValues;
        values.insert(values.end(), (aFirst ? bValues : aValues).begin(), (aFirst ? bValues : aValues).end());
        AnimationClip* clip = ConstantClip("Still",
                                           {AnimationPlayableTests::TransformBinding(PathHash(aFirst ? "A" : "A/B"), kBindPosition),
                                            AnimationPlayableTests::TransformBinding(PathHash(aFirst ? "A/B" : "A"), kBindPosition)},
                                           values);
        Play(animator, ClipNode(clip));
        const ControllerBindings& bindings = Bindings(animator);
        // -1: only A differs, -2: only B; each is the first or the second
        // curve by path hash.
        const int32_t expected = c.kept >= 0 ? c.kept : (c.kept == -1) == aFirst ? 1 : 2;
        // If A sorts first and only A differs, B behind it is cut and one curve stays. If A sorts
        // second, the equal B before it is kept as well, giving two.
        EXPECT_EQ(bindings.transformBindingCount, expected);
        EXPECT_EQ(bindings.allConstantsDropped, c.allDropped);
        EXPECT_EQ(animator.GetEvaluationConstant().allConstantsDropped, c.allDropped);
        // The next case builds a hierarchy of its own and reassigns root, so this one has to go
        // while root still points to it.
        DestroyGameObjectsRootsFirst({root->GetInstanceID()});
    }
}

TEST_F(AnimatorBindingsTest, WithoutTheOptimisationEveryConstantCurveStays)
{
    Animator& animator = NewAnimatorHierarchy();
    animator.SetAllowConstantClipSamplingOptimization(false);
    AnimationClip* clip = MakeClip("Still", {AnimationPlayableTests::TransformBinding(PathHash("A"), kBindPosition)},
                                   {{0, 0}, {0, 0}, {0, 0}});
    // The curve stays at zero for the whole clip. With the optimisation switched off it is bound
    // all the same.
    Play(animator, ClipNode(clip));
    EXPECT_EQ(Bindings(animator).transformBindingCount, 1);
    EXPECT_FALSE(Bindings(animator).allConstantsDropped);
}

TEST_F(AnimatorBindingsTest, DestroyingABoundTransformNullsItsBindingAndWriteBackSkipsIt)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationPlayableOutput* output = Play(animator, ClipNode(MoveClip(), 0.5));
    // The reference is held across the destruction below. The loop tests each pointer because a
    // destroyed transform leaves a null entry behind.
    const ControllerBindings& bindings = Bindings(animator);
    DestroyObjectChecked(b);
    b = nullptr;
    int32_t live = 0;
    for (int32_t i = 0; i < bindings.transformBindingCount; ++i)
        live += bindings.transformBindings[i].transform != nullptr;
    EXPECT_EQ(live, 1);
    // A's curve still has to be written after B is gone. The clip sits at time 0.5, where A's x is
    // 0.5.
    Frame(output);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);
}

TEST_F(AnimatorBindingsTest, ReleaseEmptiesTheClipsAndZeroesTheConstant)
{
    Animator& animator = NewAnimatorHierarchy();
    Play(animator, ClipNode(MoveClip()));
    ASSERT_TRUE(animator.EnsureInitialised());
    EXPECT_EQ(animator.GetClips().size(), 1u);
    EXPECT_NE(animator.GetEvaluationConstant().valueConstant, nullptr);
    // Releases what EnsureInitialised set up while the animator itself lives on, so the getters
    // below have to answer empty or null instead of stale values.
    ReleaseControllerBinding(animator);
    EXPECT_TRUE(animator.GetClips().empty());
    EXPECT_EQ(animator.GetEvaluationConstant().valueConstant, nullptr);
    EXPECT_EQ(animator.GetBoundSelf(), nullptr);
    EXPECT_EQ(animator.GetClipLinks().GetCount(), 0);
}
} // namespace AnimatorTests
