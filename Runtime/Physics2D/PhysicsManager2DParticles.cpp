/*
 * Finds which collider a moving particle circle meets first in the 2D physics world, and records
 * the hit and the force it puts on the collider's rigidbody. CollideParticles works from coarse to
 * fine: one box query around all the moves, a bit mask per block of four entries, a time of impact
 * per particle, then a temporary contact for normal and depth. The forces it records reach no body
 * until ApplyParticleForces is given them, which looks the rigidbodies up again by instance ID.
 * TestSegments stands apart: it tests segments against a given list of colliders and makes no
 * world query.
 */
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Physics2D/AttachedCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Services/Modules/ParticleCollision2D.h"

#include <algorithm>
#include <cmath>

namespace
{
// Particles this small pass through everything.
constexpr float kMinParticleRadius = 0.0001f;
// Added to the largest radius on all four sides, so the search box reaches slightly past the
// particles' own edges.
constexpr float kSearchBoxSkin = 0.00001f;
// Moves no longer than this have no direction.
constexpr float kMinMoveLength = 0.00001f;
// A separation below this (float epsilon) pushes the particle out.
constexpr float kPushOutSeparation = 1.1920929e-6f;

Collider2D* ColliderOf(const s2Fixture* fixture)
{
    void* data = fixture->GetUserData();
    // The user data is an IAttachedCollider2D pointer stored as void*, so it must be cast back to
    // that type first; a direct cast to Collider2D would skip any pointer adjustment between the
    // two classes.
    return data != nullptr ? static_cast<Collider2D*>(static_cast<IAttachedCollider2D*>(data)) : nullptr;
}

bool IsFinite(float x, float y)
{
    return std::isfinite(x) && std::isfinite(y);
}

// A particle's previous and current positions as an entry of its block;
// false for an entry whose positions are not finite, which collides with
// nothing.
bool GetEntryPositions(const ParticleCollisionBlock2D& block, int entry, s2Vec2& previous, s2Vec2& current)
{
    // Both outputs are written even when the result is false, so a caller must look at the result
    // before it relies on them.
    previous.Set(block.previousX[entry], block.previousY[entry]);
    current.Set(block.currentX[entry], block.currentY[entry]);
    return IsFinite(previous.x, previous.y) && IsFinite(current.x, current.y);
}

// NaN and infinite radii are skipped and negative ones lose to the starting 0, so the result is
// finite and at least 0: radii 0.5, NaN, -1 and 2 give 2.
float LargestRadius(const ParticleCollisionBlock2D& block)
{
    float largest = 0.0f;
    for (int entry = 0; entry < 4; ++entry)
        if (std::isfinite(block.radius[entry]))
            largest = std::max(largest, block.radius[entry]);
    return largest;
}

// The query object of one CollideParticles call: the fixture children whose
// proxy boxes meet the search box and that particles may hit, up to the
// parameters' maximum, in the order the world reports them.
class FindParticleCollisions : public s2QueryProxyCallback
{
public:
    // A fixture child with a copy of its proxy box. One candidate list serves all blocks of a
    // call, so overlapMask has a meaning only for the block being worked on.
    struct Candidate
    {
        s2AABB aabb;
        s2Fixture* fixture;
        int32_t childIndex;
        // One bit per entry of the block at hand.
        uint32_t overlapMask;
    };

    FindParticleCollisions(const ParticleCollisionParameters2D& parameters, bool queriesHitTriggers)
        : m_Candidates(kMemPhysics2D), m_Parameters(parameters), m_QueriesHitTriggers(queriesHitTriggers)
    {
    }

    // Returning true lets the world query go on, false ends it. Fixtures that are filtered out
    // return true before the push and so do not use up the maximum.
    bool ReportFixtureProxy(s2FixtureProxy* proxy) override
    {
        s2Fixture* fixture = proxy->fixture;
        if (fixture->GetBody()->GetType() == s2_dynamicBody && !m_Parameters.collideWithDynamicBodies)
            return true;
        if (fixture->IsSensor() && !m_QueriesHitTriggers)
            return true;
        Collider2D* collider = ColliderOf(fixture);
        if (collider == nullptr)
            return true;
        // The mask with 31 keeps the shift within the 32 bits; a collider on layer 5 needs bit 32
        // of the layer mask set.
        if ((m_Parameters.layerMask & (1 << (collider->GetGameObject().GetLayer() & 31))) == 0)
            return true;
        m_Candidates.push_back(Candidate{proxy->aabb, fixture, proxy->childIndex, 0u});
        // With a maximum of 2, the first push gives 1 < 2 and goes on, the second gives 2 < 2 and
        // stops. The size is tested after the push, so a maximum of 0 would still let one in;
        // CollideParticles returns early for that case.
        return static_cast<int32_t>(m_Candidates.size()) < m_Parameters.maxFixtureChildren;
    }

