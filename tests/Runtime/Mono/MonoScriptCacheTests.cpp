/*
 * Checks the per-class script cache: how a class is sorted into a kind, which methods land in its
 * method table, what is logged for refused ones, and how execution orders are found. Many tests
 * build a cache directly through BuiltCache and read it back. The sharing tests instead go through
 * script assets or AcquireScriptCache, where the manager's table hands out one cache per class
 * under a reference count. Refusals are logged during the build, so a LogEntries object has to
 * exist before the cache whose entries it should hold.
 */
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ScriptBehaviourTests
{
namespace
{
// The log mode expected on an entry that refuses a method. The deprecation warning for
// OnLevelWasLoaded carries kLogModeWarning instead.
constexpr int32_t kScriptErrorMode = 0x804;

// A built cache, released with the holder.
class BuiltCache
{
public:
    // A null class is valid input and still gives a cache, of the missing kind. An order of 0
    // leaves the choice to the class's own default.
    BuiltCache(const Nakri::ClassInfo* klass, Object* context = nullptr, int32_t order = 0)
        : cache(BuildScriptCache(klass, context, order))
    {
    }
    // Drops the one reference the build handed over. A copied holder would drop it twice, which is
    // why copying is deleted.
    ~BuiltCache() { cache->Release(); }
    BuiltCache(const BuiltCache&) = delete;
    BuiltCache& operator=(const BuiltCache&) = delete;
    MonoScriptCache* operator->() const { return cache; }

    MonoScriptCache* cache;
};

// Names the declaring class along with the method, so a test can tell an override from an
// inherited method. An empty slot reads as "-".
std::string MethodName(const Nakri::MethodInfo* method)
{
    return method != nullptr ? std::string(method->GetClass()->GetName()) + "." + method->GetName() : "-";
}

// Message slots follow the fixed ones directly. With the 29 fixed slots the table test expects, a
// message with ID 4 sits in slot 33.
int32_t MessageSlot(const MessageId& message)
{
    return kFixedScriptSlotCount + message.messageID;
}

// Adds log capture to the scene fixture, for the tests that compare the text of refusals.
class ScriptCacheTest : public ScriptSceneTest
{
protected:
    // The log entries the build of the class's cache makes, with a fresh
    // script asset as the context object.
    std::vector<ScriptingTests::LogEntries::Entry> BuildLog(const Nakri::ClassInfo* klass, int32_t& contextID)
    {
        MonoScript* context = NewTestObject<MonoScript>();
        // Read now because the caller compares it after the context object has been destroyed.
        contextID = context->GetInstanceID();
        // Has to be in place before the next line, as the refusals are logged while the cache is
        // being built.
        ScriptingTests::LogEntries log;
        BuiltCache built(klass, context);
        std::vector<ScriptingTests::LogEntries::Entry> entries = log.entries;
        // The cache outlives its context here: it is released when the scope ends, after this
        // call. The copied entries and the ID are what the caller gets.
        DestroySingleObject(context);
        return entries;
    }
};
} // namespace

// The first matching check decides the kind, so a class with two reasons for refusal reports the
// earlier one. A null class is asked about before anything else and comes out as missing.
TEST_F(ScriptCacheTest, KindsComeInTheBuildersOrder)
{
    const struct
    {
        const Nakri::ClassInfo* klass;
        int32_t kind;
    } cases[] = {
        {nullptr, kScriptKindMissing},
        {AbstractScript::StaticClass(), kScriptKindAbstract},
        {GenericScript<int32_t>::StaticClass(), kScriptKindGeneric},
        // An abstract generic definition: abstract is asked first.
        {GenericScriptDefinition::StaticClass(), kScriptKindAbstract},
        {Lifecycle::StaticClass(), kScriptKindMonoBehaviour},
        {ScriptObject::StaticClass(), kScriptKindScriptableObject},
        {Helper::StaticClass(), kScriptKindNotDerived},
    };
    for (const auto& c : cases)
    {
        BuiltCache built(c.klass);
        // The first row has no class, so the failure text can't ask it for a name.
        EXPECT_EQ(built->GetScriptKind(), c.kind) << (c.klass != nullptr ? c.klass->GetName() : "null");
        EXPECT_EQ(built->GetClass(), c.klass);
        // A negative kind has no method table.
        EXPECT_EQ(built->GetMethods().empty(), c.kind < 0);
    }
}

// Kinds 0 and 1 are usable and give an empty text, as do numbers outside the known range such as
// -8 and 5. A null or empty class name is shown as 'Unknown'. The text for -7 doesn't mention the
// class at all.
TEST_F(ScriptCacheTest, EachKindHasItsMessage)
{
    const struct
    {
        int32_t kind;
        const char* name;
        const char* message;
    } cases[] = {
        {-1, "Game.Player", "The class named 'Game.Player' is not yet initialized!"},
        {-2, "Game.Player", "The class named 'Game.Player' is not derived from MonoBehaviour or ScriptableObject!"},
        {-3, "Game.Player", "The class named 'Game.Player' does not exist!"},
        {-4, "Game.Player", "The class named 'Game.Player' is abstract. The script class can't be abstract!"},
        {-5, "Game.Player", "The class named 'Game.Player' is an interface. The script can't be an interface!"},
        {-6, "Game.Player", "The class named 'Game.Player' is generic. Generic MonoBehaviours are not supported!"},
        {-7, "Game.Player", "The referenced script on this Behaviour is missing!"},
        {-4, "", "The class named 'Unknown' is abstract. The script class can't be abstract!"},
        {-2, nullptr, "The class named 'Unknown' is not derived from MonoBehaviour or ScriptableObject!"},
        {0, "Game.Player", ""},
        {1, "Game.Player", ""},
        {-8, "Game.Player", ""},
        {5, "Game.Player", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(GetScriptKindMessage(c.kind, c.name).c_str()), c.message) << c.kind;
}

TEST_F(ScriptCacheTest, TheTableHasTheFixedSlotsThenOneSlotPerMessage)
{
    BuiltCache built(Lifecycle::StaticClass());
    // The 29 is written out, so a change in the number of fixed slots fails here: it would move
    // the slot of each message. The assert ends the test early because the reads below rely on
    // this size.
    ASSERT_EQ(built->GetMethods().size(), size_t(29 + GetMessageHandler().GetMessageCount()));
    // A plain Start fills two slots, kSlotStart and kSlotCoroutineStart, so Lifecycle.Start is
    // expected twice. Lifecycle has no Main, and both of its slots stay empty.
    const struct
    {
        int32_t slot;
        const char* method;
    } cases[] = {
        {kSlotUpdate, "Lifecycle.Update"},
        {kSlotLateUpdate, "Lifecycle.LateUpdate"},
        {kSlotFixedUpdate, "Lifecycle.FixedUpdate"},
        {kSlotAwake, "Lifecycle.Awake"},
        {kSlotInternalAwake, "-"},
        {kSlotStart, "Lifecycle.Start"},
        {kSlotMain, "-"},
        {kSlotRenderObject, "Lifecycle.OnRenderObject"},
        {kSlotEnable, "Lifecycle.OnEnable"},
        {kSlotDisable, "Lifecycle.OnDisable"},
        {kSlotDisableInternal, "Lifecycle.OnDisableINTERNAL"},
        {kSlotCoroutineStart, "Lifecycle.Start"},
        {kSlotCoroutineMain, "-"},
        {kSlotGUI, "Lifecycle.OnGUI"},
        {kSlotDestroy, "Lifecycle.OnDestroy"},
        // Slots the animation module names stay empty without it.
        {22, "-"},
        {28, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MethodName(built->GetMethod(c.slot)), c.method) << "slot " << c.slot;
    // A slot without a name has no method to look up. With 29 fixed slots this covers 22 to 28.
    for (int32_t slot = 22; slot < kFixedScriptSlotCount; ++slot)
        EXPECT_EQ(GetScriptMessageSlotName(slot), nullptr);

    BuiltCache messages(Messages::StaticClass());
    EXPECT_EQ(MethodName(messages->GetMethod(MessageSlot(kOnJointBreak))), "Messages.OnJointBreak");
    EXPECT_EQ(MethodName(messages->GetMethod(MessageSlot(kOnPreRender))), "Messages.OnPreRender");
    EXPECT_EQ(MethodName(messages->GetMethod(MessageSlot(kOnControllerColliderHit))),
              "Messages.OnControllerColliderHit");
    // A message the class doesn't implement still has its slot, holding null.
    EXPECT_EQ(messages->GetMethod(MessageSlot(kOnApplicationQuit)), nullptr);
}

// The declaring class in the result separates the two cases: Update resolves to the derived
// class's own method, while Awake is found by going on to the base class.
TEST_F(ScriptCacheTest, ADerivedMethodHidesTheBasesAndStaticMethodsAreIgnored)
{
    BuiltCache built(DerivedScript::StaticClass());
    EXPECT_EQ(MethodName(built->GetMethod(kSlotUpdate)), "DerivedScript.Update");
    EXPECT_EQ(MethodName(built->GetMethod(kSlotAwake)), "BaseScript.Awake");
}

// A coroutine Start or Main must not show up in the plain slot, where it would look like an
// ordinary method. The reverse doesn't hold: a plain method fills the coroutine slot as well.
TEST_F(ScriptCacheTest, StartAndMainAsCoroutinesOnlyFillTheCoroutineSlots)
{
    ScriptingTests::LogEntries log;
    BuiltCache coroutines(Coroutines::StaticClass());
    EXPECT_EQ(MethodName(coroutines->GetMethod(kSlotCoroutineStart)), "Coroutines.Start");
    EXPECT_EQ(MethodName(coroutines->GetMethod(kSlotCoroutineMain)), "Coroutines.Main");
    EXPECT_EQ(coroutines->GetMethod(kSlotStart), nullptr);
    EXPECT_EQ(coroutines->GetMethod(kSlotMain), nullptr);
    // Being a coroutine is no error for Start and Main, unlike LateUpdate, which is refused with a
    // log entry for it.
    EXPECT_TRUE(log.entries.empty());

    // With plain methods, the same four slots are filled, two for each method.
    BuiltCache plain(MainThenStart::StaticClass());
    for (int32_t slot : {kSlotStart, kSlotMain, kSlotCoroutineStart, kSlotCoroutineMain})
        EXPECT_NE(plain->GetMethod(slot), nullptr) << "slot " << slot;
}

TEST_F(ScriptCacheTest, RefusedSlotMethodsAreReportedForTheContextObject)
{
    int32_t contextID = 0;
    const std::vector<ScriptingTests::LogEntries::Entry> entries = BuildLog(BadSlots::StaticClass(), contextID);
    // Entries are compared by position, so this list also fixes the order in which the slots are
    // checked. The texts are compared whole, including the space that some have after "Script
    // error" and others lack.
    const std::vector<std::string> expected = {
        "Script error (BadSlots): Update() can not take parameters.",
        "Script error (BadSlots): LateUpdate() can not be a coroutine.",
        "Script error(BadSlots): OnRenderImage.\nThe function parameters have to be of type: RenderTexture and "
        "RenderTexture.\nThe function will be ignored.",
        "Script error (BadSlots): OnSerializeNetworkView.\nThe function must have exactly 2 parameters.\nThe "
        "function will be ignored.",
        "Script error(BadSlots): OnNetworkInstantiate.\nThe function parameters have to be of type: "
        "NetworkMessageInfo.\nThe function will be ignored.",
        "Script error(BadSlots): OnAudioFilterRead.\nThe function parameters have to be of type: Single[] and "
        "Int32.\nThe function will be ignored.",
    };
    // Stops here on a different count, since the loop below indexes both lists.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(entries[i].message, expected[i]);
        EXPECT_EQ(entries[i].mode, kScriptErrorMode);
        EXPECT_EQ(entries[i].instanceID, contextID);
        // Two IDs are kept apart: instanceID points at the script asset given as context,
        // identifier at the script manager.
        EXPECT_EQ(entries[i].identifier, mono.manager->GetInstanceID());
    }

    // A refusal must also leave the slot null, or the engine would call a method whose signature
    // it can't serve.
    BuiltCache bad(BadSlots::StaticClass());
    for (int32_t slot : {kSlotUpdate, kSlotLateUpdate, kSlotRenderImage, kSlotSerializeNetworkView,
                         kSlotNetworkInstantiate, kSlotAudioFilterRead})
        EXPECT_EQ(bad->GetMethod(slot), nullptr) << "slot " << slot;

    // Made after the cache of BadSlots, so that its refusals don't count against the good class.
    ScriptingTests::LogEntries log;
    BuiltCache good(GoodSlots::StaticClass());
    EXPECT_TRUE(log.entries.empty());
    for (int32_t slot : {kSlotRenderImage, kSlotSerializeNetworkView, kSlotNetworkInstantiate, kSlotAudioFilterRead})
        EXPECT_NE(good->GetMethod(slot), nullptr) << "slot " << slot;
}

// Five bad methods give six entries, because OnLevelWasLoaded is first warned about and then
// refused for its parameter type. The order of the expected texts matters, as the two lists are
// compared as a whole.
TEST_F(ScriptCacheTest, MessageMethodsAreCheckedByParameterCountAndClass)
{
    int32_t contextID = 0;
    const std::vector<ScriptingTests::LogEntries::Entry> entries = BuildLog(BadMessages::StaticClass(), contextID);
    std::vector<std::string> messages;
    for (const auto& entry : entries)
        messages.push_back(entry.message);
    const char* const kIgnored = "\nThe message will be ignored.";
    const std::vector<std::string> expected = {
        std::string("Script error: OnApplicationPause\nThe message must have 0 or 1 parameters.") + kIgnored,
        std::string("Script error: OnJointBreak\nThis message parameter has to be of type: float") + kIgnored,
        // The warning comes first; the method is checked all the same.
        "OnLevelWasLoaded was found on BadMessages\nThis message has been deprecated and will be removed in a later "
        "version of Corva.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications after scene "
        "loading has completed",
        std::string("Script error: OnLevelWasLoaded\nThis message parameter has to be of type: int") + kIgnored,
        // Helper stands for no native class.
        std::string("Script error: OnParticleCollision\nThis message parameter has to be of type: GameObject") +
            kIgnored,
        std::string("Script error: OnPreRender\nThe message may not have any parameters.") + kIgnored,
    };
    EXPECT_EQ(messages, expected);
    for (const auto& entry : entries)
    {
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test. The warning passes it; "Script error: OnLevelWasLoaded" doesn't, although
        // it names the same message.
        const bool warning = entry.message.rfind("OnLevelWasLoaded was found", 0) == 0;
        EXPECT_EQ(entry.mode, warning ? kLogModeWarning : kScriptErrorMode) << entry.message;
        EXPECT_EQ(entry.instanceID, contextID);
    }

    BuiltCache bad(BadMessages::StaticClass());
    // Pointers, because an initializer list of the MessageId objects themselves would copy them.
    for (const MessageId* message :
         {&kOnApplicationPause, &kOnJointBreak, &kOnLevelWasLoaded, &kOnParticleCollision, &kOnPreRender})
        EXPECT_EQ(bad->GetMethod(MessageSlot(*message)), nullptr) << message->name;

    // Accepted after its warning.
    BuiltCache loaded(LevelLoaded::StaticClass());
    EXPECT_NE(loaded->GetMethod(MessageSlot(kOnLevelWasLoaded)), nullptr);
}

// Zero means "not given" to the build: the class with a default of 7 keeps it, while an explicit
// -3 replaces it. A class without a default ends up at 0.
TEST_F(ScriptCacheTest, AZeroOrderTakesTheClassesDefaultExecutionOrder)
{
    // The temporary holder lives to the end of the full expression, so the order is read before
    // the cache is released.
    EXPECT_EQ(BuiltCache(OrderedScript::StaticClass())->GetExecutionOrder(), 7);
    EXPECT_EQ(BuiltCache(OrderedScript::StaticClass(), nullptr, -3)->GetExecutionOrder(), -3);
    EXPECT_EQ(BuiltCache(Lifecycle::StaticClass())->GetExecutionOrder(), 0);
}

TEST_F(ScriptCacheTest, CacheCreatedCallbacksRunInRegistrationOrderForUsableKindsOnly)
{
    // Static because the listeners are plain functions without a data argument, and a local class
    // can't reach the automatic variables of its function. It outlives the test, hence the clear
    // for repeated runs.
    static std::vector<std::string> s_Seen;
    s_Seen.clear();
    struct Listener
    {
        static void First(MonoScriptCache* cache)
        {
            s_Seen.push_back(std::string("first ") + cache->GetClass()->GetName());
        }
        static void Second(MonoScriptCache* cache)
        {
            s_Seen.push_back(std::string("second ") + cache->GetClass()->GetName());
            // Shows that a listener may still change the cache: the flag is set by the time the
            // builder's caller gets to see it.
            cache->isStateMachineBehaviour = true;
        }
    };
    CallbackArray<MonoScriptCache*>& created = EngineCallbacks::Get().scriptCacheCreated;
    created.Register(&Listener::First);
    created.Register(&Listener::Second);
    {
        BuiltCache built(Lifecycle::StaticClass());
        // An abstract class is refused, so its cache is announced to no listener. It adds nothing
        // to s_Seen and its flag stays false.
        BuiltCache abstract(AbstractScript::StaticClass());
        EXPECT_TRUE(built->isStateMachineBehaviour);
        EXPECT_FALSE(abstract->isStateMachineBehaviour);
    }
    // The callback lists are shared by the whole process. A listener left behind would run for the
    // caches that later tests build.
    created.Unregister(&Listener::First);
    created.Unregister(&Listener::Second);
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"first Lifecycle", "second Lifecycle"}));
}

