/*
 * Tests the managed Object and ScriptableObject calls: destroying, finding, naming, keeping across
 * loads, creating and cloning. Most tests build native game objects, attach scripts with
 * Script<T>, call the managed API and then look at the native object table, the log or the
 * recorded script events. Destroy finishes its work only when the delayed calls run, so tests look
 * both before and after that moment. Native pointers dangle after a destruction, so tests save
 * instance IDs beforehand or ask the managed object whether it is alive.
 */
#include "Runtime/Core/Behaviour.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestImage.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// A namespace of its own: the managed Object below must not shadow the
// engine's for the other files of a unity batch.
namespace BindingTests::ObjectApi
{
namespace
{
using CorvaEngine::Object;
using CorvaEngine::ScriptableObject;

// While a game object carries this flag, both Destroy and DestroyImmediate refuse it.
constexpr uint32_t kHideFlagDontDestroyNow = 64;

// Reads the native enabled state behind a script. The script must still be alive, because a
// destroyed one has no native pointer to follow.
bool Enabled(Receiver* script)
{
    return static_cast<Corva::Component*>(GetCachedNativePointer(script))->GetEnabled();
}

// Answers that one instance ID can be loaded from a file.
class OneStoredObject : public PersistentManagerInterface
{
public:
    // The previous interface is read in the initializer list, before the body installs this
    // object. The destructor needs it to put things back.
    explicit OneStoredObject(int32_t id) : m_ID(id), m_Previous(GetPersistentManagerInterface())
    {
        SetPersistentManagerInterface(this);
    }
    // Restores the interface found at construction, so such objects have to end in the reverse
    // order of their creation. A local in a block does that by itself.
    ~OneStoredObject() override { SetPersistentManagerInterface(m_Previous); }

