/*
 * Tests the managed animation playables and outputs against the native nodes behind them, and the
 * cache of scripting classes that the bindings use. The fixture sets up a manager table, a Mono
 * manager with the engine image, and a fresh director runtime with one graph. Tests create
 * playables in that graph through the managed API, resolve their handles to native nodes and
 * compare both sides, while RaisedBy turns managed exceptions into text to compare. The last two
 * tests do without the fixture, because they choose which images are loaded before the cache is
 * rebuilt.
 */
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Managed/CorvaEngine/Playables/AnimationPlayables.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Bindings/AnimationBindings.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace AnimationPlayableApiTests
{
namespace
{
namespace Anim = CorvaEngine::Animations;
namespace Play = CorvaEngine::Playables;

// What a guarded call raised, as plain text. An empty className means that nothing was raised;
// parameter stays empty unless an argument exception names one.
struct Raised
{
    std::string className;
    std::string message;
    std::string parameter;
};

// Runs the body under the runtime's guard, which hands back the managed exception, or null if
// there was none. The texts are copied into native strings, so the result holds no managed
// objects.
Raised RaisedBy(const std::function<void()>& body)
{
    Raised raised;
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        raised.className = exception->GetClass()->GetName();
        raised.message = System::String::ToUtf8(exception->GetMessage());
        // Only an argument exception has a parameter name, so the class is tested before the cast.
        // The name may be null and is then left out.
        if (exception->GetClass()->IsSubclassOf(&System::ArgumentException::s_Class))
            if (System::String* name = static_cast<System::ArgumentException*>(exception)->GetParamName())
                raised.parameter = System::String::ToUtf8(name);
    }
    return raised;
}

// Gives each test one graph in a fresh runtime. The graph is kept in two forms: graph is the
// managed handle that the Create methods take, and nativeGraph is the object whose outputs can be
// inspected.
class AnimationPlayableApiTest : public testing::Test
{
protected:
    AnimationPlayableApiTest() : m_Mono({kCorvaEngineImageName})
    {
        // An existing runtime is dropped first, so nothing from an earlier test carries over. The
        // table and the Mono manager are ready by now, because members are initialised before the
        // constructor body runs.
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
        PlayableGraph* graph = CreatePlayableGraph(*GetDirectorRuntime());
        nativeGraph = graph;
        const PlayableGraphHandle handle = GetGraphHandle(*graph);
        this->graph = std::bit_cast<Play::PlayableGraph>(handle);
    }
    ~AnimationPlayableApiTest() override
    {
        // The graph is destroyed and the commands are processed while its runtime still exists. A
        // new runtime then takes the old one's place, so later suites find one. All of this runs
        // before m_Mono and m_Table go, since members are destroyed after the destructor body.
        DestroyGraph(std::bit_cast<PlayableGraphHandle>(graph));
        GetDirectorRuntime()->ProcessGraphCommands();
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
    }

    static Playable* Native(const Play::PlayableHandle& handle) { return std::bit_cast<PlayableHandle>(handle).Get(); }
    static PlayableOutput* Native(const Play::PlayableOutputHandle& handle)
    {
        return std::bit_cast<PlayableOutputHandle>(handle).Get();
    }

private:
    // The order of these two members matters: m_Table is built first and destroyed last, so the
    // Mono manager lives entirely within it.
    ManagerTableScope m_Table;
    ScriptingTests::LoadedMonoManager m_Mono;

protected:
    Play::PlayableGraph graph;
    PlayableGraph* nativeGraph = nullptr;
};

// Each type's constructor (through the explicit conversion from Playable)
// refuses a valid handle of another kind and keeps an invalid one.
TEST_F(AnimationPlayableApiTest, ConversionsTestTheKindOfAValidHandle)
{
    // One handle for each of four animation kinds, plus a plain playable that is none of them. All
    // are valid and in the same graph, so the kind is what the conversions have to react to.
    const Play::PlayableHandle clip = Anim::AnimationClipPlayable::Create(graph, nullptr).GetHandle();
    const Play::PlayableHandle mixer = Anim::AnimationMixerPlayable::Create(graph, 2, false).GetHandle();
    const Play::PlayableHandle layers = Anim::AnimationLayerMixerPlayable::Create(graph, 2).GetHandle();
    const Play::PlayableHandle offset =
        Anim::AnimationOffsetPlayable::Create(graph, CorvaEngine::Vector3{}, CorvaEngine::Quaternion{0, 0, 0, 1}, 1)
            .GetHandle();
    const Play::PlayableHandle plain = Play::Playable::Create(graph, 0).GetHandle();
    for (const Play::PlayableHandle& handle : {clip, mixer, layers, offset, plain})
        ASSERT_TRUE(Play::PlayableHandle(handle).IsValid());

    // Pairs a target type with its conversion; own is the one handle of the five that the
    // conversion must accept.
    struct Conversion
    {
        const char* name;
        Play::PlayableHandle own;
        std::function<Play::PlayableHandle(Play::Playable)> convert;
    };
    const std::vector<Conversion> conversions = {
        {"AnimationClipPlayable", clip,
         [](Play::Playable p) { return Anim::AnimationClipPlayable::op_Explicit(p).GetHandle(); }},
        {"AnimationMixerPlayable", mixer,
         [](Play::Playable p) { return Anim::AnimationMixerPlayable::op_Explicit(p).GetHandle(); }},
        {"AnimationLayerMixerPlayable", layers,
         [](Play::Playable p) { return Anim::AnimationLayerMixerPlayable::op_Explicit(p).GetHandle(); }},
        {"AnimationOffsetPlayable", offset,
         [](Play::Playable p) { return Anim::AnimationOffsetPlayable::op_Explicit(p).GetHandle(); }},
    };
    // Four conversions meet five handles each: of the 20 pairs, 4 must pass and 16 must raise.
    for (const Conversion& conversion : conversions)
    {
        for (const Play::PlayableHandle& source : {clip, mixer, layers, offset, plain})
        {
            SCOPED_TRACE(conversion.name);
            Play::PlayableHandle result{};
            const Raised raised = RaisedBy([&] { result = conversion.convert(Play::Playable(source)); });
            if (Play::PlayableHandle::op_Equality(source, conversion.own))
            {
                EXPECT_EQ(raised.className, "");
                EXPECT_TRUE(Play::PlayableHandle::op_Equality(result, source));
            }
            else
            {
                EXPECT_EQ(raised.className, "InvalidCastException");
                EXPECT_NE(raised.message.find(conversion.name), std::string::npos) << raised.message;
            }
        }
        // An invalid handle is kept without the test.
        for (const Play::PlayableHandle& invalid : {Play::PlayableHandle::get_Null(), Play::PlayableHandle{}})
        {
            // Starts from an address and version unlike those of the invalid handles, so the
            // equality below holds only if the conversion has written its result.
            Play::PlayableHandle result{{reinterpret_cast<void*>(1)}, 1};
            EXPECT_EQ(RaisedBy([&] { result = conversion.convert(Play::Playable(invalid)); }).className, "");
            EXPECT_TRUE(Play::PlayableHandle::op_Equality(result, invalid));
        }
    }
    // Back to Playable without a test; equality by address and version.
    const Anim::AnimationOffsetPlayable a(offset);
    const Anim::AnimationOffsetPlayable b(offset);
    // Two values built from the same handle are equal although they are separate objects.
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(Anim::AnimationOffsetPlayable::get_Null()));
    EXPECT_TRUE(Play::PlayableHandle::op_Equality(Anim::AnimationOffsetPlayable::op_Implicit(a).GetHandle(), offset));
    // The null playable is not all zeros: its version is 10.
    EXPECT_EQ(Anim::AnimationLayerMixerPlayable::get_Null().GetHandle().m_Version, 10);
}

