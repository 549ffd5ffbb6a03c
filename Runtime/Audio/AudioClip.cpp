/*
 * Creates, loads and releases the kit sound behind an audio clip, whose samples come from a stored
 * resource, a download or a script. CreateSound chooses the source; clips with legacy data use the
 * download or script path, the others the resource. A preloaded resource can instead be opened in
 * AfterLoadThreaded and handed to the sound manager in AfterLoad. The script callbacks find their
 * clip through the sound's user data, under a lock that CleanupBeforeDestroy also takes to cut
 * that link. The download callbacks read a retained stream whose address travels to them as the
 * file name.
 */
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioDownloadStream.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScripting.h"
#include "Runtime/Audio/ScriptCallbackBuffers.h"
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

CORVA_IMPLEMENT_OBJECT_CLASS(AudioClip);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{
const char* const kFile = "Runtime/Audio/AudioClip.cpp";

enum LoadType
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

bool IsAudioEnabled()
{
    // Needs the manager, audio not disabled and a kit system. The load, unload and channel methods
    // ask this first, so without audio they leave the clip's sound alone.
    const AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}

bool IsHardwareDecoded(int compressionFormat)
{
    return compressionFormat == 4 || compressionFormat == 5 || compressionFormat == 8;
}

bool IsTrackerType(FMOD_SOUND_TYPE type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M ||
           type == FMOD_SOUND_TYPE_XM;
}

// Guards the queued data of every legacy clip.
constinit Mutex s_AudioDataMutex;
// Held by a script callback from finding its clip until it is done with it,
// and by a clip while it cuts itself off from its sounds: no callback keeps
// using a clip that is being destroyed.
constinit Mutex s_ScriptCallbackMutex;

constexpr unsigned int kQueuedDataReserve = 65536;
constexpr unsigned int kDownloadDecodeBufferSize = 16384;

const char* const kReadCallbackSignature =
    "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)";
const char* const kSetPositionCallbackSignature =
    "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)";

// The clip behind a kit sound's tagged user data.
AudioClip* ClipOfSound(FMOD_SOUND* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || reinterpret_cast<FMOD::Sound*>(sound)->getUserData(&userData) != FMOD_OK ||
        userData == nullptr)
        return nullptr;
    // The cast answers null for a sample clip that is not an AudioClip, which callers treat like a
    // sound without a clip.
    SoundHandle::Instance* instance = static_cast<SoundUserDataGeneric*>(userData)->GetOwner<SoundHandle::Instance>();
    return instance != nullptr ? dynamic_cast<AudioClip*>(instance->GetSampleClip()) : nullptr;
}

// Runs call(clip, legacy data, managed clip) for the script clip behind a
// kit sound, on this kit thread attached to the managed runtime. The clip
// stays found until the call is done (see s_ScriptCallbackMutex). noClip is
// the answer when the sound has no clip; a clip without a script is
// reported against it.
template <class Call>
FMOD_RESULT CallScriptOfSound(FMOD_SOUND* sound, const char* callbackSignature, FMOD_RESULT noClip, Call call)
{
    // Held through the lookup and the whole script call. Since the mutex is shared by all clips,
    // their script callbacks run one at a time, and a clip being destroyed waits for the running
    // one.
    ScopedLock lock(s_ScriptCallbackMutex);
    const AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return noClip;
    const AudioClipLegacyData* legacy = clip->GetLegacyData();
    if (legacy == nullptr)
    {
        LogReportFormat(kLogModeError, clip->GetInstanceID(), "Trying to call %s on non-legacy AudioClip!",
                        callbackSignature);
        return FMOD_ERR_INVALID_PARAM;
    }
    // Attaches the kit's thread to the domain stored when the clip was created. If that fails, the
    // kit is told all is well and the script is not called.
    AudioScriptingThreadScope thread(legacy->domain);
    if (!thread.IsAttached())
        return FMOD_OK;
    // The wrapper made with the clip; nothing is made on the kit's thread.
    if (System::Object* target = ToManagedObject(clip->GetScriptingHandle().GetKeptObject()))
        call(*clip, *legacy, target);
    return FMOD_OK;
}

