#include "tests/Runtime/Animation/AnimatorTestSupport.h"

#include "Runtime/Animation/AnimatorRootMotion.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace AnimatorTests
{
namespace
{
class AnimatorUpdateTest : public AnimatorTest
{
protected:
    static void Passes(const std::vector<AnimationPlayableOutput*>& list, bool stateMachine, bool evaluation,
                       bool forced = false)
    {
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (AnimationPlayableOutput* output : list)
            outputs.push_back(output);
        UpdateAnimators(outputs, stateMachine, evaluation, forced);
    }
};
} // namespace

// The clip's time moves frame by frame; the evaluation writes the positions.
TEST_F(AnimatorUpdateTest, AClipPlayableThroughASecondOutputMovesTheHierarchy)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationClipPlayable* node = ClipNode(MoveClip());
    AnimationPlayableOutput* output = Play(animator, node);
    for (double t : {0.0, 0.25, 0.5, 1.0})
    {
        SCOPED_TRACE(t);
        node->SetTime(t);
        Frame(output);
        EXPECT_NEAR(LocalPosition(a).x, float(t), 1e-5f);
        EXPECT_NEAR(LocalPosition(b).y, float(2 * t), 1e-5f);
        // The animator's own transform is not written by the write-back.
        EXPECT_EQ(LocalPosition(root).x, 0.0f);
    }
}

// Curves of two transforms in mixed order: each transform ends with its own
// position, its rotation at unit length and its scale.
TEST_F(AnimatorUpdateTest, EachTransformTakesItsOwnPositionRotationAndScale)
{
    using AnimationPlayableTests::TransformBinding;
    Animator& animator = NewAnimatorHierarchy();
    AnimationClip* clip =
        MakeClip("Pose",
                 {TransformBinding(PathHash("A"), kBindPosition), TransformBinding(PathHash("A/B"), kBindQuaternion),
                  TransformBinding(PathHash("A"), kBindScale), TransformBinding(PathHash("A/B"), kBindPosition),
                  TransformBinding(PathHash("A"), kBindQuaternion), TransformBinding(PathHash("A/B"), kBindScale)},
                 {{0, 2}, {0, 0}, {0, 4},         // A position (1, 0, 2)
                  {0, 0}, {0, 2}, {0, 0}, {2, 2}, // B rotation (0, 1, 0, 2)
                  {1, 3}, {1, 1}, {1, 1},         // A scale (2, 1, 1)
                  {0, 0}, {0, 6}, {0, 0},         // B position (0, 3, 0)
                  {0, 0}, {0, 0}, {0, 2}, {2, 2}, // A rotation (0, 0, 1, 2)
                  {1, 1}, {1, 1}, {1, 5}});       // B scale (1, 1, 3)
    AnimationPlayableOutput* output = Play(animator, ClipNode(clip, 0.5));
    const float n = 1.0f / std::sqrt(5.0f);
    struct Expected
    {
        GameObject* object;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    // A second frame writes the same values again.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame(output);
        for (const Expected& e : {Expected{a, Vector3f(1, 0, 2), Quaternionf(0, 0, n, 2 * n), Vector3f(2, 1, 1)},
                                  Expected{b, Vector3f(0, 3, 0), Quaternionf(0, n, 0, 2 * n), Vector3f(1, 1, 3)}})
        {
            Transform& t = *e.object->GetTransformPtr();
            const Vector3f position = t.GetLocalPosition(), scale = t.GetLocalScale();
            const Quaternionf rotation = t.GetLocalRotation();
            EXPECT_NEAR(position.x, e.position.x, 1e-5f);
            EXPECT_NEAR(position.y, e.position.y, 1e-5f);
            EXPECT_NEAR(position.z, e.position.z, 1e-5f);
            EXPECT_NEAR(rotation.x, e.rotation.x, 1e-5f);
            EXPECT_NEAR(rotation.y, e.rotation.y, 1e-5f);
            EXPECT_NEAR(rotation.z, e.rotation.z, 1e-5f);
            EXPECT_NEAR(rotation.w, e.rotation.w, 1e-5f);
            EXPECT_NEAR(scale.x, e.scale.x, 1e-5f);
            EXPECT_NEAR(scale.y, e.scale.y, 1e-5f);
            EXPECT_NEAR(scale.z, e.scale.z, 1e-5f);
        }
    }
}

TEST_F(AnimatorUpdateTest, OnlyTheEvaluationPassWrites)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationClipPlayable* node = ClipNode(MoveClip(), 0.5);
    AnimationPlayableOutput* output = Play(animator, node);
    Passes({output}, true, false);
    EXPECT_EQ(LocalPosition(a).x, 0.0f);
    Passes({output}, false, true);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);
}

