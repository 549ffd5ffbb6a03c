/*
 * Checks which objects may be destroyed, what is logged when a request is refused, and how a whole
 * hierarchy is taken apart. The first group of tests asks the two checks directly and then sends
 * single objects through DestroyObjectChecked, with and without force. The second group destroys
 * hierarchies, with and without the batch delete thread, and also from inside a deactivation
 * callback. Destruction order is gathered in a static list that has to be cleared before the
 * destroy being measured, and a fake persistent manager takes the global one's place for as long
 * as it lives.
 */
#include "Runtime/Player/BatchDelete.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"
#include "tests/Runtime/GameObjects/GameObjectServicesTestSupport.h"

namespace
{
namespace TR = TypeRecords;
using Classes = std::vector<const TypeRecord*>;
using Entry = std::pair<std::string, int32_t>;

// The rows below that expect this text also expect instance ID 0, so the entry is not tied to the
// object it is about.
const char kMultipleTimes[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

class DestroyRules : public GameObjectServicesTest
{
};

TEST_F(DestroyRules, CheckDestroyAllowedRefusesObjectsMarkedNotNow)
{
    GameObject& gameObject = Make("busy");
    // Null counts as allowed, just like an ordinary object.
    EXPECT_TRUE(CheckDestroyAllowed(nullptr));
    EXPECT_TRUE(CheckDestroyAllowed(&gameObject));
    // Nothing but this flag changes between the accepted check above and the refused one below.
    gameObject.SetHideFlags(64);
    EntryCapture capture;
    EXPECT_FALSE(CheckDestroyAllowed(&gameObject));
    EXPECT_EQ(capture.entries, (std::vector<Entry>{{"Destroying object \"busy\" is not allowed at this time.",
                                                    gameObject.GetInstanceID()}}));
    // While 64 is set the object is refused, so the flag is taken off before the fixture tears
    // down.
    gameObject.SetHideFlags(0);
}

TEST_F(DestroyRules, CanRemoveComponentNamesTheDependents)
{
    FakeScripting scripting;
    FakeClass& audioUser = scripting.NewClass("AudioUser");
    // The script requires a native class. The AudioSource row below shows that this does not stop
    // the source from being removed.
    audioUser.required = {&scripting.NewNativeClass(TR::AudioSource)};
    scripting.LoadScript(audioUser);

    // Only the joint is asked for, yet the table finds a Rigidbody2D here: adding a component also
    // adds the ones it requires. The same goes for the Camera under FlareLayer and GUILayer and
    // for the AudioSource under the script.
    GameObject& joint = Make("joint", {&TR::SpringJoint2D});
    GameObject& twoBodies = Make("twoBodies", {&TR::SpringJoint2D});
    // A second body, added past the usual checks. With two of them, removing one still leaves the
    // joint a body to depend on, so that row expects true where the object with a single body
    // expects false.
    AddComponentUnchecked(twoBodies, &TR::Rigidbody2D);
    GameObject& camera = Make("camera", {&TR::FlareLayer, &TR::GUILayer});
    GameObject& scripted = Make("scripted");
    AddComponent(scripted, &TR::MonoBehaviour, AsClass(audioUser), nullptr);
    AddComponent(scripted, &TR::MonoBehaviour, AsClass(audioUser), nullptr);

    const struct
    {
        Corva::Component* component;
        bool removable;
        std::string message;
    } cases[] = {
        {joint.QueryComponent(&TR::Rigidbody2D), false, "Can't remove Rigidbody2D because SpringJoint2D depends on it"},
        {twoBodies.QueryComponent(&TR::Rigidbody2D), true, ""},
        {camera.QueryComponent(&TR::Camera), false, "Can't remove Camera because FlareLayer, GUILayer depends on it"},
        {camera.QueryComponent(&TR::FlareLayer), true, ""},
        // Only the built-in table counts, not what scripts require.
        {scripted.QueryComponent(&TR::AudioSource), true, ""},
        {scripted.QueryComponent(&TR::MonoBehaviour), true, ""},
        {joint.GetTransformPtr(), false,
         "Can't destroy Transform component of 'joint'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the transform component is not allowed."},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.component, nullptr) << c.message;
        // Starts filled on purpose. A removable component expects an empty message, so the check
        // must clear the string itself and not merely leave it alone.
        core::string error("left over");
        EXPECT_EQ(CanRemoveComponent(*c.component, &error), c.removable) << c.message;
        EXPECT_EQ(std::string(error.c_str()), c.message);
    }
    // A component outside any game object is refused, but without a text. An empty message
    // therefore does not mean that removal is possible; the return value has to be read.
    Corva::Component& detached = NewDetachedComponent(&TR::AudioSource);
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(detached, &error));
    EXPECT_TRUE(error.empty());
    DestroyObjectChecked(&detached);
}

