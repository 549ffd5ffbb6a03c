/*
 * Checks how game objects and components are created, refused and destroyed, and how root
 * transforms join and leave scenes. Most cases build a small hierarchy, clear the shared event
 * list, make one call and compare the exact sequence of events that the recorder components wrote.
 * Refusals are checked through the error text or the captured log, together with proof that
 * nothing changed. Instance IDs are taken before a destruction, because afterwards the references
 * may no longer be used.
 */
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"

#include "Runtime/Services/Callbacks/EngineCallbacks.h"

namespace
{
using Events = std::vector<std::string>;

class GameObjectUtility : public GameObjectTest
{
};

TEST_F(GameObjectUtility, CreatedGameObjectIsActiveWithItsComponents)
{
    // The capture has to exist before the creation, since the two bad class names are reported
    // during that call.
    LogCapture log;
    GameObject& gameObject =
        Track(*CreateGameObject("made", "CorvaEngine.Transform", "NoSuchClass", "GameObject", nullptr));
    EXPECT_STREQ(gameObject.GetName(), "made");
    EXPECT_TRUE(gameObject.IsActive());
    // Stops the test on a wrong count, because the next line reads index 0.
    ASSERT_EQ(gameObject.GetComponentCount(), 1);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0)->GetType(), &TypeRecords::Transform);
    EXPECT_EQ(CountOccurrences(log.Text(), "Can't add component because class 'NoSuchClass' doesn't exist!"), 1);
    EXPECT_EQ(CountOccurrences(log.Text(), "Can't add component because 'GameObject' is not derived from Component."),
              1);
}

TEST_F(GameObjectUtility, AddedComponentIsAttachedAnnouncedAndAwakened)
{
    // The host starts with a Transform at index 0 and a recorder at index 1, so the added
    // component is expected at index 2.
    GameObject& gameObject = Make("host", {&g_TestRecorderType});
    TestEvents().clear();
    Corva::Component* added = AddComponent(gameObject, &g_TestRecorderType);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(2), added);
    // The announcement appears twice because both recorders hear it, the old one and the new one.
    // The new component must thus be attached before it is announced, and its two AfterLoad calls
    // lie on either side of the announcement.
    EXPECT_EQ(TestEvents(), (Events{"AfterLoad:host:8", "OnDidAddComponent:host:TestRecorder",
                                    "OnDidAddComponent:host:TestRecorder", "AfterLoad:host:4"}));

    TestEvents().clear();
    // The unchecked variant adds the component without announcing it, although two recorders on
    // the host would hear it.
    EXPECT_NE(AddComponentUnchecked(gameObject, &g_TestPlainComponentType), nullptr);
    EXPECT_TRUE(TestEventsStartingWith("OnDidAddComponent").empty());
}

TEST_F(GameObjectUtility, RefusedAdditionsExplainThemselves)
{
    TypeRecord noFactory;
    // The record has no factory, so creation itself must fail. It carries the persistent type ID
    // of AudioReverbZone, which the expected message prints.
    MakeStandInType(noFactory, TypeRecords::AudioReverbZone, "NoFactory", nullptr);
    GameObject& gameObject = Make("target");
    GameObject& doomed = Make("doomed");
    doomed.Deactivate();
    // Marking alone puts the object in the state to be refused; it still exists, so its component
    // count can be compared below.
    doomed.MarkForDestroy();
    const struct
    {
        GameObject* gameObject;
        const TypeRecord* type;
        std::string message;
    } cases[] = {
        {&gameObject, &TypeRecords::Transform,
         "Can't add component 'Transform' to target because such a component is already added to the game object!"},
        {&gameObject, &TypeRecords::Behaviour,
         "Cannot add component of type 'Behaviour' because it is abstract. Add component of type that is derived "
         "from 'Behaviour' instead."},
        {&gameObject, &TypeRecords::GameObject,
         "Can't add component because 'GameObject' is not derived from Component."},
        {&gameObject, &noFactory,
         "Failure to create component of type 'NoFactory' (0x" +
             []
             {
                 char hex[16];
                 // Eight upper-case digits padded with zeros, as the message prints them: an ID of
                 // 255 would read 000000FF. With the terminator that takes 9 of the 16 bytes.
                 std::snprintf(hex, sizeof(hex), "%08X", unsigned(TypeRecords::AudioReverbZone.persistentTypeID));
                 return std::string(hex);
             }() +
             ")"},
        {&doomed, &g_TestPlainComponentType, "Can't add component to object that is being destroyed."},
    };
    for (const auto& c : cases)
    {
        // A fresh string per case, so a message left by the previous case cannot satisfy this one.
        core::string error;
        // Counted on the case's own object, since the last case uses a different one from the
        // others.
        const int before = c.gameObject->GetComponentCount();
        EXPECT_EQ(AddComponent(*c.gameObject, c.type, &error), nullptr) << c.message;
        EXPECT_EQ(std::string(error.c_str()), c.message);
        EXPECT_EQ(c.gameObject->GetComponentCount(), before);
    }
}

