/*
 * Checks the lookups that work on live game objects: broadcasts, the main camera, component
 * searches through children, parents and script classes, tag names, and the texts that describe an
 * object. Each test builds a small scene and compares exact pointers, IDs or strings, including
 * the answers for null and for objects outside a hierarchy. Tests with scripts load their classes
 * into a FakeScripting before adding behaviours of them. The tag test puts its own TagManager in
 * the global slot and empties the slot again before destroying it.
 */
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "tests/Runtime/GameObjects/GameObjectServicesTestSupport.h"

namespace
{
namespace TR = TypeRecords;
using Entry = std::pair<std::string, int32_t>;

class GameObjectQueries : public GameObjectServicesTest
{
};

TEST_F(GameObjectQueries, BroadcastReachesActiveGameObjectsThatStillExist)
{
    GameObject& first = Make("first", {&g_TestRecorderType});
    GameObject& second = Make("second", {&g_TestRecorderType});
    GameObject& inactive = Make("inactive", {&g_TestRecorderType});
    // Its recorder would log the message too, so silence from this object shows that inactive ones
    // are skipped.
    inactive.SetActive(false);
    // Whichever receives first destroys the other and makes a new one.
    for (GameObject* gameObject : {&first, &second})
    {
        GameObject* other = gameObject == &first ? &second : &first;
        RecorderOf(*gameObject).hook = [this, other](TestRecorder& self, const std::string& event)
        {
            if (event != "OnLayersChanged")
                return;
            self.hook = nullptr;
            if (IsAlive(other->GetInstanceID()))
            {
                RecorderOf(*other).hook = nullptr;
                DestroyObjectChecked(other);
                Make("latecomer", {&g_TestRecorderType});
            }
        };
    }
    // Events from building the scene are dropped, so that what follows comes from the broadcast.
    TestEvents().clear();
    MessageData data;
    SendMessageToEveryGameObject(kOnLayersChanged, data);
    const std::vector<std::string> received = TestEventsStartingWith("OnLayersChanged");
    // Four objects could have answered. The inactive one, the one destroyed on the way and the one
    // made during the broadcast must all stay out, which leaves one.
    ASSERT_EQ(received.size(), 1u);
    // The order of the broadcast is not fixed, so either of the two may have been first.
    EXPECT_TRUE(received[0] == "OnLayersChanged:first" || received[0] == "OnLayersChanged:second") << received[0];
}

TEST_F(GameObjectQueries, MainCameraIsTheFirstEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject& untagged = Make("untagged", {&TR::Camera});
    EXPECT_EQ(FindMainCamera(), nullptr);

    GameObject& tagged = Make("tagged", {&TR::Camera});
    // 5 is the tag that the name MainCamera resolves to in the tag test below.
    tagged.SetTag(5);
    Corva::Component* camera = tagged.QueryComponent(&TR::Camera);
    EXPECT_EQ(FindMainCamera(), camera);
    // From here one condition is broken at a time: first the camera is disabled, then it is
    // enabled again and its game object is made inactive.
    camera->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), nullptr);
    // Put back so that the next null result can only come from the inactive game object.
    camera->SetEnabled(true);
    tagged.SetActive(false);
    EXPECT_EQ(FindMainCamera(), nullptr);
    // This camera is enabled and active, so the tag alone keeps it from being chosen.
    untagged.SetTag(6);
    EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(GameObjectQueries, ComponentLookupsInChildrenAndParents)
{
    GameObject& root = Make("root", {&TR::AudioSource});
    GameObject& a = Make("a", {&TR::AudioSource, &TR::AudioSource});
    GameObject& b = Make("b", {&TR::AudioSource});
    GameObject& c = Make("c");
    // The tree is root over a and b, with c under a. The two sources on a make the order within
    // one object visible, and c has none, so a search upwards from it has to climb.
    ASSERT_TRUE(TransformOf(a).SetParent(&TransformOf(root)));
    ASSERT_TRUE(TransformOf(b).SetParent(&TransformOf(root)));
    ASSERT_TRUE(TransformOf(c).SetParent(&TransformOf(a)));
    b.SetActive(false);

    // Lists the audio sources of this one game object in component order, without looking at its
    // children.
    auto sources = [](GameObject& gameObject)
    {
        std::vector<Corva::Component*> found;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentAtIndex(i).GetType() == &TR::AudioSource)
                found.push_back(&gameObject.GetComponentAtIndex(i));
        return found;
    };
    for (const bool includeInactive : {false, true})
    {
        // The expected order is the root's own source, then the two of a, then that of b, which
        // counts only when inactive objects are included: three components in the first pass, four
        // in the second.
        std::vector<Corva::Component*> expected = sources(root);
        for (Corva::Component* each : sources(a))
            expected.push_back(each);
        if (includeInactive)
            for (Corva::Component* each : sources(b))
                expected.push_back(each);
        dynamic_array<Corva::Component*> found(kMemTempAlloc);
        // Asks for the base class AudioBehaviour and still expects the AudioSource components, so
        // derived classes match.
        GetComponentsInChildren(root, includeInactive, &TR::AudioBehaviour, found);
        EXPECT_EQ(std::vector<Corva::Component*>(found.begin(), found.end()), expected) << includeInactive;
    }

    // c has no source, so the answer is the first of the two on its parent.
    EXPECT_EQ(GetComponentInParent(c, &TR::AudioSource), sources(a)[0]);
    // The search starts at the object itself: a gets its own transform, not the root's.
    EXPECT_EQ(GetComponentInParent(a, &TR::Transform), a.GetTransformPtr());
    // Nothing up to the root has a camera, so the climb ends with null.
    EXPECT_EQ(GetComponentInParent(c, &TR::Camera), nullptr);
    // Created with no class names at all, so there is nothing to find and nowhere to climb.
    GameObject& bare = Track(*CreateGameObject("bare", nullptr));
    EXPECT_EQ(GetComponentInParent(bare, &TR::AudioSource), nullptr);

    // A component gives the transform of its game object and a game object gives its own. Null,
    // and a component without a game object, give null.
    EXPECT_EQ(GetTransformOf(sources(a)[1]), a.GetTransformPtr());
    EXPECT_EQ(GetTransformOf(&c), c.GetTransformPtr());
    EXPECT_EQ(GetTransformOf(nullptr), nullptr);
    Corva::Component& detached = NewDetachedComponent(&TR::AudioSource);
    EXPECT_EQ(GetTransformOf(&detached), nullptr);
    DestroyObjectChecked(&detached);
}

