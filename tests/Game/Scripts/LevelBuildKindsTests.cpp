// The level builder's rows for the level's components: yellow zones, named
// areas, sound emitters, shout and trigger zones, and path movers.
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/SoundEmitter.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::GameObject;
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

// Builds levels from JSON rows and looks up the results by their level names. Load turns a failed
// build into a message, so tests can check refusals the same way as successes, and Named fetches a
// component from a built object. Coordinates in the rows are divided by 5 and have their y axis
// flipped on the way into the scene, which explains most of the expected numbers.
class LevelBuildKindsTest : public LevelSceneTest
{
protected:
    LevelBuildKindsTest()
    {
        Guarded([&] { levelAudio->moverClip = switchClip; });
    }

    // Wraps comma-separated object rows in a level text without walls and builds it. The result is
    // empty on success and otherwise the message of the exception raised, so a caller expecting
    // success compares with an empty string.
    std::string Load(const std::string& objects, int32_t mode = 0)
    {
        Game::Level* made = Add<Game::Level>(NewObject("KindsLevel"));
        const std::string text = R"({"walls":[],"objects":[)" + objects + "]}";
        made->SetText(S(text.c_str()));
        System::Exception* raised = Nakri::RunGuarded([&] { level->LoadLevel(made, mode, false); });
        return raised != nullptr ? Utf8(raised->GetMessage()) : std::string();
    }
    // Null means either that no object has the name or that the object lacks a T. Several
    // components of one object can be fetched under the same name.
    template <class T> T* Named(const char* name)
    {
        T* found = nullptr;
        Guarded(
            [&]
            {
                GameObject* object = level->GetObject(S(name), true);
                found = object != nullptr ? object->GetComponent<T>() : nullptr;
            });
        return found;
    }
    // A null list gives an empty result, the same as a list without entries.
    static std::vector<std::string> Names(Game::NameList* list)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            names.push_back(Utf8((*list)[i]));
        return names;
    }
    static bool Enabled(CorvaEngine::Behaviour* behaviour)
    {
        bool enabled = false;
        Guarded([&] { enabled = behaviour->get_enabled(); });
        return enabled;
    }
};

TEST_F(LevelBuildKindsTest, TriggerZonesShoutTriggersAndNamedAreasGetTheirFields)
{
    // The second zone has neither a rect nor a threshold, and its empty lists are valid, so it
    // shows what a zone gets when keys are left out.
    ASSERT_EQ(Load(R"({"kind":"TriggerZone","name":"t","rect":{"x":10,"y":10,"w":20,"h":10},)"
                   R"("targets":["a","b"],"randomTargets":["c"],"threshold":0.9},)"
                   R"({"kind":"TriggerZone","name":"u","targets":[],"randomTargets":[]},)"
                   R"({"kind":"ShoutTrigger","name":"s","pos":{"x":50,"y":0},"radius":100,"targets":["d"]},)"
                   R"({"kind":"NamedArea","name":"gate","rect":{"x":0,"y":0,"w":5,"h":5}})"),
              "");
    Game::TriggerZone* zone = Named<Game::TriggerZone>("t");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->levelManager.Get(), level);
    EXPECT_EQ(Names(zone->targets), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(zone->randomTargets), (std::vector<std::string>{"c"}));
    EXPECT_FLOAT_EQ(zone->threshold, 0.9f);
    // Lengths are divided by 5, and y is flipped and taken from the far edge: x 10 / 5 = 2, y -(10
    // + 10) / 5 = -4, size 20 by 10 becomes 4 by 2.
    EXPECT_EQ(zone->area, Rect(2.0f, -4.0f, 4.0f, 2.0f));
    // Without the key the component keeps its own threshold.
    EXPECT_FLOAT_EQ(Named<Game::TriggerZone>("u")->threshold, 0.7f);
    EXPECT_EQ(level->triggerZones->Count(), 2);

    Game::ShoutTrigger* shout = Named<Game::ShoutTrigger>("s");
    ASSERT_NE(shout, nullptr);
    // A radius is scaled like any other length: 100 / 5 = 20.
    EXPECT_FLOAT_EQ(shout->radius, 20.0f);
    EXPECT_EQ(Names(shout->targets), (std::vector<std::string>{"d"}));
    ASSERT_EQ(level->shoutTriggers->Count(), 1);
    // Attached to the player's shouts once the level is built.
    EXPECT_NE(player->shouted, nullptr);

    Game::NamedArea* gate = Named<Game::NamedArea>("gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(Utf8(gate->areaName), "gate");
    // Even a rect at y 0 ends up below the axis, since its far edge counts: -(0 + 5) / 5 = -1.
    EXPECT_EQ(gate->area, Rect(0.0f, -1.0f, 1.0f, 1.0f));
    EXPECT_EQ(gate->levelManager.Get(), level);

    // A name list with something else than names ends the build.
    Guarded([&] { level->UnloadLevel(true); });
    // The number 1 among the targets is not skipped; the build stops with a message.
    EXPECT_NE(Load(R"({"kind":"TriggerZone","targets":["a",1],"randomTargets":[]})"), "");
}