TEST_F(AnimationPlayableApiTest, CreateMakesTheNodeAndAppliesItsFollowUp)
{
    ::AnimationClip* nativeClip = NewTestObject<::AnimationClip>();
    auto* clip = static_cast<CorvaEngine::AnimationClip*>(GetOrCreateScriptingWrapper(nativeClip));
    Anim::AnimationClipPlayable clipPlayable = Anim::AnimationClipPlayable::Create(graph, clip);
    // The cast checks the actual class of the node; another kind would give null and stop the test
    // at the assert.
    auto* clipNode = dynamic_cast<AnimationClipPlayable*>(Native(clipPlayable.GetHandle()));
    ASSERT_NE(clipNode, nullptr);
    EXPECT_EQ(clipNode->GetClip(), nativeClip);
    // The node keeps its clip by a counted reference to the instance ID.
    EXPECT_EQ(clipNode->GetAsset(), nativeClip);
    EXPECT_EQ(clipPlayable.GetAnimationClip(), clip);
    // The two flags get opposite values in both rounds, so a setter that wrote the other flag
    // would show up.
    for (bool value : {false, true})
    {
        clipPlayable.SetApplyFootIK(value);
        clipPlayable.SetRemoveStartOffset(!value);
        EXPECT_EQ(clipNode->GetApplyFootIK(), value);
        EXPECT_EQ(clipPlayable.GetApplyFootIK(), value);
        EXPECT_EQ(clipPlayable.GetRemoveStartOffset(), !value);
    }
    EXPECT_EQ(Anim::AnimationClipPlayable::Create(graph, nullptr).GetAnimationClip(), nullptr);

    // The mixers' input counts; the normalise flag changes nothing.
    for (bool normalize : {false, true})
        EXPECT_EQ(Anim::AnimationMixerPlayable::Create(graph, 4, normalize).GetHandle().GetInputCount(), 4);
    Anim::AnimationLayerMixerPlayable layers = Anim::AnimationLayerMixerPlayable::Create(graph, 3);
    auto* layerNode = dynamic_cast<AnimationLayerMixerPlayable*>(Native(layers.GetHandle()));
    ASSERT_NE(layerNode, nullptr);
    EXPECT_EQ(layerNode->GetInputCount(), 3);
    // The handle's setter is the node's own: the layers follow the inputs.
    EXPECT_EQ(layerNode->GetLayerCount(), 3u);
    // The handle is a copy, yet it acts on the same node, because it refers to the node and does
    // not contain it.
    Play::PlayableHandle layerHandle = layers.GetHandle();
    layerHandle.SetInputCount(5);
    EXPECT_EQ(layerNode->GetLayerCount(), 5u);
    // With three inputs again, layer 2 is the last one. Layer 1 is read as well, to show that the
    // flag belongs to a single layer.
    layerHandle.SetInputCount(3);
    layers.SetLayerAdditive(2, true);
    EXPECT_TRUE(layerNode->IsLayerAdditive(2));
    EXPECT_TRUE(layers.IsLayerAdditive(2));
    EXPECT_FALSE(layers.IsLayerAdditive(1));

    // The offset stores the rotation as given and reads it normalised.
    Anim::AnimationOffsetPlayable offset = Anim::AnimationOffsetPlayable::Create(
        graph, CorvaEngine::Vector3{1, 2, 3}, CorvaEngine::Quaternion{0, 0, 0, 2}, 2);
    auto* offsetNode = dynamic_cast<AnimationOffsetPlayable*>(Native(offset.GetHandle()));
    ASSERT_NE(offsetNode, nullptr);
    EXPECT_EQ(offsetNode->GetInputCount(), 2);
    // Read from the node, w is still 2, so Create did not normalise it; the managed getter would
    // return 1.
    EXPECT_EQ(offsetNode->GetStoredRotation().w, 2.0f);
    const CorvaEngine::Vector3 position = offset.GetPosition();
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(position.z, 3.0f);
    struct RotationCase
    {
        CorvaEngine::Quaternion stored;
        CorvaEngine::Quaternion read;
    };
    // For {0, 3, 0, 4} the length is the root of 9 + 16, which is 5, giving 0.6 and 0.8. The last
    // row has a squared length of about 1e-32, below the limit, so it is not scaled up to {1, 0,
    // 0, 0}.
    const RotationCase rotations[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
        // A squared length of at most 1e-30 reads as the identity.
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{1e-16f, 0, 0, 0}, {0, 0, 0, 1}},
    };
    for (const RotationCase& c : rotations)
    {
        offset.SetRotation(c.stored);
        const CorvaEngine::Quaternion read = offset.GetRotation();
        EXPECT_FLOAT_EQ(read.x, c.read.x);
        EXPECT_FLOAT_EQ(read.y, c.read.y);
        EXPECT_FLOAT_EQ(read.z, c.read.z);
        EXPECT_FLOAT_EQ(read.w, c.read.w);
    }
    offset.SetPosition(CorvaEngine::Vector3{-1, 0, 5});
    EXPECT_EQ(offsetNode->GetPosition().z, 5.0f);
    DestroySingleObject(nativeClip);
}

