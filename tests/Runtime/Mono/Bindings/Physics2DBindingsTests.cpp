/*
 * Drives the 2D physics bindings from both sides: the flat binding functions that take native
 * pointers and wrappers, and the managed classes that scripts call. The main fixture puts a new
 * world behind the global physics manager for each test, and the tests add boxes, bodies and
 * joints to it, make a call, and compare the answer with the native object or its scripting
 * wrapper. Result arrays are filled with a marker fraction of -7 beforehand, so an element that a
 * query left alone can be told from one it wrote. Other tests cover the class cache, the layout of
 * managed records, contact delivery to scripts and the loading of objects by instance ID. Wrappers
 * outlive their native objects, and many tests depend on that by destroying the object first and
 * calling through the wrapper afterwards.
 */
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Collision2D.h"
#include "Managed/CorvaEngine/ContactFilter2D.h"
#include "Managed/CorvaEngine/Joint2D.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/Physics2DBindings.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2Joint.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace BindingTests
{
namespace
{
// A fresh 2D world with default settings around the scripting scene.
class Physics2DBindingTest : public BindingSceneTest
{
protected:
    // Separates what is set up once per process from what each test gets new. The manager and the
    // class hooks stay for the whole run, while the settings object and the world are replaced for
    // every test, so a test may change either of them freely.
    Physics2DBindingTest()
    {
        // A function-local static runs its lambda the first time a fixture is constructed and not
        // again, so the hooks below run a single time however many tests use the fixture.
        static const bool started = []
        {
            // Installed only when there is none, because MissingEntriesAreLoggedOnlyWhereMarked
            // may have run first and installed the manager itself.
            if (GetIPhysics2D() == nullptr)
                SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
            // A type without a registered implementation, or with one that has no hook, is passed
            // over, so a type may stay in this list whether or not it needs initializing.
            for (const TypeRecord* type :
                 {&TypeRecords::Rigidbody2D, &TypeRecords::Physics2DSettings, &TypeRecords::Collider2D,
                  &TypeRecords::BoxCollider2D, &TypeRecords::PolygonCollider2D})
                if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                    if (implementation->initializeHook != nullptr)
                        implementation->initializeHook();
            return true;
        }();
        (void)started;
        // The settings are registered as a game manager before the world is made and before
        // AfterLoad runs, so code that looks them up through the manager slot during those calls
        // finds this object. The world takes its gravity from the values that Reset has just put
        // in.
        settings = NewTestObject<Physics2DSettings>();
        settings->Reset();
        SetGameManager(kManagerPhysics2DSettings, settings);
        manager = GetPhysicsManager2D();
        manager->CreateWorld(settings->GetGravity());
        settings->AfterLoad(0);
    }
    // Takes things down in the reverse order of their dependence: the objects while their world
    // still exists, then the world, then the settings.
    ~Physics2DBindingTest() override
    {
        // Objects are looked up by instance ID, not kept as pointers, because several tests
        // destroy their own objects. Find then gives null for that ID and the entry is skipped,
        // where a stored pointer would be destroyed twice.
        for (int32_t id : m_Objects)
            if (Object* object = GetObjectTable()->Find(id))
                DestroyObjectChecked(object);
        // Replacing the world with an empty one leaves nothing of this test in the shared manager.
        // The settings slot is cleared before the object is destroyed, so the slot does not point
        // at freed memory in between.
        manager->CreateWorld(Vector2f(0.0f, 0.0f));
        SetGameManager(kManagerPhysics2DSettings, nullptr);
        DestroySingleObject(settings);
    }

    // Makes an object that has only a transform and records its ID for the destructor. Callers add
    // components afterwards; these go when the object is destroyed and need no entry of their own.
    GameObject& MakeObject(const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject("Physics", "Transform", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }
    // The result is dereferenced without a check, so T must be a component type that can be added
    // to this object. T's own type record is passed in, which is what makes the static cast right.
    template <class T> T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, T::GetTypeStatic()));
    }
    // Unit boxes on the x axis at x = 2, 4, 6, ...
    std::vector<BoxCollider2D*> MakeRow(int count)
    {
        // Box i is one unit wide around x = 2 + 2i, so it covers 1.5 + 2i to 2.5 + 2i. A ray from
        // the origin along x enters the boxes at 1.5, 3.5, 5.5 and so on, and the counts and
        // distances expected in the tests come from these numbers.
        std::vector<BoxCollider2D*> boxes;
        for (int i = 0; i < count; ++i)
        {
            BoxCollider2D& box = Add<BoxCollider2D>(MakeObject(Vector3f(2.0f + 2.0f * i, 0.0f, 0.0f)));
            box.SetSize(Vector2f(1.0f, 1.0f));
            boxes.push_back(&box);
        }
        return boxes;
    }
    // Gives every element the marker fraction -7, a value no real hit has since fractions are not
    // negative. The collider field is left as the new array has it, which the first test reads as
    // null.
    System::Array* NewHits(int32_t length)
    {
        System::Array* array =
            NewScriptingArray(GetPhysics2DScriptingClasses().raycastHit2D, sizeof(RaycastHit2D), length);
        for (int32_t i = 0; i < length; ++i)
            Hits(array)[i].fraction = -7.0f;
        return array;
    }
    // Elements lie one after another without gaps, so the address of element 0 serves as a plain C
    // array for the whole result.
    static RaycastHit2D* Hits(System::Array* array)
    {
        return static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit2D)));
    }
    // The native record's collider field carries a reference to the managed wrapper and not a
    // native collider. The cast only changes the static type, so that the field can be compared
    // with GetOrCreateScriptingWrapper.
    static System::Object* ColliderField(const RaycastHit2D& hit)
    {
        return reinterpret_cast<System::Object*>(hit.collider);
    }
    // Builds the managed Vector2 array that the point setters take. The element address is asked
    // for inside the loop, so an empty list makes an empty array without ever touching element 0.
    static System::Array* Vectors(const std::vector<Vector2f>& points)
    {
        System::Array* array = NewScriptingArray(&Nakri::ValueTypeClass<CorvaEngine::Vector2>::s_Class,
                                                 sizeof(Vector2f), static_cast<int32_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            static_cast<Vector2f*>(ScriptingArrayElementPtr(array, 0, sizeof(Vector2f)))[i] = points[i];
        return array;
    }

    // Made by the constructor and destroyed by the destructor; the manager below is borrowed,
    // since it is shared by all tests of the process.
    Physics2DSettings* settings = nullptr;
    PhysicsManager2D* manager = nullptr;
    // Instance IDs of the objects from MakeObject, in creation order. An ID may outlive its
    // object.
    std::vector<int32_t> m_Objects;
};

const Vector2f kOrigin(0.0f, 0.0f);
const Vector2f kRight(1.0f, 0.0f);
// A default-constructed native filter. The casts that use it are expected to find every box in
// reach.
const ContactFilter2D kNoFilter;

// The flat array functions return how many elements they wrote. That number is bounded by the
// array's length, and zero is the answer for a null array or a direction that is not finite.
TEST_F(Physics2DBindingTest, NonAllocCastsFillTheArrayUpToItsLengthWithWrappers)
{
    const std::vector<BoxCollider2D*> boxes = MakeRow(5);
    System::Array* two = NewHits(2);
    // All five boxes lie within 20 units, the last one starting at 9.5, yet the count is 2 because
    // the array has two elements. The two kept are the nearest ones, not an arbitrary pair.
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(&kOrigin, &kRight, 20.0f, &kNoFilter, two), 2);
    EXPECT_EQ(ColliderField(Hits(two)[0]), GetOrCreateScriptingWrapper(boxes[0]));
    EXPECT_EQ(ColliderField(Hits(two)[1]), GetOrCreateScriptingWrapper(boxes[1]));
    // The field must hold an object that scripts can use as a Collider2D, so the wrapper's class
    // has to derive from it and may be a more specific one.
    EXPECT_TRUE(ColliderField(Hits(two)[0])->GetClass()->IsSubclassOf(CorvaEngine::Collider2D::StaticClass()));

    System::Array* eight = NewHits(8);
    // The line ends at x = 7, between the third box (5.5 to 6.5) and the fourth (7.5 to 8.5), so
    // exactly three hits fit into the eight elements.
    const Vector2f end(7.0f, 0.0f);
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_LinecastNonAlloc(&kOrigin, &end, &kNoFilter, eight), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ColliderField(Hits(eight)[i]), GetOrCreateScriptingWrapper(boxes[static_cast<size_t>(i)]));
    // Element 3 is the first one past the count. It keeps both the marker and its null collider,
    // so callers must go by the returned count and not by the array's length.
    EXPECT_EQ(Hits(eight)[3].fraction, -7.0f);
    EXPECT_EQ(ColliderField(Hits(eight)[3]), nullptr);

    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(&kOrigin, &kRight, 20.0f, &kNoFilter, nullptr), 0);
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_LinecastNonAlloc(&kOrigin, &end, &kNoFilter, nullptr), 0);
    // One NaN component is enough to make the direction unusable. The cast reports no hits and
    // does not raise.
    const Vector2f nan(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(&kOrigin, &nan, 20.0f, &kNoFilter, eight), 0);
}

// The single cast returns 0 or 1 and fills the caller's record only in the second case. After a
// miss the record still holds whatever was there before, so a caller has to test the return value
// first.
TEST_F(Physics2DBindingTest, SingleRaycastWritesOnlyOnAHit)
{
    BoxCollider2D& box = *MakeRow(1)[0];
    RaycastHit2D hit;
    hit.fraction = -7.0f;
    // Straight up from the origin there is no box, since the only one starts at x = 1.5.
    const Vector2f up(0.0f, 1.0f);
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_Raycast(&kOrigin, &up, 20.0f, &kNoFilter, &hit), 0);
    EXPECT_EQ(hit.fraction, -7.0f);
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_Raycast(&kOrigin, &kRight, 20.0f, &kNoFilter, &hit), 1);
    EXPECT_EQ(ColliderField(hit), GetOrCreateScriptingWrapper(&box));
    // The distance runs to the near face and not to the centre: 2 - 0.5 = 1.5.
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
}