    dynamic_array<Candidate> m_Candidates;

private:
    const ParticleCollisionParameters2D& m_Parameters;
    bool m_QueriesHitTriggers;
};

// One block entry unpacked for the impact search. The bit is the entry's place in
// Candidate::overlapMask, so an entry 2 has bit 4.
struct ParticleMove
{
    int32_t index;
    s2Vec2 previous;
    s2Vec2 current;
    // The solver works in x and y alone; this z is carried along unchanged into the collision
    // record.
    float previousZ;
    float radius;
    uint32_t bit;
};

// The candidate whose shape the moving circle reaches first; the later one
// of equal times. -1 for none.
int32_t FindFirstImpact(const dynamic_array<FindParticleCollisions::Candidate>& candidates, const ParticleMove& move,
                        float& time)
{
    s2CircleShape circle;
    circle.m_radius = move.radius;
    s2TOIInput input;
    input.proxyA.Set(&circle, 0);
    input.sweepA.localCenter.SetZero();
    input.sweepA.c0 = move.previous;
    input.sweepA.c = move.current;
    // Time is a fraction of the move: 0 is the previous position, 1 the current one.
    input.tMax = 1.0f;

    int32_t winner = -1;
    time = 0.0f;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const FindParticleCollisions::Candidate& candidate = candidates[i];
        if ((candidate.overlapMask & move.bit) == 0)
            continue;
        input.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
        // The collider stands still at its body's current pose.
        input.sweepB = candidate.fixture->GetBody()->GetSweep();
        // With start and end pose equal, the sweep gives the same pose at any time, so the
        // particle alone moves. This is done on a copy; the body's own sweep is not changed.
        input.sweepB.c0 = input.sweepB.c;
        input.sweepB.a0 = input.sweepB.a;
        input.sweepB.alpha0 = 0.0f;
        s2TOIOutput output;
        s2TimeOfImpact(&output, input);
        // Any other state means that the circle does not reach this shape during the move.
        if (output.state != s2TOIOutput::e_overlapped && output.state != s2TOIOutput::e_touching)
            continue;
        // The test for -1 is needed because time starts at 0, and a first impact at 0.4 would fail
        // 0.4 <= 0. Impacts at 0.5, 0.3 and 0.3 leave the third as the winner.
        if (winner == -1 || output.t <= time)
        {
            winner = static_cast<int32_t>(i);
            time = output.t;
        }
    }
    return winner;
}
} // namespace

