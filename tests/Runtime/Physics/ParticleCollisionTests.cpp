/*
 * Drives the physics module's particle calls with small hand-placed scenes and compares the
 * results with positions and forces worked out by hand. Plain particle lists are packed four to a
 * packet, with spare lanes filled by padding, because that is the form the calls take. World
 * sweeps turn packets into events and force records. Force records go back in through a separate
 * call that pushes bodies, while the listed-collider test writes a 0 or 1 into each packet lane
 * instead. The last test runs world sweeps while a second thread casts rays against the same
 * scene.
 */
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/SphereCollider.h"
#include "tests/Runtime/Physics/PhysicsModuleTestSupport.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One particle's move as a straight line from start to end, kept in readable form until
// MakePackets spreads it over the lanes of a packet.
struct Particle
{
    // The number an event reports back. The tests keep it equal to the particle's position in its
    // list, and the listed-collider test relies on that to find the packet and lane again.
    int32_t index;
    Vector3f start;
    Vector3f end;
    float radius;
};

// Put into a start position, a radius or a force to make that one input not finite while the rest
// of the particle or record stays usable.
const float kParticleNaN = std::numeric_limits<float>::quiet_NaN();

// The particles four to a packet. The lanes past the last particle get
// indices from padIndex on and the pad particle's move, so a pass that does
// not skip them would find its collisions.
dynamic_array<ParticleCollisionPacket> MakePackets(const std::vector<Particle>& particles, int32_t padIndex = 0,
                                                   const Particle& pad = Particle{0, Vector3f::zero, Vector3f::zero, 0})
{
    dynamic_array<ParticleCollisionPacket> packets(kMemTest);
    // Rounds up, so 6 particles make 2 packets with 2 spare lanes and 9 make 3 packets with 3
    // spare lanes. An empty list makes no packets.
    const size_t count = (particles.size() + 3) / 4;
    for (size_t p = 0; p < count; ++p)
    {
        ParticleCollisionPacket& packet = packets.emplace_back();
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = p * 4 + static_cast<size_t>(lane);
            Particle particle = i < particles.size() ? particles[i] : pad;
            // The pad is copied for each spare lane and only its index changes, so spare lanes
            // share one move but have consecutive indices, such as 6 and 7 after six particles.
            if (i >= particles.size())
                particle.index = padIndex++;
            packet.index[lane] = particle.index;
            packet.startX[lane] = particle.start.x;
            packet.startY[lane] = particle.start.y;
            packet.startZ[lane] = particle.start.z;
            packet.endX[lane] = particle.end.x;
            packet.endY[lane] = particle.end.y;
            packet.endZ[lane] = particle.end.z;
            packet.radius[lane] = particle.radius;
            // Neither of the two values the listed-collider test expects, 0 and 1, so a lane that
            // the call leaves unwritten shows up as a failure.
            packet.result[lane] = 7;
        }
    }
    return packets;
}

class ParticleCollisionTest : public PhysicsModuleTest
{
protected:
    // The pointer is dereferenced without a check, so the raycast interface has to exist before a
    // test calls this.
    IRaycast& Raycast() { return *GetIRaycast(); }

    // Packs the particles, runs one world sweep and returns the events keyed by particle index, so
    // tests don't depend on the order in which events come out. The padIndex argument counts only
    // when a pad is given; it should then be the particle count, or pad events could be mistaken
    // for those of real particles. Without a pad, the spare lanes hold motionless particles of
    // radius 0 at the origin.
    std::map<int32_t, ParticleCollisionEvent> Collide(const std::vector<Particle>& particles,
                                                      const ParticleCollisionSettings& settings,
                                                      dynamic_array<ParticleForceRecord>* forcesOut = nullptr,
                                                      int32_t padIndex = -1, const Particle* pad = nullptr)
    {
        const int32_t count = static_cast<int32_t>(particles.size());
        const dynamic_array<ParticleCollisionPacket> packets =
            pad != nullptr ? MakePackets(particles, padIndex, *pad) : MakePackets(particles, count);
        dynamic_array<ParticleCollisionEvent> events(kMemTest);
        dynamic_array<ParticleForceRecord> forces(kMemTest);
        // The count is that of the real particles, not of the lanes, which is how the call can
        // tell where the padding begins.
        Raycast().CollideParticlesWithWorld(packets, count, settings, events, forces);
        std::map<int32_t, ParticleCollisionEvent> byParticle;
        for (const ParticleCollisionEvent& event : events)
        {
            // The map would silently keep just the last of two events with the same index, so a
            // duplicate has to be caught before it is stored.
            EXPECT_EQ(byParticle.count(event.particleIndex), 0u) << "one event per particle";
            byParticle[event.particleIndex] = event;
        }
        if (forcesOut != nullptr)
            *forcesOut = forces;
        return byParticle;
    }

