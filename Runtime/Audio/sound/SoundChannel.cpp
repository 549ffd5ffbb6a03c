/*
 * Plays one sound on one kit channel and lets its settings be made before that channel exists.
 * Setters store their value in a parameter buffer, then either pass it on to the kit channel or
 * flag it as pending. SetFMODChannel attaches the kit channel and replays the flagged values,
 * followed by volume, pitch and pause state. Callers hold a SoundChannel, a counted weak reference
 * that turns null when the instance is deleted. Deletion comes from the kit's end callback or,
 * with no kit channel, straight from Stop, so a raw instance pointer must not be used after Stop
 * unless the weak reference still answers.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
const char* const kFile = "Runtime/Audio/sound/SoundChannel.cpp";
typedef SoundChannelInstance::ParameterBuffer Buffer;

// Pairs with the CORVA_NEW in SoundChannel::Create, so both must name the same memory label. The
// end callback and Stop both delete through here.
void DestroyChannelInstance(SoundChannelInstance* instance)
{
    CORVA_DELETE(instance, kMemAudio);
}
} // namespace

// ---- SoundChannel

SoundChannel::SoundChannel(WeakPtr<SoundChannelInstance>::SharedData* data) : m_Data(data)
{
    // The count belongs to the shared block, not to the channel instance: holding it keeps the
    // block readable, while the instance may be deleted at any time.
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundChannel::~SoundChannel()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new block is counted before the old one is released, so self-assignment cannot free it:
    // a count of 1 goes to 2 and back to 1.
    if (other.m_Data != nullptr)
        other.m_Data->AddRef();
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = other.m_Data;
    return *this;
}

// Makes the instance without a kit channel. The caller has to link it into its sound's lists and
// later attach a kit channel, as SoundHandle::Instance::CreateChannel does.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(SoundChannel(), "static SoundChannel SoundChannel::Create(const SoundHandle &, bool)");
    SoundChannelInstance* instance = CORVA_NEW(SoundChannelInstance, kMemAudio)(handle, paused);
    // The instance keeps its own count on the block and this reference adds a second. Dropping the
    // returned SoundChannel therefore does not end the playback.
    return SoundChannel(instance->m_WeakData);
}

namespace
{
// Borrowed pointer: it is stored and read here but never deleted, so the installer must reset it
// before the provider goes away.
EffectDSPProvider* g_EffectDSPProvider = nullptr;
}

EffectDSPProvider* GetEffectDSPProvider()
{
    return g_EffectDSPProvider;
}

void SetEffectDSPProvider(EffectDSPProvider* provider)
{
    g_EffectDSPProvider = provider;
}

// ---- SoundChannelInstance

SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused)
    : m_SoundHandle(handle), m_SoundNode(this), m_PendingNode(this), m_ManagerNode(this), m_Paused(paused),
      m_WeakData(WeakPtr<SoundChannelInstance>::SharedData::Create(this))
{
    // The kit is later given the address of m_UserData, and the end callback gets from it back to
    // this instance.
    m_UserData.Set(this);
    // Without a manager the channel joins no manager list, and so SoundManager::UpdateChannels
    // does not reach it to retry a refused position.
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.push_back(m_ManagerNode);
}

// Takes the instance out of its lists while they still exist, then blanks the weak block so that
// outstanding SoundChannels read null. The sound handle is a member and is destroyed after this
// body, which may queue the sound for disposal; by then this channel is no longer in the sound's
// lists.
SoundChannelInstance::~SoundChannelInstance()
{
    // Stop nulls the pointer after its own release, so the DSP is not released a second time here.
    if (m_EffectDSP != nullptr)
        m_EffectDSP->release();
    m_EffectDSP = nullptr;
    m_SoundNode.RemoveFromList();
    m_PendingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    // A streamed clip lets go of its sound when its playback ends.
    if (SoundHandle::Instance* sound = m_SoundHandle.GetInstance())
        if ((sound->m_Mode & FMOD_CREATESTREAM) != 0 && sound->m_Resource.m_Size != 0)
            if (SampleClip* clip = sound->GetSampleClip())
                clip->ReleaseSoundIfOwned(m_SoundHandle);
    // Clear comes before Release: other references may keep the block alive, and they must find no
    // target in it.
    m_WeakData->Clear();
    m_WeakData->Release();
    m_WeakData = nullptr;
}

SoundChannel SoundChannelInstance::GetChannel() const
{
    return SoundChannel(m_WeakData);
}

// Attaches a kit channel, or with null just forgets the current one. Both callers in
// SoundManager.cpp pass a channel started paused, so all the setup below happens before anything
// is heard.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    // Catches up on an effect DSP that GetOrCreateEffectDSP made while there was no kit channel.
    if (m_EffectDSP != nullptr)
        m_FMODChannel->addDSP(m_EffectDSP, nullptr);
    // Set before the callback is installed, because the callback finds its instance through this
    // user data.
    CORVA_KIT_CHECK(kFile, m_FMODChannel->setUserData(&m_UserData));
    CORVA_KIT_CHECK(kFile, m_FMODChannel->setCallback(FMODChannelCallback));
    // Has to precede ApplyBufferedParameters: UpdatePitch multiplies by this rate, and the default
    // of 1.0 would ask the kit for a frequency of about 1.
    CORVA_KIT_CHECK(kFile, m_FMODChannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::ApplyBufferedParameters()");
    if (m_FMODChannel == nullptr)
        return;
    // The pause state comes last, so an unpaused channel starts with its volume, pitch and
    // buffered values already in place.
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

// Sends the flagged values to the kit channel and clears their flags. Values without a flag are
// skipped, so the kit's own defaults stay in force for settings nobody touched.
void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    // kAny is a summary bit that lets a buffer with nothing new return at once; setting a flag
    // without it would leave that value unsent.
    if ((pending & kAny) == 0)
        return;
    pending &= ~kAny;
    // Tests and clears one flag, so a value is sent once even if the kit call then fails.
    auto take = [&](uint32_t flag)
    {
        if ((pending & flag) == 0)
            return false;
        pending &= ~flag;
        return true;
    };
    if (take(kMute))
        CORVA_KIT_CHECK(kFile, channel->setMute(mute));
    if (take(kLoop))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (take(kPositionPCM))
        CORVA_KIT_CHECK(kFile, channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM));
    if (take(kChannelGroup))
        CORVA_KIT_CHECK(kFile, channel->setChannelGroup(channelGroup));
    if (take(kPriority))
        CORVA_KIT_CHECK(kFile, channel->setPriority(priority));
    if (take(kReverb))
        CORVA_KIT_CHECK(kFile, channel->setReverbProperties(&reverb));
    // The flags of these types are kDelay0 shifted by the type: type 1 gives bit 8 and type 3
    // gives bit 10, just below kPan at bit 11.
    for (int type = 1; type <= 3; ++type)
        if (take(kDelay0 << type))
            CORVA_KIT_CHECK(kFile, channel->setDelay(static_cast<FMOD_DELAYTYPE>(type), delayHi[type], delayLo[type]));
    if (take(kPan))
        CORVA_KIT_CHECK(kFile, channel->setPan(pan));
    // Position and velocity share one kit call, so both flags are cleared together. If only the
    // position was set, the velocity goes out as buffered, which is zero by default.
    if ((pending & kPosition) != 0)
    {
        pending &= ~(kPosition | kVelocity);
        CORVA_KIT_CHECK(kFile, channel->set3DAttributes(&position, &velocity));
    }
    if (take(kDopplerLevel))
        CORVA_KIT_CHECK(kFile, channel->set3DDopplerLevel(dopplerLevel));
    if (take(kMinMaxDistance))
        CORVA_KIT_CHECK(kFile, channel->set3DMinMaxDistance(minDistance, maxDistance));
    if (take(kPanLevel))
        CORVA_KIT_CHECK(kFile, channel->set3DPanLevel(panLevel));
    if (take(kSpread))
        CORVA_KIT_CHECK(kFile, channel->set3DSpread(spread));
    // A delay of type 0 is never applied from here; it stays pending.
    if ((pending & kDelay0) != 0)
        pending |= kAny;
}

namespace
{
// Marks a buffered value: pending without a kit channel, carried by the kit
// call with one.
void MarkPending(Buffer& buffer, uint32_t flags, bool hasChannel)
{
    // With a kit channel the caller sends the value itself right after this, so an older pending
    // flag must go or a later Apply would send the value again.
    if (hasChannel)
        buffer.pending &= ~flags;
    else
        buffer.pending |= flags | Buffer::kAny;
}
} // namespace

// A null pointer means that vector is left as it is: its buffered value and flag are not touched,
// and the null is passed on to the kit.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *, "
                                          "const FMOD_VECTOR *)");
    uint32_t flags = 0;
    if (position != nullptr)
    {
        m_Buffer.position = *position;
        flags |= Buffer::kPosition;
    }
    if (velocity != nullptr)
    {
        m_Buffer.velocity = *velocity;
        flags |= Buffer::kVelocity;
    }
    MarkPending(m_Buffer, flags, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->set3DAttributes(position, velocity));
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float level)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)");
    m_Buffer.dopplerLevel = level;
    MarkPending(m_Buffer, Buffer::kDopplerLevel, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->set3DDopplerLevel(level));
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    MarkPending(m_Buffer, Buffer::kMinMaxDistance, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    // The buffer keeps the raw numbers, while the kit gets a minimum of at least 0 and a maximum
    // not below it. For example (5, 3) is sent as (5, 5), and (-2, -5) as (0, 0).
    float m = minDistance > 0.0f ? minDistance : 0.0f;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->set3DMinMaxDistance(m, std::max(m, maxDistance)));
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Buffer.panLevel = level;
    MarkPending(m_Buffer, Buffer::kPanLevel, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    // The kit gets a level within 0 to 1, so 1.5 is sent as 1; the buffer still holds 1.5.
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->set3DPanLevel(std::clamp(level, 0.0f, 1.0f)));
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Buffer.spread = spread;
    MarkPending(m_Buffer, Buffer::kSpread, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    // Limited to a full circle for the kit: 400 is sent as 360 and -10 as 0.
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->set3DSpread(std::clamp(spread, 0.0f, 360.0f)));
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)");
    m_Buffer.channelGroup = group;
    MarkPending(m_Buffer, Buffer::kChannelGroup, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->setChannelGroup(group));
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE type, unsigned int hi, unsigned int lo)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, "
                                          "unsigned int)");
    // The type indexes the four-entry delay arrays and shifts the flag, so anything outside 0 to 3
    // must be turned away before either is used.
    if (type < 0 || type > 3)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayHi[type] = hi;
    m_Buffer.delayLo[type] = lo;
    MarkPending(m_Buffer, Buffer::kDelay0 << type, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->setDelay(type, hi, lo));
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Buffer.mute = mute;
    MarkPending(m_Buffer, Buffer::kMute, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->setMute(mute));
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Buffer.pan = pan;
    MarkPending(m_Buffer, Buffer::kPan, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->setPan(pan));
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Buffer.priority = priority;
    MarkPending(m_Buffer, Buffer::kPriority, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->setPriority(priority));
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::setReverbProperties(const "
                                          "FMOD_REVERB_CHANNELPROPERTIES *)");
    // Null keeps the reverb buffered earlier, but the flag and the kit call below are handled as
    // for any other value.
    if (properties != nullptr)
        m_Buffer.reverb = *properties;
    MarkPending(m_Buffer, Buffer::kReverb, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->setReverbProperties(properties));
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    MarkPending(m_Buffer, Buffer::kLoop, m_FMODChannel != nullptr);
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}

// Unlike the other setters, this one can put its value back to pending while a kit channel exists,
// since a stream may not yet be able to seek.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int position)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.positionPCM = position;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.pending |= Buffer::kPositionPCM | Buffer::kAny;
        return FMOD_OK;
    }
    m_Buffer.pending &= ~Buffer::kPositionPCM;
    FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.pending |= Buffer::kPositionPCM | Buffer::kAny; // Update tries again
    else
        ReportKitResult(result, kFile, __LINE__, "m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM)");
    // The caller gets FMOD_OK even when the seek was refused; other errors are only reported, not
    // returned or retried.
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned int* hi, unsigned int* lo)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int *, "
                                          "unsigned int *)");
    if (type < 0 || type > 3)
        return FMOD_ERR_INVALID_PARAM;
    // Answers from the buffer, with or without a kit channel, so it returns what was last set
    // through setDelay. Either output may be null.
    if (hi != nullptr)
        *hi = m_Buffer.delayHi[type];
    if (lo != nullptr)
        *lo = m_Buffer.delayLo[type];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::getReverbProperties("
                                          "FMOD_REVERB_CHANNELPROPERTIES *)");
    // The buffered copy is the answer while there is no kit channel; otherwise the kit call below
    // writes its own values over it.
    if (properties != nullptr)
        *properties = m_Buffer.reverb;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return CORVA_KIT_CHECK(kFile, m_FMODChannel->getReverbProperties(properties));
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::isPlaying(bool *)");
    // A channel still waiting for its sound counts as not playing, so this alone cannot tell a
    // waiting channel from one that is done.
    if (m_FMODChannel == nullptr)
    {
        if (playing != nullptr)
            *playing = false;
        return FMOD_OK;
    }
    return m_FMODChannel->isPlaying(playing);
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_OK, "FMOD_RESULT SoundChannelInstance::isVirtual(bool *)");
    // With no kit channel nothing can be heard, which is reported as virtual.
    if (m_FMODChannel == nullptr)
    {
        if (isVirtual != nullptr)
            *isVirtual = true;
        return FMOD_OK;
    }
    return m_FMODChannel->isVirtual(isVirtual);
}

void SoundChannelInstance::UpdateVolume()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::UpdateVolume()");
    if (m_FMODChannel == nullptr)
        return;
    // The scale counts only while its flag is set: volume 0.5 and scale 0.5 give 0.25 with the
    // flag and 0.5 without it.
    float volume = m_HasVolumeScale ? m_Volume * m_VolumeScale : m_Volume;
    CORVA_KIT_CHECK(kFile, m_FMODChannel->setVolume(volume));
}

void SoundChannelInstance::UpdatePitch()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::UpdatePitch()");
    if (m_FMODChannel == nullptr)
        return;
    // Computed afresh from the base rate, so repeated calls do not pile up: 44100 with pitch 1.5
    // and Doppler pitch 1 gives 66150 however often it runs.
    CORVA_KIT_CHECK(kFile, m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::UpdatePauseState()");
    if (m_FMODChannel == nullptr)
        return;
    CORVA_KIT_CHECK(kFile, m_FMODChannel->setPaused(m_Paused));
}

// Ends the playback, usually deleting this object. A caller that needs to know whether it survived
// must take a SoundChannel beforehand and ask it afterwards.
void SoundChannelInstance::Stop()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::Stop()");
    if (m_EffectDSP != nullptr)
    {
        m_EffectDSP->release();
        m_EffectDSP = nullptr;
    }
    if (m_FMODChannel != nullptr)
    {
        // On success the end callback has destroyed this instance.
        CORVA_KIT_CHECK(kFile, m_FMODChannel->stop());
        // No member may be read after the kit stop. If the stop was refused the instance lives on,
        // without its effect DSP.
        return;
    }
    // Without a kit channel no end callback will come, so the instance is deleted directly.
    DestroyChannelInstance(this);
}

void SoundChannelInstance::Update()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::Update()");
    if (m_FMODChannel == nullptr || (m_Buffer.pending & Buffer::kPositionPCM) == 0)
        return;
    // On any failure the flag stays set and the next manager update tries the same position again.
    if (m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.pending &= ~Buffer::kPositionPCM;
}

// Rewrites the cone orientation once per new settings version, reading it first so that its value
// does not change.
void SoundChannelInstance::Refresh3DSettings(uint32_t version)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundChannelInstance::Refresh3DSettings(UInt32)");
    if (version != m_SettingsVersion && m_FMODChannel != nullptr)
    {
        FMOD_VECTOR orientation{0, 0, 1};
        CORVA_KIT_CHECK(kFile, m_FMODChannel->get3DConeOrientation(&orientation));
        CORVA_KIT_CHECK(kFile, m_FMODChannel->set3DConeOrientation(&orientation));
    }
    // Recorded even without a kit channel, so attaching one later does not make the same version
    // count as new.
    m_SettingsVersion = version;
}

FMOD::DSP* SoundChannelInstance::GetOrCreateEffectDSP(int kind, void* effectData)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(nullptr, "FMOD::DSP *SoundChannelInstance::GetOrCreateEffectDSP(int, void *)");
    EffectDSPProvider* provider = GetEffectDSPProvider();
    SoundManager* manager = GetSoundManager();
    // Made only once: when a DSP exists already, the kind and effect data of later calls are
    // ignored.
    if (m_EffectDSP == nullptr && provider != nullptr && manager != nullptr)
        if (AudioEffectHandle* effect = provider->FindPluginEffect(kind))
            m_EffectDSP = provider->CreateDSP(effect, manager->GetKitSystem(), effectData);
    // A channel that has no kit channel yet gets the DSP when it attaches.
    if (m_EffectDSP != nullptr && m_FMODChannel != nullptr)
        CORVA_KIT_CHECK(kFile, m_FMODChannel->addDSP(m_EffectDSP, nullptr));
    return m_EffectDSP;
}

FMOD_RESULT F_CALLBACK SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                                 void*, void*)
{
    void* data = nullptr;
    CORVA_KIT_CHECK(kFile, channel->getUserData(&data));
    // User data is null once an end has been handled, so later callbacks from that kit channel are
    // ignored.
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END || data == nullptr)
        return FMOD_OK;
    SoundChannelInstance* owner = static_cast<SoundUserDataGeneric*>(data)->GetOwner<SoundChannelInstance>();
    if (owner == nullptr)
        return FMOD_OK;
    // The user data points into the instance, so the link is cut before the instance is deleted;
    // afterwards it would dangle in the kit.
    CORVA_KIT_CHECK(kFile, channel->setUserData(nullptr));
    DestroyChannelInstance(owner);
    return FMOD_OK;
}
