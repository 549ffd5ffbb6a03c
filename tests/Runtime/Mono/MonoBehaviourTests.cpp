/*
 * Checks how a native behaviour turns engine events into calls on its script: waking, enabling,
 * starting, updating, rendering, disabling and destruction, then audio filters, messages and
 * property bindings. The script classes log their calls as strings, and a test triggers a step and
 * compares the log drained by TakeEvents with the expected sequence. Start waits as a delayed
 * call, so tests that want it out of the way run RunDelayedCalls and drain the log first. Modules
 * and hooks are global, so a test that installs one has to put the former state back before its
 * local objects die.
 */
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"
#include "tests/TestSupport/NullAudio.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptBehaviourTests
{
namespace
{
using Seen = std::vector<std::string>;

// Takes the place of the GUI module and records what behaviours ask of it. Its fixed answers are
// chosen to be recognisable: the display mask 6 differs from the 1 a behaviour reports when no
// module is installed.
class RecordingGUI : public IIMGUI
{
public:
    bool DoGUI(int32_t displayIndex, IMGUIBehaviourState& state, int32_t layout, int32_t mode, System::Object*,
               const Nakri::MethodInfo* method, int32_t instanceID) override
    {
        // One string per call, in the order display, layout, mode, method and instance ID. The
        // behaviour's own DoGUI takes the display last, so DoGUI(1, 0, 2) is recorded as "2 1 0
        // OnGUI " followed by the ID.
        calls.push_back(std::to_string(displayIndex) + " " + std::to_string(layout) + " " + std::to_string(mode) + " " +
                        method->GetName() + " " + std::to_string(instanceID));
        // Keeps the address and not a copy, so a test can tell that the behaviour passed its own
        // state. It is valid only as long as that behaviour lives.
        lastState = &state;
        return true;
    }
    // The list links the caller's node itself, so the behaviour can take itself out later without
    // calling the module.
    void AddGUIBehaviour(ListNode<Behaviour>& node) override { guiBehaviours.push_back(node); }
    const Nakri::ClassInfo* GetGUIStyleClass() override { return nullptr; }
    int32_t GetGUITargetDisplayMask(const Nakri::ClassInfo*) override { return 6; }

    std::vector<std::string> calls;
    IMGUIBehaviourState* lastState = nullptr;
    List<Behaviour> guiBehaviours;
};

// Installs a module for one test.
template <class Module, Module* (*Get)(), void (*Set)(Module*)> class ModuleScope
{
public:
    // The member is initialised before the body runs, so Get() still sees the old module when it
    // is remembered. The new module is not owned and has to outlive the scope.
    explicit ModuleScope(Module* module) : m_Previous(Get()) { Set(module); }
    ~ModuleScope() { Set(m_Previous); }
    // A copy would restore the old module a second time, possibly over one installed since.
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

private:
    Module* m_Previous;
};
using GUIScope = ModuleScope<IIMGUI, &GetIIMGUI, &SetIIMGUI>;
using AudioScope = ModuleScope<IAudio, &GetIAudio, &SetIAudio>;

// Hands out one stand-in filter and DSP and records what is asked of them.
class RecordingAudio : public NullAudio
{
public:
    // Every request gets the same filter, so repeated creation shows up in the call log and not in
    // the returned pointer.
    AudioCustomFilter* CreateCustomFilter(IAudioFilterScript* behaviour) override
    {
        calls.push_back("create");
        owner = behaviour;
        return Filter();
    }
    void DestroyCustomFilter(AudioCustomFilter* filter) override
    {
        // A null filter is left out of the log, so "destroy" stands for a filter that was really
        // handed back.
        if (filter != nullptr)
            calls.push_back("destroy");
    }
    // Answers for its own filter only; a behaviour that passes another pointer, or null, gets no
    // DSP.
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override { return filter == Filter() ? DSP() : nullptr; }
    FMOD::DSP* GetExistingCustomFilterDSP(AudioCustomFilter* filter) override
    {
        return filter == Filter() ? DSP() : nullptr;
    }
    void SetDSPBypass(FMOD::DSP* dsp, bool bypass) override
    {
        if (dsp == DSP())
            calls.push_back(bypass ? "bypass on" : "bypass off");
    }

    // The address of a private int serves as the handle. It is unique and not null, but there is
    // no filter behind it, so it may be compared and never dereferenced. DSP() works the same way.
    AudioCustomFilter* Filter() { return reinterpret_cast<AudioCustomFilter*>(&m_FilterToken); }
    FMOD::DSP* DSP() { return reinterpret_cast<FMOD::DSP*>(&m_DSPToken); }

    std::vector<std::string> calls;
    IAudioFilterScript* owner = nullptr;

private:
    int m_FilterToken = 0;
    int m_DSPToken = 0;
};
using AnimationScope = ModuleScope<IAnimation, &GetIAnimation, &SetIAnimation>;

// Adds to the scene fixture a way to stop just before AfterLoad, and two shortcuts that plant a
// reaction to a logged event.
class LifecycleTest : public ScriptSceneTest
{
protected:
    // A behaviour bound to the class as loading leaves it: on the game
    // object (or on none), its after-load step not yet run.
    MonoBehaviour* Loaded(const Nakri::ClassInfo* klass, GameObject* gameObject, bool enabled)
    {
        MonoBehaviour* behaviour = NewTestObject<MonoBehaviour>();
        // With no game object to own it, the behaviour is handed to the fixture's tracking
        // instead.
        if (gameObject == nullptr)
            Track(behaviour);
        // The flag and the class are set while the behaviour is on no game object, so that
        // AfterLoad is left to decide about Awake and OnEnable.
        behaviour->SetEnabled(enabled);
        behaviour->SetScriptClass(klass);
        if (gameObject != nullptr)
            gameObject->AddComponentNoAttach(behaviour);
        // Drops what binding the class has logged, so the expected lists of the tests hold only
        // what AfterLoad causes.
        TakeEvents();
        return behaviour;
    }
    // The action runs when a script logs the named event, inside that script call. It stays in the
    // table until the test erases it, so it hits every behaviour that logs the same event.
    void Raise(const char* event)
    {
        Actions()[event] = [](MonoBehaviour*) { Nakri::RaiseArgumentException("raised"); };
    }
    void Destroy(const char* event)
    {
        // Destroys the behaviour from within its own callback, which tests how the caller copes
        // with an object that goes away during the call.
        Actions()[event] = [](MonoBehaviour* behaviour) { DestroyObjectChecked(behaviour); };
    }
};

// Sends an integer as the raw message value under a type of the caller's choice, which lets a test
// pass a Bool whose value is neither 0 nor 1.
void DeliverInt(GameObject& gameObject, const MessageId& message, const TypeRecord* type, intptr_t value)
{
    MessageData data;
    data.type = type;
    data.data = value;
    gameObject.SendMessage(message, data);
}
} // namespace

// Awake needs an instance and, for a component class, an active game object; OnEnable needs the
// enabled flag as well. A script object needs no game object at all.
TEST_F(LifecycleTest, AfterLoadDecidesWhatTheInstanceReceives)
{
    const struct
    {
        const char* name;
        const Nakri::ClassInfo* klass;
        bool onGameObject;
        bool active;
        bool enabled;
        // Bit 16 asks for OnDidApplyAnimationProperties, which comes ahead of Awake. It does not
        // override the other conditions, as the inactive case with the same bit receives nothing.
        int32_t mode;
        Seen events;
    } cases[] = {
        {"enabled and active",
         Lifecycle::StaticClass(),
         true,
         true,
         true,
         0,
         {"Lifecycle.Awake", "Lifecycle.OnEnable"}},
        {"disabled on an active object", Lifecycle::StaticClass(), true, true, false, 0, {"Lifecycle.Awake"}},
        {"on an inactive object", Lifecycle::StaticClass(), true, false, true, 0, {}},
        {"animated",
         Lifecycle::StaticClass(),
         true,
         true,
         true,
         16,
         {"Lifecycle.OnDidApplyAnimationProperties", "Lifecycle.Awake", "Lifecycle.OnEnable"}},
        {"animated but inactive", Lifecycle::StaticClass(), true, false, true, 16, {}},
        {"a script object",
         ScriptObject::StaticClass(),
         false,
         false,
         true,
         0,
         {"ScriptObject.Awake", "ScriptObject.OnEnable"}},
        {"a component class without a game object", Lifecycle::StaticClass(), false, false, true, 0, {}},
        {"no instance", AbstractScript::StaticClass(), true, true, true, 0, {}},
    };
    for (const auto& c : cases)
    {
        // A case without a game object passes null here, and its active flag then has no effect.
        GameObject* gameObject = c.onGameObject ? NewGameObject("Loaded", c.active) : nullptr;
        MonoBehaviour* behaviour = Loaded(c.klass, gameObject, c.enabled);
        behaviour->AfterLoad(c.mode);
        EXPECT_EQ(TakeEvents(), c.events) << c.name;
        // Whatever happened, it happens once.
        behaviour->AfterLoad(c.mode & ~16);
        EXPECT_EQ(TakeEvents(), Seen{}) << c.name;
    }
}

// The table amounts to one rule: the instance wakes when it is enabled and either is not
// persistent or is shared between animators. Loaded with one per animator, it stays asleep
// although enabled.
TEST_F(LifecycleTest, AStateMachineBehaviourIsLeftToTheAnimator)
{
    const struct
    {
        const char* name;
        bool enabled;
        bool persistent;
        bool shared;
        Seen awakened;
    } cases[] = {
        {"made at run time", true, false, false, {"Lifecycle.Awake", "Lifecycle.OnEnable"}},
        {"loaded and shared between animators", true, true, true, {"Lifecycle.Awake", "Lifecycle.OnEnable"}},
        {"loaded, one per animator", true, true, false, {}},
        {"disabled", false, false, false, {}},
    };
    for (const auto& c : cases)
    {
        MonoBehaviour* behaviour = Loaded(Lifecycle::StaticClass(), NewGameObject(), c.enabled);
        // What the animation module's cache-created callback sets.
        behaviour->GetScriptCache()->isStateMachineBehaviour = true;
        // Both flags sit in the script cache and not in the behaviour, so they are set before
        // AfterLoad consults them.
        behaviour->GetScriptCache()->sharedBetweenAnimators = c.shared;
        behaviour->SetIsPersistent(c.persistent);
        // Mode 16 would run OnDidApplyAnimationProperties for a plain behaviour.
        behaviour->AfterLoad(16);
        EXPECT_EQ(TakeEvents(), c.awakened) << c.name;

        // The animator drives it: no Start, no update passes.
        EXPECT_EQ(calls->GetPendingCallCount(), 0u) << c.name;
        // Both calls would run Start first on an ordinary behaviour, so they are made directly to
        // show that this kind ignores them.
        behaviour->CallUpdateMethod(kSlotUpdate);
        MonoBehaviour::RenderImageFilter(behaviour, nullptr, nullptr);
        EXPECT_EQ(TakeEvents(), Seen{}) << c.name;
        EXPECT_FALSE(behaviour->DidStart()) << c.name;

        const Seen disabled = {"Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL"};
        EXPECT_TRUE(behaviour->PrepareForUnload()) << c.name;
        // The condition groups as (!persistent || shared) ? disabled : Seen{}. The enabled flag
        // plays no part: the disabled case never woke and still receives both calls.
        EXPECT_EQ(TakeEvents(), !c.persistent || c.shared ? disabled : Seen{}) << c.name;
        // Takes the flag back so that the fixture does not tear down a behaviour marked
        // persistent.
        behaviour->SetIsPersistent(false);
    }
}

TEST_F(LifecycleTest, ADisabledBehaviourIsAwakenedOnceAndEnabledLater)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = Loaded(Lifecycle::StaticClass(), gameObject, false);
    behaviour->AfterLoad(0);
    EXPECT_EQ(TakeEvents(), Seen{"Lifecycle.Awake"});
    // Start is queued by enabling and not by waking, so nothing is pending yet.
    EXPECT_EQ(calls->GetPendingCallCount(), 0u);

    behaviour->SetEnabled(true);
    EXPECT_EQ(TakeEvents(), Seen{"Lifecycle.OnEnable"});
    EXPECT_EQ(calls->GetPendingCallCount(), 1u);
    // No delayed pass has run, so the update itself has to run the waiting Start before Update.
    RunUpdate();
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.Start", "Lifecycle.Update"}));

    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    RunUpdate();
    // Enabling a second time repeats OnEnable but neither Awake nor Start.
    EXPECT_EQ(TakeEvents(),
              (Seen{"Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL", "Lifecycle.OnEnable", "Lifecycle.Update"}));
    EXPECT_TRUE(behaviour->DidAwake());
    EXPECT_TRUE(behaviour->DidStart());
}

