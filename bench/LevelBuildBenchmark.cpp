// Building a level: LevelManager.LoadLevel of a level text of 2,000 walls and
// 500 kill areas (prefab instances), then UnloadLevel and the end of frame
// that destroys what it built, beside the same 2,000 edge-collider game
// objects and 500 prefab instances made under the manager and destroyed in a
// plain loop through the scripting API, same run. Prints the ratio (target at
// most 1.5).

#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "bench/BenchmarkSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
// Both benchmarks build these same counts, and their sum, 2,500, is the number of items each
// reports per iteration. Change them here only, so that the ratio keeps comparing equal work.
constexpr int kWalls = 2000;
constexpr int kObjects = 500;

// Filled by MakeScene, which main runs before the benchmarks, and read but not replaced
// afterwards. The plain loop uses the manager's transform as its parent, so both benchmarks hang
// their objects under the same node.
Game::LevelManager* s_Manager = nullptr;
CorvaEngine::GameObject* s_LevelHolder = nullptr;
CorvaEngine::GameObject* s_Prefab = nullptr;
System::String* s_Text = nullptr;

// Creation takes two steps, New on the class and then Construct with the name. The callers here
// all run inside Nakri::RunGuarded, which hands a raised exception back as its return value.
CorvaEngine::GameObject* NewObject(const char* name)
{
    auto* made = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    made->Construct(System::String::New(name));
    return made;
}

// Walls along a zigzag and kill areas in a grid, in level units.
std::string LevelText()
{
    std::string text = "{\"walls\":[";
    for (int i = 0; i < kWalls; ++i)
    {
        text += i == 0 ? "[" : ",[";
        // Wall i runs from x = 3i to 3i + 3 and flips between y = 0 and y = 40. Wall 0 is
        // [0,0,3,40] and wall 1 is [3,40,6,0], so each wall starts where the one before it ended.
        text += std::to_string(i * 3) + "," + std::to_string((i % 2) * 40) + "," + std::to_string(i * 3 + 3) + "," +
                std::to_string(((i + 1) % 2) * 40) + "]";
    }
    text += "],\"objects\":[";
    for (int i = 0; i < kObjects; ++i)
    {
        text += i == 0 ? "" : ",";
        // Twenty-five areas to a row, 40 units apart. Area 26 gets x = (26 % 25) * 40 = 40 and y =
        // (26 / 25) * 40 = 40, and the 500 areas fill 20 rows.
        text += "{\"kind\":\"HazardArea\",\"name\":\"pit" + std::to_string(i) +
                "\",\"rect\":{\"x\":" + std::to_string((i % 25) * 40) + ",\"y\":" + std::to_string((i / 25) * 40) +
                ",\"w\":20,\"h\":20}}";
    }
    return text + "]}";
}

// Sets up the native managers first and the scripting objects last, since the guarded block adds
// components that rely on both. Returns false when that block raised an exception.
bool MakeScene()
{
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    auto* physics = static_cast<Physics2DSettings*>(
        CreateObjectFromType(&TypeRecords::Physics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
    physics->Reset();
    SetGameManager(kManagerPhysics2DSettings, physics);
    // The world is created through GetPhysicsManager2D, so the manager has to be installed by
    // SetIPhysics2D before this call.
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
    physics->AfterLoad(0);
    // EndFrame updates this manager, so it must be registered before the first benchmark
    // iteration.
    SetGameManager(kManagerDelayedCallManager,
                   static_cast<DelayedCallManager*>(CreateObjectFromType(&TypeRecords::DelayedCallManager, 0,
                                                                         kMemBaseObject, kCreateObjectDefault)));
    auto* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both image names are in the list before AfterLoad, and the scripting work starts only after
    // that call.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            CorvaEngine::GameObject* scene = NewObject("Echoes");
            auto* settings = scene->AddComponent<Game::EchoSettings>();
            auto* dots = scene->AddComponent<Game::EchoDots>();
            dots->settings = settings;
            // Zero-length arrays give the component its batch lists without a single QuadBatch
            // being made.
            dots->activeBatches = Nakri::Array<Game::QuadBatch*>::New(0);
            dots->trailBatches = Nakri::Array<Game::QuadBatch*>::New(0);
            dots->dotBatches = Nakri::Array<Game::QuadBatch*>::New(0);
            // Nothing to draw: its start and frames never run.
            dots->set_enabled(false);
            CorvaEngine::GameObject* levelRoot = NewObject("Level");
            s_Manager = levelRoot->AddComponent<Game::LevelManager>();
            s_Manager->echoSettings = settings;
            s_Manager->echoDots = dots;
            // An ordinary game object with a HazardArea serves as the prefab. The manager gets it
            // for its level objects and the plain loop instantiates the same one, so both sides
            // copy the same thing.
            s_Prefab = NewObject("HazardPrefab");
            s_Prefab->AddComponent<Game::HazardArea>();
            s_Manager->hazardAreaPrefab = s_Prefab;
            s_LevelHolder = NewObject("LevelPrefab");
            const std::string text = LevelText();
            // Built once, so composing the text is not timed, while handing it to a level and
            // loading from it is.
            s_Text = System::String::New(text.c_str(), text.size());
        });
    return raised == nullptr && s_Manager != nullptr;
}