TEST_F(LevelBuildKindsTest, YellowZonesAreInstancedNamedAndGrouped)
{
    GameObject* prefab = NewObject("YellowPrefab");
    Add<Game::YellowZone>(prefab);
    // The manager needs the prefab before the build, because yellow zones are instanced from it.
    level->yellowZonePrefab = prefab;
    // A group names zones built before it.
    ASSERT_EQ(Load(R"({"kind":"YellowZone","name":"z","targets":[]},)"
                   R"({"kind":"YellowZone","name":"y","rect":{"x":0,"y":0,"w":10,"h":10},"targets":["door"],)"
                   R"("sound":"switch","hidden":true,"grouped":true,"group":["z"],"groupState":true})"),
              "");
    Game::YellowZone* zone = Named<Game::YellowZone>("y");
    ASSERT_NE(zone, nullptr);
    std::string objectName;
    Guarded([&] { objectName = Utf8(zone->get_gameObject()->get_name()); });
    // The lookup uses the plain level name y, whereas the scene object carries the kind's prefix
    // in front of it.
    EXPECT_EQ(objectName, std::string(GameLiterals::KindNamePrefixes[2]) + "y");
    EXPECT_EQ(Names(zone->targets), (std::vector<std::string>{"door"}));
    EXPECT_EQ(Utf8(zone->soundKey), "switch");
    EXPECT_TRUE(zone->hidden);
    EXPECT_NE(zone->group, nullptr);
    EXPECT_EQ(zone->area, Rect(0.0f, -2.0f, 2.0f, 2.0f));
    // The group belongs to the zone that declares it; a zone merely named in it keeps a null group
    // of its own.
    EXPECT_EQ(Named<Game::YellowZone>("z")->group, nullptr);
    // Without a sound the zone keeps its own.
    EXPECT_EQ(Utf8(Named<Game::YellowZone>("z")->soundKey), Utf8(Add<Game::YellowZone>(NewObject("Own"))->soundKey));
    // Only the two built zones are listed, not the prefab or the component added by hand just
    // above.
    EXPECT_EQ(level->yellowZones->Count(), 2);
}

