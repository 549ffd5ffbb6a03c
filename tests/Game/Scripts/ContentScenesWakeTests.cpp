// Each of the game's four scenes, built from Content/ by the content
// pipeline, written out and read back in-process as the player loads a
// scene (its preload list first, then the shared resources file, then the
// scene file, with the resources reachable by path), then run for a few
// frames: its controller wakes and starts, and no error, exception or null
// reference is logged on the way.
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Menus/Credits.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/Scripts/Menus/TitleScreen.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/Game/Scripts/LoadedFileSupport.h"
#include "tests/Game/Scripts/MenuSceneSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentBuild.h"
#include "tools/DataBuilder/LevelPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace GameScriptsTests
{
namespace
{
struct WakeCase
{
    const char* scene;
    int index;
    int32_t frames;
    // The scene's controller and whether it has started, read after the
    // frames.
    bool (*woke)(const std::map<int64_t, Object*>& scene, std::string& why);
};

void PrintTo(const WakeCase& c, std::ostream* out)
{
    *out << c.scene;
}

// The managed instance's behaviour: its native component.
MonoBehaviour* BehaviourOf(const std::map<int64_t, Object*>& scene, const Nakri::ClassInfo* klass)
{
    for (const auto& [identifier, object] : scene)
        if (auto* behaviour = dynamic_cast<MonoBehaviour*>(object))
            if (System::Object* instance = behaviour->GetInstance())
                if (instance->GetClass() == klass)
                    return behaviour;
    return nullptr;
}

template <class T> bool Awake(const std::map<int64_t, Object*>& scene, std::string& why)
{
    MonoBehaviour* behaviour = BehaviourOf(scene, T::StaticClass());
    if (behaviour == nullptr)
        why = "no controller in the scene";
    else if (!behaviour->DidAwake())
        why = "the controller did not wake";
    return behaviour != nullptr && behaviour->DidAwake();
}

const WakeCase kScenes[] = {
    {"StartScene", 0, 64,
     [](const std::map<int64_t, Object*>& scene, std::string& why)
     {
         if (!Awake<Game::TitleScreen>(scene, why))
             return false;
         // The title's background level was built behind it.
         Game::TitleScreen* title = ScriptIn<Game::TitleScreen>(scene);
         bool built = false;
         Guarded([&] { built = title->levelManager && title->levelManager->get_transform()->get_childCount() > 0; });
         if (!built)
             why = "the background level was not built";
         return built;
     }},
    {"MenuScene", 1, 64,
     [](const std::map<int64_t, Object*>& scene, std::string& why)
     {
         if (!Awake<Game::LevelSelectScreen>(scene, why))
             return false;
         // The level list is read at wake.
         Game::LevelSelectScreen* screen = ScriptIn<Game::LevelSelectScreen>(scene);
         bool filled = false;
         Guarded([&] { filled = screen->levelList && Game::LevelList::get_LevelCount() > 0; });
         if (!filled)
             why = "the screen has no level list";
         return filled;
     }},
    {"GameScene", 2, 64 * 8,
     [](const std::map<int64_t, Object*>& scene, std::string& why)
     {
         if (!Awake<Game::GameController>(scene, why))
             return false;
         // The controller started the list's first level: its title card
         // shows first, then the level manager builds it.
         Game::GameController* game = ScriptIn<Game::GameController>(scene);
         bool level = false;
         Guarded(
             [&]
             { level = game->level && game->levelManager && game->levelManager->level.Get() == game->level.Get(); });
         if (!level)
         {
             why = "the first level was not built";
             return false;
         }
         // Every sound the level files name has its clip in the scene's table.
         Game::SoundTable* table = Game::SoundTable::get_Instance();
         if (table == nullptr)
         {
             why = "no sound table";
             return false;
         }
         std::vector<const char*> names(std::begin(GameLiterals::LevelSoundNames),
                                        std::end(GameLiterals::LevelSoundNames));
         names.push_back(GameLiterals::YellowZoneSoundKey);
         for (const char* name : names)
         {
             CorvaEngine::AudioClip* clip = nullptr;
             Guarded([&] { clip = table->GetClip(S(name)); });
             if (clip == nullptr)
                 why += std::string(why.empty() ? "no clip in the sound table for" : ",") + " " + name;
         }
         return why.empty();
     }},
    {"CreditsScene", 3, 64,
     [](const std::map<int64_t, Object*>& scene, std::string& why)
     {
         if (!Awake<Game::Credits>(scene, why))
             return false;
         // The roll was put at its start point.
         Game::Credits* credits = ScriptIn<Game::Credits>(scene);
         bool rolling = false;
         Guarded(
             [&]
             {
                 rolling =
                     credits->rollRoot && credits->startPoint &&
                     credits->rollRoot->get_transform()->get_position().y == credits->startPoint->get_position().y;
             });
         if (!rolling)
             why = "the roll is not at its start point";
         return rolling;
     }},
};

class ContentScenesWakeTest : public MenuSceneTest, public testing::WithParamInterface<WakeCase>
{
protected:
    ContentScenesWakeTest()
    {
        ReportScreenGeometry(1024, 768, kLandscapeLeft);
        m_Folder = NewTemporaryFolder() / "Data";
        std::filesystem::create_directories(m_Folder);
        resources = NewTestObject<ResourceManager>();
        SetGameManager(kManagerResourceManager, resources);
        InitPersistentManager();
        CreateAsyncReadManager();
        m_Directory = GetFileSystem()->GetCurrentDirectory();
        GetObjectTable()->ForEach([this](int32_t id, Object*) { m_Before.push_back(id); });
        std::sort(m_Before.begin(), m_Before.end());
    }
    ~ContentScenesWakeTest() override
    {
        Guarded([] { Game::LevelList::set_Instance(nullptr); });
        GetPreloadManager().Stop();
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        scenes.UnloadLoadingScenes();
        RuntimeSceneManager::DetachAllRoots(scenes.GetDontDestroyOnLoadScene());
        dynamic_array<SceneRecord*> loaded(kMemTempAlloc);
        scenes.GetLoadedScenes(loaded);
        for (SceneRecord* scene : loaded)
            while (!scene->roots.empty())
                DestroyObjectChecked(scene->roots.front()->GetOwner()->GetGameObjectPtr());
        scenes.UnloadAllLoadedScenes();
        // The scene's level managers (its render settings and the like).
        for (int32_t slot = RuntimeSceneManager::kFirstLevelManagerSlot; slot < kManagerCount; ++slot)
            if (GameManager* manager = GetGameManager(slot))
                if (!std::binary_search(m_Before.begin(), m_Before.end(), manager->GetInstanceID()))
                    SetGameManager(slot, nullptr);
        // Every object read from the files, the ones loaded through
        // references included, and what the scripts made of them.
        std::vector<int32_t> made;
        GetObjectTable()->ForEach(
            [&](int32_t id, Object* object)
            {
                if (!std::binary_search(m_Before.begin(), m_Before.end(), id) && object != nullptr)
                    made.push_back(id);
            });
        for (int32_t id : made)
            if (auto* gameObject = dynamic_cast<GameObject*>(GetObjectTable()->Find(id)))
                if (gameObject->GetTransformPtr() == nullptr || gameObject->GetTransformPtr()->GetParent() == nullptr)
                    DestroyGameObjectHierarchy(*gameObject);
        // The rest, scene objects too: the next test's persistent manager
        // hands out the same identifiers again.
        for (size_t i = made.size(); i-- > 0;)
            if (Object* object = GetObjectTable()->Find(made[i]))
                DestroySingleObject(object);
        CleanupPersistentManager();
        DestroyAsyncReadManager();
        GetFileSystem()->SetCurrentDirectory(m_Directory.c_str());
        SetGameManager(kManagerResourceManager, nullptr);
        DestroySingleObject(resources);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder.parent_path(), ignored);
    }

    // The whole content, written as the player's files; the builder's own
    // objects are gone afterwards, so what loads comes from the files. It
    // builds the same bytes every time: the suite's first case builds it
    // and every case writes those bytes.
    void BuildAndWrite()
    {
        tags->RegisterDefaultTag(TagManager::kFirstUserTag + 1, core::string("Wall"));
        std::vector<std::string> errors;
        ASSERT_TRUE(SetGameSortingLayers(*tags, errors));
        std::unique_ptr<WrittenContent>& written = Written();
        if (written == nullptr)
        {
            BuildObjects made;
            BuiltContent content;
            const bool built = BuildContent(ContentFolder(), *tags, made, content, errors);
            for (const std::string& error : errors)
                ADD_FAILURE() << error;
            ASSERT_TRUE(built);
            auto fresh = std::make_unique<WrittenContent>();
            for (size_t i = 0; i < content.scenes.size(); ++i)
            {
                fresh->files.emplace_back("level" + std::to_string(i), content.scenes[i].file);
                fresh->files.emplace_back("sharedassets" + std::to_string(i) + ".assets", content.scenes[i].preload);
            }
            fresh->files.emplace_back(kLevelResourcesFile, content.resources.file);
            fresh->files.emplace_back(ContentAssets::kStreamFile, content.stream);
            fresh->named = content.resources.resources;
            fresh->objects = content.resources.objects;
            made.DestroyAll();
            written = std::move(fresh);
        }
        for (const auto& [name, bytes] : written->files)
            WriteFileBytes(m_Folder / name, std::string(bytes.begin(), bytes.end()));
        m_Named = written->named;
        m_Objects = written->objects;
        GetFileSystem()->SetCurrentDirectory(m_Folder.string().c_str());
    }

    // The resources by path as the built player's resource manager names
    // them, in the file the scene files refer to by name (the current
    // directory is the Data folder).
    void NameResources()
    {
        std::vector<std::pair<std::string, int64_t>> named;
        for (const PackedLevels::Resource& resource : m_Named)
        {
            // Where the builder's object was written (a named script asset
            // follows its script in the file).
            const auto written = std::find_if(m_Objects.begin(), m_Objects.end(),
                                              [&](const PackedLevels::Resource& object)
                                              { return object.instanceID == resource.instanceID; });
            ASSERT_NE(m_Objects.end(), written) << resource.path;
            named.emplace_back(resource.path, written->localIdentifier);
        }
        NameFileResources(*resources, kLevelResourcesFile, named, m_Objects);
    }

    // Loads the scene as the player's first scene: its preload list, the
    // shared file, then the level file's objects, woken and activated. The
    // objects it brought, by instance ID.
    std::map<int64_t, Object*> LoadScene(const char* name, int index)
    {
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        scenes.CreateInitialScene();
        const std::string level = "level" + std::to_string(index);
        const std::string shared = "sharedassets" + std::to_string(index) + ".assets";
        EXPECT_NE(nullptr, scenes.LoadScene(core::string((std::string("Assets/Scenes/") + name + ".corva").c_str()),
                                            core::string(level.c_str()), core::string(shared.c_str()), index,
                                            RuntimeSceneManager::kLoadFirstScene));
        return Brought();
    }
    // Everything alive that was not before the test.
    std::map<int64_t, Object*> Brought() const
    {
        std::map<int64_t, Object*> objects;
        GetObjectTable()->ForEach(
            [&](int32_t id, Object* object)
            {
                if (object != nullptr && !std::binary_search(m_Before.begin(), m_Before.end(), id))
                    objects[id] = object;
            });
        return objects;
    }

    ResourceManager* resources = nullptr;

    static void TearDownTestSuite() { Written().reset(); }

private:
    // The built files by name and the resources and objects of the shared
    // file (the builder's instance IDs only pair the two).
    struct WrittenContent
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        std::vector<PackedLevels::Resource> named, objects;
    };
    static std::unique_ptr<WrittenContent>& Written()
    {
        static std::unique_ptr<WrittenContent> written;
        return written;
    }

    std::filesystem::path m_Folder;
    core::string m_Directory;
    std::vector<int32_t> m_Before;
    std::vector<PackedLevels::Resource> m_Named, m_Objects;
};

