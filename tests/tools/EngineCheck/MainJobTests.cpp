// The main job as scripts/play runs it: corva-databuild writes a Data
// folder, corva-enginecheck starts the engine on it. Both run as programs of
// their own, so that each starts and stops the engine in a fresh process.
#include "tests/TestSupport/DataArchive.h"
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/SharedBuilds.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The lines without the reports of script classes and methods that the
// engine assembly does not have yet (each report: the text, its empty stack
// trace, its file and line, an empty line), and how many there were.
std::vector<std::string> WithoutLookupReports(const std::vector<std::string>& lines, int* reports = nullptr)
{
    std::vector<std::string> kept;
    int count = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].rfind("Unable to find ", 0) != 0)
        {
            kept.push_back(lines[i]);
            continue;
        }
        ++count;
        while (i + 1 < lines.size() && !lines[i + 1].empty())
            ++i;
        ++i;
    }
    if (reports != nullptr)
        *reports = count;
    return kept;
}

// The lines the first scene's script gives each frame of the run, taken out
// of the others. The script plays its clip once from its start on, so the
// source plays in its first frame; the clip may end (as the device-less
// output mixes in real time) and then the source plays no more.
std::vector<std::string> TakeClipScriptLines(std::vector<std::string>& lines)
{
    const std::string prefix = "Script PlayClipOnce, frame ";
    std::vector<std::string> taken;
    const auto end = std::stable_partition(lines.begin(), lines.end(),
                                           [&](const std::string& line) { return line.rfind(prefix, 0) != 0; });
    taken.assign(end, lines.end());
    lines.erase(end, lines.end());
    return taken;
}

void ExpectClipScript(const std::vector<std::string>& lines)
{
    ASSERT_EQ(30u, lines.size());
    int lastUpdates = 0;
    bool wasPlaying = true;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int frame = 0, updates = 0;
        float length = 0.0f;
        char playing[8] = {};
        ASSERT_EQ(4, std::sscanf(lines[i].c_str(),
                                 "Script PlayClipOnce, frame %d: clip length %f s, isPlaying %7[a-z], %d updates",
                                 &frame, &length, playing, &updates))
            << lines[i];
        EXPECT_EQ(int(i) + 1, frame) << lines[i];
        EXPECT_FLOAT_EQ(0.25f, length) << "AudioClip.length of the footstep: " << lines[i];
        const bool isPlaying = std::string(playing) == "true";
        EXPECT_TRUE(isPlaying || std::string(playing) == "false") << lines[i];
        if (i == 0)
            EXPECT_TRUE(isPlaying) << "the one-shot plays from the start: " << lines[i];
        else
        {
            EXPECT_EQ(lastUpdates + 1, updates) << "one update a frame: " << lines[i];
            EXPECT_FALSE(isPlaying && !wasPlaying) << "played once: " << lines[i];
        }
        EXPECT_GE(updates, 1) << lines[i];
        lastUpdates = updates;
        wasPlaying = isPlaying;
    }
}

// The lines of the first scene's slide script, taken out of the others: its
// tween moves the object 4 units along x with an in-and-out ease over half
// a second of the engine's frame time, then leaves it there.
std::vector<std::string> TakeSliderLines(std::vector<std::string>& lines)
{
    const std::string prefix = "Script SlideOnStart, frame ";
    std::vector<std::string> taken;
    const auto end = std::stable_partition(lines.begin(), lines.end(),
                                           [&](const std::string& line) { return line.rfind(prefix, 0) != 0; });
    taken.assign(end, lines.end());
    lines.erase(end, lines.end());
    return taken;
}

