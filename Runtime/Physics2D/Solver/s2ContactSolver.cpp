#include "Runtime/Physics2D/Solver/s2ContactSolver.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2StackAllocator.h"

#include <bit>
#include <cstdint>

namespace
{
// Beyond this condition number the two-point block is too ill-conditioned.
constexpr float kMaxConditionNumber = 1000.0f;

// How many contacts ahead the passes over the island's contacts fetch.
constexpr int32_t kContactPrefetch = 8;
constexpr int32_t kBodyPrefetch = 4;

s2Vec2 Tangent(const s2Vec2& normal)
{
    return s2Vec2(normal.y, -normal.x);
}

s2Mat22 Inverse(const s2Mat22& m)
{
    const float a = m.ex.x;
    const float b = m.ey.x;
    const float c = m.ex.y;
    const float d = m.ey.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    return s2Mat22(s2Vec2(det * d, -det * c), s2Vec2(-det * b, det * a));
}

s2Vec2 Mul(const s2Mat22& m, const s2Vec2& v)
{
    return s2Vec2(m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y);
}

// The same transform as TransformOf(position, localCenter), with the
// rotation taken from the body's cache entry and computed again only when the
// angle's bits changed since: a point without a correction, and every body
// during the velocity set-up, leaves the angle as it was.
s2Transform CachedTransformOf(s2BodyRotation* cached, const s2Position& position, const s2Vec2& localCenter)
{
    const uint32_t bits = std::bit_cast<uint32_t>(position.a);
    if (bits != cached->angleBits)
    {
        cached->angleBits = bits;
        cached->q.Set(position.a);
    }
    s2Transform xf;
    xf.q = cached->q;
    xf.p = position.c - s2Mul(xf.q, localCenter);
    return xf;
}

// The velocities of one constraint's two bodies, read once and written back
// once.
struct s2ConstraintVelocities
{
    s2ConstraintVelocities(s2Velocity* velocities, const s2ContactVelocityConstraint* vc)
        : all(velocities), indexA(vc->indexA), indexB(vc->indexB), mA(vc->invMassA), iA(vc->invIA), mB(vc->invMassB),
          iB(vc->invIB), vA(velocities[vc->indexA].v), wA(velocities[vc->indexA].w), vB(velocities[vc->indexB].v),
          wB(velocities[vc->indexB].w)
    {
    }

    // The impulse P at the point: against A, for B.
    void Apply(const s2VelocityConstraintPoint* vcp, const s2Vec2& P)
    {
        vA -= mA * P;
        wA -= iA * s2Cross(vcp->rA, P);
        vB += mB * P;
        wB += iB * s2Cross(vcp->rB, P);
    }

    void Store() const
    {
        all[indexA].v = vA;
        all[indexA].w = wA;
        all[indexB].v = vB;
        all[indexB].w = wB;
    }

    s2Velocity* all;
    int32_t indexA;
    int32_t indexB;
    float mA;
    float iA;
    float mB;
    float iB;
    s2Vec2 vA;
    float wA;
    s2Vec2 vB;
    float wB;
};

// One point of a position constraint in world space.
struct s2PositionSolverManifold
{
    void Initialize(const s2ContactPositionConstraint* pc, const s2Transform& xfA, const s2Transform& xfB,
                    int32_t index)
    {
        switch (pc->type)
        {
        case s2Manifold::e_circles:
        {
            const s2Vec2 pointA = s2Mul(xfA, pc->localPoint);
            const s2Vec2 pointB = s2Mul(xfB, pc->localPoints[0]);
            normal = pointB - pointA;
            normal.Normalize();
            point = 0.5f * (pointA + pointB);
            separation = s2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
            break;
        }
        case s2Manifold::e_faceA:
        {
            normal = s2Mul(xfA.q, pc->localNormal);
            const s2Vec2 planePoint = s2Mul(xfA, pc->localPoint);
            const s2Vec2 clipPoint = s2Mul(xfB, pc->localPoints[index]);
            separation = s2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            break;
        }
        case s2Manifold::e_faceB:
        {
            normal = s2Mul(xfB.q, pc->localNormal);
            const s2Vec2 planePoint = s2Mul(xfB, pc->localPoint);
            const s2Vec2 clipPoint = s2Mul(xfA, pc->localPoints[index]);
            separation = s2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            // The normal points from A to B.
            normal = -normal;
            break;
        }
        }
    }

