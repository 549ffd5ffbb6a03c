#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/AudioMixerLink.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The mixer runtime: a mixer's constant description made into kit channel
// groups and DSPs, its parameters moved towards the current snapshot each
// frame and applied as linear gains.

// The constant: one block; every array is reached through an offset stored
// in a 32-bit field, counted from that field's own first byte (0 for an
// empty array). Outside data: ValidateAudioMixerConstant accepts it first.
struct AudioMixerConstant
{
    uint32_t groupCount;
    uint32_t groups;     // AudioMixerGroupConstant[groupCount]
    uint32_t groupGUIDs; // AudioMixerGroupID[groupCount]
    uint32_t effectCount;
    uint32_t effects; // AudioMixerEffectConstant[effectCount]
    uint32_t sidechainBufferCount;
    uint32_t snapshotCount;
    uint32_t snapshots; // AudioMixerSnapshotConstant[snapshotCount]
    uint32_t groupNameBytes;
    uint32_t groupNames; // consecutive zero-terminated names, one per group
    uint32_t effectNameBytes;
    uint32_t effectNames; // the plug-in effects' names, zero-terminated
    uint32_t exposedCount;
    uint32_t exposed; // parameter index per exposed parameter
};

struct AudioMixerGroupConstant
{
    int32_t parent; // -1 for the master group, which comes first
    uint32_t volumeParameter;
    uint32_t pitchParameter;
    uint8_t mute;
    uint8_t solo;
    uint8_t bypassEffects;
    uint8_t spare;
};
static_assert(sizeof(AudioMixerGroupConstant) == 16);

constexpr uint32_t kAudioMixerNone = 0xFFFFFFFFu;

enum AudioMixerEffectType : int32_t
{
    kAudioMixerEffectDuckVolume = -5,
    kAudioMixerEffectReceive = -4,
    kAudioMixerEffectSend = -3,
    kAudioMixerEffectAttenuation = -2,
    kAudioMixerEffectPluginBase = 1000,
};

struct AudioMixerEffectConstant
{
    int32_t type;
    uint32_t group;
    uint32_t sendTarget;     // effect index, kAudioMixerNone for none
    uint32_t wetParameter;   // kAudioMixerNone for none
    uint32_t dryReference;   // effect index, kAudioMixerNone for none
    uint8_t bypass;
    uint8_t spare[3];
    uint32_t parameterCount;
    uint32_t parameters; // parameter index per effect parameter
    uint32_t reserved[2];
};
static_assert(sizeof(AudioMixerEffectConstant) == 40);

struct AudioMixerSnapshotConstant
{
    uint32_t name; // not read
    uint32_t valueCount;
    uint32_t values; // float per parameter
    int32_t transition;
    uint32_t overrideCount;
    uint32_t overrideTransitions; // int32 each
    uint32_t overrideParameters;  // uint32 each
    uint32_t reserved[3];
};
static_assert(sizeof(AudioMixerSnapshotConstant) == 40);

// Whether the block of size bytes is a constant the runtime can use: every
// offset and count inside the block, every index in range, group parents
// before their children. On refusal error says why.
bool ValidateAudioMixerConstant(const void* block, size_t size, core::string* error);

// Reading an accepted constant.
const AudioMixerGroupConstant& GetMixerGroup(const AudioMixerConstant& constant, uint32_t index);
const AudioMixerGroupID& GetMixerGroupID(const AudioMixerConstant& constant, uint32_t index);
const AudioMixerEffectConstant& GetMixerEffect(const AudioMixerConstant& constant, uint32_t index);
const AudioMixerSnapshotConstant& GetMixerSnapshot(const AudioMixerConstant& constant, uint32_t index);
const uint32_t* GetMixerEffectParameters(const AudioMixerEffectConstant& effect);
const float* GetMixerSnapshotValues(const AudioMixerSnapshotConstant& snapshot);
const uint32_t* GetMixerExposed(const AudioMixerConstant& constant);
// The index-th name of a list of zero-terminated names, or null.
const char* GetMixerName(const uint32_t& field, uint32_t bytes, uint32_t index);
const char* GetMixerGroupName(const AudioMixerConstant& constant, uint32_t index);
uint32_t GetMixerParameterCount(const AudioMixerConstant& constant);

// dB as a linear gain: 0 at -80 and below, else a fast power of two.
float AudioMixerDecibelToGain(float decibels);
float AudioMixerFastPow2(float x);
// Transition types 0 linear, 1 smooth, 2 squared, 3 square root, 4 jump
// at once, 5 jump at the end; any other type 0.
float AudioMixerTransition(int type, float t);

