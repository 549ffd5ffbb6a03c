/*
 * Implements the FMOD::System calls on top of soundkit's own objects. A System pointer held by the
 * application is a handle that LookupSystem turns into a SystemImpl, whose fields are mostly used
 * under one kit lock. Output type, format and block size are settled before init, which builds the
 * master group, the voices, the worker and the output; TearDown undoes that for close and release.
 * Sounds go from createSound through the worker or OpenAndPublish to StartVoice, which binds them
 * to a voice under the master group. The application then calls update to report device changes,
 * refresh 3D gains and end finished voices.
 */
#include "Platform/SoundKit/KitObjects.h"
#include "Platform/SoundKit/KitOutput.h"
#include "Platform/SoundKit/KitWorker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace soundkit
{
namespace
{
constexpr unsigned int kVersion = 0x00044400;

// Number of drivers the loopback output pretends to have. It is atomic because its setter does not
// take the kit lock, while RefreshDrivers reads it under that lock.
std::atomic<int> g_LoopbackDrivers{1};

// AUTODETECT counts as having devices because init turns it into OPENAL. The other accepted types
// get a made-up driver list from RefreshDrivers.
bool HasDevices(const SystemImpl& system)
{
    return system.outputType == FMOD_OUTPUTTYPE_AUTODETECT || system.outputType == FMOD_OUTPUTTYPE_OPENAL;
}

// Rebuilds system.drivers for the current output type; the caller holds the kit lock. Without real
// devices the names are generated: a loopback count of 3 gives "Loopback", "Loopback 2" and
// "Loopback 3", while no-sound gets a single entry.
void RefreshDrivers(SystemImpl& system)
{
    if (HasDevices(system))
        EnumerateOpenALDrivers(system.drivers);
    else
    {
        system.drivers.clear();
        const char* name = system.outputType == FMOD_OUTPUTTYPE_NOSOUND ? "No sound" : "Loopback";
        system.drivers.push_back(DriverInfo{name, DriverGuid(name)});
        const int count = system.outputType == FMOD_OUTPUTTYPE_LOOPBACK ? g_LoopbackDrivers.load() : 1;
        // Starts at 1 because the first driver, which carries no number, is already in the list.
        for (int i = 1; i < count; ++i)
        {
            std::string extra = std::string(name) + " " + std::to_string(i + 1);
            system.drivers.push_back(DriverInfo{extra, DriverGuid(extra)});
        }
    }
}

// Output channel count for a speaker mode. Modes without a case of their own, RAW and STEREO among
// them, count as 2.
int ChannelsOf(FMOD_SPEAKERMODE mode)
{
    switch (mode)
    {
    case FMOD_SPEAKERMODE_MONO:
        return 1;
    case FMOD_SPEAKERMODE_QUAD:
    case FMOD_SPEAKERMODE_SURROUND:
        return 4;
    case FMOD_SPEAKERMODE_5POINT1:
        return 6;
    case FMOD_SPEAKERMODE_7POINT1:
        return 8;
    default:
        return 2;
    }
}

// Makes a group that is registered but not yet part of anything: the caller adds it to
// system.groups and connects it to a parent, or keeps it as the master. Returns null when the
// group cannot be allocated; a null name becomes an empty one.
GroupImpl* NewGroup(SystemImpl& system, const char* name)
{
    GroupImpl* group = KitNew<GroupImpl>();
    if (group == nullptr)
        return nullptr;
    group->system = &system;
    group->name = name != nullptr ? name : "";
    group->unit = CreateUnit(system, UnitRole::Group);
    group->unit->group = group;
    // The chain holds just the group's own unit at first, so head and unit are the same object.
    group->head = group->unit;
    SetHeadOwner(group->unit, nullptr, group);
    group->handle = static_cast<FMOD::ChannelGroup*>(RegisterHandle(Kind::Group, group));
    return group;
}

// Everything init made, in reverse; the caller holds the kit lock.
void TearDown(KitGuard& guard, SystemImpl& system)
{
    Output* output = system.output;
    Worker* worker = system.worker;
    // Done before the lock is dropped, so calls guarded by KIT_RUNNING from other threads get
    // FMOD_ERR_UNINITIALIZED while the threads are being joined.
    system.output = nullptr;
    system.initialized = false;
    // Threads are joined without the lock: they take it.
    guard.unlock();
    DestroyOutput(output);
    if (worker != nullptr)
        worker->Stop();
    guard.lock();
    // Opens still queued when the worker stopped will not run any more. They are marked as failed,
    // with the result written before the state, and those the application has already released are
    // destroyed here.
    if (worker != nullptr)
        for (SoundImpl* pending : worker->TakePendingOpens())
        {
            pending->openResult = FMOD_ERR_FILE_BAD;
            pending->openState.store(FMOD_OPENSTATE_ERROR);
            if (pending->releaseRequested)
                DestroySound(pending);
        }
    // Voices end before the sounds and DSPs they point to are destroyed. The worker is already
    // stopped, but system.worker stays set until this loop is over and the object itself is freed
    // last.
    for (VoiceImpl* voice : system.voices)
        if (voice->handle != nullptr)
            EndVoice(guard, *voice);
    system.worker = nullptr;
    // This loop and the DSP and group loops below end only if the destroy call takes the object
    // out of its list, so that removal must stay part of those functions.
    while (!system.sounds.empty())
        DestroySound(system.sounds.back());
    while (!system.dsps.empty())
        DestroyDSP(system.dsps.back());
    while (!system.groups.empty())
        DestroyGroup(system.groups.back());
    while (!system.reverbs.empty())
    {
        ReverbImpl* reverb = system.reverbs.back();
        system.reverbs.pop_back();
        UnregisterHandle(reverb->handle);
        KitDelete(reverb);
    }
    // The master is not in system.groups, so it needs its own step, after its children are gone.
    // It is null when init never ran or failed to make it.
    if (system.master != nullptr)
        DestroyGroup(system.master);
    system.master = nullptr;
    DestroyGlobalReverb(system);
    // The voices' units go last, after the groups they were attached to. Clearing the list lets a
    // later init build a new set from index 0.
    for (VoiceImpl* voice : system.voices)
    {
        DestroyUnit(voice->unit);
        KitDelete(voice);
    }
    system.voices.clear();
    KitDelete(worker);
}
} // namespace

// Gives the system behind a handle, or null, which callers report as FMOD_ERR_INVALID_HANDLE. It
// is called both with the kit lock held and without it.
SystemImpl* LookupSystem(const void* handle)
{
    return Lookup<SystemImpl>(handle, Kind::System);
}
} // namespace soundkit

