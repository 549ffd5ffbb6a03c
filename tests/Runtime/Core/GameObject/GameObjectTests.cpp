/*
 * Drives GameObject and its components through activation, properties, messaging and repair, and
 * checks the resulting state, the recorded events and the logged text. Recorder components append
 * each notification to the shared event list read through TestEvents, and their hook lets a test
 * act from inside a handler, while the object is still walking its components. A LogCapture is
 * created just before the call whose messages matter. Objects from Make start with a transform at
 * index 0 followed by the requested components in order. The loose helpers instead build objects
 * piece by piece, so a test can set up a broken component list before CheckConsistency or
 * AfterLoad repairs it.
 */
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"

#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <algorithm>

namespace
{
using Events = std::vector<std::string>;

class GameObjectActivation : public GameObjectTest
{
};

// Builds a three-level chain P, C, G and switches the root alone. An object counts as active when
// its own flag and those of its ancestors allow it, so C and G go inactive without their own flags
// changing, and come back when P does.
TEST_F(GameObjectActivation, ChildOfInactiveParentIsInactiveUntilTheParentIsActivated)
{
    GameObject& parent = Make("P", {&g_TestRecorderType});
    GameObject& child = Make("C", {&g_TestRecorderType});
    GameObject& grandchild = Make("G", {&g_TestRecorderType});
    // ASSERT rather than EXPECT, because without the parent links the later checks would say
    // nothing about inheritance.
    ASSERT_TRUE(TransformOf(child).SetParent(&TransformOf(parent)));
    ASSERT_TRUE(TransformOf(grandchild).SetParent(&TransformOf(child)));
    parent.Deactivate();
    ASSERT_FALSE(parent.IsActive());
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_FALSE(grandchild.IsActive());
    // The deepest object is told first: G, then C, then P, so a child hears of the change before
    // its parent does.
    EXPECT_EQ(TestEventsStartingWith("Deactivate:"), (Events{"Deactivate:G:0", "Deactivate:C:0", "Deactivate:P:0"}));

    // Drops the events recorded so far, so that the AfterLoad list below holds just those of this
    // activation.
    TestEvents().clear();
    parent.Activate();
    EXPECT_TRUE(child.IsActive());
    EXPECT_TRUE(grandchild.IsActive());
    // The subtree's components are queued deepest first.
    EXPECT_EQ(TestEventsStartingWith("AfterLoad:"), (Events{"AfterLoad:G:8", "AfterLoad:C:8", "AfterLoad:P:8"}));
    // A finished walk puts the activation state back to 0. A leftover value would look like a walk
    // still in progress.
    EXPECT_EQ(parent.GetActivationState(), 0u);
    EXPECT_TRUE(HierarchyIsConsistent(TransformOf(parent)));
}

// Active objects sit in one of two lists, depending on whether they have a tag. Each placement
// goes to the back, so the order within a list is that of the latest placement and not of
// creation.
TEST_F(GameObjectActivation, ActiveObjectsAreListedByTagInPlacementOrder)
{
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    // Tagging an object that is already active has to move it between the lists at once, not at
    // its next activation.
    b.SetTag(5);
    // Walks the intrusive list up to its end node and compares owners by address, so objects with
    // equal names cannot be confused.
    auto contains = [](List<GameObject>& list, GameObject& gameObject)
    {
        for (ListNode<GameObject>* node = list.begin(); node != list.end(); node = node->GetNext())
            if (node->GetOwner() == &gameObject)
                return true;
        return false;
    };
    EXPECT_TRUE(contains(GetActiveUntaggedGameObjects(), a));
    EXPECT_FALSE(contains(GetActiveUntaggedGameObjects(), b));
    EXPECT_TRUE(contains(GetActiveTaggedGameObjects(), b));
    EXPECT_EQ(GetActiveTaggedGameObjects().back()->GetOwner(), &b);

    a.Deactivate();
    EXPECT_FALSE(contains(GetActiveUntaggedGameObjects(), a));
    a.Activate();
    // The object returns at the back rather than in its former place, since deactivating took its
    // node out of the list.
    EXPECT_EQ(GetActiveUntaggedGameObjects().back()->GetOwner(), &a);
}

// Activate still sets the object's own flag on a persistent object, but IsActive stays false. The
// two answers therefore differ even without any parent involved.
TEST_F(GameObjectActivation, PersistentGameObjectIsNeverActive)
{
    GameObject& gameObject = Track(NewLooseGameObject("asset"));
    gameObject.SetIsPersistent(true);
    gameObject.Activate();
    EXPECT_TRUE(gameObject.IsSelfActive());
    EXPECT_FALSE(gameObject.IsActive());
    gameObject.SetIsPersistent(false);
}

// Tries to start a walk from inside another. The inner call must be turned down with a single
// message, and the outer one must still run to its end: the object is inactive and the state is
// back at 0.
TEST_F(GameObjectActivation, SecondWalkDuringAWalkIsRefusedAndTheFirstFinishes)
{
    GameObject& gameObject = Make("walker", {&g_TestRecorderType});
    RecorderOf(gameObject).hook = [&](TestRecorder&, const std::string& event)
    {
        // This runs inside the Deactivate call below, while its walk over the components is under
        // way.
        if (event == "Deactivate")
            gameObject.ActivateAwakeRecursively(0);
    };
    LogCapture log;
    gameObject.Deactivate();
    // The hook refers to this test's local frame, so it is dropped as soon as the walk it was
    // meant for is over.
    RecorderOf(gameObject).hook = nullptr;
    EXPECT_EQ(CountOccurrences(log.Text(), "GameObject is already being activated or deactivated."), 1);
    EXPECT_FALSE(gameObject.IsActive());
    EXPECT_EQ(gameObject.GetActivationState(), 0u);
}

TEST_F(GameObjectActivation, DestroyingGameObjectCannotBeActivated)
{
    GameObject& gameObject = Make("doomed");
    // The object must be inactive first, otherwise the Activate below would have no change to make
    // and the refusal would not be tested.
    gameObject.Deactivate();
    gameObject.MarkForDestroy();
    LogCapture log;
    gameObject.Activate();
    EXPECT_NE(log.Text().find("GameObjects can not be made active when they are being destroyed."), std::string::npos);
    EXPECT_FALSE(gameObject.IsActive());
}

// The components are the transform at 0, a recorder at 1, a plain component at 2 and a recorder at
// 3. The first recorder changes the list during the walk, so the walk has to follow the list as it
// stands now, not a count or pointer taken at the start.
TEST_F(GameObjectActivation, HandlersMayAddAndRemoveComponentsDuringTheWalk)
{
    GameObject& gameObject = Make("busy", {&g_TestRecorderType, &g_TestPlainComponentType, &g_TestRecorderType});
    // Kept because removal takes the component off the list without destroying it. The test then
    // holds the last pointer and destroys the component itself at the end.
    Corva::Component* plain = gameObject.QueryComponent<TestPlainComponent>();
    RecorderOf(gameObject).hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event != "Deactivate")
            return;
        self.hook = nullptr;
        // Removing index 2 moves the second recorder from 3 to 2 while the walk is still at 1. A
        // walk that skipped it would give fewer than the three events expected below.
        gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(plain));
        gameObject.AddComponentInternal(&NewDetachedComponent(&g_TestRecorderType));
    };
    gameObject.Deactivate();
    EXPECT_EQ(gameObject.GetActivationState(), 0u);
    // Both original recorders and the one added during the walk were told.
    EXPECT_EQ(TestEventsStartingWith("Deactivate:").size(), 3u);
    EXPECT_EQ(gameObject.QueryComponent<TestPlainComponent>(), nullptr);
    DestroySingleObject(plain);
}

