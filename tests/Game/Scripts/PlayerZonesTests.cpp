// The player's areas, deaths and stones: exits, hazards, pickups, blue
// zones, the collectible, crushing, the three death sequences, throws and
// the thrown stone's flight.
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Player/ThrowablePickup.h"
#include "Game/Scripts/Player/ThrownStone.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"
#include "tools/DataBuilder/LevelChecker.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Takes the place of the device's haptic plugin: the game calls it through plain function
// pointers, so the functions and the record are static. Impact is the one call that leaves a
// trace. It appends its style, so a test can check both how many ticks were given and which ones.
// IsSupported answers true.
struct Haptics
{
    // Outlives the single test, so the fixture's constructor empties it; a test with several cases
    // must clear it again between them.
    static inline std::vector<int> styles;
    static void Notification(int32_t) {}
    static void Impact(int32_t style) { styles.push_back(style); }
    static void Selection() {}
    static bool IsSupported() { return true; }
    static constexpr Game::HapticFeedback::NativeEntryPoints kPlugin = {&Notification, &Impact, &Selection,
                                                                        &IsSupported};
};

::GameObject& Native(GameObject* object)
{
    // The script-side object is only a wrapper; the native object it points to is what
    // AddComponent works on.
    return *static_cast<::GameObject*>(GetCachedNativePointer(object));
}

// Adds an engine component by its native type record and hands back its scripting wrapper. The
// cast is unchecked, so T has to be a class that the type's wrapper really has, or a base of it.
template <class T> T* AddNative(GameObject* object, const TypeRecord* type)
{
    return static_cast<T*>(GetOrCreateScriptingWrapper(AddComponent(Native(object), type)));
}

// A ray as the tests compare them.
struct RayInfo
{
    int32_t kind;
    int32_t maxHits;
    Color colour;
};

// Adds to the player scene what areas, deaths and stones report to: a hud to hide, a camera shake,
// a message line, one clip for each sound and the recording haptics. Haptics, game data and the
// level list are process-wide, so the constructor and destructor put them back around each test.
class PlayerZonesTest : public PlayerSceneTest
{
protected:
    PlayerZonesTest()
    {
        Haptics::styles.clear();
        // The entry points are installed before the haptics are initialised, so the initialisation
        // already runs against the recording functions.
        Game::HapticFeedback::SetNativeEntryPoints(&Haptics::kPlugin);
        Game::HapticFeedback::InitForGeneration(0);
        Game::GameData::ResetForTesting();
        hud = NewObject("Hud");
        shake = Add<Game::CameraShake>(NewObject("Shake"));
        GameObject* line = NewObject("Message");
        // The text mesh is drawn through these two, so they are on the object before it. The
        // renderer is also the one that GetComponent finds below for the message display.
        AddNative<CorvaEngine::Component>(line, &TypeRecords::MeshFilter);
        AddNative<CorvaEngine::Component>(line, &TypeRecords::MeshRenderer);
        text = Add<PixToolkit::PixTextMesh>(line);
        display = Add<Game::MessageDisplay>(line);
        Guarded(
            [&]
            {
                display->textMesh = text;
                display->textRenderer = line->GetComponent<CorvaEngine::Renderer>();
                game->hud = hud;
                shake->target = NewObject("ShakenRig")->get_transform();
                game->cameraShake = shake;
                game->messageDisplay = display;
                // Each field gets a clip object of its own, though all have the same length, so
                // comparing pointers tells exactly which sound was played.
                for (CorvaEngine::Ref<CorvaEngine::AudioClip>* clip :
                     {&hero->throwClip, &hero->pickupClip, &hero->zoneDeathClip, &hero->zoneDeathClipB,
                      &hero->caughtClip, &hero->crushClipA, &hero->crushClipB, &hero->enterBlueZoneClip,
                      &hero->leaveBlueZoneClip})
                    *clip = MakeClip(0.05f);
            });
        // The references are all set before this frame runs, so no script meets its first update
        // with a null field. The test body then starts from a scene that has already ticked once.
        Frame();
    }
    ~PlayerZonesTest() override
    {
        // Haptics are initialised anew while the recording functions are still installed; only
        // then are they taken away.
        Game::HapticFeedback::InitForGeneration(25);
        Game::HapticFeedback::SetNativeEntryPoints(nullptr);
        Game::GameData::ResetForTesting();
        // One test installs a level list of its own. Its object belongs to that test's scene, so
        // the static must not keep pointing at it.
        Game::LevelList::set_Instance(nullptr);
    }

