/*
 * Checks the native functions behind managed async operations, scene loading, resource loading,
 * text assets and player preferences by calling them directly. The tests build a native object,
 * reach it through its managed wrapper, and compare the result, the raised exception text or the
 * captured log entries. The resource tests also put a manager holding one text asset into a global
 * slot, which has to be emptied again afterwards. The preference tests use a fixture of their own
 * that points the store at a temporary folder.
 */
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/MonoBehaviourBindings.h"
#include "Runtime/Mono/Bindings/SceneResourceBindings.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/Bindings/RaisedExceptionText.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
// Keeps the managed runtime loaded for one test and records what is logged meanwhile. The log is
// declared first, so it is built before the managers load and destroyed after them.
class SceneResourceBindingTest : public testing::Test
{
protected:
    // Loading happens during construction and may log; clearing here lets the tests compare exact
    // message counts.
    void SetUp() override { log.entries.clear(); }

    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

// --- Async operations -------------------------------------------------------------

class CountedOperation : public AsyncOperation
{
public:
    // The flag must outlive the operation, since the destructor writes through this pointer when
    // the last reference goes.
    CountedOperation(MemLabel label, bool* destroyed) : AsyncOperation(label), m_Destroyed(destroyed) {}
    ~CountedOperation() override { *m_Destroyed = true; }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 0.25f; }
    int32_t GetPriority() const override { return m_Priority; }
    void SetPriority(int32_t priority) override { m_Priority = priority; }
    bool GetAllowSceneActivation() const override { return m_Allow; }
    void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }

private:
    bool* m_Destroyed;
    // Starts above zero so that a negative priority stored as 0 can be told from one that was
    // ignored, which would leave 3.
    int32_t m_Priority = 3;
    bool m_Allow = true;
};

// Follows the reference count through both owners. The wrapper's reference makes 1, Retain makes
// 2, the managed release brings it back to 1 with the operation alive, and the final Release
// destroys it.
TEST_F(SceneResourceBindingTest, AnOperationTheLoadingThreadHoldsOutlivesTheManagedRelease)
{
    bool destroyed = false;
    CountedOperation* operation = CORVA_NEW(CountedOperation, kMemDefault)(kMemDefault, &destroyed);
    CorvaEngine::AsyncOperation* managed = CreateScriptingAsyncOperation(operation);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(managed->GetClass(), CorvaEngine::AsyncOperation::StaticClass());
    EXPECT_EQ(managed->m_Ptr.value, operation);

    EXPECT_EQ(AsyncOperation_get_isDone(managed).value, 1);
    EXPECT_EQ(AsyncOperation_get_progress(managed), 0.25f);
    AsyncOperation_set_allowSceneActivation(managed, ScriptingBool(false));
    EXPECT_EQ(AsyncOperation_get_allowSceneActivation(managed).value, 0);
    AsyncOperation_set_priority(managed, -5);
    EXPECT_EQ(log.Count("Priority can't be set to negative value"), 1);
    EXPECT_EQ(AsyncOperation_get_priority(managed), 0);

    // The loading thread's own reference.
    operation->Retain();
    AsyncOperation_InternalDestroy(managed);
    EXPECT_FALSE(destroyed);
    // InternalDestroy drops the reference but leaves the pointer in the wrapper, which is why the
    // test clears it by hand below.
    EXPECT_EQ(managed->m_Ptr.value, operation);
    EXPECT_EQ(operation->GetRefCount(), 1);
    // That call stood for the finalizer's: the collector's own, later, must
    // find nothing to release in the freed operation.
    managed->m_Ptr.value = nullptr;
    operation->Release();
    EXPECT_TRUE(destroyed);
}