    s2Vec2 normal;
    s2Vec2 point;
    float separation = 0.0f;
};
} // namespace

s2ContactSolver::s2ContactSolver(const s2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;
    m_bodyCount = def->bodyCount;
    m_positionConstraints = static_cast<s2ContactPositionConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(s2ContactPositionConstraint))));
    m_velocityConstraints = static_cast<s2ContactVelocityConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(s2ContactVelocityConstraint))));
    m_rotations =
        static_cast<s2BodyRotation*>(m_allocator->Allocate(m_bodyCount * static_cast<int32_t>(sizeof(s2BodyRotation))));
    // The order, and behind it while the order is worked out: each
    // constraint's depth, then how many constraints each depth has.
    m_velocityOrder =
        static_cast<int32_t*>(m_allocator->Allocate((3 * m_count + 1) * static_cast<int32_t>(sizeof(int32_t))));
    int32_t* depths = m_velocityOrder + m_count;
    int32_t* depthStarts = depths + m_count;
    for (int32_t d = 0; d <= m_count; ++d)
        depthStarts[d] = 0;

    // Bits that differ from every body's angle: a rotation is computed the
    // first time a contact reaches its body, and every body a contact reaches
    // is reached in the loop below, before anything moves.
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        m_rotations[i].angleBits = ~std::bit_cast<uint32_t>(m_positions[i].a);
        m_rotations[i].depth = 0;
    }

    // One pass: each contact is read once and its constraints are written
    // once, while its lines are hot.
    for (int32_t i = 0; i < m_count; ++i)
    {
        // The contacts lie scattered in the block allocator: fetch a few
        // ahead, and their bodies a little less far.
        if (i + kContactPrefetch < m_count)
            s2PrefetchContact(m_contacts[i + kContactPrefetch]);
        if (i + kBodyPrefetch < m_count)
        {
            const s2Contact* ahead = m_contacts[i + kBodyPrefetch];
            __builtin_prefetch(ahead->GetBodyA());
            __builtin_prefetch(&ahead->GetBodyA()->m_invMass);
            __builtin_prefetch(ahead->GetBodyB());
            __builtin_prefetch(&ahead->GetBodyB()->m_invMass);
        }

        s2Contact* contact = m_contacts[i];
        const s2Body* bodyA = contact->GetBodyA();
        const s2Body* bodyB = contact->GetBodyB();
        const s2Manifold* manifold = contact->GetManifold();
        const int32_t pointCount = manifold->pointCount;

        s2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = bodyA->m_islandIndex;
        pc->indexB = bodyB->m_islandIndex;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = contact->m_radiusA;
        pc->radiusB = contact->m_radiusB;
        pc->type = manifold->type;

        s2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->GetFriction();
        vc->indexA = bodyA->m_islandIndex;
        vc->indexB = bodyB->m_islandIndex;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;

        s2BodyRotation* entryA = m_rotations + vc->indexA;
        s2BodyRotation* entryB = m_rotations + vc->indexB;
        const int32_t depth = s2Max(entryA->depth, entryB->depth);
        entryA->depth = depth + 1;
        entryB->depth = depth + 1;
        depths[i] = depth;
        ++depthStarts[depth + 1];

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const s2ManifoldPoint* mp = manifold->points + j;
            s2VelocityConstraintPoint* vcp = vc->points + j;
            if (m_step.warmStarting)
            {
                vcp->normalImpulse = m_step.dtRatio * mp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * mp->tangentImpulse;
            }
            else
            {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            pc->localPoints[j] = mp->localPoint;
        }

        InitializeVelocityConstraint(vc, pc, manifold, contact->GetRestitution());
    }

    // A velocity iteration reads and writes the two bodies of each
    // constraint and nothing that another constraint touches, so a
    // constraint needs only the earlier ones it shares a body with to be
    // done first, and those have smaller depths. By depth, then in island
    // order, each body sees the same changes in the same order as in island
    // order (the same bits), while neighbours of one depth share no body and
    // their work overlaps instead of waiting on each other. Static bodies
    // count: the iterations write them too.
    for (int32_t d = 1; d <= m_count; ++d)
        depthStarts[d] += depthStarts[d - 1];
    for (int32_t i = 0; i < m_count; ++i)
        m_velocityOrder[depthStarts[depths[i]]++] = i;
}

