#include "Runtime/Physics2D/Solver/s2PulleyJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

namespace
{
// A rope shorter than this has no usable direction.
constexpr float kMinRopeLength = 10.0f * s2_linearSlop;

// Normalises the rope in place and returns its length; a short rope becomes 0.
float RopeDirection(s2Vec2& u)
{
    const float length = u.Length();
    if (length > kMinRopeLength)
        u *= 1.0f / length;
    else
        u.Set(0.0f, 0.0f);
    return length;
}

float PulleyMass(float mA, float iA, float ruA, float mB, float iB, float ruB, float ratio)
{
    const float massA = mA + iA * ruA * ruA;
    const float massB = mB + iB * ruB * ruB;
    const float invMass = massA + ratio * ratio * massB;
    return invMass > 0.0f ? 1.0f / invMass : 0.0f;
}
} // namespace

s2PulleyJoint::s2PulleyJoint(const s2PulleyJointDef* def)
    : s2Joint(def), m_groundAnchorA(def->groundAnchorA), m_groundAnchorB(def->groundAnchorB),
      m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB), m_lengthA(def->lengthA),
      m_lengthB(def->lengthB), m_ratio(def->ratio), m_constant(def->lengthA + def->ratio * def->lengthB),
      m_impulse(0.0f)
{
}

s2Vec2 s2PulleyJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2PulleyJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2PulleyJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_uB;
}

float s2PulleyJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void s2PulleyJoint::ShiftOrigin(const s2Vec2& newOrigin)
{
    m_groundAnchorA -= newOrigin;
    m_groundAnchorB -= newOrigin;
}

void s2PulleyJoint::InitVelocityConstraints(const s2SolverData& data)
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
    m_uA = cA + m_rA - m_groundAnchorA;
    m_uB = cB + m_rB - m_groundAnchorB;
    RopeDirection(m_uA);
    RopeDirection(m_uB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    m_mass = PulleyMass(mA, iA, s2Cross(m_rA, m_uA), mB, iB, s2Cross(m_rB, m_uB), m_ratio);

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        const s2Vec2 PA = -m_impulse * m_uA;
        const s2Vec2 PB = (-m_ratio * m_impulse) * m_uB;
        vA += mA * PA;
        wA += iA * s2Cross(m_rA, PA);
        vB += mB * PB;
        wB += iB * s2Cross(m_rB, PB);
    }
    else
    {
        m_impulse = 0.0f;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

void s2PulleyJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const s2Vec2 vpA = vA + s2Cross(wA, m_rA);
    const s2Vec2 vpB = vB + s2Cross(wB, m_rB);
    const float Cdot = -s2Dot(m_uA, vpA) - m_ratio * s2Dot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;

    const s2Vec2 PA = -impulse * m_uA;
    const s2Vec2 PB = (-m_ratio * impulse) * m_uB;
    vA += m_invMassA * PA;
    wA += m_invIA * s2Cross(m_rA, PA);
    vB += m_invMassB * PB;
    wB += m_invIB * s2Cross(m_rB, PB);

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2PulleyJoint::SolvePositionConstraints(const s2SolverData& data)
{
    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);

    const s2Rot qA(aA), qB(aB);
    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    s2Vec2 uA = cA + rA - m_groundAnchorA;
    s2Vec2 uB = cB + rB - m_groundAnchorB;
    const float lengthA = RopeDirection(uA);
    const float lengthB = RopeDirection(uB);

    const float mass = PulleyMass(m_invMassA, m_invIA, s2Cross(rA, uA), m_invMassB, m_invIB, s2Cross(rB, uB), m_ratio);
    const float C = m_constant - lengthA - m_ratio * lengthB;
    const float impulse = -mass * C;

    const s2Vec2 PA = -impulse * uA;
    const s2Vec2 PB = (-m_ratio * impulse) * uB;
    cA += m_invMassA * PA;
    aA += m_invIA * s2Cross(rA, PA);
    cB += m_invMassB * PB;
    aB += m_invIB * s2Cross(rB, PB);

    StorePositions(data, cA, aA, cB, aB);

    return (C < 0.0f ? -C : C) < s2_linearSlop;
}

void s2PulleyJoint::Dump()
{
    DumpHead("s2PulleyJointDef");
    DumpVec2("groundAnchorA", m_groundAnchorA);
    DumpVec2("groundAnchorB", m_groundAnchorB);
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("lengthA", m_lengthA);
    DumpFloat("lengthB", m_lengthB);
    DumpFloat("ratio", m_ratio);
    DumpTail();
}
