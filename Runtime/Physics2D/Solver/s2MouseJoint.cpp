/*
 * Drags an anchor on bodyB to a world point with a damped spring solved on velocities.
 * InitVelocityConstraints turns frequency and damping ratio into the softness m_gamma and the bias
 * factor m_beta, and SolveVelocityConstraints iterates against those fixed values. Only bodyB's
 * velocity is read or written, so bodyA feels no reaction.
 */
#include "Runtime/Physics2D/Solver/s2MouseJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"

namespace
{
// The softest spring allowed; 0 Hz or NaN would leave no spring at all.
constexpr float kMinFrequencyHz = 0.0001f;
// Spin left to bodyB per step, so a dragged body does not whirl forever.
constexpr float kSpinDamping = 0.98f;
} // namespace

s2MouseJoint::s2MouseJoint(const s2MouseJointDef* def)
    : s2Joint(def), m_localAnchorB(def->localAnchorB), m_targetA(def->target), m_frequencyHz(def->frequencyHz),
      m_dampingRatio(def->dampingRatio), m_beta(0.0f), m_maxForce(def->maxForce), m_gamma(0.0f)
{
}

s2Vec2 s2MouseJoint::GetAnchorA() const
{
    return m_targetA;
}

s2Vec2 s2MouseJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

s2Vec2 s2MouseJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_impulse;
}

float s2MouseJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void s2MouseJoint::ShiftOrigin(const s2Vec2& newOrigin)
{
    // The target is a world point and has to move with the origin; m_localAnchorB is in body space
    // and stays.
    m_targetA -= newOrigin;
}

void s2MouseJoint::InitVelocityConstraints(const s2SolverData& data)
{
    CacheSolverBodies();

    const s2Vec2 cB = data.positions[m_indexB].c;
    const float aB = data.positions[m_indexB].a;
    s2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    const s2Rot qB(aB);
    const float mass = m_bodyB->GetMass();

    // A NaN frequency fails the comparison and takes the floor too.
    const float frequencyHz = m_frequencyHz > kMinFrequencyHz ? m_frequencyHz : kMinFrequencyHz;
    // At 5 Hz omega is about 31.4 rad/s; mass 2 and ratio 0.7 then give d of about 88 and k of
    // about 1974.
    const float omega = 6.2831855f * frequencyHz;
    const float d = 2.0f * mass * m_dampingRatio * omega;
    float k = mass * omega * omega;

    const float h = data.step.dt;
    // A body without mass would leave no spring at all.
    if (d + h * k <= s2_epsilon)
        k = s2_epsilon;
    // With those numbers and h = 1/60, gamma comes to about 0.50 and beta to about 16.3.
    m_gamma = h * (d + h * k);
    if (m_gamma != 0.0f)
        m_gamma = 1.0f / m_gamma;
    m_beta = h * k * m_gamma;

    m_rB = s2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mB = m_invMassB, iB = m_invIB;
    s2Mat33 K;
    // A positive gamma on the diagonal softens the constraint and keeps the matrix invertible even
    // without inverse mass.
    K.ex.x = mB + iB * m_rB.y * m_rB.y + m_gamma;
    K.ex.y = -iB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mB + iB * m_rB.x * m_rB.x + m_gamma;
    K.GetInverse22(&m_mass);

    m_C = m_beta * (cB + m_rB - m_targetA);

    wB *= kSpinDamping;

    if (data.step.warmStarting)
    {
        // A change of step length rescales the impulse, so that it stands for the same force.
        m_impulse *= data.step.dtRatio;
        vB += mB * m_impulse;
        wB += iB * s2Cross(m_rB, m_impulse);
    }
    else
    {
        m_impulse.Set(0.0f, 0.0f);
    }

    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void s2MouseJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    s2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    const s2Vec2 Cdot = vB + s2Cross(wB, m_rB);
    // The gamma term uses the total so far, so the spring yields more as its load grows.
    s2Vec2 impulse = s2Mul22(m_mass, -(Cdot + m_C + m_gamma * m_impulse));

    const s2Vec2 oldImpulse = m_impulse;
    m_impulse += impulse;
    const float maxImpulse = data.step.dt * m_maxForce;
    if (m_impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_impulse *= maxImpulse / m_impulse.Length();
    // Only the part that survived the clamp is applied, which keeps the velocity in agreement with
    // m_impulse.
    impulse = m_impulse - oldImpulse;

    vB += m_invMassB * impulse;
    wB += m_invIB * s2Cross(m_rB, impulse);

    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

bool s2MouseJoint::SolvePositionConstraints(const s2SolverData&)
{
    return true;
}

void s2MouseJoint::Dump()
{
    s2Log("Mouse joint dumping is not supported.\n");
}
