/*
 * Ties the coordinates of two joints together, an angle for a revolute and a distance along the
 * axis for a prismatic joint, so that a change in one forces a change in the other. Evaluate turns
 * one side's pose into a coordinate and its Jacobian row, and EvaluateBoth joins two rows into one
 * effective mass. The velocity iterations reuse the rows made in InitVelocityConstraints, while
 * each position iteration builds new ones from the poses it is correcting. Both paths spread a
 * single scalar impulse over up to four bodies.
 */
#include "Runtime/Physics2D/Solver/s2GearJoint.h"

#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"

namespace
{
// Any type other than revolute is cast to a prismatic joint, so the caller must pass only these
// two. The values are copied, so later changes to the joint's anchors or axis do not reach the
// gear.
s2GearJoint::Side MakeSide(s2Joint* joint)
{
    s2GearJoint::Side side;
    side.type = joint->GetType();
    side.reference = joint->GetBodyA();
    if (side.type == e_revoluteJoint)
    {
        const s2RevoluteJoint* revolute = static_cast<const s2RevoluteJoint*>(joint);
        side.localAnchorReference = revolute->m_localAnchorA;
        side.localAnchorMoving = revolute->m_localAnchorB;
        side.referenceAngle = revolute->m_referenceAngle;
    }
    else
    {
        const s2PrismaticJoint* prismatic = static_cast<const s2PrismaticJoint*>(joint);
        side.localAnchorReference = prismatic->m_localAnchorA;
        side.localAnchorMoving = prismatic->m_localAnchorB;
        side.localAxisReference = prismatic->m_localXAxisA;
        side.referenceAngle = prismatic->m_referenceAngle;
    }
    return side;
}
} // namespace

s2GearJoint::s2GearJoint(const s2GearJointDef* def)
    : s2Joint(def), m_joint1(def->joint1), m_joint2(def->joint2), m_side1(MakeSide(def->joint1)),
      m_side2(MakeSide(def->joint2)), m_bodyC(def->joint1->GetBodyA()), m_bodyD(def->joint2->GetBodyA()),
      m_ratio(def->ratio), m_constant(0.0f), m_impulse(0.0f)
{
    // The gear acts on the joints' moving bodies, whatever bodies the definition itself names.
    m_bodyA = def->joint1->GetBodyB();
    m_bodyB = def->joint2->GetBodyB();

    const s2Sweep& a = m_bodyA->GetSweep();
    const s2Sweep& b = m_bodyB->GetSweep();
    const s2Sweep& c = m_bodyC->GetSweep();
    const s2Sweep& d = m_bodyD->GetSweep();
    const float coordinate1 = Evaluate(m_side1, c.c, c.a, c.localCenter, a.c, a.a, a.localCenter).coordinate;
    const float coordinate2 = Evaluate(m_side2, d.c, d.a, d.localCenter, b.c, b.a, b.localCenter).coordinate;
    // With coordinates 0.5 and 2 and a ratio of 3 the constant is 6.5. If coordinate1 then grows
    // to 3.5, coordinate2 has to fall to 1 to keep the sum.
    m_constant = coordinate1 + m_ratio * coordinate2;
}

s2Vec2 s2GearJoint::GetAnchorA() const
{
    return s2Mul(m_bodyA->GetTransform(), m_side1.localAnchorMoving);
}

s2Vec2 s2GearJoint::GetAnchorB() const
{
    return s2Mul(m_bodyB->GetTransform(), m_side2.localAnchorMoving);
}

s2Vec2 s2GearJoint::GetReactionForce(float inv_dt) const
{
    // Built from the row of the last InitVelocityConstraints, so it describes the load on bodyA in
    // that step.
    return (inv_dt * m_impulse) * m_row1.J;
}

float s2GearJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse * m_row1.angularMoving;
}