TEST_F(LevelBuildKindsTest, EmittersTakeTheBuildersDefaultsNotTheComponentsOwn)
{
    ASSERT_EQ(Load(R"({"kind":"SoundEmitter","name":"e","pos":{"x":5,"y":5}})"), "");
    Game::SoundEmitter* built = Named<Game::SoundEmitter>("e");
    ASSERT_NE(built, nullptr);
    // Added directly, without the builder, so it still has the component's own defaults to compare
    // with.
    Game::SoundEmitter* own = Add<Game::SoundEmitter>(NewObject("Own"));
    // Every field is held as a float, counts and flags included, so that one table can cover them
    // all. For each field it gives the built and the untouched value with what is expected of
    // both: the builder sets 10 rays where the component starts with 20.
    const struct Case
    {
        const char* field;
        float builtValue;
        float expectedBuilt;
        float ownValue;
        float expectedOwn;
    } cases[] = {
        {"pulseCount", float(built->pulseCount), 1.0f, float(own->pulseCount), -1.0f},
        {"rayCount", float(built->rayCount), 10.0f, float(own->rayCount), 20.0f},
        {"energy", built->energy, 2.0f, own->energy, 1.0f},
        {"interval", built->interval, 1.0f, own->interval, 2.0f},
        {"followsSwitch", float(built->followsSwitch), 0.0f, float(own->followsSwitch), 1.0f},
        // Kept from the component.
        {"maxHits", float(built->maxHits), float(own->maxHits), float(own->maxHits), 4.0f},
        {"farRange", built->farRange, own->farRange, own->farRange, 200.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.builtValue, c.expectedBuilt) << c.field;
        EXPECT_EQ(c.ownValue, c.expectedOwn) << c.field;
    }
    EXPECT_EQ(built->colour, Color(1.0f, 1.0f, 1.0f, 1.0f));
    // Without any sound key the builder still makes an array, of length zero, not a null one.
    ASSERT_NE(built->clipNames, nullptr);
    EXPECT_EQ(built->clipNames->GetLength(), 0);
}

