/*
 * Checks sound recipes on their way from JSON text to audio clips that the engine can decode. The
 * synthesiser tests stay with sample vectors: Parsed turns text into a recipe, Render turns it
 * into samples, and Peak, LargestStep and SeamStep measure the result. The build tests run
 * BuildSounds over a folder of recipes, which fills a ContentAssets with clips and one shared
 * stream of encoded bytes; Decode then cuts a clip's range out of that stream and reads it back.
 * Clips stay alive until the fixture goes, while a decoder handed out by Decode is destroyed by
 * the test that asked for it.
 */
#include "tools/DataBuilder/SoundWriter.h"

#include "Platform/SoundKit/KitCore.h"
#include "Platform/SoundKit/KitDecoder.h"
#include "Runtime/Audio/AudioClip.h"
#include "fuzz/SoundRecipeExercise.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/SoundSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

fs::path ContentFolder()
{
    // The content folder is found relative to the test data: for a test data folder a/b/c this
    // gives a/Content, so moving either folder breaks the path.
    return fs::path(TestDataFolder()).parent_path().parent_path() / "Content";
}

// Parses text that is expected to be valid. The checks are EXPECT and ADD_FAILURE because an
// ASSERT cannot be used in a function that returns a value; after a failed parse the caller still
// gets whatever the recipe holds.
soundsynth::Recipe Parsed(const std::string& text)
{
    soundsynth::Recipe recipe;
    std::vector<std::string> errors;
    EXPECT_TRUE(soundsynth::ParseRecipe(text, "Sounds/Test.json", recipe, errors)) << text;
    for (const std::string& error : errors)
        ADD_FAILURE() << error;
    return recipe;
}

// The largest absolute sample, so a negative swing counts like a positive one. An empty vector
// gives 0, the same as silence.
float Peak(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// The largest step between neighbours inside the signal, and the step from
// its last sample round to its first.
float LargestStep(const std::vector<float>& samples)
{
    float step = 0.0f;
    // Starting at 1 gives each sample a left neighbour and leaves the result at 0 for vectors of
    // no or one sample.
    for (size_t i = 1; i < samples.size(); ++i)
        step = std::max(step, std::fabs(samples[i] - samples[i - 1]));
    return step;
}

// Needs at least one sample, since front and back are undefined on an empty vector.
float SeamStep(const std::vector<float>& samples)
{
    return std::fabs(samples.front() - samples.back());
}

// The frames the engine's own Ogg decoder reads from a clip's bytes in the
// stream file.
std::vector<float> Decode(const ContentAssets& assets, const AudioClip& clip, soundkit::Decoder*& opened)
{
    // Failures are reported through the results: frames stay empty and opened stays null when the
    // range or the source is refused, which the callers catch with ASSERT_NE on the decoder.
    const std::vector<uint8_t>& stream = assets.GetStream();
    std::vector<float> frames;
    opened = nullptr;
    // The range must lie inside the stream before a pointer into it is formed below.
    if (clip.m_Resource.m_Offset + clip.m_Resource.m_Size > stream.size())
        return frames;
    soundkit::ByteSource* source = soundkit::KitNew<soundkit::ByteSource>();
    if (source == nullptr)
        return frames;
    if (source->OpenMemory(stream.data() + clip.m_Resource.m_Offset, clip.m_Resource.m_Size) != FMOD_OK)
    {
        // The source was not handed to a decoder yet, so it is released here.
        soundkit::KitDelete(source);
        return frames;
    }
    if (soundkit::OpenOggDecoder(source, &opened) != FMOD_OK || opened == nullptr)
        return frames;
    // The buffer counts samples while Read counts frames: 4096 frames of a stereo sound need 8192
    // floats.
    std::vector<float> chunk(4096 * static_cast<size_t>(opened->channels));
    for (;;)
    {
        uint32_t read = 0;
        const FMOD_RESULT result = opened->Read(chunk.data(), 4096, &read);
        // Appended before the result is looked at, so frames that arrive together with an end
        // status are kept.
        frames.insert(frames.end(), chunk.begin(), chunk.begin() + read * opened->channels);
        // An error ends the loop just as the end of the sound does; a shortened result shows up in
        // the callers' comparisons of the frame count.
        if (result != FMOD_OK || read == 0)
            break;
    }
    return frames;
}

// Gives each test a temporary root with an empty Sounds folder, the layout BuildSounds is pointed
// at, and an owner for the objects made during the build.
class SoundBuildTest : public testing::Test
{
protected:
    // Runs once before the suite's first test, so the object model is up before any clip is
    // created.
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }

    SoundBuildTest()
    {
        std::string pattern = (fs::temp_directory_path() / "corva-sounds-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so pattern must be writable and holds
        // the real folder name only after this call.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "Sounds");
    }
    ~SoundBuildTest() override
    {
        // The objects go while the fixture's members still exist; the ContentAssets locals of the
        // test body, which refer to them, are gone by then.
        m_Made.DestroyAll();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    void Write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before a build reads it.
        std::ofstream(m_Root / "Sounds" / name, std::ios::binary) << text;
    }

    fs::path m_Root;
    // Shared by all builds of one test, so the clips of two builds can be alive side by side.
    BuildObjects m_Made;
};

// One small recipe of every layer kind; each must render the same samples
// every time, at the recipe's length, and not be silent.
struct KindCase
{
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* recipe;
};

// The notes case fills its sound exactly: at tempo 240 a beat lasts 0.25 s, so the last note, two
// beats from beat 2, runs from 0.5 s to 1.0 s, and the final sample must still be 0.
const KindCase kKindCases[] = {
    {"noise", R"({"rate": 8000, "length": 0.2, "layers": [{"kind": "noise", "seed": 7, "decay": 0.05,
                  "lowpass": 1200, "highpass": 100}]})"},
    {"click", R"({"rate": 8000, "length": 0.2, "layers": [{"kind": "click", "bandpass": 600, "q": 5}]})"},
    {"tone", R"({"rate": 8000, "length": 0.25, "layers": [{"kind": "tone", "frequency": 330, "wave": "triangle",
                 "attack": 0.01, "release": 0.05, "tremolo": {"rate": 6, "depth": 0.5}}]})"},
    {"sweep", R"({"rate": 11025, "length": 0.3, "layers": [{"kind": "sweep", "from": 200, "to": 1600,
                  "wave": "saw", "release": 0.1}]})"},
    {"notes", R"({"rate": 8000, "length": 1.0, "layers": [{"kind": "notes", "tempo": 240, "wave": "square",
                  "attack": 0.01, "release": 0.05, "notes": [[0, 1, 60], [1, 1, 64, 0.5], [2, 2, 67]]}]})"},
};

