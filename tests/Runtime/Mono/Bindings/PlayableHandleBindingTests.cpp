/*
 * Tests the native functions registered for playable graphs, playables and outputs: which managed
 * exception each raises for a bad handle, and what it does to the native object for a live one.
 * The fixture replaces the director runtime before and after a test and destroys the graphs made
 * through NewGraph. A test makes native objects, passes their handles through Managed to a
 * Registered call, and runs the calls that may raise inside RunCall, which turns the exception
 * into an Outcome to compare with the expected one. Registered calls use the names of the managed
 * members, so a renamed binding has to be renamed here too.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Bindings/PlayableBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace PlayableBindingTests
{
namespace
{
using ManagedHandle = CorvaEngine::Playables::PlayableHandle;
using ManagedOutputHandle = CorvaEngine::Playables::PlayableOutputHandle;

// What a call raised: the class name, the message and, for argument
// exceptions, the parameter name; all empty when nothing was raised.
struct Outcome
{
    std::string className;
    std::string message;
    std::string parameter;

    // Compares all three strings exactly, so changing an exception text in the bindings breaks the
    // expectations below.
    bool operator==(const Outcome&) const = default;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// Outcome; without it a failed EXPECT_EQ could not print the three strings in this form.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << "{" << outcome.className << ", \"" << outcome.message << "\", \"" << outcome.parameter << "\"}";
}

// Runs the body under RunGuarded, which hands back the raised exception, or null when the body ran
// through. In the null case the Outcome keeps its empty strings and so equals kPasses.
Outcome RunCall(const std::function<void()>& body)
{
    Outcome outcome;
    if (System::Exception* raised = Nakri::RunGuarded(body))
    {
        outcome.className = raised->GetClass()->GetName();
        outcome.message = System::String::ToUtf8(raised->GetMessage());
        // Only argument exceptions have a parameter name, so this test must come before the
        // downcast. A null name leaves the parameter empty, which is what kDefaultPlayable expects
        // of its ArgumentException.
        if (raised->GetClass()->IsSubclassOf(&System::ArgumentException::s_Class))
            if (System::String* name = static_cast<System::ArgumentException*>(raised)->GetParamName())
                outcome.parameter = System::String::ToUtf8(name);
    }
    return outcome;
}

// Reinterprets the handle in place, without a copy: what the call writes through the pointer lands
// in the caller's native handle. This relies on the native and the managed struct having the same
// layout, and the pointer is good only as long as the handle passed in.
ManagedHandle* Managed(PlayableHandle& handle)
{
    return reinterpret_cast<ManagedHandle*>(&handle);
}
ManagedOutputHandle* Managed(PlayableOutputHandle& handle)
{
    return reinterpret_cast<ManagedOutputHandle*>(&handle);
}

// The registered function, found by name as the managed members find it.
template <class Signature> class Registered;
// The primary template has no definition, so only a function signature fits. For
// int32_t(ManagedHandle*), R becomes int32_t and A the single pointer type. The signature is
// spelled out by hand at each use and must match the native function registered under that name.
template <class R, class... A> class Registered<R(A...)>
{
public:
    explicit Registered(const char* name) : m_Call(name) {}
    R operator()(A... args) const { return m_Call(args...); }

private:
    CorvaEngine::InternalCall<R(A...)> m_Call;
};

class PlayableHandleBindingTest : public testing::Test
{
protected:
    // The members are built before this body runs, so the managed image is loaded by the time the
    // runtime is replaced. Starting from a new runtime keeps graphs left by earlier tests out of
    // this one.
    PlayableHandleBindingTest() : m_Mono({kCorvaEngineImageName})
    {
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
    }
    ~PlayableHandleBindingTest() override
    {
        // Includes graphs a test has destroyed itself, so DestroyGraph can get the same handle a
        // second time here.
        for (const PlayableGraphHandle& handle : m_Graphs)
            DestroyGraph(handle);
        // Has to run after the DestroyGraph calls and before the runtime goes away, so that
        // commands still queued are handled by the runtime that owns the graphs.
        GetDirectorRuntime()->ProcessGraphCommands();
        DestroyDirectorRuntime();
        // Leaves a fresh runtime behind for whatever runs next in the same process.
        CreateDirectorRuntime();
    }

    PlayableGraph& NewGraph()
    {
        PlayableGraph* graph = CreatePlayableGraph(*GetDirectorRuntime());
        // Recorded as a handle, not a pointer, so that the destructor can still name a graph that
        // was destroyed in the meantime.
        m_Graphs.push_back(GetGraphHandle(*graph));
        return *graph;
    }

    // A handle whose node was freed and handed to a newer playable.
    PlayableHandle StaleHandle(PlayableGraph& graph)
    {
        // The handle is copied before its playable is destroyed. The flush is what frees the node,
        // so it must come before the second creation. The replacement stays alive in the graph:
        // the stale handle therefore points at a node in use, and only the version tells the two
        // apart. The two expectations check that the node really was reused, since otherwise the
        // stale cases would test something else.
        const PlayableHandle stale = GetPlayableHandle(*CreatePlayableInGraph(graph, kAnyOutputKind));
        DestroyPlayable(graph, stale);
        FlushDestroyedPlayables(graph);
        const PlayableHandle reused = GetPlayableHandle(*CreatePlayableInGraph(graph, kAnyOutputKind));
        EXPECT_EQ(reused.node, stale.node);
        EXPECT_NE(reused.version, stale.version);
        return stale;
    }

private:
    // Members are destroyed in reverse order, so the manager table outlives the loaded managed
    // runtime, and both are still there while the destructor body runs.
    ManagerTableScope m_Table;
    ScriptingTests::LoadedMonoManager m_Mono;
    std::vector<PlayableGraphHandle> m_Graphs;
};

const Outcome kPasses{};
// Expected for a handle whose version is 0, as in a default-constructed one.
const Outcome kDefaultPlayable{"ArgumentException",
                               "The playable passed as an argument is invalid. To create a valid playable, please use "
                               "the appropriate Create method",
                               ""};
// Used as the expected parameter name, not as the message: the one-string constructor of
// ArgumentNullException takes a parameter name, so the text ends up there.
const char kNullPlayableText[] =
    "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you "
    "use them.";
// Expected when the node exists but its version is no longer the one in the handle.
const Outcome kStalePlayable{"InvalidOperationException",
                             "The playable passed as an argument is invalid. It may have been deleted.", ""};

// Crosses four handles with seven calls, 28 combinations in all. The live row proves that the
// arguments themselves raise nothing, so the exceptions in the other rows come from the handle.
TEST_F(PlayableHandleBindingTest, EveryCoreCallTestsItsPlayableFirst)
{
    PlayableGraph& graph = NewGraph();
    const PlayableHandle stale = StaleHandle(graph);
    Playable& live = *CreatePlayableInGraph(graph, kAnyOutputKind);
    live.SetInputCount(2);

    const Registered<System::Type*(ManagedHandle*)> typeOf("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetPlayableTypeOf");
    const Registered<int32_t(ManagedHandle*)> getState("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetPlayStateInternal");
    const Registered<void(ManagedHandle*, int32_t)> setState("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetPlayStateInternal");
    const Registered<void(ManagedHandle*, double)> setTime("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetTimeInternal");
    const Registered<void(ManagedHandle*, double)> setDuration("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetDurationInternal");
    const Registered<int32_t(ManagedHandle*)> getInputs("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetInputCountInternal");
    const Registered<void(ManagedHandle*, int32_t)> setInputs("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetInputCountInternal");

    struct Call
    {
        const char* name;
        // Gives calls of different signatures one shape: the lambdas bind the extra argument and
        // drop the result, as only the exception matters here.
        std::function<void(ManagedHandle*)> body;
    };
    const std::vector<Call> calls = {
        {"GetPlayableTypeOf", [&](ManagedHandle* h) { typeOf(h); }},
        {"GetPlayState", [&](ManagedHandle* h) { getState(h); }},
        {"SetPlayState", [&](ManagedHandle* h) { setState(h, kPlayStatePlaying); }},
        {"SetTime", [&](ManagedHandle* h) { setTime(h, 0.5); }},
        {"SetDuration", [&](ManagedHandle* h) { setDuration(h, 4.0); }},
        {"GetInputCount", [&](ManagedHandle* h) { getInputs(h); }},
        {"SetInputCount", [&](ManagedHandle* h) { setInputs(h, 2); }},
    };
    struct HandleCase
    {
        const char* name;
        PlayableHandle handle;
        Outcome expected;
    };
    const HandleCase handles[] = {
        {"default", PlayableHandle{}, kDefaultPlayable},
        {"null", kNullPlayableHandle, {"ArgumentNullException", "", kNullPlayableText}},
        {"stale", stale, kStalePlayable},
        {"live", GetPlayableHandle(live), kPasses},
    };
    for (const HandleCase& handleCase : handles)
    {
        for (const Call& call : calls)
        {
            SCOPED_TRACE(std::string(handleCase.name) + " " + call.name);
            // A fresh copy for each call, because Managed needs a mutable handle and no call
            // should see what an earlier one did to it.
            PlayableHandle handle = handleCase.handle;
            Outcome outcome = RunCall([&] { call.body(Managed(handle)); });
            // Only the class and the parameter name are fixed for the null case.
            if (handleCase.expected.className == "ArgumentNullException")
                outcome.message.clear();
            EXPECT_EQ(outcome, handleCase.expected);
        }
    }
}

// The same kinds of bad handle that make other calls raise must here just answer false, for
// playables and for outputs.
TEST_F(PlayableHandleBindingTest, IsValidAnswersWithoutRaising)
{
    const Registered<ScriptingBool(ManagedHandle*)> playableValid(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_IsValidInternal");
    const Registered<ScriptingBool(ManagedOutputHandle*)> outputValid(
        "CorvaEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_IsValidInternal");
    PlayableGraph& graph = NewGraph();
    const PlayableHandle stale = StaleHandle(graph);
    const PlayableHandle live = GetPlayableHandle(*CreatePlayableInGraph(graph, kAnyOutputKind));
    const PlayableOutputHandle output = GetOutputHandle(*CreateScriptOutput(graph, "out"));
    struct Case
    {
        const char* name;
        PlayableHandle playable;
        PlayableOutputHandle output;
        bool valid;
    };
    // The stale output is made by adding 1 to the version of a live one: its node is still in use,
    // so the false answer can only come from comparing versions.
    const Case cases[] = {
        {"default", {}, {}, false},
        {"null", kNullPlayableHandle, {nullptr, 2147483647u}, false},
        {"stale", stale, {output.node, output.version + 1}, false},
        {"live", live, output, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlayableHandle playable = c.playable;
        PlayableOutputHandle out = c.output;
        // Both start as the opposite of the expected answer, so a call that raises before
        // assigning fails the comparisons below as well.
        bool playableAnswer = !c.valid;
        bool outputAnswer = !c.valid;
        EXPECT_EQ(RunCall([&] { playableAnswer = playableValid(Managed(playable)).IsTrue(); }), kPasses);
        EXPECT_EQ(RunCall([&] { outputAnswer = outputValid(Managed(out)).IsTrue(); }), kPasses);
        EXPECT_EQ(playableAnswer, c.valid);
        EXPECT_EQ(outputAnswer, c.valid);
    }
}

// Covers the two creating calls, which test the graph, and the output type call, which tests the
// output. Null graphs and outputs raise NullReferenceException, unlike null playables, which raise
// ArgumentNullException.
TEST_F(PlayableHandleBindingTest, GraphAndOutputTestsRaiseInTheirOrder)
{
    const Registered<ScriptingBool(CorvaEngine::Playables::PlayableGraph*, ManagedHandle*)> createPlayable(
        "CorvaEngine.Playables.PlayableGraph::INTERNAL_CALL_CreatePlayableHandleInternal");
    const Registered<ScriptingBool(CorvaEngine::Playables::PlayableGraph*, System::String*, ManagedOutputHandle*)>
        createOutput("CorvaEngine.Playables.PlayableGraph::INTERNAL_CALL_CreateScriptOutputInternal");
    const Registered<System::Type*(ManagedOutputHandle*)> outputType(
        "CorvaEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_GetPlayableOutputTypeOf");

    PlayableGraph& graph = NewGraph();
    const PlayableGraphHandle liveGraph = GetGraphHandle(graph);
    PlayableGraph& doomed = NewGraph();
    const PlayableGraphHandle deletedGraph = GetGraphHandle(doomed);
    // No graph commands are processed before the calls below, so the handle has to count as
    // deleted as soon as DestroyGraph returns.
    DestroyGraph(deletedGraph);
    const PlayableOutputHandle liveOutput = GetOutputHandle(*CreateScriptOutput(graph, "out"));

    struct GraphCase
    {
        const char* name;
        PlayableGraphHandle graph;
        Outcome expected;
    };
    const GraphCase graphs[] = {
        {"default", {},
         {"InvalidOperationException",
          "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.", ""}},
        // A null record with version 0 is the default case: version first.
        {"null", {nullptr, 3},
         {"NullReferenceException",
          "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling "
          "methods on them.",
          ""}},
        {"deleted", deletedGraph,
         {"InvalidOperationException", "This PlayableGraph is invalid. It may have been deleted.", ""}},
        {"live", liveGraph, kPasses},
    };
    for (const GraphCase& c : graphs)
    {
        SCOPED_TRACE(c.name);
        PlayableGraphHandle handle = c.graph;
        auto* managedGraph = reinterpret_cast<CorvaEngine::Playables::PlayableGraph*>(&handle);
        // Default handles are invalid, so IsValid afterwards shows whether the call wrote a
        // handle: expected for the live graph only.
        PlayableHandle written{};
        PlayableOutputHandle writtenOutput{};
        EXPECT_EQ(RunCall([&] { createPlayable(managedGraph, Managed(written)); }), c.expected);
        EXPECT_EQ(RunCall([&] { createOutput(managedGraph, System::String::New("x"), Managed(writtenOutput)); }),
                  c.expected);
        // Nothing of the call runs after a failed test.
        EXPECT_EQ(written.IsValid(), c.expected == kPasses);
        EXPECT_EQ(writtenOutput.IsValid(), c.expected == kPasses);
    }

    struct OutputCase
    {
        const char* name;
        PlayableOutputHandle output;
        Outcome expected;
    };
    // For null, the version must not be 0, or the handle would get the text of the default case.
    // For stale, liveOutput still exists and only the version is off by one.
    const OutputCase outputs[] = {
        {"default", {},
         {"InvalidOperationException",
          "This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput "
          "method.",
          ""}},
        {"null", {nullptr, 2147483647u},
         {"NullReferenceException",
          "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling "
          "methods on them.",
          ""}},
        {"stale", {liveOutput.node, liveOutput.version + 1},
         {"InvalidOperationException", "This PlayableOutput is invalid. It may have been deleted.", ""}},
        {"live", liveOutput, kPasses},
    };
    for (const OutputCase& c : outputs)
    {
        SCOPED_TRACE(c.name);
        PlayableOutputHandle handle = c.output;
        EXPECT_EQ(RunCall([&] { outputType(Managed(handle)); }), c.expected);
    }
}

// A playable handle of a valid node whose version field is 0 cannot exist,
// but a version-0 handle with a live node still asks for the Create method:
// the version is tested before the record.
TEST_F(PlayableHandleBindingTest, TheVersionIsTestedBeforeTheRecord)
{
    PlayableGraph& graph = NewGraph();
    PlayableHandle handle = GetPlayableHandle(*CreatePlayableInGraph(graph, kAnyOutputKind));
    // The node stays live and its own version is not 0. A check that compared versions without
    // first looking for 0 would report this handle as deleted instead of asking for the Create
    // method.
    handle.version = 0;
    const Registered<int32_t(ManagedHandle*)> getInputs(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetInputCountInternal");
    EXPECT_EQ(RunCall([&] { getInputs(Managed(handle)); }), kDefaultPlayable);
    // The null-allowed form lets a null record through, nothing else.
    PlayableHandle null = kNullPlayableHandle;
    // Calls the check directly, with true to allow null. The same null handle raises
    // ArgumentNullException in the core calls, while a default handle raises with either form
    // because of its version 0.
    EXPECT_EQ(RunCall([&] { CheckPlayableHandle(null, true); }), kPasses);
    EXPECT_EQ(RunCall([&] { CheckPlayableHandle(PlayableHandle{}, true); }), kDefaultPlayable);
}

// Sets values through the registered calls and reads them back from the native playable, so a
// setter and getter that agree only with each other would not pass.
TEST_F(PlayableHandleBindingTest, CoreCallsReachThePlayable)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = *CreatePlayableInGraph(graph, kAnyOutputKind);
    PlayableHandle handle = GetPlayableHandle(playable);

    const Registered<int32_t(ManagedHandle*)> getState("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetPlayStateInternal");
    const Registered<void(ManagedHandle*, int32_t)> setState("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetPlayStateInternal");
    const Registered<void(ManagedHandle*, double)> setTime("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetTimeInternal");
    const Registered<void(ManagedHandle*, double)> setDuration("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetDurationInternal");
    const Registered<int32_t(ManagedHandle*)> getInputs("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetInputCountInternal");
    const Registered<void(ManagedHandle*, int32_t)> setInputs("CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_SetInputCountInternal");

    // Setting both states in turn makes at least one of them a real change, whatever state a new
    // playable starts in.
    setState(Managed(handle), kPlayStatePaused);
    EXPECT_EQ(playable.GetPlayState(), kPlayStatePaused);
    EXPECT_EQ(getState(Managed(handle)), int32_t(kPlayStatePaused));
    setState(Managed(handle), kPlayStatePlaying);
    EXPECT_EQ(getState(Managed(handle)), int32_t(kPlayStatePlaying));

    // 1.25 and 3.5 are exact in binary, so comparing doubles for equality is sound here.
    setTime(Managed(handle), 1.25);
    EXPECT_EQ(playable.GetTime(), 1.25);
    setDuration(Managed(handle), 3.5);
    EXPECT_EQ(playable.GetDuration(), 3.5);
    // The duration is stored only: the time stays.
    EXPECT_EQ(playable.GetTime(), 1.25);

    // Grows the inputs, empties them and grows them again past the first size, so that shrinking
    // to zero and recovering from it are both covered.
    for (int32_t count : {3, 0, 5})
    {
        SCOPED_TRACE(count);
        setInputs(Managed(handle), count);
        EXPECT_EQ(playable.GetInputCount(), count);
        EXPECT_EQ(getInputs(Managed(handle)), count);
    }
}

// Starts from 0, zlib's initial value, and runs over bytes, not characters. A name with two
// two-byte UTF-8 sequences around a single letter is hashed over five bytes, though it has three
// characters.
uint32_t ZlibCrc32(const std::string& bytes)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

TEST_F(PlayableHandleBindingTest, CreatingCallsWriteHandlesOfNewNodes)
{
    const Registered<ScriptingBool(CorvaEngine::Playables::PlayableGraph*, ManagedHandle*)> createPlayable(
        "CorvaEngine.Playables.PlayableGraph::INTERNAL_CALL_CreatePlayableHandleInternal");
    const Registered<ScriptingBool(CorvaEngine::Playables::PlayableGraph*, System::String*, ManagedOutputHandle*)>
        createOutput("CorvaEngine.Playables.PlayableGraph::INTERNAL_CALL_CreateScriptOutputInternal");
    PlayableGraph& graph = NewGraph();
    PlayableGraphHandle graphHandle = GetGraphHandle(graph);
    auto* managedGraph = reinterpret_cast<CorvaEngine::Playables::PlayableGraph*>(&graphHandle);

    PlayableHandle written{};
    EXPECT_TRUE(createPlayable(managedGraph, Managed(written)).IsTrue());
    // Fatal, because the next line dereferences what the handle points to.
    ASSERT_TRUE(written.IsValid());
    Playable& made = *written.Get();
    EXPECT_EQ(made.GetOutputKind(), int32_t(kAnyOutputKind));
    EXPECT_EQ(made.GetGraph(), &graph);
    // The handle must carry the version its node has now; with any other it would count as stale
    // at once.
    EXPECT_EQ(written.version, made.GetHandleNode()->version);

    // The name as UTF-8, hashed as zlib does; null names as "".
    struct NameCase
    {
        const char* text;
        std::string bytes;
    };
    // The text is what the managed string is made from, the bytes what the hash must cover. A null
    // text is passed on as a null managed string, not as an empty one.
    const NameCase names[] = {{"Audio", "Audio"}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, {"", ""}, {nullptr, ""}};
    std::vector<PlayableOutput*> madeOutputs;
    for (const NameCase& c : names)
    {
        SCOPED_TRACE(c.bytes);
        PlayableOutputHandle output{};
        System::String* name = c.text != nullptr ? System::String::New(c.text) : nullptr;
        EXPECT_TRUE(createOutput(managedGraph, name, Managed(output)).IsTrue());
        ASSERT_TRUE(output.IsValid());
        PlayableOutput& madeOutput = *output.Get();
        EXPECT_NE(dynamic_cast<ScriptPlayableOutput*>(&madeOutput), nullptr);
        EXPECT_EQ(madeOutput.GetNameHash(), ZlibCrc32(c.bytes));
        // Pointers are kept so that the list check below compares the identity of the outputs as
        // well as their order.
        madeOutputs.push_back(&madeOutput);
    }
    // Appended in the order made.
    std::vector<PlayableOutput*> listed;
    // The list links nodes, not outputs, so each node is asked for its owner. The end node only
    // marks the end and is never asked. The graph is new to this test, so the list must hold
    // exactly the four outputs made above.
    for (ListNode<PlayableOutput>* node = graph.GetOutputs().begin(); node != graph.GetOutputs().end();
         node = node->GetNext())
        listed.push_back(node->GetOwner());
    EXPECT_EQ(listed, madeOutputs);
}

// Compares Type pointers, so the calls must return the very object that the class itself gives
// out, not merely an equal one.
TEST_F(PlayableHandleBindingTest, TypeOfCallsAnswerTheManagedClassOfTheNode)
{
    const Registered<System::Type*(ManagedHandle*)> typeOf(
        "CorvaEngine.Playables.PlayableHandle::INTERNAL_CALL_GetPlayableTypeOf");
    const Registered<System::Type*(ManagedOutputHandle*)> outputType(
        "CorvaEngine.Playables.PlayableOutputHandle::INTERNAL_CALL_GetPlayableOutputTypeOf");
    PlayableGraph& graph = NewGraph();
    PlayableHandle playable = GetPlayableHandle(*CreatePlayableInGraph(graph, kAnyOutputKind));
    PlayableOutputHandle output = GetOutputHandle(*CreateScriptOutput(graph, "out"));

    const Nakri::ClassInfo* playableClass = GetCoreScriptingClasses().Class(kCorePlayable);
    const Nakri::ClassInfo* outputClass = GetCoreScriptingClasses().Class(kCoreScriptPlayableOutput);
    // Both classes are dereferenced below, so a class that was not found must end the test here.
    ASSERT_NE(playableClass, nullptr);
    ASSERT_NE(outputClass, nullptr);
    EXPECT_EQ(typeOf(Managed(playable)), playableClass->GetSystemType());
    EXPECT_EQ(outputType(Managed(output)), outputClass->GetSystemType());
}
} // namespace
} // namespace PlayableBindingTests
