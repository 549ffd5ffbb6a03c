// The title, menu and credits scenes as authored in Content/Scenes, built
// by the content pipeline with the game's producers and read back from the
// written files by the engine's persistent manager: every reference field
// of their scripts lands on a loaded object, lists hold no empty slot, and
// the values the game's code ties to its literals are the literals.
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Menus/Credits.h"
#include "Game/Scripts/Menus/LevelCard.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/Scripts/Menus/TitleScreen.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Joint2D.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Camera/Camera.h"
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
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LoadedFileSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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

// The game's scenes, built once and loaded once for the suite (the content
// build is the slow part, and loading again after the persistent manager
// is made anew could hand out identifiers of objects still alive).
class ContentScenesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-content-scenes-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        s_Folder = pattern;
        s_Table = std::make_unique<ManagerTableScope>();
        GetObjectTable()->ForEach([](int32_t id, Object*) { s_Before.insert(id); });
        s_Mono = std::make_unique<ScriptingTests::LoadedMonoManager>(
            std::vector<std::string>{kCorvaEngineImageName, kGameScriptsImageName});
        InitPersistentManager();
        CreateAsyncReadManager();
        s_Directory = GetFileSystem()->GetCurrentDirectory();
        BuildAndWrite();
        GetFileSystem()->SetCurrentDirectory(s_Folder.c_str());
        for (int i = 0; i < 4; ++i)
            s_Scenes[i] = LoadScene("level" + std::to_string(i), "sharedassets" + std::to_string(i) + ".assets");
    }
    static void TearDownTestSuite()
    {
        // Everything read from the files, the objects loaded on demand
        // through references included: the next persistent manager hands
        // out their identifiers again.
        GetObjectTable()->ForEach(
            [](int32_t id, Object* object)
            {
                if (s_Before.count(id) == 0 && object != nullptr && object->IsPersistent())
                    s_Loaded.push_back(id);
            });
        for (int32_t id : s_Loaded)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(GetObjectTable()->Find(id)))
                if (gameObject->GetTransformPtr() == nullptr || gameObject->GetTransformPtr()->GetParent() == nullptr)
                    DestroyGameObjectHierarchy(*gameObject);
        for (size_t i = s_Loaded.size(); i-- > 0;)
            if (Object* object = GetObjectTable()->Find(s_Loaded[i]))
                DestroySingleObject(object);
        s_Loaded.clear();
        for (auto& scene : s_Scenes)
            scene.clear();
        CleanupPersistentManager();
        DestroyAsyncReadManager();
        GetFileSystem()->SetCurrentDirectory(s_Directory.c_str());
        s_Mono.reset();
        s_Table.reset();
        std::error_code ignored;
        std::filesystem::remove_all(s_Folder, ignored);
    }

    static void BuildAndWrite()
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
    static std::map<int64_t, Object*> LoadScene(const std::string& name, const std::string& preload)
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
                    s_Loaded.push_back(id);
                    if (file == name)
                        objects[identifier] = object;
                }
            }
        }
        return objects;
    }
    static const std::map<int64_t, Object*>& Scene(int index) { return s_Scenes[index]; }

    static inline std::filesystem::path s_Folder;
    static inline std::unique_ptr<ManagerTableScope> s_Table;
    static inline std::unique_ptr<ScriptingTests::LoadedMonoManager> s_Mono;
    static inline core::string s_Directory;
    static inline std::vector<int32_t> s_Loaded;
    static inline std::set<int32_t> s_Before;
    static inline std::map<int64_t, Object*> s_Scenes[4];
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
    // The chain's own links and the level list are made at wake; the chain's
    // focus element has no button of its own (its submit is a message) and
    // shows no highlight.
    {"MenuScene",
     "level1",
     {"LevelCard.screen", "LevelCard.body", "LevelCard.next", "LevelSelectScreen.levelList", "NavElement.highlight",
      "NavElement.uiItem"}},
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

TEST_F(ContentScenesTest, EveryScriptReferenceLandsOnALoadedObject)
{
    for (const SceneCase& c : kScenes)
    {
        SCOPED_TRACE(c.scene);
        const std::map<int64_t, Object*>& scene = Scene(c.file[5] - '0');
        size_t scripts = 0;
        for (const auto& [identifier, object] : scene)
            if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
            {
                ++scripts;
                System::Object* instance = behaviour->GetInstance();
                ASSERT_NE(nullptr, instance)
                    << c.scene << ": a script without its class, on " << behaviour->GetGameObject().GetName();
                for (const std::string& empty : EmptyReferences(*instance))
                    EXPECT_TRUE(c.emptyByDesign.count(empty) != 0)
                        << c.scene << ": " << empty << " is empty on " << behaviour->GetGameObject().GetName();
            }
        EXPECT_LT(0u, scripts) << c.scene;
    }
}

