// A script makes a controller playable in a graph through the managed value
// and reaches the node's calls through its members.

#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <bit>

namespace ControllerPlayableScriptTests
{
namespace
{
namespace Anim = CorvaEngine::Animations;
namespace Play = CorvaEngine::Playables;

// Gives each test an empty graph in a newly created director runtime and a native controller to
// play in it. The graph is kept twice: as the native pointer and as the managed value that scripts
// would pass around.
class ControllerPlayableScriptTest : public testing::Test
{
protected:
    ControllerPlayableScriptTest() : m_Mono({kCorvaEngineImageName})
    {
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
        m_NativeGraph = CreatePlayableGraph(*GetDirectorRuntime());
        // The managed graph value and the native handle share one representation. bit_cast
        // compiles only while their sizes match, so a change to one layout alone that alters its
        // size breaks the build here.
        graph = std::bit_cast<Play::PlayableGraph>(GetGraphHandle(*m_NativeGraph));
        controller = static_cast<RuntimeAnimatorController*>(
            CreateObjectFromType(RuntimeAnimatorController::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        controller->Reset();
    }
    ~ControllerPlayableScriptTest() override
    {
        // The order matters. The graph goes first and its pending commands are processed while the
        // controller its nodes run still exists; the runtime is torn down last. A new runtime is
        // then created, so one is in place after the test.
        DestroyGraph(std::bit_cast<PlayableGraphHandle>(graph));
        GetDirectorRuntime()->ProcessGraphCommands();
        DestroySingleObject(controller);
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
    }

    // Returns null when the handle's node is of another type, so callers must check the result
    // before using it.
    static ::AnimatorControllerPlayable* NodeOf(const Play::PlayableHandle& handle)
    {
        return dynamic_cast<::AnimatorControllerPlayable*>(std::bit_cast<PlayableHandle>(handle).Get());
    }

private:
    // Declared ahead of m_Mono, so the manager table is set up before the scripting manager loads
    // and outlives it on the way down.
    ManagerTableScope m_Table;
    ScriptingTests::LoadedMonoManager m_Mono;
    PlayableGraph* m_NativeGraph = nullptr;

protected:
    Play::PlayableGraph graph;
    RuntimeAnimatorController* controller = nullptr;
};

TEST_F(ControllerPlayableScriptTest, CreateMakesANodeRunningTheControllerThatTheMembersReach)
{
    auto* managedController =
        static_cast<CorvaEngine::RuntimeAnimatorController*>(GetOrCreateScriptingWrapper(controller));
    ASSERT_NE(managedController, nullptr);
    Anim::AnimatorControllerPlayable made = Anim::AnimatorControllerPlayable::Create(graph, managedController);
    Play::PlayableHandle handle = made.GetHandle();
    ASSERT_TRUE(handle.IsValid());
    EXPECT_TRUE(handle.IsPlayableOfType<Anim::AnimatorControllerPlayable>());
    ::AnimatorControllerPlayable* node = NodeOf(handle);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetController(), controller);
    // The same wrapper comes back for the native controller, so comparing the managed pointers is
    // enough.
    EXPECT_EQ(Anim::AnimatorControllerPlayable::GetAnimatorControllerInternal(&handle), managedController);

    // Through the generic playable and back: the checked constructor takes
    // the node's own handle.
    const Anim::AnimatorControllerPlayable back =
        Anim::AnimatorControllerPlayable::op_Explicit(Anim::AnimatorControllerPlayable::op_Implicit(made));
    // `back` is a separate value, so Equals is what shows that both conversions kept the handle.
    EXPECT_TRUE(back.Equals(made));

    // Without a controller the node is made all the same, with nothing to
    // run: no layers, and a parameter call warns that nothing is set up.
    Anim::AnimatorControllerPlayable empty = Anim::AnimatorControllerPlayable::Create(graph, nullptr);
    Play::PlayableHandle emptyHandle = empty.GetHandle();
    ASSERT_TRUE(emptyHandle.IsValid());
    // Each Create adds its own node, even in the same graph.
    EXPECT_FALSE(Play::PlayableHandle::op_Equality(emptyHandle, handle));
    EXPECT_EQ(Anim::AnimatorControllerPlayable::GetAnimatorControllerInternal(&emptyHandle), nullptr);
    EXPECT_EQ(empty.GetLayerCount(), 0);
    // Capturing starts after the node is made, so the single expected warning belongs to SetFloat.
    LogCapture capture;
    empty.SetFloat(System::String::New("Speed"), 1.0f);
    EXPECT_EQ(capture.Count("Animator has not been initialized."), 1u) << capture.Text();
}
} // namespace
} // namespace ControllerPlayableScriptTests