class SoundKindTest : public testing::TestWithParam<KindCase>
{
};

TEST_P(SoundKindTest, RendersTheSameSamplesEveryTimeAtItsLength)
{
    const soundsynth::Recipe recipe = Parsed(GetParam().recipe);
    const std::vector<float> first = soundsynth::Render(recipe);
    // Parsed afresh, so the comparison covers the parser too and no state left in the first recipe
    // can influence the second render.
    const std::vector<float> second = soundsynth::Render(Parsed(GetParam().recipe));
    // Compared exactly, without a tolerance: the same recipe has to give identical floats.
    EXPECT_EQ(first, second);
    // The count is rounded, not cut off: the sweep's 0.3 s at 11025 Hz come to 3307.5 samples,
    // whereas the tone's 0.25 s at 8000 Hz are an even 2000.
    EXPECT_EQ(first.size(), static_cast<size_t>(std::lround(recipe.length * recipe.rate)));
    // Normalised to the default peak, and a one-shot ends at rest.
    EXPECT_NEAR(Peak(first), 0.8f, 1e-4f);
    EXPECT_EQ(first.back(), 0.0f);
}

// The name generator puts the kind into the test name in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Kinds, SoundKindTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(SoundSynthTest, NoiseFollowsItsSeedAndLayersMixAtTheirStart)
{
    // Builds the same recipe with a different seed each time, so any difference between two
    // results comes from the seed.
    auto noise = [](int seed)
    {
        return soundsynth::Render(Parsed(R"({"rate": 8000, "length": 0.1, "layers": [{"kind": "noise", "seed": )" +
                                         std::to_string(seed) + "}]}"));
    };
    EXPECT_NE(noise(3), noise(4));

    // A tone starting at 0.5 s leaves the first half silent.
    const std::vector<float> late = soundsynth::Render(Parsed(
        R"({"rate": 8000, "length": 1, "layers": [{"kind": "tone", "frequency": 200, "start": 0.5, "attack": 0.01}]})"));
    // At 8000 Hz, 0.5 s is sample 4000. The peak before it must be exactly 0, so not even a faint
    // lead-in is allowed.
    EXPECT_EQ(Peak(std::vector<float>(late.begin(), late.begin() + 4000)), 0.0f);
    EXPECT_GT(Peak(std::vector<float>(late.begin() + 4000, late.end())), 0.5f);
}

