// Listeners at speed: 20 resting listeners each scanning 2,000 active rays
// for a frame (the per-frame hearing test of Listener.Update: one squared
// distance per ray against the alert or the hearing radius), beside the same
// tests written by hand over plain float arrays. The rays stand still (the
// level manager is not ticked) out of earshot, so the figure is the scan
// itself. Prints the ratio (target at most 2) and the managed bytes
// allocated over 600 counted frames after warm-up (target 0).

#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "bench/BenchmarkSupport.h"
#include "bench/EchoBenchSupport.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kListeners = 20;
constexpr int kPulses = 100;
constexpr int kRaysPerPulse = 20;
constexpr int kRays = kPulses * kRaysPerPulse;
constexpr int kWarmUpFrames = 600;
constexpr int kCountedFrames = 600;
// The simulated step: 600 frames stand for ten seconds on the clock below, however long they take
// to run.
constexpr double kFrame = 1.0 / 60.0;

// Simulated time in seconds. Only NextFrame moves it, so the time manager sees even steps that do
// not depend on how fast the machine runs.
double s_Now = 100.0;
double Clock()
{
    return s_Now;
}

TimeManager* s_Time = nullptr;
Game::LevelManager* s_Level = nullptr;
// The traceable allocator puts the vector's storage where the collector looks for pointers; in
// ordinary heap memory these references would not keep the listeners alive.
std::vector<Game::Listener*, Nakri::TraceableAllocator<Game::Listener*>> s_Listeners;
// Total over all the counted frames, not per frame. It stays at -1 when BM_ListenersUpdate has not
// run, for instance when a filter leaves it out.
double s_BytesPerCountedFrames = -1.0;

// The same state as plain arrays.
std::vector<float> s_RayX;
// The ray arrays share one index, in the order of the level manager's list, and the listener
// arrays share another, in the order of s_Listeners.
std::vector<float> s_RayY;
std::vector<uint8_t> s_RayHeardByListeners;
std::vector<float> s_ListenerX;
std::vector<float> s_ListenerY;
std::vector<float> s_AlertSq;
std::vector<float> s_HearingSq;

// Called by both benchmarks in each timed iteration, so the cost of the clock and the time manager
// weighs on both sides of the ratio.
void NextFrame()
{
    s_Now += kFrame;
    s_Time->Update();
}

// Builds the managed scene first and then copies its final state into the plain arrays, so that
// both benchmarks test the same positions and radii. Returns false when a script could not be
// added, when managed code raised, or when the ray count is off.
bool MakeScene()
{
    s_Time = bench::StartEchoManagers(&Clock);

    GameObject* scene = CreateGameObject("Level", "Transform", nullptr);
    Game::EchoSettings* settings = bench::AddScript<Game::EchoSettings>(*scene);
    s_Level = bench::AddScript<Game::LevelManager>(*scene);
    // The game controller's Awake wants the whole game scene (its HUD, its
    // texts): on an inactive object it stays asleep, a holder of the links.
    GameObject* gameHolder = CreateGameObject("Game", "Transform", nullptr);
    gameHolder->SetActive(false);
    Game::GameController* game = bench::AddScript<Game::GameController>(*gameHolder);
    GameObject* figure = CreateGameObject("Figure", "Transform", nullptr);
    Game::PlayerController* player = bench::AddScript<Game::PlayerController>(*figure);
    if (settings == nullptr || s_Level == nullptr || game == nullptr || player == nullptr)
        return false;
    // Everything that runs script code goes through the guard, which hands back a raised managed
    // exception as a pointer, or null when all went well.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            player->set_enabled(false);
            game->player = player;
            game->levelManager = s_Level;
            game->echoSettings = settings;
            s_Level->game = game;
            s_Level->echoSettings = settings;
            s_Level->zoneGrid = Game::ZoneGrid::New();
            // Gives the time manager a first update before any listener starts.
            NextFrame();
            // Half the pulses of a kind heard by listeners (alert radius),
            // half of one that is not (hearing radius); all out of earshot,
            // on a grid between the listeners.
            // The rays as the level manager holds them mid-flight (not
            // launched: nothing draws here).
            for (int p = 0; p < kPulses; ++p)
                for (int r = 0; r < kRaysPerPulse; ++r)
                {
                    auto* ray = static_cast<Game::SoundRay*>(Game::SoundRay::StaticClass()->New());
                    ray->owner = s_Level;
                    // Pulses alternate between the two kinds. As p and p % 10 are both even or
                    // both odd, each column of the grid below holds a single kind.
                    ray->SetKind(p % 2 == 0 ? 0 : 3);
                    // Ten columns from x = -90 to 90 and ten rows from y = 50 to 90, with the rays
                    // of a pulse 0.01 apart. Pulse 37, ray 5 lands at x = -90 + 140 + 0.05 = 50.05
                    // and y = 50 + 40 * 3 / 9 = 63.33.
                    ray->position = CorvaEngine::Vector3(-90.0f + 180.0f * float(p % 10) / 9.0f + 0.01f * float(r),
                                                         50.0f + 40.0f * float(p / 10) / 9.0f, 0.0f);
                    s_Level->rays->Add(ray);
                }
            for (int i = 0; i < kListeners; ++i)
            {
                GameObject* ear = CreateGameObject("Listener", "Transform", nullptr);
                Game::Listener* listener = bench::AddScript<Game::Listener>(*ear);
                listener->levelManager = s_Level;
                // Listeners stand on y = 0 from x = -95 to 95, ten apart. The lowest rays are at y
                // = 50, so no squared distance falls below 2,500; a listener radius of 50 or more
                // could bring rays into earshot.
                listener->get_transform()->set_position(CorvaEngine::Vector3(-95.0f + 10.0f * float(i), 0.0f, 0.0f));
                // Start is called by hand, after the level manager link is set, just as
                // ListenerFrame calls Update by hand.
                listener->Start();
                s_Level->listeners->Add(listener);
                s_Listeners.push_back(listener);
            }
        });
    // The count must match kRays because both benchmarks report their items from that constant,
    // not from the list.
    if (raised != nullptr || s_Level->rays->Count() != kRays)
    {
        std::fprintf(stderr, "the scene raised or lost rays\n");
        return false;
    }
    // Copied only now, when the rays are placed and every listener has been through Start, so the
    // arrays hold the values the listeners begin with.
    for (int32_t i = 0; i < s_Level->rays->Count(); ++i)
    {
        const Game::SoundRay* ray = (*s_Level->rays)[i];
        s_RayX.push_back(ray->position.x);
        s_RayY.push_back(ray->position.y);
        s_RayHeardByListeners.push_back(ray->heardByListeners ? 1 : 0);
    }
    for (Game::Listener* listener : s_Listeners)
    {
        const CorvaEngine::Vector3 at = listener->get_transform()->get_position();
        s_ListenerX.push_back(at.x);
        s_ListenerY.push_back(at.y);
        // The alert radius is squared here, while the hearing radius is already kept squared by
        // the listener.
        s_AlertSq.push_back(listener->alertRadius * listener->alertRadius);
        s_HearingSq.push_back(listener->hearingRadiusSq);
    }
    return true;
}