// Each row requests one destroy, expects exactly one log entry and then finds the object still
// alive. The component refused for its dependent is destroyed with force afterwards, to show which
// refusal force can override.
TEST_F(DestroyRules, EachRowLogsWithTheInstanceIDItGives)
{
    FakeScripting scripting;
    FakeClass& behaviourClass = scripting.NewClass("Leaving");
    scripting.LoadScript(behaviourClass);
    GameObject& camera = Make("camera", {&TR::FlareLayer});
    Corva::Component& cameraComponent = *camera.QueryComponent(&TR::Camera);
    GameObject& rect = Make("rect");
    Corva::Component& rectTransform = *AddComponent(rect, &TR::UI_RectTransform);
    GameObject& leaving = Make("leaving");
    Corva::Component& behaviour = *AddComponent(leaving, &TR::MonoBehaviour, AsClass(behaviourClass), nullptr);
    // Makes the fake report this behaviour as already on its way out, without a real destroy being
    // under way.
    scripting.beingDestroyed.insert(&behaviour);
    GameObject& doomed = Make("doomed", {&TR::AudioSource});
    doomed.Deactivate();
    // From here on DestroyObjectChecked refuses this object and its components, which is why the
    // test finally removes it with DestroyGameObjectHierarchy.
    doomed.MarkForDestroy();

    const struct
    {
        const char* name;
        Object* object;
        // Force skips only the dependency rule. The forced rows here, a behaviour being destroyed
        // and a derived transform, are refused all the same.
        bool force;
        std::string message;
        // Instance ID expected in the log entry; 0 where the message names no object.
        int32_t instanceID;
    } cases[] = {
        {"behaviour being destroyed", &behaviour, true, kMultipleTimes, 0},
        {"component of a game object being destroyed", doomed.QueryComponent(&TR::AudioSource), false, kMultipleTimes,
         0},
        {"required component", &cameraComponent, false, "Can't remove Camera because FlareLayer depends on it",
         cameraComponent.GetInstanceID()},
        {"plain transform", camera.GetTransformPtr(), false,
         "Can't destroy Transform component of 'camera'. If you want to destroy the game object, please call "
         "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
         camera.GetTransformPtr()->GetInstanceID()},
        {"derived transform, forced", &rectTransform, true,
         "Can't destroy RectTransform component of 'rect'. If you want to destroy the game object, please call "
         "'Destroy' on the game object instead. Destroying the RectTransform component is not allowed.",
         rectTransform.GetInstanceID()},
        {"game object being destroyed", &doomed, false, kMultipleTimes, 0},
    };
    for (const auto& c : cases)
    {
        // Read before the call: had the object been destroyed by mistake, asking it afterwards
        // would touch freed memory.
        const int32_t id = c.object->GetInstanceID();
        // A new capture for each row, so that the comparison sees this row's entry alone.
        EntryCapture capture;
        DestroyObjectChecked(c.object, c.force);
        EXPECT_EQ(capture.entries, (std::vector<Entry>{{c.message, c.instanceID}})) << c.name;
        EXPECT_TRUE(IsAlive(id)) << c.name;
    }
    // The behaviour would be refused even with force while it is in this set, so it is taken out
    // before the fixture ends.
    scripting.beingDestroyed.clear();

    // Forced, the required component goes; its dependent stays.
    const int32_t cameraID = cameraComponent.GetInstanceID();
    // The table refused this very component without force because FlareLayer depends on it.
    DestroyObjectChecked(&cameraComponent, true);
    EXPECT_FALSE(IsAlive(cameraID));
    EXPECT_EQ(ClassesOf(camera), (Classes{&TR::Transform, &TR::FlareLayer}));

    // Neither a component nor a game object: destroyed at once.
    Object* asset = CreateObjectFromType(&TypeRecords::TagManager, 0, kMemBaseObject, kCreateObjectDefault);
    const int32_t assetID = asset->GetInstanceID();
    DestroyObjectChecked(asset);
    EXPECT_FALSE(IsAlive(assetID));
    DestroyGameObjectHierarchy(doomed);
}

