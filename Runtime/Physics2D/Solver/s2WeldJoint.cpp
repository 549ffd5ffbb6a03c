/*
 * Removes relative motion at the anchors and holds the relative angle, either rigidly or through a
 * damped spring. InitVelocityConstraints prepares lever arms, masses and spring terms and
 * reapplies the previous impulse, so it has to run before SolveVelocityConstraints, which adds its
 * corrections to that same impulse. SolvePositionConstraints then works on positions and builds
 * its own matrix from them. A frequency above 0 selects the spring path in all three.
 */
#include "Runtime/Physics2D/Solver/s2WeldJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

s2WeldJoint::s2WeldJoint(const s2WeldJointDef* def)
    : s2Joint(def), m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB),
      m_referenceAngle(def->referenceAngle), m_frequencyHz(def->frequencyHz), m_dampingRatio(def->dampingRatio),
      m_bias(0.0f), m_gamma(0.0f)
{
}

s2Vec2 s2WeldJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2WeldJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2WeldJoint::GetReactionForce(float inv_dt) const
{
    // An impulse divided by the step length is a force: an impulse of 2 at an inv_dt of 50 reads
    // as 100.
    return inv_dt * s2Vec2(m_impulse.x, m_impulse.y);
}

float s2WeldJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

void s2WeldJoint::InitVelocityConstraints(const s2SolverData& data)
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
    const s2Mat33 K = PointAngleMatrix(mA, mB, iA, iB, m_rA, m_rB);

    // The spring acts on the angle alone, so the point part is inverted by itself and ez.z is
    // filled in separately below.
    if (m_frequencyHz > 0.0f)
    {
        K.GetInverse22(&m_mass);

        float invM = iA + iB;
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        const float C = aB - aA - m_referenceAngle;
        const float omega = 6.2831855f * m_frequencyHz;
        const float d = 2.0f * m * m_dampingRatio * omega;
        const float k = m * omega * omega;
        const float h = data.step.dt;
        // Turns stiffness k and damping d into an implicit soft constraint. With m = 1, 1 Hz, a
        // damping ratio of 0.5 and h = 0.02, d is 6.28 and k is 39.5, so gamma becomes 1 / 0.1415
        // = 7.07, the bias 5.58 * C and the softened mass 1 / 8.07 = 0.124 instead of 1. If
        // neither body can turn, m is 0 and all of these end up 0.
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;

        invM += m_gamma;
        m_mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        K.GetInverse22(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }
    else
    {
        K.GetSymInverse33(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // The stored impulse belongs to the previous step length. Going from 0.02 to 0.01 gives a
        // dtRatio of 0.5 and halves it.
        m_impulse = data.step.dtRatio * m_impulse;
        const s2Vec2 P(m_impulse.x, m_impulse.y);
        vA -= mA * P;
        wA -= iA * (s2Cross(m_rA, P) + m_impulse.z);
        vB += mB * P;
        wB += iB * (s2Cross(m_rB, P) + m_impulse.z);
    }
    else
    {
        // The solver accumulates into this impulse and the spring reads it back, so an old value
        // must not remain.
        m_impulse = s2Vec3();
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

void s2WeldJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot2 = wB - wA;
        // The gamma term uses the accumulated impulse, not this pass's share; that is what lets
        // the spring yield as its load grows.
        const float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        // Solved after the spring so that it sees the changed angular velocities and the anchors
        // end the pass without relative motion.
        const s2Vec2 Cdot1 = vB + s2Cross(wB, m_rB) - vA - s2Cross(wA, m_rA);
        const s2Vec2 impulse1 = -s2Mul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;

        vA -= mA * impulse1;
        wA -= iA * s2Cross(m_rA, impulse1);
        vB += mB * impulse1;
        wB += iB * s2Cross(m_rB, impulse1);
    }
    else
    {
        const s2Vec2 Cdot1 = vB + s2Cross(wB, m_rB) - vA - s2Cross(wA, m_rA);
        const float Cdot2 = wB - wA;
        // Point and angle are solved as one system, because an impulse at the anchors also turns
        // the bodies.
        const s2Vec3 impulse = -s2Mul(m_mass, s2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        m_impulse = m_impulse + impulse;

        const s2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (s2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (s2Cross(m_rB, P) + impulse.z);
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2WeldJoint::SolvePositionConstraints(const s2SolverData& data)
{
    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);

    const s2Rot qA(aA), qB(aB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    // Earlier position passes move the bodies, so the arms from the velocity phase are not reused.
    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    const s2Mat33 K = PointAngleMatrix(mA, mB, iA, iB, rA, rB);

    float positionError = 0.0f;
    float angularError = 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        // The angle is left to the spring: angularError stays 0, so a deflected spring does not
        // count as unsolved.
        const s2Vec2 C1 = cB + rB - cA - rA;
        positionError = C1.Length();

        const s2Vec2 P = -K.Solve22(C1);
        cA -= mA * P;
        aA -= iA * s2Cross(rA, P);
        cB += mB * P;
        aB += iB * s2Cross(rB, P);
    }
    else
    {
        const s2Vec2 C1 = cB + rB - cA - rA;
        const float C2 = aB - aA - m_referenceAngle;
        positionError = C1.Length();
        angularError = C2 < 0.0f ? -C2 : C2;

        s2Vec3 impulse;
        if (K.ez.z > 0.0f)
        {
            impulse = -K.Solve33(s2Vec3(C1.x, C1.y, C2));
        }
        else
        {
            const s2Vec2 impulse2 = -K.Solve22(C1);
            impulse = s2Vec3(impulse2.x, impulse2.y, 0.0f);
        }

        const s2Vec2 P(impulse.x, impulse.y);
        cA -= mA * P;
        aA -= iA * (s2Cross(rA, P) + impulse.z);
        cB += mB * P;
        aB += iB * (s2Cross(rB, P) + impulse.z);
    }

    StorePositions(data, cA, aA, cB, aB);

    // The errors were measured before this pass's correction, so true means the joint was already
    // within tolerance on entry.
    return positionError <= s2_linearSlop && angularError <= s2_angularSlop;
}

void s2WeldJoint::Dump()
{
    DumpHead("s2WeldJointDef");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpTail();
}