TEST_F(LifecycleTest, NothingHappensOnAnInactiveObjectUntilItBecomesActive)
{
    GameObject* gameObject = NewGameObject("Parked", false);
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    RunUpdate();
    // The constructor runs when the script is added, even on an inactive object; the update in
    // between adds nothing.
    EXPECT_EQ(TakeEvents(), Seen{"Lifecycle.ctor bound"});
    EXPECT_FALSE(behaviour->DidAwake());

    // Activation makes up for what was held back. The constructor is not run again, so the list
    // begins with Awake.
    gameObject->SetActive(true);
    RunUpdate();
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.Awake", "Lifecycle.OnEnable", "Lifecycle.Start", "Lifecycle.Update"}));
}

TEST_F(LifecycleTest, StartIsADelayedCallThatTheFirstUpdateOfAnyKindRunsFirst)
{
    // Mode 7 with a delay in the past: the first pass of the start-up,
    // fixed-step or update mask runs it.
    const struct
    {
        int32_t mask;
        bool runs;
    } masks[] = {{kRunStartupFrame, true},   {kRunFixedFrameRate, true},      {kRunDynamicFrameRate, true},
                 {kWaitForNextFrame, false}, {kAfterLoadingCompleted, false}, {kEndOfFrame, false},
                 {kRunOnClearAll, false}};
    // Each mask gets a new object, because a Start that has run would be used up for the next
    // mask.
    for (const auto& m : masks)
    {
        GameObject* gameObject = NewGameObject();
        AddScript(*gameObject, Lifecycle::StaticClass());
        TakeEvents();
        RunDelayedCalls(m.mask);
        EXPECT_EQ(TakeEvents(), m.runs ? Seen{"Lifecycle.Start"} : Seen{}) << m.mask;
        // Also removes a Start that the mask did not run; left pending, it could fire in a later
        // round.
        DestroyObjectChecked(gameObject);
        TakeEvents();
    }

    RecordingGUI gui;
    // Declared after the module, so it is destroyed first and the global pointer is put back
    // before the module goes away.
    GUIScope scope(&gui);
    const struct
    {
        const char* phase;
        std::function<void(MonoBehaviour&)> run;
        Seen events;
    } phases[] = {
        {"Update", [](MonoBehaviour&) { GetBehaviourManager()->Update(); }, {"Lifecycle.Start", "Lifecycle.Update"}},
        {"FixedUpdate",
         [](MonoBehaviour&) { GetFixedBehaviourManager()->Update(); },
         {"Lifecycle.Start", "Lifecycle.FixedUpdate"}},
        {"LateUpdate",
         [](MonoBehaviour&) { GetLateBehaviourManager()->Update(); },
         {"Lifecycle.Start", "Lifecycle.LateUpdate"}},
        // The GUI module calls OnGUI itself.
        {"OnGUI", [](MonoBehaviour& b) { EXPECT_TRUE(b.DoGUI(1, 0, 0)); }, {"Lifecycle.Start"}},
        {"OnRenderObject", [](MonoBehaviour& b) { b.RenderObject(); }, {"Lifecycle.Start", "Lifecycle.OnRenderObject"}},
    };
    // No delayed pass comes between adding the script and running the phase, so Start is still
    // pending and the phase has to run it itself.
    for (const auto& p : phases)
    {
        GameObject* gameObject = NewGameObject();
        MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
        TakeEvents();
        p.run(*behaviour);
        EXPECT_EQ(TakeEvents(), p.events) << p.phase;
        // The delayed call then finds Start done.
        RunDelayedCalls();
        EXPECT_EQ(TakeEvents(), Seen{}) << p.phase;
        DestroyObjectChecked(gameObject);
        TakeEvents();
    }
    // Stops the test here if nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(gui.calls.empty());
    // The twelve characters cover display 0, layout 1, mode 0 and the method name with its
    // trailing space. The instance ID after them varies and is left out.
    EXPECT_EQ(gui.calls.back().substr(0, 12), "0 1 0 OnGUI ");
}

