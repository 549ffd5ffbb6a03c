/*
 * Builds the game's content into bundles, runs the player on them and reads back what a run leaves
 * behind. A bundle comes from copied, optionally altered content, or straight from the shipped
 * folder, and is kept per variant until the program ends. A player home then points the
 * environment at one bundle and at its own temporary folders, so it must be alive while the player
 * runs. The remaining helpers are free functions that take a run's output, a frame or a hash file
 * and hold no state.
 */
#include "tests/Game/Play/GamePlaySupport.h"

#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/TestSupport/SharedBuilds.h"
#include "tests/TestSupport/TestPaths.h"

#include "Game/Scripts/Data/SaveData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

namespace gameplay
{
TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and holds the real folder name afterwards. On failure path stays empty, which callers test
    // before they use the folder.
    std::string pattern = (fs::temp_directory_path() / "corva-game-play-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
        path = pattern;
    else
        ADD_FAILURE() << "no temporary folder";
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor. The empty
    // check covers a folder that was never made.
    std::error_code ignored;
    if (!path.empty())
        fs::remove_all(path, ignored);
}

std::vector<std::string> FaultLines(const std::string& output)
{
    static const char* const kMarks[] = {"Exception",    "script on this Behaviour", "Recursive Serialization",
                                         "refers to no", "could not be loaded",      "is not set"};
    std::vector<std::string> faults;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        for (const char* mark : kMarks)
            if (line.find(mark) != std::string::npos)
            {
                faults.push_back(line);
                // A line that carries several marks is still listed once.
                break;
            }
    return faults;
}

bool WriteGameContent(const fs::path& content, const std::string& firstScene, const std::string& startLevel)
{
    // The copy has no overwrite option, so files already present in the target make it throw: each
    // call needs a fresh content folder.
    fs::copy(ContentFolder(), content, fs::copy_options::recursive);
    // Asking for StartScene itself changes nothing, and copying that file onto itself would be an
    // error, so it is skipped along with the empty name.
    if (!firstScene.empty() && firstScene != "StartScene")
        fs::copy_file(content / "Scenes" / (firstScene + ".json"), content / "Scenes/StartScene.json",
                      fs::copy_options::overwrite_existing);
    if (startLevel.empty())
        return true;
    // The list's entries in order, one "levelFile" each.
    const fs::path listFile = content / "Levels/LevelList.json";
    std::ifstream in(listFile, std::ios::binary);
    std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The same file is written again below, so the reader is closed first.
    in.close();
    int index = 0;
    size_t at = list.find("\"levelFile\":\"");
    // The searched text is 13 characters long, so at + 13 is where the file name begins. The
    // closing quote is part of the comparison, so a name such as "Level1" does not match an entry
    // "Level10".
    while (at != std::string::npos && list.compare(at + 13, startLevel.size() + 1, startLevel + "\"") != 0)
    {
        at = list.find("\"levelFile\":\"", at + 1);
        ++index;
    }
    const std::string start = "\"startLevel\":0";
    const size_t startAt = list.find(start);
    if (at == std::string::npos || startAt == std::string::npos)
    {
        ADD_FAILURE() << "the level list has no level " << startLevel << " or no start level";
        return false;
    }
    // The index counts the entries passed over, so the list's third level gives "startLevel":2.
    // The search texts have no space after the colon, so the list has to be written in that
    // compact form.
    list.replace(startAt, start.size(), "\"startLevel\":" + std::to_string(index));
    std::ofstream(listFile, std::ios::binary) << list;
    return true;
}

ProgramRun BuildGameContent(const fs::path& folder)
{
    const fs::path data = folder / "Bundle" / "Data";
    return RunProgram({DataBuildProgramPath(), "--game", data.string(), (folder / "Content").string()}, std::string(),
                      std::chrono::minutes(3));
}

ProgramRun BuildGame(const fs::path& folder, const std::string& firstScene, const std::string& startLevel)
{
    if (!WriteGameContent(folder / "Content", firstScene, startLevel))
        return ProgramRun();
    return BuildGameContent(folder);
}

namespace
{
// Builds a variant into the folder; false, with the failure reported, when
// it did not build.
bool BuildGameVariant(const fs::path& folder, const std::string& scene, const std::string& startLevel)
{
    // The shipped content builds from where it stands, as the player-entry
    // tests build it: either may make the run's one shared build of it.
    const ProgramRun build =
        scene.empty() && startLevel.empty()
            ? RunProgram({DataBuildProgramPath(), "--game", (folder / "Bundle" / "Data").string(), ContentFolder()},
                         std::string(), std::chrono::minutes(3))
            : BuildGame(folder, scene, startLevel);
    if (build.status == 0)
        return true;
    ADD_FAILURE() << "the game's content did not build (first scene \"" << scene << "\", start level \"" << startLevel
                  << "\"):\n"
                  << build.output;
    return false;
}
} // namespace

const fs::path& SharedGameBundle(const std::string& firstScene, const std::string& startLevel)
{
    // One build a variant for the whole program, each in a folder of its
    // own; the start scene first is the shipped content. Under ctest the
    // programs of the run share each variant.
    struct Built
    {
        // Stays null when the variant comes from the shared builds folder, which this program does
        // not own.
        std::unique_ptr<TempFolder> folder;
        // Empty after a failed build.
        fs::path bundle;
    };
    // Map entries do not move when others are added, so a returned reference stays good for the
    // rest of the program. Destroying the map at exit removes the temporary folders.
    static std::map<std::pair<std::string, std::string>, Built> variants;
    // Naming the start scene and naming none are the same variant, so both must give the same key.
    const std::string scene = firstScene == "StartScene" ? std::string() : firstScene;
    const auto [at, added] = variants.try_emplace({scene, startLevel});
    Built& built = at->second;
    // The entry exists even when its build failed, so later calls get the empty path back without
    // building or reporting again.
    if (!added)
        return built.bundle;
    if (!SharedBuildsFolder().empty())
    {
        const bool shipped = scene.empty() && startLevel.empty();
        const fs::path shared =
            SharedBuild(shipped ? std::string("game-shipped") : "game-" + scene + "-" + startLevel,
                        [&](const fs::path& folder) { return BuildGameVariant(folder, scene, startLevel); });
        if (!shared.empty())
            built.bundle = shared / "Bundle";
        return built.bundle;
    }
    built.folder = std::make_unique<TempFolder>();
    // The folder is owned by the map entry and not by this call, because the bundle inside it must
    // outlast the caller.
    if (!built.folder->path.empty() && BuildGameVariant(built.folder->path, scene, startLevel))
        built.bundle = built.folder->path / "Bundle";
    return built.bundle;
}

PlayerHome::PlayerHome(const fs::path& bundle)
{
    fs::create_directories(folder.path / "config");
    fs::create_directories(folder.path / "data");
    // setenv copies its value, so the temporary path strings below may end with their statements.
    setenv("CORVA_BUNDLE_PATH", bundle.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder.path / "data").c_str(), 1);
}

