/*
 * Implements the default behaviour of a graph node, which animation and audio playables override
 * in part. Connections live as two halves, one in the source's output port and one in the
 * destination's input port, and the functions here that shrink a port array have to break both.
 * During a frame AdvanceTime moves the local time first, PrepareFrame and ProcessFrame then hand
 * it to the script object if there is one, and OnDestroy ends the script's life before the
 * destructor returns ports and handle node. The flag word carries state between these calls, such
 * as a time set by hand or a changed connection.
 */
#include "Runtime/Director/Playable.h"

#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <limits>

Playable::Playable(int32_t outputKind)
    : ListNode<Playable>(this), m_Ports(GetPortStoragePool().Acquire(0)),
      m_Duration(std::numeric_limits<double>::max()), m_OutputKind(outputKind)
{
    // A new playable has one output port and no inputs, so a connection from output port 0 works
    // without a SetOutputCount first.
    m_Ports->outputs.push_back(PlayablePort{0.0f, nullptr});
}

Playable::Playable(const Nakri::ClassInfo* scriptClass, int32_t outputKind) : Playable(outputKind)
{
    if (System::Object* object = NewScriptingObject(scriptClass))
        m_ScriptObject.AcquireStrong(ToScriptingObjectPtr(object));
    DirectorRuntime* runtime = GetDirectorRuntime();
    // Without a runtime the index stays 0 and is left for the first callback to resolve; the
    // script object alone already makes IsThreadSafe answer false.
    if (HasScriptObject() && runtime != nullptr)
        m_ScriptCallbackIndex = ResolveScriptCallbacks(*runtime, scriptClass);
}

Playable::~Playable()
{
    GetPortStoragePool().Release(m_Ports);
    ReleaseHandleNode(kPlayableHandleKind, m_HandleNode);
}

PlayableHandle GetPlayableHandle(Playable& playable)
{
    return TakeVersionedHandle(kPlayableHandleKind, playable.m_HandleNode, &playable);
}

void DisconnectSourceHalf(Playable& source, int32_t port)
{
    // Through the virtual half, so that an audio playable detaches its sound;
    // only the destination's inputs changed, so the source's mark stays.
    const bool wasChanged = source.HasFlags(kPlayableChanged);
    source.DisconnectOutput(port);
    // Cleared only if it was clear before the call, so a change that is still waiting for its
    // evaluation pass is not lost.
    if (!wasChanged)
        source.ClearFlags(kPlayableChanged);
}

bool Playable::IsThreadSafe() const
{
    // An unresolved index is resolved when the first callback is due, which
    // must not happen in a job either.
    return m_ScriptCallbackIndex == 0 && !HasScriptObject();
}

void Playable::DisconnectDroppedInputs(int32_t count)
{
    // Re-read: a subclass's DisconnectInput may change the inputs.
    for (int32_t port = count; port < GetInputCount(); ++port)
    {
        Playable* source = GetInputPlayable(port);
        if (source == nullptr)
            continue;
        DisconnectInput(port);
        for (int32_t output = 0; output < source->GetOutputCount(); ++output)
        {
            if (source->GetOutput(output).playable == this)
            {
                DisconnectSourceHalf(*source, output);
                break;
            }
        }
    }
}

void Playable::DisconnectDroppedOutputs(int32_t count)
{
    for (int32_t port = count; port < GetOutputCount(); ++port)
    {
        Playable* destination = m_Ports->outputs[port].playable;
        // An empty port and the graph-output marker have no input half to break; the resize that
        // follows simply drops them.
        if (!IsPlayableDestination(destination))
            continue;
        for (int32_t input = 0; input < destination->GetInputCount(); ++input)
        {
            if (destination->GetInput(input).playable == this)
            {
                destination->DisconnectInput(input);
                break;
            }
        }
        m_Flags |= kPlayableChanged;
    }
}

namespace
{
// Exactly count ports: new ones empty with weight 0, the capacity raised to
// exactly count when it is smaller (the record keeps its size class).
void ResizePorts(dynamic_array<PlayablePort>& ports, int32_t count)
{
    // Ports that survive the resize keep their weight and playable. A port made here has weight 0,
    // unlike one appended by SetInputConnection, which starts at 1, so a source put into it has no
    // weight until SetInputWeight gives it one.
    if (static_cast<size_t>(count) > ports.capacity())
        ports.reserve(static_cast<size_t>(count));
    ports.resize(static_cast<size_t>(count), PlayablePort{0.0f, nullptr});
}
} // namespace

