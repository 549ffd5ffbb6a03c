/*
 * Declares the weld joint and the definition it is built from. The constructor copies the
 * definition's values, and the solver methods then carry their impulse and spring terms from call
 * to call in the joint.
 */
#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2WeldJointDef : s2JointDef
{
    s2WeldJointDef() { type = e_weldJoint; }

    s2Vec2 localAnchorA;
    s2Vec2 localAnchorB;
    // The angle of body B minus that of body A at rest, in radians.
    float referenceAngle = 0.0f;
    // Above 0 the angular part is a spring; 0 welds rigidly.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

// Holds the anchors together and the relative angle at the reference angle.
class s2WeldJoint : public s2Joint
{
public:
    explicit s2WeldJoint(const s2WeldJointDef* def);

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
    float m_referenceAngle;
    float m_frequencyHz;
    float m_dampingRatio;

    // Accumulated over the passes and kept for the next step: x and y act at the anchors, z on the
    // angle.
    s2Vec3 m_impulse;
    float m_bias;
    // Softness of the spring; 0 when rigid.
    float m_gamma;

private:
    s2Vec2 m_rA;
    s2Vec2 m_rB;
    // Inverse of the constraint matrix; with the spring on, ez.z holds the softened angular mass.
    s2Mat33 m_mass;
};