// A loop's last sample must join its first like any two neighbours: a tone
// that does not fit whole cycles into the loop, a filter still ringing at
// the end and a note crossing the end would each click there.
TEST(SoundSynthTest, LoopsJoinTheirEndToTheirStartWithoutAStep)
{
    // Each loop hits one of the cases above. The tone makes 100.7 cycles and its tremolo 2.6 in
    // the one second. The noise goes through a low filter. The note starts at beat 1.5, which at
    // tempo 120 is 0.75 s, and lasts 0.5 s, so it ends at 1.25 s, before its release is even
    // counted.
    const char* const loops[] = {
        R"({"rate": 8000, "length": 1, "loop": true, "layers": [{"kind": "tone", "frequency": 100.7,
            "tremolo": {"rate": 2.6, "depth": 0.8}}]})",
        R"({"rate": 8000, "length": 1, "loop": true, "layers": [{"kind": "noise", "seed": 5, "lowpass": 150}]})",
        R"({"rate": 8000, "length": 1, "loop": true, "layers": [{"kind": "notes", "tempo": 120, "attack": 0.05,
            "release": 0.2, "notes": [[1.5, 1, 57]]}]})",
    };
    for (const char* text : loops)
    {
        const std::vector<float> samples = soundsynth::Render(Parsed(text));
        // The signal is its own yardstick: the seam must be smaller than the largest step found
        // inside. As the comparison is strict, a silent render fails it as well.
        EXPECT_LT(SeamStep(samples), LargestStep(samples)) << text;
        EXPECT_GT(Peak(samples), 0.5f) << text;
    }
}

// A sharp band-pass rings for long after its click: the ring must die away
// on its own, never be cut off while still loud (a click of its own).
TEST(SoundSynthTest, FiltersRingOutWithoutBeingCutOff)
{
    // The click lasts 0.01 s, or 80 samples, while the 40 Hz band-pass goes on ringing far beyond
    // it in the 24000 samples of the sound.
    const std::vector<float> samples = soundsynth::Render(Parsed(
        R"({"rate": 8000, "length": 3, "layers": [{"kind": "click", "length": 0.01, "bandpass": 40, "q": 40}]})"));
    // Begins at sample 80, after the click itself, so the yardstick is the ringing and not the
    // much steeper click.
    const std::vector<float> early(samples.begin() + 80, samples.begin() + 800);
    const std::vector<float> later(samples.begin() + 800, samples.end());
    // A dying ring only gets flatter, whereas a cut from a loud sample to silence would put a
    // large step into the later part.
    EXPECT_LE(LargestStep(later), LargestStep(early));
}

// Refused recipes name the file, where the fault is and why.
struct BadCase
{
    const char* recipe;
    // The beginning of the message, not all of it, so the wording after it can change freely.
    const char* error;
};