// Appends to collisions and forces without clearing them, at most one record in each list per
// block entry. The early returns leave both lists as they were.
void PhysicsManager2D::CollideParticles(float timeStep, const dynamic_array<ParticleCollisionBlock2D>& particles,
                                        int32_t particleCount, const ParticleCollisionParameters2D& parameters,
                                        dynamic_array<ParticleCollision2D>& collisions,
                                        dynamic_array<ParticleForce2D>& forces)
{
    if (parameters.maxFixtureChildren <= 0 || m_World == nullptr || particles.empty())
        return;

    // Empty entries count for the box too: their positions are the caller's
    // padding.
    s2AABB searchBox;
    // The box starts inside out, so the first finite move replaces both corners: a move from (1,
    // 2) to (3, 0) gives the box (1, 0) to (3, 2).
    searchBox.lowerBound.Set(s2_maxFloat, s2_maxFloat);
    searchBox.upperBound.Set(-s2_maxFloat, -s2_maxFloat);
    bool anyFinite = false;
    float largestRadius = 0.0f;
    for (const ParticleCollisionBlock2D& block : particles)
    {
        for (int entry = 0; entry < 4; ++entry)
        {
            s2Vec2 previous, current;
            if (!GetEntryPositions(block, entry, previous, current))
                continue;
            anyFinite = true;
            searchBox.lowerBound = s2Min(searchBox.lowerBound, s2Min(previous, current));
            searchBox.upperBound = s2Max(searchBox.upperBound, s2Max(previous, current));
        }
        largestRadius = std::max(largestRadius, LargestRadius(block));
    }
    // Without a finite position the box is still inside out and must not reach the query.
    if (!anyFinite)
        return;
    // The box must hold whole circles, not just their centres. With a largest radius of 0.5, a box
    // from x 1 to 3 grows to about 0.49999 to 3.50001.
    const s2Vec2 grow(largestRadius + kSearchBoxSkin, largestRadius + kSearchBoxSkin);
    searchBox.lowerBound -= grow;
    searchBox.upperBound += grow;

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings, triggers are not hit.
    FindParticleCollisions query(parameters, settings != nullptr && settings->GetQueriesHitTriggers());
    m_World->QueryAABBProxies(&query, searchBox);
    dynamic_array<FindParticleCollisions::Candidate>& candidates = query.m_Candidates;
    if (candidates.empty())
        return;

    // Collisions are recorded whether or not forces are wanted; this flag stops just the force
    // part at the end of the entry loop.
    const bool applyForces = parameters.colliderForce > 0.0f && IsGamePlaying();
    for (const ParticleCollisionBlock2D& block : particles)
    {
        // The four boxes share the block's largest radius. That may let in a candidate that a
        // smaller particle cannot touch, but it loses none, and the time of impact uses the
        // particle's own radius.
        const float blockRadius = LargestRadius(block);
        s2AABB swept[4];
        bool valid[4];
        for (int entry = 0; entry < 4; ++entry)
        {
            s2Vec2 previous, current;
            valid[entry] = GetEntryPositions(block, entry, previous, current);
            // For an entry that is not valid these boxes hold non-finite numbers; the valid flag
            // keeps them out of the overlap test below.
            swept[entry].lowerBound = s2Min(previous, current) - s2Vec2(blockRadius, blockRadius);
            swept[entry].upperBound = s2Max(previous, current) + s2Vec2(blockRadius, blockRadius);
        }
        uint32_t overlapping = 0;
        for (FindParticleCollisions::Candidate& candidate : candidates)
        {
            // The mask still holds the previous block's bits and has to be reset. A candidate met
            // by entries 0 and 2 gets 1 | 4 = 5.
            candidate.overlapMask = 0;
            for (int entry = 0; entry < 4; ++entry)
                if (valid[entry] && s2TestOverlap(candidate.aabb, swept[entry]))
                    candidate.overlapMask |= 1u << entry;
            // The union of the masks lets an entry that met no candidate be passed over without a
            // walk through the list.
            overlapping |= candidate.overlapMask;
        }

        for (int entry = 0; entry < 4; ++entry)
        {
            // The index must lie in [0, particleCount), since it goes into the collision record
            // unchanged for the caller to use.
            ParticleMove move;
            move.index = block.index[entry];
            move.radius = block.radius[entry];
            move.bit = 1u << entry;
            // The negated test also refuses a NaN radius.
            if ((overlapping & move.bit) == 0 || move.index < 0 || move.index >= particleCount ||
                !(move.radius > kMinParticleRadius) || !std::isfinite(move.radius))
                continue;
            // The result needs no test here: an overlap bit is given to valid entries alone, and
            // this entry's bit is set.
            GetEntryPositions(block, entry, move.previous, move.current);
            move.previousZ = block.previousZ[entry];

            float time = 0.0f;
            const int32_t winner = FindFirstImpact(candidates, move, time);
            if (winner == -1)
                continue;
            const FindParticleCollisions::Candidate& hit = candidates[static_cast<size_t>(winner)];

            // The circle's centre at the moment of impact: from (0, 0) to (4, 0) at time 0.25 it
            // is (1, 0).
            s2Vec2 position = move.previous + time * (move.current - move.previous);
            // Stays zero when no contact can be made or its manifold is empty. The collision is
            // then still recorded, with the position not pushed out.
            s2Vec2 normal(0.0f, 0.0f);

            // A circle fixture of the particle's own, in world coordinates,
            // and a contact with the child give the normal and the depth.
            s2CircleShape circle;
            circle.m_radius = move.radius;
            circle.m_p = position;
            s2Fixture particleFixture;
            particleFixture.m_shape = &circle;
            // The fixture borrows the ground body so that it has one to refer to; the pose
            // evaluated below is the identity, which is why the circle's centre is given in world
            // coordinates.
            particleFixture.m_body = m_GroundBody;
            s2Contact* contact =
                s2Contact::Create(hit.fixture, hit.childIndex, &particleFixture, 0, &m_World->m_blockAllocator);
            if (contact != nullptr)
            {
                // Create may swap the two fixtures to suit the pair of shapes, so the particle's
                // side is read back from the contact. The transforms, the radii and the sign of
                // the normal all have to follow that order.
                const bool particleIsA = contact->GetFixtureA() == &particleFixture;
                s2Transform identity;
                identity.SetIdentity();
                const s2Transform& colliderTransform = hit.fixture->GetBody()->GetTransform();
                const s2Transform& xfA = particleIsA ? identity : colliderTransform;
                const s2Transform& xfB = particleIsA ? colliderTransform : identity;
                // Evaluated into a manifold of its own: the contact stays
                // untouched, so destroying it wakes no body.
                s2Manifold manifold;
                manifold.pointCount = 0;
                contact->Evaluate(&manifold, xfA, xfB);
                if (manifold.pointCount > 0)
                {
                    s2WorldManifold worldManifold;
                    worldManifold.Initialize(&manifold, xfA, contact->m_radiusA, xfB, contact->m_radiusB);
                    // The world manifold's normal points from A to B. It is turned round when the
                    // particle is A, so that it leads from the collider to the particle in both
                    // cases.
                    normal = particleIsA ? -worldManifold.normal : worldManifold.normal;
                    const float separation = worldManifold.separations[0];
                    if (separation < kPushOutSeparation)
                    {
                        // The result is never positive, so subtracting it moves the particle along
                        // the normal, out of the collider. For instance, baumgarte 0.2, slop 0.005
                        // and separation -0.105 give 0.2 * -0.1 = -0.02, a push of 0.02, unless
                        // maxLinearCorrection is smaller. A depth within the slop gives no push.
                        const float correction = std::clamp(s2_solverSettings.baumgarte * (separation + s2_linearSlop),
                                                            -s2_solverSettings.maxLinearCorrection, 0.0f);
                        position -= correction * normal;
                    }
                }
                // The contact refers to a fixture and a circle on the stack, so it has to go
                // before they do, and back to the allocator it came from.
                s2Contact::Destroy(contact, &m_World->m_blockAllocator);
            }

            // Not null: the query lists a fixture only after it has found its collider.
            Collider2D* collider = ColliderOf(hit.fixture);
            Rigidbody2D* rigidbody = collider->GetAttachedRigidbody(false);
            const s2Vec2 move2D = move.current - move.previous;
            const float moveLength = move2D.Length();
            const s2Vec2 direction = moveLength > kMinMoveLength ? (1.0f / moveLength) * move2D : s2Vec2(0.0f, 0.0f);

            ParticleCollision2D& record = collisions.emplace_back();
            record.particleIndex = move.index;
            record.previousPosition = Vector3f(move.previous.x, move.previous.y, move.previousZ);
            record.direction = Vector3f(direction.x, direction.y, 0.0f);
            record.normal = Vector3f(normal.x, normal.y, 0.0f);
            record.position = Vector3f(position.x, position.y, move.previousZ);
            record.colliderInstanceID = collider->GetInstanceID();
            // Without a rigidbody the collider's ID stands in, so the two IDs of the record are
            // then equal.
            record.rigidbodyInstanceID = rigidbody != nullptr ? rigidbody->GetInstanceID() : collider->GetInstanceID();

            if (!applyForces || rigidbody == nullptr || rigidbody->GetBodyType() != kRigidbodyDynamic)
                continue;
            // A step that is no length gives no velocity, hence no force.
            const s2Vec2 velocity =
                timeStep > 0.0f && std::isfinite(timeStep) ? (1.0f / timeStep) * move2D : s2Vec2(0.0f, 0.0f);
            // A move of (0, -0.5) in a step of 0.02 gives the velocity (0, -25) and the speed 25.
            const float speed = velocity.Length();
            const s2Vec2 velocityDirection = speed > 0.0f ? (1.0f / speed) * velocity : s2Vec2(0.0f, 0.0f);
            // The factors below multiply up. Head on, with direction (0, -1) and normal (0, 1),
            // the angle factor is 1; a grazing or departing particle gets 0, and so does one whose
            // normal stayed zero.
            float magnitude = parameters.colliderForce;
            if (parameters.multiplyForceByAngle)
                magnitude *= std::max(0.0f, -s2Dot(velocityDirection, normal));
            if (parameters.multiplyForceBySpeed)
                magnitude *= speed;
            // The area of the particle's circle, about 0.785 for a radius of 0.5.
            if (parameters.multiplyForceBySize)
                magnitude *= s2_pi * move.radius * move.radius;
            const s2Vec2 force = magnitude * velocityDirection;
            // One radius back from the centre against the normal, where the circle touches: centre
            // (1, 0.5), radius 0.5 and normal (0, 1) give (1, 0).
            const s2Vec2 point = position - move.radius * normal;
            ParticleForce2D& applied = forces.emplace_back();
            applied.force = Vector3f(force.x, force.y, 0.0f);
            applied.point = Vector3f(point.x, point.y, 0.0f);
            applied.rigidbodyInstanceID = rigidbody->GetInstanceID();
        }
    }
}