s2ContactSolver::~s2ContactSolver()
{
    m_allocator->Free(m_velocityOrder);
    m_allocator->Free(m_rotations);
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

void s2ContactSolver::InitializeVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const s2ContactPositionConstraint* pc = m_positionConstraints + i;
        // The manifold as copied at construction.
        s2Manifold manifold;
        manifold.type = pc->type;
        manifold.localNormal = pc->localNormal;
        manifold.localPoint = pc->localPoint;
        manifold.pointCount = pc->pointCount;
        for (int32_t j = 0; j < pc->pointCount; ++j)
            manifold.points[j].localPoint = pc->localPoints[j];
        InitializeVelocityConstraint(m_velocityConstraints + i, pc, &manifold, m_contacts[i]->GetRestitution());
    }
}

void s2ContactSolver::InitializeVelocityConstraint(s2ContactVelocityConstraint* vc,
                                                   const s2ContactPositionConstraint* pc, const s2Manifold* manifold,
                                                   float restitution)
{
    const float velocityThreshold = s2_solverSettings.velocityThreshold;
    // A set-up again may follow one that dropped a point.
    vc->pointCount = pc->pointCount;
    vc->K = s2Mat22();
    vc->normalMass = s2Mat22();
    vc->tangentCoupling = 0.0f;
    vc->normalCoupling[0][1] = 0.0f;
    vc->normalCoupling[1][0] = 0.0f;
    vc->normalCoupling[1][1] = 0.0f;

    const int32_t indexA = vc->indexA;
    const int32_t indexB = vc->indexB;
    const float mA = vc->invMassA;
    const float mB = vc->invMassB;
    const float iA = vc->invIA;
    const float iB = vc->invIB;

    const s2Vec2 cA = m_positions[indexA].c;
    const s2Vec2 cB = m_positions[indexB].c;
    const s2Vec2 vA = m_velocities[indexA].v;
    const float wA = m_velocities[indexA].w;
    const s2Vec2 vB = m_velocities[indexB].v;
    const float wB = m_velocities[indexB].w;

    const s2Transform xfA = CachedTransformOf(m_rotations + indexA, m_positions[indexA], pc->localCenterA);
    const s2Transform xfB = CachedTransformOf(m_rotations + indexB, m_positions[indexB], pc->localCenterB);

    s2WorldManifold worldManifold;
    worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);
    vc->normal = worldManifold.normal;
    const s2Vec2 tangent = Tangent(vc->normal);

    for (int32_t j = 0; j < vc->pointCount; ++j)
    {
        s2VelocityConstraintPoint* vcp = vc->points + j;
        vcp->rA = worldManifold.points[j] - cA;
        vcp->rB = worldManifold.points[j] - cB;

        const float rnA = s2Cross(vcp->rA, vc->normal);
        const float rnB = s2Cross(vcp->rB, vc->normal);
        const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

        const float rtA = s2Cross(vcp->rA, tangent);
        const float rtB = s2Cross(vcp->rB, tangent);
        const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
        vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

        vcp->rnA = rnA;
        vcp->rnB = rnB;
        vcp->rtA = rtA;
        vcp->rtB = rtB;
        vcp->angularNormalA = iA * rnA;
        vcp->angularNormalB = iB * rnB;
        vcp->angularTangentA = iA * rtA;
        vcp->angularTangentB = iB * rtB;
        // Only the turns carry a tangent impulse into a normal velocity:
        // tangent and normal are orthogonal.
        vc->normalCoupling[j][j] = vcp->angularTangentA * rnA + vcp->angularTangentB * rnB;

        vcp->velocityBias = 0.0f;
        const float vRel = s2Dot(vc->normal, vB + s2Cross(wB, vcp->rB) - vA - s2Cross(wA, vcp->rA));
        if (vRel < -velocityThreshold)
            vcp->velocityBias = -restitution * vRel;
    }

    if (vc->pointCount == 2)
    {
        const s2VelocityConstraintPoint* vcp1 = vc->points;
        const s2VelocityConstraintPoint* vcp2 = vc->points + 1;
        const float rn1A = vcp1->rnA;
        const float rn1B = vcp1->rnB;
        const float rn2A = vcp2->rnA;
        const float rn2B = vcp2->rnB;

        const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
        const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
        const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;

        vc->tangentCoupling = mA + mB + iA * vcp1->rtA * vcp2->rtA + iB * vcp1->rtB * vcp2->rtB;
        vc->normalCoupling[0][1] = vcp1->angularTangentA * vcp2->rnA + vcp1->angularTangentB * vcp2->rnB;
        vc->normalCoupling[1][0] = vcp2->angularTangentA * vcp1->rnA + vcp2->angularTangentB * vcp1->rnB;
        if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
        {
            vc->K = s2Mat22(s2Vec2(k11, k12), s2Vec2(k12, k22));
            vc->normalMass = Inverse(vc->K);
        }
        else
        {
            // Nearly the same point twice: keep the first.
            vc->pointCount = 1;
        }
    }
}