// Gather: disabled animators only when forced; outputs without a source
// or target are skipped.
TEST_F(AnimatorUpdateTest, ADisabledAnimatorIsEvaluatedOnlyWhenForced)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationPlayableOutput* output = Play(animator, ClipNode(MoveClip(), 0.5));
    animator.SetEnabled(false);
    Passes({output}, true, true);
    EXPECT_EQ(LocalPosition(a).x, 0.0f);
    Passes({output}, true, true, true);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);

    AnimationPlayableOutput* empty = CreateAnimationOutput(*graph, "Empty");
    empty->SetTarget(&animator);
    AnimationPlayableOutput* untargeted = CreateAnimationOutput(*graph, "Nowhere");
    untargeted->SetSourcePlayable(ClipNode(MoveClip("Loose"), 0.75));
    Passes({empty, untargeted}, true, true, true);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);
}

// Invisible with CullTransformWrites: the state machine runs, nothing is
// evaluated. CullAll: nothing at all once the first evaluation is done.
TEST_F(AnimatorUpdateTest, InvisibleAnimatorsFollowTheirCullingMode)
{
    struct Case
    {
        int32_t culling;
        bool stateMachineRuns;
    };
    for (const Case& c : {Case{Animator::kCullTransformWrites, true}, Case{Animator::kCullAll, false}})
    {
        SCOPED_TRACE(c.culling);
        Animator& animator = NewAnimatorHierarchy();
        // A root curve shows the state-machine pass: the root follows it there.
        AnimationClip* clip = MakeClip("Root", {AnimationPlayableTests::TransformBinding(0, kBindPosition),
                                                AnimationPlayableTests::TransformBinding(PathHash("A"), kBindPosition)},
                                       {{0, 4}, {0, 0}, {0, 0}, {0, 1}, {0, 0}, {0, 0}});
        AnimationPlayableOutput* output = Play(animator, ClipNode(clip, 0.5));
        animator.SetCullingMode(c.culling);
        ASSERT_TRUE(animator.EnsureInitialised());
        animator.GetAvatarBinding().memory->m_FirstEval = false;
        animator.SetVisible(false);
        Frame(output);
        EXPECT_EQ(LocalPosition(root).x, c.stateMachineRuns ? 2.0f : 0.0f);
        EXPECT_EQ(LocalPosition(a).x, 0.0f);
        // The first evaluation still pending lets the state machine run.
        animator.GetAvatarBinding().memory->m_FirstEval = true;
        Passes({output}, true, false);
        EXPECT_FLOAT_EQ(LocalPosition(root).x, 2.0f);
        DestroyGameObjectsRootsFirst({root->GetInstanceID()});
    }
}

TEST_F(AnimatorUpdateTest, CullAllPausesTheSourcesWhileInvisible)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationClipPlayable* node = ClipNode(MoveClip());
    Play(animator, node);
    animator.SetCullingMode(Animator::kCullAll);
    animator.SetVisible(false);
    EXPECT_EQ(node->GetPlayState(), kPlayStatePaused);
    animator.SetCullingMode(Animator::kCullTransformWrites);
    animator.SetVisible(false);
    EXPECT_EQ(node->GetPlayState(), kPlayStatePlaying);
}

// Two outputs of one animator make one record: evaluated through a
// temporary output and blended, the second at full weight over the first.
TEST_F(AnimatorUpdateTest, OutputsOfOneAnimatorAreBlendedInOneRecord)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationPlayableOutput* first = Play(animator, ClipNode(MoveClip("First"), 0.25));
    AnimationClip* onlyA = MakeClip("OnlyA", {AnimationPlayableTests::TransformBinding(PathHash("A"), kBindPosition)},
                                    {{0, 4}, {0, 0}, {0, 0}});
    AnimationPlayableOutput* second = Play(animator, ClipNode(onlyA, 0.5));
    Passes({first, second}, true, true);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 2.0f);
    // B comes from the first output only.
    EXPECT_FLOAT_EQ(LocalPosition(b).y, 0.5f);
    // A third output of the same animator joins the record too.
    AnimationClip* onlyB = MakeClip("OnlyB", {AnimationPlayableTests::TransformBinding(PathHash("A/B"), kBindPosition)},
                                    {{0, 0}, {0, 2}, {0, 8}});
    AnimationPlayableOutput* third = Play(animator, ClipNode(onlyB, 0.5));
    Passes({first, second, third}, true, true);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 2.0f);
    EXPECT_FLOAT_EQ(LocalPosition(b).y, 1.0f);
    EXPECT_FLOAT_EQ(LocalPosition(b).z, 4.0f);
}

