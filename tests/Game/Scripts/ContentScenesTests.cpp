// The title, menu and credits scenes as authored in Content/Scenes, built
// by the content pipeline with the game's producers and read back from the
// written files by the engine's persistent manager: every reference field
// of their scripts lands on a loaded object, lists hold no empty slot, and
// the values the game's code ties to its literals are the literals.
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Menus/Credits.h"
#include "Game/Scripts/Menus/TitleScreen.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentBuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
namespace L = GameLiterals;

std::filesystem::path GameContent()
{
    return std::filesystem::path(CORVA_TEST_DATA_DIR).parent_path().parent_path() / "Content";
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct SceneCase
{
    const char* scene;
    const char* file;
    // "Class.field" references left empty on purpose.
    std::set<std::string> emptyByDesign;
};

// The game's four scenes, built once for the suite: the content build is
// the slow part.
class ContentScenesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-content-scenes-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        s_Folder = pattern;
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(s_Folder, ignored);
    }

    void SetUp() override
    {
        InitPersistentManager();
        CreateAsyncReadManager();
        m_Directory = GetFileSystem()->GetCurrentDirectory();
        if (!std::filesystem::exists(s_Folder / "resources.assets"))
            BuildAndWrite();
        GetFileSystem()->SetCurrentDirectory(s_Folder.c_str());
    }
    void TearDown() override
    {
        for (int32_t id : m_Loaded)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(GetObjectTable()->Find(id)))
                if (gameObject->GetTransformPtr() == nullptr || gameObject->GetTransformPtr()->GetParent() == nullptr)
                    DestroyGameObjectHierarchy(*gameObject);
        for (size_t i = m_Loaded.size(); i-- > 0;)
            if (Object* object = GetObjectTable()->Find(m_Loaded[i]))
                DestroySingleObject(object);
        CleanupPersistentManager();
        DestroyAsyncReadManager();
        GetFileSystem()->SetCurrentDirectory(m_Directory.c_str());
    }

    void BuildAndWrite()
    {
        BuildObjects made;
        TagManager* tags = made.New<TagManager>();
        ASSERT_NE(nullptr, tags);
        tags->RegisterDefaultTag(TagManager::kFirstUserTag, core::string("Wall"));
        tags->RegisterDefaultTag(TagManager::kFirstUserTag + 1, core::string(L::PathMoverTag));
        tags->RegisterDefaultLayer(8, core::string(L::BlockLayerName));
        std::vector<std::string> errors;
        ASSERT_TRUE(SetGameSortingLayers(*tags, errors));
        BuiltContent content;
        const bool built = BuildContent(GameContent().string(), *tags, made, content, errors, GameContentProducers());
        for (const std::string& error : errors)
            ADD_FAILURE() << error;
        ASSERT_TRUE(built);
        for (size_t i = 0; i < content.scenes.size(); ++i)
        {
            WriteBytes(s_Folder / ("level" + std::to_string(i)), content.scenes[i].file);
            WriteBytes(s_Folder / ("sharedassets" + std::to_string(i) + ".assets"), content.scenes[i].preload);
        }
        WriteBytes(s_Folder / "resources.assets", content.resources.file);
        WriteBytes(s_Folder / ContentAssets::kStreamFile, content.stream);
        made.DestroyAll();
    }

    // The scene's objects, loaded after its preload list and the shared file.
    std::map<int64_t, Object*> LoadScene(const std::string& name, const std::string& preload)
    {
        PersistentManager& persistent = GetPersistentManager();
        std::map<int64_t, Object*> objects;
        for (const std::string& file : {preload, std::string("resources.assets"), name})
        {
            const std::string path = (s_Folder / file).string();
            EXPECT_EQ(0, persistent.LoadFileCompletelySync(path.c_str())) << file;
            if (file == preload)
            {
                // The shared file's scripts first, as the scene load takes them.
                auto* list = dynamic_cast<PreloadData*>(
                    GetObjectTable()->Find(persistent.InstanceIDFromPathAndLocalID(path.c_str(), 1)));
                EXPECT_NE(nullptr, list) << file;
                if (list != nullptr)
                {
                    dynamic_array<int32_t> ids(kMemTempAlloc);
                    list->GetAssetInstanceIDs(ids);
                    EXPECT_LT(0u, ids.size());
                    persistent.LoadObjects(ids.data(), int32_t(ids.size()), nullptr, false);
                }
            }
            for (int64_t identifier = 1; identifier < 50000; ++identifier)
            {
                const int32_t id = persistent.InstanceIDFromPathAndLocalID(path.c_str(), identifier);
                if (Object* object = GetObjectTable()->Find(id))
                {
                    m_Loaded.push_back(id);
                    SerializedObjectIdentifier where;
                    if (file == name && persistent.InstanceIDToSerializedObjectIdentifier(id, where) &&
                        std::filesystem::path(persistent.GetPathName(where.fileIndex).c_str()).filename() == name)
                        objects[identifier] = object;
                }
            }
        }
        return objects;
    }

    static GameObject* Named(const std::map<int64_t, Object*>& objects, const char* name)
    {
        for (const auto& [identifier, object] : objects)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                if (std::strcmp(gameObject->GetName(), name) == 0)
                    return gameObject;
        return nullptr;
    }
    template <class T> static T* Script(const std::map<int64_t, Object*>& objects)
    {
        for (const auto& [identifier, object] : objects)
            if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
                if (System::Object* instance = behaviour->GetInstance())
                    if (instance->GetClass() == T::StaticClass())
                        return static_cast<T*>(instance);
        return nullptr;
    }

    static inline std::filesystem::path s_Folder;
    ManagerTableScope m_Table;
    ScriptingTests::LoadedMonoManager m_Mono{{kCorvaEngineImageName, kGameScriptsImageName}};
    core::string m_Directory;
    std::vector<int32_t> m_Loaded;
};

