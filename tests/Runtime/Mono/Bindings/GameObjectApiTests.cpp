/*
 * Exercises the script-facing methods of GameObject and Component as a script would call them, and
 * compares the results with the engine objects behind the wrappers. Scenes are built with native
 * helpers, Managed() gives the wrapper to call, and Script() adds a script and returns its managed
 * instance. Outcomes are seen in three ways: returned wrappers compared by identity, calls
 * recorded by the scripts and collected with TakeEvents, and messages in the log. The last two
 * pile up across calls, so tests empty them before the step they check.
 */
#include "Runtime/Core/GameObject.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
using ComponentList = System::Collections::Generic::List<CorvaEngine::Component*>;

// A script's "new GameObject(...)": the wrapper first, then its constructor.
CorvaEngine::GameObject* Constructed(const char* name)
{
    // New gives the bare wrapper, and the constructor called next ties an engine object to it. A
    // null name selects the constructor without arguments, so both script forms are covered.
    auto* made = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    if (name != nullptr)
        made->Construct(Text(name));
    else
        made->Construct();
    return made;
}

TEST_F(BindingSceneTest, ConstructedGameObjectsAreNamedBoundAndCarryATransform)
{
    // The cast is needed: a string literal and a plain nullptr in one braced list have no common
    // type to deduce.
    for (const char* name : {"Ship", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(name != nullptr ? name : "unnamed");
        CorvaEngine::GameObject* made = Constructed(name);
        auto* native = static_cast<GameObject*>(GetCachedNativePointer(made));
        ASSERT_NE(native, nullptr);
        Track(native);
        EXPECT_EQ(System::String::ToUtf8(made->get_name()), name != nullptr ? name : "New Game Object");
        CorvaEngine::Transform* transform = made->get_transform();
        ASSERT_NE(transform, nullptr);
        // The wrapper must lead to the engine object's own transform, and the generic lookup below
        // must return the same wrapper rather than a second one for the same transform.
        EXPECT_EQ(GetCachedNativePointer(transform), native->GetTransformPtr());
        EXPECT_EQ(made->GetComponent<CorvaEngine::Transform>(), transform);
        EXPECT_TRUE(made->get_activeSelf());
    }
}

// root (Receiver) ── hidden, inactive (Receiver) ── leaf (Receiver)
class ReceiverChainTest : public BindingSceneTest
{
protected:
    // Only hidden has its own flag cleared. The leaf's own flag stays set, yet it is inactive in
    // the hierarchy through its parent, so the chain holds one active object and two that are
    // inactive for different reasons.
    void SetUp() override
    {
        BindingSceneTest::SetUp();
        root = NewGameObject("root");
        hidden = Child(*root, "hidden", false);
        leaf = Child(*hidden, "leaf");
        onRoot = Script<Receiver>(*root);
        onHidden = Script<Receiver>(*hidden);
        onLeaf = Script<Receiver>(*leaf);
    }

    GameObject* root = nullptr;
    GameObject* hidden = nullptr;
    GameObject* leaf = nullptr;
    Receiver* onRoot = nullptr;
    Receiver* onHidden = nullptr;
    Receiver* onLeaf = nullptr;
};

TEST_F(ReceiverChainTest, PluralLookupsMapTheirFlagsAndGiveEmptyArraysForNone)
{
    System::Type* receiver = TypeOf(Receiver::StaticClass());
    System::Type* listener = TypeOf(Listener::StaticClass());

    // The lookups run while this table is built, before the loop starts, so they all see the same
    // unchanged scene.
    const struct Case
    {
        const char* name;
        Nakri::Array<CorvaEngine::Component*>* found;
        std::vector<CorvaEngine::Component*> expected;
    } cases[] = {
        // The leaf itself is inactive in the hierarchy, below the hidden parent.
        {"parents, inactive skipped", Managed(leaf)->GetComponentsInParent(receiver, false), {onRoot}},
        {"parents, inactive included",
         Managed(leaf)->GetComponentsInParent(receiver, true),
         {onLeaf, onHidden, onRoot}},
        {"children, inactive skipped", Managed(root)->GetComponentsInChildren(receiver, false), {onRoot}},
        {"children, inactive included",
         Managed(root)->GetComponentsInChildren(receiver, true),
         {onRoot, onHidden, onLeaf}},
        // The object's own components regardless of its activity.
        {"own components of an inactive object", Managed(hidden)->GetComponents(receiver), {onHidden}},
        {"none of the type", Managed(root)->GetComponents(listener), {}},
        {"none in children", Managed(root)->GetComponentsInChildren(listener, true), {}},
        {"none in parents", Managed(leaf)->GetComponentsInParent(listener, true), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.found, nullptr);
        // The forms that take a type give an array of Component whatever type was searched, and
        // this holds for the empty results too.
        EXPECT_EQ(c.found->GetClass(), Nakri::Array<CorvaEngine::Component*>::StaticClass());
        // The order counts as well as the content: searches in children list root, hidden, leaf,
        // and searches in parents list leaf, hidden, root.
        EXPECT_EQ(std::vector<CorvaEngine::Component*>(c.found->GetData(), c.found->GetData() + c.found->GetLength()),
                  c.expected);
    }

    // The generic forms give arrays of the searched class.
    Nakri::Array<Receiver*>* typed = Managed(root)->GetComponentsInChildren<Receiver>(false);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetClass(), Nakri::Array<Receiver*>::StaticClass());
    ASSERT_EQ(typed->GetLength(), 1);
    EXPECT_EQ(typed->GetData()[0], onRoot);
    Nakri::Array<Listener*>* none = Managed(root)->GetComponents<Listener>();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetLength(), 0);
    EXPECT_EQ(Managed(leaf)->GetComponentsInParent<Receiver>(true)->GetLength(), 3);
}

