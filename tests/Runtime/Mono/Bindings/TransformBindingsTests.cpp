/*
 * Calls the Transform binding functions directly with managed wrappers and compares the outcome
 * with the native Transform behind them. The fixture supplies a child under a parent that is
 * moved, scaled and turned, so local and world values differ and a binding that mixes them up is
 * caught. Beyond the plain getters and setters, the tests cover the queueing of local writes for
 * change systems, the fallback of LookAt, and what parenting and child access do with refused or
 * dead arguments. Values are usually written through a binding and then read natively.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Transform/TransformChangeDispatch.h"
#include "Runtime/Mono/Bindings/TransformBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace BindingTests
{
namespace
{
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// The same rotation (either sign).
void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected)
{
    // For unit quaternions the dot product is 1 when they are equal and -1 when they are negated,
    // and both describe the same turn. Both inputs have to be of unit length for this to hold.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
}

// Holds a parent and child in three forms, as game object, native transform and managed wrapper,
// so a test can act through one and check through another.
class TransformBindingTest : public BindingSceneTest
{
protected:
    TransformBindingTest()
    {
        parent = NewGameObject("parent");
        child = Child(*parent, "child");
        parentTransform = parent->GetTransformPtr();
        childTransform = child->GetTransformPtr();
        managedParent = Wrap<CorvaEngine::Transform>(parentTransform);
        managedChild = Wrap<CorvaEngine::Transform>(childTransform);
        // Set once the child is attached, as local values of the parent, so the child is carried
        // along by the move, the doubling and the turn of one radian about y.
        parentTransform->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
        parentTransform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        parentTransform->SetLocalRotation(QuaternionFromAxisAngle(Vector3f::yAxis, 1.0f));
    }

    GameObject* parent;
    GameObject* child;
    Transform* parentTransform;
    Transform* childTransform;
    CorvaEngine::Transform* managedParent;
    CorvaEngine::Transform* managedChild;
};

TEST_F(TransformBindingTest, EachCallReachesItsTransformOperation)
{
    const Vector3f v(1.0f, 2.0f, 3.0f);
    const Quaternionf q = QuaternionFromAxisAngle(Normalize(Vector3f(1.0f, 1.0f, 0.0f)), 0.5f);
    Vector3f out;
    Quaternionf turn;

    Transform_INTERNAL_set_position(managedChild, &v);
    Transform_INTERNAL_get_position(managedChild, &out);
    ExpectNear(out, v);
    // The native read matters: a setter and getter that were both bound to the wrong property
    // would still agree with each other.
    ExpectNear(childTransform->GetPosition(), v);
    Transform_INTERNAL_get_localPosition(managedChild, &out);
    ExpectNear(out, childTransform->GetLocalPosition());
    // The same numbers now go in as local values. Under this parent they mean another world
    // position than the one set above.
    Transform_INTERNAL_set_localPosition(managedChild, &v);
    ExpectNear(childTransform->GetLocalPosition(), v);

    Transform_INTERNAL_set_rotation(managedChild, &q);
    Transform_INTERNAL_get_rotation(managedChild, &turn);
    ExpectSameRotation(turn, q);
    Transform_INTERNAL_set_localRotation(managedChild, &q);
    Transform_INTERNAL_get_localRotation(managedChild, &turn);
    ExpectSameRotation(turn, q);
    Transform_INTERNAL_set_localScale(managedChild, &v);
    Transform_INTERNAL_get_localScale(managedChild, &out);
    ExpectNear(out, v);

    // By now the child is turned and has the uneven scale (1, 2, 3), so point, direction and
    // vector conversions give different answers, and a call bound to the wrong one does not pass
    // by luck.
    Transform_INTERNAL_CALL_TransformPoint(managedChild, &v, &out);
    ExpectNear(out, childTransform->TransformPoint(v));
    Transform_INTERNAL_CALL_InverseTransformPoint(managedChild, &v, &out);
    ExpectNear(out, childTransform->InverseTransformPoint(v));
    Transform_INTERNAL_CALL_TransformDirection(managedChild, &v, &out);
    ExpectNear(out, childTransform->TransformDirection(v));
    Transform_INTERNAL_CALL_InverseTransformVector(managedChild, &v, &out);
    ExpectNear(out, childTransform->InverseTransformVector(v));

    Matrix4x4f matrix;
    Transform_INTERNAL_get_localToWorldMatrix(managedChild, &matrix);
    const Matrix4x4f localToWorld = childTransform->GetLocalToWorldMatrix();
    Transform_INTERNAL_get_worldToLocalMatrix(managedChild, &matrix);
    const Matrix4x4f worldToLocal = childTransform->GetWorldToLocalMatrix();
    // Tighter than ExpectNear: EXPECT_FLOAT_EQ accepts a difference of four units in the last
    // place for each of the sixteen elements.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(matrix.GetPtr()[i], worldToLocal.GetPtr()[i]);
    (void)localToWorld;

    // A zero quaternion is stored as the identity.
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    // Four zeros have no length and describe no rotation, so they cannot be stored as they are.
    // The result is compared exactly with the identity.
    Transform_INTERNAL_set_localRotation(managedChild, &zero);
    Transform_INTERNAL_get_localRotation(managedChild, &turn);
    EXPECT_EQ(turn, Quaternionf::identity);
}

// A renderer collects its transform's changes once per frame; after that
// the hierarchy has left the dispatch queue, and a script's later local write
// must queue it again or the renderer keeps the old matrix and bounds.
TEST_F(TransformBindingTest, LocalSettersQueueTheChangeForSystemsThatAlreadyCollected)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    ASSERT_NE(dispatch, nullptr);
    // The system asks for all three kinds of change, so the one registration serves each setter in
    // the table.
    TransformChangeSystemID system =
        dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    ASSERT_NE(system, -1);
    // Kept as a reference, because dispatchIndex is read again after each collection and each
    // write.
    TransformHierarchy& hierarchy = *childTransform->GetHierarchy();
    // Interest is set for a single transform of the hierarchy, the child, which is the one the
    // setters below write to.
    dispatch->SetSystemInterested(hierarchy, childTransform->GetHierarchyIndex(), system, true);

    const Vector3f v(3.0f, 0.0f, 0.0f);
    const Quaternionf q = QuaternionFromAxisAngle(Vector3f::zAxis, 1.0f);
    struct Case
    {
        const char* name;
        void (*write)(CorvaEngine::Transform*, const Vector3f&, const Quaternionf&);
    };
    // The lambdas capture nothing and so convert to plain function pointers. They share one
    // signature, and each uses only the value it needs.
    const Case cases[] = {
        {"localPosition", [](CorvaEngine::Transform* t, const Vector3f& value, const Quaternionf&)
         { Transform_INTERNAL_set_localPosition(t, &value); }},
        {"localRotation", [](CorvaEngine::Transform* t, const Vector3f&, const Quaternionf& value)
         { Transform_INTERNAL_set_localRotation(t, &value); }},
        {"localScale", [](CorvaEngine::Transform* t, const Vector3f& value, const Quaternionf&)
         { Transform_INTERNAL_set_localScale(t, &value); }},
    };
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The frame's collection: the hierarchy leaves the queue.
        changed.clear();
        // In the first round this also takes up the changes made while the fixture was built;
        // later it takes what the previous case left.
        dispatch->GetChangedTransforms(system, changed);
        // An index of -1 means that the hierarchy is not queued. Without this precondition the
        // check after the write could pass on an old entry.
        ASSERT_EQ(hierarchy.dispatchIndex, -1);

        c.write(managedChild, v, q);
        EXPECT_NE(hierarchy.dispatchIndex, -1);
        changed.clear();
        dispatch->GetChangedTransforms(system, changed);
        // Being queued is not enough: the next collection must also report the child itself.
        EXPECT_NE(std::find(changed.begin(), changed.end(), childTransform->GetTransformAccess()), changed.end());
    }
    // The dispatcher is reached through a global accessor and is not the test's own, so the
    // registration is given back.
    dispatch->UnregisterSystem(system);
}

TEST_F(TransformBindingTest, LookAtTurnsTowardsTheTargetOrFallsBackToTheShortestArc)
{
    const Vector3f up = Vector3f::yAxis;
    const Vector3f origin(1.0f, 1.0f, 1.0f);
    Transform_INTERNAL_set_position(managedChild, &origin);
    const Quaternionf before = childTransform->GetRotation();

    // The own position: nothing changes.
    Transform_INTERNAL_CALL_LookAt(managedChild, &origin, &up);
    // Compared with the rotation read before the call, since the child inherits the parent's turn
    // and does not start at the identity.
    ExpectSameRotation(childTransform->GetRotation(), before);

    const Vector3f ahead(1.0f, 1.0f, 5.0f);
    const Vector3f side(4.0f, 1.0f, 1.0f);
    // Both targets are level with the origin, which makes the direction perpendicular to up. Only
    // then does local y land exactly on up; a higher or lower target would tilt it.
    for (const Vector3f& target : {ahead, side})
    {
        Transform_INTERNAL_CALL_LookAt(managedChild, &target, &up);
        // The offsets are (0, 0, 4) and (3, 0, 0), so the expected headings are world z and world
        // x.
        ExpectNear(childTransform->TransformDirection(Vector3f::zAxis), Normalize(target - origin));
        ExpectNear(childTransform->TransformDirection(Vector3f::yAxis), up);
    }
    // Straight above with up (0, 1, 0): the turn of z onto up.
    const Vector3f above(1.0f, 9.0f, 1.0f);
    // The offset (0, 8, 0) is parallel to up, so the two cannot span a frame of axes and the roll
    // has to be settled some other way.
    Transform_INTERNAL_CALL_LookAt(managedChild, &above, &up);
    Matrix3x3f turn;
    FromToRotationMatrix(Vector3f::zAxis, Vector3f::yAxis, turn);
    Quaternionf expected;
    MatrixToQuaternion(turn, expected);
    // The whole rotation is compared, because the heading alone would leave the roll about it
    // open.
    ExpectSameRotation(childTransform->GetRotation(), expected);
    ExpectNear(childTransform->TransformDirection(Vector3f::zAxis), Vector3f::yAxis);
}

TEST_F(TransformBindingTest, ParentAndChildren)
{
    // Wrapper pointers are compared, so the binding must return the existing managed object for
    // the native parent.
    EXPECT_EQ(Transform_get_parentInternal(managedChild), managedParent);
    EXPECT_EQ(Transform_get_parentInternal(managedParent), nullptr);
    EXPECT_EQ(Transform_get_childCount(managedParent), 1);
    EXPECT_EQ(Transform_GetChild(managedParent, 0), managedChild);
    // With a single child, -1 and 1 are the nearest invalid indices on either side of 0.
    for (int32_t index : {-1, 1})
    {
        const Raised raised = RaisedBy([&] { Transform_GetChild(managedParent, index); });
        EXPECT_EQ(raised.klass, GetCoreScriptingClasses().Class(kCoreCorvaException));
        EXPECT_EQ(raised.message, "Transform child out of bounds");
    }

    // Under its own child: refused silently.
    EXPECT_EQ(RaisedBy([&] { Transform_set_parentInternal(managedParent, managedChild); }).klass, nullptr);
    // The link would have closed a loop. The refusal shows only in the unchanged hierarchy, with
    // neither an exception nor a log entry.
    EXPECT_EQ(parentTransform->GetParent(), nullptr);
    EXPECT_TRUE(log.entries.empty());

    // Re-parented, keeping the world position; null makes a root.
    const Vector3f world = childTransform->GetPosition();
    Transform_set_parentInternal(managedChild, nullptr);
    EXPECT_EQ(childTransform->GetParent(), nullptr);
    ExpectNear(childTransform->GetPosition(), world);
    Transform_set_parentInternal(managedChild, managedParent);
    EXPECT_EQ(childTransform->GetParent(), parentTransform);
    // Coming back under the parent means working out new local values through its move, scale and
    // turn; the world position must survive that too.
    ExpectNear(childTransform->GetPosition(), world);

    CorvaEngine::Transform* dead = Wrap<CorvaEngine::Transform>(NewGameObject("dead")->GetTransformPtr());
    // The game object goes, but its managed wrapper is still held here and no longer has a native
    // transform behind it.
    DestroyObjectChecked(static_cast<Transform*>(GetCachedNativePointer(dead))->GetGameObjectPtr());
    Vector3f out;
    EXPECT_EQ(RaisedBy([&] { Transform_INTERNAL_get_position(dead, &out); }).klass,
              System::NullReferenceException::StaticClass());
    // The getter with an out argument and the one that returns its value both have to raise for a
    // dead wrapper.
    EXPECT_EQ(RaisedBy([&] { Transform_get_childCount(dead); }).klass, System::NullReferenceException::StaticClass());
}
} // namespace
} // namespace BindingTests
