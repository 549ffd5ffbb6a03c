#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Physics2D/AttachedCollider2D.h"
#include "Runtime/Physics2D/ColliderPairTable.h"
#include "Runtime/Physics2D/Contact2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <new>

class Polygon2D;
class Rigidbody2D;
class s2Body;
class s2Fixture;
class s2Shape;

// Shapes a collider generates for its fixtures, each from the world's block
// allocator; the fixtures keep clones and the generated ones are freed.
typedef dynamic_array<s2Shape*> Collider2DShapeList;

// Turns a shape description on a game object into fixtures of the 2D solver:
// on the body of the nearest active Rigidbody2D of the game object or its
// ancestors, or on the physics manager's static ground body, through the
// shape matrix that carries the collider's local points into that body's
// frame. The fixtures are destroyed and built again whenever the transform,
// the offset, the attached body or the enabled state changes.
class Collider2D : public Behaviour, public IAttachedCollider2D
{
    CORVA_DECLARE_OBJECT_CLASS(Collider2D, Behaviour)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Why the fixtures are destroyed.
    enum DestroyMode : int32_t
    {
        // They are rebuilt at once: the contacts continue.
        kDestroyForRebuild = 0,
        kDestroyDeactivated = 1,
        kDestroyDisabled = 2,
        // They move off a body component that is going away.
        kDestroyBodyLeaving = 3
    };
    // How a composite collider would merge this one.
    enum CompositeKind : int32_t
    {
        kCompositeNone = 0,
        kCompositeShapes = 1,
        kCompositePaths = 2
    };

    static constexpr float kVectorChangeTolerance = 9.9999994e-11f;
    static constexpr float kMinSize = 1e-4f;
    static constexpr float kMaxSize = 1e6f;

    Collider2D(MemLabel label, ObjectCreationMode mode);
    ~Collider2D() override;
    void CleanupBeforeDestroy() override;

    void AfterLoad(int32_t mode) override;
    // Repairs stored values; non-finite ones are reported once.
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t operation) override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override {}
    void RemoveFromManager() override {}

    virtual void DestroyFixtures(int32_t mode, bool sendCallbacks);
    // The fixtures destroyed and built again; the body search passes over skip.
    virtual void RecreateFixtures(const Rigidbody2D* skip);
    virtual void SetOffset(const Vector2f& offset);
    virtual int32_t GetCompositeKind() const = 0;
    // Appends shapes in body space: the collider's local points (offset
    // included) through the x and y rows of the shape matrix. False, with
    // nothing appended, when there is nothing to build.
    virtual bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& shapeMatrix) = 0;
    // The "OnSetPolygon2D" handler.
    virtual void SetShapeFromPaths(const Polygon2D& paths);

    // False when the collider is not enabled on an active game object or
    // produces no shapes.
    bool CreateFixtures(const Rigidbody2D* skip);
    void SetSharedMaterial(int32_t materialInstanceID);
    // The body of the first fixture's owner; with search and no such body,
    // the game object's own Rigidbody2D or the nearest ancestor's (active or not).
    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    // The collider's material, the attached body's, the settings' default,
    // else 0.4 and 0.
    void GetFrictionAndBounciness(float& friction, float& bounciness) const;
    bool OverlapPoint(const Vector2f& point) const;

    // Message handlers.
    void OnTransformChanged(int32_t flags);
    void OnLayersChanged();

    // What a body asks of its colliders.
    bool TakesPartInRefresh() const override;
    void RecreateShapes(const Rigidbody2D* excluded) override { RecreateFixtures(excluded); }
    void DestroyShapes(bool sendMessages) override { DestroyFixtures(kDestroyDeactivated, sendMessages); }
    void OnAttachedBodyChanged() override;
    void UpdateFixtureMaterial() override;
    void MarkContactsRecreated() override;
    void RefilterFixtures() override { OnLayersChanged(); }
    void WakeTouchingBodies() override;

    // The world is going away with the fixtures in it.
    void ForgetFixtures();

    const Vector2f& GetOffset() const { return m_Offset; }
    float GetDensity() const { return m_Density; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    const PPtr<PhysicsMaterial2D>& GetSharedMaterial() const { return m_Material; }
    const dynamic_array<s2Fixture*>& GetFixtures() const { return m_Fixtures; }
    // The body the fixtures are on; null without fixtures.
    s2Body* GetFixtureBody() const;
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }
    const Vector3f& GetBodyScale() const { return m_BodyScale; }
    ContactReceiverMemo2D& GetContactReceiverMemo() { return m_ContactReceiverMemo; }
    // How many of the physics manager's contact pairs name the collider.
    int32_t& GetContactPairCount() { return m_ContactPairCount; }