// The kit reads 32-bit file ranges. A corrupt range past them saturates, so
// the kit refuses it rather than reading the bytes a cut one would name.
uint32_t KitFileRange(uint64_t value)
{
    // 0x100000010 cut to 32 bits would name offset 0x10, a valid but wrong place; here it becomes
    // 0xFFFFFFFF.
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool FitsKitFileRange(const StreamedResource& resource)
{
    return resource.m_Offset <= UINT32_MAX && resource.m_Size <= UINT32_MAX;
}

// One download read through the kit's file callbacks.
struct DownloadReader
{
    // Retained by AudioDownloadOpen and released by AudioDownloadClose, so it can outlast the
    // clip's own reference.
    AudioDownloadStream* stream;
    // The next byte to read. Reads and seeks keep it within the bytes that have arrived.
    uint32_t position;
    // Fixed at open; it does not grow with a download of unknown size.
    uint32_t totalSize;
};
} // namespace

AudioClip::AudioClip(MemLabel label, ObjectCreationMode mode)
    : SampleClip(label, mode), m_LegacyData(nullptr), m_ThreadedSound(nullptr)
{
}

AudioClip::~AudioClip()
{
    // CleanupBeforeDestroy leaves this null, so a sound is disposed here only if that step did not
    // run after the threaded load.
    if (m_ThreadedSound != nullptr)
        m_ThreadedSound->Dispose();
    // Must come before the legacy data is deleted, because the stream pointer lives in it.
    ReleaseDownloadStream();
    if (m_LegacyData != nullptr)
    {
        // The queued data goes away with the structure, so its mutex is held for the deletion.
        s_AudioDataMutex.Lock();
        CORVA_DELETE(m_LegacyData, kMemAudio);
        s_AudioDataMutex.Unlock();
    }
}

AudioClipLegacyData& AudioClip::GetOrCreateLegacyData()
{
    // Once this data exists, CreateSound stops using the stored resource, and the length,
    // frequency and sample count getters turn to the kit's sound.
    if (m_LegacyData == nullptr)
        m_LegacyData = CORVA_NEW(AudioClipLegacyData, kMemAudio)();
    return *m_LegacyData;
}

void AudioClip::ReleaseDownloadStream()
{
    // Clearing the pointer below makes repeated calls harmless: both CleanupBeforeDestroy and the
    // destructor come through here.
    if (m_LegacyData == nullptr || m_LegacyData->downloadStream == nullptr)
        return;
    m_LegacyData->downloadStream->Release();
    m_LegacyData->downloadStream = nullptr;
}