// Records the order in which the object model lets objects go.
std::vector<int32_t>& UnregisteredIDs()
{
    // Shared by the whole process and never emptied on its own, so IDs from earlier destroys stay
    // until a test clears it.
    static std::vector<int32_t> ids;
    return ids;
}

// Appends the object's ID to the shared list when it is about to be destroyed. The callback
// captures nothing and gets a null user pointer, so it reaches the list through UnregisteredIDs.
void WatchUnregistration(Object& object)
{
    AddObjectEventCallback(
        &object,
        [](void*, Object* sender, int32_t eventType)
        {
            // The callback is given the event type, and other events must not add a second entry
            // for the same object.
            if (eventType == kObjectEventWillDestroy)
                UnregisteredIDs().push_back(sender->GetInstanceID());
        },
        nullptr);
}

// Installs itself as the global persistent manager on construction and puts the former one back on
// destruction, so instances must end in reverse order of creation. Loads find nothing; only
// MakeObjectUnpersistent does any work.
class FakePersistentManager : public PersistentManagerInterface
{
public:
    FakePersistentManager() : m_Previous(GetPersistentManagerInterface()) { SetPersistentManagerInterface(this); }
    ~FakePersistentManager() override { SetPersistentManagerInterface(m_Previous); }

    Object* LoadObject(int32_t) override { return nullptr; }
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override
    {
        // Recorded before the lookup, so a call for an ID that is no longer in the table still
        // shows up.
        calls.emplace_back(instanceID, mode);
        if (ObjectTable* table = GetObjectTable())
            if (Object* object = table->Find(instanceID))
                object->SetIsPersistent(false);
    }
    bool IsObjectAvailable(int32_t) override { return false; }
    Object* FindLoadedObjectThreadSafe(int32_t) override { return nullptr; }
    Object* FindOrLoadObjectThreadSafe(int32_t) override { return nullptr; }
    void InstanceIDToLocalIdentifier(int32_t, LocalSerializedObjectIdentifier&) override {}
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier&) override { return 0; }

    // Instance ID and mode of each MakeObjectUnpersistent call, in call order.
    std::vector<std::pair<int32_t, int32_t>> calls;

private:
    // Not owned. It is read in the initializer list, before the constructor body replaces the
    // global pointer.
    PersistentManagerInterface* m_Previous;
};

class DestroyHierarchy : public GameObjectServicesTest
{
protected:
    // The base fixture tears down first, while a deletion thread may still be there to take its
    // objects. Stopping comes last and must also cope with no thread running, since one test never
    // starts one and another has already stopped it.
    void TearDown() override
    {
        GameObjectServicesTest::TearDown();
        StopBatchDeleteThread();
    }
};

