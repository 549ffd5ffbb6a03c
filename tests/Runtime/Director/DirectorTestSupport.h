#pragma once

// The director tests' fixture: the pools and node stacks set up as the
// director runtime's start sets them up, recording runtime hooks, graphs
// that are torn down with the test, and the test script class.

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayableRuntimeHooks.h"
#include "Runtime/Director/PortStoragePool.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace DirectorTests
{
inline constexpr const char* kDirectorImageName = "DirectorTests.dll";

// A script object's class.
class Behaviour : public System::Object
{
    NAKRI_CLASS(Behaviour, System::Object)

public:
    int32_t value = 0;
};
void RegisterDirectorTestImage(Nakri::ImageBuilder& image);

// Every call the playables and outputs make into the runtime's script side.
class RecordingHooks : public PlayableRuntimeHooks
{
public:
    struct Delivery
    {
        Playable* playable;
        PlayableScriptCallback callback;
        const PlayableFrameInfo* info;
    };

    int16_t ResolveScriptCallbacks(const Nakri::ClassInfo* scriptClass) override
    {
        resolved.push_back(scriptClass);
        return resolvedIndex;
    }
    void DeliverScriptCallback(Playable& playable, PlayableScriptCallback callback,
                               const PlayableFrameInfo* info) override
    {
        delivered.push_back(Delivery{&playable, callback, info});
    }
    void WriteAnimatedFields(Playable& playable) override { fieldWrites.push_back(&playable); }
    void DestroyAnimatedFieldEvaluator(AnimatedPropertyEvaluator* evaluator) override
    {
        destroyedEvaluators.push_back(evaluator);
    }
    void ScriptOutputProcessFrame(const dynamic_array<PlayableOutput*>& outputs) override
    {
        processed.emplace_back(outputs.begin(), outputs.end());
    }

    std::vector<PlayableScriptCallback> Callbacks() const
    {
        std::vector<PlayableScriptCallback> callbacks;
        for (const Delivery& delivery : delivered)
            callbacks.push_back(delivery.callback);
        return callbacks;
    }

    // What ResolveScriptCallbacks answers: 0 like the built-in hooks, 4 for
    // the first entry of a cache.
    int16_t resolvedIndex = 0;
    std::vector<const Nakri::ClassInfo*> resolved;
    std::vector<Delivery> delivered;
    std::vector<Playable*> fieldWrites;
    std::vector<AnimatedPropertyEvaluator*> destroyedEvaluators;
    std::vector<std::vector<PlayableOutput*>> processed;
};

// The managed exception a body raised: its class name and message.
struct Raised
{
    std::string className;
    std::string message;
};
inline Raised RaisedBy(const std::function<void()>& body)
{
    Raised raised;
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        raised.className = exception->GetClass()->GetName();
        raised.message = System::String::ToUtf8(exception->GetMessage());
    }
    return raised;
}

class DirectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetPortStoragePool().Reset();
        CreateHandleNodeStacks();
        SetPlayableRuntimeHooks(&hooks);
    }
    void TearDown() override
    {
        for (PlayableGraph* graph : m_Graphs)
            FreeGraph(*graph);
        m_Graphs.clear();
        SetPlayableRuntimeHooks(nullptr);
        DestroyHandleNodeStacks();
        GetPortStoragePool().Shutdown();
    }

    PlayableGraph& NewGraph()
    {
        m_Graphs.push_back(CORVA_NEW(PlayableGraph, kMemDirector)());
        return *m_Graphs.back();
    }
    Playable& NewPlayable(PlayableGraph& graph, int32_t outputKind = kAnyOutputKind)
    {
        return *CreatePlayableInGraph(graph, outputKind);
    }
    Playable& NewScriptPlayable(PlayableGraph& graph, int32_t outputKind = kAnyOutputKind)
    {
        Playable* playable = CORVA_NEW(Playable, kMemDirector)(&Behaviour::s_Class, outputKind);
        AddPlayable(graph, *playable);
        return *playable;
    }
    // What the graph's flush does with a destroyed playable.
    static void FreePlayable(PlayableGraph& graph, Playable& playable)
    {
        ForgetDestination(graph, playable);
        playable.OnDestroy();
        CORVA_DELETE(&playable, kMemDirector);
    }

    RecordingHooks hooks;
    ScriptingTests::LogEntries logs;

private:
    static void FreeGraph(PlayableGraph& graph)
    {
        while (!graph.GetOutputs().empty())
            DestroyOutput(graph.GetOutputs().front()->GetOwner());
        while (!graph.GetPlayables().empty())
            FreePlayable(graph, *graph.GetPlayables().front()->GetOwner());
        CORVA_DELETE(&graph, kMemDirector);
    }

    std::vector<PlayableGraph*> m_Graphs;
};
} // namespace DirectorTests