void ExpectSlider(const std::vector<std::string>& lines)
{
    ASSERT_EQ(30u, lines.size());
    float last = 0.0f;
    int moving = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int frame = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        ASSERT_EQ(4, std::sscanf(lines[i].c_str(), "Script SlideOnStart, frame %d: position (%f, %f, %f)", &frame, &x,
                                 &y, &z))
            << lines[i];
        EXPECT_EQ(int(i) + 1, frame) << lines[i];
        EXPECT_FLOAT_EQ(1.0f, y) << lines[i];
        EXPECT_FLOAT_EQ(0.0f, z) << lines[i];
        EXPECT_GE(x, last) << "never back: " << lines[i];
        EXPECT_LE(x, 4.0f) << "no overshoot: " << lines[i];
        moving += x > 0.0f && x < 4.0f ? 1 : 0;
        last = x;
    }
    // Half a second at 30 frames a second: several frames on the way, then at rest.
    EXPECT_GE(moving, 8);
    EXPECT_FLOAT_EQ(4.0f, last);
    // Slow, then fast, then slow: the in-and-out ease.
    float first = 0.0f, middle = 0.0f;
    ASSERT_EQ(1, std::sscanf(lines[1].c_str(), "Script SlideOnStart, frame 2: position (%f", &first));
    float before = 0.0f;
    ASSERT_EQ(1, std::sscanf(lines[5].c_str(), "Script SlideOnStart, frame 6: position (%f", &before));
    ASSERT_EQ(1, std::sscanf(lines[6].c_str(), "Script SlideOnStart, frame 7: position (%f", &middle));
    float start = 0.0f;
    ASSERT_EQ(1, std::sscanf(lines[0].c_str(), "Script SlideOnStart, frame 1: position (%f", &start));
    EXPECT_LT(first - start, middle - before) << "eased in";
}

// The looping source plays on awake beside the player's listener; the
// device-less output mixes in real time, so only the clock's order is fixed.
void ExpectSceneAudio(const std::vector<std::string>& lines)
{
    const std::string prefix = "Audio source on Lantern";
    for (const std::string& line : lines)
    {
        if (line.rfind(prefix, 0) != 0)
            continue;
        unsigned long long first = 0, last = 0;
        ASSERT_EQ(2, std::sscanf(line.c_str(),
                                 "Audio source on Lantern (clip Footstep): playing in 30 of 30 frames, audio clock "
                                 "%llu to %llu samples",
                                 &first, &last))
            << line;
        EXPECT_LE(first, last) << line;
        EXPECT_EQ(std::string::npos, line.find("went back")) << line;
        return;
    }
    ADD_FAILURE() << "no audio source line";
}

class MainJobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-mainjob-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Folder = pattern;
        m_Data = m_Folder + "/Data";
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // The data builder's run into m_Data (in a ctest run, a copy of the run's
    // one build); its exit status.
    int MainJobData() const { return BuildOrCopyDataBundle(CORVA_DATABUILD_PROGRAM, m_Folder); }
    // On OpenAL Soft's device-less backend: the same output on every machine,
    // with or without a sound card.
    static ProgramRun EngineCheck(const std::string& folder)
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        ProgramRun run = RunProgram({CORVA_ENGINECHECK_PROGRAM, folder});
        unsetenv("ALSOFT_DRIVERS");
        return run;
    }

    std::string m_Folder;
    std::string m_Data;
};

// The 2D body fell from y = 5 onto the floor's top at y = 4 and bounced
// out: its centre rests half its size above, within the contact offsets.
void ExpectFallerRestsOnTheFloor(const std::vector<std::string>& lines)
{
    const std::string* faller = nullptr;
    for (const std::string& line : lines)
        if (line.rfind("  Faller at ", 0) == 0)
            faller = &line;
    ASSERT_NE(faller, nullptr);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(3, std::sscanf(faller->c_str(), "  Faller at (%f, %f, %f)", &x, &y, &z)) << *faller;
    EXPECT_GE(y, 4.49f) << *faller;
    EXPECT_LE(y, 4.53f) << *faller;
}