// Takes the records that CollideParticles made. A rigidbody may be gone or have changed its type
// since then, so its existence, class and body type are checked again and a record that no longer
// fits is skipped.
void PhysicsManager2D::ApplyParticleForces(const dynamic_array<ParticleForce2D>& forces)
{
    for (const ParticleForce2D& record : forces)
    {
        Object* object = GetObjectTable()->Find(record.rigidbodyInstanceID);
        if (object == nullptr || !object->Is<Rigidbody2D>())
            continue;
        s2Body* body = static_cast<Rigidbody2D*>(object)->GetBody();
        if (body == nullptr || body->GetType() != s2_dynamicBody)
            continue;
        const s2Vec2 force(record.force.x, record.force.y);
        const s2Vec2 point(record.point.x, record.point.y);
        // A non-finite force would poison the body for good.
        if (!s2IsValid(force) || !s2IsValid(point))
            continue;
        // The body is woken before anything is added; one that stays asleep regardless takes no
        // force.
        body->SetAwake(true);
        if (!body->IsAwake())
            continue;
        // Adds to what the body has already gathered, so several particles sum up. A force off the
        // centre of mass also turns the body: (0, 3) applied 2 to the right of the centre adds a
        // torque of 2 * 3 = 6.
        body->m_force += force;
        body->m_torque += s2Cross(point - body->GetWorldCenter(), force);
    }
}

