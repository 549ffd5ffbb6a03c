/*
 * Connects the engine's module hooks and player loop to the audio manager. Initialization creates
 * one AudioModule, publishes it through SetIAudio and fills three player-loop slots; each phase
 * function then fetches the interface with GetIAudio and calls into it. Playback and device calls
 * look the AudioManager up afresh each time and fall back to a neutral result when there is none.
 * Video players sit apart in a registry of raw pointers that the VideoPlayers methods walk.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"

#include <algorithm>
#include <cstring>

namespace
{
// The static is built on the first call, so registering a player does not depend on s_Module
// existing yet.
dynamic_array<AudioVideoPlayer*>& VideoPlayers()
{
    static dynamic_array<AudioVideoPlayer*> players(kMemAudio);
    return players;
}

AudioModule* s_Module = nullptr;

// A non-null pointer must cover sizeof(identifier.words) bytes, since that much is always copied.
// Null leaves the identifier value-initialized.
AudioDeviceIdentifier ToIdentifier(const uint8_t* bytes)
{
    AudioDeviceIdentifier identifier{};
    if (bytes != nullptr)
        std::memcpy(identifier.words, bytes, sizeof(identifier.words));
    return identifier;
}

// The interface is published before the phases enter the table, so a phase that runs finds
// something to call.
void InitializeAudioModule()
{
    s_Module = CORVA_NEW(AudioModule, kMemAudio)();
    SetIAudio(s_Module);
    PlayerLoopTable& table = GetPlayerLoopTable();
    table.slots[kAudioFixedUpdateSlot] = AudioFixedUpdatePhase;
    table.slots[kAudioUpdateSlot] = AudioUpdatePhase;
    table.slots[kAudioVideoFrameSlot] = AudioVideoFramePhase;
}

// Empties the slots before the module is deleted, so the player loop holds no phase of a module
// that is gone.
void CleanupAudioModule()
{
    PlayerLoopTable& table = GetPlayerLoopTable();
    table.slots[kAudioFixedUpdateSlot] = nullptr;
    table.slots[kAudioUpdateSlot] = nullptr;
    table.slots[kAudioVideoFrameSlot] = nullptr;
    // Withdraws the interface only while it is still this module; another implementation published
    // since then stays in place.
    if (GetIAudio() == s_Module)
        SetIAudio(nullptr);
    CORVA_DELETE(s_Module, kMemAudio);
    s_Module = nullptr;
}

void AudioModuleExtraHook() {}
} // namespace

// Null and already registered players are ignored, so a walk over the registry calls each player
// once.
void RegisterAudioVideoPlayer(AudioVideoPlayer* player)
{
    dynamic_array<AudioVideoPlayer*>& players = VideoPlayers();
    if (player != nullptr && std::find(players.begin(), players.end(), player) == players.end())
        players.push_back(player);
}

// A player that was never registered, or is null, is simply not found and nothing changes.
void UnregisterAudioVideoPlayer(AudioVideoPlayer* player)
{
    dynamic_array<AudioVideoPlayer*>& players = VideoPlayers();
    auto found = std::find(players.begin(), players.end(), player);
    if (found != players.end())
        players.erase(found);
}

void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPause(paused);
}

void AudioModule::SetPlayerPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPlayerPaused(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManager())
        manager->FixedUpdate();
}

// The manager updates first and its sound manager second; without a manager neither runs.
void AudioModule::Update()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

uint64_t AudioModule::GetDSPClock()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetDSPClock() : 0;
}

int32_t AudioModule::GetOutputSampleRate()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetOutputSampleRate() : 0;
}

int32_t AudioModule::GetDSPBufferSize()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetDSPBufferSize() : 0;
}

// One player goes through all three steps before the next begins. The callbacks must not register
// or unregister players, because the loop is iterating over the registry itself.
void AudioModule::VideoPlayersQuit()
{
    for (AudioVideoPlayer* player : VideoPlayers())
    {
        player->OnQuitStop();
        player->OnQuitReleaseTracks();
        player->OnQuitReleaseOutput();
    }
}

void AudioModule::VideoPlayersFrameUpdate()
{
    for (AudioVideoPlayer* player : VideoPlayers())
    {
        // Cleared for inactive players too, so a flag from an earlier frame does not linger after
        // a player is switched off.
        player->m_UpdatedThisFrame = false;
        if (player->m_Active)
            player->UpdateFrame();
    }
}

void AudioModule::VideoPlayersSceneLoad()
{
    for (AudioVideoPlayer* player : VideoPlayers())
        player->OnSceneLoad();
}

void AudioModule::VideoPlayersHookA()
{
    for (AudioVideoPlayer* player : VideoPlayers())
        player->OnHookA();
}

void AudioModule::VideoPlayersHookB()
{
    for (AudioVideoPlayer* player : VideoPlayers())
        player->OnHookB();
}

// Returns a ready clip or null. The new object is Reset before the download fills it, and a clip
// whose creation fails is destroyed here, so the caller has nothing to clean up.
AudioClip* AudioModule::CreateAudioClipFromStream(AudioDownloadStream* stream, const char* url, bool streamed,
                                                  bool compressed, int32_t audioType)
{
    AudioClip* clip = static_cast<AudioClip*>(
        CreateObjectFromType(AudioClip::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    if (!clip->CreateFromDownload(stream, url, streamed, compressed, static_cast<FMOD_SOUND_TYPE>(audioType)))
    {
        DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

bool AudioModule::IsFormatSupported(const char* path)
{
    return AudioClip::IsFormatSupported(path);
}

// May create the DSP on demand, whereas GetExistingCustomFilterDSP only asks for the one already
// there.
FMOD::DSP* AudioModule::GetCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

// The filter is allocated under kMemAudio and must go back through DestroyCustomFilter, which
// deletes it with the same label.
AudioCustomFilter* AudioModule::CreateCustomFilter(IAudioFilterScript* behaviour)
{
    return behaviour != nullptr ? CORVA_NEW(AudioCustomFilter, kMemAudio)(behaviour) : nullptr;
}

void AudioModule::DestroyCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        CORVA_DELETE(filter, kMemAudio);
}

FMOD::DSP* AudioModule::GetExistingCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

void AudioModule::SetDSPBypass(FMOD::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        CORVA_KIT_CHECK("Runtime/Audio/AudioModule.cpp", dsp->setBypass(bypass));
}

void AudioModule::AudioManagerAfterLoad(int32_t mode)
{
    if (AudioManager* manager = GetAudioManager())
        manager->AfterLoad(mode);
}

bool AudioModule::SelectOutputDriver(const uint8_t* identifier)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return false;
    const AudioDeviceIdentifier wanted = ToIdentifier(identifier);
    // Null is passed on as null rather than as an empty identifier, so the manager can tell "no
    // identifier given" from a real one. StoreDriverIdentifier, in contrast, always hands over a
    // filled structure.
    return manager->SelectOutputDriver(identifier != nullptr ? &wanted : nullptr);
}

void AudioModule::StoreDriverIdentifier(const uint8_t* identifier)
{
    if (AudioManager* manager = GetAudioManager())
    {
        const AudioDeviceIdentifier stored = ToIdentifier(identifier);
        manager->SetOutputDeviceIdentifier(&stored);
    }
}

int32_t AudioModule::GetNumOutputDrivers()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetNumOutputDrivers() : 0;
}

bool AudioModule::IsAudioDisabled()
{
    AudioManager* manager = GetAudioManager();
    // A missing manager counts as disabled audio.
    return manager == nullptr || manager->IsAudioDisabled();
}

// Skipped in frames where the game is not playing; AudioUpdatePhase has no such condition and runs
// regardless.
void AudioFixedUpdatePhase()
{
    if (!IsPlayingThisFrame())
        return;
    if (IAudio* audio = GetIAudio())
        audio->FixedUpdate();
}

void AudioUpdatePhase()
{
    if (IAudio* audio = GetIAudio())
        audio->Update();
}

// Video frames advance only when rendering is flagged and the graphics device exists in a valid
// state. Otherwise the whole walk is skipped, and m_UpdatedThisFrame keeps its previous value.
void AudioVideoFramePhase()
{
    if (!GetRenderFlag())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    if (IAudio* audio = GetIAudio())
        audio->VideoPlayersFrameUpdate();
}

// Only stores the hooks; the module object comes into being when the initialize hook is run.
void RegisterAudioModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(AudioModuleExtraHook);
    callbacks.moduleInitializeHooks.Register(InitializeAudioModule);
    callbacks.moduleCleanupHooks.Register(CleanupAudioModule);
}