// An intersection query without hits gives an empty array, so scripts can read its length without
// a null test. The point query differs: it gives a single wrapper, or null when nothing is there.
TEST_F(Physics2DBindingTest, RayIntersectionAllNeverGivesNullAndOverlapPointWraps)
{
    BoxCollider2D& box = *MakeRow(1)[0];
    // The ray runs along z at x = 0, which is outside the box's span of 1.5 to 2.5. The second
    // ray, at x = 2, passes through its centre.
    const Ray miss(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f));
    // A mask of -1 has every bit set and so admits all layers.
    System::Array* none = Physics2D_INTERNAL_CALL_GetRayIntersectionAll(&miss, 100.0f, -1);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptingArrayLength(none), 0);
    const Ray through(Vector3f(2.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f));
    System::Array* one = Physics2D_INTERNAL_CALL_GetRayIntersectionAll(&through, 100.0f, -1);
    ASSERT_EQ(ScriptingArrayLength(one), 1);
    EXPECT_EQ(ColliderField(Hits(one)[0]), GetOrCreateScriptingWrapper(&box));

    // The box covers 1.5 to 2.5 in x and -0.5 to 0.5 in y, so (2.2, 0.1) lies inside it, off the
    // centre.
    const Vector2f inside(2.2f, 0.1f);
    const Vector2f outside(9.0f, 9.0f);
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_OverlapPoint(&inside, &kNoFilter), GetOrCreateScriptingWrapper(&box));
    EXPECT_EQ(Physics2D_INTERNAL_CALL_Internal_OverlapPoint(&outside, &kNoFilter), nullptr);
}

// An instance ID can name any kind of object, so each lookup must check the class of what it
// finds. Body and box share one game object here, which shows that the lookup does not step from
// one component to its neighbour.
TEST_F(Physics2DBindingTest, InstanceIDLookupsAnswerOnlyTheirClass)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& body = Add<Rigidbody2D>(holder);
    BoxCollider2D& box = Add<BoxCollider2D>(holder);
    EXPECT_EQ(Physics2D_GetRigidbodyFromInstanceID(0), nullptr);
    EXPECT_EQ(Physics2D_GetColliderFromInstanceID(0), nullptr);
    EXPECT_EQ(Physics2D_GetRigidbodyFromInstanceID(body.GetInstanceID()), GetOrCreateScriptingWrapper(&body));
    EXPECT_EQ(Physics2D_GetColliderFromInstanceID(box.GetInstanceID()), GetOrCreateScriptingWrapper(&box));
    EXPECT_EQ(Physics2D_GetRigidbodyFromInstanceID(box.GetInstanceID()), nullptr);
    EXPECT_EQ(Physics2D_GetColliderFromInstanceID(body.GetInstanceID()), nullptr);
    // The ID of the game object itself is no substitute for that of its collider, although it
    // holds one.
    EXPECT_EQ(Physics2D_GetColliderFromInstanceID(holder.GetInstanceID()), nullptr);
    // A nonzero ID that names no object gives null in the same way as 0 does, and no exception.
    EXPECT_EQ(Physics2D_GetColliderFromInstanceID(0x7ffffff0), nullptr);
}

// Each setter is called through the binding and then read back from the native object, which
// proves that the value arrived at the right property. Different numbers are used so that two
// setters wired to the wrong place would show.
TEST_F(Physics2DBindingTest, BodyAndColliderCallsReachTheirOperations)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& body = Add<Rigidbody2D>(holder);
    auto* managedBody = Wrap<CorvaEngine::Component>(&body);
    Rigidbody2D_set_mass(managedBody, 3.0f);
    EXPECT_EQ(body.GetMass(), 3.0f);
    Rigidbody2D_set_drag(managedBody, 0.5f);
    EXPECT_EQ(body.GetDrag(), 0.5f);
    Rigidbody2D_set_gravityScale(managedBody, 2.0f);
    EXPECT_EQ(body.GetGravityScale(), 2.0f);
    // The value 4 is what the managed side calls RigidbodyConstraints2D::FreezeRotation, as the
    // script body test further down confirms.
    Rigidbody2D_set_constraints(managedBody, 4);
    EXPECT_EQ(body.GetConstraints(), 4);
    const Vector2f velocity(1.0f, -2.0f);
    Rigidbody2D_INTERNAL_set_velocity(managedBody, &velocity);
    Vector2f out;
    Rigidbody2D_INTERNAL_get_velocity(managedBody, &out);
    EXPECT_EQ(out, velocity);
    // The velocity (1, -2) set above is still there at this point. Changing the type to static has
    // to clear it, and the getter called next must see the cleared value.
    Rigidbody2D_set_bodyType(managedBody, kRigidbodyStatic);
    EXPECT_EQ(body.GetBodyType(), kRigidbodyStatic);
    // A static body keeps no velocity.
    Rigidbody2D_INTERNAL_get_velocity(managedBody, &out);
    EXPECT_EQ(out, Vector2f(0.0f, 0.0f));

    // A second object carries the colliders and has no body, so the collider setters are exercised
    // without one.
    GameObject& other = MakeObject(Vector3f(0.0f, 5.0f, 0.0f));
    CircleCollider2D& circle = Add<CircleCollider2D>(other);
    BoxCollider2D& box = Add<BoxCollider2D>(other);
    auto* managedCircle = Wrap<CorvaEngine::Behaviour>(&circle);
    auto* managedBox = Wrap<CorvaEngine::Behaviour>(&box);
    CircleCollider2D_set_radius(managedCircle, 2.5f);
    EXPECT_EQ(circle.GetRadius(), 2.5f);
    const Vector2f size(3.0f, 4.0f);
    BoxCollider2D_INTERNAL_set_size(managedBox, &size);
    EXPECT_EQ(box.GetSize(), size);
    const Vector2f offset(0.5f, 0.25f);
    Collider2D_INTERNAL_set_offset(managedBox, &offset);
    EXPECT_EQ(box.GetOffset(), offset);
}

// Edge and polygon setters take a managed array of points and treat unusable input differently.
// The edge refuses fewer than two points and keeps what it had, while the polygon replaces its
// paths with the given list.
TEST_F(Physics2DBindingTest, PointListsAndMaterials)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    EdgeCollider2D& edge = Add<EdgeCollider2D>(holder);
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(holder);
    auto* managedEdge = Wrap<CorvaEngine::Behaviour>(&edge);
    auto* managedPolygon = Wrap<CorvaEngine::Behaviour>(&polygon);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // A point with one bad component is replaced as a whole: (NaN, 2) becomes (0, 0), not (0, 2).
    // The list keeps its length, so the positions of the other points do not shift.
    EdgeCollider2D_set_points(managedEdge, Vectors({{0.0f, 0.0f}, {1.0f, 0.0f}, {nan, 2.0f}}));
    ASSERT_EQ(edge.GetPoints().size(), 3u);
    EXPECT_EQ(edge.GetPoints()[2], Vector2f(0.0f, 0.0f));
    // One point is too few for an edge, and a null array counts as no points. Both are refused
    // with a logged error instead of an exception, and the three points from above remain.
    for (System::Array* bad : {Vectors({{5.0f, 5.0f}}), static_cast<System::Array*>(nullptr)})
    {
        LogCapture log;
        EdgeCollider2D_set_points(managedEdge, bad);
        EXPECT_NE(log.Text().find("Invalid points assigned to 2D edge collider."), std::string::npos);
        EXPECT_EQ(edge.GetPoints().size(), 3u);
    }

    // The flat list becomes path 0 of the polygon, as its only path.
    PolygonCollider2D_set_points(managedPolygon, Vectors({{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}));
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0).size(), 3u);

    // The material belongs to no game object, so the fixture's destructor does not know of it and
    // the test destroys it itself.
    PhysicsMaterial2D* material = NewTestObject<PhysicsMaterial2D>();
    Collider2D_set_sharedMaterial(managedEdge, Wrap<CorvaEngine::Object>(material));
    EXPECT_EQ(edge.GetSharedMaterial().GetInstanceID(), material->GetInstanceID());
    // Clearing the material with null stores instance ID 0, the same value that means "no object"
    // in the lookups above.
    Collider2D_set_sharedMaterial(managedEdge, nullptr);
    EXPECT_EQ(edge.GetSharedMaterial().GetInstanceID(), 0);
    DestroySingleObject(material);
}

// Every flat binding must find the native object behind its receiver before doing anything else.
// When that object is gone, a NullReferenceException with an empty message is raised.
TEST_F(Physics2DBindingTest, DestroyedReceiversRaiseAnEmptyNullReference)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    // The wrappers are made while the components are alive. They stay valid managed objects after
    // the destruction below, but lose their native side.
    auto* body = Wrap<CorvaEngine::Component>(&Add<Rigidbody2D>(holder));
    auto* box = Wrap<CorvaEngine::Behaviour>(&Add<BoxCollider2D>(holder));
    auto* circle = Wrap<CorvaEngine::Behaviour>(&Add<CircleCollider2D>(holder));
    auto* edge = Wrap<CorvaEngine::Behaviour>(&Add<EdgeCollider2D>(holder));
    auto* polygon = Wrap<CorvaEngine::Behaviour>(&Add<PolygonCollider2D>(holder));
    // Destroying the game object takes its five components with it, which invalidates all the
    // receivers in one step.
    DestroyObjectChecked(&holder);
    Vector2f v(1.0f, 1.0f);
    // Some calls also pass a null argument. For the edge this fixes the order of the checks: null
    // points on a live edge only log an error, so the exception shows that the receiver is looked
    // at first.
    const std::vector<std::function<void()>> calls = {
        [&] { Rigidbody2D_INTERNAL_CALL_MovePosition(body, &v); },
        [&] { Rigidbody2D_INTERNAL_get_velocity(body, &v); },
        [&] { Rigidbody2D_INTERNAL_set_velocity(body, &v); },
        [&] { Rigidbody2D_set_mass(body, 1.0f); },
        [&] { Rigidbody2D_set_drag(body, 1.0f); },
        [&] { Rigidbody2D_set_gravityScale(body, 1.0f); },
        [&] { Rigidbody2D_set_bodyType(body, 0); },
        [&] { Rigidbody2D_set_constraints(body, 0); },
        [&] { Rigidbody2D_INTERNAL_CALL_AddForce(body, &v, 0); },
        [&] { Collider2D_INTERNAL_set_offset(box, &v); },
        [&] { Collider2D_set_sharedMaterial(box, nullptr); },
        [&] { CircleCollider2D_set_radius(circle, 1.0f); },
        [&] { BoxCollider2D_INTERNAL_set_size(box, &v); },
        [&] { EdgeCollider2D_set_points(edge, nullptr); },
        [&] { PolygonCollider2D_set_points(polygon, nullptr); },
    };
    // The trace carries the index into the table above, which is the only way to tell from a
    // failure which call was at fault.
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Raised raised = RaisedBy(calls[i]);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
        EXPECT_EQ(raised.message, "");
    }
}

