#pragma once

// The director tests' fixture: a fresh director runtime per test (as the
// runtime initialisation makes it), graphs that are destroyed through their
// commands with the test, and the test script classes, whose callbacks
// record what they received.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Playables/PlayableBehaviour.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PortStoragePool.h"
#include "Runtime/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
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
using CorvaEngine::Playables::FrameData;
using ScriptPlayable = CorvaEngine::Playables::Playable;

// A script object's class outside the PlayableBehaviour hierarchy.
class Behaviour : public System::Object
{
    NAKRI_CLASS(Behaviour, System::Object)

public:
    int32_t value = 0;
};

// One callback as the script method received it.
struct Delivery
{
    int32_t label;
    std::string method;
    PlayableHandle handle;
    // Zero for the callbacks that take the handle only.
    FrameData frame;
    System::Object* userData;
};
std::vector<Delivery>& Deliveries();
// "<label>:<method>" for each delivery, in order.
std::vector<std::string> DeliveryLog();
// Runs inside every recording callback after the delivery is recorded.
std::function<void(const Delivery&)>& CallbackAction();

// Overrides all eight callbacks; each records itself under the label.
class RecordingBehaviour : public CorvaEngine::Playables::PlayableBehaviour
{
    NAKRI_CLASS(RecordingBehaviour, CorvaEngine::Playables::PlayableBehaviour)

public:
    int32_t label = 0;

    void OnGraphStart(ScriptPlayable playable) override;
    void OnGraphStop(ScriptPlayable playable) override;
    void OnPlayableCreate(ScriptPlayable playable) override;
    void OnPlayableDestroy(ScriptPlayable playable) override;
    void OnBehaviourPlay(ScriptPlayable playable, FrameData info) override;
    void OnBehaviourPause(ScriptPlayable playable, FrameData info) override;
    void PrepareFrame(ScriptPlayable playable, FrameData info) override;
    void ProcessFrame(ScriptPlayable playable, FrameData info, System::Object* playerData) override;

    static void Register(Nakri::ImageBuilder& image);
};

// Inherits every override and adds none.
class DerivedBehaviour : public RecordingBehaviour
{
    NAKRI_CLASS(DerivedBehaviour, RecordingBehaviour)
};

// Overrides "OnGraphStart" only.
class GraphStartOnlyBehaviour : public CorvaEngine::Playables::PlayableBehaviour
{
    NAKRI_CLASS(GraphStartOnlyBehaviour, CorvaEngine::Playables::PlayableBehaviour)

public:
    int32_t label = 0;
    void OnGraphStart(ScriptPlayable playable) override;
};

// Overrides nothing.
class SilentBehaviour : public CorvaEngine::Playables::PlayableBehaviour
{
    NAKRI_CLASS(SilentBehaviour, CorvaEngine::Playables::PlayableBehaviour)
};

// A generic behaviour over RecordingBehaviour, and its instance for Int32,
// which declares an "OnGraphStop" of its own.
struct GenericBehaviourDefinition
{
    static Nakri::ClassInfo s_Class;
};
template <class T> class GenericBehaviour : public RecordingBehaviour
{
    NAKRI_CLASS(GenericBehaviour, RecordingBehaviour)

public:
    void OnGraphStop(ScriptPlayable playable) override;
};

// "PrepareFrame" and "OnGraphStart" take the wrong parameters.
class MismatchedBehaviour : public CorvaEngine::Playables::PlayableBehaviour
{
    NAKRI_CLASS(MismatchedBehaviour, CorvaEngine::Playables::PlayableBehaviour)

public:
    int32_t label = 0;
    void PrepareFrame(int32_t value);
    void OnGraphStart(ScriptPlayable playable, FrameData info);
    void OnBehaviourPlay(ScriptPlayable playable, FrameData info) override;
};

// Fields for the field bindings.
class Holder : public System::Object
{
    NAKRI_CLASS(Holder, System::Object)

public:
    float inner = 0.0f;
};
struct Gains
{
    float low = 0.0f;
    double high = 0.0;
};
struct Mix
{
    int32_t channels = 0;
    Gains gains;
};
} // namespace DirectorTests

NAKRI_DECLARE_VALUE_TYPE(DirectorTests::Gains);
NAKRI_DECLARE_VALUE_TYPE(DirectorTests::Mix);

namespace DirectorTests
{
class FieldBehaviour : public CorvaEngine::Playables::PlayableBehaviour
{
    NAKRI_CLASS(FieldBehaviour, CorvaEngine::Playables::PlayableBehaviour)

public:
    static float s_Shared;