    ::Object* LoadObject(int32_t) override { return nullptr; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    // The one answer that the existence test depends on; the other overrides return null or zero,
    // or do nothing.
    bool IsObjectAvailable(int32_t instanceID) override { return instanceID == m_ID; }
    ::Object* FindLoadedObjectThreadSafe(int32_t) override { return nullptr; }
    ::Object* FindOrLoadObjectThreadSafe(int32_t) override { return nullptr; }
    void InstanceIDToLocalIdentifier(int32_t, LocalSerializedObjectIdentifier&) override {}
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier&) override { return 0; }

private:
    int32_t m_ID;
    // Borrowed, not owned: it is only handed back on destruction.
    PersistentManagerInterface* m_Previous;
};

// Copies a managed array into a vector for comparing. A null array gives an empty vector, so a
// size of 0 can mean null as well as no results.
std::vector<System::Object*> Elements(System::Array* array)
{
    std::vector<System::Object*> elements;
    // The null test stands before the length call in the condition, so the length of a null array
    // is never asked for.
    for (int32_t i = 0; array != nullptr && i < ScriptingArrayLength(array); ++i)
        elements.push_back(GetScriptingArrayElementPointer(array, i));
    return elements;
}

// A zero delay switches off scripts on the object and on its direct children at once, but not on
// grandchildren. The objects themselves stay in the table until the delayed calls run.
TEST_F(BindingSceneTest, DestroyStopsBehavioursAtOnceAndDestroysThroughTheDelayedCalls)
{
    GameObject* ship = NewGameObject("Ship");
    GameObject* child = Child(*ship, "child");
    GameObject* grandchild = Child(*child, "grandchild");
    Receiver* own = Script<Receiver>(*ship);
    Receiver* childs = Script<Receiver>(*child);
    Receiver* grandchilds = Script<Receiver>(*grandchild);
    // Saved while the object lives, because the lookup after its destruction can no longer ask the
    // pointer.
    const int32_t id = ship->GetInstanceID();

    Object::Destroy(Managed(ship));
    EXPECT_FALSE(Enabled(own));
    EXPECT_FALSE(Enabled(childs));
    EXPECT_TRUE(Enabled(grandchilds));
    EXPECT_EQ(GetObjectTable()->Find(id), ship);
    RunDelayedCalls();
    EXPECT_EQ(GetObjectTable()->Find(id), nullptr);

    // A behaviour alone; a positive delay leaves it running until then.
    GameObject* boat = NewGameObject("Boat");
    Receiver* script = Script<Receiver>(*boat);
    // With a delay of 5 the script stays enabled. The second call with 0 switches it off at once,
    // although the first is still waiting.
    Object::Destroy(script, 5.0f);
    EXPECT_TRUE(Enabled(script));
    Object::Destroy(script, 0.0f);
    EXPECT_FALSE(Enabled(script));

    // Null and dead arguments do nothing.
    CorvaEngine::GameObject* dead = Managed(NewGameObject("dead"));
    DestroyObjectChecked(GetCachedNativePointer(dead));
    // A null klass from RaisedBy means that no exception was raised.
    EXPECT_EQ(RaisedBy([&] { Object::Destroy(nullptr); }).klass, nullptr);
    EXPECT_EQ(RaisedBy([&] { Object::DestroyObject(dead, 0.0f); }).klass, nullptr);
    EXPECT_EQ(RaisedBy([&] { Object::DestroyImmediate(dead); }).klass, nullptr);
}

// Scripts whose OnDisable destroys a game object that Destroy is still
// switching off.
class DestroyFromDisableTest : public ScriptBehaviourTests::ScriptSceneTest
{
};

// A script destroys the game object from its OnDisable while Destroy is still going through the
// scripts. Each script must still get exactly one OnDisable, and Destroy must not go on with
// scripts that no longer exist.
TEST_F(DestroyFromDisableTest, AnOnDisableThatDestroysTheGameObjectEndsTheSwitchingOff)
{
    using ScriptBehaviourTests::Actions;
    using ScriptBehaviourTests::Lifecycle;
    // The counts follow from the setup: two scripts on the ship give 2, and two on the child plus
    // one on the ship give 3.
    const struct Case
    {
        const char* name;
        // Whose first script destroys its own game object when disabled.
        bool onChild;
        // Every script is switched off once, by Destroy or by the destruction.
        size_t disabled;
    } cases[] = {
        {"the object itself", false, 2},
        {"a direct child", true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* ship = NewGameObject("Ship");
        GameObject* child = NewGameObject("child");
        child->GetTransformPtr()->SetParent(ship->GetTransformPtr());
        GameObject* destroyer = c.onChild ? child : ship;
        // This script does the destroying. The second one, added next to it, may still be waiting
        // to be switched off when the game object disappears.
        MonoBehaviour* first = AddScript(*destroyer, Lifecycle::StaticClass());
        AddScript(*destroyer, Lifecycle::StaticClass());
        if (c.onChild)
            AddScript(*ship, Lifecycle::StaticClass());
        // Both IDs are taken now, since either object may be gone by the time it is looked up.
        const int32_t shipID = ship->GetInstanceID();
        const int32_t destroyerID = destroyer->GetInstanceID();
        // The handler captures locals of this loop pass by reference, so it is erased again below
        // before they go out of scope.
        Actions()["Lifecycle.OnDisable"] = [&](MonoBehaviour* behaviour)
        {
            // Other scripts run the same handler when they are disabled, also during the
            // destruction, so only the first one may trigger it.
            if (behaviour == first)
                DestroyObjectChecked(GetObjectTable()->Find(destroyerID));
        };
        // Throws away the events of the setup so that only those caused by Destroy are counted.
        TakeEvents();
        EXPECT_EQ(RaisedBy([&] { Object_Destroy(Wrap<Object>(ship), 0.0f); }).klass, nullptr);
        Actions().erase("Lifecycle.OnDisable");
        // The handler destroyed this object inside the call, so it is gone before any delayed call
        // has run.
        EXPECT_EQ(GetObjectTable()->Find(destroyerID), nullptr);
        const std::vector<std::string> events = TakeEvents();
        EXPECT_EQ(size_t(std::count(events.begin(), events.end(), "Lifecycle.OnDisable")), c.disabled);
        // When the child was the destroyer, the ship itself is still waiting for its delayed
        // destruction, which happens here. In the other case it is already gone.
        calls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(GetObjectTable()->Find(shipID), nullptr);
    }
}

TEST_F(BindingSceneTest, RefusedDestructionsNameTheObject)
{
    GameObject* ship = NewGameObject("Ship");
    ship->SetHideFlags(kHideFlagDontDestroyNow);
    Object::Destroy(Managed(ship));
    RunDelayedCalls();
    Object::DestroyImmediate(Managed(ship));
    // One message for Destroy and one for DestroyImmediate, both with the same text and the
    // object's name.
    EXPECT_EQ(log.Count("Destroying object \"Ship\" is not allowed at this time."), 2);
    EXPECT_TRUE(Object::IsAlive(Managed(ship)));
    // The flag is lifted so that the refusal below can only come from the rule about transforms.
    ship->SetHideFlags(0);

    // DestroyImmediate applies the destroy rules: the transform stays.
    log.entries.clear();
    auto* transform = Wrap<CorvaEngine::Transform>(ship->GetTransformPtr());
    // Passing true does not override the rule: one message is logged and the transform lives. It
    // goes only together with its game object, as the last check shows.
    Object::DestroyImmediate(transform, true);
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_TRUE(Object::IsAlive(transform));
    Object::DestroyImmediate(Managed(ship));
    EXPECT_FALSE(Object::IsAlive(transform));
}

// Searches by managed type. Types that cannot be searched give null and a message, while valid
// ones give a typed array whose content depends on activity, hide flags and persistence.
TEST_F(BindingSceneTest, FindObjectsOfTypeWalksToTheEngineTypeAndFiltersTheScene)
{
    System::Type* receiverType = TypeOf(Receiver::StaticClass());
    const struct Case
    {
        const char* name;
        System::Type* type;
        std::string message;
    } refused[] = {
        {"no type", nullptr, "FindAllObjectsOfType: Invalid Type"},
        {"no engine class", TypeOf(System::String::StaticClass()),
         "FindAllObjectsOfType: The type has to be derived from CorvaEngine.Object. Type is String."},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        EXPECT_EQ(Object::FindObjectsOfType(c.type), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }

    // One script for each reason to be in or out: on an active object, on an inactive one, and on
    // an active one but with hide flags set on the script itself.
    GameObject* active = NewGameObject("active");
    GameObject* inactive = NewGameObject("inactive", false);
    GameObject* hidden = NewGameObject("hidden");
    Receiver* seen = Script<Receiver>(*active);
    Receiver* unseen = Script<Receiver>(*inactive);
    Receiver* flagged = Script<Receiver>(*hidden);
    static_cast<::Object*>(GetCachedNativePointer(flagged))->SetHideFlags(4);
    // A LoudReceiver has to turn up in the search for Receiver as well.
    LoudReceiver* loud = Script<LoudReceiver>(*active);
    Camera* camera = Script<Camera>(*active);
    // CreateInstance looks a name up among the scripts, so the script for Settings has to exist
    // before the calls below.
    ScriptFor(Settings::StaticClass());
    auto* settings = Track(static_cast<ScriptableObject*>(ScriptableObject::CreateInstance(Text("Settings"))));
    (void)settings;
    ScriptableObject* made = ScriptableObject::CreateInstance(Text("Settings"));
    ASSERT_NE(made, nullptr);
    Track(GetCachedNativePointer(made));

    // The result is an array of the requested class in the found order.
    Nakri::Array<Object*>* scene = Object::FindObjectsOfType(receiverType);
    ASSERT_NE(scene, nullptr);
    // The signature says Object for the elements, but the array itself is made for the requested
    // class, so its class is checked directly.
    EXPECT_EQ(reinterpret_cast<System::Array*>(scene)->GetClass()->GetElementClass(), Receiver::StaticClass());
    const std::vector<System::Object*> found = Elements(reinterpret_cast<System::Array*>(scene));
    // Compared as sets, so this check does not depend on the order of the results.
    EXPECT_EQ(std::set<System::Object*>(found.begin(), found.end()), (std::set<System::Object*>{seen, loud}));
    const std::vector<System::Object*> everything =
        Elements(reinterpret_cast<System::Array*>(Object::FindObjectsOfTypeIncludingAssets(receiverType)));
    // This search adds the script on the inactive object. The one with hide flags is missing from
    // both results.
    EXPECT_EQ(std::set<System::Object*>(everything.begin(), everything.end()),
              (std::set<System::Object*>{seen, loud, unseen}));
    EXPECT_EQ(Elements(reinterpret_cast<System::Array*>(Object::FindSceneObjectsOfType(receiverType))).size(), 2u);

    // Objects loaded from files are not in the scene.
    ::Object* stored = GetCachedNativePointer(seen);
    // Marking one of the two found scripts as persistent leaves 1 for the scene search, while the
    // search with assets still gives all 3.
    stored->SetIsPersistent(true);
    EXPECT_EQ(Elements(reinterpret_cast<System::Array*>(Object::FindObjectsOfType(receiverType))).size(), 1u);
    EXPECT_EQ(Elements(reinterpret_cast<System::Array*>(Object::FindObjectsOfTypeIncludingAssets(receiverType))).size(),
              3u);
    // Undone so that the script counts as a scene object again for the rest of the test.
    stored->SetIsPersistent(false);

    // A script named like an engine class is not taken for it.
    EXPECT_EQ(Elements(reinterpret_cast<System::Array*>(Object::FindObjectsOfType(TypeOf(Camera::StaticClass())))),
              std::vector<System::Object*>{camera});
    // Scriptable objects are script objects without a game object.
    const std::vector<System::Object*> objects =
        Elements(reinterpret_cast<System::Array*>(Object::FindObjectsOfType(TypeOf(ScriptableObject::StaticClass()))));
    // The two Settings instances made above; no scene object is needed to find them.
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_NE(std::find(objects.begin(), objects.end(), made), objects.end());
    // Inactive game objects are left out of the scene.
    const std::vector<System::Object*> gameObjects = Elements(
        reinterpret_cast<System::Array*>(Object::FindObjectsOfType(TypeOf(CorvaEngine::GameObject::StaticClass()))));
    EXPECT_NE(std::find(gameObjects.begin(), gameObjects.end(), Managed(active)), gameObjects.end());
    EXPECT_EQ(std::find(gameObjects.begin(), gameObjects.end(), Managed(inactive)), gameObjects.end());
}

TEST_F(BindingSceneTest, NamesFlagsAndDescriptions)
{
    GameObject* ship = NewGameObject("Ship");
    Receiver* script = Script<Receiver>(*ship);
    auto* transform = Wrap<CorvaEngine::Transform>(ship->GetTransformPtr());
    // The text is the object's name followed by the full class name in brackets. A script has no
    // name of its own and shows that of its game object.
    EXPECT_EQ(System::String::ToUtf8(Object_ToString(Managed(ship))), "Ship (CorvaEngine.GameObject)");
    EXPECT_EQ(System::String::ToUtf8(Object_ToString(script)), "Ship (Bindings.Receiver)");
    EXPECT_EQ(System::String::ToUtf8(Object_ToString(nullptr)), "null");

    // A component's name is its game object's.
    transform->set_name(Text("Boat"));
    EXPECT_EQ(ship->GetName(), std::string("Boat"));
    EXPECT_EQ(System::String::ToUtf8(script->get_name()), "Boat");
    // A null name is stored as an empty one and raises nothing.
    Managed(ship)->set_name(nullptr);
    EXPECT_EQ(ship->GetName(), std::string(""));

    // Bits 13 to 19 of the flag word.
    transform->set_hideFlags(CorvaEngine::HideFlags(0xFF));
    // Bits 13 to 19 are seven bits, so of the eight set in 0xFF the lowest seven remain, which is
    // 0x7F.
    EXPECT_EQ(int32_t(transform->get_hideFlags()), 0x7F);
    EXPECT_EQ(ship->GetTransformPtr()->GetHideFlags(), 0x7Fu);

    const int32_t id = ship->GetInstanceID();
    EXPECT_FALSE(Object::DoesObjectWithInstanceIDExist(0));
    EXPECT_TRUE(Object::DoesObjectWithInstanceIDExist(id));
    {
        // Not loaded, but its file is.
        OneStoredObject stored(id + 1000);
        EXPECT_TRUE(Object::DoesObjectWithInstanceIDExist(id + 1000));
        EXPECT_FALSE(Object::DoesObjectWithInstanceIDExist(id + 1001));
    }
    auto* dead = Managed(ship);
    DestroyObjectChecked(ship);
    EXPECT_FALSE(Object::DoesObjectWithInstanceIDExist(id));
    // Printing a destroyed object gives "null" as for a real null, whereas reading its name
    // raises.
    EXPECT_EQ(System::String::ToUtf8(Object_ToString(dead)), "null");
    EXPECT_EQ(RaisedBy([&] { dead->get_name(); }).klass, System::NullReferenceException::StaticClass());
}

// A child is refused with a message and stays in its scene. A root, or a component on a root,
// moves to the scene that survives loading.
TEST_F(BindingSceneTest, DontDestroyOnLoadMovesRootsOnly)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    ASSERT_NE(scenes, nullptr);
    GameObject* root = NewGameObject("root");
    GameObject* child = Child(*root, "child");
    Receiver* script = Script<Receiver>(*root);
    Object::DontDestroyOnLoad(Wrap<CorvaEngine::Transform>(child->GetTransformPtr()));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"DontDestroyOnLoad only work for root GameObjects or "
                                                       "components on root GameObjects."});
    EXPECT_NE(child->GetTransformPtr()->GetScene(), &scenes->GetDontDestroyOnLoadScene());
    // A component on a root moves its game object.
    Object::DontDestroyOnLoad(script);
    EXPECT_EQ(root->GetTransformPtr()->GetScene(), &scenes->GetDontDestroyOnLoadScene());
    // Null, dead and objects that are neither do nothing.
    log.entries.clear();
    CorvaEngine::GameObject* dead = Managed(NewGameObject("dead"));
    DestroyObjectChecked(GetCachedNativePointer(dead));
    EXPECT_EQ(RaisedBy([&] { Object::DontDestroyOnLoad(nullptr); }).klass, nullptr);
    EXPECT_EQ(RaisedBy([&] { Object::DontDestroyOnLoad(dead); }).klass, nullptr);
    // A script asset is neither a game object nor a component, so there is nothing to move and
    // also nothing to report.
    MonoScript* asset = ScriptFor(Receiver::StaticClass());
    EXPECT_EQ(RaisedBy([&] { Object::DontDestroyOnLoad(Wrap<Object>(asset)); }).klass, nullptr);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(BindingSceneTest, ScriptableObjectsMadeWithNewWarnAndStillWork)
{
    // Allocating and running the constructor are separate steps, together what a script's new
    // does. The native object is made and the warning logged without CreateInstance being
    // involved.
    auto* made = static_cast<Settings*>(NewScriptingObject(Settings::StaticClass()));
    RunScriptingObjectDefaultConstructor(made);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Game.Data.Settings must be instantiated using the "
                                                       "ScriptableObject.CreateInstance method instead of new "
                                                       "Settings."});
    EXPECT_NE(log.entries[0].mode & kLogModeWarning, 0);
    ASSERT_TRUE(Object::IsAlive(made));
    Track(GetCachedNativePointer(made));
    // Awake must run once in this way of creation too.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Settings.Awake"});
    // The link has to work in both directions: the native object must point back to this managed
    // one, not to a second instance.
    EXPECT_EQ(static_cast<MonoBehaviour*>(GetCachedNativePointer(made))->GetInstance(), made);
}

