#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"

struct s2RopeJointDef : s2JointDef
{
    s2RopeJointDef() { type = e_ropeJoint; }

    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    float maxLength = 0.0f;
};

// Keeps the anchors no farther apart than maxLength; slack below it.
class s2RopeJoint : public s2Joint
{
public:
    explicit s2RopeJoint(const s2RopeJointDef* def);

    s2Vec2 GetAnchorA() const override;
    s2Vec2 GetAnchorB() const override;
    s2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const s2SolverData& data) override;
    void SolveVelocityConstraints(const s2SolverData& data) override;
    bool SolvePositionConstraints(const s2SolverData& data) override;

    s2LimitState GetLimitState() const { return m_state; }

    s2Vec2 m_localAnchorA;
    s2Vec2 m_localAnchorB;
    float m_maxLength;

    float m_impulse;
    float m_length;
    s2Vec2 m_u;
    // At upper while the rope is stretched beyond maxLength, else inactive.
    s2LimitState m_state;

private:
    s2Vec2 m_rA;
    s2Vec2 m_rB;
    float m_mass = 0.0f;
};