// Sets hit to true where a segment meets a collider and never sets it to false, so the caller has
// to clear the flags first. Null entries and components that are no Collider2D are passed over.
void PhysicsManager2D::TestSegments(dynamic_array<ParticleSegmentBlock2D>& segments, Corva::Component* const* colliders,
                                    int32_t colliderCount)
{
    if (colliders == nullptr)
        return;
    for (ParticleSegmentBlock2D& block : segments)
    {
        for (int entry = 0; entry < 4; ++entry)
        {
            const s2Vec2 start(block.startX[entry], block.startY[entry]);
            const s2Vec2 end(block.endX[entry], block.endY[entry]);
            // A non-finite segment leaves its flag as it was.
            if (!s2IsValid(start) || !s2IsValid(end))
                continue;
            s2RayCastInput input;
            input.p1 = start;
            input.p2 = end;
            input.maxFraction = 1.0f;
            bool hit = false;
            // The first hit settles the entry: the break leaves the fixture loop, and the test of
            // hit ends the collider loop.
            for (int32_t i = 0; i < colliderCount && !hit; ++i)
            {
                if (colliders[i] == nullptr || !colliders[i]->Is<Collider2D>())
                    continue;
                for (const s2Fixture* fixture : static_cast<Collider2D*>(colliders[i])->GetFixtures())
                {
                    const s2Shape* shape = fixture->GetShape();
                    const s2Transform& xf = fixture->GetBody()->GetTransform();
                    s2RayCastOutput output;
                    // The start point is tested first because a ray cast that begins inside a
                    // solid shape may report no crossing.
                    if (shape->TestPoint(xf, start) ||
                        (shape->GetChildCount() > 0 && shape->RayCast(&output, input, xf, 0)))
                    {
                        hit = true;
                        break;
                    }
                }
            }
            if (hit)
                block.hit[entry] = true;
        }
    }
}
