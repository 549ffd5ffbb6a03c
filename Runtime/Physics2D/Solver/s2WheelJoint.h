#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2WheelJointDef : s2JointDef
{
    s2WheelJointDef() { type = e_wheelJoint; }

    // The two bodies, the anchor in each body's frame and the world axis in
    // bodyA's frame.
    void Initialize(s2Body* bodyA, s2Body* bodyB, const s2Vec2& anchor, const s2Vec2& axis);

    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    // Used as given, not normalised.
    s2Vec2 localAxisA = s2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    // 0 leaves the motion along the axis free.
    float frequencyHz = 2.0f;
    float dampingRatio = 0.7f;
};

// bodyB's anchor stays on the line through bodyA's anchor along the axis,
// with an optional spring along the axis and a motor on the relative
// rotation. Without spring and motor it starts every step from zero impulse.
class s2WheelJoint : public s2Joint
{
public:
    explicit s2WheelJoint(const s2WheelJointDef* def);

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
    s2Vec2 m_localXAxisA;
    s2Vec2 m_localYAxisA;
    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;
    float m_frequencyHz;
    float m_dampingRatio;

    float m_impulse;
    float m_springImpulse;
    float m_motorImpulse;
    float m_springMass;
    float m_bias;
    float m_gamma;

private:
    s2Vec2 m_ax;
    s2Vec2 m_ay;
    float m_sAx = 0.0f;
    float m_sBx = 0.0f;
    float m_sAy = 0.0f;
    float m_sBy = 0.0f;
    float m_mass = 0.0f;
    float m_motorMass = 0.0f;
};