// Every pulse takes its rays from the ray pool: an emitter asking for more
// than the game's bound ends the build (the game then goes back to the level
// select) before anything of it is made; the bound itself builds.
TEST_F(LevelBuildKindsTest, AnEmitterPastTheRayBoundEndsTheBuild)
{
    // Taken from the constant, so the largest allowed count is tested even if the bound changes.
    // The messages below spell out 40 and 41 and have to be changed along with it.
    const std::string bound = std::to_string(GameLiterals::MaxEmitterRays);
    ASSERT_EQ(Load(R"({"kind":"SoundEmitter","name":"most","rays":)" + bound + "}"), "");
    ASSERT_NE(Named<Game::SoundEmitter>("most"), nullptr);
    EXPECT_EQ(Named<Game::SoundEmitter>("most")->rayCount, GameLiterals::MaxEmitterRays);
    // The count is kept as text because it goes into the JSON unchanged, and 9000000000 would not
    // fit an int32_t. The reason is a fragment to look for, not the whole message.
    struct Case
    {
        const char* rays;
        const char* reason;
    };
    // Past 32 bits the number itself is refused.
    for (const Case& c :
         {Case{"41", "Sound emitter 'loud' asks for 41 rays a pulse, more than the 40 a level may send"},
          Case{"2000000000", "Sound emitter 'loud' asks for 2000000000 rays a pulse"}, Case{"9000000000", "overflow"}})
    {
        SCOPED_TRACE(c.rays);
        // Markers stand before and after the emitter, so the build has already made an object when
        // it fails and still has one to come.
        const std::string message =
            Load(R"({"kind":"Marker","name":"before"},{"kind":"SoundEmitter","name":"loud","rays":)" +
                 std::string(c.rays) + R"(},{"kind":"Marker","name":"after"})");
        // Position 0 means that the message opens with the level's name; the actual reason follows
        // somewhere after it.
        EXPECT_EQ(message.find("Level 'KindsLevel' could not be built: "), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(Named<Game::SoundEmitter>("loud"), nullptr);
        // The zero also covers the emitter built at the start of the test, which is no longer
        // listed.
        EXPECT_EQ(level->soundEmitters->Count(), 0);
    }
}

TEST_F(LevelBuildKindsTest, EmitterKeysAndTheHardModesInvertedColour)
{
    const std::string emitter =
        R"({"kind":"SoundEmitter","name":"e","sound":"switch","sounds":["a",3,"b"],"colour":"FF8000",)"
        R"("followsSwitch":true,"delay":0.5,"startDelay":2,"pulses":3,"rays":7,"far":90,"fadeRays":true},)"
        R"({"kind":"SoundEmitter","name":"grey","colour":"808080","startDelay":2})";
    // 0x80 is 128, so FF8000 becomes (1, 128/255, 0) in mode 0. Mode 1 takes each channel from 1,
    // giving (0, 127/255, 1), and leaves alpha alone.
    const struct Case
    {
        int32_t mode;
        Color colour;
    } cases[] = {
        {0, Color(1.0f, 128.0f / 255.0f, 0.0f, 1.0f)},
        {1, Color(0.0f, 1.0f - 128.0f / 255.0f, 1.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        // Removes the previous mode's level, so that the lookups by name reach only objects built
        // in this pass.
        Guarded([&] { level->UnloadLevel(true); });
        ASSERT_EQ(Load(emitter, c.mode), "");
        Game::SoundEmitter* e = Named<Game::SoundEmitter>("e");
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(e->colour.r, c.colour.r, 1e-6f) << c.mode;
        EXPECT_NEAR(e->colour.g, c.colour.g, 1e-6f) << c.mode;
        EXPECT_NEAR(e->colour.b, c.colour.b, 1e-6f) << c.mode;
        // Greys are kept in either mode.
        const Color grey = Named<Game::SoundEmitter>("grey")->colour;
        // Inverted, this grey would be 127/255, only one step away, so the comparison is exact and
        // not within a tolerance.
        EXPECT_EQ(grey, Color(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f)) << c.mode;
        // The single sound comes first and the three entries of the list follow. The number 3
        // keeps its place as a null entry and does not end the build, unlike in a target list.
        ASSERT_EQ(e->clipNames->GetLength(), 4);
        EXPECT_EQ(Utf8(e->clipNames->GetData()[0]), "switch");
        EXPECT_EQ(Utf8(e->clipNames->GetData()[1]), "a");
        EXPECT_EQ(e->clipNames->GetData()[2], nullptr);
        EXPECT_EQ(Utf8(e->clipNames->GetData()[3]), "b");
        EXPECT_EQ(e->rayCount, 7);
        EXPECT_TRUE(e->followsSwitch);
        // The delay key fills the jitter field, whereas startDelay sets the timer. The timer is
        // read from the grey emitter, which has no delay key.
        EXPECT_FLOAT_EQ(e->startJitter, 0.5f);
        EXPECT_FLOAT_EQ(Named<Game::SoundEmitter>("grey")->timer, 2.0f);
        EXPECT_FLOAT_EQ(e->farRange, 90.0f);
        EXPECT_TRUE(e->fadeRays);
        EXPECT_EQ(level->soundEmitters->Count(), 2);
    }
}

// Three rows cover the cases: off without a path, on by default because the key is left out, and
// off with a path.
TEST_F(LevelBuildKindsTest, AnOffObjectIsSwitchedOffAndDisabledUnlessItMoves)
{
    GameObject* prefab = NewObject("YellowPrefab");
    Add<Game::YellowZone>(prefab);
    level->yellowZonePrefab = prefab;
    ASSERT_EQ(Load(R"({"kind":"YellowZone","name":"quiet","on":false,"targets":[]},)"
                   R"({"kind":"YellowZone","name":"lit","targets":[]},)"
                   R"({"kind":"BlueZone","name":"moving","on":false,)"
                   R"("path":[{"x":0,"y":0,"speed":1},{"x":10,"y":0,"speed":1}]})"),
              "");
    Game::YellowZone* quiet = Named<Game::YellowZone>("quiet");
    ASSERT_NE(quiet, nullptr);
    // Both states are checked, as the switch and the component's enabled flag are separate.
    EXPECT_FALSE(quiet->get_On());
    EXPECT_FALSE(Enabled(quiet));
    EXPECT_TRUE(Named<Game::YellowZone>("lit")->get_On());
    EXPECT_TRUE(Enabled(Named<Game::YellowZone>("lit")));
    // The mover switches it instead: it stays enabled, its mover is off.
    Game::BlueZone* moving = Named<Game::BlueZone>("moving");
    ASSERT_NE(moving, nullptr);
    EXPECT_TRUE(Enabled(moving));
    // The zone and its mover share one object, so the same name finds both, and the off state can
    // be seen on the mover alone.
    Game::PathMover* mover = Named<Game::PathMover>("moving");
    ASSERT_NE(mover, nullptr);
    EXPECT_FALSE(mover->active);
    EXPECT_FALSE(Enabled(mover));
}

TEST_F(LevelBuildKindsTest, AMoverLivesOnItsObjectOrOnANamedObjectOfItsOwn)
{
    // The first row has no mover key and gets its mover on the marker itself. The second names
    // one, which puts the mover on an object of its own.
    ASSERT_EQ(Load(R"({"kind":"Marker","name":"crate","pos":{"x":0,"y":0},)"
                   R"("path":[{"x":0,"y":0,"speed":2},{"x":50,"y":-50,"speed":3,"NamedArea":"door"}],"pathLoop":true},)"
                   R"({"kind":"Marker","name":"box","path":[{"x":5,"y":5,"speed":1}],"mover":"lift"})"),
              "");
    Game::PathMover* own = Named<Game::PathMover>("crate");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->loop);
    EXPECT_TRUE(own->active);
    ASSERT_EQ(own->points->GetLength(), 2);
    const Game::PathPoint* second = own->points->GetData()[1];
    // Scaled and flipped like other positions: 50 / 5 = 10 and -(-50) / 5 = 10.
    EXPECT_TRUE(second->position == Vector2(10.0f, 10.0f));
    // A speed, not scaled.
    EXPECT_FLOAT_EQ(second->delay, 3.0f);
    // The label comes from the point's NamedArea key and stays null for a point without one.
    EXPECT_EQ(Utf8(second->label), "door");
    EXPECT_EQ(own->points->GetData()[0]->label, nullptr);

    // With a separate mover the marker has none itself; the mover is found under lift and refers
    // back to the marker's transform as its target.
    EXPECT_EQ(Named<Game::PathMover>("box"), nullptr);
    Game::PathMover* lift = Named<Game::PathMover>("lift");
    ASSERT_NE(lift, nullptr);
    // Without the pathLoop key the path does not repeat.
    EXPECT_FALSE(lift->loop);
    std::string liftName;
    GameObject* box = nullptr;
    Guarded(
        [&]
        {
            liftName = Utf8(lift->get_gameObject()->get_name());
            box = level->GetObject(S("box"), false);
            EXPECT_EQ(lift->target.Get(), box->get_transform());
        });
    EXPECT_EQ(liftName, std::string(GameLiterals::MoverNamePrefix) + "lift");

    // A path on an unnamed object, or a second mover of one name, ends the build.
    const char* const refused[] = {
        R"({"kind":"Marker","path":[{"x":0,"y":0,"speed":1}]})",
        R"({"kind":"Marker","name":"a","path":[{"x":0,"y":0,"speed":1}],"mover":"m"},)"
        R"({"kind":"Marker","name":"b","path":[{"x":0,"y":0,"speed":1}],"mover":"m"})",
        R"({"kind":"Marker","name":"c","path":[{"x":0,"y":0}]})",
    };
    // The three rows fail for different reasons: a path on an object without a name, the mover
    // name m used twice, and a path point without a speed.
    for (const char* objects : refused)
    {
        // Starts each row from an unloaded level, so that a refusal comes from the row itself and
        // not from a name left over.
        Guarded([&] { level->UnloadLevel(true); });
        const std::string message = Load(objects);
        // Only the level's name is looked for, as the reasons differ. A build that succeeded would
        // give an empty message and fail here.
        EXPECT_NE(message.find("KindsLevel"), std::string::npos) << objects << ": " << message;
    }
    Guarded([&] { level->UnloadLevel(true); });
    // The unnamed object is built once more to check its particular reason, which the loop leaves
    // open.
    EXPECT_NE(Load(R"({"kind":"Marker","path":[{"x":0,"y":0,"speed":1}]})").find(GameLiterals::MissingPathObjectPrefix),
              std::string::npos);
}
} // namespace
} // namespace GameScriptsTests