FMOD_MODE AudioClip::CalculateFMODMode() const
{
    FMOD_MODE mode =
        FMOD_LOOP_NORMAL | FMOD_3D | (IsHardwareDecoded(m_CompressionFormat) ? FMOD_HARDWARE : FMOD_SOFTWARE);
    if (m_IsTrackerFormat)
    {
        // Tracker files do not get the non-blocking flag. Asking for background loading only logs
        // the error, and the sound still loads while the caller waits.
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            LogReport(kLogModeError,
                      "At present background loading of tracked music files is not supported and will therefore "
                      "block the system. Consider changing the load type of the AudioClip such that it is loaded when "
                      "the scene is initialized.",
                      GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // Exactly one creation flag is added, from the effective load type and not the stored one, so
    // the adjustments in EffectiveLoadType apply to the kit's mode too.
    switch (EffectiveLoadType())
    {
    case kStreaming:
        mode |= FMOD_CREATESTREAM;
        break;
    case kCompressedInMemory:
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
        break;
    default:
        mode |= FMOD_CREATESAMPLE;
        break;
    }
    return mode;
}

int AudioClip::EffectiveLoadType() const
{
    // Types outside the three load as samples.
    int loadType = m_LoadType >= kDecompressOnLoad && m_LoadType <= kStreaming ? m_LoadType : kDecompressOnLoad;
    // A stereo streaming clip of 0.3 seconds is held compressed in memory instead, while one of
    // 0.5 seconds still streams. With three or more channels, compressed in memory turns into
    // streaming unless the compression format is 0.
    if (m_Channels < 3)
    {
        if (loadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;
    return loadType;
}

uint32_t AudioClip::GetHandleFlags(FMOD_MODE mode) const
{
    // A kit stream can play only once at a time, so each channel needs its own sound. Tracker
    // files held compressed in memory are treated the same way.
    if ((mode & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && EffectiveLoadType() == kCompressedInMemory))
        return SoundHandle::kOneChannelPerSound;
    return 0;
}

SoundHandle AudioClip::CreateSound()
{
    if (!IsAudioEnabled())
        return SoundHandle();
    if (m_LegacyData != nullptr)
    {
        // A download takes precedence over generated samples when a clip has both.
        if (m_LegacyData->legacy && m_LegacyData->downloadStream != nullptr)
            return CreateSoundFromDownload();
        if (m_LegacyData->generated != 0)
            return CreateScriptGeneratedSound();
        // Legacy data with neither source has nothing to create from, so the handle the clip
        // already holds is returned.
        return m_Sound;
    }
    if (m_Resource.m_Source.empty())
        return SoundHandle();
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundHandle();
    const FMOD_MODE mode = CalculateFMODMode();
    // The range is cut in a copy, and the clip's stored resource keeps its 64-bit values.
    if (!FitsKitFileRange(m_Resource))
    {
        StreamedResource range = m_Resource;
        range.m_Offset = KitFileRange(range.m_Offset);
        range.m_Size = KitFileRange(range.m_Size);
        return manager->GetHandle(range, m_SubsoundIndex, mode, GetHandleFlags(mode), this, false);
    }
    return manager->GetHandle(m_Resource, m_SubsoundIndex, mode, GetHandleFlags(mode), this, false);
}

SoundHandle AudioClip::CreateSoundFromDownload()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundHandle();
    AudioClipLegacyData& legacy = *m_LegacyData;
    AudioDownloadStream& stream = *legacy.downloadStream;
    bool done = false;
    {
        // The lock covers only this one read. A download that completes just afterwards still
        // counts as unfinished in this call.
        AudioDownloadStreamLock lock(stream);
        done = stream.IsDone();
    }
    // A sample needs every byte: it is made again once the download is done.
    if (!legacy.streamed && !done)
        return SoundHandle();

    FMOD_CREATESOUNDEXINFO exinfo;
    // The kit reads a zero field as not given, so whatever is not set below must be zero.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = legacy.sampleFormat;
    exinfo.decodebuffersize = kDownloadDecodeBufferSize;
    exinfo.suggestedsoundtype = legacy.soundType;
    exinfo.useropen = AudioDownloadOpen;
    exinfo.userclose = AudioDownloadClose;
    exinfo.userread = AudioDownloadRead;
    exinfo.userseek = AudioDownloadSeek;
    FMOD_MODE mode = legacy.soundType == FMOD_SOUND_TYPE_MPEG
                         ? FMOD_MPEGSEARCH | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF
                         : FMOD_IGNORETAGS | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    // Streaming wins over compressed: with both flags set, a stream is created.
    mode |= legacy.streamed ? FMOD_CREATESTREAM : legacy.compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE;
    // Raw data has no header, so the kit has to take the channel count, rate and sample format
    // from the structure above.
    if (legacy.soundType == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;

    // The kit hands this name to AudioDownloadOpen, which turns it back into the stream's address.
    // The clip's own reference keeps the stream alive during the call.
    const std::string name = MakeDownloadStreamName(&stream);
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSoundInstance(&instance, name.c_str(), mode, this, 0, 0, &exinfo);
    // Creation also fails while no byte has arrived, since AudioDownloadOpen then answers that it
    // is not ready. The error is recorded and the clip gets an empty handle.
    if (result != FMOD_OK || instance == nullptr)
    {
        if (AudioManager* audioManager = GetAudioManager())
            audioManager->RecordKitError(result);
        return SoundHandle();
    }
    return manager->GetHandleFromFMODSound(instance, GetHandleFlags(mode), this);
}

SoundHandle AudioClip::CreateScriptGeneratedSound()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundHandle();
    const AudioClipLegacyData& legacy = *m_LegacyData;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    // CreateUserSound keeps this product within 32 bits.
    exinfo.length = static_cast<unsigned int>(m_Channels) * static_cast<unsigned int>(legacy.lengthFrames) * 4u;
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    // Has to agree with the 4 bytes a sample in the length above: 44100 frames of 2 channels make
    // 352800 bytes.
    exinfo.format = legacy.sampleFormat;
    exinfo.pcmreadcallback = ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = ScriptPCMSetPositionCallback;
    const FMOD_MODE mode = FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL |
                           (legacy.stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
    SoundHandle sound;
    // A failure is reported but not passed on separately; callers learn of it from the handle's
    // validity.
    ReportKitResult(manager->CreateSoundInternal(GetName(), mode, &exinfo, sound, 0, this), kFile, __LINE__,
                    "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)");
    return sound;
}

bool AudioClip::CreateFromDownload(AudioDownloadStream* stream, const char* url, bool streamed, bool compressed,
                                   FMOD_SOUND_TYPE typeOverride)
{
    AudioClipLegacyData& legacy = GetOrCreateLegacyData();
    // A null stream skips the type detection and keeps the stream already held, if there is one.
    // The flags below are set either way.
    if (stream != nullptr)
    {
        // An explicit type wins, and the URL's extension is looked at only when none is given.
        const FMOD_SOUND_TYPE type =
            typeOverride != FMOD_SOUND_TYPE_UNKNOWN ? typeOverride : GetSoundTypeFromExtension(url);
        if (type == FMOD_SOUND_TYPE_UNKNOWN)
        {
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Unable to determine the audio type from the URL (%s) . Please specify the type.",
                            url != nullptr ? url : "");
            return false;
        }
        // Checked before the clip takes the stream, so a refusal leaves the old stream and sound
        // type in place.
        if (streamed && IsTrackerType(type))
        {
            LogReport(kLogModeError,
                      "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                      "before they can play.",
                      GetInstanceID());
            return false;
        }
        legacy.soundType = type;
        // Retained before the old one is released: if both are the same stream, releasing first
        // could drop its last reference.
        stream->Retain();
        ReleaseDownloadStream();
        legacy.downloadStream = stream;
    }
    legacy.legacy = true;
    legacy.streamed = streamed;
    legacy.compressed = compressed;
    s_AudioDataMutex.Lock();
    legacy.queuedData.reserve(kQueuedDataReserve);
    s_AudioDataMutex.Unlock();
    // The result is not passed on. A sample whose download is still running has no sound yet, and
    // the method returns true all the same.
    LoadSound();
    return true;
}

// Sets the clip up for samples made by a script and creates its sound. For one channel, 1073741823
// frames make 4294967292 bytes and pass, while one frame more reaches 2^32 and is refused. A
// refused call leaves the clip as it was.
bool AudioClip::CreateUserSound(const char* name, int lengthFrames, int channels, int frequency, bool stream)
{
    // The kit's byte length of the sound must fit 32 bits.
    if (lengthFrames <= 0 || channels <= 0 || frequency <= 0 ||
        static_cast<uint64_t>(lengthFrames) * static_cast<uint64_t>(channels) * 4u > 0xFFFFFFFFu)
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Could not create the audio clip %s: %d sample frames of %d channels at %d Hz cannot be "
                        "played.",
                        name != nullptr ? name : "", lengthFrames, channels, frequency);
        return false;
    }
    SetName(name != nullptr ? name : "");
    m_Channels = channels;
    m_Frequency = frequency;
    // Divided in double and rounded to float once: 66150 frames at 44100 Hz give 1.5 seconds.
    m_Length = static_cast<float>(static_cast<double>(lengthFrames) / frequency);
    m_BitsPerSample = 32;
    m_LoadType = stream ? kStreaming : kDecompressOnLoad;

    AudioClipLegacyData& legacy = GetOrCreateLegacyData();
    // A non-zero value sends CreateSound to CreateScriptGeneratedSound.
    legacy.generated = 1;
    legacy.lengthFrames = lengthFrames;
    // Float samples of 4 bytes. The length in CreateScriptGeneratedSound and the division in the
    // read callback both rely on this size.
    legacy.sampleFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    legacy.stream = stream;
    const AudioScriptingClasses& classes = GetAudioScriptingClasses();
    // The callback methods, domain, managed clip and buffers are all set before LoadSound, because
    // the kit can ask for samples as soon as the sound is being created.
    legacy.pcmReaderCallback = classes.invokePCMReaderCallback_Internal;
    legacy.pcmSetPositionCallback = classes.invokePCMSetPositionCallback_Internal;
    legacy.domain = GetAudioScriptingDomain();
    // The callbacks call this managed clip; it lives as long as the clip.
    GetOrCreateScriptingWrapper(this);
    // Without audio the buffers are not set here, and the read callback returns early when it
    // finds none.
    if (IsAudioEnabled())
        legacy.buffers = &GetAudioManager()->GetScriptCallbackBuffers();
    LoadSound();
    return true;
}

FMOD_RESULT F_CALLBACK AudioClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int datalen)
{
    // A sound whose clip is gone answers end of file, so the kit stops asking for samples.
    return CallScriptOfSound(
        sound, kReadCallbackSignature, FMOD_ERR_FILE_EOF,
        [&](const AudioClip& clip, const AudioClipLegacyData& legacy, System::Object* target)
        {
            if (legacy.buffers == nullptr || legacy.pcmReaderCallback == nullptr || data == nullptr)
                return;
            ScriptCallbackBuffers& buffers = *legacy.buffers;
            // Held until the samples are copied out, since the array is shared between clips. It
            // is taken inside the script callback mutex; code that needs both must keep this
            // order.
            ScopedLock bufferLock(buffers.GetClipMutex());
            // The length is counted in floats: a request for 4096 bytes needs 1024.
            System::Array* samples = buffers.GetClipBuffer(static_cast<int32_t>(datalen / 4));
            if (samples == nullptr)
                return;
            // Every clip shares the array: a reader that writes nothing must
            // not hand on another clip's samples.
            std::memset(ScriptingArrayElementPtr(samples, 0, sizeof(float)), 0,
                        static_cast<size_t>(ScriptingArrayLength(samples)) * sizeof(float));
            ScriptingInvocation invocation(target, legacy.pcmReaderCallback);
            invocation.SetLogContext(clip.GetInstanceID());
            invocation.Arguments().AddArray(samples);
            System::Exception* exception = nullptr;
            invocation.Invoke(&exception);
            // The array holds datalen / 4 floats: a byte count that is not a
            // multiple of 4 must not read past it.
            const size_t bytes = std::min<size_t>(datalen, static_cast<size_t>(ScriptingArrayLength(samples)) * 4);
            // After an exception the kit's buffer is left untouched. A request of 10 bytes has an
            // array of 2 floats, so 8 bytes are copied.
            if (exception == nullptr)
                std::memcpy(data, ScriptingArrayElementPtr(samples, 0, sizeof(float)), bytes);
        });
}