using namespace soundkit;

// Declares guard and system in the calling scope and returns from the calling method on a bad
// handle. The lock is therefore held to the end of that scope, or until guard is unlocked by hand.
// It reads this, so it works in System's member functions only.
#define KIT_SYSTEM(system)                                                                                             \
    KitGuard guard(KitLock());                                                                                         \
    SystemImpl* system = LookupSystem(this);                                                                           \
    if (system == nullptr)                                                                                             \
    return FMOD_ERR_INVALID_HANDLE

// For settings that init builds on: they are refused once the system runs and accepted again after
// close.
#define KIT_SETUP(system)                                                                                              \
    KIT_SYSTEM(system);                                                                                                \
    if (system->initialized)                                                                                           \
    return FMOD_ERR_INITIALIZED

// For calls that need what init made, such as the master group, the voices and the worker.
#define KIT_RUNNING(system)                                                                                            \
    KIT_SYSTEM(system);                                                                                                \
    if (!system->initialized)                                                                                          \
    return FMOD_ERR_UNINITIALIZED

namespace FMOD
{
namespace
{
// Copied into each system as it is created, so a change affects systems made later and leaves
// existing ones alone. It is atomic because System_Create reads it without the kit lock.
std::atomic<FMOD_OUTPUTTYPE> g_DefaultOutput{FMOD_OUTPUTTYPE_AUTODETECT};
}

// Hands out the registered handle rather than the SystemImpl itself. The new system is not
// initialized: it accepts settings, and calls guarded by KIT_RUNNING fail until init.
FMOD_RESULT System_Create(System** system)
{
    KIT_ENTRY("System_Create");
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* impl = KitNew<SystemImpl>();
    if (impl == nullptr)
        return FMOD_ERR_MEMORY;
    impl->outputType = g_DefaultOutput.load();
    impl->handle = static_cast<System*>(RegisterHandle(Kind::System, impl));
    AdjustLiveSystemCount(1);
    *system = impl->handle;
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    KIT_ENTRY("System::release");
    KIT_SYSTEM(system);
    // Works on a system that is running, closed or never initialized. TearDown returns with the
    // lock held again, so the handle is unregistered and the memory freed under it.
    TearDown(guard, *system);
    UnregisterHandle(system->handle);
    KitDelete(system);
    AdjustLiveSystemCount(-1);
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    KIT_ENTRY("System::setOutput");
    KIT_SETUP(system);
    if (output != FMOD_OUTPUTTYPE_AUTODETECT && output != FMOD_OUTPUTTYPE_NOSOUND && output != FMOD_OUTPUTTYPE_OPENAL &&
        output != FMOD_OUTPUTTYPE_LOOPBACK)
        return FMOD_ERR_UNSUPPORTED;
    system->outputType = output;
    // Driver ids have meaning within one output type only. The list is emptied so that the next
    // query rebuilds it, and the choice goes back to driver 0.
    system->drivers.clear();
    system->driver = 0;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SYSTEM(system);
    *output = system->outputType;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    KIT_ENTRY("System::getNumDrivers");
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SYSTEM(system);
    // Before init each call enumerates again, so newly attached devices show up. Once running, the
    // list is left to update, which also compares it to detect changes.
    if (!system->initialized)
        RefreshDrivers(*system);
    *numdrivers = static_cast<int>(system->drivers.size());
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    KIT_ENTRY("System::getDriverInfo");
    KIT_SYSTEM(system);
    // Refreshes only an empty list, so ids stay in step with the count that getNumDrivers last
    // returned.
    if (system->drivers.empty() && !system->initialized)
        RefreshDrivers(*system);
    if (id < 0 || id >= static_cast<int>(system->drivers.size()))
        return FMOD_ERR_INVALID_PARAM;
    const DriverInfo& driver = system->drivers[id];
    if (name != nullptr && namelen > 0)
    {
        // strncpy adds no terminator when the name fills the space, hence the explicit one below.
        // With namelen 8, "Loopback" is cut to "Loopbac" plus the zero byte.
        std::strncpy(name, driver.name.c_str(), static_cast<size_t>(namelen) - 1);
        name[namelen - 1] = '\0';
    }
    if (guid != nullptr)
        *guid = driver.guid;
    return FMOD_OK;
}

// The driver list is used just to check the id: each valid id gets the same answer, 48000 Hz
// stereo float.
FMOD_RESULT System::getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate,
                                  FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    KIT_ENTRY("System::getDriverCaps");
    KIT_SYSTEM(system);
    if (system->drivers.empty() && !system->initialized)
        RefreshDrivers(*system);
    if (id < 0 || id >= static_cast<int>(system->drivers.size()))
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = 48000;
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver)
{
    KIT_ENTRY("System::setDriver");
    KIT_SYSTEM(system);
    if (system->drivers.empty() && !system->initialized)
        RefreshDrivers(*system);
    if (driver < 0 || driver >= static_cast<int>(system->drivers.size()))
        return FMOD_ERR_INVALID_PARAM;
    // Before init the index is stored for init to use. A running loopback system has no output
    // object either, so there too the index is merely recorded.
    if (!system->initialized || system->output == nullptr)
    {
        system->driver = driver;
        return FMOD_OK;
    }
    // Reopen the device: the mix carries on where it was.
    Output* output = system->output;
    // Close and Open run without the kit lock, which an output's threads take. While
    // system->output is null, update skips its device check.
    system->output = nullptr;
    guard.unlock();
    output->Close();
    FMOD_RESULT result = output->Open(driver);
    guard.lock();
    system->output = output;
    if (result != FMOD_OK)
        return FMOD_ERR_OUTPUT_INIT;
    system->driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    KIT_ENTRY("System::getDriver");
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SYSTEM(system);
    *driver = system->driver;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    KIT_ENTRY("System::setSoftwareChannels");
    KIT_SETUP(system);
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    system->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

// Shares outputChannels with setSpeakerMode, and the later call wins: 5POINT1 sets 6, a following
// numoutputchannels of 2 makes it 2, and a value of 0 leaves the 6 in place. All arguments are
// checked before the first one is stored.
FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels,
                                      int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod)
{
    KIT_ENTRY("System::setSoftwareFormat");
    KIT_SETUP(system);
    if (samplerate < 8000 || samplerate > 192000 || numoutputchannels < 0 || numoutputchannels > 8 ||
        maxinputchannels < 0 || maxinputchannels > 16)
        return FMOD_ERR_INVALID_PARAM;
    if (format != FMOD_SOUND_FORMAT_PCMFLOAT && format != FMOD_SOUND_FORMAT_PCM16)
        return FMOD_ERR_INVALID_PARAM;
    system->sampleRate = samplerate;
    system->format = format;
    if (numoutputchannels != 0)
        system->outputChannels = numoutputchannels;
    system->maxInputChannels = maxinputchannels;
    system->resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                      int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    // No lock: DSP callbacks on the mixer thread ask; these are fixed after init.
    SystemImpl* system = LookupSystem(this);
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (samplerate != nullptr)
        *samplerate = system->sampleRate;
    if (format != nullptr)
        *format = system->format;
    if (numoutputchannels != nullptr)
        *numoutputchannels = system->outputChannels;
    if (maxinputchannels != nullptr)
        *maxinputchannels = system->maxInputChannels;
    if (resamplemethod != nullptr)
        *resamplemethod = system->resampler;
    // setSoftwareFormat lets through PCM16 and PCMFLOAT only, so a format that is not 16-bit has
    // 32 bits.
    if (bits != nullptr)
        *bits = system->format == FMOD_SOUND_FORMAT_PCM16 ? 16 : 32;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    KIT_ENTRY("System::setDSPBufferSize");
    KIT_SETUP(system);
    if (bufferlength < 64 || bufferlength > 16384 || numbuffers < 2 || numbuffers > 32)
        return FMOD_ERR_INVALID_PARAM;
    // Also the largest piece that mixLoopback asks MixBlock for in one go.
    system->blockLength = bufferlength;
    system->numBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    // Read without the lock, as in getSoftwareFormat: KIT_SETUP keeps setDSPBufferSize from
    // changing these values while the system runs.
    SystemImpl* system = LookupSystem(this);
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (bufferlength != nullptr)
        *bufferlength = system->blockLength;
    if (numbuffers != nullptr)
        *numbuffers = system->numBuffers;
    return FMOD_OK;
}

