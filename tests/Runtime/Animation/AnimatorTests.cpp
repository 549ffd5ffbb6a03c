/*
 * Tests the Animator component and the outputs that feed it, from defaults and stored data to
 * bindings, update stages and renderer visibility. The stream tests use loose animators and drive
 * VirtualTransfer with a writer, a reader or a type tree builder. The runtime tests build a small
 * hierarchy, attach clip playables through outputs of the test's graph and step them with Frame.
 * Two rules recur: a graph starts and stops only once ProcessGraphCommands ran, and cleared
 * bindings come back at the next frame or initialisation.
 */
#include "tests/Runtime/Animation/AnimatorTestSupport.h"

#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace AnimatorTests
{
namespace
{
// Creates the component without a game object. It is not in m_Objects, so each test that calls
// this has to destroy the result itself.
Animator* NewLooseAnimator()
{
    return static_cast<Animator*>(
        CreateObjectFromType(&TypeRecords::Animator, 0, kMemBaseObject, kCreateObjectDefault));
}

// Runs the animator's own transfer against a growing byte array. CompleteWriting comes before the
// return so that the array holds the full stream when the caller indexes into it.
dynamic_array<uint8_t> WriteAnimator(Animator& animator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kNoTransferOptions);
    writer.GetCacheWriter().Begin(cacher);
    animator.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// The reader type picks the byte order. The round trip test compares the result of End with the
// stream size, which shows that the transfer consumed the whole stream.
template <class Reader> uint64_t ReadAnimator(Animator& animator, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    Reader reader(kNoTransferOptions);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    animator.VirtualTransfer(reader);
    return reader.GetCacheReader().End();
}

// The stream bytes of the Animator part: after the component's reference
// (12 bytes) and the enabled flag with its padding (4).
constexpr size_t kAnimatorFieldsStart = 16;

class AnimatorComponentTest : public AnimatorTest
{
};
} // namespace

TEST_F(AnimatorComponentTest, IsRegisteredAndConstructedWithItsDefaults)
{
    Animator* animator = NewLooseAnimator();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetType(), &TypeRecords::Animator);
    EXPECT_EQ(TypeRecords::Animator.persistentTypeID, 95);
    EXPECT_TRUE(animator->GetEnabled());
    EXPECT_EQ(animator->GetCullingMode(), Animator::kCullNever);
    EXPECT_EQ(animator->GetUpdateMode(), Animator::kUpdateWithFrame);
    EXPECT_FALSE(animator->GetApplyRootMotion());
    EXPECT_FALSE(animator->GetLinearVelocityBlending());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_TRUE(animator->GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(animator->GetGraph().IsValid());
    EXPECT_EQ(animator->GetGraph(), kNullGraphHandle);
    EXPECT_TRUE(animator->GetOutputs().empty());
    EXPECT_TRUE(animator->GetRenderers().empty()) << "no renderer is tracked before the walk";
    EXPECT_FALSE(animator->HasStateMachineBehaviours());
    EXPECT_EQ(animator->GetBoundSelf(), nullptr);
    // The class initialisation filled the hash table.
    EXPECT_TRUE(GetCrcTable().filled);
    DestroySingleObject(animator);
}

TEST_F(AnimatorComponentTest, ResetKeepsVelocityBlendingAndTheSamplingOptimisation)
{
    Animator* animator = NewLooseAnimator();
    // Each setting gets a value other than the one a new animator has, so a setting that Reset
    // restores can be told from one it leaves alone.
    animator->SetCullingMode(Animator::kCullAll);
    animator->SetUpdateMode(Animator::kUpdateUnscaledTime);
    animator->SetApplyRootMotion(true);
    animator->SetHasTransformHierarchy(false);
    animator->SetLinearVelocityBlending(true);
    animator->SetAllowConstantClipSamplingOptimization(false);
    animator->Reset();
    EXPECT_EQ(animator->GetCullingMode(), Animator::kCullNever);
    EXPECT_EQ(animator->GetUpdateMode(), Animator::kUpdateWithFrame);
    EXPECT_FALSE(animator->GetApplyRootMotion());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_TRUE(animator->GetLinearVelocityBlending());
    EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
    DestroySingleObject(animator);
}

TEST_F(AnimatorComponentTest, TypeTreeIsVersionThreeWithFlaggedBoolsAndTwoAlignments)
{
    Animator* animator = NewLooseAnimator();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    animator->VirtualTransfer(builder);
    const TypeTreeCursor rootNode = tree.Root();
    EXPECT_EQ(rootNode.Node().m_Version, 3);
    struct Expected
    {
        const char* name;
        const char* type;
        int32_t byteSize;
        bool flagged;
        bool aligned;
    };
    // The bools come in two pairs, and only the second of a pair carries the alignment: two
    // one-byte values, then two bytes of padding, make four bytes a pair in the stream.
    const Expected expected[] = {
        {"m_Avatar", "PPtr<Avatar>", 12, false, false},
        {"m_Controller", "PPtr<RuntimeAnimatorController>", 12, false, false},
        {"m_CullingMode", "int", 4, false, false},
        {"m_UpdateMode", "int", 4, false, false},
        {"m_ApplyRootMotion", "bool", 1, true, false},
        {"m_LinearVelocityBlending", "bool", 1, true, true},
        {"m_HasTransformHierarchy", "bool", 1, true, false},
        {"m_AllowConstantClipSamplingOptimization", "bool", 1, true, true},
    };
    for (const Expected& field : expected)
    {
        SCOPED_TRACE(field.name);
        const TypeTreeCursor node = rootNode.FindByPath(field.name);
        ASSERT_TRUE(node.IsValid());
        EXPECT_STREQ(node.Type(), field.type);
        // Size 12 marks the two references, a 4-byte file ID plus an 8-byte path ID. They are
        // checked by the names of their children rather than by the size of the node.
        if (field.byteSize != 12)
            EXPECT_EQ(node.Node().m_ByteSize, field.byteSize);
        else
        {
            EXPECT_STREQ(node.FirstChild().Name(), "m_FileID");
            EXPECT_STREQ(node.FirstChild().NextSibling().Name(), "m_PathID");
        }
        EXPECT_EQ((node.Node().m_MetaFlag & 0x800000u) != 0, field.flagged);
        EXPECT_EQ((node.Node().m_MetaFlag & kAlignBytesFlag) != 0, field.aligned);
    }
    DestroySingleObject(animator);
}

TEST_F(AnimatorComponentTest, StreamRoundTripInBothByteOrders)
{
    Animator* written = NewLooseAnimator();
    written->SetCullingMode(Animator::kCullTransformWrites);
    written->SetUpdateMode(Animator::kUpdateUnscaledTime);
    written->SetApplyRootMotion(true);
    written->SetHasTransformHierarchy(false);
    dynamic_array<uint8_t> bytes = WriteAnimator(*written);
    // Two references, two ints, two bools aligned, two bools aligned.
    ASSERT_EQ(bytes.size(), kAnimatorFieldsStart + 12 + 12 + 4 + 4 + 4 + 4);
    // 16 + 24 skips the component part and the two references and lands on the culling mode at
    // byte 40. Looking at the raw bytes pins the layout, which a round trip alone would not, since
    // writer and reader could change together.
    int32_t culling = 0;
    std::memcpy(&culling, bytes.data() + kAnimatorFieldsStart + 24, 4);
    EXPECT_EQ(culling, 1);

    Animator* read = NewLooseAnimator();
    EXPECT_EQ(ReadAnimator<BinaryStreamReader>(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetCullingMode(), Animator::kCullTransformWrites);
    EXPECT_EQ(read->GetUpdateMode(), Animator::kUpdateUnscaledTime);
    EXPECT_TRUE(read->GetApplyRootMotion());
    EXPECT_FALSE(read->GetHasTransformHierarchy());
    EXPECT_TRUE(read->GetAllowConstantClipSamplingOptimization());

    // The swapped reader turns the integers around.
    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    // The swapped stream is made by hand from the first one. Only values wider than a byte are
    // turned; the enabled flag and the bools stay as they are.
    swapped.assign(bytes.begin(), bytes.end());
    for (size_t offset : {kAnimatorFieldsStart + 24, kAnimatorFieldsStart + 28})
        std::reverse(swapped.begin() + offset, swapped.begin() + offset + 4);
    // The three references start at 0 (game object), 16 (avatar) and 28 (controller). File ID and
    // path ID are turned separately, as 4 and then 8 bytes; reversing all 12 at once would also
    // trade their places.
    for (size_t offset : {size_t(0), kAnimatorFieldsStart, kAnimatorFieldsStart + 12})
    {
        std::reverse(swapped.begin() + offset, swapped.begin() + offset + 4);
        std::reverse(swapped.begin() + offset + 4, swapped.begin() + offset + 12);
    }
    Animator* swappedRead = NewLooseAnimator();
    EXPECT_EQ(ReadAnimator<BinaryStreamReaderSwapped>(*swappedRead, swapped), swapped.size());
    EXPECT_EQ(swappedRead->GetCullingMode(), Animator::kCullTransformWrites);
    EXPECT_EQ(swappedRead->GetUpdateMode(), Animator::kUpdateUnscaledTime);
    DestroySingleObject(written);
    DestroySingleObject(read);
    DestroySingleObject(swappedRead);
}

// Stored modes outside 0-2 read as 0, with one warning naming the object.
TEST_F(AnimatorComponentTest, StoredModesOutsideTheirRangeReadAsZeroWithOneWarning)
{
    struct Case
    {
        int32_t culling;
        int32_t update;
        int32_t culled;
        int32_t updated;
        size_t warnings;
    };
    // 2 is the highest mode accepted; 3 and -1 lie just outside on either side. The last row has
    // both fields out of range and expects two warnings, one for each field.
    const Case cases[] = {
        {2, 1, 2, 1, 0},
        {3, 0, 0, 0, 1},
        {0, -1, 0, 0, 1},
        {7, 99, 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.culling << " " << c.update);
        Animator* written = NewLooseAnimator();
        dynamic_array<uint8_t> bytes = WriteAnimator(*written);
        // The values are patched into the finished stream at bytes 40 and 44, so the range check
        // is met on the reading side, not in a setter.
        std::memcpy(bytes.data() + kAnimatorFieldsStart + 24, &c.culling, 4);
        std::memcpy(bytes.data() + kAnimatorFieldsStart + 28, &c.update, 4);
        Animator* read = NewLooseAnimator();
        // Declared right before the read, so that nothing logged while writing is counted.
        LogEntries log;
        ReadAnimator<BinaryStreamReader>(*read, bytes);
        EXPECT_EQ(read->GetCullingMode(), c.culled);
        EXPECT_EQ(read->GetUpdateMode(), c.updated);
        EXPECT_EQ(log.Count("The Animator"), c.warnings);
        DestroySingleObject(written);
        DestroySingleObject(read);
    }
}

// Version 2 chose the fixed step with "m_AnimatePhysics", over a stored mode.
TEST_F(AnimatorComponentTest, VersionTwoAnimatePhysicsOverridesTheStoredUpdateMode)
{
    EnsureConvertingReaderReady();
    struct Case
    {
        bool withFlag;
        uint8_t flag;
        int32_t storedMode;
        int32_t expected;
    };
    // A flag that is present decides in both directions: 1 beats the stored 0, and 0 beats the
    // stored 2. Without the flag the stored 2 is still not taken over, and the mode is
    // kUpdateWithFrame.
    const Case cases[] = {
        {true, 1, 0, Animator::kUpdateWithFixedStep},
        {true, 0, 2, Animator::kUpdateWithFrame},
        {false, 0, 2, Animator::kUpdateWithFrame},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.withFlag << " " << c.storedMode);
        StoredTree stored("Animator");
        stored.Version(2)
            .Begin("m_GameObject", "PPtr<GameObject>")
            .Field("m_FileID", "int", 4)
            .Field("m_PathID", "SInt64", 8)
            .End()
            .Field("m_Enabled", "UInt8", 1)
            .Align()
            .Begin("m_Avatar", "PPtr<Avatar>")
            .Field("m_FileID", "int", 4)
            .Field("m_PathID", "SInt64", 8)
            .End()
            .Begin("m_Controller", "PPtr<RuntimeAnimatorController>")
            .Field("m_FileID", "int", 4)
            .Field("m_PathID", "SInt64", 8)
            .End()
            .Field("m_CullingMode", "int", 4)
            .Field("m_UpdateMode", "int", 4);
        if (c.withFlag)
            stored.Field("m_AnimatePhysics", "bool", 1).Align();
        TypeTree& tree = stored.Finish();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // 16 bytes for the component part, 24 for two references, 8 for two modes and 4 for the
        // flag with its padding: 52 bytes with the flag, 48 without.
        bytes.resize(16 + 24 + 8 + (c.withFlag ? 4 : 0));
        std::memset(bytes.data(), 0, bytes.size());
        // Byte 12 is m_Enabled, after the 12-byte reference. Byte 44 is m_UpdateMode (16 + 24,
        // then 4 for the culling mode), and byte 48 is the flag. The rest stays zero.
        bytes[12] = 1;
        std::memcpy(bytes.data() + 44, &c.storedMode, 4);
        if (c.withFlag)
            bytes[48] = c.flag;
        Animator* animator = NewLooseAnimator();
        ConvertingRead read(tree, std::move(bytes));
        animator->VirtualTransfer(read.reader);
        EXPECT_EQ(animator->GetUpdateMode(), c.expected);
        DestroySingleObject(animator);
    }
}

TEST_F(AnimatorComponentTest, ActivationCreatesThePrivateGraphWithItsNamedOutput)
{
    struct Case
    {
        int32_t updateMode;
        int32_t stage;
        GraphTimeSource timeSource;
    };
    // kUpdateUnscaledTime shares stage 3 with kUpdateWithFrame and differs in the time source; the
    // fixed step differs in the stage.
    for (const Case& c : {Case{Animator::kUpdateWithFrame, 3, kGraphScaledTime},
                          Case{Animator::kUpdateWithFixedStep, 0, kGraphScaledTime},
                          Case{Animator::kUpdateUnscaledTime, 3, kGraphUnscaledTime}})
    {
        SCOPED_TRACE(c.updateMode);
        GameObject& object = NewObject("Holder");
        // Deactivated before the component is added, so that the update mode is set before there
        // is a graph. The graph is made on activation, with the stage and time source that belong
        // to the mode then in force.
        object.Deactivate(0);
        Animator* animator = static_cast<Animator*>(AddComponent(object, &TypeRecords::Animator));
        ASSERT_NE(animator, nullptr);
        animator->SetUpdateMode(c.updateMode);
        EXPECT_FALSE(animator->GetGraph().IsValid());
        object.Activate();
        ASSERT_TRUE(animator->GetGraph().IsValid());
        PlayableGraph* own = animator->GetGraph().Get();
        EXPECT_EQ(own->GetUpdateStage(), c.stage);
        EXPECT_EQ(own->GetTimeSource(), c.timeSource);
        AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(animator->GetGraphOutput().Get());
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetNameHash(), ComputeCrc32("AnimatorOuput"));
        EXPECT_EQ(output->GetTarget(), animator);
        // No controller: the own output has no source and is not in the list.
        EXPECT_TRUE(animator->GetOutputs().empty());
        // Playing once the commands ran.
        GetDirectorRuntime()->ProcessGraphCommands();
        EXPECT_TRUE(own->HasFlags(kGraphPlaying));
        // Stopping is deferred like starting, hence the second run of the commands. The graph is
        // stopped, not destroyed: its flags are still read afterwards.
        animator->SetEnabled(false);
        GetDirectorRuntime()->ProcessGraphCommands();
        EXPECT_FALSE(own->HasFlags(kGraphPlaying));
    }
}