FMOD_RESULT F_CALLBACK AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int, unsigned int position,
                                                               FMOD_TIMEUNIT)
{
    // The time unit is ignored and the position goes to the script as the kit gave it. A sound
    // without a clip answers that it could not seek.
    return CallScriptOfSound(sound, kSetPositionCallbackSignature, FMOD_ERR_FILE_COULDNOTSEEK,
                             [&](const AudioClip& clip, const AudioClipLegacyData& legacy, System::Object* target)
                             {
                                 if (legacy.pcmSetPositionCallback == nullptr)
                                     return;
                                 ScriptingInvocation invocation(target, legacy.pcmSetPositionCallback);
                                 invocation.SetLogContext(clip.GetInstanceID());
                                 invocation.Arguments().AddInt(static_cast<int32_t>(position));
                                 System::Exception* exception = nullptr;
                                 invocation.Invoke(&exception);
                             });
}

bool AudioClip::LoadSound()
{
    if (!IsAudioEnabled())
        return false;
    // The old sound is let go before its replacement is created.
    UnloadSound();
    m_Sound = CreateSound();
    // A valid handle does not mean the data is ready: a sound opened without blocking may still be
    // loading.
    return m_Sound.IsValid();
}

void AudioClip::UnloadSound()
{
    if (!IsAudioEnabled())
        return;
    m_Sound.Release();
    // Only clips with a stored resource are unloaded in the manager as well; for the others,
    // releasing the handle is all that happens here.
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

bool AudioClip::LoadAudioData()
{
    if (!IsAudioEnabled())
        return true;
    m_Sound = CreateSound();
    // Clips that do not preload are registered with the manager as modified. CleanupBeforeDestroy
    // takes the clip off its list again.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    // True even if no sound could be created; GetLoadState tells whether there is one.
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (!IsAudioEnabled())
        return true;
    return SampleClip::UnloadAudioData();
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (!IsAudioEnabled())
        return SoundChannel();
    // A clip that was not loaded yet gets its sound on first play.
    if (!m_Sound.IsValid())
        m_Sound = CreateSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // The kit takes the 64-bit clock value as two halves, high first: 0x100000400 is passed as 1
    // and 0x400. A start time of 0 sets no delay.
    if (channel.IsValid() && startTime != 0)
        CORVA_KIT_CHECK(kFile,
                        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(startTime >> 32),
                                          static_cast<unsigned int>(startTime & 0xFFFFFFFFu)));
    return channel;
}

