#pragma once

// The data every joint shares: its type, its two bodies, the links of the
// world's joint list and the edges that link it into each body's joint list.

#include <cstdint>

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

class s2Joint
{
public:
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
    explicit s2Joint(const s2JointDef* def)
        : m_type(def->type), m_prev(nullptr), m_next(nullptr), m_bodyA(def->bodyA), m_bodyB(def->bodyB), m_index(0),
          m_islandFlag(false), m_collideConnected(def->collideConnected), m_userData(def->userData)
    {
    }
    ~s2Joint() = default;
};