void Playable::SetInputCount(int32_t count)
{
    // Has to come before ResizePorts, where the cast to size_t would turn a negative count into a
    // huge one.
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    // The dropped ports' sources would go on naming this playable as their
    // destination: every later walk or disconnection would follow them here.
    if (count < GetInputCount())
        DisconnectDroppedInputs(count);
    ResizePorts(m_Ports->inputs, count);
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    if (count < GetOutputCount())
        DisconnectDroppedOutputs(count);
    ResizePorts(m_Ports->outputs, count);
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    if (weight < 0.0f || index < 0 || index >= GetInputCount())
        return;
    m_Ports->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int32_t index) const
{
    // No negative weight is ever stored by SetInputWeight, so callers can tell -1 from a real
    // weight.
    if (index < 0 || index >= GetInputCount())
        return -1.0f;
    return m_Ports->inputs[index].weight;
}

void Playable::PrepareFrame(const PlayableEvaluationContext& context)
{
    if (!HasScriptObject())
        return;
    // The evaluator gets the script object and the node's current local time before the script's
    // own callback, so PrepareFrame runs after the animated fields have been evaluated for this
    // time.
    if (m_Evaluator != nullptr)
        m_Evaluator->Evaluate(static_cast<float>(GetTime()), ToManagedObject(m_ScriptObject.Resolve()));
    DeliverScriptCallback(*this, kScriptPrepareFrame, context.info);
}

void Playable::SetTime(double time)
{
    const bool passOn = (m_Flags & kPlayableSetTimeToInputs) != 0;
    m_Time = time;
    // Makes the next AdvanceTime keep this value: after SetTime(2.0), an advance by 0.5 leaves the
    // time at 2.0 and the one after it gives 2.5.
    m_Flags |= kPlayableTimeSetExplicitly;
    if (!passOn)
        return;
    // Each input decides by its own flag whether the time goes further down, so the value may stop
    // one level below this node.
    for (int32_t port = 0; port < GetInputCount(); ++port)
    {
        if (Playable* input = GetInputPlayable(port))
            input->SetTime(time);
    }
}

double Playable::GetTime() const
{
    return m_Time;
}

void Playable::SetPlayState(PlayState state)
{
    m_PlayState = state;
}

PlayState Playable::GetPlayState() const
{
    return m_PlayState;
}

// The base makes no use of the two values. It hands them down through virtual calls, so an
// override further below receives them unless another override on the way keeps them back.
void Playable::ForwardToInputs(uint64_t first, uint64_t second)
{
    for (int32_t port = 0; port < GetInputCount(); ++port)
    {
        if (Playable* input = GetInputPlayable(port))
            input->ForwardToInputs(first, second);
    }
}

void Playable::ProcessFrame(int32_t, const PlayableFrameInfo& info, uint64_t)
{
    DeliverScriptCallback(*this, kScriptProcessFrame, &info);
}

const Nakri::ClassInfo* Playable::GetScriptClass() const
{
    if (ScriptingObjectPtr object = m_ScriptObject.Resolve())
        return GetScriptingObjectClass(ToManagedObject(object));
    return GetCoreScriptingClasses().Class(kCorePlayable);
}

bool Playable::IsOfClass(const Nakri::ClassInfo* scriptClass) const
{
    // Compares for the exact class: a base class of the script's class gives false.
    return scriptClass == GetScriptClass();
}

void Playable::OnPlayerPause(bool) {}

void Playable::OnPlayStateChanged(PlayState) {}

void Playable::OnDestroy()
{
    // True only when the start was delivered and the stop was not: 0x8 alone passes, while 0x18
    // (both delivered) and 0 (never started) do not. A script thus gets no stop without a start
    // and no second stop.
    if ((m_Flags & (kPlayableGraphStartDelivered | kPlayableGraphStopDelivered)) == kPlayableGraphStartDelivered)
        DeliverScriptCallback(*this, kScriptOnGraphStop, nullptr);
    // Both callbacks need the script object, so they come before its release below.
    DeliverScriptCallback(*this, kScriptOnPlayableDestroy, nullptr);
    if (m_Evaluator != nullptr)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->DestroyAnimatedPropertyEvaluator(m_Evaluator);
        else
            DestroyAnimatedPropertyEvaluator(m_Evaluator);
    }
    if (HasScriptObject())
    {
        m_ScriptObject.Release();
        // With the object gone and the index back at 0, the node no longer counts as a script
        // playable.
        m_ScriptCallbackIndex = 0;
        // The script's handles die with its object.
        if (m_HandleNode != nullptr)
            m_HandleNode->version = NextHandleVersion(m_HandleNode->version);
    }
}