void s2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const s2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        s2ConstraintVelocities bodies(m_velocities, vc);
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            const s2VelocityConstraintPoint* vcp = vc->points + j;
            bodies.Apply(vcp, vcp->normalImpulse * vc->normal + vcp->tangentImpulse * Tangent(vc->normal));
        }
        bodies.Store();
    }
}

void s2ContactSolver::SolveVelocityConstraints()
{
    // Each relative velocity along a direction d is d · (vB - vA) plus the
    // bodies' turns times the crosses of their offsets with d, all cached at
    // set-up. The points' velocities are read once from the bodies; what the
    // friction impulses do to the later ones comes in through the coupling
    // terms, and the bodies take the contact's impulses together at the end.
    for (int32_t k = 0; k < m_count; ++k)
    {
        s2ContactVelocityConstraint* vc = m_velocityConstraints + m_velocityOrder[k];
        const int32_t pointCount = vc->pointCount;
        if (pointCount == 0)
            continue;
        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA;
        const float mB = vc->invMassB;
        s2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        s2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        const s2Vec2 normal = vc->normal;
        const s2Vec2 tangent = Tangent(normal);
        const float friction = vc->friction;
        const s2Vec2 dv = vB - vA;
        const float dvt = s2Dot(dv, tangent);
        const float dvn = s2Dot(dv, normal);

        // Friction first: its bound depends on the normal impulse, and
        // non-penetration matters more.
        s2VelocityConstraintPoint* cp1 = vc->points;
        const float vt1 = dvt + wB * cp1->rtB - wA * cp1->rtA;
        float vn1 = dvn + wB * cp1->rnB - wA * cp1->rnA;
        const float maxFriction1 = friction * cp1->normalImpulse;
        const float newTangent1 =
            s2Min(s2Max(cp1->tangentImpulse - cp1->tangentMass * vt1, -maxFriction1), maxFriction1);
        const float lambda1 = newTangent1 - cp1->tangentImpulse;
        cp1->tangentImpulse = newTangent1;
        float tangentImpulse = lambda1;
        float turnA = lambda1 * cp1->angularTangentA;
        float turnB = lambda1 * cp1->angularTangentB;
        vn1 += lambda1 * vc->normalCoupling[0][0];

        float normalImpulse;
        if (pointCount == 1)
        {
            const float newImpulse = s2Max(cp1->normalImpulse - cp1->normalMass * (vn1 - cp1->velocityBias), 0.0f);
            const float lambda = newImpulse - cp1->normalImpulse;
            cp1->normalImpulse = newImpulse;
            normalImpulse = lambda;
            turnA += lambda * cp1->angularNormalA;
            turnB += lambda * cp1->angularNormalB;
        }
        else
        {
            s2VelocityConstraintPoint* cp2 = vc->points + 1;
            const float vt2 = dvt + wB * cp2->rtB - wA * cp2->rtA + lambda1 * vc->tangentCoupling;
            float vn2 = dvn + wB * cp2->rnB - wA * cp2->rnA + lambda1 * vc->normalCoupling[0][1];
            const float maxFriction2 = friction * cp2->normalImpulse;
            const float newTangent2 =
                s2Min(s2Max(cp2->tangentImpulse - cp2->tangentMass * vt2, -maxFriction2), maxFriction2);
            const float lambda2 = newTangent2 - cp2->tangentImpulse;
            cp2->tangentImpulse = newTangent2;
            tangentImpulse += lambda2;
            turnA += lambda2 * cp2->angularTangentA;
            turnB += lambda2 * cp2->angularTangentB;
            vn1 += lambda2 * vc->normalCoupling[1][0];
            vn2 += lambda2 * vc->normalCoupling[1][1];

            // The two normal impulses together, as a linear complementarity
            // problem solved by enumerating its four cases.
            const s2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);
            const s2Vec2 b = s2Vec2(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias) - Mul(vc->K, a);
            const float k12 = vc->K.ex.y;

            s2Vec2 x;
            bool solved = false;
            x = -Mul(vc->normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
                solved = true;
            if (!solved)
            {
                x.Set(-cp1->normalMass * b.x, 0.0f);
                if (x.x >= 0.0f && k12 * x.x + b.y >= 0.0f)
                    solved = true;
            }
            if (!solved)
            {
                x.Set(0.0f, -cp2->normalMass * b.y);
                if (x.y >= 0.0f && k12 * x.y + b.x >= 0.0f)
                    solved = true;
            }
            if (!solved)
            {
                x.Set(0.0f, 0.0f);
                if (b.x >= 0.0f && b.y >= 0.0f)
                    solved = true;
            }

            normalImpulse = 0.0f;
            if (solved)
            {
                const s2Vec2 d = x - a;
                normalImpulse = d.x + d.y;
                turnA += d.x * cp1->angularNormalA + d.y * cp2->angularNormalA;
                turnB += d.x * cp1->angularNormalB + d.y * cp2->angularNormalB;
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        const s2Vec2 P = tangentImpulse * tangent + normalImpulse * normal;
        vA -= mA * P;
        wA -= turnA;
        vB += mB * P;
        wB += turnB;
        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

void s2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (i + kContactPrefetch < m_count)
            s2PrefetchContact(m_contacts[i + kContactPrefetch]);
        const s2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        s2Manifold* manifold = m_contacts[i]->GetManifold();
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

bool s2ContactSolver::SolvePositionConstraints()
{
    return SolvePositions(-1, -1, false);
}

bool s2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    return SolvePositions(toiIndexA, toiIndexB, true);
}

bool s2ContactSolver::SolvePositions(int32_t toiIndexA, int32_t toiIndexB, bool toi)
{
    const float factor = toi ? s2_solverSettings.toiBaumgarte : s2_solverSettings.baumgarte;
    const float maxCorrection = s2_solverSettings.maxLinearCorrection;
    float minSeparation = 0.0f;

    for (int32_t i = 0; i < m_count; ++i)
    {
        const s2ContactPositionConstraint* pc = m_positionConstraints + i;
        const int32_t indexA = pc->indexA;
        const int32_t indexB = pc->indexB;
        const s2Vec2 localCenterA = pc->localCenterA;
        const s2Vec2 localCenterB = pc->localCenterB;

        float mA = pc->invMassA;
        float iA = pc->invIA;
        float mB = pc->invMassB;
        float iB = pc->invIB;
        if (toi)
        {
            // Only the two bodies of the event move.
            if (indexA != toiIndexA && indexA != toiIndexB)
            {
                mA = 0.0f;
                iA = 0.0f;
            }
            if (indexB != toiIndexA && indexB != toiIndexB)
            {
                mB = 0.0f;
                iB = 0.0f;
            }
        }

        s2Position posA = m_positions[indexA];
        s2Position posB = m_positions[indexB];

        for (int32_t j = 0; j < pc->pointCount; ++j)
        {
            const s2Transform xfA = CachedTransformOf(m_rotations + indexA, posA, localCenterA);
            const s2Transform xfB = CachedTransformOf(m_rotations + indexB, posB, localCenterB);

            s2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            const s2Vec2 normal = psm.normal;
            const s2Vec2 rA = psm.point - posA.c;
            const s2Vec2 rB = psm.point - posB.c;
            minSeparation = s2Min(minSeparation, psm.separation);

            const float C = s2Min(s2Max(factor * (psm.separation + s2_linearSlop), -maxCorrection), 0.0f);
            // Within the slop nothing moves, and the bodies' rotations stay
            // valid for the next point.
            if (C == 0.0f)
                continue;
            const float rnA = s2Cross(rA, normal);
            const float rnB = s2Cross(rB, normal);
            const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            const float impulse = K > 0.0f ? -C / K : 0.0f;
            const s2Vec2 P = impulse * normal;

            posA.c -= mA * P;
            posA.a -= iA * (impulse * rnA);
            posB.c += mB * P;
            posB.a += iB * (impulse * rnB);
        }

        m_positions[indexA] = posA;
        m_positions[indexB] = posB;
    }

    const float tolerance = toi ? -1.5f * s2_linearSlop : -3.0f * s2_linearSlop;
    return minSeparation >= tolerance;
}
