#pragma once

#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"

struct s2PrismaticJointDef : s2JointDef
{
    s2PrismaticJointDef() { type = e_prismaticJoint; }

    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    // In bodyA's frame; the joint normalises it unless it is shorter than
    // s2_epsilon.
    s2Vec2 localAxisA = s2Vec2(1.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

// A slider: bodyB moves along bodyA's axis without turning relative to it,
// with an optional translation limit and motor.
class s2PrismaticJoint : public s2Joint
{
public:
    explicit s2PrismaticJoint(const s2PrismaticJointDef* def);

    s2Vec2 GetAnchorA() const override;
    s2Vec2 GetAnchorB() const override;
    s2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const s2SolverData& data) override;
    void SolveVelocityConstraints(const s2SolverData& data) override;
    bool SolvePositionConstraints(const s2SolverData& data) override;

    float GetMotorImpulse() const { return m_motorImpulse; }
    s2LimitState GetLimitState() const { return m_limitState; }

    s2Vec2 m_localAnchorA;
    s2Vec2 m_localAnchorB;
    s2Vec2 m_localXAxisA;
    s2Vec2 m_localYAxisA;
    float m_referenceAngle;
    bool m_enableLimit;
    float m_lowerTranslation;
    float m_upperTranslation;
    bool m_enableMotor;
    float m_maxMotorForce;
    float m_motorSpeed;

    // Perpendicular, angular, limit.
    s2Vec3 m_impulse;
    float m_motorImpulse;
    s2LimitState m_limitState;

private:
    s2Vec2 m_axis;
    s2Vec2 m_perp;
    float m_s1 = 0.0f;
    float m_s2 = 0.0f;
    float m_a1 = 0.0f;
    float m_a2 = 0.0f;
    s2Mat33 m_K;
    float m_motorMass = 0.0f;
};
