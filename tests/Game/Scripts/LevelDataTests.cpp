// Levels from built data: the level packer writes a test level list into a
// temporary Data folder, the level list is loaded from there through the
// resources, and the level manager builds the level it names.
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/LevelPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;

const char kList[] = R"({"levels":[)"
                     R"({"levelFile":"Room","customName":"The Room","nameKey":"room.title","markB":true},)"
                     R"({"levelFile":"Skipped","excluded":true},)"
                     R"({"levelFile":"Hall","asksForReview":true}],"startLevel":1,"startMode":1})";
// A square room of 100 level units (20 scene units) round the start point.
const char kRoom[] = R"({"walls":[[-50,-50,50,-50],[50,-50,50,50],[50,50,-50,50],[-50,50,-50,-50]],)"
                     R"("objects":[{"kind":"Marker","name":"start","pos":{"x":0,"y":0}}]})";
const char kEmpty[] = R"({"walls":[],"objects":[]})";

class LevelDataTest : public EchoSceneTest
{
protected:
    LevelDataTest()
    {
        resources = NewTestObject<ResourceManager>();
        SetGameManager(kManagerResourceManager, resources);
        InitPersistentManager();
        // The player's reads of its Data folder.
        CreateAsyncReadManager();
        MakeEchoScene();
        Frame();
    }
    ~LevelDataTest() override
    {
        Game::LevelList::set_Instance(nullptr);
        for (size_t i = m_Loaded.size(); i-- > 0;)
            if (Object* object = GetObjectTable()->Find(m_Loaded[i]))
                DestroyObjectChecked(object);
        GetPersistentManager().CloseStream(m_DataFile.c_str(), true);
        CleanupPersistentManager();
        DestroyAsyncReadManager();
        m_Input.reset();
        SetGameManager(kManagerResourceManager, nullptr);
        DestroySingleObject(resources);
    }

