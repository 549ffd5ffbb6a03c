/*
 * Makes and frees the concrete joint classes by type tag and gives them the steps they share.
 * Create and Destroy mirror each other: the type picks the class, and the class gives the size
 * handed to the allocator. During a step CacheSolverBodies has to run first, because the load and
 * store helpers find their array entries through the indices it caches. Velocities and positions
 * are copied out, changed as locals and written back, so a joint's result reaches the island's
 * arrays only at the store.
 */
#include "Runtime/Physics2D/Solver/s2Joint.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/s2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/s2GearJoint.h"
#include "Runtime/Physics2D/Solver/s2MotorJoint.h"
#include "Runtime/Physics2D/Solver/s2MouseJoint.h"
#include "Runtime/Physics2D/Solver/s2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/s2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/s2RopeJoint.h"
#include "Runtime/Physics2D/Solver/s2WeldJoint.h"
#include "Runtime/Physics2D/Solver/s2WheelJoint.h"

#include <new>

namespace
{
// The downcast to Def is unchecked, so the caller has to pair Joint and Def with the definition's
// own type tag.
template <class Joint, class Def> s2Joint* Construct(const s2JointDef* def, s2BlockAllocator* allocator)
{
    // The size is that of the concrete class, and Free has to hand back the same one.
    void* memory = allocator->Allocate(static_cast<int32_t>(sizeof(Joint)));
    return new (memory) Joint(static_cast<const Def*>(def));
}

// The block's size cannot be told from a base pointer, so the caller names the class that
// Construct used.
template <class Joint> void Free(s2Joint* joint, s2BlockAllocator* allocator)
{
    // The destructor is virtual, so this base call runs the concrete class's destructor too. It
    // has to come before the memory goes back.
    joint->~s2Joint();
    allocator->Free(joint, static_cast<int32_t>(sizeof(Joint)));
}

// A gear reads its joints' anchors and axes as one of the two classes it
// couples; anything else would be read as the wrong class.
bool GearsJoint(const s2Joint* joint)
{
    // The null test comes first, so a gear definition with a joint left unset is refused without
    // reading through it.
    return joint != nullptr && (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint);
}
} // namespace

// Null comes back for an unknown type and also for a gear whose two joints fail GearsJoint, so the
// result needs a check. A class added here needs its case in Destroy as well.
s2Joint* s2Joint::Create(const s2JointDef* def, s2BlockAllocator* allocator)
{
    switch (def->type)
    {
    case e_revoluteJoint:
        return Construct<s2RevoluteJoint, s2RevoluteJointDef>(def, allocator);
    case e_prismaticJoint:
        return Construct<s2PrismaticJoint, s2PrismaticJointDef>(def, allocator);
    case e_wheelJoint:
        return Construct<s2WheelJoint, s2WheelJointDef>(def, allocator);
    case e_distanceJoint:
        return Construct<s2DistanceJoint, s2DistanceJointDef>(def, allocator);
    case e_pulleyJoint:
        return Construct<s2PulleyJoint, s2PulleyJointDef>(def, allocator);
    case e_mouseJoint:
        return Construct<s2MouseJoint, s2MouseJointDef>(def, allocator);
    case e_gearJoint:
    {
        const s2GearJointDef* gear = static_cast<const s2GearJointDef*>(def);
        // Tested before anything is allocated, so a refused gear leaves no memory behind.
        if (!GearsJoint(gear->joint1) || !GearsJoint(gear->joint2))
            return nullptr;
        return Construct<s2GearJoint, s2GearJointDef>(def, allocator);
    }
    case e_weldJoint:
        return Construct<s2WeldJoint, s2WeldJointDef>(def, allocator);
    case e_frictionJoint:
        return Construct<s2FrictionJoint, s2FrictionJointDef>(def, allocator);
    case e_ropeJoint:
        return Construct<s2RopeJoint, s2RopeJointDef>(def, allocator);
    case e_motorJoint:
        return Construct<s2MotorJoint, s2MotorJointDef>(def, allocator);
    // A definition whose type was left at e_unknownJoint ends here.
    default:
        return nullptr;
    }
}

// Picks the block size from m_type, which therefore has to stay as the constructor set it. The
// joint must not be null.
void s2Joint::Destroy(s2Joint* joint, s2BlockAllocator* allocator)
{
    switch (joint->m_type)
    {
    case e_revoluteJoint:
        Free<s2RevoluteJoint>(joint, allocator);
        break;
    case e_prismaticJoint:
        Free<s2PrismaticJoint>(joint, allocator);
        break;
    case e_wheelJoint:
        Free<s2WheelJoint>(joint, allocator);
        break;
    case e_distanceJoint:
        Free<s2DistanceJoint>(joint, allocator);
        break;
    case e_pulleyJoint:
        Free<s2PulleyJoint>(joint, allocator);
        break;
    case e_mouseJoint:
        Free<s2MouseJoint>(joint, allocator);
        break;
    case e_gearJoint:
        Free<s2GearJoint>(joint, allocator);
        break;
    case e_weldJoint:
        Free<s2WeldJoint>(joint, allocator);
        break;
    case e_frictionJoint:
        Free<s2FrictionJoint>(joint, allocator);
        break;
    case e_ropeJoint:
        Free<s2RopeJoint>(joint, allocator);
        break;
    case e_motorJoint:
        Free<s2MotorJoint>(joint, allocator);
        break;
    // A joint that Create did not make (s2World::LinkJoint) stays its
    // owner's to free.
    default:
        break;
    }
}

