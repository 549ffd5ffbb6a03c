/*
 * Feeds short level texts to the level manager and checks the scene objects, zone lists and
 * exceptions that come out. The fixture builds an echo scene with a camera rig and a switched-off
 * game controller. Each test then composes a text with Objects, passes it to Load, and looks at
 * the result through Named, Child, LocalPosition and Native. Load leaves the level component in
 * current, and the manager stays the same for the whole test, so tests that load several times
 * either unload in between or check what a reload leaves behind. File coordinates become scene
 * coordinates by dividing by 5 and flipping y, which explains most of the expected numbers.
 */
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "Game/Scripts/Player/ThrowablePickup.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::GameObject;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

class LevelBuildTest : public EchoSceneTest
{
protected:
    // The controller goes onto an object that is already inactive, and is handed to the manager
    // afterwards. Tests can then compare game references with controller and turn cameraRig
    // without a running game.
    LevelBuildTest()
    {
        MakeEchoScene();
        Frame();
        Guarded(
            [&]
            {
                GameObject* rig = NewObject("CameraRig", Vector3(0.0f, 0.0f, -10.0f));
                GameObject* controllerObject = NewObject("Game");
                // Only the scene's references: the level flow never starts.
                controllerObject->SetActive(false);
                controller = Add<Game::GameController>(controllerObject);
                controller->cameraRig = rig->get_transform();
                level->game = controller;
            });
    }

    // A level object whose text is given directly.
    Game::Level* NewLevel(const std::string& text, const char* name = "TestLevel")
    {
        // An empty string becomes a null text, not an empty one. The empty case in
        // TextsThatAreNoObjectOrEmptyBuildNothingAndStillBegin therefore covers a level without
        // any text.
        Game::Level* made = Add<Game::Level>(NewObject(name));
        made->SetText(text.empty() ? nullptr : S(text.c_str()));
        return made;
    }
    // Loads the text; the exception's message when the load raised.
    std::string Load(const std::string& text, int32_t mode = 0, bool replay = false)
    {
        // current is assigned before the load runs, so a test can still inspect the level
        // component after a load that raised.
        current = NewLevel(text);
        System::Exception* raised = Nakri::RunGuarded([&] { level->LoadLevel(current, mode, replay); });
        // An empty result stands for a load that did not raise, which is why tests assert
        // Load(...) equal to "" before they look at the scene.
        return raised != nullptr ? Utf8(raised->GetMessage()) : std::string();
    }
    // A root-level prefab with one zone component.
    template <class T> GameObject* Prefab(const char* name)
    {
        // The prefab stays outside the manager's transform, so Children does not count it, only
        // the instances made from it.
        GameObject* prefab = NewObject(name);
        Add<T>(prefab);
        return prefab;
    }

    // Counts direct children of the manager's transform, where built objects are placed. Objects
    // from an unloaded level are checked only after a Frame, so a count taken straight after
    // UnloadLevel proves nothing about them.
    int32_t Children() const
    {
        int32_t count = 0;
        Guarded([&] { count = level->get_transform()->get_childCount(); });
        return count;
    }
    GameObject* Child(int32_t i) const
    {
        GameObject* child = nullptr;
        Guarded([&] { child = level->get_transform()->GetChild(i)->get_gameObject(); });
        return child;
    }
    // Passing true makes the lookup answer null for an unknown name, while false makes it raise,
    // as AMissingNameIsReportedWithTheName shows. The name is the one from the level text, not the
    // prefixed name of the scene object.
    GameObject* Named(const char* name) const
    {
        GameObject* found = nullptr;
        Guarded([&] { found = level->GetObject(S(name), true); });
        return found;
    }
    static Vector3 LocalPosition(GameObject* object)
    {
        Vector3 p;
        Guarded([&] { p = object->get_transform()->get_localPosition(); });
        return p;
    }
    // The engine component of that class on the object.
    template <class T> static T& Native(GameObject* object)
    {
        // The leading :: picks the runtime's GameObject, because the plain name means the
        // scripting wrapper here. Collider points, sizes and radii are read from the runtime
        // component found through the wrapper's cached pointer.
        auto* native = static_cast<::GameObject*>(GetCachedNativePointer(object));
        T* component = native->QueryComponent<T>();
        EXPECT_NE(component, nullptr);
        return *component;
    }
    static std::string NameOf(GameObject* object)
    {
        std::string name;
        Guarded([&] { name = Utf8(object->get_name()); });
        return name;
    }

