/*
 * Checks the functions behind the managed GameObject and Component calls: component lookups,
 * adding components, tags, layers, activity and messages. Some tests use the managed methods and
 * others call the GameObject_ and Component_ functions directly, often comparing the two or asking
 * through both kinds of receiver. One fixture builds a small tree for lookups, another an object
 * with two scripts for messages, and the remaining tests start from the plain scene. Scripts
 * record their calls for TakeEvents, Actions() lets a test run its own code inside such a call,
 * and refusals show up either in the log or through RaisedBy.
 */
#include "Runtime/Core/Object.h"
#include "Runtime/Mono/Bindings/GameObjectBindings.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace BindingTests
{
namespace
{
using ComponentList = System::Collections::Generic::List<CorvaEngine::Component*>;
using ScriptBehaviourTests::Actions;

// The class a call is expected to raise when the wrapper's engine object has been destroyed, or
// when a component has no game object to ask.
const Nakri::ClassInfo* kNullReference = System::NullReferenceException::StaticClass();

class ComponentQueryTest : public BindingSceneTest
{
protected:
    // root ── hidden (own flag clear) ── deep (Receiver)
    //      └─ shown ── leaf (Receiver)
    ComponentQueryTest()
    {
        root = NewGameObject("root");
        // Hidden is made before shown, so a search down the tree reaches deep before leaf. That is
        // why a search from root gives deepReceiver when inactive objects are included and
        // leafReceiver when they are not.
        hidden = Child(*root, "hidden", false);
        deep = Child(*hidden, "deep");
        shown = Child(*root, "shown");
        leaf = Child(*shown, "leaf");
        deepReceiver = Script<Receiver>(*deep);
        leafReceiver = Script<Receiver>(*leaf);
    }

    GameObject* root;
    GameObject* hidden;
    GameObject* deep;
    GameObject* shown;
    GameObject* leaf;
    Receiver* deepReceiver;
    Receiver* leafReceiver;
};

// Downward, the start is searched whatever its activity, and a child is entered only if its own
// flag is set or inactive objects are wanted. Upward, an inactive object is passed over but the
// walk continues. From deep, whose own flag is set under a hidden parent, the downward search
// therefore finds deepReceiver, while the upward one passes deep and hidden and ends at root,
// which has no Receiver yet.
TEST_F(ComponentQueryTest, TheWalksTestTheStartAndEnterOnlyWhatTheirRulesAllow)
{
    System::Type* receiver = TypeOf(Receiver::StaticClass());
    const struct Case
    {
        const char* name;
        GameObject* start;
        bool inChildren;
        // Used by the downward cases alone; the upward call here takes no such flag.
        bool includeInactive;
        Receiver* expected;
    } cases[] = {
        {"children skip a child whose own flag is clear", root, true, false, leafReceiver},
        {"children include it when asked", root, true, true, deepReceiver},
        {"an inactive start is searched itself", deep, true, false, deepReceiver},
        {"the parent walk skips an inactive start but goes on", deep, false, false, nullptr},
        {"the parent walk from an active leaf", leaf, false, false, leafReceiver},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CorvaEngine::GameObject* start = Managed(c.start);
        CorvaEngine::Component* found = c.inChildren ? start->GetComponentInChildren(receiver, c.includeInactive)
                                                     : start->GetComponentInParent(receiver);
        EXPECT_EQ(found, c.expected);
    }

    // Upward, an inactive object contributes nothing but its parent does.
    Receiver* onRoot = Script<Receiver>(*root);
    // The component's form with only a type leaves inactive objects out.
    EXPECT_EQ(onRoot->GetComponentInChildren(TypeOf(Listener::StaticClass())), nullptr);
    Listener* deepListener = Script<Listener>(*deep);
    // Still null although the Listener now exists: hidden's own flag is clear, so the search does
    // not get as far as deep.
    EXPECT_EQ(onRoot->GetComponentInChildren(TypeOf(Listener::StaticClass())), nullptr);
    EXPECT_EQ(onRoot->GetComponentInChildren(TypeOf(Listener::StaticClass()), true), deepListener);
    // The same upward walk gave null in the table above. Now root holds a Receiver, which shows
    // that the walk went on past the two inactive objects.
    EXPECT_EQ(Managed(deep)->GetComponentInParent(receiver), onRoot);
    // Not recursive: the object's activity is not looked at.
    EXPECT_EQ(Managed(deep)->GetComponent(receiver), deepReceiver);
    EXPECT_EQ(Managed(hidden)->GetComponent(receiver), nullptr);

    // Arrays in visiting order: depth first, children in order.
    Nakri::Array<CorvaEngine::Component*>* all = Managed(root)->GetComponentsInChildren(receiver, true);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->GetLength(), 3);
    EXPECT_EQ(all->GetData()[0], onRoot);
    EXPECT_EQ(all->GetData()[1], deepReceiver);
    EXPECT_EQ(all->GetData()[2], leafReceiver);
    Nakri::Array<CorvaEngine::Component*>* up = Managed(leaf)->GetComponentsInParent(receiver, false);
    // Leaf and root each give one. Shown lies between them without a Receiver and adds no null
    // entry to the array.
    ASSERT_EQ(up->GetLength(), 2);
    EXPECT_EQ(up->GetData()[0], leafReceiver);
    EXPECT_EQ(up->GetData()[1], onRoot);
    // Without inactive objects root's Receiver is the only one left, and with them deep's own is
    // added, which makes two.
    EXPECT_EQ(Managed(deep)->GetComponentsInParent(receiver, false)->GetLength(), 1);
    EXPECT_EQ(Managed(deep)->GetComponentsInParent(receiver, true)->GetLength(), 2);
    // None found is an empty array, not null.
    EXPECT_EQ(Managed(shown)->GetComponents(receiver)->GetLength(), 0);
}

// Leaf ends up with three scripts in the order Receiver, LoudReceiver, Listener, and each type is
// answered with its matches in that order. A type can match by engine type, by script class or
// base class, or by interface. A type that fits no component gives an empty array.
TEST_F(ComponentQueryTest, NativeScriptAndInterfaceClassesMatchTheirOwnComponents)
{
    LoudReceiver* loud = Script<LoudReceiver>(*leaf);
    Listener* listener = Script<Listener>(*leaf);
    CorvaEngine::GameObject* managed = Managed(leaf);
    // The transform's own wrapper, needed because results are compared by identity.
    auto* transform = Wrap<CorvaEngine::Transform>(leaf->GetTransformPtr());
    const struct Case
    {
        const char* name;
        const Nakri::ClassInfo* klass;
        std::vector<CorvaEngine::Component*> expected;
    } cases[] = {
        {"native type and its subclasses", CorvaEngine::Behaviour::StaticClass(), {leafReceiver, loud, listener}},
        {"native transform", CorvaEngine::Transform::StaticClass(), {transform}},
        {"script class and derived scripts", Receiver::StaticClass(), {leafReceiver, loud}},
        {"derived script only", LoudReceiver::StaticClass(), {loud}},
        {"interface", IPingable::StaticClass(), {loud}},
        {"a script named like an engine class", Camera::StaticClass(), {}},
        {"a class that is no component", System::String::StaticClass(), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Nakri::Array<CorvaEngine::Component*>* found = managed->GetComponents(TypeOf(c.klass));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::vector<CorvaEngine::Component*>(found->GetData(), found->GetData() + found->GetLength()),
                  c.expected);
        // The managed component API forwards to the game object.
        EXPECT_EQ(leafReceiver->GetComponent(TypeOf(c.klass)), c.expected.empty() ? nullptr : c.expected[0]);
    }

    // The array's element class: the searched class when asked, else Component.
    System::Array* typed =
        managed->GetComponentsInternal(TypeOf(Receiver::StaticClass()), true, false, true, false, nullptr);
    EXPECT_EQ(typed->GetClass()->GetElementClass(), Receiver::StaticClass());
    // Differs from the call above in the second argument alone, so that argument decides the
    // element class of the array.
    System::Array* plain =
        managed->GetComponentsInternal(TypeOf(Receiver::StaticClass()), false, false, true, false, nullptr);
    EXPECT_EQ(plain->GetClass()->GetElementClass(), CorvaEngine::Component::StaticClass());
}

TEST_F(ComponentQueryTest, TheListFormFillsTheCallersList)
{
    // Leaf now holds two scripts that match Receiver, so the calls below have two results to
    // store. The lengths in the table are chosen around that number.
    Script<LoudReceiver>(*leaf);
    System::Type* receiver = TypeOf(Receiver::StaticClass());
    struct Case
    {
        const char* name;
        // The backing array before the call: its element class and length.
        const Nakri::ClassInfo* elementClass;
        int32_t length;
        // Whether the list must still hold the same array after the call. An array is kept if it
        // has room for the two results and its elements are Components: length 5 is kept, length 1
        // is not.
        bool reused;
    };
    const Case cases[] = {
        {"a long enough array is reused", CorvaEngine::Component::StaticClass(), 5, true},
        {"a short one is replaced", CorvaEngine::Component::StaticClass(), 1, false},
        {"no array yet", nullptr, 0, false},
        // The elements would not be Listeners.
        {"an array of another element class is replaced", Listener::StaticClass(), 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ComponentList* list = ComponentList::New();
        System::Array* before =
            c.elementClass != nullptr ? NewScriptingArray(c.elementClass, sizeof(System::Object*), c.length) : nullptr;
        // Puts the prepared array behind the list directly. The cast is what lets the last case
        // place a Listener array in a list of Components, which the typed list would not accept.
        list->_items = reinterpret_cast<Nakri::Array<CorvaEngine::Component*>*>(before);
        // Starts away from zero, so the 8 expected below shows that one call raises the version by
        // exactly one.
        list->_version = 7;
        leafReceiver->GetComponents(receiver, list);
        // The count comes from the results and not from the array: with the reused array of length
        // 5 the list still has 2 items.
        ASSERT_EQ(list->Count(), 2);
        EXPECT_EQ(list->_version, 8);
        System::Array* after = reinterpret_cast<System::Array*>(list->_items);
        EXPECT_EQ(after == before, c.reused);
        if (!c.reused)
        {
            EXPECT_EQ(after->GetClass()->GetElementClass(), CorvaEngine::Component::StaticClass());
            // A replacement is made exactly as long as the result, without spare room.
            EXPECT_EQ(ScriptingArrayLength(after), 2);
        }
        EXPECT_EQ((*list)[0], leafReceiver);
    }
    // The game object's call returns null when it fills a list.
    ComponentList* list = ComponentList::New();
    EXPECT_EQ(Managed(leaf)->GetComponentsInternal(receiver, true, false, true, false, list), nullptr);
    EXPECT_EQ(list->Count(), 2);
}

// A null type raises ArgumentException with one fixed message in the single, plural, child and
// list forms. A wrapper whose engine object is gone raises NullReferenceException instead. The
// calls are stored as functions so that they run inside RaisedBy and not while the table is built.
TEST_F(ComponentQueryTest, NullTypesAndDeadReceiversRaise)
{
    CorvaEngine::GameObject* managed = Managed(leaf);
    const std::string nullType = "Type cannot be null.";
    const struct Case
    {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"GetComponent", [&] { managed->GetComponent(nullptr); }},
        {"GetComponentInChildren", [&] { managed->GetComponentInChildren(nullptr, true); }},
        {"GetComponents", [&] { managed->GetComponents(nullptr); }},
        {"list", [&] { leafReceiver->GetComponents(nullptr, ComponentList::New()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Raised raised = RaisedBy(c.call);
        EXPECT_EQ(raised.klass, System::ArgumentException::StaticClass());
        EXPECT_EQ(raised.message, nullType);
    }

    // The fast path clears the result slot before it raises.
    System::Object* holder[2] = {leafReceiver, nullptr};
    // The address passed is that of holder[1], and the result belongs in the slot before it,
    // holder[0]. That slot starts with a component, so finding null there afterwards proves that
    // it was written.
    EXPECT_EQ(RaisedBy([&] { GameObject_GetComponentFastPath(managed, nullptr, System::IntPtr{&holder[1]}); }).message,
              nullType);
    EXPECT_EQ(holder[0], nullptr);
    // Filled again, because the null left by the call above would satisfy the next check even if
    // nothing were written.
    holder[0] = leafReceiver;
    CorvaEngine::GameObject* dead = Managed(NewGameObject("dead"));
    DestroyObjectChecked(GetCachedNativePointer(dead));
    EXPECT_EQ(
        RaisedBy(
            [&] { GameObject_GetComponentFastPath(dead, TypeOf(Receiver::StaticClass()), System::IntPtr{&holder[1]}); })
            .klass,
        kNullReference);
    // A destroyed receiver clears the slot too, so a caller that catches the exception does not
    // find an old component in it.
    EXPECT_EQ(holder[0], nullptr);
    EXPECT_EQ(RaisedBy([&] { dead->GetComponent(TypeOf(Receiver::StaticClass())); }).klass, kNullReference);
    EXPECT_EQ(RaisedBy([&] { dead->get_tag(); }).klass, kNullReference);
}

// The fast path returns its result and also stores it one pointer before the address it receives.
// The generic GetComponent forms are checked first, then the function itself with a holder whose
// two slots can be inspected.
TEST_F(ComponentQueryTest, TheFastPathWritesItsResultBeforeTheAddressItGets)
{
    EXPECT_EQ(leafReceiver->GetComponent<CorvaEngine::Transform>(),
              Wrap<CorvaEngine::Transform>(leaf->GetTransformPtr()));
    EXPECT_EQ(leafReceiver->GetComponent<Receiver>(), leafReceiver);
    EXPECT_EQ(leafReceiver->GetComponent<Listener>(), nullptr);
    System::Object* holder[2] = {nullptr, nullptr};
    // The receiver is the transform, not the script that is searched for: a component's lookup
    // covers everything on its game object.
    auto* component = Wrap<CorvaEngine::Component>(leaf->GetTransformPtr());
    EXPECT_EQ(Component_GetComponentFastPath(component, TypeOf(Receiver::StaticClass()), System::IntPtr{&holder[1]}),
              leafReceiver);
    EXPECT_EQ(holder[0], leafReceiver);
    // The slot at the passed address itself stays untouched.
    EXPECT_EQ(holder[1], nullptr);
}

// Every engine class asked in turn, and then again from what the lookup
// kept of them: each gets the first component of its own engine type,
// through either receiver.
TEST_F(ComponentQueryTest, TheFastPathFindsEachEngineClassItsOwnComponent)
{
    // Supplies the engine type that belongs to a managed class, which is how the list of classes
    // below is gathered.
    const ScriptingManager* scripts = GetScriptingManager();
    ASSERT_NE(scripts, nullptr);
    std::vector<std::pair<const Nakri::ClassInfo*, const TypeRecord*>> classes;
    // Transform's image holds the engine's managed classes. Those with an engine type derived from
    // Component are kept, so the test follows the class list without naming its members.
    for (const Nakri::ClassInfo* klass : CorvaEngine::Transform::StaticClass()->GetImage()->GetClasses())
        if (const TypeRecord* native = scripts->GetNativeTypeForClass(klass))
            if (native->IsDerivedFrom(&TypeRecords::Corva_Component))
                classes.emplace_back(klass, native);
    // Guards against a list that is empty or nearly so, with which the loops below would pass
    // without testing much.
    ASSERT_GT(classes.size(), 16u);
    auto* transform = Wrap<CorvaEngine::Component>(leaf->GetTransformPtr());
    // Counts the classes that had a component over both passes. Leaf has a transform and one
    // script, so Transform, MonoBehaviour, Behaviour and Component make at least 4 a pass and 8 in
    // all.
    size_t found = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [klass, native] : classes)
        {
            SCOPED_TRACE(klass->GetName());
            // The expected answer comes from the engine's own query and not from another binding.
            // An object has one wrapper, so the results can be compared as pointers.
            Corva::Component* component = leaf->QueryComponent(native);
            System::Object* expected = component != nullptr ? GetOrCreateScriptingWrapper(component) : nullptr;
            found += expected != nullptr;
            // Starts with a component that is wrong for most classes, so a lookup that finds
            // nothing has to overwrite it with null.
            System::Object* holder[2] = {leafReceiver, nullptr};
            EXPECT_EQ(GameObject_GetComponentFastPath(Managed(leaf), TypeOf(klass), System::IntPtr{&holder[1]}),
                      expected);
            EXPECT_EQ(holder[0], expected);
            holder[0] = leafReceiver;
            EXPECT_EQ(Component_GetComponentFastPath(transform, TypeOf(klass), System::IntPtr{&holder[1]}), expected);
            EXPECT_EQ(holder[0], expected);
        }
    // Transform, MonoBehaviour and their bases at least.
    EXPECT_GE(found, 2 * 4u);
}

// Script classes, an interface and classes that match nothing, asked twice
// (the second time from what the lookup kept) through both receivers, on
// objects whose scripts come in either order: the fast path answers as the
// general search does.
TEST_F(ComponentQueryTest, TheFastPathFindsScriptClassesAsTheGeneralSearchDoes)
{
    LoudReceiver* loud = Script<LoudReceiver>(*leaf);
    Listener* listener = Script<Listener>(*leaf);
    // Here the derived script comes before the base one, the reverse of leaf. Asked for Receiver,
    // this object must answer with the LoudReceiver, since the first match wins and not the exact
    // class.
    GameObject* derivedFirst = Child(*root, "derivedFirst");
    LoudReceiver* firstLoud = Script<LoudReceiver>(*derivedFirst);
    Script<Receiver>(*derivedFirst);
    const struct Case
    {
        const char* name;
        GameObject* gameObject;
        const Nakri::ClassInfo* klass;
        System::Object* expected;
    } cases[] = {
        {"script class", leaf, Receiver::StaticClass(), leafReceiver},
        {"derived script", leaf, LoudReceiver::StaticClass(), loud},
        {"other script", leaf, Listener::StaticClass(), listener},
        {"interface", leaf, IPingable::StaticClass(), loud},
        {"a script named like an engine class", leaf, Camera::StaticClass(), nullptr},
        {"a class that is no component", leaf, System::String::StaticClass(), nullptr},
        {"base class, derived script first", derivedFirst, Receiver::StaticClass(), firstLoud},
        {"no scripts at all", shown, Receiver::StaticClass(), nullptr},
    };
    // Receiver is asked for on leaf, derivedFirst and shown within one pass and must give
    // leafReceiver, firstLoud and null. What the lookup keeps may therefore concern the class, but
    // not the object it was last asked on.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + ", pass " + std::to_string(pass));
            // The general search is held to the same expected value as the fast path, so the two
            // cannot drift apart unnoticed.
            EXPECT_EQ(GameObject_GetComponent(Managed(c.gameObject), TypeOf(c.klass)), c.expected);
            System::Object* holder[2] = {leafReceiver, nullptr};
            EXPECT_EQ(GameObject_GetComponentFastPath(Managed(c.gameObject), TypeOf(c.klass),
                                                      System::IntPtr{&holder[1]}),
                      c.expected);
            EXPECT_EQ(holder[0], c.expected);
            holder[0] = leafReceiver;
            // Every game object here has a transform, even the one without scripts, so it can
            // serve as the component receiver in each case.
            auto* transform = Wrap<CorvaEngine::Component>(c.gameObject->GetTransformPtr());
            EXPECT_EQ(Component_GetComponentFastPath(transform, TypeOf(c.klass), System::IntPtr{&holder[1]}),
                      c.expected);
            EXPECT_EQ(holder[0], c.expected);
        }
}

TEST_F(ComponentQueryTest, GetComponentByNameFindsEngineClassesAndScripts)
{
    Script<Listener>(*leaf);
    auto* transform = Wrap<CorvaEngine::Component>(leaf->GetTransformPtr());
    // Receiver has a script asset; Listener has none, and is still found by
    // its class name.
    ScriptFor(Receiver::StaticClass());
    // The plain class name is enough for engine classes and scripts alike; no namespace is given.
    EXPECT_EQ(transform->GetComponent(Text("Transform")), transform);
    EXPECT_EQ(transform->GetComponent(Text("Receiver")), leafReceiver);
    EXPECT_NE(transform->GetComponent(Text("Listener")), nullptr);
    EXPECT_EQ(transform->GetComponent(Text("Listener"))->GetClass(), Listener::StaticClass());
    // Empty, null and unknown names give null without raising, unlike a null type, which raises.
    EXPECT_EQ(transform->GetComponent(Text("")), nullptr);
    // The cast chooses the form that takes a name. A bare nullptr would fit the form that takes a
    // type equally well.
    EXPECT_EQ(transform->GetComponent(static_cast<System::String*>(nullptr)), nullptr);
    EXPECT_EQ(transform->GetComponent(Text("Nothing")), nullptr);
}

// A refused add returns null and leaves exactly one log entry; it does not raise. The severity
// differs by case: a missing type or one unknown to the engine is a warning, while MonoBehaviour
// itself is an error.
TEST_F(BindingSceneTest, AddComponentReportsEachRefusal)
{
    GameObject* ship = NewGameObject("Ship");
    CorvaEngine::GameObject* managed = Managed(ship);
    const struct Case
    {
        const char* name;
        // Null stands for a call without a type, and is passed on as a null type below.
        const Nakri::ClassInfo* klass;
        std::string message;
        int32_t mode;
    } cases[] = {
        {"no type", nullptr, "AddComponent asking for invalid type", kLogModeWarning},
        {"MonoBehaviour itself", CorvaEngine::MonoBehaviour::StaticClass(),
         "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it "
         "instead.",
         kLogModeError},
        {"no engine type", Settings::StaticClass(),
         "AddComponent asking for \"Settings\" which is not a Corva engine type.", kLogModeWarning},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        EXPECT_EQ(GameObject_Internal_AddComponentWithType(managed, c.klass != nullptr ? TypeOf(c.klass) : nullptr),
                  nullptr);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, c.message);
        // The mode is a set of flags, so the expected one is tested as a bit; other bits may be
        // set beside it.
        EXPECT_NE(log.entries[0].mode & c.mode, 0);
    }
    // The add operation's own refusal goes to the log as a plain message.
    log.entries.clear();
    EXPECT_EQ(GameObject_Internal_AddComponentWithType(managed, TypeOf(CorvaEngine::Transform::StaticClass())),
              nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].mode & kLogModeLog, 0);
    // The entry carries the id of the object that refused the component, which ties the message to
    // that object.
    EXPECT_EQ(log.entries[0].instanceID, ship->GetInstanceID());

    // The same object still accepts a proper script after the refusals, and the new component's
    // wrapper leads back to the same game object wrapper.
    CorvaEngine::Component* added = GameObject_Internal_AddComponentWithType(managed, TypeOf(Receiver::StaticClass()));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetClass(), Receiver::StaticClass());
    EXPECT_EQ(added->get_gameObject(), managed);
}

