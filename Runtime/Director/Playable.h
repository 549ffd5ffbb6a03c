#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Director/PlayableFrameInfo.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Director/PortStoragePool.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
}

class AnimatedPropertyEvaluator;
class PlayableGraph;

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
};

// What the end of the local time line does.
enum PlayableWrapMode : int32_t
{
    // The time stops at the duration and the advance reports it.
    kPlayableClampAtEnd = 0,
    kPlayableLoop = 1,
    // The time stops at the duration without a report.
    kPlayableStopAtEnd = 2,
};

// Which graph outputs take a playable as their source: its own kind, or any
// output for kind 3.
enum PlayableOutputKind : int32_t
{
    kAnimationOutputKind = 0,
    kAudioOutputKind = 1,
    kAnyOutputKind = 3,
};

enum PlayableFlags : uint32_t
{
    // Disconnected and queued for destruction.
    kPlayableDestroyed = 0x1,
    // Set since the last advance: the next advance leaves the time alone.
    kPlayableTimeSetExplicitly = 0x2,
    kPlayableSetTimeToInputs = 0x4,
    kPlayableGraphStartDelivered = 0x8,
    kPlayableGraphStopDelivered = 0x10,
    // Only inside Connect, which marks the inputs it has walked.
    kPlayableWalkMark = 0x20,
    // The last advance moved the time.
    kPlayableTimeAdvanced = 0x40,
    // A connection changed; the next evaluation pass consumes it.
    kPlayableChanged = 0x80,
    kPlayableWrapped = 0x100,
    kPlayableStoppedAtEnd = 0x200,
    // Set by the audio playables' constructor: the audio passes take the
    // node as one without a dynamic cast.
    kPlayableAudio = 0x400,
};

// A node of a playable graph: a local time line, a play state, weighted
// input ports fed by other playables and output ports that feed playables or
// a graph output. Script playables carry a managed script object; animation
// and audio playables derive from it. Created under the label "Director" and
// destroyed only by its graph. The virtual operations' order is the one the
// animation and audio playables override.
class alignas(16) Playable : public ListNode<Playable>
{
public:
    explicit Playable(int32_t outputKind);
    // Also an instance of the script class, its constructor not run, with
    // the class's callback index resolved at once.
    Playable(const Nakri::ClassInfo* scriptClass, int32_t outputKind);
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // Gives the ports back to the pool and the handle node to its stack.
    virtual ~Playable();
    // False for a playable with a script object (its callback index resolved
    // or still to be resolved): such a one is evaluated on the main thread only.
    virtual bool IsThreadSafe() const;
    // Exactly count ports; raises ArgumentException for a negative count.
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    // Ignored for a negative weight and an index outside the inputs; NaN is kept.
    virtual void SetInputWeight(int32_t index, float weight);
    // -1 for an index outside the inputs.
    virtual float GetInputWeight(int32_t index) const;
    virtual void PrepareFrame(const PlayableEvaluationContext& context);
    virtual void SetTime(double time);
    virtual double GetTime() const;
    virtual void SetPlayState(PlayState state);
    virtual PlayState GetPlayState() const;
    virtual void ForwardToInputs(uint64_t first, uint64_t second);
    virtual void ProcessFrame(int32_t value, const PlayableFrameInfo& info, uint64_t data);
    // The script object's class; without one, the managed Playable class.
    virtual const Nakri::ClassInfo* GetScriptClass() const;
    virtual bool IsOfClass(const Nakri::ClassInfo* scriptClass) const;
    virtual void OnPlayerPause(bool paused);
    virtual void OnPlayStateChanged(PlayState effectiveState);
    // Once, just before the graph destroys the playable.
    virtual void OnDestroy();
    virtual void AdvanceTime(double delta);
    // The halves of a connection; Connect and Disconnect make and break both.
    virtual bool SetInputConnection(Playable* source, int32_t port);
    virtual bool SetOutputConnection(Playable* destination, int32_t port);
    virtual void DisconnectInput(int32_t port);
    virtual void DisconnectOutput(int32_t port);

