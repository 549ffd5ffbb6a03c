/*
 * Ties a collider component to one kit shape and keeps the two in step. A derived class supplies
 * the geometry through CreateShape, and CreateActorAndShape then hangs the shape on the nearest
 * active Rigidbody's actor or on a static actor of its own. Setters store their value first and
 * touch the shape only if it exists, so a later shape picks the value up. Layer, message requests,
 * actor kind and the collider's address are packed into the shape's filter data, which
 * ColliderPairFilter reads to decide on each pair.
 */
#include "Runtime/Physics/Collider.h"

#include "Platform/PhysicsKit/PxGeometryQuery.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

using namespace physicskit;

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider, &Collider::InitializeClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Collider)

namespace
{
// Added to the kit's shape count when the limit is tested, so that the limit can be reached
// without creating that many shapes.
constinit uint32_t s_ShapeCountBias = 0;

const char* const kTooManyColliders =
    "Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree "
    "Colliders. Try to disable some Colliders or merge adjacent Colliders together.";
const char* const kActorFailed = "Could not create actor. Maybe you are using too many colliders or rigidbodies in "
                                 "your scene?";
const char* const kMatrixNotFinite =
    "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";

PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

PxQuat ToPx(const Quaternionf& q)
{
    return PxQuat(q.x, q.y, q.z, q.w);
}

PxTransform WorldPoseOf(const PxShape& shape)
{
    // The local pose is relative to the actor, so the actor's pose goes on the left. The shape
    // must have an actor.
    return shape.getActor()->getGlobalPose() * shape.getLocalPose();
}

void OnLayersChangedCallback(Object* receiver, int32_t, MessageData*)
{
    static_cast<Collider*>(receiver)->OnLayersChanged();
}

void ForceRecreateCallback(Object* receiver, int32_t, MessageData*)
{
    static_cast<Collider*>(receiver)->RecreateIfActive();
}

void OnTransformChangedCallback(Object* receiver, int32_t, MessageData* data)
{
    // The message carries the change mask as an int, which matches the type record it is
    // registered with.
    static_cast<Collider*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data->GetData<int32_t>()));
}
} // namespace

List<DeferredColliderMessage>& GetPendingColliderMessages()
{
    static List<DeferredColliderMessage> s_Pending;
    return s_Pending;
}

void DeferredColliderMessage::Queue(const char* text, Collider& collider, bool warning)
{
    // The node may still be linked from an earlier call; taking it out first means a message
    // stands in the list at most once, with its newest text.
    Withdraw();
    message = text;
    component = &collider;
    isWarning = warning;
    GetPendingColliderMessages().push_back(node);
}

void Collider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(GetTypeStatic(), kOnLayersChanged, &OnLayersChangedCallback, nullptr);
    handler.RegisterCallback(GetTypeStatic(), kForceRecreateCollider, &ForceRecreateCallback, nullptr);
    handler.RegisterCallback(GetTypeStatic(), kOnTransformChanged, &OnTransformChangedCallback, &TypeRecords::Int);
}

uint32_t Collider::SupportedMessageBit(const MessageId& message)
{
    // Message 5 gives bit 32. An id beyond 31 does not fit the mask and gives 0, so a test against
    // it fails instead of hitting another message's bit.
    if (!message.HasOption(kSupportedMask) || message.messageID < 0 || message.messageID >= 32)
        return 0;
    return 1u << message.messageID;
}

void Collider::SetShapeCountBiasForTests(uint32_t bias)
{
    s_ShapeCountBias = bias;
}

Collider::Collider(MemLabel label, ObjectCreationMode mode)
    : Corva::Component(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true),
      m_IgnoredColliders(kMemPhysics), m_ContactOffset(0.0f)
{
    // Without a manager the offset stays 0, which ConfigureShape takes as "none given".
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() {}

void Collider::Reset()
{
    // Only the fields change here: an existing shape, the contact offset and the ignored colliders
    // stay as they are.
    Super::Reset();
    m_Material = PPtr<PhysicMaterial>();
    m_IsTrigger = false;
    m_Enabled = true;
}

bool Collider::IsActiveAndEnabled() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && m_Enabled;
}