class GameObjectProperties : public GameObjectTest
{
};

// Tests both sides of the limit: 31 is accepted and announced, 32 is refused with a message. The
// refused call keeps the former layer and sends no second notification.
TEST_F(GameObjectProperties, LayerOutOfRangeIsRefused)
{
    GameObject& gameObject = Make("layered", {&g_TestRecorderType});
    gameObject.SetLayer(31);
    EXPECT_EQ(TestEventsStartingWith("OnLayersChanged"), (Events{"OnLayersChanged:layered"}));
    LogCapture log;
    gameObject.SetLayer(32);
    EXPECT_NE(log.Text().find("A game object can only be in one layer. The layer needs to be in the range [0...31]"),
              std::string::npos);
    EXPECT_EQ(gameObject.GetLayer(), 31u);
    EXPECT_EQ(TestEventsStartingWith("OnLayersChanged").size(), 1u);
}

// Loaders and fuzzers free objects one at a time in any order.
TEST_F(GameObjectProperties, ObjectsDestroyedOneAtATimeLeaveNoPointerToThemselves)
{
    // Destroying a component by itself must take it off its object's list, so the count falls from
    // 2 to 1 and just the transform is left.
    GameObject& first = Make("first", {&g_TestPlainComponentType});
    Corva::Component& plain = *first.GetComponentPtrAtIndex(1);
    DestroySingleObject(&plain);
    EXPECT_EQ(1, first.GetComponentCount()) << "the game object no longer lists the component";

    GameObject* second = CreateGameObject("second", "Transform", nullptr);
    Corva::Component& left = NewDetachedComponent(&g_TestPlainComponentType);
    second->AddComponentInternal(&left);
    // Fetched before the object is destroyed, as there is no way to ask for it afterwards. The
    // transform outlives the object here and has to be destroyed separately.
    Transform* transform = second->GetTransformPtr();
    DestroySingleObject(second);
    // Destroying the object by itself leaves its components alive but clears their back pointers,
    // so destroying them next does not reach into the freed object.
    EXPECT_EQ(nullptr, left.GetGameObjectPtr());
    EXPECT_EQ(nullptr, transform->GetGameObjectPtr());
    DestroySingleObject(&left);
    DestroySingleObject(transform);
}

