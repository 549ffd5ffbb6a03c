#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Director/PlayableFrameInfo.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
}

class Object;
class Playable;
class PlayableGraph;
class PlayableOutput;

// A function that an output runs at a stage of the frame, handed every
// output of the stage that registered it.
using PlayableStageFunction = void (*)(const dynamic_array<PlayableOutput*>& outputs);

struct StageCallbackEntry
{
    PlayableStageFunction function;
    // 0 to 6.
    int32_t stage;
};

// Takes the result of the tree below its source playable to its target: an
// animator, an audio source, or the script callbacks. Each kind accepts its
// own kind of playable (kind 3 goes everywhere) and tells the graph which of
// its functions run at which stage. Created under the label "Director" and
// destroyed only by its graph; the virtual operations' order is the one the
// animation and audio outputs override.
class alignas(16) PlayableOutput : public ListNode<PlayableOutput>
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    virtual ~PlayableOutput();
    virtual void OnDestroy();
    // The managed PlayableOutput class.
    virtual const Nakri::ClassInfo* GetScriptClass() const;
    virtual bool IsOfClass(const Nakri::ClassInfo* scriptClass) const;
    // The output kind of the playables it takes as its source.
    virtual int32_t GetAcceptedKind() const = 0;
    virtual void CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries) = 0;
    // Null clears the source (m_Changed stays); a playable of another kind
    // is refused.
    virtual bool SetSourcePlayable(Playable* source);
    virtual void OnTargetDestroyed(Object* target);
    virtual void SetSourceInputPort(int32_t port);
    virtual void OnTopologyChanged() = 0;
    virtual void OnFrameBegin(const PlayableFrameInfo& info);

    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    const PlayableHandle& GetSourcePlayableHandle() const { return m_SourcePlayable; }
    float GetWeight() const { return m_Weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    int32_t GetSourceInputPort() const { return m_SourceInputPort; }
    ScriptingGCHandle& GetUserData() { return m_UserData; }
    const ScriptingGCHandle& GetUserData() const { return m_UserData; }
    bool IsChanged() const { return m_Changed; }
    void SetChanged(bool changed) { m_Changed = changed; }

private:
    friend PlayableOutputHandle GetOutputHandle(PlayableOutput& output);
    friend void DestroyOutput(PlayableOutput* output);

    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    PlayableHandle m_SourcePlayable = kNullPlayableHandle;
    // Read by the animator an animation output drives, not by the evaluation.
    float m_Weight = 1.0f;
    uint32_t m_NameHash;
    // -1: the output plays its source itself, not one of the source's inputs.
    int32_t m_SourceInputPort = -1;
    // Handed to "ProcessFrame" as its user data.
    ScriptingGCHandle m_UserData;
    // The source changed, or an evaluation found a changed playable beneath.
    bool m_Changed = false;
};

// The output whose stage function delivers "ProcessFrame" to the script
// playables below its source.
class ScriptPlayableOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;

    const Nakri::ClassInfo* GetScriptClass() const override;
    bool IsOfClass(const Nakri::ClassInfo* scriptClass) const override;
    int32_t GetAcceptedKind() const override;
    // {ScriptOutputProcessFrame, stage 2}.
    void CollectStageCallbacks(dynamic_array<StageCallbackEntry>& entries) override;
    void OnTopologyChanged() override;
};

// A script output named by the CRC-32 of the name (up to its NUL), appended
// to the graph's outputs, without a source.
ScriptPlayableOutput* CreateScriptOutput(PlayableGraph& graph, const char* name);
// Taken from the output free stack on the first request.
PlayableOutputHandle GetOutputHandle(PlayableOutput& output);
// The source, unless its handle is stale or it is queued for destruction.
Playable* GetSourcePlayable(const PlayableOutput& output);
// The source while its handle is valid, also when queued for destruction.
Playable* GetSourcePlayableEvenIfDestroyed(const PlayableOutput& output);
float GetWeight(const PlayableOutput& output);
// Run by the graph for every output when the graph is destroyed: OnDestroy,
// the handle node released, the user data released, unlinked and freed.
void DestroyOutput(PlayableOutput* output);