    // Compares each component on its own, so the tolerance bounds the error per axis and not the
    // distance between the two points.
    static void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 2e-3f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }
};

// A wall at x = 5 with a farther box at x = 8 and a trigger in front, a box
// on a free body above, a box on layer 3 behind.
TEST_F(ParticleCollisionTest, EachParticleGetsItsNearestCollisionFromTheCollidersTheSettingsLetIn)
{
    // The boxes reach 0.5 from their centres, so this wall's near face is at x = 4.5. Particle 0
    // crosses both this box and the one at x = 8, which makes it the check that the nearer one
    // wins.
    BoxCollider& wall = MakeBox("Wall", Vector3f(5.0f, 0.0f, 0.0f));
    BoxCollider& far = MakeBox("Far", Vector3f(8.0f, 0.0f, 0.0f));
    // Spans x = 2 to 3 in the way of particles 0 and 5. Particle 5 ends at x = 3, short of the
    // wall, so any event for it would have to come from the trigger.
    BoxCollider& trigger = MakeBox("Trigger", Vector3f(2.5f, 0.0f, 0.0f));
    trigger.SetIsTrigger(true);
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 5.0f, 0.0f));
    body.SetUseGravity(false);
    BoxCollider& onBody = *body.GetGameObject().QueryComponent<BoxCollider>();
    BoxCollider& layered = MakeBox("Layered", Vector3f(0.0f, 0.0f, -5.0f));
    layered.GetGameObject().SetLayer(3);

    const std::vector<Particle> particles = {
        {0, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(9.0f, 0.0f, 0.0f), 0.1f},   // through the trigger to the wall
        {1, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 6.0f, 0.0f), 0.2f},   // up into the body's box
        {2, Vector3f(0.0f, -3.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f), 0.1f}, // in open space
        {3, Vector3f(0.0f, 0.0f, -3.0f), Vector3f(0.0f, 0.0f, -6.0f), 0.1f}, // into the layer-3 box
        {4, Vector3f(10.0f, 0.0f, 0.2f), Vector3f(7.0f, 0.0f, 0.2f), 0.1f},  // back into the far box
        {5, Vector3f(0.0f, 0.0f, 0.2f), Vector3f(3.0f, 0.0f, 0.2f), 0.1f},   // short of the wall
    };
    struct Expected
    {
        const Collider* collider;
        Vector3f point;
        Vector3f normal;
    };
    // The expected points lie one full particle radius off the face, on the side the particle came
    // from: 4.5 - 0.1 = 4.4 here, 4.5 - 0.2 = 4.3 for the body, -4.5 + 0.1 = -4.4 for the layered
    // box and 8.5 + 0.1 = 8.6 for the far one. The normals point back against the move.
    const Expected wallHit{&wall, Vector3f(4.4f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f)};
    const Expected bodyHit{&onBody, Vector3f(0.0f, 4.3f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)};
    const Expected layerHit{&layered, Vector3f(0.0f, 0.0f, -4.4f), Vector3f(0.0f, 0.0f, 1.0f)};
    const Expected farHit{&far, Vector3f(8.6f, 0.0f, 0.2f), Vector3f(1.0f, 0.0f, 0.0f)};
    // One set of settings with the full set of events it must give, keyed by particle index. A
    // particle left out of the map must have no event.
    struct Case
    {
        const char* name;
        bool dynamicBodies;
        int32_t layerMask;
        int32_t maxCandidates;
        std::map<int32_t, Expected> expected;
    };
    // A mask of -1 has every layer bit set, while ~(1 << 3) clears just bit 3 and so drops
    // particle 3's hit. The first case leaves out particle 1, whose only obstacle is on a free
    // body. A candidate limit of 0 leaves no events at all.
    const Case cases[] = {
        {"static colliders of every layer", false, -1, 16, {{0, wallHit}, {3, layerHit}, {4, farHit}}},
        {"with dynamic bodies", true, -1, 16, {{0, wallHit}, {1, bodyHit}, {3, layerHit}, {4, farHit}}},
        {"without layer 3", true, ~(1 << 3), 16, {{0, wallHit}, {1, bodyHit}, {4, farHit}}},
        {"no candidates allowed", true, -1, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleCollisionSettings settings;
        settings.collideWithDynamicBodies = c.dynamicBodies;
        settings.layerMask = c.layerMask;
        settings.maxCandidates = c.maxCandidates;
        // Pad lanes would run into the wall.
        const Particle pad{0, Vector3f(0.0f, 0.1f, 0.0f), Vector3f(9.0f, 0.1f, 0.0f), 0.1f};
        // Six particles leave two spare lanes, which get indices 6 and 7. If they were swept they
        // would add wall hits, and the size check below would fail.
        const std::map<int32_t, ParticleCollisionEvent> events = Collide(particles, settings, nullptr, 6, &pad);
        ASSERT_EQ(events.size(), c.expected.size());
        for (const auto& [index, expected] : c.expected)
        {
            SCOPED_TRACE(index);
            ASSERT_EQ(events.count(index), 1u);
            const ParticleCollisionEvent& event = events.at(index);
            EXPECT_EQ(event.colliderInstanceID, expected.collider->GetInstanceID());
            const Rigidbody* attached = expected.collider->GetAttachedRigidbody();
            // A collider without a body reports its own instance ID in the body field, so that
            // field is not 0 for static hits.
            EXPECT_EQ(event.rigidbodyInstanceID,
                      attached != nullptr ? attached->GetInstanceID() : expected.collider->GetInstanceID());
            ExpectNear(event.point, expected.point);
            ExpectNear(event.normal, expected.normal);
        }
    }
}

