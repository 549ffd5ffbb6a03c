// Levels played headless from built data: the level packer writes the level
// into a temporary Data folder, the level list is loaded from there, the
// level manager builds it with the scene's prefabs, and frames run at a fixed
// clock (each frame's update, then one physics step).
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Player/Footprint.h"
#include "Game/Scripts/Player/FootstepZone.h"
#include "Game/Scripts/Player/Walker.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/ShellTouches.h"
#include "tests/TestSupport/VirtualGamepads.h"
#include "tools/DataBuilder/LevelChecker.h"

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
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

// Creatures stand off the wall layer, as their prefabs do.
constexpr int32_t kCreatureLayer = 9;

struct StoredTrigger
{
    bool value = true;
    static const char* GetTypeString() { return "Object"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(value, "m_IsTrigger");
    }
};

// A square room of 200 level units (40 scene units) round the origin.
const char kRoomWalls[] =
    R"("walls":[[-100,-100,100,-100],[100,-100,100,100],[100,100,-100,100],[-100,100,-100,-100]])";

class LevelPlayTest : public PlayerSceneTest
{
protected:
    LevelPlayTest()
    {
        Guarded(
            [&]
            {
                figure->set_tag(S(GameLiterals::PlayerTag));
                figure->set_layer(kCreatureLayer);
                figure->AddComponent<CorvaEngine::CircleCollider2D>()->set_radius(0.3f);
                // The scene's prefabs: scene objects far off, as the game
                // scene's references are assets.
                CorvaEngine::GameObject* ear = NewObject("ListenerPrefab", Vector3(500.0f, 500.0f, 0.0f));
                ear->set_layer(kCreatureLayer);
                auto* circle = ear->AddComponent<CorvaEngine::CircleCollider2D>();
                auto* native = static_cast<::CircleCollider2D*>(GetCachedNativePointer(circle));
                StoredTrigger stored;
                ReadObjectConverted(*native, stored);
                listenerPrefab = ear->AddComponent<Game::Listener>();
                listenerPrefab->levelManager = level;
                level->listenerPrefab = ear;
                CorvaEngine::GameObject* body = NewObject("WalkerPrefab", Vector3(-500.0f, 500.0f, 0.0f));
                body->set_layer(kCreatureLayer);
                walkerPrefab = body->AddComponent<Game::Walker>();
                walkerPrefab->levelManager = level;
                walkerPrefab->game = game;
                walkerPrefab->falloff = Game::AudioFalloff::New(10.0f, 50.0f);
                walkerPrefab->Begin();
                level->walkerPrefab = body;
                hero->stepRays = 12;
            });
    }
    ~LevelPlayTest() override
    {
        Guarded([&] { level->UnloadLevel(true); });
    }

    // Packs the level (with a list naming it), loads the list from the Data
    // folder and builds its first level.
    void Play(const std::string& objects)
    {
        const std::filesystem::path root = NewTemporaryFolder();
        const std::filesystem::path source = root / "Levels";
        std::filesystem::create_directories(source);
        WriteFileBytes(source / "LevelList.json", R"({"levels":[{"levelFile":"Played"}]})");
        WriteFileBytes(source / "Played.json", std::string("{") + kRoomWalls + R"(,"objects":[)" + objects + "]}");
        const PackedLevels packed = folder.PackInto(source, root / "Data");
        ASSERT_EQ(packed.levels, std::vector<std::string>{"Played"});
        // The prefab stand-ins started in the scene: back to an asset's state.
        listenerPrefab->target = Vector3();
        Game::Level* played = nullptr;
        Guarded([&] { played = Game::LevelList::GetLevel(0); });
        ASSERT_NE(played, nullptr);
        Guarded([&] { level->LoadLevel(played, 0, false); });
    }
    // One frame: the gamepad kit (before the scripts), the frame's scripts,
    // then a fixed step with its physics.
    void Tick()
    {
        PumpGamepadEvents();
        Guarded([] { GetPlayerLoopTable().slots[GamepadKit::kPlayerLoopSlotGamepadKit](); });
        Frame();
        GetFixedBehaviourManager()->Update();
        GetPhysicsManager2D()->Simulate(0.02f);
    }
    Vector3 Position(CorvaEngine::Component* component) const
    {
        Vector3 at;
        Guarded([&] { at = component->get_transform()->get_position(); });
        return at;
    }
    // Rays launched during the frame that just ran.
    std::vector<Game::SoundRay*> LaunchedNow() const
    {
        std::vector<Game::SoundRay*> found;
        for (Game::SoundRay* ray : Rays())
            if (ray->launchTime == Now())
                found.push_back(ray);
        return found;
    }

