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
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/Game/Scripts/LevelTestSupport.h"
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

// Three entries with the middle one excluded, so after loading Room is at index 0 and Hall at
// index 1. Only Room carries markB, which is why the second marked index is expected to be 0.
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
    // The folder member is constructed before this body runs, so its managers are in place when
    // the scene is made and the first frame runs.
    LevelDataTest()
    {
        MakeEchoScene();
        Frame();
    }

    PackedLevels PackInto(const std::filesystem::path& source, const std::filesystem::path& data)
    {
        return folder.PackInto(source, data);
    }

    // Destroyed before the scene.
    LevelDataFolder folder;
};

// Takes one level the whole way: JSON files are packed and mounted, the list is loaded through the
// resources, the room is built, and a pulse sent from its start marker has to leave dots on the
// walls.
TEST_F(LevelDataTest, APackedLevelIsFoundThroughTheListBuiltAndEchoes)
{
    // This local hides the fixture's member of the same name; the fixture's PackInto still works
    // on the member.
    const std::filesystem::path folder = NewTemporaryFolder();
    const std::filesystem::path source = folder / "Levels";
    std::filesystem::create_directories(source);
    WriteFileBytes(source / "LevelList.json", kList);
    WriteFileBytes(source / "Room.json", kRoom);
    WriteFileBytes(source / "Skipped.json", kEmpty);
    WriteFileBytes(source / "Hall.json", kEmpty);
    const PackedLevels packed = PackInto(source, folder / "Data");
    // The packer reports the excluded level as well. Exclusion shows only in the loaded list,
    // whose count below is 2.
    EXPECT_EQ(packed.levels, (std::vector<std::string>{"Room", "Skipped", "Hall"}));

    Game::LevelList* list = nullptr;
    Game::Level* room = nullptr;
    Game::Level* hall = nullptr;
    Guarded(
        [&]
        {
            list = Game::LevelList::get_Instance();
            // A fatal assertion in a lambda leaves only the lambda, so the pointers start as null
            // and the levels are tested again outside before they are used.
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
    // The room's four walls and its one marker make up the 5 children.
    EXPECT_EQ(walls, 5);
    Vector3 start;
    Guarded([&] { start = level->GetObjectPosition(S("start")); });

    // A long lifetime, so that dots left by the earliest rays are still there when they are
    // counted.
    settings->echoLifetime = 60.0f;
    Guarded([&] { level->EmitPulse(12, 0, 0, start.x, start.y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    // Runs until no ray is left, with 128 frames as the limit so that the loop ends even if a ray
    // does not.
    for (int32_t frames = 0; frames < 128 && level->rays->Count() > 0; ++frames)
        Frame();
    // Five level units make one scene unit, so walls 50 level units from the centre lie on a
    // square of half side 10. The pulse sent 12 rays, and at least as many dots are expected.
    EXPECT_GE(DotsOnSquare(dots, 10.0f), 12);
    Guarded([&] { level->UnloadLevel(false); });
    Frame();
}

// Packs twice, because problems in the list are reported before the level files are looked at. The
// first list names a path outside the folder, and that is the only message although Bad.json is
// broken too. With the list corrected, the second run reports the level's own problems.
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
    // Entries are counted from 0, so level 1 is the second one.
    const std::vector<std::string> expected = {
        "LevelList.json: level 1: levelFile: not a plain file name: '../Out'",
    };
    EXPECT_EQ(errors, expected);

    WriteFileBytes(source / "LevelList.json", R"({"levels":[{"levelFile":"Bad"}]})");
    // The same vector is passed again, so it is emptied to compare only the second run's messages.
    errors.clear();
    EXPECT_FALSE(PackLevels(source.string(), made, packed, errors));
    made.DestroyAll();
    // Messages follow the order of the file, walls before objects, and one object can give
    // several. Object 2 gives two: its targets mix a string with a number, and its name repeats
    // that of object 1. Its empty randomTargets list draws no message.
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