TEST_F(AnimationPlayableApiTest, LayerChecksComeBeforeAnyCall)
{
    Anim::AnimationLayerMixerPlayable layers = Anim::AnimationLayerMixerPlayable::Create(graph, 3);
    // An empty className means that the body must not raise. Each entry of texts must occur
    // somewhere in the message.
    struct Case
    {
        const char* name;
        std::function<void()> body;
        std::string className;
        std::string parameter;
        std::vector<std::string> texts;
    };
    // Three inputs make 0 to 2 the valid layers, so the texts hold the rejected index and the
    // largest allowed one, 2. The call on layer 5 passes a null mask too and still reports
    // layerIndex, which fixes the order of the two checks: first the layer, then the mask.
    const std::vector<Case> cases = {
        {"IsLayerAdditive 3",
         [&] { layers.IsLayerAdditive(3); },
         "ArgumentOutOfRangeException",
         "layerIndex",
         {"3", "2"}},
        // Compared unsigned: -1 is the largest index.
        {"SetLayerAdditive 4294967295",
         [&] { layers.SetLayerAdditive(0xFFFFFFFFu, true); },
         "ArgumentOutOfRangeException",
         "layerIndex",
         {"4294967295", "2"}},
        {"mask on layer 5",
         [&] { layers.SetLayerMaskFromAvatarMask(5, nullptr); },
         "ArgumentOutOfRangeException",
         "layerIndex",
         {"5", "2"}},
        {"null mask", [&] { layers.SetLayerMaskFromAvatarMask(1, nullptr); }, "ArgumentNullException", "mask", {}},
        {"in range", [&] { layers.SetLayerAdditive(2, false); }, "", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Raised raised = RaisedBy(c.body);
        EXPECT_EQ(raised.className, c.className);
        EXPECT_EQ(raised.parameter, c.parameter);
        for (const std::string& text : c.texts)
            EXPECT_NE(raised.message.find(text), std::string::npos) << raised.message;
    }
    // A null handle fails in the input count read, before the layer call.
    Anim::AnimationLayerMixerPlayable null = Anim::AnimationLayerMixerPlayable::get_Null();
    EXPECT_EQ(RaisedBy([&] { null.IsLayerAdditive(0); }).className, "ArgumentNullException");

    // The native call with a null mask raises NullReferenceException with an empty message.
    Play::PlayableHandle handle = layers.GetHandle();
    // Calling the binding directly skips the managed mask check, so the null reaches the native
    // side. The handle's address is passed as a pointer to the native type, which relies on both
    // handle types having the same layout.
    const Raised native = RaisedBy(
        [&]
        {
            AnimationLayerMixerPlayable_INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal(
                reinterpret_cast<const PlayableHandle*>(&handle), 0, nullptr);
        });
    EXPECT_EQ(native.className, "NullReferenceException");
    EXPECT_EQ(native.message, "");
}

// A valid handle of another kind reaches no node: the neutral answer.
TEST_F(AnimationPlayableApiTest, HandlesOfAnotherKindGetNeutralAnswers)
{
    // The mixer is valid but is no clip, layer mixer or offset playable, so the calls on it get
    // past a validity test and meet the wrong kind of node.
    Play::PlayableHandle mixer = Anim::AnimationMixerPlayable::Create(graph, 1, false).GetHandle();
    Playable* mixerNode = Native(mixer);
    const PlayableHandle* handle = reinterpret_cast<const PlayableHandle*>(&mixer);
    // An object getter answers null, a flag getter false, and a setter does nothing. None of these
    // calls may raise, as they run without RaisedBy.
    EXPECT_EQ(AnimationClipPlayable_INTERNAL_CALL_GetAnimationClipInternal(handle), nullptr);
    EXPECT_FALSE(AnimationClipPlayable_INTERNAL_CALL_GetApplyFootIKInternal(handle).IsTrue());
    AnimationClipPlayable_INTERNAL_CALL_SetApplyFootIKInternal(handle, true);
    EXPECT_FALSE(AnimationLayerMixerPlayable_INTERNAL_CALL_IsLayerAdditiveInternal(handle, 0).IsTrue());
    AnimationLayerMixerPlayable_INTERNAL_CALL_SetLayerAdditiveInternal(handle, 0, true);
    // Starts as something other than the identity, so the values checked after the call prove that
    // the identity was written and the argument was not just left alone.
    Quaternionf rotation(1, 2, 3, 4);
    AnimationOffsetPlayable_INTERNAL_CALL_GetRotationInternal(handle, &rotation);
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_EQ(rotation.x, 0.0f);
    EXPECT_EQ(mixerNode->GetInputCount(), 1);

    // Outputs follow the same rule: a script output is valid but is no animation output, so its
    // target reads as null.
    Play::PlayableOutputHandle script = Play::ScriptPlayableOutput::Create(graph, System::String::New("s")).GetHandle();
    const PlayableOutputHandle* output = reinterpret_cast<const PlayableOutputHandle*>(&script);
    EXPECT_EQ(AnimationPlayableOutput_INTERNAL_CALL_InternalGetTarget(output), nullptr);
}

TEST_F(AnimationPlayableApiTest, AnimationOutputsAreAppendedAndTakeTheirTarget)
{
    // The script output is made first so that the list already has an entry. With a single output,
    // front and back would be the same and the order could not be checked.
    Play::ScriptPlayableOutput first = Play::ScriptPlayableOutput::Create(graph, System::String::New("first"));
    Anim::AnimationPlayableOutput output =
        Anim::AnimationPlayableOutput::Create(graph, System::String::New("Animation"), nullptr);
    ASSERT_TRUE(output.GetHandle().IsValid());
    auto* node = dynamic_cast<AnimationPlayableOutput*>(Native(output.GetHandle()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetTarget(), nullptr);
    EXPECT_EQ(output.GetTarget(), nullptr);
    // The list order is the evaluation order: the new output comes last.
    EXPECT_EQ(nativeGraph->GetOutputs().begin()->GetOwner(), Native(first.GetHandle()));
    EXPECT_EQ(nativeGraph->GetOutputs().back()->GetOwner(), node);

    // Conversions: an animation output is no script output and the reverse.
    const Play::PlayableOutput generic = Anim::AnimationPlayableOutput::op_Implicit(output);
    // The generic form takes either kind; the kind is tested on the way back to a specific type.
    // The animation output can therefore go to generic and back, while the crossed conversions
    // raise.
    EXPECT_EQ(RaisedBy([&] { Play::ScriptPlayableOutput::op_Explicit(generic); }).className, "InvalidCastException");
    EXPECT_EQ(
        RaisedBy([&] { Anim::AnimationPlayableOutput::op_Explicit(Play::ScriptPlayableOutput::op_Implicit(first)); })
            .className,
        "InvalidCastException");
    EXPECT_EQ(RaisedBy([&] { Anim::AnimationPlayableOutput::op_Explicit(generic); }).className, "");
    EXPECT_TRUE(Play::PlayableOutputHandle(output.GetHandle()).IsPlayableOutputOfType<Anim::AnimationPlayableOutput>());
    // The null output carries this version, while the null playable carries 10, so one number
    // cannot stand for both.
    EXPECT_EQ(Anim::AnimationPlayableOutput::get_Null().GetHandle().m_Version, 2147483647);

    // A graph that is gone refuses the output: the graph test raises, no output.
    Play::PlayableGraph gone{};
    EXPECT_EQ(
        RaisedBy([&] { Anim::AnimationPlayableOutput::Create(gone, System::String::New("x"), nullptr); }).className,
        "InvalidOperationException");
}

TEST_F(AnimationPlayableApiTest, TheClassCacheHoldsItsSeventeenEntries)
{
    // Rebuilt after the fixture has loaded its image, so the pointers compared below belong to
    // that image and not to an earlier load.
    RebuildScriptingClassCaches();
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    struct Entry
    {
        const Nakri::ClassInfo* found;
        const char* nameSpace;
        const char* name;
    };
    // The six playable and output classes are in CorvaEngine.Animations, the other eleven in
    // CorvaEngine. A new cache field needs its own row here, as nothing else in this test would
    // notice it.
    const Entry entries[] = {
        {classes.animationEvent, "CorvaEngine", "AnimationEvent"},
        {classes.animationClipPlayable, "CorvaEngine.Animations", "AnimationClipPlayable"},
        {classes.animationLayerMixerPlayable, "CorvaEngine.Animations", "AnimationLayerMixerPlayable"},
        {classes.animationMixerPlayable, "CorvaEngine.Animations", "AnimationMixerPlayable"},
        {classes.animationOffsetPlayable, "CorvaEngine.Animations", "AnimationOffsetPlayable"},
        {classes.animationPlayableOutput, "CorvaEngine.Animations", "AnimationPlayableOutput"},
        {classes.animatorControllerPlayable, "CorvaEngine.Animations", "AnimatorControllerPlayable"},
        {classes.animationState, "CorvaEngine", "AnimationState"},
        {classes.animator, "CorvaEngine", "Animator"},
        {classes.animatorClipInfo, "CorvaEngine", "AnimatorClipInfo"},
        {classes.animatorControllerParameter, "CorvaEngine", "AnimatorControllerParameter"},
        {classes.animatorStateInfo, "CorvaEngine", "AnimatorStateInfo"},
        {classes.animatorTransitionInfo, "CorvaEngine", "AnimatorTransitionInfo"},
        {classes.humanBone, "CorvaEngine", "HumanBone"},
        {classes.sharedBetweenAnimatorsAttribute, "CorvaEngine", "SharedBetweenAnimatorsAttribute"},
        {classes.skeletonBone, "CorvaEngine", "SkeletonBone"},
        {classes.stateMachineBehaviour, "CorvaEngine", "StateMachineBehaviour"},
    };
    for (const Entry& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        // Has to come first: if both lookups failed, the comparison after it would see two nulls
        // and accept them as equal.
        ASSERT_NE(entry.found, nullptr);
        EXPECT_EQ(entry.found, FindScriptingClassInAssembly(kCorvaEngineImageName, entry.nameSpace, entry.name));
    }
    // The nodes report their managed classes.
    const Play::PlayableHandle clip = Anim::AnimationClipPlayable::Create(graph, nullptr).GetHandle();
    // Ties the cache to what managed code sees: the type reported for the node is the type object
    // of the cached class.
    EXPECT_EQ(Play::PlayableHandle(clip).GetPlayableType(), classes.animationClipPlayable->GetSystemType());
}

// What the player's start-up does: with the engine assembly every cache
// entry, classes and methods alike, is found.
TEST(AnimationScriptingClassCache, EveryCacheResolvesInTheEngineAssembly)
{
    // The order counts: the table comes before the manager that lives in it, and the log exists
    // before the rebuild whose messages it has to collect.
    ManagerTableScope table;
    ScriptingTests::LoadedMonoManager mono({kCorvaEngineImageName});
    ScriptingTests::LogEntries log;
    RebuildScriptingClassCaches();
    // Caches of test images registered by other suites look in their own assemblies.
    for (const std::string& message : log.Messages())
        if (message.find("[CorvaEngine.dll]") != std::string::npos)
            EXPECT_EQ(message.find("Unable to find"), std::string::npos) << message;
}

// Without the engine assembly the lookups fail; only the marked entries log.
TEST(AnimationScriptingClassCache, LogsOnlyTheMarkedEntriesThatAreMissing)
{
    ManagerTableScope table;
    // No image is named, so the lookups of engine classes fail, and the rebuild has to get through
    // that without stopping.
    ScriptingTests::LoadedMonoManager mono({});
    ScriptingTests::LogEntries log;
    RebuildScriptingClassCaches();
    // Thirteen of the seventeen cache entries, in the order expected in the log. AnimationState,
    // Animator, AnimatorClipInfo and AnimatorControllerParameter are not listed.
    const std::vector<std::string> expected = {
        "CorvaEngine.AnimationEvent",
        "CorvaEngine.Animations.AnimationClipPlayable",
        "CorvaEngine.Animations.AnimationLayerMixerPlayable",
        "CorvaEngine.Animations.AnimationMixerPlayable",
        "CorvaEngine.Animations.AnimationOffsetPlayable",
        "CorvaEngine.Animations.AnimationPlayableOutput",
        "CorvaEngine.Animations.AnimatorControllerPlayable",
        "CorvaEngine.AnimatorStateInfo",
        "CorvaEngine.AnimatorTransitionInfo",
        "CorvaEngine.HumanBone",
        "CorvaEngine.SharedBetweenAnimatorsAttribute",
        "CorvaEngine.SkeletonBone",
        "CorvaEngine.StateMachineBehaviour",
    };
    // "Unable to find type [assembly]Namespace.Name": the names of ours, once each.
    std::vector<std::string> ordered;
    // Names outside the expected list and repeats are passed over, so the comparison covers which
    // expected names appear and the order in which each is first seen.
    for (const std::string& message : log.Messages())
    {
        if (message.find("Unable to find type") == std::string::npos)
            continue;
        // The name starts after the closing bracket and runs on over letters, digits and dots. In
        // "[A.dll]N.T failed" the bracket is at 6 and the scan stops at the space at 10, so 10 - 6
        // - 1 = 3 characters are taken: "N.T".
        const size_t start = message.find(']');
        if (start == std::string::npos)
            continue;
        size_t end = start + 1;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        while (end < message.size() && (std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '.'))
            ++end;
        const std::string name = message.substr(start + 1, end - start - 1);
        if (std::find(expected.begin(), expected.end(), name) != expected.end() &&
            std::find(ordered.begin(), ordered.end(), name) == ordered.end())
            ordered.push_back(name);
    }
    EXPECT_EQ(ordered, expected);
    // A failed lookup leaves null in its entry, whether or not it was logged earlier.
    EXPECT_EQ(GetAnimationScriptingClasses().animationEvent, nullptr);

    // Loaded again with the engine assembly, the cache is rebuilt.
    ScriptingTests::LoadedMonoManager reloaded({kCorvaEngineImageName});
    RebuildScriptingClassCaches();
    // Two nulls would be equal here too, so the check of stateMachineBehaviour after it makes sure
    // that the second rebuild really found classes.
    EXPECT_EQ(GetAnimationScriptingClasses().animationEvent,
              FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "AnimationEvent"));
    EXPECT_NE(GetAnimationScriptingClasses().stateMachineBehaviour, nullptr);
}
} // namespace
} // namespace AnimationPlayableApiTests
