/*
 * Exercises the managed animation classes against native components and clips: the state
 * enumerator, the forms for adding and playing clips, linear curves, and the records for
 * parameters, states and transitions. The fixture builds native clips and a component, wraps the
 * component for managed calls and keeps its native pointer, so a test can act through one side and
 * check the other. The record tests create no scene objects and compare fields or name hashes. The
 * last test drives a playable output in a director graph, which it takes down itself.
 */
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/AnimatorRecords.h"
#include "Managed/CorvaEngine/Playables/AnimationPlayables.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableOutput.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
// The native pointer is null until NewAnimation sets it, so a test may read it only after that
// call.
class AnimationApiTest : public BindingSceneTest
{
protected:
    ::AnimationClip& NewClip(const char* name, float sampleRate = 30.0f)
    {
        auto* clip = static_cast<::AnimationClip*>(
            CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->m_Legacy = true;
        // The rate goes straight into the field, so a test can make a clip with a rate of 0, as
        // the AddClip test does.
        clip->m_SampleRate = sampleRate;
        return *clip;
    }
    // Puts the clips straight into the component's native list, in argument order, and not through
    // AddClip. States are expected at the same indices: for walk, run and jump, Walk is at 0 and
    // Run at 1. Returns the managed wrapper; a second call in one test would replace the native
    // pointer.
    CorvaEngine::Animation* NewAnimation(std::initializer_list<::AnimationClip*> clips)
    {
        GameObject* gameObject = NewGameObject("Walker");
        auto* animation = static_cast<::Animation*>(AddComponent(*gameObject, &TypeRecords::Animation));
        for (::AnimationClip* clip : clips)
            animation->m_Animations.push_back(PPtr<::AnimationClip>(clip));
        native = animation;
        return Wrap<CorvaEngine::Animation>(animation);
    }
    template <class T> static T* Managed(Object* object) { return Wrap<T>(object); }

    ::Animation* native = nullptr;
};

TEST_F(AnimationApiTest, TheEnumeratorReadsTheCountAtEveryStep)
{
    ::AnimationClip& walk = NewClip("Walk");
    ::AnimationClip& run = NewClip("Run");
    ::AnimationClip& jump = NewClip("Jump");
    CorvaEngine::Animation* animation = NewAnimation({&walk, &run, &jump});
    ASSERT_EQ(animation->GetStateCount(), 3);

    // A new enumerator stands before the first state, so MoveNext has to come before get_Current.
    // The three states are read at indices 0, 1 and 2; the fourth call moves to 3 and returns
    // false.
    CorvaEngine::Animation::StateEnumerator* states = animation->GetEnumerator();
    EXPECT_EQ(states->owner, animation);
    EXPECT_EQ(states->index, -1);
    std::vector<System::Object*> seen;
    while (states->MoveNext())
        seen.push_back(states->get_Current());
    ASSERT_EQ(seen.size(), 3u);
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Pointers are compared: the enumerator has to hand out the very objects that the index
        // lookup gives, not equal copies.
        EXPECT_EQ(seen[size_t(i)], animation->GetStateAtIndex(i));
    }
    // Past the end: false, the index left at the count.
    EXPECT_EQ(states->index, 3);
    EXPECT_FALSE(states->MoveNext());
    states->Reset();
    EXPECT_EQ(states->index, -1);

    // The count is read afresh: a state removed mid-walk ends it earlier.
    ASSERT_TRUE(states->MoveNext());
    // The enumerator stands at index 0 here. Removing Jump lowers the count from 3 to 2, so the
    // next step reaches index 1 and the one after it stops at 2.
    animation->RemoveClip(Managed<CorvaEngine::AnimationClip>(&jump));
    ASSERT_TRUE(states->MoveNext());
    EXPECT_FALSE(states->MoveNext());
    EXPECT_EQ(states->index, 2);

    // The same managed state for the same native state, by name or index.
    EXPECT_EQ(animation->GetState(Text("Walk")), animation->GetStateAtIndex(0));
    EXPECT_EQ(animation->get_Item(Text("Run")), animation->GetStateAtIndex(1));
    EXPECT_EQ(animation->GetState(Text("Jump")), nullptr);
    // Two states are left, so -1 and 2 are the nearest indices on either side of the valid range.
    for (int32_t index : {-1, 2})
    {
        SCOPED_TRACE(index);
        const Raised raised = RaisedBy([&] { animation->GetStateAtIndex(index); });
        EXPECT_EQ(raised.message, "Animation State out of bounds!");
    }