// What is worked out from game objects' components may be kept while the
// component list version stands still: every way a list or a component's
// game object changes moves it.
TEST_F(GameObjectProperties, EveryChangeOfAComponentListMovesTheComponentListVersion)
{
    // Each entry makes one kind of change to a fresh host holding a transform at 0 and a plain
    // component at 1. A new way of changing a component list belongs in this table.
    const struct
    {
        const char* name;
        std::function<void(GameObject&)> change;
    } cases[] = {
        {"a component added", [](GameObject& host) { AddComponent(host, &g_TestPlainComponentType); }},
        {"a component added without its set-up",
         [](GameObject& host) { NewLooseComponent(host, &g_TestPlainComponentType); }},
        {"a component removed",
         [](GameObject& host)
         {
             // The pointer is read before the removal, because index 1 no longer leads to the
             // component afterwards and it still has to be destroyed.
             Corva::Component* removed = host.GetComponentPtrAtIndex(1);
             host.RemoveComponentAtIndex(1);
             DestroySingleObject(removed);
         }},
        {"a component destroyed on its own",
         [](GameObject& host) { DestroySingleObject(host.GetComponentPtrAtIndex(1)); }},
        {"the game object destroyed on its own, its components left",
         [](GameObject& host)
         {
             // Both pointers are read while the host is still alive. The host goes first, and the
             // components it leaves behind are destroyed after it.
             Corva::Component* left = host.GetComponentPtrAtIndex(1);
             Transform* transform = host.GetTransformPtr();
             DestroySingleObject(&host);
             DestroySingleObject(left);
             DestroySingleObject(transform);
         }},
        {"the transform moved to the front",
         [](GameObject& host)
         {
             // Puts the plain component in front, which pushes the transform to index 1, the
             // disorder CheckConsistency is to repair.
             Corva::Component& plain = *host.GetComponentPtrAtIndex(1);
             host.RemoveComponentAtIndex(1);
             host.AddComponentAtFront(&plain);
             // Taken again after the set-up, because removing and adding the component has already
             // moved the version. The outer check would pass on that alone, while this one shows
             // that the reordering counts too.
             const uint64_t before = GetComponentListVersion();
             host.CheckConsistency();
             EXPECT_NE(GetComponentListVersion(), before);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& host = Make("host", {&g_TestPlainComponentType});
        const uint64_t before = GetComponentListVersion();
        c.change(host);
        // Tests for a difference and not for a step of one, since a single case may change the
        // list several times.
        EXPECT_NE(GetComponentListVersion(), before);
    }
}

// A component attached to an object has no name of its own: reading and writing it go through to
// the game object. Once detached it answers with its class name instead.
TEST_F(GameObjectProperties, ComponentNamesAndHideFlagsFollowTheGameObject)
{
    GameObject& gameObject = Make("named", {&g_TestPlainComponentType});
    Corva::Component& component = *gameObject.QueryComponent<TestPlainComponent>();
    EXPECT_STREQ(component.GetName(), "named");
    component.SetName("renamed");
    EXPECT_STREQ(gameObject.GetName(), "renamed");
    gameObject.SetHideFlags(0x85);
    // The components get the object's flags without bit 0x80: 0x85 is 1000 0101 in binary, and
    // 0x05 is what remains.
    EXPECT_EQ(component.GetHideFlags(), 0x05u);
    EXPECT_EQ(TransformOf(gameObject).GetHideFlags(), 0x05u);

    Corva::Component& detached = NewLooseComponent(Track(NewLooseGameObject("x", false)), &g_TestPlainComponentType);
    // The object was made without a transform, so its one component is at index 0.
    detached.GetGameObject().RemoveComponentAtIndex(0);
    EXPECT_STREQ(detached.GetName(), "TestPlainComponent");
    LogCapture log;
    detached.SetEnabled(false);
    EXPECT_NE(log.Text().find("Component of class 'TestPlainComponent' does not support SetEnabled calls."),
              std::string::npos);
    DestroySingleObject(&detached);
}

TEST_F(GameObjectProperties, QueriesFindComponentsByClassRange)
{
    GameObject& gameObject = Make("query", {&g_TestPlainComponentType, &g_TestRecorderType});
    // A query for the base class matches any derived component and returns the first in the list,
    // here the transform. The exact query below finds nothing, because no component is of the base
    // class itself.
    EXPECT_EQ(gameObject.QueryComponent(&TypeRecords::Corva_Component), &TransformOf(gameObject));
    EXPECT_EQ(gameObject.QueryComponentExactType(&TypeRecords::Corva_Component), nullptr);
    EXPECT_EQ(gameObject.QueryComponent(&g_TestRecorderType), gameObject.GetComponentPtrAtIndex(2));
    EXPECT_EQ(gameObject.GetComponentIndex(gameObject.GetComponentPtrAtIndex(1)), 1);
    // A null pointer gives the same -1 as a component that is not in the list, so callers need no
    // separate check.
    EXPECT_EQ(gameObject.GetComponentIndex(nullptr), -1);
    EXPECT_EQ(gameObject.GetSceneHandle(), -1);
}

TEST_F(GameObjectProperties, ScriptsCreateNamedGameObjectsWithATransform)
{
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {{nullptr, "New Game Object"}, {"Hero", "Hero"}};
    // A null name selects the default one. Either way the object starts active and holds a
    // transform and nothing else.
    for (const auto& c : cases)
    {
        GameObject* gameObject = CreateGameObjectFromScript(c.name);
        ASSERT_NE(gameObject, nullptr);
        Track(*gameObject);
        EXPECT_STREQ(gameObject->GetName(), c.expected);
        ASSERT_EQ(gameObject->GetComponentCount(), 1);
        EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0)->GetType(), &TypeRecords::Transform);
        EXPECT_TRUE(gameObject->IsActive());
    }
}