// Requested values that no node wrote take the scene's defaults.
TEST_F(AnimatorUpdateTest, UnwrittenValuesTakeTheDefaults)
{
    Animator& animator = NewAnimatorHierarchy();
    b->GetTransformPtr()->SetLocalPosition(Vector3f(3, 3, 3));
    AnimationPlayableOutput* both = Play(animator, ClipNode(MoveClip(), 0.5));
    AnimationClip* onlyA = MakeClip("OnlyA", {AnimationPlayableTests::TransformBinding(PathHash("A"), kBindPosition)},
                                    {{0, 4}, {0, 0}, {0, 0}});
    AnimationPlayableOutput* single = Play(animator, ClipNode(onlyA, 0.5));
    // The first output plays no more: only the second writes, B keeps its default.
    both->SetSourcePlayable(nullptr);
    Passes({single}, true, true);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 2.0f);
    EXPECT_EQ(LocalPosition(b), Vector3f(3, 3, 3));
}

// Without root motion the root transform takes the clip's root values in
// the state-machine pass.
TEST_F(AnimatorUpdateTest, WithoutRootMotionTheRootFollowsTheRootCurves)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationClip* clip = MakeClip("Root", {AnimationPlayableTests::TransformBinding(0, kBindPosition)},
                                   {{0, 4}, {0, 0}, {0, -2}});
    AnimationClipPlayable* node = ClipNode(clip);
    AnimationPlayableOutput* output = Play(animator, node);
    for (double t : {0.25, 0.5})
    {
        node->SetTime(t);
        Frame(output);
        EXPECT_FLOAT_EQ(LocalPosition(root).x, float(4 * t));
        EXPECT_FLOAT_EQ(LocalPosition(root).z, float(-2 * t));
    }
}