TEST_F(AnimatorComponentTest, DestroyingTheAnimatorQueuesItsGraphAndClearsOtherOutputsTargets)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationClip* clip = MoveClip();
    AnimationPlayableOutput* output = Play(animator, ClipNode(clip));
    ASSERT_EQ(animator.GetOutputs().size(), 1u);
    // The handle is copied out first because the animator cannot be asked after its destruction.
    // It turns invalid at once, before the test runs any graph commands.
    const PlayableGraphHandle own = animator.GetGraph();
    ASSERT_TRUE(own.IsValid());
    DestroySingleObject(&animator);
    EXPECT_FALSE(own.IsValid());
    EXPECT_EQ(output->GetTarget(), nullptr);
}

// The messages that tear the bindings down; the next frame rebuilds them.
TEST_F(AnimatorComponentTest, ModificationMessagesClearTheBindings)
{
    for (const MessageId* message : {&kOnDidModifyAvatar, &kOnDidModifyMotion, &kOnDidDeleteMotion,
                                     &kOnDidModifyAnimatorController})
    {
        SCOPED_TRACE(message->name);
        Animator& animator = NewAnimatorHierarchy();
        AnimationClip* clip = MoveClip();
        AnimationPlayableOutput* output = Play(animator, ClipNode(clip, 0.5));
        // Bindings have to exist first, or the IsUsable check after the message would pass without
        // the message doing anything.
        ASSERT_TRUE(animator.EnsureInitialised());
        MessageData data;
        animator.SendMessageToSelf(*message, data);
        EXPECT_FALSE(animator.IsUsable());
        EXPECT_TRUE(animator.GetGraph().IsValid());
        // The message left the private graph valid, so a plain frame is enough to rebuild the
        // bindings. A moves from 0 to 1 in a second, and the clip at 0.5 s puts it at x = 0.5.
        Frame(output);
        EXPECT_TRUE(animator.IsUsable());
        EXPECT_FLOAT_EQ(LocalPosition(a).x, 0.5f);
    }
}

