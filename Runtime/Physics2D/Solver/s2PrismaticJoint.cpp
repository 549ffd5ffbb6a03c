/*
 * Lets bodyB slide along an axis fixed in bodyA while holding the sideways offset and the relative
 * angle, with an optional limit and motor on the axis. InitVelocityConstraints caches the axes,
 * levers and matrix, picks the limit state and warm starts; SolveVelocityConstraints relies on all
 * of these for the rest of the step. In m_impulse, x is the perpendicular row, y the angular one
 * and z the limit, while the motor keeps its own total. SolvePositionConstraints then corrects the
 * drift that remains, working from current positions.
 */
#include "Runtime/Physics2D/Solver/s2PrismaticJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

#include <cmath>

namespace
{
// The matrix of the perpendicular, angular and axial rows. A zero angular
// term (two bodies that cannot turn) becomes 1 so that the system stays
// solvable.
s2Mat33 PrismaticMatrix(float mA, float mB, float iA, float iB, float s1, float s2, float a1, float a2)
{
    // s1 and s2 are the levers of the perpendicular row on the two bodies, a1 and a2 those of the
    // axial row.
    const float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    const float k12 = iA * s1 + iB * s2;
    const float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f;
    const float k23 = iA * a1 + iB * a2;
    const float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    return s2Mat33(s2Vec3(k11, k12, k13), s2Vec3(k12, k22, k23), s2Vec3(k13, k23, k33));
}
} // namespace

s2PrismaticJoint::s2PrismaticJoint(const s2PrismaticJointDef* def)
    : s2Joint(def), m_localAnchorA(def->localAnchorA), m_localAnchorB(def->localAnchorB),
      m_localXAxisA(def->localAxisA), m_referenceAngle(def->referenceAngle), m_enableLimit(def->enableLimit),
      m_lowerTranslation(def->lowerTranslation), m_upperTranslation(def->upperTranslation),
      m_enableMotor(def->enableMotor), m_maxMotorForce(def->maxMotorForce), m_motorSpeed(def->motorSpeed),
      m_motorImpulse(0.0f), m_limitState(e_inactiveLimit)
{
    // Translation and speed are read as dot products with this axis, so a longer one would scale
    // both, limits and motor speed included.
    m_localXAxisA.Normalize();
    // The axis turned by 90 degrees counter-clockwise: (1, 0) gives (0, 1).
    m_localYAxisA = s2Cross(1.0f, m_localXAxisA);
}

s2Vec2 s2PrismaticJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

s2Vec2 s2PrismaticJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2PrismaticJoint::GetReactionForce(float inv_dt) const
{
    // Motor and limit both act along the axis, so their impulses add up.
    return inv_dt * (m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis);
}

float s2PrismaticJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.y;
}