    // Without an owner both steps raise.
    auto* orphan = static_cast<CorvaEngine::Animation::StateEnumerator*>(
        CorvaEngine::Animation::StateEnumerator::StaticClass()->New());
    EXPECT_STREQ(RaisedBy([&] { orphan->MoveNext(); }).klass->GetName(), "NullReferenceException");
    EXPECT_STREQ(RaisedBy([&] { orphan->get_Current(); }).klass->GetName(), "NullReferenceException");
}

// A frame range, or a loop frame, needs a usable sample rate; the whole
// clip does not. So a clip without one shows which range each form passes.
TEST_F(AnimationApiTest, AddClipFormsPassTheWholeRangeAndNoLoopFrame)
{
    ::AnimationClip& rateless = NewClip("Rateless", 0.0f);
    CorvaEngine::Animation* animation = NewAnimation({});
    auto* clip = Managed<CorvaEngine::AnimationClip>(&rateless);

    animation->AddClip(clip, Text("Rateless"));
    EXPECT_EQ(animation->GetStateCount(), 1);
    EXPECT_TRUE(log.Messages().empty());

    // An explicit range meets the rate of 0 and is refused: the count stays at 1 and a message is
    // logged, with no exception.
    animation->AddClip(clip, Text("Part"), 0, 10);
    EXPECT_EQ(animation->GetStateCount(), 1);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("a frame range of it cannot be added"), std::string::npos);

    // The range alone stands for the whole clip and would pass; the loop frame gets this call
    // refused. The second message is the proof, as the count stays at 1 either way.
    animation->AddClip(clip, Text("Looped"), INT_MIN, INT_MAX, true);
    EXPECT_EQ(animation->GetStateCount(), 1);
    EXPECT_EQ(log.Messages().size(), 2u);

    // Play by name alone: the default mode, and true whatever happened.
    EXPECT_TRUE(animation->Play(Text("Rateless")));
    EXPECT_TRUE(animation->Play(Text("Missing")));
}