TEST_F(MainJobTest, TheEngineStartsOnTheBuiltDataAndShowsItsManagersAndScene)
{
    ASSERT_EQ(0, MainJobData());
    std::vector<std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Data))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // The engine's data is packed into the archive; the game services read
    // their descriptions beside it.
    EXPECT_EQ((std::vector<std::string>{"GameKitDescriptions.json", "data.corva3d"}), files);

    const ProgramRun check = EngineCheck(m_Data);
    ASSERT_EQ(0, check.status) << check.output;
    // Any report or warning would show up as an extra line.
    const std::vector<std::string> expected = {
        "Data folder: " + m_Data,
        "Initialize engine version: ",
        // The first scene replaces the empty start-up scene.
        "UnloadTime: ",
        // Its load builds the GI update manager, though the game has no GI data.
        "Setting up ", // worker threads for Enlighten: the count follows the processors
        "  Thread -> id: ",
        "First scene: loaded after ",
        "Audio: OpenAL output, 48000 Hz, 1024-frame blocks, 32 real and 512 virtual voices",
        "Game managers:",
        "  slot 0: PlayerSettings (Echo by Corva)",
        "  slot 1: InputManager (18 axes)",
        "  slot 2: TagManager (tags Wall PathMover; layers 8 Block)",
        "  slot 3: AudioManager",
        "  slot 4: ScriptMapper",
        "  slot 5: MonoManager (assemblies: CorvaEngine.dll Assembly-CSharp.dll)",
        "  slot 6: GraphicsSettings (0 always-included and 0 preloaded shaders, transparency sort 0 along (0, 0, 1), "
        "tier paths 0/0/0, 0 define sets, linear lights off, colour temperature off, sprites material "
        "Sprites-Default over Sprites/Default)",
        "  slot 7: TimeManager (fixed timestep 0.020 s)",
        "  slot 8: DelayedCallManager",
        "  slot 9: PhysicsManager",
        "  slot 10: BuildSettings (2 scene, first Assets/Scenes/Main.corva, data version 3.8.5p1)",
        "  slot 11: QualitySettings",
        "  slot 12: ResourceManager",
        "  slot 16: Physics2DSettings",
        "  slot 18: RuntimeInitializeOnLoadManager",
        // The first scene's render and lightmap settings, loaded with it.
        "  slot 25: RenderSettings",
        "  slot 26: LightmapSettings",
        "Built-in resources: 57 registered, CorvaSplash-cube.png loaded",
        "Audio clip Footstep: 0.250 s, 22050 Hz, 5511 samples, loaded",
        "Audio source on Lantern (clip Footstep): playing in 30 of 30 frames, audio clock ",
        "Scene level0 (build index 0), 8 roots:",
        "  World at (10.00, 0.00, 0.00)",
        "    Player at (12.00, 0.00, 1.00) [tag Player]",
        "      Lantern at (12.00, 1.50, 0.00)",
        "    Wall at (7.00, 0.00, 4.00) [tag Wall]",
        "  HUD at (160.00, 90.00, 0.00) rect 320 x 180",
        "  Faller at (0.00, ",
        "  Floor at (0.00, 3.50, 0.00)",
        "  Crate at (-10.00, ",
        "  Slab at (-10.00, -0.50, 0.00)",
        "  Chime at (0.00, 0.00, 0.00)",
        "  Slider at (4.00, 1.00, 0.00)",
        "3D box Crate: resting at height ",
        "Faller on Floor: touching, speed 0.00",
        "Ran 30 frames: frame ",
    };
    // The switch to the second scene: the unused-asset lines come from the
    // loading thread and the main thread, in either order; then the report.
    const std::vector<std::string> switchLines = {"UnloadTime: ", "Second scene: loaded after ",
                                                  "Unloading 7 unused Assets to reduce memory usage.",
                                                  "Unloading 3 Unused Serialized files"};
    const std::vector<std::string> report = {
        "Loaded scenes: 1",
        "Scene level1 (build index 1), 1 roots:",
        "  Beacon at (0.00, 2.00, 0.00)",
        "    Glow at (0.00, 3.00, 0.00)",
        "corva-enginecheck: shut down cleanly",
    };
    int lookupReports = 0;
    std::vector<std::string> lines = WithoutLookupReports(Lines(check.output), &lookupReports);
    ExpectClipScript(TakeClipScriptLines(lines));
    ExpectSlider(TakeSliderLines(lines));
    EXPECT_EQ(0, lookupReports) << "every class the engine looks up is in its assembly";
    ASSERT_GT(lines.size(), expected.size() + report.size()) << check.output;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(0u, lines[i].find(expected[i])) << "line " << i << ": " << lines[i];
    const size_t reportStart = lines.size() - report.size();
    for (size_t i = 0; i < report.size(); ++i)
        EXPECT_EQ(report[i], lines[reportStart + i]) << check.output;
    const std::vector<std::string> between(lines.begin() + expected.size(), lines.begin() + reportStart);
    for (const std::string& prefix : switchLines)
        EXPECT_EQ(1, std::count_if(between.begin(), between.end(),
                                   [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }))
            << prefix << "\n"
            << check.output;
    // A quarter of a second apart over about a second of game time.
    const std::string& frames = lines[expected.size() - 1];
    EXPECT_NE(std::string::npos, frames.find("the delayed call ran 3 times")) << frames;
    const auto second = std::find_if(between.begin(), between.end(),
                                     [](const std::string& line) { return line.rfind("Second scene: ", 0) == 0; });
    ASSERT_NE(between.end(), second);
    for (const std::string& load : {lines[5], *second})
    {
        int frameCount = 0;
        float progress = 0.0f;
        ASSERT_EQ(
            2, std::sscanf(load.c_str() + load.find("after "), "after %d frames, progress %f", &frameCount, &progress))
            << load;
        EXPECT_GT(frameCount, 0) << load;
        EXPECT_EQ(1.0f, progress) << load;
    }
    // The 3D box fell 1 unit onto the floor's top at y = 0 and came to rest on it.
    const std::string& crate = *std::find_if(
        lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("3D box Crate:", 0) == 0; });
    float height = 0.0f, speed = 0.0f;
    ASSERT_EQ(2, std::sscanf(crate.c_str(), "3D box Crate: resting at height %f, speed %f", &height, &speed)) << crate;
    EXPECT_NEAR(0.5f, height, 0.02f) << crate;
    EXPECT_LT(speed, 0.05f) << crate;
    ExpectSceneAudio(lines);
    ExpectFallerRestsOnTheFloor(lines);
}