// The cache of managed classes and methods is built on first use and kept until
// CleanupScriptingClassCaches drops it. The test forces two builds and expects the same hit class
// from both.
TEST_F(Physics2DBindingTest, ClassCacheHoldsItsFiveEntriesAndIsRebuilt)
{
    LogCapture log;
    // An earlier test may have filled the cache already. Dropping it here makes the next call
    // build it while the log is being captured.
    CleanupScriptingClassCaches();
    const Nakri::ClassInfo* hitClass = GetPhysics2DScriptingClasses().raycastHit2D;
    EXPECT_EQ(hitClass, &Nakri::ValueTypeClass<CorvaEngine::RaycastHit2D>::s_Class);
    // The point class is looked up without a message when it is missing.
    EXPECT_EQ(log.Text().find("ContactPoint2D"), std::string::npos);
    CleanupScriptingClassCaches();
    EXPECT_EQ(GetPhysics2DScriptingClasses().raycastHit2D, hitClass);

    // The record's five entries in their order: the two collision classes,
    // Physics2D's Raycast and GetRayIntersectionAll, the hit class; a build
    // reports nothing.
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    // Reads the record as a plain array of five pointers. This holds only while it consists of
    // five pointer-sized members in this order; a member that is added, removed or moved must be
    // followed by a change to the expected list below.
    const void* const* entries = reinterpret_cast<const void* const*>(&classes);
    const void* const expected[] = {CorvaEngine::Collision2D::StaticClass(),
                                    Nakri::ClassOf<CorvaEngine::ContactPoint2D>::Get(), classes.raycast,
                                    classes.getRayIntersectionAll, hitClass};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(entries[i], expected[i]) << i;
    // Two missing methods would compare equal to themselves in the loop above, since their
    // expected values come from the record. These checks make sure that they were really found,
    // and the next ones that they are the right methods.
    ASSERT_NE(classes.raycast, nullptr);
    ASSERT_NE(classes.getRayIntersectionAll, nullptr);
    EXPECT_EQ(classes.raycast->GetClass(), CorvaEngine::Physics2D::StaticClass());
    EXPECT_STREQ(classes.raycast->GetName(), "Raycast");
    EXPECT_STREQ(classes.getRayIntersectionAll->GetName(), "GetRayIntersectionAll");
    EXPECT_EQ(log.Text(), "");
}

// A scripting manager that has not opened the engine assembly: every entry
// is missing; the collision class and the two methods say so.
class Physics2DCacheWithoutEngineAssembly : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    // Only the binding image is handed to the base fixture, so lookups of engine classes find no
    // assembly to search.
    Physics2DCacheWithoutEngineAssembly() : ScriptSceneTest(std::vector<std::string>{kBindingImageName}) {}
    // The cache built by the test is full of nulls. It has to be dropped here, or later tests in
    // the same process would go on using it.
    ~Physics2DCacheWithoutEngineAssembly() override { CleanupScriptingClassCaches(); }
};

// Five entries are missing but three messages appear. The contact point class and the hit class
// are looked up silently, while the collision class and both methods are reported, in the order in
// which the record is built.
TEST_F(Physics2DCacheWithoutEngineAssembly, MissingEntriesAreLoggedOnlyWhereMarked)
{
    // Starts from an empty cache; a filled one would be returned as it is, and nothing would be
    // logged.
    CleanupScriptingClassCaches();
    LogEntries log;
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    EXPECT_EQ(classes.collision2D, nullptr);
    EXPECT_EQ(classes.contactPoint2D, nullptr);
    EXPECT_EQ(classes.raycast, nullptr);
    EXPECT_EQ(classes.getRayIntersectionAll, nullptr);
    EXPECT_EQ(classes.raycastHit2D, nullptr);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"Unable to find type [CorvaEngine.dll]CorvaEngine.Collision2D",
                                        "Unable to find method Raycast in [CorvaEngine.dll]CorvaEngine.Physics2D",
                                        "Unable to find method GetRayIntersectionAll in "
                                        "[CorvaEngine.dll]CorvaEngine.Physics2D"}));

    // Nothing to build a script's collision from.
    if (GetIPhysics2D() == nullptr)
        SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    // A default copy with no records is enough, because without the collision class there is
    // nothing to instantiate and the result is null.
    const ContactPairCopy2D copy;
    EXPECT_EQ(GetIPhysics2D()->CreateCollision2D(&copy), nullptr);
}
// Normalize repairs depths and angles that cannot be used as a range. Each row gives four inputs
// and the four values expected after one call, so the rules and their order can be read from the
// numbers.
TEST(ManagedContactFilter2D, NormalizeAppliesItsRulesInOrder)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Taken from the class instead of being written out, so the expected angles follow the
    // constant if it changes.
    const float top = CorvaEngine::ContactFilter2D::kNormalAngleUpperLimit;
    struct Case
    {
        float minDepth, maxDepth, minAngle, maxAngle;
        float outMinDepth, outMaxDepth, outMinAngle, outMaxAngle;
    };
    // In the first row a minimum of +infinity becomes the lowest float, and with a maximum of 0
    // there is then nothing to swap. Had the swap come first, 0 would have ended up as the
    // minimum. In the third row the depths 5 and 1 trade places, and the angles 400 and -10 end up
    // as the full range from 0 to the upper limit.
    const Case cases[] = {
        // The minimum becomes the lowest float before the swap test.
        {inf, 0.0f, 0.0f, 10.0f, -3.4028235e38f, 0.0f, 0.0f, 10.0f},
        {nan, nan, 0.0f, 10.0f, -3.4028235e38f, 3.4028235e38f, 0.0f, 10.0f},
        {5.0f, 1.0f, 400.0f, -10.0f, 1.0f, 5.0f, 0.0f, top},
        {0.0f, 0.0f, nan, nan, 0.0f, 0.0f, 0.0f, top},
        {0.0f, 0.0f, 90.0f, 45.0f, 0.0f, 0.0f, 45.0f, 90.0f},
        {0.0f, 0.0f, inf, -inf, 0.0f, 0.0f, 0.0f, top},
    };
    for (const Case& c : cases)
    {
        CorvaEngine::ContactFilter2D filter;
        filter.minDepth = c.minDepth;
        filter.maxDepth = c.maxDepth;
        filter.minNormalAngle = c.minAngle;
        filter.maxNormalAngle = c.maxAngle;
        // All four fields are set first and normalized by one call, as depth and angle rules must
        // not disturb each other.
        filter.Normalize();
        EXPECT_EQ(filter.minDepth, c.outMinDepth);
        EXPECT_EQ(filter.maxDepth, c.outMaxDepth);
        EXPECT_EQ(filter.minNormalAngle, c.outMinAngle);
        EXPECT_EQ(filter.maxNormalAngle, c.outMaxAngle);
    }
    // Guards only the total size of the managed filter against the native one. Two fields that
    // trade places would pass, so the field order has to be kept in step by hand.
    static_assert(sizeof(CorvaEngine::ContactFilter2D) == sizeof(::ContactFilter2D));
}

// The setters switch on the flag that belongs to the value they store and put a reversed range in
// order. The legacy filter is the one built for the query forms that take a mask and depths
// instead of a filter.
TEST_F(Physics2DBindingTest, ContactFilterSettersAndTheLegacyFilter)
{
    CorvaEngine::ContactFilter2D filter;
    filter.SetLayerMask(0x30);
    EXPECT_TRUE(filter.useLayerMask);
    EXPECT_EQ(filter.layerMask, 0x30);
    // Given as 4 then 2, stored as 2 then 4.
    filter.SetDepth(4.0f, 2.0f);
    EXPECT_TRUE(filter.useDepth);
    EXPECT_EQ(filter.minDepth, 2.0f);
    EXPECT_EQ(filter.maxDepth, 4.0f);

    for (bool hitTriggers : {false, true})
    {
        // Puts the value into the settings' stored field by its name, so that both the getter and
        // the filter built afterwards have to pick it up from the settings object.
        ReadStoredField(*settings, "m_QueriesHitTriggers", hitTriggers, 3);
        // The depth limits are passed in reverse, 3 then -1, and come back ordered as -1 to 3. The
        // trigger flag is not an argument; it follows the setting at the time of the call.
        const CorvaEngine::ContactFilter2D legacy = CorvaEngine::ContactFilter2D::CreateLegacyFilter(0x5, 3.0f, -1.0f);
        EXPECT_EQ(legacy.useTriggers, hitTriggers);
        EXPECT_EQ(Physics2D_get_queriesHitTriggers().IsTrue(), hitTriggers);
        EXPECT_TRUE(legacy.useLayerMask && legacy.useDepth);
        // A legacy filter restricts by layer and depth alone. An angle or "outside" flag left on
        // would silently drop hits from every legacy query.
        EXPECT_FALSE(legacy.useOutsideDepth || legacy.useNormalAngle || legacy.useOutsideNormalAngle);
        EXPECT_EQ(legacy.layerMask, 0x5);
        EXPECT_EQ(legacy.minDepth, -1.0f);
        EXPECT_EQ(legacy.maxDepth, 3.0f);
    }
}

// The scripts' query and body API over the same world.
using CorvaEngine::Physics2D;
using ManagedHits = Nakri::Array<CorvaEngine::RaycastHit2D>;

// The script API uses infinity for "no limit" in both distances and depths, so it appears in many
// of the calls below.
constexpr float kInf = std::numeric_limits<float>::infinity();
const CorvaEngine::Vector2 kScriptOrigin(0.0f, 0.0f);
const CorvaEngine::Vector2 kScriptRight(1.0f, 0.0f);

// The counterpart of NewHits for the managed record type, with the same marker of -7 in each
// fraction. The length must not be negative.
ManagedHits* NewScriptHits(int32_t length)
{
    ManagedHits* hits = ManagedHits::New(length);
    for (int32_t i = 0; i < length; ++i)
        hits->GetData()[i].m_Fraction = -7.0f;
    return hits;
}

// The script form returns its record by value and so has no return code. A miss is recognised by a
// null collider, and the whole record must be zero so that no field carries leftovers.
TEST_F(Physics2DBindingTest, ScriptRaycastsReturnTheNearestHitOrTheZeroedRecord)
{
    const std::vector<BoxCollider2D*> boxes = MakeRow(2);
    const CorvaEngine::RaycastHit2D miss = Physics2D::Raycast(kScriptOrigin, CorvaEngine::Vector2(0.0f, 1.0f));
    EXPECT_EQ(miss.get_collider(), nullptr);
    const CorvaEngine::RaycastHit2D zeroed{};
    // Comparing bytes is meaningful because the fields from the centroid to the collider follow
    // each other without gaps, as the layout test further down checks.
    EXPECT_EQ(std::memcmp(&miss, &zeroed, sizeof(miss)), 0) << "every field zero";

    const CorvaEngine::RaycastHit2D hit = Physics2D::Raycast(kScriptOrigin, kScriptRight);
    EXPECT_EQ(hit.get_collider(), GetOrCreateScriptingWrapper(boxes[0]));
    // The ray meets the near face of the first box at x = 2 - 0.5 = 1.5, and the normal points
    // back along the ray, towards the origin.
    EXPECT_NEAR(hit.get_point().x, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.get_normal().x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.m_Fraction, hit.m_Distance) << "an infinite distance gives fractions equal to distances";
    // Too short to reach the first box.
    EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight, 1.0f).get_collider(), nullptr);
}