// A behaviour answers with the order of its class, here 7. Another kind of object, an ID that no
// object has and ID 0 give 0 instead of failing.
TEST_F(ScriptCacheTest, ExecutionOrderOfABehaviourAnotherObjectAndAnUnknownID)
{
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* ordered = AddScript(*gameObject, OrderedScript::StaticClass());
    MonoScript* script = ScriptFor(Lifecycle::StaticClass());
    EXPECT_EQ(GetScriptExecutionOrder(ordered->GetInstanceID()), 7);
    EXPECT_EQ(GetScriptExecutionOrder(script->GetInstanceID()), 0);
    EXPECT_EQ(GetScriptExecutionOrder(gameObject->GetInstanceID()), 0);
    // A newly allocated ID that has not been given to an object.
    EXPECT_EQ(GetScriptExecutionOrder(AllocateRunTimeInstanceID()), 0);
    EXPECT_EQ(GetScriptExecutionOrder(0), 0);
    // The comparison is a strict "less than": 0 before 7 holds, 7 before 0 doesn't, and two
    // objects at 0 are not before each other. Sorting needs that last answer.
    EXPECT_TRUE(CompareByExecutionOrder(script->GetInstanceID(), ordered->GetInstanceID()));
    EXPECT_FALSE(CompareByExecutionOrder(ordered->GetInstanceID(), script->GetInstanceID()));
    EXPECT_FALSE(CompareByExecutionOrder(script->GetInstanceID(), gameObject->GetInstanceID()));
    // The same through the loading interface.
    EXPECT_EQ(::GetScriptExecutionOrder(static_cast<Object*>(ordered)), 7);
}