// Both benchmarks call this inside their timed loops, so the destruction counts in their times and
// the next iteration does not start with the last one's objects.
void EndFrame()
{
    GetDelayedCallManager()->Update(kRunDynamicFrameRate);
}

void BM_LoadAndUnloadLevel(benchmark::State& state)
{
    int32_t built = 0;
    // One guard surrounds the whole loop, so its cost is not paid per iteration. An exception
    // abandons the remaining iterations and comes out as the benchmark's error below.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            for (auto _ : state)
            {
                Game::Level* level = s_LevelHolder->AddComponent<Game::Level>();
                level->SetText(s_Text);
                s_Manager->LoadLevel(level, 0, false);
                // Read between load and unload, the only moment the built objects hang under the
                // manager. The counter shows the last iteration's figure, so a load that built
                // nothing is visible in the report.
                built = s_Manager->get_transform()->get_childCount();
                s_Manager->UnloadLevel(true);
                EndFrame();
            }
        });
    if (raised != nullptr)
        state.SkipWithError(System::String::ToUtf8(raised->GetMessage()).c_str());
    state.counters["built"] = double(built);
    state.SetItemsProcessed(state.iterations() * (kWalls + kObjects));
}
BENCHMARK(BM_LoadAndUnloadLevel)->Unit(benchmark::kMillisecond);

// The same objects in a plain loop: walls of two points, prefab instances
// under the manager, all destroyed at the end of the frame.
void BM_PlainObjectLoop(benchmark::State& state)
{
    CorvaEngine::Transform* parent = s_Manager->get_transform();
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            for (auto _ : state)
            {
                for (int i = 0; i < kWalls; ++i)
                {
                    CorvaEngine::GameObject* wall = NewObject("Wall");
                    wall->get_transform()->set_parent(parent);
                    auto* points = Nakri::Array<CorvaEngine::Vector2>::New(2);
                    // Same zigzag as the level text at a fifth of its size: the step of 3 becomes
                    // 0.6 and the height of 40 becomes 8. Wall 1 runs from (0.6, 8) to (1.2, 0).
                    points->GetData()[0] = CorvaEngine::Vector2(0.6f * float(i), 8.0f * float(i % 2));
                    points->GetData()[1] = CorvaEngine::Vector2(0.6f * float(i + 1), 8.0f * float((i + 1) % 2));
                    wall->AddComponent<CorvaEngine::EdgeCollider2D>()->set_points(points);
                }
                for (int i = 0; i < kObjects; ++i)
                {
                    // The same grid of 25 to a row, 8 apart, with rows going down: instance 26
                    // lands at (8, -8).
                    auto* instance = CorvaEngine::Object::Instantiate(
                        s_Prefab, CorvaEngine::Vector3(8.0f * float(i % 25), -8.0f * float(i / 25), 0.0f),
                        CorvaEngine::Quaternion::get_identity());
                    instance->get_transform()->set_parent(parent);
                }
                // Counting down keeps the remaining indices valid whether a child leaves the
                // parent at once or only at the end of the frame.
                for (int32_t i = parent->get_childCount() - 1; i >= 0; --i)
                    CorvaEngine::Object::Destroy(parent->GetChild(i)->get_gameObject());
                EndFrame();
            }
        });
    if (raised != nullptr)
        state.SkipWithError(System::String::ToUtf8(raised->GetMessage()).c_str());
    state.SetItemsProcessed(state.iterations() * (kWalls + kObjects));
}
BENCHMARK(BM_PlainObjectLoop)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratio (target at most 1.5):\n");
    // The two strings must equal the registered benchmark names. Neither benchmark has arguments
    // or a real-time setting, so the names carry no suffix.
    bench::PrintRatio(times, "LoadLevel and UnloadLevel / the plain loop", "BM_LoadAndUnloadLevel",
                      "BM_PlainObjectLoop");
}
} // namespace

int main(int argc, char** argv)
{
    if (!bench::StartScriptingBenchmark(kGameScriptsImageName, &RegisterGameScriptsImage))
        return 1;
    // Needs the scripting side started by the call above, because it creates managed objects.
    if (!MakeScene())
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
