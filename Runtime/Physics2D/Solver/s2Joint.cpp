#include "Runtime/Physics2D/Solver/s2Joint.h"

#include "Runtime/Physics2D/Solver/s2BlockAllocator.h"

s2Joint* s2Joint::Create(const s2JointDef* def, s2BlockAllocator* allocator)
{
    (void)allocator;
    switch (def->type)
    {
    // The joint classes of the eleven types add their cases here as they
    // are built; until then no type has a class.
    default:
        return nullptr;
    }
}

void s2Joint::Destroy(s2Joint* joint, s2BlockAllocator* allocator)
{
    (void)allocator;
    switch (joint->m_type)
    {
    // A joint that Create did not make (s2World::LinkJoint) stays its
    // owner's to free.
    default:
        break;
    }
}