void s2PrismaticJoint::InitVelocityConstraints(const s2SolverData& data)
{
    CacheSolverBodies();

    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const s2Rot qA(aA), qB(aB);
    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    // From bodyA's anchor to bodyB's; its part along the axis is the translation.
    const s2Vec2 d = (cB - cA) + rB - rA;

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    m_axis = s2Mul(qA, m_localXAxisA);
    // bodyA's lever reaches to bodyB's anchor, not to its own, because the axis turns with bodyA.
    m_a1 = s2Cross(d + rA, m_axis);
    m_a2 = s2Cross(rB, m_axis);
    m_motorMass = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    m_perp = s2Mul(qA, m_localYAxisA);
    m_s1 = s2Cross(d + rA, m_perp);
    m_s2 = s2Cross(rB, m_perp);
    m_K = PrismaticMatrix(mA, mB, iA, iB, m_s1, m_s2, m_a1, m_a2);

    if (m_enableLimit)
    {
        const float translation = s2Dot(m_axis, d);
        // Limits less than twice the slop apart leave no room to slide, so the axis is held from
        // both sides.
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * s2_linearSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (translation <= m_lowerTranslation)
        {
            // The stored impulse survives only while the same limit stays active. One left from
            // the other limit has the opposite sign, and warm starting would push the wrong way
            // with it.
            if (m_limitState != e_atLowerLimit)
            {
                m_limitState = e_atLowerLimit;
                m_impulse.z = 0.0f;
            }
        }
        else if (translation >= m_upperTranslation)
        {
            if (m_limitState != e_atUpperLimit)
            {
                m_limitState = e_atUpperLimit;
                m_impulse.z = 0.0f;
            }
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
        m_impulse.z = 0.0f;
    }

    // Otherwise warm starting would go on applying the impulse of a motor that has been switched
    // off.
    if (!m_enableMotor)
        m_motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // Scaled to the new step length before use, so the impulses stand for the same forces.
        m_impulse = data.step.dtRatio * m_impulse;
        m_motorImpulse *= data.step.dtRatio;

        const float axial = m_motorImpulse + m_impulse.z;
        const s2Vec2 P = m_impulse.x * m_perp + axial * m_axis;
        // The angular row acts on both bodies with a lever of 1; the other rows use their s and a
        // levers.
        const float LA = m_impulse.x * m_s1 + m_impulse.y + axial * m_a1;
        const float LB = m_impulse.x * m_s2 + m_impulse.y + axial * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        // The solver adds to these totals, so without warm starting they have to begin at zero.
        m_impulse = s2Vec3();
        m_motorImpulse = 0.0f;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

void s2PrismaticJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vA, vB;
    float wA, wB;
    LoadVelocities(data, vA, wA, vB, wB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    // The motor is solved first, so that the joint's rows and the limit have the last word on the
    // velocities. Equal limits lock the axis and leave a motor nothing to move.
    if (m_enableMotor && m_limitState != e_equalLimits)
    {
        const float Cdot = s2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        float impulse = m_motorMass * (m_motorSpeed - Cdot);
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorForce;
        // The clamp is on the step's total: a force of 100 at 60 steps per second allows about
        // 1.67 either way.
        m_motorImpulse = s2Min(s2Max(oldImpulse + impulse, -maxImpulse), maxImpulse);
        impulse = m_motorImpulse - oldImpulse;

        const s2Vec2 P = impulse * m_axis;
        vA -= mA * P;
        wA -= iA * impulse * m_a1;
        vB += mB * P;
        wB += iB * impulse * m_a2;
    }

    // Computed after the motor, whose impulse has changed the velocities.
    const s2Vec2 Cdot1(s2Dot(m_perp, vB - vA) + m_s2 * wB - m_s1 * wA, wB - wA);

    if (m_enableLimit && m_limitState != e_inactiveLimit)
    {
        const float Cdot2 = s2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        const s2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        // The old totals are needed twice: for the second solve and for the difference that is
        // applied at the end.
        const s2Vec3 f1 = m_impulse;
        m_impulse = m_impulse + m_K.Solve33(-Cdot);
        // A lower limit may only push along the axis and an upper one only against it. Equal
        // limits match neither branch, so their impulse may take either sign.
        if (m_limitState == e_atLowerLimit)
            m_impulse.z = s2Max(m_impulse.z, 0.0f);
        else if (m_limitState == e_atUpperLimit)
            m_impulse.z = s2Min(m_impulse.z, 0.0f);

        // Re-solve the perpendicular and angular rows with the clamped limit.
        const s2Vec2 b = -Cdot1 - (m_impulse.z - f1.z) * s2Vec2(m_K.ez.x, m_K.ez.y);
        // b carries the change of the limit's impulse over to the other two rows. If the clamp
        // brings z from 2 back to 0, b gains twice the first two entries of ez. Adding f1 turns
        // the result into new totals.
        const s2Vec2 f2r = m_K.Solve22(b) + s2Vec2(f1.x, f1.y);
        m_impulse.x = f2r.x;
        m_impulse.y = f2r.y;

        const s2Vec3 df = m_impulse - f1;
        const s2Vec2 P = df.x * m_perp + df.z * m_axis;
        const float LA = df.x * m_s1 + df.y + df.z * m_a1;
        const float LB = df.x * m_s2 + df.y + df.z * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        // InitVelocityConstraints has set m_impulse.z to zero in this case, so two rows are
        // enough.
        const s2Vec2 df = m_K.Solve22(-Cdot1);
        m_impulse.x += df.x;
        m_impulse.y += df.y;

        const s2Vec2 P = df.x * m_perp;
        const float LA = df.x * m_s1 + df.y;
        const float LB = df.x * m_s2 + df.y;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

bool s2PrismaticJoint::SolvePositionConstraints(const s2SolverData& data)
{
    s2Vec2 cA, cB;
    float aA, aB;
    LoadPositions(data, cA, aA, cB, aB);

    // Axes, levers and matrix are rebuilt from the current positions, which move with each
    // correction; the cached members still describe the start of the step.
    const s2Rot qA(aA), qB(aB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    const s2Vec2 rA = s2Mul(qA, m_localAnchorA - m_localCenterA);
    const s2Vec2 rB = s2Mul(qB, m_localAnchorB - m_localCenterB);
    const s2Vec2 d = cB + rB - cA - rA;

    const s2Vec2 axis = s2Mul(qA, m_localXAxisA);
    const float a1 = s2Cross(d + rA, axis);
    const float a2 = s2Cross(rB, axis);
    const s2Vec2 perp = s2Mul(qA, m_localYAxisA);
    const float s1 = s2Cross(d + rA, perp);
    const float s2 = s2Cross(rB, perp);

    const s2Vec2 C1(s2Dot(perp, d), aB - aA - m_referenceAngle);
    float linearError = std::fabs(C1.x);
    const float angularError = std::fabs(C1.y);

    const float maxCorrection = s2_solverSettings.maxLinearCorrection;
    bool active = false;
    float C2 = 0.0f;
    if (m_enableLimit)
    {
        const float translation = s2Dot(axis, d);
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * s2_linearSlop)
        {
            C2 = s2Min(s2Max(translation, -maxCorrection), maxCorrection);
            linearError = s2Max(linearError, std::fabs(translation));
            active = true;
        }
        else if (translation <= m_lowerTranslation)
        {
            // Aims one slop short of the limit, so the joint settles in contact with it instead of
            // flickering between states. With a lower limit of 0, a slop of 0.005 and a
            // translation of -0.02, C2 is -0.015, while the error reported is the full 0.02.
            C2 = s2Min(s2Max(translation - m_lowerTranslation + s2_linearSlop, -maxCorrection), 0.0f);
            linearError = s2Max(linearError, m_lowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_upperTranslation)
        {
            // The mirror case: C2 is never negative here, and maxCorrection bounds how far one
            // pass may move the bodies.
            C2 = s2Min(s2Max(translation - m_upperTranslation - s2_linearSlop, 0.0f), maxCorrection);
            linearError = s2Max(linearError, translation - m_upperTranslation);
            active = true;
        }
    }

    const s2Mat33 K = PrismaticMatrix(mA, mB, iA, iB, s1, s2, a1, a2);
    s2Vec3 impulse;
    if (active)
    {
        impulse = K.Solve33(-s2Vec3(C1.x, C1.y, C2));
    }
    else
    {
        const s2Vec2 impulse1 = K.Solve22(-C1);
        // Without an active limit nothing is corrected along the axis.
        impulse = s2Vec3(impulse1.x, impulse1.y, 0.0f);
    }

    const s2Vec2 P = impulse.x * perp + impulse.z * axis;
    const float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    const float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    cA -= mA * P;
    aA -= iA * LA;
    cB += mB * P;
    aB += iB * LB;

    StorePositions(data, cA, aA, cB, aB);

    // The errors were measured before this correction, so a pass that repairs a large error still
    // returns false and the next one confirms it.
    return linearError <= s2_linearSlop && angularError <= s2_angularSlop;
}

void s2PrismaticJoint::Dump()
{
    DumpHead("s2PrismaticJointDef");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    // This is the normalised axis, which can differ in length from the one in the definition.
    DumpVec2("localAxisA", m_localXAxisA);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpBool("enableLimit", m_enableLimit);
    DumpFloat("lowerTranslation", m_lowerTranslation);
    DumpFloat("upperTranslation", m_upperTranslation);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("maxMotorForce", m_maxMotorForce);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpTail();
}
