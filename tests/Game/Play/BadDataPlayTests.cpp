// Bad input in the real player: a level file damaged in the built data and
// a damaged progress save. Neither may end the program: a level that cannot
// be built or begun is reported and the player goes back to the level
// select (the title's background level only costs the title its echoes); a
// damaged save takes its progress back from the cloud copy, the last save
// written, and is kept aside, not overwritten. A game archive cut short
// stops the player before it starts. A missing Data folder and one cut into
// the managers are PlayerRunTests' (WithoutItsDataItExitsNonZeroWithTheReason);
// a malformed level in Content is refused by the builder (ContentBuildTests).
#include "tests/Game/Play/GamePlaySupport.h"

#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace gameplay;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The title is ready by frame 420; the tap on its start control fades out
// and opens the next scene (the first level for a new game, the level
// select once a level is done).
const char* const kTapStart = "430 mouse down 512 586\n"
                              "432 mouse up 512 586\n"
                              "560 end\n";
// The same, on past the level's title card, by when the level is built.
const char* const kTapStartIntoTheLevel = "430 mouse down 512 586\n"
                                          "432 mouse up 512 586\n"
                                          "800 end\n";
// Then the start level walked to its exit (GameScenePlayTests' walk, after
// the title).
const char* const kNewGameWalk = "430 mouse down 512 586\n"
                                 "432 mouse up 512 586\n"
                                 "900 mouse down 900 384\n"
                                 "1110 mouse move 512 740\n"
                                 "1400 mouse move 900 384\n"
                                 "1780 mouse up 900 384\n"
                                 "1980 end\n";

ProgramRun PlayInput(const PlayerHome& home, const fs::path& folder, const char* input)
{
    const fs::path file = folder / "input.txt";
    std::ofstream(file) << input;
    ProgramRun run = home.Play({"-frame-time", "0.0333333", "-input", file.string(), "-output", folder.string()});
    EXPECT_EQ(std::vector<std::string>{}, CrashLines(run)) << run.output;
    EXPECT_EQ(0, run.status) << run.output;
    return run;
}

fs::path WriteTap(const fs::path& folder)
{
    const fs::path file = folder / "input.txt";
    std::ofstream(file) << kTapStartIntoTheLevel;
    return file;
}

struct LevelDamage
{
    const char* what;
    const char* levelFile;
    // Bytes of the level text and what they become (as long).
    const char* from;
    const char* to;
    const char* reported;
    const char* scenes;
};

TEST(BadDataPlay, ADamagedLevelFileIsReportedAndTheGameGoesOn)
{
    const fs::path& shared = SharedGameBundle();
    ASSERT_FALSE(shared.empty());
    const LevelDamage cases[] = {
        {"the start level's walls are no list", "Awakening", "{\"walls\":[", "{\"walls\":{",
         "The level could not be started; back to the level select: Level 'Awakening(Clone)' could not be built: "
         "The level text is no JSON object",
         "scenes entered: 3 (StartScene, GameScene, MenuScene)\n"},
        // Not JSON: nothing is built and the walk lesson finds no target.
        {"the start level is no JSON", "Awakening", "{\"walls\":[", "#\"walls\":[",
         "The level could not be started; back to the level select: No level object named 'walkTarget'",
         "scenes entered: 3 (StartScene, GameScene, MenuScene)\n"},
        {"the title's background level is cut", "Title", "{\"walls\":[\n[0, 0, 800", "{\"walls\":[\n[0, 0, 8\"}",
         "Level 'Title' could not be built: ", "scenes entered: 2 (StartScene, GameScene)\n"},
        // Each pulse would take two billion rays from the pool.
        {"the start level has an emitter past the ray bound", "Awakening",
         "{\"kind\":\"DecorSprite\",\"rect\":{\"x\":40,\"y\":0,\"w\":20,\"h\":20},\"angle\":0}",
         "{\"kind\":\"SoundEmitter\",\"name\":\"loud\",\"rays\":2000000000}             ",
         "The level could not be started; back to the level select: Level 'Awakening(Clone)' could not be built: "
         "Sound emitter 'loud' asks for 2000000000 rays a pulse, more than the 40 a level may send",
         "scenes entered: 3 (StartScene, GameScene, MenuScene)\n"},
    };
    for (const LevelDamage& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ASSERT_FALSE(folder.path.empty());
        fs::copy(shared, folder.path / "Bundle", fs::copy_options::recursive);
        const fs::path archive = folder.path / "Bundle/Data/data.corva3d";
        std::vector<ArchiveFile> files;
        ASSERT_TRUE(ReadDataArchive(archive.string(), files));
        ArchiveFile* resources = FindArchiveFile(files, "resources.assets");
        ASSERT_NE(resources, nullptr);
        // The level's text asset holds the level file as it is in Content.
        const std::string text = ReadBytes(fs::path(ContentFolder()) / "Levels" / (std::string(c.levelFile) + ".json"));
        const size_t offset = text.find(c.from);
        ASSERT_NE(std::string::npos, offset);
        auto at = std::search(resources->bytes.begin(), resources->bytes.end(), text.begin(), text.end());
        ASSERT_NE(at, resources->bytes.end());
        const std::string to = c.to;
        ASSERT_EQ(std::string(c.from).size(), to.size());
        std::copy(to.begin(), to.end(), at + ptrdiff_t(offset));
        ASSERT_TRUE(WriteDataArchive(archive.string(), files));

        const PlayerHome home(folder.path / "Bundle");
        const ProgramRun run = PlayInput(home, folder.path, kTapStartIntoTheLevel);
        EXPECT_NE(std::string::npos, run.output.find(c.reported)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.scenes)) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("An unhandled managed exception")) << run.output;
    }
}