class DestroyObjects : public GameObjectTest
{
};

TEST_F(DestroyObjects, GameObjectGoesWithItsSubtreeChildrenFirst)
{
    GameObject& parent = Make("P", {&g_TestRecorderType});
    GameObject& child = Make("C", {&g_TestRecorderType});
    GameObject& sibling = Make("S");
    ASSERT_TRUE(TransformOf(child).SetParent(&TransformOf(parent)));
    // Taken while everything is alive. They cover the parent, the child and the child's own
    // components, so a component left behind would show up.
    const int32_t ids[] = {parent.GetInstanceID(), child.GetInstanceID(), TransformOf(child).GetInstanceID(),
                           RecorderOf(child).GetInstanceID()};
    TestEvents().clear();
    DestroyObjectChecked(&parent);
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id));
    EXPECT_TRUE(IsAlive(sibling.GetInstanceID()));
    // The phases run in different directions: deactivation and the final destruction take the
    // child first, while WillDestroy takes the parent first. All of the subtree is deactivated
    // before the first WillDestroy.
    EXPECT_EQ(TestEvents(),
              (Events{"Deactivate:C:2", "Deactivate:P:2", "WillDestroy:P", "WillDestroy:C", "Destroy:C", "Destroy:P"}));
}

TEST_F(DestroyObjects, ComponentIsDeactivatedRemovedAndDestroyed)
{
    GameObject& gameObject = Make("G", {&g_TestRecorderType, &g_TestRecorderType});
    // Index 0 is the Transform, so this is the first of the two recorders. The second one stays,
    // which leaves a count of 2.
    Corva::Component* first = gameObject.GetComponentPtrAtIndex(1);
    const int32_t id = first->GetInstanceID();
    TestEvents().clear();
    DestroyObjectChecked(first);
    EXPECT_FALSE(IsAlive(id));
    EXPECT_EQ(gameObject.GetComponentCount(), 2);
    // Removal comes before destruction. The last event names the class instead of G, as the
    // component is already off its game object.
    EXPECT_EQ(TestEvents(), (Events{"Deactivate:G:1", "WillDestroy:G", "OnDidRemoveComponent:G:TestRecorder",
                                    "Destroy:TestRecorder"}));

    // A component that never had a game object takes the same call and is simply destroyed.
    Corva::Component& detached = NewDetachedComponent(&g_TestPlainComponentType);
    const int32_t detachedID = detached.GetInstanceID();
    DestroyObjectChecked(&detached);
    EXPECT_FALSE(IsAlive(detachedID));
}

