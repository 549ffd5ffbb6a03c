/*
 * Keeps body B's anchor on a line fixed in body A, with an optional spring along the line and an
 * optional motor on the relative spin. InitVelocityConstraints computes the world axes, lever arms
 * and masses that the other two solver methods read, so it has to run first in a step. The
 * velocity passes accumulate one impulse each for line, spring and motor, which the next step may
 * start from. The position pass corrects only the distance from the line; travel along it and
 * rotation remain free.
 */
#include "Runtime/Physics2D/Solver/s2WheelJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include <cmath>

// Both anchors come from the same world point, so they coincide at the bodies' current poses. The
// axis is a direction and is therefore only rotated, not translated. It is stored at the length
// given and should be a unit vector, since its length scales the error compared with the slop.
void s2WheelJointDef::Initialize(s2Body* inBodyA, s2Body* inBodyB, const s2Vec2& anchor, const s2Vec2& axis)
{
    bodyA = inBodyA;
    bodyB = inBodyB;
    localAnchorA = s2MulT(bodyA->GetTransform(), anchor);
    localAnchorB = s2MulT(bodyB->GetTransform(), anchor);
    localAxisA = s2MulT(bodyA->GetTransform().q, axis);
}

// The line's normal is derived from the axis here, so the two stay perpendicular.
s2WheelJoint::s2WheelJoint(const s2WheelJointDef* def)
    : s2Joint(def), m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB),
      m_localXAxisA(def->localAxisA), m_localYAxisA(s2Cross(1.0f, def->localAxisA)), m_enableMotor(def->enableMotor),
      m_maxMotorTorque(def->maxMotorTorque), m_motorSpeed(def->motorSpeed), m_frequencyHz(def->frequencyHz),
      m_dampingRatio(def->dampingRatio), m_impulse(0.0f), m_springImpulse(0.0f), m_motorImpulse(0.0f),
      m_springMass(0.0f), m_bias(0.0f), m_gamma(0.0f)
{
}

s2Vec2 s2WheelJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2WheelJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2WheelJoint::GetReactionForce(float inv_dt) const
{
    // The line's impulse acts across the axis and the spring's along it, so the two parts add as
    // vectors.
    return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax);
}

float s2WheelJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_motorImpulse;
}

void s2WheelJoint::InitVelocityConstraints(const s2SolverData& data)
{
    CacheSolverBodies();

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const s2Rot qA(aA), qB(aB);
    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    const s2Vec2 d = cB + rB - cA - rA;

    // The point-on-line constraint.
    m_ay = s2Mul(qA, m_localYAxisA);
    // The force acts at B's anchor, so A's arm runs from its centre to that point, d + rA, and not
    // just to its own anchor.
    m_sAy = s2Cross(d + rA, m_ay);
    m_sBy = s2Cross(rB, m_ay);
    m_mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
    // Two immovable bodies leave the sum at 0, and the zero mass then yields zero impulses instead
    // of a division by zero.
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = s2Mul(qA, m_localXAxisA);
        m_sAx = s2Cross(d + rA, m_ax);
        m_sBx = s2Cross(rB, m_ax);
        const float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            // First holds the plain mass, which damping and stiffness are derived from, and is
            // replaced by the softened mass at the end; the order matters. With invMass = 0.5, 2
            // Hz, a damping ratio of 0.7 and h = 0.02, the plain mass is 2, damping 35.2, k 315.8,
            // gamma 1 / 0.83 = 1.205, the bias 7.61 * C and the final mass 1 / 1.705 = 0.587.
            m_springMass = 1.0f / invMass;
            const float C = s2Dot(d, m_ax);
            const float omega = 6.2831855f * m_frequencyHz;
            const float damping = 2.0f * m_springMass * m_dampingRatio * omega;
            const float k = m_springMass * omega * omega;
            const float h = data.step.dt;
            m_gamma = h * (damping + h * k);
            if (m_gamma > 0.0f)
                m_gamma = 1.0f / m_gamma;
            m_bias = C * h * k * m_gamma;
            m_springMass = invMass + m_gamma;
            if (m_springMass > 0.0f)
                m_springMass = 1.0f / m_springMass;
        }
    }
    else
    {
        // m_ax is not refreshed without a spring; the zero impulse keeps it out of the warm start
        // and the reaction force.
        m_springImpulse = 0.0f;
    }

    if (m_enableMotor)
    {
        m_motorMass = iA + iB;
        if (m_motorMass > 0.0f)
            m_motorMass = 1.0f / m_motorMass;
    }
    else
    {
        m_motorMass = 0.0f;
        // Clearing the impulse keeps a motor that is switched on again later from starting with an
        // old torque.
        m_motorImpulse = 0.0f;
    }

    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        // Rescales the impulses to this step's length before they are applied.
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        const s2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        // The motor is a pure torque: it enters both angular sums without a lever arm and has no
        // share in P.
        const float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        const float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

void s2WheelJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    // Spring and motor come before the line constraint, so the line has the last word and any
    // sideways velocity they cause is removed in the same pass.
    if (m_frequencyHz > 0.0f)
    {
        const float Cdot = s2Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        const float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;

        const s2Vec2 P = impulse * m_ax;
        vA -= mA * P;
        wA -= iA * impulse * m_sAx;
        vB += mB * P;
        wB += iB * impulse * m_sBx;
    }

    if (m_enableMotor)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The limit applies to the accumulated impulse, and only the change is passed on to the
        // bodies. With dt = 0.02 and a torque of 50 the limit is 1: an old impulse of 0.8 plus 0.5
        // is cut to 1, so 0.2 is applied. A later pass can thus take back what an earlier one
        // gave.
        m_motorImpulse = s2Min(s2Max(oldImpulse + impulse, -maxImpulse), maxImpulse);
        impulse = m_motorImpulse - oldImpulse;

        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        const float Cdot = s2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        const float impulse = -m_mass * Cdot;
        m_impulse += impulse;

        const s2Vec2 P = impulse * m_ay;
        vA -= mA * P;
        wA -= iA * impulse * m_sAy;
        vB += mB * P;
        wB += iB * impulse * m_sBy;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2WheelJoint::SolvePositionConstraints(const s2SolverData& data)
{
    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);

    const s2Rot qA(aA), qB(aB);
    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    const s2Vec2 d = (cB - cA) + rB - rA;

    const s2Vec2 ay = s2Mul(qA, m_localYAxisA);
    const float sAy = s2Cross(d + rA, ay);
    const float sBy = s2Cross(rB, ay);

    // The signed distance of B's anchor from the line; movement along the axis does not
    // contribute.
    const float C = s2Dot(d, ay);
    // The effective mass of the initialisation's lever arms.
    const float k = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    // The minus sign drives the error towards 0: C = 0.04 with k = 2 gives -0.02, moving B against
    // the normal and A along it.
    const float impulse = k != 0.0f ? -C / k : 0.0f;

    const s2Vec2 P = impulse * ay;
    cA -= m_invMassA * P;
    aA -= m_invIA * impulse * sAy;
    cB += m_invMassB * P;
    aB += m_invIB * impulse * sBy;

    StorePositions(data, cA, aA, cB, aB);

    // C dates from before the correction, so a pass that had to repair a larger error still
    // returns false.
    return std::fabs(C) <= s2_linearSlop;
}

void s2WheelJoint::Dump()
{
    DumpHead("s2WheelJointDef");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    // The normal is not written, as the constructor derives it from this axis.
    DumpVec2("localAxisA", m_localXAxisA);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("maxMotorTorque", m_maxMotorTorque);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpTail();
}