TEST_F(ScriptCacheTest, ThePerTypeTableIsMadeAndFreedThroughThePlayerInterface)
{
    const PlayerScriptingInterface& player = GetPlayerScriptingInterface();
    // Asserted rather than expected, since the pointers are called next. Comparing them shows that
    // the player interface leads to these very functions.
    ASSERT_EQ(player.createExecutionOrderTable, &CreateScriptExecutionOrderTable);
    ASSERT_EQ(player.destroyExecutionOrderTable, &DestroyScriptExecutionOrderTable);
    player.createExecutionOrderTable();
    for (const TypeRecord* type : {&TypeRecords::Object, &TypeRecords::Transform, &TypeRecords::MonoBehaviour})
    {
        // A new table has no entries set, so each type reads as "not set" with order 0.
        EXPECT_EQ(GetTypeLoadOrderKey(type), kLoadOrderKeyNotSet) << type->className;
        EXPECT_EQ(GetTypeExecutionOrder(type), 0) << type->className;
    }
    EXPECT_EQ(GetConfiguredQueueIndex(&TypeRecords::Transform), kNoConfiguredQueueIndex);
    player.destroyExecutionOrderTable();
    // With the table gone the query still answers "not set", and a null type gets the same answer.
    EXPECT_EQ(GetTypeLoadOrderKey(&TypeRecords::Transform), kLoadOrderKeyNotSet);
    EXPECT_EQ(GetTypeLoadOrderKey(nullptr), kLoadOrderKeyNotSet);
}

