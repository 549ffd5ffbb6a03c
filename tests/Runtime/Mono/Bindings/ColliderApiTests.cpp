/*
 * Checks the managed collider, collision, controller-hit and raycast classes against native
 * colliders that live in the fixture's scene. Native components are wrapped, changed through
 * managed setters and read back through the managed getters, and in places from the native
 * component too. Collision and hit objects are filled field by field here instead of coming from a
 * simulation step, so each accessor can be tied to the field it reads. Physics queries are
 * answered from the fixture's `query`, which returns the hits a test puts there and records the
 * arguments of each call.
 */
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Physics.h"
#include "Managed/CorvaEngine/Transform.h"
#include "tests/Runtime/Mono/Bindings/PhysicsBindingTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The obsolete members are the subject here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace BindingTests
{
namespace
{
using CorvaEngine::Vector3;

class ColliderApiTest : public PhysicsBindingTest
{
protected:
    // Creates the object from its class without running a constructor here. Tests assign the
    // fields they need and rely on the others reading as null.
    CorvaEngine::Collision* NewCollision()
    {
        return static_cast<CorvaEngine::Collision*>(CorvaEngine::Collision::StaticClass()->New());
    }
    CorvaEngine::ControllerColliderHit* NewControllerHit()
    {
        return static_cast<CorvaEngine::ControllerColliderHit*>(
            CorvaEngine::ControllerColliderHit::StaticClass()->New());
    }
    // Classes are compared by identity, so an exception of a class derived from
    // NullReferenceException would not count.
    static bool RaisesNullReference(const std::function<void()>& body)
    {
        return RaisedBy(body).klass == System::NullReferenceException::StaticClass();
    }
};

TEST_F(ColliderApiTest, BoxExtentsAreHalfTheSizeBothWays)
{
    auto* box = Wrap<CorvaEngine::BoxCollider>(&MakeWith<BoxCollider>());
    box->set_size(Vector3(2.0f, 4.0f, 6.0f));
    // Extents are half the size on each axis: (2, 4, 6) gives (1, 2, 3). In the other direction
    // the setter doubles, so extents of 1 give a size of 2.
    EXPECT_EQ(box->get_extents(), Vector3(1.0f, 2.0f, 3.0f));
    box->set_extents(Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(box->get_size(), Vector3(2.0f, 2.0f, 2.0f));
    // Reading the native component shows that the setter changed the collider itself and not just
    // a value held on the managed side.
    EXPECT_EQ(GetNativeObjectOrThrow<BoxCollider>(box)->GetSize(), Vector3f(2.0f, 2.0f, 2.0f));
}

TEST_F(ColliderApiTest, MeshCollidersTakeScriptMeshesAndKeepTheObsoleteFlagOn)
{
    auto* collider = Wrap<CorvaEngine::MeshCollider>(&MakeWith<MeshCollider>());
    auto* mesh = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
    // New only allocates the managed object; Construct gives it its native mesh. It has to run
    // before the mesh is handed to the collider, and the assert below stops the test if no native
    // mesh is attached.
    mesh->Construct();
    ASSERT_NE(nullptr, GetCachedNativePointer(mesh));
    collider->set_sharedMesh(mesh);
    CorvaEngine::Mesh* shared = collider->get_sharedMesh();
    // The getter must give back the same managed object that was set, not a second wrapper for the
    // same native mesh.
    EXPECT_EQ(mesh, shared);
    EXPECT_EQ(CorvaEngine::Mesh::StaticClass(), shared->GetClass());
    collider->set_sharedMesh(nullptr);
    EXPECT_EQ(nullptr, collider->get_sharedMesh());

    collider->set_convex(true);
    EXPECT_TRUE(collider->get_convex());
    collider->set_inflateMesh(true);
    EXPECT_TRUE(collider->get_inflateMesh());
    collider->set_skinWidth(0.5f);
    EXPECT_EQ(0.5f, collider->get_skinWidth());
    // This setter has no effect: false is written, yet the getter goes on answering true.
    collider->set_smoothSphereCollisions(false);
    EXPECT_TRUE(collider->get_smoothSphereCollisions());
    // The test made this mesh, so it also destroys it. By now the collider no longer refers to it,
    // because sharedMesh was set to null above.
    DestroySingleObject(static_cast<Object*>(GetCachedNativePointer(mesh)));
}

TEST_F(ColliderApiTest, CollisionAccessorsFallBackToTheColliderWhenTheBodyIsGone)
{
    GameObject& bodyObject = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    auto* body = Wrap<CorvaEngine::Rigidbody>(&Add<Rigidbody>(bodyObject));
    // Body and collider sit on separate objects, so the transform or game object that comes back
    // tells which of the two the accessor went through.
    GameObject& colliderObject = MakeObject(Vector3f(0.0f, 5.0f, 0.0f));
    auto* collider = Wrap<CorvaEngine::Collider>(&Add<SphereCollider>(colliderObject));

    CorvaEngine::Collision* collision = NewCollision();
    collision->m_Impulse = Vector3(0.0f, 2.0f, 0.0f);
    collision->m_RelativeVelocity = Vector3(1.0f, 0.0f, 0.0f);
    collision->m_Rigidbody = body;
    collision->m_Collider = collider;
    EXPECT_EQ(collision->get_rigidbody(), body);
    EXPECT_EQ(collision->get_collider(), collider);
    EXPECT_EQ(collision->get_impulse(), Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(collision->get_relativeVelocity(), Vector3(1.0f, 0.0f, 0.0f));
    // While the body is alive it takes precedence over the collider.
    EXPECT_EQ(collision->get_transform(), Wrap<CorvaEngine::Transform>(bodyObject.GetTransformPtr()));
    EXPECT_EQ(collision->get_gameObject(), Managed(&bodyObject));
    EXPECT_EQ(collision->get_otherBody(), body);
    // The alias repeats the relative velocity, while get_zeroForce answers zero even though the
    // impulse is (0, 2, 0).
    EXPECT_EQ(collision->get_velocityAlias(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(collision->get_zeroForce(), Vector3(0.0f, 0.0f, 0.0f));

    // Destroying the object removes the native body but leaves the managed wrapper in m_Rigidbody.
    // The fallback therefore has to test whether the body is alive; a test for a null field would
    // still pick the dead one.
    DestroyObjectChecked(&bodyObject);
    EXPECT_EQ(collision->get_rigidbody(), body) << "the field itself is kept";
    EXPECT_EQ(collision->get_transform(), Wrap<CorvaEngine::Transform>(colliderObject.GetTransformPtr()));
    EXPECT_EQ(collision->get_gameObject(), Managed(&colliderObject));
    EXPECT_EQ(collision->get_otherBody(), collider);

    // With neither body nor collider there is nothing to fall back to, so the transform and game
    // object raise, as does enumerating null contacts. get_otherBody differs and simply returns
    // null.
    CorvaEngine::Collision* empty = NewCollision();
    EXPECT_TRUE(RaisesNullReference([&] { empty->get_transform(); }));
    EXPECT_TRUE(RaisesNullReference([&] { empty->get_gameObject(); }));
    EXPECT_TRUE(RaisesNullReference([&] { empty->GetEnumerator(); }));
    EXPECT_EQ(empty->get_otherBody(), nullptr);
}

TEST_F(ColliderApiTest, CollisionEnumeratesItsContacts)
{
    CorvaEngine::Collision* collision = NewCollision();
    // The two separations differ, so the list collected below proves the order of the contacts as
    // well as their number.
    collision->m_Contacts = Nakri::Array<CorvaEngine::ContactPoint>::New(2);
    (*collision->m_Contacts)[0].m_Separation = 1.0f;
    (*collision->m_Contacts)[1].m_Separation = 2.0f;
    // The very same array is returned, not a copy, so a caller that writes to it changes the
    // collision's contacts.
    EXPECT_EQ(collision->get_contacts(), collision->m_Contacts);
    CorvaEngine::Collision::Enumerator* contacts = collision->GetEnumerator();
    std::vector<float> seen;
    while (contacts->MoveNext())
        seen.push_back(Nakri::Unbox<CorvaEngine::ContactPoint>(contacts->get_Current()).get_separation());
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f}));
    // The loop ended with MoveNext returning false, which leaves the enumerator past the second
    // contact. Current has no element there and raises.
    EXPECT_EQ(RaisedBy([&] { contacts->get_Current(); }).klass, System::IndexOutOfRangeException::StaticClass());
    // Reset goes back to before the first contact, so MoveNext succeeds again.
    contacts->Reset();
    EXPECT_TRUE(contacts->MoveNext());
}

TEST_F(ColliderApiTest, ControllerHitReadsItsFieldsAndTheCollidersObjects)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& body = Add<Rigidbody>(holder);
    auto* collider = Wrap<CorvaEngine::Collider>(&Add<BoxCollider>(holder));
    // The controller's collider is on an object of its own. The lookups further down expect
    // `holder`, which shows that they start from m_Collider and not from m_Controller.
    auto* controller = Wrap<CorvaEngine::Collider>(&MakeWith<CapsuleCollider>());
    CorvaEngine::ControllerColliderHit* hit = NewControllerHit();
    hit->m_Controller = controller;
    hit->m_Collider = collider;
    hit->m_Point = Vector3(1.0f, 0.0f, 0.0f);
    hit->m_Normal = Vector3(0.0f, 1.0f, 0.0f);
    hit->m_MoveDirection = Vector3(0.0f, 0.0f, 1.0f);
    hit->m_MoveLength = 0.5f;
    // The flag is stored as an integer. Any nonzero value reads as true, but the setter writes
    // only 0 or 1, so a 7 does not survive a set.
    hit->m_Push = 7;
    EXPECT_EQ(hit->get_controller(), controller);
    EXPECT_EQ(hit->get_collider(), collider);
    EXPECT_EQ(hit->get_point(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(hit->get_normal(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(hit->get_moveDirection(), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(hit->get_moveLength(), 0.5f);
    EXPECT_TRUE(hit->get_push()) << "any nonzero value pushes";
    hit->set_push(false);
    EXPECT_EQ(hit->m_Push, 0);
    hit->set_push(true);
    EXPECT_EQ(hit->m_Push, 1);
    EXPECT_EQ(hit->get_rigidbody(), Wrap<CorvaEngine::Rigidbody>(&body));
    EXPECT_EQ(hit->get_gameObject(), Managed(&holder));
    EXPECT_EQ(hit->get_transform(), Wrap<CorvaEngine::Transform>(holder.GetTransformPtr()));

    // The three lookups that go through the collider raise when it is null, while the plain field
    // getter returns the null.
    CorvaEngine::ControllerColliderHit* alone = NewControllerHit();
    EXPECT_TRUE(RaisesNullReference([&] { alone->get_rigidbody(); }));
    EXPECT_TRUE(RaisesNullReference([&] { alone->get_gameObject(); }));
    EXPECT_TRUE(RaisesNullReference([&] { alone->get_transform(); }));
    EXPECT_EQ(alone->get_collider(), nullptr);
}

TEST_F(ColliderApiTest, ScriptRaysReachTheQueryThroughTheirInternalCalls)
{
    // Centred at x = 4, the box has its near face at 3.5, which is the distance the collider's own
    // raycast measures at the end of this test. The scripted hit uses the same number.
    BoxCollider& box = MakeWith<BoxCollider>(Vector3f(4.0f, 0.0f, 0.0f));
    RaycastHit scripted;
    scripted.collider = &box;
    scripted.distance = 3.5f;
    query.hits = {scripted};
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    // Deliberately not of unit length: the query must receive it normalized, so (2, 0, 0) arrives
    // as (1, 0, 0).
    const Vector3 right(2.0f, 0.0f, 0.0f);
    CorvaEngine::RaycastHit hit;
    EXPECT_TRUE(
        CorvaEngine::Physics::Raycast(origin, right, &hit, 10.0f, -1, CorvaEngine::QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.get_collider(), Wrap<CorvaEngine::Collider>(&box));
    EXPECT_EQ(hit.get_distance(), 3.5f);
    EXPECT_TRUE(CorvaEngine::Physics::Raycast(origin, right, 10.0f, -1, CorvaEngine::QueryTriggerInteraction::Ignore));
    Nakri::Array<CorvaEngine::RaycastHit>* all =
        CorvaEngine::Physics::RaycastAll(origin, right, 10.0f, 3, CorvaEngine::QueryTriggerInteraction::UseGlobal);
    ASSERT_EQ(System::Array::LengthOf(all), 1);
    EXPECT_EQ((*all)[0].get_collider(), Wrap<CorvaEngine::Collider>(&box));
    // The calls are recorded in order: Raycast with a hit, Raycast without one, then RaycastAll.
    // Collide arrives as 2 and Ignore as 1, and the mask of 3 belongs to the third call.
    ASSERT_EQ(query.calls.size(), 3u);
    EXPECT_EQ(query.calls[0].interaction, 2);
    EXPECT_EQ(query.calls[1].interaction, 1);
    EXPECT_EQ(query.calls[2].layerMask, 3);
    EXPECT_EQ(query.calls[2].ray.m_Direction, Vector3f(1.0f, 0.0f, 0.0f));

    // The collider's own raycast, by the instance and the static form.
    auto* collider = Wrap<CorvaEngine::Collider>(&box);
    CorvaEngine::Ray ray;
    ray.m_Direction = Vector3(1.0f, 0.0f, 0.0f);
    CorvaEngine::RaycastHit own;
    EXPECT_TRUE(collider->Raycast(ray, &own, 100.0f));
    EXPECT_EQ(own.get_collider(), collider);
    EXPECT_NEAR(own.get_distance(), 3.5f, 1e-4f);
    CorvaEngine::RaycastHit viaStatic;
    // A limit of 1 ends the ray before the face at 3.5, so the call reports a miss and the hit's
    // collider stays null.
    EXPECT_FALSE(CorvaEngine::Collider::Internal_Raycast(collider, ray, &viaStatic, 1.0f));
    EXPECT_EQ(viaStatic.get_collider(), nullptr);
}
} // namespace
} // namespace BindingTests
