/*
 * Checks the box, sphere and capsule colliders against the physics kit: a property or scale is set
 * on the component, then the shape's geometry, its pose or the actor's pose is read back. Further
 * tests cover the queued warnings, the fit to rendered bounds on reset, and loading of stored data
 * through small structs that write the stored fields. Without a body, the centre and the capsule's
 * axis show up in the actor's global pose; with a Rigidbody they show up in the shape's local
 * pose. Most dimension cases are parameter tables, so a new edge case is usually one more row.
 */
#include "tests/Runtime/Physics/ColliderTestSupport.h"

#include "Platform/PhysicsKit/PxGeometry.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Services/Geometry/RendererBounds.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"

#include <algorithm>
#include <limits>

using namespace physicskit;

namespace
{
// NaN is unequal to everything, itself included, so an EXPECT_EQ against a finite vector fails if
// a NaN was stored.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

// ---------------------------------------------------------------------------
// Dimensions

struct BoxCase
{
    const char* name;
    Vector3f size;
    Vector3f scale;
    // Per axis |size * scale| / 2, but not below 1.1920929e-7.
    Vector3f halfExtents;
    // Whether the negative size warning must be queued. A negative scale counts as much as a
    // negative size.
    bool negative;
};

class BoxDimensionTest : public ColliderTest, public testing::WithParamInterface<BoxCase>
{
};

// The scale is in place before the collider is added, and the size is set afterwards, so the
// geometry read back has to combine both.
TEST_P(BoxDimensionTest, HalfExtentsFollowSizeAndScale)
{
    const BoxCase& c = GetParam();
    GameObject& gameObject = MakeObject("Box");
    gameObject.GetTransformPtr()->SetLocalScaleAndNotify(c.scale);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    LoggedEntries log;
    box.SetSize(c.size);
    PxBoxGeometry geometry;
    ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
    // The tolerance is far below the 1.1920929e-7 floor. With something like 1e-6, a half extent
    // of exactly zero would pass for the floor.
    EXPECT_TRUE(NearVec(geometry.halfExtents, c.halfExtents, 1e-9f));
    EXPECT_EQ(c.negative, box.GetNegativeSizeMessage().IsQueued());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BoxDimensionTest,
    testing::Values(BoxCase{"Unit", Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f), false},
                    BoxCase{"Scaled", Vector3f(1, 2, 3), Vector3f(2, 1, -1), Vector3f(1.0f, 1.0f, 1.5f), true},
                    BoxCase{"NegativeSize", Vector3f(1, -2, 1), Vector3f(1, 1, 1), Vector3f(0.5f, 1.0f, 0.5f), true},
                    BoxCase{"Zero", Vector3f(0, 0, 0), Vector3f(1, 1, 1),
                            Vector3f(1.1920929e-7f, 1.1920929e-7f, 1.1920929e-7f), false},
                    BoxCase{"NotANumber", Vector3f(kNaN, 1, 1), Vector3f(1, 1, 1), Vector3f(1.1920929e-7f, 0.5f, 0.5f),
                            false}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

struct SphereCase
{
    const char* name;
    float radius;
    Vector3f scale;
    // Radius times the largest absolute scale axis, with its sign dropped and 1e-5 as the smallest
    // result.
    float expected;
};

class SphereDimensionTest : public ColliderTest, public testing::WithParamInterface<SphereCase>
{
};

// A sphere cannot be stretched along one axis, so a non-uniform scale has to be reduced to a
// single factor.
TEST_P(SphereDimensionTest, TheRadiusTakesTheLargestScaleAxis)
{
    const SphereCase& c = GetParam();
    GameObject& gameObject = MakeObject("Sphere");
    gameObject.GetTransformPtr()->SetLocalScaleAndNotify(c.scale);
    SphereCollider& sphere = Add<SphereCollider>(gameObject);
    LoggedEntries log;
    sphere.SetRadius(c.radius);
    PxSphereGeometry geometry;
    ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(geometry));
    EXPECT_FLOAT_EQ(c.expected, geometry.radius);
}

// MixedSignScale compares 1, 3 and |-2|, takes 3, and gives 0.75 * 3 = 2.25. A negative radius
// loses its sign, while zero and NaN fall back to 1e-5.
INSTANTIATE_TEST_SUITE_P(Radii, SphereDimensionTest,
                         testing::Values(SphereCase{"MixedSignScale", 0.75f, Vector3f(1, 3, -2), 2.25f},
                                         SphereCase{"Negative", -1.0f, Vector3f(1, 1, 1), 1.0f},
                                         SphereCase{"Zero", 0.0f, Vector3f(1, 1, 1), 1e-5f},
                                         SphereCase{"NotANumber", kNaN, Vector3f(1, 1, 1), 1e-5f}),
                         [](const testing::TestParamInfo<SphereCase>& info) { return std::string(info.param.name); });

struct CapsuleCase
{
    const char* name;
    float radius;
    float height;
    // 0 is X, 1 is Y and 2 is Z; other values are treated as X.
    int32_t direction;
    Vector3f scale;
    // The radius times the larger scale of the two axes across the capsule.
    float kitRadius;
    // Half the length of the cylinder between the caps: height * axis scale / 2 - kitRadius, held
    // at 0.5e-5 or more.
    float halfHeight;
};

class CapsuleDimensionTest : public ColliderTest, public testing::WithParamInterface<CapsuleCase>
{
};

// The stored height spans the whole capsule with its caps, whereas the kit wants only half of the
// cylinder, so the scaled radius has to be known before the half height can be worked out.
TEST_P(CapsuleDimensionTest, RadiusAndHalfHeightFollowTheAxis)
{
    const CapsuleCase& c = GetParam();
    GameObject& gameObject = MakeObject("Capsule");
    gameObject.GetTransformPtr()->SetLocalScaleAndNotify(c.scale);
    CapsuleCollider& capsule = Add<CapsuleCollider>(gameObject);
    LoggedEntries log;
    capsule.SetDirection(c.direction);
    capsule.SetRadius(c.radius);
    capsule.SetHeight(c.height);
    // Builds the shape anew from the stored properties, so the shape must be fetched after this
    // call and not before it.
    capsule.RecreateIfActive();
    PxCapsuleGeometry geometry;
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(geometry));
    EXPECT_FLOAT_EQ(c.kitRadius, geometry.radius);
    EXPECT_FLOAT_EQ(c.halfHeight, geometry.halfHeight);
}