// Origin, direction and distance are made NaN or infinite one at a time and sent through every
// form of the query. Each must report nothing, leave the caller's array untouched and raise no
// exception; an infinite distance by itself is allowed and is used in four of the rows.
TEST_F(Physics2DBindingTest, NonFiniteScriptInputFindsNothingAndLeavesTheResultsAlone)
{
    MakeRow(3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        CorvaEngine::Vector2 origin;
        CorvaEngine::Vector2 direction;
        float distance;
    } cases[] = {
        {"NaN origin", {nan, 0.0f}, {1.0f, 0.0f}, kInf},    {"infinite origin", {-kInf, 0.0f}, {1.0f, 0.0f}, kInf},
        {"NaN direction", {0.0f, 0.0f}, {1.0f, nan}, kInf}, {"infinite direction", {0.0f, 0.0f}, {kInf, 0.0f}, kInf},
        {"NaN distance", {0.0f, 0.0f}, {1.0f, 0.0f}, nan},
    };
    const CorvaEngine::RaycastHit2D zeroed{};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The longest overload, with every layer admitted and an unlimited depth range, so that
        // only the bad input can be the reason for finding nothing.
        const CorvaEngine::RaycastHit2D hit = Physics2D::Raycast(c.origin, c.direction, c.distance, -1, -kInf, kInf);
        EXPECT_EQ(std::memcmp(&hit, &zeroed, sizeof(hit)), 0) << "the zeroed record";
        ManagedHits* hits = NewScriptHits(4);
        EXPECT_EQ(Physics2D::RaycastNonAlloc(c.origin, c.direction, hits, c.distance, -1), 0);
        EXPECT_EQ(Physics2D::Raycast(c.origin, c.direction, CorvaEngine::ContactFilter2D{}, hits, c.distance), 0);
        // Along the same ray the line's end is not finite either.
        EXPECT_EQ(Physics2D::LinecastNonAlloc(c.origin, c.origin + c.direction * c.distance, hits, -1), 0);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(hits->GetData()[i].m_Fraction, -7.0f) << i;
    }
    EXPECT_EQ(Physics2D::OverlapPoint(CorvaEngine::Vector2(nan, 0.0f), -1), nullptr);
    // The direction of this ray contains a NaN. The answer is an empty array and not null, the
    // same as for a ray that simply misses.
    ManagedHits* none = Physics2D::GetRayIntersectionAll(
        CorvaEngine::Ray(CorvaEngine::Vector3(2.0f, 0.0f, -10.0f), CorvaEngine::Vector3(0.0f, nan, 1.0f)));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetLength(), 0);
}

// Puts one box on each of the layers 0 to 4 and casts through the row. The default mask leaves out
// layer 2, so four of the five boxes are found.
TEST_F(Physics2DBindingTest, TheDefaultMaskSkipsLayerTwoOnly)
{
    const std::vector<BoxCollider2D*> boxes = MakeRow(5);
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->GetGameObject().SetLayer(static_cast<uint32_t>(i));
    ManagedHits* hits = NewScriptHits(8);
    ASSERT_EQ(Physics2D::RaycastNonAlloc(kScriptOrigin, kScriptRight, hits, kInf, Physics2D::kDefaultRaycastLayers), 4);
    std::vector<System::Object*> found;
    for (int32_t i = 0; i < 4; ++i)
        found.push_back(hits->GetData()[i].get_collider());
    // Counts each wrapper in the results, which shows that the missing one is box 2 and that no
    // box was reported twice. The order of the hits does not matter here.
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(std::count(found.begin(), found.end(), GetOrCreateScriptingWrapper(boxes[i])), i == 2 ? 0 : 1) << i;
    EXPECT_EQ(hits->GetData()[4].m_Fraction, -7.0f) << "elements past the count keep their contents";
    // The box on layer 2 can still be hit when its bit is asked for, so the default mask hides it
    // and nothing else does.
    EXPECT_EQ(Physics2D::RaycastNonAlloc(kScriptOrigin, kScriptRight, hits, kInf, 1 << 2), 1);
}

// The same limits as for the flat functions, now through the script API: a short array takes the
// nearest hits, a long one keeps its tail, and a null array gives 0 in all three forms.
TEST_F(Physics2DBindingTest, ArrayFormsWriteAtMostTheArraysLengthInFractionOrder)
{
    const std::vector<BoxCollider2D*> boxes = MakeRow(5);
    ManagedHits* two = NewScriptHits(2);
    EXPECT_EQ(Physics2D::RaycastNonAlloc(kScriptOrigin, kScriptRight, two, kInf, -1), 2);
    EXPECT_EQ(two->GetData()[0].get_collider(), GetOrCreateScriptingWrapper(boxes[0]));
    EXPECT_EQ(two->GetData()[1].get_collider(), GetOrCreateScriptingWrapper(boxes[1]));

    ManagedHits* eight = NewScriptHits(8);
    EXPECT_EQ(Physics2D::LinecastNonAlloc(kScriptOrigin, CorvaEngine::Vector2(7.0f, 0.0f), eight, -1), 3);
    // The line enters the boxes at x = 1.5, 3.5 and 5.5, so the fractions must rise strictly from
    // one element to the next.
    EXPECT_LT(eight->GetData()[0].m_Fraction, eight->GetData()[1].m_Fraction);
    EXPECT_LT(eight->GetData()[1].m_Fraction, eight->GetData()[2].m_Fraction);
    EXPECT_EQ(eight->GetData()[3].m_Fraction, -7.0f);

    CorvaEngine::ContactFilter2D filter{};
    // The array is used again without being reset. That is fine for these checks, as they look
    // only at the returned counts.
    EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight, filter, eight), 5);
    // With a length of 4 the ray reaches the faces at 1.5 and 3.5 but not the one at 5.5.
    EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight, filter, eight, 4.0f), 2);
    EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight, filter, nullptr), 0);
    EXPECT_EQ(Physics2D::RaycastNonAlloc(kScriptOrigin, kScriptRight, nullptr, kInf, -1), 0);
    EXPECT_EQ(Physics2D::LinecastNonAlloc(kScriptOrigin, kScriptRight, nullptr, -1), 0);
}

// The depth range is compared with the z position of each collider's object. Infinite limits must
// mean the widest range even when both have the same sign; taken literally, +infinity to +infinity
// would let nothing through.
TEST_F(Physics2DBindingTest, InfiniteDepthsInTheLegacyFormsActAsTheDefaultRange)
{
    const std::vector<BoxCollider2D*> boxes = MakeRow(3);
    // The boxes now stand at z = -30, 0 and 40, with x and y unchanged, so one ray still crosses
    // all three and only the depth limits decide.
    boxes[0]->GetGameObject().GetTransformPtr()->SetPosition(Vector3f(2.0f, 0.0f, -30.0f));
    boxes[2]->GetGameObject().GetTransformPtr()->SetPosition(Vector3f(6.0f, 0.0f, 40.0f));
    ManagedHits* hits = NewScriptHits(8);
    const struct
    {
        float minDepth, maxDepth;
        int32_t count;
    } cases[] = {
        {-kInf, kInf, 3}, {kInf, kInf, 3}, {-kInf, -kInf, 3}, {0.0f, 50.0f, 2}, {50.0f, 0.0f, 2}, {-1.0f, 1.0f, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Physics2D::RaycastNonAlloc(kScriptOrigin, kScriptRight, hits, kInf, -1, c.minDepth, c.maxDepth),
                  c.count)
            << c.minDepth << " " << c.maxDepth;
    EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight, kInf, -1, kInf, kInf).get_collider(),
              GetOrCreateScriptingWrapper(boxes[0]));
    // With a minimum of 0 the nearest box, at z = -30, drops out and the second one becomes the
    // first hit.
    EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight, kInf, -1, 0.0f).get_collider(),
              GetOrCreateScriptingWrapper(boxes[1]))
        << "the five-argument form's maximum is +infinity";
}

// Whether queries see triggers is read from the settings on each call. It also overrides a
// filter's own useTriggers flag, so turning the setting off hides triggers everywhere.
TEST_F(Physics2DBindingTest, TheTriggerSettingHoldsForLegacyAndFilteredFormsAtEveryCall)
{
    BoxCollider2D& trigger = *MakeRow(1)[0];
    ReadStoredField(trigger, "m_IsTrigger", true, 2);
    // The stored field was written directly, past any setter. The fixtures have to be made again
    // so that the shapes in the world take over the trigger flag.
    trigger.RecreateFixtures(nullptr);
    ManagedHits* hits = NewScriptHits(4);
    CorvaEngine::ContactFilter2D admitsTriggers{};
    admitsTriggers.useTriggers = true;
    // Going back to true at the end shows that the value is not remembered from an earlier call.
    for (bool hitTriggers : {true, false, true})
    {
        ReadStoredField(*settings, "m_QueriesHitTriggers", hitTriggers, 3);
        const int32_t expected = hitTriggers ? 1 : 0;
        EXPECT_EQ(Physics2D::get_queriesHitTriggers(), hitTriggers);
        EXPECT_EQ(Physics2D::RaycastNonAlloc(kScriptOrigin, kScriptRight, hits, kInf, -1), expected) << hitTriggers;
        EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight).get_collider() != nullptr, hitTriggers);
        EXPECT_EQ(Physics2D::OverlapPoint(CorvaEngine::Vector2(2.0f, 0.0f), -1) != nullptr, hitTriggers);
        // The setting also holds for a filter that admits triggers.
        EXPECT_EQ(Physics2D::Raycast(kScriptOrigin, kScriptRight, admitsTriggers, hits), expected) << hitTriggers;
    }
}

