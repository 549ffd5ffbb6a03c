#pragma once

// Native audio plugin effects as kit DSP units. The definition, parameter
// and state layouts below are what plugin libraries are compiled against:
// every offset is fixed.

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct AudioEffectState;

typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, unsigned int length,
                                          int inChannels, int outChannels);
typedef int (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned int position);
typedef int (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int index, float value);
typedef int (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int index, float* value, char* text);

enum AudioEffectDefinitionFlags : uint64_t
{
    kAudioEffectUsesCreatorBuffer = 1u << 0,
    kAudioEffectIsSpatializer = 1u << 1,
    kAudioEffectIsAmbisonicDecoder = 1u << 2,
    kAudioEffectAppliesDistanceAttenuation = 1u << 3,
};

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    uint32_t reserved[3];
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64);
static_assert(offsetof(AudioEffectParameterDefinition, unit) == 16);
static_assert(offsetof(AudioEffectParameterDefinition, description) == 32);
static_assert(offsetof(AudioEffectParameterDefinition, min) == 40);
static_assert(offsetof(AudioEffectParameterDefinition, max) == 44);
static_assert(offsetof(AudioEffectParameterDefinition, defaultValue) == 48);
static_assert(offsetof(AudioEffectParameterDefinition, reserved) == 52);

struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t numParameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameterDefinitions;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    void* getFloatBuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136);
// The name native plug-ins hand their definitions under: the same record.
struct CorvaAudioEffectDefinition : AudioEffectDefinition
{
};
static_assert(sizeof(CorvaAudioEffectDefinition) == sizeof(AudioEffectDefinition));
static_assert(offsetof(AudioEffectDefinition, parameterStructSize) == 4);
static_assert(offsetof(AudioEffectDefinition, apiVersion) == 8);
static_assert(offsetof(AudioEffectDefinition, numParameters) == 20);
static_assert(offsetof(AudioEffectDefinition, flags) == 24);
static_assert(offsetof(AudioEffectDefinition, name) == 32);
static_assert(offsetof(AudioEffectDefinition, create) == 64);
static_assert(offsetof(AudioEffectDefinition, release) == 72);
static_assert(offsetof(AudioEffectDefinition, reset) == 80);
static_assert(offsetof(AudioEffectDefinition, process) == 88);
static_assert(offsetof(AudioEffectDefinition, setPosition) == 96);
static_assert(offsetof(AudioEffectDefinition, parameterDefinitions) == 104);
static_assert(offsetof(AudioEffectDefinition, setFloatParameter) == 112);
static_assert(offsetof(AudioEffectDefinition, getFloatParameter) == 120);
static_assert(offsetof(AudioEffectDefinition, getFloatBuffer) == 128);

// The one audio clock and format record every effect state points to. The
// clock is advanced on the kit's mixer thread, the rest written on the main
// thread, all read by effects on the mixer thread: atomics of the plain
// widths, so plugins see the layout they expect.
struct AudioDSPState
{
    std::atomic<uint64_t> dspClock;
    std::atomic<uint32_t> flags;
    std::atomic<uint32_t> sampleRate;
    std::atomic<uint32_t> dspBufferLength;
};
static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
static_assert(offsetof(AudioDSPState, flags) == 8);
static_assert(offsetof(AudioDSPState, sampleRate) == 12);
static_assert(offsetof(AudioDSPState, dspBufferLength) == 16);

enum AudioDSPStateFlags : uint32_t
{
    kAudioDSPStateUpdating = 1u << 0,
    kAudioDSPStatePaused = 1u << 1,
    kAudioEffectStateUsesCreatorBuffer = 1u << 3,
};

AudioDSPState& GetAudioDSPState();

// A spatializer's own distance attenuation: result from the distance and
// the engine's attenuation; 0 on success.
typedef int (*AudioDistanceAttenuationCallback)(AudioEffectState* state, float* result, float distance,
                                                float attenuation);

// Filled by create for spatializer effects; the audio source writes it.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float unused;
    float spread;
    float stereoPan;
    AudioDistanceAttenuationCallback distanceAttenuationCallback;
};
static_assert(sizeof(AudioSpatializerData) == 152);
static_assert(offsetof(AudioSpatializerData, spatialBlend) == 128);
static_assert(offsetof(AudioSpatializerData, spread) == 136);
static_assert(offsetof(AudioSpatializerData, stereoPan) == 140);
static_assert(offsetof(AudioSpatializerData, distanceAttenuationCallback) == 144);

struct AudioEffectDescription;

struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* creatorBuffer;
    void* creatorData;
    uint32_t flags;
    uint32_t reserved;
    AudioDSPState* dspState;
    AudioSpatializerData* spatializerData;
    uint32_t dspBufferLength;
    uint32_t hostAPIVersion;
    void* secondCreatorData;
    // Behind the plugins' part: the engine's own.
    AudioEffectDescription* description;
    FMOD::DSP* dsp;
};
static_assert(offsetof(AudioEffectState, sampleRate) == 4);
static_assert(offsetof(AudioEffectState, currentDSPTick) == 8);
static_assert(offsetof(AudioEffectState, previousDSPTick) == 16);
static_assert(offsetof(AudioEffectState, creatorBuffer) == 24);
static_assert(offsetof(AudioEffectState, creatorData) == 32);
static_assert(offsetof(AudioEffectState, flags) == 40);
static_assert(offsetof(AudioEffectState, reserved) == 44);
static_assert(offsetof(AudioEffectState, dspState) == 48);
static_assert(offsetof(AudioEffectState, spatializerData) == 56);
static_assert(offsetof(AudioEffectState, dspBufferLength) == 64);
static_assert(offsetof(AudioEffectState, hostAPIVersion) == 68);
static_assert(offsetof(AudioEffectState, secondCreatorData) == 72);
static_assert(offsetof(AudioEffectState, description) == 80);

constexpr uint32_t kAudioEffectStatePluginSize = 80;
constexpr uint32_t kAudioEffectHostAPIVersion = 0x10400;

// What every instance of one definition shares; counted, main thread only.
struct AudioEffectDescription
{
    FMOD_DSP_DESCRIPTION kit;
    AudioEffectDefinition definition;
    AudioEffectParameterDefinition* parameters;
    int referenceCount;
};

// One entry of the definition list, and what instances are created from.
class AudioEffectHandle
{
public:
    explicit AudioEffectHandle(const AudioEffectDefinition& definition);
    // A kit built-in unit created in place of a plugin effect.
    explicit AudioEffectHandle(FMOD_DSP_TYPE builtinType);
    ~AudioEffectHandle();
    AudioEffectHandle(const AudioEffectHandle&) = delete;
    AudioEffectHandle& operator=(const AudioEffectHandle&) = delete;

    const AudioEffectDescription* GetDescription() const { return m_Description; }
    // Null for a built-in unit.
    const AudioEffectDefinition* GetDefinition() const;
    FMOD_DSP_TYPE GetBuiltinType() const { return m_BuiltinType; }

    bool m_StillOffered = false;

private:
    friend FMOD::DSP* CreateDSP(AudioEffectHandle&, FMOD::System*, void*, float*, void*, AudioSpatializerData**);
    AudioEffectDescription* m_Description;
    FMOD_DSP_TYPE m_BuiltinType;
};

// A new kit unit of the handle's effect, each with its own state; null on
// any failure. The spatializer data that create allocated comes back through
// spatializerData when asked for.
FMOD::DSP* CreateDSP(AudioEffectHandle& handle, FMOD::System* system, void* creatorData, float* creatorBuffer,
                     void* secondCreatorData, AudioSpatializerData** spatializerData);

// The loaded native plugin libraries' effect definitions.
class AudioPluginLibraries
{
public:
    virtual ~AudioPluginLibraries() {}
    virtual int GetLibraryCount() = 0;
    // Points definitions at the library's array; 0 for none or an index out of range.
    virtual int GetEffectDefinitions(int library, AudioEffectDefinition*** definitions) = 0;
};
// This player loads no plugin libraries from disk; the default offers the
// statically registered native plug-ins' effects, one library per record.
AudioPluginLibraries& GetAudioPluginLibraries();
// Null restores the default.
void SetAudioPluginLibraries(AudioPluginLibraries* libraries);

typedef dynamic_array<AudioEffectHandle*> AudioEffectList;

// Brings the list in line with what the libraries offer now: one entry per
// definition name, built-in entries kept, vanished ones removed with the last
// entry moved into the gap.
void RefreshAudioEffectList(AudioEffectList& list);
// Appends the entries whose definition shares a flag with kindMask.
void FindAudioEffectsOfKind(const AudioEffectList& list, uint64_t kindMask, dynamic_array<AudioEffectHandle*>& out);
void ReleaseAudioEffectList(AudioEffectList& list);

// The engine's own effect: advances the audio clock by every block it mixes
// and passes the signal through.
const AudioEffectDefinition& GetMasterClockDefinition();