TEST_F(AnimatorComponentTest, MotionMessagesForwardTheDeletionToTheDependents)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationTests::MotionDependent& dependent = NewDependent("Watcher");
    DependentList::Link(animator.GetDependents(), dependent.dependents);
    // Both messages reach the dependents as OnDidDeleteMotion, a modification included. The
    // received list is shared between the rounds and is cleared, otherwise the second comparison
    // would find two entries.
    for (const MessageId* message : {&kOnDidModifyMotion, &kOnDidDeleteMotion})
    {
        AnimationTests::Received().clear();
        MessageData data;
        animator.SendMessageToSelf(*message, data);
        EXPECT_EQ(AnimationTests::Received(), std::vector<std::string>{"Watcher:OnDidDeleteMotion"});
    }
}

// Output: the stages, and the target's list kept with the source.

TEST(AnimatorPassStages, FollowTheUpdateModeAndThePlayingState)
{
    struct Case
    {
        int32_t mode;
        bool playing;
        int32_t stateMachine;
        int32_t evaluation;
    };
    // While playing, mode 1 takes stages 0 and 1, and the others, -1 included, take 3 and 4. When
    // not playing, the mode has no effect and the pair is 2 and 5. In every row the state machine
    // stage comes before the evaluation stage.
    const Case cases[] = {
        {-1, true, 3, 4}, {0, true, 3, 4}, {2, true, 3, 4}, {1, true, 0, 1},
        {-1, false, 2, 5}, {0, false, 2, 5}, {1, false, 2, 5}, {2, false, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.playing);
        const AnimatorPassStages stages = GetAnimatorPassStages(c.mode, c.playing);
        EXPECT_EQ(stages.stateMachine, c.stateMachine);
        EXPECT_EQ(stages.evaluation, c.evaluation);
    }
}