// Covers both ways of having no operation: a null wrapper and a wrapper whose native pointer is
// null. Reads and writes raise the same exception, while destroying and wrapping accept null
// quietly.
TEST_F(SceneResourceBindingTest, ANullOperationRaisesGetRefAfterThePriorityIsLogged)
{
    auto* empty =
        static_cast<CorvaEngine::AsyncOperation*>(NewScriptingObject(CorvaEngine::AsyncOperation::StaticClass()));
    const std::function<void()> calls[] = {
        [&] { AsyncOperation_get_isDone(empty); },
        [&] { AsyncOperation_get_progress(nullptr); },
        [&] { AsyncOperation_get_priority(empty); },
        [&] { AsyncOperation_get_allowSceneActivation(empty); },
        [&] { AsyncOperation_set_allowSceneActivation(nullptr, ScriptingBool(true)); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(Raised(call), "NullReferenceException: GetRef");
    // The value is checked before the pointer, so the call logs and then raises. With the two
    // steps swapped, the count below would be 0.
    EXPECT_EQ(Raised([&] { AsyncOperation_set_priority(empty, -5); }), "NullReferenceException: GetRef");
    EXPECT_EQ(log.Count("Priority can't be set to negative value"), 1);
    // Nothing to release.
    AsyncOperation_InternalDestroy(empty);
    AsyncOperation_InternalDestroy(nullptr);
    EXPECT_EQ(CreateScriptingAsyncOperation(nullptr), nullptr);
}

// --- Scenes -------------------------------------------------------------------------

TEST_F(SceneResourceBindingTest, AScenesNotInTheBuildGiveNullWithTheManagersMessage)
{
    EXPECT_EQ(SceneManager_LoadSceneAsyncNameIndexInternal(nullptr, 3, ScriptingBool(false), ScriptingBool(false)),
              nullptr);
    EXPECT_EQ(log.Count("Scene with build index: 3 couldn't be loaded because it has not been added to the build "
                        "settings.\nTo add a scene to the build settings use the menu File->Build Settings..."),
              1)
        << testing::PrintToString(log.Messages());
    EXPECT_EQ(SceneManager_LoadSceneAsyncNameIndexInternal(System::String::New("Missing"), -1, ScriptingBool(true),
                                                           ScriptingBool(false)),
              nullptr);
    ASSERT_EQ(log.entries.size(), 2u);
    // rfind with start position 0 can match only at the front, so this tests the prefix and leaves
    // the rest open.
    EXPECT_EQ(log.entries[1].message.rfind("Scene 'Missing' couldn't be loaded", 0), 0u) << log.entries[1].message;
}

// --- Resources ------------------------------------------------------------------------

class ResourcesBindingTest : public SceneResourceBindingTest
{
protected:
    // Stores one text asset under the key levels/first, in lower case with forward slashes. Load
    // paths have to be brought to that form to match.
    void SetUp() override
    {
        SceneResourceBindingTest::SetUp();
        resources = NewTestObject<ResourceManager>();
        SetGameManager(kManagerResourceManager, resources);
        asset = NewTestObject<TextAsset>();
        asset->SetScript("level data");
        resources->GetContainer().insert({core::string("levels/first"), PPtr<Object>(asset)});
    }
    void TearDown() override
    {
        // Empties the slot before the manager is destroyed, so the global never points at a dead
        // object.
        SetGameManager(kManagerResourceManager, nullptr);
        DestroySingleObject(resources);
        // The unload test sets asset to null once the binding has destroyed it; without this check
        // it would be destroyed twice.
        if (asset != nullptr)
            DestroySingleObject(asset);
    }

    static System::Type* TypeOf(const Nakri::ClassInfo* klass) { return klass->GetSystemType(); }

    ResourceManager* resources = nullptr;
    TextAsset* asset = nullptr;
};

// Matching needs the whole path and a compatible type. Levels\First becomes levels/first and is
// found, and a base class such as Object fits too. Component does not fit, and the folder part
// levels alone finds nothing.
TEST_F(ResourcesBindingTest, APathWithBackslashesAndCapitalsFindsTheStoredResourceOfTheType)
{
    const struct
    {
        const char* path;
        const Nakri::ClassInfo* type;
        bool found;
    } cases[] = {
        {"levels/first", CorvaEngine::TextAsset::StaticClass(), true},
        {"Levels\\First", CorvaEngine::TextAsset::StaticClass(), true},
        {"LEVELS/FIRST", CorvaEngine::Object::StaticClass(), true},
        {"levels/first", CorvaEngine::Component::StaticClass(), false},
        {"levels/second", CorvaEngine::TextAsset::StaticClass(), false},
        {"levels", CorvaEngine::TextAsset::StaticClass(), false},
    };
    for (const auto& c : cases)
    {
        CorvaEngine::Object* loaded = Resources_Load(System::String::New(c.path), TypeOf(c.type));
        // A found resource comes back as the asset's one wrapper, so object identity is compared.
        EXPECT_EQ(loaded, c.found ? GetOrCreateScriptingWrapper(asset) : nullptr) << c.path;
    }
    EXPECT_EQ(Raised([] { Resources_Load(System::String::New("levels/first"), nullptr); }),
              "NullReferenceException: (null)");
}

// Every load waits for the procedural-material system's pending work once,
// found or not; without the system nothing waits.
struct ProceduralWaitRecord
{
    static inline bool exists = false;
    static inline std::vector<std::string> events;
    // Two entries are filled: one answers whether the system exists, the other records a wait.
    // They are plain function pointers, so the lambdas can't capture and the state above has to be
    // static.
    static constexpr LoadingGraphicsServices kServices = {
        nullptr, nullptr, nullptr, [] { return exists; }, nullptr, nullptr, nullptr, [] { events.push_back("wait"); },
    };
};

TEST_F(ResourcesBindingTest, ALoadEndsWaitingForPendingProceduralGenerations)
{
    SetLoadingGraphicsServices(&ProceduralWaitRecord::kServices);
    const struct
    {
        bool exists;
        const char* path;
        size_t waits;
    } cases[] = {
        {true, "levels/first", 1},
        {true, "levels/second", 1},
        {false, "levels/first", 0},
    };
    for (const auto& c : cases)
    {
        ProceduralWaitRecord::exists = c.exists;
        // The record is shared by the cases; without clearing it, the second case would count 2
        // waits.
        ProceduralWaitRecord::events.clear();
        Resources_Load(System::String::New(c.path), TypeOf(CorvaEngine::TextAsset::StaticClass()));
        EXPECT_EQ(ProceduralWaitRecord::events.size(), c.waits) << c.path << (c.exists ? "" : " without the system");
    }
    // The table is global and must not stay installed for later tests.
    SetLoadingGraphicsServices(nullptr);
}

// A stored GameObject can be asked for as itself or as one of its components. Ship has just a
// Transform, so Transform and the base class Component both give that one, while TextAsset matches
// nothing and gives null.
TEST_F(ResourcesBindingTest, APrefabPathAskedForWithAComponentTypeGivesThatComponentOfTheRoot)
{
    // Inactive, as prefabs are: the query includes inactive objects.
    GameObject* prefab = CreateGameObject("Ship", "Transform", nullptr);
    prefab->SetActive(false);
    resources->GetContainer().insert({core::string("prefabs/ship"), PPtr<Object>(prefab)});
    const struct
    {
        const Nakri::ClassInfo* type;
        System::Object* expected;
    } cases[] = {
        {CorvaEngine::GameObject::StaticClass(), GetOrCreateScriptingWrapper(prefab)},
        {CorvaEngine::Transform::StaticClass(), GetOrCreateScriptingWrapper(prefab->GetTransformPtr())},
        {CorvaEngine::Component::StaticClass(), GetOrCreateScriptingWrapper(prefab->GetTransformPtr())},
        {CorvaEngine::TextAsset::StaticClass(), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resources_Load(System::String::New("Prefabs\\Ship"), TypeOf(c.type)), c.expected)
            << c.type->GetName();
    DestroyObjectChecked(prefab);
}

// Goes through the refusals, then the success. A non-persistent object is no asset, a persistent
// GameObject is not an individual asset, and a persistent text asset is really unloaded.
TEST_F(ResourcesBindingTest, UnloadAssetRefusesWhatIsNoIndividualAssetAndUnloadsTheRest)
{
    GameObject* prefab = NewTestObject<GameObject>();
    prefab->SetIsPersistent(true);
    CorvaEngine::Object* prefabWrapper = static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(prefab));
    CorvaEngine::Object* assetWrapper = static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(asset));

    Resources_UnloadAsset(assetWrapper);
    EXPECT_EQ(log.Count("UnloadAsset can only be used on assets;"), 1);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].instanceID, asset->GetInstanceID());

    Resources_UnloadAsset(prefabWrapper);
    EXPECT_EQ(log.Count("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                        "Components or AssetBundles"),
              1);
    EXPECT_EQ(GetCachedNativePointer(prefabWrapper), prefab);

    asset->SetIsPersistent(true);
    // Read before the unload, because the object is gone afterwards.
    const int32_t id = asset->GetInstanceID();
    Resources_UnloadAsset(assetWrapper);
    // Unloading destroys the native object, clears the pointer in the wrapper and removes the ID
    // from the lookup. The managed wrapper itself lives on.
    EXPECT_EQ(GetCachedNativePointer(assetWrapper), nullptr);
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    asset = nullptr;
    // Still the two refusals from above: a successful unload logs nothing.
    EXPECT_EQ(log.entries.size(), 2u);

    Resources_UnloadAsset(nullptr);
    prefab->SetIsPersistent(false);
    DestroySingleObject(prefab);
}

