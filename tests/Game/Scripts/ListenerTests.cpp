// Listeners in a level scene: hearing and following, capturing, jitter and
// walls, growing ears, own pulses, movement, tweens, and the catch.
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::Listener;
using Game::SoundRay;

// The trigger flag comes with stored data only: read it as loading does.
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

void MakeTrigger(CorvaEngine::CircleCollider2D* collider)
{
    auto* native = static_cast<::CircleCollider2D*>(GetCachedNativePointer(collider));
    ASSERT_NE(native, nullptr);
    StoredTrigger stored;
    ReadObjectConverted(*native, stored);
    native->RecreateFixtures(nullptr);
    EXPECT_TRUE(native->GetIsTrigger());
}

float Radius(CorvaEngine::CircleCollider2D* collider)
{
    return static_cast<::CircleCollider2D*>(GetCachedNativePointer(collider))->GetRadius();
}

// The figure and the listeners stand off the wall layer, as their prefabs do.
constexpr int32_t kCreatureLayer = 9;

class ListenerTest : public LevelSceneTest
{
protected:
    ListenerTest()
    {
        Guarded(
            [&]
            {
                CorvaEngine::GameObject* figure = NewObject("Figure");
                figure->set_tag(S(GameLiterals::PlayerTag));
                figure->set_layer(kCreatureLayer);
                body = figure->AddComponent<CorvaEngine::Rigidbody2D>();
                body->set_gravityScale(0.0f);
                figure->AddComponent<CorvaEngine::CircleCollider2D>()->set_radius(0.3f);
                figure->get_transform()->set_position(Vector3(100.0f, 100.0f, 0.0f));
                playerController = figure->AddComponent<Game::PlayerController>();
                // Listeners read its state; it does not run here.
                playerController->set_enabled(false);
                game->player = playerController;
                game->levelManager = level;
                game->echoSettings = settings;
                // A catch kills the player, whose death hides the HUD.
                playerController->game = game;
                game->hud = NewObject("Hud");
                settings->listenerColour = Color(0.9f, 0.1f, 0.2f, 1.0f);
                settings->screamColour = Color(1.0f, 0.0f, 0.5f, 1.0f);
            });
    }
    ~ListenerTest() override { ForgetTweens(); }

    // A listener prefab's instance: a trigger circle and the listener,
    // entered in the level's list as the builder enters it.
    Listener* MakeListener(Vector3 at)
    {
        Listener* listener = nullptr;
        Guarded(
            [&]
            {
                CorvaEngine::GameObject* object = NewObject("Listener", at);
                object->set_layer(kCreatureLayer);
                MakeTrigger(object->AddComponent<CorvaEngine::CircleCollider2D>());
                listener = object->AddComponent<Listener>();
                listener->levelManager = level;
                listener->targetJitter = 0.0f;
                level->listeners->Add(listener);
            });
        return listener;
    }
    void PlaceFigure(Vector3 at)
    {
        Guarded([&] { playerController->get_transform()->set_position(at); });
    }
    // Fixed steps of the behaviours, each followed by the physics step.
    void Steps(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            GetFixedBehaviourManager()->Update();
            GetPhysicsManager2D()->Simulate(0.02f);
        }
    }
    static Vector3 At(Listener* listener)
    {
        Vector3 at;
        Guarded([&] { at = listener->get_transform()->get_position(); });
        return at;
    }
    // Rays launched during the frame that just ran (they share its time).
    std::vector<SoundRay*> LaunchedNow() const
    {
        std::vector<SoundRay*> found;
        for (int32_t i = 0; i < level->rays->Count(); ++i)
            if ((*level->rays)[i]->launchTime == Now())
                found.push_back((*level->rays)[i]);
        return found;
    }
    static CorvaEngine::AnimationCurve* Flat(float value)
    {
        auto* keys = Nakri::Array<CorvaEngine::Keyframe>::New(2);
        (*keys)[0] = CorvaEngine::Keyframe(0.0f, value);
        (*keys)[1] = CorvaEngine::Keyframe(1.0f, value);
        auto* curve = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
        curve->Construct(keys);
        return curve;
    }

    Game::PlayerController* playerController = nullptr;
    CorvaEngine::Rigidbody2D* body = nullptr;
};