    LevelDataFolder folder;
    Game::Listener* listenerPrefab = nullptr;
    Game::Walker* walkerPrefab = nullptr;
};

TEST_F(LevelPlayTest, AWalkerOnAPathIsHeardFollowedAndHuntedByAListener)
{
    // The walker strolls from (0, 0) towards (10, 0) at 2 units a second;
    // the listener waits at (12, 0), the player far off in a corner.
    Play(R"({"kind":"PlayerStart","pos":{"x":-80,"y":80},"angle":90},)"
         R"({"kind":"Walker","name":"stroller","pos":{"x":0,"y":0},"stepLength":0.8,)"
         R"("path":[{"x":50,"y":0,"speed":2}]},)"
         R"({"kind":"Listener","name":"ear","pos":{"x":60,"y":0}})");
    ASSERT_EQ(level->walkers->Count(), 1);
    ASSERT_EQ(level->listeners->Count(), 1);
    Game::Walker* walker = (*level->walkers)[0];
    Game::Listener* ear = (*level->listeners)[0];
    EXPECT_FLOAT_EQ(walker->stepLength, 0.8f);
    EXPECT_EQ(walker->stepRays, 12);
    // The player's start: the figure and the camera rig there.
    EXPECT_EQ(Position(hero), Vector3(-16.0f, -16.0f, 0.0f));
    EXPECT_NEAR(hero->angle, 1.5707964f, 1e-6f);
    Guarded([&] { EXPECT_EQ(game->cameraRig->get_position(), Vector3(-16.0f, -16.0f, -10.0f)); });

    const Vector3 earStart(12.0f, 0.0f, 0.0f);
    EXPECT_EQ(Position(ear), earStart);
    struct StepSound
    {
        float time;
        Vector3 origin;
    };
    std::vector<StepSound> steps;
    int32_t redPulses = 0;
    float widest = 0.0f;
    int32_t lastSteps = walker->stepCount;
    for (int32_t frame = 0; frame < 64 * 3; ++frame)
    {
        Tick();
        if (walker->stepCount != lastSteps)
        {
            lastSteps = walker->stepCount;
            for (Game::SoundRay* ray : LaunchedNow())
                if (Vector2::Distance(Vector2(ray->launchOrigin.x, ray->launchOrigin.y), Vector2(0.0f, 0.0f)) < 12.0f)
                {
                    steps.push_back({ray->launchTime, ray->launchOrigin});
                    break;
                }
        }
        for (Game::SoundRay* ray : LaunchedNow())
            if (ray->kind == 2 && ray->baseColour == settings->listenerColour &&
                Vector2::Distance(Vector2(ray->launchOrigin.x, ray->launchOrigin.y),
                                  Vector2(Position(ear).x, Position(ear).y)) < 0.5f)
                redPulses += ear->hunting ? 1 : 0;
        widest = std::max(widest, std::sqrt(ear->hearingRadiusSq));
    }
    ASSERT_GE(steps.size(), 4u);
    // The newest step it heard is where it heads (within its jitter of 1).
    ASSERT_GT(ear->followedSoundTime, 0.0f);
    const StepSound* followed = nullptr;
    for (const StepSound& step : steps)
        if (step.time == ear->followedSoundTime)
            followed = &step;
    ASSERT_NE(followed, nullptr);
    EXPECT_LE(std::fabs(ear->target.x - followed->origin.x), 1.0f);
    EXPECT_LE(std::fabs(ear->target.y - followed->origin.y), 1.0f);
    EXPECT_GE(ear->followedSoundTime, steps[steps.size() - 3].time);
    // It hunted, walked towards the walker and pulsed red meanwhile.
    EXPECT_TRUE(ear->hunting || Position(ear) == ear->target);
    EXPECT_LT(Position(ear).x, earStart.x - 0.5f);
    EXPECT_GT(redPulses, 0);
    // Its ears grew while it hunted.
    EXPECT_GT(widest, 5.0f);
}