    // Packs the source folder into data/resources.assets and names what was
    // packed in the resources, as the built player's managers do.
    PackedLevels PackInto(const std::filesystem::path& source, const std::filesystem::path& data)
    {
        PackedLevels packed;
        std::vector<std::string> errors;
        BuildObjects made;
        EXPECT_TRUE(PackLevels(source.string(), made, packed, errors));
        for (const std::string& error : errors)
            ADD_FAILURE() << error;
        // What is loaded below comes from the file, not from the packer's objects.
        made.DestroyAll();
        std::filesystem::create_directories(data);
        WriteFileBytes(data / kLevelResourcesFile, std::string(packed.file.begin(), packed.file.end()));
        // The player reads its Data folder through the engine's file system.
        const std::string bytes = ReadFileBytes(data / kLevelResourcesFile);
        m_Input = std::make_unique<FuzzInputFile>(m_DataFile.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size());
        PersistentManager& persistent = GetPersistentManager();
        for (const PackedLevels::Resource& resource : packed.resources)
        {
            const int32_t id = persistent.InstanceIDFromPathAndLocalID(m_DataFile.c_str(), resource.localIdentifier);
            resources->GetContainer().insert({core::string(resource.path.c_str()), PPtr<Object>(id)});
            ResourceManager_Dependency record;
            record.m_Object = PPtr<Object>(id);
            for (const PackedLevels::Resource& object : packed.objects)
                record.m_Dependencies.push_back(
                    PPtr<Object>(persistent.InstanceIDFromPathAndLocalID(m_DataFile.c_str(), object.localIdentifier)));
            resources->GetDependentAssets().push_back(record);
        }
        std::sort(resources->GetDependentAssets().begin(), resources->GetDependentAssets().end(),
                  [](const auto& a, const auto& b) { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
        for (const PackedLevels::Resource& object : packed.objects)
            m_Loaded.push_back(persistent.InstanceIDFromPathAndLocalID(m_DataFile.c_str(), object.localIdentifier));
        return packed;
    }

    ResourceManager* resources = nullptr;

private:
    std::string m_DataFile = std::string("mem:/Data/") + kLevelResourcesFile;
    std::unique_ptr<FuzzInputFile> m_Input;
    std::vector<int32_t> m_Loaded;
};

TEST_F(LevelDataTest, APackedLevelIsFoundThroughTheListBuiltAndEchoes)
{
    const std::filesystem::path folder = NewTemporaryFolder();
    const std::filesystem::path source = folder / "Levels";
    std::filesystem::create_directories(source);
    WriteFileBytes(source / "LevelList.json", kList);
    WriteFileBytes(source / "Room.json", kRoom);
    WriteFileBytes(source / "Skipped.json", kEmpty);
    WriteFileBytes(source / "Hall.json", kEmpty);
    const PackedLevels packed = PackInto(source, folder / "Data");
    EXPECT_EQ(packed.levels, (std::vector<std::string>{"Room", "Skipped", "Hall"}));

    Game::LevelList* list = nullptr;
    Game::Level* room = nullptr;
    Game::Level* hall = nullptr;
    Guarded(
        [&]
        {
            list = Game::LevelList::get_Instance();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(Game::LevelList::get_LevelCount(), 2);
            room = Game::LevelList::GetLevel(0);
            hall = Game::LevelList::GetLevel(1);
        });
    ASSERT_NE(room, nullptr);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(list->startLevel, 1);
    EXPECT_EQ(list->startMode, 1);
    EXPECT_EQ(list->secondMarkedIndex, 0);
    Guarded(
        [&]
        {
            EXPECT_EQ(Utf8(room->get_DisplayName()), "The Room");
            EXPECT_EQ(Utf8(room->nameKey), "room.title");
            EXPECT_EQ(Utf8(hall->get_DisplayName()), "II");
            EXPECT_TRUE(hall->asksForReview);
            EXPECT_EQ(Utf8(room->get_Text()), kRoom);
            EXPECT_EQ(Utf8(room->get_AnalyticsLabel()), "Room");
        });

    Guarded([&] { level->LoadLevel(room, 0, false); });
    int32_t walls = 0;
    Guarded([&] { walls = level->get_transform()->get_childCount(); });
    EXPECT_EQ(walls, 5);
    Vector3 start;
    Guarded([&] { start = level->GetObjectPosition(S("start")); });

    settings->echoLifetime = 60.0f;
    Guarded([&] { level->EmitPulse(12, 0, 0, start.x, start.y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    for (int32_t frames = 0; frames < 128 && level->rays->Count() > 0; ++frames)
        Frame();
    int32_t onWalls = 0;
    for (int32_t b = 0; b < dots->dotBatches->GetLength(); ++b)
    {
        const std::vector<Vector3> uploaded = UploadedVertices(dots->dotBatches->GetData()[b]);
        for (size_t q = 0; q < uploaded.size() / 4; ++q)
        {
            const Vector3* v = uploaded.data() + 4 * q;
            if (v[0] == Vector3() && v[3] == Vector3())
                continue;
            const float x = (v[0].x + v[1].x) * 0.5f;
            const float y = (v[0].y + v[2].y) * 0.5f;
            EXPECT_NEAR(std::max(std::fabs(x), std::fabs(y)), 10.0f, 0.5f) << x << ", " << y;
            ++onWalls;
        }
    }
    EXPECT_GE(onWalls, 12);
    Guarded([&] { level->UnloadLevel(false); });
    Frame();
}

TEST_F(LevelDataTest, TheCheckerRefusesALevelNamingFileObjectAndKey)
{
    const std::filesystem::path source = NewTemporaryFolder();
    WriteFileBytes(source / "LevelList.json", R"({"levels":[{"levelFile":"Bad"},{"levelFile":"../Out"}]})");
    WriteFileBytes(source / "Bad.json",
                   R"({"walls":[[0,0,1]],"objects":[{"kind":"Dragon"},{"kind":"BoxObstacle","name":"a"},)"
                   R"({"kind":"TriggerZone","name":"a","targets":["x",3],"randomTargets":[]},)"
                   R"({"kind":"Marker","path":[{"x":1,"y":2,"speed":3}]},)"
                   R"({"kind":"CollectibleArea"},{"kind":"Marker","on":"yes"}]})");
    PackedLevels packed;
    std::vector<std::string> errors;
    BuildObjects made;
    EXPECT_FALSE(PackLevels(source.string(), made, packed, errors));
    made.DestroyAll();
    EXPECT_TRUE(packed.file.empty());
    const std::vector<std::string> expected = {
        "LevelList.json: level 1: levelFile: not a plain file name: '../Out'",
    };
    EXPECT_EQ(errors, expected);

    WriteFileBytes(source / "LevelList.json", R"({"levels":[{"levelFile":"Bad"}]})");
    errors.clear();
    EXPECT_FALSE(PackLevels(source.string(), made, packed, errors));
    made.DestroyAll();
    const std::vector<std::string> problems = {
        "Bad.json: wall 0: expected a list of four numbers",
        "Bad.json: object 0: kind: unknown kind 'Dragon'",
        "Bad.json: object 1: angle: missing required key",
        "Bad.json: object 2: targets: expected a list of strings",
        "Bad.json: object 2: name: duplicate name 'a'",
        "Bad.json: object 3: path: path on an object without a name",
        std::string("Bad.json: object 4: kind: ") + GameLiterals::CollectibleError,
        "Bad.json: object 5: on: expected true or false",
    };
    EXPECT_EQ(errors, problems);
}
} // namespace
} // namespace GameScriptsTests