class GameObjectMessages : public GameObjectTest
{
};

// The restriction produces a warning but does not block: the message still reaches the recorder.
TEST_F(GameObjectMessages, SendMessageDuringAwakeWarnsAndStillDelivers)
{
    GameObject& gameObject = Make("awake", {&g_TestRecorderType});
    // The restriction flags outlive this test's objects, so the previous value is kept and put
    // back right after the send, before anything is checked.
    const uint32_t previous = SetCallbackRestrictionFlags(4);
    LogCapture log;
    MessageData data;
    gameObject.SendMessage(kOnLayersChanged, data);
    SetCallbackRestrictionFlags(previous);
    EXPECT_NE(log.Text().find("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"),
              std::string::npos);
    EXPECT_EQ(TestEventsStartingWith("OnLayersChanged"), (Events{"OnLayersChanged:awake"}));
}

TEST_F(GameObjectMessages, RemovedComponentIsAnnouncedToTheRemainingOnly)
{
    GameObject& gameObject = Make("host", {&g_TestRecorderType, &g_TestRecorderType});
    TestRecorder* first = static_cast<TestRecorder*>(gameObject.GetComponentPtrAtIndex(1));
    TestRecorder* second = static_cast<TestRecorder*>(gameObject.GetComponentPtrAtIndex(2));
    std::vector<TestRecorder*> receivers;
    // Both recorders get the same hook, so receivers lists who was told, in the order of delivery.
    for (TestRecorder* recorder : {first, second})
        recorder->hook = [&](TestRecorder& self, const std::string& event)
        {
            if (event == "OnDidRemoveComponent")
                receivers.push_back(&self);
        };
    gameObject.RemoveComponentAtIndex(1);
    // The component is off the list before the announcement goes out, so it does not hear of its
    // own removal.
    EXPECT_EQ(receivers, (std::vector<TestRecorder*>{second}));
    EXPECT_EQ(first->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(TestEventsStartingWith("OnDidRemoveComponent"), (Events{"OnDidRemoveComponent:host:TestRecorder"}));
    // Removal handed the component back without destroying it, so the test has to do that.
    DestroySingleObject(first);
}

TEST_F(GameObjectMessages, ComponentMessagesReachTheWholeObjectOrOnlyTheSender)
{
    GameObject& gameObject = Make("host", {&g_TestRecorderType, &g_TestRecorderType});
    TestRecorder* first = static_cast<TestRecorder*>(gameObject.GetComponentPtrAtIndex(1));
    TestRecorder* second = static_cast<TestRecorder*>(gameObject.GetComponentPtrAtIndex(2));
    std::vector<TestRecorder*> receivers;
    for (TestRecorder* recorder : {first, second})
        recorder->hook = [&](TestRecorder& self, const std::string& event)
        {
            if (event == "OnLayersChanged")
                receivers.push_back(&self);
        };
    MessageData data;
    // Sent to the sender alone, although another recorder on the same object handles the same
    // message.
    second->SendMessageToSelf(kOnLayersChanged, data);
    EXPECT_EQ(receivers, (std::vector<TestRecorder*>{second}));

    receivers.clear();
    second->SendMessage(kOnLayersChanged, data);
    // Delivery follows the component list and includes the sender. It does not start with the
    // sender, which is why first comes before second here.
    EXPECT_EQ(receivers, (std::vector<TestRecorder*>{first, second}));

    // A detached component has nobody to tell.
    Corva::Component& detached = NewDetachedComponent(&g_TestRecorderType);
    // Creating the component may have recorded events of its own, which must not be taken for a
    // delivery.
    TestEvents().clear();
    detached.SendMessage(kOnLayersChanged, data);
    EXPECT_TRUE(TestEvents().empty());
    DestroySingleObject(&detached);
}

// As with the activation walk, but here the handler destroys a component outright instead of just
// removing it, and adds the new one through the full path.
TEST_F(GameObjectMessages, HandlersMayAddAndRemoveComponentsDuringSendMessage)
{
    GameObject& gameObject = Make("changing", {&g_TestRecorderType, &g_TestPlainComponentType, &g_TestRecorderType});
    RecorderOf(gameObject).hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event != "OnLayersChanged")
            return;
        self.hook = nullptr;
        DestroyObjectChecked(gameObject.QueryComponent<TestPlainComponent>());
        AddComponent(gameObject, &g_TestRecorderType);
    };
    TestEvents().clear();
    MessageData data;
    gameObject.SendMessage(kOnLayersChanged, data);
    // The remaining recorder and the one added during the pass were reached.
    EXPECT_EQ(gameObject.GetComponentCount(), 4);
    EXPECT_EQ(gameObject.QueryComponent<TestPlainComponent>(), nullptr);
    // The three are the recorder whose handler made the changes, the other original one, and the
    // new one.
    EXPECT_EQ(TestEventsStartingWith("OnLayersChanged").size(), 3u);
}