// The title plays the title level behind it with one emitter per name
// format of the level's points.
TEST_F(ContentScenesTest, TheTitleLightsTheTitleLevelFromItsNamedPoints)
{
    const std::map<int64_t, Object*>& scene = Scene(0);
    Game::TitleScreen* title = ScriptIn<Game::TitleScreen>(scene);
    ASSERT_NE(nullptr, title);
    ASSERT_NE(nullptr, title->backgroundLevel.Get());
    ASSERT_NE(nullptr, title->backgroundLevel->levelFile.Get());
    Guarded([&] { EXPECT_EQ(L::TitleBackgroundLevel, Utf8(title->backgroundLevel->levelFile->get_name())); });
    ASSERT_NE(nullptr, title->emitters);
    ASSERT_EQ(L::TitleEmitterCount, title->emitters->Count());
    const std::string level =
        ReadFileBytes(GameContent() / "Levels" / (std::string(L::TitleBackgroundLevel) + ".json"));
    for (int32_t i = 0; i < L::TitleEmitterCount; ++i)
    {
        Game::AmbientPulseEmitter* emitter = (*title->emitters)[i];
        ASSERT_NE(nullptr, emitter);
        EXPECT_EQ(title->levelManager.Get(), emitter->levelManager.Get());
        ASSERT_NE(nullptr, emitter->nameFormat);
        const std::string format = Utf8(emitter->nameFormat);
        EXPECT_EQ(L::TitleEmitterNameFormats[i], format);
        // Its first point is in the level.
        const std::string first = format.substr(0, format.find("{0}")) + "0";
        EXPECT_NE(std::string::npos, level.find("\"" + first + "\"")) << first;
        EXPECT_NE(nullptr, emitter->clip.Get());
    }
}

// The card template hangs from its two neighbours by two distinct joints,
// and the screen starts without a scene parameter on the entry pan of the
// shipped states (not the test ones).
TEST_F(ContentScenesTest, TheCardTemplateHasTwoJointsAndTheScreenItsShippedDefaults)
{
    const std::map<int64_t, Object*>& scene = Scene(1);
    Game::LevelCard* card = ScriptIn<Game::LevelCard>(scene);
    Game::LevelSelectScreen* screen = ScriptIn<Game::LevelSelectScreen>(scene);
    ASSERT_NE(nullptr, card);
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, card->leftJoint.Get());
    ASSERT_NE(nullptr, card->rightJoint.Get());
    EXPECT_NE(card->leftJoint->GetInstanceID(), card->rightJoint->GetInstanceID());
    EXPECT_FALSE(screen->testMode);
    EXPECT_EQ(0, screen->defaultType);
    Guarded([&] { EXPECT_EQ(card->get_gameObject(), screen->cardTemplate.Get()); });
}

// The credits roll: the scroller's own clip carries it from the start point
// past the end mark before the clip ends, and the link opens the game's site.
TEST_F(ContentScenesTest, TheCreditsRollPassesTheEndMarkWithinItsClip)
{
    const std::map<int64_t, Object*>& scene = Scene(3);
    Game::Credits* credits = ScriptIn<Game::Credits>(scene);
    ASSERT_NE(nullptr, credits);
    Guarded([&] { EXPECT_EQ(L::OptionsLinkTexts[0], Utf8(credits->linkUrl)); });
    GameObject* scroller = NamedObject(scene, "Scroller");
    ASSERT_NE(nullptr, scroller);
    Animation* animation = scroller->QueryComponent<Animation>();
    ASSERT_NE(nullptr, animation);
    AnimationClip* clip = animation->GetClip();
    ASSERT_NE(nullptr, clip);
    EXPECT_TRUE(clip->IsLegacy());
    ASSERT_EQ(1u, clip->m_PositionCurves.size());
    const AnimationClip::Vector3Curves::value_type& roll = clip->m_PositionCurves[0];
    EXPECT_EQ("", std::string(roll.path.c_str())) << "the curve moves the scroller itself";
    float start = 0.0f, end = 0.0f, mark = 0.0f;
    Guarded(
        [&]
        {
            start = credits->startPoint->get_position().y;
            mark = credits->endMark->get_position().y;
        });
    ASSERT_LE(2, roll.curve.GetKeyCount());
    const auto& first = roll.curve.GetKey(0);
    const auto& last = roll.curve.GetKey(roll.curve.GetKeyCount() - 1);
    end = last.value.y;
    EXPECT_LT(start + first.value.y, mark);
    EXPECT_GT(start + end, mark) << "the roll would never end";
    // Joined by straight lines: when the scroller passes the mark, in the
    // clip's last tenth.
    const float passes = first.time + (mark - start - first.value.y) / (end - first.value.y) * (last.time - first.time);
    EXPECT_GT(passes, last.time * 0.9f);
}

