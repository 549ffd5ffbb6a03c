/*
 * Turns a block of mixer data into a live FMOD graph and drives it. ValidateAudioMixerConstant has
 * to accept a block before the accessors touch it, since they follow its offsets unchecked.
 * CreateAudioMixerMemory then builds channel groups, DSPs and sidechain buffers, and
 * UpdateAudioMixerMemory works out the parameter values of the running transition and sends on
 * those that changed. The DSP callbacks take their gains, flags and wet levels from atomics in the
 * fader and effect records. Those records belong to the memory, so DestroyAudioMixerMemory
 * releases the DSPs before it frees them.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include "Runtime/Audio/AudioEffectHandle.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const char* const kMixerRuntimeFile = "Runtime/Audio/mixer/audiomixerruntime";
// Marks an exposed parameter that has no script value, and an applied value that was never sent.
// No finite value equals it, so the first update treats each finite parameter as changed.
const float kMixerUnset = -std::numeric_limits<float>::infinity();

// Kit failures go to the console in the runtime's own form.
FMOD_RESULT MixerKitCheck(FMOD_RESULT result, int line)
{
    if (result != FMOD_OK)
        PrintfConsole("FMOD error in %s line %d: code=%s (%d)\n", kMixerRuntimeFile, line, FMOD_ErrorString(result),
                      static_cast<int>(result));
    return result;
}
// A macro, so that __LINE__ names the line of the failing call and not one inside the function.
#define CORVA_MIXER_CHECK(call) MixerKitCheck((call), __LINE__)

// Offsets count from the address of the field that holds them: a field at byte 16 with the value
// 48 points to byte 64 of the block. A block can therefore be copied elsewhere as a whole without
// any fixing up. The field has to come by reference to the block itself, because a local copy of
// the number would be resolved against the stack.
template <class T> const T* MixerAt(const uint32_t& field)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(&field) + field);
}

// Validation of the outside block.
class MixerConstantChecker
{
public:
    MixerConstantChecker(const void* block, size_t size, core::string* error)
        : m_Base(static_cast<const uint8_t*>(block)), m_Size(size), m_Error(error)
    {
    }

    // Returns false on each call, so a check can report its reason and leave in one statement.
    bool Fail(const char* why)
    {
        if (m_Error != nullptr)
            *m_Error = why;
        return false;
    }

    // count elements of size bytes at the offset stored in field, inside
    // the block and aligned.
    bool Array(const uint32_t& field, uint64_t count, size_t elementSize, size_t alignment)
    {
        // With no elements the offset is not looked at and may hold anything, so code that reads
        // an array has to test its count before it follows the offset.
        if (count == 0)
            return true;
        // Worked out in 64 bits, so a large offset cannot wrap round to a small position. The
        // result is the position from the start of the block; the header check has already made
        // the start itself a multiple of 4.
        const uint64_t at = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(&field) - m_Base) + field;
        if (at % alignment != 0)
            return false;
        // The first comparison keeps the subtraction from going below zero. In a block of 100
        // bytes an array at 96 has 4 bytes left: one 4-byte element fits, two need 8 and are
        // refused.
        return at <= m_Size && count * elementSize <= m_Size - at;
    }

    // A list of zero-terminated names of bytes bytes holding at least count names.
    bool Names(const uint32_t& field, uint32_t bytes, uint32_t count)
    {
        if (bytes == 0)
            return count == 0;
        if (!Array(field, bytes, 1, 1))
            return false;
        const char* names = MixerAt<char>(field);
        // The last byte must be a terminator, or the strlen calls in GetMixerName could run past
        // the end of the list.
        if (names[bytes - 1] != '\0')
            return false;
        // Each terminator ends one name, an empty one included: the 5 bytes "A", 0, "BC", 0 hold
        // two names. More names than needed are accepted.
        uint64_t terminators = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            terminators += names[i] == '\0';
        return terminators >= count;
    }

private:
    const uint8_t* m_Base;
    size_t m_Size;
    core::string* m_Error;
};

bool MixerIndexOrNone(uint32_t index, uint32_t count)
{
    return index == kAudioMixerNone || index < count;
}

// Tells which effects get a sidechain buffer of their own. A send is not among them, because it
// writes into the buffer of its target. A plug-in gets one only when its registered definition
// carries the flag, so a plug-in that is not registered yet when the memory is created goes
// without.
bool IsSidechainUser(const AudioMixerEffectConstant& effect, const AudioMixerConstant& constant)
{
    if (effect.type == kAudioMixerEffectDuckVolume || effect.type == kAudioMixerEffectReceive)
        return true;
    if (effect.type < kAudioMixerEffectPluginBase)
        return false;
    // Plug-in types are numbered from kAudioMixerEffectPluginBase upwards, and the distance from
    // that base is the index into the effect names.
    const char* name = GetMixerName(constant.effectNames, constant.effectNameBytes,
                                    static_cast<uint32_t>(effect.type - kAudioMixerEffectPluginBase));
    AudioManager* manager = GetAudioManager();
    if (name == nullptr || manager == nullptr)
        return false;
    size_t count = 0;
    AudioEffectHandle* const* handles = manager->GetAudioEffectDefinitions(count);
    for (size_t i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = handles[i]->GetDefinition();
        if (definition != nullptr && std::strcmp(definition->name, name) == 0)
            return (definition->flags & kAudioEffectUsesCreatorBuffer) != 0;
    }
    return false;
}

// The first registered definition with exactly this name wins; null covers a missing name, a
// missing manager and no match alike.
AudioEffectHandle* FindMixerEffectPlugin(const char* name)
{
    AudioManager* manager = GetAudioManager();
    if (name == nullptr || manager == nullptr)
        return nullptr;
    size_t count = 0;
    AudioEffectHandle* const* handles = manager->GetAudioEffectDefinitions(count);
    for (size_t i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = handles[i]->GetDefinition();
        if (definition != nullptr && std::strcmp(definition->name, name) == 0)
            return handles[i];
    }
    return nullptr;
}

// ---- The built-in DSPs' callbacks (mixer thread)

template <class T> T* MixerUserData(FMOD_DSP_STATE* state)
{
    // The pointer is the one given to MakeMixerBuiltinDSP as userData. Nothing checks its type, so
    // T has to be the record type that was passed there.
    void* data = nullptr;
    static_cast<FMOD::DSP*>(state->instance)->getUserData(&data);
    return static_cast<T*>(data);
}

FMOD_RESULT F_CALLBACK MixerFaderRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int channels,
                                      int)
{
    if (AudioMixerFaderRecord* record = MixerUserData<AudioMixerFaderRecord>(state))
        ProcessAudioMixerFader(*record, in, out, length, channels);
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK MixerDuckRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int channels,
                                     int)
{
    AudioMixerEffectRecord* record = MixerUserData<AudioMixerEffectRecord>(state);
    if (record == nullptr)
        return FMOD_OK;
    const size_t samples = std::min<size_t>(static_cast<size_t>(length) * channels, record->sidechainSamples);
    // The buffer is used only when it covers the whole block. A partly covered block counts as
    // having no sidechain, which ProcessAudioMixerDuck treats as silence.
    const bool whole = record->sidechain != nullptr && samples == static_cast<size_t>(length) * channels;
    ProcessAudioMixerDuck(record->duck, in, whole ? record->sidechain : nullptr, out, length, channels,
                          record->sampleRate);
    // Sends add to this buffer and do not overwrite it. Without clearing it after use, each block
    // would pile up on the ones before.
    if (record->sidechain != nullptr)
        std::fill(record->sidechain, record->sidechain + samples, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK MixerDuckSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    AudioMixerEffectRecord* record = MixerUserData<AudioMixerEffectRecord>(state);
    // The index comes from outside and selects an array element, so it is checked; one out of
    // range is ignored and still answered with FMOD_OK.
    if (record != nullptr && index >= 0 && index < kDuckParameterCount)
        record->duck.parameters[index] = value;
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK MixerReceiveRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                        int channels, int)
{
    AudioMixerEffectRecord* record = MixerUserData<AudioMixerEffectRecord>(state);
    const size_t total = static_cast<size_t>(length) * channels;
    // Copied before the buffer is tested, so a receive without a sidechain passes its input
    // through unchanged.
    std::memcpy(out, in, sizeof(float) * total);
    if (record == nullptr || record->sidechain == nullptr)
        return FMOD_OK;
    const size_t samples = std::min<size_t>(total, record->sidechainSamples);
    for (size_t i = 0; i < samples; ++i)
        out[i] += record->sidechain[i];
    // Cleared for the same reason as in the duck callback: the next block's sends have to start
    // from silence.
    std::fill(record->sidechain, record->sidechain + samples, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT F_CALLBACK MixerSendRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int channels,
                                     int)
{
    AudioMixerEffectRecord* record = MixerUserData<AudioMixerEffectRecord>(state);
    const size_t total = static_cast<size_t>(length) * channels;
    // A send leaves its own group's signal as it is; only the target's buffer receives the scaled
    // copy.
    std::memcpy(out, in, sizeof(float) * total);
    if (record == nullptr || record->sidechain == nullptr || length == 0)
        return FMOD_OK;
    const float from = record->sendLevel;
    const float to = record->wetLevel.load(std::memory_order_relaxed);
    // Whole frames only, and no more than the buffer holds. The ramp below still divides by the
    // full length, so a shortened copy keeps its slope.
    const size_t frames = std::min<size_t>(length, record->sidechainSamples / std::max(channels, 1));
    for (size_t i = 0; i < frames; ++i)
    {
        // Ramps from the last block's level to the new one to avoid a step in the sound. Counting
        // from i + 1 makes the last frame land on the target: from 0 to 1 over 4 frames gives
        // 0.25, 0.5, 0.75 and 1.
        const float level = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(length);
        for (int c = 0; c < channels; ++c)
            record->sidechain[i * channels + c] += in[i * channels + c] * level;
    }
    record->sendLevel = to;
    return FMOD_OK;
}

// Each row holds minimum, maximum, default, name, unit and description. A row's position is the
// index that arrives in MixerDuckSetParameter, so the order has to agree with the kDuck indices
// that ProcessAudioMixerDuck reads with.
const FMOD_DSP_PARAMETERDESC kDuckParameterDescriptions[kDuckParameterCount] = {
    {-80.0f, 0.0f, -10.0f, "Threshold", "dB", "Sidechain threshold above which ducking is applied"},
    {0.2f, 10.0f, 2.0f, "Ratio", "%", "Ducking ratio"},
    {0.0f, 10.0f, 0.1f, "Attack Time", "s", "Attack time for sidechain level detector"},
    {0.0f, 10.0f, 0.3f, "Release Time", "s", "Release time for sidechain level detector"},
    {-80.0f, 40.0f, 0.0f, "Make-up Gain", "dB", "Make-up gain"},
    {0.0f, 50.0f, 10.0f, "Knee", "dB", "Sharpness of compression curve knee"},
    {0.0f, 1.0f, 1.0f, "Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal."},
};

// The DSP keeps userData as a bare pointer and its callbacks read it for as long as it lives, so
// the record has to outlive the DSP. The result is null when FMOD refuses, and the failure is
// already logged.
FMOD::DSP* MakeMixerBuiltinDSP(FMOD::System* system, const char* name, FMOD_DSP_READCALLBACK read, void* userData,
                               bool duck)
{
    FMOD_DSP_DESCRIPTION description{};
    // The description starts out zeroed and the copy stops one character short, so a name that is
    // too long is cut and still terminated.
    std::strncpy(description.name, name, sizeof(description.name) - 1);
    description.read = read;
    description.userdata = userData;
    if (duck)
    {
        description.numparameters = kDuckParameterCount;
        description.paramdesc = const_cast<FMOD_DSP_PARAMETERDESC*>(kDuckParameterDescriptions);
        description.setparameter = &MixerDuckSetParameter;
    }
    FMOD::DSP* dsp = nullptr;
    if (CORVA_MIXER_CHECK(system->createDSP(&description, &dsp)) != FMOD_OK)
        return nullptr;
    return dsp;
}

void ApplyMixerEffectBypass(const AudioMixerConstant& constant, const AudioMixerEffectConstant& effect,
                            AudioMixerEffectRecord& record)
{
    if (record.dsp == nullptr)
        return;
    const float wet = record.wetLevel.load(std::memory_order_relaxed);
    bool bypass = false;
    // For types from zero up, a wet level of zero, the group's bypass flag or the effect's own
    // flag each suffice to bypass. A send is bypassed only at wet level zero, and the flags do not
    // count for it. The remaining types below zero stay active.
    if (effect.type >= 0 || (effect.type == kAudioMixerEffectSend && wet == 0.0f))
        bypass = wet == 0.0f || GetMixerGroup(constant, effect.group).bypassEffects != 0 || effect.bypass != 0;
    // Asking first limits setBypass to real changes.
    bool current = false;
    CORVA_MIXER_CHECK(record.dsp->getBypass(&current));
    if (current != bypass)
        CORVA_MIXER_CHECK(record.dsp->setBypass(bypass));
}
} // namespace

// ---- The constant

bool ValidateAudioMixerConstant(const void* block, size_t size, core::string* error)
{
    MixerConstantChecker check(block, size, error);
    // The header's size has to be known before any of its fields is read. The alignment test is
    // needed because the block is read through structs of 32-bit fields.
    if (block == nullptr || size < sizeof(AudioMixerConstant) || reinterpret_cast<uintptr_t>(block) % 4 != 0)
        return check.Fail("the block is shorter than its header");
    const AudioMixerConstant& c = *static_cast<const AudioMixerConstant*>(block);
    if (c.groupCount == 0 || c.snapshotCount == 0)
        return check.Fail("a mixer needs a group and a snapshot");
    // Each array's extent is tested before a later step reads its elements; the loops below rely
    // on that.
    if (!check.Array(c.groups, c.groupCount, sizeof(AudioMixerGroupConstant), 4) ||
        !check.Array(c.groupGUIDs, c.groupCount, sizeof(AudioMixerGroupID), 4))
        return check.Fail("the groups lie outside the block");
    if (!check.Array(c.effects, c.effectCount, sizeof(AudioMixerEffectConstant), 4))
        return check.Fail("the effects lie outside the block");
    if (!check.Array(c.snapshots, c.snapshotCount, sizeof(AudioMixerSnapshotConstant), 4))
        return check.Fail("the snapshots lie outside the block");
    if (!check.Array(c.exposed, c.exposedCount, sizeof(uint32_t), 4))
        return check.Fail("the exposed parameters lie outside the block");
    // Groups must each have a name, while the effect names may be absent: they are tested against
    // a count of 0, and GetMixerName copes with an index past the end.
    if (!check.Names(c.groupNames, c.groupNameBytes, c.groupCount))
        return check.Fail("the group names do not name every group");
    if (!check.Names(c.effectNames, c.effectNameBytes, 0))
        return check.Fail("the effect names lie outside the block");
    if (c.sidechainBufferCount > c.effectCount)
        return check.Fail("more sidechain buffers than effects");

    const AudioMixerSnapshotConstant* snapshots = MixerAt<AudioMixerSnapshotConstant>(c.snapshots);
    // The first snapshot sets the parameter count that the other snapshots must match and that
    // each parameter index is tested against. It can be read because a block without snapshots was
    // refused above.
    const uint32_t parameters = snapshots[0].valueCount;
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
    {
        const AudioMixerSnapshotConstant& s = snapshots[i];
        if (s.valueCount != parameters || !check.Array(s.values, s.valueCount, sizeof(float), 4))
            return check.Fail("a snapshot's values do not match the parameters");
        if (!check.Array(s.overrideTransitions, s.overrideCount, sizeof(int32_t), 4) ||
            !check.Array(s.overrideParameters, s.overrideCount, sizeof(uint32_t), 4))
            return check.Fail("a snapshot's overrides lie outside the block");
        const uint32_t* overridden = s.overrideCount != 0 ? MixerAt<uint32_t>(s.overrideParameters) : nullptr;
        for (uint32_t o = 0; o < s.overrideCount; ++o)
            if (overridden[o] >= parameters)
                return check.Fail("a snapshot overrides a parameter that does not exist");
    }

    const AudioMixerGroupConstant* groups = MixerAt<AudioMixerGroupConstant>(c.groups);
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        const AudioMixerGroupConstant& g = groups[i];
        // Group 0 is the one root and carries -1; a later group must name an earlier one, so group
        // 3 may have parent 0, 1 or 2. This rules out cycles and second roots, and lets
        // CreateAudioMixerMemory use the parent as an index.
        if (i == 0 ? g.parent != -1 : (g.parent < 0 || static_cast<uint32_t>(g.parent) >= i))
            return check.Fail("a group's parent does not come before it");
        if (!MixerIndexOrNone(g.volumeParameter, parameters) || !MixerIndexOrNone(g.pitchParameter, parameters))
            return check.Fail("a group names a parameter that does not exist");
    }

    const AudioMixerEffectConstant* effects =
        c.effectCount != 0 ? MixerAt<AudioMixerEffectConstant>(c.effects) : nullptr;
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        const AudioMixerEffectConstant& e = effects[i];
        if (e.group >= c.groupCount)
            return check.Fail("an effect's group does not exist");
        // Only the range is tested here. Whether a send's target really has a sidechain buffer
        // shows when the memory is built.
        if (!MixerIndexOrNone(e.sendTarget, c.effectCount) || !MixerIndexOrNone(e.dryReference, c.effectCount))
            return check.Fail("an effect names an effect that does not exist");
        if (!MixerIndexOrNone(e.wetParameter, parameters))
            return check.Fail("an effect's wet level names a parameter that does not exist");
        if (!check.Array(e.parameters, e.parameterCount, sizeof(uint32_t), 4))
            return check.Fail("an effect's parameters lie outside the block");
        // Null when the list is empty, as its offset was then accepted unseen and must not be
        // followed.
        const uint32_t* indices = e.parameterCount != 0 ? MixerAt<uint32_t>(e.parameters) : nullptr;
        for (uint32_t p = 0; p < e.parameterCount; ++p)
            if (indices[p] >= parameters)
                return check.Fail("an effect names a parameter that does not exist");
    }

    const uint32_t* exposed = c.exposedCount != 0 ? MixerAt<uint32_t>(c.exposed) : nullptr;
    for (uint32_t i = 0; i < c.exposedCount; ++i)
        if (exposed[i] >= parameters)
            return check.Fail("an exposed parameter does not exist");
    return true;
}

// Like the accessors after it, this trusts the index and the offsets: the block must have passed
// validation and the index must lie below the matching count.
const AudioMixerGroupConstant& GetMixerGroup(const AudioMixerConstant& constant, uint32_t index)
{
    return MixerAt<AudioMixerGroupConstant>(constant.groups)[index];
}

const AudioMixerGroupID& GetMixerGroupID(const AudioMixerConstant& constant, uint32_t index)
{
    return MixerAt<AudioMixerGroupID>(constant.groupGUIDs)[index];
}

const AudioMixerEffectConstant& GetMixerEffect(const AudioMixerConstant& constant, uint32_t index)
{
    return MixerAt<AudioMixerEffectConstant>(constant.effects)[index];
}

const AudioMixerSnapshotConstant& GetMixerSnapshot(const AudioMixerConstant& constant, uint32_t index)
{
    return MixerAt<AudioMixerSnapshotConstant>(constant.snapshots)[index];
}

const uint32_t* GetMixerEffectParameters(const AudioMixerEffectConstant& effect)
{
    return MixerAt<uint32_t>(effect.parameters);
}

const float* GetMixerSnapshotValues(const AudioMixerSnapshotConstant& snapshot)
{
    return MixerAt<float>(snapshot.values);
}

const uint32_t* GetMixerExposed(const AudioMixerConstant& constant)
{
    return MixerAt<uint32_t>(constant.exposed);
}

const char* GetMixerName(const uint32_t& field, uint32_t bytes, uint32_t index)
{
    if (bytes == 0)
        return nullptr;
    const char* name = MixerAt<char>(field);
    const char* end = name + bytes;
    // Steps over one name and its terminator at a time. With the 5 bytes "A", 0, "BC", 0, index 1
    // gives "BC" and index 2 ends at the end of the list and gives null.
    for (uint32_t i = 0; i < index && name < end; ++i)
        name += std::strlen(name) + 1;
    return name < end ? name : nullptr;
}

const char* GetMixerGroupName(const AudioMixerConstant& constant, uint32_t index)
{
    return GetMixerName(constant.groupNames, constant.groupNameBytes, index);
}

uint32_t GetMixerParameterCount(const AudioMixerConstant& constant)
{
    // Any snapshot would do, since validation demands the same count from all of them.
    return GetMixerSnapshot(constant, 0).valueCount;
}

// ---- Levels and transitions

float AudioMixerFastPow2(float x)
{
    // NaN has to leave here, because converting it to an integer below would be undefined.
    if (std::isnan(x))
        return x;
    x = std::min(std::max(x, -127.0f), 127.0f);
    // Floor and the power of two by hand: the library's floor and ldexp are
    // calls, and the mixer converts every moving level each frame. 2^e is
    // exact for every e here (2^-127 as a subnormal), so the product rounds
    // once, as ldexp does.
    int whole = static_cast<int>(x);
    // The conversion cuts towards zero, so a negative fraction comes out one too high: -1.5
    // becomes -1 and is lowered to -2, which leaves f = 0.5 and keeps f within 0 and 1.
    if (static_cast<float>(whole) > x)
        --whole;
    const float f = x - static_cast<float>(whole);
    // Writes the exponent straight into the bits of a float: for 3 the field is 130, which reads
    // back as 8.0. At -127 the field would be 0, hence the separate pattern.
    const uint32_t bits = whole >= -126 ? static_cast<uint32_t>(whole + 127) << 23 : 0x00400000u;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    // The quadratic stands in for 2^f. It is 1 at f = 0 and almost exactly 2 at f = 1, so there is
    // no visible step between whole exponents. For -1.5 it gives about 1.4206 * 0.25 = 0.355,
    // against a true 0.3536.
    return (1.0f + 0.6822701f * f + 0.31772992f * f * f) * scale;
}

float AudioMixerDecibelToGain(float decibels)
{
    // Written as a negated test so that NaN ends up at zero too. The exact zero matters:
    // ApplyMixerEffectBypass compares the wet level with 0 to switch an effect off.
    if (!(decibels > -80.0f))
        return 0.0f;
    // Multiplying by 0.05 turns decibels into a power of ten, and the second factor, close to
    // log2(10), turns that into a power of two. So 0 dB gives exactly 1, and -20 dB gives about
    // 0.1005.
    return AudioMixerFastPow2(std::max(decibels * 0.05f * 3.322996f, -127.0f));
}

float AudioMixerTransition(int type, float t)
{
    // Maps the linear progress t to the share of the way already covered. At t = 0.25 type 0 gives
    // 0.25, type 1 gives 0.156, type 2 gives 0.0625 and type 3 gives 0.5. Type 4 jumps as soon as
    // the transition has begun and type 5 when it ends; an unknown type stays at the start values.
    switch (type)
    {
    case 0:
        return t;
    case 1:
    {
        const float w = std::min(std::max(t, 0.0f), 1.0f);
        return 3.0f * w * w - 2.0f * w * w * w;
    }
    case 2:
        return t * t;
    case 3:
        return std::sqrt(std::max(t, 0.0f));
    case 4:
        return t > 1e-9f ? 1.0f : 0.0f;
    case 5:
        return t >= 1.0f ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// ---- Gain, metering and ducking

void AudioMixerFaderRecord::SetCoefficients(float sampleRate)
{
    // The coefficients apply once per frame. The smoothed square closes 99% of a step in 0.3
    // seconds, the peak falls to a tenth in 1.7 seconds, and a held value stays for 2 seconds,
    // 96000 frames at 48 kHz, before it loses half a decade per second.
    rmsCoefficient = 1.0f - std::pow(0.01f, 1.0f / (0.3f * sampleRate));
    peakRelease = std::pow(0.1f, 1.0f / (1.7f * sampleRate));
    holdDecay = std::pow(10.0f, -0.5f / sampleRate);
    holdLength = static_cast<int32_t>(2.0f * sampleRate);
}

namespace
{
struct MixerMeterCoefficients
{
    float rms, release, decay;
    int32_t holdLength;
};

// A held maximum: taken when exceeded, kept for the hold length, then decaying.
inline void StepMixerHold(float value, float& hold, int32_t& counter, const MixerMeterCoefficients& k)
{
    if (value > hold)
    {
        hold = value;
        counter = k.holdLength;
    }
    else if (counter > 0)
        --counter;
    else
        hold = hold * k.decay + 1e-16f;
}

// Despite its name, rms holds a smoothed mean square; no root is taken here. The peak rises at
// once and falls slowly. The added 1e-16 keeps decaying values away from the subnormal range,
// where arithmetic can be much slower.
inline void StepMixerMeter(AudioMixerMeterChannel& m, float x, const MixerMeterCoefficients& k)
{
    m.rms += (x * x - m.rms) * k.rms + 1e-16f;
    StepMixerHold(m.rms, m.rmsHold, m.rmsHoldCounter, k);
    const float a = std::fabs(x);
    m.peak = a >= m.peak ? a : m.peak * k.release + 1e-16f;
    StepMixerHold(m.peak, m.peakHold, m.peakHoldCounter, k);
}
} // namespace

void ProcessAudioMixerFader(AudioMixerFaderRecord& record, const float* in, float* out, unsigned int frames,
                            int channels)
{
    const size_t total = static_cast<size_t>(frames) * channels;
    // Flags and target are read once, so a change made by the main thread meanwhile counts from
    // the next block on and cannot split this one.
    const uint32_t flags = record.flags.load(std::memory_order_relaxed);
    const float target = record.targetGain.load(std::memory_order_relaxed);
    if ((flags & kAudioMixerFaderApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && frames > 0)
    {
        const float from = record.currentGain;
        // The gain moves evenly across the block so that a change does not click. From 0 to 0.5
        // over 4 frames it takes 0.125, 0.25, 0.375 and 0.5, ending exactly where the next block
        // begins.
        const float step = (target - from) / static_cast<float>(frames);
        if (channels == 2)
            for (unsigned int i = 0; i < frames; ++i)
            {
                const float gain = from + step * static_cast<float>(i + 1);
                out[static_cast<size_t>(i) * 2] = in[static_cast<size_t>(i) * 2] * gain;
                out[static_cast<size_t>(i) * 2 + 1] = in[static_cast<size_t>(i) * 2 + 1] * gain;
            }
        else
            for (unsigned int i = 0; i < frames; ++i)
            {
                const float gain = from + step * static_cast<float>(i + 1);
                for (int c = 0; c < channels; ++c)
                    out[static_cast<size_t>(i) * channels + c] = in[static_cast<size_t>(i) * channels + c] * gain;
            }
        record.currentGain = target;
    }
    else if (out != in)
        std::memcpy(out, in, sizeof(float) * total);

    // Meters read out, not in, so they show the level after the gain.
    if ((flags & kAudioMixerFaderMetering) != 0)
    {
        // Channels beyond the eighth are played but not metered.
        const int metered = std::min(channels, 8);
        float maxPeak = 0.0f, maxPeakHold = 0.0f, maxRMS = 0.0f, maxRMSHold = 0.0f;
        const MixerMeterCoefficients k{record.rmsCoefficient, record.peakRelease, record.holdDecay,
                                       record.holdLength};
        auto takeMaxima = [&](const AudioMixerMeterChannel& m)
        {
            maxPeak = std::max(maxPeak, m.peak);
            maxPeakHold = std::max(maxPeakHold, m.peakHold);
            maxRMS = std::max(maxRMS, m.rms);
            maxRMSHold = std::max(maxRMSHold, m.rmsHold);
        };
        // Channels are metered two at a time: each one's running values
        // form a chain of dependent steps, and two chains side by side keep
        // the processor busy. Worked on in locals: the output's stores
        // cannot alias them.
        int c = 0;
        for (; c + 1 < metered; c += 2)
        {
            AudioMixerMeterChannel a = record.channels[c];
            AudioMixerMeterChannel b = record.channels[c + 1];
            const float* samples = out + c;
            for (unsigned int i = 0; i < frames; ++i)
            {
                StepMixerMeter(a, samples[static_cast<size_t>(i) * channels], k);
                StepMixerMeter(b, samples[static_cast<size_t>(i) * channels + 1], k);
            }
            record.channels[c] = a;
            record.channels[c + 1] = b;
            takeMaxima(a);
            takeMaxima(b);
        }
        // The last channel of an odd count: with 5 channels the loop above handles 0 to 3, and
        // this handles 4.
        if (c < metered)
        {
            AudioMixerMeterChannel m = record.channels[c];
            for (unsigned int i = 0; i < frames; ++i)
                StepMixerMeter(m, out[static_cast<size_t>(i) * channels + c], k);
            record.channels[c] = m;
            takeMaxima(m);
        }
        // Published once per block. The four stores are independent, so a reader on another thread
        // may see values from two neighbouring blocks together.
        record.maxPeak.store(maxPeak, std::memory_order_relaxed);
        record.maxPeakHold.store(maxPeakHold, std::memory_order_relaxed);
        record.maxRMS.store(maxRMS, std::memory_order_relaxed);
        record.maxRMSHold.store(maxRMSHold, std::memory_order_relaxed);
    }

    if ((flags & kAudioMixerFaderSuspend) != 0)
    {
        float level = record.suspendLevel.load(std::memory_order_relaxed);
        for (unsigned int i = 0; i < frames; ++i)
        {
            // The loudest channel of the frame counts, so sound in a single channel is enough to
            // keep the mixer awake.
            float m = 0.0f;
            for (int c = 0; c < channels; ++c)
                m = std::max(m, std::fabs(out[static_cast<size_t>(i) * channels + c]));
            level += (m * m - level) * record.rmsCoefficient + 1e-16f;
        }
        record.suspendLevel.store(level, std::memory_order_relaxed);
        // The main thread may restart the countdown meanwhile; its value wins.
        int32_t countdown = record.suspendCountdown.load(std::memory_order_relaxed);
        // Counts in frames and stops at 0: 48000 with blocks of 1024 goes to 46976 and so on. The
        // mark -1 of a suspended mixer is not positive and stays untouched.
        if (countdown > 0)
            record.suspendCountdown.compare_exchange_strong(
                countdown, std::max<int32_t>(0, countdown - static_cast<int32_t>(frames)), std::memory_order_relaxed);
    }
}

void ProcessAudioMixerDuck(AudioMixerDuckState& state, const float* in, const float* sidechain, float* out,
                           unsigned int frames, int channels, float sampleRate)
{
    const float* p = state.parameters;
    // The loop below steps the envelope once per interleaved sample, not per frame, so the time
    // constants are scaled by the channel count: 0.1 s in stereo at 48 kHz is 9600 steps.
    const float attackSpan = static_cast<float>(channels) * p[kDuckAttack] * sampleRate;
    const float releaseSpan = static_cast<float>(channels) * p[kDuckRelease] * sampleRate;
    // After the whole span about 1% of a step is left. A span of zero would divide by zero, so it
    // gets a coefficient of 1 and the envelope follows at once.
    const float attack = attackSpan > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / attackSpan) : 1.0f;
    const float release = releaseSpan > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / releaseSpan) : 1.0f;
    const float makeUp = std::pow(10.0f, 0.05f * p[kDuckMakeUp]);
    // The envelope is a power, hence 0.1 per decibel where the make-up gain has 0.05. The value is
    // the inverse of the threshold: -10 dB gives 10, so b below is the level relative to the
    // threshold, with 1 exactly on it.
    const float threshold = std::pow(10.0f, -0.1f * p[kDuckThreshold]);
    // The knee reaches this far to either side of the threshold: 10 dB gives 0.1, so the soft part
    // covers b from 0.1 to 10. A knee of 0 gives 1, which makes the middle branch unreachable.
    const float kneeFactor = std::pow(10.0f, -0.1f * p[kDuckKnee]);
    const float knee = p[kDuckKnee];
    const float kneeDivisor = knee > 0.0f ? knee : 1.0f;
    const float mix = p[kDuckSidechainMix];
    // The half turns a power ratio into an amplitude gain. Ratio 2 gives -0.25, so a level 20 dB
    // over the threshold, b = 100, is scaled by 0.316, that is by -10 dB.
    const float slope = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    const size_t total = static_cast<size_t>(frames) * channels;
    float envelope = state.envelope;
    float gain = state.gain;
    for (size_t i = 0; i < total; ++i)
    {
        const float x = in[i];
        const float s = sidechain != nullptr ? sidechain[i] : 0.0f;
        // A mix of 1 listens to the sidechain alone and 0 to the input alone. The choice affects
        // the detector only; the gain is always applied to the input.
        const float d = x + (s - x) * mix;
        const float v = d * d + 1e-11f;
        envelope += (v - envelope) * (envelope < v ? attack : release) + 1e-16f;
        const float b = threshold * envelope;
        if (b < kneeFactor)
            gain = makeUp;
        else if (b < 1.0f / kneeFactor)
        {
            // Here a runs from 0 at the lower edge of the knee to twice the knee at the upper
            // edge, where the exponent equals that of the last branch, so the curve has no step at
            // either end. With knee 10, slope -0.25 and b = 1, a is 10 and the factor is about
            // 0.866.
            const float a = 10.0f * std::log10(b) + knee;
            gain = makeUp * std::pow(10.0f, a * a * slope * 0.025f / kneeDivisor);
        }
        else
            gain = makeUp * std::pow(b, slope);
        out[i] = x * gain;
    }
    // Kept for the next block, which has to go on with the same envelope or the gain would jump at
    // block borders.
    state.envelope = envelope;
    state.gain = gain;
}

// ---- The memory

AudioMixerMemory::AudioMixerMemory()
    : groups(kMemAudio), meterDSPs(kMemAudio), startValues(kMemAudio), currentValues(kMemAudio),
      appliedValues(kMemAudio), changed(kMemAudio), gains(kMemAudio), exposedValues(kMemAudio), blendValues(kMemAudio),
      muted(kMemAudio), sidechainBuffers(kMemAudio)
{
}

// The built-in DSPs hold pointers into these arrays, so they must have been released before this
// runs.
AudioMixerMemory::~AudioMixerMemory()
{
    delete[] faders;
    delete[] meters;
    delete[] effects;
}

AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
                                         int initialSnapshot, bool suspendEnabled)
{
    if (system == nullptr)
        return nullptr;
    const uint32_t groupCount = constant.groupCount;
    const uint32_t effectCount = constant.effectCount;
    // Clamped to the existing snapshots: with 3 of them, -1 becomes 0 and 7 becomes 2. Validation
    // guarantees at least one.
    initialSnapshot = std::min(std::max(initialSnapshot, 0), static_cast<int>(constant.snapshotCount) - 1);

    AudioMixerMemory* memory = CORVA_NEW(AudioMixerMemory, kMemAudio)();
    // Only the address is kept, so the block has to stay in place for as long as the memory lives.
    memory->constant = &constant;
    memory->groups.resize(groupCount, nullptr);
    memory->meterDSPs.resize(groupCount, nullptr);
    memory->faders = new AudioMixerFaderRecord[groupCount];
    memory->meters = new AudioMixerFaderRecord[groupCount];
    memory->effects = new AudioMixerEffectRecord[effectCount == 0 ? 1 : effectCount];
    memory->muted.resize(groupCount, static_cast<uint8_t>(0));

    // A permanently muted group. The mixer's root hangs below it until ConnectAudioMixerOutput
    // moves it, so nothing is heard before an output is connected, and
    // GetAudioMixerGroupChannelGroup hands it out in place of muted groups.
    if (CORVA_MIXER_CHECK(system->createChannelGroup("MuteGroup", &memory->muteGroup)) == FMOD_OK)
        CORVA_MIXER_CHECK(memory->muteGroup->setMute(true));
    else
        memory->muteGroup = nullptr;

    int rate = 0, channels = 0;
    CORVA_MIXER_CHECK(system->getSoftwareFormat(&rate, NULL, &channels, NULL, NULL, NULL));
    // The rate and channel count size the buffers and coefficients below, so a failed query falls
    // back to usable numbers.
    if (rate <= 0)
        rate = 48000;
    if (channels <= 0)
        channels = 8;
    unsigned int blockLength = 0;
    CORVA_MIXER_CHECK(system->getDSPBufferSize(&blockLength, NULL));
    memory->sampleRate = rate;

    for (uint32_t i = 0; i < groupCount; ++i)
    {
        if (i == 0)
        {
            memory->meters[0].SetCoefficients(static_cast<float>(rate));
            memory->meters[0].flags.fetch_or(kAudioMixerFaderMetering);
        }
        // Each group's gain starts out with its meter record. An attenuation effect takes it over
        // further down.
        memory->meters[i].flags.fetch_or(kAudioMixerFaderApplyGain);
        const char* name = GetMixerGroupName(constant, i);
        if (CORVA_MIXER_CHECK(system->createChannelGroup(name != nullptr ? name : "", &memory->groups[i])) != FMOD_OK)
            memory->groups[i] = nullptr;
    }
    // A second pass, once all groups exist. The root's parent is -1 and must not be used as an
    // index, hence the separate case.
    for (uint32_t i = 0; i < groupCount; ++i)
    {
        FMOD::ChannelGroup* parent =
            i == 0 ? memory->muteGroup : memory->groups[static_cast<uint32_t>(GetMixerGroup(constant, i).parent)];
        if (parent != nullptr && memory->groups[i] != nullptr)
            CORVA_MIXER_CHECK(parent->addGroup(memory->groups[i]));
    }

    // Sidechain buffers, in effect order.
    const size_t bufferSamples = static_cast<size_t>(blockLength) * channels;
    dynamic_array<uint32_t> users(kMemTempAlloc);
    // The users are counted first so that the buffer is sized once. The records keep raw pointers
    // into it, and a later resize would leave them dangling. With 1024 frames and 2 channels a
    // slice has 2048 samples, so the third user starts at 4096.
    for (uint32_t i = 0; i < effectCount; ++i)
        if (IsSidechainUser(GetMixerEffect(constant, i), constant))
            users.push_back(i);
    memory->sidechainBuffers.resize(users.size() * bufferSamples, 0.0f);
    for (size_t u = 0; u < users.size(); ++u)
    {
        memory->effects[users[u]].sidechain = memory->sidechainBuffers.data() + u * bufferSamples;
        memory->effects[users[u]].sidechainSamples = static_cast<unsigned int>(bufferSamples);
    }

    for (uint32_t i = 0; i < effectCount; ++i)
    {
        const AudioMixerEffectConstant& effect = GetMixerEffect(constant, i);
        AudioMixerEffectRecord& record = memory->effects[i];
        record.sampleRate = static_cast<float>(rate);
        FMOD::DSP* dsp = nullptr;
        int kitType = 1;
        bool reported = false;
        switch (effect.type)
        {
        case kAudioMixerEffectDuckVolume:
            dsp = MakeMixerBuiltinDSP(system, "Duck Volume", &MixerDuckRead, &record, true);
            break;
        case kAudioMixerEffectReceive:
            dsp = MakeMixerBuiltinDSP(system, "Receive", &MixerReceiveRead, &record, false);
            break;
        case kAudioMixerEffectSend:
        {
            // The slices were handed out before this loop, so a send may stand before its target
            // in the effect order. A send without a target, or whose target has no buffer, gets no
            // DSP, and this is not reported as an error.
            if (effect.sendTarget == kAudioMixerNone || memory->effects[effect.sendTarget].sidechain == nullptr)
                continue;
            record.sidechain = memory->effects[effect.sendTarget].sidechain;
            record.sidechainSamples = memory->effects[effect.sendTarget].sidechainSamples;
            dsp = MakeMixerBuiltinDSP(system, "Send", &MixerSendRead, &record, false);
            break;
        }
        case kAudioMixerEffectAttenuation:
        {
            // The gain moves from the group's meter record to its fader record. With the flag left
            // on both, the volume would be applied twice.
            AudioMixerFaderRecord& fader = memory->faders[effect.group];
            fader.SetCoefficients(static_cast<float>(rate));
            fader.flags.fetch_or(kAudioMixerFaderApplyGain);
            memory->meters[effect.group].flags.fetch_and(~static_cast<uint32_t>(kAudioMixerFaderApplyGain));
            dsp = MakeMixerBuiltinDSP(system, "EmbeddedFader", &MixerFaderRead, &fader, false);
            break;
        }
        default:
            if (effect.type >= kAudioMixerEffectPluginBase)
            {
                kitType = 0;
                const char* name = GetMixerName(constant.effectNames, constant.effectNameBytes,
                                                static_cast<uint32_t>(effect.type - kAudioMixerEffectPluginBase));
                if (name == nullptr)
                    break; // no name to look for: no DSP, reported below
                AudioEffectHandle* plugin = FindMixerEffectPlugin(name);
                if (plugin != nullptr)
                    dsp = CreateDSP(*plugin, system, nullptr, record.sidechain, nullptr, nullptr);
                if (dsp == nullptr)
                {
                    LogReportFormat(kLogModeError, 0,
                                    "Audio effect %s could not be found. Check that the project contains the correct "
                                    "native audio plugin libraries and that the importer settings are set up "
                                    "correctly.",
                                    name);
                    // Keeps the general message below from reporting the same effect again.
                    reported = true;
                }
            }
            else if (effect.type == 0)
                kitType = 0; // a plug-in type whose name index would be negative: no DSP
            else
            {
                kitType = effect.type < 0 ? 1 : effect.type;
                if (CORVA_MIXER_CHECK(system->createDSPByType(static_cast<FMOD_DSP_TYPE>(kitType), &dsp)) != FMOD_OK)
                {
                    dsp = nullptr;
                    LogReport(kLogModeError, "Could not initialise internal audio effect");
                }
            }
            break;
        }
        if (dsp == nullptr)
        {
            if (!reported)
                LogReportFormat(kLogModeError, 0,
                                "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does "
                                "not seem to support it.\n",
                                kitType);
            // The record stays without a DSP and the mixer goes on without this effect; the later
            // loops test for that.
            continue;
        }
        record.dsp = dsp;
        record.wetLevel.store(1.0f, std::memory_order_relaxed);
        // Kept bypassed while the graph is still being put together; the loops near the end lift
        // it.
        CORVA_MIXER_CHECK(dsp->setBypass(true));
        if (memory->groups[effect.group] != nullptr)
            CORVA_MIXER_CHECK(memory->groups[effect.group]->addDSP(dsp, NULL));
    }

    for (uint32_t i = 0; i < groupCount; ++i)
    {
        // Groups whose gain moved to an attenuation effect need no second fader, except the root,
        // which is always metered.
        const uint32_t flags = memory->meters[i].flags.load();
        if ((flags & (kAudioMixerFaderApplyGain | kAudioMixerFaderMetering)) == 0 || memory->groups[i] == nullptr)
            continue;
        FMOD::DSP* dsp = MakeMixerBuiltinDSP(system, "VUFader", &MixerFaderRead, &memory->meters[i], false);
        if (dsp == nullptr)
            continue;
        memory->meterDSPs[i] = dsp;
        CORVA_MIXER_CHECK(dsp->setBypass(true));
        CORVA_MIXER_CHECK(memory->groups[i]->addDSP(dsp, NULL));
    }

    for (uint32_t i = 0; i < effectCount; ++i)
    {
        const AudioMixerEffectConstant& effect = GetMixerEffect(constant, i);
        AudioMixerEffectRecord& record = memory->effects[i];
        if (effect.type == kAudioMixerEffectDuckVolume || effect.type == kAudioMixerEffectReceive ||
            effect.type == kAudioMixerEffectSend || record.dsp == nullptr || effect.wetParameter == kAudioMixerNone)
            continue;
        // Adds a second connection past the effect, from its input straight to its output. The
        // update then mixes both: wet on the effect's own connection, dry on this one. It comes
        // after all DSPs are in place, because inserting another one would change an effect's
        // neighbours.
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        if (CORVA_MIXER_CHECK(record.dsp->getInput(0, &input, NULL)) != FMOD_OK ||
            CORVA_MIXER_CHECK(record.dsp->getOutput(0, &output, &record.wet)) != FMOD_OK || input == nullptr ||
            output == nullptr)
            continue;
        if (CORVA_MIXER_CHECK(output->addInput(input, &record.dry)) != FMOD_OK)
            record.dry = nullptr;
    }

    const uint32_t parameters = GetMixerParameterCount(constant);
    memory->parameterCount = parameters;
    // Start and current values come from snapshot 0, while the target is the initial snapshot; the
    // update at the end moves the values there at once. Without parameters the pointer stays null
    // and both ranges are empty.
    const float* first = parameters != 0 ? GetMixerSnapshotValues(GetMixerSnapshot(constant, 0)) : nullptr;
    memory->startValues.assign(first, first + parameters);
    memory->currentValues.assign(first, first + parameters);
    // Left unset so that the first update sends the values and does not take them for already
    // applied.
    memory->appliedValues.resize(parameters, kMixerUnset);
    memory->changed.resize(parameters, static_cast<uint8_t>(0));
    memory->gains.resize(parameters, 0.0f);
    memory->blendValues.resize(parameters, 0.0f);
    memory->exposedValues.resize(constant.exposedCount, kMixerUnset);
    memory->progress = 1.0f;
    memory->transitionTime = 0.0f;
    memory->blending = false;
    memory->targetSnapshot = initialSnapshot;

    for (uint32_t i = 0; i < effectCount; ++i)
        if (memory->effects[i].dsp != nullptr)
            CORVA_MIXER_CHECK(memory->effects[i].dsp->setBypass(false));
    for (FMOD::DSP* dsp : memory->meterDSPs)
        if (dsp != nullptr)
            CORVA_MIXER_CHECK(dsp->setBypass(false));
    if (suspendEnabled)
        memory->meters[0].flags.fetch_or(kAudioMixerFaderSuspend);
    // The threshold lies far above any normal level, so in this first update the level does not
    // stand in the way of a suspend; the countdown and the absence of playing channels decide.
    UpdateAudioMixerMemory(constant, *memory, system, 0.0f, 10000.0f);
    return memory;
}

void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System*,
                            float deltaTime, float suspendThreshold)
{
    const uint32_t parameters = memory.parameterCount;
    // Covers the finished state and a zero duration, which would otherwise divide by zero. With a
    // 2 second transition, a frame of 0.5 seconds adds 0.25 to the progress.
    if (memory.transitionTime <= 0.0f)
        memory.progress = 1.0f;
    else
        memory.progress = std::min(1.0f, memory.progress + deltaTime / memory.transitionTime);
    const float t = memory.progress;
    float* current = memory.currentValues.data();
    const float* start = memory.startValues.data();
    if (memory.blending)
    {
        for (uint32_t i = 0; i < parameters; ++i)
        {
            const float target = memory.blendValues[i];
            // Equal ends skip the arithmetic: if both were minus infinity, the difference would be
            // NaN.
            current[i] = start[i] == target ? target : start[i] + t * (target - start[i]);
        }
    }
    else
    {
        const AudioMixerSnapshotConstant& snapshot =
            GetMixerSnapshot(constant, static_cast<uint32_t>(memory.targetSnapshot));
        const float* target = parameters != 0 ? GetMixerSnapshotValues(snapshot) : nullptr;
        // With start -20, target 0 and type 2, a progress of 0.5 gives a shape of 0.25 and a value
        // of -15.
        const float shape = AudioMixerTransition(snapshot.transition, t);
        for (uint32_t i = 0; i < parameters; ++i)
            current[i] = start[i] == target[i] ? target[i] : start[i] + shape * (target[i] - start[i]);
        if (snapshot.overrideCount != 0)
        {
            const int32_t* types = MixerAt<int32_t>(snapshot.overrideTransitions);
            const uint32_t* indices = MixerAt<uint32_t>(snapshot.overrideParameters);
            // Runs after the general pass and replaces its result, so a listed parameter follows
            // its own curve from the same start to the same target.
            for (uint32_t o = 0; o < snapshot.overrideCount; ++o)
            {
                const uint32_t i = indices[o];
                current[i] = start[i] + AudioMixerTransition(types[o], t) * (target[i] - start[i]);
            }
        }
    }
    // Comes after the transition so that a script's value wins over it. It is written into the
    // current values, so it is also where a later transition starts from.
    if (constant.exposedCount != 0)
    {
        const uint32_t* exposed = GetMixerExposed(constant);
        for (uint32_t e = 0; e < constant.exposedCount; ++e)
            if (memory.exposedValues[e] != kMixerUnset)
                current[exposed[e]] = memory.exposedValues[e];
    }
    float* gains = memory.gains.data();
    for (uint32_t i = 0; i < parameters; ++i)
    {
        // Compared with what was last sent, so parameters at rest cost no FMOD calls. An old entry
        // in gains stays valid, because its value has not moved since.
        const bool changed = current[i] != memory.appliedValues[i];
        memory.changed[i] = changed;
        if (changed)
            gains[i] = AudioMixerDecibelToGain(current[i]);
    }

    const AudioMixerGroupConstant* groups = MixerAt<AudioMixerGroupConstant>(constant.groups);
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        const AudioMixerGroupConstant& group = groups[g];
        FMOD::ChannelGroup* kitGroup = memory.groups[g];
        if (group.volumeParameter != kAudioMixerNone && memory.changed[group.volumeParameter])
        {
            const float gain = gains[group.volumeParameter];
            // The gain goes to whichever record applies it. The fader callback picks the target up
            // with its next block and ramps to it.
            for (AudioMixerFaderRecord* record : {&memory.meters[g], &memory.faders[g]})
                if ((record->flags.load(std::memory_order_relaxed) & kAudioMixerFaderApplyGain) != 0)
                {
                    record->targetGain.store(gain, std::memory_order_relaxed);
                    if (kitGroup != nullptr)
                        CORVA_MIXER_CHECK(kitGroup->setAudibilityFactor(gain));
                }
        }
        // Pitch uses the raw value; only volumes and wet levels go through the decibel conversion.
        if (group.pitchParameter != kAudioMixerNone && memory.changed[group.pitchParameter] && kitGroup != nullptr)
            CORVA_MIXER_CHECK(kitGroup->setPitch(current[group.pitchParameter]));
    }

    const AudioMixerEffectConstant* effects = MixerAt<AudioMixerEffectConstant>(constant.effects);
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = effects[e];
        AudioMixerEffectRecord& record = memory.effects[e];
        if (record.dsp == nullptr)
            continue;
        if (effect.wetParameter != kAudioMixerNone && memory.changed[effect.wetParameter])
        {
            const float wet = gains[effect.wetParameter];
            record.wetLevel.store(wet, std::memory_order_relaxed);
            if (record.wet != nullptr)
                CORVA_MIXER_CHECK(record.wet->setMix(wet));
            if (record.dry != nullptr)
            {
                // The reference's stored wet level is already linear.
                float reference = 1.0f;
                // A dry path can be scaled by another effect's wet level: wet 0.25 with a
                // reference of 0.5 gives 0.75 * 0.5 = 0.375. A referenced effect without a dry
                // path counts as 1.
                if (effect.dryReference != kAudioMixerNone && memory.effects[effect.dryReference].dry != nullptr)
                    reference = memory.effects[effect.dryReference].wetLevel.load(std::memory_order_relaxed);
                CORVA_MIXER_CHECK(record.dry->setMix((1.0f - wet) * reference));
            }
            // Has to follow the store above, because the bypass decision reads the wet level from
            // the record.
            ApplyMixerEffectBypass(constant, effect, record);
        }
        if (effect.parameterCount != 0)
        {
            const uint32_t* indices = GetMixerEffectParameters(effect);
            for (uint32_t p = 0; p < effect.parameterCount; ++p)
                if (memory.changed[indices[p]])
                {
                    const FMOD_RESULT result = record.dsp->setParameter(static_cast<int>(p), current[indices[p]]);
                    // A value the DSP rejects as an invalid float is passed over without a log
                    // line; other failures are logged.
                    if (result != FMOD_ERR_INVALID_FLOAT)
                        CORVA_MIXER_CHECK(result);
                }
        }
    }
    // Only now, after the sends: the changed flags above were taken against the old list.
    std::copy(current, current + parameters, memory.appliedValues.data());

    // Without suspend detection a running mixer has nothing to suspend or
    // resume: the walk over its groups is spared.
    AudioMixerFaderRecord& masterMeter = memory.meters[0];
    // A countdown of -1 marks a suspended mixer, which has to reach the check below to be woken
    // up.
    if (memory.groups[0] == nullptr ||
        ((masterMeter.flags.load(std::memory_order_relaxed) & kAudioMixerFaderSuspend) == 0 &&
         masterMeter.suspendCountdown.load(std::memory_order_relaxed) != -1))
        return;
    if (IsAnyAudioMixerChannelPlaying(memory.groups[0]))
        SetAudioMixerSuspended(memory, false);
    else
    {
        AudioMixerFaderRecord& master = memory.meters[0];
        // Suspends once nothing plays, the smoothed level is under the threshold and the countdown
        // has run out. The level is a mean square, so the threshold has to be on that scale and
        // not in decibels. Storing -1 makes the last test fail from then on, so the suspend is not
        // repeated each update.
        if ((master.flags.load(std::memory_order_relaxed) & kAudioMixerFaderSuspend) != 0 &&
            suspendThreshold > master.suspendLevel.load(std::memory_order_relaxed) &&
            master.suspendCountdown.load(std::memory_order_relaxed) == 0)
        {
            master.suspendCountdown.store(-1, std::memory_order_relaxed);
            SetAudioMixerSuspended(memory, true);
        }
    }
}

void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system)
{
    if (memory == nullptr)
        return;
    // The constant must be the one the memory was built from, since its effect count bounds the
    // walk over the records.
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (memory->effects[e].dsp != nullptr)
            CORVA_MIXER_CHECK(memory->effects[e].dsp->release());
    for (FMOD::DSP* dsp : memory->meterDSPs)
        if (dsp != nullptr)
            CORVA_MIXER_CHECK(dsp->release());
    for (FMOD::ChannelGroup* group : memory->groups)
        if (group != nullptr)
            CORVA_MIXER_CHECK(group->release());
    if (memory->muteGroup != nullptr)
        CORVA_MIXER_CHECK(memory->muteGroup->release());
    // Stands between the releases and the delete, while the records and buffers used by the
    // callbacks still exist.
    if (system != nullptr)
        CORVA_MIXER_CHECK(system->update());
    CORVA_DELETE(memory, kMemAudio);
}

int FindAudioMixerGroupIndex(const AudioMixerConstant& constant, const AudioMixerGroupID& id)
{
    // The first match wins and -1 means none. The root is found as 0, so callers have to test for
    // a negative result and not for zero.
    for (uint32_t i = 0; i < constant.groupCount; ++i)
        if (GetMixerGroupID(constant, i) == id)
            return static_cast<int>(i);
    return -1;
}

FMOD::ChannelGroup* GetAudioMixerGroupChannelGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                                                   const AudioMixerGroupID& id)
{
    const int index = FindAudioMixerGroupIndex(constant, id);
    if (index < 0)
        return nullptr;
    // Sounds sent to a muted group go to the mute group and stay silent, while the group itself
    // keeps its place in the tree.
    return memory.muted[index] != 0 ? memory.muteGroup : memory.groups[index];
}

void ConnectAudioMixerOutput(const AudioMixerConstant&, AudioMixerMemory& memory, FMOD::ChannelGroup* target)
{
    // Moves the root out from under its present parent. Without a target it stays where it is,
    // which right after creation is the mute group.
    if (target != nullptr && memory.groups[0] != nullptr)
        CORVA_MIXER_CHECK(target->addGroup(memory.groups[0]));
}

void SetAudioMixerGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group,
                             bool muted)
{
    if (group >= constant.groupCount)
        return;
    memory.muted[group] = muted ? 1 : 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = GetMixerEffect(constant, e);
        FMOD::DSP* dsp = memory.effects[e].dsp;
        // The user data of the built-in DSPs is a fader or effect record and must not be read as
        // an AudioEffectState, so types below zero are left out.
        if (effect.group != group || effect.type < 0 || dsp == nullptr)
            continue;
        void* data = nullptr;
        CORVA_MIXER_CHECK(dsp->getUserData(&data));
        // Only this one bit changes: flags of 3 become 7 when muted and 3 again afterwards.
        if (AudioEffectState* state = static_cast<AudioEffectState*>(data))
            state->flags = muted ? (state->flags | 4u) : (state->flags & ~4u);
    }
}

void UpdateAudioMixerEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    // The update settles the bypass only for effects whose wet parameter changed. This pass over
    // all effects is what makes the bypass flags count for those without a wet parameter.
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        ApplyMixerEffectBypass(constant, GetMixerEffect(constant, e), memory.effects[e]);
}

bool IsAnyAudioMixerChannelPlaying(FMOD::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    int channels = 0;
    // A group's own channels come first, then its child groups by recursion, stopping at the first
    // one that plays. A query that fails counts as nothing playing.
    if (group->getNumChannels(&channels) == FMOD_OK)
        for (int i = 0; i < channels; ++i)
        {
            FMOD::Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == FMOD_OK && channel != nullptr &&
                channel->isPlaying(&playing) == FMOD_OK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) == FMOD_OK)
        for (int i = 0; i < groups; ++i)
        {
            FMOD::ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == FMOD_OK && IsAnyAudioMixerChannelPlaying(child))
                return true;
        }
    return false;
}

void SetAudioMixerSuspended(AudioMixerMemory& memory, bool suspended)
{
    if (memory.groups.empty() || memory.groups[0] == nullptr)
        return;
    FMOD::DSP* head = nullptr;
    if (CORVA_MIXER_CHECK(memory.groups[0]->getDSPHead(&head)) != FMOD_OK || head == nullptr)
        return;
    // A resume restarts the second as well: left at -1, a mixer whose
    // channels stopped within one update would never suspend again.
    if (!suspended)
    {
        FMOD::System* system = nullptr;
        int rate = 0;
        if (CORVA_MIXER_CHECK(head->getSystemObject(&system)) == FMOD_OK && system != nullptr)
            CORVA_MIXER_CHECK(system->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
        // The rate in frames is one second. If it cannot be read the countdown becomes 0, and the
        // mixer may suspend in the next quiet update.
        memory.meters[0].suspendCountdown.store(rate, std::memory_order_relaxed);
    }
    // The head is where the group's whole DSP chain comes out, so switching it off stops the
    // processing of everything that feeds it.
    CORVA_MIXER_CHECK(head->setActive(!suspended));
}

#undef CORVA_MIXER_CHECK
