#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::AudioFalloff;
using Game::PathMover;
using Game::PathPoint;

struct Waypoint
{
    Vector2 position;
    float speed;
    const char* label = nullptr;
};

TEST(AudioFalloff, VolumeAndPanByDistance)
{
    struct Case
    {
        float near;
        float far;
        float distance;
        float volume;
        float pan;
    };
    const Case cases[] = {
        // Straight above or below: centred; far to the side: fully left or right.
        {10.0f, 50.0f, 0.0f, 1.0f, 0.0f},
        {10.0f, 50.0f, 10.0f, 1.0f, 0.0f},
        {10.0f, 50.0f, 30.0f, 0.5f, 0.5f},
        {10.0f, 50.0f, -30.0f, 0.5f, -0.5f},
        {10.0f, 50.0f, 50.0f, 0.0f, 1.0f},
        {10.0f, 50.0f, -50.0f, 0.0f, -1.0f},
        {10.0f, 50.0f, 80.0f, 0.0f, 1.0f},
        // No range at all: silent, and to one side (0 counts as the right).
        {20.0f, 20.0f, 0.0f, 0.0f, 1.0f},
        {20.0f, 20.0f, -5.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        AudioFalloff* falloff = AudioFalloff::New(c.near, c.far);
        EXPECT_FLOAT_EQ(falloff->Volume(std::fabs(c.distance)), c.volume)
            << c.near << " " << c.far << " " << c.distance;
        float remainder = -1.0f;
        EXPECT_FLOAT_EQ(falloff->Pan(c.distance, remainder), c.pan) << c.near << " " << c.far << " " << c.distance;
        EXPECT_FLOAT_EQ(remainder, 1.0f - c.volume);
    }
}

class PathMoverTest : public LevelSceneTest
{
protected:
    PathMoverTest()
    {
        Guarded([&] { levelAudio->moverClip = switchClip; });
    }

    static Nakri::Array<PathPoint*>* Path(std::initializer_list<Waypoint> waypoints)
    {
        auto* points = Nakri::Array<PathPoint*>::New(int32_t(waypoints.size()));
        int32_t i = 0;
        for (const Waypoint& w : waypoints)
            (*points)[i++] =
                PathPoint::New(w.position, w.speed, w.label != nullptr ? System::String::New(w.label) : nullptr);
        return points;
    }
    // A crate with a box collider of size 2, moved by a mover on itself or
    // on a host of its own.
    PathMover* Mover(Vector3 at, std::initializer_list<Waypoint> waypoints, bool ownHost = false)
    {
        CorvaEngine::GameObject* crate = NewObject("Crate", at);
        Add<CorvaEngine::BoxCollider2D>(crate)->set_size(Vector2(2.0f, 2.0f));
        PathMover* mover = Add<PathMover>(ownHost ? NewObject("Mover") : crate);
        Guarded([&] { mover->Init(Path(waypoints), level, crate->get_transform()); });
        return mover;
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
    static Vector3 At(PathMover* mover)
    {
        Vector3 at;
        Guarded([&] { at = mover->target->get_position(); });
        return at;
    }
    Game::HazardArea* Door(const char* name)
    {
        CorvaEngine::GameObject* object = NewObject(name);
        Game::HazardArea* door = Add<Game::HazardArea>(object);
        Name(name, object);
        return door;
    }
};

TEST_F(PathMoverTest, InitGivesTheTargetAKinematicBodyAndStartsTheSilentLoop)
{
    PathMover* own = Mover(Vector3(), {{Vector2(4.0f, 0.0f), 2.0f}});
    PathMover* other = Mover(Vector3(), {{Vector2(4.0f, 0.0f), 2.0f}}, true);
    EXPECT_FALSE(own->movesOther);
    EXPECT_TRUE(other->movesOther);
    ASSERT_TRUE(own->body);
    auto* body = static_cast<Rigidbody2D*>(GetCachedNativePointer(own->body.Get()));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->IsKinematic());
    EXPECT_EQ(body->GetGravityScale(), 0.0f);
    Guarded([&] { EXPECT_EQ(own->listenerTransform.Get(), player->get_transform()); });
    EXPECT_EQ(own->falloff.Get(), levelAudio->falloff.Get());
    ASSERT_NE(own->sound, nullptr);
    EXPECT_TRUE(own->sound->playing);
    EXPECT_EQ(own->sound->volume, 0.0f);
}

TEST_F(PathMoverTest, TheMoverTravelsAtThePointsSpeedAndLoopsOverItsPoints)
{
    PathMover* mover = Mover(Vector3(), {{Vector2(4.0f, 0.0f), 2.0f}, {Vector2(4.0f, 4.0f), 4.0f}}, true);
    // 2 units per second: 1 s, 50 steps, to half way.
    Steps(50);
    EXPECT_NEAR(At(mover).x, 2.0f, 1e-3f);
    EXPECT_FALSE(mover->arrived);
    // A step more: a hundredth a step sums to just under 1 in floats.
    Steps(51);
    EXPECT_TRUE(mover->arrived);
    EXPECT_EQ(mover->waypointIndex, 1);
    // The host follows the target in x and y, at depth 0.
    Vector3 host;
    Guarded([&] { host = mover->get_transform()->get_position(); });
    EXPECT_NEAR(host.x, 4.0f, 1e-3f);
    EXPECT_EQ(host.z, 0.0f);
    // 4 units at 4 per second, then back to the first point at 2.
    Steps(51);
    EXPECT_EQ(mover->waypointIndex, 2);
    EXPECT_NEAR(At(mover).y, 4.0f, 0.05f);
    Steps(25);
    EXPECT_NEAR(At(mover).x, 4.0f, 1e-3f);
    EXPECT_NEAR(At(mover).y, 3.0f, 0.05f);
}

TEST_F(PathMoverTest, SegmentsOfNoLengthAreArrivedAtAndASpeedOfZeroNeverArrives)
{
    struct Case
    {
        Vector3 start;
        Waypoint point;
        bool arrives;
        Vector2 after;
    };
    const Case cases[] = {
        // A one-point path: reached, then headed for again.
        {Vector3(), {Vector2(4.0f, 0.0f), 400.0f}, true, Vector2(4.0f, 0.0f)},
        // Already there with speed 0: arrived, not moved to NaN.
        {Vector3(4.0f, 0.0f, 0.0f), {Vector2(4.0f, 0.0f), 0.0f}, true, Vector2(4.0f, 0.0f)},
        // Speed 0 on a real segment: stays at the segment start.
        {Vector3(), {Vector2(4.0f, 0.0f), 0.0f}, false, Vector2(0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        PathMover* mover = Mover(c.start, {c.point});
        Steps(10);
        const Vector3 at = At(mover);
        EXPECT_EQ(mover->arrived, c.arrives) << c.start.x << " " << c.point.speed;
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << c.start.x << " " << c.point.speed;
        EXPECT_NEAR(at.x, c.after.x, 1e-3f) << c.start.x << " " << c.point.speed;
        EXPECT_NEAR(at.y, c.after.y, 1e-3f) << c.start.x << " " << c.point.speed;
        Guarded([&] { Game::LevelToggle::ToggleObject(mover->get_gameObject()); });
    }
}

TEST_F(PathMoverTest, APointsLabelIsSwitchedWhenTheSegmentTowardsItBegins)
{
    Game::HazardArea* door = Door("Door");
    Game::HazardArea* gate = Door("Gate");
    CorvaEngine::GameObject* switchObject = NewObject("Switch");
    Game::YellowZone* zone = Add<Game::YellowZone>(switchObject);
    zone->levelManager = level;
    zone->targets = Game::NameList::New();
    zone->hidden = true;
    Name("Switch", switchObject);
    Mover(Vector3(), {{Vector2(1.0f, 0.0f), 100.0f, "Door"},
                                         {Vector2(2.0f, 0.0f), 100.0f, "Gate"},
                                         {Vector2(3.0f, 0.0f), 100.0f, "Switch"}});
    // The first at initialisation.
    EXPECT_FALSE(door->on);
    EXPECT_TRUE(gate->on);
    Steps(1);
    EXPECT_FALSE(gate->on);
    EXPECT_TRUE(door->on == false);
    // A yellow zone starts its activation instead of being toggled.
    Steps(1);
    Frame();
    EXPECT_FALSE(zone->get_On());
    EXPECT_TRUE(Errors().empty());
    // A label the level does not hold is an error of the level.
    CorvaEngine::GameObject* crate = NewObject("Lost");
    PathMover* lost = Add<PathMover>(crate);
    EXPECT_NE(RaisedBy(
                  [&] {
                      lost->Init(Path({{Vector2(), 1.0f, "Nowhere"}}), level, crate->get_transform());
                  }),
              nullptr);
}

TEST_F(PathMoverTest, TheLoopIsHeardFromTheMoversColliderAndIsSilentWhenTheLineMissesIt)
{
    MovePlayer(Vector2(-20.0f, 0.0f));
    PathMover* mover = Mover(Vector3(), {{Vector2(), 0.0f}});
    PathMover* elsewhere = Mover(Vector3(0.0f, 10.0f, 0.0f), {{Vector2(0.0f, 10.0f), 0.0f}}, true);
    Steps(1);
    Frame();
    // The line from the player meets the box at x = -1: 19 units away.
    const float volume = (19.0f - 50.0f) / (10.0f - 50.0f);
    EXPECT_FLOAT_EQ(mover->sound->volume, volume);
    EXPECT_FLOAT_EQ(mover->sound->pan, 1.0f - volume);
    // The layer is restored after the check.
    Guarded([&] { EXPECT_EQ(mover->get_gameObject()->get_layer(), 0); });
    // A mover on a host of its own tests the host, which has no collider.
    EXPECT_EQ(elsewhere->sound->volume, 0.0f);
    Guarded([&] { mover->SetActive(false); });
    EXPECT_FALSE(mover->get_enabled());
    Frame();
    EXPECT_EQ(mover->sound->volume, 0.0f);
}
} // namespace
} // namespace GameScriptsTests