// Cut past the managers (PlayerRunTests cuts into them), the game's archive
// would still start the engine and hand the game files that read short: the
// player refuses it before it starts.
TEST(BadDataPlay, ACutGameArchiveStopsThePlayerBeforeItStarts)
{
    const fs::path& shared = SharedGameBundle();
    ASSERT_FALSE(shared.empty());
    const std::string archive = ReadBytes(shared / "Data/data.corva3d");
    for (const size_t keep : {archive.size() / 2, archive.size() - 1})
    {
        SCOPED_TRACE(keep);
        TempFolder folder;
        ASSERT_FALSE(folder.path.empty());
        fs::create_directories(folder.path / "Bundle/Data");
        const fs::path cut = folder.path / "Bundle/Data/data.corva3d";
        std::ofstream(cut, std::ios::binary) << archive.substr(0, keep);
        const PlayerHome home(folder.path / "Bundle");
        const ProgramRun run = home.Play({"-frames", "60", "-output", folder.path.string()});
        EXPECT_EQ(1, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, CrashLines(run)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("The archive file " + cut.string() + " is cut short: "))
            << run.output;
        EXPECT_NE(std::string::npos, run.output.find("Failed to install Player data archive: " + cut.string()))
            << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("corva-player: 60 frames")) << run.output;
    }
}

// Damage inside the built data, past what the archive's own checks see: the
// first scene's file or the resources file with 20 bytes flipped, spread
// over the file. Either is bad data: the player stops with the reason and
// status 1, never a black screen for ever, never an abort.
TEST(BadDataPlay, FlippedBytesInTheFirstSceneOrTheResourcesStopThePlayerWithTheReason)
{
    const fs::path& shared = SharedGameBundle();
    ASSERT_FALSE(shared.empty());
    // Spread over the whole scene (its header among them); over the start
    // of the resources, where their object table is (the level list is
    // lost; the resources' bulk is pictures and sounds, which flipped bytes
    // only spoil).
    const struct
    {
        const char* name;
        size_t from;
        size_t (*span)(size_t size);
        const char* reason;
        const char* ends;
    } damages[] = {
        {"level0", 0, [](size_t size) { return size; }, "Unknown error occurred while loading 'level0'.",
         "corva-player: the game's data is damaged: "},
        {"resources.assets", 0, [](size_t) { return size_t(40); },
         "No level list resource 'LevelListResource' could be loaded", "The game stops: its data is damaged: "},
    };
    for (const auto& damage : damages)
    {
        const char* name = damage.name;
        SCOPED_TRACE(name);
        TempFolder folder;
        ASSERT_FALSE(folder.path.empty());
        fs::copy(shared, folder.path / "Bundle", fs::copy_options::recursive);
        const fs::path archive = folder.path / "Bundle/Data/data.corva3d";
        std::vector<ArchiveFile> files;
        ASSERT_TRUE(ReadDataArchive(archive.string(), files));
        ArchiveFile* file = FindArchiveFile(files, name);
        ASSERT_NE(file, nullptr);
        constexpr size_t kFlips = 20;
        for (size_t i = 1; i <= kFlips; ++i)
            file->bytes[damage.from + damage.span(file->bytes.size()) * i / (kFlips + 1)] ^= 0xff;
        ASSERT_TRUE(WriteDataArchive(archive.string(), files));

        const PlayerHome home(folder.path / "Bundle");
        const ProgramRun run = home.Play(
            {"-frame-time", "0.0333333", "-input", WriteTap(folder.path).string(), "-output", folder.path.string()});
        EXPECT_EQ(1, run.status) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, CrashLines(run)) << run.output;
        // Logged when found; the player's last word when it stops at the end
        // of the frame, the process's when a script raises on the damage.
        EXPECT_TRUE(HasLine(run.output, std::string("The game's data is damaged: ") + damage.reason)) << run.output;
        EXPECT_TRUE(HasLine(run.output, std::string(damage.ends) + damage.reason)) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("An unhandled managed exception")) << run.output;
    }
}