TEST_F(ReceiverChainTest, ComponentGenericLookupsForwardTheirFlags)
{
    // The leaf also holds a Listener.
    Listener* listener = Script<Listener>(*leaf);
    using Found = std::vector<CorvaEngine::Component*>;
    // Copies a result into a vector of base pointers so that one table can hold every case.
    // ADD_FAILURE does not leave the lambda, so the return after it is what keeps a null array
    // from being read.
    const auto items = [](auto* array) -> Found
    {
        if (array == nullptr)
        {
            ADD_FAILURE() << "no array";
            return {};
        }
        EXPECT_EQ(array->GetClass(), Nakri::Array<Receiver*>::StaticClass());
        return Found(array->GetData(), array->GetData() + array->GetLength());
    };
    // Count() decides how much is copied, because a list's backing array may be longer than the
    // number of items in the list.
    const auto listed = [](ComponentList* list)
    { return Found(list->_items->GetData(), list->_items->GetData() + list->Count()); };

    // Here the lookups are stored as functions and run inside the loop, so a failure within a
    // lookup is reported under its case name.
    const struct Case
    {
        const char* name;
        std::function<Found()> found;
        Found expected;
    } cases[] = {
        {"own", [&] { return items(onHidden->GetComponents<Receiver>()); }, {onHidden}},
        {"children, no flag", [&] { return items(onRoot->GetComponentsInChildren<Receiver>()); }, {onRoot}},
        {"children, inactive included",
         [&] { return items(onRoot->GetComponentsInChildren<Receiver>(true)); },
         {onRoot, onHidden, onLeaf}},
        {"parents, no flag", [&] { return items(listener->GetComponentsInParent<Receiver>()); }, {onRoot}},
        {"parents, inactive included",
         [&] { return items(listener->GetComponentsInParent<Receiver>(true)); },
         {onLeaf, onHidden, onRoot}},
        {"own into a list",
         [&]
         {
             ComponentList* list = ComponentList::New();
             // No flag is passed, and the leaf is inactive in the hierarchy, but a search of an
             // object's own components finds the Receiver all the same.
             listener->GetComponents<Receiver>(list);
             return listed(list);
         },
         {onLeaf}},
        {"children into a list",
         [&]
         {
             ComponentList* list = ComponentList::New();
             onRoot->GetComponentsInChildren<Receiver>(false, list);
             return listed(list);
         },
         {onRoot}},
        {"parents into a list",
         [&]
         {
             ComponentList* list = ComponentList::New();
             // The list form has to follow the same upward order as the array form: leaf first,
             // root last.
             onLeaf->GetComponentsInParent<Receiver>(true, list);
             return listed(list);
         },
         {onLeaf, onHidden, onRoot}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found(), c.expected);
    }

    // The one Listener sits on the inactive leaf, so the flag alone decides between null here and
    // the listener in the next check.
    EXPECT_EQ(onRoot->GetComponentInChildren<Listener>(false), nullptr);
    EXPECT_EQ(onRoot->GetComponentInChildren<Listener>(true), listener);
    // A search in parents begins at the component's own object. Root has no parent, so it finds
    // its own Receiver and nothing for Listener.
    EXPECT_EQ(onRoot->GetComponentInParent<Receiver>(), onRoot);
    EXPECT_EQ(onRoot->GetComponentInParent<Listener>(), nullptr);
}

