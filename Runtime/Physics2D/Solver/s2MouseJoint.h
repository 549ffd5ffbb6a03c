#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2MouseJointDef : s2JointDef
{
    s2MouseJointDef() { type = e_mouseJoint; }

    // The world point the anchor is pulled towards.
    s2Vec2 target;
    // The pulled point in bodyB's frame.
    s2Vec2 localAnchorB;
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};

// Pulls a point of bodyB towards a world target as a soft constraint, within
// a maximum force. Always soft: a frequency below the floor counts as the floor.
class s2MouseJoint : public s2Joint
{
public:
    explicit s2MouseJoint(const s2MouseJointDef* def);

    // The target.
    s2Vec2 GetAnchorA() const override;
    s2Vec2 GetAnchorB() const override;
    s2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const s2Vec2& newOrigin) override;

    void InitVelocityConstraints(const s2SolverData& data) override;
    void SolveVelocityConstraints(const s2SolverData& data) override;
    bool SolvePositionConstraints(const s2SolverData& data) override;

    s2Vec2 m_localAnchorB;
    s2Vec2 m_targetA;
    float m_frequencyHz;
    float m_dampingRatio;
    float m_beta;

    s2Vec2 m_impulse;
    float m_maxForce;
    float m_gamma;

private:
    s2Vec2 m_rB;
    s2Mat33 m_mass;
    // The position error times beta, fixed for the step.
    s2Vec2 m_C;
};
