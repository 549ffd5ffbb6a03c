/*
 * Checks the playable that runs an animator controller: the subgraph it builds, its state machine
 * stepping, its parameters and its layer and state queries. DescribeTestController turns a
 * ControllerShape and a clip list into a small controller, and SetController on a node then
 * creates the mixers and the controller memory. Most tests step that node by hand through Prepare
 * and read the memory and the mixer weights directly. One test instead gives the controller to an
 * Animator and drives whole frames, down to the transform positions. Parameter values live in the
 * node's memory, so they carry over from one step of a test to the next.
 */
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPosePlayable.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Kinova/AvatarMaskConversion.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/PlayableGraph.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace AnimatorTests
{
namespace
{
// Parameters "Speed" (float), "Stop" and "Unused" (triggers); layer "Base"
// over state machine "Base": "Idle" (clip 0, default) to "Walk" (clip 1)
// when Speed > 0.5 over 0.25 s fixed, "Walk" to "Idle" on Stop over 0.25 s.
// With a second layer: "Upper" (weight upperWeight, blending upperMode)
// over state machine "Upper" of one state "Wave" (clip 0).
struct ControllerShape
{
    // Stored for layer 0 but without effect on its mixer weight, which is 1 even when 0.3 is
    // stored here.
    float baseWeight = 1.0f;
    bool upperLayer = false;
    float upperWeight = 0.5f;
    // 0 overrides the layers below, 1 is additive.
    uint32_t upperMode = 0;
};

// The destination is an index into the states of the same state machine, so it depends on the
// order in which DescribeTestController adds them. The duration counts seconds, not a share of the
// state's length, because it is marked as fixed. The condition on the Stop trigger passes a
// threshold of 0.
AnimatorTransitionRecord ControllerTestTransition(uint32_t destination, uint32_t mode, const char* parameter,
                                                  float threshold)
{
    AnimatorTransitionRecord transition;
    transition.m_Destination = destination;
    transition.m_Duration = 0.25f;
    transition.m_HasFixedDuration = true;
    AnimatorConditionRecord condition;
    condition.m_Mode = mode;
    condition.m_Parameter = parameter;
    condition.m_Threshold = threshold;
    transition.m_Conditions.push_back(condition);
    return transition;
}

// Leaves the three default values as the record sets them; DescribeTestController overwrites some
// of them afterwards.
AnimatorParameterRecord ControllerTestParameter(const char* name, uint32_t type)
{
    AnimatorParameterRecord parameter;
    parameter.m_Name = name;
    parameter.m_Type = type;
    return parameter;
}

// Everything in the description refers to other parts by index: a state's motion to clipList, a
// transition to a state, a layer to a state machine. Adding or reordering an entry means adjusting
// those numbers. An empty clipList is allowed for tests that never play the controller.
void DescribeTestController(RuntimeAnimatorController& controller, const ControllerShape& shape,
                            const std::vector<AnimationClip*>& clipList)
{
    dynamic_array<AnimatorParameterRecord> parameters(kMemTempAlloc);
    parameters.push_back(ControllerTestParameter("Speed", kinova::kValueFloat));
    parameters.push_back(ControllerTestParameter("Stop", kinova::kValueTrigger));
    parameters.push_back(ControllerTestParameter("Unused", kinova::kValueTrigger));
    parameters.push_back(ControllerTestParameter("Count", kinova::kValueInt));
    parameters.push_back(ControllerTestParameter("Grounded", kinova::kValueBool));
    // Some defaults are set on purpose for a type the parameter does not have: an integer 5 on the
    // float Speed, a true on the trigger Unused and a 1.5 on the integer Count.
    // GetParameterRecords has to leave these out, and the records test relies on that.
    parameters[0].m_DefaultFloat = 0.25f;
    parameters[0].m_DefaultInt = 5;
    parameters[2].m_DefaultBool = true;
    parameters[3].m_DefaultInt = 7;
    parameters[3].m_DefaultFloat = 1.5f;
    parameters[4].m_DefaultBool = true;
    dynamic_array<AnimatorLayerRecord> layers(kMemTempAlloc);
    AnimatorLayerRecord base;
    base.m_Name = "Base";
    base.m_DefaultWeight = shape.baseWeight;
    layers.push_back(base);
    dynamic_array<AnimatorStateMachineRecord> machines(kMemTempAlloc);
    AnimatorStateMachineRecord machine;
    machine.m_Name = "Base";
    AnimatorStateRecord idle;
    idle.m_Name = "Idle";
    idle.m_Motion = 0;
    // Destination 1 is Walk, the second state pushed below. Speed starts at 0.25, under the
    // threshold of 0.5, so a fresh controller stays in Idle until a test raises it.
    idle.m_Transitions.push_back(ControllerTestTransition(1, kinova::kConditionGreater, "Speed", 0.5f));
    AnimatorStateRecord walk;
    walk.m_Name = "Walk";
    walk.m_Motion = 1;
    // Destination 0 leads back to Idle. Speed plays no part here, so Walk is left through Stop
    // alone.
    walk.m_Transitions.push_back(ControllerTestTransition(0, kinova::kConditionIf, "Stop", 0.0f));
    machine.m_States.push_back(idle);
    machine.m_States.push_back(walk);
    machines.push_back(machine);
    if (shape.upperLayer)
    {
        AnimatorLayerRecord upper;
        upper.m_Name = "Upper";
        // Index 1 is the machine pushed at the end of this block, after the one of the base layer.
        upper.m_StateMachineIndex = 1;
        upper.m_DefaultWeight = shape.upperWeight;
        upper.m_BlendingMode = shape.upperMode;
        layers.push_back(upper);
        AnimatorStateMachineRecord waving;
        waving.m_Name = "Upper";
        AnimatorStateRecord wave;
        wave.m_Name = "Wave";
        // Wave shares clip 0 with Idle, so the upper layer pulls A towards x 0 whatever the base
        // layer plays. It has no transitions and stays in this state.
        wave.m_Motion = 0;
        waving.m_States.push_back(wave);
        machines.push_back(waving);
    }
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    for (AnimationClip* clip : clipList)
        clips.push_back(PPtr<AnimationClip>(clip));
    // Hands over the whole description in one call. Tests that change a part copy the current
    // records, edit the copy and pass everything again.
    controller.SetDescription(parameters, layers, machines, clips);
}

// Adds controllers, clips and direct access to a node's memory to the shared fixture. A test
// normally creates a node on the fixture's graph, gives it a controller and then works on the node
// without an Animator.
class AnimatorControllerPlayableTest : public AnimatorTest
{
protected:
    void TearDown() override
    {
        // The shared fixture is taken down first, so the controllers and masks outlive whatever it
        // still holds at that point.
        AnimatorTest::TearDown();
        for (Object* object : m_Controllers)
            DestroySingleObject(object);
    }

    RuntimeAnimatorController& NewController(const char* name, const ControllerShape& shape,
                                             const std::vector<AnimationClip*>& clips)
    {
        RuntimeAnimatorController* controller = static_cast<RuntimeAnimatorController*>(CreateObjectFromType(
            RuntimeAnimatorController::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // An object made through CreateObjectFromType gets its defaults from Reset, which
        // therefore comes before the name and the description; the other way round it could undo
        // them.
        controller->Reset();
        controller->SetName(name);
        DescribeTestController(*controller, shape, clips);
        m_Controllers.push_back(controller);
        return *controller;
    }

    // Idle holds A at x 0, Walk at x 4 (both constant).
    std::vector<AnimationClip*> IdleAndWalk()
    {
        // The order of the returned clips matters: Idle has to be element 0 and Walk element 1 to
        // fit the motion indices in DescribeTestController.
        const std::vector<GenericBinding> moveA{AnimationPlayableTests::TransformBinding(PathHash("A"), kBindPosition)};
        return {ConstantClip("Idle", moveA, {0, 0, 0}), ConstantClip("Walk", moveA, {4, 0, 0})};
    }

    // Returns a pointer straight into the live value array, so a write bypasses SetFloat and its
    // type check. The index counts within the array of the parameter's own type, so the name has
    // to be that of a float. An unknown name gives null.
    static float* FloatParameter(AnimatorControllerPlayable& node, const char* name)
    {
        const kinova::ValueConstant* value = Parameter(node, name);
        return value != nullptr ? node.GetControllerMemory()->m_Values.Get()->m_FloatValues.Get() + value->m_Index
                                : nullptr;
    }
    // Serves bools and triggers alike, as both keep their value in the bool array. Reading a
    // trigger here shows whether a step has consumed it.
    static bool* BoolParameter(AnimatorControllerPlayable& node, const char* name)
    {
        const kinova::ValueConstant* value = Parameter(node, name);
        return value != nullptr ? node.GetControllerMemory()->m_Values.Get()->m_BoolValues.Get() + value->m_Index
                                : nullptr;
    }
    // Names are looked up by their CRC32 in the controller's constant, which holds the layout; the
    // values themselves are in the node's memory. A negative index means that there is no such
    // name.
    static const kinova::ValueConstant* Parameter(AnimatorControllerPlayable& node, const char* name)
    {
        const kinova::ValueArrayConstant* layout = node.GetControllerConstant()->m_Values.Get();
        const int32_t index = kinova::FindValueIndex(layout, ComputeCrc32(name));
        return index >= 0 ? layout->m_ValueArray.begin() + index : nullptr;
    }
    // Steps the node alone, without evaluating the graph or updating an animator. That is why
    // m_FirstEval does not reach 2 by itself here and a test has to call AdvanceFirstEval. The
    // rest of the frame info is zero, and both structs live only for this call.
    static void Prepare(AnimatorControllerPlayable& node, double deltaTime)
    {
        PlayableFrameInfo info{};
        info.deltaTime = deltaTime;
        PlayableEvaluationContext context{};
        context.info = &info;
        context.node = &node;
        node.PrepareFrame(context);
    }

    std::vector<Object*> m_Controllers;
};

// Null covers three cases: no mixer, an input that is not a clip playable, and a clip playable
// that has no clip yet. Tests that need to tell them apart check the input's type separately.
AnimationClip* ClipAt(AnimationMixerPlayable* state, int32_t port)
{
    AnimationClipPlayable* clip =
        state != nullptr ? dynamic_cast<AnimationClipPlayable*>(state->GetInputPlayable(port)) : nullptr;
    return clip != nullptr ? clip->GetClip() : nullptr;
}
} // namespace

TEST_F(AnimatorControllerPlayableTest, SetControllerBuildsTheSubgraphOfLayersStatesAndClips)
{
    const std::vector<AnimationClip*> clips = IdleAndWalk();
    RuntimeAnimatorController& controller =
        NewController("Layers", ControllerShape{0.3f, true, 0.5f, 1}, clips);
    // Checked before the node is made, so that a mistake in the description shows up here and not
    // as a missing subgraph.
    ASSERT_TRUE(controller.IsValid());
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    ASSERT_NE(node, nullptr);
    node->SetController(&controller);
    ASSERT_TRUE(node->IsValid());
    EXPECT_EQ(node->GetLayerCount(), 2);
    EXPECT_EQ(node->GetAsset(), &controller);
    EXPECT_TRUE(node->IsThreadSafe());

    // The chain runs from the node to one layer mixer, from there to a state machine mixer for
    // each layer, then to the state mixers and last to the clip playables.
    ASSERT_EQ(node->GetInputCount(), 1);
    AnimationLayerMixerPlayable* layers = node->GetLayerMixer();
    ASSERT_EQ(node->GetInputPlayable(0), layers);
    ASSERT_EQ(layers->GetInputCount(), 2);
    // Layer 0 weighs 1 whatever is stored; the other its stored weight.
    EXPECT_FLOAT_EQ(layers->Playable::GetInputWeight(0), 1.0f);
    // The qualified call reads the weight through the base class, even if the mixer overrides the
    // method. The same weight also has to be in the layer constant, which the next lines compare.
    EXPECT_FLOAT_EQ(layers->Playable::GetInputWeight(1), 0.5f);
    EXPECT_FLOAT_EQ(layers->GetLayerConst(0)->weight, 1.0f);
    EXPECT_FLOAT_EQ(layers->GetLayerConst(1)->weight, 0.5f);
    EXPECT_FALSE(layers->IsLayerAdditive(0));
    EXPECT_TRUE(layers->IsLayerAdditive(1)) << "blending mode 1 is additive";

    for (uint32_t layer = 0; layer < 2; ++layer)
    {
        SCOPED_TRACE(layer);
        AnimationStateMachineMixerPlayable* mixer = node->GetStateMachineMixer(layer, 0);
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(layers->GetInputPlayable(int32_t(layer)), mixer);
        EXPECT_EQ(mixer->GetMode(), AnimationStateMachineMixerPlayable::kNormalMode);
        ASSERT_EQ(mixer->GetInputCount(), 3);
        // Port 0 carries the weight of the current state and port 1 that of the next. Outside a
        // transition the current state has everything, and the pose at port 2 has no weight.
        const float weights[] = {1.0f, 0.0f, 0.0f};
        for (int32_t port = 0; port < 3; ++port)
            EXPECT_FLOAT_EQ(mixer->Playable::GetInputWeight(port), weights[port]) << port;
        EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(mixer->GetInputPlayable(2)), nullptr);
        // Slots run the other way from the weights: slot 1 has the current state's clip and slot 0
        // that of the next. When a transition ends, the clip of the new state is found in slot 1.
        for (int32_t slot : {1, 0})
        {
            AnimationMixerPlayable* state = mixer->GetStateMixer(slot);
            ASSERT_NE(state, nullptr);
            // One clip slot (the largest blend tree has one node), then the
            // fallback pose.
            ASSERT_EQ(state->GetInputCount(), 2);
            EXPECT_NE(dynamic_cast<AnimationClipPlayable*>(state->GetInputPlayable(0)), nullptr);
            EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(state->GetInputPlayable(1)), nullptr);
        }
        // The first evaluation bound the default state's clip.
        EXPECT_EQ(ClipAt(mixer->GetStateMixer(1), 0), clips[0]);
        EXPECT_FLOAT_EQ(mixer->GetStateMixer(1)->Playable::GetInputWeight(0), 1.0f);
        // The clip playable exists in this slot, as checked above, but it holds no clip as long as
        // no transition has started.
        EXPECT_EQ(ClipAt(mixer->GetStateMixer(0), 0), nullptr);
    }
    EXPECT_FALSE(node->GetGraphChanged()) << "the building connections are no graph change";
    // One past the last layer, and in the next line a second index of 1, are out of range and give
    // null.
    EXPECT_EQ(node->GetStateMachineMixer(2, 0), nullptr);
    EXPECT_EQ(node->GetStateMachineMixer(0, 1), nullptr);

    // The same controller again builds nothing new.
    node->SetController(&controller);
    EXPECT_EQ(node->GetLayerMixer(), layers);

    dynamic_array<AnimationClip*> collected(kMemTempAlloc);
    node->CollectAnimationClips(collected);
    // Two clips although three states play one, because Wave and Idle share clip 0.
    ASSERT_EQ(collected.size(), size_t(2));
    EXPECT_EQ(collected[0], clips[0]);
    dynamic_array<AnimationPlayable*> controllers(kMemTempAlloc);
    node->CollectControllerPlayables(controllers);
    ASSERT_EQ(controllers.size(), size_t(1));
    EXPECT_EQ(controllers[0], node);
}

TEST_F(AnimatorControllerPlayableTest, BindingGivesEachLayerItsMasks)
{
    AvatarMask* mask = static_cast<AvatarMask*>(
        CreateObjectFromType(AvatarMask::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    mask->Reset();
    // The mask has two separate parts: the head for the human pose and the path A/B for the
    // skeleton. Binding turns them into two different layer masks, checked one after the other
    // below.
    mask->SetBodyPart(kinova::kMaskHead, true);
    mask->AddElement(core::string("A/B"), 1.0f);
    m_Controllers.push_back(mask);
    RuntimeAnimatorController& controller = NewController("Masked", ControllerShape{1.0f, true, 0.5f, 0}, IdleAndWalk());
    // This is a copy, so editing a layer does not touch the controller until SetDescription is
    // called. The mask goes on layer 1 only, which leaves layer 0 as the unmasked counterpart.
    dynamic_array<AnimatorLayerRecord> layers = controller.GetLayers();
    layers[1].m_Mask = PPtr<AvatarMask>(mask);
    controller.SetDescription(controller.GetParameters(), layers, controller.GetStateMachines(),
                              controller.GetAnimationClips());
    ASSERT_TRUE(controller.IsValid());
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    node->SetController(&controller);
    EXPECT_TRUE(node->GetNeedsRebind());
    AnimationLayerMixerPlayable* mixer = node->GetLayerMixer();
    // SetController builds the layers but not their masks; these appear with AllocateBindings,
    // which is also what clears the rebind flag.
    EXPECT_EQ(mixer->GetLayerConst(1)->skeletonMask, nullptr);

    // An empty evaluation constant is enough, since the masks come from the controller and not
    // from an avatar.
    node->AllocateBindings(AnimationEvaluationConstant());
    EXPECT_TRUE(node->GetBindingsAllocated());
    EXPECT_FALSE(node->GetNeedsRebind());
    // A layer without a mask has no skeleton mask at all but a full human pose mask, so null here
    // means that nothing is masked out.
    EXPECT_EQ(mixer->GetLayerConst(0)->skeletonMask, nullptr);
    EXPECT_TRUE(mixer->GetLayerConst(0)->humanPoseMask == kinova::FullHumanPoseMask());
    const kinova::SkeletonMask* skeleton = mixer->GetLayerConst(1)->skeletonMask;
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->m_Count, 1u);
    EXPECT_EQ(skeleton->m_Data.Get()[0].m_PathHash, PathHash("A/B"));
    EXPECT_TRUE(mixer->GetLayerConst(1)->humanPoseMask == kinova::ToHumanPoseMask(mask->GetData()));
    EXPECT_TRUE(mixer->GetNeedsRebind()) << "the layer mixer rebinds after its parent";
}

TEST_F(AnimatorControllerPlayableTest, AnInvalidControllerIsReportedByNameAndBuildsNothing)
{
    RuntimeAnimatorController& controller = NewController("Broken", ControllerShape{}, {});
    {
        // This capture has a scope of its own, which keeps whatever SetDescription reports apart
        // from the message expected from SetController.
        LogCapture quiet;
        dynamic_array<AnimatorLayerRecord> layers = controller.GetLayers();
        // The controller has one state machine, so index 7 points nowhere. This alone makes the
        // description invalid.
        layers[0].m_StateMachineIndex = 7;
        controller.SetDescription(controller.GetParameters(), layers, controller.GetStateMachines(),
                                  controller.GetAnimationClips());
    }
    ASSERT_FALSE(controller.IsValid());
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    LogCapture capture;
    node->SetController(&controller);
    EXPECT_NE(capture.Text().find("The Animator Controller (Broken) you have used is not valid. Animations will not "
                                  "play"),
              std::string::npos)
        << capture.Text();
    EXPECT_FALSE(node->IsValid());
    EXPECT_EQ(node->GetInputCount(), 0);
    EXPECT_EQ(node->GetLayerCount(), 0);
    // A node without a subgraph can still be reached by a frame, so stepping, advancing and
    // collecting have to pass quietly and leave the list empty.
    Prepare(*node, 0.1);
    node->AdvanceFirstEval();
    dynamic_array<AnimationClip*> collected(kMemTempAlloc);
    node->CollectAnimationClips(collected);
    EXPECT_TRUE(collected.empty());

    // Back to no controller: the invalid one's state goes, nothing is said.
    LogCapture silent;
    node->SetController(nullptr);
    EXPECT_EQ(silent.Text(), "");
    EXPECT_FALSE(node->IsValid());
    EXPECT_FALSE(node->IsThreadSafe());
}

TEST_F(AnimatorControllerPlayableTest, PrepareFrameWalksTheStatesAndResetsOnlyConsumedTriggers)
{
    const std::vector<AnimationClip*> clips = IdleAndWalk();
    RuntimeAnimatorController& controller = NewController("Walker", ControllerShape{}, clips);
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    node->SetController(&controller);
    ASSERT_TRUE(node->IsValid());
    // The references are taken once and used to the end, as the node keeps the same memory while
    // its controller stays unchanged.
    kinova::ControllerMemory& memory = *node->GetControllerMemory();
    kinova::StateMachineMemory& base = *node->GetStateMachineMemory(0);
    AnimationStateMachineMixerPlayable* mixer = node->GetStateMachineMixer(0, 0);

    // The first evaluation: 0 until a frame with a non-zero delta, then 1,
    // then 2 once the animator advanced it.
    EXPECT_EQ(memory.m_FirstEval, 0);
    // A delta of zero does not count as the first evaluation, and AdvanceFirstEval leaves a 0
    // alone. It only moves 1 on to 2, and further steps stay at 2.
    Prepare(*node, 0.0);
    EXPECT_EQ(memory.m_FirstEval, 0);
    node->AdvanceFirstEval();
    EXPECT_EQ(memory.m_FirstEval, 0);
    Prepare(*node, 0.1);
    EXPECT_EQ(memory.m_FirstEval, 1);
    node->AdvanceFirstEval();
    EXPECT_EQ(memory.m_FirstEval, 2);
    Prepare(*node, 0.1);
    EXPECT_EQ(memory.m_FirstEval, 2);
    EXPECT_EQ(base.m_CurrentStateIndex, 0u);

    // An unconsumed trigger stays set.
    *BoolParameter(*node, "Unused") = true;
    *BoolParameter(*node, "Stop") = true;
    *FloatParameter(*node, "Speed") = 1.0f;
    // Speed is now above 0.5, so this step starts the transition from Idle to Walk.
    Prepare(*node, 0.1);
    EXPECT_TRUE(base.m_InTransition);
    EXPECT_EQ(base.m_NextStateIndex, 1u);
    EXPECT_TRUE(*BoolParameter(*node, "Unused"));
    EXPECT_TRUE(*BoolParameter(*node, "Stop")) << "no transition tested Stop yet";
    // The next state's clip is already in place on the step that starts the fade, while its weight
    // is still 0.
    EXPECT_EQ(ClipAt(mixer->GetStateMixer(0), 0), clips[1]);
    // The fade starts advancing on the frame after the one that fired it.
    EXPECT_FLOAT_EQ(mixer->Playable::GetInputWeight(1), 0.0f);
    // 0.1 s of the 0.25 s fade puts the weight near 0.4. The test only asks for a value strictly
    // between 0 and 1.
    Prepare(*node, 0.1);
    const float w = mixer->Playable::GetInputWeight(1);
    EXPECT_GT(w, 0.0f);
    EXPECT_LT(w, 1.0f);
    *BoolParameter(*node, "Stop") = false;

    // About 0.15 s of the fade is left, so six steps of 0.1 s are more than enough. Stop was
    // cleared just before, because Walk would otherwise leave again through its own transition.
    for (int i = 0; i < 6; ++i)
        Prepare(*node, 0.1);
    EXPECT_FALSE(base.m_InTransition);
    EXPECT_EQ(base.m_CurrentStateIndex, 1u);
    EXPECT_EQ(ClipAt(mixer->GetStateMixer(1), 0), clips[1]);

    // Stop is consumed by Walk's transition and reads false after the frame.
    *FloatParameter(*node, "Speed") = 0.0f;
    *BoolParameter(*node, "Stop") = true;
    // Speed went back to 0 beforehand, so Idle has no reason to start for Walk again once it is
    // reached.
    Prepare(*node, 0.1);
    EXPECT_TRUE(base.m_InTransition);
    EXPECT_EQ(base.m_NextStateIndex, 0u);
    EXPECT_FALSE(*BoolParameter(*node, "Stop"));
    EXPECT_TRUE(*BoolParameter(*node, "Unused"));

    // Nothing moves while a recorded frame plays back.
    memory.m_InPlayback = true;
    // The transition is under way, so a normal step would move this time. An exact comparison is
    // right because the value must not be touched at all.
    const float time = base.m_TransitionTime;
    Prepare(*node, 0.1);
    EXPECT_EQ(base.m_TransitionTime, time);
    memory.m_InPlayback = false;
}

TEST_F(AnimatorControllerPlayableTest, AnAnimatorWithAControllerPlaysItsStatesOnItsOwnGraph)
{
    Animator& animator = NewAnimatorHierarchy();
    const std::vector<AnimationClip*> clips = IdleAndWalk();
    RuntimeAnimatorController& controller = NewController("Walker", ControllerShape{1.0f, true, 0.5f, 0}, clips);
    animator.SetControllerReference(controller.GetInstanceID());
    MessageData data;
    // The message tells the animator that its controller changed. The controller playable is then
    // built by EnsureInitialised.
    animator.SendMessageToSelf(kOnDidModifyAnimatorController, data);
    ASSERT_TRUE(animator.EnsureInitialised());
    AnimatorControllerPlayable* node = dynamic_cast<AnimatorControllerPlayable*>(animator.GetControllerPlayable());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetController(), &controller);
    ASSERT_EQ(animator.GetControllerPlayables().size(), size_t(1));
    EXPECT_EQ(animator.GetControllerPlayables()[0], node);
    EXPECT_EQ(animator.GetMaxLayerCount(), 2);

    // The animator made this graph for itself; the fixture's graph has no part in this test.
    PlayableGraph* own = animator.GetGraph().Get();
    ASSERT_NE(own, nullptr);
    PlayableOutput* output = animator.GetGraphOutput().Get();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(GetSourcePlayable(*output), node);
    // One full frame: a new frame ID, an evaluation of the graph that steps the controller, then
    // two animator updates that differ in which flag is set. The lambda captures by reference, so
    // it follows when output is assigned again further down.
    auto frame = [&](double deltaTime)
    {
        own->StepFrameId();
        EvaluateGraphPass(*own, kEvaluatePass, 0, 0, deltaTime);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(output);
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    };

    frame(0.1);
    EXPECT_EQ(node->GetControllerMemory()->m_FirstEval, 2) << "advanced after the frame's prepare";
    // Both layers play the Idle clip here, so A is at x 0 whatever the upper layer's weight.
    EXPECT_NEAR(LocalPosition(a).x, 0.0f, 1e-5f);

    // Half-way through the 0.25 s cross-fade A is between the two clips;
    // the upper layer (Idle at weight 0.5, overriding) takes half of it.
    *FloatParameter(*node, "Speed") = 1.0f;
    frame(0.125);
    // The first frame only fires the transition. The second moves it by 0.125 s of 0.25 s, which
    // gives the weight of 0.5 checked below.
    frame(0.125);
    const kinova::StateMachineMemory& base = *node->GetStateMachineMemory(0);
    ASSERT_TRUE(base.m_InTransition);
    const float w = node->GetStateMachineMixer(0, 0)->Playable::GetInputWeight(1);
    EXPECT_NEAR(w, 0.5f, 1e-4f);
    // The base layer gives 4 * 0.5 = 2, and the upper layer replaces half of that with 0, so A
    // ends up at x 1.
    EXPECT_NEAR(LocalPosition(a).x, 0.5f * 4.0f * w, 1e-3f);

    // 0.125 s of the fade is left, so four frames finish it with time to spare.
    for (int i = 0; i < 4; ++i)
        frame(0.125);
    EXPECT_FALSE(base.m_InTransition);
    EXPECT_EQ(base.m_CurrentStateIndex, 1u);
    // Walk's x of 4, halved by the upper layer that stays at 0.
    EXPECT_NEAR(LocalPosition(a).x, 2.0f, 1e-4f);

    // A trigger takes it back.
    *FloatParameter(*node, "Speed") = 0.0f;
    *BoolParameter(*node, "Stop") = true;
    // One frame fires the transition and two more cover its 0.25 s, which leaves one frame in
    // reserve.
    for (int i = 0; i < 4; ++i)
        frame(0.125);
    EXPECT_FALSE(*BoolParameter(*node, "Stop"));
    EXPECT_EQ(base.m_CurrentStateIndex, 0u);
    EXPECT_NEAR(LocalPosition(a).x, 0.0f, 1e-4f);

    // A changed description releases the node that ran the old constant;
    // the next frame builds a new one.
    controller.SetDescription(controller.GetParameters(), controller.GetLayers(), controller.GetStateMachines(),
                              controller.GetAnimationClips());
    // The node is gone as soon as the description changes, before any further frame. The old
    // pointer in node must not be used from here on, which is why it is fetched again below.
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
    ASSERT_TRUE(animator.EnsureInitialised());
    node = dynamic_cast<AnimatorControllerPlayable*>(animator.GetControllerPlayable());
    ASSERT_NE(node, nullptr);
    // Fetched again because the rebuilt animator may have a different output; the frame lambda
    // picks up the new value.
    output = animator.GetGraphOutput().Get();
    frame(0.125);
    // The new node starts with fresh memory: the default state, and Speed at its default of 0.25,
    // which is too low to leave Idle.
    EXPECT_EQ(node->GetStateMachineMemory(0)->m_CurrentStateIndex, 0u);
}

// Script operations

TEST_F(AnimatorControllerPlayableTest, ParameterAccessAnswersItsResultCodeByTypeAndDirection)
{
    RuntimeAnimatorController& controller = NewController("Params", ControllerShape{}, IdleAndWalk());
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    node->SetController(&controller);
    ASSERT_TRUE(node->IsValid());
    // The accessors take the CRC32 of a name and not the name itself, so each hash is computed
    // once here.
    const uint32_t speed = ComputeCrc32("Speed");
    const uint32_t count = ComputeCrc32("Count");
    const uint32_t grounded = ComputeCrc32("Grounded");
    const uint32_t stop = ComputeCrc32("Stop");
    const uint32_t missing = ComputeCrc32("Missing");
    using P = AnimatorControllerPlayable;

    EXPECT_EQ(node->SetFloat(speed, 0.75f), P::kParameterSuccess);
    EXPECT_EQ(node->SetInteger(count, 3), P::kParameterSuccess);
    EXPECT_EQ(node->SetBool(grounded, true), P::kParameterSuccess);
    // Bools and triggers share one path.
    EXPECT_EQ(node->ResetTrigger(grounded), P::kParameterSuccess);
    EXPECT_EQ(node->SetTrigger(grounded), P::kParameterSuccess);
    EXPECT_EQ(node->SetBool(stop, true), P::kParameterSuccess);
    // A wrong type or an unknown hash changes nothing.
    EXPECT_EQ(node->SetFloat(count, 9.0f), P::kParameterTypeMismatch);
    // The writes of a wrong type are checked through the reads below: Speed still reads 0.75 and
    // Count still 3.
    EXPECT_EQ(node->SetInteger(speed, 9), P::kParameterTypeMismatch);
    EXPECT_EQ(node->SetBool(speed, false), P::kParameterTypeMismatch);
    EXPECT_EQ(node->SetFloat(missing, 1.0f), P::kParameterNotFound);
    EXPECT_EQ(node->SetFloat(0, 1.0f), P::kParameterNotFound) << "a null name hashes to 0";

    struct FloatRead
    {
        uint32_t hash;
        int32_t code;
        float value;
    };
    for (const FloatRead& c : {FloatRead{speed, P::kParameterSuccess, 0.75f},
                               FloatRead{count, P::kParameterTypeMismatch, 0.0f},
                               FloatRead{missing, P::kParameterNotFound, 0.0f}})
    {
        // Starts at -1 so that a failed read is seen to write 0 and not just to leave the variable
        // alone.
        float value = -1.0f;
        EXPECT_EQ(node->GetFloat(c.hash, value), c.code) << c.hash;
        EXPECT_EQ(value, c.value) << c.hash;
    }
    int32_t integer = -1;
    EXPECT_EQ(node->GetInteger(count, integer), P::kParameterSuccess);
    EXPECT_EQ(integer, 3);
    EXPECT_EQ(node->GetInteger(grounded, integer), P::kParameterTypeMismatch);
    // The variable still held 3 from the read before, so 0 shows that a type mismatch resets the
    // output.
    EXPECT_EQ(integer, 0);
    bool flag = false;
    EXPECT_EQ(node->GetBool(grounded, flag), P::kParameterSuccess);
    EXPECT_TRUE(flag);
    // A trigger can be read as a bool, and reading does not consume it.
    EXPECT_EQ(node->GetBool(stop, flag), P::kParameterSuccess);
    EXPECT_TRUE(flag);
    EXPECT_EQ(node->IsParameterControlledByCurve(speed), P::kParameterSuccess) << "no curve binds it";
    EXPECT_EQ(node->IsParameterControlledByCurve(missing), P::kParameterNotFound);

    // NaN is stored as given.
    EXPECT_EQ(node->SetFloat(speed, std::nanf("")), P::kParameterSuccess);
    // NaN is unequal to itself, so the check has to use isnan in place of a comparison.
    float nan = 0.0f;
    node->GetFloat(speed, nan);
    EXPECT_TRUE(std::isnan(nan));

    // One warning per failing bit in code order, with the name given.
    LogCapture capture;
    // The result codes are single bits, so two of them can be combined in one call and each gives
    // its own warning. A null name is printed as an empty one, and success prints nothing.
    node->ReportParameterResult(P::kParameterTypeMismatch | P::kParameterNotFound, "Speed");
    node->ReportParameterResult(P::kParameterNotFound, nullptr);
    node->ReportParameterResult(P::kParameterSuccess, "Speed");
    const std::string text = capture.Text();
    const size_t type = text.find("Parameter type 'Speed' does not match.");
    const size_t exist = text.find("Parameter 'Speed' does not exist.");
    EXPECT_NE(type, std::string::npos) << text;
    EXPECT_LT(type, exist) << text;
    EXPECT_NE(text.find("Parameter '' does not exist."), std::string::npos) << text;

    // Without controller memory every access answers 8.
    AnimatorControllerPlayable* empty = CreateAnimatorControllerPlayable(*graph);
    // Starts at -1 again: even without any memory the read has to set its output to 0.
    float value = -1.0f;
    EXPECT_EQ(empty->GetFloat(speed, value), P::kParameterNotInitialised);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(empty->SetBool(stop, true), P::kParameterNotInitialised);
    EXPECT_EQ(empty->IsParameterControlledByCurve(speed), P::kParameterNotInitialised);
}

TEST_F(AnimatorControllerPlayableTest, ParameterRecordsCarryTheDefaultsOfTheirOwnTypeAndLayersTheirNames)
{
    RuntimeAnimatorController& controller = NewController("Records", ControllerShape{1.0f, true, 0.5f, 0}, IdleAndWalk());
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    node->SetController(&controller);
    ASSERT_TRUE(node->IsValid());
    // The current values do not count: only the stored defaults.
    node->SetFloat(ComputeCrc32("Speed"), 9.0f);
    // Speed was just set to 9, which must not show up in the records read here.
    dynamic_array<AnimatorControllerParameterRecord> records(kMemTempAlloc);
    node->GetParameterRecords(records);
    ASSERT_EQ(records.size(), size_t(5));
    struct Expected
    {
        const char* name;
        int32_t type;
        float defaultFloat;
        int32_t defaultInt;
        bool defaultBool;
    };
    // Each row has a value in the column of its own type alone. Speed drops its integer 5, Count
    // its float 1.5, and the trigger Unused reports false although true is stored for it.
    const Expected expected[] = {{"Speed", kinova::kValueFloat, 0.25f, 0, false},
                                 {"Stop", kinova::kValueTrigger, 0.0f, 0, false},
                                 {"Unused", kinova::kValueTrigger, 0.0f, 0, false},
                                 {"Count", kinova::kValueInt, 0.0f, 7, false},
                                 {"Grounded", kinova::kValueBool, 0.0f, 0, true}};
    for (const Expected& e : expected)
    {
        // Searched by name, so the test does not depend on the order of the records.
        auto found = std::find_if(records.begin(), records.end(),
                                  [&](const AnimatorControllerParameterRecord& r) { return r.name == e.name; });
        ASSERT_NE(found, records.end()) << e.name;
        EXPECT_EQ(found->type, e.type) << e.name;
        EXPECT_EQ(found->defaultFloat, e.defaultFloat) << e.name;
        EXPECT_EQ(found->defaultInt, e.defaultInt) << e.name;
        EXPECT_EQ(found->defaultBool, e.defaultBool) << e.name;
        EXPECT_EQ(found->reserved, 0);
    }

    EXPECT_EQ(node->ResolveHash(ComputeCrc32("Count")), "Count");
    EXPECT_EQ(node->ResolveHash(12345u), "");
    EXPECT_EQ(node->GetLayerName(1), "Upper");
    EXPECT_EQ(node->GetLayerIndex(ComputeCrc32("Upper")), 1);
    LogCapture capture;
    EXPECT_EQ(node->GetLayerIndex(ComputeCrc32("Nope")), -1);
    EXPECT_EQ(capture.Text(), "") << "no message for an unknown layer name";
    // Layers 0 and 1 exist, so 2 is the first index out of range. Unlike the lookup by hash above,
    // this one does log a message.
    EXPECT_EQ(node->GetLayerName(2), "");
    EXPECT_NE(capture.Text().find("Invalid Layer Index '2'"), std::string::npos);

    AnimatorControllerPlayable* empty = CreateAnimatorControllerPlayable(*graph);
    // Cleared first, so that an empty result really comes from the node without a controller.
    records.clear();
    empty->GetParameterRecords(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(empty->GetLayerIndex(0), -1);
    EXPECT_EQ(empty->ResolveHash(ComputeCrc32("Count")), "");
}

TEST_F(AnimatorControllerPlayableTest, LayerAndStateQueriesFollowTheStateMachine)
{
    const std::vector<AnimationClip*> clips = IdleAndWalk();
    RuntimeAnimatorController& controller = NewController("Queries", ControllerShape{1.0f, true, 0.5f, 0}, clips);
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    node->SetController(&controller);
    ASSERT_TRUE(node->IsValid());
    const uint32_t idle = ComputeCrc32("Idle");
    const uint32_t walk = ComputeCrc32("Walk");

    {
        LogCapture capture;
        EXPECT_FLOAT_EQ(node->GetLayerWeight(1), 0.5f);
        // An index out of range reads as 0 and is reported; the valid read before it leaves no
        // message of this kind.
        EXPECT_FLOAT_EQ(node->GetLayerWeight(5), 0.0f);
        EXPECT_NE(capture.Text().find("Invalid Layer Index '5'"), std::string::npos) << capture.Text();
        node->SetLayerWeight(1, std::nanf(""));
        EXPECT_TRUE(std::isnan(node->GetLayerWeight(1))) << "stored as given";
        // Puts the usual weight back, so the NaN does not reach the steps further down.
        node->SetLayerWeight(1, 0.5f);
    }
    {
        AnimatorControllerPlayable* empty = CreateAnimatorControllerPlayable(*graph);
        LogCapture silent;
        // Without memory layer 0 still answers its fixed weight of 1, and a higher layer answers
        // 0.
        EXPECT_FLOAT_EQ(empty->GetLayerWeight(0), 1.0f);
        EXPECT_FLOAT_EQ(empty->GetLayerWeight(1), 0.0f);
        EXPECT_EQ(silent.Text(), "") << "no memory: rejected silently";
    }

    EXPECT_TRUE(node->HasState(0, walk));
    // Walk exists in the base layer's state machine alone; the upper one knows just Wave.
    EXPECT_FALSE(node->HasState(1, walk));
    EXPECT_FALSE(node->HasState(0, ComputeCrc32("Nope")));

    AnimatorStateInfo info;
    ASSERT_TRUE(node->GetStateInfo(0, AnimatorControllerPlayable::kCurrentStateSlot, info));
    EXPECT_EQ(uint32_t(info.stateNameHash), idle);
    // The full path puts "Base" and a dot before the state's name, so its hash differs from the
    // one of the short name.
    EXPECT_EQ(uint32_t(info.fullPathHash), ComputeCrc32("Base.Idle"));
    EXPECT_FLOAT_EQ(info.speed, 1.0f);
    // The same info object is passed again while it still holds Idle, so the zeros below show that
    // a failed query clears it.
    EXPECT_FALSE(node->GetStateInfo(0, AnimatorControllerPlayable::kNextStateSlot, info));
    EXPECT_EQ(info.stateNameHash, 0) << "next outside a transition is all zero";
    EXPECT_EQ(info.length, 0.0f);
    AnimatorTransitionInfo transition;
    EXPECT_FALSE(node->GetTransitionInfo(0, transition));
    EXPECT_FALSE(node->IsInTransition(0));

    // Into the cross-fade.
    *FloatParameter(*node, "Speed") = 1.0f;
    Prepare(*node, 0.1);
    // The first step fires the transition and this one advances it, so both weights are now
    // strictly between 0 and 1.
    Prepare(*node, 0.1);
    ASSERT_TRUE(node->IsInTransition(0));
    ASSERT_TRUE(node->GetStateInfo(0, AnimatorControllerPlayable::kNextStateSlot, info));
    EXPECT_EQ(uint32_t(info.stateNameHash), walk);
    ASSERT_TRUE(node->GetTransitionInfo(0, transition));
    EXPECT_FLOAT_EQ(transition.normalizedTime, node->GetStateMachineMemory(0)->m_TransitionTime);
    EXPECT_FALSE(transition.anyState);

    // The weight of the outgoing state, about 0.6 after 0.1 s of 0.25 s. The incoming state's clip
    // has to report the remainder, 1 - e.
    const float e = node->GetStateMachineMixer(0, 0)->Playable::GetInputWeight(0);
    ASSERT_GT(e, 0.0f);
    ASSERT_LT(e, 1.0f);
    EXPECT_EQ(node->GetClipInfoCount(0, true), 1);
    EXPECT_EQ(node->GetClipInfoCount(0, false), 1);
    dynamic_array<AnimatorClipInfo> infos(kMemTempAlloc);
    node->GetClipInfos(0, true, infos);
    // Adds to what the first call wrote, which is why two entries are expected: the current clip
    // first, then the next one.
    node->GetClipInfos(0, false, infos);
    ASSERT_EQ(infos.size(), size_t(2));
    EXPECT_EQ(infos[0].clip.GetInstanceID(), clips[0]->GetInstanceID());
    EXPECT_FLOAT_EQ(infos[0].weight, e);
    EXPECT_EQ(infos[1].clip.GetInstanceID(), clips[1]->GetInstanceID());
    EXPECT_FLOAT_EQ(infos[1].weight, 1.0f - e);
    // Emptied because GetClipInfos adds to the list; the check would otherwise see the two earlier
    // entries.
    infos.clear();
    node->GetClipInfos(7, true, infos);
    EXPECT_TRUE(infos.empty());
}

TEST_F(AnimatorControllerPlayableTest, GotoStateResolvesTheLayerAndWritesTheRequest)
{
    RuntimeAnimatorController& controller = NewController("Goto", ControllerShape{1.0f, true, 0.5f, 0}, IdleAndWalk());
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    node->SetController(&controller);
    ASSERT_TRUE(node->IsValid());
    const uint32_t idle = ComputeCrc32("Idle");
    const uint32_t walk = ComputeCrc32("Walk");
    // A reference to the live request of the first state machine, so the checks below see what the
    // latest GotoState wrote.
    const kinova::GotoStateInfo& request = node->GetEvaluationInput()->m_GotoStateInfos[0];
    kinova::StateMachineMemory& base = *node->GetStateMachineMemory(0);

    // Layer -1 with hash 0 is layer 0.
    int32_t layer = -1;
    EXPECT_TRUE(node->ResolveGotoLayer(layer, 0));
    EXPECT_EQ(layer, 0);
    // The call writes the layer it found into its argument, so the variable has to go back to -1
    // before each search.
    layer = -1;
    EXPECT_TRUE(node->ResolveGotoLayer(layer, walk));
    EXPECT_EQ(layer, 0);
    {
        LogCapture capture;
        layer = -1;
        // No layer has this state, so the layer stays at -1. That explains the second message,
        // which complains about index '-1'.
        EXPECT_FALSE(node->ResolveGotoLayer(layer, ComputeCrc32("Nope")));
        const std::string text = capture.Text();
        const size_t notFound = text.find("Animator.GotoState: State could not be found");
        EXPECT_NE(notFound, std::string::npos) << text;
        EXPECT_LT(notFound, text.find("Invalid Layer Index '-1'")) << text;
    }

    // Negative infinity keeps the current state outside a transition.
    node->GotoState(0, idle, false, -std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
    // Idle is already playing, so this request changes nothing: no flag is set and the state ID
    // stays 0.
    EXPECT_FALSE(base.m_ActiveGotoState);
    EXPECT_EQ(request.m_StateID, 0u);

    // The layer is again -1 and is found through Walk's hash. With a fixed duration of 0.1 s the
    // given time of 0.2 ends up as the time offset, while the normalized time stays 0.
    node->GotoState(-1, walk, true, 0.2f, 0.1f, 0.0f);
    EXPECT_TRUE(base.m_ActiveGotoState);
    EXPECT_EQ(request.m_StateID, walk);
    EXPECT_EQ(request.m_NormalizedTime, 0.0f);
    EXPECT_FLOAT_EQ(request.m_TransitionDuration, 0.1f);
    EXPECT_FLOAT_EQ(request.m_TimeOffset, 0.2f);
    EXPECT_TRUE(request.m_FixedDuration);
    Prepare(*node, 0.05);
    // The fade needs about two steps of 0.05 s. The limit of six keeps a transition that never
    // ends from hanging the test; the check after the loop fails instead.
    for (int i = 0; i < 6 && base.m_InTransition; ++i)
        Prepare(*node, 0.05);
    EXPECT_EQ(base.m_CurrentStateIndex, 1u) << "the step performed the cross-fade";

    // Infinity for another state than the current one plays it from 0.
    node->GotoState(0, idle, false, -std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
    // Walk is the current state by now, so Idle is a different one and the request is written this
    // time.
    EXPECT_EQ(request.m_StateID, idle);
    EXPECT_EQ(request.m_NormalizedTime, 0.0f);
    EXPECT_FALSE(request.m_FixedDuration);
}
} // namespace AnimatorTests