TEST_F(BindingSceneTest, CreateInstanceNamesWhyItRefuses)
{
    ScriptFor(Settings::StaticClass());
    ScriptFor(Receiver::StaticClass());
    // A second script for the same class is renamed to a class that does not exist. Rebuild has to
    // follow SetNames, so that the script looks its class up again and ends up without one.
    MonoScript* missing = ScriptFor(Settings::StaticClass());
    missing->SetNames(core::string("Gone"), core::string(""), core::string(kBindingImageName));
    missing->Rebuild();
    const struct Case
    {
        const char* name;
        std::string message;
    } cases[] = {
        {"Nope", "Instance of Nope couldn't be created because there is no script with that name."},
        {"Receiver", "Instance of Receiver couldn't be created. The the script class needs to derive from "
                     "ScriptableObject."},
        {"Gone", "Instance of Gone couldn't be created. All script needs to successfully compile first!"},
    };
    // The three refusals differ in how far the lookup gets: no script of that name, a script of
    // the wrong base class, and a script without a class.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        EXPECT_EQ(ScriptableObject::CreateInstance(Text(c.name)), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }

    TakeEvents();
    // The name with its namespace is accepted as well as the short one used elsewhere.
    ScriptableObject* byName = ScriptableObject::CreateInstance(Text("Game.Data.Settings"));
    ASSERT_NE(byName, nullptr);
    Track(GetCachedNativePointer(byName));
    EXPECT_EQ(byName->GetClass(), Settings::StaticClass());
    ScriptableObject* byType = ScriptableObject::CreateInstance(TypeOf(Settings::StaticClass()));
    ASSERT_NE(byType, nullptr);
    Track(GetCachedNativePointer(byType));
    // One Awake for each of the two instances, whether made by name or by type.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Settings.Awake", "Settings.Awake"}));
    EXPECT_EQ(ScriptableObject::CreateInstance(static_cast<System::Type*>(nullptr)), nullptr);
    log.entries.clear();
    // An abstract class cannot be instantiated; the answer is null with something logged, but the
    // text is left open.
    EXPECT_EQ(ScriptableObject::CreateInstance(TypeOf(AbstractSettings::StaticClass())), nullptr);
    EXPECT_FALSE(log.entries.empty());
}