// The walk over the components ends with the game object a handler destroys.
TEST_F(GameObjectMessages, AHandlerMayDestroyItsGameObject)
{
    GameObject& gameObject = Make("doomed", {&g_TestRecorderType, &g_TestRecorderType});
    // The ID is a plain number and stays usable after the object is gone, when the reference may
    // no longer be touched.
    const int32_t id = gameObject.GetInstanceID();
    gameObject.QueryComponent<TestRecorder>()->hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event != "OnLayersChanged")
            return;
        self.hook = nullptr;
        DestroyObjectChecked(&gameObject);
    };
    TestEvents().clear();
    // SetLayer sends the message itself, so it is still running when the object is destroyed and
    // must not use the object once the send returns.
    gameObject.SetLayer(3);
    EXPECT_FALSE(IsAlive(id));
    // A single event shows that the walk stopped: the second recorder, which comes later in the
    // list, was not called.
    EXPECT_EQ(TestEventsStartingWith("OnLayersChanged"), (Events{"OnLayersChanged:doomed"}));
}

TEST_F(GameObjectMessages, WillHandleMessageAsksTheComponents)
{
    GameObject& plain = Make("plain", {&g_TestPlainComponentType});
    GameObject& recording = Make("recording", {&g_TestRecorderType});
    EXPECT_FALSE(plain.WillHandleMessage(kOnTransformChanged));
    EXPECT_TRUE(recording.WillHandleMessage(kOnTransformChanged));
    // The mask holds one bit per message, at the position given by its ID. It has just the
    // transform bit here although recorders also receive OnLayersChanged, so a clear bit does not
    // prove that a component ignores a message.
    EXPECT_EQ(recording.GetSupportedMessages(), 1u << kOnTransformChanged.messageID);
    EXPECT_EQ(plain.GetSupportedMessages(), 0u);
}

