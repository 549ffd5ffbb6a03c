/*
 * Turns a collider's offset, material and flags into solver fixtures and keeps them matched to the
 * Transform and the owning body. CreateFixtures gets the body and the matrix into its frame from
 * CalculateShapeMatrix, lets the derived class fill a shape list through CreateShapes, and makes
 * the fixtures from it. Changes of offset or placement end in RecreateFixtures; material and layer
 * changes work on the existing fixtures. m_ShapeMatrix and m_BodyScale record the last successful
 * build, so that OnTransformChanged can skip needless ones. The free functions at the end
 * allocate, free and validate shapes.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DClamp.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/s2ChainShape.h"
#include "Runtime/Physics2D/Solver/s2CircleShape.h"
#include "Runtime/Physics2D/Solver/s2Contact.h"
#include "Runtime/Physics2D/Solver/s2EdgeShape.h"
#include "Runtime/Physics2D/Solver/s2PolygonShape.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Services/Geometry/Polygon2D.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

namespace
{
// Bits of the flags that arrive with kOnTransformChanged.
constexpr int32_t kTransformPosition = 0x01;
constexpr int32_t kTransformRotation = 0x02;
constexpr int32_t kTransformScale = 0x08;
constexpr int32_t kTransformParent = 0x80;
constexpr int32_t kAfterLoadFromFile = 0x1;
// Includes kAfterLoadFromFile, so a load from file both checks the values and rebuilds the
// fixtures.
constexpr int32_t kAfterLoadRebuildBits = 0x1 | 0x2 | 0x4 | 0x8;
constexpr int32_t kAfterLoadPropertiesChanged = 0x10;
constexpr int32_t kDeactivateWithoutMessages = 2;
constexpr float kShapeMatrixTolerance = 1e-5f;
constexpr float kMaxDensity = 1e6f;

s2World* GetWorld2D()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr ? manager->GetWorld() : nullptr;
}

// The rotation by -angle about Z as a matrix.
Matrix4x4f InverseZRotation(float angle)
{
    Matrix4x4f m;
    // A quaternion holds the half angle, and the minus sign turns the other way: for 90 degrees z
    // is -0.707 and w is 0.707.
    m.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, -std::sin(0.5f * angle), std::cos(0.5f * angle)));
    return m;
}

// Rigidbody2D components are found again through the user data of their solver body; a null body
// gives null.
Rigidbody2D* OwnerOf(const s2Body* body)
{
    return body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
}

void OnTransformChangedCallback(Object* receiver, int32_t, MessageData* data)
{
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data->GetData<int32_t>());
}

void OnLayersChangedCallback(Object* receiver, int32_t, MessageData*)
{
    static_cast<Collider2D*>(receiver)->OnLayersChanged();
}

void OnSetPolygonCallback(Object* receiver, int32_t, MessageData* data)
{
    if (const Polygon2D* paths = data->GetData<const Polygon2D*>())
        static_cast<Collider2D*>(receiver)->SetShapeFromPaths(*paths);
}

// Effector components and composite colliders coming and going: the
// collider listens for them, but without an effector or composite class
// there is nothing for it to follow, so they change nothing.
void OnEffectorOrCompositeChangedCallback(Object*, int32_t, MessageData*) {}

// The record given with each callback has to agree with what the callback reads from its data: an
// int32_t for transform changes, a polygon pointer for kOnSetPolygon2D.
void InitializeCollider2DClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(Collider2D::GetTypeStatic(), kOnTransformChanged, &OnTransformChangedCallback,
                             &TypeRecords::Int);
    handler.RegisterCallback(Collider2D::GetTypeStatic(), kOnLayersChanged, &OnLayersChangedCallback, nullptr);
    handler.RegisterCallback(Collider2D::GetTypeStatic(), kOnDidAddComponent, &OnEffectorOrCompositeChangedCallback,
                             &TypeRecords::Corva_Component);
    handler.RegisterCallback(Collider2D::GetTypeStatic(), kOnDidRemoveComponent, &OnEffectorOrCompositeChangedCallback,
                             &TypeRecords::Corva_Component);
    handler.RegisterCallback(Collider2D::GetTypeStatic(), kOnSetPolygon2D, &OnSetPolygonCallback,
                             &TypeRecords::Polygon2D);
    handler.RegisterCallback(Collider2D::GetTypeStatic(), kOnCompositeColliderAdded,
                             &OnEffectorOrCompositeChangedCallback, &TypeRecords::CompositeCollider2D);
    handler.RegisterCallback(Collider2D::GetTypeStatic(), kOnCompositeColliderRemoved,
                             &OnEffectorOrCompositeChangedCallback, &TypeRecords::CompositeCollider2D);
}
} // namespace

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider2D, &InitializeCollider2DClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

Collider2D::Collider2D(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Offset(0.0f, 0.0f), m_Density(1.0f), m_IsTrigger(false), m_UsedByEffector(false),
      m_UsedByComposite(false), m_Fixtures(kMemPhysics2D), m_BodyScale(0.0f, 0.0f, 0.0f)
{
    // Together with the zero m_BodyScale this marks a collider not built yet: without a body
    // CurrentBodyScale gives (1, 1, 1), which does not match zero.
    m_ShapeMatrix.SetIdentity();
}

Collider2D::~Collider2D()
{
    // Objects go to the deletion thread after their clean-up on the main
    // thread, which has left the world then: only an object deleted without
    // it is taken out here.
    if (!m_LeftTheWorld)
        LeaveTheWorld();
}

void Collider2D::CleanupBeforeDestroy()
{
    // Sets m_LeftTheWorld, so the destructor does not go through the world a second time.
    LeaveTheWorld();
    Super::CleanupBeforeDestroy();
}

void Collider2D::LeaveTheWorld()
{
    // Deactivation has normally taken the fixtures and pairs already; an
    // object destroyed without it must not leave the world pointing here.
    m_LeftTheWorld = true;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    if (!m_Fixtures.empty() && manager->GetWorld() != nullptr && !manager->GetWorld()->IsLocked())
    {
        s2Body* body = GetFixtureBody();
        for (s2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture, false);
        body->ResetMassData();
    }
    m_Fixtures.clear();
    manager->RemoveContacts(*this);
    manager->RemoveIgnoredCollisions(*this);
}

void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
}

void Collider2D::RepairOffset()
{
    // One bad part clears both: (NaN, 3) becomes (0, 0).
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
}

// Derived classes add their own fields to this test, and CheckConsistency calls it through the
// virtual method, so an override has to include the base result.
bool Collider2D::HoldsNonFiniteValues() const
{
    return !std::isfinite(m_Density) || !std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y);
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Asked before the repairs below, which would hide the bad values from it.
    if (HoldsNonFiniteValues())
        LogReportFormat(kLogModeWarning, GetInstanceID(),
                        "%s data held invalid values; they were replaced by valid ones.", GetType()->className);
    // A NaN density, which no comparison catches, takes the default.
    m_Density = physics2d::ClampOrDefault(m_Density, 0.0f, kMaxDensity, 1.0f);
    RepairOffset();
    // A type that cannot join a composite, such as the circle, does not keep a loaded flag that
    // says it does.
    if (GetCompositeKind() == kCompositeNone)
        m_UsedByComposite = false;
}

void Collider2D::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Not every loading path checks the objects it reads.
    if (mode & kAfterLoadFromFile)
        CheckConsistency();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Mode 0x1 checks the values, destroys and creates; 0x10 alone goes through RecreateFixtures,
    // and so does 0, both for an enabled collider only. In this branch a disabled collider loses
    // its fixtures too, because CreateFixtures then refuses to build.
    if (mode & kAfterLoadRebuildBits)
    {
        DestroyFixtures(kDestroyForRebuild, true);
        CreateFixtures(nullptr);
    }
    else if (GetEnabled() && (mode == 0 || (mode & kAfterLoadPropertiesChanged) != 0))
        RecreateFixtures(nullptr);
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    // The new state must be in place first, as CreateFixtures returns early while GetEnabled is
    // false.
    Super::SetEnabled(enabled);
    if (!enabled)
        DestroyFixtures(kDestroyDisabled, true);
    else if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        CreateFixtures(nullptr);
}

void Collider2D::Deactivate(int32_t operation)
{
    DestroyFixtures(kDestroyDeactivated, operation != kDeactivateWithoutMessages);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RemoveIgnoredCollisions(*this);
    Super::Deactivate(operation);
}

// CreateFixtures puts the whole set on one body, so the first fixture can answer for the rest.
// Null means there are no fixtures.
s2Body* Collider2D::GetFixtureBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody();
}

Vector3f Collider2D::CurrentBodyScale(const Rigidbody2D* attached) const
{
    Transform* transform = attached != nullptr ? attached->GetTransformPtr() : nullptr;
    return transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

// Finds the body this collider belongs to and the matrix from collider space into that body's
// frame. The body's own game object comes first, then the nearest usable ancestor, then the ground
// body, for which attached stays null. Only the body's position and Z rotation are taken out, so
// scale stays in the matrix. A child at local (1, 0) under a body at (5, 0) with scale 2 lies at
// world (7, 0), and its origin maps to (2, 0).
bool Collider2D::CalculateShapeMatrix(const Rigidbody2D* skip, Matrix4x4f& matrix, s2Body*& body,
                                      Rigidbody2D*& attached)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    Transform* transform = GetTransformPtr();
    if (manager == nullptr || transform == nullptr)
        return false;
    const Matrix4x4f local = transform->GetLocalToWorldMatrix();
    // A body that is skipped, inactive or without a solver body does not end the search; the next
    // ancestor is tried.
    auto usable = [skip](Rigidbody2D* rigidbody, const GameObject& owner)
    { return rigidbody != nullptr && rigidbody != skip && owner.IsActive() && rigidbody->GetBody() != nullptr; };

    GameObject& gameObject = GetGameObject();
    Rigidbody2D* own = gameObject.QueryComponent<Rigidbody2D>();
    if (usable(own, gameObject))
    {
        Matrix4x4f unmoved = local;
        // Collider and body share one Transform here, so the translation would cancel out.
        // Clearing it keeps the matrix the same however far the body moves, and OnTransformChanged
        // then finds nothing to rebuild.
        unmoved.Get(0, 3) = 0.0f;
        unmoved.Get(1, 3) = 0.0f;
        unmoved.Get(2, 3) = 0.0f;
        matrix = InverseZRotation(ZAngleOfRotation(transform->GetRotation()));
        matrix.Multiply(unmoved);
        body = own->GetBody();
        attached = own;
        return true;
    }
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        GameObject* ancestor = parent->GetGameObjectPtr();
        if (ancestor == nullptr)
            continue;
        Rigidbody2D* rigidbody = ancestor->QueryComponent<Rigidbody2D>();
        if (!usable(rigidbody, *ancestor))
            continue;
        // inverse(T(p) Rz(angle)) = Rz(-angle) T(-p).
        const Vector3f position = parent->GetPosition();
        matrix = InverseZRotation(ZAngleOfRotation(parent->GetRotation()));
        matrix.Translate(Vector3f(-position.x, -position.y, -position.z));
        matrix.Multiply(local);
        body = rigidbody->GetBody();
        attached = rigidbody;
        return true;
    }
    body = manager->GetGroundBody();
    attached = nullptr;
    // With no body to subtract, the whole world placement goes into the shapes; moving such a
    // collider therefore changes the matrix and rebuilds it.
    matrix = local;
    return body != nullptr;
}

// Returns true only when at least one fixture was made. A null skip passes over no body; otherwise
// that body is ignored when the new one is chosen.
bool Collider2D::CreateFixtures(const Rigidbody2D* skip)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled())
        return false;
    s2World* world = GetWorld2D();
    // Fixtures cannot be added to a locked world.
    if (world == nullptr || world->IsLocked())
        return false;
    // Fixtures built twice would leave the first set untracked in the world.
    if (!m_Fixtures.empty())
        DestroyFixtures(kDestroyForRebuild, false);

    Matrix4x4f matrix;
    s2Body* body = nullptr;
    Rigidbody2D* attached = nullptr;
    if (!CalculateShapeMatrix(skip, matrix, body, attached))
        return false;

    Collider2DShapeList shapes(kMemTempAlloc);
    const bool built = CreateShapes(shapes, matrix);
    if (built && !shapes.empty())
    {
        float friction = 0.0f, bounciness = 0.0f;
        GetFrictionAndBounciness(friction, bounciness);
        // The collider's density counts only where the body's mass is derived from it; density 3
        // under a body that is not dynamic is passed on as 1.
        const bool autoMass =
            attached != nullptr && attached->GetUseAutoMass() && attached->GetBodyType() == kRigidbodyDynamic;
        s2FixtureDef def;
        // Cast to the interface first: the address of a base can differ from this, and the user
        // data is read back as an IAttachedCollider2D.
        def.userData = static_cast<IAttachedCollider2D*>(this);
        def.friction = friction;
        def.restitution = bounciness;
        def.density = autoMass ? m_Density : 1.0f;
        def.isSensor = m_IsTrigger;
        // Which fixtures meet is the world contact filter's decision, by layer.
        def.filter.categoryBits = 0x0001;
        def.filter.maskBits = 0xFFFF;
        def.filter.groupIndex = 0;
        m_Fixtures.reserve(shapes.size());
        for (s2Shape* shape : shapes)
        {
            def.shape = shape;
            if (s2Fixture* fixture = body->CreateFixture(&def, false))
                m_Fixtures.push_back(fixture);
        }
        // Once for the whole set, after the last fixture is in.
        body->ResetMassData();
    }
    // Runs on failure as well, so that shapes listed before CreateShapes gave up go back to the
    // allocator.
    for (s2Shape* shape : shapes)
        DestroyGeneratedShape(shape);
    if (!built || m_Fixtures.empty())
        return false;
    // Recorded only after success, because OnTransformChanged takes these two as the placement of
    // the existing fixtures.
    m_ShapeMatrix = matrix;
    m_BodyScale = CurrentBodyScale(attached);
    return true;
}

// The mode decides what becomes of the contact pairs. A rebuild keeps them, marked as recreated,
// so that they can carry on with the new fixtures. In the other modes the callbacks-on-disable
// setting has the pairs processed, with exit messages if sendCallbacks is set; without that
// setting, deactivation and a leaving body remove the pairs silently.
void Collider2D::DestroyFixtures(int32_t mode, bool sendCallbacks)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (!m_Fixtures.empty() && manager != nullptr && manager->GetWorld() != nullptr)
    {
        // Marked before the fixtures go, since destroying them ends their contacts.
        if (mode == kDestroyForRebuild)
            manager->MarkContactsRecreated(*this);
        s2Body* body = GetFixtureBody();
        for (s2Fixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture, false);
        body->ResetMassData();
        m_Fixtures.clear();
        PurgeContactsWhenIdle();
    }
    m_ShapeMatrix.SetIdentity();
    if (mode == kDestroyForRebuild || manager == nullptr)
        return;
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings != nullptr && settings->GetCallbacksOnDisable())
        manager->ProcessContactCallbacks(this, sendCallbacks);
    else if (mode == kDestroyDeactivated || mode == kDestroyBodyLeaving)
        manager->RemoveContacts(*this);
}

// Destroys and builds again in one go. A non-null skip means the collider is leaving that body, so
// its pairs are ended instead of kept for the rebuild.
void Collider2D::RecreateFixtures(const Rigidbody2D* skip)
{
    // Has to happen first: the contacts are reached through the old fixtures' body, and bodies
    // resting on the collider would otherwise sleep through the change.
    if (!m_Fixtures.empty())
        WakeTouchingBodies();
    DestroyFixtures(skip != nullptr ? kDestroyBodyLeaving : kDestroyForRebuild, true);
    // Nothing was built, so pairs kept for the rebuild have no fixture to continue with.
    if (!CreateFixtures(skip))
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->RemoveContacts(*this);
    }
    if (Rigidbody2D* owner = OwnerOf(GetFixtureBody()))
        owner->WakeUp();
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    if (SqrMagnitude(offset - m_Offset) <= kVectorChangeTolerance)
        return;
    m_Offset = offset;
    RecreateFixtures(nullptr);
}

// Default for colliders that cannot take their shape from paths: the polygon message changes
// nothing.
void Collider2D::SetShapeFromPaths(const Polygon2D&) {}

void Collider2D::SetSharedMaterial(int32_t materialInstanceID)
{
    m_Material = PPtr<PhysicsMaterial2D>(materialInstanceID);
    UpdateFixtureMaterial();
}

// Writes into the live fixtures, so a new material needs no rebuild and leaves the contact pairs
// alone.
void Collider2D::UpdateFixtureMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction = 0.0f, bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    for (s2Fixture* fixture : m_Fixtures)
    {
        fixture->m_friction = friction;
        fixture->m_restitution = bounciness;
    }
}

// The body that carries the fixtures wins. Without fixtures and with search set, the nearest
// Rigidbody2D on this object or above is returned, whether or not it is active or has a solver
// body, unlike in CalculateShapeMatrix.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (Rigidbody2D* owner = OwnerOf(GetFixtureBody()))
        return owner;
    GameObject* gameObject = GetGameObjectPtr();
    if (!search || gameObject == nullptr)
        return nullptr;
    if (Rigidbody2D* own = gameObject->QueryComponent<Rigidbody2D>())
        return own;
    Transform* transform = gameObject->GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (GameObject* ancestor = parent->GetGameObjectPtr())
            if (Rigidbody2D* rigidbody = ancestor->QueryComponent<Rigidbody2D>())
                return rigidbody;
    return nullptr;
}

// Takes both values from the first material found: the collider's own, the attached body's, then
// the default of the settings. The constants apply if none of these resolves.
void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness) const
{
    PhysicsMaterial2D* material = m_Material.Resolve();
    if (material == nullptr)
        if (Rigidbody2D* rigidbody = GetAttachedRigidbody(true))
            material = rigidbody->GetMaterial().Resolve();
    if (material == nullptr)
        if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = settings->GetDefaultMaterial().Resolve();
    friction = material != nullptr ? material->GetFriction() : PhysicsMaterial2D::kDefaultFriction;
    bounciness = material != nullptr ? material->GetBounciness() : PhysicsMaterial2D::kDefaultBounciness;
}

// The point is in world space, and being inside one fixture is enough; a collider without fixtures
// contains no point.
bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    const s2Vec2 p(point.x, point.y);
    for (const s2Fixture* fixture : m_Fixtures)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), p))
            return true;
    return false;
}

void Collider2D::OnAttachedBodyChanged()
{
    if (GetEnabled())
        RecreateFixtures(nullptr);
}

bool Collider2D::TakesPartInRefresh() const
{
    return GetEnabled() && !m_UsedByEffector && !m_Fixtures.empty();
}

void Collider2D::MarkContactsRecreated()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->MarkContactsRecreated(*this);
}

void Collider2D::WakeTouchingBodies()
{
    s2Body* body = GetFixtureBody();
    if (body == nullptr)
        return;
    // The list belongs to the body, so contacts of its other colliders are walked as well and
    // their bodies wake too.
    for (s2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        s2Contact* contact = edge->contact;
        if (contact->m_flags & s2Contact::e_keepDisabledFlag)
            continue;
        contact->GetFixtureA()->GetBody()->SetAwake(true);
        contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

// Drops the pointers without touching the solver. It suits fixtures that are destroyed elsewhere;
// live ones would stay in the world with no collider tracking them.
void Collider2D::ForgetFixtures()
{
    m_Fixtures.clear();
    m_ShapeMatrix.SetIdentity();
}

void Collider2D::OnTransformChanged(int32_t flags)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (!IsAddedToManager() || manager == nullptr || !manager->AreTransformMessagesEnabled())
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;

    if (flags & kTransformParent)
    {
        Rigidbody2D* previous = OwnerOf(GetFixtureBody());
        // The collider now hangs under a different body, or under none. Its old body is passed as
        // the one to leave, so the contacts held through it are ended.
        if (previous != Rigidbody2D::FindAttachedRigidbody(*gameObject, nullptr))
        {
            RecreateFixtures(previous);
            return;
        }
    }

    Matrix4x4f matrix;
    s2Body* body = nullptr;
    Rigidbody2D* attached = nullptr;
    if (CalculateShapeMatrix(nullptr, matrix, body, attached))
    {
        const bool sameScale = SqrMagnitude(CurrentBodyScale(attached) - m_BodyScale) <= kVectorChangeTolerance;
        // A child moving along with its body ends here, as its matrix relative to the body is
        // unchanged.
        if (sameScale && MatricesApproximatelyEqual(matrix, m_ShapeMatrix, kShapeMatrixTolerance))
            return;
    }
    // Also reached when no matrix could be worked out; the failed rebuild then removes the contact
    // pairs.
    if (flags & (kTransformPosition | kTransformRotation | kTransformScale))
        RecreateFixtures(nullptr);
}

void Collider2D::OnLayersChanged()
{
    // Fixtures meet by layer, so their pairs have to be filtered again; the body is woken so that
    // the result takes effect.
    for (s2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    if (s2Body* body = GetFixtureBody())
        body->SetAwake(true);
}

// Takes memory from the world's block allocator; null without a world, which the CreateShapes
// methods treat as a failure to build.
void* AllocateGeneratedShape(size_t size)
{
    s2World* world = GetWorld2D();
    return world != nullptr ? world->m_blockAllocator.Allocate(static_cast<int32_t>(size)) : nullptr;
}

// Counterpart of AllocateGeneratedShape. The allocator wants the size back on Free, so the shape
// is first cast to its concrete class and then destroyed and freed with that class's size. A new
// shape class needs its own case in the switch.
void DestroyGeneratedShape(s2Shape* shape)
{
    s2World* world = GetWorld2D();
    if (shape == nullptr || world == nullptr)
        return;
    auto destroy = [&](auto* typed)
    {
        using Shape = std::remove_pointer_t<decltype(typed)>;
        typed->~Shape();
        world->m_blockAllocator.Free(typed, static_cast<int32_t>(sizeof(Shape)));
    };
    switch (shape->GetType())
    {
    case s2Shape::e_circle:
        destroy(static_cast<s2CircleShape*>(shape));
        break;
    case s2Shape::e_edge:
        destroy(static_cast<s2EdgeShape*>(shape));
        break;
    case s2Shape::e_polygon:
        destroy(static_cast<s2PolygonShape*>(shape));
        break;
    case s2Shape::e_chain:
        destroy(static_cast<s2ChainShape*>(shape));
        break;
    case s2Shape::e_capsule:
        destroy(static_cast<s2CapsuleShape*>(shape));
        break;
    default:
        break;
    }
}

// Tests whether the points still form a usable convex polygon once near duplicates are merged: it
// welds them, wraps a hull around the rest and checks edges and area. The points themselves are
// not changed.
bool IsValidPolygonShape(const Vector2f* points, int32_t count, float weldDistanceSquared)
{
    constexpr int32_t kMaxVertices = 8;
    constexpr float kMinEdgeLengthSquared = 1.4210855e-14f;
    constexpr float kMinArea = 1.1920929e-7f;
    if (count < 3 || count > kMaxVertices)
        return false;

    Vector2f kept[kMaxVertices];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        bool unique = true;
        // A point exactly at the weld distance is kept; the earlier point of a close pair
        // survives.
        for (int32_t j = 0; j < keptCount && unique; ++j)
            unique = SqrMagnitude(points[i] - kept[j]) >= weldDistanceSquared;
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;

    // The rightmost point, the lowest of them on a tie, is sure to be a corner of the hull. For
    // the unit square that is (1, 0).
    int32_t start = 0;
    for (int32_t i = 1; i < keptCount; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;

    Vector2f hull[kMaxVertices];
    int32_t hullCount = 0;
    bool closed = false;
    int32_t current = start;
    while (hullCount < kMaxVertices)
    {
        hull[hullCount++] = kept[current];
        // Gift wrapping: the candidate is replaced by whichever point lies clockwise of it as seen
        // from the current corner, so the hull runs counter-clockwise. From (1, 0) the candidate
        // (0, 0) gives way to (1, 1), as their cross product is -1. On a tie the farther point
        // wins, which leaves out points in the middle of an edge.
        int32_t candidate = 0;
        for (int32_t j = 1; j < keptCount; ++j)
        {
            if (candidate == current)
            {
                candidate = j;
                continue;
            }
            const Vector2f r = kept[candidate] - kept[current];
            const Vector2f v = kept[j] - kept[current];
            const float c = r.x * v.y - r.y * v.x;
            if (c < 0.0f || (c == 0.0f && SqrMagnitude(v) > SqrMagnitude(r)))
                candidate = j;
        }
        current = candidate;
        if (current == start)
        {
            closed = true;
            break;
        }
    }
    // Rounding can keep the walk from returning to its start; the loop stops after eight corners
    // and the shape is refused.
    if (!closed || hullCount < 3)
        return false;

    Vector2f center(0.0f, 0.0f);
    for (int32_t i = 0; i < hullCount; ++i)
    {
        if (SqrMagnitude(hull[(i + 1) % hullCount] - hull[i]) <= kMinEdgeLengthSquared)
            return false;
        center += hull[i];
    }
    center /= static_cast<float>(hullCount);
    // Sum of the triangles between the centre and each edge, positive for a counter-clockwise
    // hull. The unit square gives four times 0.25, which is 1; points on one line give about 0 and
    // fail.
    float area = 0.0f;
    for (int32_t i = 0; i < hullCount; ++i)
    {
        const Vector2f a = hull[i] - center;
        const Vector2f b = hull[(i + 1) % hullCount] - center;
        area += 0.5f * (a.x * b.y - a.y * b.x);
    }
    return std::isfinite(area) && area > kMinArea;
}