    Game::GameController* controller = nullptr;
    // Holds the level of the latest Load only. UnloadLevel destroys that component, so a test that
    // needs it or its object afterwards takes its own pointer first.
    Game::Level* current = nullptr;
};

// Both arguments are the inside of a JSON array, without the outer brackets. Objects("",
// "[0,0,1,1]") gives {"walls":[[0,0,1,1]],"objects":[]}, so both keys are present even when a list
// is empty.
std::string Objects(const std::string& objects, const std::string& walls = "")
{
    return "{\"walls\":[" + walls + "],\"objects\":[" + objects + "]}";
}

TEST_F(LevelBuildTest, WallsAreScaledFlippedAndNamedByTheirRunningCount)
{
    ASSERT_EQ(Load(Objects("", "[10,20,30,-40],[0,0,5,5]")), "");
    ASSERT_EQ(Children(), 2);
    // The first number is worked back from the count after the load, so the test does not depend
    // on where the count started.
    const int32_t firstNumber = level->wallCount - 2;
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(NameOf(Child(i)), std::string(GameLiterals::WallNamePrefix) + std::to_string(firstNumber + i));
    // The wall [10,20,30,-40] runs from (10,20) to (30,-40). Divided by 5 with y flipped, that is
    // (2,-4) to (6,8).
    const auto& points = Native<::EdgeCollider2D>(Child(0)).GetPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], Vector2f(2.0f, -4.0f));
    EXPECT_EQ(points[1], Vector2f(6.0f, 8.0f));
    // The wall's object stays at the origin and the edge points carry the whole position, so
    // moving the object as well would shift the wall twice.
    EXPECT_TRUE(LocalPosition(Child(0)) == Vector3());

    // The count goes on over a second level: wall names stay unique.
    Guarded([&] { level->UnloadLevel(true); });
    ASSERT_EQ(Load(Objects("", "[0,0,1,1]")), "");
    Frame();
    // The new wall is looked up as the last child, which holds whether or not walls of the
    // unloaded level are still attached. Its number is one below the count, since the count has
    // already moved past it.
    EXPECT_EQ(NameOf(Child(Children() - 1)),
              std::string(GameLiterals::WallNamePrefix) + std::to_string(level->wallCount - 1));
}

TEST_F(LevelBuildTest, RectanglesArePlacedByTheirTopLeftAndKeptByTheirBottomLeft)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"BlueZone","name":"slow","rect":{"x":10,"y":20,"w":50,"h":15}},)"
                           R"({"kind":"ValueArea","name":"v","pos":{"x":-5,"y":30},"valueA":3})")),
              "");
    GameObject* slow = Named("slow");
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(NameOf(slow), std::string(GameLiterals::KindNamePrefixes[12]) + "slow");
    // The object sits at the top left corner, (10,20) in the file and (2,-4) in the scene.
    EXPECT_TRUE(LocalPosition(slow) == Vector3(2.0f, -4.0f, 0.0f));
    Game::BlueZone* zone = nullptr;
    Guarded([&] { zone = slow->GetComponent<Game::BlueZone>(); });
    ASSERT_NE(zone, nullptr);
    // The stored rectangle starts at the bottom left because y points up in the scene: the lower
    // edge is 20 + 15 = 35 in the file, so y is -7. The size is 50/5 by 15/5.
    EXPECT_EQ(zone->area, Rect(2.0f, -7.0f, 10.0f, 3.0f));
    ASSERT_EQ(level->blueZones->Count(), 1);
    // The zone is in the grid cell of its rectangle.
    Game::ZoneGrid::EntryList* cell = nullptr;
    // The point (3,-5) lies inside the zone, which spans x 2 to 12 and y -7 to -4, so the cell it
    // maps to must list the zone.
    Guarded([&] { cell = level->zoneGrid->GetCell(Game::ZoneGrid::KeyOf(3.0f, -5.0f)); });
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ((*cell)[0]->zone, zone);

    GameObject* value = Named("v");
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(LocalPosition(value) == Vector3(-1.0f, -6.0f, 0.0f));
    Game::ValueArea* area = nullptr;
    Guarded([&] { area = value->GetComponent<Game::ValueArea>(); });
    EXPECT_EQ(area->firstValue, 3.0f);
    // valueB is not in the text, and the second value is then 0 instead of an error.
    EXPECT_EQ(area->secondValue, 0.0f);
    EXPECT_EQ(area->levelManager.Get(), level);
}