// AlongXScaled: the radius is 0.5 * max(2, 1) = 1, the height 2 * 3 = 6, the half height 6 / 2 - 1
// = 2. AlongZScaled: the radius is 0.5 * max(4, 1) = 2 and the height 2 * 2 = 4, so 4 / 2 - 2 = 0
// is lifted to 0.5e-5. ShorterThanTwoRadii would give 0.25 - 0.5 = -0.25 and is lifted in the same
// way.
INSTANTIATE_TEST_SUITE_P(
    Capsules, CapsuleDimensionTest,
    testing::Values(CapsuleCase{"Default", 0.5f, 2.0f, 1, Vector3f(1, 1, 1), 0.5f, 0.5f},
                    CapsuleCase{"ShorterThanTwoRadii", 0.5f, 0.5f, 1, Vector3f(1, 1, 1), 0.5f, 0.5e-5f},
                    CapsuleCase{"AlongXScaled", 0.5f, 2.0f, 0, Vector3f(3, 2, 1), 1.0f, 2.0f},
                    CapsuleCase{"AlongZScaled", 0.5f, 2.0f, 2, Vector3f(4, 1, 2), 2.0f, 1e-5f * 0.5f},
                    // Outside 0-2 counts as X for the dimensions too.
                    CapsuleCase{"DirectionOutOfRange", 0.5f, 2.0f, 7, Vector3f(3, 2, 1), 1.0f, 2.0f},
                    CapsuleCase{"NegativeDirection", 0.5f, 2.0f, -4, Vector3f(3, 2, 1), 1.0f, 2.0f},
                    CapsuleCase{"NotANumberHeight", 0.5f, kNaN, 1, Vector3f(1, 1, 1), 0.5f, 0.5e-5f}),
    [](const testing::TestParamInfo<CapsuleCase>& info) { return std::string(info.param.name); });

struct AxisCase
{
    int32_t direction;
    // Components in the order x, y, z, w, so (0, 0, 0, 1) is no rotation.
    Quaternionf rotation;
};