// Two boxes overlap in x and y but differ in z, which tests the order by depth. Instance ID
// lookups are then repeated through the managed class.
TEST_F(Physics2DBindingTest, RayIntersectionsOverlapsAndInstanceIDsThroughTheScriptAPI)
{
    BoxCollider2D& near = *MakeRow(1)[0];
    // The far box covers 1.7 to 2.7 in x and the near one 1.5 to 2.5, so a ray or point at x = 2.1
    // meets both. The far box stands at z = 3.
    GameObject& behind = MakeObject(Vector3f(2.2f, 0.0f, 3.0f));
    BoxCollider2D& far = Add<BoxCollider2D>(behind);
    far.SetSize(Vector2f(1.0f, 1.0f));

    ManagedHits* none = Physics2D::GetRayIntersectionAll(
        CorvaEngine::Ray(CorvaEngine::Vector3(-9.0f, 0.0f, -10.0f), CorvaEngine::Vector3(0.0f, 0.0f, 1.0f)));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetLength(), 0);
    ManagedHits* both = Physics2D::GetRayIntersectionAll(
        CorvaEngine::Ray(CorvaEngine::Vector3(2.1f, 0.0f, -10.0f), CorvaEngine::Vector3(0.0f, 0.0f, 1.0f)), 100.0f);
    EXPECT_EQ(both->GetLength(), 2);
    // The arguments are the same apart from the omitted distance. The arrays must be different
    // objects, so a script may keep or change one result without affecting the next.
    EXPECT_NE(both, Physics2D::GetRayIntersectionAll(CorvaEngine::Ray(CorvaEngine::Vector3(2.1f, 0.0f, -10.0f),
                                                                      CorvaEngine::Vector3(0.0f, 0.0f, 1.0f))))
        << "a new array each call";

    // The smaller z first.
    EXPECT_EQ(Physics2D::OverlapPoint(CorvaEngine::Vector2(2.1f, 0.0f), -1), GetOrCreateScriptingWrapper(&near));
    // A depth range of 1 to 5 excludes the near box at z = 0 and leaves the one behind it.
    EXPECT_EQ(Physics2D::OverlapPoint(CorvaEngine::Vector2(2.1f, 0.0f), -1, 1.0f, 5.0f),
              GetOrCreateScriptingWrapper(&far));
    EXPECT_EQ(Physics2D::OverlapPoint(CorvaEngine::Vector2(9.0f, 9.0f), -1), nullptr);

    Rigidbody2D& body = Add<Rigidbody2D>(behind);
    EXPECT_EQ(Physics2D::GetColliderFromInstanceID(0), nullptr);
    EXPECT_EQ(Physics2D::GetRigidbodyFromInstanceID(0), nullptr);
    EXPECT_EQ(Physics2D::GetRigidbodyFromInstanceID(body.GetInstanceID()), GetOrCreateScriptingWrapper(&body));
    EXPECT_EQ(Physics2D::GetColliderFromInstanceID(far.GetInstanceID()), GetOrCreateScriptingWrapper(&far));
    EXPECT_EQ(Physics2D::GetRigidbodyFromInstanceID(far.GetInstanceID()), nullptr);
}

// Follows a body through the script API: values read back at once, impulses and forces, then
// changes of type. Each part builds on the velocity the previous one left behind.
TEST_F(Physics2DBindingTest, ScriptBodiesSetVelocityForcesAndTypes)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& body = Add<Rigidbody2D>(holder);
    auto* script = static_cast<CorvaEngine::Rigidbody2D*>(GetOrCreateScriptingWrapper(&body));
    // The wrapper's class must be Rigidbody2D or derive from it, otherwise the static cast above
    // would not be valid.
    ASSERT_TRUE(script->GetClass()->IsSubclassOf(CorvaEngine::Rigidbody2D::StaticClass()) ||
                script->GetClass() == CorvaEngine::Rigidbody2D::StaticClass());
    script->set_mass(2.0f);
    // Without gravity the forces applied below are the only cause of a change in velocity.
    script->set_gravityScale(0.0f);
    script->set_velocity(CorvaEngine::Vector2(1.0f, 2.0f));
    EXPECT_EQ(script->get_velocity().x, 1.0f);
    EXPECT_EQ(script->get_velocity().y, 2.0f);

    // An impulse changes the velocity at once by force times inverse mass.
    script->AddForce(CorvaEngine::Vector2(4.0f, 0.0f), CorvaEngine::ForceMode2D::Impulse);
    // The velocity was 1 and the impulse adds 4 / 2, force over mass, which gives 3 without a
    // simulation step.
    EXPECT_FLOAT_EQ(script->get_velocity().x, 3.0f);

    // AddForce(f) is mode 0: two equal bodies end the step equal.
    GameObject& twin = MakeObject(Vector3f(0.0f, 10.0f, 0.0f));
    auto* other = static_cast<CorvaEngine::Rigidbody2D*>(GetOrCreateScriptingWrapper(&Add<Rigidbody2D>(twin)));
    other->set_mass(2.0f);
    other->set_gravityScale(0.0f);
    // Starts the twin at (3, 2), the velocity that the first body has after its impulse. From here
    // both have the same mass, velocity and force, so any difference after the step would come
    // from the mode.
    other->set_velocity(CorvaEngine::Vector2(3.0f, 2.0f));
    script->AddForce(CorvaEngine::Vector2(0.0f, 6.0f));
    other->AddForce(CorvaEngine::Vector2(0.0f, 6.0f), CorvaEngine::ForceMode2D::Force);
    EXPECT_EQ(script->get_velocity().y, 2.0f) << "a force waits for the step";
    // The force acts only now. Before damping it adds about 6 / 2 * 0.02 = 0.06 to the y velocity,
    // hence the check for more than 2 below.
    manager->Simulate(0.02f);
    EXPECT_EQ(script->get_velocity().x, other->get_velocity().x);
    EXPECT_EQ(script->get_velocity().y, other->get_velocity().y);
    EXPECT_GT(script->get_velocity().y, 2.0f);

    script->set_bodyType(CorvaEngine::RigidbodyType2D::Static);
    EXPECT_EQ(script->get_velocity().x, 0.0f);
    EXPECT_EQ(script->get_velocity().y, 0.0f);
    // Asking for "not kinematic" does not leave a static body alone but makes it dynamic, so the
    // setter can turn a fixed object into a moving one.
    script->set_isKinematic(false);
    EXPECT_EQ(body.GetBodyType(), int32_t(CorvaEngine::RigidbodyType2D::Dynamic)) << "static becomes dynamic";
    script->set_isKinematic(true);
    EXPECT_EQ(body.GetBodyType(), int32_t(CorvaEngine::RigidbodyType2D::Kinematic));
    script->set_constraints(CorvaEngine::RigidbodyConstraints2D::FreezeRotation);
    EXPECT_EQ(body.GetConstraints(), 4);
    script->set_drag(0.25f);
    EXPECT_EQ(body.GetDrag(), 0.25f);
}

// Calls on a destroyed body must fail before they change anything. A second, living body serves as
// the witness that nothing went to the wrong object.
TEST_F(Physics2DBindingTest, ADestroyedScriptBodyRaisesAndLeavesTheWorldAlone)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    auto* script = static_cast<CorvaEngine::Rigidbody2D*>(GetOrCreateScriptingWrapper(&Add<Rigidbody2D>(holder)));
    GameObject& other = MakeObject(Vector3f(5.0f, 0.0f, 0.0f));
    Rigidbody2D& bystander = Add<Rigidbody2D>(other);
    DestroyObjectChecked(&holder);
    const CorvaEngine::Vector2 v(1.0f, 1.0f);
    const std::vector<std::function<void()>> calls = {
        [&] { script->get_velocity(); },
        [&] { script->set_velocity(v); },
        [&] { script->MovePosition(v); },
        [&] { script->set_mass(1.0f); },
        [&] { script->set_isKinematic(true); },
        [&] { script->AddForce(v); },
        [&] { script->AddForce(v, CorvaEngine::ForceMode2D::Impulse); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        const Raised raised = RaisedBy(calls[i]);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass()) << i;
        EXPECT_EQ(raised.message, "") << i;
    }
    EXPECT_EQ(bystander.GetVelocity(), Vector2f(0.0f, 0.0f));
}

// The managed hit record shares its memory layout with the native one that the queries fill, so
// each offset is fixed: three vectors of 8 bytes, two floats of 4, then the collider reference at
// 32.
TEST(ManagedRaycastHit2D, FieldsLieInOrderWithoutGapsAndTheRecordIsNotMarshalled)
{
    const Nakri::ClassInfo& hitClass = Nakri::ValueTypeClass<CorvaEngine::RaycastHit2D>::s_Class;
    const char* names[] = {"m_Centroid", "m_Point", "m_Normal", "m_Distance", "m_Fraction", "m_Collider"};
    const size_t offsets[] = {0, 8, 16, 24, 28, 32};
    for (size_t i = 0; i < std::size(names); ++i)
    {
        const Nakri::FieldInfo* field = hitClass.FindField(names[i]);
        ASSERT_NE(field, nullptr) << names[i];
        // Field offsets include the object header, even for a value type. Subtracting it gives the
        // offset within the bare record, as it lies in an array.
        EXPECT_EQ(field->GetOffset() - System::Object::kHeaderSize, offsets[i]) << names[i];
    }
    CorvaEngine::RaycastHit2D hit{};
    unsigned char native[sizeof(hit)] = {};
    // The record holds an object reference, so copying it out to unmanaged memory is refused, and
    // the message has to name the field responsible.
    const Raised raised = RaisedBy([&] { Nakri::CopyValueToNative(&hitClass, &hit, native); });
    EXPECT_NE(raised.message.find("m_Collider"), std::string::npos) << raised.message;
}

// The managed ray stores its direction as given: a length of 2 stays 2. Code that takes the length
// for 1 must normalise it first. The text form shows one decimal for each number.
TEST(ManagedRay, KeepsItsVectorsAndPrintsOriginFirst)
{
    const CorvaEngine::Ray ray(CorvaEngine::Vector3(1.0f, 2.0f, 3.0f), CorvaEngine::Vector3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(ray.get_direction().z, 2.0f) << "not normalised";
    EXPECT_EQ(System::String::ToUtf8(ray.ToString()), "Origin: (1.0, 2.0, 3.0), Dir: (0.0, 0.0, 2.0)");
    static_assert(sizeof(CorvaEngine::Ray) == sizeof(::Ray));
}

// Makes a fresh object of the class under the asked instance ID, as a load
// from a file would, and records what it was asked.
class LoadingPersistentManager : public PersistentManagerInterface
{
public:
    // Installs itself as the process-wide persistent manager on construction and keeps the old one
    // for the destructor. Instances must therefore be destroyed in the reverse order of their
    // creation, which local variables do by themselves.
    LoadingPersistentManager() : m_Previous(GetPersistentManagerInterface()) { SetPersistentManagerInterface(this); }
    // The previous manager is put back first, so destroying the made objects no longer goes
    // through this one. The objects are held as raw pointers, so a test must not destroy them
    // itself.
    ~LoadingPersistentManager() override
    {
        SetPersistentManagerInterface(m_Previous);
        for (::Object* object : made)
            DestroySingleObject(object);
    }

    ::Object* LoadObject(int32_t instanceID) override
    {
        // The request is recorded before the lookup, so a failed load appears in the list as well.
        loads.push_back(instanceID);
        const auto found = stored.find(instanceID);
        if (found == stored.end())
            return nullptr;
        ::Object* object = CreateObjectFromType(found->second, instanceID, kMemBaseObject, kCreateObjectDefault);
        // The object gets its default state here, since no file data follows that could fill it.
        object->Reset();
        made.push_back(object);
        return object;
    }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    // Answers from the map alone, whether or not the object has been made already.
    bool IsObjectAvailable(int32_t instanceID) override { return stored.count(instanceID) != 0; }
    ::Object* FindLoadedObjectThreadSafe(int32_t) override { return nullptr; }
    ::Object* FindOrLoadObjectThreadSafe(int32_t instanceID) override { return LoadObject(instanceID); }
    void InstanceIDToLocalIdentifier(int32_t, LocalSerializedObjectIdentifier&) override {}
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier&) override { return 0; }

    // What the pretended file contains: instance ID to native type. Tests fill it before their
    // first lookup.
    std::map<int32_t, const TypeRecord*> stored;
    // Every ID asked for, in order and with repeats. Tests clear it between steps to see which
    // lookups reached the file.
    std::vector<int32_t> loads;
    // Objects owned by this manager, destroyed when it goes out of scope.
    std::vector<::Object*> made;

private:
    PersistentManagerInterface* m_Previous;
};