// A bad tag name is reported even when the receiver is already destroyed, because the name is
// looked up first and the exception comes after. In each round three calls therefore leave three
// equal messages: a comparison, an assignment, and a comparison on the dead object.
TEST_F(BindingSceneTest, TagsAreLookedUpBeforeTheReceiverIsTested)
{
    GameObject* ship = NewGameObject("Ship");
    CorvaEngine::GameObject* managed = Managed(ship);
    managed->set_tag(Text("Player"));
    EXPECT_EQ(System::String::ToUtf8(managed->get_tag()), "Player");
    EXPECT_TRUE(managed->CompareTag(Text("Player")));
    // A different tag simply compares as false.
    EXPECT_FALSE(managed->CompareTag(Text("Untagged")));

    const struct Case
    {
        const char* name;
        const char* tag;
        std::string message;
    } cases[] = {
        {"undefined", "Nope", "Tag: Nope is not defined."},
        {"empty", "", "Tag: tag name is null or empty."},
        {"null", nullptr, "Tag: tag name is null or empty."},
    };
    // Made once for all cases. Its wrapper stays usable as an argument, although the engine object
    // behind it is gone.
    CorvaEngine::GameObject* dead = Managed(NewGameObject("dead"));
    DestroyObjectChecked(GetCachedNativePointer(dead));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        EXPECT_FALSE(managed->CompareTag(Text(c.tag)));
        managed->set_tag(Text(c.tag));
        // The refused assignment must leave the earlier tag in place instead of clearing it.
        EXPECT_EQ(System::String::ToUtf8(managed->get_tag()), "Player");
        EXPECT_EQ(RaisedBy([&] { dead->CompareTag(Text(c.tag)); }).klass, kNullReference);
        ASSERT_EQ(log.entries.size(), 3u);
        for (const LogEntries::Entry& entry : log.entries)
            EXPECT_EQ(entry.message, c.message);
        EXPECT_EQ(log.entries[0].instanceID, ship->GetInstanceID());
        // The third message comes from the destroyed receiver, so there is no object id to attach
        // and it is 0. The first one names the ship.
        EXPECT_EQ(log.entries[2].instanceID, 0);
    }

    // Sets the tag by number on the engine object, which avoids the lookup by name. No name
    // belongs to this number, so reading the tag back has to raise.
    ship->SetTag(1000);
    const Raised raised = RaisedBy([&] { managed->get_tag(); });
    EXPECT_EQ(raised.klass, GetCoreScriptingClasses().Class(kCoreCorvaException));
    EXPECT_EQ(raised.message, "GameObject has undefined tag!");
}

