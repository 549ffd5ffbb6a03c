#include "Runtime/Physics2D/Solver/s2RopeJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include <algorithm>

s2RopeJoint::s2RopeJoint(const s2RopeJointDef* def)
    : s2Joint(def), m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB), m_maxLength(def->maxLength),
      m_impulse(0.0f), m_length(0.0f), m_state(e_inactiveLimit)
{
}

s2Vec2 s2RopeJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2RopeJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2RopeJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_u;
}

float s2RopeJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void s2RopeJoint::InitVelocityConstraints(const s2SolverData& data)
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
    m_u = cB + m_rB - cA - m_rA;

    m_length = m_u.Length();
    const float C = m_length - m_maxLength;
    m_state = C > 0.0f ? e_atUpperLimit : e_inactiveLimit;

    // Coinciding anchors give no direction to pull along.
    if (m_length <= s2_linearSlop)
    {
        m_u.Set(0.0f, 0.0f);
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }
    m_u *= 1.0f / m_length;

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const float crA = s2Cross(m_rA, m_u);
    const float crB = s2Cross(m_rB, m_u);
    const float invMass = mA + iA * crA * crA + mB + iB * crB * crB;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        const s2Vec2 P = m_impulse * m_u;
        vA -= mA * P;
        wA -= iA * s2Cross(m_rA, P);
        vB += mB * P;
        wB += iB * s2Cross(m_rB, P);
    }
    else
    {
        m_impulse = 0.0f;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

void s2RopeJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const s2Vec2 vpA = vA + s2Cross(wA, m_rA);
    const s2Vec2 vpB = vB + s2Cross(wB, m_rB);
    const float C = m_length - m_maxLength;
    float Cdot = s2Dot(m_u, vpB - vpA);

    // A slack rope may take up its slack within this step, no more.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;

    float impulse = -m_mass * Cdot;
    const float oldImpulse = m_impulse;
    m_impulse = std::min(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;

    const s2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * s2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * s2Cross(m_rB, P);

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2RopeJoint::SolvePositionConstraints(const s2SolverData& data)
{
    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);

    const s2Rot qA(aA), qB(aB);
    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    s2Vec2 u = cB + rB - cA - rA;

    const float length = u.Normalize();
    const float C = std::clamp(length - m_maxLength, 0.0f, s2_solverSettings.maxLinearCorrection);

    const float impulse = -m_mass * C;
    const s2Vec2 P = impulse * u;
    cA -= m_invMassA * P;
    aA -= m_invIA * s2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * s2Cross(rB, P);

    StorePositions(data, cA, aA, cB, aB);

    return length - m_maxLength < s2_linearSlop;
}

void s2RopeJoint::Dump()
{
    DumpHead("s2RopeJointDef");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("maxLength", m_maxLength);
    DumpTail();
}