// The 303 objects split into 256 and 47. The second message takes as much room as the first
// although it is partly filled: each is 8 + 256 * 8 = 2056 bytes, so the write position ends at
// 4112.
TEST_F(DestroyHierarchy, GoesToTheDeletionThreadInBatchesOfAtMost256)
{
    CreateBatchDeleteThread();
    FakePersistentManager persistentManager;
    GameObject& root = Make("root", {&TypeRecords::AudioSource});
    std::vector<GameObject*> gameObjects{&root};
    // 1 + 150 game objects with their transforms and the root's audio source: 303 objects.
    for (int i = 0; i < 150; ++i)
    {
        GameObject& child = Make("child");
        // Ten children per parent, filled in order: children 0 to 9 go under the root, 10 to 19
        // under child 0, and child 149 under gameObjects[14]. The parent is always in the list
        // already, and the tree becomes several levels deep.
        ASSERT_TRUE(TransformOf(child).SetParent(&TransformOf(*gameObjects[i / 10])));
        gameObjects.push_back(&child);
    }
    // Maps each component to its game object and each child game object to its parent game object.
    // The root has no parent and so no entry.
    std::map<int32_t, int32_t> parentOf;
    std::vector<int32_t> allIDs;
    for (GameObject* gameObject : gameObjects)
    {
        WatchUnregistration(*gameObject);
        allIDs.push_back(gameObject->GetInstanceID());
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            WatchUnregistration(gameObject->GetComponentAtIndex(i));
            parentOf[gameObject->GetComponentAtIndex(i).GetInstanceID()] = gameObject->GetInstanceID();
            allIDs.push_back(gameObject->GetComponentAtIndex(i).GetInstanceID());
        }
        if (Transform* parent = TransformOf(*gameObject).GetParent())
            parentOf[gameObject->GetInstanceID()] = parent->GetGameObject().GetInstanceID();
    }
    // A persistent child is made unpersistent first, as destroyed.
    GameObject& persistent = *gameObjects[150];
    // This is the last child made and has no children of its own.
    persistent.SetIsPersistent(true);
    const int32_t persistentID = persistent.GetInstanceID();

    // Drops IDs left over from earlier destroys, so that the list holds this hierarchy only.
    UnregisteredIDs().clear();
    DestroyObjectChecked(&root);
    for (int32_t id : allIDs)
        EXPECT_FALSE(IsAlive(id));
    EXPECT_EQ(persistentManager.calls, (std::vector<std::pair<int32_t, int32_t>>{{persistentID, 1}}));

    // Two messages: 256 slots, then 256 slots of which 47 are used.
    EXPECT_EQ(GetBatchDeleteStream()->GetPublishedWritePosition(), 2u * (8 + 256 * 8));
    // Together with the liveness checks this rules out an object reported twice or not at all, and
    // the position lookups below rely on each ID being present.
    ASSERT_EQ(UnregisteredIDs().size(), allIDs.size());
    // Every object goes after everything below it: a game object after its
    // components and its children.
    std::map<int32_t, size_t> position;
    // Turns the sequence into an index by ID. A smaller position means destroyed earlier, so the
    // root's audio source must have a lower one than the root.
    for (size_t i = 0; i < UnregisteredIDs().size(); ++i)
        position[UnregisteredIDs()[i]] = i;
    for (const auto& [id, parent] : parentOf)
        EXPECT_LT(position.at(id), position.at(parent));
}