// Calls the creation function on a bare wrapper, as the managed constructor would. A null name is
// passed on as it is, and the engine then uses its default name.
TEST_F(BindingSceneTest, GameObjectsMadeFromScriptsAreBoundToTheirWrapper)
{
    for (const char* name : {"Ship", static_cast<const char*>(nullptr)})
    {
        auto* made = static_cast<CorvaEngine::GameObject*>(NewScriptingObject(CorvaEngine::GameObject::StaticClass()));
        GameObject_Internal_CreateGameObject(made, Text(name));
        auto* native = static_cast<GameObject*>(GetCachedNativePointer(made));
        ASSERT_NE(native, nullptr);
        Track(native);
        EXPECT_EQ(std::string(native->GetName()), name != nullptr ? name : "New Game Object");
        EXPECT_NE(native->GetTransformPtr(), nullptr);
        // Asking the engine object for its wrapper must return the one it was created for. A
        // second wrapper would break comparisons by identity in scripts.
        EXPECT_EQ(GetOrCreateScriptingWrapper(native), made);
    }
    for (int32_t kind : {-1, 6})
        EXPECT_EQ(GameObject_CreatePrimitive(kind), nullptr);
}

TEST_F(BindingSceneTest, LayersOutsideTheRangeAreRefused)
{
    GameObject* ship = NewGameObject("Ship");
    CorvaEngine::GameObject* managed = Managed(ship);
    // A valid layer goes in first, so the refusals below can be seen to leave 9 in place.
    GameObject_set_layer(managed, 9);
    EXPECT_EQ(GameObject_get_layer(managed), 9);
    // One past the upper end of the range and one below the lower end.
    for (int32_t layer : {32, -1})
    {
        log.entries.clear();
        GameObject_set_layer(managed, layer);
        EXPECT_EQ(GameObject_get_layer(managed), 9);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"A game object can only be in one layer. The layer needs "
                                                           "to be in the range [0...31]"});
    }
}

