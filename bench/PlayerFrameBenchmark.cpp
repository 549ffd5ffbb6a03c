// The player's frame headless at 1280x720 on llvmpipe in the game's
// heaviest level, the whole game in this process through its own entry, on
// the fixed clock (1/60 s a frame, so that frames follow each other as fast
// as they can be made). Every phase of the player loop is timed on the main
// thread's CPU clock, which leaves out the time the thread waits for the GPU
// (the present phase is shown apart); the frames per second are the wall
// clock's. llvmpipe rasterizes on a thread of its own (LP_NUM_THREADS=1
// unless set): with no threads it rasterizes on the calling thread, and the
// GPU's work would count as the engine's. Run it on one core: taskset -c N.
//
// The level: of the level list's levels, the one with the most walls and
// objects (every footstep's rays are cast against the walls, every object
// is a collider, a zone or a script's target; Relay today: 68 walls and 41
// objects, against 34 for the next). The data: the game's content built with
// the game scene first and that level as the list's start, into a temporary
// folder; or CORVA_BENCH_BUNDLE, a folder holding such a Data folder. The
// figure walks up and down its start room (a held press) while the frames
// are measured, so that its footsteps cast rays.
//
// The same walk is played twice more first, each in a child process: with
// -render-thread (the threaded client in front of the device, the GL calls
// on its render thread) and without; the main thread's CPU time a frame of
// the two is printed as a ratio (target: at most 0.8). And once more with
// -metal (the Metal device, its layer over the same GL), beside the OpenGL ES
// run without the render thread: the ratio of the two frames' times is
// printed (target: at most 1.5).

#include "Classes/PlayerEntry/PlayerHarness.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Player/PlayerLoop.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Past the splash screen and the level's title card before measuring; the
// press that walks the figure starts with the measured frames.
constexpr int32_t kWarmFrames = 900;
constexpr int32_t kMeasuredFrames = 600;
constexpr int32_t kPhaseSlots = 114;
constexpr int32_t kFirstPhaseSlot = 0;
constexpr int32_t kRenderFrameSlot = 94;
constexpr int32_t kPresentSlot = 98;

constexpr double kCpuTargetMs = 4.0;
constexpr double kFpsTarget = 60.0;
constexpr double kResidentTargetMB = 300.0;
constexpr double kRenderThreadRatioTarget = 0.8;
constexpr double kMetalRatioTarget = 1.5;

double ThreadCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool Measuring()
{
    const player::PlayerHarness* harness = player::PlayerHarness::Active();
    return harness != nullptr && harness->CurrentFrame() > kWarmFrames;
}

std::array<PlayerLoopFunction, kPhaseSlots> g_Phases{};
std::array<double, kPhaseSlots> g_PhaseCpu{};
double g_FrameCpu = 0.0;
double g_FrameStartCpu = -1.0;
double g_FirstWall = 0.0;
double g_LastWall = 0.0;
int32_t g_Frames = 0;

template <int32_t Slot> void TimedPhase()
{
    if (Slot == kFirstPhaseSlot && Measuring())
    {
        const double now = ThreadCpuSeconds();
        if (g_FrameStartCpu >= 0.0)
        {
            g_FrameCpu += now - g_FrameStartCpu;
            ++g_Frames;
            g_LastWall = WallSeconds();
        }
        else
            g_FirstWall = WallSeconds();
        g_FrameStartCpu = now;
    }
    const double start = ThreadCpuSeconds();
    g_Phases[Slot]();
    if (Measuring())
        g_PhaseCpu[Slot] += ThreadCpuSeconds() - start;
}

template <int32_t... Slots>
constexpr std::array<PlayerLoopFunction, kPhaseSlots> MakeTimed(std::integer_sequence<int32_t, Slots...>)
{
    return {&TimedPhase<Slots>...};
}

constexpr std::array<PlayerLoopFunction, kPhaseSlots> kTimedPhases =
    MakeTimed(std::make_integer_sequence<int32_t, kPhaseSlots>());

// Once the engine has filled its phase table: each phase behind its timer.
void WrapPhases(int32_t)
{
    static bool wrapped = false;
    if (wrapped)
        return;
    wrapped = true;
    PlayerLoopTable& table = GetPlayerLoopTable();
    for (int32_t slot = 0; slot < kPhaseSlots; ++slot)
        if (table.slots[slot] != nullptr)
        {
            g_Phases[size_t(slot)] = table.slots[slot];
            table.slots[slot] = kTimedPhases[size_t(slot)];
        }
}

