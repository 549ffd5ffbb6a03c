/*
 * Fires animation events at managed scripts and checks which methods run, with what arguments and
 * in what order. Events arrive by three routes: directly through FireEvent, from a clip's time
 * span through FireClipEvents, or from whole updates of an Animation or an Animator. The scripts
 * append each call to the shared list behind Calls(), record event objects in SeenEvents() and run
 * the handler in Action(), through which a test changes or destroys objects in the middle of a
 * firing. These three outlive a single test, so the fixtures reset what they use. LegacyUpdateTest
 * adds a clock moved by hand, and the managed wrappers are tested on top of it.
 */
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimatorRootMotion.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/AnimationBindings.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Animation/AnimationTestSupport.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Animation/EventTestScripts.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace AnimationTests
{
// Starts the scripting runtime once per process, however many suites ask for it. The outcome is
// kept, so after a failed start each later call fails its ASSERT as well instead of trying again.
void EnsureAnimationScriptingStarted()
{
    static const bool started = []
    {
        EnsureAnimationTestEngine();
        // Lets tests raise exceptions from scripts on purpose and look at the log afterwards.
        SetScriptingExceptionsFatal(false);
        // The script image is registered before the runtime starts; LoadedMonoManager later asks
        // for it by the same name.
        Nakri::AddImage(kEventScriptImageName, &RegisterEventScriptImage);
        const char* const arguments[] = {""};
        const bool running = InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments);
        InitializeBehaviourManagers();
        ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
        GetMessageHandler().ResolveCallbacks();
        return running;
    }();
    ASSERT_TRUE(started);
}

namespace
{
using ScriptingTests::LogEntries;
using Strings = std::vector<std::string>;

// Changes only the pointer's type, so that a runtime class can be passed to AddComponent.
ScriptingClassPtr AsClass(const Nakri::ClassInfo* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(klass));
}

// A game object "Hero" with scripts, driven by hand.
class EventTest : public ClipTest
{
protected:
    // GoogleTest calls the static function of the most derived fixture alone, so the base's
    // version has to be called by hand, and first.
    static void SetUpTestSuite()
    {
        ClipTest::SetUpTestSuite();
        EnsureAnimationScriptingStarted();
    }
    void SetUp() override
    {
        ClipTest::SetUp();
        // The table scope has to exist before any SetGameManager below, since the managers set
        // here go into it and leave with it.
        m_Table = std::make_unique<ManagerTableScope>();
        m_Mono = std::make_unique<ScriptingTests::LoadedMonoManager>(
            std::vector<std::string>{kCorvaEngineImageName, kEventScriptImageName});
        m_Calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, m_Calls);
        CreateManagedAttributeManager();
        // Calls, events and handler are shared by all fixtures here, so leftovers of an earlier
        // test would show up in this one's lists.
        Calls().clear();
        SeenEvents().clear();
        Action() = nullptr;
        hero = CreateGameObject("Hero", "Transform", nullptr);
        hero->SetActive(true);
        // Kept apart from the pointer because handlers may destroy the hero; TearDown and the
        // handlers look it up by this ID.
        heroID = hero->GetInstanceID();
    }
    void TearDown() override
    {
        // A handler captures locals of the test body, which no longer exist here, so it goes
        // before the hero is destroyed.
        Action() = nullptr;
        SetAnimationStateScriptingObjectFunction(nullptr);
        // The test may have destroyed the hero already, in which case the lookup gives null and
        // nothing is done.
        if (GameObject* live = FindLive<GameObject>(heroID))
            DestroyObjectChecked(live);
        DestroySingleObject(m_Calls);
        DestroyManagedAttributeManager();
        m_Mono.reset();
        m_Table.reset();
        ClipTest::TearDown();
    }

    // Looks an object up by instance ID and gives null when it is gone or of another class.
    // Handlers and checks use this where a kept pointer might dangle.
    template <class T> static T* FindLive(int32_t id)
    {
        Object* object = GetObjectTable()->Find(id);
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }
    // Adds a script of klass to the hero, or to on, and gives its managed instance the label that
    // starts each of its entries in Calls(). A class that does not derive from EventReceiver is
    // taken to be OtherReceiver without a check, so no third kind may be passed.
    MonoBehaviour* AddScript(const Nakri::ClassInfo* klass, int32_t label, GameObject* on = nullptr)
    {
        core::string error;
        Corva::Component* added =
            AddComponent(on != nullptr ? *on : *hero, &TypeRecords::MonoBehaviour, AsClass(klass), &error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        MonoBehaviour* script = static_cast<MonoBehaviour*>(added);
        if (klass->IsSubclassOf(EventReceiver::StaticClass()))
            static_cast<EventReceiver*>(script->GetInstance())->label = label;
        else
            static_cast<OtherReceiver*>(script->GetInstance())->label = label;
        return script;
    }
    Corva::Component& Transform() { return *hero->GetTransformPtr(); }
    // Fires at the hero's own Transform, so the hero must be alive. A sender marks the event as
    // coming from a legacy state, and info with clip as coming from an animator.
    bool Fire(const AnimationEvent& event, AnimationState* sender = nullptr, const AnimatorStateInfo* info = nullptr,
              const AnimatorClipInfo* clip = nullptr)
    {
        return FireEvent(event, Transform(), sender, info, clip);
    }
    // Each field has a value of its own, so the entry in Calls() tells which field reached the
    // method: 2.5 is the float, 3 the integer, step the string.
    static AnimationEvent Event(const char* function)
    {
        AnimationEvent event = MakeEvent(0.5f, function);
        event.data = "step";
        event.floatParameter = 2.5f;
        event.intParameter = 3;
        event.messageOptions = 1;
        return event;
    }

    GameObject* hero = nullptr;
    int32_t heroID = 0;

private:
    std::unique_ptr<ManagerTableScope> m_Table;
    std::unique_ptr<ScriptingTests::LoadedMonoManager> m_Mono;
    DelayedCallManager* m_Calls = nullptr;
};