// Calls the four clone bindings directly on the same game object. Each must give a new native
// object with the script copied along, and just the two with a parent argument may attach it to
// the dock.
TEST_F(BindingSceneTest, TheCloneCallsCopyEngineComponentsAndScripts)
{
    GameObject* ship = NewGameObject("Ship");
    Script<Receiver>(*ship);
    GameObject* dock = NewGameObject("Dock");
    auto* dockTransform = Wrap<CorvaEngine::Transform>(dock->GetTransformPtr());
    // The placed variants take position and rotation by address, so both must live as long as the
    // cases that use them.
    const Vector3f at(1.0f, 2.0f, 3.0f);
    const Quaternionf turn = Quaternionf::identity;

    const struct Case
    {
        const char* name;
        std::function<Object*()> clone;
        bool parented;
    } cases[] = {
        {"clone", [&] { return Object_Internal_CloneSingle(Managed(ship)); }, false},
        {"clone in parent",
         [&] { return Object_Internal_CloneSingleWithParent(Managed(ship), dockTransform, ScriptingBool(true)); },
         true},
        {"placed", [&] { return Object_INTERNAL_CALL_Internal_InstantiateSingle(Managed(ship), &at, &turn); }, false},
        {"placed in parent",
         [&] {
             return Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(Managed(ship), dockTransform, &at, &turn);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object* clone = c.clone();
        ASSERT_NE(clone, nullptr);
        GameObject* copy = static_cast<GameObject*>(GetCachedNativePointer(clone));
        Track(copy);
        ASSERT_NE(copy, ship);
        EXPECT_EQ(clone->GetClass(), CorvaEngine::GameObject::StaticClass());
        EXPECT_NE(Managed(copy)->GetComponent(TypeOf(Receiver::StaticClass())), nullptr);
        // Ship is a root, so a clone made without a parent has to be a root too.
        EXPECT_EQ(copy->GetTransformPtr()->GetParent(), c.parented ? dock->GetTransformPtr() : nullptr);
    }
    // A component's clone is the copy of that component.
    auto* transform = Wrap<CorvaEngine::Transform>(ship->GetTransformPtr());
    Object* copied = Object_Internal_CloneSingle(transform);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetClass(), CorvaEngine::Transform::StaticClass());
    // The clone of a transform arrives with a game object of its own, so that object is tracked
    // and not the transform alone.
    Track(static_cast<Transform*>(GetCachedNativePointer(copied))->GetGameObjectPtr());

    // A parent is required.
    EXPECT_EQ(
        RaisedBy([&] { Object_Internal_CloneSingleWithParent(Managed(ship), nullptr, ScriptingBool(false)); }).klass,
        System::NullReferenceException::StaticClass());
}
} // namespace
} // namespace BindingTests::ObjectApi