class GameObjectConsistency : public GameObjectTest
{
};

TEST_F(GameObjectConsistency, MissingTransformIsAddedFirstWithOneError)
{
    GameObject& gameObject = Track(NewLooseGameObject("bare", false));
    NewLooseComponent(gameObject, &g_TestPlainComponentType);
    LogCapture log;
    gameObject.CheckConsistency();
    EXPECT_EQ(CountOccurrences(log.Text(), "Transform component could not be found on game object. Adding one!"), 1);
    // The expected message contains the word once, so a further complaint about the transform
    // would raise this count.
    EXPECT_EQ(CountOccurrences(log.Text(), "Transform"), 1);
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0)->GetType(), &TypeRecords::Transform);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0)->GetGameObjectPtr(), &gameObject);
}

// The list starts as transform, plain component, second transform. The merge keeps the first
// transform, hands it the children of the second and destroys the second, which leaves two
// components.
TEST_F(GameObjectConsistency, TwoTransformsAreMergedIntoTheFirst)
{
    GameObject& gameObject = Track(NewLooseGameObject("twice"));
    NewLooseComponent(gameObject, &g_TestPlainComponentType);
    Transform& second = static_cast<Transform&>(NewLooseComponent(gameObject, &TypeRecords::Transform));
    GameObject& child = Track(NewLooseGameObject("child"));
    // The child hangs under the transform that is about to go. If it were not moved over, its
    // parent pointer would lead to a destroyed object.
    LinkLoose(second, TransformOf(child));
    const int32_t secondID = second.GetInstanceID();

    LogCapture log;
    gameObject.CheckConsistency();
    EXPECT_EQ(CountOccurrences(log.Text(), "GameObject has multiple Transform components! Merged into single one."), 1);
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    Transform& survivor = TransformOf(gameObject);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0), &survivor);
    EXPECT_NE(survivor.GetInstanceID(), secondID);
    EXPECT_FALSE(IsAlive(secondID));
    ASSERT_EQ(survivor.GetChildrenCount(), 1u);
    EXPECT_EQ(&survivor.GetChild(0), &TransformOf(child));
    EXPECT_EQ(TransformOf(child).GetParent(), &survivor);
}