class CapsuleAxisTest : public ColliderTest, public testing::WithParamInterface<AxisCase>
{
};

// The kit's capsule lies along X. There is no body here, so the turn belongs to the collider's own
// actor, and it must agree with what AxisRotation returns for the same direction.
TEST_P(CapsuleAxisTest, TheActorTurnsTheKitsXAxisOntoTheDirection)
{
    CapsuleCollider& capsule = MakeWith<CapsuleCollider>("Capsule");
    capsule.SetDirection(GetParam().direction);
    EXPECT_TRUE(NearQuat(ActorOf(capsule)->getGlobalPose().q, GetParam().rotation));
    EXPECT_TRUE(NearQuat(ToPxQuat(CapsuleCollider::AxisRotation(GetParam().direction)), GetParam().rotation));
}

// Direction 1 is -90 degrees about Z, taking +X to -Y; direction 2 is +90 degrees about Y, taking
// +X to -Z. Which end comes first does not matter for a symmetric capsule. Directions 3 and -1
// stay on X.
INSTANTIATE_TEST_SUITE_P(Directions, CapsuleAxisTest,
                         testing::Values(AxisCase{0, Quaternionf(0, 0, 0, 1)},
                                         AxisCase{1, Quaternionf(0, 0, -0.70710677f, 0.70710677f)},
                                         AxisCase{2, Quaternionf(0, 0.70710677f, 0, 0.70710677f)},
                                         AxisCase{3, Quaternionf(0, 0, 0, 1)}, AxisCase{-1, Quaternionf(0, 0, 0, 1)}));

// The half height depends on the radius: 2 / 2 - 0.25 = 0.75. If SetRadius updated only the
// radius, the cylinder would keep a length worked out from the old one and the capsule would have
// the wrong total height.
TEST_F(ColliderTest, ACapsuleRadiusChangeRecomputesTheCylinderLength)
{
    CapsuleCollider& capsule = MakeWith<CapsuleCollider>("Capsule");
    capsule.SetHeight(2.0f);
    capsule.SetRadius(0.25f);
    PxCapsuleGeometry geometry;
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(geometry));
    EXPECT_FLOAT_EQ(0.25f, geometry.radius);
    EXPECT_FLOAT_EQ(0.75f, geometry.halfHeight);
}

// The shape pointer is taken before the resize and compared after it: the geometry changes in
// place, so a setter does not replace the shape.
TEST_F(ColliderTest, APropertyChangesTheExistingShapeAndTheBodysMass)
{
    GameObject& gameObject = MakeObject("Body");
    Rigidbody& body = Add<Rigidbody>(gameObject);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    PxShape* shape = box.GetShape();
    const PxVec3 inertia = body.GetActor()->getMassSpaceInertiaTensor();
    box.SetSize(Vector3f(4.0f, 4.0f, 4.0f));
    EXPECT_EQ(shape, box.GetShape());
    PxBoxGeometry geometry;
    ASSERT_TRUE(shape->getBoxGeometry(geometry));
    EXPECT_TRUE(NearVec(geometry.halfExtents, Vector3f(2.0f, 2.0f, 2.0f)));
    // At constant mass a solid cube's inertia grows with the square of its edge, so going from
    // edge 1 to 4 gives about 16 times. The factor of 4 is a loose bound that still fails if the
    // mass properties are not recomputed.
    EXPECT_GT(body.GetActor()->getMassSpaceInertiaTensor().x, inertia.x * 4.0f);
}

// With a body on the object the actor stays with the body, and the centre becomes the shape's
// local offset.
TEST_F(ColliderTest, SetCenterMovesTheShapeAndRefusesANonFinitePoint)
{
    GameObject& gameObject = MakeObject("Body");
    Add<Rigidbody>(gameObject);
    SphereCollider& sphere = Add<SphereCollider>(gameObject);
    sphere.SetCenter(Vector3f(0.0f, 0.0f, 2.0f));
    EXPECT_TRUE(NearVec(sphere.GetShape()->getLocalPose().p, Vector3f(0.0f, 0.0f, 2.0f)));

    LoggedEntries log;
    sphere.SetCenter(Vector3f(kNaN, 0.0f, 0.0f));
    // The refused call leaves the earlier centre in place instead of resetting it to zero.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 2.0f), sphere.GetCenter());
    ASSERT_EQ(1u, log.Size());
    // The log entry has to carry the collider's ID both as its context and in its text, so that
    // the message can be traced to one component.
    EXPECT_EQ(sphere.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find(std::to_string(sphere.GetInstanceID())));
}