SoundHandle::LoadState AudioClip::GetLoadState() const
{
    if (!IsAudioEnabled() || !m_Sound.IsValid())
        return SoundHandle::kNone;
    return m_Sound->GetLoadState();
}

float AudioClip::GetLength() const
{
    if (m_LegacyData != nullptr && IsAudioEnabled())
        return m_Sound->GetLengthMS() * 0.001f;
    return m_Length;
}

int AudioClip::GetFrequency() const
{
    // The kit's sound knows the real rate of a legacy clip; until there is one, the stored value
    // answers.
    if (m_LegacyData != nullptr && IsAudioEnabled() && m_Sound.IsValid())
        return static_cast<int>(m_Sound->GetFrequency());
    return m_Frequency;
}

unsigned int AudioClip::GetSampleCount() const
{
    if (m_LegacyData != nullptr && IsAudioEnabled())
        return m_Sound->GetLengthPCM();
    return SecondsToSampleFrames(m_Length, m_Frequency);
}

void AudioClip::AfterLoadThreaded()
{
    // Streams are not opened ahead, and a sound already waiting for integration is not opened a
    // second time.
    if (!IsAudioEnabled() || !m_PreloadAudioData || EffectiveLoadType() == kStreaming || m_Resource.m_Source.empty() ||
        m_ThreadedSound != nullptr)
        return;
    SoundHandle::Instance* instance = nullptr;
    // Only the kit sound is made here; the sound manager gets it later in AfterLoad. The size
    // comes before the offset in this call. On failure the pointer stays null and the first
    // CreateChannel tries again.
    if (CreateFMODSoundInstance(&instance, m_Resource.m_Source.c_str(), CalculateFMODMode(), this,
                                KitFileRange(m_Resource.m_Size), KitFileRange(m_Resource.m_Offset), nullptr) == FMOD_OK)
        m_ThreadedSound = instance;
}

