/*
 * Builds known-good mixer constants, checks that they validate, and runs them whole, with single
 * bytes changed and cut short through the same exercise function that replays the stored corpus.
 * The damaged blocks carry no expectation of their own here: what counts is that the exercise gets
 * through them. With the environment variable set, the intact seeds are also written out as files.
 */
#include "fuzz/AudioMixerConstantExercise.h"
#include "tests/Runtime/Audio/AudioMixerTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// Every kind of effect, overrides of every transition type, exposed values.
MixerLayout EveryEffectMixer()
{
    MixerLayout layout;
    layout.groups = {{-1, 0, 1, false, false, false, "Master"},
                   {0, 2, kAudioMixerNone, false, true, false, "Music"},
                   {0, 3, kAudioMixerNone, true, false, true, "Effects"},
                   {2, 4, kAudioMixerNone, false, false, false, "Voices"}};
    // Both lists hold thirteen values, so indices 0 to 12 are valid for groups, effects, exposed
    // values and overrides. The lists must stay equally long, as snapshots of differing sizes are
    // refused.
    std::vector<float> values = {0.0f, 1.0f, -3.0f, -6.0f, -80.0f, 0.0f, -10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
    std::vector<float> other = {-20.0f, 2.0f, 0.0f, 6.0f, 0.0f, -80.0f, -30.0f, 8.0f, 0.0f, 0.0f, 20.0f, 0.0f, 0.5f};
    // An override pairs a transition type with a value index: {4, 3} moves value 3 by type 4. The
    // last snapshot's own type, 9, lies outside the known shapes 0 to 5 and must still validate.
    layout.snapshots = {{values, 0, {}}, {other, 1, {{2, 0}, {3, 2}, {4, 3}}}, {values, 9, {{5, 4}, {0, 5}}}};
    // An entry gives type, group, send target, wet value, dry reference, bypass and parameter
    // values. Targets and references are positions in this list, so the sends to 0 and 1 feed the
    // duck and the receive; inserting an entry above them shifts those numbers.
    layout.effects = {
        {kAudioMixerEffectDuckVolume, 1, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false,
         {6, 7, 8, 9, 10, 11, 12}},
        {kAudioMixerEffectReceive, 2, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
        {kAudioMixerEffectSend, 3, 0, 5, kAudioMixerNone, false, {}},
        {kAudioMixerEffectSend, 3, 1, 5, kAudioMixerNone, true, {}},
        {kAudioMixerEffectAttenuation, 3, kAudioMixerNone, 5, kAudioMixerNone, false, {}},
        {1, 2, kAudioMixerNone, 5, 4, false, {0}},
        {7, 1, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
        {-9, 1, kAudioMixerNone, 5, kAudioMixerNone, false, {}},
        {0, 1, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
        {1000, 1, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
        {1005, 1, kAudioMixerNone, kAudioMixerNone, kAudioMixerNone, false, {}},
    };
    layout.effectNames = {"Not Installed"};
    layout.exposed = {3, 0};
    layout.sidechainBuffers = 2;
    return layout;
}

std::vector<std::pair<std::string, std::vector<uint32_t>>> MixerSeeds()
{
    return {{"three-groups", BuildMixerConstant(ThreeGroupMixer())},
            {"every-effect", BuildMixerConstant(EveryEffectMixer())}};
}

// Set CORVA_AUDIO_MIXER_CORPUS_OUT to a folder to write the seeds anew.
TEST(AudioMixerConstantCorpus, TheSeedsAndTheirDamageAreRefusedOrRunCleanly)
{
    LogCapture quiet;
    const char* folder = std::getenv("CORVA_AUDIO_MIXER_CORPUS_OUT");
    for (const auto& [name, words] : MixerSeeds())
    {
        SCOPED_TRACE(name);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.data());
        const size_t size = words.size() * 4;
        EXPECT_TRUE(ValidateAudioMixerConstant(words.data(), size, nullptr));
        if (folder != nullptr)
        {
            std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        }
        ExerciseAudioMixerConstant(bytes, size);
        // A step of 3 moves through the byte positions of a 32-bit word (0, 3, 2, 1, and again),
        // so high and low bytes of fields both get hit without trying every byte.
        for (size_t i = 0; i < size; i += 3)
        {
            // A new copy each time keeps the damage to one byte.
            std::vector<uint8_t> broken(bytes, bytes + size);
            broken[i] ^= 0xA5;
            ExerciseAudioMixerConstant(broken.data(), broken.size());
        }
        // The cuts cover an empty block, a single byte, a header with nothing behind it, half the
        // data and a block one byte short.
        for (size_t cut : {size_t(0), size_t(1), sizeof(AudioMixerConstant), size / 2, size - 1})
            ExerciseAudioMixerConstant(bytes, cut);
    }
}

TEST(AudioMixerConstantCorpus, EveryInputIsRefusedOrRunsCleanly)
{
    // Requiring more than zero replayed inputs keeps an empty corpus from passing as a success.
    EXPECT_GT(ReplayCorpus("audio-mixer-constant-corpus", ExerciseAudioMixerConstant), 0u);
}
} // namespace
