/*
 * Pulls bodyB towards a wanted offset and angle from bodyA by velocity constraints alone.
 * InitVelocityConstraints works out arms, masses and errors once per step and hands the stored
 * impulses to warm starting; each SolveVelocityConstraints call then adds to those impulses and
 * clamps their totals. The limits therefore hold for the impulse of the whole step, not for one
 * iteration.
 */
#include "Runtime/Physics2D/Solver/s2MotorJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"

#include <algorithm>

s2MotorJoint::s2MotorJoint(const s2MotorJointDef* def)
    : s2Joint(def), m_linearOffset(def->linearOffset), m_angularOffset(def->angularOffset), m_maxForce(def->maxForce),
      m_maxTorque(def->maxTorque), m_correctionFactor(def->correctionFactor), m_angularImpulse(0.0f),
      m_angularError(0.0f)
{
}

s2Vec2 s2MotorJoint::GetAnchorA() const
{
    return m_bodyA->GetPosition();
}

s2Vec2 s2MotorJoint::GetAnchorB() const
{
    return m_bodyB->GetPosition();
}

s2Vec2 s2MotorJoint::GetReactionForce(float inv_dt) const
{
    // Force is impulse over time: an impulse of 0.5 at inv_dt 60 reports 30.
    return inv_dt * m_linearImpulse;
}

float s2MotorJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_angularImpulse;
}

void s2MotorJoint::InitVelocityConstraints(const s2SolverData& data)
{
    CacheSolverBodies();

    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    // The anchors are the bodies' origins.
    const s2Rot qA(aA), qB(aB);
    // The arm runs from the centre of mass to the body's origin, hence the negated local centre.
    m_rA = s2Mul(qA, -m_localCenterA);
    m_rB = s2Mul(qB, -m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    PointAngleMatrix(mA, mB, iA, iB, m_rA, m_rB).GetInverse22(&m_linearMass);
    // Two bodies that cannot turn leave 0 here, and the angular row then adds no impulse.
    m_angularMass = iA + iB;
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    // The offset turns with bodyA: at 90 degrees, an offset of (1, 0) asks for bodyB one unit
    // along world +y.
    m_linearError = cB + m_rB - cA - m_rA - s2Mul(qA, m_linearOffset);
    m_angularError = aB - aA - m_angularOffset;

    WarmStartPointAndAngle(data, m_linearImpulse, m_angularImpulse, m_rA, m_rB, vA, wA, vB, wB);
}

void s2MotorJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const float h = data.step.dt;
    const float inv_h = data.step.inv_dt;

    {
        // The error becomes a bias speed: 0.1 rad with factor 0.3 and inv_h 60 asks for 1.8 rad/s
        // of correction.
        const float Cdot = wB - wA + inv_h * m_correctionFactor * m_angularError;
        const float oldImpulse = m_angularImpulse;
        const float maxImpulse = h * m_maxTorque;
        // With a maximum of 1, a total of 0.8 and a wanted 0.5 more, the total stops at 1 and only
        // 0.2 is applied.
        m_angularImpulse = std::clamp(oldImpulse - m_angularMass * Cdot, -maxImpulse, maxImpulse);
        const float impulse = m_angularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        const s2Vec2 Cdot =
            vB + s2Cross(wB, m_rB) - vA - s2Cross(wA, m_rA) + (inv_h * m_correctionFactor) * m_linearError;
        const s2Vec2 oldImpulse = m_linearImpulse;
        m_linearImpulse += -s2Mul22(m_linearMass, Cdot);

        const float maxImpulse = h * m_maxForce;
        // The limit is a circle: scaling keeps the direction, and a zero impulse never reaches the
        // division.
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

bool s2MotorJoint::SolvePositionConstraints(const s2SolverData&)
{
    return true;
}

void s2MotorJoint::Dump()
{
    DumpHead("s2MotorJointDef");
    DumpVec2("linearOffset", m_linearOffset);
    DumpFloat("angularOffset", m_angularOffset);
    DumpFloat("maxForce", m_maxForce);
    DumpFloat("maxTorque", m_maxTorque);
    DumpFloat("correctionFactor", m_correctionFactor);
    DumpTail();
}
