/*
 * Runs level scripts in a small scene: sound rays, the player's steps and shouts, or direct calls
 * set them off, and the tests read back which objects were switched. Targets are found by name, so
 * a helper registers an object under its name before a zone, trigger or group looks for it. Hazard
 * areas serve as witnesses: they start on and each switch flips them, so a second, unwanted switch
 * shows as a return to on. Time passes in frames of 1/64 s, which is why delays and cooldowns
 * appear as frame counts.
 */
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/Levels/LevelSwitches.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Managed/CorvaEngine/Sprite.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::HazardArea;
using Game::NameList;
using Game::ShoutTrigger;
using Game::TriggerZone;
using Game::YellowZone;

// Keeps the given order; an empty list gives an empty NameList rather than null, for zones without
// targets.
NameList* Names(std::initializer_list<const char*> names)
{
    NameList* list = NameList::New();
    for (const char* name : names)
        list->Add(System::String::New(name));
    return list;
}

// The same for calls that take a managed array, whose length is fixed when it is created.
Nakri::Array<System::String*>* NameArray(std::initializer_list<const char*> names)
{
    auto* array = Nakri::Array<System::String*>::New(int32_t(names.size()));
    int32_t i = 0;
    for (const char* name : names)
        (*array)[i++] = System::String::New(name);
    return array;
}

// Adds builders for the scripts under test to the level scene; each wires in the level, but none
// enters a zone in the level's grid.
class LevelTriggersTest : public LevelSceneTest
{
protected:
    // A named hazard area: a level object that starts on and flips.
    HazardArea* Door(const char* name = "Door")
    {
        CorvaEngine::GameObject* object = NewObject(name);
        HazardArea* door = Add<HazardArea>(object);
        Name(name, object);
        return door;
    }
    YellowZone* Zone(const char* name, Rect area, NameList* targets)
    {
        CorvaEngine::GameObject* object = NewObject(name);
        YellowZone* zone = Add<YellowZone>(object);
        zone->levelManager = level;
        zone->area = area;
        zone->targets = targets;
        Name(name, object);
        return zone;
    }
    // Neither named nor put in the zone grid: a test hands it rays through Hear or adds the grid
    // entry itself.
    TriggerZone* Trigger(Rect area)
    {
        TriggerZone* zone = Add<TriggerZone>(NewObject("Trigger"));
        zone->levelManager = level;
        zone->area = area;
        return zone;
    }
    // Calls the zone's ray handler directly, so no frame has to pass and no grid lookup takes
    // part.
    void Hear(TriggerZone* zone, Game::SoundRay* ray)
    {
        Guarded([&] { zone->OnRay(ray); });
    }
};

// ---- TriggerZone

TEST_F(LevelTriggersTest, OnlyALoudFootstepRayWithMostOfItsEnergyLeftArmsTheZone)
{
    // A ray's launch energy, the share of it left when the zone hears it, its kind, and whether
    // that arms the zone.
    struct Case
    {
        float initialEnergy;
        float fraction;
        int32_t kind;
        bool arms;
    };
    const Case cases[] = {
        {3.0f, 1.0f, 0, false},                                                 // must exceed 3
        {4.0f, 1.0f, 0, true},  {4.0f, 0.75f, 0, true}, {4.0f, 0.7f, 0, false}, // must exceed 70 %
        {4.0f, 1.0f, 1, false},                                                 // sneaking steps never arm it
        {4.0f, 1.0f, 5, false},
    };
    for (const Case& c : cases)
    {
        const std::string label =
            std::to_string(c.initialEnergy) + " " + std::to_string(c.fraction) + " kind " + std::to_string(c.kind);
        // A fresh zone for each case, since arming takes a zone out of action for later rays.
        TriggerZone* zone = Trigger(Rect(0.0f, 0.0f, 10.0f, 10.0f));
        Game::SoundRay* ray = Launch(Vector2(5.0f, 5.0f), Vector2(1.0f, 0.0f), c.initialEnergy, 0, c.kind);
        // Only the current energy drops; the launch energy stays as the reference. From 4.0, a
        // fraction of 0.75 leaves 3.0, above the bound of 2.8, while 0.7 leaves just 2.8 and
        // fails.
        ray->energy = c.initialEnergy * c.fraction;
        Hear(zone, ray);
        EXPECT_EQ(zone->armed, c.arms) << label;
        // Arming takes the zone out for rays but leaves the behaviour on.
        EXPECT_EQ(zone->IsZoneActive(), !c.arms) << label;
        EXPECT_TRUE(zone->get_enabled()) << label;
        if (c.arms)
        {
            EXPECT_FLOAT_EQ(zone->delay, 0.3f) << label;
        }
    }
}

