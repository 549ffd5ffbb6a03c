/*
 * Puts native plugin effects behind the kit's DSP interface. A handle owns a counted description
 * built from the plugin's definition; CreateDSP gives each unit its own state and passes it
 * through the description's user data. The kit callbacks fetch that state back from the unit,
 * refresh it from the shared clock record where the plugin needs current values, and forward to
 * the plugin's function. The master clock effect advances that same record block by block.
 * RefreshAudioEffectList keeps a list of handles matched by name to what the plugin libraries
 * offer.
 */
#include "Runtime/Audio/AudioEffectHandle.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Player/NativePlugins.h"

#include <algorithm>
#include <cstring>

namespace
{
// Constant-initialised, so it is valid before any dynamic initialiser runs; every state created
// here keeps a pointer to it.
constinit AudioDSPState s_DSPState{};

// A plugin's non-zero answer reaches the kit as "unsupported".
FMOD_RESULT PluginResult(int result)
{
    return result == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

// The state the instance was created with, or the reason there is none.
FMOD_RESULT GetState(FMOD_DSP_STATE* dspState, AudioEffectState*& state)
{
    void* userData = nullptr;
    FMOD_RESULT result = reinterpret_cast<FMOD::DSP*>(dspState->instance)->getUserData(&userData);
    if (result != FMOD_OK)
        return result;
    state = static_cast<AudioEffectState*>(userData);
    // EffectRelease clears the user data, so a lookup after it ends here instead of reaching a
    // freed state.
    return state == nullptr ? FMOD_ERR_INVALID_HANDLE : FMOD_OK;
}

// Copies the shared record into the instance. Only the two low flag bits (updating, paused) come
// from the shared record; the rest belong to the instance. With state flags 8 and shared flags 2
// the result is 10, and once shared drops to 0 it is 8 again. The loads are relaxed: each value is
// whole, but they are not a snapshot of one moment.
void RefreshFromDSPState(AudioEffectState& state)
{
    const AudioDSPState& shared = *state.dspState;
    state.sampleRate = shared.sampleRate.load(std::memory_order_relaxed);
    state.currentDSPTick = shared.dspClock.load(std::memory_order_relaxed);
    state.flags = (state.flags & ~3u) | (shared.flags.load(std::memory_order_relaxed) & 3u);
    state.dspBufferLength = shared.dspBufferLength.load(std::memory_order_relaxed);
}

bool IsSpatializer(const AudioEffectDescription& description)
{
    return (description.definition.flags & kAudioEffectIsSpatializer) != 0;
}

AudioSpatializerData* NewSpatializerData()
{
    AudioSpatializerData* data =
        static_cast<AudioSpatializerData*>(CORVA_MALLOC(kMemAudio, sizeof(AudioSpatializerData)));
    std::memset(data, 0, sizeof(*data));
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices start as
    // identity. All else stays zero, the attenuation callback included, until someone sets it.
    for (int i = 0; i < 4; ++i)
    {
        data->listenerMatrix[i * 5] = 1.0f;
        data->sourceMatrix[i * 5] = 1.0f;
    }
    return data;
}

void AddReference(AudioEffectDescription* description)
{
    ++description->referenceCount;
}

// The handle holds one reference and each unit's state another. A handle with two live units
// counts 3; deleting the handle leaves 2, and the description goes with the second unit. Null is
// accepted because a built-in handle has no description.
void DropReference(AudioEffectDescription* description)
{
    if (description == nullptr || --description->referenceCount > 0)
        return;
    for (int i = 0; i < description->kit.numparameters; ++i)
        CORVA_FREE(kMemAudio, const_cast<char*>(description->kit.paramdesc[i].description));
    CORVA_FREE(kMemAudio, description->kit.paramdesc);
    CORVA_FREE(kMemAudio, description->parameters);
    CORVA_FREE(kMemAudio, description);
}

// Does not free the spatializer data. Callers do that first, since deciding whether there is any
// needs the description, which may be freed here.
void FreeState(AudioEffectState* state)
{
    DropReference(state->description);
    CORVA_FREE(kMemAudio, state);
}

// Runs inside CreateDSP's createDSP call. The plugin's create therefore sees the current sample
// rate and buffer length and can fill the spatializer data, but state->dsp is still null.
FMOD_RESULT F_CALLBACK EffectCreate(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = GetState(dspState, state); result != FMOD_OK)
        return result;
    RefreshFromDSPState(*state);
    if (IsSpatializer(*state->description))
        state->spatializerData = NewSpatializerData();
    FMOD_RESULT result = FMOD_OK;
    if (state->description->definition.create != nullptr)
        result = PluginResult(state->description->definition.create(state));
    dspState->plugindata = state;
    return result;
}

FMOD_RESULT F_CALLBACK EffectRelease(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = GetState(dspState, state); result != FMOD_OK)
        return result;
    FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(dspState->instance);
    // Detached before the plugin's release runs; from here on only the local pointer leads to the
    // state.
    dsp->setUserData(nullptr);
    FMOD_RESULT result = FMOD_OK;
    // The plugin's release may still use its state and spatializer data, so both are freed after
    // it, and they are freed even when it reports an error.
    if (state->description->definition.release != nullptr)
        result = PluginResult(state->description->definition.release(state));
    if (IsSpatializer(*state->description))
        CORVA_FREE(kMemAudio, state->spatializerData);
    FreeState(state);
    return result;
}