void ListenerFrame()
{
    NextFrame();
    for (Game::Listener* listener : s_Listeners)
        listener->Update();
}

// Three passes share one guard: warm-up, counted frames, then the timed loop. The first two come
// before the loop over state and so are not timed. The library may call this function several
// times while it settles on an iteration count; each call repeats all the passes, and the last one
// leaves its byte count for PrintRatios.
void BM_ListenersUpdate(benchmark::State& state)
{
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            for (int i = 0; i < kWarmUpFrames; ++i)
                ListenerFrame();
            // The collector's running total of bytes allocated, which does not drop when memory is
            // reclaimed, so a collection between the two readings cannot hide an allocation.
            const size_t before = GC_get_total_bytes();
            for (int i = 0; i < kCountedFrames; ++i)
                ListenerFrame();
            s_BytesPerCountedFrames = double(GC_get_total_bytes() - before);
            for (auto _ : state)
                ListenerFrame();
        });
    if (raised != nullptr)
        state.SkipWithError("a frame raised");
    // Reported so that a reader can see whether any listener ended up hunting, in which case the
    // time is no longer that of a resting scan.
    int hunting = 0;
    for (const Game::Listener* listener : s_Listeners)
        hunting += listener->hunting ? 1 : 0;
    state.counters["hunting"] = hunting;
    // One item is one ray tested by one listener: 20 * 2,000 = 40,000 per iteration, the same
    // count as in the plain loop.
    state.SetItemsProcessed(state.iterations() * kRays * kListeners);
}
BENCHMARK(BM_ListenersUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainDistanceTests(benchmark::State& state)
{
    // Declared outside the loop so that the last frame's count can be reported; the reset in each
    // iteration keeps it from adding up over frames.
    int heard = 0;
    for (auto _ : state)
    {
        NextFrame();
        heard = 0;
        for (size_t l = 0; l < s_ListenerX.size(); ++l)
        {
            const float px = s_ListenerX[l];
            const float py = s_ListenerY[l];
            for (size_t i = 0; i < s_RayX.size(); ++i)
            {
                // The limit depends on the ray as well as the listener, so it has to be picked in
                // the inner loop.
                const float limit = s_RayHeardByListeners[i] != 0 ? s_AlertSq[l] : s_HearingSq[l];
                const float dx = s_RayX[i] - px;
                const float dy = s_RayY[i] - py;
                // Squares are compared to avoid a root, and a ray exactly on the radius does not
                // count as heard.
                if (limit > dx * dx + dy * dy)
                    ++heard;
            }
        }
        // Without this use of the result the compiler could drop the whole scan.
        benchmark::DoNotOptimize(heard);
    }
    state.counters["heard"] = heard;
    state.SetItemsProcessed(state.iterations() * kRays * kListeners);
}
BENCHMARK(BM_PlainDistanceTests)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratio (target <= 2):\n");
    // The two names must match the registered benchmark functions, since the times are looked up
    // by name; the first is divided by the second.
    bench::PrintRatio(times, "20 Listener.Update / plain float-array loop", "BM_ListenersUpdate",
                      "BM_PlainDistanceTests");
    std::printf("managed bytes allocated over %d frames after %d of warm-up (target 0): %.0f\n", kCountedFrames,
                kWarmUpFrames, s_BytesPerCountedFrames);
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    // The scene needs the scripting runtime started above, and the benchmarks need the scene: they
    // use s_Time and s_Listeners without checking them.
    if (!MakeScene())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
