/*
 * Holds two anchors a set distance apart by applying equal and opposite impulses along the line
 * between them. InitVelocityConstraints has to run first in a step: it derives the direction,
 * lever arms, effective mass and spring terms that SolveVelocityConstraints reads.
 * SolvePositionConstraints then shifts the bodies themselves to remove leftover length error,
 * reusing the effective mass but working out direction and arms afresh. The accumulated impulse
 * lives on between steps for warm starting.
 */
#include "Runtime/Physics2D/Solver/s2DistanceJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include <algorithm>

s2DistanceJoint::s2DistanceJoint(const s2DistanceJointDef* def)
    : s2Joint(def), m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB), m_length(def->length),
      m_frequencyHz(def->frequencyHz), m_dampingRatio(def->dampingRatio), m_impulse(0.0f), m_mass(0.0f), m_gamma(0.0f),
      m_bias(0.0f)
{
}

s2Vec2 s2DistanceJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2DistanceJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2DistanceJoint::GetReactionForce(float inv_dt) const
{
    // An impulse is force times time, so multiplying by the inverse step gives the force on body
    // B.
    return (inv_dt * m_impulse) * m_u;
}

float s2DistanceJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void s2DistanceJoint::InitVelocityConstraints(const s2SolverData& data)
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

    const float length = m_u.Length();
    // A near-zero vector has no dependable direction and its inverse length would be huge; the
    // zero axis makes every velocity impulse vector P zero instead.
    if (length > s2_linearSlop)
        m_u *= 1.0f / length;
    else
        m_u.Set(0.0f, 0.0f);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const float crA = s2Cross(m_rA, m_u);
    const float crB = s2Cross(m_rB, m_u);
    // Inverse effective mass along m_u. Inverse masses of 0.5 each with both arms parallel to m_u
    // give 1, so m_mass is 1; if neither body can move the sum is 0 and m_mass stays 0.
    float invMass = mA + iA * crA * crA + mB + iB * crB * crB;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        const float C = length - m_length;
        const float omega = 6.2831855f * m_frequencyHz;
        const float d = 2.0f * m_mass * m_dampingRatio * omega;
        const float k = m_mass * omega * omega;
        const float h = data.step.dt;
        // Spring and damper folded into a softness and a bias. With m_mass 1, omega 10, damping
        // ratio 0.5 and h 0.01, d is 10 and k is 100, so the sum is 0.11, m_gamma about 9.09 and
        // m_bias about 9.09 times C.
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;

        invMass += m_gamma;
        m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // The stored impulse belongs to the previous step's length, so it is rescaled before being
        // applied again.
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

void s2DistanceJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const s2Vec2 vpA = vA + s2Cross(wA, m_rA);
    const s2Vec2 vpB = vB + s2Cross(wB, m_rB);
    const float Cdot = s2Dot(m_u, vpB - vpA);

    // The total impulse so far feeds back through m_gamma, which lets a spring yield; for a rigid
    // joint both extra terms are 0. Nothing is clamped, so the joint can push as well as pull.
    const float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;

    const s2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * s2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * s2Cross(m_rB, P);

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2DistanceJoint::SolvePositionConstraints(const s2SolverData& data)
{
    // A spring is left to its velocity terms.
    if (m_frequencyHz > 0.0f)
        return true;

    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);

    const s2Rot qA(aA), qB(aB);
    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    s2Vec2 u = cB + rB - cA - rA;

    const float length = u.Normalize();
    const float maxCorrection = s2_solverSettings.maxLinearCorrection;
    const float C = std::clamp(length - m_length, -maxCorrection, maxCorrection);

    const float impulse = -m_mass * C;
    const s2Vec2 P = impulse * u;
    cA -= m_invMassA * P;
    aA -= m_invIA * s2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * s2Cross(rB, P);

    StorePositions(data, cA, aA, cB, aB);

    // C was measured before this correction, so a pass that fixes a large error still returns
    // false.
    return (C < 0.0f ? -C : C) < s2_linearSlop;
}

void s2DistanceJoint::Dump()
{
    DumpHead("s2DistanceJointDef");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("length", m_length);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpTail();
}