s2GearJoint::Row s2GearJoint::Evaluate(const Side& side, const s2Vec2& cReference, float aReference,
                                       const s2Vec2& centerReference, const s2Vec2& cMoving, float aMoving,
                                       const s2Vec2& centerMoving)
{
    Row row;
    if (side.type == e_revoluteJoint)
    {
        // The coordinate is a plain difference of angles, so it changes one for one with each
        // body's spin and needs no lever arms.
        row.angularMoving = 1.0f;
        row.angularReference = -1.0f;
        row.coordinate = aMoving - aReference - side.referenceAngle;
        return row;
    }

    // The moving anchor's separation from the reference anchor along the
    // axis, which turns with the reference body.
    const s2Rot qReference(aReference), qMoving(aMoving);
    const s2Vec2 axis = s2Mul(qReference, side.localAxisReference);
    const s2Vec2 rReference = s2Mul(qReference, side.localAnchorReference - centerReference);
    const s2Vec2 rMoving = s2Mul(qMoving, side.localAnchorMoving - centerMoving);
    const s2Vec2 anchorMoving = cMoving + rMoving;
    row.J = axis;
    row.angularMoving = s2Cross(rMoving, axis);
    // The arm runs from the reference body's centre to the moving anchor, not to its own anchor,
    // because turning that body also swings the axis. Stopping at its own anchor would lose that
    // share of the coordinate's rate.
    row.angularReference = -s2Cross(anchorMoving - cReference, axis);
    row.coordinate = s2Dot(anchorMoving - cReference - rReference, axis);
    return row;
}

float s2GearJoint::EvaluateBoth(const s2SolverData& data, Row& row1, Row& row2) const
{
    const s2Position& a = data.positions[m_indexA];
    const s2Position& b = data.positions[m_indexB];
    const s2Position& c = data.positions[m_indexC];
    const s2Position& d = data.positions[m_indexD];
    row1 = Evaluate(m_side1, c.c, c.a, m_localCenterC, a.c, a.a, m_localCenterA);
    row2 = Evaluate(m_side2, d.c, d.a, m_localCenterD, b.c, b.a, m_localCenterB);

    const float linear1 = s2Dot(row1.J, row1.J);
    const float linear2 = s2Dot(row2.J, row2.J);
    const float side1 = (m_invMassA + m_invMassC) * linear1 + m_invIA * row1.angularMoving * row1.angularMoving +
                        m_invIC * row1.angularReference * row1.angularReference;
    const float side2 = (m_invMassB + m_invMassD) * linear2 + m_invIB * row2.angularMoving * row2.angularMoving +
                        m_invID * row2.angularReference * row2.angularReference;
    // The ratio is squared because it scales side 2 both in the measured rate and in the impulse
    // applied. With both sides at 2 and a ratio of 2, the sum is 2 + 4 * 2 = 10 and the result
    // 0.1.
    const float invMass = side1 + m_ratio * m_ratio * side2;
    return invMass > 0.0f ? 1.0f / invMass : 0.0f;
}

// The four bodies may repeat (one ground for both joints), so each change
// goes straight into the island arrays.
void s2GearJoint::ApplyVelocityImpulse(const s2SolverData& data, const Row& row1, const Row& row2, float impulse) const
{
    // Side 2 enters the constraint multiplied by the ratio, so its share of the impulse is scaled
    // the same way.
    const float impulse2 = m_ratio * impulse;
    data.velocities[m_indexA].v += (m_invMassA * impulse) * row1.J;
    data.velocities[m_indexA].w += m_invIA * impulse * row1.angularMoving;
    // J is stored for the moving body and so is subtracted here, while angularReference already
    // carries its sign and is added.
    data.velocities[m_indexC].v -= (m_invMassC * impulse) * row1.J;
    data.velocities[m_indexC].w += m_invIC * impulse * row1.angularReference;
    data.velocities[m_indexB].v += (m_invMassB * impulse2) * row2.J;
    data.velocities[m_indexB].w += m_invIB * impulse2 * row2.angularMoving;
    data.velocities[m_indexD].v -= (m_invMassD * impulse2) * row2.J;
    data.velocities[m_indexD].w += m_invID * impulse2 * row2.angularReference;
}