// As in the callbacks for position and parameters below, a function the plugin left null counts as
// success.
FMOD_RESULT F_CALLBACK EffectReset(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = GetState(dspState, state); result != FMOD_OK)
        return result;
    AudioEffectCallback reset = state->description->definition.reset;
    return reset != nullptr ? PluginResult(reset(state)) : FMOD_OK;
}

FMOD_RESULT F_CALLBACK EffectProcess(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length,
                                     int inChannels, int outChannels)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = GetState(dspState, state); result != FMOD_OK)
        return result;
    RefreshFromDSPState(*state);
    // An effect that mixes into its creator's buffer must not hear a block
    // that was left there when the clock skipped (a pause, a restart).
    const bool clearsCreatorBuffer =
        state->creatorBuffer != nullptr && (state->flags & kAudioEffectStateUsesCreatorBuffer) != 0;
    const size_t creatorFloats = static_cast<size_t>(length) * static_cast<size_t>(std::max(inChannels, 0));
    // Consecutive blocks lie exactly one length apart. With 1024 frames, going from tick 4096 to
    // 5120 keeps the buffer, while going to 7168 gives 3072 and clears it. A clock that went
    // backwards wraps to a huge unsigned difference and clears it too.
    if (clearsCreatorBuffer && state->currentDSPTick - state->previousDSPTick != length)
        std::memset(state->creatorBuffer, 0, creatorFloats * sizeof(float));
    FMOD_RESULT result = FMOD_OK;
    if (state->description->definition.process != nullptr)
        result = PluginResult(state->description->definition.process(state, in, out, length, inChannels, outChannels));
    // Cleared after use as well, so the next block does not mix on top of this one.
    if (clearsCreatorBuffer)
        std::memset(state->creatorBuffer, 0, creatorFloats * sizeof(float));
    state->previousDSPTick = state->currentDSPTick;
    return result;
}

FMOD_RESULT F_CALLBACK EffectSetPosition(FMOD_DSP_STATE* dspState, unsigned int position)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = GetState(dspState, state); result != FMOD_OK)
        return result;
    AudioEffectSetPositionCallback setPosition = state->description->definition.setPosition;
    return setPosition != nullptr ? PluginResult(setPosition(state, position)) : FMOD_OK;
}