// A particle that starts overlapping a collider: its event has the kit's
// freeing direction reversed; one that starts just touching has none; one
// that does not move has no direction to sweep; particles that are not
// finite or have a negative radius collide with nothing.
TEST_F(ParticleCollisionTest, StartingInsideReversesTheNormalAndUnusableParticlesPass)
{
    BoxCollider& wall = MakeBox("Wall", Vector3f(5.0f, 0.0f, 0.0f));
    // Only particle 0 may give an event. Particles 2, 3 and 4 would run into the wall if their NaN
    // or negative value were ignored, so their silence shows that they are rejected.
    const std::vector<Particle> particles = {
        {0, Vector3f(4.45f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 0.1f}, // overlapping the wall, leaving it
        {1, Vector3f(4.0f, 0.0f, 0.3f), Vector3f(4.0f, 0.0f, 0.3f), 0.1f},  // not moving
        {2, Vector3f(kParticleNaN, 0.0f, 0.0f), Vector3f(9.0f, 0.0f, 0.0f), 0.1f},
        {3, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(9.0f, 0.0f, 0.0f), kParticleNaN},
        {4, Vector3f(0.0f, 0.2f, 0.0f), Vector3f(9.0f, 0.2f, 0.0f), -1.0f},
        // Its swept sphere (radius 0.849) starts touching the wall: the
        // sweep's distance is exactly 0, which ends the search.
        {5, Vector3f(4.5f - 0.849f - 5e-5f, 0.0f, 0.3f), Vector3f(7.0f, 0.0f, 0.3f), 1.0f},
    };
    const std::map<int32_t, ParticleCollisionEvent> events = Collide(particles, ParticleCollisionSettings{});
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events.count(0), 1u);
    const ParticleCollisionEvent& event = events.at(0);
    EXPECT_EQ(event.colliderInstanceID, wall.GetInstanceID());
    // The sweep's sphere (radius 0.0849) reaches 0.0349 into the wall; the
    // kit frees it towards -x. The point, 0.05 back along the move from the
    // start (the depth and the inset), moves the depth along the normal.
    ExpectNear(event.normal, Vector3f(1.0f, 0.0f, 0.0f));
    // The inset is the full radius less the swept one, 0.1 - 0.0849 = 0.0151. Added to the depth
    // of 0.0349 it gives the 0.05, and the expected x comes to 4.4651.
    ExpectNear(event.point, Vector3f(4.45f + 0.05f - 0.0349f, 0.0f, 0.0f));
}

