#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/sound/SoundUserData.h"

#include <atomic>
#include <cstdint>

class AudioListener;
class AudioSource;
class ScriptCallbackBuffers;
namespace Nakri
{
class Domain;
}
namespace System
{
class Array;
}

// What the audio runtime asks of a script component whose class has an
// OnAudioFilterRead method. The script behaviour implements it: it owns its
// AudioCustomFilter (made through IAudio::CreateCustomFilter on first use)
// and switches the filter's bypass with its enabled state.
class IAudioFilterScript
{
public:
    // The existing filter's DSP; never creates one.
    virtual FMOD::DSP* GetAudioFilterDSP() = 0;
    // The filter's DSP, made on first use; null without an audio module,
    // without an OnAudioFilterRead method or while the game object is
    // inactive.
    virtual FMOD::DSP* GetOrCreateAudioFilterDSP() = 0;
    // Read on the kit's mixer thread for every block, without a lock.
    virtual bool IsAudioFilterEnabled() const = 0;
    // Runs OnAudioFilterRead(samples, channels) on the calling thread, which
    // is attached to the managed runtime. False when the script has no
    // managed object or the call raised (the exception is logged against the
    // behaviour): the samples are then not used.
    virtual bool InvokeAudioFilterRead(System::Array* samples, int channels) = 0;

protected:
    ~IAudioFilterScript() = default;
};

// Turns a script's OnAudioFilterRead into a kit DSP unit. The same filter
// sits either in an audio source's path (or plays as its generator) or in
// the listener's path, never both.
class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(IAudioFilterScript* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the DSP (bypassed) when audio runs and there is none.
    void Init();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Gives the DSP back to the kit; a source that owns the filter is
    // stopped first.
    void Release();

    IAudioFilterScript* GetBehaviour() const { return m_Behaviour; }
    bool IsInCallback() const { return m_InCallback.load(std::memory_order_relaxed); }

    // The filter record behind a DSP's user data; null when the DSP carries
    // none (a built-in or plugin unit).
    static AudioCustomFilter* FromDSP(FMOD::DSP* dsp);
    // The kit's read callback, on the mixer thread.
    static FMOD_RESULT F_CALLBACK ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                               int inChannels, int outChannels);

    // The source that plays the filter as its generator or has it in its
    // chain, and the listener that has it in its path; at most one is set.
    // Held by instance ID: an owner destroyed since (even after its game
    // object) reads as none.
    AudioSource* GetSource() const;
    AudioListener* GetListener() const;
    void SetSource(AudioSource* source);
    void SetListener(AudioListener* listener);

    // Kept across a kit restart by the audio manager.
    bool m_SavedBypassState = false;

private:
    int32_t m_SourceID = 0;
    int32_t m_ListenerID = 0;
    // The DSP's user data: its tag tells a filter's DSP from a plugin unit's.
    SoundUserDataGeneric m_UserData;
    Nakri::Domain* m_Domain = nullptr;
    ScriptCallbackBuffers* m_Buffers = nullptr;
    FMOD::DSP* m_DSP = nullptr;
    IAudioFilterScript* m_Behaviour;
    std::atomic<bool> m_InCallback{false};
};

template <> inline const char* SoundUserDataGeneric::GetUserDataString<AudioCustomFilter>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = AudioCustomFilter]";
}

// The warning of a filter that a source and a listener both want.
extern const char* const kAudioFilterSharedWarning;