FMOD_RESULT F_CALLBACK EffectSetParameter(FMOD_DSP_STATE* dspState, int index, float value)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = GetState(dspState, state); result != FMOD_OK)
        return result;
    AudioEffectSetFloatParameterCallback set = state->description->definition.setFloatParameter;
    return set != nullptr ? PluginResult(set(state, index, value)) : FMOD_OK;
}

FMOD_RESULT F_CALLBACK EffectGetParameter(FMOD_DSP_STATE* dspState, int index, float* value, char* text)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = GetState(dspState, state); result != FMOD_OK)
        return result;
    AudioEffectGetFloatParameterCallback get = state->description->definition.getFloatParameter;
    return get != nullptr ? PluginResult(get(state, index, value, text)) : FMOD_OK;
}

// The size counts the terminator. Null stays null.
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemAudio, size));
    std::memcpy(copy, text, size);
    return copy;
}

// The result carries one reference, which belongs to the caller. The definition is copied by
// value, but the function pointers in it still lead into the plugin.
AudioEffectDescription* BuildDescription(const AudioEffectDefinition& definition)
{
    AudioEffectDescription* description =
        static_cast<AudioEffectDescription*>(CORVA_MALLOC(kMemAudio, sizeof(AudioEffectDescription)));
    std::memset(description, 0, sizeof(*description));
    description->definition = definition;
    std::memcpy(description->kit.name, definition.name, sizeof(description->kit.name));
    // A name that fills the whole array without a terminator loses its last character.
    description->kit.name[sizeof(description->kit.name) - 1] = '\0';
    // Without a parameter array the announced count is ignored, so the kit is told of no
    // parameters.
    const int count = definition.parameterDefinitions != nullptr ? static_cast<int>(definition.numParameters) : 0;
    description->kit.numparameters = count;
    if (count > 0)
    {
        description->kit.paramdesc =
            static_cast<FMOD_DSP_PARAMETERDESC*>(CORVA_MALLOC(kMemAudio, sizeof(FMOD_DSP_PARAMETERDESC) * count));
        description->parameters = static_cast<AudioEffectParameterDefinition*>(
            CORVA_MALLOC(kMemAudio, sizeof(AudioEffectParameterDefinition) * count));
        std::memset(description->kit.paramdesc, 0, sizeof(FMOD_DSP_PARAMETERDESC) * count);
        for (int i = 0; i < count; ++i)
        {
            const AudioEffectParameterDefinition& source = definition.parameterDefinitions[i];
            // The copied record's description pointer still refers to the plugin's text; the kit's
            // entry gets its own copy, which DropReference frees.
            description->parameters[i] = source;
            FMOD_DSP_PARAMETERDESC& kit = description->kit.paramdesc[i];
            kit.defaultval = source.defaultValue;
            kit.min = source.min;
            kit.max = source.max;
            std::memcpy(kit.name, source.name, sizeof(kit.name));
            std::memcpy(kit.label, source.unit, sizeof(kit.label));
            kit.description = CopyText(source.description);
        }
    }
    // Wired for every effect, whichever functions the plugin offers; the null checks sit inside
    // the callbacks.
    description->kit.create = EffectCreate;
    description->kit.release = EffectRelease;
    description->kit.reset = EffectReset;
    description->kit.read = EffectProcess;
    description->kit.setposition = EffectSetPosition;
    description->kit.setparameter = EffectSetParameter;
    description->kit.getparameter = EffectGetParameter;
    description->referenceCount = 1;
    return description;
}