class AnimationPlayableOutputTest : public AnimatorTest
{
};

TEST_F(AnimationPlayableOutputTest, RegistersBothPassesStateMachineFirst)
{
    Animator& animator = NewAnimatorHierarchy();
    // With the game playing, as the fixture's SetUp leaves it, the fixed step gives stages 0 and
    // 1, the same as the row {1, true, 0, 1} of the table above.
    animator.SetUpdateMode(Animator::kUpdateWithFixedStep);
    AnimationPlayableOutput* output = Play(animator, ClipNode(MoveClip()));
    dynamic_array<StageCallbackEntry> entries(kMemTempAlloc);
    output->CollectStageCallbacks(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].function, &AnimatorStateMachinePass);
    EXPECT_EQ(entries[0].stage, 0);
    EXPECT_EQ(entries[1].function, &AnimatorEvaluationPass);
    EXPECT_EQ(entries[1].stage, 1);
    EXPECT_EQ(output->GetAcceptedKind(), kAnimationOutputKind);
}

TEST_F(AnimationPlayableOutputTest, ATargetWithoutSourceJoinsOnceASourceIsSet)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationPlayableOutput* output = CreateAnimationOutput(*graph, "Late");
    // A target alone does not put the output in the animator's list. The entry records source and
    // port, so it appears only once a source is set.
    output->SetTarget(&animator);
    EXPECT_EQ(output->GetTarget(), &animator);
    EXPECT_TRUE(animator.GetOutputs().empty());
    AnimationClipPlayable* first = ClipNode(MoveClip());
    output->SetSourcePlayable(first);
    ASSERT_EQ(animator.GetOutputs().size(), 1u);
    EXPECT_EQ(animator.GetOutputs()[0].source, GetPlayableHandle(*first));
    // A new source: detached before, attached again after, with the new one.
    AnimationClipPlayable* second = ClipNode(MoveClip("Other"));
    output->SetSourcePlayable(second);
    ASSERT_EQ(animator.GetOutputs().size(), 1u);
    EXPECT_EQ(animator.GetOutputs()[0].source, GetPlayableHandle(*second));
    output->SetSourceInputPort(0);
    ASSERT_EQ(animator.GetOutputs().size(), 1u);
    EXPECT_EQ(animator.GetOutputs()[0].sourcePort, 0);
    // Another target takes the output away from the first.
    output->SetTarget(nullptr);
    EXPECT_TRUE(animator.GetOutputs().empty());
}