TEST_F(LifecycleTest, MainRunsBeforeStart)
{
    GameObject* gameObject = NewGameObject();
    AddScript(*gameObject, MainThenStart::StaticClass());
    RunDelayedCalls();
    // Both come from the one delayed pass; Main has no queue entry of its own to wait for.
    EXPECT_EQ(TakeEvents(), (Seen{"MainThenStart.Main", "MainThenStart.Start"}));
}

// A start the render manager is asked for runs once, in the order asked,
// and leaves the list empty; a later delayed start finds it done.
TEST_F(LifecycleTest, TheRenderManagersPendingStartsRunOnceAndEmptyItsList)
{
    // Remembered before Create, so that a manager which was already there survives the test.
    const bool made = GetRenderManager() == nullptr;
    RenderManager::Create();
    RenderManager& manager = *GetRenderManager();
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* first = AddScript(*gameObject, Lifecycle::StaticClass());
    MonoBehaviour* second = AddScript(*gameObject, MainThenStart::StaticClass());
    TakeEvents();
    // A node can sit in a list only once, so asking twice for the same behaviour takes a second
    // node with the same owner.
    ListNode<Behaviour> firstNode(first), secondNode(second), firstAgain(first);
    manager.AddPendingStart(firstNode);
    manager.AddPendingStart(secondNode);
    manager.AddPendingStart(firstAgain);
    manager.CallPendingStarts();
    // The third entry names the first behaviour again and adds nothing, since its Start is already
    // done.
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.Start", "MainThenStart.Main", "MainThenStart.Start"}));
    EXPECT_FALSE(manager.HasPendingStarts());
    // The nodes are locals, so they must be unlinked before the test returns.
    EXPECT_FALSE(firstNode.IsInList());
    // Adding the scripts queued a Start for each of them as well, and those calls are still
    // waiting here.
    RunDelayedCalls();
    EXPECT_EQ(TakeEvents(), Seen{});
    manager.CallPendingStarts();
    EXPECT_EQ(TakeEvents(), Seen{});
    DestroyObjectChecked(gameObject);
    if (made)
        RenderManager::Destroy();
}