class NativePluginRecordLibraries : public AudioPluginLibraries
{
public:
    int GetLibraryCount() override { return GetNativePluginCount(); }
    int GetEffectDefinitions(int library, AudioEffectDefinition*** definitions) override
    {
        // An array of derived pointers cannot pass as an array of base pointers, so each pointer
        // is converted on its own into this list.
        m_Definitions.clear();
        CorvaAudioEffectDefinition** offered = nullptr;
        const int count = GetNativePluginAudioEffects(library, &offered);
        for (int i = 0; i < count && offered != nullptr; ++i)
            m_Definitions.push_back(offered[i]);
        *definitions = m_Definitions.empty() ? nullptr : m_Definitions.data();
        return int(m_Definitions.size());
    }

private:
    // The last library's definitions as the engine's record; valid until the next call.
    dynamic_array<AudioEffectDefinition*> m_Definitions{kMemAudio};
};
NativePluginRecordLibraries s_NativePluginLibraries;
// Null selects the default above.
AudioPluginLibraries* s_PluginLibraries = nullptr;

// The clock counts sample frames, not floats: a stereo block of 1024 frames adds 1024, though 2048
// floats are copied. EffectProcess relies on that when it compares ticks with its block length.
int MasterClockProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    state->dspState->dspClock.fetch_add(length, std::memory_order_relaxed);
    std::memcpy(out, in, static_cast<size_t>(length) * static_cast<size_t>(std::max(inChannels, 0)) * sizeof(float));
    return 0;
}

AudioEffectDefinition MakeMasterClockDefinition()
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strcpy(definition.name, "MasterDSP");
    definition.process = MasterClockProcess;
    return definition;
}
} // namespace

AudioDSPState& GetAudioDSPState()
{
    return s_DSPState;
}

AudioEffectHandle::AudioEffectHandle(const AudioEffectDefinition& definition)
    : m_Description(BuildDescription(definition)), m_BuiltinType(FMOD_DSP_TYPE_UNKNOWN)
{
}

// A null description marks a built-in unit: GetDefinition then answers null and the destructor has
// nothing to drop.
AudioEffectHandle::AudioEffectHandle(FMOD_DSP_TYPE builtinType) : m_Description(nullptr), m_BuiltinType(builtinType) {}

// Units already created keep working, as their states hold references of their own.
AudioEffectHandle::~AudioEffectHandle()
{
    DropReference(m_Description);
}

const AudioEffectDefinition* AudioEffectHandle::GetDefinition() const
{
    return m_Description != nullptr ? &m_Description->definition : nullptr;
}