// A transform in the wrong place is not treated as an error: it is moved to index 0 without a word
// in the log.
TEST_F(GameObjectConsistency, LaterTransformIsMovedToTheFront)
{
    GameObject& gameObject = Track(NewLooseGameObject("late", false));
    NewLooseComponent(gameObject, &g_TestPlainComponentType);
    Corva::Component& transform = NewLooseComponent(gameObject, &TypeRecords::Transform);
    LogCapture log;
    gameObject.CheckConsistency();
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0), &transform);
}

// The same double transform as in the merge test, but on a persistent object nothing is removed.
// The problem is reported and both components stay.
TEST_F(GameObjectConsistency, PersistentGameObjectKeepsBothTransformsWithThePrefabMessage)
{
    GameObject& gameObject = Track(NewLooseGameObject("prefab"));
    NewLooseComponent(gameObject, &TypeRecords::Transform);
    gameObject.SetIsPersistent(true);
    LogCapture log;
    gameObject.CheckConsistency();
    gameObject.SetIsPersistent(false);
    EXPECT_EQ(
        CountOccurrences(log.Text(),
                         "Prefab has multiple Transform components! Removing them automatically would not be safe."),
        1);
    EXPECT_EQ(gameObject.GetComponentCount(), 2);
}

// Damaged data read again into a component may name another game object:
// the one listing it must let it go, or destroying the component would leave
// that list pointing at freed memory.
TEST_F(GameObjectConsistency, AComponentReadAgainForAnotherGameObjectLeavesTheFormerOnesList)
{
    GameObject& first = Track(NewLooseGameObject("first", false));
    GameObject& second = Track(NewLooseGameObject("second", false));
    Corva::Component& component = NewLooseComponent(first, &g_TestPlainComponentType);
    Corva::Component& pattern = NewLooseComponent(second, &g_TestPlainComponentType);
    // Carries the state of pattern, which names the second object, over to component, which is
    // listed by the first.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCacheWriter().Begin(cacher);
        pattern.VirtualTransfer(writer);
        // Writing has to be completed before the buffer is read, since the reader below relies on
        // its final size.
        writer.GetCacheWriter().CompleteWriting();
    }
    {
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader;
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        component.VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }
    EXPECT_EQ(component.GetGameObjectPtr(), &second);
    // Reading changed the component's back pointer, so the former list must drop its entry at the
    // same moment. Otherwise nothing would lead back to that list when the component is destroyed.
    EXPECT_EQ(first.GetComponentIndex(&component), -1);
    DestroySingleObject(&component);
    EXPECT_EQ(first.GetComponentCount(), 0);
    EXPECT_EQ(second.GetComponentIndex(&pattern), 0);
}

