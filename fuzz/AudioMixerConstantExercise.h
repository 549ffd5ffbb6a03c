/*
 * An input is copied into aligned words, validated, and then run as a live mixer for five short
 * steps. One sound system is made on first use and shared by later inputs, while the mixer memory,
 * the tone and the channels belong to a single call and are torn down at its end.
 */
#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The input as a mixer constant block: checked, and when accepted made into
// the mixer's kit objects on a loopback system, with a constant tone playing
// into every group while it moves through a transition to its last snapshot
// (exposed values set half way), then destroyed.
namespace audiomixerconstantexercise
{
// The static initialiser runs once, so later inputs reuse the system. Loopback output means sound
// is produced only when mixLoopback asks for it; its 512 frames are two blocks of 256.
inline FMOD::System* System()
{
    static FMOD::System* system = []
    {
        FMOD::System* made = nullptr;
        FMOD::System_Create(&made);
        made->setOutput(FMOD_OUTPUTTYPE_LOOPBACK);
        made->setDSPBufferSize(256, 2);
        made->init(16, FMOD_INIT_NORMAL, nullptr);
        return made;
    }();
    return system;
}

inline FMOD::Sound* Tone(FMOD::System* system)
{
    // 4800 samples at 48000 per second last 0.1 seconds, so the sound has to loop to last. The raw
    // data has no header, which is why format, rate and channel count are given here.
    static std::vector<float> samples(4800, 0.5f);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(samples.size() * sizeof(float));
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(samples.data()),
                        FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_LOOP_NORMAL, &info, &sound);
    return sound;
}
} // namespace audiomixerconstantexercise

inline void ExerciseAudioMixerConstant(const uint8_t* data, size_t size)
{
    using namespace audiomixerconstantexercise;
    // Rounding up keeps the last partial word: 5 bytes give 2 words, the final 3 bytes zero. Words
    // also give the block the alignment the cast below needs.
    std::vector<uint32_t> words((size + 3) / 4, 0u);
    if (size != 0)
        std::memcpy(words.data(), data, size);
    // The true size is passed, not the padded one, and the block is viewed as a constant only
    // after it is accepted.
    if (!ValidateAudioMixerConstant(words.data(), size, nullptr))
        return;
    const AudioMixerConstant& constant = *reinterpret_cast<const AudioMixerConstant*>(words.data());
    FMOD::System* system = audiomixerconstantexercise::System();
    AudioMixerMemory* memory = CreateAudioMixerMemory(constant, system, 0, true);
    if (memory == nullptr)
        return;
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    ConnectAudioMixerOutput(constant, *memory, master);
    FMOD::Sound* tone = Tone(system);
    std::vector<FMOD::Channel*> channels;
    // At most 8 of the system's 16 channels are used. Each starts paused so that it joins its
    // group before it is heard.
    for (size_t g = 0; g < memory->groups.size() && g < 8; ++g)
    {
        FMOD::Channel* channel = nullptr;
        if (tone != nullptr && system->playSound(FMOD_CHANNEL_FREE, tone, true, &channel) == FMOD_OK)
        {
            channel->setChannelGroup(memory->groups[g]);
            channel->setPaused(false);
            channels.push_back(channel);
        }
    }
    memory->startValues.assign(memory->currentValues.begin(), memory->currentValues.end());
    // Five updates of 0.25 against a transition time of 1 make 1.25, so the run also goes past the
    // end of the transition.
    memory->targetSnapshot = static_cast<int32_t>(constant.snapshotCount - 1);
    memory->progress = 0.0f;
    memory->transitionTime = 1.0f;
    static std::vector<float> out(2 * 512);
    for (int step = 0; step < 5; ++step)
    {
        if (step == 2)
            for (size_t e = 0; e < memory->exposedValues.size(); ++e)
                memory->exposedValues[e] = -10.0f;
        // The modulo needs at least one group. With three, the steps touch groups 0, 1, 2, 0, 1,
        // muting on even steps and unmuting on odd ones.
        SetAudioMixerGroupMuted(constant, *memory, static_cast<uint32_t>(step % constant.groupCount), step % 2 == 0);
        UpdateAudioMixerMemory(constant, *memory, system, 0.25f, 1e-8f);
        system->mixLoopback(out.data(), 512);
    }
    // Channels stop before the groups they play into are destroyed, and the tone they play is
    // released after both.
    for (FMOD::Channel* channel : channels)
        channel->stop();
    DestroyAudioMixerMemory(memory, constant, system);
    if (tone != nullptr)
        tone->release();
    system->update();
}