void Collider::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    if (!IsActiveAndEnabled())
    {
        DestroyShape();
        return;
    }
    // A shape that survived the load still has its old material and trigger flags. The loaded
    // values are passed through the setters again to push them onto it.
    if (m_Shape != nullptr)
    {
        SetMaterial(m_Material.GetInstanceID());
        SetIsTrigger(m_IsTrigger);
    }
    // Does nothing for a shape that already exists; otherwise the new shape is built from the
    // loaded fields.
    CreateShapeIfActive();
    UpdateAttachedBodyMass();
}

void Collider::CleanupBeforeDestroy()
{
    // Table entries must not outlive the collider they name.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->MarkTriggerPairsOfCollider(*this);
    DestroyShape();
    // Partners hold plain pointers to this collider, so their entries must go before it is
    // destroyed.
    RemoveFromPartners();
    Super::CleanupBeforeDestroy();
}

void Collider::RemoveFromPartners()
{
    for (Collider* partner : m_IgnoredColliders)
    {
        dynamic_array<Collider*>& theirs = partner->m_IgnoredColliders;
        // The lists are sorted by address, which allows a binary search. A partner that does not
        // list this collider is left unchanged.
        auto at = std::lower_bound(theirs.begin(), theirs.end(), this);
        if (at != theirs.end() && *at == this)
            theirs.erase(at);
    }
    m_IgnoredColliders.clear();
}

// ---------------------------------------------------------------------------
// Shapes

Rigidbody* Collider::FindAttachedRigidbody(Rigidbody* ignore) const
{
    // An inactive body, or the one the caller wants ignored, does not end the search: it goes on
    // with the next parent up.
    auto accepts = [ignore](Rigidbody* body)
    {
        return body != nullptr && body != ignore && body->GetGameObjectPtr() != nullptr &&
               body->GetGameObject().IsActive();
    };
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody* own = gameObject->QueryComponent<Rigidbody>();
    // A body on the collider's own object wins over those of its parents, and among parents the
    // nearest wins.
    if (accepts(own))
        return own;
    Transform* transform = GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        Rigidbody* body =
            parent->GetGameObjectPtr() != nullptr ? parent->GetGameObject().QueryComponent<Rigidbody>() : nullptr;
        if (accepts(body))
            return body;
    }
    return nullptr;
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return nullptr;
    // A static actor's userData is null, so a null result with a shape present means that the
    // collider stands on its own.
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

uint32_t Collider::ContactReportRequest(uint32_t supportedMessages)
{
    // Stay is tested first because its request covers touch as well; a mask with Enter and Stay
    // must not end up with the smaller one.
    if ((supportedMessages & SupportedMessageBit(kOnCollisionStay)) != 0)
        return kRequestTouchAndStay;
    const uint32_t any = SupportedMessageBit(kOnCollisionEnter) | SupportedMessageBit(kOnCollisionExit) |
                         SupportedMessageBit(kOnCollisionStay);
    return (supportedMessages & any) != 0 ? kRequestTouch : 0;
}

