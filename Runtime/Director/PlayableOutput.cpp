/*
 * Connects a graph's outputs to their source playables. The source is kept as a versioned handle,
 * not a pointer, so a playable that has been freed reads back as null. CreateScriptOutput
 * allocates an output and links it into its graph; DestroyOutput unlinks and frees it.
 */
#include "Runtime/Director/PlayableOutput.h"

#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/CoreScriptingClasses.h"

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph)
    : ListNode<PlayableOutput>(this), m_Graph(graph), m_NameHash(nameHash)
{
}

PlayableOutput::~PlayableOutput() {}

void PlayableOutput::OnDestroy() {}

const Nakri::ClassInfo* PlayableOutput::GetScriptClass() const
{
    return GetCoreScriptingClasses().Class(kCorePlayableOutput);
}

bool PlayableOutput::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    // An exact match against the virtual GetScriptClass, so the answer follows the actual output
    // type; base classes are not searched.
    return scriptClass == GetScriptClass();
}

bool PlayableOutput::SetSourcePlayable(Playable* source)
{
    if (source == nullptr)
    {
        m_SourcePlayable = kNullPlayableHandle;
        return true;
    }
    // A source of kAnyOutputKind fits every output, any other must match exactly. A refusal leaves
    // the former source and m_Changed as they were.
    if (source->GetOutputKind() != kAnyOutputKind && source->GetOutputKind() != GetAcceptedKind())
        return false;
    m_Changed = true;
    m_SourcePlayable = GetPlayableHandle(*source);
    return true;
}

void PlayableOutput::OnTargetDestroyed(Object*) {}

void PlayableOutput::SetSourceInputPort(int32_t port)
{
    m_SourceInputPort = port;
}

void PlayableOutput::OnFrameBegin(const PlayableFrameInfo&) {}

const Nakri::ClassInfo* ScriptPlayableOutput::GetScriptClass() const
{
    return GetCoreScriptingClasses().Class(kCoreScriptPlayableOutput);
}

bool ScriptPlayableOutput::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    return scriptClass == GetCoreScriptingClasses().Class(kCoreScriptPlayableOutput) || scriptClass == GetScriptClass();
}

int32_t ScriptPlayableOutput::GetAcceptedKind() const
{
    // The wildcard counts on the source's side only: with this value SetSourcePlayable takes just
    // those playables whose own kind is kAnyOutputKind.
    return kAnyOutputKind;
}

void ScriptPlayableOutput::CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries)
{
    entries.push_back(StageCallbackEntry{&ScriptOutputProcessFrame, 2});
}

void ScriptPlayableOutput::OnTopologyChanged() {}

ScriptPlayableOutput* CreateScriptOutput(PlayableGraph& graph, const char* name)
{
    ScriptPlayableOutput* output = CORVA_NEW(ScriptPlayableOutput, kMemDirector)(ComputeCrc32(name), &graph);
    graph.GetOutputs().push_back(*output);
    return output;
}

PlayableOutputHandle GetOutputHandle(PlayableOutput& output)
{
    return TakeVersionedHandle(kOutputHandleKind, output.m_HandleNode, &output);
}

Playable* GetSourcePlayable(const PlayableOutput& output)
{
    Playable* source = output.GetSourcePlayableHandle().Get();
    // A playable queued for destruction keeps a valid handle until the flush, so the version check
    // alone would still return it.
    return source != nullptr && !source->HasFlags(kPlayableDestroyed) ? source : nullptr;
}

Playable* GetSourcePlayableEvenIfDestroyed(const PlayableOutput& output)
{
    return output.GetSourcePlayableHandle().Get();
}

float GetWeight(const PlayableOutput& output)
{
    return output.GetWeight();
}

void DestroyOutput(PlayableOutput* output)
{
    if (output == nullptr)
        return;
    // Runs first, so an override still finds the handle node, the user data and the list links in
    // place.
    output->OnDestroy();
    // Steps the version before the memory goes, so handles held elsewhere yield null instead of a
    // freed output.
    ReleaseHandleNode(kOutputHandleKind, output->m_HandleNode);
    output->m_UserData.Release();
    output->RemoveFromList();
    CORVA_DELETE(output, kMemDirector);
}