// Takes synchronous callbacks only; either asynchronous one makes the call fail and leaves the old
// set in place. The four are replaced together, nulls included, and the last argument is ignored.
// Unlike the format settings, this is also accepted after init.
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                  FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                                  FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int)
{
    KIT_ENTRY("System::setFileSystem");
    KIT_SYSTEM(system);
    if (userasyncread != nullptr || userasynccancel != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    system->files = FileCallbacks{useropen, userclose, userread, userseek};
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    KIT_ENTRY("System::setSpeakerMode");
    KIT_SETUP(system);
    if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode > FMOD_SPEAKERMODE_7POINT1)
        return FMOD_ERR_INVALID_PARAM;
    system->speakerMode = speakermode;
    // Replaces a channel count given earlier through setSoftwareFormat. RAW passes the range check
    // and gets 2 channels.
    system->outputChannels = ChannelsOf(speakermode);
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SYSTEM(system);
    *speakermode = system->speakerMode;
    return FMOD_OK;
}

// The callback is run by update, on the thread that calls update and with the kit lock released.
// Null turns the reports off.
FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    KIT_ENTRY("System::setCallback");
    KIT_SYSTEM(system);
    system->callback = callback;
    return FMOD_OK;
}

// While set, the callback replaces ComputeRolloff for 3D voices, and its results are applied by
// update. Null goes back to the built-in rolloff.
FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    KIT_ENTRY("System::set3DRolloffCallback");
    KIT_SYSTEM(system);
    system->rolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    KIT_ENTRY("System::setStreamBufferSize");
    KIT_SYSTEM(system);
    if (filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES && filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES &&
        filebuffersizetype != FMOD_TIMEUNIT_PCM && filebuffersizetype != FMOD_TIMEUNIT_MS)
        return FMOD_ERR_INVALID_PARAM;
    if (filebuffersize == 0 || filebuffersize > (64u << 20))
        return FMOD_ERR_INVALID_PARAM;
    // Kept in bytes of decoded stereo floats. Streams read ahead decoded
    // data only, so raw bytes size that buffer as PCM bytes do.
    unsigned int bytes = filebuffersize;
    // One stereo float frame is 2 channels of 4 bytes, so 44100 frames become 352800 bytes. The
    // size limit above keeps this product within 32 bits.
    if (filebuffersizetype == FMOD_TIMEUNIT_PCM)
        bytes = filebuffersize * 8u;
    else if (filebuffersizetype == FMOD_TIMEUNIT_MS)
        bytes = static_cast<unsigned int>(static_cast<uint64_t>(filebuffersize) * system->sampleRate * 8u / 1000u);
    system->streamBufferBytes = bytes;
    // The caller's size and unit are kept next to the converted bytes, so they can be read back as
    // given.
    system->streamBufferSize = filebuffersize;
    system->streamBufferUnit = filebuffersizetype;
    return FMOD_OK;
}

