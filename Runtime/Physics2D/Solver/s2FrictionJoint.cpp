/*
 * Drives the relative velocity of two anchors and the relative spin of their bodies toward zero
 * with impulses capped per step. InitVelocityConstraints must run first in each step, since it
 * prepares the lever arms and effective masses that the velocity iterations share. The two impulse
 * totals grow over the iterations and carry into the next step's warm start.
 */
#include "Runtime/Physics2D/Solver/s2FrictionJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"

#include <algorithm>

s2FrictionJoint::s2FrictionJoint(const s2FrictionJointDef* def)
    : s2Joint(def), m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB), m_maxForce(def->maxForce),
      m_maxTorque(def->maxTorque), m_angularImpulse(0.0f)
{
}

s2Vec2 s2FrictionJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2FrictionJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2FrictionJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_linearImpulse;
}

float s2FrictionJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_angularImpulse;
}

void s2FrictionJoint::InitVelocityConstraints(const s2SolverData& data)
{
    CacheSolverBodies();

    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const s2Rot qA(aA), qB(aB);
    m_rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = s2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    PointAngleMatrix(mA, mB, iA, iB, m_rA, m_rB).GetInverse22(&m_linearMass);
    m_angularMass = iA + iB;
    // If neither body can turn, the sum stays 0 and the angular part yields no impulse instead of
    // dividing by zero.
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    WarmStartPointAndAngle(data, m_linearImpulse, m_angularImpulse, m_rA, m_rB, vA, wA, vB, wB);
}

void s2FrictionJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const float h = data.step.dt;

    // The bounds are impulses per step, so the force bound holds for any dt.
    {
        const float Cdot = wB - wA;
        const float oldImpulse = m_angularImpulse;
        const float maxImpulse = h * m_maxTorque;
        // The total is clamped, not the increment, so later iterations can take impulse back. With
        // a bound of 2, a total of 1.5 and a correction of 1, only 0.5 is applied.
        m_angularImpulse = std::clamp(oldImpulse - m_angularMass * Cdot, -maxImpulse, maxImpulse);
        const float impulse = m_angularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        // Uses the spins the angular block has just changed.
        const s2Vec2 Cdot = vB + s2Cross(wB, m_rB) - vA - s2Cross(wA, m_rA);
        const s2Vec2 oldImpulse = m_linearImpulse;
        m_linearImpulse += -s2Mul22(m_linearMass, Cdot);

        const float maxImpulse = h * m_maxForce;
        // Bounding the length treats all directions alike: a total of (3, 4) with a bound of 2.5
        // is halved to (1.5, 2).
        if (m_linearImpulse.LengthSquared() > maxImpulse * maxImpulse)
            m_linearImpulse *= maxImpulse / m_linearImpulse.Length();

        const s2Vec2 impulse = m_linearImpulse - oldImpulse;
        vA -= mA * impulse;
        wA -= iA * s2Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * s2Cross(m_rB, impulse);
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2FrictionJoint::SolvePositionConstraints(const s2SolverData&)
{
    // Friction has no position error, so it never prolongs the island's position iterations.
    return true;
}

void s2FrictionJoint::Dump()
{
    DumpHead("s2FrictionJointDef");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("maxForce", m_maxForce);
    DumpFloat("maxTorque", m_maxTorque);
    DumpTail();
}