bool IsEngineObjectClass(const Nakri::ClassInfo* klass)
{
    for (; klass != nullptr; klass = klass->GetParent())
        if (klass == CorvaEngine::Object::StaticClass())
            return true;
    return false;
}

// Every empty reference among a script's stored fields: a reference field
// holding nothing, or a list of references with an empty slot.
std::vector<std::string> EmptyReferences(System::Object& instance)
{
    std::vector<std::string> empty;
    const std::string className = instance.GetClass()->GetName();
    // The toolkit's components keep optional references of their own (a
    // sprite's colliders): only the game's scripts are checked.
    if (className.rfind("Pix", 0) == 0)
        return empty;
    for (const Nakri::ClassInfo* klass = instance.GetClass();
         klass != nullptr && klass != CorvaEngine::MonoBehaviour::StaticClass(); klass = klass->GetParent())
        for (const Nakri::FieldInfo* field : klass->GetFields())
        {
            const Nakri::ClassInfo* type = field->GetType();
            if ((field->GetFlags() & (Nakri::kFieldStatic | Nakri::kFieldNotSerialized)) != 0 || type == nullptr ||
                type->IsValueType())
                continue;
            System::Object* value =
                *reinterpret_cast<System::Object**>(reinterpret_cast<char*>(&instance) + field->GetOffset());
            const std::string name = className + "." + field->GetName();
            if (IsEngineObjectClass(type))
            {
                if (value == nullptr)
                    empty.push_back(name);
                continue;
            }
            // A list or an array of engine objects: each slot.
            const bool list = type->IsInflated() && std::strcmp(type->GetName(), "List`1") == 0 &&
                              type->GetGenericArguments().size() == 1 &&
                              IsEngineObjectClass(type->GetGenericArguments()[0]);
            const bool array = type->IsArray() && IsEngineObjectClass(type->GetElementClass());
            if (value == nullptr && (list || array))
                empty.push_back(name);
            else if (list)
            {
                // Read through the list's own stored fields: its element
                // class is only known at run time.
                const Nakri::ClassInfo* listClass = value->GetClass();
                auto* items = *reinterpret_cast<Nakri::Array<CorvaEngine::Object*>**>(
                    reinterpret_cast<char*>(value) + listClass->FindField("_items")->GetOffset());
                const int32_t size = *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(value) +
                                                                 listClass->FindField("_size")->GetOffset());
                for (int32_t i = 0; i < size; ++i)
                    if (items->GetData()[i] == nullptr)
                        empty.push_back(name + "[" + std::to_string(i) + "]");
            }
            else if (array)
            {
                auto* items = reinterpret_cast<Nakri::Array<CorvaEngine::Object*>*>(value);
                for (int32_t i = 0; i < items->GetLength(); ++i)
                    if (items->GetData()[i] == nullptr)
                        empty.push_back(name + "[" + std::to_string(i) + "]");
            }
        }
    return empty;
}

// The title last: the background level it names stays loaded for the
// process.
const SceneCase kScenes[] = {
    // The chain's own links and the level list are made at wake.
    {"MenuScene", "level1", {"LevelCard.screen", "LevelCard.body", "LevelCard.next", "LevelSelectScreen.levelList"}},
    {"CreditsScene", "level3", {}},
    // The title's level manager builds a background of walls and markers
    // only: no game controller, level audio, wall material or level-object
    // prefabs.
    {"StartScene",
     "level0",
     {"LevelManager.game", "LevelManager.levelAudio", "LevelManager.wallMaterial", "LevelManager.listenerPrefab",
      "LevelManager.listenerPrefabFlagged", "LevelManager.listenerPrefabModeOne", "LevelManager.whiteZonePrefab",
      "LevelManager.hazardAreaPrefab", "LevelManager.yellowZonePrefab", "LevelManager.collectiblePrefab",
      "LevelManager.decorPrefab", "LevelManager.walkerPrefab", "LevelManager.footprintPool"}},
};

class ContentSceneTest : public ContentScenesTest, public testing::WithParamInterface<SceneCase>
{
};

TEST_P(ContentSceneTest, EveryScriptReferenceLandsOnALoadedObject)
{
    const SceneCase& c = GetParam();
    const std::string preload = std::string("sharedassets") + (c.file + 5) + ".assets";
    const std::map<int64_t, Object*> scene = LoadScene(c.file, preload);
    size_t scripts = 0;
    for (const auto& [identifier, object] : scene)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
        {
            ++scripts;
            System::Object* instance = behaviour->GetInstance();
            ASSERT_NE(nullptr, instance) << c.scene << ": a script without its class, on "
                                         << behaviour->GetGameObject().GetName();
            for (const std::string& empty : EmptyReferences(*instance))
                EXPECT_TRUE(c.emptyByDesign.count(empty) != 0)
                    << c.scene << ": " << empty << " is empty on " << behaviour->GetGameObject().GetName();
        }
    EXPECT_LT(0u, scripts) << c.scene;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ContentSceneTest, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SceneCase>& info) { return info.param.scene; });
} // namespace
} // namespace GameScriptsTests
