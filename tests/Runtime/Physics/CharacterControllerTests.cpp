/*
 * Exercises the two callbacks a character controller gives the kit: the filter that decides
 * whether two controllers may collide, and the report that records what a controller touched. Both
 * tests build kinematic box bodies, wrap their actors in TestController objects and call the
 * callbacks directly, so no simulation step or controller move is involved. The component behind a
 * controller travels in its userData, and the layer is read from the actor's shape, so the body
 * must exist before the controller is made.
 */
#include "Platform/PhysicsKit/PxControllerManager.h"
#include "Runtime/Physics/CharacterController.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

#include <vector>

namespace
{
using namespace physicskit;

// The kit makes no controllers: a controller over a kinematic body's actor.
class TestController : public PxController
{
public:
    // A controller hit carries only controllers, so userData is the way back to the engine's
    // component; the second record below is expected to name exactly what was stored here.
    TestController(PxRigidDynamic* actor, Corva::Component& component) : m_Actor(actor) { userData = &component; }
    PxRigidDynamic* getActor() const override { return m_Actor; }

private:
    // Borrowed from the body; the controller neither releases it nor keeps it alive.
    PxRigidDynamic* m_Actor;
};

class CharacterControllerTest : public PhysicsStepTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsStepTest::SetUpTestSuite();
        // The message handler is shared by the whole program, so the static's initializer
        // registers once. Resolving comes last so that it covers the new callback.
        static const bool registered = []
        {
            MessageHandler& handler = GetMessageHandler();
            handler.RegisterCallback(&g_PhysicsReceiverType, kOnControllerColliderHit, &PhysicsReceiver::OnMessage,
                                     kOnControllerColliderHit.parameterType);
            handler.ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }

    // A kinematic body with a box on the layer.
    BoxCollider& MakeControllerBox(const char* name, uint32_t layer, const Vector3f& position)
    {
        GameObject& gameObject = MakeAt(name, position);
        gameObject.SetLayer(layer);
        BoxCollider& box = Add<BoxCollider>(gameObject);
        Add<Rigidbody>(gameObject).SetIsKinematic(true);
        return box;
    }
    static PxRigidDynamic* ActorOfBox(BoxCollider& box)
    {
        // The cast holds only while a Rigidbody has the shape; a box without a body sits on a
        // static actor.
        return static_cast<PxRigidDynamic*>(box.GetShape()->getActor());
    }
};

TEST_F(CharacterControllerTest, TheFilterFollowsTheLayerMatrixAndTheIgnoredPairs)
{
    BoxCollider& first = MakeControllerBox("First", 8, Vector3f(0, 0, 0));
    BoxCollider& second = MakeControllerBox("Second", 9, Vector3f(5, 0, 0));
    TestController a(ActorOfBox(first), first);
    TestController b(ActorOfBox(second), second);
    ControllerFilterCallback& filter = GetControllerFilterCallback();
    EXPECT_TRUE(filter.filter(a, b));

    // Each pair is stored twice, as bit 9 of row 8 and bit 8 of row 9. Both are cleared, so either
    // argument order finds the pair off.
    m_Manager->m_LayerCollisionMatrix[8] &= ~(1u << 9);
    m_Manager->m_LayerCollisionMatrix[9] &= ~(1u << 8);
    EXPECT_FALSE(filter.filter(a, b)) << "the matrix entry is off";
    EXPECT_FALSE(filter.filter(b, a));
    m_Manager->m_LayerCollisionMatrix[8] |= 1u << 9;
    m_Manager->m_LayerCollisionMatrix[9] |= 1u << 8;

    first.IgnoreCollisionWith(second, true);
    EXPECT_FALSE(filter.filter(a, b)) << "the pair is ignored";
    first.IgnoreCollisionWith(second, false);
    EXPECT_TRUE(filter.filter(a, b));

    // The game objects' layers collide, the shapes' filter layers do not.
    m_Manager->m_LayerCollisionMatrix[10] &= ~(1u << 9);
    m_Manager->m_LayerCollisionMatrix[9] &= ~(1u << 10);
    PxFilterData data = first.GetShape()->getQueryFilterData();
    // Only the low byte, the layer, changes from 8 to 10. The game object stays on 8, so a refusal
    // shows that the filter reads the shape's query data.
    data.word0 = (data.word0 & ~0xFFu) | 10u;
    first.GetShape()->setQueryFilterData(data);
    EXPECT_FALSE(filter.filter(a, b));
}

TEST_F(CharacterControllerTest, HitsAreRecordedOnlyForGameObjectsThatHandleTheMessage)
{
    BoxCollider& self = MakeControllerBox("Self", 0, Vector3f(0, 0, 0));
    BoxCollider& other = MakeControllerBox("Other", 0, Vector3f(5, 0, 0));
    BoxCollider& wall = MakeBox("Wall", Vector3f(-5, 0, 0));
    TestController controller(ActorOfBox(self), self);
    TestController otherController(ActorOfBox(other), other);
    ControllerHitReport report;

    PxControllerShapeHit shapeHit;
    shapeHit.controller = &controller;
    shapeHit.shape = wall.GetShape();
    // Each coordinate is exact in binary, so the recorded float vector can be compared without a
    // tolerance.
    shapeHit.worldPos.x = 1.5;
    shapeHit.worldPos.y = -2.25;
    shapeHit.worldPos.z = 4.0;
    shapeHit.worldNormal = PxVec3(1, 0, 0);
    shapeHit.dir = PxVec3(-1, 0, 0);
    shapeHit.length = 0.75f;
    report.onShapeHit(shapeHit);
    EXPECT_TRUE(report.GetHits().empty()) << "nothing on the game object handles the message";

    Listen(self.GetGameObject());
    report.onShapeHit(shapeHit);
    PxControllersHit controllerHit;
    controllerHit.controller = &controller;
    controllerHit.other = &otherController;
    report.onControllerHit(controllerHit);
    // An obstacle has no collider to name, so the list stays at two: the wall and the other
    // controller.
    report.onObstacleHit(PxControllerObstacleHit());
    ASSERT_EQ(report.GetHits().size(), 2u);
    const ControllerHitRecord& first = report.GetHits()[0];
    EXPECT_EQ(first.touched, &wall);
    EXPECT_EQ(first.point, Vector3f(1.5f, -2.25f, 4.0f));
    EXPECT_EQ(first.normal, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(first.direction, Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(first.length, 0.75f);
    EXPECT_EQ(report.GetHits()[1].touched, &other);
    report.ClearHits();
    EXPECT_TRUE(report.GetHits().empty());
}
} // namespace