    float speed = 0.0f;
    double gain = 0.0;
    bool active = false;
    int32_t count = 0;
    Mix mix;
    Holder* holder = nullptr;
    System::String* title = nullptr;
};
class DerivedFieldBehaviour : public FieldBehaviour
{
    NAKRI_CLASS(DerivedFieldBehaviour, FieldBehaviour)

public:
    float extra = 0.0f;
};
class FieldAsset : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(FieldAsset, CorvaEngine::ScriptableObject)

public:
    float level = 0.0f;
};

void RegisterDirectorTestImage(Nakri::ImageBuilder& image);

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

// An output that records what the graph and the runtime tell it and hands
// the runtime the stage functions the test gives it.
class RecordingOutput : public PlayableOutput
{
public:
    RecordingOutput(PlayableGraph& graph, int32_t acceptedKind = kAnyOutputKind)
        : PlayableOutput(0, &graph), m_AcceptedKind(acceptedKind)
    {
        graph.GetOutputs().push_back(*this);
    }

    int32_t GetAcceptedKind() const override { return m_AcceptedKind; }
    void CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries) override
    {
        for (const StageCallbackEntry& entry : stageFunctions)
            entries.push_back(entry);
    }
    void OnTopologyChanged() override { ++topologyChanges; }
    void OnFrameBegin(const PlayableFrameInfo& info) override { frames.push_back(info); }

    std::vector<StageCallbackEntry> stageFunctions;
    std::vector<PlayableFrameInfo> frames;
    int32_t topologyChanges = 0;

private:
    int32_t m_AcceptedKind;
};

class DirectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
        runtime = GetDirectorRuntime();
        Deliveries().clear();
        CallbackAction() = nullptr;
    }
    void TearDown() override
    {
        CallbackAction() = nullptr;
        for (const PlayableGraphHandle& handle : m_Graphs)
            DestroyGraph(handle);
        m_Graphs.clear();
        runtime->ProcessGraphCommands();
        // What start-up leaves, for the next test and the program's end.
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
        runtime = nullptr;
        Deliveries().clear();
    }

    // Destroyed with the test unless the test destroys it first.
    PlayableGraph& NewGraph()
    {
        PlayableGraph* graph = CreatePlayableGraph(*runtime);
        m_Graphs.push_back(GetGraphHandle(*graph));
        return *graph;
    }
    Playable& NewPlayable(PlayableGraph& graph, int32_t outputKind = kAnyOutputKind)
    {
        return *CreatePlayableInGraph(graph, outputKind);
    }
    // A playable with an instance of the class; the label names it in the
    // delivery log when the class records.
    Playable& NewScriptPlayable(PlayableGraph& graph, const Nakri::ClassInfo* klass = &RecordingBehaviour::s_Class,
                                int32_t label = 0, int32_t outputKind = kAnyOutputKind)
    {
        Playable* playable = CORVA_NEW(Playable, kMemDirector)(klass, outputKind);
        AddPlayable(graph, *playable);
        SetLabel(*playable, label);
        return *playable;
    }
    static void SetLabel(Playable& playable, int32_t label)
    {
        System::Object* object = ToManagedObject(playable.GetScriptObject().Resolve());
        if (object == nullptr)
            return;
        if (object->GetClass()->IsSubclassOf(&RecordingBehaviour::s_Class))
            static_cast<RecordingBehaviour*>(object)->label = label;
        else if (object->GetClass() == &GraphStartOnlyBehaviour::s_Class)
            static_cast<GraphStartOnlyBehaviour*>(object)->label = label;
        else if (object->GetClass() == &MismatchedBehaviour::s_Class)
            static_cast<MismatchedBehaviour*>(object)->label = label;
    }
    // A script output of the graph whose source is the playable.
    static ScriptPlayableOutput& NewScriptOutput(PlayableGraph& graph, Playable* source, const char* name = "out")
    {
        ScriptPlayableOutput* output = CreateScriptOutput(graph, name);
        if (source != nullptr)
            output->SetSourcePlayable(source);
        return *output;
    }
    // Carries out the commands queued so far.
    void Commands() { runtime->ProcessGraphCommands(); }
    // Destroys the playable and frees it at once, as the graph's flush does.
    static void DestroyNow(PlayableGraph& graph, Playable& playable)
    {
        DestroyPlayable(graph, GetPlayableHandle(playable));
        FlushDestroyedPlayables(graph);
    }

    DirectorRuntime* runtime = nullptr;
    ScriptingTests::LogEntries logs;

private:
    std::vector<PlayableGraphHandle> m_Graphs;
};
} // namespace DirectorTests
