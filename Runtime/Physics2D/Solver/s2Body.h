#pragma once

#include "Runtime/Physics2D/Solver/s2Fixture.h"
#include "Runtime/Physics2D/Solver/s2Math.h"

#include <cstdint>

class s2World;
struct s2ContactEdge;
struct s2JointEdge;

enum s2BodyType : int32_t
{
    s2_staticBody = 0,
    s2_kinematicBody = 1,
    s2_dynamicBody = 2
};

// The component that owns a body and drives its mass: the body reads the
// owner's mass settings each time it recomputes its mass data. A dynamic body
// without an owner keeps the mass and centroidal inertia of its fixtures.
class s2BodyOwner
{
public:
    // The mass comes from the fixtures' areas and densities.
    virtual bool GetUseAutoMass() const = 0;
    // The mass the body takes; positive.
    virtual float GetMass() const = 0;
    // Receives the clamped automatic mass.
    virtual void StoreAutoMass(float mass) = 0;
    // Re-applies the owner's constraints (fixed rotation, frozen axes) after
    // the body's mass data changed.
    virtual void ApplyConstraints() = 0;

protected:
    ~s2BodyOwner() = default;
};

struct s2BodyDef
{
    s2BodyType type = s2_staticBody;
    s2Vec2 position;
    // Radians.
    float angle = 0.0f;
    s2Vec2 linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    // Null for bodies nothing owns (the physics manager's ground body).
    s2BodyOwner* userData = nullptr;
    float gravityScale = 1.0f;
};

// A rigid body of the solver, created and destroyed through its world. The
// operations that change it do nothing while the world is locked (a step is
// running), except SetActive; SetAwake, SynchronizeFixtures and ShouldCollide
// serve the step itself and always run.
class s2Body
{
public:
    enum Flags : uint16_t
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020
    };

    s2Body(const s2BodyDef* def, s2World* world);
    s2Body(const s2Body&) = delete;
    s2Body& operator=(const s2Body&) = delete;

    // Null while the world is locked. With resetMass and a positive density
    // the mass data is recomputed; callers adding several fixtures pass false
    // and call ResetMassData once at the end.
    s2Fixture* CreateFixture(const s2FixtureDef* def, bool resetMass);
    // Ends the fixture's contacts (EndContact for touching ones) and frees it.
    // A fixture of another body is reported and left alone.
    void DestroyFixture(s2Fixture* fixture, bool resetMass);

    // Mass, inertia and centre of mass from the fixtures and the owner's mass
    // rules; the velocity follows the moved centre of mass.
    void ResetMassData();
    // Destroys the body's contacts and has its proxies' pairs looked up again.
    void SetType(s2BodyType type);
    // Moves the proxies to the new boxes; the pairs follow at the next pair
    // update.
    void SetTransform(const s2Vec2& position, float angle);
    // Inactive bodies have no proxies and no contacts.
    void SetActive(bool flag);
    void SetFixedRotation(bool flag);
    // The wake rule: waking a static body settles it instead; putting a body
    // to sleep stops it.
    void SetAwake(bool flag);
    // Moves the proxies over the motion from the sweep's start to the
    // current transform.
    void SynchronizeFixtures();
    // The transform from the sweep's current centre and angle.
    void SynchronizeTransform();
    // Moves the sweep's start to the fraction alpha of the step and the body
    // there.
    void Advance(float alpha);
    // False for two static bodies and for bodies joined by a joint that
    // forbids collision.
    bool ShouldCollide(const s2Body* other) const;

    s2BodyType GetType() const { return m_type; }
    const s2Transform& GetTransform() const { return m_xf; }
    const s2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const s2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const s2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }
    const s2Sweep& GetSweep() const { return m_sweep; }
    const s2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    float GetAngularVelocity() const { return m_angularVelocity; }
    float GetMass() const { return m_mass; }
    float GetInverseMass() const { return m_invMass; }
    // About the centre of mass.
    float GetInertia() const { return m_I; }
    float GetInverseInertia() const { return m_invI; }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }
    s2Fixture* GetFixtureList() { return m_fixtureList; }
    const s2Fixture* GetFixtureList() const { return m_fixtureList; }
    int32_t GetFixtureCount() const { return m_fixtureCount; }
    s2ContactEdge* GetContactList() { return m_contactList; }
    s2JointEdge* GetJointList() { return m_jointList; }
    s2Body* GetNext() { return m_next; }
    s2World* GetWorld() { return m_world; }
    s2BodyOwner* GetUserData() const { return m_userData; }

    s2BodyType m_type;
    uint16_t m_flags;
    int32_t m_islandIndex;
    s2Transform m_xf;
    s2Sweep m_sweep;
    s2Vec2 m_linearVelocity;
    float m_angularVelocity;
    s2Vec2 m_force;
    float m_torque;
    s2World* m_world;
    s2Body* m_prev;
    s2Body* m_next;
    s2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    s2JointEdge* m_jointList;
    s2ContactEdge* m_contactList;
    float m_mass;
    float m_invMass;
    float m_I;
    float m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    s2BodyOwner* m_userData;

private:
    bool IsLocked() const;
    // Every contact of the body, through the contact manager.
    void DestroyContacts();
};