TEST_F(BindingSceneTest, ActivityAndEnabledReachTheEngine)
{
    GameObject* parent = NewGameObject("parent");
    GameObject* child = Child(*parent, "child");
    Receiver* receiver = Script<Receiver>(*child);
    GameObject_SetActive(Managed(parent), ScriptingBool(false));
    // Turning the parent off leaves the child's own flag set and affects only its activity in the
    // hierarchy.
    EXPECT_TRUE(GameObject_get_activeSelf(Managed(child)).IsTrue());
    EXPECT_FALSE(GameObject_get_activeInHierarchy(Managed(child)).IsTrue());
    receiver->set_enabled(false);
    EXPECT_FALSE(receiver->get_enabled());
    // Any nonzero bits count as true, not just 1, so -3 must switch the behaviour on again after
    // the line above switched it off.
    Behaviour_set_enabled(receiver, ScriptingBool::FromBits(-3));
    EXPECT_TRUE(receiver->get_enabled());
    // The game object and the script on it must give the same transform wrapper.
    EXPECT_EQ(GameObject_get_transform(Managed(child)), Wrap<CorvaEngine::Transform>(child->GetTransformPtr()));
    EXPECT_EQ(receiver->get_transform(), Wrap<CorvaEngine::Transform>(child->GetTransformPtr()));

    // A component without a game object.
    MonoBehaviour* loose = NewLooseBehaviour(Receiver::StaticClass());
    auto* looseWrapper = static_cast<CorvaEngine::Component*>(loose->GetInstance());
    // For a component without a game object, asking for the object gives null, asking for the
    // transform raises with a message of its own, and calls that need the object raise
    // NullReferenceException.
    EXPECT_EQ(looseWrapper->get_gameObject(), nullptr);
    const Raised raised = RaisedBy([&] { looseWrapper->get_transform(); });
    EXPECT_EQ(raised.message, "The component is not attached to any game object!");
    EXPECT_EQ(RaisedBy([&] { looseWrapper->get_tag(); }).klass, kNullReference);
    EXPECT_EQ(RaisedBy([&] { looseWrapper->GetComponent<Receiver>(); }).klass, kNullReference);
}

