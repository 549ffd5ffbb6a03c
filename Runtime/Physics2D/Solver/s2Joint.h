#pragma once

// The data every joint shares: its type, its two bodies, the links of the
// world's joint list and the edges that link it into each body's joint list.

#include "Runtime/Physics2D/Solver/s2Math.h"
#include "Runtime/Physics2D/Solver/s2TimeStep.h"

#include <cstdint>

class s2BlockAllocator;
class s2Body;
class s2Joint;

enum s2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

// The common head of every joint definition.
struct s2JointDef
{
    s2JointType type = e_unknownJoint;
    void* userData = nullptr;
    s2Body* bodyA = nullptr;
    s2Body* bodyB = nullptr;
    // Whether the two bodies may still collide with each other.
    bool collideConnected = false;
};

// A joint in one body's joint list; other is the joint's other body.
struct s2JointEdge
{
    s2Body* other = nullptr;
    s2Joint* joint = nullptr;
    s2JointEdge* prev = nullptr;
    s2JointEdge* next = nullptr;
};

// The base of the joint classes. The island solver calls, per step,
// InitVelocityConstraints once, SolveVelocityConstraints before the contacts
// in each velocity iteration and SolvePositionConstraints after them in each
// position iteration; the three work only on the island's arrays in data.
// Joints take no part in time-of-impact sub-steps.
class s2Joint
{
public:
    // The joint class of the definition's type from the allocator; null for
    // a type that has no joint class.
    static s2Joint* Create(const s2JointDef* def, s2BlockAllocator* allocator);
    // Destroys a joint that Create made and returns its memory.
    static void Destroy(s2Joint* joint, s2BlockAllocator* allocator);

    // World positions of the anchors on bodyA and bodyB.
    virtual s2Vec2 GetAnchorA() const = 0;
    virtual s2Vec2 GetAnchorB() const = 0;
    // The constraint force and torque of the last step: the accumulated
    // impulse times inv_dt.
    virtual s2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    // Prints the joint as definition text through s2Log.
    virtual void Dump() = 0;
    // Only joints that hold world-space data move it.
    virtual void ShiftOrigin(const s2Vec2&) {}
    virtual ~s2Joint() {}

    virtual void InitVelocityConstraints(const s2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const s2SolverData& data) = 0;
    // True when the remaining error is within the slops.
    virtual bool SolvePositionConstraints(const s2SolverData& data) = 0;

    s2JointType GetType() const { return m_type; }
    s2Body* GetBodyA() const { return m_bodyA; }
    s2Body* GetBodyB() const { return m_bodyB; }
    bool GetCollideConnected() const { return m_collideConnected; }
    s2Joint* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }

    s2JointType m_type;
    s2Joint* m_prev;
    s2Joint* m_next;
    // Edge A lives in bodyA's list and names bodyB; edge B the reverse.
    s2JointEdge m_edgeA;
    s2JointEdge m_edgeB;
    s2Body* m_bodyA;
    s2Body* m_bodyB;
    int32_t m_index;
    // Scratch of the island builder.
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;

protected:
    // The definition's head lines ("  <defName> jd;", the two bodies by their
    // island indices, collideConnected) and, after the class's own fields,
    // the creation line with the joint's index.
    void DumpHead(const char* defName) const;
    void DumpTail() const;
    // One field line each: "  jd.<name>.Set(x, y);", "  jd.<name> = x;", "  jd.<name> = bool(b);".
    static void DumpVec2(const char* name, const s2Vec2& value);
    static void DumpFloat(const char* name, float value);
    static void DumpBool(const char* name, bool value);

    // The effective-mass matrix of a point constraint with offsets rA and rB
    // plus a relative-angle row (the revolute and weld joints).
    static s2Mat33 PointAngleMatrix(float mA, float mB, float iA, float iB, const s2Vec2& rA, const s2Vec2& rB);

    // Caches both bodies' island indices, local centres, inverse masses and
    // inverse inertias for the step (the start of InitVelocityConstraints).
    void CacheSolverBodies();
    void LoadVelocities(const s2SolverData& data, s2Vec2& vA, float& wA, s2Vec2& vB, float& wB) const;
    void StoreVelocities(const s2SolverData& data, const s2Vec2& vA, float wA, const s2Vec2& vB, float wB) const;
    // Scales a point impulse at offsets rA, rB and an angular impulse by the
    // step ratio and applies them (or clears them without warm starting),
    // then stores the velocities (the friction and motor joints).
    void WarmStartPointAndAngle(const s2SolverData& data, s2Vec2& linearImpulse, float& angularImpulse,
                                const s2Vec2& rA, const s2Vec2& rB, s2Vec2 vA, float wA, s2Vec2 vB, float wB) const;
    void LoadPositions(const s2SolverData& data, s2Vec2& cA, float& aA, s2Vec2& cB, float& aB) const;
    void StorePositions(const s2SolverData& data, const s2Vec2& cA, float aA, const s2Vec2& cB, float aB) const;

    int32_t m_indexA = 0;
    int32_t m_indexB = 0;
    s2Vec2 m_localCenterA;
    s2Vec2 m_localCenterB;
    float m_invMassA = 0.0f;
    float m_invMassB = 0.0f;
    float m_invIA = 0.0f;
    float m_invIB = 0.0f;

    explicit s2Joint(const s2JointDef* def)
        : m_type(def->type), m_prev(nullptr), m_next(nullptr), m_bodyA(def->bodyA), m_bodyB(def->bodyB), m_index(0),
          m_islandFlag(false), m_collideConnected(def->collideConnected), m_userData(def->userData)
    {
    }
};
