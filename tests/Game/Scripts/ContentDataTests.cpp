// Scene and prefab descriptions built by the content pipeline, then read
// back from the written files by the engine's persistent manager: what each
// field kind was set to arrives in the loaded objects, and references land on
// the loaded objects of the same file, of the shared resources file and of
// its prefabs.
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/GamepadButtonPress.h"
#include "Game/Scripts/Tests/DeveloperAids.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LoadedFileSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
// Stands for a sound producer: one clip with its bytes in the stream file,
// and a text loadable by path.
bool ProduceFixtureAssets(const std::string&, BuildObjects& made, ContentAssets& assets, std::vector<std::string>&)
{
    // Both objects are made through the builder's own list, so its DestroyAll at the end of the
    // build takes them too.
    AudioClip* clip = made.New<AudioClip>();
    TextAsset* text = made.New<TextAsset>();
    if (clip == nullptr || text == nullptr)
        return false;
    clip->SetName("FixtureClip");
    clip->m_Resource.m_Source = ContentAssets::kStreamFile;
    // The clip holds no samples itself, just the stream file's name, an offset and a size. The
    // offset comes from the append, as other assets may have put bytes there before.
    clip->m_Resource.m_Offset = assets.AppendStream({1, 2, 3, 4});
    clip->m_Resource.m_Size = 4;
    text->SetName("FixtureText");
    text->SetScript(core::string("hello"));
    // The first argument is the name a scene refers to, as in "@Sounds/Fixture". The third makes
    // the asset loadable by path; the clip has none, so it is reachable through references but
    // missing from the resource list.
    return assets.Add("Sounds/Fixture", *clip) && assets.Add("Texts/Fixture", *text, "Texts/Fixture");
}