TEST_F(LifecycleTest, ReturnedIteratorsGoToTheCoroutineStarter)
{
    // Static storage lets the lambda below reach the vector without a capture. It outlives the
    // test, hence the clearing.
    static std::vector<std::string> s_Started;
    s_Started.clear();
    ScriptCoroutineHooks hooks;
    hooks.startFromResult = [](MonoBehaviour&, System::Object* iterator, const Nakri::MethodInfo* method) -> Coroutine*
    {
        s_Started.push_back(std::string(method->GetName()) + " " + (iterator != nullptr ? "iterator" : "null"));
        // Only the handover is recorded; with no coroutine returned, the iterators never advance.
        return nullptr;
    };
    SetScriptCoroutineHooks(hooks);
    GameObject* gameObject = NewGameObject();
    AddScript(*gameObject, Coroutines::StaticClass());
    MonoBehaviour* messages = AddScript(*gameObject, Messages::StaticClass());
    RunDelayedCalls();
    MessageData none;
    gameObject->SendMessage(kOnBecameVisible, none);
    SetScriptCoroutineHooks(ScriptCoroutineHooks());
    // Main and Start come from the delayed pass, in that order, and the third from the message,
    // which shows that message methods may return iterators too.
    EXPECT_EQ(s_Started, (std::vector<std::string>{"Main iterator", "Start iterator", "OnBecameVisible iterator"}));
    EXPECT_NE(messages, nullptr);
}

TEST_F(LifecycleTest, TheManagersTakeTheCachesExecutionOrder)
{
    GameObject* gameObject = NewGameObject();
    // Added first although its execution order is 7. If the managers followed the order of adding,
    // its Update would come first.
    MonoBehaviour* ordered = AddScript(*gameObject, OrderedScript::StaticClass());
    AddScript(*gameObject, Lifecycle::StaticClass());
    ASSERT_EQ(ordered->GetScriptCache()->GetExecutionOrder(), 7);
    // Gets the Starts out of the way, so the comparison sees the order of the Updates alone.
    RunDelayedCalls();
    TakeEvents();
    RunUpdate();
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.Update", "OrderedScript.Update"}));
}

TEST_F(LifecycleTest, OnGUIWithoutAGUIModuleIsOnlyAConsoleLine)
{
    ScriptingTests::LogEntries log;
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    // AddScript enables the behaviour while no GUI module is installed, and the line is logged
    // then and not at the DoGUI call below.
    EXPECT_EQ(CountOccurrences(log.Console(),
                               "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is "
                               "stripped.\n"),
              1);
    // Without a module DoGUI reports failure and the target mask falls back to 1.
    EXPECT_FALSE(behaviour->DoGUI(0, 0, 0));
    EXPECT_EQ(behaviour->GetGUITargetMask(), 1);

    RecordingGUI gui;
    GUIScope scope(&gui);
    // A behaviour registers when it is enabled, so it has to be switched off and on to reach a
    // module installed after it.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_EQ(behaviour->GetGUITargetMask(), 6);
    EXPECT_EQ(gui.guiBehaviours.size(), 1u);
    EXPECT_TRUE(behaviour->DoGUI(1, 0, 2));
    EXPECT_EQ(gui.lastState, &behaviour->GetGUIState());
    // The display, layout flag and mode reach the module.
    ASSERT_FALSE(gui.calls.empty());
    // rfind with position 0 can match at the very start only, so this tests the prefix and leaves
    // the instance ID open.
    EXPECT_EQ(gui.calls.back().rfind("2 1 0 OnGUI ", 0), 0u) << gui.calls.back();
    // Disabling unlinks the node, so the local list holds no node of a living behaviour when it
    // goes out of scope.
    behaviour->SetEnabled(false);
    EXPECT_TRUE(gui.guiBehaviours.empty());
}

TEST_F(LifecycleTest, OnRenderObjectReceiversJoinTheRenderListWhileEnabled)
{
    // The hook takes a lambda without captures, so it finds the test's local list through this
    // pointer.
    static List<Behaviour>* s_Receivers = nullptr;
    List<Behaviour> receivers;
    s_Receivers = &receivers;
    ScriptRenderingHooks hooks;
    hooks.addRenderObjectReceiver = [](BehaviourListNode& node) { s_Receivers->push_back(node); };
    SetScriptRenderingHooks(hooks);

    GameObject* gameObject = NewGameObject();
    MonoBehaviour* first = AddScript(*gameObject, Lifecycle::StaticClass());
    MonoBehaviour* second = AddScript(*gameObject, Lifecycle::StaticClass());
    // This class has no OnRenderObject and must not show up in the list, which the comparison with
    // exactly two entries checks.
    AddScript(*gameObject, Messages::StaticClass());
    std::vector<Behaviour*> listed;
    for (ListNode<Behaviour>* node = receivers.begin(); node != receivers.end(); node = node->GetNext())
        listed.push_back(node->GetOwner());
    EXPECT_EQ(listed, (std::vector<Behaviour*>{first, second}));

    first->SetEnabled(false);
    // Destroying takes the behaviour off the list just as disabling does, so no node of a dead
    // object is left.
    DestroyObjectChecked(second);
    EXPECT_TRUE(receivers.empty());
    first->SetEnabled(true);
    EXPECT_EQ(receivers.size(), 1u);
    DestroyObjectChecked(first);
    EXPECT_TRUE(receivers.empty());
    // The hook would write into a list about to go out of scope, so it is removed before the test
    // ends.
    SetScriptRenderingHooks(ScriptRenderingHooks());
    s_Receivers = nullptr;
}

TEST_F(LifecycleTest, EveryRenderCallsTheEnabledOnRenderObjectReceivers)
{
    ScriptRenderingHooks hooks;
    // Uses the engine's own receiver list, the one InvokeOnRenderObject walks, where the previous
    // test put a local list.
    hooks.addRenderObjectReceiver = &AddRenderObjectReceiver;
    SetScriptRenderingHooks(hooks);
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* first = AddScript(*gameObject, Lifecycle::StaticClass());
    MonoBehaviour* second = AddScript(*gameObject, Lifecycle::StaticClass());
    // RenderObject would run a pending Start first, so both are run here to leave only the render
    // calls.
    RunDelayedCalls();
    TakeEvents();
    InvokeOnRenderObject();
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.OnRenderObject", "Lifecycle.OnRenderObject"}));
    // A second render calls them again; a disabled one is no longer called.
    first->SetEnabled(false);
    // Drops the OnDisable events, so that what follows comes from the render alone.
    TakeEvents();
    InvokeOnRenderObject();
    EXPECT_EQ(TakeEvents(), Seen{"Lifecycle.OnRenderObject"});
    DestroyObjectChecked(second);
    TakeEvents();
    InvokeOnRenderObject();
    EXPECT_EQ(TakeEvents(), Seen{});
    DestroyObjectChecked(gameObject);
    SetScriptRenderingHooks(ScriptRenderingHooks());
}

