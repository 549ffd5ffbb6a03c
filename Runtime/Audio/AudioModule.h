/*
 * Declares the audio module's face to the engine: the IAudio implementation, the video player
 * interface with its registry functions, and the player-loop phases with their slots.
 * RegisterAudioModule hooks up set-up and cleanup, after which the phases reach the module through
 * the IAudio interface.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

struct GlobalCallbacks;

// A video player as the audio module's hooks see it; the platform's video
// playback registers its players.
class AudioVideoPlayer
{
public:
    virtual ~AudioVideoPlayer() {}
    // When the application is asked to quit, in this order.
    virtual void OnQuitStop() = 0;
    virtual void OnQuitReleaseTracks() = 0;
    virtual void OnQuitReleaseOutput() = 0;
    virtual void UpdateFrame() = 0;
    virtual void OnSceneLoad() = 0;
    virtual void OnHookA() = 0;
    virtual void OnHookB() = 0;

    // Gates UpdateFrame only; the quit, scene-load and hook callbacks reach inactive players as
    // well.
    bool m_Active = false;
    // Set to false by the module just before each frame's update; the module never sets it to
    // true.
    bool m_UpdatedThisFrame = false;
};

void RegisterAudioVideoPlayer(AudioVideoPlayer* player);
// Must be called before a registered player is destroyed, because the registry keeps the bare
// pointer and does not own the player.
void UnregisterAudioVideoPlayer(AudioVideoPlayer* player);

// Holds no data of its own: calls go to the current AudioManager, to the video player registry or
// to the object passed in.
class AudioModule : public IAudio
{
public:
    void SetPause(bool paused) override;
    void SetPlayerPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetDSPClock() override;
    int32_t GetOutputSampleRate() override;
    int32_t GetDSPBufferSize() override;
    void VideoPlayersQuit() override;
    void VideoPlayersFrameUpdate() override;
    void VideoPlayersSceneLoad() override;
    void VideoPlayersHookA() override;
    void VideoPlayersHookB() override;
    AudioClip* CreateAudioClipFromStream(AudioDownloadStream* stream, const char* url, bool streamed, bool compressed,
                                         int32_t audioType) override;
    bool IsFormatSupported(const char* path) override;
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateCustomFilter(IAudioFilterScript* behaviour) override;
    void DestroyCustomFilter(AudioCustomFilter* filter) override;
    FMOD::DSP* GetExistingCustomFilterDSP(AudioCustomFilter* filter) override;
    void SetDSPBypass(FMOD::DSP* dsp, bool bypass) override;
    void AudioManagerAfterLoad(int32_t mode) override;
    bool SelectOutputDriver(const uint8_t* identifier) override;
    void StoreDriverIdentifier(const uint8_t* identifier) override;
    int32_t GetNumOutputDrivers() override;
    bool IsAudioDisabled() override;
};

// The player-loop slots the audio phases occupy.
constexpr int32_t kAudioFixedUpdateSlot = 39;
// Each slot constant is used twice, to install the phase and to clear it again, so both stay in
// step when a number changes.
constexpr int32_t kAudioUpdateSlot = 77;
constexpr int32_t kAudioVideoFrameSlot = 90;

void AudioFixedUpdatePhase();
void AudioUpdatePhase();
void AudioVideoFramePhase();

// The module's registrar for the build's list of statically linked modules.
void RegisterAudioModule(GlobalCallbacks& callbacks);
