#pragma once

// The player's own switches and its harness around the app shell: a fixed
// clock for deterministic runs, a recorded input fed through the shell's
// event path before the frames it names, frames written as PNG and hashed,
// the loopback mix pumped, hashed and written as WAV when headless, and the
// summary at the end. Main thread only.

#include "Classes/PlayerEntry/RecordedInput.h"
#include "Platform/UIKit/Clock.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CorvaDisplaySurfaceGLES;
class GfxDevice;

namespace uikit
{
class Application;
class GLContext;
class GLLayer;
} // namespace uikit

namespace player
{
struct PlayerOptions
{
    bool help = false;
    bool headless = false;
    // Quit through the quit path after this many frames (0: no limit).
    int32_t frames = 0;
    // Seconds a frame on the fixed clock; 0 is the system clock.
    double frameTime = 0.0;
    std::string inputPath;
    // Where frames are written.
    std::string outputFolder = ".";
    // Frames to write besides the last one, in the order given.
    std::vector<int32_t> writeFrames;
    std::string frameHashesPath;
    // The frames whose pixels -frame-hashes hashes (headless, the only
    // frames it draws); the others' lines hash the samples alone. Empty
    // when the first is past the last.
    int32_t hashPixelsFrom = 1;
    int32_t hashPixelsTo = INT32_MAX;
    std::string audioWavPath;
    // The graphics device behind its client on a render thread.
    bool renderThread = false;
    // The Metal device (then OpenGL ES 3 where there is none) instead of OpenGL ES.
    bool metal = false;
    // The screen the player runs on, in pixels (0: the display's own; for
    // the headless display 1024x768).
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
};

// The switches the player reads itself, and the engine's own, which are left
// to it. False with a message naming the switch for one that is neither, or
// for a value that is missing or wrong.
bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, std::string& error);
// What "corva-player --help" prints.
const char* PlayerHelpText();

// The process entry: --help, the switches, the harness installed, CorvaMain,
// the summary. Its exit status: 2 for a wrong switch or recorded input, 1
// when the player cannot start.
int PlayerMain(int argc, const char** argv);

class PlayerHarness
{
public:
    PlayerHarness(PlayerOptions options, RecordedInput input);
    ~PlayerHarness();
    PlayerHarness(const PlayerHarness&) = delete;
    PlayerHarness& operator=(const PlayerHarness&) = delete;

    // The installed harness, or null (the shell then runs as before).
    static PlayerHarness* Active();
    // Makes this the active harness: the clocks, the random seed, the
    // engine's observers.
    void Install();
    void Uninstall();

    // The shell's calls. Launching: before the engine starts (the host's
    // mode is known).
    void Launching(bool headless);
    int32_t FrameLimit() const;
    bool HasFixedClock() const { return m_Options.frameTime > 0.0; }
    double FrameTime() const { return m_Options.frameTime; }
    // Around each frame of the display link, counted from 1.
    void BeforeFrame(int32_t frame);
    void AfterFrame(int32_t frame);

    // After the run: the outputs closed and the summary printed when
    // headless. False when something asked for could not be written.
    bool Finish(FILE* out);

    // What the run saw, for the summary and tests. The frame being run,
    // counted from 1.
    int32_t CurrentFrame() const { return m_Frame.load(std::memory_order_relaxed); }
    int32_t FramesRun() const { return m_FramesRun; }
    const std::vector<std::string>& ScenesEntered() const { return m_Scenes; }
    const std::vector<std::string>& LevelsCompleted() const { return m_Levels; }
    uint64_t AudioFramesMixed() const { return m_AudioFrames; }
    uint64_t AudioHash() const;
    bool IsHeadless() const { return m_Headless; }

    // The engine's and the game's observers.
    void NoteSceneEntered(const std::string& name);
    void NoteScreenViewed(const std::string& name);
    void NoteLevelCompleted(const std::string& name);

private:
    struct Capture;
    struct AudioCapture;
    class Replay;

    void ObservePresents();
    void DrawPixels(CorvaDisplaySurfaceGLES& surface, bool draw);
    void DrawMetalPixels(bool draw);
    // On the thread that presents: the render thread when there is one.
    void Presented(uikit::GLLayer& layer);
    // Returns once the frames presented so far have been captured.
    static void WaitForPresents();
    bool InRun(int32_t frame) const;
    bool WantsFrame(int32_t frame) const;
    void PumpAudio(int32_t frame);
    bool WriteFramePNG(const std::string& path) const;

    PlayerOptions m_Options;
    RecordedInput m_Input;
    uikit::ManualClock m_Clock;
    bool m_Installed = false;
    bool m_Headless = false;
    // Read by the presenting thread too.
    std::atomic<int32_t> m_Frame{0};
    int32_t m_FramesRun = 0;
    double m_FrameStart = 0.0;
    double m_TotalFrameSeconds = 0.0;
    double m_WorstFrameSeconds = 0.0;
    double m_AudioStart = -1.0;
    uint64_t m_AudioFrames = 0;
    std::vector<std::string> m_Scenes;
    std::vector<std::string> m_Levels;
    std::vector<std::string> m_Screens;
    std::vector<std::string> m_Written;
    bool m_WriteFailed = false;
    // The signal that stopped the run (SIGTERM, SIGINT), 0 for none.
    int32_t m_StopSignal = 0;
    // The frame after which it stopped: the frame that takes the quit is
    // not the run's, as after a frame limit.
    int32_t m_StopFrame = 0;
    // Written by the presenting thread, read by the main thread.
    std::mutex m_CaptureLock;
    std::unique_ptr<Capture> m_Capture;
    std::unique_ptr<AudioCapture> m_Audio;
    std::unique_ptr<Replay> m_Replay;
    const uikit::GLLayer* m_ObservedLayer = nullptr;
    bool m_Observing = false;
    // The context whose draws are discarded while no one reads its frames.
    std::weak_ptr<uikit::GLContext> m_DiscardContext;
    bool m_Discarding = false;
    // The same on the Metal device, whose draws run on its own thread.
    const GfxDevice* m_DiscardDevice = nullptr;
    bool m_DiscardingMetal = false;
    FILE* m_FrameHashes = nullptr;
};
} // namespace player
