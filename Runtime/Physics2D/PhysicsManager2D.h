#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Physics2D/ColliderPairTable.h"
#include "Runtime/Physics2D/Contact2D.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Physics2D/Solver/s2WorldCallbacks.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>

class Collider2D;
class Joint2D;
class Rigidbody2D;
class s2Body;
class s2Contact;
class s2World;
struct TypeRecord;

// The 2D physics module: owns the solver world and its static ground body,
// runs one simulation step in every fixed step while automatic simulation
// is on, writes the moved bodies back to their Transforms and interpolates
// the bodies that ask for it in the update phase. As the world's contact
// listener it buffers the step's contacts per pair of colliders and sends
// the collision and trigger messages after the step.
class PhysicsManager2D : public IPhysics2D, public s2ContactListener
{
public:
    // The engine's rules for which fixtures may touch: enabled colliders,
    // static and kinematic bodies only when one asks for it, the layer
    // collision matrix and the ignored pairs.
    class WorldContactFilter2D : public s2ContactFilter
    {
    public:
        bool ShouldCollide(s2Fixture* fixtureA, s2Fixture* fixtureB) override;
    };

    static constexpr int32_t kDepthListCount = 64;

    PhysicsManager2D();
    ~PhysicsManager2D() override;
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    // Simulate with the fixed delta time while automatic simulation is on.
    void FixedUpdate() override;
    void Interpolate() override;
    // From the message data of a collision copy (a ContactPairCopy2D), for
    // the copy's receiver.
    System::Object* CreateCollision2D(const void* collision) override;
    bool GetFirstRayIntersection(const Ray& ray, float distance, int32_t layerMask, RaycastHit2D& hit) override;
    GameObject* GetRayHitGameObject(const RaycastHit2D& hit) override;
    Vector2f GetRigidbodyVelocity(Corva::Component& rigidbody) override;
    bool IsRigidbodyKinematic(Corva::Component& rigidbody) override;
    void CollideParticles(float timeStep, const dynamic_array<ParticleCollisionBlock2D>& particles,
                          int32_t particleCount, const ParticleCollisionParameters2D& parameters,
                          dynamic_array<ParticleCollision2D>& collisions,
                          dynamic_array<ParticleForce2D>& forces) override;
    // Only dynamic bodies take forces; each is woken first.
    void ApplyParticleForces(const dynamic_array<ParticleForce2D>& forces) override;
    // An entry is hit by a collider whose fixture contains its start or whose
    // shape's first child its ray from start to end crosses.
    void TestSegments(dynamic_array<ParticleSegmentBlock2D>& segments, Corva::Component* const* colliders,
                      int32_t colliderCount) override;

    // One step: previous poses, the solver step, the write-back, then the
    // contact messages. False, with a warning, for a negative dt and for a
    // call from inside a step (its messages included).
    bool Simulate(float dt);

    // The listener's side of the step: they only record.
    void BeginContact(s2Contact* contact) override;
    void EndContact(s2Contact* contact) override;
    void PreSolve(s2Contact* contact, const s2Manifold* oldManifold) override;
    void PostSolve(s2Contact* contact, const s2ContactImpulse* impulse) override;

    // The collider's pairs continue as staying ones across a rebuild of its
    // shapes. Both walk the pairs only when the collider is in one.
    void MarkContactsRecreated(Collider2D& collider);
    // Forgets the collider's pairs without messages.
    void RemoveContacts(Collider2D& collider);
    // Moves every pair (only the collider's, when one is given) on to its
    // next state and, with sendMessages, sends the collision and trigger
    // messages of the pairs that entered, stayed or exited.
    void ProcessContactCallbacks(Collider2D* collider, bool sendMessages);
    // The body is going away: the pairs stop naming it.
    void ForgetRigidbody(Rigidbody2D& rigidbody);
    // Null when the two have no pair; valid until the next pair is made.
    ContactPair2D* FindContactPair(Collider2D& a, Collider2D& b);
    size_t GetContactPairCount() const { return m_ContactPairData.size(); }

    // Never true for a collider with itself or with none.
    bool IsIgnoredCollision(Collider2D* a, Collider2D* b);
    void RemoveIgnoredCollisions(Collider2D& collider);

