#pragma once

// The shipped game in the real player, for tests that play it: the content
// built into a bundle, the player run headless on it with a home of its own
// (save file, preferences), and what its frames, hashes and output tell.

#include "tests/TestSupport/DataArchive.h"
#include "tests/TestSupport/ProgramRun.h"
#include "tests/TestSupport/RgbFrame.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gameplay
{
namespace fs = std::filesystem;

// A temporary folder, removed with everything in it.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    fs::path path;
};

// The lines of the player's output that tell of a fault.
std::vector<std::string> FaultLines(const std::string& output);

// Copies the shipped content into the folder `content`; with a first scene
// given, that scene's description replaces the start scene's, so that the
// player opens it first; with a level file's name given, the level list
// starts at that level (what the game scene plays when opened first). False,
// with the failure reported, when the list has no such level.
bool WriteGameContent(const fs::path& content, const std::string& firstScene = std::string(),
                      const std::string& startLevel = std::string());
// Builds <folder>/Content into <folder>/Bundle/Data.
ProgramRun BuildGameContent(const fs::path& folder);
// Both: the content written into <folder>/Content, then built.
ProgramRun BuildGame(const fs::path& folder, const std::string& firstScene = std::string(),
                     const std::string& startLevel = std::string());

// The content built once for the whole test program for each first scene
// and start level, as BuildGame builds it (without them: the shipped
// content, the start scene first), or an empty path when the build failed
// (the failure is reported once). Cases play it and never change it. Its
// folder is removed when the program ends; under ctest the programs of a
// run share each variant (tests/TestSupport/SharedBuilds.h).
const fs::path& SharedGameBundle(const std::string& firstScene = std::string(),
                                 const std::string& startLevel = std::string());

// A player home: the bundle to run and temporary data and config folders
// (the save file and the preferences), set in the environment while it
// lives.
struct PlayerHome
{
    explicit PlayerHome(const fs::path& bundle);
    ~PlayerHome();
    PlayerHome(const PlayerHome&) = delete;
    PlayerHome& operator=(const PlayerHome&) = delete;

    fs::path SaveFile() const;
    // Writes the save file with the game's own save code (started in this
    // process on first use), as the game leaves it once it has recorded
    // `normal` levels done in the normal mode and `hard` in the hard one,
    // no collectible found.
    void WriteProgress(int normal, int hard = 0) const;
    // The progress the save file holds, read by the game's own save code:
    // the levels done in the normal and the hard mode (-1 for a mode the
    // save does not name).
    struct Progress
    {
        int normal = -1, hard = -1;
    };
    Progress ReadProgress() const;
    // Runs the player headless with these switches (after "-headless").
    ProgramRun Play(const std::vector<std::string>& switches) const;

    TempFolder folder;
};

using Frame = RgbFrame;

bool ReadFrame(const fs::path& path, Frame& frame);
// The PNG that -write-frame N writes into the -output folder.
fs::path WrittenFrame(const fs::path& folder, int frame);

// Whether a run's output holds this whole line.
bool HasLine(const std::string& output, const std::string& line);

// A box of a frame, as fractions of it, top-down, with the least share of
// its pixels that must be lit.
struct Box
{
    const char* what;
    double left, top, right, bottom;
    double least;
};

// The share of near-white pixels in a box given as fractions of the frame,
// top-down.
double WhiteShare(const Frame& frame, double left, double top, double right, double bottom);

// A pixel (three bytes) is drawn when a channel is above 48; below, the
// frame counts as black there.
bool Drawn(const unsigned char* rgb);

// The share of drawn pixels in such a box.
double LitShare(const Frame& frame, double left, double top, double right, double bottom);

// Lines of a run that tell of a crash or a sanitizer's report; a run that
// ended on a signal gives one line saying so.
std::vector<std::string> CrashLines(const ProgramRun& run);

// The sample peak of each frame of a -frame-hashes file ("frame pixels
// samples peak" a line), by frame number; -1 for a frame not there.
std::vector<float> FramePeaks(const fs::path& hashes);
// The loudest sample peak of the frames from..to; -1 when none of them is
// there.
float PeakBetween(const fs::path& hashes, int from, int to);
// The most consecutive frames of from..to that a -frame-hashes file gives
// the same pixels (a still picture); 0 when none of them is there.
int LongestStillRun(const fs::path& hashes, int from, int to);
// How many consecutive frames around this one (itself included) a
// -frame-hashes file gives its pixels; 0 when its pixels are not there.
int StillRunThrough(const fs::path& hashes, int frame);
} // namespace gameplay