TEST_F(LifecycleTest, DisablingSendsOnDisableThenTheInternalOneAndCancelsThePendingStart)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    TakeEvents();
    ASSERT_EQ(calls->GetPendingCallCount(), 1u);
    behaviour->SetEnabled(false);
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL"}));
    // The queued Start goes together with the enabled state; otherwise the delayed pass below
    // would start a disabled behaviour.
    EXPECT_EQ(calls->GetPendingCallCount(), 0u);
    RunDelayedCalls();
    RunUpdate();
    EXPECT_EQ(TakeEvents(), Seen{});
}

TEST_F(LifecycleTest, ABehaviourThatDestroysItselfInOnEnableGetsNoStartAndNoUpdate)
{
    Destroy("Lifecycle.OnEnable");
    GameObject* gameObject = NewGameObject();
    core::string error;
    // AddComponent is called directly because it has to return null: the object it made is gone
    // before it can return it.
    EXPECT_EQ(AddComponent(*gameObject, &TypeRecords::MonoBehaviour, AsClass(Lifecycle::StaticClass()), &error),
              nullptr);
    Actions().clear();
    RunDelayedCalls();
    RunUpdate();
    // The destruction runs in full inside OnEnable, including OnDisable, since the behaviour
    // already counted as enabled.
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.ctor bound", "Lifecycle.Awake", "Lifecycle.OnEnable",
                                  "Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL", "Lifecycle.OnDestroy"}));
    // What remains is the component that the game object came with.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
}

TEST_F(LifecycleTest, OnDestroyComesOnceAndOnlyAfterAwake)
{
    // A behaviour that never woke is destroyed silently.
    GameObject* parked = NewGameObject("Parked", false);
    MonoBehaviour* asleep = AddScript(*parked, Lifecycle::StaticClass());
    TakeEvents();
    DestroyObjectChecked(asleep);
    EXPECT_EQ(TakeEvents(), Seen{});

    ScriptingTests::LogEntries log;
    // OnDestroy destroys its own object once more. The nested call is refused with a log entry, so
    // the event appears once and not without end.
    Destroy("Lifecycle.OnDestroy");
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    TakeEvents();
    DestroyObjectChecked(behaviour);
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL", "Lifecycle.OnDestroy"}));
    EXPECT_EQ(log.Count("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable "
                        "or OnDestroy."),
              1);

    // A second run of the destroy hook itself.
    Actions().clear();
    MonoBehaviour* twice = AddScript(*gameObject, Lifecycle::StaticClass());
    TakeEvents();
    // Calls the hook alone and not the whole destruction, which is why no OnDisable is expected.
    // The second call logs an error in place of a second OnDestroy.
    twice->WillDestroyGameObject();
    twice->WillDestroyGameObject();
    EXPECT_EQ(TakeEvents(), Seen{"Lifecycle.OnDestroy"});
    ASSERT_FALSE(log.entries.empty());
    const ScriptingTests::LogEntries::Entry& error = log.entries.back();
    EXPECT_EQ(error.message, "DestroyImmediate should not be called on the same game object when destroying a "
                             "MonoBehaviour");
    EXPECT_EQ(error.mode, kLogModeError);
    EXPECT_EQ(error.instanceID, twice->GetInstanceID());
    EXPECT_TRUE(twice->IsDestroying());
}

TEST_F(LifecycleTest, AScriptObjectIsDisabledBeforeItIsDestroyedOrUnloaded)
{
    MonoBehaviour* unloaded = NewLooseBehaviour(ScriptObject::StaticClass());
    unloaded->AfterLoad(4);
    TakeEvents();
    // Unloading disables the script object but sends no OnDestroy, unlike the destruction further
    // down.
    EXPECT_TRUE(unloaded->PrepareForUnload());
    EXPECT_EQ(TakeEvents(), (Seen{"ScriptObject.OnDisable", "ScriptObject.OnDisableINTERNAL"}));
    // The player's teardown runs the same step for behaviours outside the managers.
    const PlayerScriptingInterface& player = GetPlayerScriptingInterface();
    // Still false after PrepareForUnload, so the player goes on to disable it; the pair of events
    // comes a second time because the step keeps no record of the first.
    EXPECT_FALSE(player.isBehaviourShutDown(unloaded));
    player.shutdownBehaviour(unloaded);
    EXPECT_EQ(TakeEvents(), (Seen{"ScriptObject.OnDisable", "ScriptObject.OnDisableINTERNAL"}));

    MonoBehaviour* destroyed = NewLooseBehaviour(ScriptObject::StaticClass());
    destroyed->AfterLoad(4);
    TakeEvents();
    DestroyObjectChecked(destroyed);
    EXPECT_EQ(TakeEvents(),
              (Seen{"ScriptObject.OnDisable", "ScriptObject.OnDisableINTERNAL", "ScriptObject.OnDestroy"}));

    // A component class answers the unload without calls.
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* component = AddScript(*gameObject, Lifecycle::StaticClass());
    TakeEvents();
    EXPECT_TRUE(component->PrepareForUnload());
    // True although this component is still enabled: the player's teardown has nothing to do for a
    // component class here.
    EXPECT_TRUE(player.isBehaviourShutDown(component));
    EXPECT_EQ(TakeEvents(), Seen{});
}

TEST_F(LifecycleTest, AScriptObjectMadeFromCodeIsAwakenedOnRequest)
{
    MonoBehaviour* awakened = NewLooseBehaviour(ScriptObject::StaticClass());
    MonoBehaviour* quiet = NewLooseBehaviour(ScriptObject::StaticClass());
    TakeEvents();
    // With false the object is reset but stays asleep, so a later step is still free to wake it.
    quiet->ResetScriptObject(false);
    EXPECT_EQ(TakeEvents(), Seen{});
    EXPECT_FALSE(quiet->DidAwake());
    awakened->ResetScriptObject(true);
    EXPECT_EQ(TakeEvents(), (Seen{"ScriptObject.Awake", "ScriptObject.OnEnable"}));
}