    // Copies the compared fields out of the rays, in launch order, so the values stay usable after
    // a ray changes or goes.
    std::vector<RayInfo> RayInfos() const
    {
        std::vector<RayInfo> infos;
        for (Game::SoundRay* ray : Rays())
            infos.push_back({ray->kind, ray->maxHits, ray->colour});
        return infos;
    }
    // The rays launched since the count was taken, all of one kind and
    // colour; their number.
    int32_t NewRays(size_t before, int32_t kind, Color colour) const
    {
        // New rays are told apart by position alone: with 30 rays before and 45 now, entries 30 to
        // 44 are checked. This holds only while no earlier ray has left the list, so take the
        // count just before the action. A wrong kind or colour fails the test but is still
        // counted.
        const std::vector<RayInfo> infos = RayInfos();
        int32_t count = 0;
        for (size_t i = before; i < infos.size(); ++i)
        {
            EXPECT_EQ(infos[i].kind, kind);
            EXPECT_EQ(infos[i].colour, colour);
            count += 1;
        }
        return count;
    }
    size_t RayCount() const { return Rays().size(); }
    // The clips of the sounds playing now, oldest first.
    std::vector<CorvaEngine::AudioClip*> Playing() const
    {
        std::vector<CorvaEngine::AudioClip*> clips;
        // Read afresh on each call, since sounds that end leave the list; indexes from an earlier
        // call are good only until the next frame.
        auto* playing = Game::GameAudio::get_Instance()->playingSources;
        Guarded(
            [&]
            {
                for (int32_t i = 0; i < playing->Count(); ++i)
                    clips.push_back((*playing)[i]->source->get_clip());
            });
        return clips;
    }
    // Makes the zone but does not tell the level about it: the test must add it to the matching
    // list, or the player's check never sees it.
    template <class T> T* Zone(Rect area, const char* name = "Zone")
    {
        T* zone = Add<T>(NewObject(name));
        Guarded([&] { SetArea(zone, area); });
        return zone;
    }
    // The zone classes name their rectangle differently, area or rect; these overloads let the one
    // Zone template serve them all.
    static void SetArea(Game::WhiteZone* zone, Rect area) { zone->area = area; }
    static void SetArea(Game::BlueZone* zone, Rect area) { zone->area = area; }
    static void SetArea(Game::HazardArea* zone, Rect area) { zone->rect = area; }
    static void SetArea(Game::CollectibleArea* zone, Rect area) { zone->rect = area; }
    static void SetArea(Game::ThrowablePickup* zone, Rect area) { zone->area = area; }
    void CheckAreas()
    {
        // Runs the check once without a frame, so timers, sounds and sequences do not move on in
        // between.
        Guarded([&] { hero->CheckAreas(); });
    }
    void Place(Vector2 at)
    {
        Guarded([&] { figure->get_transform()->set_position(Vector3(at.x, at.y, 0.0f)); });
    }
    // A collision of the figure with the wall, one contact of the normal.
    CorvaEngine::Collision2D* Touch(GameObject* wall, Vector2 normal)
    {
        // Built by hand, since no physics step produces the contact. The wall is stored by its
        // collider's instance id, so it must have a Collider2D and must still exist when the
        // player looks it up.
        auto* collision = static_cast<CorvaEngine::Collision2D*>(CorvaEngine::Collision2D::StaticClass()->New());
        Guarded(
            [&]
            {
                collision->m_Collider = wall->GetComponent<CorvaEngine::Collider2D>()->GetInstanceID();
                collision->m_Contacts = Nakri::Array<CorvaEngine::ContactPoint2D>::New(1);
                (*collision->m_Contacts)[0].m_Normal = normal;
            });
        return collision;
    }
    // Sequences the sleeping controller was asked to start since the test
    // began.
    size_t ControllerCalls() const
    {
        // Counts the logged refusals: starting a sequence on the inactive 'Game' object gives one
        // such error, so the number of errors is the number of requests.
        size_t count = 0;
        for (const std::string& error : Errors())
            count += error.find("game object 'Game' is inactive") != std::string::npos ? 1 : 0;
        return count - m_CallsBefore;
    }
    void ForgetControllerCalls()
    {
        // The old base must be zero while the new one is taken, because ControllerCalls subtracts
        // it. With 3 errors logged and an old base of 2, the call would otherwise return 1, and
        // the next count would start at 2 instead of 0.
        m_CallsBefore = 0;
        m_CallsBefore = ControllerCalls();
    }
    bool PlayerShown() const
    {
        bool shown = false;
        Guarded([&] { shown = figure->get_activeSelf(); });
        return shown;
    }

    size_t m_CallsBefore = 0;
    GameObject* hud = nullptr;
    Game::CameraShake* shake = nullptr;
    PixToolkit::PixTextMesh* text = nullptr;
    Game::MessageDisplay* display = nullptr;
};

