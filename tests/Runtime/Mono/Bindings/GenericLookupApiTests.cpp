/*
 * Checks the typed managed calls that find, clone, load and create objects: what they return,
 * which exception they raise and what they log. The fixture registers a ResourceManager as a
 * global manager and gives its container one text asset, so the path lookups of Resources and
 * ResourceRequest have a single entry to hit. Results are compared with the asset's wrapper by
 * pointer, so a pass also shows that a load yields the one existing wrapper and not a second one.
 * Messages gather in the inherited log, which a test clears just before the step whose messages it
 * compares.
 */
#include "Managed/CorvaEngine/Resources.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/ResourceManager.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
using CorvaEngine::Resources;

// A resource table holding one text asset under "levels/first".
class GenericLookupTest : public BindingSceneTest
{
protected:
    GenericLookupTest()
    {
        // The manager is not given to Track, because the destructor destroys it; the asset made
        // below is tracked instead.
        resources = NewTestObject<ResourceManager>();
        SetGameManager(kManagerResourceManager, resources);
        asset = Track(NewTestObject<TextAsset>());
        asset->SetScript("level data");
        // The key is stored with a forward slash. Lookups of "levels\\first" in the tests must
        // reach this same entry.
        resources->GetContainer().insert({core::string("levels/first"), PPtr<Object>(asset)});
    }
    ~GenericLookupTest() override
    {
        // Unregistered before it is destroyed, so the global slot does not keep a pointer to a
        // dead manager.
        SetGameManager(kManagerResourceManager, nullptr);
        DestroySingleObject(resources);
    }

    ResourceManager* resources = nullptr;
    TextAsset* asset = nullptr;
};

TEST_F(GenericLookupTest, GenericClonesAndSearchesCastToTheirType)
{
    // The null check comes before any native work: nothing is logged.
    log.entries.clear();
    // The type is spelled out because a bare nullptr gives the template nothing to deduce it from.
    const Raised raised = RaisedBy([] { CorvaEngine::Object::Instantiate<CorvaEngine::GameObject>(nullptr); });
    EXPECT_EQ(raised.klass, System::ArgumentException::StaticClass());
    EXPECT_EQ(raised.message, "The object to instantiate is null.");
    EXPECT_TRUE(log.entries.empty());

    // With no Receiver in the scene the search still returns an array, of length 0 and typed as
    // Receiver, while the single-object search returns null.
    Nakri::Array<Receiver*>* none = CorvaEngine::Object::FindObjectsOfType<Receiver>();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetClass(), Nakri::Array<Receiver*>::StaticClass());
    EXPECT_EQ(none->GetLength(), 0);
    EXPECT_EQ(CorvaEngine::Object::FindObjectOfType<Receiver>(), nullptr);

    GameObject* ship = NewGameObject("Ship");
    Receiver* receiver = Script<Receiver>(*ship);
    Nakri::Array<Receiver*>* one = CorvaEngine::Object::FindObjectsOfType<Receiver>();
    ASSERT_EQ(one->GetLength(), 1);
    EXPECT_EQ(one->GetData()[0], receiver);
    EXPECT_EQ(CorvaEngine::Object::FindObjectOfType<Receiver>(), receiver);

    CorvaEngine::GameObject* copy = CorvaEngine::Object::Instantiate(Managed(ship));
    ASSERT_NE(copy, nullptr);
    // The clone's native object was made by the call under test, so it has to be tracked here by
    // hand.
    Track(GetCachedNativePointer(copy));
    EXPECT_NE(copy->GetComponent<Receiver>(), nullptr);
    // The clone must carry a script instance of its own; getting the original's receiver back
    // would mean the component was shared and not copied.
    EXPECT_NE(copy->GetComponent<Receiver>(), receiver);

    Settings* settings = CorvaEngine::ScriptableObject::CreateInstance<Settings>();
    ASSERT_NE(settings, nullptr);
    Track(GetCachedNativePointer(settings));
    EXPECT_EQ(settings->GetClass(), Settings::StaticClass());
    // The cast names both classes when the object is of another kind.
    EXPECT_EQ(RaisedBy([&] { Nakri::Cast<Receiver>(settings); }).klass, System::InvalidCastException::StaticClass());
}

