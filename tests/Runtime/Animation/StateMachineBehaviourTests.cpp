#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Animation/AnimatorBehaviourMessages.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinova/ControllerConstant.h"
#include "Runtime/Animation/Kinova/Memory.h"
#include "Runtime/Animation/Kinova/StateMachine.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineBehaviourSender.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Animation/BehaviourTestScripts.h"
#include "tests/Runtime/Animation/EventTestScripts.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace AnimationTests
{
namespace
{
using BehaviourStrings = std::vector<std::string>;

// "Idle" (clip 0, default) to "Walk" (clip 1) on the trigger "Go" over
// 0.25 s; "Walk" back on "Back".
void DescribeWalker(RuntimeAnimatorController& controller, const std::vector<AnimationClip*>& clipList)
{
    dynamic_array<AnimatorParameterRecord> parameters(kMemTempAlloc);
    for (const char* name : {"Go", "Back"})
    {
        AnimatorParameterRecord parameter;
        parameter.m_Name = name;
        parameter.m_Type = kinova::kValueTrigger;
        parameters.push_back(parameter);
    }
    dynamic_array<AnimatorLayerRecord> layers(kMemTempAlloc);
    AnimatorLayerRecord base;
    base.m_Name = "Base";
    layers.push_back(base);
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

BehaviourStrings Only(const char* hook)
{
    BehaviourStrings kept;
    for (const std::string& call : Calls())
        if (call.find(hook) != std::string::npos)
            kept.push_back(call);
    return kept;
}

BehaviourStrings Without(const char* hook)
{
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
        m_Table = std::make_unique<ManagerTableScope>();
        SetGameManager(kManagerTimeManager, m_Time);
        m_Mono = std::make_unique<ScriptingTests::LoadedMonoManager>(
            std::vector<std::string>{kCorvaEngineImageName, kEventScriptImageName});
        m_Calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, m_Calls);
        CreateManagedAttributeManager();
        // The module flags the behaviour classes as their caches are made.
        m_StartedModule = GetIAnimation() == nullptr;
        if (m_StartedModule)
            StartAnimationModule();
        Calls().clear();
        BehaviourAction() = nullptr;
        BehaviourStateNames() = {{int32_t(ComputeCrc32("Base.Idle")), "Idle"},
                                 {int32_t(ComputeCrc32("Base.Walk")), "Walk"}};
    }
    void TearDown() override
    {
        BehaviourAction() = nullptr;
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
        GetDirectorRuntime()->ProcessGraphCommands();
        for (int32_t id : m_Made)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        DestroySingleObject(m_Calls);
        if (m_StartedModule)
            ShutdownAnimationModule();
        DestroyManagedAttributeManager();
        m_Mono.reset();
        m_Table.reset();
        AnimatorTest::TearDown();
    }

    template <class Script> MonoBehaviour* NewBehaviour(int32_t label)
    {
        MonoScript* script = MonoScript::InitFromClass(Script::StaticClass());
        m_Made.push_back(script->GetInstanceID());
        MonoBehaviour* behaviour = NewTestObject<MonoBehaviour>();
        m_Made.push_back(behaviour->GetInstanceID());
        behaviour->SetScript(PPtr<MonoScript>(script));
        EXPECT_NE(behaviour->GetInstance(), nullptr);
        if (Script* instance = static_cast<Script*>(behaviour->GetInstance()))
            instance->label = label;
        return behaviour;
    }

    // The behaviours in order, each placed on the state of the same index
    // in states (0 Idle, 1 Walk).
    RuntimeAnimatorController& NewWalker(const std::vector<MonoBehaviour*>& behaviours,
                                         const std::vector<uint32_t>& states)
    {
        RuntimeAnimatorController* controller = static_cast<RuntimeAnimatorController*>(CreateObjectFromType(
            RuntimeAnimatorController::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(controller->GetInstanceID());
        controller->Reset();
        controller->SetName("Walker");
        const std::vector<GenericBinding> moveA{AnimationPlayableTests::TransformBinding(AnimatorTests::PathHash("A"), kinova::kBindPosition)};
        DescribeWalker(*controller, {ConstantClip("Idle", moveA, {0, 0, 0}), ConstantClip("Walk", moveA, {4, 0, 0})});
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
        animator.SetControllerReference(controller.GetInstanceID());
        MessageData data;
        animator.SendMessageToSelf(kOnDidModifyAnimatorController, data);
        EXPECT_TRUE(animator.EnsureInitialised());
        return dynamic_cast<AnimatorControllerPlayable*>(animator.GetControllerPlayable());
    }

    static void Frame(Animator& animator, double deltaTime)
    {
        PlayableGraph* own = animator.GetGraph().Get();
        PlayableOutput* output = animator.GetGraphOutput().Get();
        ASSERT_NE(own, nullptr);
        own->StepFrameId();
        EvaluateGraphPass(*own, kEvaluatePass, 0, 0, deltaTime);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(output);
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    }

    static void SetTrigger(AnimatorControllerPlayable& node, const char* name)
    {
        EXPECT_EQ(node.SetTrigger(ComputeCrc32(name)), AnimatorControllerPlayable::kParameterSuccess);
    }

    std::unique_ptr<ManagerTableScope> m_Table;
    std::unique_ptr<ScriptingTests::LoadedMonoManager> m_Mono;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<int32_t> m_Made;
    bool m_StartedModule = false;
};

TEST_F(StateMachineBehaviourTest, TheFindersTakeOnlyHooksOfTheMessagesForm)
{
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
    EXPECT_EQ(cases[2].behaviour->GetMethod(kSlotOnStateEnter)->GetParameterCount(), 4);
    EXPECT_EQ(capture.Count("OnStateEnter"), 1u) << "the mismatched hook is reported: " << capture.Text();
}

TEST_F(StateMachineBehaviourTest, EnterUpdateAndExitReachTheBehavioursOfEachStateInTheirOrder)
{
    Animator& animator = NewAnimatorHierarchy();
    // Idle: a recorder and an update-only one; Walk: the handle form and a
    // recorder.
    RuntimeAnimatorController& controller =
        NewWalker({NewBehaviour<StateRecorder>(1), NewBehaviour<UpdateRecorder>(3), NewBehaviour<HandleRecorder>(2),
                   NewBehaviour<StateRecorder>(4)},
                  {0, 0, 1, 1});
    EXPECT_FALSE(controller.IsThreadSafe()) << "behaviours keep the controller off the job threads";
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(animator.HasStateMachineBehaviours());

    // Nothing before the first frame with time; that frame enters the
    // default state, and the update-only behaviour has no hook for it.
    Frame(animator, 0.0);
    EXPECT_EQ(Calls(), BehaviourStrings{});
    Frame(animator, 0.1);
    EXPECT_EQ(Without("OnStateMove"), (BehaviourStrings{"1:OnStateEnter L0 Idle"}));
    EXPECT_EQ(Only("OnStateMove"), (BehaviourStrings{"1:OnStateMove L0 Idle"}))
        << "the update-only behaviour has no move hook";
    Calls().clear();
    Frame(animator, 0.1);
    EXPECT_EQ(Without("OnStateMove"), (BehaviourStrings{"1:OnStateUpdate L0 Idle", "3:OnStateUpdate L0 Idle"}));
    EXPECT_EQ(Only("OnStateIK"), BehaviourStrings{}) << "a generic animator has no IK pass";

    // The trigger starts the cross-fade: Walk is entered beside Idle's update.
    Calls().clear();
    SetTrigger(*node, "Go");
    Frame(animator, 0.1);
    EXPECT_EQ(Without("OnStateMove"),
              (BehaviourStrings{"1:OnStateUpdate L0 Idle", "3:OnStateUpdate L0 Idle", "2:OnStateEnter L0 Walk with handle",
                                "4:OnStateEnter L0 Walk"}));

    // Frames until the fade ends: Idle is left, then Walk updates.
    BehaviourStrings last;
    for (int i = 0; i < 5 && Only("OnStateExit").empty(); ++i)
    {
        Calls().clear();
        Frame(animator, 0.1);
    }
    EXPECT_EQ(Without("OnStateMove"),
              (BehaviourStrings{"1:OnStateExit L0 Idle", "2:OnStateUpdate L0 Walk", "4:OnStateUpdate L0 Walk"}));
    Calls().clear();
    Frame(animator, 0.1);
    EXPECT_EQ(Without("OnStateMove"), (BehaviourStrings{"2:OnStateUpdate L0 Walk", "4:OnStateUpdate L0 Walk"}));
}

TEST_F(StateMachineBehaviourTest, EachNodeUsesCopiesExceptOfSharedBehaviours)
{
    Animator& animator = NewAnimatorHierarchy();
    MonoBehaviour* own = NewBehaviour<StateRecorder>(1);
    MonoBehaviour* shared = NewBehaviour<SharedRecorder>(2);
    RuntimeAnimatorController& controller = NewWalker({own, shared}, {0, 0});
    AnimatorControllerPlayable* node = Run(animator, controller);
    ASSERT_NE(node, nullptr);
    const dynamic_array<int32_t> behaviours = node->GetBehaviours();
    ASSERT_EQ(behaviours.size(), size_t(2));
    EXPECT_NE(behaviours[0], own->GetInstanceID());
    Object* copy = GetObjectTable()->Find(behaviours[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHideFlags(), 61u);
    EXPECT_EQ(static_cast<StateRecorder*>(static_cast<MonoBehaviour*>(copy)->GetInstance())->label, 1)
        << "the copy carries the behaviour's fields";
    EXPECT_EQ(behaviours[1], shared->GetInstanceID());

    Frame(animator, 0.1);
    EXPECT_EQ(Without("OnStateMove"), (BehaviourStrings{"1:OnStateEnter L0 Idle", "2:OnStateEnter L0 Idle"}));

    // The copy destroyed by a script is skipped, and later not destroyed
    // again; a disabled behaviour hears nothing.
    DestroySingleObject(copy);
    shared->SetEnabled(false);
    Calls().clear();
    Frame(animator, 0.1);
    EXPECT_EQ(Calls(), BehaviourStrings{});
    shared->SetEnabled(true);

    // Letting the node go destroys its copies only.
    const int32_t sharedID = shared->GetInstanceID();
    node->DestroyBehaviours();
    EXPECT_TRUE(node->GetBehaviours().empty());
    EXPECT_EQ(GetObjectTable()->Find(sharedID), shared);
    EXPECT_NE(GetObjectTable()->Find(own->GetInstanceID()), nullptr);
}

TEST_F(StateMachineBehaviourTest, ABehaviourThatThrowsOrTakesTheControllerAwayStopsOnlyWhatItMust)
{
    for (bool dropController : {false, true})
    {
        SCOPED_TRACE(dropController);
        Animator& animator = NewAnimatorHierarchy();
        RuntimeAnimatorController& controller =
            NewWalker({NewBehaviour<ThrowingRecorder>(1), NewBehaviour<StateRecorder>(2)}, {1, 1});
        AnimatorControllerPlayable* node = Run(animator, controller);
        ASSERT_NE(node, nullptr);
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
        EXPECT_EQ(Without("OnStateMove"), (BehaviourStrings{"1:OnStateEnter L0 Walk", "2:OnStateEnter L0 Walk"}));
        EXPECT_EQ(Only("OnStateMove").empty(), dropController);
        Calls().clear();
        Frame(animator, 0.1);
        EXPECT_EQ(Calls().empty(), dropController);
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
        return StateMachineBehaviourLookup{ranges.data(), uint32_t(ranges.size()), indices.data(),
                                           uint32_t(indices.size())};
    }

    bool valid = true;
    dynamic_array<int32_t> behaviours = dynamic_array<int32_t>(kMemTempAlloc);
    std::vector<StateMachineBehaviourRange> ranges;
    std::vector<uint32_t> indices;
};

TEST_F(StateMachineBehaviourTest, TheSenderFindsTheRangeByBothKeys)
{
    FixedSender sender;
    // Key A unsigned, then key B signed.
    sender.ranges = {{5, -1, 0, 1}, {5, 0, 1, 1}, {5, 2, 2, 1}, {0x80000000u, 0, 3, 1}};
    const StateMachineBehaviourLookup lookup = sender.GetBehaviourLookup();
    const struct
    {
        uint32_t keyA;
        int32_t keyB;
        int32_t found;
    } cases[] = {{5, -1, 0}, {5, 0, 1}, {5, 2, 2}, {0x80000000u, 0, 3}, {5, 1, -1}, {4, 0, -1}, {0x80000000u, 1, -1}};
    for (const auto& c : cases)
    {
        const StateMachineBehaviourRange* range = FindBehaviourRange(lookup, c.keyA, c.keyB);
        EXPECT_EQ(range != nullptr ? int32_t(range - lookup.ranges) : -1, c.found) << c.keyA << " " << c.keyB;
    }
    EXPECT_EQ(FindBehaviourRange(StateMachineBehaviourLookup(), 5, 0), nullptr);
}

TEST_F(StateMachineBehaviourTest, TheSenderSkipsWhatCannotHearAndWarnsOfAnUnknownMessage)
{
    MonoBehaviour* first = NewBehaviour<StateRecorder>(1);
    MonoBehaviour* disabled = NewBehaviour<StateRecorder>(2);
    MonoBehaviour* last = NewBehaviour<StateRecorder>(3);
    disabled->SetEnabled(false);
    FixedSender sender;
    // Positions: first, a missing object, disabled, out of the list, last.
    sender.behaviours.push_back(first->GetInstanceID());
    sender.behaviours.push_back(987654);
    sender.behaviours.push_back(disabled->GetInstanceID());
    sender.behaviours.push_back(last->GetInstanceID());
    sender.indices = {0, 1, 2, 9, 3};
    const uint32_t walk = ComputeCrc32("Base.Walk");
    sender.ranges = {{walk, 0, 0, 5}};
    StateMachineBehaviourContext context(&sender);
    AnimatorStateInfo info;
    info.fullPathHash = int32_t(walk);

    EXPECT_TRUE(SendStateMessage(context, info, 0, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), (BehaviourStrings{"1:OnStateEnter L0 Walk without animator", "3:OnStateEnter L0 Walk without animator"}));
    EXPECT_FALSE(SendStateMessage(context, info, 1, kOnStateEnterMessage)) << "no range for layer 1";

    // Two bits are no message: one warning per behaviour that could hear it.
    LogCapture capture;
    Calls().clear();
    EXPECT_FALSE(SendStateMessage(context, info, 0, 3));
    EXPECT_EQ(Calls(), BehaviourStrings{});
    EXPECT_EQ(capture.Count("Unknow Message ID: 3"), 2u) << capture.Text();

    // A behaviour that ends the sender stops the loop.
    BehaviourAction() = [&](CorvaEngine::StateMachineBehaviour&) { sender.valid = false; };
    Calls().clear();
    EXPECT_TRUE(SendStateMessage(context, info, 0, kOnStateExitMessage));
    EXPECT_EQ(Calls(), (BehaviourStrings{"1:OnStateExit L0 Walk without animator"}));
    EXPECT_FALSE(IsSenderValid(context));
}
} // namespace
} // namespace AnimationTests