PxShapeFlags Collider::ShapeFlagsFor(const PxShape& shape, PxShapeFlags flags, bool trigger)
{
    // The low three bits become 110 whatever they were, and the higher bits are kept: 1011 turns
    // into 1110.
    if (trigger)
        return static_cast<PxShapeFlags>((flags & ~7u) | 6u);
    flags |= PxShapeFlag::eSIMULATION_SHAPE;
    const PxRigidActor* actor = shape.getActor();
    const PxGeometryType::Enum type = shape.getGeometryType();
    // A triangle mesh or height field on a body that is dynamic and not kinematic takes no part in
    // the simulation. It can still be found by scene queries, whose flag is set below.
    if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC &&
        (type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD) &&
        (static_cast<const PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
        flags &= static_cast<PxShapeFlags>(~PxShapeFlag::eSIMULATION_SHAPE);
    flags |= PxShapeFlag::eSCENE_QUERY_SHAPE;
    flags &= static_cast<PxShapeFlags>(~PxShapeFlag::eTRIGGER_SHAPE);
    return flags;
}

PxFilterData Collider::MakeFilterData(uint32_t request, uint32_t actorBits) const
{
    // The address is split over two 32-bit words, which FromFilterData joins again:
    // 0x00007F1234567890 puts 0x34567890 in word1 and 0x00007F12 in word3. In word0 the layer
    // takes the low byte, so request bits must lie above it.
    const uint64_t self = reinterpret_cast<uintptr_t>(this);
    const uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() & 0xFFu : 0;
    return PxFilterData(layer | request, static_cast<uint32_t>(self), actorBits, static_cast<uint32_t>(self >> 32));
}

PxMaterial* Collider::ResolveKitMaterial() const
{
    PhysicMaterial* material = m_Material;
    // No material, or one without a kit object, falls back to the kit's default.
    if (material != nullptr && material->GetKitMaterial() != nullptr)
        return material->GetKitMaterial();
    return GetKitDefaultMaterial();
}

void Collider::CreateActorAndShape(const PxGeometry& geometry, Rigidbody* ignore)
{
    PxPhysics* physics = GetPhysicsObject();
    PxScene* scene = GetPhysicsScene();
    // Without physics no shape is made and m_Shape stays null, a state the other methods treat as
    // "nothing to update".
    if (physics == nullptr || scene == nullptr || GetKitDefaultMaterial() == nullptr)
        return;
    Rigidbody* body = FindAttachedRigidbody(ignore);
    // The sum is taken in 64 bits, so a large bias cannot wrap around and slip below the limit.
    if (static_cast<uint64_t>(physics->getNbShapes()) + s_ShapeCountBias >= kMaxColliders)
    {
        LogReport(kLogModeError, kTooManyColliders, GetInstanceID());
        return;
    }
    if (body == nullptr)
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
        if (actor == nullptr)
        {
            LogReport(kLogModeError, kActorFailed, GetInstanceID());
            return;
        }
        // Null userData marks an actor that belongs to this collider alone. DestroyShape relies on
        // it to release the whole actor, and GetAttachedRigidbody to report no body.
        actor->userData = nullptr;
        if (!ConfigureShape(*actor, geometry, 0, false, 0))
        {
            // The actor holds nothing yet and nobody else knows of it, so it must be released
            // here.
            actor->release();
            return;
        }
        // The pose is set before the actor joins the scene, so that it does not enter at the
        // origin and then move.
        UpdateStaticActorPose();
        scene->addActor(*actor);
        // The shape was configured with no contact request; this call fills in what the object's
        // messages ask for.
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
        return;
    }

    body->RecreateActor(true);
    // The pointer is read after RecreateActor, so it is the actor in force once that call has
    // returned.
    PxRigidDynamic* actor = body->GetActor();
    if (actor == nullptr)
    {
        LogReport(kLogModeError, kActorFailed, GetInstanceID());
        return;
    }
    // Messages may be handled on the collider's object or on the body's, so a handler on either is
    // enough to request contact reports.
    uint32_t mask = GetGameObject().GetSupportedMessages();
    if (body->GetGameObjectPtr() != nullptr)
        mask |= body->GetGameObject().GetSupportedMessages();
    if (!ConfigureShape(*actor, geometry, body->GetCollisionDetectionMode(), !body->GetDetectCollisions(),
                        ContactReportRequest(mask)))
        return;
    PxTransform pose;
    // If no usable pose can be computed, the shape keeps the local pose it was created with.
    if (ComputeRelativePose(*body, pose))
        m_Shape->setLocalPose(pose);
    // The mass comes last, once the shape has its geometry and its place on the body.
    body->UpdateMassDistribution();
}