// A value that is not finite is not written; one warning per animator and
// frame.
TEST_F(AnimatorUpdateTest, NonFiniteValuesAreSkippedWithOneWarningPerFrame)
{
    Animator& animator = NewAnimatorHierarchy();
    a->GetTransformPtr()->SetLocalPosition(Vector3f(7, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AnimationClip* clip = MakeClip("Broken",
                                   {AnimationPlayableTests::TransformBinding(PathHash("A"), kBindPosition),
                                    AnimationPlayableTests::TransformBinding(PathHash("A/B"), kBindPosition)},
                                   {{nan, nan}, {0, 0}, {0, 0}, {0, 0}, {0, 2}, {0, 0}});
    AnimationPlayableOutput* output = Play(animator, ClipNode(clip, 0.5));
    for (int frame = 1; frame <= 2; ++frame)
    {
        LogEntries log;
        Frame(output);
        EXPECT_EQ(log.Count("not a finite number"), 1u);
        EXPECT_EQ(LocalPosition(a).x, 7.0f);
        EXPECT_FLOAT_EQ(LocalPosition(b).y, 1.0f);
    }
}

// Each component of each kind: a position or scale component that is not
// finite keeps that kind of the transform as it was (one warning); the other
// kinds are written. Rotation curves that are not finite sample as the
// identity, which is written without a warning.
TEST_F(AnimatorUpdateTest, ANonFiniteComponentSkipsOnlyItsOwnKind)
{
    using AnimationPlayableTests::TransformBinding;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Curves 0-2 position, 3-6 rotation, 7-9 scale.
    const float good[10] = {1, 2, 3, 0, 0.6f, 0, 0.8f, 2, 3, 4};
    const struct
    {
        int curve;
        float bad;
    } cases[] = {{0, nan}, {1, inf}, {2, -inf}, {3, inf}, {4, nan}, {5, -inf}, {6, nan}, {7, inf}, {8, nan}, {9, -inf}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.curve);
        Animator& animator = NewAnimatorHierarchy();
        Transform& t = *a->GetTransformPtr();
        t.SetLocalPosition(Vector3f(7, 0, 0));
        t.SetLocalRotation(Quaternionf(0.6f, 0, 0, 0.8f));
        std::vector<std::pair<float, float>> curves;
        for (int k = 0; k < 10; ++k)
        {
            const float v = k == c.curve ? c.bad : good[k];
            curves.push_back({v, v});
        }
        AnimationClip* clip = MakeClip("Broken",
                                       {TransformBinding(PathHash("A"), kBindPosition),
                                        TransformBinding(PathHash("A"), kBindQuaternion),
                                        TransformBinding(PathHash("A"), kBindScale)},
                                       curves);
        AnimationPlayableOutput* output = Play(animator, ClipNode(clip, 0.5));
        LogEntries log;
        Frame(output);
        const bool rotationCase = c.curve >= 3 && c.curve < 7;
        EXPECT_EQ(log.Count("not a finite number"), rotationCase ? 0u : 1u);
        const Vector3f position = t.GetLocalPosition(), scale = t.GetLocalScale();
        const Quaternionf rotation = t.GetLocalRotation();
        const Vector3f wantPosition = c.curve < 3 ? Vector3f(7, 0, 0) : Vector3f(1, 2, 3);
        const Quaternionf wantRotation = rotationCase ? Quaternionf(0, 0, 0, 1) : Quaternionf(0, 0.6f, 0, 0.8f);
        const Vector3f wantScale = c.curve >= 7 ? Vector3f(1, 1, 1) : Vector3f(2, 3, 4);
        EXPECT_NEAR(position.x, wantPosition.x, 1e-5f);
        EXPECT_NEAR(position.y, wantPosition.y, 1e-5f);
        EXPECT_NEAR(position.z, wantPosition.z, 1e-5f);
        EXPECT_NEAR(rotation.x, wantRotation.x, 1e-5f);
        EXPECT_NEAR(rotation.y, wantRotation.y, 1e-5f);
        EXPECT_NEAR(rotation.z, wantRotation.z, 1e-5f);
        EXPECT_NEAR(rotation.w, wantRotation.w, 1e-5f);
        EXPECT_NEAR(scale.x, wantScale.x, 1e-5f);
        EXPECT_NEAR(scale.y, wantScale.y, 1e-5f);
        EXPECT_NEAR(scale.z, wantScale.z, 1e-5f);
    }
}

// Many animators on the workers; two of them in one hierarchy, written by
// one job one after the other.
TEST_F(AnimatorUpdateTest, AnimatorsRunAsJobsAndShareAHierarchysWriteBack)
{
    CreateJobQueue("Animator Test Jobs", "Animator Worker", 4);
    std::vector<AnimationPlayableOutput*> outputs;
    std::vector<GameObject*> moved;
    std::vector<AnimationClipPlayable*> nodes;
    for (int i = 0; i < 12; ++i)
    {
        Animator& animator = NewAnimatorHierarchy();
        AnimationClipPlayable* node = ClipNode(MoveClip());
        nodes.push_back(node);
        outputs.push_back(Play(animator, node));
        moved.push_back(a);
    }
    // A nested animator on B of the last hierarchy, animating its own "A".
    GameObject& nestedA = NewObject("A", b);
    Animator* nested = static_cast<Animator*>(AddComponent(*b, &TypeRecords::Animator));
    AnimationClipPlayable* nestedNode = ClipNode(MoveClip("Nested"));
    nodes.push_back(nestedNode);
    outputs.push_back(Play(*nested, nestedNode));
    moved.push_back(&nestedA);
    EXPECT_EQ(nested->GetTransformPtr()->GetTransformAccess().hierarchy,
              root->GetTransformPtr()->GetTransformAccess().hierarchy);
    for (int frame = 1; frame <= 4; ++frame)
    {
        for (AnimationClipPlayable* node : nodes)
            node->SetTime(0.25 * frame);
        Passes(outputs, true, true);
        for (GameObject* object : moved)
            EXPECT_FLOAT_EQ(LocalPosition(object).x, 0.25f * float(frame));
    }
    DestroyJobQueue();
}

// Animators nested in one hierarchy, each setting the same transform: the
// write-back goes in gather order, so the last output gathered wins. Enough
// of them that an unstable sort of the write group would reorder them.
TEST_F(AnimatorUpdateTest, NestedAnimatorsOfOneHierarchyWriteInGatherOrder)
{
    using AnimationPlayableTests::TransformBinding;
    constexpr int kNested = 24;
    // N0 > N1 > ... > N23 > A, an animator on each N.
    std::vector<Animator*> animators;
    GameObject* parent = nullptr;
    for (int i = 0; i < kNested; ++i)
    {
        parent = &NewObject("N", parent);
        animators.push_back(static_cast<Animator*>(AddComponent(*parent, &TypeRecords::Animator)));
        ASSERT_NE(animators.back(), nullptr);
    }
    GameObject& leaf = NewObject("A", parent);
    std::vector<AnimationPlayableOutput*> byAnimator;
    for (int i = 0; i < kNested; ++i)
    {
        std::string path;
        for (int depth = i + 1; depth < kNested; ++depth)
            path += "N/";
        path += "A";
        AnimationClip* clip = ConstantClip("Set", {TransformBinding(PathHash(path.c_str()), kBindPosition)},
                                           {float(i + 1), 0.0f, 0.0f});
        byAnimator.push_back(Play(*animators[size_t(i)], ClipNode(clip)));
    }

    struct Case
    {
        const char* name;
        std::vector<int> order;
    };
    std::vector<int> forward(kNested);
    for (int i = 0; i < kNested; ++i)
        forward[size_t(i)] = i;
    std::vector<int> backward(forward.rbegin(), forward.rend());
    std::vector<int> mixed;
    for (int i = 0; i < kNested; ++i)
        mixed.push_back((i * 7 + 3) % kNested);
    for (const Case& c : {Case{"forward", forward}, Case{"backward", backward}, Case{"mixed", mixed}})
    {
        SCOPED_TRACE(c.name);
        std::vector<AnimationPlayableOutput*> outputs;
        for (int index : c.order)
            outputs.push_back(byAnimator[size_t(index)]);
        Passes(outputs, true, true);
        EXPECT_FLOAT_EQ(LocalPosition(&leaf).x, float(c.order.back() + 1));
    }
}

// The director runs the passes at the stages the update mode chose.
TEST_F(AnimatorUpdateTest, TheDirectorRunsThePassesAtTheUpdateModesStages)
{
    struct Case
    {
        int32_t mode;
        int32_t stateMachineStage;
        int32_t evaluationStage;
    };
    for (const Case& c : {Case{Animator::kUpdateWithFrame, 3, 4}, Case{Animator::kUpdateWithFixedStep, 0, 1}})
    {
        SCOPED_TRACE(c.mode);
        Animator& animator = NewAnimatorHierarchy();
        animator.SetUpdateMode(c.mode);
        Play(animator, ClipNode(MoveClip(), 0.5));
        graph->Play();
        DirectorRuntime& runtime = *GetDirectorRuntime();
        runtime.ProcessGraphCommands();
        for (int32_t stage = 0; stage < 6; ++stage)
        {
            if (stage == c.stateMachineStage || stage == c.evaluationStage)
                continue;
            runtime.InvokeStageCallbacks(stage);
        }
        EXPECT_EQ(LocalPosition(a).x, 0.0f);
        runtime.InvokeStageCallbacks(c.stateMachineStage);
        runtime.InvokeStageCallbacks(c.evaluationStage);
        EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);
        graph->Stop();
        runtime.ProcessGraphCommands();
        DestroyGameObjectsRootsFirst({root->GetInstanceID()});
    }
}

