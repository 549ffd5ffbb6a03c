/*
 * Runs a script's audio filter as a DSP unit in the FMOD graph. Creation is lazy: the constructor
 * tries it at once, and GetOrCreateDSP tries again if the audio manager or its system was not
 * ready. At mix time the static read callback finds its filter through the DSP's user data, copies
 * the input into a managed array, lets the script change it and copies the result out. That array
 * belongs to the audio manager's shared buffers, so its mutex is held for the whole exchange.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScripting.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptCallbackBuffers.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/ObjectTable.h"

#include <algorithm>
#include <cstring>

const char* const kAudioFilterSharedWarning =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
    "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to "
    "this.";

namespace
{
const char* const kFile = "Runtime/Audio/AudioCustomFilter.cpp";
} // namespace

AudioCustomFilter::AudioCustomFilter(IAudioFilterScript* behaviour) : m_Behaviour(behaviour)
{
    // Must come before Init, which hands this record's address to the kit.
    m_UserData.Set(this);
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Release();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP == nullptr)
    {
        FMOD_DSP_DESCRIPTION dspdesc;
        // Callbacks and parameters not set below stay null or zero.
        std::memset(&dspdesc, 0, sizeof(dspdesc));
        dspdesc.read = ReadCallback;
        // The kit keeps this pointer, so the filter must not move in memory while the DSP exists.
        dspdesc.userdata = &m_UserData;
        FMOD::DSP* dsp = nullptr;
        if (ReportKitResult(manager->GetFMODSystem()->createDSP(&dspdesc, &dsp), kFile, __LINE__,
                            "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") == FMOD_OK)
            m_DSP = dsp;
        // The owner takes the bypass off while its behaviour is enabled.
        if (m_DSP != nullptr)
            CORVA_KIT_CHECK(kFile, m_DSP->setBypass(true));
    }
    // Set even when the DSP already exists; after an early return above both stay unset, and a
    // later GetOrCreateDSP fills them.
    m_Buffers = &manager->GetScriptCallbackBuffers();
    m_Domain = GetAudioScriptingDomain();
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

namespace
{
template <class T> T* FindLive(int32_t instanceID)
{
    // ID 0 means no object. Going through the table turns a destroyed object, or one of another
    // type, into null instead of a dangling pointer.
    return instanceID != 0 ? dynamic_cast<T*>(GetObjectTable()->Find(instanceID)) : nullptr;
}
} // namespace

AudioSource* AudioCustomFilter::GetSource() const
{
    return FindLive<AudioSource>(m_SourceID);
}

AudioListener* AudioCustomFilter::GetListener() const
{
    return FindLive<AudioListener>(m_ListenerID);
}

void AudioCustomFilter::SetSource(AudioSource* source)
{
    m_SourceID = source != nullptr ? source->GetInstanceID() : 0;
}

void AudioCustomFilter::SetListener(AudioListener* listener)
{
    m_ListenerID = listener != nullptr ? listener->GetInstanceID() : 0;
}

void AudioCustomFilter::Release()
{
    if (m_DSP == nullptr)
        return;
    // The source is stopped while the DSP still exists, before the release below.
    if (AudioSource* source = GetSource())
        source->Stop(true);
    CORVA_KIT_CHECK(kFile, m_DSP->release());
    // Makes a second Release do nothing, as when the destructor follows an explicit call, and lets
    // GetOrCreateDSP build a new unit.
    m_DSP = nullptr;
}

AudioCustomFilter* AudioCustomFilter::FromDSP(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    return static_cast<SoundUserDataGeneric*>(userData)->GetOwner<AudioCustomFilter>();
}

FMOD_RESULT F_CALLBACK AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out,
                                                       unsigned int length, int inChannels, int outChannels)
{
    AudioCustomFilter* filter = state != nullptr ? FromDSP(reinterpret_cast<FMOD::DSP*>(state->instance)) : nullptr;
    // The kit filled the output with the input: leaving it alone passes the
    // sound through.
    if (filter == nullptr || filter->m_Behaviour == nullptr || !filter->m_Behaviour->IsAudioFilterEnabled())
        return FMOD_OK;
    filter->m_InCallback.store(true, std::memory_order_relaxed);
    AudioScriptingThreadScope thread(filter->m_Domain);
    if (thread.IsAttached() && filter->m_Buffers != nullptr && in != nullptr && out != nullptr && inChannels > 0)
    {
        ScriptCallbackBuffers& buffers = *filter->m_Buffers;
        // Held until the result is copied out; otherwise another filter could overwrite the shared
        // array between the copies.
        buffers.GetFilterMutex().Lock();
        const size_t inSamples = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
        // A negative channel count becomes 0 rather than a huge unsigned size.
        const size_t outSamples = static_cast<size_t>(length) * static_cast<size_t>(std::max(outChannels, 0));
        // Managed array lengths are 32-bit signed, so a larger count yields null and the sound
        // passes through.
        System::Array* samples =
            inSamples <= 0x7FFFFFFF ? buffers.GetFilterBuffer(static_cast<int32_t>(inSamples)) : nullptr;
        if (samples != nullptr)
        {
            std::memcpy(samples->GetElements(), in, inSamples * sizeof(float));
            // Never more than the output holds.
            if (filter->m_Behaviour->InvokeAudioFilterRead(samples, inChannels))
                std::memcpy(out, samples->GetElements(), std::min(inSamples, outSamples) * sizeof(float));
        }
        buffers.GetFilterMutex().Unlock();
    }
    filter->m_InCallback.store(false, std::memory_order_relaxed);
    return FMOD_OK;
}