TEST_F(LevelTriggersTest, AnArmedZoneSwitchesItsTargetsOnceAfterItsDelay)
{
    HazardArea* door = Door();
    HazardArea* gate = Door("Gate");
    TriggerZone* zone = Trigger(Rect(0.0f, 0.0f, 10.0f, 10.0f));
    // The unknown name stands between two real ones: the gate must still switch, and no error may
    // be logged.
    Guarded([&] { zone->targets = Names({"Door", "Missing", "Gate"}); });
    Hear(zone, Launch(Vector2(5.0f, 5.0f), Vector2(1.0f, 0.0f), 4.0f));
    // 0.3 s is 19.2 frames of 1/64 s.
    Frames(19);
    // 19 frames are 0.297 s, just short of the delay; the 20th brings it to 0.3125 s.
    EXPECT_TRUE(door->on);
    Frame();
    EXPECT_FALSE(door->on);
    EXPECT_FALSE(gate->on);
    EXPECT_FALSE(zone->armed);
    // Another 0.625 s, more than two delays: a repeated switch would have turned the door on
    // again.
    Frames(40);
    EXPECT_FALSE(door->on);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelTriggersTest, RaysOfOnePulseCauseOneRandomSwitchAndTheCooldownSpacesThem)
{
    HazardArea* lamp = Door("Lamp");
    TriggerZone* zone = Trigger(Rect(0.0f, 0.0f, 10.0f, 10.0f));
    // With a single name the random choice is certain. The rays here have energy 1, too weak to
    // arm the zone, so only the random switch can act.
    Guarded([&] { zone->randomTargets = Names({"Lamp"}); });
    // The cooldown counts from the start of the game too.
    Hear(zone, Launch(Vector2(5.0f, 5.0f), Vector2(1.0f, 0.0f), 1.0f));
    EXPECT_TRUE(lamp->on);
    // Half a second, enough for the cooldown to run out.
    Frames(32);
    // Both rays are launched in the same frame and so share a launch time, which is what makes
    // them one pulse to the zone.
    Game::SoundRay* first = Launch(Vector2(5.0f, 5.0f), Vector2(1.0f, 0.0f), 1.0f);
    Game::SoundRay* second = Launch(Vector2(5.0f, 5.0f), Vector2(0.0f, 1.0f), 1.0f);
    Hear(zone, first);
    EXPECT_FALSE(lamp->on);
    // Past the cooldown the same pulse still switches nothing.
    Frames(32);
    Hear(zone, second);
    EXPECT_FALSE(lamp->on);
    // Launched now, so its launch time is newer than the remembered one and the lamp flips back
    // on.
    Game::SoundRay* later = Launch(Vector2(5.0f, 5.0f), Vector2(1.0f, 0.0f), 1.0f);
    Hear(zone, later);
    EXPECT_TRUE(lamp->on);
    EXPECT_FLOAT_EQ(zone->lastRayTime, later->launchTime);
    // Within the cooldown a newer pulse waits.
    Frame();
    Hear(zone, Launch(Vector2(5.0f, 5.0f), Vector2(1.0f, 0.0f), 1.0f));
    EXPECT_TRUE(lamp->on);
}

TEST_F(LevelTriggersTest, ARayFlyingThroughTheZoneInTheGridFiresIt)
{
    HazardArea* door = Door();
    // Spans x from 10 to 20 and y from -5 to 5, across the path of a ray flying along the x axis.
    TriggerZone* zone = Trigger(Rect(10.0f, -5.0f, 10.0f, 10.0f));
    Guarded(
        [&]
        {
            zone->targets = Names({"Door"});
            // The grid is how a flying ray meets the zone; without this entry it would pass
            // unheard.
            level->zoneGrid->Add(Game::SoundZoneEntry::New(zone->area, zone));
            // One loud ray from the origin towards the zone.
            level->EmitRays(1, 0, 0, 0.0f, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, Vector3(), 0.0f, 0.0f);
        });
    // One second covers the flight of 10 units, about 0.22 s at 45 units per second, and the 0.3 s
    // delay after it.
    Frames(64);
    EXPECT_FALSE(zone->IsZoneActive());
    EXPECT_FALSE(door->on);
    EXPECT_TRUE(Errors().empty());
}

// ---- YellowZone

