/*
 * These tests cover behaviours on the states of an animator controller, from binding a script's
 * hooks to whole player-loop frames. A controller is described in code or loaded from a written
 * file, Run gives it to an animator, and Frame or the player loop advances it; the scripts' hooks
 * append lines such as "1:OnStateEnter L0 Idle" to the shared list Calls(), which the tests
 * compare. That list, the action that hooks may run and the table of state names are global, so
 * the fixture resets them around each test. Other tests call the scripting entry points on the
 * controller's node directly and check exceptions, warnings and the values written. Behaviours and
 * placements have to be set on a controller before Run builds a node from it.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimatorBehaviourMessages.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorRootMotion.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineBehaviourSender.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/AnimationBindings.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "tools/DataBuilder/AnimatorAssetWriter.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Animation/BehaviourTestScripts.h"
#include "tests/Runtime/Animation/EventTestScripts.h"
#include "tests/Runtime/Animation/HumanoidAnimatorSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace AnimationTests
{
namespace
{
using BehaviourStrings = std::vector<std::string>;

// "Idle" (clip 0, default) to "Walk" (clip 1) on the trigger "Go" over
// 0.25 s; "Walk" back on "Back"; a float "Blend" that no transition reads.
void DescribeWalker(RuntimeAnimatorController& controller, const std::vector<AnimationClip*>& clipList)
{
    // The controller is described with plain records: parameters, layers, state machines and
    // clips, which refer to each other by index. The caller must pass at least two clips, because
    // the states name the motions 0 and 1.
    dynamic_array<AnimatorParameterRecord> parameters(kMemTempAlloc);
    for (const char* name : {"Go", "Back", "Blend"})
    {
        AnimatorParameterRecord parameter;
        parameter.m_Name = name;
        // The name is compared as a string, since comparing the two pointers would depend on
        // whether the compiler merges equal literals.
        parameter.m_Type = std::string(name) == "Blend" ? kinova::kValueFloat : kinova::kValueTrigger;
        parameters.push_back(parameter);
    }
    dynamic_array<AnimatorLayerRecord> layers(kMemTempAlloc);
    AnimatorLayerRecord base;
    base.m_Name = "Base";
    layers.push_back(base);
    // Builds a transition to a state given by index. Because the duration is fixed, 0.25 means
    // seconds and not a share of the source state's length, so at 0.1 s per frame a fade spans
    // about three frames.
    auto transition = [](uint32_t destination, const char* trigger)
    {
        AnimatorTransitionRecord record;
        record.m_Destination = destination;
        record.m_Duration = 0.25f;
        record.m_HasFixedDuration = true;
        AnimatorConditionRecord condition;
        condition.m_Mode = kinova::kConditionIf;
        condition.m_Parameter = trigger;
        record.m_Conditions.push_back(condition);
        return record;
    };
    AnimatorStateMachineRecord machine;
    machine.m_Name = "Base";
    AnimatorStateRecord idle;
    idle.m_Name = "Idle";
    idle.m_Motion = 0;
    // Destination 1 is Walk by its place in m_States, so the order in which the two states are
    // pushed below matters.
    idle.m_Transitions.push_back(transition(1, "Go"));
    AnimatorStateRecord walk;
    walk.m_Name = "Walk";
    walk.m_Motion = 1;
    walk.m_Transitions.push_back(transition(0, "Back"));
    machine.m_States.push_back(idle);
    machine.m_States.push_back(walk);
    dynamic_array<AnimatorStateMachineRecord> machines(kMemTempAlloc);
    machines.push_back(machine);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    for (AnimationClip* clip : clipList)
        clips.push_back(PPtr<AnimationClip>(clip));
    controller.SetDescription(parameters, layers, machines, clips);
}

BehaviourStrings BehaviourCallsWith(const char* hook)
{
    // The filter looks for a substring and keeps the order of the calls. A short word such as
    // "Enter" therefore takes in more than one kind of hook.
    BehaviourStrings kept;
    for (const std::string& call : Calls())
        if (call.find(hook) != std::string::npos)
            kept.push_back(call);
    return kept;
}

BehaviourStrings BehaviourCallsWithout(const char* hook)
{
    // The counterpart of the filter above. It is mostly used to leave out OnStateMove, which
    // arrives besides the enter, update and exit messages that the tests compare.
    BehaviourStrings kept;
    for (const std::string& call : Calls())
        if (call.find(hook) == std::string::npos)
            kept.push_back(call);
    return kept;
}

class StateMachineBehaviourTest : public AnimatorTests::AnimatorTest
{
protected:
    static void SetUpTestSuite()
    {
        AnimatorTest::SetUpTestSuite();
        EnsureAnimationScriptingStarted();
    }
    void SetUp() override
    {
        AnimatorTest::SetUp();
        // The manager table scope comes first and is released last, so the managers registered
        // below it live and go within it.
        m_Table = std::make_unique<ManagerTableScope>();
        SetGameManager(kManagerTimeManager, m_Time);
        // Two images are loaded: the engine's own classes and the test scripts. The script classes
        // that NewBehaviour asks for come from the second.
        m_Mono = std::make_unique<ScriptingTests::LoadedMonoManager>(
            std::vector<std::string>{kCorvaEngineImageName, kEventScriptImageName});
        m_Calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, m_Calls);
        CreateManagedAttributeManager();
        // The module flags the behaviour classes as their caches are made.
        m_StartedModule = GetIAnimation() == nullptr;
        if (m_StartedModule)
            StartAnimationModule();
        // Clears what an earlier test may have recorded, since the list outlives the fixture.
        Calls().clear();
        BehaviourAction() = nullptr;
        // Maps the full path hash of a state to the short name the recorders print. A state that a
        // test adds needs an entry of its own to be printed by name.
        BehaviourStateNames() = {{int32_t(ComputeCrc32("Base.Idle")), "Idle"},
                                 {int32_t(ComputeCrc32("Base.Walk")), "Walk"}};
    }
    void TearDown() override
    {
        // The action goes first because it may hold references to locals of a test that has
        // already returned, and destroying objects below could still run script code.
        BehaviourAction() = nullptr;
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
        // Destroying the animators leaves commands queued for their graphs. They are run here,
        // while the controllers and behaviours the graphs refer to still exist.
        GetDirectorRuntime()->ProcessGraphCommands();
        // Objects are found by id and not kept as pointers, since a test may have destroyed some
        // of them itself; for those the lookup finds nothing.
        for (int32_t id : m_Made)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        DestroySingleObject(m_Calls);
        // The module is shut down only if this fixture started it. The rest is taken down in the
        // reverse order of SetUp.
        if (m_StartedModule)
            ShutdownAnimationModule();
        DestroyManagedAttributeManager();
        m_Mono.reset();
        m_Table.reset();
        AnimatorTest::TearDown();
    }

    template <class Script> MonoBehaviour* NewBehaviour(int32_t label)
    {
        // A behaviour needs a script object that names its class before it can have a managed
        // instance. Both objects are noted for TearDown as soon as they exist, so a failed check
        // later does not leak them.
        MonoScript* script = MonoScript::InitFromClass(Script::StaticClass());
        m_Made.push_back(script->GetInstanceID());
        MonoBehaviour* behaviour = NewTestObject<MonoBehaviour>();
        m_Made.push_back(behaviour->GetInstanceID());
        behaviour->SetScript(PPtr<MonoScript>(script));
        EXPECT_NE(behaviour->GetInstance(), nullptr);
        // The label is the number in front of each recorded call. It is an ordinary field of the
        // script, which also lets tests see whether copies and loaded objects kept their data.
        if (Script* instance = static_cast<Script*>(behaviour->GetInstance()))
            instance->label = label;
        return behaviour;
    }

    // The behaviours in order, each placed on the state of the same index
    // in states (0 Idle, 1 Walk).
    RuntimeAnimatorController& NewWalker(const std::vector<MonoBehaviour*>& behaviours,
                                         const std::vector<uint32_t>& states, const char* walkCurve = nullptr,
                                         float walkCurveValue = 1.0f)
    {
        RuntimeAnimatorController* controller = static_cast<RuntimeAnimatorController*>(
            CreateObjectFromType(RuntimeAnimatorController::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(controller->GetInstanceID());
        controller->Reset();
        controller->SetName("Walker");
        // A single binding for the position of the child "A", which takes three values of a clip.
        const std::vector<GenericBinding> moveA{
            AnimationPlayableTests::TransformBinding(AnimatorTests::PathHash("A"), kinova::kBindPosition)};
        // Optionally Walk's clip also has a constant curve on an animator
        // parameter.
        std::vector<GenericBinding> walkCurves = moveA;
        // Walk puts A at x 4 and Idle at 0, so the x seen on the transform is four times Walk's
        // share in a blend.
        std::vector<float> walkValues{4, 0, 0};
        if (walkCurve != nullptr)
        {
            // The curve is addressed by the hash of the parameter's name and the Animator type
            // instead of a transform path. Its value is appended after the three of the position,
            // in the order of the bindings.
            GenericBinding parameter;
            parameter.attribute = ComputeCrc32(walkCurve);
            parameter.typeID = Animator::GetTypeStatic()->persistentTypeID;
            walkCurves.push_back(parameter);
            walkValues.push_back(walkCurveValue);
        }
        DescribeWalker(*controller,
                       {ConstantClip("Idle", moveA, {0, 0, 0}), ConstantClip("Walk", walkCurves, walkValues)});
        // ids lists the behaviours, and each placement joins a state index to a position in that
        // list. states must have an entry for every behaviour, as it is read by the same index
        // without a check.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        dynamic_array<AnimatorBehaviourPlacement> placements(kMemTempAlloc);
        for (size_t i = 0; i < behaviours.size(); ++i)
        {
            ids.push_back(behaviours[i]->GetInstanceID());
            placements.push_back(AnimatorBehaviourPlacement{0, states[i], uint32_t(i)});
        }
        controller->SetBehaviours(ids, placements);
        return *controller;
    }

    AnimatorControllerPlayable* Run(Animator& animator, RuntimeAnimatorController& controller)
    {
        // Setting the reference is not enough for an animator that may be running already, so it
        // is also told by message that its controller changed. Initialising then builds the graph
        // and the node. The cast gives null for another kind of node, and the callers assert on
        // that.
        animator.SetControllerReference(controller.GetInstanceID());
        MessageData data;
        animator.SendMessageToSelf(kOnDidModifyAnimatorController, data);
        EXPECT_TRUE(animator.EnsureInitialised());
        return dynamic_cast<AnimatorControllerPlayable*>(animator.GetControllerPlayable());
    }

    static void Frame(Animator& animator, double deltaTime)
    {
        // One frame without the player loop. The order is that of a real frame: a new frame id,
        // the evaluation of the graph, then the update of the animator's output.
        PlayableGraph* own = animator.GetGraph().Get();
        PlayableOutput* output = animator.GetGraphOutput().Get();
        ASSERT_NE(own, nullptr);
        own->StepFrameId();
        EvaluateGraphPass(*own, kEvaluatePass, 0, 0, deltaTime);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(output);
        // The two calls set the first and then the second phase flag alone, so that the second
        // phase starts after the first has finished for the output.
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    }

    static void SetTrigger(AnimatorControllerPlayable& node, const char* name)
    {
        // Expects success, so tests of a refused trigger have to call the node directly.
        EXPECT_EQ(node.SetTrigger(ComputeCrc32(name)), AnimatorControllerPlayable::kParameterSuccess);
    }

    std::unique_ptr<ManagerTableScope> m_Table;
    std::unique_ptr<ScriptingTests::LoadedMonoManager> m_Mono;
    // The manager of delayed calls, which has nothing to do with Calls(), the record of script
    // hooks.
    DelayedCallManager* m_Calls = nullptr;
    // Ids of scripts, behaviours and controllers for TearDown. Game objects are tracked apart in
    // m_Objects, because they have to go first.
    std::vector<int32_t> m_Made;
    bool m_StartedModule = false;
};

TEST_F(StateMachineBehaviourTest, TheFindersTakeOnlyHooksOfTheMessagesForm)
{
    // The capture is opened before the behaviours are made, so that a report given while a script
    // class is examined is counted too.
    LogCapture capture;
    const struct
    {
        const char* name;
        MonoBehaviour* behaviour;
        bool enter, update, machineEnter;
    } cases[] = {
        {"three-parameter hooks", NewBehaviour<StateRecorder>(1), true, true, true},
        {"only update", NewBehaviour<UpdateRecorder>(2), false, true, false},
        {"the handle form", NewBehaviour<HandleRecorder>(3), true, true, true},
        {"enter with other parameters", NewBehaviour<MismatchedRecorder>(4), false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.behaviour->GetMethod(kSlotOnStateEnter) != nullptr, c.enter);
        EXPECT_EQ(c.behaviour->GetMethod(kSlotOnStateUpdate) != nullptr, c.update);
        EXPECT_EQ(c.behaviour->GetMethod(kSlotOnStateMachineEnter) != nullptr, c.machineEnter);
        EXPECT_TRUE(c.behaviour->GetScriptCache()->isStateMachineBehaviour);
    }
    // The form with the handle has a fourth parameter. It is accepted in the same slot as the
    // three-parameter form, so the count tells which one was bound.
    EXPECT_EQ(cases[2].behaviour->GetMethod(kSlotOnStateEnter)->GetParameterCount(), 4);
    // The class with the wrong parameters loses just that hook: its update and machine hooks are
    // still bound, and the log names the refused one once.
    EXPECT_EQ(capture.Count("OnStateEnter"), 1u) << "the mismatched hook is reported: " << capture.Text();
}

TEST_F(StateMachineBehaviourTest, EnterUpdateAndExitReachTheBehavioursOfEachStateInTheirOrder)
{
    Animator& animator = NewAnimatorHierarchy();
    // Idle: a recorder and an update-only one; Walk: the handle form and a
    // recorder.
    RuntimeAnimatorController& controller = NewWalker({NewBehaviour<StateRecorder>(1), NewBehaviour<UpdateRecorder>(3),
                                                       NewBehaviour<HandleRecorder>(2), NewBehaviour<StateRecorder>(4)},
                                                      {0, 0, 1, 1});
    // Labels 1 and 3 sit on Idle and 2 and 4 on Walk. Calls that come in the order of the list and
    // not sorted by label show that the placement order decides.
    EXPECT_FALSE(controller.IsThreadSafe()) << "behaviours keep the controller off the job threads";
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(animator.HasStateMachineBehaviours());

    // Nothing before the first frame with time; that frame enters the
    // default state, and the update-only behaviour has no hook for it.
    Frame(animator, 0.0);
    EXPECT_EQ(Calls(), BehaviourStrings{});
    // The first frame in which time passes. Idle is entered and nothing is updated yet, so an
    // update in the expected list would be wrong here.
    Frame(animator, 0.1);
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"), (BehaviourStrings{"1:OnStateEnter L0 Idle"}));
    EXPECT_EQ(BehaviourCallsWith("OnStateMove"), (BehaviourStrings{"1:OnStateMove L0 Idle"}))
        << "the update-only behaviour has no move hook";
    Calls().clear();
    Frame(animator, 0.1);
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
              (BehaviourStrings{"1:OnStateUpdate L0 Idle", "3:OnStateUpdate L0 Idle"}));
    EXPECT_EQ(BehaviourCallsWith("OnStateIK"), BehaviourStrings{}) << "a generic animator has no IK pass";
    // The IK callback of a layer brings the states' IK hooks after it.
    Calls().clear();
    // The IK message is sent by hand for layer 0, because this animator has no pass of its own
    // that would do it. The update-only behaviour has no such hook and stays silent.
    SendAnimatorIK(animator, 0);
    EXPECT_EQ(Calls(), (BehaviourStrings{"1:OnStateIK L0 Idle"}));

    // The trigger starts the cross-fade: Walk is entered beside Idle's update.
    Calls().clear();
    SetTrigger(*node, "Go");
    // In the frame in which the fade starts Walk is entered but not updated, and its enter
    // messages come after the updates of Idle.
    Frame(animator, 0.1);
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
              (BehaviourStrings{"1:OnStateUpdate L0 Idle", "3:OnStateUpdate L0 Idle",
                                "2:OnStateEnter L0 Walk with handle", "4:OnStateEnter L0 Walk"}));

    // Frames until the fade ends: Idle is left, then Walk updates.
    BehaviourStrings last;
    // The list is cleared before every frame, so when the loop stops it holds exactly the calls of
    // the frame in which Idle was left. Five frames of 0.1 s are more than the rest of a 0.25 s
    // fade needs.
    for (int i = 0; i < 5 && BehaviourCallsWith("OnStateExit").empty(); ++i)
    {
        Calls().clear();
        Frame(animator, 0.1);
    }
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
              (BehaviourStrings{"1:OnStateExit L0 Idle", "2:OnStateUpdate L0 Walk", "4:OnStateUpdate L0 Walk"}));
    Calls().clear();
    // Once the fade is over Idle's behaviours are silent and Walk's two get one update per frame.
    Frame(animator, 0.1);
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
              (BehaviourStrings{"2:OnStateUpdate L0 Walk", "4:OnStateUpdate L0 Walk"}));
}

// Two animators that run the same controller must not share script fields, so a node works on
// copies of the behaviours. A class marked as shared is the exception and is used as it is.
TEST_F(StateMachineBehaviourTest, EachNodeUsesCopiesExceptOfSharedBehaviours)
{
    Animator& animator = NewAnimatorHierarchy();
    MonoBehaviour* own = NewBehaviour<StateRecorder>(1);
    MonoBehaviour* shared = NewBehaviour<SharedRecorder>(2);
    RuntimeAnimatorController& controller = NewWalker({own, shared}, {0, 0});
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    // The array is taken by value, so the ids can still be compared after the node has dropped its
    // own list.
    const dynamic_array<int32_t> behaviours = node->GetBehaviours();
    ASSERT_EQ(behaviours.size(), size_t(2));
    EXPECT_NE(behaviours[0], own->GetInstanceID());
    Object* copy = GetObjectTable()->Find(behaviours[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHideFlags(), 61u);
    // A label of 1 on the copy cannot come from a newly made instance, since no one but the source
    // behaviour was given that label.
    EXPECT_EQ(static_cast<StateRecorder*>(static_cast<MonoBehaviour*>(copy)->GetInstance())->label, 1)
        << "the copy carries the behaviour's fields";
    EXPECT_EQ(behaviours[1], shared->GetInstanceID());

    Frame(animator, 0.1);
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
              (BehaviourStrings{"1:OnStateEnter L0 Idle", "2:OnStateEnter L0 Idle"}));

    // The copy destroyed by a script is skipped, and later not destroyed
    // again; a disabled behaviour hears nothing.
    DestroySingleObject(copy);
    // Now neither of the two can hear a message, the one because it no longer exists and the other
    // because it is disabled. Idle itself plays on.
    shared->SetEnabled(false);
    Calls().clear();
    Frame(animator, 0.1);
    EXPECT_EQ(Calls(), BehaviourStrings{});
    shared->SetEnabled(true);

    // Letting the node go destroys its copies only.
    const int32_t sharedID = shared->GetInstanceID();
    // Lets go of the node's behaviours while the node lives on. The list is emptied and the
    // originals, which belong to the controller, have to survive.
    node->DestroyBehaviours();
    EXPECT_TRUE(node->GetBehaviours().empty());
    EXPECT_EQ(GetObjectTable()->Find(sharedID), shared);
    EXPECT_NE(GetObjectTable()->Find(own->GetInstanceID()), nullptr);
}

TEST_F(StateMachineBehaviourTest, ABehaviourThatThrowsOrTakesTheControllerAwayStopsOnlyWhatItMust)
{
    // The same scene runs twice, once with the throwing behaviour alone and once with a hook that
    // also takes the controller away while the messages are being sent.
    for (bool dropController : {false, true})
    {
        SCOPED_TRACE(dropController);
        Animator& animator = NewAnimatorHierarchy();
        RuntimeAnimatorController& controller =
            NewWalker({NewBehaviour<ThrowingRecorder>(1), NewBehaviour<StateRecorder>(2)}, {1, 1});
        AnimatorControllerPlayable* node = Run(animator, controller);
        ASSERT_NE(node, nullptr);
        // Enters Idle, which has no behaviour, so nothing is thrown before the trigger is set.
        Frame(animator, 0.1);
        SetTrigger(*node, "Go");
        if (dropController)
            BehaviourAction() = [&](CorvaEngine::StateMachineBehaviour&)
            {
                BehaviourAction() = nullptr;
                animator.SetControllerReference(0);
                MessageData data;
                animator.SendMessageToSelf(kOnDidModifyAnimatorController, data);
            };
        LogCapture capture;
        Calls().clear();
        Frame(animator, 0.1);
        // The exception is logged and the next behaviour still hears the
        // message; a controller taken away ends the animator's messages.
        EXPECT_NE(capture.Text().find("the behaviour failed"), std::string::npos) << capture.Text();
        EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
                  (BehaviourStrings{"1:OnStateEnter L0 Walk", "2:OnStateEnter L0 Walk"}));
        // With the controller gone the enter messages already under way are finished, but the move
        // messages later in the same frame are not sent. Without the drop they arrive as usual.
        EXPECT_EQ(BehaviourCallsWith("OnStateMove").empty(), dropController);
        Calls().clear();
        Frame(animator, 0.1);
        // The following frame shows that the loss lasts: an animator without a controller sends
        // nothing.
        EXPECT_EQ(Calls().empty(), dropController);
        // The hierarchy is destroyed within the loop, so the second round does not run beside the
        // first one's animator.
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
    }
}

// A sender over a fixed list, for the send itself.
class FixedSender : public IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return valid; }
    bool HasBehaviours() const override { return !behaviours.empty(); }
    const dynamic_array<int32_t>& GetBehaviours() const override { return behaviours; }
    StateMachineBehaviourLookup GetBehaviourLookup() const override
    {
        // The lookup holds bare pointers into the two vectors. It must be taken again after either
        // of them is changed, since growing a vector can move its contents.
        return StateMachineBehaviourLookup{ranges.data(), uint32_t(ranges.size()), indices.data(),
                                           uint32_t(indices.size())};
    }

    // Open to the tests so that a hook can end the sender in the middle of a send.
    bool valid = true;
    dynamic_array<int32_t> behaviours = dynamic_array<int32_t>(kMemTempAlloc);
    std::vector<StateMachineBehaviourRange> ranges;
    // Positions in the behaviours list. A range names a stretch of this array by start and count,
    // so one behaviour can belong to several states.
    std::vector<uint32_t> indices;
};

TEST_F(StateMachineBehaviourTest, TheSenderFindsTheRangeByBothKeys)
{
    FixedSender sender;
    // Key A unsigned, then key B signed.
    sender.ranges = {{5, -1, 0, 1}, {5, 0, 1, 1}, {5, 2, 2, 1}, {0x80000000u, 0, 3, 1}};
    // 0x80000000 stands last because the first key is compared as unsigned; as a signed number it
    // would come before 5. The second key is signed, which puts -1 before 0.
    const StateMachineBehaviourLookup lookup = sender.GetBehaviourLookup();
    const struct
    {
        uint32_t keyA;
        int32_t keyB;
        int32_t found;
    } cases[] = {{5, -1, 0}, {5, 0, 1}, {5, 2, 2}, {0x80000000u, 0, 3}, {5, 1, -1}, {4, 0, -1}, {0x80000000u, 1, -1}};
    // The misses are a second key between two present ones, a first key below the smallest, and a
    // second key beyond the last range. The pointer found is turned into its index so that a
    // failure prints a number.
    for (const auto& c : cases)
    {
        const StateMachineBehaviourRange* range = FindBehaviourRange(lookup, c.keyA, c.keyB);
        EXPECT_EQ(range != nullptr ? int32_t(range - lookup.ranges) : -1, c.found) << c.keyA << " " << c.keyB;
    }
    // An empty lookup has no ranges at all and must give null without reading through its
    // pointers.
    EXPECT_EQ(FindBehaviourRange(StateMachineBehaviourLookup(), 5, 0), nullptr);
}

TEST_F(StateMachineBehaviourTest, TheSenderSkipsWhatCannotHearAndWarnsOfAnUnknownMessage)
{
    MonoBehaviour* first = NewBehaviour<StateRecorder>(1);
    MonoBehaviour* disabled = NewBehaviour<StateRecorder>(2);
    MonoBehaviour* last = NewBehaviour<StateRecorder>(3);
    disabled->SetEnabled(false);
    MonoBehaviour* unmanaged = NewTestObject<MonoBehaviour>();
    m_Made.push_back(unmanaged->GetInstanceID());
    FixedSender sender;
    // Positions: first, a missing object, disabled, out of the list, one
    // without a managed instance, last.
    sender.behaviours.push_back(first->GetInstanceID());
    // An id for which no object exists, as is left behind when a script destroys a behaviour.
    sender.behaviours.push_back(987654);
    sender.behaviours.push_back(disabled->GetInstanceID());
    sender.behaviours.push_back(last->GetInstanceID());
    sender.behaviours.push_back(unmanaged->GetInstanceID());
    // Position 9 lies beyond the five behaviours. The one that can hear stands at the very end, so
    // its call proves that each gap was stepped over and did not end the loop.
    sender.indices = {0, 1, 2, 9, 4, 3};
    const uint32_t walk = ComputeCrc32("Base.Walk");
    // The range is keyed by the state's full path hash and the layer, here 0. That is why the same
    // state on layer 1 finds nothing below.
    sender.ranges = {{walk, 0, 0, 6}};
    StateMachineBehaviourContext context(&sender);
    AnimatorStateInfo info;
    info.fullPathHash = int32_t(walk);

    // The result is true when at least one behaviour was reached, even though four of the six
    // positions were not.
    EXPECT_TRUE(SendStateMessage(context, info, 0, kOnStateEnterMessage));
    EXPECT_EQ(Calls(),
              (BehaviourStrings{"1:OnStateEnter L0 Walk without animator", "3:OnStateEnter L0 Walk without animator"}));
    EXPECT_FALSE(SendStateMessage(context, info, 1, kOnStateEnterMessage)) << "no range for layer 1";

    // Two bits are no message: one warning per behaviour that could hear it.
    LogCapture capture;
    Calls().clear();
    // The unknown message delivers nothing, so the result is false. The two warnings belong to the
    // first and the last behaviour; the skipped ones give none.
    EXPECT_FALSE(SendStateMessage(context, info, 0, 3));
    EXPECT_EQ(Calls(), BehaviourStrings{});
    EXPECT_EQ(capture.Count("Unknow Message ID: 3"), 2u) << capture.Text();

    // A behaviour that ends the sender stops the loop.
    BehaviourAction() = [&](CorvaEngine::StateMachineBehaviour&) { sender.valid = false; };
    Calls().clear();
    // The first hook invalidates the sender. Its own call counts as delivered, but the loop tests
    // the sender again before going on, so label 3 hears nothing.
    EXPECT_TRUE(SendStateMessage(context, info, 0, kOnStateExitMessage));
    EXPECT_EQ(Calls(), (BehaviourStrings{"1:OnStateExit L0 Walk without animator"}));
    EXPECT_FALSE(IsSenderValid(context));

    // A call that throws is no delivery.
    BehaviourAction() = nullptr;
    // A new sender is needed, because the hook above left the first one invalid.
    FixedSender throwing;
    throwing.behaviours.push_back(NewBehaviour<ThrowingRecorder>(4)->GetInstanceID());
    throwing.indices = {0};
    throwing.ranges = {{walk, 0, 0, 1}};
    StateMachineBehaviourContext failing(&throwing);
    LogCapture quiet;
    Calls().clear();
    // The hook did run and left its line, yet the exception makes the result false. A delivery is
    // a call that returned.
    EXPECT_FALSE(SendStateMessage(failing, info, 0, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), (BehaviourStrings{"4:OnStateEnter L0 Walk without animator"}));
    EXPECT_TRUE(SendStateMessage(failing, info, 0, kOnStateUpdateMessage)) << "its other hooks still deliver";
}

struct ControllerCallRaise
{
    bool raised = false;
    // Stays empty when nothing was raised, so a table can state "no exception" as an empty class
    // name.
    std::string className;
    std::string message;
};

template <class Body> ControllerCallRaise ControllerCallRaised(Body&& body)
{
    ControllerCallRaise result;
    // The guard returns the exception, or null when the body ran to its end. Class name and
    // message are copied into plain strings, so the result does not depend on the managed object.
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        result.raised = true;
        result.className = exception->GetClass()->GetName();
        // An exception may come without a message; the text is then left empty.
        if (exception->GetMessage() != nullptr)
            result.message = ScriptingStringToCoreString(exception->GetMessage()).c_str();
    }
    return result;
}

ControllerScriptHandle ScriptHandleOf(Playable& node)
{
    const PlayableHandle handle = GetPlayableHandle(node);
    // The native handle is read as the script's struct, which works only while both have the same
    // layout. A field added to one of them has to be added to the other.
    return *reinterpret_cast<const ControllerScriptHandle*>(&handle);
}

TEST_F(StateMachineBehaviourTest, ControllerCallsTestTheHandleFirst)
{
    // The cases go from a handle that was not filled in to a valid one. Every scripting call has
    // to sort these out before it touches the node, and the layer count is used as the example.
    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node = Run(animator, NewWalker({}, {}));
    ASSERT_NE(node, nullptr);
    AnimationMixerPlayable* other = CreateAnimationMixerPlayable(*graph, 0);
    ControllerScriptHandle made = ScriptHandleOf(*node);
    ControllerScriptHandle never{};
    ControllerScriptHandle none = made;
    // Differs from the zeroed handle in that it keeps the version, and it raises a different
    // exception: the null one and not the one for a handle never made.
    none.m_Handle = {};
    ControllerScriptHandle wrongKind = ScriptHandleOf(*other);
    ControllerScriptHandle deleted = made;
    // The version is raised by one through unsigned arithmetic, where a step past the largest
    // value wraps and is defined. A handle whose version no longer matches its node is treated as
    // deleted.
    deleted.m_Version = int32_t(uint32_t(made.m_Version) + 1);
    const struct
    {
        const char* name;
        ControllerScriptHandle* handle;
        const char* exception;
        const char* message;
    } cases[] = {
        {"never made", &never, "ArgumentException",
         "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create "
         "method"},
        {"deleted", &deleted, "InvalidOperationException",
         "The playable passed as an argument is invalid. It may have been deleted."},
        {"none", &none, "ArgumentNullException", ""},
        {"another kind", &wrongKind, "ArgumentException",
         "The playable passed as an argument is not an AnimatorControllerPlayable."},
        {"the node", &made, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ControllerCallRaise raised =
            ControllerCallRaised([&] { AnimatorControllerPlayable_GetLayerCountInternal(c.handle); });
        EXPECT_EQ(raised.className, c.exception);
        // A row with an empty message checks the class alone. The last row is the valid node,
        // where both stay empty because nothing is raised.
        if (*c.message != 0)
            EXPECT_EQ(raised.message, c.message);
    }
    EXPECT_EQ(AnimatorControllerPlayable_GetLayerCountInternal(&made), 1);
    EXPECT_EQ(AnimatorControllerPlayable_GetAnimatorControllerInternal(&made),
              GetOrCreateScriptingWrapper(node->GetController()));

    // A script's own node in a graph, running the controller and keeping it.
    const PlayableGraphHandle graphHandle = GetGraphHandle(*graph);
    ControllerScriptHandle created{};
    auto* managedController =
        static_cast<CorvaEngine::RuntimeAnimatorController*>(GetOrCreateScriptingWrapper(node->GetController()));
    // Makes a node in the test's graph from the script side. It refers to the same controller as
    // the animator's node and has layers of its own.
    ASSERT_TRUE(AnimatorControllerPlayable_CreateHandleInternal(&graphHandle, managedController, &created).IsTrue());
    auto* scriptNode =
        dynamic_cast<AnimatorControllerPlayable*>(reinterpret_cast<const PlayableHandle*>(&created)->Get());
    ASSERT_NE(scriptNode, nullptr);
    EXPECT_EQ(scriptNode->GetController(), node->GetController());
    EXPECT_EQ(scriptNode->GetAssetReference(), node->GetController()->GetInstanceID());
    EXPECT_EQ(AnimatorControllerPlayable_GetLayerCountInternal(&created), 1);
    // A graph handle that was never filled in is refused by an exception and not by a false
    // result.
    const PlayableGraphHandle noGraph{};
    EXPECT_EQ(ControllerCallRaised(
                  [&] { AnimatorControllerPlayable_CreateHandleInternal(&noGraph, managedController, &created); })
                  .className,
              "InvalidOperationException");
    // A missing controller is no error. The node is made and reports zero layers until it gets
    // one.
    ASSERT_TRUE(AnimatorControllerPlayable_CreateHandleInternal(&graphHandle, nullptr, &created).IsTrue());
    EXPECT_EQ(AnimatorControllerPlayable_GetLayerCountInternal(&created), 0) << "no controller, nothing built";

    // Each call is registered under its scripting name.
    const InternalCallList list = GetInternalCallList();
    // A sample of the registrations, one for each pattern of name. The last shows that the hash
    // function is shared with the Animator and not written a second time.
    const std::vector<std::pair<const char*, Nakri::InternalCallFunction>> expected = {
        {"CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetFloatID",
         reinterpret_cast<Nakri::InternalCallFunction>(&AnimatorControllerPlayable_GetFloatID)},
        {"CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_GetAnimatorClipInfoInternal",
         reinterpret_cast<Nakri::InternalCallFunction>(&AnimatorControllerPlayable_GetAnimatorClipInfoInternal)},
        {"CorvaEngine.Animations.AnimatorControllerPlayable::INTERNAL_CALL_CrossFadeInFixedTimeInternal",
         reinterpret_cast<Nakri::InternalCallFunction>(&AnimatorControllerPlayable_CrossFadeInFixedTimeInternal)},
        {"CorvaEngine.Animations.AnimatorControllerPlayable::StringToHash",
         reinterpret_cast<Nakri::InternalCallFunction>(&Animator_StringToHash)},
    };
    for (const auto& [name, function] : expected)
    {
        bool found = false;
        for (size_t i = 0; i < list.count; ++i)
            if (std::string(list.calls[i].name) == name)
                found = list.calls[i].function == function;
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(StateMachineBehaviourTest, ParameterCallsWarnWithTheNameOrTheHash)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node = Run(animator, NewWalker({}, {}));
    ASSERT_NE(node, nullptr);
    ControllerScriptHandle handle = ScriptHandleOf(*node);
    // Scripts hold hashes as signed numbers, and the warning prints the signed form, so the
    // expected text is built from the same cast.
    const int32_t missing = int32_t(ComputeCrc32("Missing"));
    const struct
    {
        const char* name;
        std::function<void()> call;
        // An owned string, because the text built by Format is a temporary that is gone once the
        // table is filled.
        std::string warning;
    } cases[] = {
        {"get a missing name",
         [&] { EXPECT_EQ(AnimatorControllerPlayable_GetFloatString(&handle, System::String::New("Missing")), 0.0f); },
         "Parameter 'Missing' does not exist."},
        {"set a missing hash", [&] { AnimatorControllerPlayable_SetFloatID(&handle, missing, 2.0f); },
         Format("Parameter 'Hash %d' does not exist.", missing).c_str()},
        {"a float into a trigger",
         [&] { AnimatorControllerPlayable_SetFloatString(&handle, System::String::New("Go"), 1.0f); },
         "Parameter type 'Go' does not match."},
        {"a null name", [&] { AnimatorControllerPlayable_SetTriggerString(&handle, nullptr); },
         "Parameter '' does not exist."},
        {"the curve query of a missing hash",
         [&] { EXPECT_FALSE(AnimatorControllerPlayable_IsParameterControlledByCurveID(&handle, missing).IsTrue()); },
         Format("Parameter 'Hash %d' does not exist.", missing).c_str()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for every row, so a count of 1 means that this very call warned once.
        LogCapture capture;
        c.call();
        EXPECT_EQ(capture.Count(c.warning), 1u) << capture.Text();
    }
    // The hash form of a missing hash names it in decimal.
    {
        LogCapture capture;
        // When a call has nothing but the hash to go by, that number takes the place of the name
        // in the warning.
        AnimatorControllerPlayable_GetBoolID(&handle, 12345);
        EXPECT_EQ(capture.Count("Parameter 'Hash 12345' does not exist."), 1u) << capture.Text();
    }
    // Triggers and bools share a path; a success says nothing.
    LogCapture quiet;
    AnimatorControllerPlayable_SetTriggerString(&handle, System::String::New("Go"));
    // A trigger that has been set and not yet consumed reads as true through the bool getter, and
    // resetting it makes it false again.
    EXPECT_TRUE(AnimatorControllerPlayable_GetBoolID(&handle, int32_t(ComputeCrc32("Go"))).IsTrue());
    AnimatorControllerPlayable_ResetTriggerID(&handle, int32_t(ComputeCrc32("Go")));
    EXPECT_FALSE(AnimatorControllerPlayable_GetBoolString(&handle, System::String::New("Go")).IsTrue());
    EXPECT_EQ(quiet.Text(), "");

    // The script array follows the order in which DescribeWalker lists the parameters: Go, Back,
    // Blend.
    System::Array* parameters = AnimatorControllerPlayable_GetParametersArrayInternal(&handle);
    ASSERT_EQ(ScriptingArrayLength(parameters), 3);
    auto* first =
        static_cast<CorvaEngine::AnimatorControllerParameter*>(GetScriptingArrayElementPointer(parameters, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(ScriptingStringToCoreString(first->get_name()).c_str()), "Go");
    EXPECT_EQ(first->get_type(), int32_t(kinova::kValueTrigger));
    EXPECT_EQ(AnimatorControllerPlayable_GetParameterCountInternal(&handle), 3);
}

TEST_F(StateMachineBehaviourTest, ClipInformationFillsAListOfClipInfosOnly)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node = Run(animator, NewWalker({}, {}));
    ASSERT_NE(node, nullptr);
    ControllerScriptHandle handle = ScriptHandleOf(*node);
    // One frame to enter Idle and two for the fade. After 0.2 s the fade of 0.25 s is still
    // running, which the checks of current and next clips depend on.
    Frame(animator, 0.1);
    SetTrigger(*node, "Go");
    Frame(animator, 0.1);
    Frame(animator, 0.1);
    ASSERT_TRUE(AnimatorControllerPlayable_IsInTransitionInternal(&handle, 0).IsTrue());
    const CorvaEngine::AnimatorTransitionInfo transition =
        AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal(&handle, 0);
    // Both limits are strict: at 0 or 1 one of the two states would have no weight, and the
    // comparison of their weights would say nothing.
    EXPECT_GT(transition.normalizedTime, 0.0f);
    EXPECT_LT(transition.normalizedTime, 1.0f);
    EXPECT_FALSE(transition.fromAnyState);
    EXPECT_EQ(AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal(&handle, 0).fullPathHash,
              int32_t(ComputeCrc32("Base.Walk")));
    dynamic_array<::AnimatorClipInfo> current(kMemTempAlloc);
    dynamic_array<::AnimatorClipInfo> next(kMemTempAlloc);
    node->GetClipInfos(0, true, current);
    node->GetClipInfos(0, false, next);
    ASSERT_EQ(current.size(), size_t(1));
    ASSERT_EQ(next.size(), size_t(1));
    // The cross-fade's weights, current and next, add up to one.
    EXPECT_GT(next[0].weight, 0.0f);
    EXPECT_NEAR(current[0].weight + next[0].weight, 1.0f, 1e-5f);

    System::Array* array = AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(&handle, 0);
    ASSERT_EQ(ScriptingArrayLength(array), 1);
    // The elements are structs stored in the array itself and not references, so the address is
    // worked out from the element size.
    const auto* element = static_cast<const CorvaEngine::AnimatorClipInfo*>(
        ScriptingArrayElementPtr(array, 0, sizeof(CorvaEngine::AnimatorClipInfo)));
    EXPECT_EQ(element->m_ClipInstanceID, next[0].clip.GetInstanceID());
    EXPECT_FLOAT_EQ(element->m_Weight, next[0].weight);

    using ClipList = System::Collections::Generic::List<CorvaEngine::AnimatorClipInfo>;
    // A larger array is kept and written from 0; a smaller one replaced.
    for (int32_t capacity : {10, 0})
    {
        SCOPED_TRACE(capacity);
        ClipList* list = ClipList::New(capacity);
        // The larger list gets three marked entries first. If the call appended or left old
        // entries counted, the count would not be 1 afterwards.
        for (int32_t i = 0; i < 3 && capacity > 0; ++i)
            list->Add(CorvaEngine::AnimatorClipInfo{99, 9.0f});
        // The version is what running enumerations compare to see that a list has changed, so a
        // refill has to raise it, and by one step as a single change.
        const int32_t version = list->_version;
        System::Array* before = reinterpret_cast<System::Array*>(list->_items);
        ASSERT_FALSE(
            ControllerCallRaised(
                [&] { AnimatorControllerPlayable_GetAnimatorClipInfoInternal(&handle, 0, ScriptingBool(true), list); })
                .raised);
        EXPECT_EQ(list->Count(), 1);
        EXPECT_EQ(list->_version, version + 1);
        // With room for ten the list keeps its array, which spares a script that asks every frame
        // a new one. With no room the array has to be replaced.
        EXPECT_EQ(reinterpret_cast<System::Array*>(list->_items) == before, capacity > 0);
        EXPECT_EQ((*list)[0].m_ClipInstanceID, current[0].clip.GetInstanceID());
        EXPECT_FLOAT_EQ((*list)[0].m_Weight, current[0].weight);
    }
    // Anything else is refused before a thing is written.
    auto* integers = System::Collections::Generic::List<int32_t>::New(4);
    integers->Add(7);
    // The element type is tested before the list is touched. Writing clip structs into an array of
    // integers would overrun it.
    const ControllerCallRaise raised = ControllerCallRaised(
        [&] { AnimatorControllerPlayable_GetAnimatorClipInfoInternal(&handle, 0, ScriptingBool(true), integers); });
    EXPECT_EQ(raised.className, "ArgumentException");
    EXPECT_EQ(integers->Count(), 1);
    EXPECT_EQ((*integers)[0], 7);
    EXPECT_EQ(ControllerCallRaised(
                  [&]
                  { AnimatorControllerPlayable_GetAnimatorClipInfoInternal(&handle, 0, ScriptingBool(true), nullptr); })
                  .className,
              "ArgumentException");
    // The last argument chooses current or next; false asks for the next state, which has one clip
    // during the fade.
    EXPECT_EQ(AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(&handle, 0, ScriptingBool(false)), 1);
}

TEST_F(StateMachineBehaviourTest, PlayAndCrossFadeCallsWriteTheGotoRequest)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node = Run(animator, NewWalker({}, {}));
    ASSERT_NE(node, nullptr);
    ControllerScriptHandle handle = ScriptHandleOf(*node);
    // The hash of the short state name. The state infos report the full path "Base.Walk" instead,
    // so the two numbers are not interchangeable.
    const int32_t walk = int32_t(ComputeCrc32("Walk"));
    EXPECT_TRUE(AnimatorControllerPlayable_HasStateInternal(&handle, 0, walk).IsTrue());
    // A reference into the node's input for layer 0. No frame is run, so each request stays there
    // to be read until the next call replaces it.
    const kinova::GotoStateInfo& request = node->GetEvaluationInput()->m_GotoStateInfos[0];
    const struct
    {
        const char* name;
        std::function<void()> call;
        float normalizedTime, duration, fixedTime;
        bool fixed;
    } cases[] = {
        {"play", [&] { AnimatorControllerPlayable_PlayInternal(&handle, walk, 0, 0.25f); }, 0.25f, 0.0f, 0.0f, false},
        {"play in fixed time", [&] { AnimatorControllerPlayable_PlayInFixedTimeInternal(&handle, walk, -1, 0.5f); },
         0.0f, 0.0f, 0.5f, true},
        {"cross-fade", [&] { AnimatorControllerPlayable_CrossFadeInternal(&handle, walk, 0.3f, 0, 0.1f); }, 0.1f, 0.3f,
         0.0f, false},
        {"cross-fade in fixed time",
         [&] { AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(&handle, walk, 0.2f, 0, 0.4f); }, 0.0f, 0.2f,
         0.4f, true},
    };
    // The two kinds of time go to different fields. A normalized start fills m_NormalizedTime and
    // leaves the offset at 0, while a fixed one fills m_TimeOffset and sets the flag. Layer -1 in
    // the second row still reaches the request of layer 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(int32_t(request.m_StateID), walk);
        EXPECT_FLOAT_EQ(request.m_NormalizedTime, c.normalizedTime);
        EXPECT_FLOAT_EQ(request.m_TransitionDuration, c.duration);
        EXPECT_FLOAT_EQ(request.m_TimeOffset, c.fixedTime);
        EXPECT_EQ(request.m_FixedDuration, c.fixed);
    }
}

TEST_F(StateMachineBehaviourTest, TheManagedPlayableReachesTheCallsWithItsDefaults)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node = Run(animator, NewWalker({}, {}));
    ASSERT_NE(node, nullptr);
    // One frame makes Idle the current state. Without it there would be no current state to
    // compare with in the first Play call.
    Frame(animator, 0.1);
    CorvaEngine::Animations::AnimatorControllerPlayable managed{ScriptHandleOf(*node)};
    const kinova::GotoStateInfo& request = node->GetEvaluationInput()->m_GotoStateInfos[0];

    // The current state with the missing time: nothing is asked.
    managed.Play(System::String::New("Idle"));
    // Still zero, so the call left no request behind. Asking for the state that is already
    // playing, without giving a time, does not restart it.
    EXPECT_EQ(request.m_StateID, 0u);
    // Another state: layer -1 finds the layer, the time becomes 0.
    managed.CrossFade(System::String::New("Walk"), 0.2f);
    EXPECT_EQ(request.m_StateID, ComputeCrc32("Walk"));
    EXPECT_FLOAT_EQ(request.m_NormalizedTime, 0.0f);
    EXPECT_FLOAT_EQ(request.m_TransitionDuration, 0.2f);
    // The form that takes a hash. It is asked for the current state and does write a request,
    // unlike Play above.
    managed.CrossFadeInFixedTime(int32_t(ComputeCrc32("Idle")), 0.1f);
    EXPECT_EQ(request.m_StateID, ComputeCrc32("Idle"));
    EXPECT_TRUE(request.m_FixedDuration);
    EXPECT_FLOAT_EQ(request.m_TimeOffset, 0.0f);

    managed.SetTrigger(System::String::New("Go"));
    EXPECT_TRUE(managed.GetBool(int32_t(ComputeCrc32("Go"))));
    EXPECT_EQ(managed.GetLayerCount(), 1);
    EXPECT_EQ(std::string(ScriptingStringToCoreString(managed.GetLayerName(0)).c_str()), "Base");
    EXPECT_EQ(managed.GetLayerIndex(System::String::New("Base")), 0);
    EXPECT_EQ(managed.GetCurrentAnimatorStateInfo(0).fullPathHash, int32_t(ComputeCrc32("Base.Idle")));
    EXPECT_EQ(managed.GetNextAnimatorStateInfo(0).fullPathHash, 0) << "no next state outside a transition";
    EXPECT_EQ(managed.get_parameterCount(), 3);
    EXPECT_EQ(std::string(ScriptingStringToCoreString(managed.GetParameter(1)->get_name()).c_str()), "Back");
    // The script side checks the index itself: with three parameters 2 is the last valid one, and
    // a negative index is refused in the same way.
    EXPECT_EQ(ControllerCallRaised([&] { managed.GetParameter(3); }).className, "IndexOutOfRangeException");
    EXPECT_EQ(ControllerCallRaised([&] { managed.GetParameter(-1); }).className, "IndexOutOfRangeException");
    // The managed method tests for null before it calls down, so the exception differs from the
    // one the internal call raises for a null list.
    const ControllerCallRaise nullList = ControllerCallRaised([&] { managed.GetCurrentAnimatorClipInfo(0, nullptr); });
    EXPECT_EQ(nullList.className, "ArgumentNullException");
    LogCapture capture;
    managed.SetFloat(System::String::New("Missing"), 1.0f);
    EXPECT_EQ(capture.Count("Parameter 'Missing' does not exist."), 1u) << capture.Text();
    // A layer index that is out of range is no exception but a warning and a weight of 0.
    EXPECT_EQ(managed.GetLayerWeight(3), 0.0f);
    EXPECT_EQ(capture.Count("Invalid Layer Index '3'"), 1u) << capture.Text();
}

// Whole player-loop frames at a clock the test moves.
class ControllerPlayerLoopTest : public StateMachineBehaviourTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since it brings in the time manager whose clock is replaced
        // here.
        StateMachineBehaviourTest::SetUp();
        s_ControllerLoopNow = 0.0;
        // The manager now reads the test's clock, so no real time enters a frame and the fades
        // take the same number of frames on every machine. The reset after it makes the manager
        // start from the new clock.
        TimeManager::SetTimeSource([] { return s_ControllerLoopNow; });
        m_Time->ResetTime(false);
        RegisterDefaultPlayerLoopCallbacks();
    }
    void TearDown() override
    {
        // The clock is given back before the base fixture is torn down, so that later tests do not
        // run on it.
        TimeManager::SetTimeSource(nullptr);
        StateMachineBehaviourTest::TearDown();
    }
    static void RunLoopFrame(double seconds)
    {
        // The clock is moved before the loop runs, so the frame sees the given number of seconds
        // as its delta.
        s_ControllerLoopNow += seconds;
        PlayerLoop();
    }
    static inline double s_ControllerLoopNow = 0.0;
};

TEST_F(ControllerPlayerLoopTest, ATriggerCrossFadesToTheNextStateWhileItsBehavioursHearEachStep)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node =
        Run(animator, NewWalker({NewBehaviour<StateRecorder>(1), NewBehaviour<StateRecorder>(2)}, {0, 1}));
    ASSERT_NE(node, nullptr);
    // The struct that scripts hold, built around the handle of the running node. Its calls go the
    // way a script's calls would.
    CorvaEngine::Animations::AnimatorControllerPlayable managed{ScriptHandleOf(*node)};
    // A frame without time, one that enters Idle and one that updates it, which is what the first
    // comparison lists.
    RunLoopFrame(0.0);
    RunLoopFrame(0.1);
    RunLoopFrame(0.1);
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
              (BehaviourStrings{"1:OnStateEnter L0 Idle", "1:OnStateUpdate L0 Idle"}));
    EXPECT_NEAR(LocalPosition(a).x, 0.0f, 1e-5f);

    // A script sets the trigger between frames; the fade takes 0.25 s.
    Calls().clear();
    managed.SetTrigger(System::String::New("Go"));
    std::vector<float> fade;
    for (int frame = 0; frame < 6; ++frame)
    {
        RunLoopFrame(0.1);
        // Frames before the fade has started and after it has ended have no next clip to weigh.
        if (!managed.IsInTransition(0))
            continue;
        System::Array* current = managed.GetCurrentAnimatorClipInfo(0);
        System::Array* next = managed.GetNextAnimatorClipInfo(0);
        ASSERT_EQ(ScriptingArrayLength(current), 1);
        ASSERT_EQ(ScriptingArrayLength(next), 1);
        const auto* out = static_cast<const CorvaEngine::AnimatorClipInfo*>(
            ScriptingArrayElementPtr(current, 0, sizeof(CorvaEngine::AnimatorClipInfo)));
        const auto* in = static_cast<const CorvaEngine::AnimatorClipInfo*>(
            ScriptingArrayElementPtr(next, 0, sizeof(CorvaEngine::AnimatorClipInfo)));
        EXPECT_NEAR(out->m_Weight + in->m_Weight, 1.0f, 1e-5f);
        // The hierarchy shows the same blend of Idle (x 0) and Walk (x 4).
        EXPECT_NEAR(LocalPosition(a).x, 4.0f * in->m_Weight, 1e-3f);
        fade.push_back(in->m_Weight);
    }
    // At least two samples are needed, or the rising order checked below would hold without
    // proving anything.
    ASSERT_GE(fade.size(), 2u);
    for (size_t i = 1; i < fade.size(); ++i)
        EXPECT_GT(fade[i], fade[i - 1]);
    // Six frames of 0.1 s are well past the end of a 0.25 s fade, so Walk must be playing alone by
    // now.
    EXPECT_FALSE(managed.IsInTransition(0));
    EXPECT_EQ(managed.GetCurrentAnimatorStateInfo(0).fullPathHash, int32_t(ComputeCrc32("Base.Walk")));
    EXPECT_NEAR(LocalPosition(a).x, 4.0f, 1e-4f);

    // Enter of Walk beside Idle's updates, then Idle's exit, then Walk alone.
    const BehaviourStrings calls = BehaviourCallsWithout("OnStateMove");
    // The size is asserted first because the loops below start two entries in.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "1:OnStateUpdate L0 Idle");
    EXPECT_EQ(calls[1], "2:OnStateEnter L0 Walk");
    const auto exit = std::find(calls.begin(), calls.end(), "1:OnStateExit L0 Idle");
    ASSERT_NE(exit, calls.end());
    // Until Idle is left both states may be updated, since the fade plays them side by side. After
    // the exit any call for Idle would be an error.
    for (auto call = calls.begin() + 2; call != exit; ++call)
        EXPECT_TRUE(*call == "1:OnStateUpdate L0 Idle" || *call == "2:OnStateUpdate L0 Walk") << *call;
    for (auto call = exit + 1; call != calls.end(); ++call)
        EXPECT_EQ(*call, "2:OnStateUpdate L0 Walk");
    // Something must follow the exit, otherwise the loop above would have checked nothing.
    EXPECT_NE(exit + 1, calls.end());
}

TEST_F(StateMachineBehaviourTest, ParametersThatCurvesDriveRefuseSetsOnceBound)
{
    Animator& animator = NewAnimatorHierarchy();
    RuntimeAnimatorController& controller = NewWalker({}, {}, "Go");
    // A node not yet bound knows no curve.
    AnimatorControllerPlayable* loose = CreateAnimatorControllerPlayable(*graph);
    // The node has the controller but is not connected to an animator, so it has not worked out
    // which parameters are driven by curves, and the set goes through.
    loose->SetController(&controller);
    EXPECT_EQ(loose->SetTrigger(ComputeCrc32("Go")), AnimatorControllerPlayable::kParameterSuccess);
    EXPECT_EQ(loose->IsParameterControlledByCurve(ComputeCrc32("Go")), AnimatorControllerPlayable::kParameterSuccess);

    // Running it on an animator allocates the bindings. The curve on "Go" is in Walk's clip alone,
    // and the parameter is refused although Idle is the state to start in.
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->GetBindingsAllocated());
    const uint32_t go = ComputeCrc32("Go");
    const uint32_t back = ComputeCrc32("Back");
    // The calls are made while the table is being filled, from top to bottom; the loop below
    // compares the codes they returned.
    const struct
    {
        const char* name;
        int32_t code;
        int32_t expected;
    } cases[] = {
        {"set the driven trigger", node->SetTrigger(go), AnimatorControllerPlayable::kParameterControlledByCurve},
        {"reset it", node->ResetTrigger(go), AnimatorControllerPlayable::kParameterControlledByCurve},
        {"a float into it", node->SetFloat(go, 1.0f), AnimatorControllerPlayable::kParameterControlledByCurve},
        {"the curve query", node->IsParameterControlledByCurve(go),
         AnimatorControllerPlayable::kParameterControlledByCurve},
        {"another parameter", node->SetTrigger(back), AnimatorControllerPlayable::kParameterSuccess},
        {"its curve query", node->IsParameterControlledByCurve(back), AnimatorControllerPlayable::kParameterSuccess},
    };
    // A driven parameter refuses each kind of set, also a float into a trigger: the curve is
    // reported before the wrong type is.
    for (const auto& c : cases)
        EXPECT_EQ(c.code, c.expected) << c.name;
    bool value = true;
    EXPECT_EQ(node->GetBool(go, value), AnimatorControllerPlayable::kParameterSuccess) << "reads are not refused";

    ControllerScriptHandle handle = ScriptHandleOf(*node);
    LogCapture capture;
    // The query answers without a warning, while the set that follows logs one. The count of 1
    // therefore belongs to the set.
    EXPECT_TRUE(
        AnimatorControllerPlayable_IsParameterControlledByCurveString(&handle, System::String::New("Go")).IsTrue());
    AnimatorControllerPlayable_SetTriggerString(&handle, System::String::New("Go"));
    EXPECT_EQ(capture.Count("Parameter 'Go' is controlled by a curve."), 1u) << capture.Text();
    // Unbound again, nothing is driven.
    node->DeallocateBindings();
    // The refusal rests on the bindings, not on the controller, so releasing them makes the
    // parameter settable again.
    EXPECT_EQ(node->SetTrigger(go), AnimatorControllerPlayable::kParameterSuccess);
    EXPECT_FALSE(node->HasIKPassOnLayer(0)) << "the layer has no IK pass";
    // Layer indices outside the controller give false and are not an error.
    EXPECT_FALSE(node->HasIKPassOnLayer(1));
    EXPECT_FALSE(node->HasIKPassOnLayer(-1));
}

TEST_F(ControllerPlayerLoopTest, AParameterThatACurveDrivesFollowsTheCurveThroughTheFade)
{
    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node = Run(animator, NewWalker({}, {}, "Blend", 0.75f));
    ASSERT_NE(node, nullptr);
    CorvaEngine::Animations::AnimatorControllerPlayable managed{ScriptHandleOf(*node)};
    // Reads the parameter by name through the script struct, as a script would in its update.
    auto blend = [&] { return managed.GetFloat(System::String::New("Blend")); };
    RunLoopFrame(0.0);
    RunLoopFrame(0.1);
    RunLoopFrame(0.1);
    // Idle has no curve for it: it keeps its value.
    EXPECT_FLOAT_EQ(blend(), 0.0f);
    managed.SetTrigger(System::String::New("Go"));
    std::vector<float> seen;
    for (int frame = 0; frame < 6; ++frame)
    {
        RunLoopFrame(0.1);
        // Reads once per frame, after the loop has run, so the values trace the parameter through
        // the fade and beyond.
        seen.push_back(blend());
    }
    EXPECT_FALSE(managed.IsInTransition(0));
    EXPECT_NEAR(seen.back(), 0.75f, 1e-5f) << "Walk's curve holds it";
    bool between = false;
    for (float value : seen)
    {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 0.75f + 1e-5f);
        // The limits keep the two ends out, so a value that jumped straight from 0 to 0.75 would
        // not pass as a blend.
        between = between || (value > 0.01f && value < 0.74f);
    }
    EXPECT_TRUE(between) << "the fade blends the value";
}

TEST_F(StateMachineBehaviourTest, EventsComeFromTheWeightedStatesOfEachLayer)
{
    Animator& animator = NewAnimatorHierarchy();
    RuntimeAnimatorController& controller = NewWalker({}, {});
    std::vector<AnimationClip*> clips;
    // The events are put into the clips before the animator is run with the controller. The clips
    // are kept in the controller's order, Idle and then Walk, for the comparisons below.
    for (const PPtr<AnimationClip>& clip : controller.GetAnimationClips())
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "NoArgs";
        clip.Resolve()->m_Events.push_back(event);
        clips.push_back(clip.Resolve());
    }
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    Frame(animator, 0.1);
    Frame(animator, 0.1);
    // Returns each clip reported together with its weight. The argument is the weight of the
    // output, which scales all the others.
    auto collect = [&](float weight)
    {
        dynamic_array<AnimationClipEventInfo> events(kMemTempAlloc);
        node->CollectAnimationEvents(events, weight);
        std::vector<std::pair<AnimationClip*, float>> seen;
        for (const AnimationClipEventInfo& info : events)
            seen.emplace_back(info.clip, info.clipInfo.weight);
        return seen;
    };
    std::vector<std::pair<AnimationClip*, float>> seen = collect(0.5f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, clips[0]);
    // Idle plays alone, so layer, state and clip each weigh 1 and the 0.5 passed in is left over.
    EXPECT_FLOAT_EQ(seen[0].second, 0.5f) << "the output weight times the layer, state and clip weights";

    SetTrigger(*node, "Go");
    Frame(animator, 0.1);
    Frame(animator, 0.1);
    ASSERT_TRUE(node->IsInTransition(0));
    // Input 1 of the mixer is the next state, so its weight is Walk's share and Idle has what is
    // missing to one. It is read from the mixer because it depends on how far the fade has come.
    const float next = node->GetStateMachineMixer(0, 0)->Playable::GetInputWeight(1);
    ASSERT_GT(next, 0.0f);
    seen = collect(1.0f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, clips[0]);
    EXPECT_NEAR(seen[0].second, 1.0f - next, 1e-5f);
    EXPECT_EQ(seen[1].first, clips[1]);
    EXPECT_NEAR(seen[1].second, next, 1e-5f);

    // A layer weighing nothing gives none.
    node->GetLayerMixer()->GetLayer(0)->weight = 0.0f;
    // The layer's weight is a factor of every entry, so at 0 no clip is left, even though both
    // states are still playing.
    EXPECT_TRUE(collect(1.0f).empty());
}

TEST_F(StateMachineBehaviourTest, AScriptsNodeFollowsItsControllerThroughChangesAndDestruction)
{
    RuntimeAnimatorController& controller = NewWalker({}, {});
    AnimatorControllerPlayable* node = CreateAnimatorControllerPlayable(*graph);
    node->SetController(&controller);
    ASSERT_EQ(node->GetLayerCount(), 1);
    // Calls the node's prepare step by hand with 0.1 s, so the node can be followed without an
    // animator or a graph evaluation.
    auto prepare = [&]
    {
        PlayableFrameInfo info{};
        info.deltaTime = 0.1;
        PlayableEvaluationContext context{};
        context.info = &info;
        context.node = node;
        node->PrepareFrame(context);
    };
    prepare();

    // A new description: the node lets go of the old constant and runs the
    // new one, two layers now.
    dynamic_array<AnimatorLayerRecord> layers = controller.GetLayers();
    layers.push_back(layers[0]);
    layers[1].m_Name = "Second";
    // Describing the controller again replaces its constant, which the node was built from. A node
    // that kept the old one would read freed data in the next prepare.
    controller.SetDescription(controller.GetParameters(), layers, controller.GetStateMachines(),
                              controller.GetAnimationClips());
    EXPECT_EQ(node->GetController(), &controller);
    // The second layer is there before another frame is prepared, so the node reacts to the change
    // itself and not to the next frame.
    EXPECT_EQ(node->GetLayerCount(), 2);
    prepare();

    // The controller destroyed: the node is left without one, and invalid.
    DestroySingleObject(&controller);
    EXPECT_EQ(node->GetController(), nullptr);
    EXPECT_FALSE(node->IsValid());
    // Preparing a node that has lost its controller has nothing to do and must simply return.
    prepare();
}

TEST_F(StateMachineBehaviourTest, TwoLayersOnOneStateMachineEachSendWithTheirOwnIndex)
{
    Animator& animator = NewAnimatorHierarchy();
    RuntimeAnimatorController& controller = NewWalker({NewBehaviour<StateRecorder>(1)}, {0});
    dynamic_array<AnimatorLayerRecord> layers = controller.GetLayers();
    // The copied layer refers to the same state machine, so the single behaviour on Idle serves
    // two layers.
    layers.push_back(layers[0]);
    layers[1].m_Name = "Second";
    controller.SetDescription(controller.GetParameters(), layers, controller.GetStateMachines(),
                              controller.GetAnimationClips());
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetLayerCount(), 2);
    // One placement leads to two messages in the order of the layers, and the layer index is the
    // only thing by which the behaviour can tell them apart.
    Frame(animator, 0.1);
    EXPECT_EQ(BehaviourCallsWithout("OnStateMove"),
              (BehaviourStrings{"1:OnStateEnter L0 Idle", "1:OnStateEnter L1 Idle"}));
}
} // namespace
} // namespace AnimationTests

namespace AnimationTests
{
namespace
{
// Idle's "Go" leads into the entry of the nested machine "Sub", which goes
// on to Walk; Walk's "Back" leaves through Sub's exit, which goes to Idle.
void NestWalkInSub(RuntimeAnimatorController& controller)
{
    dynamic_array<AnimatorStateMachineRecord> machines = controller.GetStateMachines();
    AnimatorStateMachineRecord& machine = machines[0];
    // Destinations from kSelectorDestinationBase on are selectors and not states: base + 0 is the
    // first in m_Selectors and base + 1 the second.
    machine.m_States[0].m_Transitions[0].m_Destination = kinova::kSelectorDestinationBase;
    machine.m_States[1].m_Transitions[0].m_Destination = kinova::kSelectorDestinationBase + 1;
    // The entry has to be pushed first, because the two destinations above count on that order.
    for (bool entry : {true, false})
    {
        AnimatorSelectorRecord selector;
        selector.m_StateMachine = "Sub";
        selector.m_IsEntry = entry;
        AnimatorSelectorTransitionRecord onward;
        // The onward transitions have no condition, so whatever arrives at a selector goes
        // straight on: from the entry to Walk, from the exit to Idle.
        onward.m_Destination = entry ? 1 : 0;
        selector.m_Transitions.push_back(onward);
        machine.m_Selectors.push_back(selector);
    }
    controller.SetDescription(controller.GetParameters(), controller.GetLayers(), machines,
                              controller.GetAnimationClips());
}
} // namespace

TEST_F(StateMachineBehaviourTest, ANestedStateMachinesBehavioursHearItsEntryAndExit)
{
    // The nested machine is reported by its path hash, which the fixture's table does not know.
    // SetUp assigns that table anew, so the entry does not reach other tests.
    BehaviourStateNames()[int32_t(ComputeCrc32("Base.Sub"))] = "Sub";
    Animator& animator = NewAnimatorHierarchy();
    MonoBehaviour* onIdle = NewBehaviour<StateRecorder>(1);
    MonoBehaviour* onSub = NewBehaviour<StateRecorder>(2);
    RuntimeAnimatorController& controller = NewWalker({onIdle}, {0});
    NestWalkInSub(controller);
    // NewWalker could place a behaviour on a state only. The whole list is set again now that the
    // selectors exist, with the first placement repeated for Idle.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(onIdle->GetInstanceID());
    ids.push_back(onSub->GetInstanceID());
    dynamic_array<AnimatorBehaviourPlacement> placements(kMemTempAlloc);
    placements.push_back(AnimatorBehaviourPlacement{0, 0, 0});
    // On the exit point: the same nested machine as the entry.
    placements.push_back(AnimatorBehaviourPlacement{0, kinova::kSelectorDestinationBase + 1, 1});
    controller.SetBehaviours(ids, placements);
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    // A reference to the node's live memory, so each check below sees the state after the latest
    // frame.
    const kinova::StateMachineMemory& memory = *node->GetStateMachineMemory(0);

    Frame(animator, 0.0);
    Frame(animator, 0.1);
    Calls().clear();
    // Through the entry: the nested machine's behaviour hears it as the
    // transition to Walk starts.
    SetTrigger(*node, "Go");
    Frame(animator, 0.1);
    EXPECT_EQ(BehaviourCallsWith("Machine"), (BehaviourStrings{"2:OnStateMachineEnter L-1 Sub"}));
    EXPECT_TRUE(memory.m_InTransition);
    // The next state is Walk and not a stop inside the nested machine: the selector is passed
    // through within the step that takes the transition.
    EXPECT_EQ(memory.m_NextStateIndex, 1u);
    for (int i = 0; i < 5 && memory.m_InTransition; ++i)
        Frame(animator, 0.1);
    // From here the way back can start. Asserting it keeps a fade that did not finish from being
    // taken for a fault of the exit.
    ASSERT_EQ(memory.m_CurrentStateIndex, 1u);

    // Out through the exit, to Idle.
    Calls().clear();
    SetTrigger(*node, "Back");
    Frame(animator, 0.1);
    // The hooks of a machine carry no layer, which the recorder shows as -1. The behaviour was
    // placed on the exit point and still heard the entry, so the placement counts for the nested
    // machine as a whole.
    EXPECT_EQ(BehaviourCallsWith("Machine"), (BehaviourStrings{"2:OnStateMachineExit L-1 Sub"}));
    EXPECT_EQ(memory.m_NextStateIndex, 0u);
    EXPECT_EQ(BehaviourCallsWith("OnStateEnter"), (BehaviourStrings{"1:OnStateEnter L0 Idle"}));
}

// A layer synchronized with the base layer walks the base layer's states
// with clips of its own: its pose follows each state, and a behaviour on a
// state hears it on both layers.
TEST_F(StateMachineBehaviourTest, ASynchronizedLayerPlaysItsOwnClipsInTheSharedStates)
{
    Animator& animator = NewAnimatorHierarchy();
    RuntimeAnimatorController& controller = NewWalker({NewBehaviour<StateRecorder>(1)}, {1});
    const std::vector<GenericBinding> moveA{
        AnimationPlayableTests::TransformBinding(AnimatorTests::PathHash("A"), kinova::kBindPosition)};
    dynamic_array<PPtr<AnimationClip>> clips = controller.GetAnimationClips();
    // The two clips are appended to those of the walker and get the indices 2 and 3.
    clips.push_back(PPtr<AnimationClip>(ConstantClip("UpperIdle", moveA, {7, 0, 0})));
    clips.push_back(PPtr<AnimationClip>(ConstantClip("UpperWalk", moveA, {9, 0, 0})));
    dynamic_array<AnimatorLayerRecord> layers = controller.GetLayers();
    AnimatorLayerRecord upper;
    upper.m_Name = "Upper";
    // The layer has no state machine of its own and follows layer 0. Its motions are listed by
    // state, so clip 2 belongs to Idle and clip 3 to Walk.
    upper.m_SyncedLayerIndex = 0;
    upper.m_SyncedMotions.push_back(2);
    upper.m_SyncedMotions.push_back(3);
    layers.push_back(upper);
    controller.SetDescription(controller.GetParameters(), layers, controller.GetStateMachines(), clips);
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetLayerCount(), 2);
    EXPECT_NE(node->GetStateMachineMixer(0, 1), nullptr) << "the synchronized layer's motion set has its mixer";

    Frame(animator, 0.0);
    Frame(animator, 0.1);
    // The upper layer overrides at weight 1, then at half.
    EXPECT_NEAR(LocalPosition(a).x, 7.0f, 1e-4f);
    // At half weight the upper 7 and the base layer's 0 give 0.5 * 7 + 0.5 * 0 = 3.5. The full
    // weight is put back before the fade is tested.
    node->SetLayerWeight(1, 0.5f);
    Frame(animator, 0.1);
    EXPECT_NEAR(LocalPosition(a).x, 3.5f, 1e-4f);
    node->SetLayerWeight(1, 1.0f);

    SetTrigger(*node, "Go");
    Calls().clear();
    for (int i = 0; i < 6; ++i)
        Frame(animator, 0.1);
    EXPECT_FALSE(node->IsInTransition(1));
    EXPECT_NEAR(LocalPosition(a).x, 9.0f, 1e-4f);
    // Both layers are asked for their current state. The same path and the same time show that one
    // machine is stepped for both and not two that happen to agree.
    AnimatorStateInfo base{}, synced{};
    ASSERT_TRUE(node->GetStateInfo(0, AnimatorControllerPlayable::kCurrentStateSlot, base));
    ASSERT_TRUE(node->GetStateInfo(1, AnimatorControllerPlayable::kCurrentStateSlot, synced));
    EXPECT_EQ(base.fullPathHash, synced.fullPathHash);
    EXPECT_FLOAT_EQ(base.normalizedTime, synced.normalizedTime);
    dynamic_array<AnimatorClipInfo> infos(kMemTempAlloc);
    node->GetClipInfos(1, true, infos);
    ASSERT_EQ(infos.size(), 1u);
    // The state is shared but the clip is not: on layer 1 Walk plays UpperWalk.
    EXPECT_EQ(infos[0].clip, clips[3]);
    const BehaviourStrings enters = BehaviourCallsWith("OnStateEnter");
    EXPECT_EQ(enters, (BehaviourStrings{"1:OnStateEnter L0 Walk", "1:OnStateEnter L1 Walk"}));
    // A script's jump on a synchronized layer is refused.
    LogCapture capture;
    // The layer is passed as a variable because the call can write the resolved layer back into
    // it. A synchronized layer has no machine that could jump, so it is refused with a log line.
    int32_t layer = 1;
    EXPECT_FALSE(node->ResolveGotoLayer(layer, ComputeCrc32("Idle")));
    EXPECT_EQ(capture.Count("Synchronize layer"), 1u) << capture.Text();

    // The step's motion-set weights: the base set 1, the synchronized one
    // its layer's weight only when it affects the timing.
    for (bool timing : {false, true})
    {
        SCOPED_TRACE(timing);
        // The flag is part of the description, so the controller is described anew and run on
        // another animator in each round.
        layers[1].m_SyncedLayerAffectsTiming = timing;
        controller.SetDescription(controller.GetParameters(), layers, controller.GetStateMachines(), clips);
        Animator& next = NewAnimatorHierarchy();
        AnimatorControllerPlayable* timed = Run(next, controller);
        ASSERT_NE(timed, nullptr);
        // The same weight of 0.25 is set in both rounds. It reaches the motion-set weights only in
        // the round where the layer affects the timing.
        timed->SetLayerWeight(1, 0.25f);
        Frame(next, 0.0);
        Frame(next, 0.1);
        const float* weights = timed->GetControllerWorkspace()->m_MotionSetWeights;
        ASSERT_NE(weights, nullptr);
        EXPECT_FLOAT_EQ(weights[0], 1.0f);
        EXPECT_FLOAT_EQ(weights[1], timing ? 0.25f : 0.0f);
    }
}
} // namespace AnimationTests

namespace AnimationTests
{
// The controller's behaviours and their placements are written with it by
// the data builder, and a controller loaded from the file runs them: the
// loaded behaviours, with their stored fields, hear the loaded states.
struct StoredControllerFileScope
{
    StoredControllerFileScope()
    {
        // The asynchronous reads work on the file system, so it is created first and destroyed
        // last.
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    ~StoredControllerFileScope()
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }
};

TEST_F(StateMachineBehaviourTest, StoredBehavioursLoadWithTheirControllerAndHearItsStates)
{
    // Declared before everything that reads or writes files, and therefore destroyed after all of
    // it at the end of the test.
    const StoredControllerFileScope files;
    std::vector<uint8_t> bytes;
    {
        MonoBehaviour* onIdle = NewBehaviour<StateRecorder>(5);
        MonoBehaviour* onWalk = NewBehaviour<StateRecorder>(6);
        RuntimeAnimatorController& written = NewWalker({onIdle, onWalk}, {0, 1});
        // States without motion: the file needs no clips.
        dynamic_array<AnimatorStateMachineRecord> machines = written.GetStateMachines();
        // -1 means that the state has no motion. The fade still runs, since its duration is in
        // seconds and needs no clip length.
        for (AnimatorStateRecord& state : machines[0].m_States)
            state.m_Motion = -1;
        written.SetDescription(written.GetParameters(), written.GetLayers(), machines,
                               dynamic_array<PPtr<AnimationClip>>(kMemTempAlloc));
        SerializedFileWriter file;
        ScriptObjectWriter scripts(file);
        // Receives the first local id that is still free. Two scripts, two behaviours and the
        // controller take 1 to 5, which leaves 6.
        int64_t next = 0;
        ASSERT_TRUE(AddAnimatorControllerWithBehaviours(file, scripts, written, 1, &next));
        EXPECT_EQ(next, 6) << "each behaviour's script and the behaviour, then the controller";
        ASSERT_TRUE(file.WriteToMemory(bytes));
        // A behaviour without a script is refused.
        LogCapture capture;
        // A behaviour without a script could not be given its class again on loading, so the
        // builder has to refuse the whole controller. The bytes written above are complete by then
        // and are not affected.
        MonoBehaviour* scriptless = NewTestObject<MonoBehaviour>();
        m_Made.push_back(scriptless->GetInstanceID());
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.push_back(scriptless->GetInstanceID());
        written.SetBehaviours(ids, dynamic_array<AnimatorBehaviourPlacement>(kMemTempAlloc));
        SerializedFileWriter refused;
        ScriptObjectWriter refusedScripts(refused);
        EXPECT_FALSE(AddAnimatorControllerWithBehaviours(refused, refusedScripts, written, 1));
        EXPECT_EQ(capture.Count("without a script"), 1u) << capture.Text();
    }

    // The bytes are offered under a path in memory, so the load goes through the ordinary file
    // path without touching the disk.
    const FuzzInputFile input("mem:/animator/behaviours.assets", bytes.data(), bytes.size());
    InitPersistentManager();
    PersistentManager& persistent = GetPersistentManager();
    std::vector<Object*> loaded;
    // The ids follow the order of writing: a script at 1 and 3, its behaviour at 2 and 4, and the
    // controller at 5. In the vector each object is one place lower.
    for (int64_t id = 1; id <= 5; ++id)
    {
        loaded.push_back(persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), id)));
        ASSERT_NE(loaded.back(), nullptr) << id;
        // Noted for TearDown as well, in case an assertion below ends the test early. Objects
        // already destroyed are simply not found there.
        m_Made.push_back(loaded.back()->GetInstanceID());
    }
    ASSERT_TRUE(loaded[4]->Is<RuntimeAnimatorController>());
    RuntimeAnimatorController& controller = *static_cast<RuntimeAnimatorController*>(loaded[4]);
    ASSERT_NE(controller.GetAsset(), nullptr);
    const dynamic_array<int32_t>& stored = controller.GetBehaviours();
    // The stored references have been turned into the instance ids of the loaded objects. These
    // behaviours are not the ones the file was written from.
    EXPECT_EQ(std::vector<int32_t>(stored.begin(), stored.end()),
              (std::vector<int32_t>{loaded[1]->GetInstanceID(), loaded[3]->GetInstanceID()}));
    EXPECT_FALSE(controller.IsThreadSafe());

    Animator& animator = NewAnimatorHierarchy();
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    Frame(animator, 0.0);
    Frame(animator, 0.1);
    SetTrigger(*node, "Go");
    for (int i = 0; i < 5; ++i)
        Frame(animator, 0.1);
    // The labels 5 and 6 can have come only from the fields stored in the file. Each state's
    // behaviour answers with its own, so the placements were kept too.
    EXPECT_EQ(BehaviourCallsWith("Enter"), (BehaviourStrings{"5:OnStateEnter L0 Idle", "6:OnStateEnter L0 Walk"}));
    EXPECT_EQ(BehaviourCallsWith("Exit"), (BehaviourStrings{"5:OnStateExit L0 Idle"}));

    // The users go before what they use: the animator and its graph, then the loaded objects, then
    // the stream and the manager that loaded them.
    DestroyGameObjectsRootsFirst(m_Objects);
    m_Objects.clear();
    GetDirectorRuntime()->ProcessGraphCommands();
    for (Object* object : loaded)
        DestroySingleObject(object);
    persistent.CloseStream(input.GetPath(), true);
    CleanupPersistentManager();
}
} // namespace AnimationTests

namespace AnimationTests
{
namespace
{
// One state without motion ("Still") on three layers over one state
// machine; the layers in ikLayers run the IK pass.
void DescribeStill(RuntimeAnimatorController& controller, const std::vector<int32_t>& ikLayers)
{
    dynamic_array<AnimatorLayerRecord> layers(kMemTempAlloc);
    for (int32_t i = 0; i < 3; ++i)
    {
        AnimatorLayerRecord layer;
        layer.m_Name = ("Layer" + std::to_string(i)).c_str();
        // The layers differ in name and in this flag alone. All three run the same state machine.
        layer.m_IKPass = std::find(ikLayers.begin(), ikLayers.end(), i) != ikLayers.end();
        layers.push_back(layer);
    }
    AnimatorStateMachineRecord machine;
    machine.m_Name = "Base";
    AnimatorStateRecord still;
    still.m_Name = "Still";
    machine.m_States.push_back(still);
    dynamic_array<AnimatorStateMachineRecord> machines(kMemTempAlloc);
    machines.push_back(machine);
    // No parameters and no clips, so nothing but the avatar and the IK pass can affect the pose.
    controller.SetDescription(dynamic_array<AnimatorParameterRecord>(kMemTempAlloc), layers, machines,
                              dynamic_array<PPtr<AnimationClip>>(kMemTempAlloc));
}
} // namespace

// A humanoid through the whole update: its human pose is written back into
// the bones each frame, and its controller's IK layers each bring one
// "OnAnimatorIK" per frame in layer order; a generic animator with the same
// controller never gets one.
TEST_F(StateMachineBehaviourTest, AHumanoidHearsOnAnimatorIKOncePerIKLayerInLayerOrder)
{
    // Made once and used by both rounds, so the humanoid and the generic animator run the very
    // same controller.
    RuntimeAnimatorController* controller = static_cast<RuntimeAnimatorController*>(
        CreateObjectFromType(RuntimeAnimatorController::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(controller->GetInstanceID());
    controller->Reset();
    controller->SetName("Still");
    DescribeStill(*controller, {0, 2});
    ASSERT_TRUE(controller->IsValid());

    for (bool human : {true, false})
    {
        SCOPED_TRACE(human ? "humanoid" : "generic");
        GameObject& figureRoot = NewObject("Figure");
        // The figure's nodes are made through the fixture's NewObject, which puts them in
        // m_Objects and leaves their destruction to the fixture.
        std::unique_ptr<AnimatorTests::HumanoidFigure> figure = AnimatorTests::MakeHumanoidFigure(
            figureRoot, [&](const char* name, GameObject* parent) -> GameObject& { return NewObject(name, parent); });
        ASSERT_NE(figure->avatar->GetAsset(), nullptr);
        ASSERT_EQ(figure->avatar->IsHuman(), true);
        Animator* animator = static_cast<Animator*>(AddComponent(figureRoot, &TypeRecords::Animator));
        ASSERT_NE(animator, nullptr);
        // The avatar is the only difference between the rounds. Bones, script and controller are
        // the same, so a difference in the calls comes from being human.
        if (human)
            animator->SetAvatarReference(figure->avatar->GetInstanceID());
        core::string error;
        Corva::Component* receiver = AddComponent(figureRoot, &TypeRecords::MonoBehaviour,
                                                  reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(
                                                      AnimatorCallbackReceiver::StaticClass())),
                                                  &error);
        ASSERT_TRUE(error.empty()) << error.c_str();
        // The receiver is the script that hears "OnAnimatorIK"; its label is the 1 in front of the
        // recorded calls.
        static_cast<EventReceiver*>(static_cast<MonoBehaviour*>(receiver)->GetInstance())->label = 1;
        ASSERT_NE(Run(*animator, *controller), nullptr);
        EXPECT_EQ(animator->GetAvatarBinding().constant != nullptr &&
                      kinova::IsHumanAvatar(*animator->GetAvatarBinding().constant),
                  human);

        // A bone moved off its pose; the human pose puts it back.
        const size_t spine = size_t(figure->shape.boneNodes[kinova::human::kSpine]);
        Transform& spineTransform = *figure->nodes[spine]->GetTransformPtr();
        const Vector3f rest = spineTransform.GetLocalPosition();
        // A turn of 1 radian about y, which a generic animator without curves has no reason to
        // undo.
        const Quaternionf turned = QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
        spineTransform.SetLocalRotation(turned);

        Calls().clear();
        Frame(*animator, 0.0);
        for (int frame = 0; frame < 2; ++frame)
            Frame(*animator, 0.1);
        std::vector<std::string> ik;
        // Other hooks may be recorded as well, so the IK calls are picked out before the
        // comparison.
        for (const std::string& call : Calls())
            if (call.find("OnAnimatorIK") != std::string::npos)
                ik.push_back(call);
        // Three frames and two IK layers make six calls. The frame without time counts as well,
        // and layer 1, which has no IK pass, is passed over.
        if (human)
            EXPECT_EQ(ik, (std::vector<std::string>{"1:OnAnimatorIK 0", "1:OnAnimatorIK 2", "1:OnAnimatorIK 0",
                                                    "1:OnAnimatorIK 2", "1:OnAnimatorIK 0", "1:OnAnimatorIK 2"}));
        else
            EXPECT_EQ(ik, std::vector<std::string>{});
        const Quaternionf now = spineTransform.GetLocalRotation();
        // For unit quaternions the absolute dot product is 1 when both are the same rotation,
        // whatever their signs. Below 0.99 they are more than 16 degrees apart; a spine brought
        // back to no rotation would give about 0.88, the cosine of half a radian.
        const float dot = std::fabs(now.x * turned.x + now.y * turned.y + now.z * turned.z + now.w * turned.w);
        if (human)
        {
            EXPECT_LT(dot, 0.99f) << "the human pose is written back into the spine";
            EXPECT_NEAR(spineTransform.GetLocalPosition().y, rest.y, 1e-4f);
        }
        const Vector3f position = spineTransform.GetLocalPosition();
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
        // The round's objects and their queued graph commands are finished here, so the second
        // animator starts without leftovers of the first.
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
        GetDirectorRuntime()->ProcessGraphCommands();
    }
}
} // namespace AnimationTests