// The variables are unset, not put back to earlier values, so only one home should be alive at a
// time. The temporary folder is a member and is removed after this body has run.
PlayerHome::~PlayerHome()
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("CORVA_BUNDLE_PATH");
}

fs::path PlayerHome::SaveFile() const
{
    return folder.path / "data" / "corva3d" / "Documents" / "progress.dat";
}

namespace
{
// The game's scripts in this process, as the engine starts them: only to
// write saves the way the game writes them.
bool GameScriptsStarted()
{
    // The start is tried once per process and its result is kept, a failure included.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        SetScriptingExceptionsFatal(false);
        const char* const arguments[] = {""};
        // The runtime is initialized only if the image was added.
        return AddGameScriptsImage() &&
               InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments);
    }();
    return started;
}
} // namespace

void PlayerHome::WriteProgress(int normal, int hard) const
{
    // A failed ASSERT leaves only this function, and the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_TRUE(GameScriptsStarted());
    fs::create_directories(SaveFile().parent_path());
    // The progress store's own sequence: load (no file yet), the found
    // levels' object, the modes' progress, save.
    Game::SaveData* save = Game::SaveData::New(System::String::New(GameLiterals::ProgressFileName));
    // Replaces the path so that Load and Save work on this home's file.
    save->path = System::String::New(SaveFile().c_str());
    save->Load(nullptr);
    save->data.SetObject(System::String::New(GameLiterals::CollectedKey),
                         Game::JsonObject(Game::JsonDictionary::New()));
    save->data.SetInt(System::String::New(GameLiterals::NormalProgressKey), normal);
    // A hard count of 0 leaves the key out altogether: on a fresh home, WriteProgress(3) reads
    // back as normal 3 and hard -1, not 0.
    if (hard > 0)
        save->data.SetInt(System::String::New(GameLiterals::HardProgressKey), hard);
    save->Save();
    ASSERT_TRUE(fs::exists(SaveFile()));
}