TEST_F(GameObjectQueries, ComponentByScriptClassUsesTheLiveInstancesClass)
{
    FakeScripting scripting;
    FakeClass& base = scripting.NewClass("Base");
    FakeClass& derived = scripting.NewClass("Derived", "", &base);
    FakeClass& other = scripting.NewClass("Other");
    // Kept because this script is the search key; the behaviours on the object are never of this
    // exact class.
    FakeScript& baseScript = scripting.LoadScript(base);
    scripting.LoadScript(derived);
    scripting.LoadScript(other);
    GameObject& gameObject = Make("host", {&TR::AudioSource});
    Corva::Component* otherBehaviour = AddComponent(gameObject, &TR::MonoBehaviour, AsClass(other), nullptr);
    Corva::Component* withoutInstance = AddComponent(gameObject, &TR::MonoBehaviour, AsClass(derived), nullptr);
    Corva::Component* derivedBehaviour = AddComponent(gameObject, &TR::MonoBehaviour, AsClass(derived), nullptr);
    // This behaviour has the right class but no live instance. It comes before the expected one,
    // so a search that ignored instances would return it.
    scripting.withoutInstance.insert(withoutInstance);

    // Of the three behaviours the first has an unrelated class and the second has no instance. The
    // third matches because Derived inherits from Base.
    EXPECT_EQ(GetComponentByScriptClass(gameObject, &TR::MonoBehaviour, &baseScript), derivedBehaviour);
    // Without a script a MonoBehaviour search finds nothing, although there are behaviours to
    // choose from. For a native type, as in the next check, a null script does no harm and the
    // type decides, base classes included.
    EXPECT_EQ(GetComponentByScriptClass(gameObject, &TR::MonoBehaviour, nullptr), nullptr);
    EXPECT_EQ(GetComponentByScriptClass(gameObject, &TR::AudioBehaviour, nullptr),
              gameObject.QueryComponent(&TR::AudioSource));
    // A script does not make up for a missing type: the object has no camera, so the answer is
    // null.
    EXPECT_EQ(GetComponentByScriptClass(gameObject, &TR::Camera, &baseScript), nullptr);
    (void)otherBehaviour;
}