// The counterpart of the actor test above: on a body the axis rotation goes into the shape's local
// pose, because turning the actor would turn the whole body.
TEST_F(ColliderTest, SetDirectionTurnsTheShapeOnItsBody)
{
    GameObject& gameObject = MakeObject("Body");
    Add<Rigidbody>(gameObject);
    CapsuleCollider& capsule = Add<CapsuleCollider>(gameObject);
    capsule.SetDirection(2);
    EXPECT_TRUE(NearQuat(capsule.GetShape()->getLocalPose().q, CapsuleCollider::AxisRotation(2)));
}

// ---------------------------------------------------------------------------
// Deferred warnings

TEST_F(ColliderTest, TheNegativeSizeWarningIsQueuedWithAShapeAndWithdrawnAgain)
{
    GameObject& gameObject = MakeObject("Box");
    // An inactive object gives its collider no shape, and the warning is tied to having one, so
    // the negative size alone must queue nothing.
    gameObject.SetActive(false);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    box.SetSize(Vector3f(1.0f, -2.0f, 1.0f));
    EXPECT_FALSE(box.GetNegativeSizeMessage().IsQueued());
    // Activation creates the shape from the stored size, and that is when the -2 on y is noticed.
    gameObject.SetActive(true);
    ASSERT_TRUE(box.GetNegativeSizeMessage().IsQueued());
    EXPECT_TRUE(box.GetNegativeSizeMessage().isWarning);
    EXPECT_EQ(&box, box.GetNegativeSizeMessage().component);
    EXPECT_STREQ(BoxCollider::kNegativeSizeWarning, box.GetNegativeSizeMessage().message.c_str());
    EXPECT_FALSE(GetPendingColliderMessages().empty());

    // A valid size takes the queued warning back, so a value that was wrong only for a moment is
    // not reported.
    box.SetSize(Vector3f(1.0f, 2.0f, 1.0f));
    EXPECT_FALSE(box.GetNegativeSizeMessage().IsQueued());

    box.SetSize(Vector3f(-1.0f, 2.0f, 1.0f));
    ASSERT_TRUE(box.GetNegativeSizeMessage().IsQueued());
    // Disabling withdraws the warning although the size is still negative; enabling finds the same
    // size and queues it again.
    box.SetEnabled(false);
    EXPECT_FALSE(box.GetNegativeSizeMessage().IsQueued());
    box.SetEnabled(true);
    ASSERT_TRUE(box.GetNegativeSizeMessage().IsQueued());
    // A queued message points to its component, so destruction must take it off the pending list
    // or the list would keep a dangling pointer.
    DestroyObjectChecked(&box);
    EXPECT_TRUE(GetPendingColliderMessages().empty());
}

// These objects have no renderer and so no bounds to fit. Each property is first moved away from
// its default, so that a reset that does nothing would fail.
TEST_F(ColliderTest, ResetWithoutMeshBoundsGivesTheDefaults)
{
    BoxCollider& box = MakeWith<BoxCollider>("Box");
    box.SetSize(Vector3f(3.0f, 3.0f, 3.0f));
    box.ResetFromContext();
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), box.GetSize());
    EXPECT_FALSE(box.GetCombinedMeshMessage().IsQueued());

    SphereCollider& sphere = MakeWith<SphereCollider>("Sphere");
    sphere.SetRadius(3.0f);
    sphere.ResetFromContext();
    EXPECT_EQ(0.5f, sphere.GetRadius());

    CapsuleCollider& capsule = MakeWith<CapsuleCollider>("Capsule");
    capsule.SetDirection(0);
    capsule.SetHeight(5.0f);
    capsule.ResetFromContext();
    EXPECT_EQ(1.0f, capsule.GetHeight());
    EXPECT_EQ(1, capsule.GetDirection());
    // The reset must reach the actor as well as the stored direction, which went from 0 back to 1.
    EXPECT_TRUE(NearQuat(ActorOf(capsule)->getGlobalPose().q, CapsuleCollider::AxisRotation(1)));
}