// The stream lives for this one statement, so the file is flushed and closed before the function
// returns and can be read at once.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each test works in a temporary folder with a copy of the fixture content and an empty Data
// folder. BuildAndWrite turns the content into files, LoadFile reads one of them back with the
// shared file, and Script and Native pick components out of the loaded objects. LoadFile also
// notes what it loaded, which TearDown relies on to destroy it.
class ContentDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-content-data-XXXXXX").string();
        // The call writes the final name over the X's in place, which is why the string must be
        // modifiable and the member is set afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_Content = m_Folder / "Content";
        m_Data = m_Folder / "Data";
        // A copy is used because a scene is added below, and the checked-in test data must stay as
        // it is.
        std::filesystem::copy(std::filesystem::path(CORVA_TEST_DATA_DIR) / "content-fixture", m_Content,
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(m_Data);
        // A developer scene beside the four, with a content asset.
        std::ofstream(m_Content / "Scenes/AssetCheck.json")
            << R"({"objects": [{"name": "Ear", "components": [{"script": "Listener", "fields": {"screamClip": "@Sounds/Fixture"}}]}]})";
        InitPersistentManager();
        CreateAsyncReadManager();
        // The working directory belongs to the whole process, so the old one is remembered and put
        // back in TearDown.
        m_Directory = GetFileSystem()->GetCurrentDirectory();
        // The scenes name the shared file as the player finds it, in its Data folder.
        GetFileSystem()->SetCurrentDirectory(m_Data.c_str());
    }
    // Loaded objects go first, while the managers that read them still exist. The working
    // directory is put back before the folder is deleted, since it points inside it until then.
    void TearDown() override
    {
        // Game objects with their trees first, then what is left of the files.
        for (int32_t id : m_Loaded)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(GetObjectTable()->Find(id)))
                if (gameObject->GetTransformPtr() == nullptr || gameObject->GetTransformPtr()->GetParent() == nullptr)
                    DestroyGameObjectHierarchy(*gameObject);
        // Runs from the last loaded object to the first; with three entries the index takes 2, 1
        // and 0. Each identifier is looked up again, because the object may have gone with its
        // tree in the loop above.
        for (size_t i = m_Loaded.size(); i-- > 0;)
            if (Object* object = GetObjectTable()->Find(m_Loaded[i]))
                DestroySingleObject(object);
        CleanupPersistentManager();
        DestroyAsyncReadManager();
        GetFileSystem()->SetCurrentDirectory(m_Directory.c_str());
        // With an error code passed in, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // Builds the content and writes its files; the built objects are gone
    // afterwards, so everything found later was read from the files.
    void BuildAndWrite()
    {
        // Owns the objects made for the build, the tag manager among them. They must last until
        // the files are written and are destroyed in the last step.
        BuildObjects made;
        TagManager* tags = made.New<TagManager>();
        ASSERT_NE(nullptr, tags);
        // The names are registered before the build, which is handed this tag manager. Layer 8 is
        // the one the loaded Listener and Stone are checked for.
        tags->RegisterDefaultTag(TagManager::kFirstUserTag, core::string("Wall"));
        tags->RegisterDefaultLayer(8, core::string("Block"));
        std::vector<std::string> errors;
        ASSERT_TRUE(SetGameSortingLayers(*tags, errors));
        // Read now, because the tag manager is destroyed with the other built objects and the
        // tests compare the identifier later.
        m_SortingLayer = tags->GetSortingLayerUniqueIDFromName(core::string("Overlay"));
        BuiltContent content;
        const bool built = BuildContent(m_Content.string(), *tags, made, content, errors, {&ProduceFixtureAssets});
        // The errors are reported one by one before the check on the result, so a failed build
        // shows all its messages and not just that it failed.
        for (const std::string& error : errors)
            ADD_FAILURE() << error;
        ASSERT_TRUE(built);
        // The four scenes of the fixture and the AssetCheck scene written in SetUp.
        ASSERT_EQ(5u, content.scenes.size());
        m_Scenes.clear();
        for (size_t i = 0; i < content.scenes.size(); ++i)
        {
            m_Scenes.push_back(content.scenes[i].name);
            // A file is named by the scene's position in the build and not by its name: GameScene
            // is third and becomes level2, AssetCheck is fifth and becomes level4.
            WriteBytes(m_Data / ("level" + std::to_string(i)), content.scenes[i].file);
        }
        WriteBytes(m_Data / "resources.assets", content.resources.file);
        // The stream stays in memory and is not written to the Data folder; the clip test cuts the
        // clip's bytes out of this copy.
        m_Stream = content.stream;
        m_Resources = content.resources.resources;
        made.DestroyAll();
    }

    // Every object of a written file, loaded with the shared file, by identifier.
    std::map<int64_t, Object*> LoadFile(const std::string& name)
    {
        PersistentManager& persistent = GetPersistentManager();
        std::map<int64_t, Object*> objects;
        // The shared file is read first, so the prefabs and assets a scene refers to are loaded by
        // the time the scene is.
        for (const std::string& file : {std::string("resources.assets"), name})
        {
            const std::string path = (m_Data / file).string();
            EXPECT_EQ(0, persistent.LoadFileCompletelySync(path.c_str())) << file;
            // The file is not asked which identifiers it has; they are tried in turn from 1 to
            // 49999 and those without an object are passed over. An object numbered higher would
            // be missing from the map and from the list TearDown destroys.
            for (int64_t identifier = 1; identifier < 50000; ++identifier)
            {
                const int32_t id = persistent.InstanceIDFromPathAndLocalID(path.c_str(), identifier);
                if (Object* object = GetObjectTable()->Find(id))
                {
                    // Objects of both files are noted for TearDown, but just those of the named
                    // file are returned, so a lookup by name in the map cannot hit a shared
                    // prefab.
                    m_Loaded.push_back(id);
                    if (file == name)
                        objects[identifier] = object;
                }
            }
        }
        return objects;
    }

    // Returns the managed instance of the first script component whose class is T or derives from
    // it, or null. Components without an instance are skipped, and the class check is what makes
    // the static cast hold.
    template <class T> static T* Script(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&gameObject.GetComponentAtIndex(i)))
                if (System::Object* instance = behaviour->GetInstance())
                    if (instance->GetClass()->IsSubclassOf(T::StaticClass()) ||
                        instance->GetClass() == T::StaticClass())
                        return static_cast<T*>(instance);
        return nullptr;
    }
    // The same search among the engine's own components. The cast also accepts a class derived
    // from T, and the first match wins.
    template <class T> static T* Native(GameObject& gameObject)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (T* component = dynamic_cast<T*>(&gameObject.GetComponentAtIndex(i)))
                return component;
        return nullptr;
    }

    // The script assets the build makes find their classes in the opened assemblies.
    ManagerTableScope m_Table;
    // Declared after the manager table, so it is built after it and torn down before it.
    ScriptingTests::LoadedMonoManager m_Mono{{kCorvaEngineImageName, kGameScriptsImageName}};
    std::filesystem::path m_Folder;
    std::filesystem::path m_Content;
    std::filesystem::path m_Data;
    core::string m_Directory;
    std::vector<std::string> m_Scenes;
    std::vector<uint8_t> m_Stream;
    std::vector<PackedLevels::Resource> m_Resources;
    // Instance identifiers in load order. They are kept instead of pointers because destroying a
    // tree removes several of these objects at once, and a lookup then gives null for those.
    std::vector<int32_t> m_Loaded;
    // The identifier of the "Overlay" sorting layer, filled in by BuildAndWrite and zero until
    // then.
    uint32_t m_SortingLayer = 0;
};