protected:
    // A stored number that is not finite, which CheckConsistency replaces.
    virtual bool HoldsNonFiniteValues() const;
    // Data of class version 1 or older kept the offset as "m_Center".
    template <class TransferFunction> void TransferOldCenter(TransferFunction& transfer);
    // The offset becomes (0, 0) when either part is not finite.
    void RepairOffset();

    Vector2f m_Offset;

private:
    // The body to build on, its Rigidbody2D (null for the ground body) and
    // the shape matrix; false when no body is available.
    bool CalculateShapeMatrix(const Rigidbody2D* skip, Matrix4x4f& matrix, s2Body*& body, Rigidbody2D*& attached);
    Vector3f CurrentBodyScale(const Rigidbody2D* attached) const;
    // Takes the fixtures, pairs and ignored collisions out of the world; on
    // the main thread, before the object's memory goes.
    void LeaveTheWorld();

    PPtr<PhysicsMaterial2D> m_Material;
    float m_Density;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    bool m_UsedByComposite;
    dynamic_array<s2Fixture*> m_Fixtures;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale;
    ContactReceiverMemo2D m_ContactReceiverMemo;
    int32_t m_ContactPairCount = 0;
    bool m_LeftTheWorld = false;
};

template <class TransferFunction> void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Density);
    TRANSFER(m_Material);
    TRANSFER(m_IsTrigger);
    TRANSFER(m_UsedByEffector);
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", 0x800000);
    transfer.Align();
    TRANSFER(m_Offset);
}

template <class TransferFunction> void Collider2D::TransferOldCenter(TransferFunction& transfer)
{
    if (!transfer.IsVersionAtMost(1))
        return;
    Vector2f center = m_Offset;
    transfer.Transfer(center, "m_Center");
    if (transfer.DidReadLastField())
    {
        m_Offset = center;
        RepairOffset();
    }
}

// The pair of a and b in instance-ID order.
inline ColliderPair2D MakeColliderPair(Collider2D& a, Collider2D& b)
{
    const int32_t idA = a.GetInstanceID();
    const int32_t idB = b.GetInstanceID();
    ColliderPair2D pair;
    pair.first = idA < idB ? &a : &b;
    pair.second = idA < idB ? &b : &a;
    return pair;
}

// x and y of the matrix applied to (x, y, 0, 1).
inline Vector2f MapShapePoint(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

// A shape in the world's block allocator for a collider's CreateShapes;
// null without a world.
void* AllocateGeneratedShape(size_t size);
template <class Shape> Shape* NewGeneratedShape()
{
    void* memory = AllocateGeneratedShape(sizeof(Shape));
    return memory != nullptr ? new (memory) Shape() : nullptr;
}
// Runs the shape's destructor and returns its block; shapes of other types
// are left alone.
void DestroyGeneratedShape(s2Shape* shape);

// Convex polygons that the solver's polygon shape accepts as they are: 3 to 8
// points, no two closer than the weld distance, a hull edge longer than
// about 1.2e-7 and a finite area above 1.1920929e-7.
bool IsValidPolygonShape(const Vector2f* points, int32_t count, float weldDistanceSquared);