// Layers and notes are counted from 0 and lines from 1, so the unknown kind in the second layer is
// reported as layer 1. Several cases sit just past a limit: at rate 8000 half the rate is 4000,
// which refuses a 5000 Hz tone and already a 3990 Hz low-pass. At tempo 60 beat 1 falls on 1 s,
// the very end of the sound. At tempo 20 a beat is 3 s, so 11 beats make 33 s, over the 30
// allowed.
const BadCase kBadCases[] = {
    {"{\n\"length\": 1,\n\"layers\": [\n}", "Sounds/Test.json: line 4: "},
    {"[1, 2]", "Sounds/Test.json: line 1: a recipe is an object"},
    {R"({"layers": [{"kind": "noise"}]})", "Sounds/Test.json: recipe: \"length\" is missing"},
    {R"({"length": 0, "layers": [{"kind": "noise"}]})", "Sounds/Test.json: recipe: \"length\" is not above 0"},
    {R"({"length": 1, "rate": 1000, "layers": [{"kind": "noise"}]})", "Sounds/Test.json: recipe: \"rate\" is not"},
    {R"({"length": 1, "lenght": 2, "layers": [{"kind": "noise"}]})",
     "Sounds/Test.json: recipe: unknown key \"lenght\""},
    {R"({"length": 1, "layers": []})", "Sounds/Test.json: recipe: \"layers\" is not a list of layers"},
    {R"({"length": 1, "layers": [{"kind": "noise"}, {"kind": "hum"}]})", "Sounds/Test.json: layer 1: \"kind\" is none"},
    {R"({"length": 1, "layers": [{"kind": "noise"}, 3]})", "Sounds/Test.json: layer 1: a layer is not an object"},
    {R"({"length": 1, "layers": [{"kind": "tone"}]})", "Sounds/Test.json: layer 0: a tone needs a \"frequency\""},
    {R"({"length": 1, "rate": 8000, "layers": [{"kind": "tone", "frequency": 5000}]})",
     "Sounds/Test.json: layer 0: \"frequency\" 5000.000000 is outside"},
    {R"({"length": 1, "layers": [{"kind": "sweep", "from": 100}]})", "Sounds/Test.json: layer 0: a sweep needs"},
    {R"({"length": 1, "rate": 8000, "layers": [{"kind": "noise", "lowpass": 3990}]})",
     "Sounds/Test.json: layer 0: \"lowpass\" 3990.000000 is outside"},
    {R"({"length": 1, "layers": [{"kind": "noise", "seed": 0}]})", "Sounds/Test.json: layer 0: \"seed\" is not"},
    {R"({"length": 1, "layers": [{"kind": "noise", "gain": "loud"}]})",
     "Sounds/Test.json: layer 0: \"gain\" is not a number"},
    {R"({"length": 1, "layers": [{"kind": "noise", "start": 2}]})", "Sounds/Test.json: layer 0: \"start\""},
    {R"({"length": 1, "layers": [{"kind": "notes", "notes": [[0, 1, 60]]}]})",
     "Sounds/Test.json: layer 0: notes need a \"release\""},
    {R"({"length": 1, "layers": [{"kind": "notes", "release": 0.1, "notes": [[0, 1, 60], [1, 0, 60]]}]})",
     "Sounds/Test.json: layer 0 note 1: a note lasts no beats"},
    {R"({"length": 1, "layers": [{"kind": "notes", "release": 0.1, "tempo": 60, "notes": [[0, 1, 60], [1, 1, 60]]}]})",
     "Sounds/Test.json: layer 0 note 1: the note starts after the sound ends"},
    {R"({"length": 1, "layers": [{"kind": "notes", "release": 0.1, "tempo": 20, "notes": [[0, 11, 60]]}]})",
     "Sounds/Test.json: layer 0 note 0: the note lasts over 30 seconds"},
    {R"({"length": 1, "layers": [{"kind": "notes", "release": 0.1, "notes": [[0, 1]]}]})",
     "Sounds/Test.json: layer 0 note 0: a note is"},
    {R"({"length": 1, "layers": [{"kind": "noise", "tremolo": {"rate": 3, "depth": 2}}]})",
     "Sounds/Test.json: layer 0: \"tremolo depth\""},
};

class BadRecipeTest : public testing::TestWithParam<BadCase>
{
};

TEST_P(BadRecipeTest, IsRefusedWithFilePlaceAndReason)
{
    soundsynth::Recipe recipe;
    std::vector<std::string> errors;
    EXPECT_FALSE(soundsynth::ParseRecipe(GetParam().recipe, "Sounds/Test.json", recipe, errors));
    // Stops here when there is no error, because the message below reads errors.front().
    ASSERT_FALSE(errors.empty());
    const std::string expected = GetParam().error;
    // One matching error is enough, so a recipe may draw further errors. Searching with rfind from
    // position 0 matches at the start of the text alone.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [&](const std::string& error) { return error.rfind(expected, 0) == 0; }))
        << "wanted " << expected << ", got " << errors.front();
}

