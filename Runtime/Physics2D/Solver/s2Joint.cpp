#include "Runtime/Physics2D/Solver/s2Joint.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/s2Body.h"
#include "Runtime/Physics2D/Solver/s2Common.h"
#include "Runtime/Physics2D/Solver/s2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/s2WeldJoint.h"
#include "Runtime/Physics2D/Solver/s2WheelJoint.h"

#include <new>

namespace
{
template <class Joint, class Def> s2Joint* Construct(const s2JointDef* def, s2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(static_cast<int32_t>(sizeof(Joint)));
    return new (memory) Joint(static_cast<const Def*>(def));
}

template <class Joint> void Free(s2Joint* joint, s2BlockAllocator* allocator)
{
    joint->~s2Joint();
    allocator->Free(joint, static_cast<int32_t>(sizeof(Joint)));
}
} // namespace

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
    case e_weldJoint:
        return Construct<s2WeldJoint, s2WeldJointDef>(def, allocator);
    // The remaining types have no class in this build.
    default:
        return nullptr;
    }
}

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
    case e_weldJoint:
        Free<s2WeldJoint>(joint, allocator);
        break;
    // A joint that Create did not make (s2World::LinkJoint) stays its
    // owner's to free.
    default:
        break;
    }
}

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