// A body's box on a free body; the particle runs up into it at 45 degrees.
TEST_F(ParticleCollisionTest, ForceRecordsFollowTheScalingSwitchesForFreeBodiesWhileTheGamePlays)
{
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f));
    body.SetUseGravity(false);
    const Particle particle{0, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(2.0f, 5.0f, 0.0f), 0.5f};
    // Length of the move over the time step: the particle goes 2 along x and 2 along y, about
    // 2.828 in 0.5, so the speed is about 5.657. The divisor has to match the timeStep set in the
    // loop.
    const float speed = std::sqrt(8.0f) / 0.5f;
    const float kHalfSqrt2 = 0.70710678f;
    // Direction of the move. The expected force points this way, not along the contact normal, and
    // the switches change only its length.
    const Vector3f unit(kHalfSqrt2, kHalfSqrt2, 0.0f);
    // Volume of a sphere, 4/3 pi times the radius cubed. For the radius of 0.5 this is about
    // 0.524, so scaling by size makes the force of 2 about 1.047.
    const float volume = 4.1887903f * 0.125f;
    struct Case
    {
        const char* name;
        bool angle;
        bool speed;
        bool size;
        float force;
        bool kinematic;
        bool playing;
        bool record;
        float magnitude;
    };
    // The switches multiply together: with all three on, 2 * 0.7071 * 5.657 * 0.5236 is about
    // 4.19. The angle factor is the cosine between the move and the vertical normal of the box's
    // underside, which is 0.7071 at 45 degrees. The last three cases each take away one condition
    // for a record: a force that isn't zero, a body that isn't kinematic, a game that is playing.
    const Case cases[] = {
        {"plain", false, false, false, 2.0f, false, true, true, 2.0f},
        {"by angle", true, false, false, 2.0f, false, true, true, 2.0f * kHalfSqrt2},
        {"by speed", false, true, false, 2.0f, false, true, true, 2.0f * speed},
        {"by size", false, false, true, 2.0f, false, true, true, 2.0f * volume},
        {"all three", true, true, true, 2.0f, false, true, true, 2.0f * kHalfSqrt2 * speed * volume},
        {"no force", false, false, false, 0.0f, false, true, false, 0.0f},
        {"kinematic body", false, false, false, 2.0f, true, true, false, 0.0f},
        {"game not playing", false, false, false, 2.0f, false, false, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one body, so both states are set on every pass and none carries over
        // from the case before.
        body.SetIsKinematic(c.kinematic);
        SetGamePlaying(c.playing);
        ParticleCollisionSettings settings;
        settings.timeStep = 0.5f;
        settings.collideWithDynamicBodies = true;
        settings.collisionForce = c.force;
        settings.multiplyForceByAngle = c.angle;
        settings.multiplyForceBySpeed = c.speed;
        settings.multiplyForceBySize = c.size;
        dynamic_array<ParticleForceRecord> forces(kMemTest);
        const std::map<int32_t, ParticleCollisionEvent> events = Collide({particle}, settings, &forces);
        // Put back before the asserts, because a failed ASSERT leaves the test at once and would
        // skip a later reset.
        SetGamePlaying(true);
        ASSERT_EQ(events.size(), 1u) << "the event comes whatever the force";
        EXPECT_EQ(events.at(0).rigidbodyInstanceID, body.GetInstanceID());
        ASSERT_EQ(forces.size(), c.record ? 1u : 0u);
        if (!c.record)
            continue;
        EXPECT_EQ(forces[0].rigidbodyInstanceID, body.GetInstanceID());
        // The tolerance grows with the expected length, so the larger forces, up to about 11.3 by
        // speed, are held to a relative error and the small ones to 1e-3.
        ExpectNear(forces[0].force, unit * c.magnitude, 1e-3f * std::max(1.0f, c.magnitude));
        ExpectNear(forces[0].point, events.at(0).point, 1e-5f);
    }
}