PlayerHome::Progress PlayerHome::ReadProgress() const
{
    Progress progress;
    if (!GameScriptsStarted())
    {
        ADD_FAILURE() << "the game's scripts did not start";
        return progress;
    }
    Game::SaveData* save = Game::SaveData::New(System::String::New(GameLiterals::ProgressFileName));
    save->path = System::String::New(SaveFile().c_str());
    save->Load(nullptr);
    progress.normal = save->data.GetInt(System::String::New(GameLiterals::NormalProgressKey), -1);
    progress.hard = save->data.GetInt(System::String::New(GameLiterals::HardProgressKey), -1);
    return progress;
}

ProgramRun PlayerHome::Play(const std::vector<std::string>& switches) const
{
    std::vector<std::string> command = {PlayerProgramPath(), "-headless"};
    command.insert(command.end(), switches.begin(), switches.end());
    return RunProgram(command, std::string(), std::chrono::minutes(5));
}

bool ReadFrame(const fs::path& path, Frame& frame)
{
    return ReadRgbFrame(path.string(), frame);
}

namespace
{
// Visits the box's pixels with the right and bottom edges left out: on a frame 640 wide, 0.25 to
// 0.5 covers columns 160 to 319. The fractions must lie within 0 to 1, since the pixel index is
// not checked. A box too small to hold a pixel gives 0 instead of dividing by zero.
template <typename Counts>
double ShareIn(const Frame& frame, double left, double top, double right, double bottom, Counts counts)
{
    size_t counted = 0, all = 0;
    for (int y = int(top * frame.height); y < int(bottom * frame.height); ++y)
        for (int x = int(left * frame.width); x < int(right * frame.width); ++x, ++all)
            counted += counts(&frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3]) ? 1 : 0;
    return all == 0 ? 0.0 : double(counted) / double(all);
}
} // namespace

