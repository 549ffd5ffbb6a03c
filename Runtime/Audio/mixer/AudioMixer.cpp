/*
 * Keeps one mixer's data block and its live FMOD state, and guards the calls into the runtime
 * functions. SetConstant has to accept a block first; CreateRuntimeMemory then builds the state,
 * FinishRuntimeSetup and ApplyInitialState complete it, and UpdateRuntime moves it on. Transitions
 * and exposed values are written into that state and take effect with the next update. Mute and
 * solo requests are stored apart from the effective mute, which arrives through SetGroupMuted.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>
#include <limits>
#include <utility>

AudioMixer::AudioMixer(const char* name)
    : m_Name(name != nullptr ? name : "", kMemAudio), m_Constant(kMemAudio), m_GroupInstanceIDs(kMemAudio),
      m_Mute(kMemAudio), m_Solo(kMemAudio)
{
    if (AudioManager* manager = GetAudioManager())
        manager->AddMixer(*this);
}

AudioMixer::~AudioMixer()
{
    // The registry lets go of the mixer before its state is torn down; the unlinking that follows
    // also runs when there is no manager.
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveMixer(*this);
    m_MixerNode.RemoveFromList();
    ReleaseRuntimeMemory();
}

bool AudioMixer::SetConstant(const void* block, size_t size)
{
    // The old state goes first, while m_Constant still holds the block it was built from:
    // DestroyAudioMixerMemory reads the effect count there.
    ReleaseRuntimeMemory();
    m_Constant.clear();
    m_Mute.clear();
    m_Solo.clear();
    dynamic_array<uint32_t> copy(kMemAudio);
    // Rounded up to whole words, so 10 bytes take 3 words, which also gives the alignment the
    // validator asks for. The validator still gets the true size, so padding does not count as
    // data.
    copy.resize((size + 3) / 4, 0u);
    if (size != 0 && block != nullptr)
        std::memcpy(copy.data(), block, size);
    core::string why(kMemTempAlloc);
    if (block == nullptr || !ValidateAudioMixerConstant(copy.data(), size, &why))
    {
        LogReportFormat(kLogModeError, 0, "AudioMixer %s: the mixer data is refused: %s.", m_Name.c_str(),
                        why.c_str());
        return false;
    }
    m_Constant = std::move(copy);
    const AudioMixerConstant& constant = *GetConstant();
    m_Mute.resize(constant.groupCount, static_cast<uint8_t>(0));
    m_Solo.resize(constant.groupCount, static_cast<uint8_t>(0));
    for (uint32_t i = 0; i < constant.groupCount; ++i)
    {
        m_Mute[i] = GetMixerGroup(constant, i).mute;
        m_Solo[i] = GetMixerGroup(constant, i).solo;
    }
    return true;
}

const AudioMixerConstant* AudioMixer::GetConstant() const
{
    return m_Constant.empty() ? nullptr : reinterpret_cast<const AudioMixerConstant*>(m_Constant.data());
}

void AudioMixer::SetSuspend(bool enabled, float thresholdDecibels)
{
    // The flag is read when CreateRuntimeMemory runs; a later change does not reach state that
    // already exists.
    m_SuspendEnabled = enabled;
    m_SuspendThreshold = thresholdDecibels;
}

void AudioMixer::SetOutput(IAudioMixer* mixer, const AudioMixerGroupID& group)
{
    m_Output = mixer;
    m_OutputGroup = group;
}

void AudioMixer::BeginTransition(float seconds)
{
    // Starting from the current values lets a transition that is interrupted halfway go on from
    // there without a jump. Callers have checked that m_Memory exists.
    m_Memory->startValues.assign(m_Memory->currentValues.begin(), m_Memory->currentValues.end());
    m_Memory->progress = 0.0f;
    m_Memory->transitionTime = seconds;
}

void AudioMixer::TransitionToSnapshot(int snapshot, float seconds)
{
    const AudioMixerConstant* constant = GetConstant();
    if (m_Memory == nullptr || constant == nullptr || snapshot < 0 ||
        static_cast<uint32_t>(snapshot) >= constant->snapshotCount)
        return;
    BeginTransition(seconds);
    m_Memory->blending = false;
    m_Memory->targetSnapshot = snapshot;
}

void AudioMixer::TransitionToSnapshots(const int* snapshots, const float* weights, size_t count, float seconds)
{
    const AudioMixerConstant* constant = GetConstant();
    if (m_Memory == nullptr || constant == nullptr)
        return;
    const uint32_t parameters = m_Memory->parameterCount;
    dynamic_array<float> blend(kMemTempAlloc);
    blend.resize(parameters, 0.0f);
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        // A NaN weight fails this comparison too, so it is skipped along with zero and negative
        // ones.
        if (snapshots[i] < 0 || static_cast<uint32_t>(snapshots[i]) >= constant->snapshotCount ||
            !(weights[i] > 0.0f))
            continue;
        const float* values = GetMixerSnapshotValues(GetMixerSnapshot(*constant, static_cast<uint32_t>(snapshots[i])));
        for (uint32_t p = 0; p < parameters; ++p)
            blend[p] += values[p] * weights[i];
        total += weights[i];
    }
    if (!(total > 0.0f))
        return;
    // Dividing by the sum normalises the weights: values -20 and 0 with weights 1 and 3 give -5.
    // Nothing in m_Memory has changed before this point, so a call without a usable weight leaves
    // a running transition alone.
    for (uint32_t p = 0; p < parameters; ++p)
        m_Memory->blendValues[p] = blend[p] / total;
    BeginTransition(seconds);
    m_Memory->blending = true;
}

bool AudioMixer::SetExposedValue(uint32_t exposedIndex, float value)
{
    if (m_Memory == nullptr || exposedIndex >= m_Memory->exposedValues.size())
        return false;
    // The list is sized with the runtime memory, so a value set here is lost when that memory is
    // released.
    m_Memory->exposedValues[exposedIndex] = value;
    return true;
}

void AudioMixer::SetGroupMute(uint32_t group, bool mute)
{
    if (group >= m_Mute.size())
        return;
    m_Mute[group] = mute ? 1 : 0;
    if (AudioManager* manager = GetAudioManager())
        manager->UpdateMixerMuteSolo(*this);
}

void AudioMixer::SetGroupSolo(uint32_t group, bool solo)
{
    if (group >= m_Solo.size())
        return;
    m_Solo[group] = solo ? 1 : 0;
    if (AudioManager* manager = GetAudioManager())
        manager->UpdateMixerMuteSolo(*this);
}

bool AudioMixer::CreateRuntimeMemory(FMOD::System* system)
{
    const AudioMixerConstant* constant = GetConstant();
    if (constant == nullptr || system == nullptr)
        return false;
    m_Memory = CreateAudioMixerMemory(*constant, system, m_InitialSnapshot, m_SuspendEnabled);
    m_System = m_Memory != nullptr ? system : nullptr;
    return m_Memory != nullptr;
}

void AudioMixer::FinishRuntimeSetup()
{
    UpdateAudioMixerEffectBypass(*GetConstant(), *m_Memory);
}

void AudioMixer::ApplyInitialState()
{
    // A transition time of zero makes the update jump straight to the target snapshot, and a
    // threshold of zero keeps it from suspending the mixer.
    m_Memory->progress = 1.0f;
    m_Memory->transitionTime = 0.0f;
    UpdateAudioMixerMemory(*GetConstant(), *m_Memory, m_System, 0.0f, 0.0f);
}

void AudioMixer::ReleaseRuntimeMemory()
{
    if (m_Memory == nullptr)
        return;
    DestroyAudioMixerMemory(m_Memory, *GetConstant(), m_System);
    m_Memory = nullptr;
    m_System = nullptr;
}

void AudioMixer::GetGroupMuteSolo(dynamic_array<MixerGroupMuteSolo>& groups) const
{
    groups.clear();
    const AudioMixerConstant* constant = GetConstant();
    if (constant == nullptr)
        return;
    // SetConstant sized m_Mute and m_Solo to groupCount, so one index serves all three lists.
    for (uint32_t i = 0; i < constant->groupCount; ++i)
        groups.push_back(MixerGroupMuteSolo{GetMixerGroup(*constant, i).parent, m_Mute[i] != 0, m_Solo[i] != 0});
}

void AudioMixer::SetGroupMuted(size_t groupIndex, bool muted)
{
    if (m_Memory != nullptr)
        SetAudioMixerGroupMuted(*GetConstant(), *m_Memory, static_cast<uint32_t>(groupIndex), muted);
}

void AudioMixer::UpdateRuntime(float deltaTime, float suspendThreshold)
{
    if (m_Memory != nullptr)
        UpdateAudioMixerMemory(*GetConstant(), *m_Memory, m_System, deltaTime, suspendThreshold);
}

bool AudioMixer::GetOutputGroup(IAudioMixer*& mixer, AudioMixerGroupID& group) const
{
    // Both outputs are written even when the result is false.
    mixer = m_Output;
    group = m_OutputGroup;
    return m_Output != nullptr;
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const AudioMixerGroupID& group)
{
    // A muted group yields the shared mute group; null stands for no runtime memory, an unknown ID
    // or a group FMOD could not create.
    return m_Memory != nullptr ? GetAudioMixerGroupChannelGroup(*GetConstant(), *m_Memory, group) : nullptr;
}

void AudioMixer::ConnectOutput(FMOD::ChannelGroup* target)
{
    if (m_Memory != nullptr)
        ConnectAudioMixerOutput(*GetConstant(), *m_Memory, target);
}

bool AudioMixer::OwnsGroup(int32_t groupInstanceID) const
{
    for (int32_t id : m_GroupInstanceIDs)
        if (id == groupInstanceID)
            return true;
    return false;
}