TEST_F(GenericLookupTest, ResourcesLoadByPathAndRefuseWhatIsNoAsset)
{
    System::Object* wrapper = GetOrCreateScriptingWrapper(asset);
    // The third row has the right path but a text asset is no Component, and the fourth has the
    // right type but no entry; both give null without an exception.
    const struct Case
    {
        const char* path;
        const Nakri::ClassInfo* type;
        bool found;
    } cases[] = {
        {"levels/first", CorvaEngine::TextAsset::StaticClass(), true},
        {"levels\\first", CorvaEngine::TextAsset::StaticClass(), true},
        {"levels/first", CorvaEngine::Component::StaticClass(), false},
        {"levels/second", CorvaEngine::TextAsset::StaticClass(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resources::Load(Text(c.path), TypeOf(c.type)), c.found ? wrapper : nullptr) << c.path;
    // The overload without a type accepts the backslash form as well.
    EXPECT_EQ(Resources::Load(Text("levels\\first")), wrapper);

    // The path exists, so the exception comes from the null type alone.
    const Raised raised = RaisedBy([] { Resources::Load(Text("levels/first"), nullptr); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "(null)");

    // Three calls, three messages in call order. The text asset was made in memory and never
    // marked persistent, so it draws the same message as the scene object; the persistent flag is
    // what leads the prefab to the third message.
    log.entries.clear();
    Resources::UnloadAsset(static_cast<CorvaEngine::Object*>(wrapper));
    Resources::UnloadAsset(Managed(NewGameObject("scene object")));
    GameObject* prefab = Track(NewTestObject<GameObject>());
    prefab->SetIsPersistent(true);
    Resources::UnloadAsset(Managed(prefab));
    prefab->SetIsPersistent(false);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "UnloadAsset can only be used on assets;",
                                  "UnloadAsset can only be used on assets;",
                                  "UnloadAsset may only be used on individual assets and can not be used on "
                                  "GameObject's / Components or AssetBundles",
                              }));
}
TEST_F(GenericLookupTest, ResourceRequestLoadsItsAssetWhenAsked)
{
    System::Object* wrapper = GetOrCreateScriptingWrapper(asset);
    auto* request = static_cast<CorvaEngine::ResourceRequest*>(CorvaEngine::ResourceRequest::s_Class.New());
    ASSERT_EQ(Nakri::RunDefaultConstructor(request), nullptr);
    // The second row asks for the base class Object and still gets the text asset, so a match on a
    // base type is enough.
    const struct Case
    {
        const char* path;
        const Nakri::ClassInfo* type;
        bool found;
    } cases[] = {
        {"levels/first", CorvaEngine::TextAsset::StaticClass(), true},
        {"levels\\first", CorvaEngine::Object::StaticClass(), true},
        {"levels/first", CorvaEngine::Component::StaticClass(), false},
        {"levels/none", CorvaEngine::TextAsset::StaticClass(), false},
    };
    for (const Case& c : cases)
    {
        // One request serves every row, so get_asset must go by the current path and type. After
        // two hits, the third row must give null and not the earlier asset.
        request->m_Path = Text(c.path);
        request->m_Type = TypeOf(c.type);
        // Asked twice: the second finds the asset already loaded.
        EXPECT_EQ(request->get_asset(), c.found ? wrapper : nullptr) << c.path;
        EXPECT_EQ(request->get_asset(), c.found ? wrapper : nullptr) << c.path;
    }
    // m_Path still holds "levels/none" from the last row, so a null type raises even where no
    // asset would be found.
    request->m_Type = nullptr;
    const Raised raised = RaisedBy([&] { request->get_asset(); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "(null)");
}

TEST_F(GenericLookupTest, ScriptableObjectsMadeWithNewWarnOnceEach)
{
    const std::string warning =
        "Game.Data.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new "
        "Settings.";
    // A plain construction, as a script's new runs it: allocation, then the
    // constructor chain down from ScriptableObject's.
    for (int round = 0; round < 2; ++round)
    {
        // Clearing in each round lets the one-element comparison show that the second construction
        // warns again, and just once.
        log.entries.clear();
        auto* made = static_cast<Settings*>(Settings::s_Class.New());
        ASSERT_EQ(Nakri::RunDefaultConstructor(made), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{warning}) << round;
        ASSERT_TRUE(CorvaEngine::Object::IsAlive(made));
        Track(GetCachedNativePointer(made));
        // The binding holds in both directions: the managed object knows its native one, and that
        // one names it as its instance.
        EXPECT_EQ(static_cast<MonoBehaviour*>(GetCachedNativePointer(made))->GetInstance(), made);
    }
    // CreateInstance binds first: no warning.
    log.entries.clear();
    Settings* created = CorvaEngine::ScriptableObject::CreateInstance<Settings>();
    ASSERT_NE(created, nullptr);
    Track(GetCachedNativePointer(created));
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(GenericLookupTest, AScriptableObjectThatDestroysItselfInAwakeIsMadeAsNull)
{
    // The action destroys the object while CreateInstance is still making it, so the caller gets
    // null and the search below finds no leftover.
    ScriptBehaviourTests::Actions()["Settings.Awake"] = [](MonoBehaviour* made) { DestroyObjectChecked(made); };
    EXPECT_EQ(CorvaEngine::ScriptableObject::CreateInstance<Settings>(), nullptr);
    EXPECT_EQ(CorvaEngine::Object::FindObjectOfType<Settings>(), nullptr);
    // The table of actions is not part of the fixture. Left in place, the entry could destroy
    // Settings objects that later tests create.
    ScriptBehaviourTests::Actions().clear();
}
} // namespace
} // namespace BindingTests
