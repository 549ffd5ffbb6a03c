#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2FrictionJointDef : s2JointDef
{
    s2FrictionJointDef() { type = e_frictionJoint; }

    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

// Top-down friction: resists the anchors' relative motion and the relative
// rotation up to a maximum force and torque.
class s2FrictionJoint : public s2Joint
{
public:
    explicit s2FrictionJoint(const s2FrictionJointDef* def);

    s2Vec2 GetAnchorA() const override;
    s2Vec2 GetAnchorB() const override;
    s2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const s2SolverData& data) override;
    void SolveVelocityConstraints(const s2SolverData& data) override;
    bool SolvePositionConstraints(const s2SolverData& data) override;

    s2Vec2 m_localAnchorA;
    s2Vec2 m_localAnchorB;
    float m_maxForce;
    float m_maxTorque;

    s2Vec2 m_linearImpulse;
    float m_angularImpulse;

private:
    s2Vec2 m_rA;
    s2Vec2 m_rB;
    // The inverse of the 2 x 2 point block; the rest unused.
    s2Mat33 m_linearMass;
    float m_angularMass = 0.0f;
};