TEST_F(ScriptCacheTest, TwoScriptsOfOneClassShareOneCacheUntilBothRelease)
{
    // The key comes from the class alone, which is what makes two script assets meet at one cache.
    const uint64_t key = MonoScriptCache::KeyOf(Lifecycle::StaticClass());
    MonoScript* first = NewTestObject<MonoScript>();
    MonoScript* second = NewTestObject<MonoScript>();
    for (MonoScript* script : {first, second})
    {
        // The names have to be set before AfterLoad, which uses them to find the class and its
        // cache.
        script->SetNames("Lifecycle", "Scripts", kScriptImageName);
        script->AfterLoad(0);
    }
    MonoScriptCache* shared = first->GetScriptCache();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second->GetScriptCache(), shared);
    EXPECT_EQ(mono.manager->FindScriptCache(key), shared);
    // The table's reference and one per script.
    EXPECT_EQ(shared->GetReferenceCount(), 3);

    DestroySingleObject(first);
    EXPECT_EQ(mono.manager->FindScriptCache(key), shared);
    EXPECT_EQ(shared->GetReferenceCount(), 2);
    // The last script's release leaves just the table's own reference, and the entry is then
    // dropped. The pointer in shared must not be used from here on.
    DestroySingleObject(second);
    EXPECT_EQ(mono.manager->FindScriptCache(key), nullptr);
}

