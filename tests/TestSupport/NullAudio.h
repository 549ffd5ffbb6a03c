/*
 * Implements the audio interface with inert bodies: commands do nothing, and queries answer zero,
 * null or false. The exception is the query for audio being disabled, which answers true, so code
 * that asks it first sees a module without sound. A test derives from the class and overrides just
 * the calls it wants to observe.
 */
#pragma once

#include "Runtime/Services/Modules/ModuleInterfaces.h"

// An audio module that does nothing; tests override what they watch.
class NullAudio : public IAudio
{
public:
    void SetPause(bool) override {}
    void SetPlayerPaused(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetDSPClock() override { return 0; }
    int32_t GetOutputSampleRate() override { return 0; }
    int32_t GetDSPBufferSize() override { return 0; }
    void VideoPlayersQuit() override {}
    void VideoPlayersFrameUpdate() override {}
    void VideoPlayersSceneLoad() override {}
    void VideoPlayersHookA() override {}
    void VideoPlayersHookB() override {}
    // Null comes back whatever the arguments are, so a test whose code goes on to use the clip has
    // to override this.
    AudioClip* CreateAudioClipFromStream(AudioDownloadStream*, const char*, bool, bool, int32_t) override
    {
        return nullptr;
    }
    bool IsFormatSupported(const char*) override { return false; }
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateCustomFilter(IAudioFilterScript*) override { return nullptr; }
    void DestroyCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetExistingCustomFilterDSP(AudioCustomFilter*) override { return nullptr; }
    void SetDSPBypass(FMOD::DSP*, bool) override {}
    void AudioManagerAfterLoad(int32_t) override {}
    bool SelectOutputDriver(const uint8_t*) override { return false; }
    void StoreDriverIdentifier(const uint8_t*) override {}
    int32_t GetNumOutputDrivers() override { return 0; }
    bool IsAudioDisabled() override { return true; }
};
