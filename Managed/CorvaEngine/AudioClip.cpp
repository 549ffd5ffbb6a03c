/*
 * Carries calls both ways between scripts and the engine's sound code. A clip's length is asked of
 * the engine through an internal call; in the other direction the engine enters through the
 * Internal and On... functions, which run script delegates. Each entry reads its delegate field,
 * does nothing when it is null, and otherwise passes its arguments to that delegate's Invoke. New
 * stores the function pointer untyped and Invoke casts it back, so both must use the same Function
 * type. The Register functions describe the classes, fields and entries to the runtime.
 */
#include "Managed/CorvaEngine/AudioClip.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo AudioClip::s_Class{Nakri::DescribeClass<AudioClip>("CorvaEngine", "AudioClip")};
// The namespace is empty because the type is nested; Register ties it to AudioClip through
// NestedIn.
constinit Nakri::ClassInfo AudioClip::PCMReaderCallback::s_Class{
    Nakri::DescribeClass<AudioClip::PCMReaderCallback>("", "PCMReaderCallback")};
constinit Nakri::ClassInfo AudioClip::PCMSetPositionCallback::s_Class{
    Nakri::DescribeClass<AudioClip::PCMSetPositionCallback>("", "PCMSetPositionCallback")};
constinit Nakri::ClassInfo AudioSettings::s_Class{Nakri::DescribeClass<AudioSettings>("CorvaEngine", "AudioSettings")};
constinit Nakri::ClassInfo AudioSettings::AudioConfigurationChangedCallback::s_Class{
    Nakri::DescribeClass<AudioSettings::AudioConfigurationChangedCallback>("", "AudioConfigurationChangedCallback")};

// One field for the whole process, null until a handler is stored. Register exposes it to the
// runtime without the s_ prefix.
AudioSettings::AudioConfigurationChangedCallback* AudioSettings::s_OnAudioConfigurationChanged = nullptr;

AudioClip::PCMReaderCallback* AudioClip::PCMReaderCallback::New(System::Object* target, Function function)
{
    // Inside the nested class, s_Class is the delegate's own class info and not AudioClip's, so
    // the new object gets the delegate type.
    return static_cast<PCMReaderCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void AudioClip::PCMReaderCallback::Invoke(Nakri::Array<float>* data) const
{
    // One entry per parameter. An array is already a reference, so its pointer goes in directly;
    // the value parameters of the other delegates go in by address.
    void* arguments[] = {data};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target, data); });
}

AudioClip::PCMSetPositionCallback* AudioClip::PCMSetPositionCallback::New(System::Object* target, Function function)
{
    return static_cast<PCMSetPositionCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void AudioClip::PCMSetPositionCallback::Invoke(int32_t position) const
{
    // The entry points at the parameter itself, so it is valid only until Invoke returns.
    void* arguments[] = {&position};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, position); });
}

float AudioClip::get_length()
{
    // The static is constant-initialized, so building it cannot run engine code; it holds the
    // name, and later calls reuse the same object.
    static constinit InternalMethodCall<float(AudioClip*)> call("CorvaEngine.AudioClip::get_length");
    return call(this);
}

// The fields are read once: a handler may clear them while a call runs.
void AudioClip::InvokePCMReaderCallback_Internal(Nakri::Array<float>* data)
{
    // A clip without a reader leaves the array exactly as it came in.
    if (PCMReaderCallback* reader = m_PCMReaderCallback)
        reader->Invoke(data);
}

void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    // Tested apart from the reader, so a clip may have either callback without the other.
    if (PCMSetPositionCallback* setPosition = m_PCMSetPositionCallback)
        setPosition->Invoke(position);
}

AudioSettings::AudioConfigurationChangedCallback*
AudioSettings::AudioConfigurationChangedCallback::New(System::Object* target, Function function)
{
    return static_cast<AudioConfigurationChangedCallback*>(
        NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void AudioSettings::AudioConfigurationChangedCallback::Invoke(bool deviceWasChanged) const
{
    // By address again, as bool is a value; the lambda passes the flag itself to the typed
    // function.
    void* arguments[] = {&deviceWasChanged};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, deviceWasChanged); });
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    // With no handler stored, the notice is dropped and not kept for one added later.
    if (AudioConfigurationChangedCallback* handler = s_OnAudioConfigurationChanged)
        handler->Invoke(deviceWasChanged);
}

void AudioClip::Register(Nakri::ImageBuilder& image)
{
    // The engine calls the two Internal entries by name, so these strings must change together
    // with the engine's. Both are registered as private, which keeps them out of the public script
    // surface.
    image.Class<AudioClip>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, Nakri::kFieldPrivate)
        .Field("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, Nakri::kFieldPrivate)
        .Method<&AudioClip::get_length>("get_length")
        .Method<&AudioClip::InvokePCMReaderCallback_Internal>("InvokePCMReaderCallback_Internal", Nakri::kMethodPrivate)
        .Method<&AudioClip::InvokePCMSetPositionCallback_Internal>("InvokePCMSetPositionCallback_Internal",
                                                                   Nakri::kMethodPrivate);
    // Invoke is flagged virtual for the runtime's description, though the C++ method is an
    // ordinary const member.
    image.Class<PCMReaderCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&AudioClip::s_Class)
        .Method<&PCMReaderCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PCMSetPositionCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&AudioClip::s_Class)
        .Method<&PCMSetPositionCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

void AudioSettings::Register(Nakri::ImageBuilder& image)
{
    image.Class<AudioSettings>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .StaticField("OnAudioConfigurationChanged", &s_OnAudioConfigurationChanged)
        .Method<&AudioSettings::InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged",
                                                                   Nakri::kMethodPrivate);
    image.Class<AudioConfigurationChangedCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&AudioSettings::s_Class)
        .Method<&AudioConfigurationChangedCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