bool Collider::ConfigureShape(PxRigidActor& actor, const PxGeometry& geometry, int32_t continuousMode,
                              bool collisionsDisabled, uint32_t request)
{
    PxMaterial* material = ResolveKitMaterial();
    const PxShapeFlags created =
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
    PxShape* shape = actor.createShape(geometry, *material, created);
    if (shape == nullptr)
    {
        LogReportFormat(kLogModeError, GetInstanceID(), "Could not create the shape of Collider %d", GetInstanceID());
        return false;
    }
    // The field must be set before the two setters at the end, which return at once without a
    // shape.
    m_Shape = shape;
    shape->userData = this;
    // The shape is already on its actor here, which matters because the flags depend on the
    // actor's type.
    const PxShapeFlags flags = ShapeFlagsFor(*shape, shape->getFlags(), m_IsTrigger);
    const uint32_t actorBits = actor.getType() == PxActorType::eRIGID_DYNAMIC ? kDynamicActorBits : kStaticActorBits;
    shape->setSimulationFilterData(MakeFilterData(request, actorBits));
    // Queries get 0 for the actor bits, so word2 carries meaning only in the simulation data.
    shape->setQueryFilterData(MakeFilterData(request, 0));
    shape->setFlags(flags);
    shape->setRestOffset(0.0f);
    // Without a manager the offset is 0, which the kit refuses: its own default stays.
    if (m_ContactOffset > 0.0f)
        shape->setContactOffset(m_ContactOffset);
    SetCollisionsDisabled(collisionsDisabled);
    SetContinuousMode(continuousMode);
    return true;
}