TEST_F(ContentDataTest, TheScenesFieldsComeBackFromTheWrittenFiles)
{
    BuildAndWrite();
    EXPECT_EQ((std::vector<std::string>{"StartScene", "MenuScene", "GameScene", "CreditsScene", "AssetCheck"}),
              m_Scenes);
    // GameScene, the third name in the list just checked.
    const std::map<int64_t, Object*> scene = LoadFile("level2");
    GameObject* rig = NamedObject(scene, "Rig");
    GameObject* camera = NamedObject(scene, "Camera");
    GameObject* levels = NamedObject(scene, "Levels");
    GameObject* listener = NamedObject(scene, "Listener");
    GameObject* sounds = NamedObject(scene, "Sounds");
    GameObject* emitter = NamedObject(scene, "Emitter");
    GameObject* pad = NamedObject(scene, "Pad");
    GameObject* thrower = NamedObject(scene, "Thrower");
    // The checks below dereference these objects directly, so a missing name has to stop the test
    // here.
    for (GameObject* found : {rig, camera, levels, listener, sounds, emitter, pad, thrower})
        ASSERT_NE(nullptr, found);

    // The tree and the transforms.
    Transform& rigTransform = *rig->GetTransformPtr();
    EXPECT_EQ(rigTransform.GetInstanceID(), camera->GetTransformPtr()->GetParent()->GetInstanceID());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, -10.0f), rigTransform.GetLocalPosition());
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), rigTransform.GetLocalScale());
    const Quaternionf turned = rigTransform.GetLocalRotation();
    // The expected rotation is a quarter turn about z: z and w hold the sine and cosine of half
    // the angle, and for 45 degrees both are about 0.7071.
    EXPECT_NEAR(std::sqrt(0.5f), turned.z, 1e-5f);
    EXPECT_NEAR(std::sqrt(0.5f), turned.w, 1e-5f);
    EXPECT_EQ(6, levels->GetTag()) << "the built-in Player tag";
    EXPECT_EQ(8u, listener->GetLayer());

    // Engine components by field name.
    Camera* lens = Native<Camera>(*camera);
    ASSERT_NE(nullptr, lens);
    EXPECT_EQ(3.0f, lens->GetDepth());
    EXPECT_TRUE(lens->GetOrthographic());
    CircleCollider2D* circle = Native<CircleCollider2D>(*listener);
    ASSERT_NE(nullptr, circle);
    EXPECT_EQ(1.5f, circle->GetRadius());
    EXPECT_EQ(Vector2f(0.5f, -0.5f), circle->GetOffset());
    AudioSource* source = Native<AudioSource>(*sounds);
    SpriteRenderer* sprite = Native<SpriteRenderer>(*sounds);
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(0.5f, source->m_Volume);
    EXPECT_TRUE(source->m_Loop);
    EXPECT_EQ(m_SortingLayer, sprite->GetSortingLayerID());
    // The member starts at zero, so without this check two unset identifiers would also compare
    // equal.
    EXPECT_NE(0u, m_SortingLayer);
    // A colour channel of 128 out of 255 arrives as a fraction, about 0.502, hence the tolerance.
    EXPECT_NEAR(128.0f / 255.0f, sprite->GetColor().a, 1e-6f);

    // Script fields of each kind.
    Game::Listener* ear = Script<Game::Listener>(*listener);
    ASSERT_NE(nullptr, ear);
    EXPECT_EQ(1.0f, ear->target.x);
    EXPECT_EQ(3.0f, ear->target.z);
    EXPECT_TRUE(ear->hunting);
    EXPECT_EQ(4, ear->pulseMaxHits);
    EXPECT_EQ(0.5f, ear->maxSpeed);
    ASSERT_NE(nullptr, ear->screamSpreadCurve);
    // The curve is compared by what it evaluates to, 1 at time 0.5 and 2 at time 1, and not key by
    // key.
    EXPECT_NEAR(1.0f, ear->screamSpreadCurve->Evaluate(0.5f), 1e-4f);
    EXPECT_NEAR(2.0f, ear->screamSpreadCurve->Evaluate(1.0f), 1e-4f);
    Game::LevelManager* manager = Script<Game::LevelManager>(*levels);
    ASSERT_NE(nullptr, manager);
    // Both sides are managed instances, so the pointers themselves can be compared.
    EXPECT_EQ(manager, ear->levelManager.Get()) << "a script reference lands on the loaded component";
    Game::AmbientPulseEmitter* pulses = Script<Game::AmbientPulseEmitter>(*emitter);
    ASSERT_NE(nullptr, pulses);
    EXPECT_EQ(1.0f, pulses->colour.r);
    EXPECT_NEAR(128.0f / 255.0f, pulses->colour.g, 1e-6f);
    EXPECT_NEAR(64.0f / 255.0f, pulses->colour.a, 1e-6f);
    EXPECT_EQ("Point{0}", System::String::ToUtf8(pulses->nameFormat));
    Game::GamepadButtonPress* press = Script<Game::GamepadButtonPress>(*pad);
    ASSERT_NE(nullptr, press);
    EXPECT_EQ(GamepadKit::ControlType::RightStickButton, press->controlType);

    // A list of references: an object of this file and a prefab of the shared file.
    Game::BoundsFitter* fitter = Script<Game::BoundsFitter>(*thrower);
    ASSERT_NE(nullptr, fitter);
    EXPECT_EQ(1.0f, fitter->offset.x);
    ASSERT_NE(nullptr, fitter->objects.Get());
    ASSERT_EQ(2, fitter->objects->Count());
    // The list holds managed objects while rig is the native one, so the two are matched by the
    // instance identifier they share.
    EXPECT_EQ(rig->GetInstanceID(), (*fitter->objects.Get())[0]->GetInstanceID());
    CorvaEngine::GameObject* stone = (*fitter->objects.Get())[1];
    ASSERT_NE(nullptr, stone);
    // Goes from the managed object back to the native one through the object table, as the layer,
    // the collider and the children are read from the native side.
    GameObject* stoneObject = dynamic_cast<GameObject*>(GetObjectTable()->Find(stone->GetInstanceID()));
    ASSERT_NE(nullptr, stoneObject);
    EXPECT_STREQ("Stone", stoneObject->GetName());
    EXPECT_EQ(8u, stoneObject->GetLayer());
    CircleCollider2D* stoneCircle = Native<CircleCollider2D>(*stoneObject);
    ASSERT_NE(nullptr, stoneCircle);
    EXPECT_EQ(0.25f, stoneCircle->GetRadius());
    // The prefab's child must have come along with it, and keep its own inactive flag, though the
    // scene refers to the parent alone.
    ASSERT_EQ(1u, stoneObject->GetTransformPtr()->GetChildrenCount());
    GameObject* shadow = stoneObject->GetTransformPtr()->GetChild(0).GetGameObjectPtr();
    ASSERT_NE(nullptr, shadow);
    EXPECT_FALSE(shadow->IsSelfActive());
}

