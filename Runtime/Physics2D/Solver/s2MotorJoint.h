#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2MotorJointDef : s2JointDef
{
    s2MotorJointDef() { type = e_motorJoint; }

    // bodyB's wanted position in bodyA's frame.
    s2Vec2 linearOffset;
    // bodyB's wanted angle minus bodyA's, radians.
    float angularOffset = 0.0f;
    float maxForce = 1.0f;
    float maxTorque = 1.0f;
    // The share of the position error removed per step, in [0, 1].
    float correctionFactor = 0.3f;
};

// Drives bodyB towards an offset from bodyA within a maximum force and torque.
class s2MotorJoint : public s2Joint
{
public:
    explicit s2MotorJoint(const s2MotorJointDef* def);

    s2Vec2 GetAnchorA() const override;
    s2Vec2 GetAnchorB() const override;
    s2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const s2SolverData& data) override;
    void SolveVelocityConstraints(const s2SolverData& data) override;
    bool SolvePositionConstraints(const s2SolverData& data) override;

    s2Vec2 m_linearOffset;
    float m_angularOffset;
    float m_maxForce;
    float m_maxTorque;
    float m_correctionFactor;

    s2Vec2 m_linearImpulse;
    float m_angularImpulse;
    // Fixed for the step by InitVelocityConstraints.
    s2Vec2 m_linearError;
    float m_angularError;

private:
    s2Vec2 m_rA;
    s2Vec2 m_rB;
    s2Mat33 m_linearMass;
    float m_angularMass = 0.0f;
};