double WhiteShare(const Frame& frame, double left, double top, double right, double bottom)
{
    return ShareIn(frame, left, top, right, bottom,
                   [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
}

bool Drawn(const unsigned char* rgb)
{
    // One channel is enough, so 49, 0, 0 counts as drawn while 48, 48, 48 does not.
    return rgb[0] > 48 || rgb[1] > 48 || rgb[2] > 48;
}

double LitShare(const Frame& frame, double left, double top, double right, double bottom)
{
    return ShareIn(frame, left, top, right, bottom, Drawn);
}

fs::path WrittenFrame(const fs::path& folder, int frame)
{
    char name[32];
    // Pads to six digits, so frame 700 gives frame-000700.png.
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    return folder / name;
}

bool HasLine(const std::string& output, const std::string& line)
{
    return output.find(line + "\n") != std::string::npos;
}

std::vector<std::string> CrashLines(const ProgramRun& run)
{
    static const char* const kMarks[] = {"Sanitizer", "runtime error:", "Segmentation fault", "Aborted",
                                         "terminate called"};
    std::vector<std::string> crashes;
    // Such a run may have printed no mark at all, so its status alone yields an entry, placed
    // ahead of the matching output lines.
    if (run.status < 0)
        crashes.push_back("the program ended on a signal or did not finish");
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        for (const char* mark : kMarks)
            if (line.find(mark) != std::string::npos)
            {
                crashes.push_back(line);
                break;
            }
    return crashes;
}

namespace
{
// A -frame-hashes file's lines by frame number (a frame not there has an
// empty pixel hash and a peak of -1).
struct HashLine
{
    std::string pixels;
    float peak = -1.0f;
};

std::vector<HashLine> ReadHashLines(const fs::path& hashes)
{
    std::ifstream in(hashes);
    std::vector<HashLine> lines;
    int frame = 0;
    std::string pixels, samples;
    float peak = 0.0f;
    // Reading stops at the first entry that does not parse as these four fields, and the lines
    // read so far are kept.
    while (in >> frame >> pixels >> samples >> peak)
        if (frame >= 0)
        {
            // Growing to the frame's number fills gaps with default lines: frames 0, 1 and 4 give
            // five lines, with 2 and 3 empty. A frame listed twice keeps its later line.
            if (size_t(frame) >= lines.size())
                lines.resize(size_t(frame) + 1);
            lines[size_t(frame)] = HashLine{pixels, peak};
        }
    return lines;
}
} // namespace

std::vector<float> FramePeaks(const fs::path& hashes)
{
    std::vector<float> peaks;
    for (const HashLine& line : ReadHashLines(hashes))
        peaks.push_back(line.peak);
    return peaks;
}

int LongestStillRun(const fs::path& hashes, int from, int to)
{
    const std::vector<HashLine> lines = ReadHashLines(hashes);
    int longest = 0, run = 0;
    // Points into lines, which must not change size during the loop.
    const std::string* previous = nullptr;
    for (int frame = std::max(from, 0); frame <= to && size_t(frame) < lines.size(); ++frame)
    {
        const std::string& pixels = lines[size_t(frame)].pixels;
        // Pixels a, a, b, b, b give runs of 1, 2, 1, 2, 3, so the longest is 3. A missing frame
        // sets the run to 0 and the next one present starts again at 1.
        run = !pixels.empty() && previous != nullptr && pixels == *previous ? run + 1 : 1;
        if (pixels.empty())
            run = 0;
        longest = std::max(longest, run);
        previous = &pixels;
    }
    return longest;
}

int StillRunThrough(const fs::path& hashes, int frame)
{
    const std::vector<HashLine> lines = ReadHashLines(hashes);
    if (frame < 0 || size_t(frame) >= lines.size() || lines[size_t(frame)].pixels.empty())
        return 0;
    const std::string& pixels = lines[size_t(frame)].pixels;
    size_t first = size_t(frame), last = size_t(frame);
    // Widens the stretch both ways from the frame: for a, b, b, b, c and frame 2 it ends at 1 and
    // 3, which makes 3 frames. The test for 0 comes first because first is unsigned and would
    // wrap. A missing frame ends the stretch, as its empty text never equals these pixels.
    while (first > 0 && lines[first - 1].pixels == pixels)
        --first;
    while (last + 1 < lines.size() && lines[last + 1].pixels == pixels)
        ++last;
    return int(last - first + 1);
}

float PeakBetween(const fs::path& hashes, int from, int to)
{
    const std::vector<float> peaks = FramePeaks(hashes);
    float loudest = -1.0f;
    // Missing frames carry -1 and so never raise the result. A range reaching outside the file is
    // cut to the frames it has.
    for (int frame = std::max(from, 0); frame <= to && size_t(frame) < peaks.size(); ++frame)
        loudest = std::max(loudest, peaks[size_t(frame)]);
    return loudest;
}
} // namespace gameplay