// The state of a group's fader and meter ("EmbeddedFader", "VUFader").
// The main thread writes the target gain and the countdown, the mixer
// thread the rest; the main thread reads the meters.
struct AudioMixerMeterChannel
{
    float peak, peakHold, rms, rmsHold;
    int32_t peakHoldCounter, rmsHoldCounter;
};

enum AudioMixerFaderFlags : uint32_t
{
    kAudioMixerFaderApplyGain = 1u << 0,
    kAudioMixerFaderMetering = 1u << 1,
    kAudioMixerFaderSuspend = 1u << 2,
};

struct AudioMixerFaderRecord
{
    std::atomic<float> targetGain{1.0f};
    float currentGain = 1.0f;
    float rmsCoefficient = 0.0f;
    float peakRelease = 0.0f;
    float holdDecay = 0.0f;
    std::atomic<float> suspendLevel{0.0f};
    int32_t holdLength = 0;
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> suspendCountdown{0};
    AudioMixerMeterChannel channels[8] = {};
    std::atomic<float> maxPeak{0.0f};
    std::atomic<float> maxPeakHold{0.0f};
    std::atomic<float> maxRMS{0.0f};
    std::atomic<float> maxRMSHold{0.0f};

    void SetCoefficients(float sampleRate);
};
// The gain and metering pass over a block of frames × channels.
void ProcessAudioMixerFader(AudioMixerFaderRecord& record, const float* in, float* out, unsigned int frames,
                            int channels);

// The duck volume's parameters and state.
enum AudioMixerDuckParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttack,
    kDuckRelease,
    kDuckMakeUp,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};
struct AudioMixerDuckState
{
    float envelope = 0.0f;
    float gain = 0.0f;
    float parameters[kDuckParameterCount] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
};
// The sidechain compressor over interleaved frames; sidechain may be null.
void ProcessAudioMixerDuck(AudioMixerDuckState& state, const float* in, const float* sidechain, float* out,
                           unsigned int frames, int channels, float sampleRate);

struct AudioMixerEffectRecord
{
    FMOD::DSP* dsp = nullptr;
    FMOD::DSPConnection* wet = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    std::atomic<float> wetLevel{0.0f};
    float sendLevel = 0.0f; // mixer thread
    float* sidechain = nullptr;
    AudioMixerDuckState duck;
    float sampleRate = 48000.0f;
    unsigned int sidechainSamples = 0;
};

struct AudioMixerMemory
{
    AudioMixerMemory();
    ~AudioMixerMemory();

    const AudioMixerConstant* constant = nullptr;
    FMOD::ChannelGroup* muteGroup = nullptr;
    dynamic_array<FMOD::ChannelGroup*> groups;
    dynamic_array<FMOD::DSP*> meterDSPs;
    AudioMixerFaderRecord* faders = nullptr; // per group
    AudioMixerFaderRecord* meters = nullptr; // per group
    AudioMixerEffectRecord* effects = nullptr;
    uint32_t parameterCount = 0;
    dynamic_array<float> startValues;
    dynamic_array<float> currentValues;
    dynamic_array<float> appliedValues;
    dynamic_array<uint8_t> changed;
    // The changed parameters as linear gains, worked out together before the
    // kit calls (each call's lock would otherwise wait for its conversion).
    dynamic_array<float> gains;
    dynamic_array<float> exposedValues;
    float progress = 1.0f;
    float transitionTime = 0.0f;
    dynamic_array<float> blendValues;
    bool blending = false;
    int32_t targetSnapshot = 0;
    dynamic_array<uint8_t> muted;
    dynamic_array<float> sidechainBuffers;
    int sampleRate = 48000;
};

// The constant must have been accepted by ValidateAudioMixerConstant.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
                                         int initialSnapshot, bool suspendEnabled);
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system,
                            float deltaTime, float suspendThreshold);
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system);
int FindAudioMixerGroupIndex(const AudioMixerConstant& constant, const AudioMixerGroupID& id);
FMOD::ChannelGroup* GetAudioMixerGroupChannelGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                                                   const AudioMixerGroupID& id);
void ConnectAudioMixerOutput(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                             FMOD::ChannelGroup* target);
void SetAudioMixerGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group,
                             bool muted);
void UpdateAudioMixerEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
bool IsAnyAudioMixerChannelPlaying(FMOD::ChannelGroup* group);
void SetAudioMixerSuspended(AudioMixerMemory& memory, bool suspended);