// A sprite renderer gives the game object a rendered mesh with local bounds;
// its box is off the origin so that the centre shows.
class FittedColliderTest : public ColliderTest
{
protected:
    static void SetUpTestSuite()
    {
        ColliderTest::SetUpTestSuite();
        StartRendererClassHooks();
    }

    void TearDown() override
    {
        ColliderTest::TearDown();
        // The sprite is looked up by instance ID instead of through a kept pointer, so one that is
        // already destroyed is just not found.
        if (Object* sprite = GetObjectTable()->Find(m_Sprite))
            DestroySingleObject(sprite);
    }

    // 300 x 100 pixels at 100 per unit, pivot at the lower left corner.
    SpriteRenderer& MakeRendered(const char* name)
    {
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        // In units the sprite measures 3 by 1 and its middle lies at (1.5, 0.5).
        sprite->Initialize(Rectf(0, 0, 300, 100), Vector2f(0.0f, 0.0f), 100.0f);
        m_Sprite = sprite->GetInstanceID();
        SpriteRenderer& renderer = Add<SpriteRenderer>(MakeObject(name));
        renderer.SetSprite(sprite);
        return renderer;
    }

    // Remembers one sprite only, so a second MakeRendered call in the same test would leave the
    // first one out of TearDown's reach.
    int32_t m_Sprite = 0;
};

// The expected values are derived from CalculateLocalMeshBounds instead of fixed numbers, so the
// test ties the colliders to the bounds function and not to the sprite's exact mesh.
TEST_F(FittedColliderTest, ResetFitsEachKindToTheRenderedMeshsLocalBounds)
{
    SpriteRenderer& renderer = MakeRendered("Rendered");
    GameObject& gameObject = renderer.GetGameObject();
    AABB bounds;
    ASSERT_TRUE(CalculateLocalMeshBounds(gameObject, bounds));
    const Vector3f extent = bounds.GetExtent();
    const Vector3f center = bounds.GetCenter();
    // Guards the setup: with equal extents or a centre at the origin, the checks below could not
    // tell a right fit from a mixed-up axis or an untouched default.
    ASSERT_GT(extent.x, extent.y);
    ASSERT_NE(Vector3f(0.0f, 0.0f, 0.0f), center);

    BoxCollider& box = Add<BoxCollider>(gameObject);
    box.ResetFromContext();
    EXPECT_EQ(extent * 2.0f, box.GetSize());
    EXPECT_EQ(center, box.GetCenter());
    EXPECT_FALSE(box.GetCombinedMeshMessage().IsQueued());

    SphereCollider& sphere = Add<SphereCollider>(gameObject);
    sphere.ResetFromContext();
    // The sphere takes the largest half size, so it reaches the box's faces on the longest axis
    // but does not enclose the corners.
    EXPECT_EQ(std::max(extent.x, std::max(extent.y, extent.z)), sphere.GetRadius());
    EXPECT_EQ(center, sphere.GetCenter());

    CapsuleCollider& capsule = Add<CapsuleCollider>(gameObject);
    // Set to Z first, so that the check for direction 1 proves the reset puts the capsule back on
    // Y.
    capsule.SetDirection(2);
    capsule.ResetFromContext();
    EXPECT_EQ(std::max(extent.x, extent.z), capsule.GetRadius());
    // The height is fitted on its own and is not raised to two radii. For this wide sprite it is
    // smaller than the capsule's width; the limit applies only when the kit geometry is computed.
    EXPECT_EQ(2.0f * extent.y, capsule.GetHeight());
    EXPECT_EQ(center, capsule.GetCenter());
    EXPECT_EQ(1, capsule.GetDirection());
}