void AudioClip::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // With bit 2 set, a sound opened by AfterLoadThreaded is taken over. With it clear, a
    // preloaded clip that does not stream is loaded on the spot.
    if ((mode & 2) != 0 && m_ThreadedSound != nullptr)
    {
        SoundManager* manager = GetSoundManager();
        SoundHandle::Instance* instance = m_ThreadedSound;
        // Cleared before the sound is handed on, so that neither the cleanup nor the destructor
        // disposes it again.
        m_ThreadedSound = nullptr;
        if (manager == nullptr)
        {
            instance->Dispose();
            return;
        }
        // The flags come from the mode the sound was opened with, not from a newly calculated one.
        m_Sound = manager->IntegrateFMODSound(instance, m_Resource, GetHandleFlags(instance->m_Mode), m_SubsoundIndex,
                                              SoundHandle::kLoadingContainer);
    }
    else if ((mode & 2) == 0 && m_PreloadAudioData && EffectiveLoadType() != kStreaming)
        LoadSound();
}

void AudioClip::CleanupBeforeDestroy()
{
    // The memory may be freed on the deletion thread, where a sound opened on
    // the loading thread and never integrated could not be disposed: it is
    // integrated here and released with the clip's own sound.
    if (m_ThreadedSound != nullptr)
    {
        SoundHandle::Instance* instance = m_ThreadedSound;
        m_ThreadedSound = nullptr;
        if (SoundManager* manager = GetSoundManager())
            m_Sound = manager->IntegrateFMODSound(instance, m_Resource, GetHandleFlags(instance->m_Mode),
                                                  m_SubsoundIndex, SoundHandle::kLoadingContainer);
        else
            instance->Dispose();
    }
    // Comes after the integration above, so that the sound just taken over is released as well.
    UnloadSound();
    ReleaseDownloadStream();
    m_ModifiedNode.RemoveFromList();
    // Sounds and channels that still hold the weak data see no clip now.
    s_ScriptCallbackMutex.Lock();
    // The lock lets a running script callback finish with the clip first. Later ones find no clip
    // and return their answer for that case.
    m_WeakData->Clear();
    s_ScriptCallbackMutex.Unlock();
    Super::CleanupBeforeDestroy();
}