void Playable::AdvanceTime(double delta)
{
    // Both flags describe a single advance, so they are cleared even when the time was set
    // explicitly and stays as it is.
    m_Flags &= ~(kPlayableWrapped | kPlayableStoppedAtEnd);
    if ((m_Flags & kPlayableTimeSetExplicitly) == 0)
    {
        m_PreviousTime = m_Time;
        double time = m_Time + delta;
        switch (m_WrapMode)
        {
        case kPlayableStopAtEnd:
            // A NaN time fails the test and stops at the end.
            m_Time = time < m_Duration ? time : m_Duration;
            break;
        case kPlayableLoop:
            // Duration 2, time 1.5 and delta 1 give 2.5, which wraps to 0.5. A duration within
            // 1e-6 of zero gives 0 instead, because fmod by zero would yield NaN.
            if (!(time < m_Duration))
                time = std::fabs(m_Duration) <= 1e-6 ? 0.0 : std::fmod(time, m_Duration);
            m_Time = time;
            // The flag is set whenever the time did not increase. Equality counts as well: from
            // 0.5 with duration 2, a delta of 4 lands on 0.5 again after two whole loops.
            if (!(m_Time > m_PreviousTime))
                m_Flags |= kPlayableWrapped;
            break;
        case kPlayableClampAtEnd:
            // Duration 2, time 1.9 and delta 0.2 give 2.1, held at 2 and flagged. The comparison
            // for equality is exact because the clamped value is a copy of the duration. A NaN
            // time passes through here unclamped and unflagged.
            m_Time = time > m_Duration ? m_Duration : time;
            if (m_Time == m_Duration)
                m_Flags |= kPlayableStoppedAtEnd;
            break;
        default:
            m_Time = time;
            break;
        }
    }
    // Must be tested before the explicit mark is cleared below. The advanced flag means that
    // SetTime did not override this advance, so a delta of zero sets it too.
    if ((m_Flags & kPlayableTimeSetExplicitly) != 0)
        m_Flags &= ~kPlayableTimeAdvanced;
    else
        m_Flags |= kPlayableTimeAdvanced;
    m_Flags &= ~kPlayableTimeSetExplicitly;
}

bool Playable::SetInputConnection(Playable* source, int32_t port)
{
    if (port == -1)
    {
        // Grows while one slot is still free: with capacity 4, the fourth input already triggers
        // it. Grow returns the record to use from then on, so references into the ports must not
        // be held across this call.
        if (m_Ports->inputs.size() + 1 >= m_Ports->inputs.capacity())
            m_Ports = GetPortStoragePool().Grow(m_Ports);
        m_Ports->inputs.push_back(PlayablePort{1.0f, source});
    }
    else if (port >= 0 && port < GetInputCount())
    {
        PlayablePort& input = m_Ports->inputs[port];
        if (input.playable == GraphOutputMarker())
            return false;
        // Only the playable changes; the port keeps its weight.
        input.playable = source;
    }
    else
        return false;
    m_Flags |= kPlayableChanged;
    return true;
}

bool Playable::SetOutputConnection(Playable* destination, int32_t port)
{
    // Unlike on the input side, -1 does not append a port here but means port 0.
    const int32_t index = port == -1 ? 0 : port;
    if (index < 0 || index >= GetOutputCount())
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "attempting to explicitely set an output connection to a non-existing port");
    PlayablePort& output = m_Ports->outputs[index];
    // An output feeds one destination at a time. Only an empty port or one that holds the
    // graph-output marker may be overwritten, which also means that null cannot be used to clear a
    // connected port.
    if (output.playable != nullptr && output.playable != GraphOutputMarker())
        CORVA_REPORT_RETURN(
            false, kLogModeError,
            "Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first",
            port);
    output.playable = destination;
    m_Flags |= kPlayableChanged;
    return true;
}

void Playable::DisconnectInput(int32_t port)
{
    if (port < 0 || port >= GetInputCount())
        CORVA_REPORT_RETURN(, kLogModeError, "Attempt to disconnect invalid input (%d)", port);
    // The port stays in place, empty and with weight 1, so the indices of later ports do not
    // shift. The source's output half is left to the caller.
    m_Ports->inputs[port] = PlayablePort{1.0f, nullptr};
    m_Flags |= kPlayableChanged;
}

void Playable::DisconnectOutput(int32_t port)
{
    if (port < 0 || port >= GetOutputCount())
        CORVA_REPORT_RETURN(, kLogModeError, "Attempt to disconnect invalid output (%d)", port);
    m_Ports->outputs[port] = PlayablePort{1.0f, nullptr};
    m_Flags |= kPlayableChanged;
}