// Without a name generator the cases are named by index, so inserting one in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Recipes, BadRecipeTest, testing::ValuesIn(kBadCases));

TEST(SoundRecipeCorpusTest, EveryInputIsRefusedWithAReasonOrRendersWithinItsPeak)
{
    EXPECT_GT(ReplayCorpus("sound-recipe-corpus", ExerciseSoundRecipe), 0u);
}

TEST_F(SoundBuildTest, ClipsDecodeThroughTheEnginesDecoderToTheirLength)
{
    Write("Blip.json", R"({"rate": 16000, "length": 0.5, "layers": [{"kind": "tone", "frequency": 500,
                           "attack": 0.01, "release": 0.1}]})");
    // Gives no rate, so the 22050 expected below checks the default, and mixes two layers in a
    // streamed loop.
    Write("Hum.json", R"({"length": 2, "loop": true, "streamed": true, "layers": [{"kind": "tone",
                          "frequency": 110}, {"kind": "noise", "seed": 9, "lowpass": 300, "gain": 0.3}]})");
    ContentAssets assets;
    std::vector<std::string> errors;
    const bool built = BuildSounds(m_Root.string(), m_Made, assets, errors);
    for (const std::string& error : errors)
        ADD_FAILURE() << error;
    ASSERT_TRUE(built);
    ASSERT_EQ(assets.GetEntries().size(), 2u);

    // The name is the recipe's path without its extension. A load type of 2 is expected for the
    // recipe marked as streamed and 0 for the other.
    const struct
    {
        const char* name;
        int rate;
        float seconds;
        int loadType;
    } expected[] = {{"Sounds/Blip", 16000, 0.5f, 0}, {"Sounds/Hum", 22050, 2.0f, 2}};
    for (const auto& want : expected)
    {
        SCOPED_TRACE(want.name);
        // The cast gives null both when the name is not found and when the object is not a clip,
        // so one check covers both.
        AudioClip* clip = dynamic_cast<AudioClip*>(assets.Find(want.name));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->m_Channels, 1);
        EXPECT_EQ(clip->m_Frequency, want.rate);
        EXPECT_FLOAT_EQ(clip->m_Length, want.seconds);
        EXPECT_EQ(clip->m_LoadType, want.loadType);
        EXPECT_EQ(clip->m_Resource.m_Source, ContentAssets::kStreamFile);
        // Clips share one stream, and each has to start on a 16-byte boundary whatever the length
        // of the clip before it.
        EXPECT_EQ(clip->m_Resource.m_Offset % 16, 0u);

        soundkit::Decoder* decoder = nullptr;
        const std::vector<float> frames = Decode(assets, *clip, decoder);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->channels, 1);
        EXPECT_EQ(decoder->rate, want.rate);
        // 8000 frames for the blip and 44100 for the hum. Both the length the decoder states and
        // the frames it really delivers must match.
        const uint64_t length = static_cast<uint64_t>(std::lround(want.seconds * want.rate));
        EXPECT_EQ(decoder->lengthFrames, length);
        EXPECT_EQ(frames.size(), length);
        EXPECT_GT(Peak(frames), 0.5f);
        soundkit::DestroyDecoder(decoder);
    }
}