TEST_F(LevelBuildTest, PickupsKeepTheirRectangleAndCountUnderTheFixedNameAtTheManagersOrigin)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"ThrowablePickup","name":"p","rect":{"x":10,"y":20,"w":30,"h":40},"count":3},)"
                           R"({"kind":"ThrowablePickup","rect":{"x":0,"y":0,"w":5,"h":5}})")),
              "");
    ASSERT_EQ(level->pickups->Count(), 2);
    const struct
    {
        Rect area;
        // The first rectangle ends at 20 + 40 = 60 in the file, hence y -12 and height 8. The
        // second pickup gives no count and gets 1.
        int32_t count;
    } expected[] = {{Rect(2.0f, -12.0f, 6.0f, 8.0f), 3}, {Rect(0.0f, -1.0f, 1.0f, 1.0f), 1}};
    for (int32_t i = 0; i < 2; ++i)
    {
        Game::ThrowablePickup* pickup = (*level->pickups)[i];
        EXPECT_EQ(pickup->area, expected[i].area);
        EXPECT_EQ(pickup->count, expected[i].count);
        EXPECT_EQ(pickup->game.Get(), level->game.Get());
        EXPECT_EQ(NameOf(pickup->get_gameObject()), GameLiterals::PickupName);
        // Unlike the zones, a pickup's object is not moved to its rectangle, so only the area
        // field tells where the pickup is.
        EXPECT_TRUE(LocalPosition(pickup->get_gameObject()) == Vector3(0.0f, 0.0f, 0.0f));
    }
    // The named one is found by its object's name, not the fixed one.
    EXPECT_EQ(Named("p"), (*level->pickups)[0]->get_gameObject());
    // A new level starts without the old pickups.
    ASSERT_EQ(Load(Objects("")), "");
    EXPECT_EQ(level->pickups->Count(), 0);
}

TEST_F(LevelBuildTest, PlacementFlagsChooseTheObjectsOfAModeAndAPlay)
{
    // This local text hides the fixture's manager of the same name, which is why the manager is
    // reached through this->level below.
    const std::string level = Objects(R"({"kind":"Marker","name":"always"},)"
                                      R"({"kind":"Marker","name":"normal","normalOnly":true},)"
                                      R"({"kind":"Marker","name":"hard","hardOnly":true},)"
                                      R"({"kind":"Marker","name":"replay","replayOnly":true},)"
                                      R"({"kind":"Marker","name":"first","firstPlayOnly":true})");
    // Mode 0 admits normalOnly objects and mode 1 hardOnly ones, while mode 2 admits neither. The
    // replay flag chooses between replayOnly and firstPlayOnly independently of the mode.
    const struct Case
    {
        int32_t mode;
        bool replay;
        std::vector<std::string> built;
    } cases[] = {
        {0, false, {"always", "normal", "first"}},
        {1, false, {"always", "hard", "first"}},
        {0, true, {"always", "normal", "replay"}},
        {2, true, {"always", "replay"}},
    };
    for (const Case& c : cases)
    {
        // Unloading before each case keeps the objects of the previous case out of the scene. The
        // first pass unloads with nothing loaded yet.
        Guarded([&] { this->level->UnloadLevel(true); });
        ASSERT_EQ(Load(level, c.mode, c.replay), "");
        std::vector<std::string> built;
        for (const char* name : {"always", "normal", "hard", "replay", "first"})
            if (Named(name) != nullptr)
                built.push_back(name);
        EXPECT_EQ(built, c.built) << c.mode << " " << c.replay;
        EXPECT_EQ(this->level->mode, c.mode);
        EXPECT_EQ(this->level->replay, c.replay);
    }
}

