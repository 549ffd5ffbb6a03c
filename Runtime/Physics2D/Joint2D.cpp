/*
 * Creates, replaces and removes the solver joint behind a joint component. RecreateJoint destroys
 * the old joint and calls the derived CreateJoint; CreateJointInWorld then finds both bodies,
 * makes the joint and lists it as breakable if a limit is finite. A locked world refuses both
 * creation and removal, so DestroyJoint may leave m_Joint set for a later attempt. AnchoredJoint2D
 * adds the two anchors, with m_AnchorsConfigured telling whether an automatic connected anchor has
 * already been placed.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int32_t kLoadFromFile = 0x1;
constexpr int32_t kLoadActivation = 0x4;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

s2World* GetWorld2D()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? manager->GetWorld() : nullptr;
}

// Negative limits become 0; a NaN one, which no comparison would catch,
// never breaks.
float RepairBreakLimit(float limit)
{
    if (std::isnan(limit))
        return kInfinity;
    // Infinity passes through unchanged: it is the value that keeps a joint out of the breakable
    // list.
    return limit < 0.0f ? 0.0f : limit;
}

s2Transform BodyTransform(const s2Body* body)
{
    // Without a body, local points are taken as world points.
    if (body == nullptr)
    {
        s2Transform identity;
        identity.SetIdentity();
        return identity;
    }
    return body->GetTransform();
}

Vector2f ScaleOf(Transform* transform)
{
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetWorldScaleLossy();
    return Vector2f(scale.x, scale.y);
}

void RepairAnchor(Vector2f& anchor)
{
    if (!std::isfinite(anchor.x) || !std::isfinite(anchor.y))
        anchor = Vector2f(0.0f, 0.0f);
}

void InitializeJoint2DClass()
{
    // The old name comes first: data saved with m_CollideConnected is read into m_EnableCollision.
    RegisterRenamedFieldInDerivedClasses("Joint2D", "m_CollideConnected", "m_EnableCollision");
}
} // namespace

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint2D, &InitializeJoint2DClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AnchoredJoint2D);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)

Joint2D::Joint2D(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_AnchorsConfigured(false), m_EnableCollision(false), m_BreakForce(kInfinity),
      m_BreakTorque(kInfinity), m_Joint(nullptr), m_BreakableNode(this)
{
}

Joint2D::~Joint2D()
{
    // Objects go to the deletion thread after their clean-up on the main
    // thread, which has left the world then: only a joint deleted without it
    // is taken out here.
    if (!m_LeftTheWorld)
        LeaveTheWorld();
}

void Joint2D::CleanupBeforeDestroy()
{
    LeaveTheWorld();
    Super::CleanupBeforeDestroy();
}

void Joint2D::LeaveTheWorld()
{
    m_LeftTheWorld = true;
    m_BreakableNode.RemoveFromList();
    // Deactivation has normally taken the solver joint; one destroyed without
    // it must not leave the world pointing here.
    s2World* world = GetWorld2D();
    if (m_Joint != nullptr && world != nullptr && !world->IsLocked())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
    m_BreakForce = kInfinity;
    m_BreakTorque = kInfinity;
}

void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_BreakForce = RepairBreakLimit(m_BreakForce);
    m_BreakTorque = RepairBreakLimit(m_BreakTorque);
}

void Joint2D::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Not every loading path checks the objects it reads.
    if (mode & kLoadFromFile)
        CheckConsistency();
    // Mode 0 and modes with the activation bit go on to build the joint. Mode 0x1 ends here after
    // its check, while 0x5 is checked and built but stops before the collider refresh below.
    if (mode != 0 && (mode & kLoadActivation) == 0)
        return;
    m_AnchorsConfigured = false;
    RecreateJoint();
    if (mode != 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (Rigidbody2D* own = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr)
        own->RefreshAttachedColliders();
    if (Rigidbody2D* connected = ResolveConnectedBody())
        connected->RefreshAttachedColliders();
}

void Joint2D::Deactivate(int32_t operation)
{
    // Cleared here as well as in DestroyJoint, which returns before clearing it when there is no
    // solver joint or the world is locked.
    m_AnchorsConfigured = false;
    DestroyJoint();
    Super::Deactivate(operation);
}

void Joint2D::AddToManager()
{
    RecreateJoint();
}

void Joint2D::RemoveFromManager()
{
    DestroyJoint();
}

void Joint2D::SetConnectedBody(int32_t instanceID)
{
    m_ConnectedRigidBody = PPtr<Rigidbody2D>(instanceID);
    RecreateJoint();
}

Rigidbody2D* Joint2D::ResolveConnectedBody() const
{
    if (m_ConnectedRigidBody.GetInstanceID() == 0)
        return nullptr;
    return m_ConnectedRigidBody.Resolve();
}

// Ends without a joint when the object is inactive or the component disabled. While the world is
// locked, DestroyJoint and CreateJointInWorld both give up, so an existing joint stays as it was.
void Joint2D::RecreateJoint()
{
    DestroyJoint();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
        CreateJoint();
}

void Joint2D::DestroyJoint()
{
    if (m_Joint == nullptr)
        return;
    s2World* world = GetWorld2D();
    // The world refuses while it steps; the joint stays known until it can go.
    if (world == nullptr || world->IsLocked())
        return;
    // Cleared only once the removal is certain. The next CalculateAnchors then places an automatic
    // connected anchor afresh from the bodies' current poses.
    m_AnchorsConfigured = false;
    world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
    // Outside play this drops the world's contacts, so none formed under the old joint remains;
    // during play it returns at once.
    PurgeContactsWhenIdle();
}

void Joint2D::ForgetJoint()
{
    // Only the pointer is dropped, with no call into the world. The breakable list entry and
    // m_AnchorsConfigured stay as they are.
    m_Joint = nullptr;
}

// Expects the previous solver joint to be gone, as RecreateJoint arranges: m_Joint is overwritten
// below, and an older joint would stay in the world with nothing here left to destroy it.
void Joint2D::CreateJointInWorld(s2JointDef& def)
{
    GameObject* gameObject = GetGameObjectPtr();
    PhysicsManager2D* manager = GetPhysicsManager2D();
    s2World* world = GetWorld2D();
    if (gameObject == nullptr || !gameObject->IsActive() || world == nullptr || world->IsLocked())
        return;

    Rigidbody2D* own = gameObject->QueryComponent<Rigidbody2D>();
    if (own == nullptr)
    {
        LogReportFormat(kLogModeWarning, GetInstanceID(), "Cannot create 2D joint on '%s' as it has no Rigidbody2D.\n",
                        gameObject->GetName());
        return;
    }
    s2Body* bodyA = own->GetOrCreateBody();
    if (bodyA == nullptr)
        return;
    Rigidbody2D* connected = ResolveConnectedBody();
    s2Body* bodyB = connected != nullptr ? connected->GetOrCreateBody() : nullptr;
    // The ground body stands in both when no body is connected and when the connected Rigidbody2D
    // yields no solver body.
    if (bodyB == nullptr)
        bodyB = manager->GetGroundBody();
    // Happens when the connected Rigidbody2D is the one on this game object; a joint needs two
    // distinct bodies.
    if (bodyA == bodyB)
    {
        LogReportFormat(kLogModeWarning, GetInstanceID(), "Cannot create 2D joint on '%s' as it connects to itself.\n",
                        gameObject->GetName());
        return;
    }

    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.collideConnected = m_EnableCollision;
    // The world's joints with user data are all joint components.
    def.userData = this;
    m_Joint = world->CreateJoint(&def);
    if (m_Joint == nullptr)
        return;
    // A sleeping body is not simulated, so the new joint would not pull on it until something else
    // woke it.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    // One finite limit is enough: force 50 with infinite torque joins the list. With both
    // infinite, a joint listed at an earlier creation is taken off again.
    if (std::isfinite(m_BreakForce) || std::isfinite(m_BreakTorque))
        manager->JoinBreakableJoints(*this);
    else
        m_BreakableNode.RemoveFromList();
    // Outside play the flag stays false, so each rebuild places the automatic anchor again and
    // follows bodies that were moved meanwhile.
    m_AnchorsConfigured = IsGamePlaying();
}

AnchoredJoint2D::AnchoredJoint2D(MemLabel label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f), m_AutoConfigureConnectedAnchor(true)
{
}

AnchoredJoint2D::~AnchoredJoint2D() {}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    RepairAnchor(m_Anchor);
    RepairAnchor(m_ConnectedAnchor);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // Without a solver joint the value is just stored and takes effect when one is next created.
    if (GetSolverJoint() != nullptr)
        RecreateJoint();
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (GetSolverJoint() != nullptr)
        RecreateJoint();
}

// Scale is multiplied into the anchors before the body transforms are applied. Example for the
// automatic case, without rotation: anchor (0.5, 0) at scale 2 gives localA (1, 0); with the own
// body at (3, 0) that is world (4, 0); a connected body at (6, 0) with scale 2 gets localB (-2,
// 0), and m_ConnectedAnchor becomes (-1, 0).
void AnchoredJoint2D::CalculateAnchors(Vector2f& localA, Vector2f& localB)
{
    const Vector2f ownScale = ScaleOf(GetTransformPtr());
    localA = Vector2f(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);

    Rigidbody2D* connected = ResolveConnectedBody();
    const Vector2f connectedScale = connected != nullptr ? ScaleOf(connected->GetTransformPtr()) : Vector2f(1.0f, 1.0f);
    // Once configured, the stored anchor is reused even if the bodies have moved apart since;
    // recomputing it would move the joint's attachment point.
    if (!m_AutoConfigureConnectedAnchor || m_AnchorsConfigured)
    {
        localB = Vector2f(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
        return;
    }

    GameObject* gameObject = GetGameObjectPtr();
    Rigidbody2D* own = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
    const s2Vec2 world =
        s2Mul(BodyTransform(own != nullptr ? own->GetOrCreateBody() : nullptr), s2Vec2(localA.x, localA.y));
    if (connected != nullptr)
    {
        const s2Vec2 local = s2MulT(BodyTransform(connected->GetOrCreateBody()), world);
        localB = Vector2f(local.x, local.y);
        // Stored with the scale divided out, so that the branch above, which multiplies by it,
        // arrives at the same localB later.
        m_ConnectedAnchor = Vector2f(local.x / connectedScale.x, local.y / connectedScale.y);
    }
    else
    {
        // With no connected body the anchor is a plain world point, taken as the ground body's
        // local point with scale 1.
        localB = Vector2f(world.x, world.y);
        m_ConnectedAnchor = localB;
    }
}

float AnchoredJoint2D::GetAnchorDistance(const Vector2f& localA, const Vector2f& localB) const
{
    GameObject* gameObject = GetGameObjectPtr();
    Rigidbody2D* own = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody2D>() : nullptr;
    Rigidbody2D* connected = ResolveConnectedBody();
    // Uses GetBody, unlike CalculateAnchors, so measuring creates no bodies. A missing own body
    // counts as lying at the origin, a missing connected one as the ground body.
    const s2Body* bodyA = own != nullptr ? own->GetBody() : nullptr;
    const s2Body* bodyB = connected != nullptr ? connected->GetBody() : nullptr;
    if (bodyB == nullptr)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        bodyB = manager != nullptr ? manager->GetGroundBody() : nullptr;
    }
    const s2Vec2 a = s2Mul(BodyTransform(bodyA), s2Vec2(localA.x, localA.y));
    const s2Vec2 b = s2Mul(BodyTransform(bodyB), s2Vec2(localB.x, localB.y));
    return (a - b).Length();
}