// A body that is asleep serves as the detector: records that must be ignored are applied first and
// may not wake it, then a good record must. The order matters, since once the body is awake the
// first check would prove nothing.
TEST_F(ParticleCollisionTest, AppliedForcesWakeFreeBodiesAndPassOverTheRest)
{
    Rigidbody& free = MakeBoxBody("Free", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& kinematic = MakeBoxBody("Kinematic", Vector3f(5.0f, 0.0f, 0.0f));
    kinematic.SetIsKinematic(true);
    Rigidbody& gone = MakeBoxBody("Gone", Vector3f(10.0f, 0.0f, 0.0f));
    // Read before the object is destroyed, since the reference can't be used afterwards. The stale
    // ID then stands for a record whose body went away between the sweep and the applying of
    // forces.
    const int32_t goneID = gone.GetInstanceID();
    for (Rigidbody* body : {&free, &kinematic, &gone})
        body->SetUseGravity(false);
    DestroyObjectChecked(&gone.GetGameObject());
    // Without gravity nothing keeps the body moving, so it falls asleep after some steps. The
    // limit of 500 ends the loop if it never does, and the assert below then stops the test.
    for (int steps = 0; steps < 500 && !free.GetActor()->isSleeping(); ++steps)
        RunSteps(1);
    ASSERT_TRUE(free.GetActor()->isSleeping());

    // Each record holds a force, a world position and a body ID. These five are a zero force, a
    // NaN force, a kinematic body, a destroyed body and the ID 0. The call has to get past all of
    // them, not stop at the first.
    dynamic_array<ParticleForceRecord> forces(kMemTest);
    forces.push_back({Vector3f(0.0f, 0.0f, 0.0f), Vector3f::zero, free.GetInstanceID()});
    forces.push_back({Vector3f(kParticleNaN, 0.0f, 0.0f), Vector3f::zero, free.GetInstanceID()});
    forces.push_back({Vector3f(50.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f), kinematic.GetInstanceID()});
    forces.push_back({Vector3f(50.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), goneID});
    forces.push_back({Vector3f(50.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), 0});
    Raycast().ApplyParticleForces(forces);
    EXPECT_TRUE(free.GetActor()->isSleeping()) << "no usable force for it yet";

    // Pushed along +x at its centre of mass: it wakes and moves off without
    // turning.
    forces.clear();
    forces.push_back({Vector3f(50.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), free.GetInstanceID()});
    Raycast().ApplyParticleForces(forces);
    // Checked before the step, so it is applying the force that wakes the body and not the
    // simulation.
    EXPECT_FALSE(free.GetActor()->isSleeping());
    Step();
    EXPECT_GT(free.GetVelocity().x, 0.1f);
    EXPECT_NEAR(Magnitude(free.GetAngularVelocity()), 0.0f, 1e-4f);
    // Also covers the earlier record aimed at the kinematic body, which must have left no velocity
    // behind.
    EXPECT_EQ(kinematic.GetVelocity(), Vector3f::zero);

    // Off its centre it also turns.
    free.SetVelocity(Vector3f::zero);
    forces.clear();
    // The point is taken from the body's present position, because the first push has already
    // moved it. With an arm of 0.4 along y and a force of 50 along x, the torque is 20 about the z
    // axis.
    forces.push_back(
        {Vector3f(50.0f, 0.0f, 0.0f), PositionOf(free) + Vector3f(0.0f, 0.4f, 0.0f), free.GetInstanceID()});
    Raycast().ApplyParticleForces(forces);
    Step();
    EXPECT_GT(Magnitude(free.GetAngularVelocity()), 0.01f);
}

// Covers the call that gives a yes or no per lane in place of events. Unlike the world sweep it
// looks only at the colliders handed to it, and it counts a trigger in that list as a hit.
TEST_F(ParticleCollisionTest, EachParticleIsTestedAgainstTheListedCollidersOfActiveObjects)
{
    BoxCollider& wall = MakeBox("Wall", Vector3f(5.0f, 0.0f, 0.0f));
    BoxCollider& unlisted = MakeBox("Unlisted", Vector3f(0.0f, 5.0f, 0.0f));
    BoxCollider& inactive = MakeBox("Inactive", Vector3f(0.0f, -5.0f, 0.0f));
    BoxCollider& disabled = MakeBox("Disabled", Vector3f(0.0f, 0.0f, 5.0f));
    SphereCollider& trigger = Add<SphereCollider>(MakeAt("Trigger", Vector3f(0.0f, 0.0f, -5.0f)));
    trigger.SetIsTrigger(true);
    inactive.GetGameObject().SetActive(false);
    disabled.SetEnabled(false);
    // The null entry must be skipped, and the wall is listed twice to show that a second hit
    // leaves the result at 1 and doesn't add up to 2.
    dynamic_array<Corva::Component*> colliders(kMemTest);
    for (Corva::Component* listed :
         std::initializer_list<Corva::Component*>{&wall, &inactive, &disabled, &trigger, nullptr, &wall})
        colliders.push_back(listed);

    struct Case
    {
        const char* name;
        Particle particle;
        int32_t expected;
    };
    // The wall's face is at x = 4.5. A radius of 0.1 ending at x = 4 reaches 4.1 and misses, while
    // 0.3 ending at 4.3 reaches 4.6 and hits. The particle resting inside the wall counts although
    // it doesn't move. Indices must run from 0 in order, as the lookup below uses them.
    const Case cases[] = {
        {"through the wall", {0, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(9.0f, 0.0f, 0.0f), 0.1f}, 1},
        {"short of the wall", {1, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 0.0f, 0.0f), 0.1f}, 0},
        {"its radius reaches the wall", {2, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.3f, 0.0f, 0.0f), 0.3f}, 1},
        {"resting inside the wall", {3, Vector3f(5.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f), 0.1f}, 1},
        {"through an unlisted box", {4, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 6.0f, 0.0f), 0.1f}, 0},
        {"through an inactive object's box", {5, Vector3f(0.0f, -3.0f, 0.0f), Vector3f(0.0f, -6.0f, 0.0f), 0.1f}, 0},
        {"through a disabled box", {6, Vector3f(0.0f, 0.0f, 3.0f), Vector3f(0.0f, 0.0f, 6.0f), 0.1f}, 0},
        {"through a listed trigger", {7, Vector3f(0.0f, 0.0f, -3.0f), Vector3f(0.0f, 0.0f, -6.0f), 0.1f}, 1},
        {"not finite", {8, Vector3f(kParticleNaN, 0.0f, 0.0f), Vector3f(9.0f, 0.0f, 0.0f), 0.1f}, 0},
    };
    std::vector<Particle> particles;
    for (const Case& c : cases)
        particles.push_back(c.particle);
    // The pad is the particle that stops short of the wall, so a spare lane must end up 0 whether
    // it is tested or just cleared.
    dynamic_array<ParticleCollisionPacket> packets = MakePackets(particles, 100, cases[1].particle);
    Raycast().TestParticlesAgainstColliders(packets, colliders);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t i = static_cast<size_t>(c.particle.index);
        EXPECT_EQ(packets[i / 4].result[i % 4], c.expected);
    }
    // Nine cases leave lanes 1 to 3 of the last packet as padding. The number of cases must not
    // become a multiple of four, or this loop would start at lane 0 and check real particles as if
    // they were pads.
    for (size_t lane = particles.size() % 4; lane < 4; ++lane)
        EXPECT_EQ(packets.back().result[lane], 0) << "the pad lanes are written too";

    // Without a listed collider every result is 0.
    colliders.clear();
    // The packets still hold the 1s of the first run, so zeros here mean that the call writes
    // results even when it has nothing to test against.
    Raycast().TestParticlesAgainstColliders(packets, colliders);
    for (const ParticleCollisionPacket& packet : packets)
        for (int32_t result : packet.result)
            EXPECT_EQ(result, 0);
}