TEST_F(PlayerZonesTest, ExitsCountWhileActiveAndHazardsWhileOn)
{
    // The first row completes the level, the second does nothing and the third kills. An inactive
    // exit does not end the level, and it does not shield the figure from a hazard in the same
    // place.
    const struct
    {
        bool exitActive;
        bool hazardOn;
        bool completed;
        bool dead;
    } cases[] = {{true, false, true, false}, {false, false, false, false}, {false, true, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "exit " << c.exitActive << " hazard " << c.hazardOn);
        // Both rectangles surround the origin, where the figure stands, so only the flags decide
        // the outcome.
        Game::WhiteZone* exit = Zone<Game::WhiteZone>(Rect(-1.0f, -1.0f, 2.0f, 2.0f));
        Game::HazardArea* hazard = Zone<Game::HazardArea>(Rect(-1.0f, -1.0f, 2.0f, 2.0f));
        // An exit elsewhere, and one that is not active.
        Game::WhiteZone* far = Zone<Game::WhiteZone>(Rect(5.0f, 5.0f, 2.0f, 2.0f));
        Guarded(
            [&]
            {
                exit->active = c.exitActive;
                hazard->on = c.hazardOn;
                // The distant exit is first in the list, so the check has to go on past an exit
                // that does not contain the figure to reach the second one.
                level->whiteZones->Add(far);
                level->whiteZones->Add(exit);
                level->hazardAreas->Add(hazard);
            });
        CheckAreas();
        EXPECT_EQ(game->completed, c.completed);
        // Completing the level switches the player component off; dying leaves it on.
        EXPECT_EQ(hero->get_enabled(), !c.completed);
        EXPECT_EQ(hero->dead, c.dead);
        Guarded(
            [&]
            {
                // The zones of a finished case still exist as objects, so they are taken off the
                // lists. Everything a completion or death changes is put back too, or the next
                // case would start completed, disabled or dead.
                level->whiteZones->Clear();
                level->hazardAreas->Clear();
                game->completed = false;
                hero->set_enabled(true);
                hero->dead = false;
                hud->SetActive(true);
                figure->SetActive(true);
            });
    }
}

TEST_F(PlayerZonesTest, EveryFrameChecksTheAreasUnderTheFigure)
{
    // The hazard covers x from 2 to 4. The figure at the origin is outside it, and at (3, 0) it is
    // inside. The hazard's switch is left at its default, which has to be on for the death below.
    Game::HazardArea* hazard = Zone<Game::HazardArea>(Rect(2.0f, -1.0f, 2.0f, 2.0f));
    Guarded([&] { level->hazardAreas->Add(hazard); });
    Frame();
    EXPECT_FALSE(hero->dead);
    Place(Vector2(3.0f, 0.0f));
    Frame();
    EXPECT_TRUE(hero->dead);
}

TEST_F(PlayerZonesTest, TwoPickupsUnderTheFigureAreBothCollectedAndDestroyed)
{
    // The first two rectangles both contain the origin and are neighbours in the list. A walk by
    // index that removed the first and then stepped on would skip the second.
    Game::ThrowablePickup* first = Zone<Game::ThrowablePickup>(Rect(-1.0f, -1.0f, 2.0f, 2.0f));
    Game::ThrowablePickup* second = Zone<Game::ThrowablePickup>(Rect(-2.0f, -2.0f, 4.0f, 4.0f));
    Game::ThrowablePickup* away = Zone<Game::ThrowablePickup>(Rect(5.0f, 5.0f, 1.0f, 1.0f));
    Guarded(
        [&]
        {
            for (Game::ThrowablePickup* pickup : {first, second, away})
            {
                pickup->game = game;
                pickup->count = 1;
                level->pickups->Add(pickup);
            }
        });
    CheckAreas();
    // The count is not consulted: each gives practically unlimited stones.
    EXPECT_EQ(hero->stones, 2 * 9999);
    ASSERT_EQ(level->pickups->Count(), 1);
    EXPECT_EQ((*level->pickups)[0], away);
    const std::vector<CorvaEngine::AudioClip*> playing = Playing();
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_EQ(playing[0], hero->pickupClip.Get());
    EXPECT_EQ(playing[1], hero->pickupClip.Get());
    // The pickups leave the level's list at once, but their objects are destroyed only as the
    // frame passes.
    Frame();
    // The raw pointers stay non-null after destruction; a Ref converts to false once the native
    // object behind it is gone.
    EXPECT_FALSE(CorvaEngine::Ref<Game::ThrowablePickup>(first));
    EXPECT_FALSE(CorvaEngine::Ref<Game::ThrowablePickup>(second));
    EXPECT_TRUE(CorvaEngine::Ref<Game::ThrowablePickup>(away));
    // The message: the key's text (no table holds it), after the old one is cleared.
    Frames(64 * 2);
    // The 128 frames before this are 2 seconds at 1/64 s each, long enough for the message to be
    // written out.
    std::string shown;
    Guarded([&] { shown = Utf8(text->get_text()); });
    EXPECT_EQ(shown, GameLiterals::PickupMessageKey);
}