// The name picks the method and the method's parameter type picks the field handed over. The
// integer serves int and enum alike: TakesInt and TakesEnum both get 3. A reference that resolves
// to nothing arrives as null and the call still takes place, as with ID -987654. A name that no
// script has, or an empty name, calls nothing, logs nothing and still returns true.
TEST_F(EventTest, TheMethodsParameterChoosesTheArgument)
{
    MonoBehaviour* receiver = AddScript(EventReceiver::StaticClass(), 1);
    const int32_t receiverID = receiver->GetInstanceID();
    struct Case
    {
        const char* method;
        std::function<void(AnimationEvent&)> change;
        Strings calls;
    };
    const Case cases[] = {
        {"NoArgs", nullptr, {"1:NoArgs"}},
        {"TakesFloat", nullptr, {"1:TakesFloat 2.5"}},
        {"TakesInt", nullptr, {"1:TakesInt 3"}},
        {"TakesEnum", nullptr, {"1:TakesEnum 3"}},
        {"TakesString", nullptr, {"1:TakesString step"}},
        {"TakesString", [](AnimationEvent& e) { e.data = ""; }, {"1:TakesString "}},
        {"TakesObject", nullptr, {"1:TakesObject null"}},
        {"TakesObject",
         [&](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(receiverID); },
         {"1:TakesObject EventReceiver"}},
        {"TakesObject",
         [&](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(heroID); },
         {"1:TakesObject GameObject"}},
        {"TakesTransform",
         [&](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(hero->GetTransformPtr()); },
         {"1:TakesTransform transform"}},
        {"TakesTransform",
         [](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(-987654); },
         {"1:TakesTransform null"}},
        {"TakesReceiver",
         [&](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(receiverID); },
         {"1:TakesReceiver 1"}},
        {"TakesEvent", nullptr, {"1:TakesEvent"}},
        {"Missing", nullptr, {}},
        {"", nullptr, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        AnimationEvent event = Event(c.method);
        // Most cases leave the event as it is, and calling an empty std::function would throw.
        if (c.change)
            c.change(event);
        // Made anew for each case, so the check below sees only what this firing logged.
        LogEntries log;
        EXPECT_TRUE(Fire(event));
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_TRUE(log.entries.empty()) << ::testing::PrintToString(log.Messages());
        Calls().clear();
    }
}

// The method is found here but cannot be called: it has two parameters, a type that is not
// supported, or a reference of the wrong class. The last differs from a reference that resolves to
// nothing, which is passed as null. Fire returns true all the same, because the result does not
// tell whether a method ran.
TEST_F(EventTest, AnUnsupportedSignatureIsReportedAndNotCalled)
{
    MonoBehaviour* receiver = AddScript(EventReceiver::StaticClass(), 1);
    // Serves as a live object of the wrong class for TakesReceiver. The single report in each case
    // names the first receiver.
    MonoBehaviour* other = AddScript(OtherReceiver::StaticClass(), 2);
    struct Case
    {
        const char* method;
        std::function<void(AnimationEvent&)> change;
    };
    const Case cases[] = {
        {"TwoArgs", nullptr},
        {"TakesBool", nullptr},
        // A reference of another class: the transform parameter is offered a game object.
        {"TakesTransform", [&](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(heroID); }},
        {"TakesReceiver", [&](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(other); }},
        {"TakesReceiver",
         [&](AnimationEvent& e) { e.objectReferenceParameter = PPtr<Object>(hero->GetTransformPtr()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        AnimationEvent event = Event(c.method);
        if (c.change)
            c.change(event);
        LogEntries log;
        EXPECT_TRUE(Fire(event));
        EXPECT_TRUE(Calls().empty()) << ::testing::PrintToString(Calls());
        ASSERT_EQ(log.entries.size(), 1u);
        const LogEntries::Entry& entry = log.entries[0];
        EXPECT_EQ(entry.message, std::string("Failed to call AnimationEvent ") + c.method +
                                     " of class EventReceiver.\nThe function must have either 0 or 1 parameters and "
                                     "the parameter can only be: string, float, int, enum, Object and AnimationEvent.");
        EXPECT_EQ(entry.errorNum, 0);
        EXPECT_EQ(entry.file, "");
        // Compared exactly along with the text and the empty file name, so a change to any of them
        // in the report has to be repeated here.
        EXPECT_EQ(entry.line, 127);
        EXPECT_EQ(entry.mode, kLogModeError);
        EXPECT_EQ(entry.instanceID, receiver->GetInstanceID());
        Calls().clear();
    }
}

TEST_F(EventTest, TheEventObjectCarriesTheEventAndItsSource)
{
    AddScript(EventReceiver::StaticClass(), 1);
    AnimationClip& clip = NewClip();
    AnimationEvent event = Event("TakesEvent");
    event.objectReferenceParameter = PPtr<Object>(heroID);
    AnimatorStateInfo info;
    info.stateNameHash = 11;
    info.fullPathHash = 33;
    info.normalizedTime = 0.5f;
    info.loop = 1;
    AnimatorClipInfo clipInfo;
    clipInfo.clip = PPtr<AnimationClip>(&clip);
    clipInfo.weight = 0.25f;
    // The two functions installed as hooks in this test ignore their argument, so an address that
    // is merely not null is enough for a sender.
    int stateRecord = 0;
    AnimationState* state = reinterpret_cast<AnimationState*>(&stateRecord);
    System::String* stateObject = System::String::New("the state");
    SetAnimationStateScriptingObjectFunction([](AnimationState*) -> System::Object* { return nullptr; });

    struct Case
    {
        const char* name;
        AnimationState* sender;
        const AnimatorStateInfo* info;
        const AnimatorClipInfo* clip;
        int32_t source;
    };
    // Sources are 0 for none, 1 for a legacy state and 2 for an animator. With both given the
    // source is 1, yet the animator's records still travel in the event: the checks below expect
    // hash 11 and weight 0.25 whenever the records were passed.
    const Case cases[] = {
        {"sent by nobody", nullptr, nullptr, nullptr, 0},
        {"sent by a legacy state", state, nullptr, nullptr, 1},
        {"sent by an animator", nullptr, &info, &clipInfo, 2},
        {"a state sender wins", state, &info, &clipInfo, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SeenEvents().clear();
        // The hook is a plain function pointer, so its lambda may not capture. A static can be
        // named inside it without a capture.
        static System::String* s_StateObject = nullptr;
        s_StateObject = stateObject;
        SetAnimationStateScriptingObjectFunction([](AnimationState*) -> System::Object* { return s_StateObject; });
        ASSERT_TRUE(Fire(event, c.sender, c.info, c.clip));
        ASSERT_EQ(SeenEvents().size(), 1u);
        const SeenEvent& seen = SeenEvents()[0];
        EXPECT_EQ(seen.time, 0.5f);
        EXPECT_EQ(seen.functionName, "TakesEvent");
        EXPECT_EQ(seen.data, "step");
        // The wrapper is asked for again and compared by address, so the event must hold the same
        // managed object and not a second one for the hero.
        EXPECT_EQ(seen.objectReference, GetOrCreateScriptingWrapper(hero));
        EXPECT_EQ(seen.floatParameter, 2.5f);
        EXPECT_EQ(seen.intParameter, 3);
        EXPECT_EQ(seen.messageOptions, 1);
        EXPECT_EQ(seen.eventSource, c.source);
        EXPECT_EQ(seen.stateSender, c.sender != nullptr ? static_cast<const void*>(stateObject) : nullptr);
        EXPECT_EQ(seen.stateInfo.stateNameHash, c.info != nullptr ? 11 : 0);
        EXPECT_EQ(seen.stateInfo.fullPathHash, c.info != nullptr ? 33 : 0);
        EXPECT_EQ(seen.stateInfo.normalizedTime, c.info != nullptr ? 0.5f : 0.0f);
        EXPECT_EQ(seen.stateInfo.loop, c.info != nullptr ? 1 : 0);
        EXPECT_EQ(seen.clipInfo.m_ClipInstanceID, c.clip != nullptr ? clip.GetInstanceID() : 0);
        EXPECT_EQ(seen.clipInfo.m_Weight, c.clip != nullptr ? 0.25f : 0.0f);
    }

    // Without the legacy bindings' function the sender reads as null; an
    // unloaded clip as instance ID 0.
    SetAnimationStateScriptingObjectFunction(nullptr);
    // An ID that belongs to no object, for the clip here and for the event's reference below. The
    // clip's ID becomes 0 while its weight of 0.25 is kept.
    clipInfo.clip = PPtr<AnimationClip>(-987654);
    SeenEvents().clear();
    event.objectReferenceParameter = PPtr<Object>(-987654);
    ASSERT_TRUE(Fire(event, state, &info, &clipInfo));
    ASSERT_EQ(SeenEvents().size(), 1u);
    EXPECT_EQ(SeenEvents()[0].stateSender, nullptr);
    EXPECT_EQ(SeenEvents()[0].objectReference, nullptr);
    EXPECT_EQ(AnimatorClipInfoToScripting(clipInfo).m_ClipInstanceID, 0);
    EXPECT_EQ(AnimatorClipInfoToScripting(clipInfo).m_Weight, 0.25f);
}

// The order is that in which the scripts were added, whatever their classes. Label 3 is a
// DerivedReceiver that answers through the method of its base class.
TEST_F(EventTest, EveryScriptWithTheMethodIsCalledInComponentOrder)
{
    AddScript(EventReceiver::StaticClass(), 1);
    AddScript(OtherReceiver::StaticClass(), 2);
    AddScript(DerivedReceiver::StaticClass(), 3);
    AddScript(EventReceiver::StaticClass(), 4);
    EXPECT_TRUE(Fire(Event("NoArgs")));
    EXPECT_EQ(Calls(), (Strings{"1:NoArgs", "2:Other.NoArgs", "3:NoArgs", "4:NoArgs"}))
        << "the base class's method too";

    Calls().clear();
    EXPECT_TRUE(Fire(Event("TakesEvent")));
    // Four scripts but three events: only the EventReceiver and DerivedReceiver scripts record
    // one, not the OtherReceiver.
    ASSERT_EQ(SeenEvents().size(), 3u);
    EXPECT_NE(SeenEvents()[0].object, SeenEvents()[1].object) << "each its own event object";
    EXPECT_NE(SeenEvents()[1].object, SeenEvents()[2].object);
}

// The result of a firing tells whether the game object was active in its hierarchy, not whether
// anything was called: it is false for an inactive object, and true for an active one even with an
// empty event.
TEST_F(EventTest, AnInactiveGameObjectGetsNothing)
{
    AddScript(EventReceiver::StaticClass(), 1);
    hero->SetActive(false);
    EXPECT_FALSE(Fire(Event("NoArgs")));
    EXPECT_TRUE(Calls().empty());

    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    child->GetTransformPtr()->SetParent(hero->GetTransformPtr());
    AddScript(EventReceiver::StaticClass(), 2, child);
    EXPECT_FALSE(FireEvent(Event("NoArgs"), *child->GetTransformPtr(), nullptr, nullptr, nullptr))
        << "inactive in the hierarchy";
    // Activating the parent alone is enough for the same event to reach the child's script.
    hero->SetActive(true);
    EXPECT_TRUE(FireEvent(Event("NoArgs"), *child->GetTransformPtr(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Calls(), Strings{"2:NoArgs"});
    EXPECT_TRUE(Fire(AnimationEvent())) << "active, with no method to call";
}

TEST_F(EventTest, ScriptsWithoutAnInstanceAreSkippedSilently)
{
    MonoBehaviour* first = AddScript(EventReceiver::StaticClass(), 1);
    AddScript(EventReceiver::StaticClass(), 2);
    // Leaves the component on the hero without a managed object to call, so only label 2 can
    // answer.
    first->ReleaseMonoInstance();
    // A script component whose script is missing.
    core::string error;
    // Added without a class, which gives a component that never had an instance.
    ASSERT_NE(AddComponent(*hero, &TypeRecords::MonoBehaviour, &error), nullptr) << error.c_str();
    LogEntries log;
    EXPECT_TRUE(Fire(Event("NoArgs")));
    EXPECT_EQ(Calls(), Strings{"2:NoArgs"});
    EXPECT_TRUE(log.entries.empty());
}

// During the call the script reads flag value 1, and afterwards the 4 set beforehand is back.
// Firing therefore has to save and restore the flags and not just clear them, or an outer
// restriction would be lost.
TEST_F(EventTest, CallsRunWithTheCallbackRestrictionAndRestoreIt)
{
    AddScript(EventReceiver::StaticClass(), 1);
    const uint32_t saved = SetCallbackRestrictionFlags(4);
    EXPECT_TRUE(Fire(Event("RecordFlags")));
    EXPECT_EQ(GetCallbackRestrictionFlags(), 4u);
    // The flags outlive the test, so the value found at the start is put back.
    SetCallbackRestrictionFlags(saved);
    EXPECT_EQ(Calls(), Strings{"1:RecordFlags 1"});
}

// Both scripts raise and both are called, with one log entry each that carries the ID of the
// script it came from.
TEST_F(EventTest, AnExceptionEndsOnlyItsOwnCall)
{
    MonoBehaviour* first = AddScript(EventReceiver::StaticClass(), 1);
    AddScript(EventReceiver::StaticClass(), 2);
    LogEntries log;
    EXPECT_TRUE(Fire(Event("Raise")));
    EXPECT_EQ(Calls(), (Strings{"1:Raise", "2:Raise"}));
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_NE(log.entries[0].message.find("the event handler failed"), std::string::npos) << log.entries[0].message;
    EXPECT_EQ(log.entries[0].instanceID, first->GetInstanceID());
    // The restriction has to be lifted on the path through an exception too, or later destruction
    // would be refused.
    EXPECT_EQ(GetCallbackRestrictionFlags(), 0u);
}

// The method returns an iterator, which becomes a coroutine owned by the script that returned it.
// The second script has no such method and gets none.
TEST_F(EventTest, AnIteratorResultStartsACoroutineOnItsOwnComponent)
{
    MonoBehaviour* first = AddScript(EventReceiver::StaticClass(), 1);
    MonoBehaviour* second = AddScript(OtherReceiver::StaticClass(), 2);
    EXPECT_TRUE(Fire(Event("Routine")));
    EXPECT_EQ(Calls(), (Strings{"1:Routine", "1:Routine step 0"})) << "the first step runs at once";
    EXPECT_EQ(first->GetActiveCoroutines().size(), 1u);
    EXPECT_TRUE(second->GetActiveCoroutines().empty());
    // Ends the coroutine that is still waiting for its next step before the hero goes.
    first->StopAllCoroutines();
}

// Engine code that destroys at once, outside the rules that scripts'
// destruction follows inside animation callbacks.
void DestroyNow(Object* object)
{
    // The value to go back to is the one the firing set, since the remaining handlers must still
    // run restricted.
    const uint32_t saved = SetCallbackRestrictionFlags(0);
    DestroyObjectChecked(object);
    SetCallbackRestrictionFlags(saved);
}

TEST_F(EventTest, HandlersMayChangeTheComponentsAndDestroyTheGameObject)
{
    // One adds scripts, which may move the component list: they are not
    // called in this firing. The next has the script after it destroyed,
    // which is skipped.
    MonoBehaviour* first = AddScript(EventReceiver::StaticClass(), 1);
    AddScript(EventReceiver::StaticClass(), 2);
    MonoBehaviour* third = AddScript(EventReceiver::StaticClass(), 3);
    AddScript(EventReceiver::StaticClass(), 4);
    // The IDs are taken while the scripts live; the handlers below use them because the pointers
    // may no longer be valid by then.
    const int32_t firstID = first->GetInstanceID();
    const int32_t thirdID = third->GetInstanceID();
    Action() = [&](EventReceiver& self)
    {
        if (self.label == 1)
            for (int i = 0; i < 8; ++i)
                AddScript(EventReceiver::StaticClass(), 10 + i);
        if (self.label == 2)
            DestroyNow(FindLive<MonoBehaviour>(thirdID));
    };
    EXPECT_TRUE(Fire(Event("NoArgs")));
    // Label 1 adds labels 10 to 17, label 2 destroys 3, and 4 still gets its call. The walk thus
    // has to fix its scripts at the start and look each one up again before calling it.
    EXPECT_EQ(Calls(), (Strings{"1:NoArgs", "2:NoArgs", "4:NoArgs"}));

    // One destroys the game object: the rest of the walk stops.
    Calls().clear();
    Action() = [&](EventReceiver& self)
    {
        if (self.label == 2)
            DestroyNow(FindLive<GameObject>(heroID));
    };
    EXPECT_TRUE(Fire(Event("NoArgs")));
    // Label 4 and the eight scripts added earlier are not reached, since their game object died in
    // the second call. The firing still returns true.
    EXPECT_EQ(Calls(), (Strings{"1:NoArgs", "2:NoArgs"}));
    EXPECT_EQ(FindLive<GameObject>(heroID), nullptr);
    EXPECT_EQ(FindLive<MonoBehaviour>(firstID), nullptr);
}

// The handler calls DestroyObjectChecked with the restriction in force, unlike DestroyNow, which
// lifts it. The request is refused with one log entry, the script stays alive and the next script
// is called as usual.
TEST_F(EventTest, AScriptCannotDestroyComponentsAtOnceInsideAnEvent)
{
    MonoBehaviour* first = AddScript(EventReceiver::StaticClass(), 1);
    AddScript(EventReceiver::StaticClass(), 2);
    const int32_t firstID = first->GetInstanceID();
    Action() = [&](EventReceiver& self)
    {
        if (self.label == 1)
            DestroyObjectChecked(FindLive<MonoBehaviour>(firstID));
    };
    LogEntries log;
    EXPECT_TRUE(Fire(Event("NoArgs")));
    EXPECT_EQ(Calls(), (Strings{"1:NoArgs", "2:NoArgs"}));
    EXPECT_NE(FindLive<MonoBehaviour>(firstID), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Destroying components immediately is not permitted during physics "
                                      "trigger/contact, animation event callbacks or OnValidate. You must use Destroy "
                                      "instead.");
}

// The event passed in lies inside the clip's own list. The first handler destroys that clip, and
// the second script must still receive step, so the firing may not read the event through the
// reference once handlers have run.
TEST_F(EventTest, TheEventIsCopiedBeforeTheFirstCall)
{
    AddScript(EventReceiver::StaticClass(), 1);
    AddScript(EventReceiver::StaticClass(), 2);
    AnimationClip& clip = NewClip();
    clip.m_Events.push_back(Event("TakesString"));
    const int32_t clipID = clip.GetInstanceID();
    // The second call finds no clip any more and does nothing, so the clip is destroyed once.
    Action() = [&](EventReceiver&)
    {
        if (AnimationClip* live = FindLive<AnimationClip>(clipID))
            DestroySingleObject(live);
    };
    EXPECT_TRUE(Fire(clip.m_Events[0]));
    EXPECT_EQ(Calls(), (Strings{"1:TakesString step", "2:TakesString step"}));
    EXPECT_EQ(FindLive<AnimationClip>(clipID), nullptr);
}

// The clip event pass.
class ClipEventTest : public EventTest
{
protected:
    // Events calling TakesFloat with their own time as the argument.
    AnimationClip& ClipWithEvents(std::initializer_list<float> times, float duration, bool looping)
    {
        // Events are stored in the order given, also when their times are out of order or NaN,
        // since some cases depend on that order.
        AnimationClip& clip = NewClip();
        for (float time : times)
        {
            AnimationEvent event = MakeEvent(time, "TakesFloat");
            event.floatParameter = time;
            clip.m_Events.push_back(event);
        }
        // With duration 0 and no looping the clip gets no muscle data at all. Duration 0 with
        // looping does get it, which is how a looping clip of no length is made.
        if (duration != 0.0f || looping)
        {
            ClipMuscleConstant& muscle = AddMuscleClip(clip);
            muscle.m_StartTime = 0.0f;
            muscle.m_StopTime = duration;
            muscle.m_LoopTime = looping;
        }
        return clip;
    }
    // Runs one pass over the span from previous to current and returns a copy of the calls it
    // caused. A current time below the previous one means a backward pass.
    Strings Pass(AnimationClip& clip, float previous, float current, float direction = 1.0f,
                 bool fireZeroTimeOnLastLoop = true)
    {
        Calls().clear();
        AnimationClipEventInfo info;
        info.clip = &clip;
        info.previousTime = previous;
        info.currentTime = current;
        info.direction = direction;
        info.m_FireZeroTimeOnLastLoop = fireZeroTimeOnLastLoop;
        FireClipEvents(clip, info, Transform());
        return Calls();
    }
};

// A looping clip repeats its events in each cycle: with one second, an event at 0.25 and the span
// 0.2 to 2.3, it fires at 0.25, 1.25 and 2.25. The start of the span is excluded and the end
// included, so spans that follow each other neither repeat nor lose an event. A clip that does not
// loop, or has no length, is walked once however long the span is.
TEST_F(ClipEventTest, ForwardPassesFireEachLoopCycleTheSpanCrosses)
{
    AddScript(EventReceiver::StaticClass(), 1);
    struct Case
    {
        const char* name;
        std::initializer_list<float> events;
        float duration;
        bool looping;
        float previous, current, direction;
        bool zeroOnLastLoop;
        Strings calls;
    };
    // The time-0 event over 0.5 to 2.0 meets the cycle starts 1.0 and 2.0; with the flag clear
    // just one of the two fires. The direction goes by its sign bit, so -0 blocks the pass and +0
    // does not. The list is walked in stored order and ends at the first event beyond the span: in
    // {0.9, 0.2} the 0.9 stops it before 0.2, while {0.5, 0.2} fires both as stored. A NaN time is
    // passed over without ending the walk, and an infinite end fires nothing.
    const Case cases[] = {
        {"three cycles",
         {0.25f},
         1.0f,
         true,
         0.2f,
         2.3f,
         1.0f,
         true,
         {"1:TakesFloat 0.25", "1:TakesFloat 0.25", "1:TakesFloat 0.25"}},
        {"a time-0 event, flag clear", {0.0f}, 1.0f, true, 0.5f, 2.0f, 1.0f, false, {"1:TakesFloat 0"}},
        {"a time-0 event, flag set", {0.0f}, 1.0f, true, 0.5f, 2.0f, 1.0f, true, {"1:TakesFloat 0", "1:TakesFloat 0"}},
        {"inside one cycle",
         {0.1f, 0.4f, 0.6f, 0.9f},
         1.0f,
         true,
         0.3f,
         0.6f,
         1.0f,
         true,
         {"1:TakesFloat 0.4", "1:TakesFloat 0.6"}},
        {"the start is excluded, the end included",
         {0.3f, 0.6f},
         1.0f,
         true,
         0.3f,
         0.6f,
         1.0f,
         true,
         {"1:TakesFloat 0.6"}},
        {"a negative direction", {0.25f}, 1.0f, true, 0.2f, 2.3f, -1.0f, true, {}},
        {"a direction of -0", {0.25f}, 1.0f, true, 0.2f, 0.3f, -0.0f, true, {}},
        {"a direction of +0", {0.25f}, 1.0f, true, 0.2f, 0.3f, 0.0f, true, {"1:TakesFloat 0.25"}},
        {"not looping: one pass",
         {0.25f, 0.75f},
         1.0f,
         false,
         0.2f,
         2.3f,
         1.0f,
         true,
         {"1:TakesFloat 0.25", "1:TakesFloat 0.75"}},
        {"duration 0: one pass", {0.25f}, 0.0f, true, 0.2f, 2.3f, 1.0f, true, {"1:TakesFloat 0.25"}},
        {"no time passed", {0.25f}, 1.0f, true, 0.25f, 0.25f, 1.0f, true, {}},
        {"events out of order fire late",
         {0.5f, 0.2f},
         1.0f,
         false,
         0.1f,
         0.6f,
         1.0f,
         true,
         {"1:TakesFloat 0.5", "1:TakesFloat 0.2"}},
        {"or not at all", {0.9f, 0.2f}, 1.0f, false, 0.1f, 0.6f, 1.0f, true, {}},
        {"a NaN event time fires never",
         {std::numeric_limits<float>::quiet_NaN(), 0.4f},
         1.0f,
         true,
         0.1f,
         0.6f,
         1.0f,
         true,
         {"1:TakesFloat 0.4"}},
        {"a time that is not finite",
         {0.25f},
         1.0f,
         true,
         0.2f,
         std::numeric_limits<float>::infinity(),
         1.0f,
         true,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = ClipWithEvents(c.events, c.duration, c.looping);
        EXPECT_EQ(Pass(clip, c.previous, c.current, c.direction, c.zeroOnLastLoop), c.calls);
    }
}

// Mirrors the forward rules: the earlier end of the span is included and the later one excluded,
// so 0.6 back to 0.3 fires the event at 0.3 alone.
TEST_F(ClipEventTest, BackwardPassesFireEachLoopCycleTheSpanCrossesLatestFirst)
{
    AddScript(EventReceiver::StaticClass(), 1);
    struct Case
    {
        const char* name;
        std::initializer_list<float> events;
        float duration;
        bool looping;
        float previous, current;
        Strings calls;
    };
    // From 1.9 back to 0.1 the events at 0.25 and 0.75 fire at 1.75, 1.25, 0.75 and 0.25. Going
    // below 0 enters the cycle before: 0.3 back to -0.2 fires 0.1, then 0.9, which lies at -0.1.
    // The list is walked from its back, so the unordered {0.8, 0.4} gives 0.4 first. A clip that
    // does not loop gets nothing for 2.7 to 2.3, which lies wholly past its end.
    const Case cases[] = {
        {"inside the third cycle", {0.5f}, 1.0f, true, 2.7f, 2.3f, {"1:TakesFloat 0.5"}},
        {"across three cycles",
         {0.25f, 0.75f},
         1.0f,
         true,
         1.9f,
         0.1f,
         {"1:TakesFloat 0.75", "1:TakesFloat 0.25", "1:TakesFloat 0.75", "1:TakesFloat 0.25"}},
        {"back over a cycle start", {0.1f, 0.9f}, 1.0f, true, 1.2f, 0.8f, {"1:TakesFloat 0.1", "1:TakesFloat 0.9"}},
        {"the end is included, the start excluded", {0.3f, 0.6f}, 1.0f, true, 0.6f, 0.3f, {"1:TakesFloat 0.3"}},
        {"back into the cycle before 0",
         {0.1f, 0.9f},
         1.0f,
         true,
         0.3f,
         -0.2f,
         {"1:TakesFloat 0.1", "1:TakesFloat 0.9"}},
        {"not looping: one pass", {0.5f}, 1.0f, false, 2.7f, 2.3f, {}},
        {"not looping, inside the clip", {0.5f}, 1.0f, false, 0.7f, 0.3f, {"1:TakesFloat 0.5"}},
        {"duration 0: one pass", {0.5f}, 0.0f, true, 0.7f, 0.3f, {"1:TakesFloat 0.5"}},
        {"events out of order", {0.8f, 0.4f}, 1.0f, false, 0.9f, 0.1f, {"1:TakesFloat 0.4", "1:TakesFloat 0.8"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = ClipWithEvents(c.events, c.duration, c.looping);
        // Time runs backward whatever the direction says.
        EXPECT_EQ(Pass(clip, c.previous, c.current, -1.0f), c.calls);
        EXPECT_EQ(Pass(clip, c.previous, c.current, 1.0f), c.calls);
    }
}

// A clip pass always has an animator behind it, so the event source is 2, and the records set in
// info have to arrive in the event object.
TEST_F(ClipEventTest, TheEventsGoToTheAnimatorWithItsStateAndClipRecords)
{
    AddScript(EventReceiver::StaticClass(), 1);
    AnimationClip& clip = NewClip();
    clip.m_Events.push_back(MakeEvent(0.5f, "TakesEvent"));
    AnimationClipEventInfo info;
    info.clip = &clip;
    info.previousTime = 0.0f;
    info.currentTime = 1.0f;
    info.direction = 1.0f;
    info.stateInfo.tagHash = 77;
    info.clipInfo.clip = PPtr<AnimationClip>(&clip);
    info.clipInfo.weight = 1.0f;
    FireClipEvents(clip, info, Transform());
    ASSERT_EQ(SeenEvents().size(), 1u);
    EXPECT_EQ(SeenEvents()[0].eventSource, 2);
    EXPECT_EQ(SeenEvents()[0].stateInfo.tagHash, 77);
    EXPECT_EQ(SeenEvents()[0].clipInfo.m_ClipInstanceID, clip.GetInstanceID());
}

TEST_F(ClipEventTest, HandlersMayChangeTheEventsOrDestroyTheClipOrTheAnimator)
{
    AddScript(EventReceiver::StaticClass(), 1);
    {
        // Events removed and added while the pass walks them.
        AnimationClip& clip = ClipWithEvents({0.1f, 0.2f, 0.3f, 0.4f}, 1.0f, true);
        // The first call shrinks the list from four events to one, and later ones let it grow
        // again while the pass is still walking it. An index or a length kept from before a call
        // would no longer fit.
        Action() = [&](EventReceiver&)
        {
            if (clip.m_Events.size() == 4)
                clip.m_Events.erase(clip.m_Events.begin(), clip.m_Events.begin() + 3);
            else if (clip.m_Events.size() < 8)
                clip.m_Events.push_back(clip.m_Events.back());
        };
        const Strings forward = Pass(clip, 0.0f, 2.5f);
        // Only the fact that something fired is checked, since the exact calls depend on how the
        // list changes under the walk.
        EXPECT_FALSE(forward.empty());
        clip.m_Events.assign(4, clip.m_Events.front());
        const Strings backward = Pass(clip, 2.5f, 0.0f);
        EXPECT_FALSE(backward.empty());
    }
    {
        AnimationClip& clip = ClipWithEvents({0.1f, 0.2f}, 1.0f, true);
        const int32_t clipID = clip.GetInstanceID();
        Action() = [&](EventReceiver&) { DestroySingleObject(FindLive<AnimationClip>(clipID)); };
        // Undisturbed, the span 0 to 2.5 would give six calls. The pass has to notice after the
        // first that the clip is gone.
        EXPECT_EQ(Pass(clip, 0.0f, 2.5f), Strings{"1:TakesFloat 0.1"}) << "the walk ends with the clip";
    }
    {
        AnimationClip& clip = ClipWithEvents({0.1f, 0.2f}, 1.0f, true);
        // Uses DestroyNow because a destruction under the callback restriction would be refused.
        Action() = [&](EventReceiver&)
        {
            if (GameObject* live = FindLive<GameObject>(heroID))
                DestroyNow(live);
        };
        Pass(clip, 2.5f, 0.0f);
        // Backward from 2.5, the first event met is the 0.2 of the third cycle. Calls() is read
        // directly and not through the pass's result.
        EXPECT_EQ(Calls(), Strings{"1:TakesFloat 0.2"}) << "the walk ends with the animator";
    }
}

// The hash is the CRC-32 of the text as UTF-8, so it matches names hashed on the native side. Null
// gives 0, as the empty string does.
TEST_F(EventTest, StringToHashHashesTheUtf8BytesUpToTheFirstNul)
{
    struct Case
    {
        const char16_t* units;
        int32_t length;
        uint32_t expected;
    };
    // The third case has one UTF-16 unit that becomes the bytes C3 9C. Its literal is split
    // because the hex escape would otherwise swallow the b and e that follow. The last case has
    // five units, of which the hash takes the two before the NUL.
    const Case cases[] = {
        {u"Base Layer.Run", 14, ComputeCrc32("Base Layer.Run")},
        {u"", 0, 0u},
        {u"\u00DCber", 4,
         ComputeCrc32("\xC3\x9C"
                      "ber")},
        {u"ab\0cd", 5, ComputeCrc32("ab")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(Animator_StringToHash(System::String::NewUtf16(c.units, c.length))), c.expected);
    EXPECT_EQ(Animator_StringToHash(nullptr), 0);
    // Managed code reaches the function by this name, so the registration is checked along with
    // the result.
    EXPECT_EQ(Nakri::LookupInternalCall("CorvaEngine.Animator::StringToHash"),
              reinterpret_cast<Nakri::InternalCallFunction>(&Animator_StringToHash));
}

TEST_F(EventTest, TheManagedEventHasItsDefaultsAndSourceTestedAccessors)
{
    ASSERT_EQ(GetAnimationScriptingClasses().animationEvent, CorvaEngine::AnimationEvent::StaticClass());
    // Allocation and construction are separate steps here; the default constructor is run on the
    // new object before its fields are looked at.
    CorvaEngine::AnimationEvent* event =
        static_cast<CorvaEngine::AnimationEvent*>(NewScriptingObject(CorvaEngine::AnimationEvent::StaticClass()));
    ASSERT_NE(event, nullptr);
    RunScriptingObjectDefaultConstructor(event);
    EXPECT_EQ(System::String::ToUtf8(event->get_functionName()), "");
    EXPECT_NE(event->get_functionName(), nullptr) << "empty, not null";
    EXPECT_NE(event->get_data(), nullptr);
    EXPECT_EQ(event->eventSource, 0);
    EXPECT_FALSE(event->get_raisedByLegacyAnimation());
    EXPECT_FALSE(event->get_raisedByAnimator());

    event->set_stringArgument(System::String::New("left"));
    EXPECT_EQ(System::String::ToUtf8(event->get_data()), "left") << "one field behind both names";
    event->set_time(1.5f);
    event->set_functionName(System::String::New("Step"));
    const int32_t hash = event->ComputeHash();
    // 0x3FC00000 is the bit pattern of 1.5f, the time set above. The arithmetic is done unsigned
    // because it may overflow, which has to wrap.
    EXPECT_EQ(uint32_t(hash),
              uint32_t(Nakri::StringMembers::GetHashCode(event->get_functionName())) * 33u + 0x3FC00000u);

    // Each source-tested accessor logs once on an event of another source
    // and answers the stored value.
    LogEntries log;
    EXPECT_EQ(event->get_senderState(), nullptr);
    event->senderStateInfo.tagHash = 5;
    EXPECT_EQ(event->get_senderStateInfo().tagHash, 5);
    EXPECT_EQ(event->get_senderClipInfo().m_ClipInstanceID, 0);
    EXPECT_EQ(log.entries.size(), 3u);
    log.entries.clear();
    // With source 2 the two animator accessors are silent and the one for the legacy state is the
    // one that logs.
    event->eventSource = 2;
    EXPECT_TRUE(event->get_raisedByAnimator());
    event->get_senderStateInfo();
    event->get_senderClipInfo();
    EXPECT_TRUE(log.entries.empty());
    event->get_senderState();
    EXPECT_EQ(log.entries.size(), 1u);

    // The hash is computed from the name, so a null name has to raise a managed exception, which
    // RunGuarded returns.
    event->set_functionName(nullptr);
    System::Exception* raised = Nakri::RunGuarded([&] { event->ComputeHash(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->GetClass()->GetName(), "NullReferenceException");
}

// The update of an Animation on "Hero" over a clock the test moves; events
// call TakesInt with their ids.
class LegacyUpdateTest : public EventTest
{
protected:
    static void SetUpTestSuite()
    {
        EventTest::SetUpTestSuite();
        // SetUpTestSuite runs again for ManagedAnimationTest, which inherits it; the static keeps
        // the hook to one run per process.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Animation)->initializeHook();
            return true;
        }();
        (void)started;
    }
    void SetUp() override
    {
        EventTest::SetUp();
        SetClipStatesChangedHook(&AnimationStatesClipChanged);
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
        // The clock goes to 0 and becomes the time source before the manager is reset, so that the
        // manager starts at 0 as well. Plays begin at the manager's time, and it is not updated
        // again here.
        s_Now = 0.0;
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->Update();
        // This script, label 1, receives the events in the tests below; extra receivers use other
        // labels.
        AddScript(EventReceiver::StaticClass(), 1);
        animation = static_cast<Animation*>(AddComponent(*hero, &TypeRecords::Animation));
        animationID = animation->GetInstanceID();
    }
    void TearDown() override
    {
        // The time source is set process-wide and reads the fixture's clock, so it is taken back
        // before the manager goes.
        TimeManager::SetTimeSource(nullptr);
        SetGameManager(kManagerTimeManager, nullptr);
        DestroySingleObject(m_Time);
        EventTest::TearDown();
    }

    // A clip of range 0 to length whose events call TakesInt with their ids.
    AnimationClip& EventClip(const char* name, int32_t wrapMode, std::initializer_list<std::pair<float, int>> events,
                             float length = 1.0f)
    {
        // The position curve runs from 0 to length along x, so HeroX shows which part of the clip
        // was sampled last: 0 at the start and length at the end.
        AnimationClip& clip = NewClip(name);
        clip.m_Legacy = true;
        clip.m_WrapMode = wrapMode;
        clip.m_PositionCurves.push_back(MakeVectorCurve(
            {KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)), KeyframeTpl<Vector3f>(length, Vector3f(length, 0, 0))},
            ""));
        for (const auto& [time, id] : events)
        {
            AnimationEvent event = MakeEvent(time, "TakesInt");
            event.intParameter = id;
            clip.m_Events.push_back(event);
        }
        // Comes after the curves and events are in place, and before the component gets to see the
        // clip.
        clip.AfterLoad(0);
        animation->m_Animations.push_back(PPtr<AnimationClip>(&clip));
        return clip;
    }
    // Starts the clip and returns its state. The name must be that of a clip already given to the
    // component, and the reference is good only until that clip is removed.
    AnimationState& PlayClip(const char* name)
    {
        animation->Play(core::string(name), Animation::kPlayStopSameLayer);
        return *animation->GetState(core::string(name));
    }
    // Moves the update's clock by dt and runs one update of the component;
    // the time manager stays at 0, where the plays start.
    bool Step(double dt)
    {
        // False from Update means the component did not survive it, so callers normally assert
        // true.
        s_Now += dt;
        return animation->Update(s_Now);
    }
    float HeroX() { return hero->GetTransformPtr()->GetLocalPosition().x; }

    Animation* animation = nullptr;
    int32_t animationID = 0;
    TimeManager* m_Time = nullptr;
    // Static because the time source is a function without captures, which cannot reach a member
    // of the fixture object.
    static inline double s_Now = 0.0;
};

// The first step goes from 0 to 0.5 and sends 25. A further 0.8 leads to 1.3: 75 comes before the
// wrap, 25 after it, and the wrapped time is 0.3. A further 0.6 leads to 1.1, which stops short of
// the second 25.
TEST_F(LegacyUpdateTest, LoopEventsGoInTimeOrderAcrossOneWrap)
{
    const struct
    {
        double second;
        Strings calls;
        float wrapped;
    } cases[] = {{0.8, {"1:TakesInt 75", "1:TakesInt 25"}, 0.3f}, {0.6, {"1:TakesInt 75"}, 0.1f}};
    for (const auto& c : cases)
    {
        // Each case begins at 0 with an empty clip list, since the play starts at the manager's
        // time, which has stayed there.
        s_Now = 0.0;
        animation->m_Animations.clear();
        EventClip("Loop", AnimationClip::kWrapLoop, {{0.25f, 25}, {0.75f, 75}});
        AnimationState& state = PlayClip("Loop");
        Calls().clear();
        ASSERT_TRUE(Step(0.5));
        EXPECT_EQ(Calls(), Strings{"1:TakesInt 25"});
        Calls().clear();
        ASSERT_TRUE(Step(c.second));
        EXPECT_EQ(Calls(), c.calls) << c.second;
        EXPECT_NEAR(state.wrappedTime, c.wrapped, 1e-5f);
        // Frees the name Loop, so that the next case builds a new state and does not find this
        // one.
        animation->RemoveClip(*state.GetClip());
    }
}

// The play passes 1.0 on its way to 1.3 and turns back to 0.7. The event at the turning point lies
// at the end of the way out and the start of the way back, yet may be sent only once.
TEST_F(LegacyUpdateTest, APingPongEventAtTheEndIsSentOnceAtTheBounce)
{
    EventClip("Swing", AnimationClip::kWrapPingPong, {{0.5f, 50}, {1.0f, 100}});
    AnimationState& state = PlayClip("Swing");
    ASSERT_TRUE(Step(0.8));
    EXPECT_EQ(Calls(), Strings{"1:TakesInt 50"});
    Calls().clear();
    ASSERT_TRUE(Step(0.5));
    EXPECT_EQ(Calls(), Strings{"1:TakesInt 100"});
    EXPECT_NEAR(state.wrappedTime, 0.7f, 1e-5f);
    Calls().clear();
    // At 1.6 the wrapped time is 0.4, so the event at 0.5 is met a second time, now while running
    // backward.
    ASSERT_TRUE(Step(0.3));
    EXPECT_EQ(Calls(), Strings{"1:TakesInt 50"});
}

TEST_F(LegacyUpdateTest, TimeScaleZeroAdvancesNothing)
{
    EventClip("Loop", AnimationClip::kWrapLoop, {{0.0f, 0}, {0.25f, 25}});
    AnimationState& state = PlayClip("Loop");
    ASSERT_TRUE(Step(0.1));
    Calls().clear();
    const float wrapped = state.wrappedTime;
    // The same clock twice, as with a time scale of 0. Neither the event at time 0 nor the one at
    // 0.25 may be sent for an empty span.
    ASSERT_TRUE(Step(0.0));
    ASSERT_TRUE(Step(0.0));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(state.wrappedTime, wrapped);
}

// The second step ends at 1.2, past the clip's end. The state is switched off and its weight is 0
// in the same update, but the object must still reach x = 1; without the extra sample it would
// stay at 0.5.
TEST_F(LegacyUpdateTest, AStoppedOnceClipIsSampledOnceMoreAtItsFinalTime)
{
    EventClip("Once", AnimationClip::kWrapOnce, {});
    AnimationState& state = PlayClip("Once");
    ASSERT_TRUE(Step(0.5));
    EXPECT_NEAR(HeroX(), 0.5f, 1e-4f);
    ASSERT_TRUE(Step(0.7));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_NEAR(HeroX(), 1.0f, 1e-4f);
    EXPECT_EQ(state.weight, 0.0f);
}

TEST_F(LegacyUpdateTest, AHandlerThatSetsTheNormalizedTimeKeepsItAndEndsTheWalk)
{
    EventClip("Loop", AnimationClip::kWrapLoop, {{0.25f, 25}, {0.3f, 30}});
    AnimationState& state = PlayClip("Loop");
    // Runs during the event at 0.25, in the middle of the update's walk. The update may neither
    // send the event at 0.3 nor put its own time of 0.5 over the 0.9.
    Action() = [&](EventReceiver&) { state.SetNormalizedTime(0.9f); };
    ASSERT_TRUE(Step(0.5));
    EXPECT_EQ(Calls(), Strings{"1:TakesInt 25"});
    EXPECT_NEAR(state.wrappedTime, 0.9f, 1e-6f);
}

TEST_F(LegacyUpdateTest, AnUnknownWrapModeIsReportedEveryFrame)
{
    EventClip("Odd", AnimationClip::kWrapLoop, {});
    AnimationState& state = PlayClip("Odd");
    // 3 is not a wrap mode that the update knows. Two updates give two reports, so the message is
    // not held back after its first time.
    state.SetWrapMode(3);
    LogEntries log;
    ASSERT_TRUE(Step(0.1));
    ASSERT_TRUE(Step(0.1));
    EXPECT_EQ(log.Count("Unknown wrapMode"), 2);
}

// First ends at 1.0, between the two steps. The queued state has to start and be sampled in that
// same update, or the object would spend a frame in the pose of First or in none.
TEST_F(LegacyUpdateTest, AQueuedPlayStartedInAnUpdateIsSampledInIt)
{
    EventClip("First", AnimationClip::kWrapOnce, {});
    AnimationClip& second = EventClip("Second", AnimationClip::kWrapOnce, {});
    second.m_PositionCurves[0].curve.GetKeys();
    PlayClip("First");
    animation->Play(core::string("Second"), Animation::kPlayQueued);
    ASSERT_TRUE(Step(0.5));
    // Moves the object off the curve, so that an update which samples nothing is seen as x = 9.
    hero->GetTransformPtr()->SetLocalPosition(Vector3f(9, 0, 0));
    ASSERT_TRUE(Step(0.6));
    // The clone of Second started at 0 in the update that ended First.
    bool secondPlays = false;
    // Compares clips and not names, because the queued play runs as a state of its own beside the
    // one for Second.
    for (AnimationState* state : animation->GetStates())
        secondPlays |= state->IsEnabled() && state->GetClip() == &second;
    EXPECT_TRUE(secondPlays);
    // The end of First would give 1 and no sample 9, so a value below 1 has to come from the start
    // of Second.
    EXPECT_LT(HeroX(), 1.0f);
}

// Curves on a script's fields, as the pointer panel's demonstration clips
// have them, drive the fields frame by frame.
TEST_F(LegacyUpdateTest, CurvesDriveAScriptsFloatAndBoolFields)
{
    // Finds the script that SetUp added; its place among the components does not matter.
    MonoBehaviour* script = nullptr;
    for (int i = 0; i < hero->GetComponentCount() && script == nullptr; ++i)
        if (hero->GetComponentAtIndex(i).Is<MonoBehaviour>())
            script = static_cast<MonoBehaviour*>(&hero->GetComponentAtIndex(i));
    ASSERT_NE(script, nullptr);
    AnimationClip& clip = EventClip("Fade", AnimationClip::kWrapClampForever, {});
    // The first two are a float and a bool that bind. The other two are refused, and the clip has
    // to play on without them.
    for (const char* field : {"alpha", "shown", "label", "missing"})
    {
        // Slope 1 from 0 to 1, so the value equals the time: 0.0005 still reads as false for the
        // bool, and 0.5 as true.
        FloatCurve curve =
            MakeFloatCurve({{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}, field, &TypeRecords::MonoBehaviour);
        curve.path = "";
        curve.script.SetInstanceID(script->GetScriptInstanceID());
        clip.m_FloatCurves.push_back(curve);
    }
    PlayClip("Fade");
    EventReceiver& receiver = *static_cast<EventReceiver*>(script->GetInstance());
    ASSERT_TRUE(Step(0.0005));
    EXPECT_FALSE(receiver.shown);
    ASSERT_TRUE(Step(0.4995));
    EXPECT_NEAR(receiver.alpha, 0.5f, 1e-4f);
    EXPECT_TRUE(receiver.shown);
    // Only float and bool fields bind (an int does not; a missing field neither).
    EXPECT_EQ(animation->GetBoundProperties().size(), 3u);
    EXPECT_EQ(receiver.label, 1);
    // Leads to 1.25, past the end of the clip, where clamping holds alpha at 1.
    ASSERT_TRUE(Step(0.75));
    EXPECT_NEAR(receiver.alpha, 1.0f, 1e-4f);
}

// Each script whose fields a sample wrote hears of it once per run of its
// consecutive properties, and the last one when the sample ends. Scripts
// without a script asset share instance ID 0: the second sits on a child.
TEST_F(LegacyUpdateTest, ScriptsHearOfAnimatedFieldsOncePerRunOfTheirProperties)
{
    // In the first case both properties of label 1 lie side by side and give one call. In the
    // second the child's property lies between them, so label 1 is told twice, before and after
    // label 2.
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    child->GetTransformPtr()->SetParent(hero->GetTransformPtr(), false);
    MonoBehaviour* other = AddScript(OtherReceiver::StaticClass(), 2, child);
    const struct
    {
        std::vector<std::pair<const char*, const char*>> curves; // path, field
        Strings told;
    } cases[] = {
        {{{"", "alpha"}, {"", "shown"}, {"Child", "weight"}, {"", "label"}},
         {"1:OnDidApplyAnimationProperties", "2:Other.OnDidApplyAnimationProperties"}},
        {{{"", "alpha"}, {"Child", "weight"}, {"", "shown"}},
         {"1:OnDidApplyAnimationProperties", "2:Other.OnDidApplyAnimationProperties",
          "1:OnDidApplyAnimationProperties"}},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The counter goes up here, so it is 1 in the first case and 2 in the second when it is
        // used in the check of the weight below.
        const std::string name = "Fade" + std::to_string(n++);
        AnimationClip& clip = EventClip(name.c_str(), AnimationClip::kWrapClampForever, {});
        for (const auto& [path, field] : c.curves)
        {
            FloatCurve curve = MakeFloatCurve({{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}, field,
                                              &TypeRecords::MonoBehaviour);
            curve.path = path;
            clip.m_FloatCurves.push_back(curve);
        }
        PlayClip(name.c_str());
        Calls().clear();
        ASSERT_TRUE(Step(0.25));
        // "label" is an int and binds nothing.
        EXPECT_EQ(Calls(), c.told) << name;
        // The clock runs on from case to case while plays start at 0, so the sampled time, and
        // with it the weight, is 0.25 and then 0.5.
        EXPECT_NEAR(static_cast<OtherReceiver*>(other->GetInstance())->weight, 0.25f * float(n), 1e-4f);
        animation->RemoveClip(clip);
    }
}

// A script's reference field to an engine class binds as an object
// reference (kind 9) through the cache: set by instance ID, read back, and
// cleared by an ID that resolves to nothing. A reference to a script class
// does not bind, nor does a float curve on a reference field.
TEST_F(LegacyUpdateTest, AScriptsEngineObjectReferenceFieldBindsAsAReference)
{
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    child->GetTransformPtr()->SetParent(hero->GetTransformPtr(), false);
    MonoBehaviour* script = AddScript(OtherReceiver::StaticClass(), 2, child);
    OtherReceiver& receiver = *static_cast<OtherReceiver*>(script->GetInstance());
    GenericBindingCache& cache = *GetGenericBindingCache();
    // Goes both steps from a field name to a bound curve, and returns the class that the field
    // refers to, or null when the field does not bind.
    auto bind = [&](const char* attribute, bool reference, BoundGenericCurve& out)
    {
        const GenericBinding binding =
            cache.CreateGenericBinding("Child", &TypeRecords::MonoBehaviour, 0, attribute, reference);
        // The caller hands over the transform at the path.
        return cache.BindGenericCurve(binding, *child->GetTransformPtr(), out);
    };
    BoundGenericCurve bound;
    ASSERT_EQ(bind("target", true, bound), &TypeRecords::Transform);
    EXPECT_EQ(bound.kind, 9u);
    EXPECT_EQ(bound.target, script);
    const int32_t heroTransform = hero->GetTransformPtr()->GetInstanceID();
    // True means that the field changed. Setting the same ID again gives false.
    EXPECT_TRUE(SetBoundPPtr(bound, heroTransform));
    ASSERT_NE(receiver.target, nullptr);
    EXPECT_EQ(GetBoundPPtr(bound), heroTransform);
    EXPECT_FALSE(SetBoundPPtr(bound, heroTransform));
    // An ID without an object clears the field, which counts as a change, and the field then reads
    // back as 0.
    EXPECT_TRUE(SetBoundPPtr(bound, 987654321));
    EXPECT_EQ(receiver.target, nullptr);
    EXPECT_EQ(GetBoundPPtr(bound), 0);

    // Refused are a reference to a script class, a float curve on a reference field and a
    // reference curve on a float field. A refusal leaves kind at 0.
    BoundGenericCurve refused;
    EXPECT_EQ(bind("peer", true, refused), nullptr);
    EXPECT_EQ(bind("target", false, refused), nullptr);
    EXPECT_EQ(refused.kind, 0u);
    EXPECT_EQ(bind("weight", true, refused), nullptr);
}

// A component that starts playing during the pass (here from an event of
// another) waits for the next pass; the others are visited once.
TEST_F(LegacyUpdateTest, TheUpdateListDefersComponentsThatJoinDuringThePass)
{
    // The hero's event at 0.25 starts the walker's component in the middle of the pass that runs
    // to 0.5.
    EventClip("Loop", AnimationClip::kWrapLoop, {{0.25f, 25}});
    PlayClip("Loop");
    GameObject* walker = CreateGameObject("Walker", "Transform", nullptr);
    walker->SetActive(true);
    Animation& late = *static_cast<Animation*>(AddComponent(*walker, &TypeRecords::Animation));
    AnimationClip& walk = NewClip("Walk");
    walk.m_Legacy = true;
    walk.m_WrapMode = AnimationClip::kWrapLoop;
    walk.m_PositionCurves.push_back(MakeVectorCurve(
        {KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)), KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 4, 0))}, ""));
    walk.AfterLoad(0);
    late.m_Animations.push_back(PPtr<AnimationClip>(&walk));
    ASSERT_FALSE(late.IsInUpdateList());
    Action() = [&](EventReceiver&) { late.Play(core::string("Walk"), Animation::kPlayStopSameLayer); };
    Calls().clear();
    s_Now = 0.5;
    UpdateAnimationList(s_Now);
    ASSERT_TRUE(late.IsInUpdateList());
    EXPECT_EQ(Calls(), Strings{"1:TakesInt 25"});
    AnimationState& walkState = *late.GetState(core::string("Walk"));
    // The walker is in the list now but was not updated: its state is still at time 0 and the
    // object has not moved.
    EXPECT_EQ(walkState.time, 0.0);
    EXPECT_EQ(walker->GetTransformPtr()->GetLocalPosition().y, 0.0f);
    Action() = nullptr;
    s_Now = 0.75;
    UpdateAnimationList(s_Now);
    // The walker's play began at the manager's time of 0, so its first update takes it to 0.75 and
    // not by the 0.25 between the passes.
    EXPECT_DOUBLE_EQ(walkState.time, 0.75);
    EXPECT_GT(walker->GetTransformPtr()->GetLocalPosition().y, 0.0f);
    // The fixture destroys the hero alone, and the walker is not one of its children.
    DestroyObjectChecked(walker);
}

// Script caches made while the module runs carry the animator's two flags:
// shared between animators from the class's attribute, state-machine
// behaviour only for that class's subclasses (none in these images).
TEST_F(LegacyUpdateTest, TheModuleFlagsScriptClassesAsTheirCachesAreMade)
{
    // Starts the module only when it is not running, and stops it only in that case, so that a
    // module started elsewhere is left as it was.
    const bool started = GetIAnimation() == nullptr;
    if (started)
        StartAnimationModule();
    core::string error;
    // Both scripts are added after the module has started, because the flags are set while a
    // class's cache is made.
    Corva::Component* shared =
        AddComponent(*hero, &TypeRecords::MonoBehaviour, AsClass(SharedReceiver::StaticClass()), &error);
    ASSERT_NE(shared, nullptr) << error.c_str();
    MonoBehaviour* other = AddScript(OtherReceiver::StaticClass(), 2);
    const MonoScriptCache* sharedCache = static_cast<MonoBehaviour*>(shared)->GetScriptCache();
    const MonoScriptCache* otherCache = other->GetScriptCache();
    ASSERT_NE(sharedCache, nullptr);
    ASSERT_NE(otherCache, nullptr);
    EXPECT_TRUE(sharedCache->sharedBetweenAnimators);
    EXPECT_FALSE(sharedCache->isStateMachineBehaviour);
    EXPECT_FALSE(otherCache->sharedBetweenAnimators);
    EXPECT_FALSE(otherCache->isStateMachineBehaviour);
    if (started)
        ShutdownAnimationModule();
}

// Scripts cannot destroy objects at once inside an event; engine code that a
// handler reaches can. The update then ends at once and touches nothing of
// the component (the sanitizer watches).
TEST_F(LegacyUpdateTest, AComponentDestroyedByAHandlerEndsItsUpdate)
{
    EventClip("Loop", AnimationClip::kWrapLoop, {{0.25f, 25}, {0.3f, 30}});
    PlayClip("Loop");
    Action() = [&](EventReceiver&)
    {
        if (Animation* live = FindLive<Animation>(animationID))
            DestroySingleObject(live);
    };
    // False says that the component is gone, so animation dangles from here on. The event at 0.3
    // is not sent any more.
    EXPECT_FALSE(Step(0.5));
    EXPECT_EQ(Calls(), Strings{"1:TakesInt 25"});
    EXPECT_EQ(FindLive<Animation>(animationID), nullptr);
}

// The handler removes the state whose events are being sent. The update still has to run to its
// end and return true, and the state must be gone from the list afterwards.
TEST_F(LegacyUpdateTest, AHandlerThatRemovesTheStateLeavesItToTheEndOfTheUpdate)
{
    AnimationClip& clip = EventClip("Loop", AnimationClip::kWrapLoop, {{0.25f, 25}, {0.3f, 30}});
    PlayClip("Loop");
    Action() = [&](EventReceiver&) { animation->RemoveClip(clip); };
    ASSERT_TRUE(Step(0.5));
    EXPECT_EQ(animation->GetStates().size(), 0u);
}

TEST_F(LegacyUpdateTest, AnEmptyLoopRangeClampsInsteadOfDividingByZero)
{
    for (const int32_t mode : {AnimationClip::kWrapLoop, AnimationClip::kWrapPingPong})
    {
        s_Now = 0.0;
        animation->m_Animations.clear();
        AnimationClip& clip = EventClip("Flat", mode, {{0.0f, 0}}, 0.0f);
        AnimationState& state = PlayClip("Flat");
        // A clip whose range collapsed to one time.
        state.rangeStart = state.rangeEnd = 0.5f;
        ASSERT_TRUE(Step(0.4));
        EXPECT_EQ(state.wrappedTime, state.rangeStart) << mode;
        // A division by 0 would show as NaN or infinity in the sampled position.
        EXPECT_TRUE(std::isfinite(HeroX()));
        animation->RemoveClip(clip);
    }
}

// Keeps copies of the class name and message, so the checks do not hold on to the managed
// exception. With no exception both stay empty and raised is false.
struct Raised
{
    bool raised = false;
    std::string className;
    std::string message;
};
// Runs body under RunGuarded, which hands back the managed exception it raised, or null. Values
// come out of body through its captures.
template <class Body> Raised RaisedBy(Body&& body)
{
    Raised result;
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        result.raised = true;
        result.className = exception->GetClass()->GetName();
        // An exception may have no message; result.message then stays empty instead of a null
        // string being converted.
        if (exception->GetMessage() != nullptr)
            result.message = ScriptingStringToCoreString(exception->GetMessage()).c_str();
    }
    return result;
}

class ManagedAnimationTest : public LegacyUpdateTest
{
protected:
    // Takes the managed wrapper from the native component at each call, so the component has to be
    // alive.
    CorvaEngine::Animation* Managed()
    {
        return static_cast<CorvaEngine::Animation*>(GetOrCreateScriptingWrapper(animation));
    }
    static CorvaEngine::AnimationClip* ManagedClip(AnimationClip& clip)
    {
        return static_cast<CorvaEngine::AnimationClip*>(GetOrCreateScriptingWrapper(&clip));
    }
    static System::String* Text(const char* text) { return CreateScriptingString(text); }
};

// The managed state object is compared by address, so asking twice for one state has to give one
// object. A name without a state gives null and raises nothing.
TEST_F(ManagedAnimationTest, AStateHasOneManagedObjectThatGoesStaleWithIt)
{
    AnimationClip& clip = EventClip("Walk", AnimationClip::kWrapLoop, {});
    CorvaEngine::AnimationState* first = nullptr;
    CorvaEngine::AnimationState* second = nullptr;
    ASSERT_FALSE(RaisedBy(
                     [&]
                     {
                         first = Managed()->get_Item(Text("Walk"));
                         second = Managed()->get_Item(Text("Walk"));
                     })
                     .raised);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(RaisedBy([&] { EXPECT_EQ(Managed()->get_Item(Text("None")), nullptr); }).raised, false);

    // The native state goes with its clip while the managed object lives on. Using it then has to
    // raise an exception with the message GetRef and not reach for the state that is gone.
    animation->RemoveClip(clip);
    const Raised stale = RaisedBy([&] { first->get_normalizedTime(); });
    EXPECT_EQ(stale.className, "NullReferenceException");
    EXPECT_EQ(stale.message, "GetRef");
}

// Setting the clip neither adds a state nor starts one: the component keeps the single state it
// had, still switched off. Null is accepted and reads back as null.
TEST_F(ManagedAnimationTest, TheClipPropertyOnlyStoresTheDefaultClip)
{
    AnimationClip& clip = EventClip("Walk", AnimationClip::kWrapLoop, {});
    // Builds the state from the clip list first, so that the count of one below is known not to
    // come from the property.
    animation->EnsureStates();
    ASSERT_FALSE(RaisedBy(
                     [&]
                     {
                         Managed()->set_clip(ManagedClip(clip));
                         EXPECT_EQ(Managed()->get_clip(), ManagedClip(clip));
                         Managed()->set_clip(nullptr);
                         EXPECT_EQ(Managed()->get_clip(), nullptr);
                     })
                     .raised);
    EXPECT_EQ(animation->GetStates().size(), 1u);
    EXPECT_FALSE(animation->GetStates()[0]->IsEnabled());
}

TEST_F(ManagedAnimationTest, AddClipWithANameTakesTheWholeClip)
{
    AnimationClip& clip = EventClip("Walk", AnimationClip::kWrapLoop, {});
    // At 10 samples a second the clip's one second is 10 frames. A copy cut to a frame range would
    // differ in its last key or its end, both of which are checked to be at 1.0.
    clip.m_SampleRate = 10.0f;
    ASSERT_FALSE(RaisedBy([&] { Managed()->AddClip(ManagedClip(clip), Text("Walk")); }).raised);
    EXPECT_EQ(animation->GetState(core::string("Walk"))->GetClip(), &clip);
    // Under its own name the clip itself is used and the component owns no copy. A second name
    // makes a copy.
    EXPECT_TRUE(animation->GetOwnedClipCopies().empty());
    // Under a new name: a copy with every key, no frame range cut out.
    ASSERT_FALSE(RaisedBy([&] { Managed()->AddClip(ManagedClip(clip), Text("Stroll")); }).raised);
    AnimationState* state = animation->GetState(core::string("Stroll"));
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->GetClip()->m_PositionCurves.size(), 1u);
    const AnimationCurveVec3& copied = state->GetClip()->m_PositionCurves[0].curve;
    ASSERT_EQ(copied.GetKeyCount(), 2);
    EXPECT_EQ(copied.GetKey(1).time, 1.0f);
    EXPECT_EQ(state->rangeEnd, 1.0f);
}

// The message tells the kinds of null apart: it is empty for a clip or the component itself,
// (null) for a name and GetRef for a state. The last two cases call the native functions directly,
// since there the receiver itself is null.
TEST_F(ManagedAnimationTest, NullArgumentsRaiseNullReferenceExceptions)
{
    EventClip("Walk", AnimationClip::kWrapLoop, {});
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"null clip", [&] { Managed()->AddClip(nullptr, Text("Stroll")); }, ""},
        {"null remove", [&] { Managed()->RemoveClip(nullptr); }, ""},
        {"null name", [&] { Managed()->Play(nullptr); }, "(null)"},
        {"null state name", [&] { Managed()->get_Item(nullptr); }, "(null)"},
        {"null receiver", [&] { Animation_INTERNAL_CALL_Stop(nullptr); }, ""},
        {"null state", [&] { AnimationState_get_normalizedTime(nullptr); }, "GetRef"},
    };
    for (const auto& c : cases)
    {
        const Raised raised = RaisedBy(c.call);
        EXPECT_EQ(raised.className, "NullReferenceException") << c.what;
        EXPECT_EQ(raised.message, c.message) << c.what;
    }
}

// What the pointer panel does: add a clip by name, play it clamped forever,
// watch its normalised time reach 1, stop.
TEST_F(ManagedAnimationTest, AClampForeverClipPlaysToNormalizedTimeOne)
{
    AnimationClip& clip = EventClip("Point", AnimationClip::kWrapLoop, {});
    // Takes out the entry EventClip made, so that the state comes from the managed AddClip below.
    animation->m_Animations.clear();
    float normalized = -1.0f;
    ASSERT_FALSE(RaisedBy(
                     [&]
                     {
                         CorvaEngine::Animation* managed = Managed();
                         managed->AddClip(ManagedClip(clip), Text("Point"));
                         // Overrides the clip's own loop mode for this state. With looping, the
                         // position would fall back after 1.0 instead of staying there.
                         managed->get_Item(Text("Point"))->set_wrapMode(CorvaEngine::WrapMode::ClampForever);
                         EXPECT_TRUE(managed->Play(Text("Point")));
                     })
                     .raised);
    std::vector<float> xs;
    for (int frame = 0; frame < 6; ++frame)
    {
        ASSERT_TRUE(Step(0.25));
        xs.push_back(HeroX());
    }
    ASSERT_FALSE(RaisedBy([&] { normalized = Managed()->get_Item(Text("Point"))->get_normalizedTime(); }).raised);
    // Frame by frame along the curve, then held at its end.
    EXPECT_GT(xs[0], 0.0f);
    EXPECT_GT(xs[1], xs[0]);
    EXPECT_GT(xs[2], xs[1]);
    // Frame index 3 ends at 1.0, the end of the curve, and index 5 at 1.5, where the end is held.
    EXPECT_NEAR(xs[3], 1.0f, 1e-4f);
    EXPECT_NEAR(xs[5], 1.0f, 1e-4f);
    EXPECT_GE(normalized, 1.0f);
    ASSERT_FALSE(RaisedBy([&] { Managed()->Stop(); }).raised);
    EXPECT_FALSE(animation->GetState(core::string("Point"))->IsEnabled());
}

// An animator on "Root" > A > B with a script on the root receiving its
// callbacks.
class AnimatorCallbackTest : public AnimatorTests::AnimatorTest
{
protected:
    // Does not derive from EventTest, so the scripting runtime, the manager table and the shared
    // lists are set up again in the same way on top of the animator fixture.
    static void SetUpTestSuite()
    {
        AnimatorTest::SetUpTestSuite();
        EnsureAnimationScriptingStarted();
    }
    void SetUp() override
    {
        AnimatorTest::SetUp();
        m_Table = std::make_unique<ManagerTableScope>();
        // The time manager belongs to the animator fixture and is entered into the table made one
        // line before.
        SetGameManager(kManagerTimeManager, m_Time);
        m_Mono = std::make_unique<ScriptingTests::LoadedMonoManager>(
            std::vector<std::string>{kCorvaEngineImageName, kEventScriptImageName});
        m_Calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, m_Calls);
        CreateManagedAttributeManager();
        Calls().clear();
        Action() = nullptr;
    }
    void TearDown() override
    {
        Action() = nullptr;
        // The objects and their scripts go while the scripting managers still exist, and the
        // emptied list leaves the base fixture nothing to destroy twice.
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
        DestroySingleObject(m_Calls);
        DestroyManagedAttributeManager();
        m_Mono.reset();
        m_Table.reset();
        AnimatorTest::TearDown();
    }
    // Puts the callback receiver on a game object with label 1. The label is set through
    // EventReceiver, as in AddScript, so entries in Calls() read alike in all fixtures.
    void AddReceiver(GameObject& on)
    {
        core::string error;
        Corva::Component* added = AddComponent(on, &TypeRecords::MonoBehaviour,
                                               AsClass(AnimatorCallbackReceiver::StaticClass()), &error);
        ASSERT_TRUE(error.empty()) << error.c_str();
        static_cast<EventReceiver*>(static_cast<MonoBehaviour*>(added)->GetInstance())->label = 1;
    }

    std::unique_ptr<ManagerTableScope> m_Table;
    std::unique_ptr<ScriptingTests::LoadedMonoManager> m_Mono;
    DelayedCallManager* m_Calls = nullptr;
};

// Each send passes its layer index as the argument, 0 and then 2. The flag has to be set while the
// script runs and cleared afterwards.
TEST_F(AnimatorCallbackTest, OnAnimatorIKGetsTheLayerWhileTheIKFlagIsSet)
{
    Animator& animator = NewAnimatorHierarchy();
    ASSERT_TRUE(animator.EnsureInitialised());
    // Without a receiver nothing is sent.
    SendAnimatorIK(animator, 0);
    EXPECT_TRUE(Calls().empty());
    AddReceiver(*root);
    std::vector<bool> flagged;
    Action() = [&](EventReceiver&) { flagged.push_back((animator.GetStateFlags() & Animator::kSendingIK) != 0); };
    SendAnimatorIK(animator, 0);
    SendAnimatorIK(animator, 2);
    EXPECT_EQ(Calls(), (Strings{"1:OnAnimatorIK 0", "1:OnAnimatorIK 2"}));
    EXPECT_EQ(flagged, (std::vector<bool>{true, true}));
    EXPECT_EQ(animator.GetStateFlags() & Animator::kSendingIK, 0u);
    // A receiver that destroys the animator ends the call.
    const int32_t id = animator.GetInstanceID();
    Action() = [&](EventReceiver&) { DestroyObjectChecked(&animator); };
    SendAnimatorIK(animator, 1);
    EXPECT_EQ(GetObjectTable()->Find(id), nullptr);
}

// The events a clip crosses in a frame are collected by the state-machine
// pass and fired on the main thread, once, with the firing flag set. A
// handler that deactivates the animator's game object ends its events, and
// the rest of the frame leaves it alone.
TEST_F(AnimatorCallbackTest, AnAnimatorFiresTheClipEventsItsFrameCrosses)
{
    // One frame: how far the clip advances, and the event calls that frame should cause.
    struct Step
    {
        double delta;
        Strings calls;
    };
    for (bool deactivate : {false, true})
    {
        SCOPED_TRACE(deactivate);
        Animator& animator = NewAnimatorHierarchy();
        AddReceiver(*root);
        AnimationClip* clip = MoveClip();
        for (float time : {0.5f, 0.6f})
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "NoArgs";
            clip->m_Events.push_back(event);
        }
        AnimationClipPlayable* node = ClipNode(clip, 0.0);
        AnimationPlayableOutput* output = Play(animator, node);
        std::vector<bool> firing;
        Action() = [&](EventReceiver&)
        {
            // The receiver hears "OnAnimatorMove" too.
            if ((animator.GetStateFlags() & Animator::kApplyingRootMotion) != 0)
                return;
            firing.push_back((animator.GetStateFlags() & Animator::kFiringEvents) != 0);
            if (deactivate)
                root->SetActive(false);
        };
        // The first advance only ends the explicitly set time.
        node->AdvanceTime(0.0);
        // The handler deactivates the object in its first call, so the event at 0.6 is dropped in
        // that round.
        const Strings crossed = deactivate ? Strings{"1:NoArgs"} : Strings{"1:NoArgs", "1:NoArgs"};
        // The clip goes to 0.25, 0.75 and 0.875. Only the middle step passes 0.5 and 0.6; the last
        // one shows that they are not sent again.
        for (const Step& step : {Step{0.25, {}}, Step{0.5, crossed}, Step{0.125, {}}})
        {
            SCOPED_TRACE(step.delta);
            Calls().clear();
            node->AdvanceTime(step.delta);
            Frame(output);
            Strings events;
            for (const std::string& call : Calls())
                if (call != "1:OnAnimatorMove")
                    events.push_back(call);
            EXPECT_EQ(events, step.calls);
        }
        // One entry for each event call, and the flag was set in each of them.
        EXPECT_EQ(firing, std::vector<bool>(deactivate ? 1 : 2, true));
        EXPECT_EQ(animator.GetStateFlags() & Animator::kFiringEvents, 0u);
        // Left active, the object ends at 0.875, the sum of the three steps. Deactivated by the
        // event in the second frame, it keeps the 0.25 of the first: neither the rest of that
        // frame nor the next one moves it.
        EXPECT_NEAR(LocalPosition(a).x, deactivate ? 0.25f : 0.875f, 1e-5f);
        Action() = nullptr;
        // Each round builds a new hierarchy, so the old one and its receiver go first.
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
    }
}

TEST_F(AnimatorCallbackTest, OnAnimatorMoveTakesTheRootMotionFromTheBuiltIn)
{
    for (bool script : {false, true})
    {
        SCOPED_TRACE(script);
        Animator& animator = NewAnimatorHierarchy();
        if (script)
            AddReceiver(*root);
        animator.SetApplyRootMotion(true);
        animator.Reinitialise();
        AnimationClipPlayable* node = ClipNode(MotionClip("Walk", 2.0f), 0.0);
        AnimationPlayableOutput* output = Play(animator, node);
        // The node's time and the graph's last delta are set to the same 0.25, so the frame covers
        // the first quarter of a second.
        node->SetTime(0.25);
        graph->SetLastDeltaTime(0.25);
        Calls().clear();
        Frame(output);
        // The script moves the object itself: the built-in root motion stays
        // out. A generic animator never gets "OnAnimatorIK".
        EXPECT_EQ(Calls(), script ? Strings{"1:OnAnimatorMove"} : Strings{});
        EXPECT_NEAR(LocalPosition(root).x, script ? 0.0f : 0.5f, 1e-5f);
        DestroyGameObjectsRootsFirst(m_Objects);
        m_Objects.clear();
    }
}
} // namespace
} // namespace AnimationTests