TEST_F(LevelTriggersTest, WalkingIntoAYellowZoneSwitchesItsTargetsAndItselfPulsesAndSounds)
{
    HazardArea* door = Door();
    YellowZone* zone = Zone("Switch", Rect(4.0f, -1.0f, 2.0f, 2.0f), Names({"Door"}));
    Frame();
    // With the player still outside, a frame sets nothing off; the ten rays counted below all come
    // from the entry.
    EXPECT_EQ(ActiveRays(), 0);
    MovePlayer(Vector2(5.0f, 0.5f));
    const int32_t sounds = PlayingSounds();
    Frame();
    EXPECT_FALSE(door->on);
    EXPECT_FALSE(zone->get_On());
    EXPECT_TRUE(zone->inside);
    ASSERT_EQ(ActiveRays(), 10);
    for (int32_t i = 0; i < ActiveRays(); ++i)
    {
        Game::SoundRay* ray = (*level->rays)[i];
        EXPECT_EQ(ray->kind, 0);
        EXPECT_TRUE(ray->baseColour == settings->walkColour);
        // Energy 0.5 with the pulses' boost of 1.4 and up to 10 % jitter.
        EXPECT_GE(ray->InitialEnergy(), 0.7f - 1e-5f);
        EXPECT_LE(ray->InitialEnergy(), 0.77f + 1e-5f);
        EXPECT_NEAR(ray->launchOrigin.x, 5.0f, 1e-4f);
        // The y of 0.5 tells the player's position from the centre of the zone, which is (5, 0).
        EXPECT_NEAR(ray->launchOrigin.y, 0.5f, 1e-4f);
    }
    EXPECT_EQ(PlayingSounds(), sounds + 1);
    // Standing inside, or coming back while it is off, activates nothing.
    Frames(4);
    MovePlayer(Vector2(0.0f, 0.0f));
    Frame();
    MovePlayer(Vector2(5.0f, 0.5f));
    Frame();
    // A second activation would have flipped the door back on.
    EXPECT_FALSE(door->on);
    EXPECT_EQ(PlayingSounds(), sounds + 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LevelTriggersTest, AHiddenYellowZoneSwitchesWithoutAPulseAndLetsRaysPass)
{
    HazardArea* door = Door();
    YellowZone* zone = Zone("Switch", Rect(-1.0f, -1.0f, 2.0f, 2.0f), Names({"Door"}));
    zone->hidden = true;
    EXPECT_EQ(zone->ZoneFlags(), 0);
    Guarded([&] { zone->Activate(); });
    // Gives a pulse, had one been started, a frame in which to launch its rays.
    Frame();
    EXPECT_FALSE(door->on);
    EXPECT_EQ(ActiveRays(), 0);
    zone->hidden = false;
    // The flags follow the hidden field and not the on state: the zone has already switched itself
    // off here and still reports 4.
    EXPECT_EQ(zone->ZoneFlags(), 4);
    // Activate runs whatever the zone's state: it is off now.
    Guarded([&] { zone->Activate(); });
    EXPECT_TRUE(door->on);
    EXPECT_TRUE(zone->get_On());
}

TEST_F(LevelTriggersTest, RaysInsideAYellowZoneTurnYellowOnlyWhileItIsOnAndShown)
{
    struct Case
    {
        bool hidden;
        bool on;
        bool yellow;
    };
    const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        YellowZone* zone = Zone(c.hidden ? "Hidden"
                                : c.on   ? "Shown"
                                         : "Off",
                                Rect(20.0f, -5.0f, 10.0f, 10.0f), Names({}));
        zone->hidden = c.hidden;
        zone->on = c.on;
        // A new grid for each case: the zones share one area, and an earlier one left in it could
        // colour this ray.
        Guarded([&] { level->zoneGrid = Game::ZoneGrid::New(); });
        Guarded([&] { level->zoneGrid->Add(Game::SoundZoneEntry::New(zone->area, zone)); });
        // Starts inside the area, so its colour is settled at launch and no frame is needed.
        Game::SoundRay* ray = Launch(Vector2(25.0f, 0.0f), Vector2(1.0f, 0.0f));
        EXPECT_EQ(ray->colour == settings->yellowZoneColour, c.yellow) << c.hidden << " " << c.on;
    }
}