TEST_F(SoundBuildTest, RefusedRecipesAreNamedAndNothingOfThemIsRegistered)
{
    // The one valid recipe among refused ones: it must still be registered although the build as a
    // whole returns false.
    Write("Good.json", R"({"length": 0.1, "layers": [{"kind": "click", "bandpass": 900}]})");
    Write("Broken.json", R"({"length": 0.1, "layers": [{"kind": "tone"}]})");
    Write("Mute.json", R"({"length": 0.1, "layers": [{"kind": "noise", "gain": 0}]})");
    Write("Two words.json", R"({"length": 0.1, "layers": [{"kind": "click"}]})");
    // Not a .json file, so it must be passed over without an error; the count of three below
    // depends on that.
    Write("Notes.txt", "not a recipe");
    ContentAssets assets;
    std::vector<std::string> errors;
    EXPECT_FALSE(BuildSounds(m_Root.string(), m_Made, assets, errors));
    ASSERT_EQ(errors.size(), 3u);
    // The errors are expected in the order of the file names: Broken, Mute, Two words.
    EXPECT_EQ(errors[0].rfind("Sounds/Broken.json: layer 0: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Sounds/Mute.json: recipe: it renders silent");
    EXPECT_EQ(errors[2].rfind("Sounds/Two words.json: recipe: ", 0), 0u) << errors[2];
    ASSERT_EQ(assets.GetEntries().size(), 1u);
    EXPECT_EQ(assets.GetEntries()[0].name, "Sounds/Good");

    // A name already taken by another producer is refused, not doubled.
    ContentAssets taken;
    AudioClip* other = m_Made.New<AudioClip>();
    ASSERT_NE(other, nullptr);
    taken.Add("Sounds/Good", *other);
    // With the refused recipes gone, the name clash is the one error left to report.
    fs::remove(m_Root / "Sounds" / "Broken.json");
    fs::remove(m_Root / "Sounds" / "Mute.json");
    fs::remove(m_Root / "Sounds" / "Two words.json");
    // Emptied so that the count below covers the second build alone.
    errors.clear();
    EXPECT_FALSE(BuildSounds(m_Root.string(), m_Made, taken, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Sounds/Good.json: recipe: the name Sounds/Good is taken");
    // The refusal must leave no encoded bytes behind that no clip would refer to.
    EXPECT_TRUE(taken.GetStream().empty());
}

// The game's own recipes: all build, twice to the same bytes, every clip
// sounds, and every loop joins up seamlessly as the engine decodes it.
TEST_F(SoundBuildTest, TheGamesSoundsBuildTheSameEveryTimeAndLoopSeamlessly)
{
    ContentAssets first, second;
    std::vector<std::string> errors;
    const bool built = BuildSounds(ContentFolder().string(), m_Made, first, errors);
    for (const std::string& error : errors)
        ADD_FAILURE() << error;
    ASSERT_TRUE(built);
    ASSERT_TRUE(BuildSounds(ContentFolder().string(), m_Made, second, errors));
    // Comparing the whole stream covers the encoded bytes and the placing of the clips in it.
    EXPECT_EQ(first.GetStream(), second.GetStream());
    ASSERT_EQ(first.GetEntries().size(), second.GetEntries().size());

    for (const ContentAssets::Entry& entry : first.GetEntries())
    {
        SCOPED_TRACE(entry.name);
        // A cast to a reference throws std::bad_cast if an entry is not a clip, which fails the
        // test.
        const AudioClip& clip = dynamic_cast<const AudioClip&>(*entry.object);
        soundkit::Decoder* decoder = nullptr;
        const std::vector<float> frames = Decode(first, clip, decoder);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->lengthFrames, static_cast<uint64_t>(std::lround(clip.m_Length * clip.m_Frequency)));
        EXPECT_GT(Peak(frames), 0.2f);
        soundkit::DestroyDecoder(decoder);

        // Relies on the clip's own name being the bare file name, without the Sounds/ prefix that
        // the entry's name carries.
        const fs::path recipePath = ContentFolder() / "Sounds" / (clip.GetName() + std::string(".json"));
        std::ifstream in(recipePath);
        // The extra parentheses keep this from being read as the declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const soundsynth::Recipe recipe = Parsed(text);
        if (recipe.loop)
        {
            // The rendered loop joins exactly; the decoded one within what
            // the codec changes of any sample.
            const std::vector<float> rendered = soundsynth::Render(recipe);
            EXPECT_LT(SeamStep(rendered), LargestStep(rendered));
            // The loop below indexes both vectors with one counter, so unequal lengths must stop
            // the test.
            ASSERT_EQ(frames.size(), rendered.size());
            // The largest change the codec made to any one sample of this clip, measured and not
            // assumed.
            float codecError = 0.0f;
            for (size_t i = 0; i < frames.size(); ++i)
                codecError = std::max(codecError, std::fabs(frames[i] - rendered[i]));
            // Both ends of the seam can be off by the codec error, in opposite directions, hence
            // twice its size. With a largest step of 0.05 and an error of 0.01 the limit is 0.07.
            EXPECT_LT(SeamStep(frames), LargestStep(rendered) + 2.0f * codecError);
        }
    }
}
} // namespace