// Bodies are named by m_islandIndex, so those indices have to match the order of the dumped bodies
// array when this runs.
void s2Joint::DumpHead(const char* defName) const
{
    s2Log("  %s jd;\n", defName);
    s2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    s2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    s2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
}

void s2Joint::DumpTail() const
{
    s2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}

// The conversion is %.15le followed by a literal f, so 0.5 prints as 5.000000000000000e-01f, a
// float literal.
void s2Joint::DumpVec2(const char* name, const s2Vec2& value)
{
    s2Log("  jd.%s.Set(%.15lef, %.15lef);\n", name, static_cast<double>(value.x), static_cast<double>(value.y));
}

void s2Joint::DumpFloat(const char* name, float value)
{
    s2Log("  jd.%s = %.15lef;\n", name, static_cast<double>(value));
}

void s2Joint::DumpBool(const char* name, bool value)
{
    s2Log("  jd.%s = bool(%d);\n", name, value ? 1 : 0);
}

// Reads m_islandIndex, which the island sets when a body is added, so it has to run after the
// island is built and again for each new one.
void s2Joint::CacheSolverBodies()
{
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;
}

// Hands out copies; changes to them stay local until StoreVelocities.
void s2Joint::LoadVelocities(const s2SolverData& data, s2Vec2& vA, float& wA, s2Vec2& vB, float& wB) const
{
    vA = data.velocities[m_indexA].v;
    wA = data.velocities[m_indexA].w;
    vB = data.velocities[m_indexB].v;
    wB = data.velocities[m_indexB].w;
}

// The const on data covers the struct, not the array elements, which are written here.
void s2Joint::StoreVelocities(const s2SolverData& data, const s2Vec2& vA, float wA, const s2Vec2& vB, float wB) const
{
    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

// Both impulses are changed in place, while the velocities come by value and leave through the
// arrays.
void s2Joint::WarmStartPointAndAngle(const s2SolverData& data, s2Vec2& linearImpulse, float& angularImpulse,
                                     const s2Vec2& rA, const s2Vec2& rB, s2Vec2 vA, float wA, s2Vec2 vB,
                                     float wB) const
{
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    if (data.step.warmStarting)
    {
        // An impulse is force times time, so the last step's is rescaled: with dtRatio 0.5, (4, 0)
        // is applied as (2, 0).
        linearImpulse *= data.step.dtRatio;
        angularImpulse *= data.step.dtRatio;
        const s2Vec2 P = linearImpulse;
        // A takes the impulse negated and B as it is, which keeps the total momentum. With P = (2,
        // 0), mA = 0.5 and mB = 1, A changes by -1 and B by +2, so masses 2 and 1 give -2 + 2 = 0.
        vA -= mA * P;
        wA -= iA * (s2Cross(rA, P) + angularImpulse);
        vB += mB * P;
        wB += iB * (s2Cross(rB, P) + angularImpulse);
    }
    else
    {
        // Accumulation then starts from zero instead of from the last step's impulse.
        linearImpulse.Set(0.0f, 0.0f);
        angularImpulse = 0.0f;
    }

    StoreVelocities(data, vA, wA, vB, wB);
}

// The position c is the centre of mass, not the body's origin, so anchor offsets have to be taken
// from the local centres.
void s2Joint::LoadPositions(const s2SolverData& data, s2Vec2& cA, float& aA, s2Vec2& cB, float& aB) const
{
    cA = data.positions[m_indexA].c;
    aA = data.positions[m_indexA].a;
    cB = data.positions[m_indexB].c;
    aB = data.positions[m_indexB].a;
}

void s2Joint::StorePositions(const s2SolverData& data, const s2Vec2& cA, float aA, const s2Vec2& cB, float aB) const
{
    data.positions[m_indexA].c = cA;
    data.positions[m_indexA].a = aA;
    data.positions[m_indexB].c = cB;
    data.positions[m_indexB].a = aB;
}

// Columns x and y belong to the point, z to the angle. With all inverse masses and inertias 1, rA
// = (1, 0) and rB = (-1, 0), the diagonal is 2, 4, 2 and the rest 0. When both inverse inertias
// are zero the z row and column vanish, and the full matrix has no inverse.
s2Mat33 s2Joint::PointAngleMatrix(float mA, float mB, float iA, float iB, const s2Vec2& rA, const s2Vec2& rB)
{
    s2Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    // The matrix is symmetric, so the lower entries copy the upper ones and have to be set after
    // them.
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
    return K;
}