struct FailureCase
{
    const char* name;
    // Makes the Data folder (or leaves it out) and gives the arguments after the program.
    std::vector<std::string> (*prepare)(const std::string& data);
    bool dataBuild;
    int status;
    // Each must appear in the output, with "@" standing for the Data folder.
    std::vector<std::string> texts;
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

std::string WithFolder(std::string text, const std::string& data)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + data.size()))
        text.replace(at, 1, data);
    return text;
}

const FailureCase kFailureCases[] = {
    {"NoArgument",
     [](const std::string&) { return std::vector<std::string>{}; },
     false,
     2,
     {"usage: corva-enginecheck <Data folder>\n"}},
    {"EmptyDataFolder",
     [](const std::string& data)
     {
         std::filesystem::create_directories(data);
         return std::vector<std::string>{data};
     },
     false,
     1,
     {"Player data archive not found at `@/data.corva3d`, using local filesystem\n",
      "No GlobalGameManagers file was found at @, quitting player!\n",
      "corva-enginecheck: the engine did not start\n"}},
    {"MissingDataFolder",
     [](const std::string& data) { return std::vector<std::string>{data}; },
     false,
     1,
     {"No GlobalGameManagers file was found at @, quitting player!\n"}},
    {"UnreadableArchive",
     [](const std::string& data)
     {
         std::filesystem::create_directories(data);
         std::ofstream(data + "/data.corva3d", std::ios::binary) << std::string("NotAnArchive\0", 13);
         return std::vector<std::string>{data};
     },
     false,
     1,
     {"Failed to install Player data archive: @/data.corva3d!",
      "No GlobalGameManagers file was found at @, quitting player!\n"}},
    {"UnreadableGlobalGameManagers",
     [](const std::string& data)
     {
         std::filesystem::create_directories(data);
         std::ofstream(data + "/globalgamemanagers") << "not a serialized file";
         return std::vector<std::string>{data};
     },
     false,
     1,
     {"PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings (internal index #0).\r\n"}},
    {"DataBuildWithoutArgument",
     [](const std::string&) { return std::vector<std::string>{}; },
     true,
     2,
     {"usage: corva-databuild <output Data folder> [<level folder>]\n"}},
    {"DataBuildIntoAFile",
     [](const std::string& data)
     {
         std::filesystem::create_directories(data);
         std::ofstream(data + "/taken") << "a file";
         return std::vector<std::string>{data + "/taken/Data"};
     },
     true,
     1,
     {"corva-databuild: cannot create @/taken/Data: "}},
};

