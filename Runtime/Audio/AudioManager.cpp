/*
 * Owns the kit system and whatever is built on it: channel groups, master clock unit, sound
 * manager and script callback buffers. AfterLoad starts the kit or, when start settings differ
 * from the applied ones, reloads it; InitFMOD and CloseFMOD are the two halves of that reload.
 * Update drives mixers, scheduled sources, listeners, sources and zones, then the kit itself, and
 * after that carries out reset requests and sends change notices. Kit callbacks only raise atomic
 * flags for this. Listeners, sources, zones and mixers stand in intrusive lists, which are walked
 * through snapshots because members may leave during a walk.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioScripting.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/ScriptCallbackBuffers.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Mono/Bindings/AudioScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cmath>
#include <cstring>

CORVA_IMPLEMENT_OBJECT_CLASS(AudioManager);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

namespace
{
const char* const kFile = "Runtime/Audio/AudioManager.cpp";

constexpr float kDefaultVolume = 1.0f;
constexpr float kDefaultRolloffScale = 1.0f;
constexpr float kDefaultDopplerFactor = 1.0f;
constexpr int kDefaultSpeakerMode = FMOD_SPEAKERMODE_STEREO;
constexpr int kDefaultVirtualVoiceCount = 512;
constexpr int kDefaultRealVoiceCount = 32;
// The kit's matrix-encoded stereo mode: asked for even when the driver
// reports fewer speakers.
constexpr int kSpeakerModeMatrixStereo = 7;
constexpr unsigned int kStreamBufferBytes = 64000;
constexpr int kMaxInputChannels = 8;

// The first manager constructed. The kit hands SystemCallback no manager, so the callback finds it
// here; the pointer is atomic because that callback need not run on the main thread.
constinit std::atomic<AudioManager*> s_AudioManager{nullptr};

// The three memory hooks derive the label from the kit's type through GetFMODMemoryLabel, so a
// block is freed under the label it was allocated with.
void* F_CALLBACK KitAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return AllocateWithLabel(size, 16, GetFMODMemoryLabel(type), 0, "", 0);
}

void* F_CALLBACK KitRealloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return ReallocateWithLabel(ptr, size, 16, GetFMODMemoryLabel(type), 0, "", 0);
}

void F_CALLBACK KitFree(void* ptr, FMOD_MEMORY_TYPE type, const char*)
{
    FreeWithLabel(ptr, GetFMODMemoryLabel(type));
}

// A NaN from a corrupt file compares false with every bound: it takes the
// default instead of passing the clamps.
void ClampFloat(float& value, float low, float high, float fallback, const char* name)
{
    if (std::isnan(value))
    {
        LogReportFormat(kLogModeWarning, 0, "Audio settings: \"%s\" is not a number; using the default %g.", name,
                        fallback);
        value = fallback;
    }
    // Infinities compare like other numbers and end at the nearer bound.
    if (value < low)
        value = low;
    if (value > high)
        value = high;
}

// The script components with a filter DSP, in the object registry's order.
void CollectFilterScripts(dynamic_array<IAudioFilterScript*>& out)
{
    // Every behaviour is searched, whether or not a source or listener shares its game object. The
    // interface is not part of the Object hierarchy walked here, hence the dynamic_cast.
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(Behaviour::GetTypeStatic(), behaviours, false);
    for (Object* object : behaviours)
        if (IAudioFilterScript* script = dynamic_cast<IAudioFilterScript*>(object))
            out.push_back(script);
}

// A walk over a registry that tolerates members leaving it on the way.
template <class T, class F> void ForEachMember(const List<T>& list, F f)
{
    // Owners are copied out before the first call, so f may unlink nodes, its own included.
    // Members added during the walk are not visited. The snapshot holds plain pointers, so f must
    // not destroy a member that is still to come.
    dynamic_array<T*> members(kMemTempAlloc);
    for (const ListNode<T>* node = list.begin(); node != list.end(); node = node->GetNext())
        members.push_back(node->GetOwner());
    for (T* member : members)
        f(*member);
}

// A value below the range takes belowLow, which may differ from low. The upper test then runs on
// the replaced value.
void ClampInt(int& value, int low, int high, int belowLow)
{
    if (value < low)
        value = belowLow;
    if (value > high)
        value = high;
}
} // namespace

AudioSessionRecord MakeAudioSessionRecord(bool muteOtherAudioSources, bool prepareForRecording,
                                          bool forceSpeakersWhenRecording)
{
    AudioSessionRecord record;
    std::memset(&record, 0, sizeof(record));
    // Recording outranks muting: with both flags set the category is 4, with muting alone 2, with
    // neither 1. The mixWithOthers field follows the mute flag alone, so it is 0 in the first case
    // too.
    record.category = prepareForRecording ? 4u : muteOtherAudioSources ? 2u : 1u;
    record.forceSpeaker = forceSpeakersWhenRecording ? 1 : 0;
    record.mixWithOthers = muteOtherAudioSources ? 0 : 1;
    return record;
}

bool AudioDeviceIdentifier::operator==(const AudioDeviceIdentifier& other) const
{
    return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
           words[3] == other.words[3];
}

bool AudioDeviceIdentifier::IsZero() const
{
    // The OR is zero only when all four words are zero. SelectOutputDriver reads such an
    // identifier as the default device.
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

MemLabel GetFMODMemoryLabel(FMOD_MEMORY_TYPE type)
{
    // Only the low 16 bits select the label; higher bits in the type are ignored. A type not
    // listed here falls to the general label.
    switch (type & 0xFFFF)
    {
    case FMOD_MEMORY_STREAM_FILE:
    case FMOD_MEMORY_STREAM_DECODE:
        return kMemFMODStream;
    case FMOD_MEMORY_SAMPLEDATA:
        return kMemFMODSample;
    case FMOD_MEMORY_DSP_OUTPUTBUFFER:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

// On success the kit holds the new accessor as its file handle and owns it until AudioFileClose
// deletes it. On failure the accessor is deleted here and the outputs stay untouched.
FMOD_RESULT F_CALLBACK AudioFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    if (name == nullptr || fileSize == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FileAccessor* accessor = CORVA_NEW(FileAccessor, kMemAudio)();
    if (accessor == nullptr)
        return FMOD_ERR_MEMORY;
    const core::string path = GetAbsolutePath(name);
    if (!accessor->Open(path.c_str(), kFilePermissionRead, 0))
    {
        CORVA_DELETE(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // The kit's size is 32 bits wide, so a larger file is reported at the maximum: 5 GiB reads as
    // 4294967295 bytes. A plain cast would wrap to 1 GiB.
    const uint64_t size = accessor->Size();
    *fileSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(size);
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK AudioFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    // The accessor is deleted even when closing fails, so the handle is dead after this call
    // whatever the result.
    const bool closed = accessor->Close();
    CORVA_DELETE(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// A short read still delivers its bytes: asked for 4096 with 1000 left, it sets bytesRead to 1000
// and returns end of file. A read that ends exactly at the end returns OK, and the next one
// reports the end with 0 bytes. When the read itself fails, bytesRead is not written.
FMOD_RESULT F_CALLBACK AudioFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t count = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, &count))
        return FMOD_ERR_FILE_BAD;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(count);
    return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT F_CALLBACK AudioFileSeek(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(position, kFileSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

namespace
{
// Whether the group or one of its ancestors has the flag; a parent index
// that leaves the table, or a loop in corrupt data, ends the walk.
bool SelfOrAncestor(const MixerGroupMuteSolo* groups, size_t count, size_t index, bool MixerGroupMuteSolo::*flag)
{
    // A chain without a loop visits at most count groups, so the step limit cannot cut off a real
    // ancestor. With two groups that name each other as parent, the walk stops after three visits.
    for (size_t steps = 0; index < count && steps <= count; ++steps)
    {
        if (groups[index].*flag)
            return true;
        const int parent = groups[index].parentIndex;
        if (parent < 0)
            break;
        // A parent index past the table needs no test here; the loop condition catches it before
        // the next read.
        index = static_cast<size_t>(parent);
    }
    return false;
}
} // namespace

// One solo anywhere switches the rule for the whole table: mute flags are then ignored, and a
// group sounds only if it or an ancestor is soloed. With group 1 soloed, its child 2 muted and a
// separate group 3, groups 1 and 2 sound and 3 is silenced. Without a solo, mute is inherited from
// ancestors in the same way. The silenced array must hold count entries.
void ComputeMixerGroupSilencing(const MixerGroupMuteSolo* groups, size_t count, bool* silenced)
{
    bool anySolo = false;
    for (size_t i = 0; i < count; ++i)
        anySolo |= groups[i].solo;
    for (size_t i = 0; i < count; ++i)
        silenced[i] = anySolo ? !SelfOrAncestor(groups, count, i, &MixerGroupMuteSolo::solo)
                              : SelfOrAncestor(groups, count, i, &MixerGroupMuteSolo::mute);
}

// Spreads an approach of share a over n steps. What is left after n steps is 1 - a, so each step
// keeps the n-th root of that: a = 0.75 and n = 2 keep pow(0.25, 0.5) = 0.5 and take 0.5 per step.
// For a above 1 the base is negative, and a fractional power of it is not a number.
void ComputeSmoothingCoefficient(float a, float n, float& coefficient, float& remainder)
{
    if (n <= 0.0f)
    {
        coefficient = 1.0f;
        remainder = n;
        return;
    }
    remainder = std::pow(1.0f - a, 1.0f / n);
    coefficient = 1.0f - remainder;
}

// Moves the kit's reverb unit from beside the master group to below it, so that the reverb's
// output passes through the master group's head like other sound. The walk goes from the head up
// to its first output, where the reverb hangs, and down two inputs to the unit that will receive
// it. Any missing link ends the call with the graph unchanged.
void RerouteKitReverbUnit(FMOD::ChannelGroup* master)
{
    if (master == nullptr)
        return;
    FMOD::DSP* dspMaster = NULL;
    // Reported as the manager's own call on its master group.
    if (ReportKitResult(master->getDSPHead(&dspMaster), kFile, __LINE__,
                        "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)") != FMOD_OK ||
        dspMaster == NULL)
        return;
    // A unit without outputs or inputs has nothing to reroute through; asking
    // for its first one would only log a failure.
    int count = 0;
    if (dspMaster->getNumOutputs(&count) != FMOD_OK || count == 0)
        return;
    FMOD::DSP* dspMasterParent = NULL;
    if (CORVA_KIT_CHECK(kFile, dspMaster->getOutput(0, &dspMasterParent, NULL)) != FMOD_OK || dspMasterParent == NULL)
        return;
    if (dspMaster->getNumInputs(&count) != FMOD_OK || count == 0)
        return;
    FMOD::DSP* dspTarget = NULL;
    if (CORVA_KIT_CHECK(kFile, dspMaster->getInput(0, &dspTarget, NULL)) != FMOD_OK || dspTarget == NULL)
        return;
    if (dspTarget->getNumInputs(&count) != FMOD_OK || count == 0)
        return;
    // The second step down reuses dspTarget as both the unit asked and the answer. From here on it
    // is the unit that the reverb will feed.
    if (CORVA_KIT_CHECK(kFile, dspTarget->getInput(0, &dspTarget, NULL)) != FMOD_OK || dspTarget == NULL)
        return;

    // Stays 0 if the count cannot be read, and then the loop does not run.
    int numInputs = 0;
    CORVA_KIT_CHECK(kFile, dspMasterParent->getNumInputs(&numInputs));
    // The index advances only past units that stay. With inputs head, reverb and X, n goes to 1,
    // the reverb leaves, the count drops to 2, and X is then looked at under the same n = 1.
    for (int n = 0; n < numInputs;)
    {
        FMOD::DSP* dspToBeRerouted = NULL;
        if (CORVA_KIT_CHECK(kFile, dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) != FMOD_OK)
            break;
        // The kit writes a name of up to 32 bytes. The buffer starts zeroed, so after a failed
        // call it does not match the reverb's name and the unit is passed over.
        char namebuf[32] = {};
        CORVA_KIT_CHECK(kFile, dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL));
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
        {
            ++n;
            continue;
        }
        // Cuts the outputs only. The reverb keeps its inputs, and with them the sound that is sent
        // to it.
        CORVA_KIT_CHECK(kFile, dspToBeRerouted->disconnectAll(false, true));
        CORVA_KIT_CHECK(kFile, dspTarget->addInput(dspToBeRerouted, NULL));
        // The parent's later inputs moved down by one.
        --numInputs;
    }
}

AudioManager::AudioManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Volume(kDefaultVolume), m_RolloffScale(kDefaultRolloffScale),
      m_DopplerFactor(kDefaultDopplerFactor), m_DefaultSpeakerMode(kDefaultSpeakerMode), m_SampleRate(0),
      m_DSPBufferSize(0), m_VirtualVoiceCount(kDefaultVirtualVoiceCount), m_RealVoiceCount(kDefaultRealVoiceCount),
      m_SpatializerPlugin(kMemAudio), m_AmbisonicDecoderPlugin(kMemAudio), m_DisableAudio(false),
      m_VirtualizeEffects(true), m_ListenerVolume(1.0f), m_IsPaused(false), m_PlayerPaused(false),
      m_FMODSystem(nullptr), m_ChannelGroup_FMODMaster(nullptr), m_ChannelGroup_FX_IgnoreVolume(nullptr),
      m_ChannelGroup_FX_UseVolume(nullptr), m_ChannelGroup_NoFX_IgnoreVolume(nullptr),
      m_ChannelGroup_NoFX_UseVolume(nullptr), m_DriverCaps(0),
      m_DriverSpeakerMode(FMOD_SPEAKERMODE_STEREO), m_Applied{kDefaultSpeakerMode, 0, 0, kDefaultVirtualVoiceCount,
                                                              kDefaultRealVoiceCount},
      m_LastErrorString(kMemAudio), m_LastErrorCode(0), m_PausedDSPTicks(0), m_PauseStartDSPClock(0),
      m_PauseRecorded(false), m_DefaultDSPBufferLength(0), m_SoundManager(nullptr), m_ConfigurationChanged(false),
      m_DeviceWasChanged(false), m_ResetRequested(false), m_ConfigurationChangedDepth(0), m_MasterDSP(nullptr),
      m_AudioEffects(kMemAudio), m_StoredDeviceIdentifier{}, m_CurrentDeviceIdentifier{},
      m_ScriptCallbackBuffers(nullptr)
{
    // Takes the slot only if it is empty, so a second manager leaves the first one in place. The
    // destructor mirrors this and clears the slot only when it holds this very manager.
    AudioManager* none = nullptr;
    s_AudioManager.compare_exchange_strong(none, this);
    // The registration holds a raw pointer to this manager, so the destructor must unregister the
    // same function and pointer pair.
    EngineCallbacks::Get().audioConfigurationChanged.Register(&AudioManager::AllocateScriptCallbackBuffers, this);
}

AudioManager::~AudioManager()
{
    EngineCallbacks::Get().audioConfigurationChanged.Unregister(&AudioManager::AllocateScriptCallbackBuffers, this);
    if (m_ScriptCallbackBuffers != nullptr)
        CORVA_DELETE(m_ScriptCallbackBuffers, kMemAudio);
    AudioManager* self = this;
    s_AudioManager.compare_exchange_strong(self, nullptr);
}

// Touches settings only. A running kit and m_Applied stay as they are, which lets the next
// AfterLoad see the difference and reload.
void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = kDefaultVolume;
    m_RolloffScale = kDefaultRolloffScale;
    m_DopplerFactor = kDefaultDopplerFactor;
    m_DefaultSpeakerMode = kDefaultSpeakerMode;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = kDefaultVirtualVoiceCount;
    m_RealVoiceCount = kDefaultRealVoiceCount;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_StoredDeviceIdentifier = AudioDeviceIdentifier{};
    m_CurrentDeviceIdentifier = AudioDeviceIdentifier{};
}

// Brings loaded settings into the ranges the kit setup relies on; InitNormal calls it again before
// it uses them. A sample rate of 192000 becomes 96000 and one of -5 becomes 0. For the sample rate
// and the buffer size, 0 is a valid value that means the kit's own default.
void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFloat(m_Volume, 0.0f, 1.0f, kDefaultVolume, "m_Volume");
    ClampFloat(m_RolloffScale, 0.0f, 10.0f, kDefaultRolloffScale, "Rolloff Scale");
    ClampFloat(m_DopplerFactor, 0.0f, 10.0f, kDefaultDopplerFactor, "Doppler Factor");
    ClampInt(m_DefaultSpeakerMode, 1, 7, 1);
    ClampInt(m_SampleRate, 0, 96000, 0);
    ClampInt(m_DSPBufferSize, 0, 8192, 0);
    ClampInt(m_VirtualVoiceCount, 1, 4095, 1);
    ClampInt(m_RealVoiceCount, 1, 255, 1);
}

void AudioManager::RecordKitError(FMOD_RESULT result)
{
    m_LastErrorString = FMOD_ErrorString(result);
    m_LastErrorCode = result;
}

// Returns true on success and leaves the previous error recorded. On failure the error is recorded
// first, because the log line reads its text from m_LastErrorString. Message and kit text are
// joined without a separator, so spacing is up to the caller's message.
bool AudioManager::CheckFMODResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    RecordKitError(result);
    LogReportFormat(kLogModeError, 0, "%s%s", message, m_LastErrorString.c_str());
    return false;
}

// m_Applied is the record of what the kit was started with. AfterLoad compares it with the
// settings to decide on a reload.
void AudioManager::CopySettingsToApplied()
{
    m_Applied.speakerMode = m_DefaultSpeakerMode;
    m_Applied.sampleRate = m_SampleRate;
    m_Applied.dspBufferSize = m_DSPBufferSize;
    m_Applied.virtualVoiceCount = m_VirtualVoiceCount;
    m_Applied.realVoiceCount = m_RealVoiceCount;
}

// Three outcomes: without a kit it starts one, with changed start settings it reloads everything,
// and otherwise it only passes on volume and rolloff, which a running kit accepts. The checks
// after starting and reloading are needed because ApplyVolumeAndRolloff uses the system without
// testing it.
void AudioManager::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitFMOD();
        m_IsPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    else if (m_Applied.speakerMode != m_DefaultSpeakerMode || m_Applied.sampleRate != m_SampleRate ||
             m_Applied.dspBufferSize != m_DSPBufferSize || m_Applied.virtualVoiceCount != m_VirtualVoiceCount ||
             m_Applied.realVoiceCount != m_RealVoiceCount)
    {
        ReloadFMODSounds();
        if (m_FMODSystem == nullptr)
            return;
    }
    ApplyVolumeAndRolloff();
}

void AudioManager::ApplyVolumeAndRolloff()
{
    // The volume goes to the two UseVol groups only. They are children of the IgnoreVol groups, so
    // sources attached directly to those parents keep their level.
    m_ListenerVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        CORVA_KIT_CHECK(kFile, m_ChannelGroup_FX_UseVolume->setVolume(m_ListenerVolume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        CORVA_KIT_CHECK(kFile, m_ChannelGroup_NoFX_UseVolume->setVolume(m_ListenerVolume));
    // Sources apply the Doppler factor themselves.
    CORVA_KIT_CHECK(kFile, m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Builds the kit from nothing or, after CloseFMOD, on the system object that was kept. The order
// matters: memory hooks, system, file and callback hooks, the settings in InitNormal that end in
// the kit's init, and only then groups and units.
bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;

    // A kit library built without logging answers that this is unsupported. That is reported, and
    // the start goes on.
    const FMOD_DEBUGLEVEL wanted = FMOD_DEBUG_DISPLAY_TIMESTAMPS | FMOD_DEBUG_DISPLAY_THREAD;
    FMOD_DEBUGLEVEL level = 0;
    if (FMOD::Debug_GetLevel(&level) == FMOD_OK && level != wanted &&
        FMOD::Debug_SetLevel(wanted) == FMOD_ERR_UNSUPPORTED)
        LogReport(kLogModeError, "This version of FMOD does not support debug output. Please rebuild Corva with the "
                                 "Debug (-D postfixed) version of the FMOD libraries, or turn off the FMOD logging "
                                 "switches.");

    if (m_FMODSystem == nullptr)
    {
        // The kit accepts memory hooks only before its first system exists, so they are installed
        // ahead of System_Create.
        FMOD::Memory_Initialize(NULL, 0, KitAlloc, KitRealloc, KitFree, FMOD_MEMORY_ALL);
        if (!CheckFMODResult(FMOD::System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        // The four hooks belong together: the handle that open returns is a FileAccessor, which
        // the other three cast back.
        CORVA_KIT_CHECK(kFile, m_FMODSystem->setFileSystem(AudioFileOpen, AudioFileClose, AudioFileRead, AudioFileSeek,
                                                           NULL, NULL, -1));
    }

    unsigned int version = 0;
    CORVA_KIT_CHECK(kFile, m_FMODSystem->getVersion(&version));
    if (!CheckFMODResult(m_FMODSystem->setStreamBufferSize(kStreamBufferBytes, FMOD_TIMEUNIT_RAWBYTES),
                         "FMOD failed to initialize ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->setCallback(SystemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    // The rolloff curve belongs to the audio sources, which are not built
    // yet: the kit keeps its own curve.
    if (!CheckFMODResult(m_FMODSystem->set3DRolloffCallback(&AudioSource::RolloffCallback),
                         "FMOD failed to setup channel callbacks ... "))
        return false;

    // Even the silent output could not be started. The system is given up and audio is marked
    // disabled, so that later InitFMOD calls return at once and do not repeat the failure.
    if (!InitNormal())
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }

    if (!CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                         "FMOD failed to setup channel groups ... "))
        return false;

    // The shared state is filled before the master clock unit is created, so its readers find the
    // rate, block length and clock of the new system.
    AudioDSPState& shared = GetAudioDSPState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL);
    shared.sampleRate.store(static_cast<uint32_t>(rate));
    unsigned int blockLength = 0;
    m_FMODSystem->getDSPBufferSize(&blockLength, NULL);
    shared.dspBufferLength.store(blockLength);
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    // The clock arrives as two 32-bit halves: hi 1 and lo 2 make 4294967298. The cast has to come
    // before the shift, since shifting a 32-bit value by 32 is undefined.
    shared.dspClock.store((static_cast<uint64_t>(hi) << 32) | lo);

    {
        // The handle is needed only while the unit is created. The unit outlives this block and is
        // released in CloseFMOD.
        AudioEffectHandle masterClock(GetMasterClockDefinition());
        m_MasterDSP = CreateDSP(masterClock, m_FMODSystem, NULL, NULL, NULL, NULL);
    }
    if (m_MasterDSP != NULL)
        CORVA_KIT_CHECK(kFile, m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    const char* const groupMessage = "FMOD failed to setup channel groups ... ";
    // Builds two branches under the master group, each an IgnoreVol group with a UseVol group as
    // its child. Listener filters go on the FX branch, so NoFX sources bypass them. The first
    // failure ends the chain, and the later calls are not made.
    if (!CheckFMODResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume),
                         groupMessage) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume), groupMessage) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume),
                         groupMessage) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume),
                         groupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume), groupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume), groupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume), groupMessage) ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume), groupMessage))
        return false;

    // The reroute reads the connections as they stand, so it follows the group setup and one kit
    // update.
    CORVA_KIT_CHECK(kFile, m_FMODSystem->update());
    RerouteKitReverbUnit(m_ChannelGroup_FMODMaster);

    // Restores the requested values. InitNormal may have lowered m_Applied.speakerMode to what the
    // driver offers, for example from 5 to 2; left so, each AfterLoad would find a difference and
    // reload the kit.
    CopySettingsToApplied();
    m_SoundManager = CORVA_NEW(SoundManager, kMemAudio)(m_FMODSystem);
    // A second manager (only corrupt data makes one) leaves the first one's in place.
    if (::GetSoundManager() == nullptr)
        SetSoundManager(m_SoundManager);
    return true;
}

// Chooses output, speaker mode, buffer size, sample format and voice count, and then starts the
// kit. The kit takes these settings only before its init, so the init call must stay last.
bool AudioManager::InitNormal()
{
    CheckConsistency();

    // A failed count is treated as no driver at all, and the kit then runs on the silent output.
    int numDrivers = 0;
    if (!CheckFMODResult(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers ... "))
        numDrivers = 0;
    if (numDrivers == 0 || m_DisableAudio)
    {
        if (!CheckFMODResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND),
                             "FMOD failed to initialize nosound device ... "))
            return false;
    }

    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    if (!CheckFMODResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, NULL, &m_DriverSpeakerMode),
                         "FMOD failed to get driver capabilities ... "))
        return false;

    CopySettingsToApplied();
    // A driver that offers less than the project asks for wins: setting 5 on a driver reporting 2
    // starts in mode 2.
    if (m_DriverSpeakerMode < m_Applied.speakerMode && m_Applied.speakerMode != kSpeakerModeMatrixStereo)
        m_Applied.speakerMode = m_DriverSpeakerMode;

    // Without player settings the session takes category 1, mixes with other audio and does not
    // force the speaker.
    const PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    AudioSessionRecord session =
        playerSettings != nullptr
            ? MakeAudioSessionRecord(playerSettings->muteOtherAudioSources, playerSettings->prepareIOSForRecording,
                                     playerSettings->forceIOSSpeakersWhenRecording)
            : MakeAudioSessionRecord(false, false, false);

    FMOD_RESULT result = m_FMODSystem->setSpeakerMode(static_cast<FMOD_SPEAKERMODE>(m_Applied.speakerMode));
    if (result != FMOD_OK)
    {
        LogReport(kLogModeWarning, "FMOD could not set speaker mode to the one specified in the project settings. "
                                   "Falling back to stereo.");
        result = m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
    }
    if (!CheckFMODResult(result, "FMOD failed to set speaker mode ... "))
        return false;

    // Read once, before the first setDSPBufferSize. Later the kit would report the size set by the
    // previous start. If the default was 1024 and a project used 256, going back to 0 must give
    // 1024 and not 256.
    if (m_DefaultDSPBufferLength == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferLength, NULL);
    int numBuffers = 0;
    if (!CheckFMODResult(m_FMODSystem->getDSPBufferSize(NULL, &numBuffers), "FMOD failed to get number of DSP buffers"))
        return false;
    const unsigned int blockLength =
        m_DSPBufferSize != 0 ? static_cast<unsigned int>(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!CheckFMODResult(m_FMODSystem->setDSPBufferSize(blockLength, numBuffers),
                         "FMOD failed to set DSP Buffer size ... "))
        return false;

    int currentRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!CheckFMODResult(m_FMODSystem->getSoftwareFormat(&currentRate, &format, NULL, NULL, &resampler, NULL),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    // A setting of 0 keeps the rate the kit reports. A rate the kit rejects as invalid is replaced
    // by that same rate, so an odd setting does not stop the start.
    const int rate = m_Applied.sampleRate != 0 ? m_Applied.sampleRate : currentRate;
    result = m_FMODSystem->setSoftwareFormat(rate, format, 0, kMaxInputChannels, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(currentRate, format, 0, kMaxInputChannels, resampler);
    if (!CheckFMODResult(result, "FMOD failed to get driver capabilities ... "))
        return false;

    if (!CheckFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
                         "FMOD failed to set software channel count ... "))
        return false;

    // The session record is a local that is passed by address as extra driver data, and the retry
    // below passes it again.
    result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, &session);
    if (result != FMOD_OK)
    {
        LogReport(kLogModeError,
                  "FMOD failed to initialize the output device, attempting to initialize the null output.");
        // With the null output the game runs on in silence. Only if this second init fails as well
        // does InitFMOD give up on audio.
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, &session);
    }
    return CheckFMODResult(result, "FMOD failed to initialize ... ");
}

// Releases what hangs on the kit from the outside in: filters, sources, zones and mixers first,
// then groups, clip sounds and the sound manager. The system is closed but not released, so
// InitFMOD can start it again; a caller that is finished with it releases it afterwards.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    dynamic_array<IAudioFilterScript*> filterScripts(kMemTempAlloc);
    CollectFilterScripts(filterScripts);
    // The bypass switch lives in the kit's unit, which is about to go. It is saved in the filter
    // record, from which ReloadFMODSounds puts it back.
    for (IAudioFilterScript* script : filterScripts)
    {
        FMOD::DSP* dsp = script->GetAudioFilterDSP();
        if (dsp == nullptr)
            continue;
        // The filter record behind the DSP's tagged user data.
        if (AudioCustomFilter* customFilter = AudioCustomFilter::FromDSP(dsp))
            ReportKitResult(dsp->getBypass(&customFilter->m_SavedBypassState), kFile, __LINE__,
                            "result = dsp->getBypass(&customFilter->m_SavedBypassState)");
    }
    // Objects are found by type and not through the manager's lists. That also reaches ones that
    // are not registered, and it still works when CleanupBeforeDestroy has already emptied the
    // lists.
    dynamic_array<Object*> sources(kMemTempAlloc);
    FindObjectsOfType(AudioSource::GetTypeStatic(), sources, false);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->ReleaseSoundKitResources();
    dynamic_array<Object*> listeners(kMemTempAlloc);
    FindObjectsOfType(AudioListener::GetTypeStatic(), listeners, false);
    for (Object* listener : listeners)
        static_cast<AudioListener*>(listener)->ReleaseFilters();
    // Filters on game objects without a source or a listener go too: no
    // kit handle may outlive the system's close.
    for (IAudioFilterScript* script : filterScripts)
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(script->GetAudioFilterDSP()))
            filter->Release();
    ForEachMember(m_ReverbZones, [](AudioReverbZone& zone) { zone.ReleaseReverb(); });
    ForEachMember(m_Mixers, [this](IAudioMixer& mixer) { ReleaseMixerMemory(mixer); });
    if (m_ChannelGroup_FX_IgnoreVolume != nullptr)
        CORVA_KIT_CHECK(kFile, m_ChannelGroup_FX_IgnoreVolume->release());
    if (m_ChannelGroup_NoFX_IgnoreVolume != nullptr)
        CORVA_KIT_CHECK(kFile, m_ChannelGroup_NoFX_IgnoreVolume->release());
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        CORVA_KIT_CHECK(kFile, m_ChannelGroup_FX_UseVolume->release());
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        CORVA_KIT_CHECK(kFile, m_ChannelGroup_NoFX_UseVolume->release());
    m_ChannelGroup_FX_IgnoreVolume = nullptr;
    m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    m_ChannelGroup_FX_UseVolume = nullptr;
    m_ChannelGroup_NoFX_UseVolume = nullptr;
    if (m_MasterDSP != nullptr)
        CORVA_KIT_CHECK(kFile, m_MasterDSP->release());
    m_MasterDSP = nullptr;
    // The master group belongs to the kit system, so the pointer is dropped without a release.
    m_ChannelGroup_FMODMaster = nullptr;

    dynamic_array<Object*> clips(kMemTempAlloc);
    FindObjectsOfType(SampleClip::GetTypeStatic(), clips, false);
    // Clips give up their sounds while the sound manager still exists; it is deleted next.
    for (Object* clip : clips)
        static_cast<SampleClip*>(clip)->m_Sound.Release();

    if (m_SoundManager != nullptr)
    {
        // The global pointer may belong to another manager, so it is cleared only when it names
        // the one being deleted.
        if (::GetSoundManager() == m_SoundManager)
            SetSoundManager(nullptr);
        CORVA_DELETE(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    m_FMODSystem->close();
}

// Restarts the kit and rebuilds what played on it. Clips come back first because sources use them,
// then the sources, the listener filters, the bypass states and the reverb zones. Scripts are told
// at the end, when everything is in place again.
void AudioManager::ReloadFMODSounds()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD();
    dynamic_array<Object*> clips(kMemTempAlloc);
    FindObjectsOfType(SampleClip::GetTypeStatic(), clips, false);
    for (Object* clip : clips)
        static_cast<SampleClip*>(clip)->Reload();
    dynamic_array<Object*> sources(kMemTempAlloc);
    FindObjectsOfType(AudioSource::GetTypeStatic(), sources, false);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->AfterLoad(0);
    ForEachMember(m_Listeners, [](AudioListener& listener) { listener.ApplyFilters(); });
    dynamic_array<IAudioFilterScript*> filterScripts(kMemTempAlloc);
    CollectFilterScripts(filterScripts);
    for (IAudioFilterScript* script : filterScripts)
    {
        // Creates the unit if neither a source nor a listener has done so in the steps above.
        FMOD::DSP* dsp = script->GetOrCreateAudioFilterDSP();
        if (dsp == nullptr)
            continue;
        void* userData = nullptr;
        const FMOD_RESULT result = ReportKitResult(dsp->getUserData(&userData), kFile, __LINE__,
                                                   "result = dsp->getUserData((void**)&customFilter)");
        AudioCustomFilter* customFilter = result == FMOD_OK ? AudioCustomFilter::FromDSP(dsp) : nullptr;
        // The state saved by CloseFMOD is preferred, since it may differ from the script's enabled
        // flag. A unit without a filter record follows the script: enabled means not bypassed.
        if (customFilter != nullptr)
            CORVA_KIT_CHECK(kFile, dsp->setBypass(customFilter->m_SavedBypassState));
        else
            CORVA_KIT_CHECK(kFile, dsp->setBypass(!script->IsAudioFilterEnabled()));
    }
    ForEachMember(m_ReverbZones, [](AudioReverbZone& zone) { zone.Activate(); });
    // Raised here so that the call below does send. The device flag is left alone: it is true only
    // if a device change set it, and a reload for new settings reports false.
    m_ConfigurationChanged.store(true);
    SendConfigurationChanged();
}

// The lists are emptied first so that no member stays linked to a manager that is going away.
void AudioManager::CleanupBeforeDestroy()
{
    m_Listeners.clear();
    // CloseFMOD reaches zones only through this list, so their reverbs are released before it is
    // cleared.
    ForEachMember(m_ReverbZones, [](AudioReverbZone& zone) { zone.ReleaseReverb(); });
    m_ReverbZones.clear();
    m_Sources.clear();
    m_ScheduledSources.clear();
    m_Mixers.clear();
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    if (m_ScriptCallbackBuffers != nullptr)
        CORVA_DELETE(m_ScriptCallbackBuffers, kMemAudio);
    // Set to null because the destructor deletes the buffers too if the pointer is still set.
    m_ScriptCallbackBuffers = nullptr;
    ReleaseAudioEffectList(m_AudioEffects);
    Super::CleanupBeforeDestroy();
}

// Translates the speaker mode into channels: mode 4 has 5 and mode 5 has 6. The matrix-encoded
// mode 7 is carried on a stereo pair and falls to the default of 2, which is also the answer
// without a kit.
int AudioManager::GetSpeakerModeChannelCount() const
{
    if (m_FMODSystem == nullptr)
        return 2;
    switch (m_Applied.speakerMode)
    {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 8;
    default:
        return 2;
    }
}

// The result points into m_AudioEffects, which the next call refreshes, so it should be used at
// once and not kept. With audio disabled or no effects it is null and count is 0.
AudioEffectHandle* const* AudioManager::GetAudioEffectDefinitions(size_t& count)
{
    count = 0;
    if (m_DisableAudio)
        return nullptr;
    RefreshAudioEffectList(m_AudioEffects);
    count = m_AudioEffects.size();
    return count != 0 ? m_AudioEffects.data() : nullptr;
}

void AudioManager::GetAudioEffectsOfKind(dynamic_array<AudioEffectHandle*>& out, uint64_t kindMask)
{
    size_t count = 0;
    GetAudioEffectDefinitions(count);
    // Goes by count and not by the list's own size: with audio disabled the list may still hold
    // entries from before, and none of them are returned.
    if (count != 0)
        FindAudioEffectsOfKind(m_AudioEffects, kindMask, out);
}

namespace
{
AudioEffectHandle* FirstNamed(const dynamic_array<AudioEffectHandle*>& handles, const core::string& name)
{
    // The comparison is limited to the size of the name field, so a name that fills the field
    // needs no terminator. A longer setting matches on that many characters, and the first match
    // wins.
    for (AudioEffectHandle* handle : handles)
        if (std::strncmp(handle->GetDefinition()->name, name.c_str(), sizeof(AudioEffectDefinition::name)) == 0)
            return handle;
    return nullptr;
}
} // namespace

// Null means either that no spatializer is chosen or that the chosen name is not among the current
// effects.
AudioEffectHandle* AudioManager::GetSpatializerPlugin()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    dynamic_array<AudioEffectHandle*> found(kMemTempAlloc);
    GetAudioEffectsOfKind(found, kAudioEffectIsSpatializer);
    return FirstNamed(found, m_SpatializerPlugin);
}

AudioEffectHandle* AudioManager::GetAmbisonicDecoderPlugin(uint64_t kindMask)
{
    if (m_AmbisonicDecoderPlugin.empty())
        return nullptr;
    // Differs from the spatializer lookup in that the caller supplies the kinds to search.
    dynamic_array<AudioEffectHandle*> found(kMemTempAlloc);
    GetAudioEffectsOfKind(found, kindMask);
    return FirstNamed(found, m_AmbisonicDecoderPlugin);
}

// Runs once per frame. Scheduled sources are started before the source walk, so a source that
// starts now is also updated in this frame. The kit's own update follows the walks and so picks up
// everything they changed.
void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    UpdateMixers();
    StartScheduledSources();
    ForEachMember(m_Listeners, [](AudioListener& listener) { listener.OnAudioUpdate(); });
    ForEachMember(m_Sources,
                  [](AudioSource& source)
                  {
                      // The update of an earlier source may have taken this one out of the list
                      // while the snapshot still names it.
                      if (source.m_SourceNode.IsInList())
                          source.OnAudioUpdate();
                  });
    ForEachMember(m_ReverbZones, [](AudioReverbZone& zone) { zone.OnAudioUpdate(); });
    AudioDSPState& shared = GetAudioDSPState();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL);
    shared.sampleRate.store(static_cast<uint32_t>(rate));
    // Rebuilds the pause bit from the player's state each frame and leaves the other bits as they
    // were, except that the updating bit is set.
    uint32_t flags = shared.flags.load() | kAudioDSPStateUpdating;
    if (GetPlayerPause() != kPlayerRunning)
        flags |= kAudioDSPStatePaused;
    else
        flags &= ~kAudioDSPStatePaused;
    shared.flags.store(flags);
    m_FMODSystem->update();
    // SystemCallback runs inside the kit and leaves the reload to this point, after the kit's
    // update has returned. The exchange clears the request before the reload starts, so one raised
    // during it is kept for the next frame.
    if (m_ResetRequested.exchange(false))
        ReloadFMODSounds();
    // Sends what SystemCallback or SelectOutputDriver has flagged. After a reload the flag is
    // already down and this does nothing.
    SendConfigurationChanged();
}

// The fixed-step counterpart of Update. Listeners and sources receive both hooks and choose for
// themselves which one to act on.
void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    ForEachMember(m_Listeners, [](AudioListener& listener) { listener.OnAudioFixedUpdate(); });
    ForEachMember(m_Sources,
                  [](AudioSource& source)
                  {
                      if (source.m_SourceNode.IsInList())
                          source.OnAudioFixedUpdate();
                  });
}

void AudioManager::StartScheduledSources()
{
    if (m_ScheduledSources.empty())
        return;
    // Read once for the whole batch, so sources scheduled with the same delay start on the same
    // sample.
    const uint64_t clock = GetDSPClock();
    while (!m_ScheduledSources.empty())
    {
        AudioSource& source = *m_ScheduledSources.front()->GetOwner();
        // Unlinked first, which lets the loop end: each pass takes the front entry away.
        source.m_ScheduledNode.RemoveFromList();
        const double time = source.m_ScheduledTime;
        // Time 0 means start at once, and the channel gets no delay.
        if (time != 0.0)
        {
            int rate = 0;
            m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL);
            const uint64_t start = ScheduledStartClock(time, rate, clock);
            // The start clock is split into the two halves the kit expects: 4294967298 becomes 1
            // and 2.
            if (SoundChannelInstance* channel = source.GetMainChannel().GetInstance())
                channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(start >> 32),
                                  static_cast<unsigned int>(start & 0xFFFFFFFFu));
            source.m_HasScheduledStart = true;
        }
        AddSource(source);
        // Comes last, so that the start delay is already on the channel when the pause state is
        // applied.
        source.UpdatePauseState();
    }
}

void AudioManager::AddReverbZone(AudioReverbZone& zone)
{
    m_ReverbZones.push_back(zone.m_Node);
}

void AudioManager::RemoveReverbZone(AudioReverbZone& zone)
{
    zone.m_Node.RemoveFromList();
}

void AudioManager::AddListener(AudioListener& listener)
{
    m_Listeners.push_back(listener.m_Node);
}

AudioListener* AudioManager::GetListener() const
{
    // With several listeners the one registered first counts, since AddListener appends.
    return m_Listeners.empty() ? nullptr : m_Listeners.front()->GetOwner();
}

void AudioManager::AddSource(AudioSource& source)
{
    m_Sources.push_back(source.m_SourceNode);
}

void AudioManager::RemoveSource(AudioSource& source)
{
    source.m_SourceNode.RemoveFromList();
    // Also taken off the schedule; otherwise StartScheduledSources would add the source again
    // after its removal.
    source.m_ScheduledNode.RemoveFromList();
}

// Scheduling again replaces the earlier time and moves the source to the end of the queue. The
// sign of time selects its meaning: positive is a point in time, negative a delay from now, and 0
// starts at once. The start itself happens in the next Update.
void AudioManager::ScheduleSource(AudioSource& source, double time)
{
    source.m_ScheduledNode.RemoveFromList();
    source.m_ScheduledTime = time;
    m_ScheduledSources.push_back(source.m_ScheduledNode);
}

// Created on first use. The manager owns the buffers, and the reference is valid until
// CleanupBeforeDestroy.
ScriptCallbackBuffers& AudioManager::GetScriptCallbackBuffers()
{
    if (m_ScriptCallbackBuffers == nullptr)
        m_ScriptCallbackBuffers = CORVA_NEW(ScriptCallbackBuffers, kMemAudio)(m_FMODSystem);
    return *m_ScriptCallbackBuffers;
}

// Registered with audioConfigurationChanged and therefore static, with the manager passed as user
// data. It fits the buffers to the restarted kit.
void AudioManager::AllocateScriptCallbackBuffers(void* manager)
{
    AudioManager* self = static_cast<AudioManager*>(manager);
    if (self->m_DisableAudio)
        return;
    // Made buffers have just been allocated for the kit as it is.
    if (self->m_ScriptCallbackBuffers == nullptr)
        self->GetScriptCallbackBuffers();
    else
        self->m_ScriptCallbackBuffers->Allocate(self->m_FMODSystem);
}

void AudioManager::SetPause(bool pause)
{
    if (m_IsPaused == pause)
        return;
    m_IsPaused = pause;
    UpdatePauseAccounting();
}

void AudioManager::SetPlayerPaused(bool paused)
{
    if (m_PlayerPaused == paused)
        return;
    m_PlayerPaused = paused;
    UpdatePauseAccounting();
}

// The player's pause holds for every source, the listener's only for those that heed it. With just
// the listener paused, the answer is false when ignoreListenerPause is true and true otherwise.
bool AudioManager::IsPaused(bool ignoreListenerPause) const
{
    return m_PlayerPaused || (!ignoreListenerPause && m_IsPaused);
}

// Counts the clock ticks that pass while either kind of pause holds, and counts overlapping pauses
// once. Listener pause at 1000, player pause at 1500, listener resumed at 2000 and player resumed
// at 3000 add 2000 ticks. ScheduledStartClock uses the sum to shift planned starts.
void AudioManager::UpdatePauseAccounting()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_IsPaused || m_PlayerPaused;
    // Its own flag: a pause may begin at clock 0.
    if (paused && !m_PauseRecorded)
    {
        m_PauseStartDSPClock = clock;
        m_PauseRecorded = true;
    }
    else if (!paused && m_PauseRecorded)
    {
        m_PausedDSPTicks += clock - m_PauseStartDSPClock;
        m_PauseStartDSPClock = 0;
        m_PauseRecorded = false;
    }
    // Runs even when the combined state has not changed, because a source that ignores the
    // listener pause may still have to stop or go on.
    ForEachMember(m_Sources, [](AudioSource& source) { source.UpdatePauseState(); });
}

namespace
{
// A product too large for the clock (or not a number) saturates instead of
// wrapping to an early start.
uint64_t ClockTicks(double seconds, int sampleRate)
{
    const double ticks = seconds * static_cast<double>(sampleRate);
    // Written as a negation so that a product that is not a number also gives 0, together with
    // zero and negative ones.
    if (!(ticks > 0.0))
        return 0;
    constexpr double kLimit = 18446744073709549568.0; // the largest double below 2^64
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, hence the test first.
    // Fractions are dropped: 0.5 seconds at 48000 is 24000 ticks.
    return ticks >= kLimit ? UINT64_MAX : static_cast<uint64_t>(ticks);
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    // Tested before adding, since the unsigned sum itself would wrap without a sign.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
} // namespace

// A positive time lies on a timeline that stands still during pauses, so the ticks already spent
// paused are added: 2 seconds at 48000 after 24000 paused ticks start at 120000. A negative time
// is a delay from clockNow: -0.5 at clock 100000 gives 124000. For 0 the result is 0.
uint64_t AudioManager::ScheduledStartClock(double time, int sampleRate, uint64_t clockNow) const
{
    if (time > 0.0)
        return SaturatingAdd(m_PausedDSPTicks, ClockTicks(time, sampleRate));
    if (time < 0.0)
        return SaturatingAdd(clockNow, ClockTicks(-time, sampleRate));
    return 0;
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

int AudioManager::GetOutputSampleRate() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL);
    return rate;
}

int AudioManager::GetDSPBufferSize() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int blockSize = 0;
    CORVA_KIT_CHECK(kFile, m_FMODSystem->getDSPBufferSize(&blockSize, NULL));
    return static_cast<int>(blockSize);
}

int AudioManager::GetNumOutputDrivers() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int numDrivers = 0;
    CORVA_KIT_CHECK(kFile, m_FMODSystem->getNumDrivers(&numDrivers));
    return numDrivers;
}

// Switches output to the device with this identifier; null or all zeros selects driver 0. If the
// device is already in use it returns true without switching. Change flags are raised only when
// the search below switches drivers, and the next Update sends them.
bool AudioManager::SelectOutputDriver(const AudioDeviceIdentifier* identifier)
{
    if (m_FMODSystem == nullptr)
        return false;
    if (identifier == nullptr || identifier->IsZero())
    {
        m_CurrentDeviceIdentifier = AudioDeviceIdentifier{};
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int numDrivers = 0, previous = 0;
    if (m_FMODSystem->getNumDrivers(&numDrivers) != FMOD_OK || m_FMODSystem->getDriver(&previous) != FMOD_OK)
        return false;
    char name[64];
    AudioDeviceIdentifier current{};
    // The kit writes its GUID directly into the identifier's words, so the two types must have the
    // same size.
    static_assert(sizeof(FMOD_GUID) == sizeof(AudioDeviceIdentifier));
    if (m_FMODSystem->getDriverInfo(previous, name, sizeof(name), reinterpret_cast<FMOD_GUID*>(&current)) == FMOD_OK &&
        current == *identifier)
        return true;
    // Searched by identifier, because a driver's index can change when devices come and go.
    for (int i = 0; i < numDrivers; ++i)
    {
        AudioDeviceIdentifier candidate{};
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), reinterpret_cast<FMOD_GUID*>(&candidate)) != FMOD_OK ||
            !(candidate == *identifier))
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_OK)
        {
            m_ConfigurationChanged.store(true);
            m_DeviceWasChanged.store(true);
            m_CurrentDeviceIdentifier = *identifier;
            return true;
        }
        // The device exists but cannot be opened, so output goes back to the driver in use before.
        // Other errors let the search go on.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(previous);
            return false;
        }
    }
    return false;
}

// Only stores the choice; the running output is not switched here. Null is stored as the zero
// identifier.
void AudioManager::SetOutputDeviceIdentifier(const AudioDeviceIdentifier* identifier)
{
    m_StoredDeviceIdentifier = identifier != nullptr ? *identifier : AudioDeviceIdentifier{};
}

// Does nothing unless a change is flagged. Engine callbacks come before the script handler, so the
// script buffers already match the new configuration when the handler runs.
void AudioManager::SendConfigurationChanged()
{
    if (!m_ConfigurationChanged.load())
        return;
    // Both flags are lowered before anyone is called, so a change made by a handler raises them
    // anew and is sent in its turn.
    const bool deviceWasChanged = m_DeviceWasChanged.exchange(false);
    m_ConfigurationChanged.store(false);
    // A handler that changes the configuration causes a reload, which leads back here. The old
    // depth is compared: calls at depth 0 and 1 go out, and the third at depth 2 is only logged.
    // The decrement at the end runs in either case.
    if (m_ConfigurationChangedDepth++ >= 2)
        LogReport(kLogModeError,
                  "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                  "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                  "AudioSettings.SetConfiguration in response to device changes.");
    else
    {
        EngineCallbacks::Get().audioConfigurationChanged.Invoke();
        if (const Nakri::MethodInfo* method = GetAudioScriptingClasses().invokeOnAudioConfigurationChanged)
        {
            // The invocation logs what the handler raises; the engine goes on.
            ScriptingInvocation invocation(method);
            invocation.Arguments().AddBoolean(deviceWasChanged);
            System::Exception* exception = nullptr;
            invocation.Invoke(&exception);
        }
    }
    --m_ConfigurationChangedDepth;
}

// Called by the kit. When the device list changes it selects the wanted device again, and if that
// fails it asks Update for a reset. With no drivers left nothing is selected or flagged.
FMOD_RESULT F_CALLBACK AudioManager::SystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void*,
                                                    void* data2)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_THREADCREATED)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    int numDrivers = 0;
    const FMOD_RESULT result = system->getNumDrivers(&numDrivers);
    if (result != FMOD_OK || numDrivers == 0)
        return result;
    AudioManager* manager = s_AudioManager.load();
    if (manager == nullptr)
        return FMOD_OK;
    // Taken as a copy, since SelectOutputDriver writes the member it comes from.
    AudioDeviceIdentifier wanted = manager->m_CurrentDeviceIdentifier;
    if (manager->SelectOutputDriver(&wanted))
    {
        // Raised here as well, because SelectOutputDriver also returns true without flagging
        // anything, as it does for the default device.
        manager->m_ConfigurationChanged.store(true);
        manager->m_DeviceWasChanged.store(true);
    }
    else
    {
        LogReportFormat(kLogModeWarning, 0,
                        "Default audio device was changed, but the audio system failed to initialize it (%s). "
                        "Attempting to reset sound system.",
                        manager->m_LastErrorString.empty() ? "the device could not be selected"
                                                           : manager->m_LastErrorString.c_str());
        manager->m_ResetRequested.store(true);
    }
    return FMOD_OK;
}

AudioManager* GetAudioManager()
{
    return GetGameManagerOfType<AudioManager>(kManagerAudioManager);
}

// Null both without a manager and while the kit is not running, so callers test the result before
// use.
FMOD::System* GetFMODSystem()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

void AudioManager::AddMixer(IAudioMixer& mixer)
{
    m_Mixers.push_back(mixer.m_MixerNode);
}

void AudioManager::RemoveMixer(IAudioMixer& mixer)
{
    mixer.m_MixerNode.RemoveFromList();
}

// Builds a mixer's runtime on first need. The memory must exist before mute and solo are applied:
// that step routes the mixer, and routing calls this function again, which then ends at
// HasRuntimeMemory.
bool AudioManager::EnsureMixerLoaded(IAudioMixer& mixer)
{
    if (!IsMixerGlueActive())
        return false;
    if (mixer.HasRuntimeMemory())
        return true;
    if (!mixer.CreateRuntimeMemory(m_FMODSystem))
        return false;
    mixer.FinishRuntimeSetup();
    UpdateMixerMuteSolo(mixer);
    mixer.ApplyInitialState();
    return true;
}

// Reads the groups' flags, works out which are silent and writes the result back by the same
// index, so the mixer must keep its group order between the two calls.
void AudioManager::UpdateMixerMuteSolo(IAudioMixer& mixer)
{
    if (!IsMixerGlueActive())
        return;
    dynamic_array<MixerGroupMuteSolo> groups(kMemTempAlloc);
    mixer.GetGroupMuteSolo(groups);
    dynamic_array<uint8_t> silenced(kMemTempAlloc);
    silenced.resize(groups.size(), static_cast<uint8_t>(0));
    ComputeMixerGroupSilencing(groups.data(), groups.size(), reinterpret_cast<bool*>(silenced.data()));
    for (size_t i = 0; i < groups.size(); ++i)
        mixer.SetGroupMuted(i, silenced[i] != 0);
    IAudioMixer* output = nullptr;
    AudioMixerGroupID outputGroup{};
    // The mixer this one feeds is routed first, so its own output is connected before this mixer
    // is attached to it.
    if (mixer.GetOutputGroup(output, outputGroup) && output != nullptr)
        UpdateMixerRouting(*output);
    UpdateMixerRouting(mixer);
}

void AudioManager::UpdateMixerRouting(IAudioMixer& mixer)
{
    if (!IsMixerGlueActive())
        return;
    if (!EnsureMixerLoaded(mixer))
    {
        LogReport(kLogModeError, "Mixer is not initialized");
        return;
    }
    // The default target is under the FX branch, so mixers go through the listener's filters and
    // follow the listener volume.
    FMOD::ChannelGroup* target = m_ChannelGroup_FX_UseVolume;
    IAudioMixer* output = nullptr;
    AudioMixerGroupID outputGroup{};
    if (mixer.GetOutputGroup(output, outputGroup) && output != nullptr)
    {
        target = GetMixerGroupChannelGroup(*output, outputGroup);
        if (target == nullptr)
        {
            LogReportFormat(kLogModeError, 0,
                            "Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                            mixer.GetMixerName());
            target = m_ChannelGroup_FX_UseVolume;
        }
    }
    mixer.ConnectOutput(target);
    // Sources are rerouted after the mixer has its output, so they join a connected path.
    RerouteSourcesOfMixer(&mixer);
}

// Loads the mixer if needed. Null means that mixers are inactive, that loading failed or that the
// mixer returned no group; UpdateMixerRouting then falls back to the default target.
FMOD::ChannelGroup* AudioManager::GetMixerGroupChannelGroup(IAudioMixer& mixer, const AudioMixerGroupID& group)
{
    if (!IsMixerGlueActive())
        return nullptr;
    if (!EnsureMixerLoaded(mixer))
    {
        LogReport(kLogModeError, "Mixer is not initialized");
        return nullptr;
    }
    return mixer.GetGroupChannelGroup(group);
}

void AudioManager::ReleaseMixerMemory(IAudioMixer& mixer)
{
    if (mixer.HasRuntimeMemory())
        mixer.ReleaseRuntimeMemory();
}

// With a mixer, only the sources whose output group it owns are rerouted; with null, all
// registered sources are.
void AudioManager::RerouteSourcesOfMixer(IAudioMixer* mixer)
{
    if (!IsMixerGlueActive())
        return;
    ForEachMember(m_Sources,
                  [mixer](AudioSource& source)
                  {
                      if (mixer == nullptr || mixer->OwnsGroup(source.m_OutputAudioMixerGroup.m_InstanceID))
                          source.UpdateOutputRouting();
                  });
}

// Loads mixers that have no runtime yet and advances each by the frame time. A mixer that fails to
// load is logged, and the others still run.
void AudioManager::UpdateMixers()
{
    const TimeManager* time = GetTimeManager();
    ForEachMember(m_Mixers,
                  [this, time](IAudioMixer& mixer)
                  {
                      if (!EnsureMixerLoaded(mixer))
                      {
                          LogReport(kLogModeError, "Mixer is not initialized");
                          return;
                      }
                      float delta = 0.0f;
                      // Update mode 0 follows the scaled game time, and other modes follow
                      // unscaled time. Without a time manager the step is 0.
                      if (time != nullptr)
                          delta = mixer.GetUpdateMode() == 0 ? time->GetDeltaTime() : time->GetUnscaledDeltaTime();
                      // Decibels are turned into a power ratio, hence the division by 10: -20 dB
                      // gives 0.01 and -80 dB gives 0.00000001. With suspension off the threshold
                      // is 0.
                      const float threshold = mixer.IsSuspendEnabled()
                                                  ? std::pow(10.0f, mixer.GetSuspendThresholdDecibels() / 10.0f)
                                                  : 0.0f;
                      mixer.UpdateRuntime(delta, threshold);
                  });
}
