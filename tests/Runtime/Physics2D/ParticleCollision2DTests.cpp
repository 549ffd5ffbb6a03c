/*
 * Runs particle sweeps, particle forces and segment tests against real boxes and circles in a 2D
 * physics world and compares the results with values worked out by hand. A test lists its
 * particles, the fixture packs them into blocks of four entries, calls the physics module and
 * copies back the collisions and forces. A force is only a record at that point: it changes a body
 * once it is handed to ApplyParticleForces and the world steps. The world, the project settings
 * and the solver settings are shared state, so a loop that makes a new collider per case destroys
 * it before the next case.
 */
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Services/Modules/ParticleCollision2D.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Shared by the default sweep and by the expected speed in the force test, which divides a length
// by it, so both sides must use the same value.
constexpr float kTimeStep = 0.02f;
// The index of an empty entry.
constexpr int32_t kEmpty = 1000;

// One particle's move in a readable form. Tests fill it by position, so the order of the fields
// matters, and a particle that leaves out the last value gets a depth of 0.
struct Particle
{
    int32_t index;
    Vector2f previous;
    Vector2f current;
    float radius;
    // The depth at the start of the move. MakeBlocks ends the move at z + 1, so a result that
    // still shows z took its depth from the start.
    float z = 0.0f;
};

// The output of one sweep. The two lists need not have the same length, since a hit can be
// recorded without giving a force.
struct Collided
{
    std::vector<ParticleCollision2D> collisions;
    std::vector<ParticleForce2D> forces;
};

// Records the first fixture the world reports, then stops.
class FirstProxy : public s2QueryProxyCallback
{
public:
    bool ReportFixtureProxy(s2FixtureProxy* proxy) override
    {
        first = proxy->fixture;
        // Returning false ends the query, so a later proxy cannot overwrite the first one.
        return false;
    }
    // Stays null when the query reports nothing, which the caller must rule out before comparing
    // it.
    s2Fixture* first = nullptr;
};

// Adds to the physics fixture the steps these tests share: packing particles, running a sweep, and
// making a box with or without a body.
class ParticleCollision2DTest : public Physics2DTest
{
protected:
    // Blocks of four, empty entries padded with the first particle's move.
    static dynamic_array<ParticleCollisionBlock2D> MakeBlocks(const std::vector<Particle>& particles)
    {
        dynamic_array<ParticleCollisionBlock2D> blocks(kMemTempAlloc);
        // Rounds up to whole blocks: 5 particles give (5 + 3) / 4 = 2 blocks, the second with
        // three empty entries. No particles give no blocks, so particles[0] below is not read from
        // an empty list.
        const size_t count = (particles.size() + 3) / 4;
        for (size_t b = 0; b < count; ++b)
        {
            ParticleCollisionBlock2D& block = blocks.emplace_back();
            for (size_t entry = 0; entry < 4; ++entry)
            {
                const size_t i = b * 4 + entry;
                // An empty entry repeats a real move and radius, so it would hit whatever the
                // first particle hits if its index were ignored. Only the index 1000, which is not
                // below the particle count, keeps it out, and an extra collision would then break
                // the size checks.
                const Particle p = i < particles.size() ? particles[i]
                                                        : Particle{kEmpty, particles[0].previous, particles[0].current,
                                                                   particles[0].radius};
                block.index[entry] = p.index;
                block.previousX[entry] = p.previous.x;
                block.previousY[entry] = p.previous.y;
                block.previousZ[entry] = p.z;
                block.currentX[entry] = p.current.x;
                block.currentY[entry] = p.current.y;
                // The depth changes during each move, so a test can tell that it adds nothing to
                // the direction.
                block.currentZ[entry] = p.z + 1.0f;
                block.radius[entry] = p.radius;
            }
        }
        return blocks;
    }

    // With the default count of 1000, the small indices used by the tests are in range while the
    // empty entries, whose index equals the count, are not.
    Collided Collide(const std::vector<Particle>& particles, const ParticleCollisionParameters2D& parameters,
                     int32_t particleCount = kEmpty, float timeStep = kTimeStep)
    {
        dynamic_array<ParticleCollision2D> collisions(kMemTempAlloc);
        dynamic_array<ParticleForce2D> forces(kMemTempAlloc);
        GetIPhysics2D()->CollideParticles(timeStep, MakeBlocks(particles), particleCount, parameters, collisions,
                                          forces);
        // Copied into plain vectors because the temporary arrays end with this call.
        return Collided{std::vector<ParticleCollision2D>(collisions.begin(), collisions.end()),
                        std::vector<ParticleForce2D>(forces.begin(), forces.end())};
    }