// Builds everything a running system needs and then opens the device. Failures up to the driver
// check leave nothing to undo; the later failure exits go through TearDown, which copes with a
// half-built system. The flags and the extra driver data are ignored.
FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS, void*)
{
    KIT_ENTRY("System::init");
    KIT_SETUP(system);
    if (maxchannels < 1 || maxchannels > 4093)
        return FMOD_ERR_INVALID_PARAM;
    RefreshDrivers(*system);
    // The list has just been rebuilt, so an index chosen earlier may no longer exist. Such a
    // choice falls back to the first driver.
    if (system->driver >= static_cast<int>(system->drivers.size()))
        system->driver = 0;
    FMOD_OUTPUTTYPE type = system->outputType;
    if (type == FMOD_OUTPUTTYPE_AUTODETECT)
        type = FMOD_OUTPUTTYPE_OPENAL;
    if (type == FMOD_OUTPUTTYPE_OPENAL && system->drivers.empty())
        return FMOD_ERR_OUTPUT_INIT;

    system->maxChannels = maxchannels;
    system->master = NewGroup(*system, "FMOD master group");
    if (system->master == nullptr || !CreateGlobalReverb(*system))
    {
        TearDown(guard, *system);
        return FMOD_ERR_MEMORY;
    }
    // All voices are made here and reused by StartVoice for one play after another. The index is
    // the channel id that playSound and playDSP accept, so maxchannels 32 gives ids 0 to 31.
    for (int i = 0; i < maxchannels; ++i)
    {
        VoiceImpl* voice = KitNew<VoiceImpl>();
        voice->system = system;
        voice->index = i;
        voice->unit = CreateUnit(*system, UnitRole::Channel);
        voice->unit->voice = voice;
        voice->head = voice->unit;
        SetHeadOwner(voice->unit, voice, nullptr);
        system->voices.push_back(voice);
    }
    system->dspClock.store(0);
    // With loopback, StartVoice does not fill a new feed ahead of time.
    system->inlineStreams = type == FMOD_OUTPUTTYPE_LOOPBACK;
    system->worker = KitNew<Worker>(*system);
    system->worker->Start();
    // Set before the lock is dropped for opening the device, so a second init from another thread
    // gets FMOD_ERR_INITIALIZED instead of building the objects again.
    system->initialized = true;
    // AUTODETECT is replaced by the type actually chosen. getOutput reports that type from now on,
    // also after close.
    system->outputType = type;
    // Loopback has no output object: the application pulls the mix itself through mixLoopback.
    if (type == FMOD_OUTPUTTYPE_LOOPBACK)
        return FMOD_OK;
    Output* output = type == FMOD_OUTPUTTYPE_NOSOUND ? CreateNoSoundOutput(*system) : CreateOpenALOutput(*system);
    guard.unlock();
    FMOD_RESULT result = output->Open(system->driver);
    guard.lock();
    // The output has not been stored in the system yet, so TearDown would not find it and it is
    // destroyed separately. A format error is passed on as it is; other failures are reported as
    // FMOD_ERR_OUTPUT_INIT.
    if (result != FMOD_OK)
    {
        DestroyOutput(output);
        TearDown(guard, *system);
        return result == FMOD_ERR_OUTPUT_FORMAT ? FMOD_ERR_OUTPUT_FORMAT : FMOD_ERR_OUTPUT_INIT;
    }
    system->output = output;
    return FMOD_OK;
}

// Keeps the handle and the settings, so the same system can be given new settings and initialized
// again. Closing a system that is not running also returns FMOD_OK.
FMOD_RESULT System::close()
{
    KIT_ENTRY("System::close");
    KIT_SYSTEM(system);
    TearDown(guard, *system);
    return FMOD_OK;
}