TEST_F(PlayerZonesTest, BlueZoneBordersPulseAndSlowTheFigureOnlyWhenCrossed)
{
    Game::BlueZone* zone = Zone<Game::BlueZone>(Rect(-1.0f, -1.0f, 2.0f, 2.0f));
    Game::BlueZone* off = Zone<Game::BlueZone>(Rect(4.0f, -1.0f, 2.0f, 2.0f));
    Guarded(
        [&]
        {
            // Switched off but still in the list, so its rectangle at x 4 to 6 can be entered
            // without counting as a blue zone.
            off->active = false;
            level->blueZones->Add(off);
            level->blueZones->Add(zone);
        });
    // The slowed values are worked out from these base values, not from the current ones. Moving
    // about inside the zone therefore keeps the force at half and does not halve it again to a
    // quarter.
    const float force = hero->baseMoveForce;
    const float walk = hero->baseWalkStepInterval;
    const float sneak = hero->baseSneakStepInterval;
    const Color colour = settings->walkColour;
    // The rows form one walk, and each depends on the state the row before left behind. Entering
    // gives 30 rays and leaving gives 15; staying inside or staying outside gives none.
    const struct
    {
        Vector2 at;
        bool inside;
        int32_t rays;
        CorvaEngine::AudioClip* clip;
    } steps[] = {
        {Vector2(3.0f, 0.0f), false, 0, nullptr},
        {Vector2(0.0f, 0.0f), true, 30, hero->enterBlueZoneClip.Get()},
        {Vector2(0.5f, 0.0f), true, 0, nullptr},
        // An inactive zone is no blue zone.
        {Vector2(5.0f, 0.0f), false, 15, hero->leaveBlueZoneClip.Get()},
        {Vector2(5.0f, 0.5f), false, 0, nullptr},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "at " << s.at.x << ", " << s.at.y);
        // Both counts are taken just before the check and no frame runs in between, so any growth
        // comes from this step alone.
        const size_t before = RayCount();
        const size_t sounds = Playing().size();
        Guarded([&] { hero->CheckBlueZones(s.at); });
        EXPECT_EQ(hero->inBlueZone, s.inside);
        EXPECT_EQ(NewRays(before, 6, colour), s.rays);
        if (s.clip != nullptr)
        {
            ASSERT_EQ(Playing().size(), sounds + 1);
            EXPECT_EQ(Playing().back(), s.clip);
        }
        else
            EXPECT_EQ(Playing().size(), sounds);
        EXPECT_EQ(hero->moveForce, s.inside ? force * 0.5f : force);
        EXPECT_EQ(hero->walkStepInterval, s.inside ? walk * 1.5f : walk);
        EXPECT_EQ(hero->sneakStepInterval, s.inside ? sneak * 1.5f : sneak);
    }
    // The rays left here are those of the two border pulses, 45 in all, and they share one hit
    // limit.
    for (Game::SoundRay* ray : Rays())
        EXPECT_EQ(ray->maxHits, 4);
}