TEST_F(LevelTriggersTest, APulseSeriesPlaysItsClipOnceAndSendsItsPulsesAtItsInterval)
{
    // Far from the origin, so that the player does not walk into it and add a pulse.
    YellowZone* zone = Zone("Switch", Rect(100.0f, 100.0f, 1.0f, 1.0f), Names({}));
    zone->pulseClip = switchClip;
    zone->pulseCount = 3;
    zone->pulseRays = 6;
    zone->pulseInterval = 0.25f;
    const int32_t sounds = PlayingSounds();
    // A coroutine runs up to its first yield when started, so the first pulse and the clip are
    // there before any frame.
    Guarded([&] { zone->StartCoroutine(zone->PulseRoutine(Vector3(1.0f, 2.0f, 0.0f))); });
    EXPECT_EQ(ActiveRays(), 6);
    EXPECT_EQ(PlayingSounds(), sounds + 1);
    // 16 frames are one interval of 0.25 s. The earlier rays are still alive, so the counts add
    // up: 6, 12, 18.
    Frames(16);
    EXPECT_EQ(ActiveRays(), 12);
    Frames(16);
    EXPECT_EQ(ActiveRays(), 18);
    // Two more intervals without a fourth pulse.
    Frames(32);
    EXPECT_EQ(ActiveRays(), 18);
}

// ---- ShoutTrigger

TEST_F(LevelTriggersTest, ALoudShoutWithinTheRadiusFiresWhenItsSoundArrives)
{
    HazardArea* door = Door();
    ShoutTrigger* trigger = Add<ShoutTrigger>(NewObject("Ear", Vector3(45.0f, 0.0f, 0.0f)));
    trigger->levelManager = level;
    trigger->radius = 50.0f;
    Guarded(
        [&]
        {
            trigger->targets->Add(System::String::New("Door"));
            trigger->Attach();
            // Not loud enough, though the trigger is attached and in range; 0.8 below is.
            player->Shout(0.7f);
        });
    EXPECT_FALSE(trigger->armed);
    Guarded([&] { player->Shout(0.8f); });
    ASSERT_TRUE(trigger->armed);
    // 45 units at the rays' 45 units per second.
    EXPECT_FLOAT_EQ(trigger->timer, 1.0f);
    // 63 frames are 0.984 s, so the sound is still on its way; two more pass the full second.
    Frames(63);
    EXPECT_TRUE(door->on);
    Frames(2);
    EXPECT_FALSE(door->on);
    EXPECT_FALSE(trigger->armed);
    // It works once.
    Guarded([&] { player->Shout(1.0f); });
    EXPECT_FALSE(trigger->armed);
    // Having fired, the trigger has taken its handler off the player's event, leaving it empty.
    EXPECT_EQ(player->shouted, nullptr);
}

TEST_F(LevelTriggersTest, AShoutBeyondTheRadiusArmsNothing)
{
    ShoutTrigger* trigger = Add<ShoutTrigger>(NewObject("Ear", Vector3(0.0f, 50.0f, 0.0f)));
    trigger->levelManager = level;
    // The distance from the origin equals the radius exactly, and that already counts as beyond
    // it.
    trigger->radius = 50.0f;
    Guarded([&] { trigger->OnShout(1.0f); });
    EXPECT_FALSE(trigger->armed);
}

TEST_F(LevelTriggersTest, APlayerWithoutShoutsLeavesTheTriggerSilentWithAnError)
{
    // A bare transform takes the player's place, so there is no shout event to attach to; the
    // trigger reports this instead of throwing.
    game->player = NewObject("Statue")->get_transform();
    ShoutTrigger* trigger = Add<ShoutTrigger>(NewObject("Ear"));
    trigger->levelManager = level;
    Guarded([&] { trigger->Attach(); });
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Shouted"), std::string::npos);
}

// ---- ToggleObject and switch groups

TEST_F(LevelTriggersTest, TheToggleFlipsMoverAndHazardTogetherAndOtherwiseTheSwitch)
{
    CorvaEngine::GameObject* both = NewObject("Both");
    Game::PathMover* mover = Add<Game::PathMover>(both);
    HazardArea* hazard = Add<HazardArea>(both);
    // A hazard area's own flip wins over the object's switch.
    YellowZone* ignored = Add<YellowZone>(both);
    YellowZone* alone = Add<YellowZone>(NewObject("Alone"));
    Guarded(
        [&]
        {
            Game::LevelToggle::ToggleObject(both);
            Game::LevelToggle::ToggleObject(alone->get_gameObject());
            // A null object is ignored.
            Game::LevelToggle::ToggleObject(nullptr);
        });
    EXPECT_FALSE(mover->active);
    EXPECT_FALSE(mover->get_enabled());
    EXPECT_FALSE(hazard->on);
    // Still on: the object had a hazard area to flip, so its switch was passed over.
    EXPECT_TRUE(ignored->get_On());
    EXPECT_FALSE(alone->get_On());
    // The mover is disabled by now, yet the toggle still finds it and turns it back on.
    Guarded([&] { Game::LevelToggle::ToggleObject(both); });
    EXPECT_TRUE(mover->active);
    EXPECT_TRUE(hazard->on);
}