// A lookup by ID first takes an object that is already loaded and turns to the persistent manager
// only when there is none. The class is checked after loading, so asking with the wrong class
// still loads the object and answers null.
TEST_F(Physics2DBindingTest, InstanceIDLookupsLoadWhatIsNotLoadedYet)
{
    LoadingPersistentManager files;
    files.stored = {{9002, &TypeRecords::Rigidbody2D}, {9004, &TypeRecords::CircleCollider2D}};
    struct Case
    {
        int32_t instanceID;
        bool collider;
        // The native class of the answer, null for none.
        const TypeRecord* type;
        const Nakri::ClassInfo* managedClass;
        std::vector<int32_t> loads;
    };
    // The rows depend on each other and must stay in this order. Row three loads 9002 as a body,
    // so row four finds it without a load. Asking for 9004 as a body loads it and gives null, and
    // the next row then finds it as a collider with no further load. 9006 is in no file: one
    // attempt, no object. ID 0 never reaches the file.
    const Case cases[] = {
        {0, false, nullptr, nullptr, {}},
        {0, true, nullptr, nullptr, {}},
        {9002, false, &TypeRecords::Rigidbody2D, CorvaEngine::Rigidbody2D::StaticClass(), {9002}},
        // Now loaded: found without the file, and of the wrong class here.
        {9002, true, nullptr, nullptr, {}},
        {9004, false, nullptr, nullptr, {9004}},
        {9004, true, &TypeRecords::CircleCollider2D, CorvaEngine::CircleCollider2D::StaticClass(), {}},
        {9006, true, nullptr, nullptr, {9006}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.instanceID);
        // Cleared for every row, so the comparison covers only the loads caused by this one
        // lookup.
        files.loads.clear();
        // Through the managed members, as Collision2D reads them.
        System::Object* found =
            c.collider ? static_cast<System::Object*>(CorvaEngine::Physics2D::GetColliderFromInstanceID(c.instanceID))
                       : CorvaEngine::Physics2D::GetRigidbodyFromInstanceID(c.instanceID);
        EXPECT_EQ(files.loads, c.loads);
        if (c.type == nullptr)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetClass(), c.managedClass);
        ::Object* native = GetCachedNativePointer(found);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetInstanceID(), c.instanceID);
        EXPECT_EQ(native->GetType(), c.type);
    }
}

// Each native type must be wrapped by the managed class of its own name, not by a common base. The
// managed setters are then checked against the native objects, first alive and then destroyed.
TEST_F(Physics2DBindingTest, WrappersAreOfTheirOwnClassAndTheManagedSettersReachTheCollider)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    PhysicsMaterial2D* material = NewTestObject<PhysicsMaterial2D>();
    // The code below picks entries by index: 0 is the box, 1 the circle, 2 the edge. New rows
    // belong at the end, or those indices must change with them.
    const struct
    {
        ::Object* native;
        const Nakri::ClassInfo* managedClass;
    } wrappers[] = {
        {&Add<BoxCollider2D>(holder), CorvaEngine::BoxCollider2D::StaticClass()},
        {&Add<CircleCollider2D>(holder), CorvaEngine::CircleCollider2D::StaticClass()},
        {&Add<EdgeCollider2D>(holder), CorvaEngine::EdgeCollider2D::StaticClass()},
        {&Add<PolygonCollider2D>(holder), CorvaEngine::PolygonCollider2D::StaticClass()},
        {&Add<Rigidbody2D>(holder), CorvaEngine::Rigidbody2D::StaticClass()},
        {material, CorvaEngine::PhysicsMaterial2D::StaticClass()},
    };
    for (const auto& w : wrappers)
    {
        SCOPED_TRACE(w.managedClass->GetName());
        EXPECT_EQ(GetOrCreateScriptingWrapper(w.native)->GetClass(), w.managedClass);
    }
    for (const auto& w : wrappers)
        if (w.managedClass != CorvaEngine::Rigidbody2D::StaticClass() &&
            w.managedClass != CorvaEngine::PhysicsMaterial2D::StaticClass())
        {
            EXPECT_TRUE(w.managedClass->IsSubclassOf(CorvaEngine::Collider2D::StaticClass()));
        }

    auto* box = Wrap<CorvaEngine::BoxCollider2D>(wrappers[0].native);
    auto* circle = Wrap<CorvaEngine::CircleCollider2D>(wrappers[1].native);
    auto* edge = Wrap<CorvaEngine::EdgeCollider2D>(wrappers[2].native);
    box->set_size(CorvaEngine::Vector2(3.0f, 4.0f));
    EXPECT_EQ(static_cast<BoxCollider2D*>(wrappers[0].native)->GetSize(), Vector2f(3.0f, 4.0f));
    box->set_offset(CorvaEngine::Vector2(0.5f, -0.5f));
    EXPECT_EQ(static_cast<BoxCollider2D*>(wrappers[0].native)->GetOffset(), Vector2f(0.5f, -0.5f));
    circle->set_radius(1.25f);
    EXPECT_EQ(static_cast<CircleCollider2D*>(wrappers[1].native)->GetRadius(), 1.25f);
    box->set_sharedMaterial(Wrap<CorvaEngine::PhysicsMaterial2D>(material));
    EXPECT_EQ(static_cast<BoxCollider2D*>(wrappers[0].native)->GetSharedMaterial().GetInstanceID(),
              material->GetInstanceID());
    box->set_sharedMaterial(nullptr);
    EXPECT_EQ(static_cast<BoxCollider2D*>(wrappers[0].native)->GetSharedMaterial().GetInstanceID(), 0);

    // The edge's points: two or more are taken; one, none or a null array is
    // refused with the error and the old points stay.
    EdgeCollider2D& native = *static_cast<EdgeCollider2D*>(wrappers[2].native);
    // Makes a managed array from a list of values. An empty list gives an array of length 0, which
    // is a different case from the null array used in the table.
    auto points = [](std::vector<CorvaEngine::Vector2> values) -> Nakri::Array<CorvaEngine::Vector2>*
    {
        auto* array = Nakri::Array<CorvaEngine::Vector2>::New(static_cast<int32_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            (*array)[static_cast<int32_t>(i)] = values[i];
        return array;
    };
    edge->set_points(points({{0.0f, 0.0f}, {2.0f, 0.0f}}));
    ASSERT_EQ(native.GetPoints().size(), 2u);
    // keptCount is the number of points the edge has after the call. The first three rows are
    // refused and leave the two points set above; the last row is accepted and raises the number
    // to 3. It has to come last, as a refusal after it would keep 3 points and not 2.
    const struct
    {
        Nakri::Array<CorvaEngine::Vector2>* points;
        size_t keptCount;
        bool refused;
    } edges[] = {
        {points({{1.0f, 1.0f}}), 2, true},
        {points({}), 2, true},
        {nullptr, 2, true},
        {points({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}}), 3, false},
    };
    for (const auto& e : edges)
    {
        LogCapture capture;
        // This is the log inherited from the base fixture, not the local capture. It is emptied
        // for each row, so that the count sees only the message of this call.
        log.entries.clear();
        edge->set_points(e.points);
        EXPECT_EQ(native.GetPoints().size(), e.keptCount);
        EXPECT_EQ(log.Count("Invalid points assigned to 2D edge collider."), e.refused ? 1 : 0);
    }

    // A destroyed collider raises before the engine is reached.
    DestroyObjectChecked(&holder);
    const std::vector<std::function<void()>> calls = {
        [&] { box->set_size(CorvaEngine::Vector2(1.0f, 1.0f)); },
        [&] { box->set_offset(CorvaEngine::Vector2(1.0f, 1.0f)); },
        [&] { box->set_sharedMaterial(nullptr); },
        [&] { circle->set_radius(1.0f); },
        [&] { edge->set_points(nullptr); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Raised raised = RaisedBy(calls[i]);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
        EXPECT_EQ(raised.message, "");
    }
    DestroySingleObject(material);
}