class MainJobFailureTest : public MainJobTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(MainJobFailureTest, FailsWithAClearMessage)
{
    const FailureCase& failure = GetParam();
    std::vector<std::string> command = {failure.dataBuild ? CORVA_DATABUILD_PROGRAM : CORVA_ENGINECHECK_PROGRAM};
    for (const std::string& argument : failure.prepare(m_Data))
        command.push_back(argument);
    const ProgramRun run = RunProgram(command);
    EXPECT_EQ(failure.status, run.status) << run.output;
    for (const std::string& text : failure.texts)
        EXPECT_NE(std::string::npos, run.output.find(WithFolder(text, m_Data))) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, MainJobFailureTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The built data with the managers' shared assets changed before the engine starts.
struct SharedAssetsCase
{
    const char* name;
    // Changes the archive's files.
    void (*change)(ArchiveFiles& files);
};

void PrintTo(const SharedAssetsCase& sharedAssets, std::ostream* out)
{
    *out << sharedAssets.name;
}

ArchiveFiles::iterator FindFile(ArchiveFiles& files, const std::string& name)
{
    ArchiveFiles::iterator it = files.begin();
    while (it != files.end() && it->name != name)
        ++it;
    return it;
}

const SharedAssetsCase kSharedAssetsCases[] = {
    {"Missing", [](ArchiveFiles& files) { files.erase(FindFile(files, "globalgamemanagers.assets")); }},
    // The scene's first object is a game object, not the list of what to preload.
    {"NotAPreloadList", [](ArchiveFiles& files)
     { FindFile(files, "globalgamemanagers.assets")->bytes = FindFile(files, "level0")->bytes; }},
};

class MainJobSharedAssetsTest : public MainJobTest, public testing::WithParamInterface<SharedAssetsCase>
{
};

TEST_P(MainJobSharedAssetsTest, TheGraphicsStartFailsWithoutThePreloadList)
{
    ASSERT_EQ(0, MainJobData());
    const std::string archive = m_Data + "/data.corva3d";
    ArchiveFiles files;
    ASSERT_TRUE(ReadDataArchive(archive, files));
    ASSERT_NE(files.end(), FindFile(files, "globalgamemanagers.assets"));
    GetParam().change(files);
    ASSERT_TRUE(WriteDataArchive(archive, files));

    const ProgramRun check = EngineCheck(m_Data);
    EXPECT_EQ(1, check.status) << check.output;
    const std::vector<std::string> lines = WithoutLookupReports(Lines(check.output));
    ASSERT_EQ(4u, lines.size()) << check.output;
    EXPECT_EQ(0u, lines[1].find("Initialize engine version: ")) << lines[1];
    EXPECT_EQ("PlayerInitEngineGraphics: PreloadData is missing. It should always be there.", lines[2]);
    EXPECT_EQ("corva-enginecheck: the engine did not start", lines[3]);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainJobSharedAssetsTest, testing::ValuesIn(kSharedAssetsCases),
                         [](const testing::TestParamInfo<SharedAssetsCase>& info)
                         { return std::string(info.param.name); });
} // namespace