FMOD::DSP* CreateDSP(AudioEffectHandle& handle, FMOD::System* system, void* creatorData, float* creatorBuffer,
                     void* secondCreatorData, AudioSpatializerData** spatializerData)
{
    if (system == nullptr)
        return nullptr;
    FMOD::DSP* dsp = nullptr;
    // A built-in unit gets no state: the creator arguments are ignored and spatializerData is left
    // untouched.
    if (handle.m_BuiltinType != FMOD_DSP_TYPE_UNKNOWN)
        return system->createDSPByType(handle.m_BuiltinType, &dsp) == FMOD_OK ? dsp : nullptr;

    AudioEffectDescription* description = handle.m_Description;
    AudioEffectState* state = static_cast<AudioEffectState*>(CORVA_MALLOC(kMemAudio, sizeof(AudioEffectState)));
    std::memset(state, 0, sizeof(*state));
    // Plugins are told 80 bytes, the part laid out for them; the description and dsp fields start
    // at offset 80, beyond it.
    state->structSize = kAudioEffectStatePluginSize;
    state->creatorData = creatorData;
    state->creatorBuffer = creatorBuffer;
    state->secondCreatorData = secondCreatorData;
    state->description = description;
    // Taken before the kit is called, so that FreeState balances it on the failure path as well.
    AddReference(description);
    state->dspState = &s_DSPState;
    state->hostAPIVersion = kAudioEffectHostAPIVersion;
    if ((description->definition.flags & kAudioEffectUsesCreatorBuffer) != 0)
        state->flags |= kAudioEffectStateUsesCreatorBuffer;

    // The kit hands the description's user data to the instance it creates.
    description->kit.userdata = state;
    FMOD_RESULT result = system->createDSP(&description->kit, &dsp);
    // All units of the effect share this one slot, so it holds a state only for the length of the
    // call.
    description->kit.userdata = nullptr;
    if (result != FMOD_OK || dsp == nullptr)
    {
        // The kit does not release a unit whose create failed.
        if (IsSpatializer(*description))
            CORVA_FREE(kMemAudio, state->spatializerData);
        FreeState(state);
        return nullptr;
    }
    state->dsp = dsp;
    // Written only for an effect that has such data; otherwise the caller's variable keeps its
    // value, so set it to null beforehand.
    if (spatializerData != nullptr && state->spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    return dsp;
}

AudioPluginLibraries& GetAudioPluginLibraries()
{
    return s_PluginLibraries != nullptr ? *s_PluginLibraries : s_NativePluginLibraries;
}

// The object is borrowed, not owned: it must outlive its use here.
void SetAudioPluginLibraries(AudioPluginLibraries* libraries)
{
    s_PluginLibraries = libraries;
}

void RefreshAudioEffectList(AudioEffectList& list)
{
    if (list.capacity() == 0)
        list.reserve(1024);
    // Plugin entries start as vanished and must be found again below; built-in entries start as
    // kept.
    for (AudioEffectHandle* handle : list)
        handle->m_StillOffered = handle->GetBuiltinType() != FMOD_DSP_TYPE_UNKNOWN;

    AudioPluginLibraries& libraries = GetAudioPluginLibraries();
    const int libraryCount = libraries.GetLibraryCount();
    for (int library = 0; library < libraryCount; ++library)
    {
        AudioEffectDefinition** definitions = nullptr;
        const int count = libraries.GetEffectDefinitions(library, &definitions);
        for (int i = 0; i < count && definitions != nullptr; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            // Only the name decides. A known entry keeps its first description even if the offered
            // definition has changed, and of two libraries offering one name the first wins.
            // Built-in entries have no definition and never match.
            auto same = std::find_if(list.begin(), list.end(),
                                     [&](const AudioEffectHandle* handle)
                                     {
                                         const AudioEffectDefinition* known = handle->GetDefinition();
                                         return known != nullptr &&
                                                std::strncmp(known->name, definition->name, sizeof(known->name)) == 0;
                                     });
            if (same != list.end())
                (*same)->m_StillOffered = true;
            else
            {
                AudioEffectHandle* handle = CORVA_NEW(AudioEffectHandle, kMemAudio)(*definition);
                handle->m_StillOffered = true;
                // Added at once, so a later definition of the same name in this pass finds it.
                list.push_back(handle);
            }
        }
    }

    for (size_t i = 0; i < list.size();)
    {
        if (list[i]->m_StillOffered)
        {
            ++i;
            continue;
        }
        // The index stays put, because the entry moved into the gap has yet to be checked. With B
        // and D gone from A B C D, removing B gives A D C, then removing D gives A C.
        CORVA_DELETE(list[i], kMemAudio);
        list[i] = list.back();
        list.pop_back();
    }
}

void FindAudioEffectsOfKind(const AudioEffectList& list, uint64_t kindMask, dynamic_array<AudioEffectHandle*>& out)
{
    for (AudioEffectHandle* handle : list)
    {
        // One shared bit is enough: a mask of 6 finds spatializers (2) as well as ambisonic
        // decoders (4).
        const AudioEffectDefinition* definition = handle->GetDefinition();
        if (definition != nullptr && (definition->flags & kindMask) != 0)
            out.push_back(handle);
    }
}

void ReleaseAudioEffectList(AudioEffectList& list)
{
    for (AudioEffectHandle* handle : list)
        CORVA_DELETE(handle, kMemAudio);
    list.clear_dealloc();
}

const AudioEffectDefinition& GetMasterClockDefinition()
{
    // Built on the first call and kept for the rest of the program, so the reference stays valid.
    static const AudioEffectDefinition definition = MakeMasterClockDefinition();
    return definition;
}