TEST_F(LevelPlayTest, FootstepZonesTakeTheirClipsFromTheSoundTable)
{
    Guarded(
        [&]
        {
            soundTable->entries->Add(Game::SoundTableEntry::New(S("gravel"), (*leftClips)[0]));
            soundTable->entries->Add(Game::SoundTableEntry::New(S("grass"), (*rightClips)[1]));
        });
    Play(R"({"kind":"FootstepZone","name":"yard","rect":{"x":10,"y":20,"w":30,"h":40},)"
         R"("inner":{"x":15,"y":25,"w":20,"h":30},"multiplier":0.5,)"
         R"("clipsA":["gravel","grass"],"clipsB":["grass"]},)"
         R"({"kind":"FootstepZone","rect":{"x":0,"y":0,"w":1,"h":1},"inner":{},"clipsA":[],"clipsB":[]})");
    Game::FootstepZone* zone = nullptr;
    Guarded([&] { zone = level->GetObject(S("yard"), false)->GetComponent<Game::FootstepZone>(); });
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->levelManager.Get(), level);
    EXPECT_EQ(zone->outerRect, CorvaEngine::Rect(2.0f, -12.0f, 6.0f, 8.0f));
    EXPECT_EQ(zone->innerRect, CorvaEngine::Rect(3.0f, -11.0f, 4.0f, 6.0f));
    EXPECT_FLOAT_EQ(zone->multiplier, 0.5f);
    ASSERT_EQ(zone->firstClips->Count(), 2);
    EXPECT_EQ((*zone->firstClips)[0], (*leftClips)[0]);
    EXPECT_EQ((*zone->firstClips)[1], (*rightClips)[1]);
    ASSERT_EQ(zone->secondClips->Count(), 1);
    EXPECT_EQ((*zone->secondClips)[0], (*rightClips)[1]);
    Guarded(
        [&]
        {
            // Named after the manager's own object, placed at the top-left corner.
            EXPECT_EQ(Utf8(zone->get_gameObject()->get_name()),
                      std::string(GameLiterals::KindNamePrefixes[9]) + Utf8(level->get_gameObject()->get_name()));
            EXPECT_EQ(zone->get_transform()->get_localPosition(), Vector3(2.0f, -4.0f, 0.0f));
        });
}