TEST_F(LifecycleTest, ARaisingAwakeDisablesTheBehaviour)
{
    ScriptingTests::LogEntries log;
    Raise("Lifecycle.Awake");
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    RunDelayedCalls();
    RunUpdate();
    // The exception cuts the sequence off after Awake: OnEnable, Start and Update never come, yet
    // the two disable calls do.
    EXPECT_EQ(TakeEvents(),
              (Seen{"Lifecycle.ctor bound", "Lifecycle.Awake", "Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL"}));
    EXPECT_FALSE(behaviour->GetEnabled());
    bool logged = false;
    // Text and instance ID must match in the same entry; the search covers the whole log, so other
    // entries do not disturb it.
    for (const auto& entry : log.entries)
        logged = logged ||
                 (entry.instanceID == behaviour->GetInstanceID() && entry.message.find("raised") != std::string::npos);
    EXPECT_TRUE(logged);
}

// Each update kind: the method runs entered on the call stack, a raise is
// logged with that behaviour's instance ID, leaves no frame behind and stops
// no other behaviour's call.
TEST_F(LifecycleTest, AnUpdateThatRaisesIsLoggedWithItsInstanceAndStopsNoOther)
{
    const struct
    {
        const char* method;
        void (*run)();
    } kinds[] = {
        {"Update", [] { GetBehaviourManager()->Update(); }},
        {"FixedUpdate", [] { GetFixedBehaviourManager()->Update(); }},
        {"LateUpdate", [] { GetLateBehaviourManager()->Update(); }},
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.method);
        MonoBehaviour* raising = AddScript(*NewGameObject(), Lifecycle::StaticClass());
        MonoBehaviour* quiet = AddScript(*NewGameObject(), Lifecycle::StaticClass());
        // Runs both Starts beforehand, or the first update would log them between the events
        // compared below.
        RunDelayedCalls();
        const std::string event = std::string("Lifecycle.") + kind.method;
        const uint32_t depth = Nakri::CallStack::GetDepth();
        std::vector<std::string> entered;
        // The action captures locals of this round by reference, so it has to be erased before the
        // round ends.
        Actions()[event] = [&](MonoBehaviour* behaviour)
        {
            const std::vector<const Nakri::MethodInfo*> methods = Nakri::CallStack::GetEnteredMethods();
            // Folds two checks into one string: the name is recorded only if the method sits
            // exactly one frame above the depth taken before the run, else "wrong depth" makes the
            // comparison fail.
            entered.push_back(Nakri::CallStack::GetDepth() == depth + 1 && !methods.empty() ? methods.back()->GetName()
                                                                                            : "wrong depth");
            if (behaviour == raising)
                Nakri::RaiseArgumentException("raised");
        };
        TakeEvents();
        // Begins after the setup, so the count below covers this run alone.
        ScriptingTests::LogEntries log;
        kind.run();
        EXPECT_EQ(TakeEvents(), (Seen{event, event}));
        EXPECT_EQ(entered, (std::vector<std::string>{kind.method, kind.method}));
        EXPECT_EQ(Nakri::CallStack::GetDepth(), depth);
        int raisedLogs = 0;
        for (const auto& entry : log.entries)
            if (entry.message.find("raised") != std::string::npos)
            {
                ++raisedLogs;
                EXPECT_EQ(entry.instanceID, raising->GetInstanceID());
            }
        // The quiet behaviour must not log, and the raising one must not log twice.
        EXPECT_EQ(raisedLogs, 1);
        // The raise leaves the behaviour as it was: it updates again.
        Actions().erase(event);
        kind.run();
        EXPECT_EQ(TakeEvents(), (Seen{event, event}));
        EXPECT_TRUE(raising->GetEnabled());
        // Removes both, so that the next round finds only its own two behaviours in the managers.
        DestroyObjectChecked(raising->GetGameObjectPtr());
        DestroyObjectChecked(quiet->GetGameObjectPtr());
        TakeEvents();
    }
}

TEST_F(LifecycleTest, TheImageFilterCallbackRunsStartThenOnRenderImage)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, GoodSlots::StaticClass());
    MonoBehaviour::RenderImageFilter(behaviour, nullptr, nullptr);
    // The class logs no Start event, so DidStart below is what shows that the start step ran. The
    // two nulls are the images passed in.
    EXPECT_EQ(TakeEvents(), Seen{"GoodSlots.OnRenderImage null null"});
    EXPECT_TRUE(behaviour->DidStart());
}

TEST_F(LifecycleTest, AnAudioFilterFollowsTheEnabledStateAndGoesWithTheBehaviour)
{
    RecordingAudio audio;
    AudioScope scope(&audio);
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, GoodSlots::StaticClass());
    // Adding the script creates the filter and switches its bypass off at once, because the
    // behaviour is enabled on an active object.
    EXPECT_EQ(audio.calls, (Seen{"create", "bypass off"}));
    // The cast moves the pointer to the interface part of the behaviour, which may lie at another
    // address than the object itself.
    EXPECT_EQ(audio.owner, static_cast<IAudioFilterScript*>(behaviour));
    EXPECT_EQ(behaviour->GetAudioFilterIfExists(), audio.DSP());
    EXPECT_TRUE(behaviour->IsAudioFilterEnabled());

    // The mixer's call reaches the script with the block and its channels.
    EXPECT_TRUE(behaviour->InvokeAudioFilterRead(Nakri::Array<float>::New(8), 2));
    EXPECT_EQ(TakeEvents(), Seen{"GoodSlots.OnAudioFilterRead 8 2"});

    audio.calls.clear();
    behaviour->SetEnabled(false);
    EXPECT_FALSE(behaviour->IsAudioFilterEnabled());
    behaviour->SetEnabled(true);
    DestroyObjectChecked(behaviour);
    // Disabling only bypasses the filter: enabling it again brings no second "create". Destruction
    // disables first, hence the bypass just before "destroy".
    EXPECT_EQ(audio.calls, (Seen{"bypass on", "bypass off", "bypass on", "destroy"}));
}