FMOD_SOUND_TYPE GetSoundTypeFromExtension(const char* path)
{
    if (path == nullptr)
        return FMOD_SOUND_TYPE_UNKNOWN;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a folder: "music.d/track" has no extension.
    if (dot == nullptr || (slash != nullptr && slash > dot))
        return FMOD_SOUND_TYPE_UNKNOWN;
    // Everything after the last dot counts, so "Song.MP3" gives "mp3", but "a.ogg?x=1" gives
    // "ogg?x=1" and matches no entry.
    std::string extension(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry
    {
        const char* extension;
        FMOD_SOUND_TYPE type;
    };
    static const Entry kTypes[] = {{"ogg", FMOD_SOUND_TYPE_OGGVORBIS}, {"mp2", FMOD_SOUND_TYPE_MPEG},
                                   {"mp3", FMOD_SOUND_TYPE_MPEG},      {"wav", FMOD_SOUND_TYPE_WAV},
                                   {"s3m", FMOD_SOUND_TYPE_S3M},       {"it", FMOD_SOUND_TYPE_IT},
                                   {"xm", FMOD_SOUND_TYPE_XM},         {"mod", FMOD_SOUND_TYPE_MOD}};
    for (const Entry& entry : kTypes)
        if (extension == entry.extension)
            return entry.type;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

bool AudioClip::IsFormatSupported(const char* path)
{
    const FMOD_SOUND_TYPE type = GetSoundTypeFromExtension(path);
    // MPEG files are recognised by extension yet reported as unsupported here, although
    // CreateFromDownload accepts them.
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_MPEG;
}

std::string MakeDownloadStreamName(const AudioDownloadStream* stream)
{
    // Room enough for a 64-bit address, which needs 16 hex digits and the terminator.
    char name[32];
    std::snprintf(name, sizeof(name), "%" PRIxPTR, reinterpret_cast<uintptr_t>(stream));
    return name;
}

namespace
{
AudioDownloadStream* StreamFromName(const char* name)
{
    // Reads back what MakeDownloadStreamName wrote. The address itself cannot be checked, so the
    // name must come from there and the stream must still be alive.
    uintptr_t address = 0;
    if (name == nullptr || std::sscanf(name, "%" SCNxPTR, &address) != 1)
        return nullptr;
    return reinterpret_cast<AudioDownloadStream*>(address);
}
} // namespace

FMOD_RESULT F_CALLBACK AudioDownloadOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    AudioDownloadStream* stream = StreamFromName(name);
    if (stream == nullptr || fileSize == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Held for the rest of the function, so that the byte count and the expected size belong to
    // the same moment.
    AudioDownloadStreamLock lock(*stream);
    const uint32_t downloaded = stream->GetBytesDownloaded();
    // Nothing has been allocated or retained yet, so a failed open needs no matching close.
    if (downloaded == 0)
        return FMOD_ERR_NOTREADY;
    // A download that announced no size is as long as what has arrived.
    const uint32_t total = stream->GetExpectedSize() != 0 ? stream->GetExpectedSize() : downloaded;
    // The reader keeps the stream while the kit reads it.
    stream->Retain();
    *handle = CORVA_NEW(DownloadReader, kMemAudio){stream, 0, total};
    *fileSize = total;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK AudioDownloadClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DownloadReader* reader = static_cast<DownloadReader*>(handle);
    // The reader gives back the reference taken at open, and has to do so before it is deleted, as
    // it holds the pointer.
    reader->stream->Release();
    CORVA_DELETE(reader, kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK AudioDownloadRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    if (handle == nullptr || (buffer == nullptr && size != 0))
        return FMOD_ERR_INVALID_PARAM;
    DownloadReader& reader = *static_cast<DownloadReader*>(handle);
    AudioDownloadStreamLock lock(*reader.stream);
    const uint32_t downloaded = reader.stream->GetBytesDownloaded();
    // Keeps the subtraction below from wrapping around.
    if (downloaded < reader.position)
        return FMOD_ERR_NOTREADY;
    // With 1000 bytes arrived, position 900 and a request for 256, 100 bytes are copied, the
    // position becomes 1000 and the short read answers end of file.
    const uint32_t count = std::min<uint32_t>(size, downloaded - reader.position);
    // A null buffer is accepted with size 0, and the count is then 0, so nothing is copied.
    if (count != 0)
        std::memcpy(buffer, reader.stream->GetBytes() + reader.position, count);
    reader.position += count;
    if (bytesRead != nullptr)
        *bytesRead = count;
    return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT F_CALLBACK AudioDownloadSeek(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DownloadReader& reader = *static_cast<DownloadReader*>(handle);
    AudioDownloadStreamLock lock(*reader.stream);
    // Only bytes already here can be reached: with 3000 of 5000 arrived, position 3000 is accepted
    // and 3001 refused. A refused seek leaves the reader where it was.
    if (position > reader.stream->GetBytesDownloaded() || position > reader.totalSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    reader.position = position;
    return FMOD_OK;
}
