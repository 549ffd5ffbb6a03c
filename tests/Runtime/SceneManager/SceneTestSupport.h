/*
 * Writes small scene files to a scratch folder and sets up the manager table and build settings
 * that loading them needs. SetUp registers the test manager's type, empties the per-scene slots
 * and installs build settings with two scenes; TearDown drops the scenes first and then puts the
 * saved state back. WriteScene builds objects in memory, numbers them in file order, writes them
 * out and destroys the game objects, so that a later load is the only source of live ones. Tests
 * share the manager table and scene manager with the rest of the process, which is why both ends
 * of a test reset them.
 */
#pragma once

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/SceneManager/LoadOperationTestSupport.h"
#include "tests/Runtime/SceneManager/PreloadTestSupport.h"

#include <string>
#include <vector>

namespace SceneTest
{
// Inline, so that the translation units including this header share one record. The type is
// recognised by this address in GetType, the registration and the table of expected types.
inline TypeRecord g_LevelManagerRecord;

// A per-scene manager in the render-settings slot.
class TestLevelManager : public LevelGameManager
{
public:
    static constexpr int32_t kClassID = 960;
    static const TypeRecord* GetTypeStatic() { return &g_LevelManagerRecord; }
    const TypeRecord* GetType() const override { return &g_LevelManagerRecord; }
    TestLevelManager(MemLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    // Leaves a value that WriteScene does not write for scenes 0 and 1, where the field holds the
    // index.
    void Reset() override { value = -1; }
    int32_t value = 0;
    // The base part goes first, then the field. One template serves writing, reading and type
    // trees, so the layout is the same in each direction.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        LevelGameManager::Transfer(transfer);
        TRANSFER(value);
    }
    // A template cannot be virtual, so there is one override per stream type, each passing on to
    // the template above.
    void VirtualTransfer(BinaryStreamWriter& transfer) override { TransferObjectRoot(*this, transfer); }
    void VirtualTransfer(BinaryStreamReader& transfer) override { TransferObjectRoot(*this, transfer); }
    void VirtualTransfer(TypeTreeBuilder& transfer) override { TransferObjectRoot(*this, transfer); }
    void VirtualTransfer(BinaryStreamReaderSwapped& transfer) override { TransferObjectRoot(*this, transfer); }
    void VirtualTransfer(PPtrRemapper& transfer) override { TransferObjectRoot(*this, transfer); }
    void VirtualTransfer(TypeTreeConvertingReader& transfer) override { TransferObjectRoot(*this, transfer); }
};

// Has to lie between kFirstLevelManagerSlot and kManagerCount: SetUp clears that range before
// giving this slot its type, and tests subtract the first slot to index a scene's levelManagers.
constexpr int32_t kTestManagerSlot = 25;

inline void EnsureTestClassesRegistered()
{
    LoadTest::EnsureTestClassesRegistered();
    // The initialiser of a local static runs once per process, so SetUp can call this for each
    // test without registering the type twice.
    static const bool registered = []
    {
        TypeRegistration registration;
        registration.record.base = &TypeRecords::LevelGameManager;
        registration.record.className = "ZZTestLevelManager";
        registration.record.persistentTypeID = TestLevelManager::kClassID;
        registration.record.size = sizeof(TestLevelManager);
        registration.record.factory = &ProduceObject<TestLevelManager>;
        registration.destination = &g_LevelManagerRecord;
        GetTypeRegistry().RegisterType(registration);
        // Follows RegisterType, so that the new type is among those given an index.
        GetTypeRegistry().AssignRuntimeTypeIndices();
        return true;
    }();
    (void)registered;
}

// Scene files written with the data builder's writer into the scratch
// folder, which is the current directory, so that "level%d" names resolve.
class Fixture : public PersistenceTest::Fixture
{
protected:
    void SetUp() override
    {
        // Comes first because the steps below hand out the address of the test manager's record.
        EnsureTestClassesRegistered();
        PersistenceTest::Fixture::SetUp();
        // After the base SetUp, whose folder it uses; relative names such as "level1" then resolve
        // to the files of this test.
        GetFileSystem()->SetCurrentDirectory(m_Folder.c_str());
        ManagerTable& table = GetManagerTable();
        // Saves and clears the expected types and empties the slots. Only the test slot gets a
        // type again afterwards, so no other per-scene slot expects a manager during a test.
        for (int32_t slot = RuntimeSceneManager::kFirstLevelManagerSlot; slot < kManagerCount; ++slot)
        {
            m_SavedTypes[slot - RuntimeSceneManager::kFirstLevelManagerSlot] = table.expectedTypes[slot];
            table.expectedTypes[slot] = nullptr;
            SetGameManager(slot, nullptr);
        }
        table.expectedTypes[kTestManagerSlot] = &g_LevelManagerRecord;
        m_Build = static_cast<BuildSettings*>(
            CreateObjectFromType(&TypeRecords::BuildSettings, 0, kMemBaseObject, kCreateObjectDefault));
        // The position in this list is the build index: First is 0 and Second is 1, as the tests
        // pass them to LoadScene.
        m_Build->scenes.push_back(core::string("Assets/Scenes/First.corva"));
        m_Build->scenes.push_back(core::string("Assets/Scenes/Second.corva"));
        m_Build->AfterLoad(0);
        m_SavedBuild = GetGameManager(kManagerBuildSettings);
        SetGameManager(kManagerBuildSettings, m_Build);
    }

