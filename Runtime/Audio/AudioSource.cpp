/*
 * Plays an audio source's sounds through FMOD: one main channel for the clip or a script filter,
 * overlapping one-shots, video tracks, and channels handed in by playables. Channels feed a dry
 * group, which feeds a wet group carrying the script filters, which feeds one of the manager's
 * groups. Settings and the transform are first condensed into a parameter cache by
 * UpdateParameterCache, and ApplyCacheToChannel then copies that cache onto each channel, so the
 * cache must be refreshed first. The manager drives this through OnAudioUpdate and
 * OnAudioFixedUpdate, one of which does the work for a given source. Stopping playback comes
 * before releasing the groups, the spatializer unit and the decoder data.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioRigidbody.h"
#include "Runtime/Audio/AudioSampleProvider.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

CORVA_IMPLEMENT_OBJECT_CLASS(AudioSource, &AudioSource::InitializeClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
const char* const kFile = "Runtime/Audio/AudioSource.cpp";

constexpr int kDefaultPriority = 128;
constexpr float kDefaultDopplerLevel = 1.0f;
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kDefaultMaxDistance = 500.0f;
constexpr float kMinimumDistanceSpan = 0.000001f;
// Channel mode of a script filter played as a generator: software, 3D,
// looping.
constexpr FMOD_MODE kGeneratorMode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL;

// Puts a filter component added to a source in use into its chain at once, without waiting for the
// next Play.
void OnDidAddComponentCallback(Object* receiver, int32_t, MessageData*)
{
    AudioSource* source = static_cast<AudioSource*>(receiver);
    if (source->IsAddedToManager())
        source->ApplyFilters();
}

// Replaces the whole curve by one key, which curveAtDistance in UpdateParameterCache reads as a
// constant for every distance.
void SetSingleKey(AnimationCurve& curve, float value)
{
    const KeyframeFloat key(0.0f, value);
    curve.AssignKeys(&key, &key + 1);
}

// A corrupt file's non-finite value passes every comparison: it takes the
// default instead.
void RepairFloat(float& value, float fallback, const char* name, int32_t instanceID)
{
    if (std::isfinite(value))
        return;
    LogReportFormat(kLogModeWarning, instanceID, "AudioSource: \"%s\" is not a finite number; using the default %g.",
                    name, fallback);
    value = fallback;
}

float Clamp01(float value)
{
    // NaN fails the first comparison and gives 0, whereas std::clamp would hand it back unchanged.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

FMOD_VECTOR ToFMOD(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

void MatrixToArray(const Matrix4x4f& matrix, float* out)
{
    std::copy(matrix.GetPtr(), matrix.GetPtr() + 16, out);
}

// The plugin state a DSP of a plugin effect carries, or null.
AudioEffectState* PluginState(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || CORVA_KIT_CHECK(kFile, dsp->getUserData(&userData)) != FMOD_OK)
        return nullptr;
    return static_cast<AudioEffectState*>(userData);
}

// Asks for the present parent first, because the routing is applied again with each parameter
// change and a group that is already in place should not be unhooked and added anew. A null group
// on either side leaves things as they are.
void Reparent(FMOD::ChannelGroup* child, FMOD::ChannelGroup* parent)
{
    if (child == nullptr || parent == nullptr)
        return;
    FMOD::ChannelGroup* current = nullptr;
    CORVA_KIT_CHECK(kFile, child->getParentGroup(&current));
    if (current != parent)
        CORVA_KIT_CHECK(kFile, parent->addGroup(child));
}

bool AudioRuns(AudioManager* manager)
{
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}
} // namespace

// Neutral values for a source that has not been updated: at the origin, straight ahead,
// unattenuated and at normal pitch. The next UpdateParameterCache measures movement from the
// position stored here.
void AudioSourceParameterCache::Clear()
{
    position = velocity = relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    direction = Vector3f(0.0f, 0.0f, 1.0f);
    distance = 0.0f;
    spatialBlendLevel = spread = stereoPan = 0.0f;
    minDistance = kDefaultMinDistance;
    maxDistance = kDefaultMaxDistance;
    reverbSendLevel = 0;
    dopplerPitch = 1.0f;
    dopplerLevel = kDefaultDopplerLevel;
    sourceMatrix.SetIdentity();
    listenerMatrix.SetIdentity();
    outputChannelCount = 2;
    attenuation = 1.0f;
    spatializeChangeCount = 0;
    volume = 1.0f;
    mute = false;
    priority = kDefaultPriority;
}

AudioAmbisonicData::AudioAmbisonicData() : outputChannelCount(0), parameters(kMemAudio)
{
    std::fill(std::begin(shared.listenerMatrix), std::end(shared.listenerMatrix), 0.0f);
    std::fill(std::begin(shared.sourceMatrix), std::end(shared.sourceMatrix), 0.0f);
    // Index i * 5 walks the diagonal of a 4x4 matrix (0, 5, 10, 15), which makes both matrices the
    // identity.
    for (int i = 0; i < 4; ++i)
        shared.listenerMatrix[i * 5] = shared.sourceMatrix[i * 5] = 1.0f;
    shared.spatialBlend = shared.unused = shared.spread = shared.stereoPan = 0.0f;
    shared.distanceAttenuationCallback = nullptr;
}

void AudioSource::InitializeClass()
{
    GetMessageHandler().RegisterCallback(GetTypeStatic(), kOnDidAddComponent, &OnDidAddComponentCallback,
                                         &TypeRecords::Corva_Component);
}

// m_PausedByScript starts true and is cleared by Play, PlayOneShot and UnPause. The three
// single-key curves mean full 3D blend, no spread and full reverb mix at every distance. The blend
// differs from what CheckConsistency gives an emptied curve, which is 0.
AudioSource::AudioSource(MemLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PlayOnAwake(true), m_Volume(1.0f), m_Pitch(1.0f), m_Loop(false), m_Mute(false),
      m_Spatialize(false), m_SpatializePostEffects(false), m_Priority(kDefaultPriority),
      m_DopplerLevel(kDefaultDopplerLevel), m_MinDistance(kDefaultMinDistance), m_MaxDistance(kDefaultMaxDistance),
      m_Pan2D(0.0f), m_RolloffMode(kRolloffLogarithmic), m_BypassEffects(false), m_BypassListenerEffects(false),
      m_BypassReverbZones(false), ignoreListenerPause(false), ignoreListenerVolume(false), m_SourceNode(this),
      m_ScheduledNode(this), m_ScheduledTime(0.0), m_HasScheduledStart(false), m_ChannelScratch(kMemAudio),
      m_VideoSampleProviders(kMemAudio), m_dryGroup(nullptr), m_wetGroup(nullptr), m_PlayOnAwakeDeferred(false),
      m_UpdateMode(kUpdateUndecided), m_PauseRecorded(false), m_PauseStartClock(0), m_StartPosition(0),
      m_PausedByScript(true), m_EffectsDeactivated(false), m_SharedFilterWarned(false), m_PlayingDSP(nullptr),
      m_SpatializerDSP(nullptr), m_SpatializerData(nullptr), m_AmbisonicData(nullptr), m_LoadedFromOlderVersion(false)
{
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    cache.Clear();
}

// Frees what this object owns in memory. The channel groups and the spatializer unit are not
// released here: CleanupBeforeDestroy does that through ReleaseOwnKitObjects, so it has to run
// first.
AudioSource::~AudioSource()
{
    m_ScheduledNode.RemoveFromList();
    m_SourceNode.RemoveFromList();
    m_Channel = SoundChannel();
    ReleaseVideoSampleProviders();
    while (!m_OneShots.empty())
    {
        OneShot* shot = m_OneShots.front()->GetOwner();
        // The list node lives inside the shot, so it is unlinked before the shot's memory is
        // freed.
        shot->node.RemoveFromList();
        CORVA_DELETE(shot, kMemAudio);
    }
    if (m_AmbisonicData != nullptr)
        CORVA_DELETE(m_AmbisonicData, kMemAudio);
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Priority = kDefaultPriority;
    m_DopplerLevel = kDefaultDopplerLevel;
    m_MinDistance = kDefaultMinDistance;
    m_MaxDistance = kDefaultMaxDistance;
    m_Pan2D = 0.0f;
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    ignoreListenerPause = false;
    m_PlayOnAwake = true;
    // The curves are emptied so that CheckConsistency at the end fills in their defaults; without
    // that call the source would be left with curves that have no keys.
    m_RolloffCustomCurve.AssignKeys(nullptr, nullptr);
    m_PanLevelCustomCurve.AssignKeys(nullptr, nullptr);
    m_SpreadCustomCurve.AssignKeys(nullptr, nullptr);
    m_ReverbZoneMixCustomCurve.AssignKeys(nullptr, nullptr);
    cache.Clear();
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    const int32_t id = GetInstanceID();
    // Finiteness is settled before the clamps below, since std::clamp returns NaN unchanged.
    RepairFloat(m_Volume, 1.0f, "m_Volume", id);
    RepairFloat(m_Pitch, 1.0f, "m_Pitch", id);
    RepairFloat(m_DopplerLevel, kDefaultDopplerLevel, "DopplerLevel", id);
    RepairFloat(m_MinDistance, kDefaultMinDistance, "MinDistance", id);
    RepairFloat(m_MaxDistance, kDefaultMaxDistance, "MaxDistance", id);
    RepairFloat(m_Pan2D, 0.0f, "Pan2D", id);
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Keeps the maximum from falling below the minimum. The two can still be equal, because at a
    // minimum of 500 the tiny span rounds away in a float, so CalculateDistanceAttenuation tests
    // for a zero span before dividing by it.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + kMinimumDistanceSpan);
    m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);

    // Keys a corrupt file made non-finite go before the defaults are judged.
    for (AnimationCurve* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
    {
        curve->RemoveInvalidKeys();
        curve->ResetCaches();
    }
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        // Key times are fractions of the maximum distance, so this default falls from full volume
        // at the source to silence at m_MaxDistance.
        const KeyframeFloat keys[] = {KeyframeFloat(0.0f, 1.0f), KeyframeFloat(1.0f, 0.0f)};
        m_RolloffCustomCurve.AssignKeys(keys, keys + 2);
    }
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_PanLevelCustomCurve, 0.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_SpreadCustomCurve, 0.0f);
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);

    // Clamps curves that hold one constant. Curves with more keys are left as drawn, and their
    // values are limited when they are evaluated. The reverb mix may go up to 1.1, the value at
    // which UpdateParameterCache reaches its highest send level.
    auto clampOneKey = [](AnimationCurve& curve, float high)
    {
        if (curve.GetKeyCount() == 1)
        {
            curve.m_Curve[0].value = std::clamp(curve.m_Curve[0].value, 0.0f, high);
            curve.ResetCaches();
        }
    };
    clampOneKey(m_PanLevelCustomCurve, 1.0f);
    clampOneKey(m_SpreadCustomCurve, 1.0f);
    clampOneKey(m_RolloffCustomCurve, 1.0f);
    clampOneKey(m_ReverbZoneMixCustomCurve, 1.1f);

    // Older sources with a clip that is not a legacy 3D clip play in 2D.
    if (m_LoadedFromOlderVersion && m_PanLevelCustomCurve.GetKeyCount() == 1)
        if (AudioClip* clip = GetAudioClip(); clip != nullptr && !clip->m_Legacy3D)
        {
            // Key 0 can be indexed in both curves, because the defaults above have filled any that
            // were empty.
            m_PanLevelCustomCurve.m_Curve[0].value = 0.0f;
            m_PanLevelCustomCurve.ResetCaches();
            m_ReverbZoneMixCustomCurve.m_Curve[0].value = 0.0f;
            m_ReverbZoneMixCustomCurve.ResetCaches();
        }
}

// Samples the older inverse-distance rolloff into a custom curve. The source's volume is part of
// each sampled value, so m_Volume and m_MaxDistance must hold their final values before this runs.
void AudioSource::BuildLegacyRolloffCurve(float minVolume, float maxVolume, float rolloffFactor)
{
    const float volume = m_Volume;
    auto g = [&](float d)
    {
        // The gain is volume / (1 + (d - 1) * rolloffFactor), held between the two limits. With
        // volume 1 and factor 1, distance 2 gives 0.5 and distance 4 gives 0.25. Close to the
        // source the divisor can reach zero or below, where the factor becomes 1 instead.
        const float divisor = (d - 1.0f) * rolloffFactor + 1.0f;
        const float factor = divisor > 0.0f ? 1.0f / divisor : 1.0f;
        return std::max(minVolume, std::min(maxVolume, volume * factor));
    };
    const float maxDistance = m_MaxDistance;
    dynamic_array<KeyframeFloat> keys(kMemTempAlloc);
    keys.push_back(KeyframeFloat(0.0f, g(0.0f)));
    // Bounded, so that a huge or non-finite distance cannot run away.
    for (float d = 0.1f; d < maxDistance && keys.size() < 64; d *= 2.0f)
    {
        // Distances double from 0.1, so the keys are dense where the curve is steep: a maximum of
        // 500 gives 13 keys, from 0.1 to 409.6, between the two end keys. The slopes on either
        // side are differences taken over a tenth of the distance.
        const float step = d / 10.0f;
        const float h = g(d);
        keys.push_back(KeyframeFloat(d, h, (h - g(d - step)) / step, (g(d + step) - h) / step));
    }
    keys.push_back(KeyframeFloat(maxDistance, g(maxDistance)));
    m_RolloffCustomCurve.AssignKeys(keys.begin(), keys.end());
    // The keys were laid out in distance units; curves hold fractions of the
    // maximum distance.
    if (maxDistance > 0.0f && std::isfinite(maxDistance))
        m_RolloffCustomCurve.StretchTime(1.0f / maxDistance);
}

bool AudioSource::IsActiveAndEnabled() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

void AudioSource::AfterLoad(int32_t mode)
{
    // Not every loading path checks the objects it reads.
    if ((mode & 0x1) != 0)
        CheckConsistency();
    if (IsActiveAndEnabled())
    {
        // Must precede ApplyParameters, which derives velocity from the change in cached position.
        // Otherwise a source without a body that loads 100 units from the origin would seem to
        // have jumped there within one step, giving a false Doppler shift.
        if ((mode & (0x1 | 0x4 | 0x8)) != 0)
            if (Transform* transform = GetTransformPtr())
                cache.position = transform->GetPosition();
        ApplyParameters();
    }
    else if (AudioManager* manager = GetAudioManager(); manager != nullptr && manager->GetListener() != nullptr)
        UpdateParameterCache();
    Super::AfterLoad(mode);
}

// Releases the tracks first and then, if there were any, forces the script filters out of the
// chain, because an unforced release leaves them in place while tracks exist. Playback ends before
// the groups it runs through are released.
void AudioSource::CleanupBeforeDestroy()
{
    const bool hadTracks = !m_VideoSampleProviders.empty();
    ReleaseVideoSampleProviders();
    if (hadTracks)
        ReleaseFilterDSPsIfIdle(true);
    StopOwnPlayback(true);
    ReleaseOwnKitObjects();
    m_SourceNode.RemoveFromList();
    Super::CleanupBeforeDestroy();
}

void AudioSource::AddToManager()
{
    AudioManager* manager = GetAudioManager();
    if (!m_VideoSampleProviders.empty() && AudioRuns(manager))
    {
        // The video tracks sound again, through the groups made afresh.
        SetupGroups();
        UpdateOutputRouting();
        ApplyFilters();
        UpdateParameterCache();
        for (AudioSampleProvider* provider : m_VideoSampleProviders)
            if (provider->GetChannel().IsValid())
            {
                CORVA_KIT_CHECK(kFile, provider->GetChannel()->setChannelGroup(m_dryGroup));
                ApplyCacheToChannel(provider->GetChannel());
            }
        manager->AddSource(*this);
    }
    if (m_PlayOnAwake && IsGamePlaying() && manager != nullptr)
    {
        // Without a listener the start is put off. The clip begins loading meanwhile, and the
        // source is listed with the manager so that OnAudioUpdate can play it later.
        if (manager->GetListener() != nullptr)
        {
            m_PlayOnAwakeDeferred = false;
            Play(0.0);
        }
        else
        {
            m_PlayOnAwakeDeferred = true;
            if (AudioClip* clip = GetAudioClip())
                clip->LoadAudioData();
            manager->AddSource(*this);
        }
    }
}

void AudioSource::RemoveFromManager()
{
    // Video tracks stay with their writer, silent until the source is enabled again.
    for (AudioSampleProvider* provider : m_VideoSampleProviders)
        if (provider->GetChannel().IsValid())
            provider->GetChannel()->setMute(true);
    Stop(true);
    ReleaseSourceKitObjects();
    // Forced, because surviving video tracks would otherwise keep the filters attached and the
    // source in the manager's list.
    ReleaseFilterDSPsIfIdle(true);
}

void AudioSource::ReleaseSoundKitResources()
{
    // The kit goes: so do the video tracks' channels and DSPs.
    ReleaseVideoSampleProviders();
    ReleaseSourceKitObjects();
}

// Playback stops first, so no channel of this source is still running through the filters, groups
// and units given back below. This one also releases the game object's script filters, which
// ReleaseOwnKitObjects leaves alone.
void AudioSource::ReleaseSourceKitObjects()
{
    Stop(true);
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        dynamic_array<IAudioFilterScript*> scripts(kMemTempAlloc);
        GetAudioFilterScripts(*gameObject, scripts);
        for (IAudioFilterScript* script : scripts)
            // The listener gives back the filters it holds itself.
            if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(script->GetAudioFilterDSP());
                filter != nullptr && filter->GetListener() == nullptr)
                filter->Release();
    }
    ReleaseOwnKitObjects();
}

// Callers stop playback beforehand, since an ambisonic channel's decoder is handed a pointer to
// m_AmbisonicData, which is deleted here. Each pointer is set to null after release because
// SetupGroups and SetupAmbisonicDecoder create just what is missing. Calling this twice is
// therefore harmless.
void AudioSource::ReleaseOwnKitObjects()
{
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        CORVA_KIT_CHECK(kFile, m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
    if (m_AmbisonicData != nullptr)
        CORVA_DELETE(m_AmbisonicData, kMemAudio);
    m_AmbisonicData = nullptr;
    if (m_dryGroup != nullptr)
        CORVA_KIT_CHECK(kFile, m_dryGroup->release());
    if (m_wetGroup != nullptr)
        CORVA_KIT_CHECK(kFile, m_wetGroup->release());
    m_dryGroup = m_wetGroup = nullptr;
    m_ChannelScratch.clear();
    // Counts up with each emptying of the list, here and at the end of Update. The removal of
    // ended channels in AddPlayableChannel is not counted.
    ++m_ChannelScratchGeneration;
}

// Returns a provider the caller must release, or null if audio is off, the format is zero or too
// large, or the DSP cannot be opened. The groups are made first, because the new channel is moved
// into the dry group.
AudioSampleProvider* AudioSource::CreateVideoAudioTrack(uint16_t channels, uint32_t sampleRate)
{
    AudioManager* manager = GetAudioManager();
    if (!AudioRuns(manager) || channels == 0 || sampleRate == 0)
        return nullptr;
    const uint32_t capacity = AudioSampleProvider::CapacityFor(channels, sampleRate);
    if (capacity == 0)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Video audio track of %u channels at %u Hz cannot be played: at most %u channels at %u Hz.",
                        uint32_t(channels), sampleRate, AudioSampleProvider::kMaxChannels,
                        AudioSampleProvider::kMaxSampleRate);
        return nullptr;
    }
    SetupGroups();
    UpdateOutputRouting();
    AudioSampleProvider* provider =
        CORVA_NEW(AudioSampleProvider, kMemVideo)(kMemVideo, channels, sampleRate, capacity);
    if (!provider->Open(*manager->GetFMODSystem()))
    {
        provider->RefuseInput();
        provider->Release();
        return nullptr;
    }
    m_VideoSampleProviders.push_back(provider);
    // The reference from creation belongs to the source's list and is dropped by
    // ReleaseVideoSampleProviders. This second one is the caller's, so either side may let go
    // first.
    provider->AddRef();
    // One of this source's channels from here on: its groups, filters,
    // settings and updates.
    if (provider->GetChannel().IsValid())
        CORVA_KIT_CHECK(kFile, provider->GetChannel()->setChannelGroup(m_dryGroup));
    ApplyFilters();
    // Refreshes the cache that the next line copies onto the new channel.
    ApplyParameters();
    ApplyCacheToChannel(provider->GetChannel());
    manager->AddSource(*this);
    return provider;
}

// Lends a channel to the source until its next Update, which applies the cache to it and empties
// the list. A channel that should keep following the source has to be added again after that.
void AudioSource::AddPlayableChannel(const SoundChannel& channel)
{
    if (!channel.IsValid())
        return;
    // While this source does not update, the list is not emptied: ended
    // channels make room before it grows.
    if (m_ChannelScratch.size() == m_ChannelScratch.capacity())
        m_ChannelScratch.erase(std::remove_if(m_ChannelScratch.begin(), m_ChannelScratch.end(),
                                              [](const SoundChannel& kept) { return !kept.IsValid(); }),
                               m_ChannelScratch.end());
    m_ChannelScratch.push_back(channel);
}

void AudioSource::ReleaseVideoSampleProviders()
{
    // The writer may still hold a provider: it stays, refusing input, until
    // the writer lets it go.
    for (AudioSampleProvider* provider : m_VideoSampleProviders)
    {
        // Closed explicitly rather than by the destructor, because a writer's reference can keep
        // the object alive after the Release below.
        provider->Close();
        provider->RefuseInput();
        provider->Release();
    }
    m_VideoSampleProviders.clear();
}

// Picks the step in which the source moves: fixed if a 3D body sits on its object or an ancestor,
// per frame otherwise. Once decided, the mode is kept by this function, so a body added afterwards
// does not change it. Without a game object the choice stays open.
void AudioSource::DecideUpdateMode()
{
    if (m_UpdateMode != kUpdateUndecided || GetGameObjectPtr() == nullptr)
        return;
    m_UpdateMode = FindAudioRigidbodyInHierarchy(GetGameObject()) != nullptr ? kUpdateFixed : kUpdateFrame;
}

// Carries out a play-on-awake that was waiting for a listener, then updates the source if it
// belongs to the frame step.
void AudioSource::OnAudioUpdate()
{
    if (m_PlayOnAwakeDeferred)
    {
        // Cleared before playing, so the start is tried once. If nothing plays, the source leaves
        // the manager's list, where AddToManager had put it just to wait.
        m_PlayOnAwakeDeferred = false;
        UpdateParameterCache();
        Play(0.0);
        if (!IsPlaying())
            if (AudioManager* manager = GetAudioManager())
                manager->RemoveSource(*this);
    }
    DecideUpdateMode();
    if (m_UpdateMode == kUpdateFrame)
        Update();
}

void AudioSource::OnAudioFixedUpdate()
{
    DecideUpdateMode();
    if (m_UpdateMode == kUpdateFixed)
        Update();
}

// Gathers every live channel into m_ChannelScratch, applies one fresh cache to all of them and
// drops what has ended. A disabled source returns before any of this, so its ended one-shots stay
// listed until it updates again or they are dropped.
void AudioSource::Update()
{
    if (!IsActiveAndEnabled())
        return;
    UpdateParameterCache();

    // The playables' channels added since the last update stay at the front.
    if (m_Channel.IsValid())
        m_ChannelScratch.push_back(m_Channel);
    else
    {
        // An ended channel takes its scheduled start with it, or a later unpause would shift a
        // start time that no longer applies.
        m_Channel = SoundChannel();
        m_HasScheduledStart = false;
        m_ScheduledNode.RemoveFromList();
    }
    for (ListNode<OneShot>* node = m_OneShots.begin(); node != m_OneShots.end();)
    {
        OneShot* shot = node->GetOwner();
        // The next node is fetched first, because the shot holding this one may be deleted below.
        node = node->GetNext();
        if (shot->channel.IsValid())
            m_ChannelScratch.push_back(shot->channel);
        else
        {
            shot->node.RemoveFromList();
            CORVA_DELETE(shot, kMemAudio);
        }
    }
    for (AudioSampleProvider* provider : m_VideoSampleProviders)
        if (provider->GetChannel().IsValid())
            m_ChannelScratch.push_back(provider->GetChannel());
    // Stays true when there are no channels at all. The call stands left of && so that every
    // channel receives the cache, even after one has been found audible.
    bool allVirtual = true;
    for (const SoundChannel& channel : m_ChannelScratch)
        allVirtual = ApplyCacheToChannel(channel) && allVirtual;
    m_ChannelScratch.clear();
    ++m_ChannelScratchGeneration;

    AudioManager* manager = GetAudioManager();
    const bool deactivate = allVirtual && manager != nullptr && manager->m_VirtualizeEffects;
    // The spatializer is switched just when the state changes. With m_VirtualizeEffects set it
    // rests while every channel is virtual and wakes as soon as one is audible.
    if (deactivate != m_EffectsDeactivated)
    {
        SetEffectsActive(!deactivate);
        m_EffectsDeactivated = deactivate;
    }

    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // The matrices are copied into the parameter blocks once per update, for the plugins to
        // find the source relative to the listener.
        MatrixToArray(cache.listenerMatrix, m_SpatializerData->listenerMatrix);
        MatrixToArray(cache.sourceMatrix, m_SpatializerData->sourceMatrix);
    }
    if (m_AmbisonicData != nullptr)
    {
        MatrixToArray(cache.listenerMatrix, m_AmbisonicData->shared.listenerMatrix);
        MatrixToArray(cache.sourceMatrix, m_AmbisonicData->shared.sourceMatrix);
        m_AmbisonicData->outputChannelCount = cache.outputChannelCount;
    }
}

void AudioSource::PrepareToPlay(AudioClip* clip)
{
    SetupGroups();
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kNone)
        clip->LoadAudioData();
}

// The common gate for Play and PlayOneShot: null means nothing may be played. A disabled source is
// reported, while audio that is switched off is passed over silently. The ambisonic warning does
// not stop playback; outcome is the phrase put into its text.
AudioManager* AudioSource::ManagerToPlayWith(const AudioClip* clip, const char* outcome)
{
    AudioManager* manager = GetAudioManager();
    if (!AudioRuns(manager))
        return nullptr;
    if (!IsActiveAndEnabled())
    {
        LogReport(kLogModeWarning, "Can not play a disabled audio source", GetInstanceID());
        return nullptr;
    }
    if (clip != nullptr && clip->m_Ambisonic && m_Spatialize)
        LogReportFormat(kLogModeWarning, GetInstanceID(),
                        "Playing an ambisonic audio clip on a spatialized audio source is not expected. "
                        "Spatialization, distance attenuation, and SetSpatializerFloat script calls %s work as "
                        "expected.",
                        outcome);
    return manager;
}

// Resumes a paused channel or starts a new one. The time is handed to the manager's ScheduleSource
// for a new channel; a resumed one ignores it.
void AudioSource::Play(double time)
{
    AudioClip* clip = GetAudioClip();
    AudioManager* manager = ManagerToPlayWith(clip, "may not");
    if (manager == nullptr)
        return;
    PrepareToPlay(clip);

    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_dryGroup);
        // A live channel held by the script or by a global pause keeps its position: its settings
        // are refreshed and the script's pause is lifted, but a global pause still holds it. A
        // channel that is not held is stopped below and the sound starts over.
        if (m_PausedByScript || manager->IsPaused(ignoreListenerPause))
        {
            ApplyParameters();
            ApplyCacheToChannel(m_Channel);
            m_PausedByScript = false;
            UpdatePauseState();
            return;
        }
        m_Channel->Stop();
        m_Channel = SoundChannel();
        m_HasScheduledStart = false;
    }

    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        if (m_Channel.IsValid())
            clip->m_PlayCount.fetch_add(1, std::memory_order_relaxed);
    }
    else if (!PlayFilterAsGenerator())
        return;

    if (!m_Channel.IsValid())
        return;
    m_Channel->setChannelGroup(m_dryGroup);
    if (clip != nullptr && clip->m_Ambisonic)
        SetupAmbisonicDecoder(m_Channel);
    // The order matters: the filters join the groups, ApplyParameters fills the cache, and
    // ApplyCacheToChannel reads it. Scheduling comes last, when the channel is fully set up.
    ApplyFilters();
    ApplyParameters();
    ApplyCacheToChannel(m_Channel);
    m_PausedByScript = false;
    // A generator has no position to start from.
    if (m_PlayingDSP == nullptr)
        m_Channel->SetPositionPCM(m_StartPosition);
    manager->ScheduleSource(*this, time);
}

// With no clip assigned, lets the first script filter produce the sound itself. True means FMOD
// has started a channel for it, and m_PlayingDSP then marks that DSP as the generator. Index 0
// exists because GetFilterDSPs returned true.
bool AudioSource::PlayFilterAsGenerator()
{
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    if (!GetFilterDSPs(dsps, true))
        return false;
    FMOD::DSP* dsp = dsps[0];
    AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp);
    if (filter == nullptr)
    {
        LogReportFormat(kLogModeWarning, 0,
                        "Only custom filters can be played. Please add a custom filter or an audioclip to the "
                        "audiosource (%s).",
                        GetGameObject().GetName());
        return false;
    }
    // A filter the listener holds is part of the listener's chain and cannot be pulled out to play
    // here.
    if (filter->GetListener() != nullptr)
    {
        LogReport(kLogModeWarning, kAudioFilterSharedWarning, GetInstanceID());
        return false;
    }
    filter->SetSource(this);
    m_PlayingDSP = dsp;
    // Taken out of the wet group's chain before it is played on a channel. m_PlayingDSP is already
    // set, which makes ApplyFilters skip this DSP and not put it back.
    CORVA_KIT_CHECK(kFile, dsp->remove());
    FMOD::System* system = GetFMODSystem();
    FMOD::Channel* kitChannel = nullptr;
    const FMOD_RESULT result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &kitChannel);
    if (result != FMOD_OK || kitChannel == nullptr)
    {
        // Nothing plays: the filter goes back to the chain next time.
        m_PlayingDSP = nullptr;
        filter->SetSource(nullptr);
        if (result == FMOD_ERR_CHANNEL_ALLOC)
            LogReport(kLogModeWarning, "Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        else
            LogReportFormat(kLogModeError, GetInstanceID(), "Sound could not be played. FMOD Error: %s",
                            FMOD_ErrorString(result));
        return false;
    }
    CORVA_KIT_CHECK(kFile, kitChannel->setMode(kGeneratorMode));
    // The channel runs at the mixer's own output rate, so the samples the filter generates are not
    // resampled.
    int rate = 0;
    CORVA_KIT_CHECK(kFile, system->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
    CORVA_KIT_CHECK(kFile, kitChannel->setFrequency(static_cast<float>(rate)));
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (m_Channel.IsValid())
        m_Channel->SetFMODChannel(kitChannel);
    return true;
}

// Starts the clip on a channel of its own next to whatever is already playing, so repeated calls
// overlap. The shot is owned by m_OneShots until Update finds its channel ended or DropOneShots
// removes it.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = ManagerToPlayWith(&clip, "will not");
    if (manager == nullptr)
        return;
    PrepareToPlay(&clip);

    OneShot* shot = CORVA_NEW(OneShot, kMemAudio)();
    shot->channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* instance = shot->channel.GetInstance();
    if (instance == nullptr)
    {
        CORVA_DELETE(shot, kMemAudio);
        return;
    }
    clip.m_PlayCount.fetch_add(1, std::memory_order_relaxed);
    // The scale is stored apart from the channel's volume, because ApplyCacheToChannel overwrites
    // that volume with the source's at every update.
    instance->m_HasVolumeScale = true;
    instance->m_VolumeScale = volumeScale;
    instance->UpdateVolume();
    instance->SetLoop(false);
    if (clip.m_Ambisonic)
        SetupAmbisonicDecoder(shot->channel);
    ApplyFilters();
    instance->setChannelGroup(m_dryGroup);
    if (Transform* transform = GetTransformPtr())
    {
        const FMOD_VECTOR position = ToFMOD(transform->GetPosition());
        instance->set3DAttributes(&position, nullptr);
    }
    // Listed before ApplyParameters, whose SetPitch and SetLoop reach one-shots through the list.
    m_OneShots.push_back(shot->node);

    ApplyParameters();
    ApplyCacheToChannel(shot->channel);
    manager->AddSource(*this);
    // Lifts the script's pause for the whole source, so a main channel held by Pause resumes as
    // well.
    m_PausedByScript = false;
    UpdatePauseState();
}

void AudioSource::DropOneShots()
{
    while (!m_OneShots.empty())
    {
        OneShot* shot = m_OneShots.front()->GetOwner();
        if (SoundChannelInstance* instance = shot->channel.GetInstance())
            instance->Stop();
        shot->node.RemoveFromList();
        CORVA_DELETE(shot, kMemAudio);
    }
}

// Ends playback and then, if nothing else needs them, takes the script filters out of the chain
// and the source off the manager's list. One-shots that are kept also keep both in place.
void AudioSource::Stop(bool stopOneShots)
{
    StopOwnPlayback(stopOneShots);
    ReleaseFilterDSPsIfIdle(false);
}

void AudioSource::StopOwnPlayback(bool stopOneShots)
{
    m_HasScheduledStart = false;
    // A stopped source has no pending start left.
    m_ScheduledNode.RemoveFromList();
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    m_Channel = SoundChannel();
    if (stopOneShots)
        DropOneShots();
    if (m_PlayingDSP != nullptr)
    {
        CORVA_KIT_CHECK(kFile, m_PlayingDSP->remove());
        // The filter is let go just if it still names this source, so another owner's claim is not
        // wiped.
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(m_PlayingDSP);
            filter != nullptr && filter->GetSource() == this)
            filter->SetSource(nullptr);
        m_PlayingDSP = nullptr;
    }
}

void AudioSource::Pause()
{
    m_PausedByScript = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_PausedByScript = false;
    UpdatePauseState();
}

// Combines the listener's or global pause with the script's own and writes the result to the main
// channel and the one-shots. The first call that sees a global pause records the DSP clock; the
// first one after it ends moves a scheduled start by the time lost.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    const bool globallyPaused = manager->IsPaused(ignoreListenerPause);
    if (globallyPaused && !m_PauseRecorded)
    {
        m_PauseStartClock = manager->GetDSPClock();
        m_PauseRecorded = true;
    }
    else if (!globallyPaused && m_PauseRecorded)
    {
        if (SoundChannelInstance* instance = m_Channel.GetInstance(); instance != nullptr && m_HasScheduledStart)
        {
            unsigned int hi = 0, lo = 0;
            instance->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
            // The clock runs on during a pause, so the start shifts by its length. Scheduled for
            // 100000, paused at 60000 and resumed at 90000, it becomes 130000, which is 40000
            // samples ahead as before. The 64-bit time travels in two 32-bit halves.
            const uint64_t start =
                ((static_cast<uint64_t>(hi) << 32) | lo) + (manager->GetDSPClock() - m_PauseStartClock);
            instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(start >> 32),
                               static_cast<unsigned int>(start & 0xFFFFFFFFu));
        }
        m_PauseRecorded = false;
        m_PauseStartClock = 0;
    }
    const bool paused = globallyPaused || m_PausedByScript;
    // A pending start's channel waits for the manager's update.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        instance->m_Paused = paused || m_ScheduledNode.IsInList();
        instance->UpdatePauseState();
    }
    ForEachOneShotChannel(
        [paused](const SoundChannel& channel)
        {
            if (SoundChannelInstance* instance = channel.GetInstance())
            {
                instance->m_Paused = paused;
                instance->UpdatePauseState();
            }
        });
}

// A start still waiting with the manager and any listed one-shot count as playing unless the
// script has paused the source. Ended one-shots leave the list in Update, so the answer can remain
// true until then.
bool AudioSource::IsPlaying()
{
    if (!m_PausedByScript && (m_ScheduledNode.IsInList() || !m_OneShots.empty()))
        return true;
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr || instance->m_Paused)
        return false;
    bool playing = false;
    if (instance->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // A channel that FMOD does not yet report as playing counts too while it is in the pending
    // list.
    return instance->m_PendingNode.IsInList();
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int32_t id = clip != nullptr ? clip->GetInstanceID() : 0;
    // Assigning the clip that is already set returns here, so its playback is not cut off. A null
    // clip has id 0.
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip = PPtr<AudioClip>(id);
}

// Sets the position for the next Play and moves a live main channel there at once. With no clip
// there is no sample rate to convert with, so the start goes back to 0.
void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr)
    {
        m_StartPosition = 0;
        return;
    }
    // NaN, negative and oversized times give the nearest valid position.
    const double frames = static_cast<double>(seconds) * static_cast<double>(clip->GetFrequency());
    if (!(frames > 0.0))
        m_StartPosition = 0;
    else if (frames >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        m_StartPosition = std::numeric_limits<uint32_t>::max();
    else
        m_StartPosition = static_cast<uint32_t>(frames);
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetPositionPCM(m_StartPosition);
}

// A refused value leaves m_Pitch and the channels as they were. ApplyParameters also calls this
// with the stored pitch, to push it to channels made since it was last set.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        LogReport(kLogModeWarning, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                  GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        LogReport(kLogModeWarning, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!",
                  GetInstanceID());
        return;
    }
    if (AudioClip* clip = GetAudioClip())
    {
        // Playing backwards needs samples that can be read in any order, hence the refusal when
        // the clip is both compressed and not decompressed at load.
        if (pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
        {
            LogReport(kLogModeWarning,
                      "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                      "supported for AudioClips which are stored in an uncompressed format or will be decompressed at "
                      "load time.",
                      GetInstanceID());
            return;
        }
        // A download-fed clip is decoded as its bytes arrive, so it plays
        // neither backwards nor far ahead of them.
        if (const AudioClipLegacyData* legacy = clip->GetLegacyData(); legacy != nullptr && legacy->legacy)
            pitch = std::clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    auto apply = [pitch](const SoundChannel& channel)
    {
        if (SoundChannelInstance* instance = channel.GetInstance())
        {
            instance->m_Pitch = pitch;
            instance->UpdatePitch();
        }
    };
    apply(m_Channel);
    ForEachOneShotChannel(apply);
}

// The setting reaches the main channel; one-shots are kept from looping, since a looping one would
// not end and so would never be dropped by Update.
void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetLoop(loop);
    ForEachOneShotChannel(
        [](const SoundChannel& channel)
        {
            if (SoundChannelInstance* instance = channel.GetInstance())
                instance->SetLoop(false);
        });
}

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = m_Spatialize != spatialize;
    m_Spatialize = spatialize;
    // Compares the wish with the unit that actually exists, not with the old flag, so a
    // spatializer that could not be made is tried again at each call. The change count is passed
    // on to the channels by ApplyCacheToChannel, whose Refresh3DSettings receives it.
    if ((m_SpatializerDSP != nullptr) != spatialize)
    {
        SetupGroups();
        ++cache.spatializeChangeCount;
    }
    else if (changed)
        ++cache.spatializeChangeCount;
}

// A blend set from script replaces any distance curve by a constant, from 0 for plain 2D to 1 for
// full 3D.
void AudioSource::SetSpatialBlend(float blend)
{
    if (!std::isfinite(blend))
    {
        LogReport(kLogModeWarning, "Attempt to set spatialBlend to a non-finite value ignored!", GetInstanceID());
        return;
    }
    SetSingleKey(m_PanLevelCustomCurve, std::clamp(blend, 0.0f, 1.0f));
}

// Pushes the serialized settings into effect: routing first, then each value brought into range,
// then the cache, which has to come last because it reads the corrected values. Channels still
// need ApplyCacheToChannel afterwards for most of them.
void AudioSource::ApplyParameters()
{
    UpdateOutputRouting();
    // Values written past the setters (a corrupt file before validation)
    // are brought back into range; a non-finite one takes its default.
    auto inRange = [](float value, float low, float high, float fallback)
    { return std::isfinite(value) ? std::clamp(value, low, high) : fallback; };
    m_DopplerLevel = inRange(m_DopplerLevel, 0.0f, 5.0f, kDefaultDopplerLevel);
    // Goes through the setter so that live channels receive it; a non-finite pitch is refused
    // there and a legacy clip's limits are applied.
    SetPitch(m_Pitch);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_MinDistance = inRange(m_MinDistance, 0.0f, std::numeric_limits<float>::max(), kDefaultMinDistance);
    m_MaxDistance = inRange(m_MaxDistance, m_MinDistance, std::numeric_limits<float>::max(),
                            std::max(kDefaultMaxDistance, m_MinDistance));
    m_Pan2D = inRange(m_Pan2D, -1.0f, 1.0f, 0.0f);
    m_Volume = inRange(m_Volume, 0.0f, 1.0f, 1.0f);
    SetLoop(m_Loop);
    SetSpatialize(m_Spatialize);
    UpdateParameterCache();
}

// ---- Spatial mixing and routing

void AudioSource::UpdateParameterCache()
{
    // Works out everything that depends on position, listener and settings once, for all channels
    // to share. It reads the previous cache.position before replacing it, so the order of the
    // first steps matters.
    AudioManager* manager = GetAudioManager();
    Transform* transform = GetTransformPtr();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : cache.position;
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    Corva::Component* body =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent(&TypeRecords::Rigidbody) : nullptr;
    // A body on this very object supplies the velocity. Otherwise it is the movement since the
    // last call times the inverse frame time: 0.5 units at 60 frames a second is 30 units per
    // second. Calling again without movement gives zero.
    if (body != nullptr)
        velocity = GetAudioRigidbodyVelocity(*body);
    else if (const TimeManager* time = GetTimeManager())
        velocity = (position - cache.position) * time->GetInvDeltaTime();
    cache.position = position;
    cache.velocity = velocity;

    AudioListener* listener = manager != nullptr ? manager->GetListener() : nullptr;
    if (listener != nullptr)
    {
        // Points from the listener to the source and is not normalized, so its length is the
        // distance.
        cache.direction = position - listener->GetPosition();
        cache.distance = Magnitude(cache.direction);
        cache.relativeVelocity = velocity - listener->GetVelocity();
    }
    else
    {
        cache.distance = 0.0f;
        cache.relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        cache.direction = Vector3f(0.0f, 0.0f, 1.0f);
    }

    const float distance = cache.distance;
    // Curves are read at the distance as a fraction of the maximum: 125 of 500 reads them at 0.25.
    // A single key is a constant and skips the evaluation, which also covers a maximum distance of
    // zero; a curve without keys gives 0.
    auto curveAtDistance = [&](const AnimationCurve& curve)
    {
        if (m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
            return curve.Evaluate(distance / m_MaxDistance);
        return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
    };
    cache.spatialBlendLevel = Clamp01(curveAtDistance(m_PanLevelCustomCurve));
    // The curve holds a fraction of a full circle, so 0.5 becomes 180 degrees.
    cache.spread = Clamp01(curveAtDistance(m_SpreadCustomCurve)) * 360.0f;
    cache.stereoPan = std::isfinite(m_Pan2D) ? std::clamp(m_Pan2D, -1.0f, 1.0f) : 0.0f;
    cache.minDistance = m_MinDistance;
    cache.maxDistance = m_MaxDistance;

    // A source that bypasses the zones, or whose zone mix is 0 or less,
    // sends nothing to the reverb.
    cache.reverbSendLevel = -10000;
    if (m_SpatializerData == nullptr && !m_BypassReverbZones)
    {
        // Turns the mix into hundredths of a decibel. Up to 1 it is logarithmic: 0.5 gives -602.
        // Above 1 it rises linearly to a limit of 1000: 1.0625 gives 625. With a spatializer block
        // present nothing is sent, whatever the curve says.
        const float mix = curveAtDistance(m_ReverbZoneMixCustomCurve);
        if (mix > 1.1f)
            cache.reverbSendLevel = 1000;
        else if (mix > 1.0f)
            cache.reverbSendLevel = static_cast<int32_t>((mix - 1.0f) * 10000.0f);
        else if (mix > 0.0f)
            cache.reverbSendLevel = static_cast<int32_t>(std::log10(mix) * 2000.0f);
    }

    cache.dopplerPitch = 1.0f;
    const float blend = cache.spatialBlendLevel;
    if (m_DopplerLevel > 0.0f && blend > 0.0f)
    {
        const float factor = manager != nullptr ? manager->m_DopplerFactor : 1.0f;
        const float length = Magnitude(cache.direction);
        // h is the speed at which source and listener move apart, negative when they approach. A
        // source right at the listener has no direction, so h is 0 there and nothing is divided by
        // zero.
        const float h = length > 0.0f ? Dot(cache.direction, cache.relativeVelocity) / length : 0.0f;
        const float s = (340.0f - factor * m_DopplerLevel * h) / 340.0f;
        // The shift is weighted by the 3D blend. Moving apart at 34 units per second with factor
        // and level 1 gives s = 0.9, and at blend 0.5 a pitch of 0.95. The lower bound keeps s
        // positive at 340 units per second and beyond.
        cache.dopplerPitch = 1.0f - blend + blend * std::max(s, 0.000001f);
    }
    cache.dopplerLevel = m_DopplerLevel;

    if (transform != nullptr)
        cache.sourceMatrix = transform->GetLocalToWorldMatrix();
    cache.listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix() : cache.sourceMatrix;
    cache.outputChannelCount = manager != nullptr ? manager->GetSpeakerModeChannelCount() : 2;

    float attenuation = CalculateDistanceAttenuation(distance);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr &&
        m_SpatializerData->distanceAttenuationCallback != nullptr)
        if (AudioEffectState* state = PluginState(m_SpatializerDSP))
        {
            // The plugin may replace the computed attenuation, but its result is taken just when
            // the callback answers 0, so a failed call leaves the source's own rolloff in force.
            float result = attenuation;
            if (m_SpatializerData->distanceAttenuationCallback(state, &result, distance, attenuation) == 0)
                attenuation = result;
        }
    cache.attenuation = attenuation;

    float volume = m_Volume;
    float audibility = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // Weights the attenuation by the 3D blend: 0.4 at blend 0.5 gives 0.7, and at blend 0
        // distance has no effect. The blend is read from the plugin's block, where
        // ApplyCacheToChannel last wrote it.
        audibility = (attenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
        float inputGain = 1.0f;
        AudioEffectState* state = PluginState(m_SpatializerDSP);
        const bool appliesAttenuation =
            state != nullptr && state->description != nullptr && (state->description->definition.flags & 8u) != 0;
        // The gain must be applied in one place. A unit that attenuates by itself gets its input
        // at full level. Otherwise the channel volume takes the gain, or, when the unit sits after
        // the filters, its input connection does, so the filters still receive the unattenuated
        // signal.
        if (!appliesAttenuation)
        {
            if (!m_SpatializePostEffects || m_BypassEffects)
            {
                volume *= audibility;
                audibility = 1.0f;
            }
            else
                inputGain = audibility;
        }
        FMOD::DSPConnection* connection = nullptr;
        if (CORVA_KIT_CHECK(kFile, m_SpatializerDSP->getInput(0, NULL, &connection)) == FMOD_OK &&
            connection != nullptr)
            CORVA_KIT_CHECK(kFile, connection->setMix(inputGain));
    }
    if (m_dryGroup != nullptr)
        CORVA_KIT_CHECK(kFile, m_dryGroup->setAudibilityFactor(audibility));
    cache.volume = volume;
    cache.mute = m_Mute;
    cache.priority = m_Priority;
}

// Gives a gain from 0 to 1 for the chosen rolloff; the final clamp handles distances inside the
// minimum, where the formulas exceed 1, and an unknown mode gives 1.
float AudioSource::CalculateDistanceAttenuation(float distance) const
{
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    float result = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        const AudioManager* manager = GetAudioManager();
        const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
        // The scale stretches just the part beyond the minimum distance. With minimum 1, distance
        // 4 gives 1 / 4 = 0.25; at scale 2 it counts as 1 + 2 * 3 = 7 and gives about 0.14.
        if (minDistance < distance && scale != 1.0f)
            distance = minDistance + scale * (distance - minDistance);
        result = minDistance / std::max(distance, 0.000001f);
        break;
    }
    case kRolloffLinear:
        // With minimum 1 and maximum 501, distance 251 gives 250 / 500 = 0.5. An empty span would
        // divide by zero and counts as full volume.
        result = maxDistance - minDistance <= 0.0f ? 1.0f : (maxDistance - distance) / (maxDistance - minDistance);
        break;
    case kRolloffCustom:
        result = maxDistance > 0.0f ? m_RolloffCustomCurve.Evaluate(distance / maxDistance) : 1.0f;
        break;
    default:
        break;
    }
    return Clamp01(result);
}

// Copies the cache onto one channel and returns whether FMOD has made it virtual. A channel that
// is gone counts as virtual, so it does not keep the effects awake in Update.
bool AudioSource::ApplyCacheToChannel(const SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return true;
    // With a spatializer the attenuation has been dealt with in UpdateParameterCache, so the gain
    // that RolloffCallback reports stays at 1 and distance does not count twice.
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    if (spatialized)
        instance->m_RolloffGain = 1.0f;
    else
        instance->m_RolloffGain =
            instance->m_EffectDSP == nullptr || m_SpatializerData == nullptr ? cache.attenuation : 1.0f;

    const bool decoded = instance->m_EffectDSP != nullptr && m_AmbisonicData != nullptr;
    if (decoded)
    {
        float x = cache.attenuation;
        if (AudioDistanceAttenuationCallback callback = m_AmbisonicData->shared.distanceAttenuationCallback)
            if (AudioEffectState* state = PluginState(instance->m_EffectDSP))
            {
                float result = x;
                if (callback(state, &result, cache.distance, x) == 0)
                    x = result;
            }
        // The decoder's attenuation is weighted by the blend, as for the spatializer: 0.4 at blend
        // 0.5 gives 0.7. It reaches the channel through m_Volume further down.
        instance->m_EffectGain = (x - 1.0f) * m_AmbisonicData->shared.spatialBlend + 1.0f;
    }

    const FMOD_VECTOR position = ToFMOD(cache.position), velocity = ToFMOD(cache.velocity);
    instance->set3DAttributes(&position, &velocity);

    // When a plugin places the sound, FMOD's own panning is switched off, or the signal would be
    // positioned twice.
    if (m_SpatializerDSP != nullptr || instance->m_EffectDSP != nullptr)
    {
        instance->set3DPanLevel(0.0f);
        instance->setPan(0.0f);
    }
    else
    {
        instance->set3DPanLevel(cache.spatialBlendLevel);
        instance->set3DSpread(cache.spread);
        instance->setPan(cache.stereoPan);
    }
    for (AudioSpatializerData* block :
         {m_SpatializerData, m_AmbisonicData != nullptr ? &m_AmbisonicData->shared : nullptr})
        if (block != nullptr)
        {
            block->spatialBlend = cache.spatialBlendLevel;
            block->spread = cache.spread;
            block->stereoPan = cache.stereoPan;
        }

    instance->set3DMinMaxDistance(cache.minDistance, cache.maxDistance);

    FMOD_REVERB_CHANNELPROPERTIES reverb{0, 0, 0, nullptr};
    // Reads the present properties first, so that writing them back changes the room level and
    // nothing else.
    instance->getReverbProperties(&reverb);
    reverb.Room = cache.reverbSendLevel;
    instance->setReverbProperties(&reverb);

    instance->m_DopplerPitch = cache.dopplerPitch;
    instance->UpdatePitch();
    instance->set3DDopplerLevel(cache.dopplerLevel);
    instance->Refresh3DSettings(cache.spatializeChangeCount);

    instance->m_Volume = decoded ? cache.volume * instance->m_EffectGain : cache.volume;
    instance->UpdateVolume();
    instance->setMute(cache.mute);
    instance->setPriority(cache.priority);

    // A channel whose state cannot be read counts as virtual, like one that has ended.
    bool isVirtual = true;
    if (instance->isVirtual(&isVirtual) != FMOD_OK)
        isVirtual = true;
    return isVirtual;
}

// Gives FMOD the gain that ApplyCacheToChannel stored on the channel, ignoring the distance FMOD
// passes in. A channel without user data, or whose owner is no channel instance, plays
// unattenuated.
float F_CALLBACK AudioSource::RolloffCallback(FMOD_CHANNEL* channel, float)
{
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return 1.0f;
    const SoundChannelInstance* instance =
        static_cast<const SoundUserDataGeneric*>(userData)->GetOwner<SoundChannelInstance>();
    return instance != nullptr ? instance->m_RolloffGain : 1.0f;
}

// Creates what is missing among the two groups and the spatializer, and releases the spatializer
// when it is no longer wanted. Existing objects are kept, so it can run before each play. It does
// nothing while audio is off, which leaves the groups null; the routing and filter code checks for
// that.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManager();
    if (!AudioRuns(manager))
        return;
    FMOD::System* system = manager->GetFMODSystem();
    if (m_dryGroup == nullptr)
        CORVA_KIT_CHECK(kFile, system->createChannelGroup("ASrcDryGroup", &m_dryGroup));
    if (m_wetGroup == nullptr)
        CORVA_KIT_CHECK(kFile, system->createChannelGroup("ASrcWetGroup", &m_wetGroup));

    if (!m_Spatialize)
    {
        // The unit's release frees its parameter block.
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            CORVA_KIT_CHECK(kFile, m_SpatializerDSP->release());
        m_SpatializerDSP = nullptr;
    }
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializerPlugin())
    {
        if (AudioEffectHandle* plugin = manager->GetSpatializerPlugin())
        {
            // Creation also fills in m_SpatializerData, the block shared with the unit, so both
            // are set together or both left null.
            m_SpatializerDSP = CreateDSP(*plugin, system, nullptr, nullptr, nullptr, &m_SpatializerData);
            if (m_SpatializerDSP != nullptr)
                ApplyFilters();
            else
            {
                m_SpatializerData = nullptr;
                LogReport(kLogModeWarning,
                          "Audio source failed to initialize audio spatializer. Please check that the project audio "
                          "settings and make sure that the selected spatializer is compatible with the target.",
                          GetInstanceID());
            }
        }
        else
            LogReport(kLogModeWarning,
                      "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the "
                      "audio project settings, but the associated plugin was not found or initialized properly. "
                      "Please make sure that the selected spatializer is compatible with the target.",
                      GetInstanceID());
    }
    UpdateOutputRouting();
}

void AudioSource::UpdateOutputRouting()
{
    if (m_dryGroup == nullptr || m_wetGroup == nullptr)
        return;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    // No mixer group resolves in this program: the manager's groups serve.
    FMOD::ChannelGroup* output = m_BypassListenerEffects
                                     ? (ignoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                                             : manager->GetChannelGroup_NoFX_UseVolume())
                                     : (ignoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                                             : manager->GetChannelGroup_FX_UseVolume());
    // The normal path is dry, wet, output. Bypassing effects connects the dry group straight to
    // the output, so the sound no longer passes the filters on the wet group, which stay attached
    // for when the bypass ends.
    Reparent(m_dryGroup, m_BypassEffects ? output : m_wetGroup);
    Reparent(m_wetGroup, output);
    ApplyFilters();
}

// Appends the DSPs of the object's filter scripts to out and tells whether out holds any. With
// create false, scripts that have no DSP yet are passed over, which suits teardown.
bool AudioSource::GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create)
{
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        dynamic_array<IAudioFilterScript*> scripts(kMemTempAlloc);
        GetAudioFilterScripts(*gameObject, scripts);
        for (IAudioFilterScript* script : scripts)
            if (FMOD::DSP* dsp = create ? script->GetOrCreateAudioFilterDSP() : script->GetAudioFilterDSP())
                out.push_back(dsp);
    }
    return !out.empty();
}

// Rebuilds the filter chain in script order. Each DSP is removed and added again, so repeated
// calls do not insert it twice and the order follows the scripts. Before SetupGroups has made the
// wet group there is nothing to attach to.
void AudioSource::ApplyFilters()
{
    if (m_wetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    GetFilterDSPs(dsps, true);
    for (FMOD::DSP* dsp : dsps)
    {
        // The generator feeds its own channel; adding it to the wet group would tear it out of
        // there.
        if (dsp == m_PlayingDSP)
            continue;
        // A filter the listener holds stays in the listener's path.
        AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp);
        if (filter != nullptr && filter->GetListener() != nullptr)
        {
            if (!m_SharedFilterWarned)
                LogReport(kLogModeWarning, kAudioFilterSharedWarning, GetInstanceID());
            m_SharedFilterWarned = true;
            continue;
        }
        if (filter != nullptr)
            filter->SetSource(this);
        CORVA_KIT_CHECK(kFile, dsp->remove());
        CORVA_KIT_CHECK(kFile, m_wetGroup->addDSP(dsp, 0));
    }
    if (m_SpatializerDSP != nullptr)
    {
        CORVA_KIT_CHECK(kFile, m_SpatializerDSP->remove());
        // On the wet group the spatializer is added after the filters and works on their result.
        // With effects bypassed that group is out of the path, so the unit goes on the dry group,
        // where the sound still passes it.
        FMOD::ChannelGroup* group = !m_BypassEffects && m_SpatializePostEffects ? m_wetGroup : m_dryGroup;
        CORVA_KIT_CHECK(kFile, group->addDSP(m_SpatializerDSP, 0));
    }
    SetEffectsActive(!m_EffectsDeactivated);
}

// Detaches the script filters and takes the source off the manager's list, but not while the main
// channel or a one-shot is left. Callers wanting a full teardown therefore stop playback first.
void AudioSource::ReleaseFilterDSPsIfIdle(bool force)
{
    // Video tracks keep the filters unless forced.
    if (m_Channel.IsValid() || !m_OneShots.empty() || (!force && !m_VideoSampleProviders.empty()))
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    GetFilterDSPs(dsps, false);
    for (FMOD::DSP* dsp : dsps)
    {
        AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp);
        // The listener's filters stay where they are, matching ApplyFilters, which did not attach
        // them here.
        if (filter != nullptr && filter->GetListener() != nullptr)
            continue;
        CORVA_KIT_CHECK(kFile, dsp->remove());
        if (filter != nullptr && filter->GetSource() == this)
            filter->SetSource(nullptr);
    }
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveSource(*this);
}

// Switches the spatializer unit alone; script filters keep running whatever the state.
void AudioSource::SetEffectsActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        CORVA_KIT_CHECK(kFile, m_SpatializerDSP->setActive(active));
}

// Gives an ambisonic channel its decoder and restores the parameters kept on the source. One
// parameter block serves all of the source's decoded channels, and it is created first because the
// decoder is given a pointer to it.
void AudioSource::SetupAmbisonicDecoder(const SoundChannel& channel)
{
    if (m_AmbisonicData == nullptr)
        m_AmbisonicData = CORVA_NEW(AudioAmbisonicData, kMemAudio)();
    AudioManager* manager = GetAudioManager();
    AudioEffectHandle* decoder =
        manager != nullptr ? manager->GetAmbisonicDecoderPlugin(kAudioEffectIsAmbisonicDecoder) : nullptr;
    if (decoder != nullptr && decoder->GetDefinition() != nullptr &&
        m_AmbisonicData->parameters.size() != decoder->GetDefinition()->numParameters)
    {
        m_AmbisonicData->parameters.clear();
        // Infinity marks a parameter that has no stored value. A decoder with another number of
        // parameters discards the old values, which would no longer match by index.
        m_AmbisonicData->parameters.resize(decoder->GetDefinition()->numParameters,
                                           std::numeric_limits<float>::infinity());
    }
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr || instance->m_EffectDSP != nullptr)
        return;
    FMOD::DSP* dsp = instance->GetOrCreateEffectDSP(kAudioEffectIsAmbisonicDecoder, m_AmbisonicData);
    if (dsp == nullptr)
    {
        LogReport(kLogModeWarning,
                  "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created "
                  "successfully. Make sure an ambisonic decoder is selected in the audio settings.",
                  GetInstanceID());
        return;
    }
    for (size_t i = 0; i < m_AmbisonicData->parameters.size(); ++i)
    {
        float& value = m_AmbisonicData->parameters[i];
        // Stored values are written to the new decoder. Unset ones are read from it instead, so
        // its defaults are kept and the next channel's decoder starts with the same values.
        if (!std::isinf(value))
            CORVA_KIT_CHECK(kFile, dsp->setParameter(static_cast<int>(i), value));
        else
        {
            float read = 0.0f;
            if (CORVA_KIT_CHECK(kFile, dsp->getParameter(static_cast<int>(i), &read, NULL, 0)) == FMOD_OK)
                value = read;
        }
    }
}