    // The world with its ground body (static, at the origin).
    void CreateWorld(const Vector2f& gravity);
    // Every Rigidbody2D in the world forgets its body and every collider its
    // fixtures first; the contact pairs go with the world.
    void DestroyWorld();
    // A world with fewer than two bodies and no joint, whose ground body has
    // neither fixtures nor joints, is replaced by one with the settings'
    // gravity.
    void RecreateWorldIfEmpty();

    s2World* GetWorld() const { return m_World; }
    const PhysicsQuery2D& GetPhysicsQuery() const { return m_PhysicsQuery; }
    s2Body* GetGroundBody() const { return m_GroundBody; }

    // Joints whose break force or torque is finite, tested after each step.
    void JoinBreakableJoints(Joint2D& joint);
    bool IsBreakableJointListEmpty() const { return m_BreakableJoints.empty(); }

    // A body joins list min(depth, 63) (moving from its old one).
    void JoinDepthLists(Rigidbody2D& body, int32_t depth);
    // Out of its depth list and the interpolation list.
    void LeaveLists(Rigidbody2D& body);

    // False while the manager moves Transforms itself.
    bool AreTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    bool IsSimulating() const { return m_Simulating; }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    // Every concrete collider class.
    const dynamic_array<const TypeRecord*>& GetColliderTypes() const { return m_ColliderTypes; }

private:
    // Parents before children: depth 0 first.
    void WriteBackPoses();
    // Sends "OnJointBreak2D" to every joint strained past a limit and
    // destroys it.
    void BreakJoints(float dt);
    // Turns "OnTransformChanged" off for the collider classes (and the body
    // class with withBodies), or back to what it was.
    void DisableTransformMessages(bool withBodies);
    void RestoreTransformMessages();
    // Sends each copy's messages to both sides.
    void DispatchContactMessages(dynamic_array<ContactPairCopy2D>& copies);
    // The copy's object at index (collider A, body A, collider B, body B),
    // looked up by ID once a collider or body has gone since goneBefore.
    Object* ResolveCopied(const ContactPairCopy2D& copy, int32_t index, uint64_t goneBefore) const;
    bool AnyCopiedObjectGone(const ContactPairCopy2D& copy, uint64_t goneBefore) const;
    ContactPair2D* FindContactPair(const ColliderPair2D& key);
    // The pair of the solver contact's colliders and its record there (-1
    // for none); swapped tells whether the contact's fixture A belongs to
    // collider B. Tried first where the contact's slot says, and kept there:
    // a slot gone stale (pairs erased, records dropped) fails its check and
    // the pair is looked up.
    ContactPair2D* FindContactPlace(s2Contact& contact, bool& swapped, int32_t& record);
    ContactPair2D* LookUpContactPlace(s2Contact& contact, bool& swapped, int32_t& record);
    // The last pair takes the erased one's place.
    void EraseContactPair(size_t index);

    struct IgnoredPair
    {
    };

    ColliderPairTable<IgnoredPair> m_IgnoredPairs;
    s2World* m_World;
    WorldContactFilter2D* m_ContactFilter;
    // The contact map: each pair's place in the dense pair array, which the
    // step's processing walks.
    ColliderPairTable<uint32_t> m_ContactPairs;
    dynamic_array<ContactPair2D> m_ContactPairData;
    // Grows whenever a collider or body leaves the pairs; while it stands
    // still, the pointers that message copies hold are good.
    uint64_t m_ContactObjectsGone;
    s2Body* m_GroundBody;
    List<Rigidbody2D> m_DepthLists[kDepthListCount];
    List<Rigidbody2D> m_InterpolationList;
    List<Joint2D> m_BreakableJoints;
    dynamic_array<const TypeRecord*> m_ColliderTypes;
    // The message bits that DisableTransformMessages cleared.
    dynamic_array<uint32_t> m_DisabledMessageTypes;
    double m_LastStepTime;
    float m_LastStepLength;
    bool m_TransformMessagesEnabled;
    bool m_InterpolationListDirty;
    bool m_Simulating;
    PhysicsQuery2D m_PhysicsQuery;
};

// The registered module; null while the module is not running.
PhysicsManager2D* GetPhysicsManager2D();

// The player-loop phases: FixedUpdate and Interpolate of the module, only
// while the game plays this frame.
void Physics2DFixedUpdatePhase();
void Physics2DInterpolatePhase();
// Slots of the phase table the two phases take.
constexpr int32_t kPhysics2DFixedUpdateSlot = 45;
constexpr int32_t kPhysics2DInterpolateSlot = 52;
