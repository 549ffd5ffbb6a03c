/*
 * Checks scripts' playable values, outputs and assets against a live native graph. The fixture
 * makes the graph on the native side and copies its handle into the value a script would hold, so
 * a test can call the managed API and then read the effect from the native node. Calls that should
 * fail go through RaisedBy, which turns the exception into strings to compare. The director
 * runtime is replaced before and after each test, so no graph carries over from one to the next.
 */
#include "Managed/CorvaEngine/Audio/AudioPlayables.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Managed/CorvaEngine/Playables/AnimationPlayables.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Managed/CorvaEngine/Playables/PlayableAsset.h"
#include "Managed/CorvaEngine/Playables/PlayableBehaviour.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace PlayableValueApiTests
{
namespace
{
namespace Anim = CorvaEngine::Animations;
namespace Play = CorvaEngine::Playables;

// What a guarded call raised, copied into plain strings. All stay empty when nothing was raised,
// so a check for an expected class name also fails when the call returned normally.
struct Raised
{
    std::string className;
    std::string message;
    std::string parameter;
};

// Runs the body under the runtime's guard, which hands back the exception, or null when there was
// none, instead of letting it unwind into the test.
Raised RaisedBy(const std::function<void()>& body)
{
    Raised raised;
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        raised.className = exception->GetClass()->GetName();
        raised.message = System::String::ToUtf8(exception->GetMessage());
        // The static cast below is unchecked, so the class test has to come first. A null
        // parameter name leaves the field empty.
        if (exception->GetClass()->IsSubclassOf(&System::ArgumentException::s_Class))
            if (System::String* name = static_cast<System::ArgumentException*>(exception)->GetParamName())
                raised.parameter = System::String::ToUtf8(name);
    }
    return raised;
}

// The box takes the static type T as its class. Two handle types with the same bits therefore give
// boxes of different classes, which the equality tests rely on.
template <class T> System::Object* Boxed(const T& value)
{
    return Nakri::Box<T>::New(value);
}

// Holds one graph in a director runtime of its own and converts between the managed and native
// forms of a handle.
class PlayableValueApiTest : public testing::Test
{
protected:
    PlayableValueApiTest() : m_Mono({kCorvaEngineImageName})
    {
        // Whatever runtime was there is dropped first, so the graph made below is the first one in
        // its runtime.
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
        nativeGraph = CreatePlayableGraph(*GetDirectorRuntime());
        const PlayableGraphHandle handle = GetGraphHandle(*nativeGraph);
        // bit_cast compiles only for trivially copyable types of the same size, so a size change
        // in either form stops the build here. It doesn't compare the order of fields, which must
        // be kept equal by hand.
        graph = std::bit_cast<Play::PlayableGraph>(handle);
    }
    ~PlayableValueApiTest() override
    {
        // The order matters: the graph is destroyed through its handle, then the commands are
        // processed while the runtime still exists, and only then is the runtime replaced. A new
        // one is left behind for tests that expect to find it.
        DestroyGraph(std::bit_cast<PlayableGraphHandle>(graph));
        GetDirectorRuntime()->ProcessGraphCommands();
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
    }

    // Resolves a script's handle to its node. Tests dereference the result at once, so pass only
    // handles of live nodes.
    static Playable* Native(const Play::PlayableHandle& handle) { return std::bit_cast<PlayableHandle>(handle).Get(); }
    Play::PlayableHandle Managed(Playable& playable) const
    {
        return std::bit_cast<Play::PlayableHandle>(GetPlayableHandle(playable));
    }

private:
    // Built in this order and destroyed in reverse, so the manager table is in place before the
    // Mono manager loads and outlasts it. Both are ready before the constructor body touches the
    // director.
    ManagerTableScope m_Table;
    ScriptingTests::LoadedMonoManager m_Mono;

protected:
    // One graph in two forms: this value goes to the managed calls, and nativeGraph to native
    // calls such as AddPlayable.
    Play::PlayableGraph graph;
    PlayableGraph* nativeGraph = nullptr;
};

TEST_F(PlayableValueApiTest, HandlesAreEqualByAddressAndVersionOnly)
{
    // Comparing and hashing don't follow the address, so a local's address will do. It is no node,
    // and nothing in this test may resolve the handle.
    int anchor = 0;
    void* const address = &anchor;
    const Play::PlayableHandle handle{{address}, 12};
    struct Case
    {
        const char* name;
        System::Object* other;
        bool equal;
    };
    // Each row differs from the handle in one respect: the version (13 for 12), the address, or
    // the boxed class with the same contents. The playable row shows that Equals doesn't unwrap a
    // value to the handle inside it.
    const Case cases[] = {
        {"same fields", Boxed(Play::PlayableHandle{{address}, 12}), true},
        {"other version", Boxed(Play::PlayableHandle{{address}, 13}), false},
        {"other address", Boxed(Play::PlayableHandle{{nullptr}, 12}), false},
        {"an output handle with the same fields", Boxed(Play::PlayableOutputHandle{{address}, 12}), false},
        {"a playable holding the handle", Boxed(Play::Playable(handle)), false},
        {"null", nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handle.Equals(c.other), c.equal);
    }
    EXPECT_TRUE(Play::PlayableHandle::op_Equality(handle, Play::PlayableHandle{{address}, 12}));
    EXPECT_TRUE(Play::PlayableHandle::op_Inequality(handle, Play::PlayableHandle{{address}, 11}));
    const Play::PlayableOutputHandle output{{address}, 12};
    EXPECT_TRUE(output.Equals(Boxed(Play::PlayableOutputHandle{{address}, 12})));
    EXPECT_FALSE(output.Equals(Boxed(handle)));

    // The address's hash XOR the version's: equal values hash alike, the
    // version shows in the hash.
    EXPECT_EQ(handle.GetHashCode(), Play::PlayableHandle({{address}, 12}).GetHashCode());
    // If the hash is h ^ version, then h ^ 12 ^ 12 ^ 13 leaves h ^ 13, the hash of the same
    // address at version 13. The check needs no knowledge of h itself.
    EXPECT_EQ(handle.GetHashCode() ^ 12 ^ 13, Play::PlayableHandle({{address}, 13}).GetHashCode());
    // A null address adds 0 to the hash, which leaves the null handle's version: 0 ^ 10 = 10.
    EXPECT_EQ(Play::PlayableHandle::get_Null().GetHashCode(), 10);
    EXPECT_EQ(output.GetHashCode(), handle.GetHashCode());
}

// Null values are told from default ones by their version, and each sort has its own error: null
// playables, null outputs and handles that were never made raise three different classes.
TEST_F(PlayableValueApiTest, NullValuesAreInvalidAndRaiseTheNullErrors)
{
    struct Case
    {
        const char* name;
        Play::PlayableHandle handle;
        int32_t version;
    };
    const Case playables[] = {
        {"PlayableHandle.Null", Play::PlayableHandle::get_Null(), 10},
        {"Playable.Null", Play::Playable::get_Null().GetHandle(), 10},
        {"AnimationLayerMixerPlayable.Null", Anim::AnimationLayerMixerPlayable::get_Null().GetHandle(), 10},
        {"AnimationOffsetPlayable.Null", Anim::AnimationOffsetPlayable::get_Null().GetHandle(), 10},
        {"AnimatorControllerPlayable.Null", Anim::AnimatorControllerPlayable::get_Null().GetHandle(), 10},
    };
    for (const Case& c : playables)
    {
        SCOPED_TRACE(c.name);
        Play::PlayableHandle handle = c.handle;
        EXPECT_EQ(handle.m_Handle.value, nullptr);
        EXPECT_EQ(handle.m_Version, c.version);
        EXPECT_FALSE(handle.IsValid());
        const Raised raised = RaisedBy([&] { handle.GetInputCount(); });
        EXPECT_EQ(raised.className, "ArgumentNullException");
        // The text is looked for in the parameter name because ArgumentNullException's constructor
        // with a single string stores that string as the name, not as the message.
        EXPECT_NE(raised.parameter.find("is null"), std::string::npos);
    }
    const Play::PlayableOutputHandle outputs[] = {
        Play::PlayableOutputHandle::get_Null(), Play::PlayableOutput::get_Null().GetHandle(),
        Play::ScriptPlayableOutput::get_Null().GetHandle(), Anim::AnimationPlayableOutput::get_Null().GetHandle()};
    for (Play::PlayableOutputHandle output : outputs)
    {
        EXPECT_EQ(output.m_Handle.value, nullptr);
        // The largest int32_t, where null playables have 10.
        EXPECT_EQ(output.m_Version, 2147483647);
        EXPECT_FALSE(output.IsValid());
        EXPECT_EQ(RaisedBy([&] { output.GetPlayableOutputType(); }).className, "NullReferenceException");
    }
    // A default handle asks for the Create method instead.
    Play::PlayableHandle unmade{};
    // Class names are compared whole, so the ArgumentNullException of a null handle, though
    // derived from ArgumentException, would not pass here.
    EXPECT_EQ(RaisedBy([&] { unmade.GetInputCount(); }).className, "ArgumentException");
}

// Values are made and changed through the managed calls, and most results are read back from the
// native node, so a setter that changed only the managed copy would be noticed.
TEST_F(PlayableValueApiTest, GraphsMakePlayablesAndScriptOutputs)
{
    Play::PlayableHandle made = graph.CreatePlayableHandle();
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(Native(made)->GetOutputKind(), int32_t(kAnyOutputKind));

    Play::Playable playable = Play::Playable::Create(graph, 3);
    EXPECT_EQ(playable.GetHandle().GetInputCount(), 3);
    EXPECT_TRUE(playable.IsPlayableOfType<Play::Playable>());

    // The generic setters reach the handle of any playable value.
    Anim::AnimationMixerPlayable mixer = Anim::AnimationMixerPlayable::Create(graph, 1, false);
    Play::PlayableExtensions::SetInputCount(mixer, 4);
    Play::PlayableExtensions::SetDuration(mixer, 2.5);
    // Create gave the mixer one input, so a count of 4 can only come from the setter.
    EXPECT_EQ(Native(mixer.GetHandle())->GetInputCount(), 4);
    // 2.5, like 0.75 below, has an exact binary form, so these doubles can be compared with
    // EXPECT_EQ.
    EXPECT_EQ(Native(mixer.GetHandle())->GetDuration(), 2.5);

    // Play state through the handle, as the enumeration's values.
    Play::PlayableHandle handle = playable.GetHandle();
    // Paused comes first and Playing second, so the later check can't pass on the state the
    // earlier one left.
    handle.SetPlayState(Play::PlayState::Paused);
    EXPECT_EQ(handle.GetPlayState(), Play::PlayState::Paused);
    EXPECT_EQ(Native(handle)->GetPlayState(), kPlayStatePaused);
    handle.SetPlayState(Play::PlayState::Playing);
    EXPECT_EQ(Native(handle)->GetPlayState(), kPlayStatePlaying);
    handle.SetTime(0.75);
    EXPECT_EQ(Native(handle)->GetTime(), 0.75);

    Play::ScriptPlayableOutput output = Play::ScriptPlayableOutput::Create(graph, System::String::New("Script"));
    ASSERT_TRUE(output.GetHandle().IsValid());
    EXPECT_TRUE(Play::PlayableOutputHandle(output.GetHandle()).IsPlayableOutputOfType<Play::ScriptPlayableOutput>());
    // A round trip: the implicit conversion widens the script output to the generic one, the
    // explicit conversion narrows it again, and the handle must come through unchanged.
    const Play::PlayableOutput generic = Play::ScriptPlayableOutput::op_Implicit(output);
    EXPECT_TRUE(Play::PlayableOutputHandle::op_Equality(Play::ScriptPlayableOutput::op_Explicit(generic).GetHandle(),
                                                        output.GetHandle()));

    // A graph value that was never made raises before anything is made.
    Play::PlayableGraph unmade{};
    EXPECT_EQ(RaisedBy([&] { unmade.CreatePlayableHandle(); }).className, "InvalidOperationException");
    EXPECT_EQ(RaisedBy([&] { Play::ScriptPlayableOutput::Create(unmade, System::String::New("x")); }).className,
              "InvalidOperationException");
}

// Asks each node every type question. It must say yes to exactly the kinds listed for it, so a
// test that accepts too much fails just like one that misses its own kind.
TEST_F(PlayableValueApiTest, TypeTestsNameTheNodesKind)
{
    // The script node is made natively with PlayableBehaviour as its class, which is what the last
    // question below compares. It joins the graph before Managed takes its handle.
    Playable& script = *CORVA_NEW(Playable, kMemDirector)(&Play::PlayableBehaviour::s_Class, kAnyOutputKind);
    AddPlayable(*nativeGraph, script);
    struct Node
    {
        const char* name;
        Play::PlayableHandle handle;
        // Which of the tests below answer true.
        std::vector<int> kinds;
    };
    const std::vector<Node> nodes = {
        {"plain", Play::Playable::Create(graph, 0).GetHandle(), {0}},
        {"clip", Anim::AnimationClipPlayable::Create(graph, nullptr).GetHandle(), {1}},
        {"mixer", Anim::AnimationMixerPlayable::Create(graph, 0, false).GetHandle(), {2}},
        {"layer mixer", Anim::AnimationLayerMixerPlayable::Create(graph, 0).GetHandle(), {3}},
        {"offset",
         Anim::AnimationOffsetPlayable::Create(graph, CorvaEngine::Vector3{}, CorvaEngine::Quaternion{0, 0, 0, 1}, 0)
             .GetHandle(),
         {4}},
        {"script", Managed(script), {7}},
    };
    for (const Node& node : nodes)
    {
        SCOPED_TRACE(node.name);
        Play::PlayableHandle handle = node.handle;
        // The position of an answer is the number used in kinds: 0 plain, 1 clip, 2 mixer, 3 layer
        // mixer, 4 offset, 5 and 6 the audio kinds, which no node here has, and 7 the script
        // class. Add new questions at the end, or the numbers in nodes no longer fit.
        const bool answers[] = {
            handle.IsPlayableOfType<Play::Playable>(),
            handle.IsPlayableOfType<Anim::AnimationClipPlayable>(),
            handle.IsPlayableOfType<Anim::AnimationMixerPlayable>(),
            handle.IsPlayableOfType<Anim::AnimationLayerMixerPlayable>(),
            handle.IsPlayableOfType<Anim::AnimationOffsetPlayable>(),
            handle.IsPlayableOfType<CorvaEngine::Audio::AudioClipPlayable>(),
            handle.IsPlayableOfType<CorvaEngine::Audio::AudioMixerPlayable>(),
            handle.GetPlayableType() == Play::PlayableBehaviour::s_Class.GetSystemType(),
        };
        for (int kind = 0; kind < int(std::size(answers)); ++kind)
        {
            // For the clip, with kinds {1}, only answer 1 is found in the list and must be true;
            // the other seven must be false.
            const bool expected = std::find(node.kinds.begin(), node.kinds.end(), kind) != node.kinds.end();
            EXPECT_EQ(answers[kind], expected) << "test " << kind;
        }
    }

    Play::PlayableOutputHandle scriptOutput =
        Play::ScriptPlayableOutput::Create(graph, System::String::New("s")).GetHandle();
    Play::PlayableOutputHandle animationOutput =
        Anim::AnimationPlayableOutput::Create(graph, System::String::New("a"), nullptr).GetHandle();
    EXPECT_TRUE(scriptOutput.IsPlayableOutputOfType<Play::ScriptPlayableOutput>());
    EXPECT_FALSE(scriptOutput.IsPlayableOutputOfType<Anim::AnimationPlayableOutput>());
    EXPECT_FALSE(scriptOutput.IsPlayableOutputOfType<CorvaEngine::Audio::AudioPlayableOutput>());
    EXPECT_TRUE(animationOutput.IsPlayableOutputOfType<Anim::AnimationPlayableOutput>());
    EXPECT_FALSE(animationOutput.IsPlayableOutputOfType<Play::ScriptPlayableOutput>());
    // The checked constructor of the script output.
    const Raised cast = RaisedBy([&] { Play::ScriptPlayableOutput{animationOutput}; });
    EXPECT_EQ(cast.className, "InvalidCastException");
    // The message has to name the type that was asked for, so a cast error from some other
    // conversion doesn't pass.
    EXPECT_NE(cast.message.find("ScriptPlayableOutput"), std::string::npos);
}

TEST_F(PlayableValueApiTest, ControllerPlayablesTakeOneValidHandle)
{
    Play::PlayableHandle plain = Play::Playable::Create(graph, 0).GetHandle();
    // A valid handle of another kind.
    const Raised cast = RaisedBy([&] { Anim::AnimatorControllerPlayable{plain}; });
    EXPECT_EQ(cast.className, "InvalidCastException");
    EXPECT_NE(cast.message.find("AnimatorControllerPlayable"), std::string::npos);
    // Invalid handles are kept.
    Anim::AnimatorControllerPlayable controller(Play::PlayableHandle::get_Null());
    // Version 10 shows that the null handle was stored as given, not replaced by a default one.
    EXPECT_EQ(controller.GetHandle().m_Version, 10);

    // A second assignment over a valid handle raises and keeps the first:
    // the value is forced valid here by writing a live controller-kind handle.
    Anim::AnimatorControllerPlayable held = Anim::AnimatorControllerPlayable::get_Null();
    // The field is written directly because the constructor refuses this handle, as the first
    // check shows.
    held.m_Handle = plain;
    const Raised again = RaisedBy([&] { held.AssignHandle(Play::PlayableHandle::get_Null()); });
    EXPECT_EQ(again.className, "InvalidOperationException");
    EXPECT_NE(again.message.find("AssignHandle"), std::string::npos);
    // The failed assignment must leave the old handle in place, so the check for a valid handle
    // has to come before the write.
    EXPECT_TRUE(Play::PlayableHandle::op_Equality(held.GetHandle(), plain));

    // The list forms test their list before any call: the null handle would
    // raise its own error otherwise.
    for (bool current : {true, false})
    {
        SCOPED_TRACE(current);
        const Raised raised = RaisedBy(
            [&]
            {
                if (current)
                    controller.GetCurrentAnimatorClipInfo(0, nullptr);
                else
                    controller.GetNextAnimatorClipInfo(0, nullptr);
            });
        EXPECT_EQ(raised.className, "ArgumentNullException");
        // The class alone proves little, since the controller's null handle can also lead to an
        // ArgumentNullException. The parameter name shows that the list check raised it.
        EXPECT_EQ(raised.parameter, "clips");
    }
}

TEST_F(PlayableValueApiTest, PlayableAssetEntryPointsAndBindings)
{
    // An asset without its engine object counts as destroyed: the null
    // playable is written over whatever the result held.
    auto* asset = static_cast<Play::PlayableAsset*>(Play::PlayableAsset::StaticClass()->New());
    ASSERT_NE(asset, nullptr);
    // The asset without an engine object and the plain null pointer must end the same way.
    for (Play::PlayableAsset* candidate : {asset, static_cast<Play::PlayableAsset*>(nullptr)})
    {
        // Starts with a non-null address and version 77, so finding the null handle afterwards
        // proves that the call wrote to it.
        Play::Playable result(Play::PlayableHandle{{&result}, 77});
        Play::PlayableAsset::Internal_CreatePlayable(candidate, graph, nullptr, System::IntPtr{&result});
        EXPECT_TRUE(Play::PlayableHandle::op_Equality(result.GetHandle(), Play::PlayableHandle::get_Null()));
    }
    double duration = 0.0;
    // The result comes back through the raw address. The duration starts at 0.0, so infinity must
    // have been written by the call.
    Play::PlayableAsset::Internal_GetPlayableAssetDuration(asset, System::IntPtr{&duration});
    EXPECT_EQ(duration, std::numeric_limits<double>::infinity());
    // Unlike creation, which accepts a null asset and writes the null playable, the duration call
    // raises for one.
    EXPECT_EQ(
        RaisedBy([&] { Play::PlayableAsset::Internal_GetPlayableAssetDuration(nullptr, System::IntPtr{&duration}); })
            .className,
        "NullReferenceException");

    // Both entry points are found by name on the class.
    const Nakri::ClassInfo* klass = Play::PlayableAsset::StaticClass();
    // The number is the parameter count and must match the calls above: asset, graph, a third
    // argument and the result address make 4; asset and result address make 2.
    EXPECT_NE(FindScriptingMethod(klass, "Internal_CreatePlayable", 4), nullptr);
    EXPECT_NE(FindScriptingMethod(klass, "Internal_GetPlayableAssetDuration", 2), nullptr);

    EXPECT_EQ(Play::PlayableBinding::get_None()->GetLength(), 0);
    // Compares pointers: the same empty array is returned both times, not a new one for each call.
    EXPECT_EQ(Play::PlayableBinding::get_None(), Play::PlayableBinding::get_None());
    EXPECT_EQ(Play::PlayableBinding::get_DefaultDuration(), std::numeric_limits<double>::infinity());

    // The source type is a runtime type: the record has no native form.
    Play::PlayableBinding binding;
    binding.m_StreamName = System::String::New("Animation");
    binding.m_SourceBindingType = Play::PlayableAsset::StaticClass()->GetSystemType();
    unsigned char native[64] = {};
    const Raised refused = RaisedBy(
        [&]
        { System::Runtime::InteropServices::Marshal::StructureToPtr(Boxed(binding), System::IntPtr{native}, false); });
    EXPECT_EQ(refused.className, "MarshalDirectiveException");
    // The error names the field by C#'s storage name for an auto-property, not by the C++ member
    // m_SourceBindingType. The message is streamed so that a mismatch shows the actual text.
    EXPECT_NE(refused.message.find("<sourceBindingType>k__BackingField"), std::string::npos) << refused.message;
}
} // namespace
} // namespace PlayableValueApiTests