TEST_F(BindingSceneTest, GenericLookupsAndAddsGiveNullWhereNothingFits)
{
    GameObject* ship = NewGameObject("Ship");
    CorvaEngine::GameObject* managed = Managed(ship);
    EXPECT_EQ(managed->GetComponent<Receiver>(), nullptr);
    Receiver* added = managed->AddComponent<Receiver>();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(managed->GetComponent<Receiver>(), added);
    // A lookup by a base class also finds scripts derived from it, and returns the same wrapper.
    EXPECT_EQ(managed->GetComponent<CorvaEngine::Behaviour>(), added);
    EXPECT_EQ(managed->GetComponent(TypeOf(Receiver::StaticClass())), added);

    // A second transform is refused: null, not an exception.
    log.entries.clear();
    CorvaEngine::Transform* refused = nullptr;
    // RaisedBy leaves klass null when nothing was raised. The call's own result comes out through
    // the captured variable, so both can be checked.
    EXPECT_EQ(RaisedBy([&] { refused = managed->AddComponent<CorvaEngine::Transform>(); }).klass, nullptr);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(log.entries.size(), 1u);

    CorvaEngine::GameObject* dead = Managed(NewGameObject("dead"));
    // Destroys the engine object while the script still holds the wrapper. Lookups and adds on
    // such a wrapper must raise instead of answering null, which would look like a component that
    // is not there.
    DestroyObjectChecked(GetCachedNativePointer(dead));
    EXPECT_EQ(RaisedBy([&] { dead->GetComponent<Receiver>(); }).klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(RaisedBy([&] { dead->AddComponent<Receiver>(); }).klass, System::NullReferenceException::StaticClass());
}

TEST_F(BindingSceneTest, SendMessageWithoutAValueOrReceiverIsSilent)
{
    GameObject* ship = NewGameObject("Ship");
    Script<Receiver>(*ship);
    Script<Listener>(*ship);
    CorvaEngine::GameObject* managed = Managed(ship);
    // Drops whatever was recorded while the scripts were added, so that the comparison below sees
    // the message alone.
    TakeEvents();
    managed->SendMessage(Text("Ping"));
    const std::vector<std::string> plain = TakeEvents();
    managed->SendMessage(Text("Ping"), CorvaEngine::SendMessageOptions::ReceiverOptional);
    // The short form must act like ReceiverOptional with no value, so the two recordings have to
    // be equal.
    EXPECT_EQ(TakeEvents(), plain);
    EXPECT_EQ(plain, (std::vector<std::string>{"Receiver.Ping", "Listener.Ping"}));
    managed->SendMessage(Text("Take"), Nakri::Box<int32_t>::New(7), CorvaEngine::SendMessageOptions::RequireReceiver);
    // Only the Receiver records Take, and the boxed 7 reaches it as a plain number.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Receiver.Take 7"});

    log.entries.clear();
    managed->SendMessage(Text("NoSuchMethod"));
    managed->SendMessage(Text("NoSuchMethod"), CorvaEngine::SendMessageOptions::ReceiverOptional);
    EXPECT_TRUE(TakeEvents().empty());
    // A method that no script has is no error: nothing is called and nothing is logged, with or
    // without the option.
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(BindingSceneTest, UndefinedTagsAndLayersOutOfRangeAreReportedOnce)
{
    CorvaEngine::GameObject* managed = Managed(NewGameObject("Ship"));
    log.entries.clear();
    EXPECT_FALSE(managed->CompareTag(Text("Nope")));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Tag: Nope is not defined."});

    // Layer 5 is set first so that a refused value can be told from a reset: the layer must still
    // read 5 afterwards.
    managed->set_layer(5);
    // These are the nearest values outside the range at either end, since 0 and 31 are the last
    // ones allowed.
    for (int32_t layer : {32, -1})
    {
        SCOPED_TRACE(layer);
        log.entries.clear();
        managed->set_layer(layer);
        EXPECT_EQ(managed->get_layer(), 5);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"A game object can only be in one layer. The layer needs "
                                                           "to be in the range [0...31]"});
    }
}

TEST_F(BindingSceneTest, ActivityGoesThroughTheManagedCalls)
{
    GameObject* parent = NewGameObject("parent");
    GameObject* child = Child(*parent, "child");
    Managed(parent)->SetActive(false);
    EXPECT_FALSE(Managed(parent)->get_activeSelf());
    // The child's own flag is untouched by its parent. Its activity in the hierarchy needs both
    // flags, so it is lost and regained with the parent's.
    EXPECT_TRUE(Managed(child)->get_activeSelf());
    EXPECT_FALSE(Managed(child)->get_activeInHierarchy());
    Managed(parent)->SetActive(true);
    EXPECT_TRUE(Managed(child)->get_activeInHierarchy());
}
} // namespace
} // namespace BindingTests