bool ActiveAtLoad(GameObject& object)
{
    for (Transform* at = object.GetTransformPtr(); at != nullptr; at = at->GetParent())
        if (!at->GetGameObject().IsSelfActive())
            return false;
    return true;
}

bool IsSelfOrAncestor(GameObject& ancestor, GameObject& object)
{
    for (Transform* at = object.GetTransformPtr(); at != nullptr; at = at->GetParent())
        if (&at->GetGameObject() == &ancestor)
            return true;
    return false;
}

// Every button of the title and the menu reaches its handler: the object its
// click message goes to is active whenever the button is (a closed panel's
// object is inactive and takes no message).
TEST_F(ContentScenesTest, EveryMenuButtonsClickGoesToAnObjectActiveWhileTheButtonIs)
{
    for (int index : {0, 1})
    {
        SCOPED_TRACE(index == 0 ? "StartScene" : "MenuScene");
        size_t buttons = 0;
        for (const auto& [identifier, object] : Scene(index))
        {
            MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object);
            System::Object* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
            if (instance == nullptr || instance->GetClass() != PixToolkit::PixUIItem::StaticClass())
                continue;
            GameObject& button = behaviour->GetGameObject();
            auto* item = static_cast<PixToolkit::PixUIItem*>(instance);
            ++buttons;
            if (System::String::LengthOf(item->clickMessageName) == 0)
                continue;
            ASSERT_NE(nullptr, item->messageTarget.Get()) << button.GetName();
            auto* target = dynamic_cast<GameObject*>(GetObjectTable()->Find(item->messageTarget->GetInstanceID()));
            ASSERT_NE(nullptr, target) << button.GetName();
            EXPECT_TRUE(ActiveAtLoad(*target) || IsSelfOrAncestor(*target, button))
                << button.GetName() << " sends " << Utf8(item->clickMessageName) << " to the inactive "
                << target->GetName();
        }
        EXPECT_LT(0u, buttons);
    }
}

// The title's camera shows the whole background level behind the title on
// every screen from 4:3 to 16:9 (the level's y runs down into negative
// scene y).
TEST_F(ContentScenesTest, TheTitleCameraFramesTheWholeBackgroundLevel)
{
    const std::map<int64_t, Object*>& scene = Scene(0);
    Game::TitleScreen* title = ScriptIn<Game::TitleScreen>(scene);
    ASSERT_NE(nullptr, title);
    float scale = 0.0f;
    Guarded([&] { scale = title->levelManager->scale; });
    ASSERT_GT(scale, 0.0f);
    GameObject* cameraObject = NamedObject(scene, "Camera");
    ASSERT_NE(nullptr, cameraObject);
    Camera* camera = cameraObject->QueryComponent<Camera>();
    ASSERT_NE(nullptr, camera);
    ASSERT_TRUE(camera->GetOrthographic());
    const Vector3f at = cameraObject->GetTransformPtr()->GetPosition();
    const float halfHeight = camera->GetOrthographicSize();

    // The walls' extent, in scene units.
    const std::string level =
        ReadFileBytes(GameContent() / "Levels" / (std::string(L::TitleBackgroundLevel) + ".json"));
    const size_t start = level.find("\"walls\"");
    const size_t end = level.find("\"objects\"");
    ASSERT_LT(start, end);
    float left = 1e9f, right = -1e9f, top = -1e9f, bottom = 1e9f;
    std::string list = level.substr(start, end - start);
    std::replace_if(
        list.begin(), list.end(),
        [](char c) { return !(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'); }, ' ');
    std::istringstream numbers(list);
    std::vector<float> values;
    for (float value = 0.0f; numbers >> value;)
        values.push_back(value);
    ASSERT_EQ(0u, values.size() % 4);
    ASSERT_LE(16u, values.size());
    for (size_t i = 0; i < values.size(); i += 2)
    {
        const float x = values[i] * scale, y = -values[i + 1] * scale;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::max(top, y);
        bottom = std::min(bottom, y);
    }
    EXPECT_LE(at.y + halfHeight, top + halfHeight * 0.25f) << "mostly above the level";
    EXPECT_GT(at.y + halfHeight, top);
    EXPECT_LT(at.y - halfHeight, bottom);
    for (float aspect : {4.0f / 3.0f, 3.0f / 2.0f, 16.0f / 9.0f})
    {
        SCOPED_TRACE(aspect);
        EXPECT_LT(at.x - halfHeight * aspect, left);
        EXPECT_GT(at.x + halfHeight * aspect, right);
    }
}

} // namespace
} // namespace GameScriptsTests
