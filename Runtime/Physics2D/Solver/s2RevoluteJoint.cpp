#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include <cmath>

s2RevoluteJoint::s2RevoluteJoint(const s2RevoluteJointDef* def)
    : s2Joint(def), m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB),
      m_referenceAngle(def->referenceAngle), m_enableLimit(def->enableLimit), m_lowerAngle(def->lowerAngle),
      m_upperAngle(def->upperAngle), m_enableMotor(def->enableMotor), m_motorSpeed(def->motorSpeed),
      m_maxMotorTorque(def->maxMotorTorque), m_motorImpulse(0.0f), m_limitState(e_inactiveLimit)
{
}

s2Vec2 s2RevoluteJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2RevoluteJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2RevoluteJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * s2Vec2(m_impulse.x, m_impulse.y);
}

float s2RevoluteJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

void s2RevoluteJoint::InitVelocityConstraints(const s2SolverData& data)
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
    const bool fixedRotation = (iA + iB == 0.0f);

    m_mass = PointAngleMatrix(mA, mB, iA, iB, m_rA, m_rB);

    m_motorMass = iA + iB;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        const float angle = aB - aA - m_referenceAngle;
        if (std::fabs(m_upperAngle - m_lowerAngle) < 2.0f * s2_angularSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (angle <= m_lowerAngle)
        {
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (angle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        m_limitState = e_inactiveLimit;
    }

    if (data.step.warmStarting)
    {
        m_impulse = data.step.dtRatio * m_impulse;
        m_motorImpulse *= data.step.dtRatio;

        const s2Vec2 P(m_impulse.x, m_impulse.y);
        vA -= mA * P;
        wA -= iA * (s2Cross(m_rA, P) + m_motorImpulse + m_impulse.z);
        vB += mB * P;
        wB += iB * (s2Cross(m_rB, P) + m_motorImpulse + m_impulse.z);
    }
    else
    {
        m_impulse = s2Vec3();
        m_motorImpulse = 0.0f;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

void s2RevoluteJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const bool fixedRotation = (iA + iB == 0.0f);

    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        m_motorImpulse = s2Min(s2Max(oldImpulse + impulse, -maxImpulse), maxImpulse);
        impulse = m_motorImpulse - oldImpulse;

        wA -= iA * impulse;
        wB += iB * impulse;
    }

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const s2Vec2 Cdot1 = vB + s2Cross(wB, m_rB) - vA - s2Cross(wA, m_rA);
        const float Cdot2 = wB - wA;
        const s2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        s2Vec3 impulse = -m_mass.Solve33(Cdot);

        if (m_limitState == e_equalLimits)
        {
            m_impulse = m_impulse + impulse;
        }
        else if (m_limitState == e_atLowerLimit || m_limitState == e_atUpperLimit)
        {
            const float newImpulse = m_impulse.z + impulse.z;
            const bool clampIt = m_limitState == e_atLowerLimit ? newImpulse < 0.0f : newImpulse > 0.0f;
            if (clampIt)
            {
                const s2Vec2 rhs = -Cdot1 + m_impulse.z * s2Vec2(m_mass.ez.x, m_mass.ez.y);
                const s2Vec2 reduced = m_mass.Solve22(rhs);
                impulse.x = reduced.x;
                impulse.y = reduced.y;
                impulse.z = -m_impulse.z;
                m_impulse.x += reduced.x;
                m_impulse.y += reduced.y;
                m_impulse.z = 0.0f;
            }
            else
            {
                m_impulse = m_impulse + impulse;
            }
        }

        const s2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (s2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (s2Cross(m_rB, P) + impulse.z);
    }
    else
    {
        const s2Vec2 Cdot = vB + s2Cross(wB, m_rB) - vA - s2Cross(wA, m_rA);
        const s2Vec2 impulse = m_mass.Solve22(-Cdot);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;

        vA -= mA * impulse;
        wA -= iA * s2Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * s2Cross(m_rB, impulse);
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2RevoluteJoint::SolvePositionConstraints(const s2SolverData& data)
{
    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const bool fixedRotation = (iA + iB == 0.0f);
    const float maxCorrection = s2_solverSettings.maxAngularCorrection;

    float angularError = 0.0f;
    float positionError = 0.0f;

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const float angle = aB - aA - m_referenceAngle;
        float C = 0.0f;
        if (m_limitState == e_equalLimits)
        {
            C = s2Min(s2Max(angle - m_lowerAngle, -maxCorrection), maxCorrection);
            angularError = std::fabs(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            angularError = m_lowerAngle - angle;
            C = s2Min(s2Max(angle - m_lowerAngle + s2_angularSlop, -maxCorrection), 0.0f);
        }
        else
        {
            angularError = angle - m_upperAngle;
            C = s2Min(s2Max(angle - m_upperAngle - s2_angularSlop, 0.0f), maxCorrection);
        }
        const float limitImpulse = -m_motorMass * C;
        aA -= iA * limitImpulse;
        aB += iB * limitImpulse;
    }

    {
        const s2Rot qA(aA), qB(aB);
        const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
        const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);

        const s2Vec2 C = cB + rB - cA - rA;
        positionError = C.Length();

        s2Mat33 K;
        K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
        K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
        K.ey.x = K.ex.y;
        K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;

        const s2Vec2 impulse = -K.Solve22(C);
        cA -= mA * impulse;
        aA -= iA * s2Cross(rA, impulse);
        cB += mB * impulse;
        aB += iB * s2Cross(rB, impulse);
    }

    StorePositions(data, cA, aA, cB, aB);

    return positionError <= s2_linearSlop && angularError <= s2_angularSlop;
}

void s2RevoluteJoint::Dump()
{
    DumpHead("s2RevoluteJointDef");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpBool("enableLimit", m_enableLimit);
    DumpFloat("lowerAngle", m_lowerAngle);
    DumpFloat("upperAngle", m_upperAngle);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpFloat("maxMotorTorque", m_maxMotorTorque);
    DumpTail();
}