TEST_F(LevelBuildTest, AnObjectThatStartsOffIsDisabled)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"BlueZone","name":"off","on":false},{"kind":"BlueZone","name":"on"},)"
                           R"({"kind":"CircleObstacle","name":"rock","radius":10,"on":false})")),
              "");
    const struct Case
    {
        const char* name;
        bool enabled;
    } cases[] = {{"off", false}, {"on", true}};
    for (const Case& c : cases)
    {
        bool enabled = false;
        // The object off is still found by name, so "on":false disables the component and does not
        // leave the object out of the level.
        Guarded([&] { enabled = Named(c.name)->GetComponent<Game::BlueZone>()->get_enabled(); });
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
    // A collider is a behaviour too.
    const auto& circle = Native<::CircleCollider2D>(Named("rock"));
    EXPECT_FALSE(circle.GetEnabled());
    // The radius is scaled like any other length, 10/5 = 2, even on an obstacle that starts off.
    EXPECT_EQ(circle.GetRadius(), 2.0f);
}

TEST_F(LevelBuildTest, ObstaclesAndMarkersTurnByTheFilesAngleInDegrees)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"BoxObstacle","name":"box","rect":{"x":0,"y":0,"w":20,"h":10},"angle":30},)"
                           R"({"kind":"Marker","name":"mark","pos":{"x":50,"y":50},"angle":90})")),
              "");
    const struct Case
    {
        const char* name;
        // The box turns by the negated angle, 30 becoming -30, while the marker keeps the sign of
        // the file.
        float degrees;
    } cases[] = {{"box", -30.0f}, {"mark", 90.0f}};
    for (const Case& c : cases)
    {
        Vector3 euler;
        Guarded([&] { euler = Named(c.name)->get_transform()->get_localRotation().get_eulerAngles(); });
        // Euler angles may come back a full turn away from the expected value. For the box, 330 -
        // (-30) = 360, and the remainder by 360 makes that 0.
        EXPECT_NEAR(std::remainder(euler.z - c.degrees, 360.0f), 0.0f, 1e-3f) << c.name;
    }
    EXPECT_EQ(Native<::BoxCollider2D>(Named("box")).GetSize(), Vector2f(4.0f, 2.0f));
    EXPECT_TRUE(LocalPosition(Named("mark")) == Vector3(10.0f, -10.0f, 0.0f));
}

// Covers a kind that is not known, one that is absent, one that is a number, an entry that is no
// object at all, and a known kind in the wrong letter case. Each is passed over without an
// exception or a logged error, and the marker after them is still built.
TEST_F(LevelBuildTest, UnknownOrAbsentKindsBuildNothingAndAreNotNamed)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"Dragon","name":"a"},{"name":"b"},{"kind":7},5,)"
                           R"({"kind":"throwablepickup","name":"c"},{"kind":"Marker","name":"d"})")),
              "");
    EXPECT_EQ(Children(), 1);
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Named(name), nullptr) << name;
    EXPECT_NE(Named("d"), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelBuildTest, ADuplicateNameEndsTheBuildNamingTheLevelAndKeepsWhatWasBuilt)
{
    const std::string message = Load(Objects(R"({"kind":"Marker","name":"x"},{"kind":"Marker","name":"y"},)"
                                             R"({"kind":"Marker","name":"x"},{"kind":"Marker","name":"z"})"));
    // Only the level's name is looked for in the message, so the wording around it may change
    // freely.
    EXPECT_NE(message.find("TestLevel"), std::string::npos) << message;
    EXPECT_NE(Named("x"), nullptr);
    EXPECT_NE(Named("y"), nullptr);
    EXPECT_EQ(Named("z"), nullptr);
    // The duplicate was built before its name was refused.
    EXPECT_EQ(Children(), 3);
    // The build's end skips the level's start.
    EXPECT_EQ(current->game.Get(), nullptr);
}