TEST_F(ContentDataTest, AssetsAndPrefabsAreInTheSharedFileWithTheirResourcePaths)
{
    BuildAndWrite();
    // AssetCheck, the scene SetUp adds, whose one object refers to the clip by its asset name.
    const std::map<int64_t, Object*> scene = LoadFile("level4");
    GameObject* ear = NamedObject(scene, "Ear");
    ASSERT_NE(nullptr, ear);
    Game::Listener* listener = Script<Game::Listener>(*ear);
    ASSERT_NE(nullptr, listener);
    CorvaEngine::AudioClip* clip = listener->screamClip.Get();
    ASSERT_NE(nullptr, clip);
    AudioClip* loaded = dynamic_cast<AudioClip*>(GetObjectTable()->Find(clip->GetInstanceID()));
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("FixtureClip", loaded->GetName());
    EXPECT_EQ(ContentAssets::kStreamFile, std::string(loaded->m_Resource.m_Source.c_str()));
    EXPECT_EQ(4u, loaded->m_Resource.m_Size);
    // The clip's offset and size must lead to the four bytes the producer appended, wherever in
    // the stream they ended up.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}),
              std::vector<uint8_t>(m_Stream.begin() + ptrdiff_t(loaded->m_Resource.m_Offset),
                                   m_Stream.begin() + ptrdiff_t(loaded->m_Resource.m_Offset) + 4));

    // The paths the resources find: the asset and the prefab with one, lower
    // case, beside the level list and the levels.
    std::vector<std::string> paths;
    // The list is compared in order. "Texts/Fixture" comes back as "texts/fixture", and the clip
    // is absent because it was added without a path.
    for (const PackedLevels::Resource& resource : m_Resources)
        paths.push_back(resource.path);
    EXPECT_EQ((std::vector<std::string>{"texts/fixture", "levellistresource", "levels/opening", "levels/corridor",
                                        "levels/hall", "prefabs/stone"}),
              paths);
}
} // namespace
} // namespace GameScriptsTests