TEST_F(AnimationPlayableOutputTest, AddingAnOutputReleasesTheControllerBinding)
{
    Animator& animator = NewAnimatorHierarchy();
    Play(animator, ClipNode(MoveClip()));
    // Initialised first, so that the second output arrives when the bindings are already built.
    // The null check then shows the release, and the next EnsureInitialised has to succeed with
    // two outputs.
    ASSERT_TRUE(animator.EnsureInitialised());
    Play(animator, ClipNode(MoveClip("Second")));
    EXPECT_EQ(animator.GetOutputs().size(), 2u);
    EXPECT_EQ(animator.GetControllerBinding().bindings, nullptr);
    EXPECT_TRUE(animator.EnsureInitialised());
}

TEST_F(AnimationPlayableOutputTest, DestroyedTargetIsForgotten)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimationPlayableOutput* output = Play(animator, ClipNode(MoveClip()));
    // A notice that names something other than the target, here null, changes nothing. Only the
    // present target makes the output forget it and leave the animator's list.
    output->OnTargetDestroyed(nullptr);
    EXPECT_EQ(output->GetTarget(), &animator);
    output->OnTargetDestroyed(&animator);
    EXPECT_EQ(output->GetTarget(), nullptr);
    EXPECT_TRUE(animator.GetOutputs().empty());
}
} // namespace AnimatorTests