void Collider::DestroyShape()
{
    if (m_Shape == nullptr)
        return;
    PxShape* shape = m_Shape;
    // The field is cleared before the kit is called, so the collider no longer refers to a shape
    // that is going away.
    m_Shape = nullptr;
    PxRigidActor* actor = shape->getActor();
    if (actor == nullptr)
        return;
    // A body's actor may carry other colliders' shapes, so only this one is detached. A static
    // actor was made for this shape and goes with it.
    if (actor->userData != nullptr)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

void Collider::RecreateShape()
{
    // A collider that has no shape does not gain one here; that is the task of
    // CreateShapeIfActive.
    if (m_Shape == nullptr)
        return;
    DestroyShape();
    CreateShape(nullptr);
}

void Collider::CreateShapeIfActive()
{
    if (m_Shape == nullptr && IsActiveAndEnabled())
        CreateShape(nullptr);
}

void Collider::ReattachIgnoring(Rigidbody* body)
{
    // The given body is skipped in the search, so the shape lands on the next active body above or
    // on a static actor.
    if (IsActiveAndEnabled())
        CreateShape(body);
}

void Collider::RecreateIfActive()
{
    // Unlike CreateShapeIfActive this also runs when a shape exists, and leaves it to CreateShape
    // to replace it.
    if (IsActiveAndEnabled())
        CreateShape(nullptr);
}

void Collider::UpdateAttachedBodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

// ---------------------------------------------------------------------------
// Poses

void Collider::GetColliderFrame(Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    // The plain frame is the Transform's own. Box and capsule override this to add their center,
    // and the capsule its axis.
    position = transform.GetPosition();
    rotation = transform.GetRotation();
}

void Collider::GetShapeMatrix(Transform& transform, Matrix4x4f& out) const
{
    Vector3f position;
    Quaternionf rotation;
    GetColliderFrame(transform, position, rotation);
    out.SetTR(position, rotation);
}

void Collider::ReportNonFiniteMatrix() const
{
    core::string message(kMatrixNotFinite);
    message.append(GetHierarchyPathMessage(const_cast<Collider*>(this)));
    LogReport(kLogModeError, message.c_str(), GetInstanceID());
}

bool Collider::ComputeRelativePose(Rigidbody& body, PxTransform& out) const
{
    Transform* own = GetTransformPtr();
    Transform* bodyTransform = body.GetTransformPtr();
    if (own == nullptr || bodyTransform == nullptr)
        return false;
    Matrix4x4f frame;
    GetShapeMatrix(*own, frame);
    // The body's inverse matrix takes the collider's world frame into body space: with an
    // unrotated body at x = 10 and a collider at x = 12 the local x is 2. Scale is left out
    // because a kit pose has only position and rotation; the geometry carries the scale.
    Matrix4x4f relative = bodyTransform->GetWorldToLocalMatrixNoScale();
    relative.Multiply(frame);
    // The first three rows and the corner element are checked, stopping at the first bad value, so
    // that no NaN reaches the kit.
    bool finite = std::isfinite(relative.Get(3, 3));
    for (int column = 0; column < 4 && finite; ++column)
        for (int row = 0; row < 3 && finite; ++row)
            finite = std::isfinite(relative.Get(row, column));
    if (!finite)
    {
        ReportNonFiniteMatrix();
        return false;
    }
    Quaternionf rotation;
    MatrixToQuaternion(relative, rotation);
    // Rounding in the matrix product can leave the quaternion slightly off unit length, and a kit
    // pose needs a unit one.
    rotation = Normalize(rotation);
    out = PxTransform(ToPx(relative.GetPosition()), ToPx(rotation));
    return true;
}

void Collider::SetStaticActorPose(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    const PxTransform pose(ToPx(position), ToPx(rotation));
    // A bad pose is reported and dropped, so the actor stays where it was.
    if (!pose.isFinite())
    {
        ReportNonFiniteMatrix();
        return;
    }
    PxRigidActor* actor = m_Shape->getActor();
    // A static actor put where it already is would only be taken out of the
    // broad phase and put back.
    if (actor->getGlobalPose() == pose)
        return;
    actor->setGlobalPose(pose, true);
}

float Collider::ClampDimension(float value, float minimum) const
{
    // The test is needed because std::max(value, minimum) returns its first argument when that is
    // NaN. The report is made once, since dimensions are computed again with each change of size
    // or scale.
    if (std::isnan(value))
    {
        core::string message(GetType()->className);
        message.append(" has a size that is not a number; the smallest size is used");
        ReportLogEntryOnce(message.c_str(), kLogModeError, GetInstanceID());
        return minimum;
    }
    return std::max(value, minimum);
}

static bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Collider::AcceptCenter(const Vector3f& center) const
{
    // A center set by a caller is refused and the old one kept, whereas RepairLoadedCenter has to
    // put something usable in place of a bad stored value.
    if (IsFinite(center))
        return true;
    LogReportFormat(kLogModeError, GetInstanceID(), "%s %d: the center must be a finite point", GetType()->className,
                    GetInstanceID());
    return false;
}

void Collider::RepairLoadedCenter(Vector3f& center) const
{
    if (IsFinite(center))
        return;
    LogReportFormat(kLogModeError, GetInstanceID(), "%s %d: the stored center is not a finite point; using the origin",
                    GetType()->className, GetInstanceID());
    center = Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Collider::GetLossyScale() const
{
    Transform* transform = GetTransformPtr();
    // Without a Transform the size is taken unscaled.
    return transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
}

void Collider::UpdateStaticActorPose()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetColliderFrame(*transform, position, rotation);
    SetStaticActorPose(position, rotation);
}

void Collider::ChangeCenter(Vector3f& field, const Vector3f& center)
{
    // NaN never equals the stored value, so it gets past the first test and is turned down by the
    // second.
    if (center == field || !AcceptCenter(center))
        return;
    field = center;
    // The new center moves the shape on its actor, so it is handled like a move that also affects
    // the mass.
    if (m_Shape != nullptr)
        OnTransformChanged(kOwnGeometryChanged | kPositionChanged | kRotationChanged);
}

void Collider::OnTransformChanged(uint32_t mask)
{
    // A new parent matters only if it leads to a different body. The comparison spares the shape
    // when the collider moves within the same body's hierarchy.
    if ((mask & kParentChanged) != 0 && m_Shape != nullptr)
        if (GetAttachedRigidbody() != FindAttachedRigidbody(nullptr))
            RecreateShape();
    // Tested after the step above, because recreating the shape can fail and leave none.
    if (m_Shape == nullptr)
        return;
    // The size goes first, so that the mass computed at the end sees the scaled geometry.
    if ((mask & kScaleChanged) != 0)
        UpdateShapeScale();
    Rigidbody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        UpdateStaticActorPose();
        return;
    }
    PxTransform pose;
    if (ComputeRelativePose(*body, pose))
    {
        m_Shape->setLocalPose(pose);
        PxRigidActor* actor = m_Shape->getActor();
        // A sleeping body would not react to its moved shape. Waking is meant for a dynamic actor
        // that is in a scene and not kinematic, hence the tests.
        if (actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->getScene() != nullptr)
        {
            PxRigidDynamic* dynamic = static_cast<PxRigidDynamic*>(actor);
            if ((dynamic->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
                dynamic->wakeUp();
        }
    }
    // A collider on the body's own object moves along with it, so only scale or geometry changes
    // alter the mass. One on a child object shifts relative to the body, and then a plain move
    // counts too.
    if ((mask & GetMassChangeMask()) != 0 || body->GetGameObjectPtr() != GetGameObjectPtr())
        UpdateAttachedBodyMass();
}

uint32_t Collider::GetMassChangeMask() const
{
    return kScaleChanged | kOwnGeometryChanged;
}

// ---------------------------------------------------------------------------
// Properties

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    // The field must change before the calls below, because CreateShapeIfActive reads it: when
    // disabling, the shape is destroyed and not made again.
    m_Enabled = enabled;
    if (!enabled)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->MarkTriggerPairsOfCollider(*this);
    DestroyShape();
    CreateShapeIfActive();
}

void Collider::Deactivate(int32_t operation)
{
    // The pairs are marked while the shape still exists.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->MarkTriggerPairsOfCollider(*this);
    DestroyShape();
    Super::Deactivate(operation);
}

void Collider::SetIsTrigger(bool trigger)
{
    // Stored even without a shape, because ConfigureShape reads it for the next one.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    const PxShapeFlags flags = ShapeFlagsFor(*m_Shape, m_Shape->getFlags(), trigger);
    // Unchanged flags would only make the kit filter the shape's pairs again.
    if (flags == m_Shape->getFlags())
        return;
    m_Shape->setFlags(flags);
    // Switching between trigger and solid can change which shapes count towards the body's mass,
    // so it is computed again.
    UpdateAttachedBodyMass();
}

void Collider::SetMaterial(int32_t materialInstanceID)
{
    m_Material.SetInstanceID(materialInstanceID);
    if (m_Shape == nullptr)
        return;
    PxMaterial* material = ResolveKitMaterial();
    // The kit is called only for a real change, for instance not when two materials both resolve
    // to the default.
    if (material != nullptr && material != m_Shape->getMaterial())
        m_Shape->setMaterials(&material, 1);
}

PhysicMaterial* Collider::GetSharedMaterial() const
{
    return m_Material;
}

PhysicMaterial* Collider::GetMaterial()
{
    PhysicMaterial* shared = m_Material;
    PhysicMaterial* instance = PhysicMaterial::GetInstanceFor(shared, GetInstanceID());
    // When GetInstanceFor returns a material other than the shared one, the collider switches to
    // it, so that changes made through the result act on the material in use here. The next call
    // starts from that instance.
    if (instance != nullptr && instance != shared)
        SetMaterial(instance->GetInstanceID());
    return instance;
}

// The test is written as a negation so that NaN is refused along with zero and negative values.
void Collider::SetContactOffset(float offset)
{
    // Refused whether or not a shape exists, so that a stored value is always usable.
    if (!(offset > 0.0f))
    {
        LogReport(kLogModeError, "Contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_ContactOffset = offset;
    if (m_Shape != nullptr)
        m_Shape->setContactOffset(offset);
}

// Callers must have checked that there is a shape.
void Collider::SetSimulationFilterDataIfChanged(const PxFilterData& data)
{
    // New filter data make the kit filter the shape's pairs again.
    if (data != m_Shape->getSimulationFilterData())
        m_Shape->setSimulationFilterData(data);
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    PxFilterData data = m_Shape->getSimulationFilterData();
    // Only the one bit changes; the actor and continuous bits in the same word are kept.
    data.word2 = disabled ? (data.word2 | kCollisionsDisabledBit) : (data.word2 & ~kCollisionsDisabledBit);
    SetSimulationFilterDataIfChanged(data);
}

void Collider::SetContinuousMode(int32_t mode)
{
    if (m_Shape == nullptr)
        return;
    PxFilterData data = m_Shape->getSimulationFilterData();
    // Mode 2 sets bits 2 and 3, mode 1 only bit 2, and other values neither. ColliderPairFilter
    // shifts them down by two to compare them with the other collider's low bits.
    const uint32_t bits = mode == 2 ? 0xCu : (mode == 1 ? 0x4u : 0u);
    data.word2 = (data.word2 & ~kContinuousMask) | bits;
    SetSimulationFilterDataIfChanged(data);
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    // With a body the request also depends on the body's object, so the mask given here would not
    // be enough; this path serves static colliders only.
    if (m_Shape == nullptr || GetAttachedRigidbody() != nullptr)
        return;
    const uint32_t request = ContactReportRequest(mask);
    // Pairs that are already touching were recorded before anyone asked for Stay, so the manager
    // is told to bring them up to date.
    if ((mask & SupportedMessageBit(kOnTriggerStay)) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->PromoteTriggerPairsOfCollider(*this);
    PxFilterData data = m_Shape->getSimulationFilterData();
    // The layer in the low byte stays, and the request replaces all bits above it.
    data.word0 = request | (data.word0 & 0xFFu);
    SetSimulationFilterDataIfChanged(data);
}

void Collider::OnLayersChanged()
{
    if (m_Shape == nullptr)
        return;
    const uint32_t layer = GetGameObject().GetLayer() & 0xFFu;
    const uint64_t self = reinterpret_cast<uintptr_t>(this);
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    PxFilterData query = m_Shape->getQueryFilterData();
    for (PxFilterData* data : {&simulation, &query})
    {
        // The reverse of SupportedMessagesDidChange: the layer is replaced and the request bits
        // above it are kept.
        data->word0 = (data->word0 & ~0xFFu) | layer;
        data->word1 = static_cast<uint32_t>(self);
        data->word3 = static_cast<uint32_t>(self >> 32);
    }
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::IgnoreCollisionWith(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    // Writing the same data back is intended: it makes the kit filter the shape's pairs again, so
    // that the changed list is consulted. The "if changed" helper would skip the call.
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    // lower_bound gives the place that keeps the list sorted for IsIgnoring's binary search.
    // Ignoring a collider twice, or restoring one that is not listed, changes nothing.
    auto at = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = at != m_IgnoredColliders.end() && *at == &other;
    if (ignore && !present)
        m_IgnoredColliders.insert(at, &other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(at);
}

bool Collider::IsIgnoring(const Collider* other) const
{
    if (other == nullptr)
        return false;
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(other));
}

// ---------------------------------------------------------------------------
// Queries

AABB Collider::GetWorldBounds() const
{
    // Without a shape the bounds shrink to a point at the Transform's position.
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
    {
        Transform* transform = GetTransformPtr();
        return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f),
                    Vector3f(0.0f, 0.0f, 0.0f));
    }
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), WorldPoseOf(*m_Shape), 1.0f);
    const PxVec3 center = bounds.getCenter();
    const PxVec3 extents = bounds.getExtents();
    return AABB(Vector3f(center.x, center.y, center.z), Vector3f(extents.x, extents.y, extents.z));
}

void Collider::ClosestPointOnBounds(const Vector3f& point, Vector3f& outPoint, float& outSqrDistance) const
{
    outSqrDistance = std::numeric_limits<float>::infinity();
    if (m_Shape != nullptr)
    {
        ClosestPointOnAABB(point, GetWorldBounds(), outPoint, outSqrDistance);
        return;
    }
    Transform* transform = GetTransformPtr();
    outPoint = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // The distance is squared here as well: a point 3 units away gives 9.
    outSqrDistance = SqrMagnitude(outPoint - point);
}

bool Collider::RaycastCollider(const Ray& ray, RaycastHit& hit, float maxDistance) const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return false;
    // The kit is given a finite length, so an endless ray is passed as the largest float.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = FLT_MAX;
    PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->m_QueriesHitBackfaces)
        flags |= PxHitFlag::eMESH_BOTH_SIDES;
    // With a unit direction the hit distance and maxDistance are in world units, however long the
    // caller's direction is.
    const PxVec3 direction = ToPx(ray.m_Direction).getNormalized();
    PxRaycastHit kitHit;
    const PxU32 count = PxGeometryQuery::raycast(ToPx(ray.m_Origin), direction, m_Shape->getGeometry().any(),
                                                 WorldPoseOf(*m_Shape), maxDistance, flags, 1, &kitHit);
    // A hit at distance 0, as when the ray starts inside the shape, counts as a miss.
    if (count == 0 || !(kitHit.distance > 0.0f))
        return false;
    hit.point = Vector3f(kitHit.position.x, kitHit.position.y, kitHit.position.z);
    hit.normal = Vector3f(kitHit.normal.x, kitHit.normal.y, kitHit.normal.z);
    // The kit's all-ones index means that no face is known, which the engine expresses as -1.
    hit.faceID = kitHit.faceIndex == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(kitHit.faceIndex);
    hit.distance = kitHit.distance;
    hit.barycentric = Vector2f(kitHit.u, kitHit.v);
    hit.collider = const_cast<Collider*>(this);
    return true;
}