// The box takes its size from the mesh bounds, and those are unreliable once meshes are combined.
// The reset warns about that, but only while the box has a shape.
TEST_F(FittedColliderTest, ABoxFittedToAStaticallyCombinedMeshWarnsOnceItHasAShape)
{
    SpriteRenderer& renderer = MakeRendered("Combined");
    GameObject& root = MakeObject("Batch root");
    renderer.SetStaticBatchRoot(root.GetTransformPtr());
    renderer.SetStaticBatchInfo(0, 1);
    GameObject& gameObject = renderer.GetGameObject();

    // Without a shape the reset still runs but queues no message.
    gameObject.SetActive(false);
    BoxCollider& box = Add<BoxCollider>(gameObject);
    box.ResetFromContext();
    EXPECT_FALSE(box.GetCombinedMeshMessage().IsQueued());

    gameObject.SetActive(true);
    ASSERT_NE(nullptr, box.GetShape());
    // The reset is repeated now that a shape exists, since queueing happens during the fit.
    box.ResetFromContext();
    ASSERT_TRUE(box.GetCombinedMeshMessage().IsQueued());
    EXPECT_TRUE(box.GetCombinedMeshMessage().isWarning);
    EXPECT_STREQ("BoxColliders created at Runtime does not work well with Statically Combined meshes.\n"
                 "Statically Combined meshes cannot be expected to have the same size as the original Mesh.\n"
                 "Please either add the BoxColliders in the Editor or avoid setting the GameObject to Static.",
                 box.GetCombinedMeshMessage().message.c_str());

    // Fitted again without the combined mesh: the warning goes.
    renderer.SetStaticBatchInfo(0, 0);
    // Each fit decides anew whether the warning applies, so the message from the earlier fit must
    // not linger.
    box.ResetFromContext();
    EXPECT_FALSE(box.GetCombinedMeshMessage().IsQueued());
}

// ---------------------------------------------------------------------------
// Stored data

struct StoredColliderBase
{
    PPtr<PhysicMaterial> material;
    uint8_t isTrigger = 0;
    uint8_t enabled = 1;
    // Writes the fields shared by all collider kinds. Derived structs call it before their own
    // fields, because the order here is the order in the stored data.
    template <class TransferFunction> void TransferBase(TransferFunction& transfer)
    {
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        // The two one-byte switches leave the position off a four-byte boundary; aligning here
        // puts the following floats back on one.
        transfer.Align();
    }
};

// The version 1 layout, which stored half sizes under m_Extents instead of full sizes under
// m_Size.
struct StoredOldBox : StoredColliderBase
{
    Vector3f extents = Vector3f(0.5f, 0.5f, 0.5f);
    Vector3f center = Vector3f(0.0f, 1.0f, 0.0f);
    static const char* GetTypeString() { return "BoxCollider"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version travels with the data and tells the reader that the extents need converting.
        transfer.SetVersion(1);
        TransferBase(transfer);
        transfer.Transfer(extents, "m_Extents");
        transfer.Transfer(center, "m_Center");
    }
};

struct StoredBox : StoredColliderBase
{
    Vector3f size = Vector3f(2.0f, 3.0f, 4.0f);
    // Not finite on purpose, to exercise the repair on load. A test that needs a usable centre
    // must set its own.
    Vector3f center = Vector3f(kNaN, 0.0f, 0.0f);
    static const char* GetTypeString() { return "BoxCollider"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TransferBase(transfer);
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(center, "m_Center");
    }
};

struct StoredCapsule : StoredColliderBase
{
    float radius = 0.25f;
    float height = 3.0f;
    // Outside 0-2 on purpose, to show that loading keeps the number as it is.
    int32_t direction = 9;
    Vector3f center = Vector3f(1.0f, 0.0f, 0.0f);
    static const char* GetTypeString() { return "CapsuleCollider"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBase(transfer);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(direction, "m_Direction");
        transfer.Transfer(center, "m_Center");
    }
};

// Extents of 0.5 load as a size of 1.0. The centre has the same meaning in both versions and must
// pass through unchanged.
TEST_F(ColliderTest, AnOldBoxsExtentsAreDoubled)
{
    BoxCollider* box = Make<BoxCollider>();
    StoredOldBox old;
    ReadObjectConverted(*box, old);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), box->GetSize());
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), box->GetCenter());
}

struct StoredFormCase
{
    const char* name;
    // Also the index into the array of colliders the test makes, so the two orders must agree.
    int kind; // 0 box, 1 sphere, 2 capsule
    uint16_t version;
    // The fields after the shared ones, as "name: type" in stored order.
    std::vector<std::string> ownFields;
};

// googletest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const StoredFormCase& c, std::ostream* out)
{
    *out << c.name;
}