// Play by name alone stops the states of the played one's layer only.
TEST_F(AnimationApiTest, PlayByNameStopsTheSameLayerOnly)
{
    ::AnimationClip& walk = NewClip("Walk");
    ::AnimationClip& wave = NewClip("Wave");
    ::AnimationClip& run = NewClip("Run");
    CorvaEngine::Animation* animation = NewAnimation({&walk, &wave, &run});
    ASSERT_EQ(animation->GetStateCount(), 3);
    ::AnimationState& walking = *native->GetState(core::string("Walk"));
    ::AnimationState& waving = *native->GetState(core::string("Wave"));
    // Walk and Run keep a common layer while Wave is alone on layer 1. Without this the default
    // mode would stop Wave too, and the two cases would not differ.
    waving.layer = 1;

    struct Case
    {
        const char* name;
        bool stopAll;
        bool waveStillPlays;
    };
    const Case cases[] = {{"default mode", false, true}, {"StopAll", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // In the second round Run is still enabled from the first, and Wave may have been left
        // playing. Starting both clips again gives each case the same beginning: Walk and Wave
        // enabled on different layers.
        EXPECT_TRUE(animation->Play(Text("Walk")));
        EXPECT_TRUE(animation->Play(Text("Wave")));
        ASSERT_TRUE(walking.IsEnabled());
        ASSERT_TRUE(waving.IsEnabled());
        if (c.stopAll)
            EXPECT_TRUE(animation->Play(Text("Run"), CorvaEngine::PlayMode::StopAll));
        else
            EXPECT_TRUE(animation->Play(Text("Run")));
        EXPECT_FALSE(walking.IsEnabled());
        EXPECT_EQ(waving.IsEnabled(), c.waveStillPlays);
        EXPECT_TRUE(native->GetState(core::string("Run"))->IsEnabled());
    }
}

TEST_F(AnimationApiTest, CreateLinearSlopesInSinglePrecision)
{
    struct Case
    {
        float t0, v0, t1, v1;
        float tangent;
    };
    // The tangent is the expected slope and labels the trace; the curve is checked by value at
    // both ends and halfway. In the second row the slope is (0 - 3) / (4 - 1) = -1, so the
    // midpoint at 2.5 should read 1.5.
    const Case cases[] = {
        {0, 0, 2, 1, 0.5f},
        {1, 3, 4, 0, -1.0f},
        {0, 0, 3, 1, 1.0f / 3.0f},
        {0.1f, 0.2f, 0.7f, 0.3f, (0.3f - 0.2f) / (0.7f - 0.1f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tangent);
        CorvaEngine::AnimationCurve* curve = CorvaEngine::AnimationCurve::CreateLinear(c.t0, c.v0, c.t1, c.v1);
        ASSERT_NE(curve, nullptr);
        EXPECT_FLOAT_EQ(curve->Evaluate(c.t0), c.v0);
        EXPECT_FLOAT_EQ(curve->Evaluate(c.t1), c.v1);
        EXPECT_NEAR(curve->Evaluate((c.t0 + c.t1) * 0.5f), (c.v0 + c.v1) * 0.5f, 1e-5f);
    }
    // Equal times are not refused: the slope is what the division gives.
    EXPECT_NE(CorvaEngine::AnimationCurve::CreateLinear(1, 0, 1, 1), nullptr);
}

// Writes the fields directly into a new managed object. A null name stays a null string and does
// not become an empty one, which the null name checks below depend on.
CorvaEngine::AnimatorControllerParameter* Parameter(const char* name, int32_t type, float f, int32_t i, bool b)
{
    auto* parameter = static_cast<CorvaEngine::AnimatorControllerParameter*>(
        CorvaEngine::AnimatorControllerParameter::StaticClass()->New());
    parameter->m_Name = Text(name);
    parameter->m_Type = type;
    parameter->m_DefaultFloat = f;
    parameter->m_DefaultInt = i;
    parameter->m_DefaultBool = b;
    return parameter;
}

TEST_F(AnimationApiTest, ControllerParametersCompareFieldByField)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CorvaEngine::AnimatorControllerParameter* base = Parameter("Speed", 1, 0.5f, 2, true);
    struct Case
    {
        const char* name;
        System::Object* other;
        bool equal;
    };
    // After the full match, five rows change one field each, so a field left out of Equals would
    // fail its own row. The name row differs in case alone, so names compare case-sensitively.
    // Null and an object of another class give false without raising.
    const Case cases[] = {
        {"same", Parameter("Speed", 1, 0.5f, 2, true), true},
        {"name", Parameter("speed", 1, 0.5f, 2, true), false},
        {"type", Parameter("Speed", 3, 0.5f, 2, true), false},
        {"float", Parameter("Speed", 1, 0.25f, 2, true), false},
        {"int", Parameter("Speed", 1, 0.5f, 3, true), false},
        {"bool", Parameter("Speed", 1, 0.5f, 2, false), false},
        {"null", nullptr, false},
        {"another class", Text("Speed"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base->Equals(c.other), c.equal);
    }
    // NaN is unequal to itself, so two parameters with a NaN default do not match. Two null names
    // do match, but null and empty do not.
    EXPECT_FALSE(Parameter("Speed", 1, nan, 2, true)->Equals(Parameter("Speed", 1, nan, 2, true)));
    EXPECT_TRUE(Parameter(nullptr, 1, 0, 0, false)->Equals(Parameter(nullptr, 1, 0, 0, false)));
    EXPECT_FALSE(Parameter(nullptr, 1, 0, 0, false)->Equals(Parameter("", 1, 0, 0, false)));
    // The hash comes from the name alone: type, numbers and flag all differ here. A null name has
    // nothing to hash and raises.
    EXPECT_EQ(base->GetHashCode(), Parameter("Speed", 4, 9, 9, false)->GetHashCode());
    EXPECT_STREQ(RaisedBy([&] { Parameter(nullptr, 0, 0, 0, false)->GetHashCode(); }).klass->GetName(),
                 "NullReferenceException");
}

// Gives the checksum as the signed number the record fields hold. The bits are unchanged, so a
// large checksum turns negative: 0xFFFFFFFF becomes -1.
int32_t Hash(const char* text)
{
    return int32_t(ComputeCrc32(text));
}

TEST_F(AnimationApiTest, StateAndTransitionRecordsMatchByHash)
{
    CorvaEngine::AnimatorStateInfo state;
    // The four hashes come from different texts, so each matching name below matches through a
    // single field.
    state.fullPathHash = Hash("Base Layer.Run");
    state.stateNameHash = Hash("Run");
    state.qualifiedNameHash = Hash("Base.Run");
    state.tagHash = Hash("Moving");
    // Any number but 0 should read as true; 7 shows that the getter does not test for 1.
    state.loop = 7;
    struct NameCase
    {
        const char* name;
        bool matches;
    };
    // A match with one of the three name hashes is enough. The hash depends on case, so "run" does
    // not match "Run".
    const NameCase names[] = {{"Base Layer.Run", true}, {"Run", true},   {"Base.Run", true},
                              {"run", false},           {"Walk", false}, {"", false}};
    for (const NameCase& c : names)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state.MatchesName(Text(c.name)), c.matches);
    }
    EXPECT_TRUE(state.MatchesTag(Text("Moving")));
    EXPECT_FALSE(state.MatchesTag(Text("Run")));
    EXPECT_TRUE(state.get_loop());
    // A null name hashes to 0, which a zero field matches.
    CorvaEngine::AnimatorStateInfo empty;
    EXPECT_TRUE(empty.MatchesName(nullptr));

    CorvaEngine::AnimatorTransitionInfo transition;
    transition.transitionNameHash = Hash("Run -> Jump");
    transition.fullPathHash = Hash("Base Layer.Run -> Base Layer.Jump");
    transition.customNameHash = Hash("Leap");
    EXPECT_TRUE(transition.MatchesName(Text("Run -> Jump")));
    EXPECT_TRUE(transition.MatchesName(Text("Base Layer.Run -> Base Layer.Jump")));
    // The custom name has its own method and is not among the names that MatchesName accepts.
    EXPECT_FALSE(transition.MatchesName(Text("Leap")));
    EXPECT_TRUE(transition.MatchesCustomName(Text("Leap")));
    struct TypeCase
    {
        int32_t type;
        bool entry;
        bool exit;
    };
    // The type is read as bits: 2 marks an entry and 4 an exit, so 6 = 2 + 4 is both, and 1 is
    // neither.
    const TypeCase types[] = {
        {0, false, false}, {2, true, false}, {4, false, true}, {6, true, true}, {1, false, false}};
    for (const TypeCase& c : types)
    {
        SCOPED_TRACE(c.type);
        transition.transitionType = c.type;
        EXPECT_EQ(transition.get_isEntryTransition(), c.entry);
        EXPECT_EQ(transition.get_isExitTransition(), c.exit);
    }
}
TEST_F(AnimationApiTest, AnimationOutputsGetAndSetTheirAnimator)
{
    if (GetDirectorRuntime() == nullptr)
        CreateDirectorRuntime();
    PlayableGraph* nativeGraph = CreatePlayableGraph(*GetDirectorRuntime());
    const PlayableGraphHandle graphHandle = GetGraphHandle(*nativeGraph);
    const auto graph = std::bit_cast<CorvaEngine::Playables::PlayableGraph>(graphHandle);
    GameObject* gameObject = NewGameObject("Puppet");
    auto* animator = static_cast<::Animator*>(AddComponent(*gameObject, &TypeRecords::Animator));
    auto* managed = Wrap<CorvaEngine::Animator>(animator);

    CorvaEngine::Animations::AnimationPlayableOutput output =
        CorvaEngine::Animations::AnimationPlayableOutput::Create(graph, Text("Puppet"), managed);
    // Resolves the handle to the native output, so a change made through the managed side can be
    // checked on the node as well.
    auto* node = std::bit_cast<PlayableOutputHandle>(output.GetHandle()).Get();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(static_cast<AnimationPlayableOutput*>(node)->GetTarget(), animator);
    EXPECT_EQ(output.GetTarget(), managed);
    output.SetTarget(nullptr);
    EXPECT_EQ(static_cast<AnimationPlayableOutput*>(node)->GetTarget(), nullptr);
    EXPECT_EQ(output.GetTarget(), nullptr);
    output.SetTarget(managed);
    EXPECT_EQ(output.GetTarget(), managed);
    // The output lets go of the animator before its graph is destroyed, and the graph commands are
    // processed here rather than left to a later test.
    output.SetTarget(nullptr);
    DestroyGraph(graphHandle);
    GetDirectorRuntime()->ProcessGraphCommands();
}
} // namespace
} // namespace BindingTests
