#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

namespace
{
TEST(PhysicsModule, TheBuildsRegistrarListCarriesTheModule)
{
    const ModuleRegistrarList& list = GetModuleRegistrarList();
    bool found = false;
    for (size_t i = 0; i < list.count; ++i)
        found |= list.registrars[i] == &RegisterPhysicsModule;
    EXPECT_TRUE(found);
}

class PhysicsModuleTest : public PhysicsStepTest
{
protected:
    void SetUp() override
    {
        PhysicsStepTest::SetUp();
        m_Running = GetIPhysics();
        SetIPhysics(nullptr);
        RegisterPhysicsModule(m_Callbacks);
        m_Callbacks.moduleInitializeHooks.Invoke();
    }
    void TearDown() override
    {
        m_Callbacks.moduleCleanupHooks.Invoke();
        SetIPhysics(m_Running);
        PhysicsStepTest::TearDown();
    }

    GlobalCallbacks m_Callbacks{};
    IPhysics* m_Running = nullptr;
};

TEST_F(PhysicsModuleTest, ItsHooksRegisterTheModuleOnceAndNullAtShutdown)
{
    IPhysics* module = GetIPhysics();
    ASSERT_NE(nullptr, module);
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_EQ(module, GetIPhysics()) << "a second start keeps the running module";
    m_Callbacks.moduleCleanupHooks.Invoke();
    EXPECT_EQ(nullptr, GetIPhysics());
    m_Callbacks.moduleInitializeHooks.Invoke();
    EXPECT_NE(nullptr, GetIPhysics());
}

TEST_F(PhysicsModuleTest, BodyStateVelocityAndKinematicStateReachTheBody)
{
    IPhysics& physics = *GetIPhysics();
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 1.0f, 0.0f));
    const PhysicsBodyState state{Vector3f(1.0f, 2.0f, 3.0f), QuaternionFromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.5f),
                                 Vector3f(4.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    physics.SetBodyState(body, state);
    PhysicsBodyState read{};
    physics.GetBodyState(body, read);
    EXPECT_TRUE(NearVector(read.position, state.position));
    EXPECT_TRUE(NearQuat(ToPxQuat(read.rotation), state.rotation));
    EXPECT_TRUE(NearVector(read.velocity, state.velocity));
    EXPECT_TRUE(NearVector(read.angularVelocity, state.angularVelocity));
    EXPECT_TRUE(NearVector(physics.GetBodyVelocity(body), state.velocity));
    EXPECT_FALSE(physics.GetBodyIsKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics.GetBodyIsKinematic(body));
    EXPECT_TRUE(NearVector(physics.GetGravity(), m_Manager->m_Gravity));
}

TEST_F(PhysicsModuleTest, ARefusedStateIsReportedAndChangesNothing)
{
    Rigidbody& body = MakeBoxBody("Body", Vector3f(0.0f, 1.0f, 0.0f));
    PhysicsBodyState state{Vector3f(std::nanf(""), 0.0f, 0.0f), Quaternionf::identity, Vector3f::zero, Vector3f::zero};
    LoggedEntries log;
    GetIPhysics()->SetBodyState(body, state);
    EXPECT_EQ(1u, log.Count("position"));
    EXPECT_TRUE(NearVector(FromPxVec(body.GetActor()->getGlobalPose().p), Vector3f(0.0f, 1.0f, 0.0f)));
}

TEST_F(PhysicsModuleTest, WithoutTheManagedCollisionClassNoScriptValueIsMade)
{
    Collision collision;
    EXPECT_EQ(nullptr, GetIPhysics()->CreateScriptCollision(collision));
}
} // namespace
