#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include <cstdint>

namespace CorvaEngine
{
// A sound asset. A script-generated clip calls its two callbacks from the
// sound kit's stream thread, through the engine entries below.
class AudioClip : public Object
{
    NAKRI_CLASS(AudioClip, Object)

public:
    // Fills the array with the next samples.
    class PCMReaderCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(PCMReaderCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, Nakri::Array<float>* data);
        static PCMReaderCallback* New(System::Object* target, Function function);
        void Invoke(Nakri::Array<float>* data) const;
    };

    // Told the sample the clip plays on from.
    class PCMSetPositionCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(PCMSetPositionCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, int32_t position);
        static PCMSetPositionCallback* New(System::Object* target, Function function);
        void Invoke(int32_t position) const;
    };

    // Seconds.
    float get_length();

    // Engine entries, called by name on the stream thread.
    void InvokePCMReaderCallback_Internal(Nakri::Array<float>* data);
    void InvokePCMSetPositionCallback_Internal(int32_t position);

    static void Register(Nakri::ImageBuilder& image);

    PCMReaderCallback* m_PCMReaderCallback = nullptr;
    PCMSetPositionCallback* m_PCMSetPositionCallback = nullptr;
};

// The output-configuration notice.
class AudioSettings : public System::Object
{
    NAKRI_CLASS(AudioSettings, System::Object)

public:
    class AudioConfigurationChangedCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(AudioConfigurationChangedCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, bool deviceWasChanged);
        static AudioConfigurationChangedCallback* New(System::Object* target, Function function);
        void Invoke(bool deviceWasChanged) const;
    };

    // Engine entry: called by the audio manager when the output changed.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);

    static void Register(Nakri::ImageBuilder& image);

    static AudioConfigurationChangedCallback* s_OnAudioConfigurationChanged;
};
} // namespace CorvaEngine