// Setting the points of a polygon drops all paths it had and stores the given list as the only
// one, then rebuilds the shapes. Overlap tests are used to look at the shapes and not just at the
// stored path.
TEST_F(Physics2DBindingTest, ThePolygonsPointsReplaceEveryPathAndNonFinitePointsBecomeZero)
{
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& native = Add<PolygonCollider2D>(holder);
    auto* polygon = Wrap<CorvaEngine::PolygonCollider2D>(&native);
    // The corners of a square with sides of 2, centred on (x, 0).
    const auto square = [](float x) -> std::vector<Vector2f> {
        return {{x - 1.0f, -1.0f}, {x + 1.0f, -1.0f}, {x + 1.0f, 1.0f}, {x - 1.0f, 1.0f}};
    };
    const auto points = [](std::vector<CorvaEngine::Vector2> values) -> Nakri::Array<CorvaEngine::Vector2>*
    {
        auto* array = Nakri::Array<CorvaEngine::Vector2>::New(static_cast<int32_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            (*array)[static_cast<int32_t>(i)] = values[i];
        return array;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::vector<CorvaEngine::Vector2> given;
        std::vector<Vector2f> kept;
        // A point that is expected to be covered by the new shape. It is checked for the rows with
        // points; without points nothing may be covered.
        Vector2f inside;
    } cases[] = {
        {"a triangle",
         {{4.0f, 0.0f}, {6.0f, 0.0f}, {5.0f, 2.0f}},
         {{4.0f, 0.0f}, {6.0f, 0.0f}, {5.0f, 2.0f}},
         {5.0f, 0.5f}},
        {"a NaN and an infinite point",
         {{nan, 3.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}, {2.0f, -kInf}},
         {{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 0.0f}},
         {1.0f, 1.0f}},
        {"no points", {}, {}, {5.0f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Three paths before: two squares far apart and a stray point.
        SetPaths(native.GetPolygon(), {square(-10.0f), square(20.0f), {{0.0f, 9.0f}}});
        native.RecreateFixtures(nullptr);
        // Without this the later checks that the old squares are gone would also pass if they had
        // never been there.
        ASSERT_TRUE(native.OverlapPoint(Vector2f(20.0f, 0.0f)));

        polygon->set_points(points(c.given));
        // One path exists even when no points were given; it is empty then.
        ASSERT_EQ(native.GetPolygon().GetPathCount(), 1u);
        const auto& path = native.GetPolygon().GetPath(0);
        EXPECT_EQ(std::vector<Vector2f>(path.begin(), path.end()), c.kept);
        // The shapes are rebuilt from the one path.
        EXPECT_FALSE(native.OverlapPoint(Vector2f(-10.0f, 0.0f)));
        EXPECT_FALSE(native.OverlapPoint(Vector2f(20.0f, 0.0f)));
        EXPECT_EQ(native.OverlapPoint(c.inside), !c.kept.empty());
    }
    // Unlike the edge collider, the polygon accepts a null array and treats it as an empty list.
    polygon->set_points(nullptr);
    EXPECT_EQ(native.GetPolygon().GetPathCount(), 1u);
    EXPECT_TRUE(native.GetPolygon().GetPath(0).empty());

    DestroyObjectChecked(&holder);
    const Raised raised = RaisedBy([&] { polygon->set_points(points({{0.0f, 0.0f}})); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "");
}

// A managed Collision2D with the given instance IDs, as the engine leaves it.
CorvaEngine::Collision2D* NewCollision(int32_t collider, int32_t otherCollider, int32_t rigidbody,
                                       int32_t otherRigidbody, int32_t enabled)
{
    // Creates the object from its class and sets only the IDs and the flag. The contacts are not
    // set and read back as null in the test below.
    auto* collision = static_cast<CorvaEngine::Collision2D*>(CorvaEngine::Collision2D::StaticClass()->New());
    collision->m_Collider = collider;
    collision->m_OtherCollider = otherCollider;
    collision->m_Rigidbody = rigidbody;
    collision->m_OtherRigidbody = otherRigidbody;
    collision->m_Enabled = enabled;
    return collision;
}

// A collision stores instance IDs and looks the objects up when asked. The transform and game
// object come from the body if it can be found, otherwise from the collider, and if neither can be
// found the getter raises.
TEST_F(Physics2DBindingTest, Collision2DReadsItsObjectsByIDWithTheBodyFirstAndTheColliderAsFallback)
{
    // The body on a parent, its collider on a child: the two differ.
    GameObject& bodyObject = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& body = Add<Rigidbody2D>(bodyObject);
    GameObject& part = MakeObject(Vector3f(1.0f, 0.0f, 0.0f));
    // With body and collider on different objects, the result shows which of the two was used. On
    // a single object both would give the same answer.
    part.GetTransformPtr()->SetParent(bodyObject.GetTransformPtr());
    BoxCollider2D& box = Add<BoxCollider2D>(part);
    Rigidbody2D& gone = Add<Rigidbody2D>(MakeObject(Vector3f(5.0f, 0.0f, 0.0f)));
    // The ID is saved before the object is destroyed, because it cannot be read from the body
    // afterwards.
    const int32_t goneID = gone.GetInstanceID();
    DestroyObjectChecked(&gone.GetGameObject());

    // Which object the getters should answer with: the parent that has the body, the child that
    // has the collider, or none.
    enum Expect
    {
        kBodys,
        kColliders,
        kRaises
    };
    // An ID of the wrong class counts as not found. A collider's ID in the body field falls back
    // to the collider, and a body's ID in the collider field with no body set leaves nothing, so
    // the getter raises.
    const struct
    {
        const char* what;
        int32_t collider;
        int32_t rigidbody;
        Expect expect;
    } cases[] = {
        {"live body", box.GetInstanceID(), body.GetInstanceID(), kBodys},
        {"no body", box.GetInstanceID(), 0, kColliders},
        {"destroyed body", box.GetInstanceID(), goneID, kColliders},
        {"body ID naming a collider", box.GetInstanceID(), box.GetInstanceID(), kColliders},
        {"neither", 0, 0, kRaises},
        {"collider ID naming a body", body.GetInstanceID(), 0, kRaises},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CorvaEngine::Collision2D* collision = NewCollision(c.collider, 0, c.rigidbody, 0, 1);
        if (c.expect == kRaises)
        {
            EXPECT_EQ(RaisedBy([&] { collision->get_transform(); }).klass,
                      System::NullReferenceException::StaticClass());
            EXPECT_EQ(RaisedBy([&] { collision->get_gameObject(); }).klass,
                      System::NullReferenceException::StaticClass());
            continue;
        }
        GameObject& owner = c.expect == kBodys ? bodyObject : part;
        EXPECT_EQ(collision->get_transform(), GetOrCreateScriptingWrapper(owner.GetTransformPtr()));
        EXPECT_EQ(collision->get_gameObject(), GetOrCreateScriptingWrapper(&owner));
    }

    CorvaEngine::Collision2D* collision =
        NewCollision(box.GetInstanceID(), box.GetInstanceID(), body.GetInstanceID(), goneID, 1);
    EXPECT_EQ(collision->get_collider(), GetOrCreateScriptingWrapper(&box));
    EXPECT_EQ(collision->get_otherCollider(), GetOrCreateScriptingWrapper(&box));
    EXPECT_EQ(collision->get_rigidbody(), GetOrCreateScriptingWrapper(&body));
    // The destroyed body reads as null here and does not raise, in contrast to the transform and
    // game object getters.
    EXPECT_EQ(collision->get_otherRigidbody(), nullptr);
    EXPECT_EQ(collision->get_contacts(), nullptr);
    // Only a stored value of exactly 1 counts as enabled. A 2 reads as false, so the field is not
    // tested for being nonzero.
    for (const auto& [stored, enabled] : {std::pair{1, true}, std::pair{0, false}, std::pair{2, false}})
        EXPECT_EQ(NewCollision(0, 0, 0, 0, stored)->get_enabled(), enabled) << stored;
}

// Drops a box onto a floor and compares what each of the two scripts received with the record
// built from the manager's own contact pair. Both sides get the same contact, seen from opposite
// ends.
TEST_F(Physics2DBindingTest, ACollisionReachesTheScriptsWithTheNativeContact)
{
    GameObject& floorObject = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& floor = Add<BoxCollider2D>(floorObject);
    floor.SetSize(Vector2f(10.0f, 1.0f));
    GameObject& fallerObject = MakeObject(Vector3f(0.0f, 1.5f, 0.0f));
    Rigidbody2D& body = Add<Rigidbody2D>(fallerObject);
    // Keeps the faller from being put to sleep before or after the contact, so the simulation goes
    // on treating it as active.
    body.SetSleepMode(kSleepNever);
    BoxCollider2D& box = Add<BoxCollider2D>(fallerObject);
    CollisionProbe* atFloor = Script<CollisionProbe>(floorObject);
    CollisionProbe* atFaller = Script<CollisionProbe>(fallerObject);

    // Stops at the first contact, with a limit of 200 steps of 0.02, or 4 simulated seconds. If
    // nothing has touched by then the loop ends and the check below fails.
    for (int i = 0; i < 200 && atFaller->enterCount == 0; ++i)
        ASSERT_TRUE(manager->Simulate(0.02f));
    ASSERT_EQ(atFaller->enterCount, 1);
    ASSERT_EQ(atFloor->enterCount, 1);
    const ContactPair2D* pair = manager->FindContactPair(floor, box);
    ASSERT_NE(pair, nullptr);

    // One row for each receiver. The floor has no body, so the faller sees a null other body. The
    // normal's y is 1 for the faller, pointing up from the floor, and -1 for the floor.
    const struct
    {
        CollisionProbe* probe;
        Collider2D* own;
        Collider2D* other;
        Rigidbody2D* otherBody;
        GameObject* picked;
        float normalY;
    } sides[] = {
        {atFaller, &box, &floor, nullptr, &floorObject, 1.0f},
        {atFloor, &floor, &box, &body, &fallerObject, -1.0f},
    };
    for (const auto& side : sides)
    {
        SCOPED_TRACE(side.own == &box ? "faller" : "floor");
        // What the module's record of the pair says this side receives.
        ContactPairCopy2D copy;
        // The copy borrows the pair's records and does not own them. The world must not be stepped
        // while it is in use, as the contact data could change underneath it.
        copy.records = pair->records.data();
        copy.recordCount = static_cast<uint32_t>(pair->records.size());
        copy.colliderA = pair->colliderAID;
        copy.colliderB = pair->colliderBID;
        copy.rigidbodyA = pair->rigidbodyAID;
        copy.rigidbodyB = pair->rigidbodyBID;
        copy.enabled = pair->enabled;
        // The receiver decides the point of view. With the same records and another receiver, the
        // roles of the two colliders are exchanged and the normals turn round.
        copy.receiver = side.own->GetInstanceID();
        Collision2DRecord native;
        FillCollision2D(copy, native);
        ASSERT_FALSE(native.contacts.empty());

        CorvaEngine::Collision2D* collision = side.probe->entered;
        ASSERT_NE(collision, nullptr);
        EXPECT_EQ(collision->get_collider(), GetOrCreateScriptingWrapper(side.other));
        EXPECT_EQ(collision->get_otherCollider(), GetOrCreateScriptingWrapper(side.own));
        EXPECT_EQ(collision->get_rigidbody(), GetOrCreateScriptingWrapper(side.otherBody));
        // From a receiver's side "other" means its own part: the plain getters name the object
        // that was hit, and the "other" ones name the receiver's collider and body.
        EXPECT_EQ(collision->get_otherRigidbody(), side.own == &box ? GetOrCreateScriptingWrapper(&body) : nullptr);
        EXPECT_EQ(collision->get_gameObject(), GetOrCreateScriptingWrapper(side.picked));
        EXPECT_TRUE(collision->get_enabled());
        EXPECT_EQ(collision->m_Collider, native.collider);
        EXPECT_EQ(collision->m_Rigidbody, native.rigidbody);
        EXPECT_EQ(collision->get_relativeVelocity().x, native.relativeVelocity.x);
        EXPECT_EQ(collision->get_relativeVelocity().y, native.relativeVelocity.y);

        Nakri::Array<CorvaEngine::ContactPoint2D>* contacts = collision->get_contacts();
        // The number of points is not fixed in the test; it has to match the native record, which
        // was checked above not to be empty.
        ASSERT_EQ(System::Array::LengthOf(contacts), static_cast<int32_t>(native.contacts.size()));
        EXPECT_EQ(contacts->GetClass(), Nakri::ClassOf<CorvaEngine::ContactPoint2D>::Get()->GetArrayClass());
        for (int32_t i = 0; i < System::Array::LengthOf(contacts); ++i)
        {
            CorvaEngine::ContactPoint2D& point = (*contacts)[i];
            const ContactPoint2DRecord& expected = native.contacts[static_cast<size_t>(i)];
            EXPECT_NEAR(point.get_normal().y, side.normalY, 1e-4f);
            // These values are copied and not recomputed, so they are compared exactly. Only the
            // normal from get_normal is compared with a hand-written number and needs a tolerance.
            EXPECT_EQ(point.m_Point.x, expected.point.x);
            EXPECT_EQ(point.m_Point.y, expected.point.y);
            EXPECT_EQ(point.m_Normal.y, expected.normal.y);
            EXPECT_EQ(point.m_RelativeVelocity.y, expected.relativeVelocity.y);
            EXPECT_EQ(point.m_Separation, expected.separation);
            EXPECT_EQ(point.m_NormalImpulse, expected.normalImpulse);
            EXPECT_EQ(point.m_TangentImpulse, expected.tangentImpulse);
            EXPECT_EQ(point.m_Collider, side.other->GetInstanceID());
            EXPECT_EQ(point.m_OtherCollider, side.own->GetInstanceID());
            EXPECT_EQ(point.m_Rigidbody, expected.rigidbody);
            EXPECT_EQ(point.m_OtherRigidbody, expected.otherRigidbody);
            EXPECT_EQ(point.m_Enabled, 1);
        }
        // The collision's relative velocity is that of its first contact point.
        EXPECT_EQ(collision->get_relativeVelocity().y, (*contacts)[0].m_RelativeVelocity.y);
    }
    // The faller moves down onto the floor: the floor sees it coming.
    EXPECT_LT(atFloor->entered->get_relativeVelocity().y, 0.0f);
}

// The array form exists so that scripts can cast every frame without creating garbage. The test
// compares the total of allocated managed bytes before and after a thousand casts.
TEST_F(Physics2DBindingTest, NonAllocRaycastAllocatesNoManagedMemoryOnceTheWrappersExist)
{
    MakeRow(4);
    auto* results = Nakri::Array<CorvaEngine::RaycastHit2D>::New(8);
    CorvaEngine::Vector2 origin(0.0f, 0.0f);
    CorvaEngine::Vector2 direction(1.0f, 0.0f);
    CorvaEngine::ContactFilter2D filter;
    auto cast = [&]
    {
        return CorvaEngine::Physics2D::INTERNAL_CALL_Internal_RaycastNonAlloc(&origin, &direction, 20.0f, &filter,
                                                                              results);
    };
    ASSERT_EQ(cast(), 4); // makes the wrappers
    const size_t before = Nakri::GetTotalAllocatedBytes();
    // A counter that stayed at zero would make the comparison below pass without proving anything.
    ASSERT_GT(before, 0u);
    int32_t hits = 0;
    for (int i = 0; i < 1000; ++i)
        hits += cast();
    // 1000 casts with 4 hits each. The sum also shows that the loop did real work and found every
    // box each time.
    EXPECT_EQ(hits, 4000);
    EXPECT_EQ(Nakri::GetTotalAllocatedBytes(), before);
    // Element 3 is the last of the four hits. Its wrapper still has a living native object, so
    // reusing the array has not left stale references.
    EXPECT_EQ(CorvaEngine::Object::IsAlive((*results)[3].m_Collider.Get()), true);
}

// A spring on a body at the origin, and a second body at (5, 0) to connect.
class Joint2DBindingTest : public Physics2DBindingTest
{
protected:
    // The base fixture is complete by now, so MakeObject and the world can be used in the
    // initializers. The spring goes on the first body's object, and the wrappers are made from the
    // members initialized before them.
    Joint2DBindingTest()
        : own(Add<Rigidbody2D>(MakeObject(Vector3f(0.0f, 0.0f, 0.0f)))),
          other(Add<Rigidbody2D>(MakeObject(Vector3f(5.0f, 0.0f, 0.0f)))),
          spring(Add<SpringJoint2D>(own.GetGameObject())), joint(Wrap<CorvaEngine::AnchoredJoint2D>(&spring)),
          otherBody(Wrap<CorvaEngine::Rigidbody2D>(&other))
    {
    }

    // Members are initialized in this order, and later ones read earlier ones: spring needs own,
    // joint needs spring, otherBody needs other. Reordering them would make an initializer use a
    // reference that is not bound yet.
    Rigidbody2D& own;
    Rigidbody2D& other;
    SpringJoint2D& spring;
    CorvaEngine::AnchoredJoint2D* joint;
    CorvaEngine::Rigidbody2D* otherBody;
};

// Setting the connected body stores its ID and makes the solver joint match at once. Body A stays
// the joint's own body, while body B follows the connected one, or the world's ground body when
// there is none.
TEST_F(Joint2DBindingTest, ConnectedBodyReadsBackAndRebuildsTheSolverJoint)
{
    // A spring is wrapped as an AnchoredJoint2D, which is why the fixture holds its wrapper under
    // that type.
    EXPECT_EQ(GetOrCreateScriptingWrapper(&spring)->GetClass(), CorvaEngine::AnchoredJoint2D::StaticClass());
    EXPECT_TRUE(CorvaEngine::AnchoredJoint2D::StaticClass()->IsSubclassOf(CorvaEngine::Joint2D::StaticClass()));
    ASSERT_NE(own.GetBody(), nullptr);
    ASSERT_NE(other.GetBody(), nullptr);

    // The order covers the changes that matter: from nothing to a body, the same body again, back
    // to none, and connected once more after that.
    const struct
    {
        const char* step;
        CorvaEngine::Rigidbody2D* set;
        int32_t storedID;
        s2Body* bodyB;
    } steps[] = {
        {"connect", otherBody, other.GetInstanceID(), other.GetBody()},
        {"connect again", otherBody, other.GetInstanceID(), other.GetBody()},
        {"clear", nullptr, 0, manager->GetGroundBody()},
        {"reconnect", otherBody, other.GetInstanceID(), other.GetBody()},
    };
    EXPECT_EQ(joint->get_connectedBody(), nullptr);
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        joint->set_connectedBody(s.set);
        EXPECT_EQ(joint->get_connectedBody(), s.set);
        EXPECT_EQ(spring.GetConnectedBody().GetInstanceID(), s.storedID);
        // Fetched again in every step and not kept, since setting the body may replace the solver
        // joint and leave an older pointer dangling.
        const s2Joint* solverJoint = spring.GetSolverJoint();
        ASSERT_NE(solverJoint, nullptr);
        EXPECT_EQ(solverJoint->GetBodyA(), own.GetBody()) << "the own body is body A";
        EXPECT_EQ(solverJoint->GetBodyB(), s.bodyB);
    }

    // A connected body that is destroyed reads back as none.
    DestroyObjectChecked(&other.GetGameObject());
    EXPECT_EQ(joint->get_connectedBody(), nullptr);
}

// The connected anchor is given in the space of the connected body. That body stands unrotated at
// (5, 0), so the anchor (-2, 0.5) has to appear in the solver at (3, 0.5).
TEST_F(Joint2DBindingTest, TheConnectedAnchorReachesTheJointAndMovesItsSolverAnchor)
{
    joint->set_connectedBody(otherBody);
    const struct
    {
        Vector2f anchor;
        Vector2f worldB;
    } cases[] = {
        {{0.0f, 1.0f}, {5.0f, 1.0f}},
        {{-2.0f, 0.5f}, {3.0f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor.x);
        joint->set_connectedAnchor(CorvaEngine::Vector2(c.anchor.x, c.anchor.y));
        EXPECT_EQ(spring.GetConnectedAnchor(), c.anchor);
        ASSERT_NE(spring.GetSolverJoint(), nullptr);
        const s2Vec2 worldB = spring.GetSolverJoint()->GetAnchorB();
        // Read from the solver joint itself, which shows that the setter updated it as well as the
        // stored property, without a simulation step.
        EXPECT_FLOAT_EQ(worldB.x, c.worldB.x);
        EXPECT_FLOAT_EQ(worldB.y, c.worldB.y);
    }

    // Without a solver joint the anchor is only stored.
    joint->set_enabled(false);
    joint->set_connectedAnchor(CorvaEngine::Vector2(7.0f, 7.0f));
    EXPECT_EQ(spring.GetConnectedAnchor(), Vector2f(7.0f, 7.0f));
    EXPECT_EQ(spring.GetSolverJoint(), nullptr);
}

// Covers two kinds of missing receiver: a wrapper whose joint was destroyed, and a null reference.
// Both give the same exception with an empty message.
TEST_F(Joint2DBindingTest, ADestroyedOrNullJointRaisesAnEmptyNullReference)
{
    joint->set_connectedBody(otherBody);
    // Only the joint component is destroyed. Its object and both bodies live on, so the last check
    // can still look at the body's joint list.
    DestroyObjectChecked(&spring);
    Vector2f anchor(1.0f, 1.0f);
    // The null receivers go to the flat functions, because calling a C++ member function through a
    // null pointer is undefined behaviour and could not be tested reliably.
    const std::vector<std::function<void()>> calls = {
        [&] { joint->get_connectedBody(); },
        [&] { joint->set_connectedBody(otherBody); },
        [&] { joint->set_connectedBody(nullptr); },
        [&] { joint->set_connectedAnchor(CorvaEngine::Vector2(1.0f, 1.0f)); },
        [&] { Joint2D_get_connectedBody(nullptr); },
        [&] { Joint2D_set_connectedBody(nullptr, otherBody); },
        [&] { AnchoredJoint2D_INTERNAL_set_connectedAnchor(nullptr, &anchor); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Raised raised = RaisedBy(calls[i]);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
        EXPECT_EQ(raised.message, "");
    }
    EXPECT_EQ(own.GetBody()->GetJointList(), nullptr) << "no joint was made on the way";
}

// The joint keeps only the ID of its connected body, so that body may still be unloaded. Reading
// the property is what triggers the load, and the class check follows it.
TEST_F(Joint2DBindingTest, AConnectedBodyThatIsNotLoadedYetIsLoadedWhenRead)
{
    LoadingPersistentManager files;
    files.stored = {{9012, &TypeRecords::Rigidbody2D}, {9014, &TypeRecords::CircleCollider2D}};
    // Disabled, so that storing the ID makes no solver joint and loads nothing.
    joint->set_enabled(false);
    const struct
    {
        int32_t instanceID;
        bool found;
        std::vector<int32_t> loads;
    } cases[] = {
        {9012, true, {9012}},
        {9014, false, {9014}},
        {9016, false, {9016}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.instanceID);
        spring.SetConnectedBody(c.instanceID);
        // Storing the ID must not touch the file; the only load in each row comes from the getter
        // below.
        EXPECT_TRUE(files.loads.empty());
        CorvaEngine::Rigidbody2D* found = joint->get_connectedBody();
        EXPECT_EQ(files.loads, c.loads);
        files.loads.clear();
        if (!c.found)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetClass(), CorvaEngine::Rigidbody2D::StaticClass());
        EXPECT_EQ(GetCachedNativePointer(found)->GetInstanceID(), c.instanceID);
    }
    // Clears the reference while the loaded objects still exist. When the test ends, the
    // persistent manager destroys them, and the joint would otherwise keep the ID of a destroyed
    // object.
    spring.SetConnectedBody(0);
}
} // namespace
} // namespace BindingTests