TEST_F(LevelBuildTest, BadLevelTextsEndTheLoadWithTheLevelsNameAndNoCrash)
{
    // The texts fail at different depths: an unfinished text, missing or mistyped top-level lists,
    // walls with too few or non-numeric entries, and objects whose own fields are missing or of
    // the wrong type.
    const char* const cases[] = {
        "{",
        "{}",
        R"({"walls":[]})",
        R"({"walls":5,"objects":[]})",
        R"({"walls":[[1,2,3]],"objects":[]})",
        R"({"walls":[7],"objects":[]})",
        R"({"walls":[["a",0,0,0]],"objects":[]})",
        R"({"walls":[],"objects":[{"kind":"BoxObstacle"}]})",
        R"({"walls":[],"objects":[{"kind":"CircleObstacle","radius":"big"}]})",
        R"({"walls":[],"objects":[{"kind":"ViewRotation","random":true}]})",
        R"({"walls":[],"objects":[{"kind":"Marker","on":"yes"}]})",
        R"({"walls":[],"objects":[{"kind":"Marker","rect":[1,2]}]})",
    };
    for (const char* text : cases)
    {
        const std::string message = Load(text);
        EXPECT_NE(message.find("Level 'TestLevel'"), std::string::npos) << text << ": " << message;
        // The manager is emptied after each failed load, so whatever a broken text managed to
        // build does not reach the next case.
        Guarded([&] { level->UnloadLevel(true); });
    }
}

// These texts differ from the ones in BadLevelTextsEndTheLoadWithTheLevelsNameAndNoCrash: the load
// does not raise, the level starts with no children, and only the missing text logs an error.
TEST_F(LevelBuildTest, TextsThatAreNoObjectOrEmptyBuildNothingAndStillBegin)
{
    const struct Case
    {
        const char* text;
        bool logged;
    } cases[] = {{"[1,2]", false}, {"not json", false}, {"", true}};
    for (const Case& c : cases)
    {
        // The log is cleared for each case, because the error count below must belong to this load
        // alone.
        log.entries.clear();
        ASSERT_EQ(Load(c.text), "") << c.text;
        EXPECT_EQ(Children(), 0);
        EXPECT_EQ(current->game.Get(), controller) << c.text;
        const std::vector<std::string> errors = Errors();
        EXPECT_EQ(errors.size(), c.logged ? 1u : 0u) << c.text;
        if (c.logged && !errors.empty())
        {
            EXPECT_NE(errors[0].find("TestLevel"), std::string::npos) << errors[0];
        }
        Guarded([&] { level->UnloadLevel(true); });
    }
}

TEST_F(LevelBuildTest, AViewRotationTurnsTheCameraRigAndARandomOneStillNeedsItsAngle)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"ViewRotation","angle":45,"random":false})")), "");
    Vector3 euler;
    Guarded([&] { euler = controller->cameraRig->get_localRotation().get_eulerAngles(); });
    EXPECT_NEAR(euler.z, 45.0f, 1e-3f);
    // A view rotation acts on the rig and creates no object, so the manager stays without
    // children.
    EXPECT_EQ(Children(), 0);

    Guarded([&] { level->UnloadLevel(true); });
    GetGlobalRandomGenerator().SetSeed(77);
    // A second generator with the same seed predicts the angle. This works only while the random
    // rotation is the first draw from the global generator after seeding, so an extra draw earlier
    // in the load would fail the test.
    RandomGenerator expected(77);
    ASSERT_EQ(Load(Objects(R"({"kind":"ViewRotation","angle":45,"random":true})")), "");
    Guarded([&] { euler = controller->cameraRig->get_localRotation().get_eulerAngles(); });
    EXPECT_NEAR(std::remainder(euler.z - expected.RangeFloat(0.0f, 360.0f), 360.0f), 0.0f, 1e-2f);

    Guarded([&] { level->UnloadLevel(true); });
    // The angle is required even when random is true and its value would not be used.
    EXPECT_NE(Load(Objects(R"({"kind":"ViewRotation","random":true})")), "");
}

