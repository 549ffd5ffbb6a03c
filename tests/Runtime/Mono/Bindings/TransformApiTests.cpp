/*
 * Drives the managed Transform class through its script-facing methods and compares the results
 * with worked positions, angles and matrices. The tests build small hierarchies with NewTransform,
 * which makes a native game object and returns the managed wrapper of its transform. Where a test
 * has to parent or destroy on the native side, it goes back through GetCachedNativePointer. Script
 * exceptions are caught with RaisedBy, and warnings are read from the fixture's log, which is
 * cleared just before the step being checked.
 */
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
using CorvaEngine::Quaternion;
using CorvaEngine::Space;
using CorvaEngine::Vector3;

// The tolerance is absolute and applies to each component, which suits the small values used here
// and absorbs the rounding of the trigonometry.
void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

class TransformApiTest : public BindingSceneTest
{
protected:
    // The parent link is made between the native transforms, before the child is wrapped, so
    // building a hierarchy does not depend on the managed set_parent that other tests check.
    CorvaEngine::Transform* NewTransform(const char* name, CorvaEngine::Transform* parent = nullptr)
    {
        GameObject* gameObject = NewGameObject(name);
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(static_cast<Transform*>(GetCachedNativePointer(parent)));
        return Wrap<CorvaEngine::Transform>(gameObject->GetTransformPtr());
    }
};