namespace
{
// The scenes and their shared assets go into the archive as serialized files.
// With CORVA_SCENE_CORPUS_OUT set they are also written there under the
// names they keep as seeds of the serialized-file corpus.
TEST_F(MainJobTest, TheBuiltScenesArePackedAsSerializedFiles)
{
    ASSERT_EQ(0, MainJobData());
    ArchiveFiles files;
    ASSERT_TRUE(ReadDataArchive(m_Data + "/data.corva3d", files));
    const char* const out = std::getenv("CORVA_SCENE_CORPUS_OUT");
    for (const char* name : {"level0", "sharedassets0.assets", "level1", "sharedassets1.assets"})
    {
        SCOPED_TRACE(name);
        const ArchiveFiles::iterator file = FindFile(files, name);
        ASSERT_NE(files.end(), file);
        EXPECT_NE(0u, file->flags & kArchiveNodeSerializedFile);
        EXPECT_FALSE(file->bytes.empty());
        if (out != nullptr)
            std::ofstream(std::string(out) + "/built-" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(file->bytes.data()), std::streamsize(file->bytes.size()));
    }
}
} // namespace

namespace
{
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A level folder: the data builder packs its levels into the archive and
// names each one it wrote; a refused level stops the build, naming file,
// object and key.
TEST_F(MainJobTest, TheDataBuilderPacksTheLevelsOfALevelFolderAndNamesEach)
{
    const std::string levels = m_Folder + "/Levels";
    std::filesystem::create_directories(levels);
    WriteText(levels + "/LevelList.json",
              R"({"levels":[{"levelFile":"Walk"},{"levelFile":"Shout","excluded":true}],"startLevel":0})");
    WriteText(levels + "/Walk.json", R"({"walls":[[0,0,10,0]],"objects":[{"kind":"Marker","name":"start"}]})");
    WriteText(levels + "/Shout.json", R"({"walls":[],"objects":[]})");
    const ProgramRun built = RunProgram({CORVA_DATABUILD_PROGRAM, m_Data, levels});
    ASSERT_EQ(0, built.status) << built.output;
    const size_t walk = built.output.find("corva-databuild: wrote level Walk into resources.assets\n");
    const size_t shout = built.output.find("corva-databuild: wrote level Shout into resources.assets\n");
    EXPECT_NE(walk, std::string::npos) << built.output;
    EXPECT_NE(shout, std::string::npos) << built.output;
    EXPECT_LT(walk, shout);
    ArchiveFiles files;
    ASSERT_TRUE(ReadDataArchive(m_Data + "/data.corva3d", files));
    const ArchiveFiles::iterator file = FindFile(files, "resources.assets");
    ASSERT_NE(files.end(), file);
    EXPECT_NE(0u, file->flags & kArchiveNodeSerializedFile);
    // The engine still starts on data whose resources name the levels.
    const ProgramRun started = EngineCheck(m_Data);
    EXPECT_EQ(0, started.status) << started.output;

    WriteText(levels + "/Shout.json", R"({"walls":[],"objects":[{"kind":"BoxObstacle"}]})");
    const ProgramRun refused = RunProgram({CORVA_DATABUILD_PROGRAM, m_Folder + "/Refused", levels});
    EXPECT_NE(0, refused.status);
    EXPECT_NE(refused.output.find("corva-databuild: Shout.json: object 0: angle: missing required key"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("wrote level"), std::string::npos);
}
} // namespace