TEST_F(LifecycleTest, NoAudioFilterWithoutTheMethodAnActiveObjectOrAnAudioModule)
{
    RecordingAudio audio;
    {
        AudioScope scope(&audio);
        // This class has no OnAudioFilterRead, so it gets no filter and a direct read request
        // reports false.
        MonoBehaviour* plain = AddScript(*NewGameObject(), Lifecycle::StaticClass());
        EXPECT_EQ(plain->GetAudioFilter(), nullptr);
        EXPECT_FALSE(plain->InvokeAudioFilterRead(Nakri::Array<float>::New(4), 1));
        // Loaded skips AfterLoad, so it is the request itself that has to notice the inactive
        // object.
        MonoBehaviour* inactive = Loaded(GoodSlots::StaticClass(), NewGameObject("Off", false), true);
        EXPECT_EQ(inactive->GetAudioFilter(), nullptr);
        // Refused requests must not reach the module at all.
        EXPECT_TRUE(audio.calls.empty());
    }
    // Installs null, which stands for a player without audio, and restores the former module at
    // the end.
    AudioScope none(nullptr);
    MonoBehaviour* behaviour = AddScript(*NewGameObject(), GoodSlots::StaticClass());
    EXPECT_EQ(behaviour->GetAudioFilter(), nullptr);
    EXPECT_EQ(behaviour->GetAudioFilterIfExists(), nullptr);
    // The enabled state is reported without a filter, so true here does not mean that one exists.
    EXPECT_TRUE(behaviour->IsAudioFilterEnabled());
}

// ---------------------------------------------------------------------------
// Messages

using MessageTest = LifecycleTest;

TEST_F(MessageTest, ArgumentsArriveWithTheirTypes)
{
    GameObject* gameObject = NewGameObject();
    AddScript(*gameObject, Messages::StaticClass());
    GameObject* other = NewGameObject("Spark");
    TakeEvents();

    MessageData force;
    force.SetData(2.5f, &TypeRecords::Float);
    gameObject->SendMessage(kOnJointBreak, force);
    // A Bool message counts any value other than zero as true, so 2 must arrive as true and not as
    // a number.
    DeliverInt(*gameObject, kOnApplicationPause, &TypeRecords::Bool, 2);
    DeliverInt(*gameObject, kOnApplicationPause, &TypeRecords::Bool, 0);
    // A negative value shows that the sign survives the way through intptr_t.
    DeliverInt(*gameObject, kOnFailedToConnect, &TypeRecords::Int, -42);
    MessageData particle;
    // The value is stored as an Object pointer while the type record says GameObject, and the
    // script receives the managed game object for it.
    particle.SetData<Object*>(other, &TypeRecords::GameObject);
    gameObject->SendMessage(kOnParticleCollision, particle);
    EXPECT_EQ(TakeEvents(), (Seen{"Messages.OnJointBreak 2.500000", "Messages.OnApplicationPause true",
                                  "Messages.OnApplicationPause false", "Messages.OnFailedToConnect -42",
                                  "Messages.OnParticleCollision GameObject"}));
}

TEST_F(MessageTest, AManagedObjectArgumentMustFitTheParameter)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Messages::StaticClass());
    TakeEvents();
    ScriptingTests::LogEntries log;
    const struct
    {
        System::Object* argument;
        const char* event;
    } cases[] = {
        {Helper::StaticClass()->New(), "Messages.OnControllerColliderHit Helper"},
        {nullptr, "Messages.OnControllerColliderHit null"},
        {System::String::New("hit"), nullptr},
    };
    for (const auto& c : cases)
    {
        MessageData data;
        data.SetData(c.argument, &TypeRecords::ControllerColliderHit);
        gameObject->SendMessage(kOnControllerColliderHit, data);
        EXPECT_EQ(TakeEvents(), c.event != nullptr ? Seen{c.event} : Seen{});
    }
    // One entry for three messages: the two accepted arguments log nothing. The assert also
    // protects the index below.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message,
              "OnControllerColliderHit couldn't be called because the expected parameter Helper doesn't match String.");
    EXPECT_EQ(log.entries[0].mode, kLogModeError);
    EXPECT_EQ(log.entries[0].instanceID, behaviour->GetInstanceID());
}

// Makes a Helper for the one record it expects, nothing for any other.
class CollisionMakingPhysics : public IPhysics
{
public:
    void SetBodyState(Corva::Component&, const PhysicsBodyState&) override {}
    void GetBodyState(Corva::Component&, PhysicsBodyState&) override {}
    Vector3f GetBodyVelocity(Corva::Component&) override { return Vector3f(0.0f, 0.0f, 0.0f); }
    Vector3f GetGravity() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    bool GetBodyIsKinematic(Corva::Component&) override { return false; }
    void SetCapsuleHeight(Corva::Component&, float) override {}
    int32_t GetColliderMaterialID(Corva::Component&) override { return 0; }
    ScriptingObject* CreateScriptCollision(const Collision& collision) override
    {
        // Counted before the comparison, so a request answered with null still shows in the count.
        ++calls;
        if (&collision != expected)
            return nullptr;
        return reinterpret_cast<ScriptingObject*>(Helper::StaticClass()->New());
    }

    // Compared by address and never read.
    const Collision* expected = nullptr;
    int calls = 0;
};

TEST_F(MessageTest, ACollisionArrivesAsTheValueThePhysicsModuleMakes)
{
    GameObject* gameObject = NewGameObject();
    AddScript(*gameObject, Messages::StaticClass());
    TakeEvents();
    IPhysics* const saved = GetIPhysics();
    CollisionMakingPhysics physics;
    // Only the two addresses matter. They pass as collision records, but nothing in this test
    // reads them as such.
    const int64_t records[2] = {};
    physics.expected = reinterpret_cast<const Collision*>(&records[0]);
    const struct
    {
        IPhysics* module;
        const void* record;
        Seen events;
        int calls;
    } cases[] = {
        {&physics, &records[0], Seen{"Messages.OnCollisionEnter Helper"}, 1},
        // The module makes no value: the message is not delivered.
        {&physics, &records[1], Seen{}, 1},
        {&physics, nullptr, Seen{}, 0},
        {nullptr, &records[0], Seen{}, 0},
    };
    for (const auto& c : cases)
    {
        SetIPhysics(c.module);
        // The count separates the cases in which nothing is delivered: for the second record the
        // module is asked and declines, while a null record never gets as far as the module.
        physics.calls = 0;
        MessageData data;
        data.SetData(static_cast<const Collision*>(c.record), &TypeRecords::Collision);
        gameObject->SendMessage(kOnCollisionEnter, data);
        EXPECT_EQ(TakeEvents(), c.events);
        EXPECT_EQ(physics.calls, c.calls);
    }
    // The module is a local object, so the saved one must be back before it goes out of scope.
    SetIPhysics(saved);
}

