#pragma once

#include "Runtime/Physics2D/Solver/s2Joint.h"

struct s2GearJointDef : s2JointDef
{
    s2GearJointDef() { type = e_gearJoint; }

    // Each a revolute or prismatic joint.
    s2Joint* joint1 = nullptr;
    s2Joint* joint2 = nullptr;
    float ratio = 1.0f;
};

// Couples two revolute or prismatic joints: coordinate1 + ratio *
// coordinate2 stays at the constant of the pose at construction. bodyA and
// bodyB are the two joints' bodyB; their bodyA are the reference bodies C, D.
class s2GearJoint : public s2Joint
{
public:
    explicit s2GearJoint(const s2GearJointDef* def);

    s2Vec2 GetAnchorA() const override;
    s2Vec2 GetAnchorB() const override;
    s2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void InitVelocityConstraints(const s2SolverData& data) override;
    void SolveVelocityConstraints(const s2SolverData& data) override;
    bool SolvePositionConstraints(const s2SolverData& data) override;

    // One side of the gear: a coupled joint's reference body (its bodyA) and
    // its moving body (its bodyB, the gear's bodyA or bodyB).
    struct Side
    {
        s2JointType type = e_revoluteJoint;
        s2Body* reference = nullptr;
        s2Vec2 localAnchorReference;
        s2Vec2 localAnchorMoving;
        // Prismatic only: the axis in the reference body's frame.
        s2Vec2 localAxisReference;
        float referenceAngle = 0.0f;
    };

    s2Joint* m_joint1;
    s2Joint* m_joint2;
    Side m_side1;
    Side m_side2;
    s2Body* m_bodyC;
    s2Body* m_bodyD;
    float m_ratio;
    float m_constant;
    float m_impulse;

private:
    // The coordinate of one side and its Jacobian: linear part J on the
    // moving body (minus J on the reference body) and the two angular parts.
    struct Row
    {
        s2Vec2 J;
        float angularMoving = 0.0f;
        float angularReference = 0.0f;
        float coordinate = 0.0f;
    };
    static Row Evaluate(const Side& side, const s2Vec2& cReference, float aReference, const s2Vec2& centerReference,
                        const s2Vec2& cMoving, float aMoving, const s2Vec2& centerMoving);
    // Rows of both sides from the island's positions and the inverse of their
    // combined effective mass (0 when it is 0).
    float EvaluateBoth(const s2SolverData& data, Row& row1, Row& row2) const;
    // Applies impulse along the rows to the velocities or, as a pseudo
    // impulse, to the positions.
    void ApplyVelocityImpulse(const s2SolverData& data, const Row& row1, const Row& row2, float impulse) const;
    void ApplyPositionImpulse(const s2SolverData& data, const Row& row1, const Row& row2, float impulse) const;

    int32_t m_indexC = 0;
    int32_t m_indexD = 0;
    s2Vec2 m_localCenterC;
    s2Vec2 m_localCenterD;
    float m_invMassC = 0.0f;
    float m_invMassD = 0.0f;
    float m_invIC = 0.0f;
    float m_invID = 0.0f;

    Row m_row1;
    Row m_row2;
    float m_mass = 0.0f;
};
