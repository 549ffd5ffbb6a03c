#pragma once

// The objects behind the kit's handles. Everything here is guarded by the
// kit lock unless a comment says otherwise.

#include "Platform/SoundKit/KitCore.h"
#include "Platform/SoundKit/KitDecoder.h"
#include "Platform/SoundKit/SoundKit.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soundkit
{
template <class T> using KitVector = std::vector<T, KitAllocator<T, FMOD_MEMORY_NORMAL>>;
typedef std::vector<float, KitAllocator<float, FMOD_MEMORY_DSP_OUTPUTBUFFER>> DSPBuffer;
typedef std::vector<float, KitAllocator<float, FMOD_MEMORY_SAMPLEDATA>> SampleBuffer;
typedef std::vector<float, KitAllocator<float, FMOD_MEMORY_STREAM_DECODE>> StreamBuffer;

struct SystemImpl;
struct SoundImpl;
struct VoiceImpl;
struct GroupImpl;
struct DSPImpl;

struct ConnectionImpl
{
    FMOD::DSPConnection* handle = nullptr;
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
};

enum class UnitRole : uint8_t
{
    User,    // createDSP
    Mixer,   // createDSPByType(FMOD_DSP_TYPE_MIXER): sums its inputs
    Channel, // a voice's own unit: renders the voice
    Group,   // a group's own unit: sums, applies volume and mute
    Output,  // the unit above the master group's head: what the output plays
    Reverb,  // the global reverb "SFX Reverb": renders the channels' reverb sends
};

struct DSPImpl
{
    FMOD::DSP* handle = nullptr;
    SystemImpl* system = nullptr;
    UnitRole role = UnitRole::User;
    FMOD_DSP_DESCRIPTION description{};
    FMOD_DSP_STATE state{};
    KitVector<ConnectionImpl*> inputs;
    KitVector<ConnectionImpl*> outputs;
    // Read without the kit lock by callbacks on the mixer thread.
    std::atomic<void*> userData{nullptr};
    bool active = true;
    bool bypass = false;
    KitVector<float> parameters;
    VoiceImpl* voice = nullptr; // UnitRole::Channel
    GroupImpl* group = nullptr; // UnitRole::Group
    // The chain this unit heads, so that remove and release can move the head.
    VoiceImpl* headOfVoice = nullptr;
    GroupImpl* headOfGroup = nullptr;
    DSPBuffer buffer;
    DSPBuffer input;
    uint64_t renderedSerial = 0;
    bool rendering = false;
};

struct GroupImpl
{
    FMOD::ChannelGroup* handle = nullptr;
    SystemImpl* system = nullptr;
    std::string name;
    DSPImpl* unit = nullptr;
    DSPImpl* head = nullptr;
    GroupImpl* parent = nullptr;
    KitVector<GroupImpl*> children;
    KitVector<VoiceImpl*> voices;
    float volume = 1.0f;
    float pitch = 1.0f;
    float audibility = 1.0f;
    bool mute = false;
    void* userData = nullptr;
};

// Decoded frames read ahead of a playing stream or compressed sample, filled
// by the stream thread (or by the mixer itself on the loopback output).
struct StreamFeed
{
    std::mutex lock; // guards everything below; never held with the kit lock wanted
    Decoder* decoder = nullptr;
    bool ownsDecoder = false;
    int channels = 0;
    StreamBuffer ring;
    size_t capacityFrames = 0;
    size_t readFrame = 0;
    size_t countFrames = 0;
    uint64_t decodeFrame = 0; // source frame of the next decoded frame
    bool loop = false;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0; // inclusive
    bool eof = false;
    bool failed = false;
};

struct VoiceImpl
{
    SystemImpl* system = nullptr;
    int index = 0;
    FMOD::Channel* handle = nullptr; // null while the voice is free
    SoundImpl* sound = nullptr;
    DSPImpl* generator = nullptr;
    DSPImpl* unit = nullptr;
    DSPImpl* head = nullptr;
    GroupImpl* group = nullptr;

    bool paused = false;
    bool mute = false;
    bool ended = false;    // no more audio; the end callback fires at the next update
    bool stopping = false; // the end callback is running
    bool isVirtual = false;
    float volume = 1.0f;
    float frequency = 48000.0f;
    float pan = 0.0f;
    int priority = 128;
    FMOD_MODE mode = 0;

    // Source position: frames not yet mixed wait in the FIFO.
    int sourceChannels = 0;
    int sourceRate = 0;
    uint64_t readFrame = 0;      // next sample frame to enter the FIFO
    uint64_t fifoStartFrame = 0; // source frame of fifo[0]
    double fraction = 0.0;
    KitVector<float> fifo;
    size_t fifoFrames = 0;
    bool sourceDone = false;
    StreamFeed* feed = nullptr;

    FMOD_VECTOR position{0, 0, 0};
    FMOD_VECTOR velocity{0, 0, 0};
    FMOD_VECTOR coneOrientation{0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    float dopplerLevel = 1.0f;
    float rolloffGain = 1.0f;

    uint32_t delayHi[FMOD_DELAYTYPE_MAX] = {};
    uint32_t delayLo[FMOD_DELAYTYPE_MAX] = {};
    bool delaySet[FMOD_DELAYTYPE_MAX] = {};
    FMOD_REVERB_CHANNELPROPERTIES reverb{0, 0, 0, nullptr};

    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    uint64_t renderedSerial = 0;
};

struct SoundImpl
{
    FMOD::Sound* handle = nullptr;
    SystemImpl* system = nullptr;
    FMOD_MODE mode = 0;
    std::atomic<int> openState{FMOD_OPENSTATE_READY};
    FMOD_RESULT openResult = FMOD_OK;
    bool releaseRequested = false; // released while the file thread opens it

    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int bits = 0;
    int channels = 0;
    int rate = 0;
    uint64_t lengthFrames = 0;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    float defaultFrequency = 0.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    // Read without the kit lock: read callbacks on the stream thread find
    // their owner through it.
    std::atomic<void*> userData{nullptr};

    SampleBuffer samples;     // samples: decoded at open
    uint8_t* bytes = nullptr; // compressed samples: encoded bytes, one decoder per voice
    uint64_t byteCount = 0;
    Decoder* streamDecoder = nullptr; // streams: one decoder, one voice at a time
    VoiceImpl* streamVoice = nullptr;

    // The open request, kept for the file thread.
    std::string name;
    const void* memory = nullptr;
    uint8_t* memoryCopy = nullptr; // OPENMEMORY keeps the caller's bytes here
    FMOD_CREATESOUNDEXINFO exinfo{};
    bool hasExinfo = false;
};

struct ReverbImpl
{
    FMOD::Reverb* handle = nullptr;
    SystemImpl* system = nullptr;
    FMOD_VECTOR position{0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    FMOD_REVERB_PROPERTIES properties{};
    bool active = true;
};

struct ReverbRender;

struct DriverInfo
{
    std::string name;
    FMOD_GUID guid{};
};

class Output;
class Worker;

struct SystemImpl
{
    FMOD::System* handle = nullptr;

    FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
    int driver = 0;
    int softwareChannels = 64;
    int sampleRate = 48000;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int outputChannels = 2;
    int maxInputChannels = 6;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    unsigned int blockLength = 1024;
    int numBuffers = 4;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    FileCallbacks files;
    FMOD_SYSTEM_CALLBACK callback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    unsigned int streamBufferBytes = 16384;
    // As the caller gave it.
    unsigned int streamBufferSize = 16384;
    FMOD_TIMEUNIT streamBufferUnit = FMOD_TIMEUNIT_PCMBYTES;
    void* userData = nullptr;

    bool initialized = false;
    int maxChannels = 0;
    KitVector<VoiceImpl*> voices;
    GroupImpl* master = nullptr;
    KitVector<SoundImpl*> sounds;
    KitVector<GroupImpl*> groups;
    KitVector<DSPImpl*> dsps;
    KitVector<ReverbImpl*> reverbs;
    // The top of the graph: fed by the master group's head and the global reverb.
    DSPImpl* outputUnit = nullptr;
    DSPImpl* reverbUnit = nullptr;
    ReverbRender* reverbRender = nullptr;
    // This block's reverb sends (output channels), which voices add to as they
    // render; null while no reverb listens.
    float* reverbSend = nullptr;

    FMOD_VECTOR listenerPosition{0, 0, 0};
    FMOD_VECTOR listenerVelocity{0, 0, 0};
    FMOD_VECTOR listenerForward{0, 0, 1};
    FMOD_VECTOR listenerUp{0, 1, 0};
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;

    // Read without the lock by DSP callbacks.
    std::atomic<uint64_t> dspClock{0};
    uint64_t blockClock = 0; // clock at the start of the block being mixed
    uint64_t renderSerial = 0;
    bool inlineStreams = false; // loopback: the mixer decodes what the stream thread has not
    KitVector<float> scratch;   // one voice's resampled source frames
    KitVector<float> silence;

    Output* output = nullptr;
    Worker* worker = nullptr;
    KitVector<DriverInfo> drivers;
    std::atomic<bool> deviceChanged{false};
};

// KitMixer.cpp
void MixBlock(SystemImpl& system, float* out, unsigned int frames);
void ComputeRolloff(SystemImpl& system, VoiceImpl& voice);
float DistanceToListener(const SystemImpl& system, const VoiceImpl& voice);
void ResetVoiceSource(VoiceImpl& voice);
size_t FillFeed(StreamFeed& feed, size_t maxFrames);

// KitReverb.cpp
// The global reverb's unit and state, made at init and gone at tear-down.
bool CreateGlobalReverb(SystemImpl& system);
void DestroyGlobalReverb(SystemImpl& system);
// Around each block: the reverbs' blend for the listener's place, and the
// sends gathered during the block queued for the reverb unit's next render
// (it may render before every voice has, so it reads one block late).
void BeginReverbBlock(SystemImpl& system, unsigned int frames);
void EndReverbBlock(SystemImpl& system, unsigned int frames);
void RenderGlobalReverb(SystemImpl& system, float* out, unsigned int frames);
// mB as a linear gain; -10000 and below is silence.
float MillibelGain(float millibels);

// KitChannel.cpp
// Ends a voice now: its callback runs without the kit lock (the guard is
// released around it), then the voice is freed.
void EndVoice(KitGuard& guard, VoiceImpl& voice);
void FreeVoice(VoiceImpl& voice);

// KitDSP.cpp
ConnectionImpl* Connect(DSPImpl& input, DSPImpl& output, float mix);
void Disconnect(ConnectionImpl* connection);
void DisconnectAll(DSPImpl& dsp, bool inputs, bool outputs);
DSPImpl* CreateUnit(SystemImpl& system, UnitRole role);
void DestroyUnit(DSPImpl* dsp);
// Inserts dsp above the chain's head; it becomes the head.
ConnectionImpl* InsertAboveHead(DSPImpl*& head, DSPImpl& dsp);
void SetHeadOwner(DSPImpl* dsp, VoiceImpl* voice, GroupImpl* group);
void AttachVoiceToGroup(VoiceImpl& voice, GroupImpl& group);
void DetachVoice(VoiceImpl& voice);
void DestroyGroup(GroupImpl* group);
void DestroyDSP(DSPImpl* dsp);
// Takes a unit out of the graph, joining each of its inputs to each of its outputs.
void RemoveFromGraph(DSPImpl& dsp);

// KitSound.cpp
FMOD_RESULT OpenSoundData(SystemImpl& system, SoundImpl& sound);
void DestroySound(SoundImpl* sound);
FMOD_RESULT CreateFeed(SoundImpl& sound, StreamFeed** feed);
void DestroyFeed(StreamFeed* feed);

SystemImpl* LookupSystem(const void* handle);
} // namespace soundkit