// The animated transforms' change messages at the end of the evaluation
// pass: a receiver under the animator hears each frame's change; without one
// nothing is left pending for a receiver that comes later, also when a
// change handler of an earlier animator's hierarchy moved this hierarchy
// during the same pass.
TEST_F(AnimatorUpdateTest, AnimatedTransformsAreFlushedToTheirChangeReceivers)
{
    struct Case
    {
        const char* name;
        bool receiverOnA;
        bool receiverOnB;
        // A second animator first in the batch, its own A heard by a recorder
        // that moves this animator's root when told.
        bool earlierHandlerMovesRoot;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"receiver on A", true, false, false, {"OnTransformChanged:A:0x1", "OnTransformChanged:A:0x1"}},
        {"receiver on B", false, true, false, {"OnTransformChanged:B:0x1", "OnTransformChanged:B:0x1"}},
        {"no receiver", false, false, false, {}},
        // Only the earlier animator's A is heard.
        {"root moved by an earlier handler", false, false, true,
         {"OnTransformChanged:A:0x1", "OnTransformChanged:A:0x1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<AnimationPlayableOutput*> outputs;
        AnimationClipPlayable* earlierNode = nullptr;
        GameObject* earlierA = nullptr;
        if (c.earlierHandlerMovesRoot)
        {
            Animator& earlier = NewAnimatorHierarchy();
            earlierA = a;
            earlierNode = ClipNode(MoveClip("Earlier"));
            outputs.push_back(Play(earlier, earlierNode));
        }
        Animator& animator = NewAnimatorHierarchy();
        AnimationClipPlayable* node = ClipNode(MoveClip());
        outputs.push_back(Play(animator, node));
        if (c.receiverOnA)
            AddComponent(*a, &g_TestRecorderType);
        if (c.receiverOnB)
            AddComponent(*b, &g_TestRecorderType);
        GameObject* movedRoot = root;
        if (earlierA != nullptr)
        {
            auto* recorder = static_cast<TestRecorder*>(AddComponent(*earlierA, &g_TestRecorderType));
            recorder->hook = [movedRoot](TestRecorder&, const std::string& event)
            {
                if (event == "OnTransformChanged")
                    movedRoot->GetTransformPtr()->SetLocalPosition(LocalPosition(movedRoot) + Vector3f(1, 0, 0));
            };
        }
        TestEvents().clear();
        for (int frame = 1; frame <= 2; ++frame)
        {
            if (earlierNode != nullptr)
                earlierNode->SetTime(0.25 * frame);
            node->SetTime(0.25 * frame);
            Passes(outputs, true, true);
        }
        EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"), c.told);
        if (earlierA != nullptr)
            EXPECT_EQ(LocalPosition(movedRoot).x, 2.0f);

        // A receiver on every transform now: a flush tells nobody, nothing of
        // the passes is still pending.
        for (GameObject* object : {root, a, b})
            if (object->QueryComponent(&g_TestRecorderType) == nullptr)
                AddComponent(*object, &g_TestRecorderType);
        TestEvents().clear();
        root->GetTransformPtr()->FlushPendingChanges(0);
        EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"), std::vector<std::string>{});
    }
}

TEST_F(AnimatorUpdateTest, WriteDefaultValuesPutsTheSceneBack)
{
    Animator& animator = NewAnimatorHierarchy();
    a->GetTransformPtr()->SetLocalPosition(Vector3f(9, 8, 7));
    AnimationPlayableOutput* output = Play(animator, ClipNode(MoveClip(), 0.5));
    Frame(output);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);
    WriteDefaultValues(animator);
    EXPECT_EQ(LocalPosition(a), Vector3f(9, 8, 7));
}
} // namespace AnimatorTests