// --- TextAsset ---------------------------------------------------------------------------

TEST_F(SceneResourceBindingTest, TextStopsAtTheFirstZeroByteAndBytesAreWhole)
{
    TextAsset* asset = NewTestObject<TextAsset>();
    auto* wrapper = static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(asset));
    // The length is given because a plain literal would end at the inner zero. The 10 bytes are 4
    // for head, 1 zero, 4 for tail and the final 0xff, which is not valid UTF-8.
    const std::string data("head\0tail\xff", 10);
    asset->SetScript(core::string(data.data(), data.size()));
    EXPECT_EQ(Text(TextAsset_get_text(wrapper)), "head");
    Nakri::Array<uint8_t>* bytes = TextAsset_get_bytes(wrapper);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->GetData()), size_t(bytes->GetLength())), data);
    DestroySingleObject(asset);
    // The wrapper outlives the asset, and reading through it then raises with an empty message.
    EXPECT_EQ(Raised([&] { TextAsset_get_text(wrapper); }), "NullReferenceException: ");
}

// --- Preferences ----------------------------------------------------------------------------

class PlayerPrefsBindingTest : public testing::Test
{
protected:
    // mkdtemp replaces the six X characters in place and creates the directory, so it needs a
    // writable buffer, and the folder name is taken from the pattern afterwards.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        PlayerPrefs::SetFolderForTesting(m_Folder);
    }
    void TearDown() override
    {
        PlayerPrefs::SetFolderForTesting("");
        std::filesystem::remove_all(m_Folder);
    }

    static System::String* S(const char* text) { return System::String::New(text); }

    std::string m_Folder;
};

