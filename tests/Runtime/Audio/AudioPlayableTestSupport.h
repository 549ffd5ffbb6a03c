#pragma once

#include "Runtime/Audio/Director/AudioClipPlayable.h"
#include "Runtime/Audio/Director/AudioMixerPlayable.h"
#include "Runtime/Audio/Director/AudioPlayableOutput.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/PlayableConnections.h"
#include "Runtime/Director/PlayableGraph.h"
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

#include <string>
#include <vector>

inline constexpr uint32_t kPlayableTestRate = 48000;

// A started audio manager on the loopback output and a playing graph of the
// director runtime; each graph frame is evaluated at the kit's clock and then
// handed to the audio outputs' stage function, as the runtime does.
class AudioPlayableTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        DestroyDirectorRuntime();
        CreateDirectorRuntime();
        runtime = GetDirectorRuntime();
        graph = CreatePlayableGraph(*runtime);
        graphHandle = GetGraphHandle(*graph);
        graph->Play();
        runtime->ProcessGraphCommands();
        // A frame at clock 0 is one with nothing pending: start past it.
        Render(256);
    }

    void TearDown() override
    {
        {
            LogCapture quiet;
            DestroyGraph(graphHandle);
            runtime->ProcessGraphCommands();
            DestroyDirectorRuntime();
            CreateDirectorRuntime();
        }
        AudioSourceTest::TearDown();
    }

    uint64_t KitClock() const
    {
        unsigned int hi = 0, lo = 0;
        manager->GetFMODSystem()->getDSPClock(&hi, &lo);
        return (uint64_t(hi) << 32) | lo;
    }

    // One evaluated frame, then the audio update that follows it; returns the
    // clock the frame was evaluated at.
    uint64_t GraphFrame(double delta = 0.0)
    {
        const uint64_t clock = KitClock();
        graph->StepFrameId();
        EvaluateGraphPass(*graph, kEvaluatePass, clock, kPlayableTestRate, delta);
        dynamic_array<PlayableOutput*> audioOutputs(kMemTempAlloc);
        for (ListNode<PlayableOutput>* node = graph->GetOutputs().begin(); node != graph->GetOutputs().end();
             node = node->GetNext())
        {
            PlayableOutput* output = node->GetOwner();
            if (output->IsChanged())
            {
                output->OnTopologyChanged();
                output->SetChanged(false);
            }
            audioOutputs.push_back(output);
        }
        AudioPlayableOutput::OnApplyFMOD(audioOutputs);
        // The next frame's audio update, which gives a new channel its kit
        // channel once the clip's sound has loaded.
        manager->Update();
        return clock;
    }

    AudioPlayableOutput& NewOutput(Playable* source, AudioSource* target)
    {
        AudioPlayableOutput* output = CreateAudioOutput(*graph, "Audio");
        output->SetSourcePlayable(source);
        output->SetTarget(target);
        return *output;
    }

    // A mono clip rising from 0 by 1/65536 a sample: its sound tells the
    // position it started from.
    AudioClip* MakeRampClip(unsigned int frames)
    {
        std::vector<float> samples(frames);
        for (unsigned int i = 0; i < frames; ++i)
            samples[i] = float(i) / 65536.0f;
        const std::string name = "ramp" + std::to_string(clips.size()) + ".wav";
        const std::vector<uint8_t> wav = MakeWav(samples);
        const std::string path = WriteFile(name, wav);
        AudioClip* clip = NewTestObject<AudioClip>();
        clip->Reset();
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        clip->m_Frequency = 48000;
        clip->m_Channels = 1;
        clip->m_Length = float(frames) / 48000.0f;
        clip->m_BitsPerSample = 16;
        clips.push_back(clip);
        return clip;
    }

    static FMOD::ChannelGroup* ChannelGroupOf(const AudioClipPlayable& playable)
    {
        FMOD::ChannelGroup* group = nullptr;
        if (SoundChannelInstance* instance = playable.GetChannel().GetInstance())
            if (instance->GetFMODChannel() != nullptr)
                instance->GetFMODChannel()->getChannelGroup(&group);
        return group;
    }

    static FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        if (group != nullptr)
            group->getParentGroup(&parent);
        return parent;
    }

    static bool GroupIsAlive(FMOD::ChannelGroup* group)
    {
        int count = 0;
        return group != nullptr && group->getNumChannels(&count) == FMOD_OK;
    }

    static uint64_t Delay(const AudioClipPlayable& playable, FMOD_DELAYTYPE type)
    {
        unsigned int hi = 0, lo = 0;
        if (SoundChannelInstance* instance = playable.GetChannel().GetInstance())
            instance->getDelay(type, &hi, &lo);
        return (uint64_t(hi) << 32) | lo;
    }

    static unsigned int ChannelPosition(const AudioClipPlayable& playable) { return PositionOf(playable.GetChannel()); }

    // The mean of the left channel over a run of frames.
    double MeanLeft(const std::vector<float>& samples, size_t from, size_t count) const
    {
        const int channels = OutputChannels();
        double sum = 0.0;
        for (size_t frame = from; frame < from + count; ++frame)
            sum += samples[frame * channels];
        return sum / double(count);
    }

    DirectorRuntime* runtime = nullptr;
    PlayableGraph* graph = nullptr;
    PlayableGraphHandle graphHandle{};
};