// Has to be called regularly, since device changes, 3D gains and channel ends are handled here.
// Application callbacks run on the calling thread. They may change or end objects while the lock
// is released, so handles are looked up again afterwards.
FMOD_RESULT System::update()
{
    KIT_ENTRY("System::update");
    KIT_RUNNING(system);
    FMOD::System* self = system->handle;

    // Devices: a lost device or a changed list is reported once per change.
    bool changed = false;
    if (system->output != nullptr && HasDevices(*system))
    {
        static thread_local auto lastCheck = std::chrono::steady_clock::time_point();
        auto now = std::chrono::steady_clock::now();
        // exchange returns the old flag: the first update after a loss sees false and reports it,
        // while later ones see true and stay quiet until the flag is cleared.
        if (system->output->Disconnected())
            changed = !system->deviceChanged.exchange(true);
        else if (now - lastCheck > std::chrono::seconds(1))
        {
            lastCheck = now;
            KitVector<DriverInfo> current;
            EnumerateOpenALDrivers(current);
            // Names are compared position by position, so a mere reordering counts as a change
            // too: driver ids are positions in this list.
            bool same = current.size() == system->drivers.size();
            for (size_t i = 0; same && i < current.size(); ++i)
                same = current[i].name == system->drivers[i].name;
            if (!same)
            {
                system->drivers = current;
                changed = true;
            }
        }
    }
    if (changed && system->callback != nullptr)
    {
        // Copied while the lock is held, because setCallback may replace the field once it is
        // released.
        FMOD_SYSTEM_CALLBACK callback = system->callback;
        guard.unlock();
        callback(self, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
        guard.lock();
        // The callback may have released or closed the system. The lookup comes first, so that
        // system is not dereferenced unless its handle still leads to it.
        if (LookupSystem(self) != system || !system->initialized)
            return FMOD_OK;
    }

    // 3D levels: the rolloff callback runs without the kit lock.
    struct Pending
    {
        // A handle rather than a VoiceImpl pointer, because the channel may end while the lock is
        // released.
        FMOD::Channel* channel;
        float distance;
    };
    KitVector<Pending> pending;
    for (VoiceImpl* voice : system->voices)
        if (voice->handle != nullptr && !voice->stopping && (voice->mode & FMOD_3D) != 0)
        {
            // With a callback only the distance is worked out here, and the gain follows once the
            // lock is dropped. Without one, ComputeRolloff does the whole job under the lock.
            if (system->rolloffCallback != nullptr)
                pending.push_back(Pending{voice->handle, DistanceToListener(*system, *voice)});
            else
                ComputeRolloff(*system, *voice);
        }
    if (!pending.empty())
    {
        FMOD_3D_ROLLOFFCALLBACK rolloff = system->rolloffCallback;
        KitVector<float> gains(pending.size());
        guard.unlock();
        for (size_t i = 0; i < pending.size(); ++i)
            gains[i] = rolloff(pending[i].channel, pending[i].distance);
        guard.lock();
        // Channels that ended in the meantime fail the lookup and are skipped. Gains are limited
        // to 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. NaN would pass through clamp unchanged,
        // so it is tested first and gives silence.
        for (size_t i = 0; i < pending.size(); ++i)
            if (VoiceImpl* voice = Lookup<VoiceImpl>(pending[i].channel, Kind::Channel))
                voice->rolloffGain = IsFinite(gains[i]) ? std::clamp(gains[i], 0.0f, 1.0f) : 0.0f;
    }

    // Ends found by the mixer: callbacks on this thread.
    KitVector<FMOD::Channel*> ended;
    // Ending one voice may run application code that stops others. The handles are therefore
    // gathered first, and each is looked up again just before its voice is ended.
    for (VoiceImpl* voice : system->voices)
        if (voice->handle != nullptr && voice->ended && !voice->stopping)
            ended.push_back(voice->handle);
    for (FMOD::Channel* handle : ended)
        if (VoiceImpl* voice = Lookup<VoiceImpl>(handle, Kind::Channel))
            EndVoice(guard, *voice);
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    KIT_ENTRY("System::set3DSettings");
    KIT_SYSTEM(system);
    // Tested before the ranges because NaN compares false with everything and would slip through
    // them. The two checks also give different error codes. Nothing is stored unless all three
    // values pass.
    if (!IsFinite(dopplerscale) || !IsFinite(distancefactor) || !IsFinite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    // Doppler and rolloff may be 0, but the distance factor must be above it.
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    system->dopplerScale = dopplerscale;
    system->distanceFactor = distancefactor;
    system->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    KIT_SYSTEM(system);
    if (dopplerscale != nullptr)
        *dopplerscale = system->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = system->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = system->rolloffScale;
    return FMOD_OK;
}

// Supports one listener, number 0. A null vector leaves that part as it was. All given vectors are
// checked before any is stored, so a failing call changes nothing.
FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    KIT_ENTRY("System::set3DListenerAttributes");
    KIT_SYSTEM(system);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if ((pos != nullptr && !IsFinite(*pos)) || (vel != nullptr && !IsFinite(*vel)) ||
        (forward != nullptr && !IsFinite(*forward)) || (up != nullptr && !IsFinite(*up)))
        return FMOD_ERR_INVALID_FLOAT;
    if (pos != nullptr)
        system->listenerPosition = *pos;
    if (vel != nullptr)
        system->listenerVelocity = *vel;
    if (forward != nullptr)
        system->listenerForward = *forward;
    if (up != nullptr)
        system->listenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                            FMOD_VECTOR* up)
{
    KIT_SYSTEM(system);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos != nullptr)
        *pos = system->listenerPosition;
    if (vel != nullptr)
        *vel = system->listenerVelocity;
    if (forward != nullptr)
        *forward = system->listenerForward;
    if (up != nullptr)
        *up = system->listenerUp;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    SystemImpl* system = LookupSystem(this);
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (hi == nullptr || lo == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // One 64-bit load split afterwards, so both halves belong to the same moment; two separate
    // reads could straddle a carry. A clock of 4294967301 gives hi 1 and lo 5. No lock is taken.
    uint64_t clock = system->dspClock.load(std::memory_order_relaxed);
    *hi = static_cast<unsigned int>(clock >> 32);
    *lo = static_cast<unsigned int>(clock);
    return FMOD_OK;
}

// Does not look at the system, so it answers before init and takes no lock.
FMOD_RESULT System::getVersion(unsigned int* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = kVersion;
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SYSTEM(system);
    int count = 0;
    // Paused channels count as playing. A voice whose sound has run out stops counting at once,
    // although it keeps its handle until update ends it.
    for (VoiceImpl* voice : system->voices)
        if (voice->handle != nullptr && !voice->ended && !voice->stopping)
            ++count;
    *channels = count;
    return FMOD_OK;
}

// Registers the sound under the lock and then opens it in one of two ways. With FMOD_NONBLOCKING
// the worker does it and the caller gets a handle whose state is still LOADING. Otherwise this
// thread reads the file and returns the result. On failure *sound stays null.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    KIT_ENTRY("System::createSound");
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (name_or_data == nullptr && (mode & FMOD_OPENUSER) == 0)
        return FMOD_ERR_INVALID_PARAM;
    if (exinfo != nullptr && exinfo->cbsize <= 0)
        return FMOD_ERR_INVALID_PARAM;
    const bool fromMemory = (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
    if (fromMemory && (exinfo == nullptr || exinfo->length == 0))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* impl = nullptr;
    {
        // The block limits how long the guard lives: a blocking open below must start with the kit
        // lock released.
        KIT_RUNNING(system);
        impl = KitNew<SoundImpl>();
        if (impl == nullptr)
            return FMOD_ERR_MEMORY;
        impl->system = system;
        // Missing choices are filled in, so the stored mode names a dimension and a loop setting:
        // with none given, the sound is 2D and does not loop.
        if ((mode & (FMOD_2D | FMOD_3D)) == 0)
            mode |= FMOD_2D;
        if ((mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) == 0)
            mode |= FMOD_LOOP_OFF;
        impl->mode = mode;
        if (exinfo != nullptr)
        {
            // Fields past the caller's structure size read as zero.
            size_t size = std::min(sizeof(FMOD_CREATESOUNDEXINFO), static_cast<size_t>(exinfo->cbsize));
            std::memcpy(&impl->exinfo, exinfo, size);
            impl->hasExinfo = true;
            impl->userData.store(impl->exinfo.userdata);
        }
        if (fromMemory)
        {
            // The caller's bytes may go away: the sound keeps a copy (in place
            // only for OPENMEMORY_POINT, whose caller keeps them).
            if ((mode & FMOD_OPENMEMORY_POINT) != 0)
                impl->memory = name_or_data;
            else
            {
                uint8_t* copy = static_cast<uint8_t*>(KitAlloc(exinfo->length, FMOD_MEMORY_SAMPLEDATA, "memory sound"));
                if (copy == nullptr)
                {
                    // The sound has not been registered or added to system->sounds yet, so freeing
                    // the object is enough.
                    KitDelete(impl);
                    return FMOD_ERR_MEMORY;
                }
                std::memcpy(copy, name_or_data, exinfo->length);
                impl->memory = copy;
                // Set only when the sound owns the bytes. With OPENMEMORY_POINT just memory is
                // set, and it points at the caller's data.
                impl->memoryCopy = copy;
            }
        }
        else if (name_or_data != nullptr)
            impl->name = name_or_data;
        impl->handle = static_cast<Sound*>(RegisterHandle(Kind::Sound, impl));
        // Until the open finishes, playSound answers FMOD_ERR_NOTREADY for this sound.
        impl->openState.store(FMOD_OPENSTATE_LOADING);
        system->sounds.push_back(impl);
        if ((mode & FMOD_NONBLOCKING) != 0)
        {
            // Open errors cannot be returned from this call any more; they are left in the sound's
            // openResult and openState, which playSound checks.
            system->worker->QueueOpen(impl);
            *sound = impl->handle;
            return FMOD_OK;
        }
    }
    // Blocking: the file is read on this thread, without the kit lock.
    SystemImpl* system = impl->system;
    // Saved before the open, because another thread may destroy the sound while no lock is held.
    // Afterwards the sound is reached through this handle, not through impl.
    FMOD::Sound* handle = impl->handle;
    OpenAndPublish(*system, *impl);
    KitGuard guard(KitLock());
    SoundImpl* opened = Lookup<SoundImpl>(handle, Kind::Sound);
    if (opened == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (opened->openResult != FMOD_OK)
    {
        FMOD_RESULT result = opened->openResult;
        DestroySound(opened);
        return result;
    }
    *sound = handle;
    return FMOD_OK;
}

// Follows the same path as createSound, including its blocking and nonblocking ways; the added
// mode flag is the only difference.
FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                 Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    KIT_ENTRY("System::createChannelGroup");
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_RUNNING(system);
    GroupImpl* group = NewGroup(*system, name);
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    // The system's list is what TearDown walks. The group is also linked to the master twice:
    // through Connect for the audio, at gain 1, and through parent and children for the group
    // tree.
    system->groups.push_back(group);
    Connect(*group->head, *system->master->unit, 1.0f);
    group->parent = system->master;
    system->master->children.push_back(group);
    *channelgroup = group->handle;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    KIT_ENTRY("System::createDSP");
    // A generator's channels size the mixer's gain table.
    if (description == nullptr || dsp == nullptr || description->numparameters < 0 || description->numparameters > 1024 ||
        description->channels < 0 || description->channels > kMaxSoundChannels)
        return FMOD_ERR_INVALID_PARAM;
    KIT_RUNNING(system);
    DSPImpl* unit = CreateUnit(*system, UnitRole::User);
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    // The structure is copied, so the caller's own may go away after this call. The name is cut
    // off at its last byte in case it came without a terminator.
    unit->description = *description;
    unit->description.name[sizeof(unit->description.name) - 1] = '\0';
    unit->userData.store(description->userdata);
    unit->parameters.assign(static_cast<size_t>(description->numparameters), 0.0f);
    // Parameters start at 0 and take their described defaults when paramdesc is given.
    for (int i = 0; i < description->numparameters && description->paramdesc != nullptr; ++i)
        unit->parameters[i] = description->paramdesc[i].defaultval;
    system->dsps.push_back(unit);
    // Runs with the kit lock held, unlike the callbacks that update makes. The user data and
    // parameter defaults are already in place for it.
    if (description->create != nullptr)
    {
        FMOD_RESULT result = description->create(&unit->state);
        if (result != FMOD_OK)
        {
            // Cleared so that destroying the unit cannot call release for something whose create
            // did not succeed.
            unit->description.release = nullptr;
            DestroyDSP(unit);
            return result;
        }
    }
    *dsp = unit->handle;
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    KIT_ENTRY("System::createDSPByType");
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_RUNNING(system);
    // A mixer is the one built-in type offered here. It gets a role other than User, so playDSP
    // will not play it.
    if (type != FMOD_DSP_TYPE_MIXER)
        return FMOD_ERR_UNSUPPORTED;
    DSPImpl* unit = CreateUnit(*system, UnitRole::Mixer);
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    system->dsps.push_back(unit);
    *dsp = unit->handle;
    return FMOD_OK;
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    KIT_ENTRY("System::createReverb");
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_RUNNING(system);
    ReverbImpl* impl = KitNew<ReverbImpl>();
    if (impl == nullptr)
        return FMOD_ERR_MEMORY;
    impl->system = system;
    impl->handle = static_cast<Reverb*>(RegisterHandle(Kind::Reverb, impl));
    // The list keeps the reverb reachable for TearDown, which frees those still present when the
    // system closes.
    system->reverbs.push_back(impl);
    *reverb = impl->handle;
    return FMOD_OK;
}

namespace
{
// Binds a sound or a generator to a voice and starts it; callers pass one of the two and null for
// the other. The kit lock is held and the system is running. Voices are reused, so the fields left
// by the last play are set anew here.
FMOD_RESULT StartVoice(KitGuard& guard, SystemImpl& system, FMOD_CHANNELINDEX channelid, SoundImpl* sound,
                       DSPImpl* generator, bool paused, Channel** channel)
{
    // With REUSE, *channel is an input as well: the channel it names is ended first. The new play
    // then takes the first free voice, which need not be the same one. A handle that is no longer
    // valid is ignored.
    if (channelid == FMOD_CHANNEL_REUSE && channel != nullptr)
        if (VoiceImpl* old = Lookup<VoiceImpl>(*channel, Kind::Channel))
            EndVoice(guard, *old);
    if (sound != nullptr && sound->streamDecoder != nullptr && sound->streamVoice != nullptr)
        EndVoice(guard, *sound->streamVoice); // a stream plays on one channel at a time
    VoiceImpl* voice = nullptr;
    // An id from 0 up asks for that exact voice and ends whatever plays on it. Negative ids pick
    // the lowest free voice.
    if (channelid >= 0)
    {
        if (channelid >= static_cast<int>(system.voices.size()))
            return FMOD_ERR_INVALID_PARAM;
        voice = system.voices[channelid];
        if (voice->handle != nullptr)
            EndVoice(guard, *voice);
    }
    else
        for (VoiceImpl* candidate : system.voices)
            if (candidate->handle == nullptr && !candidate->stopping)
            {
                voice = candidate;
                break;
            }
    // Priorities are not consulted and no playing voice is taken over: with maxchannels 2 and both
    // voices busy, a third play on a free channel fails.
    if (voice == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;

    StreamFeed* feed = nullptr;
    // Made before any field of the voice changes, so a failure here leaves the voice free for the
    // next play. Generators have no feed.
    if (sound != nullptr && (sound->streamDecoder != nullptr || sound->bytes != nullptr))
    {
        FMOD_RESULT result = CreateFeed(*sound, &feed);
        if (result != FMOD_OK)
            return result;
        feed->loop = (sound->mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
    }
    // A default-constructed voice, from which the 3D and reverb settings take their starting
    // values, so these defaults are defined in one place.
    VoiceImpl fresh;
    voice->paused = paused;
    voice->mute = false;
    voice->ended = false;
    voice->stopping = false;
    voice->isVirtual = false;
    voice->sound = sound;
    voice->generator = generator;
    voice->feed = feed;
    voice->mode = sound != nullptr ? sound->mode : (FMOD_2D | FMOD_LOOP_OFF);
    voice->volume = sound != nullptr ? sound->defaultVolume : 1.0f;
    voice->pan = sound != nullptr ? sound->defaultPan : 0.0f;
    voice->priority = sound != nullptr ? sound->defaultPriority : 128;
    voice->frequency = sound != nullptr ? sound->defaultFrequency : static_cast<float>(system.sampleRate);
    // A sound brings its own channel count. A generator uses the one in its description, where 0
    // means as many as the output has: with stereo output, 0 becomes 2.
    voice->sourceChannels = sound != nullptr                                              ? sound->channels
                            : generator != nullptr && generator->description.channels > 0 ? generator->description.channels
                                                                                          : system.outputChannels;
    voice->sourceRate = sound != nullptr ? sound->rate : system.sampleRate;
    voice->readFrame = 0;
    voice->fifoStartFrame = 0;
    ResetVoiceSource(*voice);
    voice->position = fresh.position;
    voice->velocity = fresh.velocity;
    voice->coneOrientation = fresh.coneOrientation;
    voice->minDistance = fresh.minDistance;
    voice->maxDistance = fresh.maxDistance;
    voice->panLevel = fresh.panLevel;
    voice->spread = fresh.spread;
    voice->dopplerLevel = fresh.dopplerLevel;
    voice->rolloffGain = 1.0f;
    std::fill(std::begin(voice->delayHi), std::end(voice->delayHi), 0u);
    std::fill(std::begin(voice->delayLo), std::end(voice->delayLo), 0u);
    std::fill(std::begin(voice->delaySet), std::end(voice->delaySet), false);
    voice->reverb = fresh.reverb;
    voice->callback = nullptr;
    voice->userData = nullptr;
    voice->renderedSerial = system.renderSerial;
    // A handle marks the voice as taken: the search above and the loops in update treat a null one
    // as free. It is therefore registered after the fields are filled.
    voice->handle = static_cast<Channel*>(RegisterHandle(Kind::Channel, voice));
    AttachVoiceToGroup(*voice, *system.master);
    // With a rolloff callback set, the gain stays at 1 until the next update asks for it; the
    // callback is not run from here.
    if ((voice->mode & FMOD_3D) != 0 && system.rolloffCallback == nullptr)
        ComputeRolloff(system, *voice);
    // Lets the next play of the same stream find this voice and end it.
    if (sound != nullptr && sound->streamDecoder != nullptr)
        sound->streamVoice = voice;
    if (feed != nullptr)
    {
        if (!system.inlineStreams && (sound->mode & FMOD_OPENUSER) == 0)
        {
            // Start with a full read-ahead, so the first block has sound.
            // User-fed sounds are read on the stream thread only.
            std::lock_guard<std::mutex> feedLock(feed->lock);
            FillFeed(*feed, feed->capacityFrames);
        }
        // Handed over after the prefill, so the worker carries on from where that stopped.
        system.worker->AddFeed(feed);
    }
    if (channel != nullptr)
        *channel = voice->handle;
    return FMOD_OK;
}
} // namespace

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    KIT_ENTRY("System::playSound");
    KIT_RUNNING(system);
    SoundImpl* impl = Lookup<SoundImpl>(sound, Kind::Sound);
    if (impl == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // The acquire load makes what the opening thread wrote before changing the state visible here,
    // including openResult, which is read below.
    int state = impl->openState.load(std::memory_order_acquire);
    if (state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (state == FMOD_OPENSTATE_ERROR)
        return impl->openResult;
    return StartVoice(guard, *system, channelid, impl, nullptr, paused, channel);
}

FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    KIT_ENTRY("System::playDSP");
    KIT_RUNNING(system);
    DSPImpl* impl = Lookup<DSPImpl>(dsp, Kind::DSP);
    if (impl == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Only units made by createDSP can act as a source; a mixer from createDSPByType is refused.
    if (impl->role != UnitRole::User)
        return FMOD_ERR_DSP_CONNECTION;
    return StartVoice(guard, *system, channelid, nullptr, impl, paused, channel);
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    KIT_ENTRY("System::getMasterChannelGroup");
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_RUNNING(system);
    *channelgroup = system->master->handle;
    return FMOD_OK;
}

FMOD_RESULT System::setUserData(void* userdata)
{
    KIT_SYSTEM(system);
    system->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_SYSTEM(system);
    *userdata = system->userData;
    return FMOD_OK;
}

// Pulls the mix on the calling thread, with the kit lock held throughout. The buffer must hold
// frames times outputChannels floats. Asking for 0 frames mixes nothing and succeeds.
FMOD_RESULT System::mixLoopback(float* buffer, unsigned int frames)
{
    if (buffer == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_RUNNING(system);
    if (system->outputType != FMOD_OUTPUTTYPE_LOOPBACK)
        return FMOD_ERR_UNSUPPORTED;
    for (unsigned int done = 0; done < frames;)
    {
        // The request is cut into blocks of at most blockLength: 2500 frames with a block of 1024
        // become 1024, 1024 and 452. In stereo the second block starts at float 2048, because the
        // offset counts samples of all channels.
        unsigned int count = std::min(system->blockLength, frames - done);
        MixBlock(*system, buffer + static_cast<size_t>(done) * system->outputChannels, count);
        done += count;
    }
    return FMOD_OK;
}
} // namespace FMOD

namespace soundkit
{
// Affects systems created after this call. An existing system keeps the type it copied and is
// changed through setOutput.
void SetDefaultOutput(FMOD_OUTPUTTYPE output)
{
    FMOD::g_DefaultOutput.store(output);
}

void SetDefaultOutputForTests(FMOD_OUTPUTTYPE output)
{
    SetDefaultOutput(output);
}

void SetLoopbackDriverCountForTests(int count)
{
    // Counts below 1 become 1, since the loopback list has at least its unnumbered first entry. A
    // system sees the new count when its driver list is next rebuilt.
    g_LoopbackDrivers.store(count < 1 ? 1 : count);
}

// Returns the size and unit as passed to setStreamBufferSize, not the converted byte count. It is
// not a System member, so it takes the lock and looks up the handle itself instead of using
// KIT_SYSTEM.
FMOD_RESULT GetStreamBufferSizeForTests(FMOD::System* handle, unsigned int* size, FMOD_TIMEUNIT* unit)
{
    if (size == nullptr || unit == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KitGuard guard(KitLock());
    SystemImpl* system = LookupSystem(handle);
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    *size = system->streamBufferSize;
    *unit = system->streamBufferUnit;
    return FMOD_OK;
}
} // namespace soundkit