// The particle batches share the query block with the raycasts other
// modules make from their workers: each waits its turn.
TEST_F(ParticleCollisionTest, ParticleBatchesAndRaycastsFromOtherThreadsTakeTurns)
{
    BoxCollider& wall = MakeBox("Wall", Vector3f(5.0f, 0.0f, 0.0f));
    const dynamic_array<ParticleCollisionPacket> packets =
        MakePackets({{0, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(9.0f, 0.0f, 0.0f), 0.1f}});
    std::atomic<bool> done{false};
    // The casting thread only counts its failures, and the main thread checks the total once that
    // thread has ended.
    std::atomic<int> wrong{0};
    // From here to the join nothing may leave the test early: destroying a thread that can still
    // be joined ends the program. That is why the loop below counts misses and has no ASSERT.
    std::thread caster(
        [&]
        {
            const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
            while (!done.load())
            {
                RaycastHit hit;
                if (!Raycast().Raycast(ray, -1, 0, hit, 100.0f) || hit.collider != &wall)
                    ++wrong;
            }
        });
    int missed = 0;
    for (int i = 0; i < 200; ++i)
    {
        // New arrays on each pass, so a size of 1 can only come from this batch.
        dynamic_array<ParticleCollisionEvent> events(kMemTest);
        dynamic_array<ParticleForceRecord> forces(kMemTest);
        Raycast().CollideParticlesWithWorld(packets, 1, ParticleCollisionSettings{}, events, forces);
        missed += events.size() == 1 ? 0 : 1;
    }
    done = true;
    // Has to come before the final count is read, and before the locals that the thread captured
    // by reference go out of scope.
    caster.join();
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace
