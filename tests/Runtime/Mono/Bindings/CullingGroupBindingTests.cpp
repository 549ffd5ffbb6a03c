/*
 * Checks the life of a script's culling group and the events it sends back to managed code. Each
 * test links a managed group to a native one, then either disposes of it or runs a culling pass
 * whose state changes reach a managed delegate. The shared list of native groups shows whether a
 * group was really freed.
 */
#include "Managed/CorvaEngine/RuntimeHandles.h"
#include "Runtime/GI/CullingGroup.h"
#include "Runtime/Mono/Bindings/CullingGroupBindings.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
const char kNotDisposed[] = "Culling group was not disposed. You have to call Dispose explicitly from the main "
                            "thread. This will likely result in a crash.";

// The delegate below is made with a null target, so the callback finds its list through this
// pointer. It must be set before any event is sent.
std::vector<CorvaEngine::CullingGroupEvent>* s_Received = nullptr;

void OnStateChanged(System::Object*, CorvaEngine::CullingGroupEvent event)
{
    s_Received->push_back(event);
}

class CullingGroupBindingTest : public BindingSceneTest
{
protected:
    CullingGroupBindingTest() { CreateCullingGroupList(); }

    // A script's group: the managed object holding its native one.
    CorvaEngine::CullingGroup* Constructed()
    {
        auto* managed = static_cast<CorvaEngine::CullingGroup*>(CorvaEngine::CullingGroup::StaticClass()->New());
        CullingGroup* native = CORVA_NEW(CullingGroup, kMemCulling)();
        // The two halves point at each other: the native group needs the managed object to send it
        // events, and the managed one needs m_Ptr to free the native group. Dispose or
        // FinalizerFailure must follow to release it.
        native->SetManagedObject(reinterpret_cast<ScriptingObjectPtr>(managed));
        native->SetEnabled(true);
        managed->m_Ptr.value = native;
        return managed;
    }
};

TEST_F(CullingGroupBindingTest, DisposeFreesTheNativeGroupAndClearsTheField)
{
    CorvaEngine::CullingGroup* group = Constructed();
    ASSERT_EQ(GetCullingGroups().size(), 1u);
    group->Dispose();
    EXPECT_EQ(group->m_Ptr.value, nullptr);
    EXPECT_TRUE(GetCullingGroups().empty());
    // A second call finds nothing to free.
    group->Dispose();
    EXPECT_EQ(group->m_Ptr.value, nullptr);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(CullingGroupBindingTest, FinalizerFailureLogsItsErrorThenDisposes)
{
    CorvaEngine::CullingGroup* group = Constructed();
    group->FinalizerFailure();
    EXPECT_EQ(log.Count(kNotDisposed), 1);
    EXPECT_EQ(group->m_Ptr.value, nullptr);
    EXPECT_TRUE(GetCullingGroups().empty());
    // Already disposed: the message again, nothing freed.
    group->FinalizerFailure();
    EXPECT_EQ(log.Count(kNotDisposed), 2);
}

TEST_F(CullingGroupBindingTest, EventsReachTheManagedStateCallbackThroughSendEvents)
{
    std::vector<CorvaEngine::CullingGroupEvent> received;
    s_Received = &received;
    CorvaEngine::CullingGroup* managed = Constructed();
    managed->m_OnStateChanged = CorvaEngine::CullingStateCallback::New(nullptr, &OnStateChanged);
    CullingGroup& native = *static_cast<CullingGroup*>(managed->m_Ptr.value);
    const Vector4f spheres[2] = {Vector4f(0, 0, 0, 1), Vector4f(100, 0, 0, 1)};
    native.SetBoundingSpheres(spheres, 2, 2);
    // Matches the camera's instanceID below, so this camera's pass is the one that updates the
    // group.
    native.SetTargetCamera(5);
    // The plane keeps points where -x + 10 is positive. The sphere at the origin gives 10 and is
    // visible; the one at x = 100 gives -90, far beyond its radius of 1, and is not.
    const Plane planes[1] = {Plane(-1, 0, 0, 10)};
    CullingGroupCamera camera;
    camera.planes = planes;
    camera.planeCount = 1;
    camera.instanceID = 5;
    CullCullingGroups(camera);
    managed->Dispose();
    s_Received = nullptr;
    // Only sphere 0 changes state, from 0 to 0x80. The hidden sphere stays as it was and sends no
    // event.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].m_Index, 0);
    EXPECT_EQ(received[0].m_PrevState, 0);
    EXPECT_EQ(received[0].m_ThisState, 0x80);
}
} // namespace
} // namespace BindingTests
