#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2DistanceJointDef : s2JointDef
{
    s2DistanceJointDef() { type = e_distanceJoint; }

    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    float length = 1.0f;
    // Above 0 the joint is a spring; 0 holds the length rigidly.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

// Keeps the two anchors at a fixed distance, rigidly or as a spring.
class s2DistanceJoint : public s2Joint
{
public:
    explicit s2DistanceJoint(const s2DistanceJointDef* def);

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
    float m_length;
    float m_frequencyHz;
    float m_dampingRatio;

    float m_impulse;
    // Unit direction from anchor A to anchor B; zero while they coincide.
    s2Vec2 m_u;
    float m_mass;
    float m_gamma;
    float m_bias;

private:
    s2Vec2 m_rA;
    s2Vec2 m_rB;
};