// At namespace scope because the callback lambda captures nothing and could not reach a local
// counter.
int32_t g_GroupCalls = 0;

TEST_F(LevelTriggersTest, AGroupCallsBackOnEachChangeOnlyAndAnEmptyOneIsNeverSatisfied)
{
    YellowZone* a = Zone("A", Rect(), Names({}));
    YellowZone* b = Zone("B", Rect(), Names({}));
    Name("Plain", NewObject("Plain"));
    g_GroupCalls = 0;
    auto counted = [](System::Object*) { ++g_GroupCalls; };
    Game::SwitchGroup* group = nullptr;
    Guarded(
        [&] {
            // The group waits for all members to be on. Both zones start on, so it is satisfied at
            // once and the first callback comes during construction.
            group =
                Game::SwitchGroup::New(level, true, Game::SwitchGroupChanged::New(a, counted), NameArray({"A", "B"}));
        });
    EXPECT_TRUE(group->satisfied);
    EXPECT_EQ(g_GroupCalls, 1);
    Guarded(
        [&]
        {
            group->Refresh();
            // One member off is enough to break the group; the next refresh reports it and the one
            // after stays quiet.
            b->SetOn(false);
            group->Refresh();
            group->Refresh();
        });
    EXPECT_FALSE(group->satisfied);
    EXPECT_EQ(g_GroupCalls, 2);

    Game::SwitchGroup* empty = nullptr;
    Guarded([&] { empty = Game::SwitchGroup::New(level, false, nullptr, NameArray({"Plain"})); });
    EXPECT_EQ(empty->members->Count(), 0);
    // No members could be said to be all off, but an empty group does not count as satisfied.
    EXPECT_FALSE(empty->satisfied);
    int32_t warnings = 0;
    for (const auto& entry : log.entries)
        if (entry.message.rfind("Plain has no switchable", 0) == 0)
            ++warnings;
    EXPECT_EQ(warnings, 1);
    // A missing name is an error of the level.
    EXPECT_NE(RaisedBy([&] { Game::SwitchGroup::New(level, false, nullptr, NameArray({"Nowhere"})); }), nullptr);
}

TEST_F(LevelTriggersTest, AYellowZoneGroupTogglesTheZoneWhenItsMembersReachOrLeaveTheState)
{
    YellowZone* a = Zone("A", Rect(), Names({}));
    YellowZone* zone = Zone("Switch", Rect(), Names({}));
    // The group waits for A to be off. A is on, so nothing has changed yet and the zone keeps its
    // state.
    Guarded([&] { zone->SetGroup(NameArray({"A"}), false); });
    EXPECT_TRUE(zone->get_On());
    Guarded(
        [&]
        {
            a->SetOn(false);
            zone->RefreshGroup();
        });
    EXPECT_FALSE(zone->get_On());
    // No change since the last refresh; toggling on every refresh would have turned the zone back
    // on.
    Guarded([&] { zone->RefreshGroup(); });
    EXPECT_FALSE(zone->get_On());
}

TEST_F(LevelTriggersTest, ASwitchableRendererSwitchesItsTargetsRendererAndAHideTargetHidesItsObject)
{
    CorvaEngine::GameObject* sign = NewObject("Sign");
    CorvaEngine::SpriteRenderer* renderer = Add<CorvaEngine::SpriteRenderer>(sign);
    Game::SwitchableRenderer* switchable = Add<Game::SwitchableRenderer>(NewObject("Switch"));
    // The renderer sits on another object than the switch, so the toggle has to reach it through
    // the target.
    switchable->target = sign;
    Name("Switch", switchable->get_gameObject());
    Guarded([&] { Game::LevelToggle::ToggleObject(switchable->get_gameObject()); });
    EXPECT_FALSE(switchable->get_On());
    EXPECT_FALSE(renderer->get_enabled());
    Game::HideTarget* hide = Add<Game::HideTarget>(NewObject("Hider"));
    // The target is a component, but hiding deactivates the whole object that carries it.
    hide->target = renderer;
    Guarded([&] { hide->Hide(); });
    EXPECT_FALSE(sign->get_activeSelf());
}
} // namespace
} // namespace GameScriptsTests