    int32_t GetInputCount() const { return static_cast<int32_t>(m_Ports->inputs.size()); }
    int32_t GetOutputCount() const { return static_cast<int32_t>(m_Ports->outputs.size()); }
    const PlayablePort& GetInput(int32_t port) const { return m_Ports->inputs[port]; }
    const PlayablePort& GetOutput(int32_t port) const { return m_Ports->outputs[port]; }
    // The playable on an input port; null for an empty port, the marker or a
    // port outside the inputs.
    Playable* GetInputPlayable(int32_t port) const
    {
        if (port < 0 || port >= GetInputCount())
            return nullptr;
        Playable* input = m_Ports->inputs[port].playable;
        return IsPlayableDestination(input) ? input : nullptr;
    }
    // Writes a port's playable without the checks and flags of the virtual
    // halves (the weight stays); the caller keeps both ends consistent.
    void SetInputPortPlayable(int32_t port, Playable* playable) { m_Ports->inputs[port].playable = playable; }
    void SetOutputPortPlayable(int32_t port, Playable* playable) { m_Ports->outputs[port].playable = playable; }
    const PortStorage& GetPortStorage() const { return *m_Ports; }

    AnimatedPropertyEvaluator* GetAnimatedFieldEvaluator() const { return m_Evaluator; }
    // The playable owns it from here on and destroys it in OnDestroy.
    void SetAnimatedFieldEvaluator(AnimatedPropertyEvaluator* evaluator) { m_Evaluator = evaluator; }
    uint64_t GetLastFrameId() const { return m_LastFrameId; }
    void SetLastFrameId(uint64_t frameId) { m_LastFrameId = frameId; }
    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    int32_t GetLastPlayState() const { return m_LastPlayState; }
    void SetLastPlayState(int32_t state) { m_LastPlayState = state; }
    int32_t GetOutputKind() const { return m_OutputKind; }
    PlayableHandleNode* GetHandleNode() const { return m_HandleNode; }
    // The node goes back to its stack now (version stepped), not with the
    // destructor; a later handle request takes a new one.
    void ReleaseHandle() { ReleaseHandleNode(kPlayableHandleKind, m_HandleNode); }
    int16_t GetScriptCallbackIndex() const { return m_ScriptCallbackIndex; }
    void SetScriptCallbackIndex(int16_t index) { m_ScriptCallbackIndex = index; }
    ScriptingGCHandle& GetScriptObject() { return m_ScriptObject; }
    const ScriptingGCHandle& GetScriptObject() const { return m_ScriptObject; }
    bool HasScriptObject() const { return m_ScriptObject.HasHandle(); }
    PlayableGraph* GetGraph() const { return m_Graph; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlags(uint32_t flags) const { return (m_Flags & flags) == flags; }
    void SetFlags(uint32_t flags) { m_Flags |= flags; }
    void ClearFlags(uint32_t flags) { m_Flags &= ~flags; }
    PlayableWrapMode GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(PlayableWrapMode mode) { m_WrapMode = mode; }

private:
    friend PlayableHandle GetPlayableHandle(Playable& playable);
    friend void AddPlayable(PlayableGraph& graph, Playable& playable);

    // Drops the ports past count, both halves of every connection through
    // them broken first.
    void DisconnectDroppedInputs(int32_t count);
    void DisconnectDroppedOutputs(int32_t count);

    PortStorage* m_Ports;
    AnimatedPropertyEvaluator* m_Evaluator = nullptr;
    uint64_t m_LastFrameId = ~uint64_t(0);
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration;
    double m_Speed = 1.0;
    PlayState m_PlayState = kPlayStatePlaying;
    int32_t m_LastPlayState = -1;
    int32_t m_OutputKind;
    PlayableHandleNode* m_HandleNode = nullptr;
    int16_t m_ScriptCallbackIndex = 0;
    ScriptingGCHandle m_ScriptObject;
    PlayableGraph* m_Graph = nullptr;
    uint32_t m_Flags = kPlayableChanged;
    PlayableWrapMode m_WrapMode = kPlayableStopAtEnd;
};

// The playable's handle; its node is taken from the playable free stack on
// the first request.
PlayableHandle GetPlayableHandle(Playable& playable);
// The output half of a connection whose input half the destination has just
// broken.
void DisconnectSourceHalf(Playable& source, int32_t port);