TEST_F(PlayerPrefsBindingTest, KeysConvertAndEachKindReadsOnlyAsItself)
{
    // The characters @ and _ end up the same in the stored key, so best@level and best_level name
    // one entry.
    EXPECT_EQ(PlayerPrefs_TrySetInt(S("best@level"), 12).value, 1);
    EXPECT_EQ(PlayerPrefs_GetInt(S("best_level"), -1), 12);
    EXPECT_EQ(Text(PlayerPrefs_GetString(S("best_level"), S("none"))), "none");
    EXPECT_EQ(PlayerPrefs_TrySetSetString(S("name"), S("12")).value, 1);
    // The text 12 is not parsed as a number; a read of the wrong kind gives the caller's default.
    EXPECT_EQ(PlayerPrefs_GetInt(S("name"), -1), -1);

    // Null strings reach the store as "".
    PlayerPrefs_TrySetSetString(nullptr, nullptr);
    EXPECT_EQ(PlayerPrefs_HasKey(S("")).value, 1);
    EXPECT_EQ(Text(PlayerPrefs_GetString(nullptr, nullptr)), "");
    PlayerPrefs_DeleteKey(nullptr);
    EXPECT_EQ(PlayerPrefs_HasKey(S("")).value, 0);

    // A lone surrogate converts to a replacement character.
    const char16_t lone[] = {u'k', 0xD800, 0};
    // Length 2 takes k and the surrogate and leaves out the closing zero of the array.
    PlayerPrefs_TrySetInt(System::String::NewUtf16(lone, 2), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("k\xef\xbf\xbd", 0), 3);

    PlayerPrefs_Save();
    // Selects the same folder again after Save; the integer and the string must both still be
    // there.
    PlayerPrefs::SetFolderForTesting(m_Folder);
    EXPECT_EQ(PlayerPrefs_GetInt(S("best@level"), -1), 12);
    EXPECT_EQ(Text(PlayerPrefs_GetString(S("name"), nullptr)), "12");
}
} // namespace
} // namespace ScriptingTests