TEST_F(MessageTest, EnabledOnlyMessagesSkipADisabledBehaviour)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Messages::StaticClass());
    behaviour->SetEnabled(false);
    TakeEvents();
    MessageData none;
    gameObject->SendMessage(kOnPreRender, none);
    gameObject->SendMessage(kOnWillRenderObject, none);
    // This message does not depend on the enabled state, which also shows that the script can
    // still be reached while the two before it are skipped.
    DeliverInt(*gameObject, kOnFailedToConnect, &TypeRecords::Int, 1);
    EXPECT_EQ(TakeEvents(), Seen{"Messages.OnFailedToConnect 1"});
    behaviour->SetEnabled(true);
    gameObject->SendMessage(kOnPreRender, none);
    EXPECT_EQ(TakeEvents(), Seen{"Messages.OnPreRender"});
}

TEST_F(MessageTest, TheMaskHoldsTheHandledMaskMessages)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* messages = AddScript(*gameObject, Messages::StaticClass());
    MonoBehaviour* lifecycle = AddScript(*gameObject, Lifecycle::StaticClass());
    // A message takes the bit given by its ID modulo 32, so an ID of 33 would take bit 1. The
    // class handles further messages, such as OnJointBreak, that have no place in the mask.
    const uint32_t expected = (1u << (kOnWillRenderObject.messageID % 32)) |
                              (1u << (kOnCollisionEnter2D.messageID % 32)) | (1u << (kOnCollisionEnter.messageID % 32));
    EXPECT_EQ(messages->GetSupportedMessages(), expected);
    EXPECT_EQ(lifecycle->GetSupportedMessages(), 0u);
    // Compared under the mask, since other components of the object may add bits of their own.
    EXPECT_EQ(gameObject->GetSupportedMessages() & expected, expected);
    // With no script class there is nothing to handle a message. It is on no game object, so the
    // test destroys it itself.
    MonoBehaviour* missing = NewTestObject<MonoBehaviour>();
    EXPECT_EQ(missing->GetSupportedMessages(), 0u);
    DestroySingleObject(missing);
}

TEST_F(MessageTest, TheCanHandleQueryNeedsAnInstanceAndAMethod)
{
    GameObject* gameObject = NewGameObject();
    AddScript(*gameObject, Lifecycle::StaticClass());
    // Asked before the second script is added, so the true answer below can come only from
    // Messages.
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnJointBreak));
    MonoBehaviour* messages = AddScript(*gameObject, Messages::StaticClass());
    EXPECT_TRUE(gameObject->WillHandleMessage(kOnJointBreak));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnApplicationQuit));
    // The component stays on its object and keeps its class; losing the instance alone is enough
    // to turn the answer to false.
    messages->ReleaseMonoInstance();
    EXPECT_FALSE(messages->WillHandleScriptMessage(kOnJointBreak.messageID));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnJointBreak));
}

TEST_F(MessageTest, TheEnabledFlagsBindingEnablesAboveAThousandth)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    MonoBehaviourPropertyBinding binding;
    BoundCurve bound;
    GenericBinding generic;
    // Binding fills in the target as well as returning it, and the float calls below work from
    // that target.
    ASSERT_NE(binding.BindValue(*behaviour, generic, bound), nullptr);
    EXPECT_EQ(bound.target, behaviour);
    EXPECT_EQ(binding.GetFloatValue(bound), 1.0f);
    // The magnitude decides and not the sign: -0.5 enables, while 0.0005 and -0.0005 both lie
    // under a thousandth and disable.
    const struct
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {0.5f, true}, {-0.0005f, false}, {-0.5f, true}, {0.0f, false}, {0.002f, true}};
    for (const auto& c : cases)
    {
        binding.SetFloatValue(bound, c.value);
        EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
        // The value reads back as 1 or 0 and not as written: after 0.5 it is 1.
        EXPECT_EQ(binding.GetFloatValue(bound), c.enabled ? 1.0f : 0.0f);
    }
    // Only the enabled field with the flag false is accepted; changing either the flag or the name
    // is refused.
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false, generic));
    EXPECT_EQ(binding.GetPPtrValue(bound), 0);
    BoundCurve other;
    EXPECT_EQ(binding.BindValue(*gameObject, generic, other), nullptr);
    // Sets by hand the target that BindValue just refused, to show that reading an object of
    // another type gives 0.
    other.target = gameObject;
    EXPECT_EQ(binding.GetFloatValue(other), 0.0f);
}

TEST_F(MessageTest, TheClassHookRegistersTheBindingAndTheFormerFieldNames)
{
    class RecordingAnimation : public IAnimation
    {
    public:
        void RegisterCustomBinding(const TypeRecord* type, int32_t kind, IAnimationBinding* registered) override
        {
            // The parameters hide the fields of the same names, so this-> is needed here.
            this->type = type;
            this->kind = kind;
            binding = registered;
        }
        AnimationClipBindingConstant* GetClipBindingConstant(AnimationClip*) override { return nullptr; }
        AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves*,
                                                                   const System::Object*) override
        {
            return nullptr;
        }
        void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*&) override {}
        const TypeRecord* type = nullptr;
        int32_t kind = 0;
        IAnimationBinding* binding = nullptr;
    };
    RecordingAnimation animation;
    {
        AnimationScope scope(&animation);
        const ClassImplementation* implementation = ClassImplementation::Find(&TypeRecords::MonoBehaviour);
        // Called directly, so that the registration goes to the recording module and not to the
        // one in place before.
        implementation->initializeHook();
        EXPECT_EQ(animation.type, &TypeRecords::MonoBehaviour);
        EXPECT_EQ(animation.kind, 24);
        EXPECT_NE(animation.binding, nullptr);
        // Runs inside the scope, while the module that took the registration is still installed.
        implementation->cleanupHook();
    }
    // Each row says that data saved under the former name must still be found for the current
    // field, such as customStyles for m_CustomStyles in GUISkin.
    const struct
    {
        const char* className;
        const char* current;
        const char* former;
    } renames[] = {{"GUISkin", "m_CustomStyles", "customStyles"},
                   {"MonoBehaviour", "m_ScriptingClassIdentifier", "m_EditorClassIdentifier"}};
    for (const auto& r : renames)
    {
        const RenamedFieldRegistry::NameSet* names =
            FindRenamedFieldNames(GetRenamedFieldRegistry(), r.className, r.current);
        ASSERT_NE(names, nullptr) << r.className;
        EXPECT_EQ(names->count(r.former), 1u) << r.className;
    }
}
} // namespace ScriptBehaviourTests