// Acquires stay on the main thread while releases come from two threads. The count reaching the
// table's own reference and a new acquire for the same class can therefore meet, and the table has
// to come through that with no stale entry.
TEST_F(ScriptCacheTest, ReleasesOffTheMainThreadKeepTheTableConsistent)
{
    const Nakri::ClassInfo* klass = Lifecycle::StaticClass();
    const uint64_t key = MonoScriptCache::KeyOf(klass);
    constexpr int kReferences = 2000;
    std::vector<MonoScriptCache*> held;
    for (int i = 0; i < kReferences; ++i)
        held.push_back(AcquireScriptCache(klass, nullptr, 0));
    // Equal ends show that the 2000 acquires share one cache.
    ASSERT_EQ(held.front(), held.back());

    // The last of these releases may empty the table while the main thread
    // takes and drops references of its own.
    std::thread releaser(
        [&held]
        {
            for (MonoScriptCache* cache : held)
                ReleaseScriptCache(cache);
        });
    for (int i = 0; i < kReferences; ++i)
    {
        MonoScriptCache* cache = AcquireScriptCache(klass, nullptr, 0);
        // The class is compared and not the pointer: once the other thread has let the table go
        // empty, this may be a newly built cache.
        EXPECT_EQ(cache->GetClass(), klass);
        ReleaseScriptCache(cache);
    }
    // The lookup below makes sense after the join alone. By then the 4000 acquires have met 4000
    // releases, so no entry may remain.
    releaser.join();
    EXPECT_EQ(mono.manager->FindScriptCache(key), nullptr);
}
} // namespace ScriptBehaviourTests