TEST_F(GameObjectQueries, TagNamesResolveOrReportWithTheContext)
{
    TagManager* tags = static_cast<TagManager*>(
        CreateObjectFromType(&TypeRecords::TagManager, 0, kMemBaseObject, kCreateObjectDefault));
    // The names Untagged and MainCamera resolve after this without being added by the test.
    tags->Reset();
    // The lookups below take no manager as an argument, so this one has to be in the global slot
    // first.
    SetGameManager(kManagerTagManager, tags);
    GameObject& context = Make("context");
    const struct
    {
        const char* name;
        // The object whose instance ID goes into the log entry; without one the entry carries 0.
        Object* context;
        // A name that cannot be resolved gives -1, which sets it apart from 0, the valid tag of
        // Untagged.
        int32_t tag;
        // Empty where nothing may be logged. A null name and an empty one share the same message.
        std::string message;
    } cases[] = {
        {"Untagged", nullptr, 0, ""},
        {"MainCamera", &context, 5, ""},
        {"NeverDefined", &context, -1, "Tag: NeverDefined is not defined."},
        {"NeverDefined", nullptr, -1, "Tag: NeverDefined is not defined."},
        {"", &context, -1, "Tag: tag name is null or empty."},
        {nullptr, &context, -1, "Tag: tag name is null or empty."},
    };
    for (const auto& c : cases)
    {
        EntryCapture capture;
        EXPECT_EQ(StringToTagChecked(c.name, c.context), c.tag) << c.message;
        const std::vector<Entry> expected =
            c.message.empty() ? std::vector<Entry>{}
                              : std::vector<Entry>{{c.message, c.context != nullptr ? c.context->GetInstanceID() : 0}};
        EXPECT_EQ(capture.entries, expected);
    }
    // The slot is emptied before the manager is destroyed, so it never refers to a dead object.
    SetGameManager(kManagerTagManager, nullptr);
    DestroySingleObject(tags);
}

TEST_F(GameObjectQueries, DescriptionsAndHierarchyPaths)
{
    FakeScripting scripting;
    // The second argument is the namespace. It becomes the prefix in "Game.Mover", while the class
    // made without one is described as just "Plain".
    FakeClass& mover = scripting.NewClass("Mover", "Game");
    FakeClass& plain = scripting.NewClass("Plain");
    scripting.LoadScript(mover);
    scripting.LoadScript(plain);
    GameObject& player = Make("Player");
    GameObject& body = Make("Body");
    GameObject& arm = Make("Arm", {&TR::AudioSource});
    ASSERT_TRUE(TransformOf(body).SetParent(&TransformOf(player)));
    ASSERT_TRUE(TransformOf(arm).SetParent(&TransformOf(body)));
    Corva::Component* scripted = AddComponent(player, &TR::MonoBehaviour, AsClass(mover), nullptr);
    Corva::Component* plainScript = AddComponent(player, &TR::MonoBehaviour, AsClass(plain), nullptr);
    // Neither a game object nor a component: it has a description but no place in a hierarchy, so
    // its path is empty.
    Object* asset = CreateObjectFromType(&TypeRecords::TagManager, 0, kMemBaseObject, kCreateObjectDefault);

    const struct
    {
        // Components take the name and path of their game object, so the audio source on Arm is
        // described as "Arm" and found under "Player/Body/Arm".
        Object* object;
        std::string description;
        std::string path;
    } cases[] = {
        {nullptr, "null", ""},
        {&player, "Player (CorvaEngine.GameObject)", "Player"},
        {&arm, "Arm (CorvaEngine.GameObject)", "Player/Body/Arm"},
        {arm.QueryComponent(&TR::AudioSource), "Arm (CorvaEngine.AudioSource)", "Player/Body/Arm"},
        {scripted, "Player (Game.Mover)", "Player"},
        {plainScript, "Player (Plain)", "Player"},
        {asset, std::string(asset->GetName()) + " (CorvaEngine.TagManager)", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::string(GetObjectDescription(c.object).c_str()), c.description);
        EXPECT_EQ(std::string(GetHierarchyPath(c.object).c_str()), c.path) << c.description;
        // The message wraps the path in quotes, but for an empty path it is empty too, with no
        // wording around nothing.
        EXPECT_EQ(std::string(GetHierarchyPathMessage(c.object).c_str()),
                  c.path.empty() ? std::string() : "Scene hierarchy path \"" + c.path + "\"");
    }
    DestroySingleObject(asset);
}
} // namespace