TEST_F(LevelPlayTest, AVirtualGamepadSteersTheFigureLeavingFootprintsAndShouts)
{
    ScopedGameControllers controllers;
    // The figure's prefab settings: a slow push against a heavy drag.
    hero->walkStepInterval = 0.25f;
    hero->moveForce = 20.0f;
    Guarded([&] { figure->GetComponent<CorvaEngine::Rigidbody2D>()->set_drag(10.0f); });
    Play(R"({"kind":"PlayerStart","pos":{"x":0,"y":0}})");
    VirtualGamepad pad{"Player Pad"};
    Tick();
    const Vector3 start = Position(hero);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    for (int32_t frame = 0; frame < 64 * 2; ++frame)
        Tick();
    EXPECT_GT(Position(hero).x, start.x + 1.0f);
    EXPECT_LT(Position(hero).x, 19.0f);
    EXPECT_NEAR(Position(hero).y, start.y, 0.2f);
    EXPECT_GT(hero->stepCount, 1);
    EXPECT_GE(Prints().size(), 2u);
    // The first action holds the shout; its release shouts: a pulse from the
    // figure in the walk colour.
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    for (int32_t frame = 0; frame < 40; ++frame)
        Tick();
    EXPECT_TRUE(hero->holding);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    Tick();
    EXPECT_FALSE(hero->holding);
    const Vector3 at = Position(hero);
    int32_t shoutRays = 0;
    for (Game::SoundRay* ray : LaunchedNow())
        shoutRays += Vector2::Distance(Vector2(ray->launchOrigin.x, ray->launchOrigin.y), Vector2(at.x, at.y)) < 1.0f;
    EXPECT_GE(shoutRays, int32_t(hero->minShoutRays));
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
// The player's touch controls read the mouse: button 0 and the pointer,
// emulated by the input manager from the shell's touches.
class LevelMouseTest : public LevelPlayTest
{
protected:
    LevelMouseTest()
    {
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
        SetGameManager(kManagerInputManager, input);
        touches = std::make_unique<ShellTouches>(uikit::Size{kScreenWidth, kScreenHeight});
        EXPECT_TRUE(touches->Launched());
        Guarded([&] { touch->set_enabled(true); });
    }
    ~LevelMouseTest() override
    {
        touches->Settle();
        touches.reset();
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
    }
    // The rig's camera shows 48 pixels a unit round the screen's centre.
    static Vector2 Pixel(Vector2 world)
    {
        return Vector2(kScreenWidth / 2 + 48.0f * world.x, kScreenHeight / 2 + 48.0f * world.y);
    }
    void MouseTick()
    {
        touches->Frame();
        input->InputUpdate();
        Tick();
        input->NextFrame();
    }

    InputManager* input = nullptr;
    std::unique_ptr<ShellTouches> touches;
};

TEST_F(LevelMouseTest, ARecordedMouseSequenceSteersTheFigureLeavingFootprintsAndPulses)
{
    hero->walkStepInterval = 0.25f;
    hero->moveForce = 20.0f;
    Guarded([&] { figure->GetComponent<CorvaEngine::Rigidbody2D>()->set_drag(10.0f); });
    Play(R"({"kind":"PlayerStart","pos":{"x":0,"y":0}})");
    MouseTick();
    const Vector3 start = Position(hero);
    // Per frame: the button and the pointer (world units, shown through the
    // rig's camera); held to the right, then up and to the right, released.
    struct Sample
    {
        int32_t frames;
        bool down;
        Vector2 pointer;
    };
    const Sample recorded[] = {
        {10, false, Vector2(0.0f, 0.0f)},
        {60, true, Vector2(3.0f, 0.0f)},
        {60, true, Vector2(3.0f, 3.0f)},
        {20, false, Vector2(3.0f, 3.0f)},
    };
    bool held = false;
    int32_t pulses = 0;
    for (const Sample& sample : recorded)
        for (int32_t i = 0; i < sample.frames; ++i)
        {
            const Vector2 at = Pixel(sample.pointer);
            if (sample.down)
                held ? touches->Move(1, at.x, at.y) : touches->Down(1, at.x, at.y);
            else if (held)
                touches->Up(1, at.x, at.y);
            held = sample.down;
            const int32_t steps = hero->stepCount;
            MouseTick();
            if (hero->stepCount != steps && !LaunchedNow().empty())
                ++pulses;
        }
    const Vector3 end = Position(hero);
    EXPECT_GT(end.x, start.x + 1.0f);
    EXPECT_GT(end.y, start.y + 0.3f);
    EXPECT_FALSE(touch->pressed);
    EXPECT_GE(hero->stepCount, 4);
    EXPECT_GE(pulses, 2);
    const std::vector<Game::Footprint*> prints = Prints();
    ASSERT_GE(prints.size(), 4u);
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
TEST(LevelChecker, RefusesBadListenersStartsFootstepZonesWalkersAndLoudEmitters)
{
    struct Case
    {
        const char* object;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {R"({"kind":"Listener","fast":1,"alerted":true,"special":"no","deaf":false})",
         {"L.json: object 0: fast: expected true or false", "L.json: object 0: special: expected true or false"}},
        {R"({"kind":"PlayerStart","angle":"north"})", {"L.json: object 0: angle: expected a number"}},
        {R"({"kind":"PlayerStart"})", {}},
        {R"({"kind":"FootstepZone","inner":{"x":"a"},"clipsA":["grass"],"clipsB":[1]})",
         {"L.json: object 0: clipsB: expected a list of strings", "L.json: object 0 inner: x: expected a number"}},
        {R"({"kind":"FootstepZone","clipsA":[]})",
         {"L.json: object 0: inner: missing required key", "L.json: object 0: clipsB: missing required key"}},
        {R"({"kind":"Walker","name":"w"})", {"L.json: object 0: stepLength: missing required key"}},
        {R"({"kind":"Walker","stepLength":1.5,"path":[{"x":1,"y":2,"speed":3}]})",
         {"L.json: object 0: path: path on an object without a name"}},
        // The ray bound: twice the game's largest level's 20.
        {R"({"kind":"SoundEmitter","rays":40})", {}},
        {R"({"kind":"SoundEmitter","rays":41})",
         {"L.json: object 0: rays: 41 rays a pulse, more than the 40 a level may send"}},
        {R"({"kind":"SoundEmitter","rays":9000000000})",
         {"L.json: object 0: rays: 9000000000 rays a pulse, more than the 40 a level may send"}},
        {R"({"kind":"Marker","rays":41})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckLevelText("L.json", std::string(R"({"walls":[],"objects":[)") + c.object + "]}"), c.problems)
            << c.object;
}
} // namespace
} // namespace GameScriptsTests