// The root is destroyed while a game object below it is being deactivated. The root goes, but the
// busy object is cut loose with its own children and becomes a root, with a single refusal logged
// for it.
TEST_F(DestroyHierarchy, ASubtreeInTheMiddleOfActivationSurvivesAsARoot)
{
    // Both passes expect the same result, so survival must not depend on the deletion thread.
    for (const bool withThread : {false, true})
    {
        if (withThread)
            CreateBatchDeleteThread();
        GameObject& root = Make("root");
        GameObject& middle = Make("middle", {&g_TestRecorderType});
        GameObject& leaf = Make("leaf");
        ASSERT_TRUE(TransformOf(middle).SetParent(&TransformOf(root)));
        ASSERT_TRUE(TransformOf(leaf).SetParent(&TransformOf(middle)));
        const int32_t rootID = root.GetInstanceID();
        // Limits the hook to one nested destroy. The root is gone after the first, so a further
        // Deactivate event must not use that reference again.
        bool destroyed = false;
        EntryCapture capture;
        // Called while the middle object's components are being deactivated.
        RecorderOf(middle).hook = [&](TestRecorder&, const std::string& event)
        {
            if (event == "Deactivate" && !destroyed)
            {
                destroyed = true;
                DestroyGameObjectHierarchy(root);
            }
        };
        // Runs the hook, and with it the destroy of the root, before this call returns.
        middle.SetActive(false);
        ASSERT_TRUE(destroyed) << withThread;
        // The hook refers to locals of this pass and must not outlive them.
        RecorderOf(middle).hook = nullptr;
        EXPECT_FALSE(IsAlive(rootID));
        ASSERT_TRUE(IsAlive(middle.GetInstanceID()));
        ASSERT_TRUE(IsAlive(leaf.GetInstanceID()));
        // The link to the dead parent is cut, while the leaf below keeps its place under the
        // middle object.
        EXPECT_EQ(TransformOf(middle).GetParent(), nullptr);
        EXPECT_EQ(TransformOf(leaf).GetParent(), &TransformOf(middle));
        EXPECT_TRUE(HierarchyIsConsistent(TransformOf(leaf)));
        // The object model adds its own complaints about the nested walk.
        std::vector<Entry> refusals;
        // Searching backwards from position 0 can match only at the start, so this keeps the
        // entries that begin with the prefix.
        for (const Entry& entry : capture.entries)
            if (entry.first.rfind("Cannot destroy", 0) == 0)
                refusals.push_back(entry);
        // One entry, for the busy object alone: the leaf survives with it but is not reported
        // separately.
        EXPECT_EQ(refusals, (std::vector<Entry>{{"Cannot destroy GameObject while it is being activated or "
                                                 "deactivated.",
                                                 middle.GetInstanceID()}}));
        // Deactivation is over, so the survivor can be requested for destruction now, before the
        // thread is stopped and the next pass starts.
        DestroyObjectChecked(&middle);
        StopBatchDeleteThread();
    }
}

// Here the busy object is itself the one to be destroyed. Its parent is staying, so unlike in the
// test above the refusal must leave the hierarchy untouched.
TEST_F(DestroyHierarchy, AGameObjectInTheMiddleOfActivationKeepsItsPlace)
{
    GameObject& parent = Make("parent");
    GameObject& busy = Make("busy", {&g_TestRecorderType});
    ASSERT_TRUE(TransformOf(busy).SetParent(&TransformOf(parent)));
    bool destroyed = false;
    EntryCapture capture;
    RecorderOf(busy).hook = [&](TestRecorder&, const std::string& event)
    {
        if (event == "Deactivate" && !destroyed)
        {
            destroyed = true;
            DestroyGameObjectHierarchy(busy);
        }
    };
    busy.SetActive(false);
    ASSERT_TRUE(destroyed);
    RecorderOf(busy).hook = nullptr;
    ASSERT_TRUE(IsAlive(busy.GetInstanceID()));
    // A refused destroy must not leave the object marked as if it were going.
    EXPECT_FALSE(busy.IsDestroying());
    EXPECT_EQ(TransformOf(busy).GetParent(), &TransformOf(parent));
    // The link is checked from both ends: the child still names its parent, and the parent still
    // lists exactly this one child.
    ASSERT_EQ(TransformOf(parent).GetChildrenCount(), 1u);
    EXPECT_EQ(&TransformOf(parent).GetChild(0), &TransformOf(busy));
    EXPECT_TRUE(HierarchyIsConsistent(TransformOf(busy)));
    std::vector<Entry> refusals;
    for (const Entry& entry : capture.entries)
        if (entry.first.rfind("Cannot destroy", 0) == 0)
            refusals.push_back(entry);
    EXPECT_EQ(refusals, (std::vector<Entry>{{"Cannot destroy GameObject while it is being activated or deactivated.",
                                             busy.GetInstanceID()}}));
}
} // namespace