TEST_F(LevelBuildTest, ACollectibleAreaNeedsTheLevelsMarker)
{
    level->collectiblePrefab = Prefab<Game::CollectibleArea>("CollectiblePrefab");
    const std::string area = R"({"kind":"CollectibleArea","name":"gem","rect":{"x":0,"y":0,"w":10,"h":10}})";
    // Without the marker the load still succeeds, but the area is left out and exactly one error
    // is logged.
    ASSERT_EQ(Load(Objects(area)), "");
    EXPECT_EQ(Children(), 0);
    EXPECT_EQ(level->collectibles->Count(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{GameLiterals::CollectibleError});

    Guarded([&] { level->UnloadLevel(true); });
    log.entries.clear();
    std::string marked = Objects(area);
    // Position 1 is just after the opening brace, so the marker becomes the first key of the
    // top-level object, ahead of walls and objects.
    marked.insert(1, std::string(GameLiterals::CollectibleMarker) + ":true,");
    ASSERT_EQ(Load(marked), "");
    ASSERT_EQ(level->collectibles->Count(), 1);
    EXPECT_EQ((*level->collectibles)[0]->rect, Rect(0.0f, -2.0f, 2.0f, 2.0f));
    // Not renamed, but registered under its name.
    EXPECT_NE(Named("gem"), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelBuildTest, PrefabZonesAreInstancedUnderTheManagerAndGridded)
{
    // The prefabs are assigned before the load, since the zones are copied from them while the
    // level is being built.
    level->hazardAreaPrefab = Prefab<Game::HazardArea>("HazardPrefab");
    level->whiteZonePrefab = Prefab<Game::WhiteZone>("ExitPrefab");
    ASSERT_EQ(Load(Objects(R"({"kind":"HazardArea","name":"pit","rect":{"x":5,"y":5,"w":10,"h":10}},)"
                           R"({"kind":"WhiteZone","name":"exit","rect":{"x":100,"y":0,"w":10,"h":20}})")),
              "");
    ASSERT_EQ(Children(), 2);
    ASSERT_EQ(level->hazardAreas->Count(), 1);
    ASSERT_EQ(level->whiteZones->Count(), 1);
    // The pit's lower edge is 5 + 10 = 15 in the file, giving y -3. The exit's is 0 + 20, giving y
    // -4, while its object stands at the top left corner, (20,0).
    EXPECT_EQ((*level->hazardAreas)[0]->rect, Rect(1.0f, -3.0f, 2.0f, 2.0f));
    EXPECT_EQ((*level->whiteZones)[0]->area, Rect(20.0f, -4.0f, 2.0f, 4.0f));
    EXPECT_EQ(NameOf(Named("pit")), std::string(GameLiterals::KindNamePrefixes[5]) + "pit");
    // A hazard area is renamed with its kind's prefix but a white zone is not, although both are
    // found by the name in the text.
    EXPECT_NE(NameOf(Named("exit")), std::string(GameLiterals::KindNamePrefixes[6]) + "exit");
    EXPECT_TRUE(LocalPosition(Named("exit")) == Vector3(20.0f, 0.0f, 0.0f));
    Game::ZoneGrid::EntryList* cell = nullptr;
    Guarded([&] { cell = level->zoneGrid->GetCell(Game::ZoneGrid::KeyOf(1.5f, -2.5f)); });
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ((*cell)[0]->zone, (*level->hazardAreas)[0]);
}

TEST_F(LevelBuildTest, UnloadDestroysTheBuiltObjectsClearsRaysReturnsFootprintsAndTheLevel)
{
    GameObject* footprint = NewObject("Footprint");
    GameObject* poolObject = NewObject("Footprints");
    Game::ObjectPool* pool = Add<Game::ObjectPool>(poolObject);
    pool->prefab = footprint;
    pool->initialCount = 2;
    Frame();
    // The pool starts with two footprints and one is taken out, so a count of two after the unload
    // means the taken one was returned.
    ASSERT_EQ(pool->available, 2);
    Guarded([&] { ASSERT_NE(pool->Get(), nullptr); });
    ASSERT_EQ(pool->available, 1);
    level->footprintPool = pool;
    ASSERT_EQ(Load(Objects(R"({"kind":"Marker","name":"m"})", "[0,0,10,0]")), "");
    Guarded([&] { level->EmitPulse(5, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    ASSERT_EQ(level->rays->Count(), 5);
    Game::Level* loaded = current;
    GameObject* levelObject = nullptr;
    // The level's object is fetched while its component is alive, because the component is gone by
    // the time the object is checked.
    Guarded([&] { levelObject = loaded->get_gameObject(); });

    Guarded([&] { level->UnloadLevel(true); });
    EXPECT_EQ(level->rays->Count(), 0);
    EXPECT_EQ(level->level.Get(), nullptr);
    EXPECT_EQ(pool->available, 2);
    // Rays, the level reference and the pool are settled by UnloadLevel itself, but the destroyed
    // objects are checked only after a frame has passed.
    Frame();
    EXPECT_EQ(Children(), 0);
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(loaded));
    // Only the level's component goes, not its object.
    EXPECT_TRUE(CorvaEngine::Object::IsAlive(levelObject));
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(Named("m")));
}

TEST_F(LevelBuildTest, ASecondLoadWithoutUnloadDestroysOnlyThePreviousLevelObject)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"Marker","name":"first"})")), "");
    Game::Level* first = current;
    GameObject* firstObject = nullptr;
    Guarded([&] { firstObject = first->get_gameObject(); });
    ASSERT_EQ(Load(Objects(R"({"kind":"Marker","name":"second"})")), "");
    // Checked without a frame in between, so the previous level's object must be gone as soon as
    // the second load returns. UnloadLevel, by contrast, leaves that object alive.
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(firstObject));
    // The marker of the first level is still a child next to the new one, because loading does not
    // clear built objects. Only the name table is emptied.
    EXPECT_EQ(Children(), 2);
    // Names start over with each level.
    EXPECT_EQ(Named("first"), nullptr);
    EXPECT_NE(Named("second"), nullptr);
}