void s2GearJoint::ApplyPositionImpulse(const s2SolverData& data, const Row& row1, const Row& row2, float impulse) const
{
    // The same split as for velocities. A body that fills two roles receives both shares, because
    // each line adds to the current array entry.
    const float impulse2 = m_ratio * impulse;
    data.positions[m_indexA].c += (m_invMassA * impulse) * row1.J;
    data.positions[m_indexA].a += m_invIA * impulse * row1.angularMoving;
    data.positions[m_indexC].c -= (m_invMassC * impulse) * row1.J;
    data.positions[m_indexC].a += m_invIC * impulse * row1.angularReference;
    data.positions[m_indexB].c += (m_invMassB * impulse2) * row2.J;
    data.positions[m_indexB].a += m_invIB * impulse2 * row2.angularMoving;
    data.positions[m_indexD].c -= (m_invMassD * impulse2) * row2.J;
    data.positions[m_indexD].a += m_invID * impulse2 * row2.angularReference;
}

void s2GearJoint::InitVelocityConstraints(const s2SolverData& data)
{
    // This covers bodyA and bodyB; the reference bodies are gathered below. All four must belong
    // to the island being solved, since their island indices address its arrays.
    CacheSolverBodies();
    m_indexC = m_bodyC->m_islandIndex;
    m_indexD = m_bodyD->m_islandIndex;
    m_localCenterC = m_bodyC->GetLocalCenter();
    m_localCenterD = m_bodyD->GetLocalCenter();
    m_invMassC = m_bodyC->GetInverseMass();
    m_invMassD = m_bodyD->GetInverseMass();
    m_invIC = m_bodyC->GetInverseInertia();
    m_invID = m_bodyD->GetInverseInertia();

    // Must come before the warm start, which applies the old impulse along these new rows.
    m_mass = EvaluateBoth(data, m_row1, m_row2);

    if (data.step.warmStarting)
    {
        // An impulse is force times step length, so it is rescaled when the step changes: with a
        // dtRatio of 0.5, an impulse of 4 becomes 2.
        m_impulse *= data.step.dtRatio;
        ApplyVelocityImpulse(data, m_row1, m_row2, m_impulse);
    }
    else
    {
        // Otherwise the total would still hold the previous step's impulse and distort the
        // reaction values.
        m_impulse = 0.0f;
    }
}

void s2GearJoint::SolveVelocityConstraints(const s2SolverData& data)
{
    // These are references into the arrays, so the full Cdot has to be computed before any impulse
    // is applied.
    const s2Velocity& a = data.velocities[m_indexA];
    const s2Velocity& b = data.velocities[m_indexB];
    const s2Velocity& c = data.velocities[m_indexC];
    const s2Velocity& d = data.velocities[m_indexD];
    const float Cdot1 = s2Dot(m_row1.J, a.v - c.v) + m_row1.angularMoving * a.w + m_row1.angularReference * c.w;
    const float Cdot2 = s2Dot(m_row2.J, b.v - d.v) + m_row2.angularMoving * b.w + m_row2.angularReference * d.w;
    const float Cdot = Cdot1 + m_ratio * Cdot2;

    // The gear can push either way, so the total needs no clamp. A mass of 0.1 and a Cdot of 5
    // give an impulse of -0.5.
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;
    ApplyVelocityImpulse(data, m_row1, m_row2, impulse);
}

bool s2GearJoint::SolvePositionConstraints(const s2SolverData& data)
{
    // Local rows, so that m_row1 and m_row2 still match the accumulated impulse that the reaction
    // getters combine them with.
    Row row1, row2;
    const float mass = EvaluateBoth(data, row1, row2);
    const float C = row1.coordinate + m_ratio * row2.coordinate - m_constant;
    // The minus sign moves the sum back toward the constant. This correction is not added to
    // m_impulse, so it affects neither warm starting nor the reactions.
    ApplyPositionImpulse(data, row1, row2, -mass * C);
    // The gear never holds up the island's position iterations.
    return true;
}

void s2GearJoint::Dump()
{
    DumpHead("s2GearJointDef");
    // The output refers to the coupled joints by index, so they need valid indices and must be
    // written out before the gear.
    s2Log("  jd.joint1 = joints[%d];\n", m_joint1->m_index);
    s2Log("  jd.joint2 = joints[%d];\n", m_joint2->m_index);
    DumpFloat("ratio", m_ratio);
    DumpTail();
}