    void TearDown() override
    {
        // Loads a test left queued are dropped, as at quit.
        GetPreloadManager().Stop();
        // Done while the test's build settings and expected types are still in place; they are
        // restored only once the scenes are gone.
        ResetScenes();
        SetGameManager(kManagerBuildSettings, m_SavedBuild);
        // The slot was given back on the line before, so it does not point at the destroyed
        // object.
        DestroySingleObject(m_Build);
        ManagerTable& table = GetManagerTable();
        for (int32_t slot = RuntimeSceneManager::kFirstLevelManagerSlot; slot < kManagerCount; ++slot)
        {
            SetGameManager(slot, nullptr);
            table.expectedTypes[slot] = m_SavedTypes[slot - RuntimeSceneManager::kFirstLevelManagerSlot];
        }
        PersistenceTest::Fixture::TearDown();
    }

    // Every scene and its objects go, so that tests start from none.
    static void ResetScenes()
    {
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        scenes.UnloadLoadingScenes();
        RuntimeSceneManager::DetachAllRoots(scenes.GetDontDestroyOnLoadScene());
        dynamic_array<SceneRecord*> loaded(kMemTempAlloc);
        scenes.GetLoadedScenes(loaded);
        for (SceneRecord* scene : loaded)
            while (!scene->roots.empty())
            {
                // Takes the new front on each pass. The loop ends because destroying the game
                // object takes its transform off the roots, so no iterator is kept across the
                // destruction.
                Transform& root = *scene->roots.front()->GetOwner();
                DestroyObjectChecked(root.GetGameObjectPtr());
            }
        scenes.UnloadAllLoadedScenes();
    }

    // A root game object with a transform, and optionally one child; made
    // before any scene exists, so that they join none.
    GameObject& MakeGameObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        // Only roots are listed. A child goes with its parent, and listing it too would destroy it
        // twice.
        if (parent == nullptr)
            m_Written.push_back(gameObject);
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent->GetTransformPtr(), false);
        RuntimeSceneManager::RemoveRootFromScene(*gameObject->GetTransformPtr());
        return *gameObject;
    }

    // Gives the game object the next identifier and its components the ones after, and leaves next
    // at the first free one. With a transform as the only component and next at 1, they get 1 and
    // 2, and next becomes 3.
    static void AddWithComponents(SerializedFileWriter& writer, GameObject& gameObject, int64_t& next)
    {
        writer.AddObject(gameObject, next++);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            writer.AddObject(gameObject.GetComponentAtIndex(i), next++);
    }

    // "level<index>": the named roots (the first with a child "Child") and
    // optionally a level manager; "sharedassets<index>.assets": a PreloadData
    // at 1 naming its assets, then the assets.
    void WriteScene(int index, const std::vector<std::string>& roots, int sharedAssets = 2, bool levelManager = true,
                    bool preloadData = true)
    {
        SerializedFileWriter shared;
        std::vector<PersistenceTest::Asset*> assets;
        for (int i = 0; i < sharedAssets; ++i)
        {
            PersistenceTest::Asset& asset = Make<PersistenceTest::Asset>();
            // Makes the value tell the scene and position: scene 1 with two assets gives 100 and
            // 101.
            asset.m_Value = 100 * index + i;
            assets.push_back(&asset);
        }
        if (preloadData)
        {
            PreloadData& preload = Make<PreloadData>();
            for (PersistenceTest::Asset* asset : assets)
                preload.GetAssets().push_back(PPtr<Object>(asset));
            shared.AddObject(preload, 1);
        }
        // Starts at 2 even without a preload list, so the assets keep their identifiers whether or
        // not 1 is taken.
        for (int i = 0; i < sharedAssets; ++i)
            shared.AddObject(*assets[i], 2 + i);
        Write(shared, "sharedassets" + std::to_string(index) + ".assets");

        SerializedFileWriter level;
        // Runs through the whole file. For roots C and D it gives C 1, its transform 2, Child 3,
        // its transform 4, D 5, its transform 6 and the manager 7.
        int64_t next = 1;
        for (size_t i = 0; i < roots.size(); ++i)
        {
            GameObject& root = MakeGameObject(roots[i].c_str());
            AddWithComponents(level, root, next);
            if (i == 0)
                AddWithComponents(level, MakeGameObject("Child", &root), next);
        }
        if (levelManager)
        {
            // This manager and the assets are not destroyed below, unlike the game objects, so a
            // test that counts loaded objects has to tell them apart by ID.
            TestLevelManager& manager = Make<TestLevelManager>();
            manager.value = index;
            level.AddObject(manager, next++);
        }
        Write(level, "level" + std::to_string(index));
        // The written game objects go, so that only loaded ones are around.
        for (GameObject* gameObject : m_Written)
            DestroyObjectChecked(gameObject);
        // Emptied so that a second WriteScene in the same test does not destroy these objects
        // again.
        m_Written.clear();
    }

    // Lists roots only, in the scene's own order: a scene written with {"C"} gives "C" without its
    // Child.
    static std::vector<std::string> RootNames(const SceneRecord& scene)
    {
        std::vector<std::string> names;
        for (const ListNode<Transform>* node = scene.roots.begin(); node != scene.roots.end(); node = node->GetNext())
            names.push_back(node->GetOwner()->GetGameObjectPtr()->GetName());
        return names;
    }

    BuildSettings* m_Build = nullptr;
    GameManager* m_SavedBuild = nullptr;
    // Indexed by slot minus kFirstLevelManagerSlot, so the per-scene range must not grow beyond
    // four slots without this array growing too.
    const TypeRecord* m_SavedTypes[4] = {};
    std::vector<GameObject*> m_Written;
};
} // namespace SceneTest