// One object with two scripts that both have Ping. The members are not constant: a test may
// replace them with new objects, and the actions then work on the new ones.
class SendMessageTest : public BindingSceneTest
{
protected:
    // The order of the two scripts matters, since tests expect Receiver.Ping before Listener.Ping.
    // Events recorded while they were added are dropped at the end.
    SendMessageTest()
    {
        ship = NewGameObject("Ship");
        receiver = Script<Receiver>(*ship);
        listener = Script<Listener>(*ship);
        TakeEvents();
    }

    GameObject* ship;
    Receiver* receiver;
    Listener* listener;
};

TEST_F(SendMessageTest, EveryScriptWithTheMethodIsCalledInComponentOrder)
{
    // Sent through one script, yet both on the object are called: the message goes to the game
    // object and not to the component it was sent from.
    receiver->SendMessage(Text("Ping"));
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Receiver.Ping", "Listener.Ping"}));
    // The value is converted to the parameter.
    receiver->SendMessage(Text("Take"), Nakri::Box<int32_t>::New(5));
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Receiver.Take 5"});
    // An iterator result starts a coroutine.
    receiver->SendMessage(Text("Routine"));
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Receiver.Routine"});
    // The options change nothing: a missing receiver is never reported.
    for (CorvaEngine::SendMessageOptions options :
         {CorvaEngine::SendMessageOptions::RequireReceiver, CorvaEngine::SendMessageOptions::ReceiverOptional})
    {
        log.entries.clear();
        receiver->SendMessage(Text("Missing"), options);
        Managed(ship)->GetInstanceID();
        GameObject_SendMessage(Managed(ship), Text("Ping"), nullptr, int32_t(options));
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Receiver.Ping", "Listener.Ping"}));
    }
    // An inactive game object receives nothing.
    ship->SetActive(false);
    // Sent through the same script as before, so the object's inactivity is the one thing that
    // stops delivery.
    receiver->SendMessage(Text("Ping"));
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(SendMessageTest, AwakeTimeMessagesWarnAndAreDeliveredAnyway)
{
    // The call returns the flags it replaces. They are put back straight after the message, before
    // any check, so that the restriction covers just this one send.
    const uint32_t previous = SetCallbackRestrictionFlags(1u << 2);
    receiver->SendMessage(Text("Ping"));
    SetCallbackRestrictionFlags(previous);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."});
    EXPECT_NE(log.entries[0].mode & kLogModeWarning, 0);
    // The warning does not hold the message back: both scripts still receive it.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Receiver.Ping", "Listener.Ping"}));
}

// The first script destroys the object it is called on, so the send must stop there without
// touching the components that went with it. The Listener's event is missing for that reason.
TEST_F(SendMessageTest, AReceiverThatDestroysTheGameObjectEndsTheMessage)
{
    Actions()["Receiver.Ping"] = [this](MonoBehaviour*) { DestroyObjectChecked(ship); };
    // The id is read in advance because the ship pointer no longer refers to a live object after
    // the send. The object table is then searched by id.
    const int32_t id = ship->GetInstanceID();
    auto* component = static_cast<CorvaEngine::Component*>(receiver);
    component->SendMessage(Text("Ping"));
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Receiver.Ping"});
    EXPECT_EQ(GetObjectTable()->Find(id), nullptr);
}

// The component list may change under the walk: each entry is read again.
TEST_F(SendMessageTest, AReceiverMayAddAndRemoveComponents)
{
    const struct Case
    {
        const char* name;
        // The lambdas capture this and read the members when they run, so they act on the objects
        // made for the current round.
        std::function<void()> change;
        std::vector<std::string> events;
    } cases[] = {
        {"adds a listener, which is reached",
         [this] { AddScript(*ship, Listener::StaticClass()); },
         {"Receiver.Ping", "Listener.Ping", "Listener.Ping"}},
        {"removes the listener after it",
         [this] { DestroyObjectChecked(GetCachedNativePointer(listener)); },
         {"Receiver.Ping"}},
        {"removes itself", [this] { DestroyObjectChecked(GetCachedNativePointer(receiver)); }, {"Receiver.Ping"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each round changes its object, so each starts with a new one, and the scripts are added
        // in the same order as in the constructor.
        ship = NewGameObject("Ship");
        receiver = Script<Receiver>(*ship);
        listener = Script<Listener>(*ship);
        bool once = false;
        Actions()["Receiver.Ping"] = [&](MonoBehaviour*)
        {
            // std::exchange returns the old value and sets the flag, so the change is made on the
            // first Ping of the round and not again.
            if (!std::exchange(once, true))
                c.change();
        };
        TakeEvents();
        GameObject_SendMessage(Managed(ship), Text("Ping"), nullptr, 0);
        // An added listener comes at the end and is still reached, hence two Listener.Ping
        // entries. When the receiver removes itself, the listener that followed it is not called
        // in this send.
        EXPECT_EQ(TakeEvents(), c.events);
    }
}

// The tree is ship with Receiver and Listener, first with a Listener and grandchild with a
// Receiver below it, and second with a Receiver. A broadcast goes down depth first, so grandchild
// comes before second. An upward message goes from grandchild to first to ship and does not visit
// second.
TEST_F(SendMessageTest, BroadcastAndUpwardsVisitTheHierarchy)
{
    GameObject* first = Child(*ship, "first");
    GameObject* grandchild = Child(*first, "grandchild");
    GameObject* second = Child(*ship, "second");
    Script<Listener>(*first);
    Receiver* low = Script<Receiver>(*grandchild);
    Script<Receiver>(*second);
    TakeEvents();

    receiver->BroadcastMessage(Text("Ping"));
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Receiver.Ping", "Listener.Ping", "Listener.Ping",
                                                      "Receiver.Ping", "Receiver.Ping"}));
    low->SendMessageUpwards(Text("Ping"));
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"Receiver.Ping", "Listener.Ping", "Receiver.Ping", "Listener.Ping"}));

    // A child destroyed by an earlier receiver is skipped.
    bool once = false;
    // Ship's own Listener is the first to get here and destroys second before the walk reaches it.
    // The broadcast that gave five events above now gives four, without the last Receiver.Ping.
    Actions()["Listener.Ping"] = [&](MonoBehaviour*)
    {
        if (!std::exchange(once, true))
            DestroyObjectChecked(second);
    };
    // The value is sent to scripts whose Ping also works without one, and they are called all the
    // same.
    receiver->BroadcastMessage(Text("Ping"), Nakri::Box<int32_t>::New(1));
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"Receiver.Ping", "Listener.Ping", "Listener.Ping", "Receiver.Ping"}));
}
} // namespace
} // namespace BindingTests