// ---------------------------------------------------------------------------
// Pair filter

const Collider* Collider::FromFilterData(const PxFilterData& data)
{
    // Joins the two halves written by MakeFilterData. If both words are 0 the result is null,
    // which NamesIgnoredPair accepts.
    return reinterpret_cast<const Collider*>(
        static_cast<uintptr_t>((static_cast<uint64_t>(data.word3) << 32) | data.word1));
}

bool Collider::NamesIgnoredPair(const PxFilterData& first, const PxFilterData& second)
{
    const Collider* a = FromFilterData(first);
    const Collider* b = FromFilterData(second);
    // The first collider is dereferenced, so filter data must not name one that has been
    // destroyed.
    return a != nullptr && b != nullptr && a->IsIgnoring(b);
}

PxFilterFlags Collider::ColliderPairFilter(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                           PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                           PxPairFlags& pairFlags, const void*, PxU32)
{
    // One side with the bit set is enough to suppress the pair. This cheap test comes before the
    // layer matrix and the search in the ignore list.
    if (((filterData0.word2 | filterData1.word2) & kCollisionsDisabledBit) != 0)
        return PxFilterFlag::eSUPPRESS;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int32_t>(filterData0.word0 & 0xFFu),
                                                               static_cast<int32_t>(filterData1.word0 & 0xFFu)))
        return PxFilterFlag::eSUPPRESS;
    if (NamesIgnoredPair(filterData0, filterData1))
        return PxFilterFlag::eSUPPRESS;

    // Moves the request bits down over the layer byte and joins both sides, so one collider's
    // request is enough for the pair. A word0 of 0x1C05 is layer 5 and passes on 0x1C.
    PxPairFlags flags = (filterData0.word0 >> 8) | (filterData1.word0 >> 8);
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1))
        flags |= 0x414u;
    else
        flags |= 0x401u;
    // Each side's mode bits, shifted down by two, are matched with the other side's low actor
    // bits: 0xC becomes 3 and can match bit 0 or 1, while 0x4 becomes 1 and matches bit 0 only.
    // The mask drops result bits 2 and 3, where the other side holds its own mode.
    const uint32_t continuous =
        (((filterData0.word2 >> 2) & filterData1.word2) | ((filterData1.word2 >> 2) & filterData0.word2)) & 0x3FF3u;
    if (continuous != 0)
        flags |= 0x801u;
    pairFlags = flags;
    return PxFilterFlag::eDEFAULT;
}