TEST_F(DestroyObjects, RefusalsLeaveEverythingInPlace)
{
    GameObject& gameObject = Make("keep", {&g_TestPlainComponentType});
    Transform& transform = TransformOf(gameObject);
    Corva::Component& plain = *gameObject.QueryComponent<TestPlainComponent>();
    // The shared text stops just before the word that differs: the plain call says "transform
    // component", the forced one "Transform component".
    const std::string transformMessage = "Can't destroy Transform component of 'keep'. If you want to destroy the game "
                                         "object, please call 'Destroy' on the game object instead. Destroying the ";
    const struct
    {
        const char* name;
        std::function<void()> destroy;
        std::string message;
    } cases[] = {
        {"transform", [&] { DestroyObjectChecked(&transform); },
         transformMessage + "transform component is not allowed."},
        {"forced transform", [&] { DestroyObjectChecked(&transform, true); },
         transformMessage + "Transform component is not allowed."},
        {"component in a restricted callback",
         [&]
         {
             // The restriction covers the one call and is lifted again at once, or it would still
             // be in force for the following cases.
             const uint32_t previous = SetCallbackRestrictionFlags(1);
             DestroyObjectChecked(&plain);
             SetCallbackRestrictionFlags(previous);
         },
         "Destroying components immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
        {"game object in a restricted callback",
         [&]
         {
             const uint32_t previous = SetCallbackRestrictionFlags(1);
             DestroyObjectChecked(&gameObject);
             SetCallbackRestrictionFlags(previous);
         },
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
    };
    // All cases work on the same objects, which is possible because each call must leave them
    // alive. The count of 2 is the Transform and the plain component.
    for (const auto& c : cases)
    {
        // One capture per case, so the message has to come from this call.
        LogCapture log;
        c.destroy();
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.name << ": " << log.Text();
        EXPECT_TRUE(IsAlive(transform.GetInstanceID())) << c.name;
        EXPECT_TRUE(IsAlive(plain.GetInstanceID())) << c.name;
        EXPECT_EQ(gameObject.GetComponentCount(), 2) << c.name;
    }
}

TEST_F(DestroyObjects, GameObjectsInTheMiddleOfAWalkAreNotDestroyed)
{
    GameObject& parent = Make("P");
    GameObject& a = Make("A", {&g_TestRecorderType});
    GameObject& b = Make("B");
    ASSERT_TRUE(TransformOf(a).SetParent(&TransformOf(parent)));
    ASSERT_TRUE(TransformOf(b).SetParent(&TransformOf(parent)));
    // Runs while the parent's deactivation is passing through A. The three calls hit three
    // separate guards: B through its parent, A itself, and a component on A.
    RecorderOf(a).hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event != "Deactivate")
            return;
        self.hook = nullptr;
        DestroyObjectChecked(&b);
        DestroyObjectChecked(&a);
        DestroyObjectChecked(&self);
    };
    LogCapture log;
    parent.Deactivate();
    EXPECT_TRUE(IsAlive(b.GetInstanceID()));
    EXPECT_TRUE(IsAlive(a.GetInstanceID()));
    // The texts do not contain one another, so each count belongs to one guard. B and A having
    // survived shows that the calls were refused, not just logged.
    EXPECT_EQ(
        CountOccurrences(log.Text(), "Cannot destroy GameObject while it's parent is being activated or deactivated."),
        1);
    EXPECT_EQ(CountOccurrences(log.Text(), "Cannot destroy GameObject while it is being activated or deactivated."), 1);
    EXPECT_EQ(
        CountOccurrences(log.Text(), "Cannot destroy Component while GameObject is being activated or deactivated."),
        1);
}

TEST_F(DestroyObjects, SecondDestructionIsReported)
{
    GameObject& gameObject = Make("twice", {&g_TestRecorderType});
    // Keeps the hook to one pass, so the nested calls are made and counted once.
    bool again = false;
    RecorderOf(gameObject).hook = [&](TestRecorder& self, const std::string& event)
    {
        if (event == "WillDestroy" && !again)
        {
            again = true;
            LogCapture log;
            DestroyObjectChecked(&gameObject);
            DestroyObjectChecked(&self);
            // Both nested calls, for the game object and for its component, give the same message,
            // hence 2.
            EXPECT_EQ(CountOccurrences(log.Text(), "Destroying object multiple times. Don't use DestroyImmediate on "
                                                   "the same object in OnDisable or OnDestroy."),
                      2);
        }
    };
    const int32_t id = gameObject.GetInstanceID();
    DestroyObjectChecked(&gameObject);
    // Without this check the test would pass unnoticed if the hook never ran, since its
    // expectations are inside the hook.
    EXPECT_TRUE(again);
    EXPECT_FALSE(IsAlive(id));
}

class SceneRoots : public GameObjectTest
{
};