TEST_F(TransformApiTest, TranslateRunsAlongTheChosenAxes)
{
    const struct Case
    {
        const char* name;
        Space space;
        Vector3 expected;
    } cases[] = {
        // A quarter turn about y takes the local x axis to world -z.
        {"own axes", Space::Self, Vector3(1.0f, 2.0f, 2.0f)},
        {"world axes", Space::World, Vector3(2.0f, 2.0f, 3.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CorvaEngine::Transform* transform = NewTransform("mover");
        transform->set_position(Vector3(1.0f, 2.0f, 3.0f));
        transform->set_eulerAngles(Vector3(0.0f, 90.0f, 0.0f));
        // The start is (1, 2, 3). In Self space the x step becomes (0, 0, -1) and ends at (1, 2,
        // 2); in World space it stays (1, 0, 0) and ends at (2, 2, 3).
        transform->Translate(Vector3(1.0f, 0.0f, 0.0f), c.space);
        ExpectNear(transform->get_position(), c.expected);
        // The overload taking three floats undoes the step. It gets back to the start only if it
        // reads the space the same way as the vector overload.
        transform->Translate(-1.0f, 0.0f, 0.0f, c.space);
        ExpectNear(transform->get_position(), Vector3(1.0f, 2.0f, 3.0f));
    }
    // Without a space the move is in the transform's own axes.
    CorvaEngine::Transform* transform = NewTransform("mover");
    transform->set_eulerAngles(Vector3(0.0f, 90.0f, 0.0f));
    // The quarter turn takes local z to world x, so the move from the origin ends at (1, 0, 0). A
    // world move would have ended at (0, 0, 1).
    transform->Translate(Vector3(0.0f, 0.0f, 1.0f));
    ExpectNear(transform->get_position(), Vector3(1.0f, 0.0f, 0.0f));
}

TEST_F(TransformApiTest, EulerAnglesAreStoredAsARotation)
{
    CorvaEngine::Transform* parent = NewTransform("parent");
    CorvaEngine::Transform* child = NewTransform("child", parent);
    // Only the rotation survives the setter, not the number of turns, so 400 reads back as 400 -
    // 360 = 40.
    parent->set_eulerAngles(Vector3(0.0f, 400.0f, 0.0f));
    ExpectNear(parent->get_eulerAngles(), Vector3(0.0f, 40.0f, 0.0f));
    child->set_localEulerAngles(Vector3(0.0f, 30.0f, 0.0f));
    ExpectNear(child->get_localEulerAngles(), Vector3(0.0f, 30.0f, 0.0f));
    // Both turns are about y, so they simply add up: 40 from the parent and 30 of its own.
    ExpectNear(child->get_eulerAngles(), Vector3(0.0f, 70.0f, 0.0f));
}

TEST_F(TransformApiTest, ChildrenOutOfRangeRaiseAndTheEnumeratorRereadsTheCount)
{
    CorvaEngine::Transform* parent = NewTransform("parent");
    std::vector<CorvaEngine::Transform*> children;
    for (const char* name : {"a", "b", "c"})
        children.push_back(NewTransform(name, parent));
    ASSERT_EQ(parent->get_childCount(), 3);
    // Pointers are compared: GetChild must hand back the wrapper that already exists, not a second
    // one for the same child.
    EXPECT_EQ(parent->GetChild(2), children[2]);
    for (int32_t index : {3, -1})
    {
        SCOPED_TRACE(index);
        const Raised raised = RaisedBy([&] { parent->GetChild(index); });
        EXPECT_EQ(raised.klass, GetCoreScriptingClasses().Class(kCoreCorvaException));
        EXPECT_EQ(raised.message, "Transform child out of bounds");
    }

    // The enumerator holds an index that starts at -1, and MoveNext advances it before Current is
    // read.
    CorvaEngine::Transform::Enumerator* walk = parent->GetEnumerator();
    // Current before the first step asks for child -1.
    EXPECT_EQ(RaisedBy([&] { walk->get_Current(); }).message, "Transform child out of bounds");
    std::vector<System::Object*> seen;
    // The walk goes by index. After "a" is read at 0 and detached, "b" and "c" move to 0 and 1, so
    // the next step to index 1 yields "c", and the step after that finds a count of 2 and ends.
    while (walk->MoveNext())
    {
        seen.push_back(walk->get_Current());
        // Detaching the first child inside the loop skips the second.
        if (seen.size() == 1)
            children[0]->set_parent(nullptr);
    }
    EXPECT_EQ(seen, (std::vector<System::Object*>{children[0], children[2]}));
    // Back at -1, the first step reaches index 0, which is "b" now that "a" is gone.
    walk->Reset();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(walk->get_Current(), children[1]);

    // The count is read before the step: a dead parent raises and leaves the
    // index where it was.
    walk->Reset();
    // Only the native object is destroyed; the managed wrapper and the enumerator stay usable as
    // objects, so the next call can raise instead of crashing.
    DestroyObjectChecked(static_cast<Transform*>(GetCachedNativePointer(parent))->GetGameObjectPtr());
    EXPECT_EQ(RaisedBy([&] { walk->MoveNext(); }).klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(walk->currentIndex, -1);
}

TEST_F(TransformApiTest, ReparentingARectTransformWarnsAndStillReparents)
{
    CorvaEngine::Transform* parent = NewTransform("parent");
    parent->set_position(Vector3(5.0f, 0.0f, 0.0f));
    GameObject* ui = Track(CreateGameObject("ui", "RectTransform", nullptr));
    auto* rect = Wrap<CorvaEngine::Transform>(ui->GetTransformPtr());
    // The wrapper has the class of the native component, RectTransform, although it was asked for
    // as a Transform.
    ASSERT_EQ(rect->GetClass(), CorvaEngine::RectTransform::StaticClass());
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        // Cleared in both passes, so a size of 1 shows that attaching and detaching each give
        // exactly one warning.
        log.entries.clear();
        rect->set_parent(pass == 0 ? parent : nullptr);
        EXPECT_EQ(rect->get_parent(), pass == 0 ? parent : nullptr);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find("RectTransform"), std::string::npos);
        EXPECT_EQ(log.entries[0].instanceID, ui->GetTransformPtr()->GetInstanceID());
    }

    // A plain transform keeps its world position, with no warning.
    CorvaEngine::Transform* plain = NewTransform("plain");
    plain->set_position(Vector3(1.0f, 0.0f, 0.0f));
    log.entries.clear();
    plain->set_parent(parent);
    EXPECT_EQ(plain->get_parent(), parent);
    ExpectNear(plain->get_position(), Vector3(1.0f, 0.0f, 0.0f));
    // World x stays 1 under a parent at x = 5 without turn or scale, so the local x becomes 1 - 5
    // = -4.
    ExpectNear(plain->get_localPosition(), Vector3(-4.0f, 0.0f, 0.0f));
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(TransformApiTest, LookAtADeadTargetDoesNothing)
{
    CorvaEngine::Transform* viewer = NewTransform("viewer");
    CorvaEngine::Transform* target = NewTransform("target");
    target->set_position(Vector3(10.0f, 0.0f, 0.0f));
    viewer->LookAt(target);
    // The viewer sits at the origin, so facing a target on the x axis means that local z now
    // points along world x.
    ExpectNear(viewer->TransformDirection(Vector3(0.0f, 0.0f, 1.0f)), Vector3(1.0f, 0.0f, 0.0f));

    const Quaternion before = viewer->get_rotation();
    CorvaEngine::Transform* dead = NewTransform("dead");
    DestroyObjectChecked(static_cast<Transform*>(GetCachedNativePointer(dead))->GetGameObjectPtr());
    // A wrapper whose native object is gone and a real null are both accepted as "no target": no
    // exception and no turn.
    for (CorvaEngine::Transform* gone : {dead, static_cast<CorvaEngine::Transform*>(nullptr)})
    {
        EXPECT_EQ(RaisedBy([&] { viewer->LookAt(gone, Vector3(0.0f, 1.0f, 0.0f)); }).klass, nullptr);
        const Quaternion after = viewer->get_rotation();
        // Compared exactly, without a tolerance, because the rotation must not be written at all.
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.z, before.z);
        EXPECT_EQ(after.w, before.w);
    }
    // Towards a point, and towards its own position, which leaves it alone.
    viewer->LookAt(Vector3(0.0f, 0.0f, -3.0f));
    ExpectNear(viewer->TransformDirection(Vector3(0.0f, 0.0f, 1.0f)), Vector3(0.0f, 0.0f, -1.0f));
    // The direction to its own position has zero length and gives no heading, so the previous one
    // stays.
    viewer->LookAt(viewer->get_position());
    ExpectNear(viewer->TransformDirection(Vector3(0.0f, 0.0f, 1.0f)), Vector3(0.0f, 0.0f, -1.0f));
}

TEST_F(TransformApiTest, ConversionsAndMatricesAgreeWithTheHierarchy)
{
    CorvaEngine::Transform* parent = NewTransform("parent");
    parent->set_position(Vector3(10.0f, 0.0f, 0.0f));
    parent->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    // Attached after the parent got its scale of 2. Keeping the world scale gives the child a
    // local scale of 0.5, and 2 * 0.5 = 1 is what m00 shows below.
    CorvaEngine::Transform* child = NewTransform("child", parent);
    child->set_localPosition(Vector3(1.0f, 0.0f, 0.0f));
    // The local offset is scaled by the parent before its position is added: 10 + 2 * 1 = 12.
    ExpectNear(child->get_position(), Vector3(12.0f, 0.0f, 0.0f));
    ExpectNear(parent->TransformPoint(Vector3(0.0f, 1.0f, 0.0f)), Vector3(10.0f, 2.0f, 0.0f));
    // The inverse takes the position off first and then divides by the scale: (12 - 10) / 2 = 1.
    ExpectNear(parent->InverseTransformPoint(Vector3(12.0f, 0.0f, 0.0f)), Vector3(1.0f, 0.0f, 0.0f));
    // A vector ignores the parent's position but not its scale: 2 / 2 = 1.
    ExpectNear(parent->InverseTransformVector(Vector3(2.0f, 0.0f, 0.0f)), Vector3(1.0f, 0.0f, 0.0f));
    const CorvaEngine::Matrix4x4 toWorld = child->get_localToWorldMatrix();
    const CorvaEngine::Matrix4x4 toLocal = child->get_worldToLocalMatrix();
    EXPECT_NEAR(toWorld.m03, 12.0f, 1e-4f);
    // Re-parenting kept the child's world scale of 1.
    EXPECT_NEAR(toWorld.m00, 1.0f, 1e-4f);
    // With a world scale of 1 and no turn, the inverse matrix only negates the translation.
    EXPECT_NEAR(toLocal.m03, -12.0f, 1e-4f);
    child->set_localRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    child->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    // The parent has no turn, so the world rotation just set is also the local one.
    ExpectNear(child->get_localEulerAngles(), Vector3(0.0f, 90.0f, 0.0f));
}
} // namespace
} // namespace BindingTests