namespace AnimatorTests
{
namespace
{
// Root (renderer A) > A (renderer B) > B, and Second (renderer C) under the root.
class AnimatorVisibilityTest : public AnimatorTest
{
protected:
    static SpriteRenderer& AddRenderer(GameObject& gameObject)
    {
        return *static_cast<SpriteRenderer*>(AddComponent(gameObject, &TypeRecords::SpriteRenderer));
    }
    Animator& Build(int32_t culling)
    {
        Animator& animator = NewAnimatorHierarchy();
        second = &NewObject("Second", root);
        ra = &AddRenderer(*root);
        rb = &AddRenderer(*a);
        rc = &AddRenderer(*second);
        // The culling mode is set last, with all three renderers in place; until then the animator
        // has kCullNever, which tracks none.
        animator.SetCullingMode(culling);
        return animator;
    }
    std::vector<int32_t> IDs(std::initializer_list<Renderer*> renderers)
    {
        std::vector<int32_t> ids;
        for (Renderer* renderer : renderers)
            ids.push_back(renderer->GetInstanceID());
        return ids;
    }
    // Copied in the order the animator keeps, since the tests compare order as well as content.
    static std::vector<int32_t> Tracked(const Animator& animator)
    {
        return std::vector<int32_t>(animator.GetRenderers().begin(), animator.GetRenderers().end());
    }