TEST_F(SceneRoots, LoadedRootsJoinTheLoadingSceneBeforeTheActiveOne)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    SceneRecord active(kMemSceneManager);
    SceneRecord loading(kMemSceneLoad);
    // A scene must be loaded to become active. The first call below succeeds, the repeat returns
    // false as the scene is already active, and the one not yet loaded is refused.
    active.state = SceneRecord::kLoaded;
    ASSERT_TRUE(manager.SetActiveScene(&active));
    EXPECT_FALSE(manager.SetActiveScene(&active));
    EXPECT_FALSE(manager.SetActiveScene(&loading));

    GameObject& first = Track(NewLooseGameObject("first"));
    TransformOf(first).AfterLoad(3);
    EXPECT_EQ(TransformOf(first).GetScene(), &active);

    // While a scene is being activated, new roots go to it even though GetActiveOrActivatingScene
    // still returns the loaded active one.
    manager.PushActivatingScene(&loading);
    EXPECT_EQ(manager.GetActiveOrActivatingScene(), &active);
    GameObject& second = Track(NewLooseGameObject("second"));
    TransformOf(second).AfterLoad(3);
    EXPECT_EQ(TransformOf(second).GetScene(), &loading);
    EXPECT_EQ(second.GetSceneHandle(), loading.handle);
    // Ending the activation marks the scene loaded but does not make it the active one.
    manager.PopActivatingScene(&loading, 1);
    EXPECT_EQ(loading.state, SceneRecord::kLoaded);
    EXPECT_EQ(manager.GetActiveScene(), &active);

    GameObject& asset = Track(NewLooseGameObject("asset"));
    // The flags are set before AfterLoad, which is the step that picks the scene; a persistent
    // root gets none.
    asset.SetIsPersistent(true);
    TransformOf(asset).SetIsPersistent(true);
    TransformOf(asset).AfterLoad(3);
    EXPECT_EQ(TransformOf(asset).GetScene(), nullptr);
    TransformOf(asset).SetIsPersistent(false);
    asset.SetIsPersistent(false);

    // One root each: the asset has joined neither scene.
    EXPECT_EQ(active.roots.size(), 1u);
    EXPECT_EQ(loading.roots.size(), 1u);
    // Roots that outlive their scene are left without one.
    SceneRecord* gone = new SceneRecord(kMemSceneLoad);
    RuntimeSceneManager::AddRootToScene(*gone, TransformOf(asset));
    // Allocated on the heap so that it can end here while the asset is still among its roots. The
    // scene has to unlink the root, or its list node would point into freed memory.
    delete gone;
    EXPECT_EQ(TransformOf(asset).GetScene(), nullptr);
    EXPECT_FALSE(TransformOf(asset).GetSceneRootNode().IsInList());

    TestEvents().clear();
    // The roots are destroyed while both scenes still exist, so the test can see them leave the
    // lists.
    for (GameObject* gameObject : {&first, &second})
        DestroyObjectChecked(gameObject);
    EXPECT_TRUE(active.roots.empty());
    EXPECT_TRUE(loading.roots.empty());
}

// The callback is a plain function and cannot capture anything, so the names go to this function's
// static list.
std::vector<std::string>& RootEvents()
{
    static std::vector<std::string> events;
    return events;
}

void OnRootAdded(GameObject& gameObject)
{
    RootEvents().push_back(gameObject.GetName());
}

TEST_F(SceneRoots, NewRootsAreAnnounced)
{
    EngineCallbacks::Get().rootAddedToScene.Register(&OnRootAdded);
    SceneRecord scene(kMemSceneLoad);
    GameObject& gameObject = Make("announced");
    // Drops whatever was announced while the game object was made, or left from before.
    RootEvents().clear();
    RuntimeSceneManager::AddRootToScene(scene, TransformOf(gameObject));
    // Adding a root to the scene it is already in must be silent, so one name is expected from two
    // calls.
    RuntimeSceneManager::AddRootToScene(scene, TransformOf(gameObject));
    EXPECT_EQ(RootEvents(), (std::vector<std::string>{"announced"}));
    RuntimeSceneManager::RemoveRootFromScene(TransformOf(gameObject));
    EXPECT_EQ(TransformOf(gameObject).GetScene(), nullptr);
    // The callback list is global; left registered, the function would go on recording in later
    // tests.
    EngineCallbacks::Get().rootAddedToScene.Unregister(&OnRootAdded);
}
} // namespace