TEST_P(ContentScenesWakeTest, TheSceneLoadsItsControllerWakesAndNoErrorIsLogged)
{
    const WakeCase& c = GetParam();
    BuildAndWrite();
    if (HasFatalFailure())
        return;
    log.entries.clear();
    NameResources();
    const std::map<int64_t, Object*> loaded = LoadScene(c.scene, c.index);
    ASSERT_FALSE(loaded.empty());
    for (const auto& [identifier, object] : loaded)
        if (auto* behaviour = dynamic_cast<MonoBehaviour*>(object))
        {
            EXPECT_NE(nullptr, behaviour->GetInstance())
                << "a script without its class on " << behaviour->GetGameObject().GetName();
        }
    // Start and the seconds the scene's opening takes.
    AudioFrames(c.frames);
    const std::map<int64_t, Object*> scene = Brought();
    std::string why;
    EXPECT_TRUE(c.woke(scene, why)) << why;
    // Every text key of the scene's text meshes is in the table (a missing
    // one would show the key itself).
    Game::LocalizationTable* table = nullptr;
    Guarded([&] { table = Game::Localization::get_Table(); });
    ASSERT_NE(nullptr, table);
    int keys = 0;
    for (const auto& [id, object] : scene)
        if (auto* behaviour = dynamic_cast<MonoBehaviour*>(object))
            if (auto* text = Nakri::TryCast<PixToolkit::PixTextMesh>(behaviour->GetInstance()))
                Guarded(
                    [&]
                    {
                        System::String* key = text->get_localizationKey();
                        if (key == nullptr || key->GetLength() == 0)
                            return;
                        ++keys;
                        EXPECT_TRUE(table->HasKey(key)) << Utf8(key) << " on " << behaviour->GetGameObject().GetName();
                    });
    EXPECT_LT(0, keys);
    // Every clip the scene brought reads its samples from the stream file.
    int clips = 0;
    for (const auto& [id, object] : scene)
        if (auto* clip = dynamic_cast<AudioClip*>(object))
        {
            ++clips;
            EXPECT_TRUE(clip->LoadAudioData()) << clip->GetName();
            EXPECT_GT(clip->GetSampleCount(), 0u) << clip->GetName();
        }
    EXPECT_LT(0, clips);
    // The render settings' default cookie is a built-in resource of the
    // player's own resources file, which this test does not load.
    std::vector<std::string> errors = Errors();
    std::erase(errors, std::string("The resource Soft.psd could not be loaded from the resource file!"));
    EXPECT_EQ(std::vector<std::string>{}, errors);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ContentScenesWakeTest, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<WakeCase>& info) { return std::string(info.param.scene); });
} // namespace
} // namespace GameScriptsTests
