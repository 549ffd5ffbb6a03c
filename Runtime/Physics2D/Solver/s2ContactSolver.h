#pragma once

#include "Runtime/Physics2D/Solver/s2Manifold.h"
#include "Runtime/Physics2D/Solver/s2Math.h"
#include "Runtime/Physics2D/Solver/s2TimeStep.h"

#include <cstdint>

class s2Contact;
class s2StackAllocator;

struct s2ContactSolverDef
{
    s2TimeStep step;
    s2Contact** contacts = nullptr;
    int32_t count = 0;
    s2Position* positions = nullptr;
    s2Velocity* velocities = nullptr;
    // The entries of positions and velocities.
    int32_t bodyCount = 0;
    s2StackAllocator* allocator = nullptr;
};

struct s2VelocityConstraintPoint
{
    // From the centres of mass to the contact point.
    s2Vec2 rA;
    s2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
    // cross(rA, normal), cross(rB, normal) and the same for the tangent: the
    // bodies' turning in the point's relative velocity along each direction.
    float rnA;
    float rnB;
    float rtA;
    float rtB;
    // The same times each body's inverse inertia: the turn a unit impulse
    // gives.
    float angularNormalA;
    float angularNormalB;
    float angularTangentA;
    float angularTangentB;
};

struct s2ContactVelocityConstraint
{
    s2VelocityConstraintPoint points[s2_maxManifoldPoints];
    s2Vec2 normal;
    // The inverse of K.
    s2Mat22 normalMass;
    // The two-point effective mass.
    s2Mat22 K;
    int32_t indexA;
    int32_t indexB;
    float invMassA;
    float invMassB;
    float invIA;
    float invIB;
    float friction;
    int32_t pointCount;
    // How much a unit tangent impulse at the first point changes the second
    // point's tangent velocity (two points only).
    float tangentCoupling;
    // [i][j]: how much a unit tangent impulse at point i changes point j's
    // normal velocity.
    float normalCoupling[2][2];
};

struct s2ContactPositionConstraint
{
    s2Vec2 localPoints[s2_maxManifoldPoints];
    s2Vec2 localNormal;
    s2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA;
    float invMassB;
    s2Vec2 localCenterA;
    s2Vec2 localCenterB;
    float invIA;
    float invIB;
    s2Manifold::Type type;
    float radiusA;
    float radiusB;
    int32_t pointCount;
};

// A body's rotation and the bits of the angle it was computed from.
struct s2BodyRotation
{
    uint32_t angleBits;
    s2Rot q;
    // One more than the depth of the last constraint so far that reaches
    // the body (see m_velocityOrder).
    int32_t depth;
};

// Solves the touching contacts of one island by sequential impulses on the
// island's position and velocity arrays: warm starting, friction, a block
// solver for two-point contacts, restitution above the velocity threshold
// and non-linear position correction. Lives for one island solve; its arrays
// come from the stack allocator. Construction sets the velocity constraints up
// at the current positions and velocities.
class s2ContactSolver
{
public:
    explicit s2ContactSolver(const s2ContactSolverDef* def);
    ~s2ContactSolver();
    s2ContactSolver(const s2ContactSolver&) = delete;
    s2ContactSolver& operator=(const s2ContactSolver&) = delete;

    // Sets the velocity constraints up again, after the positions moved.
    void InitializeVelocityConstraints();
    void WarmStart();
    // One iteration.
    void SolveVelocityConstraints();
    // Keeps the impulses in the manifolds for the next step's warm start.
    void StoreImpulses();
    // One iteration; true when the largest penetration is within three
    // linear slops.
    bool SolvePositionConstraints();
    // One iteration that moves only the two bodies of a time-of-impact
    // event; true within one and a half linear slops.
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    const s2ContactVelocityConstraint* GetVelocityConstraints() const { return m_velocityConstraints; }

    s2TimeStep m_step;
    s2Position* m_positions;
    s2Velocity* m_velocities;
    s2StackAllocator* m_allocator;
    s2ContactPositionConstraint* m_positionConstraints;
    s2ContactVelocityConstraint* m_velocityConstraints;
    s2Contact** m_contacts;
    int32_t m_count;
    // One entry per island body, by island index; valid for the bodies the
    // contacts reach.
    s2BodyRotation* m_rotations;
    int32_t m_bodyCount;
    // The constraints by depth, in island order within a depth, for the
    // velocity iterations. A constraint's depth is one more than that of the
    // last earlier one that shares a body with it (0 without one).
    int32_t* m_velocityOrder;

private:
    void InitializeVelocityConstraint(s2ContactVelocityConstraint* vc, const s2ContactPositionConstraint* pc,
                                      const s2Manifold* manifold, float restitution);
    bool SolvePositions(int32_t toiIndexA, int32_t toiIndexB, bool toi);
};