TEST_F(PlayerZonesTest, OnlyOppositeWallsWithACrusherAmongThemCrush)
{
    // The killer is the index of the wall expected first in the crushers list, or -1 where nobody
    // dies. In the fourth row the normals (0, 1) and (0.1, -1) are about 6 degrees short of
    // exactly opposite, and that still counts as a crush.
    const struct
    {
        const char* name;
        Vector2 firstNormal;
        bool firstTagged;
        Vector2 secondNormal;
        bool secondTagged;
        bool crushed;
        int killer;
    } cases[] = {
        {"one tagged wall pressing twice", Vector2(1.0f, 0.0f), true, Vector2(1.0f, 0.0f), true, false, -1},
        {"opposite untagged walls", Vector2(1.0f, 0.0f), false, Vector2(-1.0f, 0.0f), false, false, -1},
        {"opposite walls, the second tagged", Vector2(1.0f, 0.0f), false, Vector2(-1.0f, 0.0f), true, true, 1},
        {"opposite tagged walls", Vector2(0.0f, 1.0f), true, Vector2(0.1f, -1.0f), true, true, 0},
        {"walls at a right angle", Vector2(1.0f, 0.0f), true, Vector2(0.0f, 1.0f), true, false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A moving wall's mover tags it a crusher.
        GameObject* walls[2] = {Wall(Vector2(-1.0f, -1.0f), Vector2(-1.0f, 1.0f)),
                                Wall(Vector2(1.0f, -1.0f), Vector2(1.0f, 1.0f))};
        // An untagged wall has no mover, so its entry stays null and is passed over when the
        // movers are checked.
        Game::PathMover* movers[2] = {c.firstTagged ? Add<Game::PathMover>(walls[0]) : nullptr,
                                      c.secondTagged ? Add<Game::PathMover>(walls[1]) : nullptr};
        // A fresh step: the sums of the last one are gone.
        Guarded([&] { hero->FixedUpdate(); });
        // The callback is called directly, one wall at a time. The first contact alone must not
        // kill, whatever its tag, because there is nothing yet to be pressed against.
        Guarded([&] { hero->OnCollisionStay2D(Touch(walls[0], c.firstNormal)); });
        EXPECT_FALSE(hero->dead);
        Guarded([&] { hero->OnCollisionStay2D(Touch(walls[1], c.secondNormal)); });
        EXPECT_EQ(hero->dead, c.crushed);
        // The figure is still shown right after the fatal contact: the crush begins a sequence and
        // does not hide the figure within the callback.
        EXPECT_EQ(PlayerShown(), true);
        if (c.crushed)
        {
            // The crushers' movers stop.
            for (Game::PathMover* mover : movers)
                if (mover != nullptr)
                {
                    EXPECT_FALSE(mover->get_enabled());
                }
            // Every contact of the step is counted, but only tagged walls are listed as crushers.
            // With just the second wall tagged, the count is 2 while the list holds one entry,
            // walls[1].
            EXPECT_EQ(hero->contactCount, 2);
            ASSERT_EQ(hero->crushers->Count(), c.killer == 0 ? 2 : 1);
            EXPECT_EQ((*hero->crushers)[0], walls[c.killer]);
        }
        Guarded(
            [&]
            {
                // The death sequence is stopped before the flag is cleared, or it would run on
                // into the next case. The walls go immediately, so their colliders are not there
                // when the next pair is made.
                hero->StopAllCoroutines();
                hero->dead = false;
                game->StopAllCoroutines();
                figure->SetActive(true);
                for (GameObject* wall : walls)
                    CorvaEngine::Object::DestroyImmediate(wall);
            });
    }
    // Two contacts in two steps are no pair.
    GameObject* left = Wall(Vector2(-1.0f, -1.0f), Vector2(-1.0f, 1.0f), "PathMover");
    GameObject* right = Wall(Vector2(1.0f, -1.0f), Vector2(1.0f, 1.0f), "PathMover");
    Guarded(
        [&]
        {
            hero->FixedUpdate();
            hero->OnCollisionStay2D(Touch(left, Vector2(1.0f, 0.0f)));
            // This step clears the contact gathered from the left wall, so the right wall's
            // opposite normal finds no partner.
            hero->FixedUpdate();
            hero->OnCollisionStay2D(Touch(right, Vector2(-1.0f, 0.0f)));
        });
    EXPECT_FALSE(hero->dead);
}

TEST_F(PlayerZonesTest, EachDeathKindHasItsSoundsShakeImpulseAndA200RayFinalPulse)
{
    const Color scream = settings->screamColour;
    const Color red = settings->redZoneColour;
    // One row for each kind of death. The times are traced in frames: 13 frames are 13/64 = 0.203
    // s and 26 are 0.406 s, while one frame fewer, 0.188 s or 0.391 s, must still be silent.
    const struct
    {
        int32_t kind;
        // Frames of 1/64 s before the first-phase sound, and before the
        // controller is told.
        int32_t firstDelayFrames;
        // One more frame follows these before the controller must have been told: 63 + 1 frames
        // are exactly 1 second. Kind 2 does not wait, so the next frame is enough.
        int32_t lastWaitFrames;
        float shakeAmount;
        float shakeTime;
        float impulse;
        int32_t openingRays;
    } cases[] = {
        {0, 13, 63, 1.0f, 1.0f, 50.0f, 0},
        {1, 26, 63, 1.0f, 2.0f, 50.0f, 30},
        {2, 0, 0, 1.0f, 1.5f, 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        Guarded(
            [&]
            {
                // Die does nothing while the player is dead, so the flag is reset first. Clearing
                // the rays lets the counts below start at index 0.
                hero->dead = false;
                figure->SetActive(true);
                hud->SetActive(true);
                hero->pendingImpulse = Vector2(0.0f, 0.0f);
                level->ClearRays();
            });
        Haptics::styles.clear();
        ForgetControllerCalls();
        // The killer stands (or the hazard's centre lies) to the right.
        GameObject* killer = NewObject("Killer", Vector3(3.0f, 0.0f, 0.0f));
        // The rectangle's centre (3, 4) is deliberately not the object's position (3, 0). An
        // impulse aimed at the position would be (50, 0) and fail the check.
        if (c.kind == 1)
            Guarded([&] { Add<Game::HazardArea>(killer)->rect = Rect(2.0f, 3.0f, 2.0f, 2.0f); });
        // Sounds of an earlier case may still be playing; what this death adds comes after them in
        // the list.
        const size_t sounds = Playing().size();
        Guarded([&] { hero->Die(c.kind, killer); });
        EXPECT_TRUE(hero->dead);
        // Exactly one impact, of style 2, for every kind of death.
        EXPECT_EQ(Haptics::styles, std::vector<int>{2});
        EXPECT_FALSE(hud->get_activeSelf());
        // The death footprint stays in the scream colour for 100 seconds.
        ASSERT_FALSE(Prints().empty());
        EXPECT_EQ(Prints().back()->colour, scream);
        EXPECT_EQ(Prints().back()->lifeLeft, 100.0f);
        // The shake starts within the call to Die, so the full amount and time are still there to
        // be read.
        EXPECT_EQ(shake->amount, Vector2(c.shakeAmount, c.shakeAmount));
        EXPECT_EQ(shake->timer, c.shakeTime);
        if (c.kind == 1)
        {
            // Towards the hazard's centre (3, 4): (0.6, 0.8) × 50.
            EXPECT_NEAR(hero->pendingImpulse.x, 30.0f, 1e-3f);
            EXPECT_NEAR(hero->pendingImpulse.y, 40.0f, 1e-3f);
        }
        else
            EXPECT_EQ(hero->pendingImpulse, Vector2(c.impulse, 0.0f));
        // Kind 2 has no delayed phase, so its 200 rays are launched by Die itself. Kind 1 opens
        // with 30 rays in the red zone colour, and kind 0 with none.
        EXPECT_EQ(NewRays(0, c.kind == 2 ? 3 : 3, c.kind == 1 ? red : scream), c.kind == 2 ? 200 : c.openingRays);
        // Stays empty for kind 0, whose only sound comes after the delay.
        std::vector<CorvaEngine::AudioClip*> expected;
        if (c.kind == 1)
            expected = {hero->zoneDeathClip.Get()};
        if (c.kind == 2)
            expected = {hero->crushClipA.Get(), hero->crushClipB.Get()};
        const std::vector<CorvaEngine::AudioClip*> now = Playing();
        // Drops the sounds that were already playing. No frame has passed since they were counted,
        // so none of them can have ended and shifted the list.
        std::vector<CorvaEngine::AudioClip*> played(now.begin() + long(sounds), now.end());
        EXPECT_EQ(played, expected);

        // The impulse is applied once, in the next fixed step.
        Vector2 after;
        Vector2 again;
        Guarded(
            [&]
            {
                // From rest, the velocity read after the step is the impulse alone.
                hero->body->set_velocity(Vector2(0.0f, 0.0f));
                hero->FixedUpdate();
                after = hero->body->get_velocity();
                hero->FixedUpdate();
                again = hero->body->get_velocity();
            });
        EXPECT_EQ(hero->pendingImpulse, Vector2(0.0f, 0.0f));
        // The body weighs 1: the impulse is the velocity it gives; no
        // steering force follows.
        EXPECT_NEAR(after.x, c.kind == 1 ? 30.0f : c.impulse, 1e-3f);
        EXPECT_NEAR(after.y, c.kind == 1 ? 40.0f : 0.0f, 1e-3f);
        EXPECT_EQ(again, after);

        if (c.kind != 2)
        {
            // Stops one frame short of the delay to show that nothing has been launched yet; the
            // single frame after it must bring both the sound and the 200 rays.
            Frames(c.firstDelayFrames - 1);
            EXPECT_EQ(RayCount(), size_t(c.openingRays));
            Frame();
            EXPECT_EQ(Playing().back(), c.kind == 0 ? hero->caughtClip.Get() : hero->zoneDeathClipB.Get());
            EXPECT_EQ(NewRays(size_t(c.openingRays), 3, scream), 200);
        }
        // Told on the next frame after the last wait. The fixture's
        // controller sleeps (its object is inactive), so its death sequence
        // is refused, which shows when it was asked.
        Frames(c.lastWaitFrames);
        EXPECT_EQ(ControllerCalls(), 0u);
        Frame();
        EXPECT_EQ(ControllerCalls(), 1u);

        // A second death changes nothing.
        Haptics::styles.clear();
        // The haptic tick is given on each death that is accepted, so an empty record shows that
        // this call was turned away.
        Guarded([&] { hero->Die(c.kind, killer); });
        EXPECT_TRUE(Haptics::styles.empty());
        Guarded([&] { game->StopAllCoroutines(); });
    }
}

TEST_F(PlayerZonesTest, TheCollectibleUnderTheFigureReachesTheControllerOnce)
{
    Game::CollectibleArea* area = Zone<Game::CollectibleArea>(Rect(-1.0f, -1.0f, 2.0f, 8.0f));
    Guarded(
        [&]
        {
            level->collectibles->Add(area);
            // One level, holding a collectible.
            Game::LevelList* list = NewObject("Levels")->AddComponent<Game::LevelList>();
            // The level list is built by hand with a single level, which makes index 0 the only
            // one the collectible can belong to.
            list->levels = Game::LevelList::Levels::New();
            Game::Level* only = NewObject("Level")->AddComponent<Game::Level>();
            only->SetText(S((std::string("{") + GameLiterals::CollectibleMarker + ":true}").c_str()));
            list->levels->Add(only);
            Game::LevelList::set_Instance(list);
            list->Init();
            game->levelStart = Game::LevelStartParameter::New(0, 0, 0);
            game->collectibleTextKey = S("found {0} of {1}");
        });
    CheckAreas();
    EXPECT_TRUE(hero->collected);
    // A narrow black beam towards the area's centre (0, 3): straight up.
    const std::vector<Game::SoundRay*> beam = Rays();
    ASSERT_EQ(beam.size(), 40u);
    for (Game::SoundRay* ray : beam)
    {
        EXPECT_EQ(ray->kind, 4);
        EXPECT_EQ(ray->colour, settings->blackColour);
        const float heading = std::atan2(ray->launchVelocity.y, ray->launchVelocity.x);
        // The heading may be up to 0.3 radians, about 17 degrees, either side of straight up (half
        // of pi). That is far from where atan2 wraps around, so the plain difference is enough.
        EXPECT_NEAR(heading, 1.5707964f, 0.3f + 1e-4f);
    }
    bool found = false;
    // The find is also recorded in the game data, under the index of the level being played.
    Guarded([&] { found = Game::GameData::get_Instance()->IsCollected(0); });
    EXPECT_TRUE(found);
    // Standing on it again gives nothing more.
    CheckAreas();
    // The area still contains the figure, so only what was remembered from the first check keeps a
    // second beam of 40 rays from being launched.
    EXPECT_EQ(Rays().size(), 40u);
}

TEST_F(PlayerZonesTest, HapticsOffSilencesTheDeath)
{
    // The setting lives in the game data, which the fixture's destructor resets, so it does not
    // reach the next test.
    Guarded([] { Game::GameData::get_Instance()->set_HapticsOff(true); });
    GameObject* killer = NewObject("Killer", Vector3(3.0f, 0.0f, 0.0f));
    Guarded([&] { hero->Die(2, killer); });
    // The death itself goes ahead; the setting takes away only the tick.
    EXPECT_TRUE(hero->dead);
    EXPECT_TRUE(Haptics::styles.empty());
}

// Needs no scene: the checker works on the level's text alone.
TEST(PickupLevelCheckTest, TheCountIsAnOptionalInteger)
{
    // A missing count is accepted and so is a whole number; a fraction and a number in quotes are
    // not. The two refused objects also have no rect, yet the first problem reported must be the
    // one about the count.
    const struct
    {
        const char* object;
        bool fit;
    } cases[] = {
        {R"({"kind":"ThrowablePickup","rect":{"x":1,"y":2,"w":3,"h":4}})", true},
        {R"({"kind":"ThrowablePickup","rect":{"x":1,"y":2,"w":3,"h":4},"count":5})", true},
        {R"({"kind":"ThrowablePickup","count":1.5})", false},
        {R"({"kind":"ThrowablePickup","count":"5"})", false},
    };
    for (const auto& c : cases)
    {
        // The object is placed in an otherwise empty level, so any problem found comes from the
        // object.
        const std::string text = std::string(R"({"walls":[],"objects":[)") + c.object + "]}";
        std::vector<std::string> problems;
        Guarded([&] { problems = CheckLevelText("pickup.json", text); });
        EXPECT_EQ(problems.empty(), c.fit) << c.object << (problems.empty() ? "" : ": " + problems[0]);
        // A failed EXPECT does not end the loop, so the list is tested again before its first
        // entry is read.
        if (!c.fit && !problems.empty())
        {
            EXPECT_NE(problems[0].find(GameLiterals::CountKey), std::string::npos) << problems[0];
        }
    }
}

// Adds the clips a thrown stone needs when it hits something, and a throw that returns the new
// stone.
class ThrownStoneTest : public PlayerZonesTest
{
protected:
    ThrownStoneTest()
    {
        floorClips = Clips(2);
        wallClips = Clips(1);
    }

    // Throws through the player, and returns null when the player refuses. The newest stone is the
    // last in the player's list, and the count is checked first so that an empty list is not read
    // at index -1. The clips go onto the clone after the throw, in time for its first bounce.
    Game::ThrownStone* Throw(Vector2 direction)
    {
        bool thrown = false;
        Guarded([&] { thrown = hero->Throw(direction); });
        if (!thrown || hero->thrownStones->Count() == 0)
            return nullptr;
        Game::ThrownStone* stone = (*hero->thrownStones)[hero->thrownStones->Count() - 1];
        stone->floorClips = floorClips;
        stone->wallClips = wallClips;
        return stone;
    }

    Game::PlayerController::ClipList* floorClips = nullptr;
    Game::PlayerController::ClipList* wallClips = nullptr;
};

TEST_F(ThrownStoneTest, AThrowSpendsAStoneOnAnActiveCloneAndNoneWithoutStones)
{
    // The player begins without stones, so this throw is refused and makes no sound.
    EXPECT_EQ(Throw(Vector2(1.0f, 0.0f)), nullptr);
    EXPECT_TRUE(Playing().empty());
    Guarded([&] { hero->stones = 2; });
    Place(Vector2(1.0f, 2.0f));
    // The direction is three units long; it sets where the stone goes, not where it starts, which
    // is the figure's position.
    Game::ThrownStone* stone = Throw(Vector2(0.0f, 3.0f));
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(hero->stones, 1);
    EXPECT_NE(stone->get_gameObject(), stonePrefab);
    bool active = false;
    Vector3 at;
    Guarded(
        [&]
        {
            active = stone->get_gameObject()->get_activeSelf();
            at = stone->get_transform()->get_position();
        });
    EXPECT_TRUE(active);
    EXPECT_EQ(at, Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(stone->height, 10.0f);
    // The trail is measured from the launch point, so the first trail ray does not reach back to
    // some earlier position.
    EXPECT_EQ(stone->lastTrailPosition, at);
    ASSERT_EQ(Playing().size(), 1u);
    EXPECT_EQ(Playing()[0], hero->throwClip.Get());
    // Dead, nothing is thrown.
    Guarded([&] { hero->dead = true; });
    EXPECT_EQ(Throw(Vector2(1.0f, 0.0f)), nullptr);
    // One stone was still left, so it was the death and not an empty hand that refused the throw.
    EXPECT_EQ(hero->stones, 1);
}

TEST_F(ThrownStoneTest, AStoneMakesAtMostFourBouncePulsesATrailRayEveryTenthOfASecondAndOneTick)
{
    Guarded([&] { hero->stones = 1; });
    Game::ThrownStone* stone = Throw(Vector2(1.0f, 0.0f));
    ASSERT_NE(stone, nullptr);
    const float step = 0.02f;
    int32_t bouncePulses = 0;
    // The loop indexes at which a trail ray appeared; their differences give the spacing in fixed
    // steps.
    std::vector<int32_t> trailSteps;
    // A wall first, then the floor: 4 in all.
    Guarded([&] { stone->OnCollisionEnter2D(nullptr); });
    EXPECT_EQ(stone->bounces, 1);
    EXPECT_EQ(Haptics::styles, std::vector<int>{1});
    // One pulse is 20 rays. The division drops a partial pulse, so 19 rays would count as none and
    // the total below would fall short.
    bouncePulses += NewRays(0, 0, Color::white()) / 20;
    // The limit of 200 steps, 4 seconds, ends the test if the stone never finishes. The Ref stops
    // the loop from touching a stone that has been destroyed.
    for (int32_t i = 0; i < 200 && CorvaEngine::Ref<Game::ThrownStone>(stone); ++i)
    {
        const size_t before = RayCount();
        // The stone drifts right while it flies; the body is not simulated.
        Guarded(
            [&]
            {
                Vector3 p = stone->get_transform()->get_position();
                // The stone moves 0.05 in each of the first 100 steps, so it covers about 0.25
                // between two trail rays.
                if (i < 100)
                    stone->get_transform()->set_position(p + Vector3(0.05f, 0.0f, 0.0f));
                stone->FixedUpdate();
            });
        int32_t trail = 0;
        int32_t bounce = 0;
        const std::vector<RayInfo> infos = RayInfos();
        for (size_t r = before; r < infos.size(); ++r)
        {
            // The kind tells the two sources apart: 4 is a trail ray, which ends at its first hit,
            // and 0 belongs to a bounce pulse, whose rays have two hits.
            if (infos[r].kind == 4)
            {
                EXPECT_EQ(infos[r].maxHits, 1);
                EXPECT_EQ(infos[r].colour, settings->greyColour);
                trail += 1;
            }
            else
            {
                EXPECT_EQ(infos[r].kind, 0);
                EXPECT_EQ(infos[r].maxHits, 2);
                bounce += 1;
            }
        }
        EXPECT_LE(trail, 1);
        if (trail == 1)
            trailSteps.push_back(i);
        // A pulse is launched whole within one step, so any number between 0 and 20 is wrong.
        EXPECT_TRUE(bounce == 0 || bounce == 20) << bounce;
        bouncePulses += bounce / 20;
        // After the fourth bounce one frame is run so that the stone's destruction is carried out,
        // which the check after the loop relies on.
        if (stone->bounces >= 4)
        {
            Frame();
            break;
        }
    }
    // The wall hit gave one pulse and the floor the other three: both kinds of bounce draw on the
    // same limit.
    EXPECT_EQ(bouncePulses, 4);
    EXPECT_FALSE(CorvaEngine::Ref<Game::ThrownStone>(stone));
    // One tick in all, at the first hit.
    EXPECT_EQ(Haptics::styles, std::vector<int>{1});
    // Without two trail rays the loop below would compare nothing and pass.
    ASSERT_GE(trailSteps.size(), 2u);
    for (size_t i = 1; i < trailSteps.size(); ++i)
        EXPECT_NEAR(float(trailSteps[i] - trailSteps[i - 1]) * step, 0.1f, step + 1e-4f);
}

TEST_F(ThrownStoneTest, WithHapticsOffTheStoneGivesNoTickButCountsItGiven)
{
    Guarded([] { Game::GameData::get_Instance()->set_HapticsOff(true); });
    Guarded([&] { hero->stones = 1; });
    Game::ThrownStone* stone = Throw(Vector2(1.0f, 0.0f));
    ASSERT_NE(stone, nullptr);
    Guarded([&] { stone->OnCollisionEnter2D(nullptr); });
    // The first hit uses up the stone's one tick even though the setting kept it silent. Turning
    // haptics back on before the second hit therefore brings no late tick.
    EXPECT_TRUE(stone->hapticDone);
    Guarded([] { Game::GameData::get_Instance()->set_HapticsOff(false); });
    Guarded([&] { stone->OnCollisionEnter2D(nullptr); });
    EXPECT_TRUE(Haptics::styles.empty());
    EXPECT_EQ(stone->bounces, 2);
}

TEST_F(ThrownStoneTest, AStoneAtRestLeavesNoTrailAndFallsFromItsLaunchHeight)
{
    Guarded([&] { hero->stones = 1; });
    // Nothing simulates the body here, so the stone stays where it was thrown and only its height
    // changes.
    Game::ThrownStone* stone = Throw(Vector2(0.0f, -1.0f));
    ASSERT_NE(stone, nullptr);
    Guarded([&] { stone->FixedUpdate(); });
    // The height speed is per step, not per second.
    EXPECT_NEAR(stone->heightSpeed, -9.81f * 0.02f, 1e-5f);
    EXPECT_NEAR(stone->height, 10.0f - 9.81f * 0.02f, 1e-4f);
    // With the first, this makes 21 steps or 0.42 s, enough for four trail rays if the stone were
    // moving. The fall of 10 is used up in the tenth step (0.1962 × 55 = 10.8), so bounce rays may
    // be present, and only the trail's kind is ruled out.
    for (int32_t i = 0; i < 20; ++i)
        Guarded([&] { stone->FixedUpdate(); });
    for (const RayInfo& info : RayInfos())
        EXPECT_NE(info.kind, 4);
}
} // namespace
} // namespace GameScriptsTests
