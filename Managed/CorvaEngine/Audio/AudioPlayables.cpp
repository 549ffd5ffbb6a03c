/*
 * Gives scripts value types for audio clips, mixers and outputs in a playable graph. Each wraps
 * one engine handle, and its getters and setters pass the handle's address to an engine function
 * found by name. Creation starts from a null handle which the engine fills in, and Construct then
 * checks the handle's kind before keeping it. The delay methods of AudioClipPlayable add rules of
 * their own: short delays on a playing clip bring a warning for the start delay and an exception
 * for the pause delay. RegisterAudioPlayables is the entry point that publishes all the types.
 */
#include "Managed/CorvaEngine/Audio/AudioPlayables.h"

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdio>
#include <limits>
#include <string>

// The handles hold addresses, not managed references.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Audio::AudioClipPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Audio::AudioClipPlayable>("CorvaEngine.Audio", "AudioClipPlayable",
                                                                    Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Audio::AudioMixerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Audio::AudioMixerPlayable>("CorvaEngine.Audio", "AudioMixerPlayable",
                                                                     Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Audio::AudioPlayableOutput>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Audio::AudioPlayableOutput>("CorvaEngine.Audio", "AudioPlayableOutput",
                                                                      Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Playables
{
constinit Nakri::ClassInfo AudioPlayableGraphExtensions::s_Class{
    Nakri::DescribeClass<AudioPlayableGraphExtensions>("CorvaEngine.Playables", "AudioPlayableGraphExtensions")};

// The new output comes back through the handle pointer, and the result tells whether the engine
// made one. The caller should look at the handle only after a true.
bool AudioPlayableGraphExtensions::InternalCreateAudioOutput(PlayableGraph* graph, System::String* name,
                                                             PlayableOutputHandle* handle)
{
    static constinit InternalCall<ScriptingBool(PlayableGraph*, System::String*, PlayableOutputHandle*)> call(
        "CorvaEngine.Playables.AudioPlayableGraphExtensions::INTERNAL_CALL_InternalCreateAudioOutput");
    return call(graph, name, handle).IsTrue();
}
} // namespace Playables

namespace Audio
{
namespace
{
// Both delay rules take a delay under this as short.
constexpr double kShortAudioDelay = 0.05;

// "<lead><delay><tail>", the delay in seconds.
std::string AudioDelayText(const char* lead, double delay, const char* tail)
{
    // Text past 255 characters is cut off, so a longer lead or tail must be weighed against the
    // buffer. The 17 digits are enough to tell any two doubles apart, at the price of showing 0.05
    // as 0.050000000000000003.
    char text[256];
    std::snprintf(text, sizeof(text), "%s%.17g%s", lead, delay, tail);
    return text;
}

// Lets an invalid handle through, which is how a wrapper around the null handle can exist. A valid
// handle of another kind raises InvalidCastException. The tests run on a copy because the handle
// comes in as const.
template <class T> void TestAudioPlayableKind(const Playables::PlayableHandle& handle)
{
    Playables::PlayableHandle copy = handle;
    if (copy.IsValid() && !copy.IsPlayableOfType<T>())
        Nakri::RaiseInvalidCastException(Nakri::ClassOf<Playables::Playable>::Get(), Nakri::ClassOf<T>::Get());
}
} // namespace

// ---- AudioClipPlayable

void AudioClipPlayable::Construct(Playables::PlayableHandle handle)
{
    // Checking before storing means that a refused handle leaves m_Handle as it was.
    TestAudioPlayableKind<AudioClipPlayable>(handle);
    m_Handle = handle;
}

AudioClipPlayable AudioClipPlayable::op_Explicit(Playables::Playable playable)
{
    AudioClipPlayable value;
    // The conversion goes through Construct, so a playable of another kind raises
    // InvalidCastException here rather than failing at a later call.
    value.Construct(playable.GetHandle());
    return value;
}

Playables::PlayableHandle AudioClipPlayable::CreateHandle(Playables::PlayableGraph graph, AudioClip* clip, bool looping)
{
    static constinit InternalCall<ScriptingBool(Playables::PlayableGraph*, AudioClip*, ScriptingBool,
                                                Playables::PlayableHandle*)>
        call("CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_InternalCreateAudioClipPlayable");
    Playables::PlayableHandle handle = Playables::PlayableHandle::get_Null();
    // On failure the null handle is returned afresh, so anything the engine may have written into
    // the local one is dropped.
    return call(&graph, clip, ScriptingBool(looping), &handle).IsTrue() ? handle
                                                                        : Playables::PlayableHandle::get_Null();
}

AudioClipPlayable AudioClipPlayable::Create(Playables::PlayableGraph graph, AudioClip* clip, bool looping)
{
    Playables::PlayableHandle handle = CreateHandle(graph, clip, looping);
    AudioClipPlayable playable;
    // The playable keeps its own copy of the handle. SetDuration below works on the local one, and
    // both refer to the same engine object.
    playable.Construct(handle);
    // The comparison is the one defined by Object, not a plain pointer test, so Object decides
    // what counts as no clip. Without a clip the duration is left as the engine set it.
    if (Object::op_Inequality(clip, nullptr))
        handle.SetDuration(double(clip->get_length()));
    return playable;
}

AudioClip* AudioClipPlayable::GetClip()
{
    static constinit InternalCall<AudioClip*(Playables::PlayableHandle*)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetClipInternal");
    // The engine receives the address of this value's own handle, so the call acts on the playable
    // it refers to. The other accessors work in the same way.
    return call(&m_Handle);
}

void AudioClipPlayable::SetClip(AudioClip* value)
{
    static constinit InternalCall<void(Playables::PlayableHandle*, AudioClip*)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetClipInternal");
    call(&m_Handle, value);
}

bool AudioClipPlayable::GetLooped()
{
    static constinit InternalCall<ScriptingBool(Playables::PlayableHandle*)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetLoopedInternal");
    return call(&m_Handle).IsTrue();
}

void AudioClipPlayable::SetLooped(bool value)
{
    static constinit InternalCall<void(Playables::PlayableHandle*, ScriptingBool)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetLoopedInternal");
    call(&m_Handle, ScriptingBool(value));
}

bool AudioClipPlayable::IsPlaying()
{
    static constinit InternalCall<ScriptingBool(Playables::PlayableHandle*)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetIsPlayingInternal");
    return call(&m_Handle).IsTrue();
}

double AudioClipPlayable::GetStartDelay()
{
    static constinit InternalCall<double(Playables::PlayableHandle*)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetStartDelayInternal");
    return call(&m_Handle);
}

void AudioClipPlayable::SetStartDelay(double value)
{
    static constinit InternalCall<void(Playables::PlayableHandle*, double)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetStartDelayInternal");
    // The warning must come before the store, because it compares against the delay still in
    // force. It never stops the store: a short delay is reported and set all the same.
    WarnOnShortStartDelay(value);
    call(&m_Handle, value);
}

double AudioClipPlayable::GetPauseDelay()
{
    static constinit InternalCall<double(Playables::PlayableHandle*)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetPauseDelayInternal");
    return call(&m_Handle);
}

namespace
{
// Stores the delay with no test. SetPauseDelay applies its rule before calling this, and
// PlaySegment calls it directly.
void StoreAudioPauseDelay(Playables::PlayableHandle* handle, double delay)
{
    static constinit InternalCall<void(Playables::PlayableHandle*, double)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetPauseDelayInternal");
    call(handle, delay);
}
} // namespace

void AudioClipPlayable::SetPauseDelay(double value)
{
    // Read before the new value is stored, since both the rule and the message need the old delay.
    const double current = GetPauseDelay();
    // While playing, the change is refused if the new delay is under 0.05 or if a nonzero old one
    // is. With no old delay, 0.02 is refused and so is 0, while exactly 0.05 is accepted. With an
    // old delay of 0.03 even a new value of 1 is refused. In any other play state every value is
    // stored.
    if (m_Handle.GetPlayState() == Playables::PlayState::Playing &&
        (value < kShortAudioDelay || (current != 0.0 && current < kShortAudioDelay)))
        Nakri::Raise(System::ArgumentException::New(
            AudioDelayText("A pause delay below 0.05 seconds cannot be kept on a playing AudioClipPlayable "
                           "(the pause delay is ",
                           current, " seconds). Set it while the playable is paused.")
                .c_str()));
    StoreAudioPauseDelay(&m_Handle, value);
}

void AudioClipPlayable::WarnOnShortStartDelay(double delay)
{
    const double current = GetStartDelay();
    // Much like the pause delay's rule, but old delays under 0.00001 count as none, and the play
    // state comes from the audio engine's IsPlaying call instead of the handle. An old delay of
    // 0.000005 is ignored, while 0.02 warns whatever the new value is. The message shows the old
    // delay, not the requested one.
    if (IsPlaying() && (delay < kShortAudioDelay || (current >= 0.00001 && current < kShortAudioDelay)))
        Debug::LogWarning(System::String::New(
            AudioDelayText("A start delay below 0.05 seconds on a playing AudioClipPlayable may start late or not "
                           "at all (the start delay is ",
                           current, " seconds).")
                .c_str()));
}

// Sets up the start delay, the duration and the pause delay together. With a start time of 2, a
// start delay of 0.5 and a duration of 3, the playable's duration becomes 5 and its pause delay
// 3.5. A duration that is not above zero means no end.
void AudioClipPlayable::PlaySegment(double startTime, double startDelay, double duration)
{
    static constinit InternalCall<void(Playables::PlayableHandle*, double)> setStartDelay(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_SetStartDelayInternal");
    WarnOnShortStartDelay(startDelay);
    setStartDelay(&m_Handle, startDelay);
    // Stays 0 for a segment without an end, and storing that 0 clears a pause delay left by an
    // earlier segment.
    double pauseDelay = 0.0;
    if (duration > 0.0)
    {
        // The duration is counted from the beginning of the clip, so the segment's start time is
        // added to its length.
        m_Handle.SetDuration(startTime + duration);
        // The pause delay also has to cover the wait before the start; without startDelay the
        // segment would be cut short by that much.
        pauseDelay = startDelay + duration;
    }
    else
        m_Handle.SetDuration(std::numeric_limits<double>::max());
    // Without the pause delay's short-delay test.
    StoreAudioPauseDelay(&m_Handle, pauseDelay);
}

void AudioClipPlayable::PlaySegment(double startTime, double startDelay)
{
    // A duration of 0 selects the branch without an end.
    PlaySegment(startTime, startDelay, 0.0);
}

bool AudioClipPlayable::ValidateType(Playables::PlayableHandle handle)
{
    static constinit InternalCall<ScriptingBool(Playables::PlayableHandle*)> call(
        "CorvaEngine.Audio.AudioClipPlayable::INTERNAL_CALL_ValidateType");
    // The handle was passed by value, so the engine sees the address of a local copy and the
    // caller's handle cannot change.
    return call(&handle).IsTrue();
}

void AudioClipPlayable::Register(Nakri::ImageBuilder& image)
{
    using Segment = void (AudioClipPlayable::*)(double, double, double);
    using SegmentToEnd = void (AudioClipPlayable::*)(double, double);
    // PlaySegment is published twice under one name, and the casts to Segment and SegmentToEnd
    // pick the C++ overload for each. Managed callers tell them apart by the number of arguments.
    image.Class<AudioClipPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AudioClipPlayable::m_Handle, Nakri::kFieldPrivate)
        .Constructor<&AudioClipPlayable::Construct>()
        .Method<&AudioClipPlayable::Create>("Create")
        .Method<&AudioClipPlayable::CreateHandle>("CreateHandle", Nakri::kMethodPrivate)
        .Method<&AudioClipPlayable::GetHandle>("GetHandle")
        .Method<&AudioClipPlayable::op_Implicit>("op_Implicit")
        .Method<&AudioClipPlayable::op_Explicit>("op_Explicit")
        .Method<&AudioClipPlayable::Equals>("Equals")
        .Method<&AudioClipPlayable::GetClip>("GetClip")
        .Method<&AudioClipPlayable::SetClip>("SetClip")
        .Method<&AudioClipPlayable::GetLooped>("GetLooped")
        .Method<&AudioClipPlayable::SetLooped>("SetLooped")
        .Method<&AudioClipPlayable::IsPlaying>("IsPlaying")
        .Method<&AudioClipPlayable::GetStartDelay>("GetStartDelay")
        .Method<&AudioClipPlayable::SetStartDelay>("SetStartDelay")
        .Method<&AudioClipPlayable::GetPauseDelay>("GetPauseDelay")
        .Method<&AudioClipPlayable::SetPauseDelay>("SetPauseDelay")
        .Method<static_cast<Segment>(&AudioClipPlayable::PlaySegment)>("PlaySegment")
        .Method<static_cast<SegmentToEnd>(&AudioClipPlayable::PlaySegment)>("PlaySegment")
        .Method<&AudioClipPlayable::ValidateType>("ValidateType");
}

// ---- AudioMixerPlayable

void AudioMixerPlayable::Construct(Playables::PlayableHandle handle)
{
    TestAudioPlayableKind<AudioMixerPlayable>(handle);
    m_Handle = handle;
}

AudioMixerPlayable AudioMixerPlayable::op_Explicit(Playables::Playable playable)
{
    AudioMixerPlayable value;
    value.Construct(playable.GetHandle());
    return value;
}

Playables::PlayableHandle AudioMixerPlayable::CreateHandle(Playables::PlayableGraph graph, int32_t inputCount,
                                                           bool normalizeInputVolumes)
{
    static constinit InternalCall<ScriptingBool(Playables::PlayableGraph*, int32_t, ScriptingBool,
                                                Playables::PlayableHandle*)>
        call("CorvaEngine.Audio.AudioMixerPlayable::INTERNAL_CALL_CreateAudioMixerPlayableInternal");
    Playables::PlayableHandle handle = Playables::PlayableHandle::get_Null();
    // As with clips, a failed creation gives the null handle and raises nothing. The input count
    // goes to the engine unchecked.
    return call(&graph, inputCount, ScriptingBool(normalizeInputVolumes), &handle).IsTrue()
               ? handle
               : Playables::PlayableHandle::get_Null();
}

AudioMixerPlayable AudioMixerPlayable::Create(Playables::PlayableGraph graph, int32_t inputCount,
                                              bool normalizeInputVolumes)
{
    AudioMixerPlayable playable;
    // The null handle of a failed creation passes Construct's check, so the caller gets a mixer
    // that wraps it and has to test for validity itself.
    playable.Construct(CreateHandle(graph, inputCount, normalizeInputVolumes));
    return playable;
}

bool AudioMixerPlayable::GetAutoNormalizeVolumes()
{
    static constinit InternalCall<ScriptingBool(Playables::PlayableHandle*)> call(
        "CorvaEngine.Audio.AudioMixerPlayable::INTERNAL_CALL_GetAutoNormalizeInternal");
    return call(&m_Handle).IsTrue();
}

void AudioMixerPlayable::SetAutoNormalizeVolumes(bool value)
{
    static constinit InternalCall<void(Playables::PlayableHandle*, ScriptingBool)> call(
        "CorvaEngine.Audio.AudioMixerPlayable::INTERNAL_CALL_SetAutoNormalizeInternal");
    call(&m_Handle, ScriptingBool(value));
}

void AudioMixerPlayable::Register(Nakri::ImageBuilder& image)
{
    image.Class<AudioMixerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AudioMixerPlayable::m_Handle, Nakri::kFieldPrivate)
        .Constructor<&AudioMixerPlayable::Construct>()
        .Method<&AudioMixerPlayable::Create>("Create")
        .Method<&AudioMixerPlayable::CreateHandle>("CreateHandle", Nakri::kMethodPrivate)
        .Method<&AudioMixerPlayable::GetHandle>("GetHandle")
        .Method<&AudioMixerPlayable::op_Implicit>("op_Implicit")
        .Method<&AudioMixerPlayable::op_Explicit>("op_Explicit")
        .Method<&AudioMixerPlayable::Equals>("Equals")
        .Method<&AudioMixerPlayable::GetAutoNormalizeVolumes>("GetAutoNormalizeVolumes")
        .Method<&AudioMixerPlayable::SetAutoNormalizeVolumes>("SetAutoNormalizeVolumes");
}

// ---- AudioPlayableOutput

void AudioPlayableOutput::Construct(Playables::PlayableOutputHandle handle)
{
    Playables::PlayableOutputHandle copy = handle;
    // The same rule as TestAudioPlayableKind, written out because outputs have a handle type and a
    // kind test of their own. An invalid handle is accepted here too.
    if (copy.IsValid() && !copy.IsPlayableOutputOfType<AudioPlayableOutput>())
        Nakri::RaiseInvalidCastException(Nakri::ClassOf<Playables::PlayableOutputHandle>::Get(),
                                         Nakri::ClassOf<AudioPlayableOutput>::Get());
    m_Handle = handle;
}

AudioPlayableOutput AudioPlayableOutput::get_Null()
{
    AudioPlayableOutput output;
    // The field is set directly, as a null handle has no kind to check.
    output.m_Handle = Playables::PlayableOutputHandle::get_Null();
    return output;
}

AudioPlayableOutput AudioPlayableOutput::Create(Playables::PlayableGraph graph, System::String* name,
                                                AudioSource* target)
{
    Playables::PlayableOutputHandle handle = Playables::PlayableOutputHandle::get_Null();
    // A failed creation returns before SetTarget, so the engine is never asked to set a target on
    // a null output.
    if (!Playables::AudioPlayableGraphExtensions::InternalCreateAudioOutput(&graph, name, &handle))
        return get_Null();
    AudioPlayableOutput output;
    output.Construct(handle);
    // The order matters: SetTarget passes m_Handle to the engine, and Construct is what fills it
    // in.
    output.SetTarget(target);
    return output;
}

AudioPlayableOutput AudioPlayableOutput::op_Explicit(Playables::PlayableOutput output)
{
    AudioPlayableOutput audio;
    // An output that is not an audio output raises InvalidCastException here.
    audio.Construct(output.GetHandle());
    return audio;
}

AudioSource* AudioPlayableOutput::GetTarget()
{
    static constinit InternalCall<AudioSource*(Playables::PlayableOutputHandle*)> call(
        "CorvaEngine.Audio.AudioPlayableOutput::INTERNAL_CALL_InternalGetTarget");
    return call(&m_Handle);
}

void AudioPlayableOutput::SetTarget(AudioSource* value)
{
    static constinit InternalCall<void(Playables::PlayableOutputHandle*, AudioSource*)> call(
        "CorvaEngine.Audio.AudioPlayableOutput::INTERNAL_CALL_InternalSetTarget");
    // The source is passed on without a null test.
    call(&m_Handle, value);
}

void AudioPlayableOutput::Register(Nakri::ImageBuilder& image)
{
    image.Class<AudioPlayableOutput>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AudioPlayableOutput::m_Handle, Nakri::kFieldPrivate)
        .Constructor<&AudioPlayableOutput::Construct>()
        .Method<&AudioPlayableOutput::Create>("Create")
        .Method<&AudioPlayableOutput::get_Null>("get_Null")
        .Method<&AudioPlayableOutput::GetHandle>("GetHandle")
        .Method<&AudioPlayableOutput::op_Implicit>("op_Implicit")
        .Method<&AudioPlayableOutput::op_Explicit>("op_Explicit")
        .Method<&AudioPlayableOutput::GetTarget>("GetTarget")
        .Method<&AudioPlayableOutput::SetTarget>("SetTarget");
}

void RegisterAudioPlayables(Nakri::ImageBuilder& image)
{
    // Each type describes itself. The extensions class has no Register method, so it is described
    // here.
    AudioClipPlayable::Register(image);
    AudioMixerPlayable::Register(image);
    AudioPlayableOutput::Register(image);
    // Sealed together with abstract is how .NET metadata marks a static class, one that can be
    // neither created nor derived from.
    image.Class<Playables::AudioPlayableGraphExtensions>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed | Nakri::kTypeAbstract)
        .Method<&Playables::AudioPlayableGraphExtensions::InternalCreateAudioOutput>("InternalCreateAudioOutput",
                                                                                     Nakri::kMethodPrivate);
}
} // namespace Audio
} // namespace CorvaEngine