namespace AnimatorTests
{
namespace
{
class AnimatorRootMotionTest : public AnimatorTest
{
protected:
    // Frames of dt 0.25 from clip time 0: the motion runs x 0 to distance
    // over the second.
    void Frames(AnimationPlayableOutput* output, AnimationClipPlayable* node, int count)
    {
        for (int i = 1; i <= count; ++i)
        {
            node->SetTime(0.25 * i);
            graph->SetLastDeltaTime(0.25);
            Frame(output);
        }
    }
};
} // namespace

TEST_F(AnimatorRootMotionTest, BuiltInRootMotionMovesTheRootInWorldSpace)
{
    struct Case
    {
        const char* name;
        bool apply;
        float distance;
        float expectedX;
        float expectedZ;
        bool turnedParent;
    };
    const Case cases[] = {
        {"two frames of 0.5", true, 2.0f, 1.0f, 0.0f, false},
        {"under a parent turned a quarter about y", true, 2.0f, 0.0f, -1.0f, true},
        {"zero velocity leaves it", true, 0.0f, 0.0f, 0.0f, false},
        {"root motion off", false, 2.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* parent = nullptr;
        Animator& animator = NewAnimatorHierarchy();
        if (c.turnedParent)
        {
            parent = &NewObject("Parent");
            parent->GetTransformPtr()->SetLocalRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
            root->GetTransformPtr()->SetParent(parent->GetTransformPtr(), false);
        }
        animator.SetApplyRootMotion(c.apply);
        animator.Reinitialise();
        AnimationClipPlayable* node = ClipNode(MotionClip("Walk", c.distance), 0.0);
        AnimationPlayableOutput* output = Play(animator, node);
        Frames(output, node, 2);
        const Vector3f world = root->GetTransformPtr()->GetPosition();
        EXPECT_NEAR(world.x, c.expectedX, 1e-4f);
        EXPECT_NEAR(world.z, c.expectedZ, 1e-4f);
        EXPECT_NEAR(LocalPosition(root).x, c.apply ? std::fabs(c.distance) / 2 : 0.0f, 1e-4f);
        if (c.apply && c.distance != 0.0f)
            EXPECT_NEAR(Magnitude(animator.GetRootMotion().velocity), c.distance, 1e-3f);
        DestroyGameObjectsRootsFirst({(parent != nullptr ? parent : root)->GetInstanceID()});
    }
}

TEST_F(AnimatorRootMotionTest, RootMotionFollowsARootTurnedBetweenFrames)
{
    // The first frame walks along x; the root is then turned a quarter about
    // y, and the second frame walks along the turned x, which is -z.
    Animator& animator = NewAnimatorHierarchy();
    animator.SetApplyRootMotion(true);
    animator.Reinitialise();
    AnimationClipPlayable* node = ClipNode(MotionClip("Walk", 2.0f), 0.0);
    AnimationPlayableOutput* output = Play(animator, node);
    Frames(output, node, 1);
    EXPECT_NEAR(root->GetTransformPtr()->GetPosition().x, 0.5f, 1e-4f);
    root->GetTransformPtr()->SetLocalRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    node->SetTime(0.5);
    graph->SetLastDeltaTime(0.25);
    Frame(output);
    const Vector3f world = root->GetTransformPtr()->GetPosition();
    EXPECT_NEAR(world.x, 0.5f, 1e-4f);
    EXPECT_NEAR(world.z, -0.5f, 1e-4f);
    DestroyGameObjectsRootsFirst({root->GetInstanceID()});
}

// Through parents with negative and vanishing scales.
TEST_F(AnimatorRootMotionTest, WriteRootTransformGoesThroughTheParents)
{
    GameObject& top = NewObject("Top");
    GameObject& middle = NewObject("Middle", &top);
    GameObject& leaf = NewObject("Leaf", &middle);
    top.GetTransformPtr()->SetLocalPosition(Vector3f(1, 2, 3));
    top.GetTransformPtr()->SetLocalScale(Vector3f(-2, 1, 1));
    middle.GetTransformPtr()->SetLocalScale(Vector3f(1, 1e-10f, 1));
    kinova::math::xform x;
    x.t = kinova::math::float4(5, 7, 3, 0);
    const TransformAccess access = leaf.GetTransformPtr()->GetTransformAccess();
    EXPECT_TRUE(WriteRootTransform(access, x));
    const Vector3f local = leaf.GetTransformPtr()->GetLocalPosition();
    // x: (5 - 1) / -2; y: below 1e-9 gives 0; z: 0.
    EXPECT_NEAR(local.x, -2.0f, 1e-5f);
    EXPECT_EQ(local.y, 0.0f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    const Quaternionf q = leaf.GetTransformPtr()->GetLocalRotation();
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // The same again changes nothing.
    EXPECT_FALSE(WriteRootTransform(access, x));
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A component that destroys the animator when it hears the built-in root
// motion: later steps of the batch skip that animator and go on with the
// others.
TEST_F(AnimatorRootMotionTest, AnAnimatorDestroyedByACallbackIsSkippedByTheRestOfTheBatch)
{
    static const bool registered = []
    {
        GetMessageHandler().RegisterCallback(&g_TestRecorderType, kOnAnimatorMoveBuiltin, &TestRecorder::OnMessage,
                                             kOnAnimatorMoveBuiltin.parameterType);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)registered;
    Animator& doomed = NewAnimatorHierarchy();
    GameObject* doomedA = a;
    TestRecorder* recorder = static_cast<TestRecorder*>(AddComponent(*root, &g_TestRecorderType));
    ASSERT_NE(recorder, nullptr);
    doomed.SetApplyRootMotion(true);
    doomed.Reinitialise();
    recorder->hook = [&doomed](TestRecorder&, const std::string& event)
    {
        if (event == "OnAnimatorMoveBuiltin")
            DestroyObjectChecked(&doomed);
    };
    AnimationClipPlayable* doomedNode = ClipNode(MotionClip("Walk", 2.0f), 0.0);
    AnimationPlayableOutput* doomedOutput = Play(doomed, doomedNode);
    Animator& survivor = NewAnimatorHierarchy();
    AnimationClipPlayable* survivorNode = ClipNode(MoveClip(), 0.0);
    AnimationPlayableOutput* survivorOutput = Play(survivor, survivorNode);
    doomedNode->SetTime(0.25);
    survivorNode->SetTime(0.5);
    graph->SetLastDeltaTime(0.25);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(doomedOutput);
    outputs.push_back(survivorOutput);
    UpdateAnimators(outputs, true, true, false);
    EXPECT_EQ(doomedOutput->GetTarget(), nullptr);
    EXPECT_EQ(LocalPosition(doomedA).x, 0.0f);
    EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);
}

// An animator with nothing to do after its state-machine job skips the
// main-thread steps, but only until a message may have run a script: here
// an earlier animator's receiver turns the later one's root motion on
// mid-batch, and the later one must still send its own message.
TEST_F(AnimatorRootMotionTest, AChangeMadeByAnEarlierAnimatorsMessageReachesALaterAnimator)
{
    static const bool registered = []
    {
        GetMessageHandler().RegisterCallback(&g_TestRecorderType, kOnAnimatorMoveBuiltin, &TestRecorder::OnMessage,
                                             kOnAnimatorMoveBuiltin.parameterType);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)registered;
    struct Case
    {
        const char* name;
        bool laterAppliesFromTheStart;
        bool earlierTurnsItOn;
        int expectedLaterMessages;
    };
    const Case cases[] = {
        {"later idle, left alone", false, false, 0},
        {"later idle, turned on by the earlier's message", false, true, 1},
        {"later applying from the start", true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Animator& earlier = NewAnimatorHierarchy();
        TestRecorder* earlierRecorder = static_cast<TestRecorder*>(AddComponent(*root, &g_TestRecorderType));
        ASSERT_NE(earlierRecorder, nullptr);
        earlier.SetApplyRootMotion(true);
        earlier.Reinitialise();
        AnimationClipPlayable* earlierNode = ClipNode(MotionClip("Walk", 2.0f), 0.0);
        AnimationPlayableOutput* earlierOutput = Play(earlier, earlierNode);
        Animator& later = NewAnimatorHierarchy();
        TestRecorder* laterRecorder = static_cast<TestRecorder*>(AddComponent(*root, &g_TestRecorderType));
        ASSERT_NE(laterRecorder, nullptr);
        later.SetApplyRootMotion(c.laterAppliesFromTheStart);
        later.Reinitialise();
        AnimationClipPlayable* laterNode = ClipNode(MoveClip(), 0.0);
        AnimationPlayableOutput* laterOutput = Play(later, laterNode);
        int earlierMessages = 0;
        int laterMessages = 0;
        earlierRecorder->hook = [&](TestRecorder&, const std::string& event)
        {
            if (event != "OnAnimatorMoveBuiltin")
                return;
            ++earlierMessages;
            if (c.earlierTurnsItOn)
                later.SetApplyRootMotion(true);
        };
        laterRecorder->hook = [&](TestRecorder&, const std::string& event)
        {
            if (event == "OnAnimatorMoveBuiltin")
                ++laterMessages;
        };
        earlierNode->SetTime(0.25);
        laterNode->SetTime(0.25);
        graph->SetLastDeltaTime(0.25);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(earlierOutput);
        outputs.push_back(laterOutput);
        UpdateAnimators(outputs, true, true, false);
        EXPECT_EQ(earlierMessages, 1);
        EXPECT_EQ(laterMessages, c.expectedLaterMessages);
        earlierRecorder->hook = nullptr;
        laterRecorder->hook = nullptr;
    }
}
} // namespace AnimatorTests

namespace AnimatorTests
{
namespace
{
// Whole player-loop frames at a clock the test moves.
class AnimatorPlayerLoopTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        s_LoopNow = 0.0;
        TimeManager::SetTimeSource([] { return s_LoopNow; });
        m_Time->ResetTime(false);
        RegisterDefaultPlayerLoopCallbacks();
    }
    void TearDown() override
    {
        TimeManager::SetTimeSource(nullptr);
        AnimatorTest::TearDown();
    }
    static void RunFrame(double seconds)
    {
        s_LoopNow += seconds;
        PlayerLoop();
    }
    static inline double s_LoopNow = 0.0;
};
} // namespace

// The graph plays at game time: every frame the director advances the clip
// node and the animator's passes write the hierarchy.
TEST_F(AnimatorPlayerLoopTest, AClipPlayableMovesTheHierarchyFrameByFrame)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationClipPlayable* node = ClipNode(MoveClip());
    Play(animator, node);
    graph->SetTimeSource(kGraphScaledTime);
    graph->Play();
    GetDirectorRuntime()->ProcessGraphCommands();
    // The first frames start the clock and the graph.
    RunFrame(0.0);
    RunFrame(0.25);
    const double start = node->GetTime();
    std::vector<float> seen;
    for (int frame = 1; frame <= 3; ++frame)
    {
        RunFrame(0.25);
        const float t = float(node->GetTime());
        EXPECT_NEAR(t - float(start), 0.25f * float(frame), 1e-4f) << frame;
        EXPECT_NEAR(LocalPosition(a).x, t, 1e-4f) << frame;
        EXPECT_NEAR(LocalPosition(b).y, 2.0f * t, 1e-4f) << frame;
        seen.push_back(LocalPosition(a).x);
    }
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    EXPECT_EQ(LocalPosition(root).x, 0.0f);
}
} // namespace AnimatorTests