TEST_F(ListenerTest, StartsAtRestWithTheBaseRadiusOnItsTrigger)
{
    Listener* listener = MakeListener(Vector3(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(listener->target, Vector3());
    Frame();
    EXPECT_EQ(listener->target, Vector3(3.0f, 4.0f, 0.0f));
    EXPECT_FLOAT_EQ(listener->hearingRadiusSq, 16.0f);
    ASSERT_TRUE(listener->circleCollider);
    Guarded([&] { EXPECT_FLOAT_EQ(Radius(listener->circleCollider.Get()), 4.0f); });
    Frames(30);
    EXPECT_FALSE(listener->hunting);
    EXPECT_TRUE(LaunchedNow().empty());
}

TEST_F(ListenerTest, FollowsTheFirstHeardOfTheNewestSounds)
{
    Listener* listener = MakeListener(Vector3());
    // Two pulses of one frame: the first heard wins, the second (same launch
    // time) changes nothing.
    Guarded(
        [&]
        {
            level->EmitPulse(4, 0, 0, 3.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
            level->EmitPulse(4, 0, 0, -2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        });
    EXPECT_EQ(listener->target, Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(listener->followedSoundTime, Now());
    // Rays not heard by listeners (kind 1) are no sound to follow.
    Frame();
    Guarded([&] { level->EmitPulse(4, 0, 1, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(listener->target, Vector3(3.0f, 0.0f, 0.0f));
    // A later sound within the alert radius (8) replaces it; one outside
    // does not.
    Frame();
    Guarded([&] { level->EmitPulse(4, 0, 0, 0.0f, -7.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(listener->target, Vector3(0.0f, -7.0f, 0.0f));
    Frame();
    Guarded([&] { level->EmitPulse(4, 0, 0, 0.0f, 8.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(listener->target, Vector3(0.0f, -7.0f, 0.0f));
    // Until one of its rays passes within the radius.
    Frames(8);
    EXPECT_EQ(listener->target, Vector3(0.0f, 8.5f, 0.0f));
    Guarded([&] { level->ClearRays(); });

    // Deaf: never turns by ear.
    Listener* deaf = MakeListener(Vector3(20.0f, 0.0f, 0.0f));
    deaf->deaf = true;
    Frame();
    Guarded([&] { level->EmitPulse(4, 0, 0, 21.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(deaf->target, Vector3(20.0f, 0.0f, 0.0f));
    // Not listening: hears nothing at all.
    Guarded([&] { listener->SetListening(false); });
    Frame();
    Guarded([&] { level->EmitPulse(4, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(listener->target, Vector3(0.0f, 8.5f, 0.0f));
    EXPECT_FALSE(listener->IsListening());
}

TEST_F(ListenerTest, CapturesTheRaysThatReachIt)
{
    struct Case
    {
        int32_t kind;
        bool captured;
        float energy;
    };
    // The pulse energy 1 launches at 1.4 (no jitter in the settings).
    const Case cases[] = {
        {0, true, 0.2f}, {1, true, 1.4f},  {4, true, 0.2f},  {5, true, 0.2f},
        {6, true, 0.2f}, {2, false, 1.4f}, {3, false, 1.4f},
    };
    settings->energyJitter = 0.0f;
    Listener* listener = MakeListener(Vector3());
    listener->deaf = true;
    for (const Case& c : cases)
    {
        SoundRay* ray = nullptr;
        Guarded([&] { ray = level->EmitPulse(1, 0, c.kind, 1.0f, 0.0f, 1.0f, 0.3f, 0.3f, 0.3f, 1.0f); });
        ASSERT_NE(ray, nullptr);
        EXPECT_EQ(ray->kind, c.captured ? 2 : c.kind) << c.kind;
        EXPECT_FLOAT_EQ(ray->Energy(), c.energy) << c.kind;
        EXPECT_FLOAT_EQ(ray->InitialEnergy(), c.energy) << c.kind;
        if (c.captured)
        {
            EXPECT_TRUE(ray->fadeByEnergy) << c.kind;
        }
        EXPECT_EQ(ray->colour == Color(0.9f, 0.1f, 0.2f, 1.0f), c.captured) << c.kind;
        EXPECT_EQ(ray->zoneFlags, 0);
    }
    // Rays passing within its radius later are captured in its update.
    SoundRay* passing = nullptr;
    Guarded([&] { passing = level->EmitPulse(1, 0, 5, 30.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(passing->kind, 5);
    passing->position = Vector3(1.0f, 0.5f, 0.0f);
    Frame();
    EXPECT_EQ(passing->kind, 2);
    EXPECT_FLOAT_EQ(passing->Energy(), 0.2f);
}

TEST_F(ListenerTest, AJitteredTargetNeverCrossesAWall)
{
    Listener* listener = MakeListener(Vector3());
    listener->targetJitter = 1.0f;
    // Open floor: the target is jittered within the range.
    int32_t moved = 0;
    for (int32_t i = 0; i < 20; ++i)
    {
        Guarded([&] { listener->SetTarget(true, Vector3(5.0f, 5.0f, 2.0f)); });
        EXPECT_LE(std::fabs(listener->target.x - 5.0f), 1.0f);
        EXPECT_LE(std::fabs(listener->target.y - 5.0f), 1.0f);
        EXPECT_EQ(listener->target.z, 2.0f);
        moved += listener->target == Vector3(5.0f, 5.0f, 2.0f) ? 0 : 1;
    }
    EXPECT_GE(moved, 19);
    // A point in a tiny walled box: an offset that leaves the box is
    // dropped whole.
    const float h = 0.02f;
    Wall(Vector2(-10.0f - h, -h), Vector2(-10.0f + h, -h));
    Wall(Vector2(-10.0f + h, -h), Vector2(-10.0f + h, h));
    Wall(Vector2(-10.0f + h, h), Vector2(-10.0f - h, h));
    Wall(Vector2(-10.0f - h, h), Vector2(-10.0f - h, -h));
    int32_t dropped = 0;
    for (int32_t i = 0; i < 20; ++i)
    {
        Guarded([&] { listener->SetTarget(true, Vector3(-10.0f, 0.0f, 0.0f)); });
        EXPECT_LE(std::fabs(listener->target.x + 10.0f), h);
        EXPECT_LE(std::fabs(listener->target.y), h);
        dropped += listener->target == Vector3(-10.0f, 0.0f, 0.0f) ? 1 : 0;
    }
    EXPECT_GE(dropped, 18);
    // A locked target is kept.
    Guarded([&] { listener->LockTarget(Vector3(1.0f, 1.0f, 0.0f)); });
    Guarded([&] { listener->SetTarget(false, Vector3(2.0f, 2.0f, 0.0f)); });
    Guarded([&] { listener->LockTarget(Vector3(3.0f, 3.0f, 0.0f)); });
    EXPECT_TRUE(listener->targetLocked);
    EXPECT_LE(std::fabs(listener->target.x - 1.0f), 1.0f);
    EXPECT_LE(std::fabs(listener->target.y - 1.0f), 1.0f);
}

TEST_F(ListenerTest, AScreamPointBeyondAWallStopsOneUnitBeforeIt)
{
    Wall(Vector2(5.0f, -10.0f), Vector2(5.0f, 10.0f));
    struct Case
    {
        Vector3 from;
        Vector3 to;
        Vector2 expected;
    };
    const Case cases[] = {
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(10.0f, 0.0f, 0.0f), Vector2(4.0f, 0.0f)},
        {Vector3(0.0f, 1.0f, 3.0f), Vector3(4.0f, 1.0f, 3.0f), Vector2(4.0f, 1.0f)},
        {Vector3(8.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f), Vector2(6.0f, 0.0f)},
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(-3.0f, -4.0f, 0.0f), Vector2(-3.0f, -4.0f)},
    };
    for (const Case& c : cases)
    {
        Vector2 got;
        Guarded([&] { got = Listener::clampToWall(c.from, c.to); });
        EXPECT_NEAR(got.x, c.expected.x, 1e-4f) << c.to.x;
        EXPECT_NEAR(got.y, c.expected.y, 1e-4f) << c.to.x;
    }
}

TEST_F(ListenerTest, EarsGrowWhileHuntingAndRestAtTheTarget)
{
    Listener* listener = MakeListener(Vector3());
    Guarded([&] { listener->SetTarget(false, Vector3(50.0f, 0.0f, 0.0f)); });
    Frame();
    EXPECT_TRUE(listener->hunting);
    const float start = listener->huntStartTime;
    EXPECT_FLOAT_EQ(start, Now());
    Frames(64);
    // One second of two: half way from 4 to 8.
    EXPECT_NEAR(std::sqrt(listener->hearingRadiusSq), 6.0f, 1e-4f);
    Guarded([&] { EXPECT_NEAR(Radius(listener->circleCollider.Get()), 6.0f, 1e-4f); });
    Frames(70);
    const float grown = std::sqrt(listener->hearingRadiusSq);
    EXPECT_GT(grown, 7.9f);
    EXPECT_LT(grown, 8.0f);
    Frames(10);
    EXPECT_FLOAT_EQ(std::sqrt(listener->hearingRadiusSq), grown);
    // Arrived: at rest, back to the base radius.
    Guarded([&] { listener->get_transform()->set_position(Vector3(50.0f, 0.0f, 0.0f)); });
    Frame();
    EXPECT_FALSE(listener->hunting);
    EXPECT_FLOAT_EQ(listener->hearingRadiusSq, 16.0f);
}

TEST_F(ListenerTest, PulsesEveryFifthOfASecondWhileHunting)
{
    Listener* listener = MakeListener(Vector3());
    listener->pulseOffsetMin = 0.5f;
    listener->pulseOffsetMax = 0.5f;
    listener->keepHunting = true;
    std::vector<int32_t> pulseFrames;
    for (int32_t frame = 1; frame <= 64; ++frame)
    {
        Frame();
        const std::vector<SoundRay*> rays = LaunchedNow();
        if (rays.empty())
            continue;
        pulseFrames.push_back(frame);
        ASSERT_EQ(rays.size(), 5u);
        for (SoundRay* ray : rays)
        {
            EXPECT_EQ(ray->kind, 2);
            EXPECT_EQ(ray->maxHits, 1);
            EXPECT_EQ(ray->launchOrigin == Vector3(), false);
            EXPECT_NEAR(ray->launchOrigin.get_magnitude(), 0.5f, 1e-4f);
            EXPECT_EQ(ray->baseColour, Color(0.9f, 0.1f, 0.2f, 1.0f));
        }
    }
    // 13 frames of 1/64 s are the first to pass 0.2 s; the timer restarts at 0.
    EXPECT_EQ(pulseFrames, (std::vector<int32_t>{13, 26, 39, 52}));
}

TEST_F(ListenerTest, AfterTheDeathHuntersKeepPulsingAndRestingOnesStaySilent)
{
    Listener* hunter = MakeListener(Vector3());
    Listener* resting = MakeListener(Vector3(30.0f, 0.0f, 0.0f));
    Guarded([&] { hunter->SetTarget(false, Vector3(0.5f, 0.0f, 0.0f)); });
    Frame();
    EXPECT_TRUE(hunter->hunting);
    playerController->dead = true;
    // At its target now, but the player is dead: it stays hunting.
    Guarded([&] { hunter->get_transform()->set_position(Vector3(0.5f, 0.0f, 0.0f)); });
    int32_t hunterPulses = 0;
    int32_t restingPulses = 0;
    for (int32_t i = 0; i < 64; ++i)
    {
        Frame();
        for (SoundRay* ray : LaunchedNow())
            (ray->launchOrigin.x > 10.0f ? restingPulses : hunterPulses) += 1;
    }
    EXPECT_TRUE(hunter->hunting);
    EXPECT_FALSE(resting->hunting);
    // 65 frames of hunting: a pulse every 13.
    EXPECT_EQ(hunterPulses, 5 * 5);
    EXPECT_EQ(restingPulses, 0);
}

TEST_F(ListenerTest, MovesInUnitsPerFiftiethOfASecondWithoutOvershoot)
{
    Listener* slow = MakeListener(Vector3());
    Listener* fast = MakeListener(Vector3(0.0f, 10.0f, 0.0f));
    fast->acceleration = 100.0f;
    Guarded(
        [&]
        {
            slow->SetTarget(false, Vector3(0.0f, -5.0f, 0.0f));
            fast->SetTarget(false, Vector3(1.0f, 10.0f, 0.0f));
        });
    // Speed grows by acceleration x 0.02 per step; one step moves by speed.
    Steps(1);
    EXPECT_FLOAT_EQ(slow->speed, 0.002f);
    EXPECT_NEAR(At(slow).y, -0.002f, 1e-6f);
    Steps(1);
    EXPECT_NEAR(At(slow).y, -0.006f, 1e-6f);
    const float expected[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    EXPECT_NEAR(At(fast).x, 0.6f, 1e-5f);
    for (int32_t i = 2; i < 5; ++i)
    {
        Steps(1);
        EXPECT_NEAR(At(fast).x, expected[i], 1e-5f) << i;
        EXPECT_FLOAT_EQ(At(fast).y, 10.0f);
    }
    // At the target it slows by deceleration x 0.02 per step.
    EXPECT_FLOAT_EQ(fast->speed, 0.3f - 0.0002f);
    // Translate goes along its own axes.
    Guarded([&] { slow->get_transform()->set_localRotation(CorvaEngine::Quaternion::Euler(0.0f, 0.0f, 90.0f)); });
    const Vector3 before = At(slow);
    Steps(1);
    EXPECT_GT(At(slow).x, before.x);
}

TEST_F(ListenerTest, VanishAppearAndFlashTweenThePulseProperties)
{
    Listener* listener = MakeListener(Vector3());
    listener->pulseOffsetMin = 1.0f;
    listener->pulseOffsetMax = 2.0f;
    Guarded([&] { listener->Flash(); });
    EXPECT_FLOAT_EQ(listener->pulseEnergy, 0.45f);
    EXPECT_FLOAT_EQ(listener->pulseRayCount, 6.5f);
    EXPECT_FLOAT_EQ(listener->pulseOffsetMin, 2.0f);
    EXPECT_FLOAT_EQ(listener->pulseOffsetMax, 4.0f);
    int32_t running = 0;
    Guarded([&] { running = TweenEngine::TweenManager::TweensWithTarget(listener, true)->Count(); });
    EXPECT_EQ(running, 4);
    Frames(70);
    Frames(70);
    EXPECT_FLOAT_EQ(listener->pulseEnergy, 0.3f);
    EXPECT_FLOAT_EQ(listener->pulseRayCount, 5.0f);
    EXPECT_FLOAT_EQ(listener->pulseOffsetMin, 1.0f);
    EXPECT_FLOAT_EQ(listener->pulseOffsetMax, 2.0f);

    Guarded([&] { listener->Appear(1.0f); });
    EXPECT_FLOAT_EQ(listener->pulseRayCount, 0.0f);
    Frames(32);
    EXPECT_GT(listener->pulseRayCount, 1.0f);
    EXPECT_LT(listener->pulseRayCount, 4.0f);
    Frames(40);
    EXPECT_FLOAT_EQ(listener->pulseRayCount, 5.0f);

    Guarded([&] { listener->Vanish(1.0f); });
    EXPECT_EQ(listener->alertRadius, 0.0f);
    EXPECT_EQ(listener->baseRadius, 0.0f);
    EXPECT_EQ(listener->hearingRadiusSq, 0.0f);
    // The engine's circle keeps its least radius.
    Guarded([&] { EXPECT_LE(Radius(listener->circleCollider.Get()), 1e-4f); });
    Frames(70);
    EXPECT_FLOAT_EQ(listener->pulseRayCount, 0.0f);
    // Only a ray that starts exactly on it is still heard.
    Guarded([&] { level->EmitPulse(1, 0, 0, 0.01f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
    EXPECT_EQ(listener->target, Vector3());

    // Later, through the delayed calls; not at once.
    listener->pulseOffsetMin = 1.0f;
    Guarded([&] { listener->AlertLater(); });
    EXPECT_FLOAT_EQ(listener->pulseOffsetMin, 1.0f);
    Frames(66);
    EXPECT_GT(listener->pulseOffsetMin, 1.0f);
}

TEST_F(ListenerTest, ACatchKillsThePlayerLocksThePackAndScreams)
{
    Listener* catcher = MakeListener(Vector3());
    Listener* hunter = MakeListener(Vector3(20.0f, 0.0f, 0.0f));
    Listener* resting = MakeListener(Vector3(-20.0f, 0.0f, 0.0f));
    catcher->deaf = true;
    catcher->screamSpreadCurve = Flat(0.0f);
    catcher->screamDistanceCurve = Flat(0.0f);
    catcher->screamJitter = 0.0f;
    catcher->screamDelay = 0.25f;
    Guarded([&] { hunter->SetTarget(false, Vector3(25.0f, 0.0f, 0.0f)); });
    Frame();
    ASSERT_TRUE(hunter->hunting);
    // The figure walks into the deaf listener's trigger.
    PlaceFigure(Vector3(2.0f, 0.0f, 0.0f));
    Steps(1);
    const float caught = Now();
    EXPECT_TRUE(playerController->dead);
    EXPECT_TRUE(catcher->targetLocked);
    EXPECT_TRUE(hunter->targetLocked);
    EXPECT_EQ(hunter->target, Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(resting->targetLocked);
    // Locked on the player before the scream asks for the midpoint.
    EXPECT_EQ(catcher->target, Vector3(2.0f, 0.0f, 0.0f));
    // Screams after the delay and the pause: kind-3 pulses 10 units on
    // from there, away from the listener (distance curve 0, no spread, no
    // jitter).
    int32_t screamFrames = 0;
    for (int32_t i = 0; i < 64 * 4; ++i)
    {
        Frame();
        bool scream = false;
        for (SoundRay* ray : LaunchedNow())
            if (ray->kind == 3)
            {
                scream = true;
                EXPECT_NEAR(ray->launchOrigin.x, 12.0f, 1e-4f);
                EXPECT_EQ(ray->maxHits, 4);
                EXPECT_EQ(ray->baseColour, Color(1.0f, 0.0f, 0.5f, 1.0f));
            }
        if (scream && screamFrames == 0)
        {
            EXPECT_GE(Now() - caught, 0.75f - 1e-4f);
        }
        screamFrames += scream ? 1 : 0;
    }
    // Two seconds of frames of 1/64 s.
    EXPECT_EQ(screamFrames, 128);
    // A second contact of a dead player does nothing.
    Listener* late = MakeListener(Vector3(2.0f, 0.0f, 0.0f));
    Steps(1);
    EXPECT_FALSE(late->targetLocked);
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
TEST_F(ListenerTest, TheBuilderPlacesListenersByPrefabModeAndFlags)
{
    // Three prefabs told apart by their base radius.
    Listener* prefabs[3] = {MakeListener(Vector3(500.0f, 500.0f, 0.0f)), MakeListener(Vector3(500.0f, 500.0f, 0.0f)),
                            MakeListener(Vector3(500.0f, 500.0f, 0.0f))};
    const float radii[3] = {4.0f, 5.0f, 6.0f};
    for (int32_t i = 0; i < 3; ++i)
        prefabs[i]->baseRadius = radii[i];
    Guarded(
        [&]
        {
            level->listeners->Clear();
            level->listenerPrefab = prefabs[0]->get_gameObject();
            level->listenerPrefabFlagged = prefabs[1]->get_gameObject();
            level->listenerPrefabModeOne = prefabs[2]->get_gameObject();
        });
    const char* text = R"({"walls":[],"objects":[)"
                       R"({"kind":"Listener","name":"plain","pos":{"x":10,"y":50}},)"
                       R"({"kind":"Listener","name":"flagged","pos":{"x":20,"y":0},"special":true,"fast":true},)"
                       R"({"kind":"Listener","pos":{"x":-5,"y":-5},"deaf":true,"alerted":true}]})";
    struct Case
    {
        int32_t mode;
        float radii[3];
    };
    const Case cases[] = {{0, {4.0f, 5.0f, 4.0f}}, {1, {6.0f, 5.0f, 6.0f}}};
    for (const Case& c : cases)
    {
        // The scene's stand-ins for prefab assets started once they were in
        // the scene: back to an asset's empty target.
        for (Listener* prefab : prefabs)
            prefab->target = Vector3();
        Game::Level* file = Add<Game::Level>(NewObject("ListenerLevel"));
        Guarded([&] { file->SetText(S(text)); });
        Guarded([&] { level->LoadLevel(file, c.mode, false); });
        Frame();
        ASSERT_EQ(level->listeners->Count(), 3);
        Listener* built[3] = {(*level->listeners)[0], (*level->listeners)[1], (*level->listeners)[2]};
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(built[i]->baseRadius, c.radii[i]) << c.mode << " " << i;
            EXPECT_EQ(built[i]->levelManager.Get(), level);
        }
        EXPECT_EQ(At(built[0]), Vector3(2.0f, -10.0f, 0.0f));
        EXPECT_EQ(built[0]->target, Vector3(2.0f, -10.0f, 0.0f));
        EXPECT_FLOAT_EQ(built[0]->acceleration, 0.1f);
        EXPECT_FLOAT_EQ(built[1]->acceleration, 100.0f);
        EXPECT_FALSE(built[0]->deaf);
        EXPECT_TRUE(built[2]->deaf);
        EXPECT_FALSE(built[0]->hunting || built[0]->keepHunting);
        EXPECT_TRUE(built[2]->hunting && built[2]->keepHunting);
        Guarded(
            [&]
            {
                EXPECT_EQ(Utf8(built[0]->get_gameObject()->get_name()), "Listener_plain");
                EXPECT_EQ(Utf8(built[2]->get_gameObject()->get_name()), "Listener_");
                EXPECT_EQ(level->GetObject(S("flagged"), false), built[1]->get_gameObject());
                EXPECT_EQ(built[1]->get_transform()->get_parent(), level->get_transform());
            });
        // A new ray is offered to the built listeners.
        Guarded([&] { level->EmitPulse(3, 0, 0, 2.0f, -9.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); });
        EXPECT_EQ(built[0]->target, Vector3(2.0f, -9.0f, 0.0f));
        Guarded([&] { level->UnloadLevel(true); });
        Frame();
    }
}
} // namespace
} // namespace GameScriptsTests

namespace GameScriptsTests
{
namespace
{
TEST_F(ListenerTest, ALoopingListenerFadesItsSoundWithItsListening)
{
    CorvaEngine::AudioClip* hum = MakeClip(0.5f);
    Listener* listener = nullptr;
    Guarded(
        [&]
        {
            // Its fields as the prefab stores them, before it wakes.
            CorvaEngine::GameObject* object = NewObject("Humming");
            object->SetActive(false);
            listener = object->AddComponent<Listener>();
            listener->levelManager = level;
            listener->hasLoopSound = true;
            listener->loopClip = hum;
            object->SetActive(true);
        });
    ASSERT_NE(listener->loopSource, nullptr);
    EXPECT_TRUE(listener->loopSource->playing);
    EXPECT_FLOAT_EQ(listener->loopSource->get_Pitch(), 0.85f);
    EXPECT_FLOAT_EQ(listener->loopSource->get_Volume(), 0.0f);
    listener->speed = 0.2f;
    Guarded([&] { listener->SetListening(true); });
    EXPECT_EQ(listener->speed, 0.0f);
    Frames(64);
    EXPECT_NEAR(listener->loopSource->get_Volume(), 0.5f, 0.05f);
    Frames(70);
    EXPECT_FLOAT_EQ(listener->loopSource->get_Volume(), 1.0f);
    // Off: fades out over half a second and keeps playing, silent; the
    // behaviour and its update stop.
    Guarded([&] { listener->SetListening(false); });
    Frames(40);
    EXPECT_FLOAT_EQ(listener->loopSource->get_Volume(), 0.0f);
    EXPECT_TRUE(listener->loopSource->playing);
    EXPECT_FALSE(listener->IsListening());
    bool enabled = true;
    Guarded([&] { enabled = listener->get_enabled(); });
    EXPECT_FALSE(enabled);
    // Destroyed: the source goes back to the audio pool.
    Game::GameSoundSource* source = listener->loopSource;
    Guarded([&] { CorvaEngine::Object::DestroyImmediate(listener->get_gameObject()); });
    EXPECT_FALSE(source->playing);

    // Without a loop sound, listening again keeps the speed it had.
    Listener* quiet = MakeListener(Vector3());
    quiet->speed = 0.2f;
    Guarded([&] { quiet->SetListening(false); });
    Guarded([&] { quiet->SetListening(true); });
    EXPECT_FLOAT_EQ(quiet->speed, 0.2f);
    EXPECT_TRUE(quiet->IsListening());
}
} // namespace
} // namespace GameScriptsTests