// Builds a list of five entries with three kinds of damage: transform, recorder, the same recorder
// again, a foreign component and an orphan. The repair drops the duplicate and the foreign entry
// and adopts the orphan, leaving three.
TEST_F(GameObjectConsistency, DuplicateForeignAndOrphanEntriesAreRepaired)
{
    GameObject& gameObject = Track(NewLooseGameObject("repair"));
    Corva::Component& recorder = NewLooseComponent(gameObject, &g_TestRecorderType);
    // Adds a second entry for the same component, so the list holds one pointer twice.
    gameObject.AddComponentNoAttach(&recorder);

    // Listed here but owned by another game object.
    GameObject& other = Track(NewLooseGameObject("other", false));
    Corva::Component& foreign = NewLooseComponent(gameObject, &g_TestPlainComponentType);
    // This points the component at the other object but leaves the first list as it was, so both
    // objects now list it.
    other.AddComponentNoAttach(&foreign);

    // Listed here but owned by none.
    Corva::Component& orphan = NewLooseComponent(gameObject, &g_TestPlainComponentType);
    GameObject& holder = Track(NewLooseGameObject("holder", false));
    holder.AddComponentNoAttach(&orphan);
    // Leaving the holder clears the back pointer, while the entry in the first object's list
    // remains.
    holder.RemoveComponentAtIndex(0);
    ASSERT_EQ(orphan.GetGameObjectPtr(), nullptr);

    LogCapture log;
    gameObject.CheckConsistency();
    const std::string text = log.Text();
    EXPECT_EQ(CountOccurrences(text, "Object GameObject (named 'repair') has multiple entries of the same "
                                     "TestRecorder component. Removing it!"),
              1);
    EXPECT_EQ(CountOccurrences(text, "Failed to load component (TestPlainComponent)! Removing it!"), 1);
    EXPECT_EQ(CountOccurrences(text, "Component (TestPlainComponent) has a broken GameObject reference. Fixing!"), 1);
    ASSERT_EQ(gameObject.GetComponentCount(), 3);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(1), &recorder);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(2), &orphan);
    EXPECT_EQ(orphan.GetGameObjectPtr(), &gameObject);
    // The foreign component is taken off this list but not destroyed, and it still belongs to the
    // other object.
    EXPECT_EQ(foreign.GetGameObjectPtr(), &other);
    EXPECT_EQ(foreign.GetHideFlags(), 61u);
}

// Loading makes the same two repairs without CheckConsistency being called: the foreign entry is
// dropped and the orphan adopted.
TEST_F(GameObjectConsistency, LoadingRepairsComponentsThatNameAnotherOrNoGameObject)
{
    GameObject& lister = Track(NewLooseGameObject("lister", false));
    GameObject& other = Track(NewLooseGameObject("other", false));
    Corva::Component& foreign = NewLooseComponent(lister, &g_TestPlainComponentType);
    other.AddComponentNoAttach(&foreign);
    Corva::Component& orphan = NewLooseComponent(lister, &g_TestPlainComponentType);
    GameObject& holder = Track(NewLooseGameObject("holder", false));
    holder.AddComponentNoAttach(&orphan);
    holder.RemoveComponentAtIndex(0);

    LogCapture log;
    lister.AfterLoad(1);
    EXPECT_EQ(CountOccurrences(log.Text(), "Failed to load component (TestPlainComponent)! Removing it!"), 1);
    // The object was made without a transform and gets none here, so the adopted orphan is the one
    // entry left and moves from index 1 to 0.
    ASSERT_EQ(lister.GetComponentCount(), 1);
    EXPECT_EQ(lister.GetComponentPtrAtIndex(0), &orphan);
    EXPECT_EQ(orphan.GetGameObjectPtr(), &lister);

    // Once they agree, destroying either side leaves no pointer to freed memory.
    DestroySingleObject(&orphan);
    EXPECT_EQ(lister.GetComponentCount(), 0);
    EXPECT_EQ(foreign.GetGameObjectPtr(), &other);
}

} // namespace
