#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

enum s2LimitState : int32_t
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
};

struct s2RevoluteJointDef : s2JointDef
{
    s2RevoluteJointDef() { type = e_revoluteJoint; }

    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    // bodyB's angle minus bodyA's in the reference pose.
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    // Radians.
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    // Radians per second.
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

// A hinge: the two anchors coincide, with an optional angle limit and motor.
// Two bodies that cannot turn (both inverse inertias 0) ignore both.
class s2RevoluteJoint : public s2Joint
{
public:
    explicit s2RevoluteJoint(const s2RevoluteJointDef* def);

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
    float m_referenceAngle;
    bool m_enableLimit;
    float m_lowerAngle;
    float m_upperAngle;
    bool m_enableMotor;
    float m_motorSpeed;
    float m_maxMotorTorque;

    // Point x, point y, limit.
    s2Vec3 m_impulse;
    float m_motorImpulse;
    s2LimitState m_limitState;

private:
    // Cached by InitVelocityConstraints.
    s2Vec2 m_rA;
    s2Vec2 m_rB;
    s2Mat33 m_mass;
    float m_motorMass = 0.0f;
};