    GameObject* second = nullptr;
    SpriteRenderer* ra = nullptr;
    SpriteRenderer* rb = nullptr;
    SpriteRenderer* rc = nullptr;
};
} // namespace

TEST_F(AnimatorVisibilityTest, CullNeverTracksNoRendererAndStaysVisible)
{
    Animator& animator = Build(Animator::kCullNever);
    EXPECT_TRUE(animator.GetRenderers().empty());
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_FALSE(HasObjectEventCallback(ra, nullptr, &animator));
}

TEST_F(AnimatorVisibilityTest, TheRenderersAreWalkedDepthFirstAndTheirEventsSetTheVisibility)
{
    Animator& animator = Build(Animator::kCullTransformWrites);
    // Root comes before A, and A's subtree before Second, which was attached to the root after A.
    EXPECT_EQ(Tracked(animator), IDs({ra, rb, rc}));
    EXPECT_FALSE(animator.IsVisible());
    rb->BecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    rb->BecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    // Destroyed: the last entry takes its place.
    DestroyObjectChecked(ra);
    // Removing index 0 of ra, rb, rc puts rc there, hence rc, rb.
    EXPECT_EQ(Tracked(animator), IDs({rc, rb}));
    EXPECT_FALSE(animator.IsVisible());
}

TEST_F(AnimatorVisibilityTest, ARendererAddedToItsGameObjectIsTracked)
{
    Animator& animator = Build(Animator::kCullAll);
    // On the animator's own game object: it hears of the new component.
    DestroyObjectChecked(ra);
    EXPECT_EQ(Tracked(animator), IDs({rc, rb}));
    SpriteRenderer& late = AddRenderer(*root);
    // The order is that of a new walk from the root: late, rb, rc. Appending to the old list would
    // have given rc, rb, late.
    EXPECT_EQ(Tracked(animator), IDs({&late, rb, rc}));
}

TEST_F(AnimatorVisibilityTest, DeactivationUnregistersAndClearsTheBindings)
{
    Animator& animator = Build(Animator::kCullTransformWrites);
    Play(animator, ClipNode(MoveClip()));
    ASSERT_TRUE(animator.EnsureInitialised());
    root->Deactivate(0);
    EXPECT_TRUE(animator.GetRenderers().empty());
    EXPECT_FALSE(animator.IsUsable());
    // The renderer still reports that it became visible, but the animator no longer listens and
    // stays invisible.
    rb->BecameVisible();
    EXPECT_FALSE(animator.IsVisible());
}
} // namespace AnimatorTests