    // The default force of 0 records hits without forces, and dynamic bodies are included unless a
    // test turns them off again. Fields not set here keep the defaults of the parameter type.
    static ParticleCollisionParameters2D Parameters(int32_t maxChildren = 8, float force = 0.0f)
    {
        ParticleCollisionParameters2D parameters;
        parameters.maxFixtureChildren = maxChildren;
        parameters.colliderForce = force;
        parameters.collideWithDynamicBodies = true;
        return parameters;
    }

    // A unit box on a body of the type (-1: no body) at the position.
    BoxCollider2D& MakeBox(int32_t bodyType, const Vector3f& position, const Vector2f& size = Vector2f(1.0f, 1.0f))
    {
        // Without a body the collider stands alone, and a hit then reports the collider's own ID
        // as the rigidbody ID.
        if (bodyType < 0)
            return MakeStaticBox("Box", position, size);
        Rigidbody2D& body = MakeBody("Body", position);
        body.SetBodyType(bodyType);
        BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
        box.SetSize(size);
        return box;
    }
};

TEST_F(ParticleCollision2DTest, OnlyParticlesAboveTheMinimumRadiusAndBelowTheCountCollide)
{
    struct Case
    {
        float radius;
        int32_t index;
        int32_t particleCount;
        bool collides;
    };
    // The limits are exclusive: a radius of 0.0001 is too small and 0.00011 is enough, while with
    // a count of 3 index 2 collides and index 3 does not. A negative index is out as well. NaN
    // needs its own case because every ordered comparison with it is false, so a test for "too
    // small" alone would let it through.
    const Case cases[] = {
        {0.0f, 0, 1, false},    {0.00005f, 0, 1, false}, {0.0001f, 0, 1, false},
        {0.00011f, 0, 1, true}, {0.1f, 0, 1, true},      {0.1f, 3, 3, false},
        {0.1f, -1, 3, false},   {kNaN, 0, 1, false},     {0.1f, 2, 3, true},
    };
    BoxCollider2D& box = MakeBox(-1, Vector3f(0.0f, 0.0f, 0.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.index << " " << c.particleCount);
        // The path ends at x = -0.2, inside the box whose left face is at -0.5, so a particle that
        // passes the filters has to hit. The constant height of 0.25 makes the direction exactly
        // (1, 0, 0).
        const Collided result = Collide({{c.index, Vector2f(-2.0f, 0.25f), Vector2f(-0.2f, 0.25f), c.radius, 3.0f}},
                                        Parameters(), c.particleCount);
        ASSERT_EQ(result.collisions.size(), c.collides ? 1u : 0u);
        EXPECT_TRUE(result.forces.empty());
        // A rejected particle leaves no record, so there is no first element to look at.
        if (!c.collides)
            continue;
        const ParticleCollision2D& hit = result.collisions[0];
        EXPECT_EQ(hit.particleIndex, c.index);
        EXPECT_EQ(hit.previousPosition, Vector3f(-2.0f, 0.25f, 3.0f));
        EXPECT_EQ(hit.direction, Vector3f(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
        EXPECT_NEAR(hit.normal.y, 0.0f, 1e-5f);
        EXPECT_EQ(hit.normal.z, 0.0f);
        // Stopped at the box's skin, which lies 0.01 beyond its corners.
        EXPECT_NEAR(hit.position.x, -0.51f - c.radius, 0.02f);
        EXPECT_NEAR(hit.position.y, 0.25f, 1e-5f);
        // The move runs from depth 3 to 4, yet the hit stays at the starting depth.
        EXPECT_EQ(hit.position.z, 3.0f);
        EXPECT_EQ(hit.colliderInstanceID, box.GetInstanceID());
        EXPECT_EQ(hit.rigidbodyInstanceID, box.GetInstanceID());
    }

    // A particle that stands still, or misses, collides with nothing; one
    // that barely moves has no direction.
    EXPECT_TRUE(Collide({{0, Vector2f(-2.0f, 0.0f), Vector2f(-2.0f, 0.0f), 0.1f}}, Parameters()).collisions.empty());
    EXPECT_TRUE(Collide({{0, Vector2f(-2.0f, 2.0f), Vector2f(2.0f, 2.0f), 0.1f}}, Parameters()).collisions.empty());
    // Starts at the centre of the box, so it overlaps without having to travel. The move of
    // 0.000005 is long enough to be tested but too short to be normalised, which gives a zero
    // direction instead of a division by almost nothing.
    const Collided still = Collide({{0, Vector2f(0.0f, 0.0f), Vector2f(0.000005f, 0.0f), 0.1f}}, Parameters());
    ASSERT_EQ(still.collisions.size(), 1u);
    EXPECT_EQ(still.collisions[0].direction, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(ParticleCollision2DTest, BadInputCollidesWithNothing)
{
    MakeBox(-1, Vector3f(0.0f, 0.0f, 0.0f));
    // The box lies at the origin, where these moves start, end or pass, so an empty result comes
    // from the bad coordinate and not from a path that leads elsewhere.
    const std::vector<Particle> cases[] = {
        {{0, Vector2f(kNaN, 0.0f), Vector2f(0.0f, 0.0f), 0.1f}},
        {{0, Vector2f(-2.0f, 0.0f), Vector2f(0.0f, kNaN), 0.1f}},
        {{0, Vector2f(-2.0f, 0.0f), Vector2f(std::numeric_limits<float>::infinity(), 0.0f), 0.1f}},
    };
    for (const std::vector<Particle>& particles : cases)
        EXPECT_TRUE(Collide(particles, Parameters()).collisions.empty());
    // Next to a bad entry, a good one still collides.
    const Collided mixed = Collide(
        {{0, Vector2f(kNaN, kNaN), Vector2f(kNaN, kNaN), 0.1f}, {1, Vector2f(-2.0f, 0.0f), Vector2f(0.0f, 0.0f), 0.1f}},
        Parameters());
    // Both particles share one block, and its two empty entries repeat the NaN move of the first.
    // Bad values must therefore be rejected entry by entry, not by dropping the whole block.
    ASSERT_EQ(mixed.collisions.size(), 1u);
    EXPECT_EQ(mixed.collisions[0].particleIndex, 1);
    // No blocks, and no children to consider, do nothing.
    for (int32_t maxChildren : {0, -1})
        EXPECT_TRUE(Collide({{0, Vector2f(-2.0f, 0.0f), Vector2f(0.0f, 0.0f), 0.1f}}, Parameters(maxChildren))
                        .collisions.empty());
    dynamic_array<ParticleCollision2D> collisions(kMemTempAlloc);
    dynamic_array<ParticleForce2D> forces(kMemTempAlloc);
    // The count limits the indices and does not say how many blocks there are, so a count of 4
    // with an empty array has to be harmless.
    GetIPhysics2D()->CollideParticles(kTimeStep, dynamic_array<ParticleCollisionBlock2D>(kMemTempAlloc), 4,
                                      Parameters(), collisions, forces);
    EXPECT_TRUE(collisions.empty());
}

// The push-out is baumgarte x (separation + linear slop), at most the
// maximum linear correction: 0.2 x and 0.2 by default.
TEST_F(ParticleCollision2DTest, AParticleInsideAColliderIsPushedOutAlongTheNormal)
{
    struct Case
    {
        float boxSize;
        Vector2f previous;
        Vector2f current;
        Vector2f position;
        Vector2f normal;
        // Tight where the particle starts inside, since the result is then the start plus the
        // push. The case that arrives from outside also depends on where the sweep stops, so it
        // gets more room.
        float tolerance;
    };
    // The push starts from the previous position, not the current one. In the first case the
    // separation is -0.16, the push 0.2 x (-0.16 + 0.005) = -0.031, and -0.9 becomes -0.931. In
    // the second, 0.2 x (-0.11 + 0.005) = -0.021 takes -0.95 to -0.971 while x stays 0. In the
    // third, the face is at -2, so the formula gives -0.311, which is cut to -0.2 and ends at
    // -0.7.
    const Case cases[] = {
        // 0.1 inside the left face: separation -0.1 - 0.01 - 0.05.
        {2.0f, Vector2f(-0.9f, 0.0f), Vector2f(-0.8f, 0.0f), Vector2f(-0.931f, 0.0f), Vector2f(-1.0f, 0.0f), 1e-5f},
        // Below the bottom face, moving sideways.
        {2.0f, Vector2f(0.0f, -0.95f), Vector2f(0.3f, -0.95f), Vector2f(0.0f, -0.971f), Vector2f(0.0f, -1.0f), 1e-5f},
        // Deep inside: the push stops at the maximum correction.
        {4.0f, Vector2f(-0.5f, 0.0f), Vector2f(-0.4f, 0.0f), Vector2f(-0.7f, 0.0f), Vector2f(-1.0f, 0.0f), 1e-5f},
        // Arriving from outside: stopped 0.045 short of the face (the
        // radii less three slops), then pushed by 0.2 x (-0.015 + 0.005).
        {2.0f, Vector2f(-3.0f, 0.0f), Vector2f(-0.5f, 0.0f), Vector2f(-1.047f, 0.0f), Vector2f(-1.0f, 0.0f), 0.0015f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.boxSize << " " << c.previous.x << "," << c.previous.y);
        GameObject& gameObject =
            MakeBox(-1, Vector3f(0.0f, 0.0f, 0.0f), Vector2f(c.boxSize, c.boxSize)).GetGameObject();
        const Collided result = Collide({{0, c.previous, c.current, 0.05f, -2.0f}}, Parameters());
        ASSERT_EQ(result.collisions.size(), 1u);
        const ParticleCollision2D& hit = result.collisions[0];
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-5f);
        EXPECT_NEAR(hit.position.x, c.position.x, c.tolerance);
        EXPECT_NEAR(hit.position.y, c.position.y, c.tolerance);
        EXPECT_EQ(hit.position.z, -2.0f);
        LogCapture quiet;
        // The next case puts its box at the same origin. If this one stayed, the particle would
        // overlap two boxes and the expected push would no longer be certain.
        DestroyObjectChecked(&gameObject);
    }

    // A stronger correction pushes further.
    MakeBox(-1, Vector3f(0.0f, 0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    // Set after the box exists and still takes effect in the next sweep. The first case's numbers
    // now give 0.4 x -0.155 = -0.062, hence -0.962.
    s2_solverSettings.baumgarte = 0.4f;
    const Collided stronger = Collide({{0, Vector2f(-0.9f, 0.0f), Vector2f(-0.8f, 0.0f), 0.05f}}, Parameters());
    ASSERT_EQ(stronger.collisions.size(), 1u);
    EXPECT_NEAR(stronger.collisions[0].position.x, -0.962f, 1e-5f);
}

// The limit on children cuts the list of candidates before the nearest is chosen, so a limit that
// is too low can report a farther box. The test shows this by sweeping through both boxes from
// either side.
TEST_F(ParticleCollision2DTest, AMaximumOfOneChildConsidersOnlyTheFirstReported)
{
    BoxCollider2D& near = MakeBox(-1, Vector3f(2.0f, 0.0f, 0.0f));
    BoxCollider2D& far = MakeBox(-1, Vector3f(4.0f, 0.0f, 0.0f));
    FirstProxy first;
    s2AABB everything;
    everything.lowerBound.Set(-10.0f, -10.0f);
    everything.upperBound.Set(10.0f, 10.0f);
    // The order in which the world reports fixtures is not assumed but asked for. The area has to
    // contain both boxes, as the particle's path does, for the answer to apply to the sweeps
    // below.
    world->QueryAABBProxies(&first, everything);
    ASSERT_NE(first.first, nullptr);
    const int32_t firstReported = first.first == near.GetFixtures()[0] ? near.GetInstanceID() : far.GetInstanceID();

    bool differed = false;
    for (const bool rightwards : {true, false})
    {
        SCOPED_TRACE(rightwards);
        const Vector2f from(rightwards ? 0.0f : 6.0f, 0.0f);
        const Vector2f to(rightwards ? 6.0f : 0.0f, 0.0f);
        // Going right from x = 0 the box at 2 comes first; going left from x = 6 it is the one at
        // 4.
        const int32_t nearest = (rightwards ? near : far).GetInstanceID();

        // Room for two children lets both boxes compete, so the nearest one wins whatever the
        // report order.
        const Collided all = Collide({{0, from, to, 0.1f}}, Parameters(2));
        ASSERT_EQ(all.collisions.size(), 1u);
        EXPECT_EQ(all.collisions[0].colliderInstanceID, nearest);

        const Collided one = Collide({{0, from, to, 0.1f}}, Parameters(1));
        ASSERT_EQ(one.collisions.size(), 1u);
        EXPECT_EQ(one.collisions[0].colliderInstanceID, firstReported);
        // The first reported box is the same in both passes while the nearest one changes, so
        // exactly one pass tells the two rules apart. Without this check the test could pass
        // without having shown a difference.
        differed = differed || firstReported != nearest;
    }
    // One of the two directions meets the first reported box second.
    EXPECT_TRUE(differed);
}

// Two boxes in one place are reached at the same time: the one the world
// reports later wins.
TEST_F(ParticleCollision2DTest, BetweenEqualTimesTheLaterChildWins)
{
    BoxCollider2D& a = MakeBox(-1, Vector3f(2.0f, 0.0f, 0.0f));
    BoxCollider2D& b = MakeBox(-1, Vector3f(2.0f, 0.0f, 0.0f));
    struct AllProxies : s2QueryProxyCallback
    {
        bool ReportFixtureProxy(s2FixtureProxy* proxy) override
        {
            fixtures.push_back(proxy->fixture);
            // Returning true keeps the query going, so the list holds the fixtures in report
            // order.
            return true;
        }
        std::vector<s2Fixture*> fixtures;
    } all;
    s2AABB everything;
    everything.lowerBound.Set(-10.0f, -10.0f);
    everything.upperBound.Set(10.0f, 10.0f);
    world->QueryAABBProxies(&all, everything);
    // The next line reads the second entry, so the query must have found exactly the two boxes.
    ASSERT_EQ(all.fixtures.size(), 2u);
    const int32_t later = all.fixtures[1] == a.GetFixtures()[0] ? a.GetInstanceID() : b.GetInstanceID();

    const Collided result = Collide({{0, Vector2f(0.0f, 0.0f), Vector2f(3.0f, 0.0f), 0.1f}}, Parameters());
    ASSERT_EQ(result.collisions.size(), 1u);
    // On equal times a later candidate replaces the one already held. Making that comparison
    // strict would report the other box.
    EXPECT_EQ(result.collisions[0].colliderInstanceID, later);
}

// Two separate choices are covered: whether a hit is recorded, and whether it also yields a force.
// Excluding dynamic bodies leaves kinematic and static ones, and colliders without a body, still
// able to collide.
TEST_F(ParticleCollision2DTest, OnlyDynamicBodiesGetForcesAndOnlyWhenAsked)
{
    struct Case
    {
        const char* name;
        int32_t bodyType;
        bool collideWithDynamic;
        float colliderForce;
        bool record;
        bool force;
    };
    // A force needs a dynamic body that is included and a collider force above zero. A force of 0
    // or -2 still records the hit but adds no entry to the force list.
    const Case cases[] = {
        {"dynamic", kRigidbodyDynamic, true, 2.0f, true, true},
        {"dynamic, not asked", kRigidbodyDynamic, false, 2.0f, false, false},
        {"dynamic, no force", kRigidbodyDynamic, true, 0.0f, true, false},
        {"dynamic, negative force", kRigidbodyDynamic, true, -2.0f, true, false},
        {"kinematic", kRigidbodyKinematic, false, 2.0f, true, false},
        {"static body", kRigidbodyStatic, false, 2.0f, true, false},
        {"no body", -1, false, 2.0f, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider2D& box = MakeBox(c.bodyType, Vector3f(0.0f, 0.0f, 0.0f));
        ParticleCollisionParameters2D parameters = Parameters(8, c.colliderForce);
        parameters.collideWithDynamicBodies = c.collideWithDynamic;
        const Collided result = Collide({{7, Vector2f(-2.0f, 0.0f), Vector2f(0.0f, 0.0f), 0.1f}}, parameters);
        ASSERT_EQ(result.collisions.size(), c.record ? 1u : 0u);
        ASSERT_EQ(result.forces.size(), c.force ? 1u : 0u);
        if (c.record)
        {
            // There is no rigidbody in the "no body" case, so the pointer is followed only when
            // the type is not negative.
            const Rigidbody2D* body = box.GetAttachedRigidbody(false);
            EXPECT_EQ(result.collisions[0].rigidbodyInstanceID,
                      c.bodyType < 0 ? box.GetInstanceID() : body->GetInstanceID());
        }
        if (c.force)
        {
            EXPECT_EQ(result.forces[0].rigidbodyInstanceID, box.GetAttachedRigidbody(false)->GetInstanceID());
        }
        LogCapture quiet;
        DestroyObjectChecked(&box.GetGameObject());
    }
}

TEST_F(ParticleCollision2DTest, SensorsAndLayersFilterTheColliders)
{
    struct Case
    {
        bool trigger;
        bool queriesHitTriggers;
        // A bit mask of layers: -1 has every bit set, 1 << 3 selects the box's layer and ~(1 << 3)
        // leaves out just that one. The last case lets triggers be hit but selects layer 4, so
        // passing one filter does not make up for failing the other.
        int32_t layerMask;
        bool collides;
    };
    // The box sits on layer 3.
    const Case cases[] = {
        {false, false, -1, true},     {true, false, -1, false},         {true, true, -1, true},
        {false, false, 1 << 3, true}, {false, false, ~(1 << 3), false}, {true, true, 1 << 4, false},
    };
    BoxCollider2D& box = MakeBox(-1, Vector3f(0.0f, 0.0f, 0.0f));
    box.GetGameObject().SetLayer(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.trigger << " " << c.queriesHitTriggers << " " << c.layerMask);
        ReadStoredField(box, "m_IsTrigger", c.trigger, 2);
        // The trigger flag was written straight into the stored field, so the fixtures are rebuilt
        // to carry it into the world. One box serves all the cases, which is why each pass sets
        // both flags again.
        box.RecreateFixtures(nullptr);
        ReadStoredField(*settings, "m_QueriesHitTriggers", c.queriesHitTriggers, 3);
        ParticleCollisionParameters2D parameters = Parameters();
        parameters.layerMask = c.layerMask;
        const Collided result = Collide({{0, Vector2f(-2.0f, 0.0f), Vector2f(0.0f, 0.0f), 0.1f}}, parameters);
        EXPECT_EQ(result.collisions.size(), c.collides ? 1u : 0u);
    }
}

// The expected values are built from the move itself: (1.2, -0.6) has a length of about 1.342, a
// direction of about (0.894, -0.447) and, over 0.02 seconds, a speed of about 67.1.
TEST_F(ParticleCollision2DTest, TheForceMagnitudeTakesEachMultiplier)
{
    // Hits the left face (normal (-1, 0)) at a slant, 0.1 in radius.
    const Vector2f from(-1.5f, 0.3f);
    const Vector2f to(-0.3f, -0.3f);
    const Vector2f move = to - from;
    const float length = Magnitude(move);
    const Vector2f direction = move / length;
    // The angle factor is the direction against the normal: -(direction . (-1, 0)) is direction.x,
    // here about 0.894. A head-on hit would give 1.
    const float angle = direction.x;
    const float speed = length / kTimeStep;
    // The size factor is the area of the particle's circle, about 0.0314 for a radius of 0.1, not
    // the radius itself.
    const float size = kPi * 0.1f * 0.1f;
    struct Case
    {
        bool bySize;
        bool bySpeed;
        bool byAngle;
        float magnitude;
    };
    // The factors multiply together. With all three on, 2 x 0.0314 x 67.1 x 0.894 is about 3.77.
    const Case cases[] = {
        {false, false, false, 2.0f},
        {true, false, false, 2.0f * size},
        {false, true, false, 2.0f * speed},
        {false, false, true, 2.0f * angle},
        {true, true, true, 2.0f * size * speed * angle},
    };
    // One body serves all the cases: no step runs between the sweeps, so the box stays where it
    // is.
    Rigidbody2D& body = *MakeBox(kRigidbodyDynamic, Vector3f(0.0f, 0.0f, 0.0f)).GetAttachedRigidbody(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bySize << c.bySpeed << c.byAngle);
        ParticleCollisionParameters2D parameters = Parameters(8, 2.0f);
        parameters.multiplyForceBySize = c.bySize;
        parameters.multiplyForceBySpeed = c.bySpeed;
        parameters.multiplyForceByAngle = c.byAngle;
        const Collided result = Collide({{0, from, to, 0.1f}}, parameters);
        ASSERT_EQ(result.collisions.size(), 1u);
        ASSERT_EQ(result.forces.size(), 1u);
        const ParticleCollision2D& hit = result.collisions[0];
        const ParticleForce2D& force = result.forces[0];
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
        // The force points along the particle's move and not along the normal, so it has a y part
        // although the face is vertical. The tolerance scales with the magnitude, which ranges
        // from about 0.06 to 134.
        EXPECT_NEAR(force.force.x, direction.x * c.magnitude, 1e-4f * c.magnitude);
        EXPECT_NEAR(force.force.y, direction.y * c.magnitude, 1e-4f * c.magnitude);
        EXPECT_EQ(force.force.z, 0.0f);
        // At the particle's edge towards the collider.
        EXPECT_NEAR(force.point.x, hit.position.x + 0.1f, 1e-5f);
        EXPECT_NEAR(force.point.y, hit.position.y, 1e-5f);
        EXPECT_EQ(force.point.z, 0.0f);
        EXPECT_EQ(force.rigidbodyInstanceID, body.GetInstanceID());
    }

    // A step of no length gives no velocity, so no force.
    const Collided noStep = Collide({{0, from, to, 0.1f}}, Parameters(8, 2.0f), kEmpty, 0.0f);
    // The entry is still written, but with a zero vector instead of the infinity or NaN that
    // dividing by the step would give.
    ASSERT_EQ(noStep.forces.size(), 1u);
    EXPECT_EQ(noStep.forces[0].force, Vector3f(0.0f, 0.0f, 0.0f));
}

// One call mixes two valid forces with five that must be ignored, so a single wrong entry getting
// through would change the totals checked below.
TEST_F(ParticleCollision2DTest, ApplyParticleForcesWakesTheDynamicBodyAndAddsForceAndTorque)
{
    Rigidbody2D& dynamicBody = *MakeBox(kRigidbodyDynamic, Vector3f(1.0f, 0.0f, 0.0f)).GetAttachedRigidbody(false);
    Rigidbody2D& kinematicBody = *MakeBox(kRigidbodyKinematic, Vector3f(5.0f, 0.0f, 0.0f)).GetAttachedRigidbody(false);
    BoxCollider2D& loose = MakeBox(-1, Vector3f(9.0f, 0.0f, 0.0f));
    Rigidbody2D& gone = MakeBody("Gone");
    // The ID is kept past the object's destruction to get one that no longer leads to a body.
    const int32_t goneID = gone.GetInstanceID();
    {
        LogCapture quiet;
        DestroyObjectChecked(&gone.GetGameObject());
    }
    s2Body* body = dynamicBody.GetBody();
    s2Body* kinematic = kinematicBody.GetBody();
    body->SetAwake(false);
    kinematic->SetAwake(false);
    ASSERT_FALSE(body->IsAwake());
    // The torque is measured about this point. With the centre at (1, 0), the forces applied at
    // (1, 1) and (2, 0) have the lever arms (0, 1) and (1, 0).
    ASSERT_EQ(body->GetWorldCenter(), s2Vec2(1.0f, 0.0f));

    dynamic_array<ParticleForce2D> forces(kMemTempAlloc);
    forces.push_back({Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f), dynamicBody.GetInstanceID()});
    forces.push_back({Vector3f(0.0f, 2.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f), dynamicBody.GetInstanceID()});
    // If this were added, the NaN would spread into the summed force and every later step of the
    // body.
    forces.push_back({Vector3f(kNaN, 2.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f), dynamicBody.GetInstanceID()});
    forces.push_back({Vector3f(4.0f, 4.0f, 0.0f), Vector3f(5.0f, 1.0f, 0.0f), kinematicBody.GetInstanceID()});
    // This is the ID a sweep reports for a collider without a body, so such an entry has to be
    // accepted and ignored rather than taken for a rigidbody.
    forces.push_back({Vector3f(4.0f, 4.0f, 0.0f), Vector3f(9.0f, 1.0f, 0.0f), loose.GetInstanceID()});
    forces.push_back({Vector3f(4.0f, 4.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), goneID});
    forces.push_back({Vector3f(4.0f, 4.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0});
    GetIPhysics2D()->ApplyParticleForces(forces);

    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->m_force, s2Vec2(3.0f, 2.0f));
    // (0, 1) x (3, 0) + (1, 0) x (0, 2).
    EXPECT_FLOAT_EQ(body->m_torque, -3.0f + 2.0f);
    // Forces for a kinematic body are dropped before they touch it, so it is not even woken.
    EXPECT_FALSE(kinematic->IsAwake());
    EXPECT_EQ(kinematic->m_force, s2Vec2(0.0f, 0.0f));
    EXPECT_EQ(kinematic->m_torque, 0.0f);

    // The forces move the body in the next step.
    Step();
    // Until the step the forces were only summed on the body; now the 3 along x has to show up as
    // velocity.
    EXPECT_GT(dynamicBody.GetVelocity().x, 0.0f);
}

// A segment counts as a hit if its start lies inside a listed collider or if the ray along it
// meets one. Both tests are needed: a ray from inside the box does not find it, and a start
// outside says nothing about what lies ahead.
TEST_F(ParticleCollision2DTest, TestSegmentsHitsByStartPointAndByRay)
{
    BoxCollider2D& box = MakeBox(-1, Vector3f(0.0f, 0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(MakeObject("Circle", Vector3f(5.0f, 0.0f, 0.0f)));
    circle.SetRadius(0.5f);
    // Not in the list: never hit.
    MakeBox(-1, Vector3f(0.0f, 5.0f, 0.0f));

    struct Case
    {
        Vector2f start;
        Vector2f end;
        bool hitBefore;
        bool hit;
    };
    // The segment of no length at (5.1, 0.1) is about 0.14 from the circle's centre, within the
    // radius of 0.5, so the start test alone finds it. The NaN segment must leave its flag clear.
    const Case cases[] = {
        // Wholly inside the box: only the start test sees it.
        {Vector2f(0.0f, 0.0f), Vector2f(0.5f, 0.5f), false, true},
        // Across the box and into the circle.
        {Vector2f(-3.0f, 0.0f), Vector2f(3.0f, 0.0f), false, true},
        {Vector2f(3.0f, 0.0f), Vector2f(5.0f, 0.0f), false, true},
        // Ending short of the box.
        {Vector2f(-3.0f, 0.0f), Vector2f(-1.5f, 0.0f), false, false},
        // Past both.
        {Vector2f(-3.0f, 3.0f), Vector2f(8.0f, 3.0f), false, false},
        // Inside the box that is not in the list.
        {Vector2f(0.0f, 5.0f), Vector2f(0.1f, 5.1f), false, false},
        // A point inside the circle.
        {Vector2f(5.1f, 0.1f), Vector2f(5.1f, 0.1f), false, true},
        // A flag already set stays set.
        {Vector2f(-3.0f, 3.0f), Vector2f(8.0f, 3.0f), true, true},
        {Vector2f(kNaN, 0.0f), Vector2f(0.0f, 0.0f), false, false},
    };
    dynamic_array<ParticleSegmentBlock2D> blocks(kMemTempAlloc);
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    for (size_t i = 0; i < count; ++i)
    {
        // Every fourth case opens a new block, so case 8 goes to block 2, entry 0. The block is
        // fetched again in each pass because adding one may move the others in memory.
        if (i % 4 == 0)
            blocks.push_back(ParticleSegmentBlock2D{});
        ParticleSegmentBlock2D& block = blocks.back();
        block.startX[i % 4] = cases[i].start.x;
        block.startY[i % 4] = cases[i].start.y;
        block.endX[i % 4] = cases[i].end.x;
        block.endY[i % 4] = cases[i].end.y;
        // The flag is input as well as output: the call may set it but must not clear it, so hits
        // from earlier calls can be kept.
        block.hit[i % 4] = cases[i].hitBefore;
    }
    // The null in the middle has to be skipped without ending the list, since the circle after it
    // must still be hit. The count of 3 includes it.
    Corva::Component* colliders[] = {&box, nullptr, &circle};
    GetIPhysics2D()->TestSegments(blocks, colliders, 3);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(blocks[i / 4].hit[i % 4], cases[i].hit) << i;
}
} // namespace
