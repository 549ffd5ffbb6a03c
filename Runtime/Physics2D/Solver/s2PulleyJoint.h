#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2PulleyJointDef : s2JointDef
{
    s2PulleyJointDef() { type = e_pulleyJoint; }

    // World points the two ropes hang from.
    s2Vec2 groundAnchorA;
    s2Vec2 groundAnchorB;
    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

// Two ropes over fixed ground points: lengthA + ratio * lengthB stays at the
// constant taken from the definition.
class s2PulleyJoint : public s2Joint
{
public:
    explicit s2PulleyJoint(const s2PulleyJointDef* def);

    s2Vec2 GetAnchorA() const override;
    s2Vec2 GetAnchorB() const override;
    s2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const s2Vec2& newOrigin) override;

    void InitVelocityConstraints(const s2SolverData& data) override;
    void SolveVelocityConstraints(const s2SolverData& data) override;
    bool SolvePositionConstraints(const s2SolverData& data) override;

    s2Vec2 m_groundAnchorA;
    s2Vec2 m_groundAnchorB;
    s2Vec2 m_localAnchorA;
    s2Vec2 m_localAnchorB;
    // The definition's lengths; only the constant made from them is used.
    float m_lengthA;
    float m_lengthB;
    float m_ratio;
    float m_constant;

    float m_impulse;
    s2Vec2 m_uA;
    s2Vec2 m_uB;

private:
    s2Vec2 m_rA;
    s2Vec2 m_rB;
    float m_mass = 0.0f;
};