double SlotsMs(std::initializer_list<int32_t> slots)
{
    double total = 0.0;
    for (const int32_t slot : slots)
        total += g_PhaseCpu[size_t(slot)];
    return g_Frames > 0 ? total * 1000.0 / double(g_Frames) : 0.0;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The index in the level list of its level with the most walls and objects,
// and that level's name; -1 when the list cannot be read.
int32_t HeaviestLevel(const std::filesystem::path& levels, std::string& name)
{
    rapidjson::Document list;
    list.Parse(ReadText(levels / "LevelList.json").c_str());
    if (list.HasParseError() || !list.IsObject() || !list.HasMember("levels") || !list["levels"].IsArray())
        return -1;
    int32_t heaviest = -1;
    size_t most = 0;
    const rapidjson::Value& entries = list["levels"];
    for (rapidjson::SizeType i = 0; i < entries.Size(); ++i)
    {
        const rapidjson::Value& entry = entries[i];
        if (!entry.IsObject() || !entry.HasMember("levelFile") || !entry["levelFile"].IsString() ||
            (entry.HasMember("excluded") && entry["excluded"].IsTrue()))
            continue;
        const std::string file = entry["levelFile"].GetString();
        rapidjson::Document level;
        level.Parse(ReadText(levels / (file + ".json")).c_str());
        if (level.HasParseError() || !level.IsObject())
            continue;
        size_t count = 0;
        for (const char* key : {"walls", "objects"})
            if (level.HasMember(key) && level[key].IsArray())
                count += level[key].Size();
        if (count > most)
        {
            most = count;
            heaviest = int32_t(i);
            name = file;
        }
    }
    return heaviest;
}

// The content with the game scene first and the heaviest level as the
// list's start, built into owned/Data.
std::string DataBundle(std::string& owned, std::string& level)
{
    if (const char* bundle = std::getenv("CORVA_BENCH_BUNDLE"))
    {
        level = "given by CORVA_BENCH_BUNDLE";
        return bundle;
    }
    namespace fs = std::filesystem;
    owned = (fs::temp_directory_path() / ("corva-bench-player-" + std::to_string(getpid()))).string();
    fs::remove_all(owned);
    const fs::path content = fs::path(owned) / "Content";
    std::error_code failed;
    fs::create_directories(owned, failed);
    fs::copy(CORVA_CONTENT_PATH, content, fs::copy_options::recursive, failed);
    const int32_t index = HeaviestLevel(content / "Levels", level);
    if (failed || index < 0)
        return std::string();
    fs::copy_file(content / "Scenes/GameScene.json", content / "Scenes/StartScene.json",
                  fs::copy_options::overwrite_existing, failed);
    std::string list = ReadText(content / "Levels/LevelList.json");
    const std::string start = "\"startLevel\":0";
    const size_t at = list.find(start);
    if (failed || at == std::string::npos)
        return std::string();
    list.replace(at, start.size(), "\"startLevel\":" + std::to_string(index));
    std::ofstream(content / "Levels/LevelList.json", std::ios::binary) << list;
    const std::string command = std::string("'") + CORVA_DATABUILD_PROGRAM_PATH + "' --game '" + owned + "/Data' '" +
                                content.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return std::string();
    return owned;
}

// What one run of the player measured.
struct PlayerFrames
{
    int32_t frames = 0;
    // The main thread's CPU time a frame, the present's GPU wait left out.
    double cpuMs = 0.0;
    double presentMs = 0.0;
    double scriptsMs = 0.0;
    double physicsMs = 0.0;
    double audioMs = 0.0;
    double renderMs = 0.0;
    double fps = 0.0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Plays the measured frames of the walk in this process (the engine starts
// once per process), with or without the render thread, on OpenGL ES or on
// the Metal device.
bool PlayFrames(const std::string& bundle, bool renderThread, PlayerFrames& out, bool metal = false)
{
    setenv("CORVA_BUNDLE_PATH", bundle.c_str(), 1);
    setenv("LP_NUM_THREADS", "1", 0);
    SetPlayerLoopDisplayHook(kPlayerLoopHookDisplayRendered, &WrapPhases);

    const std::string output = std::filesystem::temp_directory_path().string();
    const std::string frames = std::to_string(kWarmFrames + kMeasuredFrames);
    // The walk: a held press above, then below the figure (the camera keeps
    // it in the middle), turning every 100 frames, up and down the start
    // room: its steps cast rays the whole time, and it stays clear of the
    // relays, whose listener would catch it and start the level again.
    const std::string input = output + "/corva-bench-walk-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream walk(input);
        walk << kWarmFrames << " mouse down 640 200\n";
        for (int32_t frame = kWarmFrames + 100, leg = 1; frame < kWarmFrames + kMeasuredFrames; frame += 100, ++leg)
            walk << frame << " mouse move 640 " << (leg % 2 == 1 ? 520 : 200) << "\n";
        walk << frames << " mouse up 640 360\n" << frames << " end\n";
    }
    // The command line keeps the arguments for the rest of the process.
    static std::string s_Output, s_Input;
    s_Output = output;
    s_Input = input;
    // Every frame hashed, so that every frame is drawn: headless the player
    // draws only the frames it keeps.
    static std::string s_Hashes;
    s_Hashes = output + "/corva-bench-hashes-" + std::to_string(getpid()) + ".txt";
    // The size through the player's own switches, as a user gives it.
    static std::vector<const char*> s_Argv;
    s_Argv = {"corva-player", "-headless",      "-frame-time",   "0.0166666667",  "-screen-width",
              "1280",         "-screen-height", "720",           "-input",        s_Input.c_str(),
              "-output",      s_Output.c_str(), "-frame-hashes", s_Hashes.c_str()};
    if (renderThread)
        s_Argv.push_back("-render-thread");
    if (metal)
        s_Argv.push_back("-metal");
    const int status = player::PlayerMain(int(s_Argv.size()), s_Argv.data());
    // The size the frames had: the last one's PNG header.
    const std::string last = output + "/last-frame.png";
    if (FILE* png = std::fopen(last.c_str(), "rb"))
    {
        unsigned char header[24] = {};
        if (std::fread(header, 1, sizeof(header), png) == sizeof(header))
        {
            out.width =
                uint32_t(header[16]) << 24 | uint32_t(header[17]) << 16 | uint32_t(header[18]) << 8 | header[19];
            out.height =
                uint32_t(header[20]) << 24 | uint32_t(header[21]) << 16 | uint32_t(header[22]) << 8 | header[23];
        }
        std::fclose(png);
    }
    std::filesystem::remove(last);
    std::filesystem::remove(input);
    std::filesystem::remove(s_Hashes);
    if (status != 0 || g_Frames == 0)
        return false;
    out.frames = g_Frames;
    out.scriptsMs = SlotsMs({29, 40, 47, 60, 62, 73, 80, 88, 96});
    out.physicsMs = SlotsMs({kPhysicsPreStepSlot, kPhysicsSimulateSlot, kPhysicsInterpolateSlot,
                             kPhysics2DFixedUpdateSlot, kPhysics2DInterpolateSlot});
    out.audioMs = SlotsMs({kAudioFixedUpdateSlot, kAudioUpdateSlot, kAudioVideoFrameSlot});
    out.renderMs = SlotsMs({kRenderFrameSlot});
    out.presentMs = SlotsMs({kPresentSlot});
    out.cpuMs = g_FrameCpu * 1000.0 / double(g_Frames) - out.presentMs;
    out.fps = g_LastWall > g_FirstWall ? double(g_Frames) / (g_LastWall - g_FirstWall) : 0.0;
    return true;
}

// A run in a child process of its own, its figures handed back through a pipe.
bool PlayFramesInChild(const std::string& bundle, bool renderThread, PlayerFrames& out, bool metal = false)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        close(fds[0]);
        PlayerFrames measured;
        const bool played = PlayFrames(bundle, renderThread, measured, metal);
        const ssize_t written = played ? write(fds[1], &measured, sizeof(measured)) : 0;
        _exit(written == ssize_t(sizeof(measured)) ? 0 : 1);
    }
    close(fds[1]);
    const ssize_t got = read(fds[0], &out, sizeof(out));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == ssize_t(sizeof(out)) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The main thread's time a frame of the recorded walk through the threaded
// client on its render thread, against the device driven from the main
// thread; each run in a child (the engine starts once per process).
void BM_PlayerFrameRenderThread(benchmark::State& state)
{
    std::string owned;
    std::string level;
    const std::string bundle = DataBundle(owned, level);
    if (bundle.empty())
        return state.SkipWithError("the game's content did not build");
    PlayerFrames direct, threaded;
    bool played = false;
    for (auto _ : state)
        played = PlayFramesInChild(bundle, false, direct) && PlayFramesInChild(bundle, true, threaded);
    if (!owned.empty())
        std::filesystem::remove_all(owned);
    if (!played || direct.cpuMs <= 0.0)
        return state.SkipWithError("the player did not run its frames");
    state.counters["direct_cpu_ms_per_frame"] = direct.cpuMs;
    state.counters["render_thread_cpu_ms_per_frame"] = threaded.cpuMs;
    state.counters["ratio"] = threaded.cpuMs / direct.cpuMs;
    std::printf("main thread's CPU time a frame in the level %s, %d frames after %d, present's wait left out:\n",
                level.c_str(), threaded.frames, kWarmFrames);
    std::printf("  with -render-thread %.3f ms (culling and render submission %.3f ms), without %.3f ms (%.3f ms): "
                "ratio %.2f (target at most %.1f)\n",
                threaded.cpuMs, threaded.renderMs, direct.cpuMs, direct.renderMs, threaded.cpuMs / direct.cpuMs,
                kRenderThreadRatioTarget);
    std::printf("  frames per second: %.1f with, %.1f without\n", threaded.fps, direct.fps);
}

// The walk's frames on the Metal device against the same on OpenGL ES, both
// driven from the main thread, each in a child.
void BM_PlayerFrameMetal(benchmark::State& state)
{
    std::string owned;
    std::string level;
    const std::string bundle = DataBundle(owned, level);
    if (bundle.empty())
        return state.SkipWithError("the game's content did not build");
    PlayerFrames gles, metal;
    bool played = false;
    for (auto _ : state)
        played = PlayFramesInChild(bundle, false, gles) && PlayFramesInChild(bundle, false, metal, true);
    if (!owned.empty())
        std::filesystem::remove_all(owned);
    if (!played || gles.cpuMs <= 0.0 || metal.fps <= 0.0)
        return state.SkipWithError("the player did not run its frames");
    state.counters["gles_cpu_ms_per_frame"] = gles.cpuMs;
    state.counters["metal_cpu_ms_per_frame"] = metal.cpuMs;
    state.counters["ratio"] = metal.cpuMs / gles.cpuMs;
    std::printf("the level %s, %d frames after %d, on the Metal device and on OpenGL ES:\n", level.c_str(),
                metal.frames, kWarmFrames);
    std::printf("  main thread's CPU time a frame (present's wait left out): Metal %.3f ms (render submission "
                "%.3f ms, present %.3f ms), OpenGL ES %.3f ms (%.3f ms, %.3f ms): ratio %.2f (target at most %.1f)\n",
                metal.cpuMs, metal.renderMs, metal.presentMs, gles.cpuMs, gles.renderMs, gles.presentMs,
                metal.cpuMs / gles.cpuMs, kMetalRatioTarget);
    std::printf("  frames per second: Metal %.1f, OpenGL ES %.1f: wall time a frame, ratio %.2f\n", metal.fps, gles.fps,
                gles.fps / metal.fps);
}

void BM_PlayerFrameHeadless1280x720(benchmark::State& state)
{
    std::string owned;
    std::string level;
    const std::string bundle = DataBundle(owned, level);
    if (bundle.empty())
    {
        state.SkipWithError("the game's content did not build");
        return;
    }
    PlayerFrames measured;
    bool played = false;
    for (auto _ : state)
        played = PlayFrames(bundle, false, measured);
    if (!owned.empty())
        std::filesystem::remove_all(owned);
    if (!played)
    {
        state.SkipWithError("the player did not run its frames");
        return;
    }

    const double cpu = measured.cpuMs;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double residentMB = double(usage.ru_maxrss) / 1024.0;

    state.counters["cpu_ms_per_frame"] = cpu;
    state.counters["fps_1280x720"] = measured.fps;
    state.counters["peak_rss_mb"] = residentMB;
    std::printf("player frame in the level %s, %d frames measured after %d:\n", level.c_str(), measured.frames,
                kWarmFrames);
    std::printf("  scripts %.3f ms, physics %.3f ms, audio %.3f ms, culling and render submission %.3f ms, "
                "other (input, the loopback mix, managers) %.3f ms\n",
                measured.scriptsMs, measured.physicsMs, measured.audioMs, measured.renderMs,
                cpu - measured.scriptsMs - measured.physicsMs - measured.audioMs - measured.renderMs);
    std::printf("  CPU time per frame (present's GPU wait, %.3f ms, left out): %.3f ms (target under %.0f ms)\n",
                measured.presentMs, cpu, kCpuTargetMs);
    std::printf("  headless frames per second at %ux%u on llvmpipe: %.1f (target at least %.0f at 1280x720)\n",
                measured.width, measured.height, measured.fps, kFpsTarget);
    std::printf("  peak resident memory: %.1f MB (target under %.0f MB)\n", residentMB, kResidentTargetMB);
}
} // namespace

// The children go first, from a process whose engine has not started.
BENCHMARK(BM_PlayerFrameRenderThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerFrameMetal)->Iterations(1)->Unit(benchmark::kMillisecond);
// The engine starts once per process: one run of all the frames.
BENCHMARK(BM_PlayerFrameHeadless1280x720)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