struct SaveDamage
{
    const char* what;
    // Turns the good save's bytes into the damaged file.
    std::string (*damage)(const std::string& save);
    // The cloud copy is there.
    bool cloudCopy;
    const char* reported;
};

// A new game from the title finishes the start level: the save and its
// cloud copy hold the progress. Each case damages the save before the next
// run, whose tap on the title then tells where the progress stands: the
// level select once a level is done, the first level for a new game.
TEST(BadDataPlay, ADamagedSaveDoesNotLoseTheProgress)
{
    const fs::path& shared = SharedGameBundle();
    ASSERT_FALSE(shared.empty());
    const PlayerHome home(shared);
    const fs::path save = home.SaveFile();
    const fs::path cloud = save.parent_path().parent_path() / "CloudKeyValueStore.json";
    const ProgramRun first = PlayInput(home, home.folder.path, kNewGameWalk);
    ASSERT_NE(std::string::npos, first.output.find("levels completed: 1 (Level 1 normal - Awakening)\n"))
        << first.output;
    const std::string good = ReadBytes(save);
    const std::string goodCloud = ReadBytes(cloud);
    ASSERT_NE(std::string::npos, good.find("\"normal\":1")) << good;
    ASSERT_NE(std::string::npos, goodCloud.find("\\\"normal\\\":1")) << goodCloud;

    const SaveDamage cases[] = {
        {"the text cut", [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 12); }, true,
         "is damaged; it could not be read: the text ends before the save does"},
        // Read whole as text: no JSON object.
        {"the signature overwritten", [](const std::string& bytes) { return std::string(8, '\x7f') + bytes.substr(8); },
         true, "The local save is damaged; restoring it from the iCloud copy"},
        // A write cut off before its text.
        {"empty", [](const std::string&) { return std::string(); }, true,
         "The local save is damaged; restoring it from the iCloud copy"},
        {"the text cut, no cloud copy", [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 12); },
         false, "the progress could not be recovered"},
        {"the text cut and the cloud store damaged",
         [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 12); }, false,
         "the progress could not be recovered"},
    };
    for (const SaveDamage& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string damaged = c.damage(good);
        std::ofstream(save, std::ios::binary) << damaged;
        fs::remove(fs::path(save.string() + ".corrupt"));
        fs::remove(fs::path(cloud.string() + ".corrupt"));
        const bool cloudDamaged = std::string(c.what).find("cloud store damaged") != std::string::npos;
        const std::string damagedCloud = goodCloud.substr(0, goodCloud.size() / 2);
        if (c.cloudCopy)
            std::ofstream(cloud, std::ios::binary) << goodCloud;
        else if (cloudDamaged)
            std::ofstream(cloud, std::ios::binary) << damagedCloud;
        else
            fs::remove(cloud);

        const ProgramRun run = PlayInput(home, home.folder.path, kTapStart);
        EXPECT_NE(std::string::npos, run.output.find(c.reported)) << run.output;
        if (c.cloudCopy)
        {
            EXPECT_NE(std::string::npos, run.output.find("scenes entered: 2 (StartScene, MenuScene)\n")) << run.output;
            EXPECT_EQ(good, ReadBytes(save)) << "the progress is saved again";
            EXPECT_EQ(damaged, ReadBytes(save.string() + ".corrupt")) << "the damaged file is kept aside";
        }
        else
        {
            // Nothing to take the progress from: a new game, the damaged
            // files kept aside, and no word of a restore.
            EXPECT_NE(std::string::npos, run.output.find("scenes entered: 2 (StartScene, GameScene)\n")) << run.output;
            EXPECT_EQ(std::string::npos, run.output.find("restoring it from the iCloud copy")) << run.output;
            EXPECT_EQ(damaged, ReadBytes(save.string() + ".corrupt")) << "the damaged save is kept aside";
            if (cloudDamaged)
            {
                EXPECT_EQ(damagedCloud, ReadBytes(cloud.string() + ".corrupt")) << "the damaged cloud store is kept aside";
            }
        }
    }
}
} // namespace