class ColliderStoredFormTest : public ColliderTest, public testing::WithParamInterface<StoredFormCase>
{
};

// The two switches are stored as bools, so every reader sees 0 or 1.
TEST_P(ColliderStoredFormTest, TheTypeTreeHoldsTheBaseFieldsThenTheKindsOwn)
{
    Collider* made[] = {Make<BoxCollider>(), Make<SphereCollider>(), Make<CapsuleCollider>()};
    Collider& collider = *made[GetParam().kind];
    const TypeTree tree = BuildTypeTree(collider);
    EXPECT_EQ(GetParam().version, tree.Root().Node().m_Version);
    // The comparison is exact and ordered, so a field that is added, renamed, retyped or moved
    // fails here. Such a change alters the stored form and needs a look at the version number too.
    std::vector<std::string> expected = {"m_GameObject: PPtr<GameObject>", "m_Material: PPtr<PhysicMaterial>",
                                         "m_IsTrigger: bool", "m_Enabled: bool (aligned)"};
    expected.insert(expected.end(), GetParam().ownFields.begin(), GetParam().ownFields.end());
    EXPECT_EQ(expected, RootChildren(tree));
    // The align flag is masked off because the "(aligned)" in the list above already covers it.
    EXPECT_EQ(257u, FindNode(tree, "m_Enabled").Node().m_MetaFlag & ~kAlignBytesFlag);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ColliderStoredFormTest,
                         testing::Values(StoredFormCase{"Box", 0, 2, {"m_Size: Vector3f", "m_Center: Vector3f"}},
                                         StoredFormCase{"Sphere", 1, 2, {"m_Radius: float", "m_Center: Vector3f"}},
                                         StoredFormCase{"Capsule",
                                                        2,
                                                        1,
                                                        {"m_Radius: float", "m_Height: float", "m_Direction: int",
                                                         "m_Center: Vector3f"}}),
                         [](const testing::TestParamInfo<StoredFormCase>& info) { return info.param.name; });

TEST_F(ColliderTest, TheCurrentFormsLoadWithANonFiniteCenterRepaired)
{
    BoxCollider* box = Make<BoxCollider>();
    StoredBox stored;
    stored.isTrigger = 1;
    LoggedEntries log;
    // The NaN centre is replaced by the origin and logged once, while the other fields of the same
    // object still load.
    ReadObjectConverted(*box, stored);
    EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), box->GetSize());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), box->GetCenter());
    EXPECT_TRUE(box->GetIsTrigger());
    EXPECT_EQ(1u, log.Count("the stored center is not a finite point"));

    CapsuleCollider* capsule = Make<CapsuleCollider>();
    StoredCapsule storedCapsule;
    ReadObjectConverted(*capsule, storedCapsule);
    EXPECT_EQ(0.25f, capsule->GetRadius());
    EXPECT_EQ(3.0f, capsule->GetHeight());
    // An out-of-range direction survives loading; it is read as X only when dimensions and
    // rotation are worked out.
    EXPECT_EQ(9, capsule->GetDirection());
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), capsule->GetCenter());
}

// The collider already has a shape when the data is read, so AfterLoad has to bring that shape in
// line with the new values.
TEST_F(ColliderTest, AfterLoadPushesTheStoredValuesIntoTheShape)
{
    GameObject& gameObject = MakeObject("Box");
    BoxCollider& box = Add<BoxCollider>(gameObject);
    StoredBox stored;
    stored.center = Vector3f(0.0f, 2.0f, 0.0f);
    stored.isTrigger = 1;
    ReadObjectConverted(box, stored);
    box.AfterLoad(0);
    PxBoxGeometry geometry;
    ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
    // Half of the stored size (2, 3, 4).
    EXPECT_TRUE(NearVec(geometry.halfExtents, Vector3f(1.0f, 1.5f, 2.0f)));
    // No body is present, so the stored centre becomes the position of the collider's own actor.
    EXPECT_TRUE(NearVec(ActorOf(box)->getGlobalPose().p, Vector3f(0.0f, 2.0f, 0.0f)));
    // The whole flag value is compared, so a bit left over from before the load fails as well as a
    // missing one.
    EXPECT_EQ(0x0E, box.GetShape()->getFlags());
}