TEST_F(LevelBuildTest, AMissingNameIsReportedWithTheName)
{
    ASSERT_EQ(Load(Objects(R"({"kind":"Marker","name":"here","pos":{"x":5,"y":-5}})")), "");
    EXPECT_TRUE(level->HasObject(S("here")));
    EXPECT_FALSE(level->HasObject(S("gone")));
    Vector3 position;
    Guarded([&] { position = level->GetObjectPosition(S("here")); });
    EXPECT_TRUE(position == Vector3(1.0f, 1.0f, 0.0f));
    System::Exception* raised = Nakri::RunGuarded([&] { level->GetObject(S("gone"), false); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(Utf8(raised->GetMessage()),
              std::string(GameLiterals::MissingObjectPrefix) + "gone" + GameLiterals::MissingObjectSuffix);
}

TEST_F(LevelBuildTest, APulseFromInsideABuiltRoomLeavesDotsOnItsWalls)
{
    // The four walls join corner to corner into a closed square from -50 to 50, which is -10 to 10
    // in the scene. A gap would let rays escape and bring the dot count down.
    ASSERT_EQ(Load(Objects("", "[-50,-50,50,-50],[50,-50,50,50],[50,50,-50,50],[-50,50,-50,-50]")), "");
    settings->echoLifetime = 60.0f;
    Guarded([&] { level->EmitPulse(8, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    // The loop ends once the rays are used up. The limit of 128 frames keeps a ray that never ends
    // from hanging the test.
    for (int32_t frames = 0; frames < 128 && level->rays->Count() > 0; ++frames)
        Frame();
    // Eight rays leave the centre of a closed room, so at least one dot per ray is expected on the
    // square.
    EXPECT_GE(DotsOnSquare(dots, 10.0f), 8);
}
} // namespace
} // namespace GameScriptsTests
