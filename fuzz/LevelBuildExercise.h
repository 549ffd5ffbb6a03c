#pragma once

// Outside text as a level: built into a fixed scene and unloaded, and run
// through the level packer's checker. Managed exceptions from the build are
// expected; the unload never raises and leaves nothing built behind. Needs a
// started managed runtime with the game's scripts, 2D physics and a delayed
// call manager (for the unload's destroys).

#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "tools/DataBuilder/LevelChecker.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace levelfuzz
{
// The level manager on a root of its own (an unload destroys its children),
// and the controller, camera rig, player and prefabs on another.
struct LevelFuzzScene
{
    CorvaEngine::GameObject* managerRoot = nullptr;
    CorvaEngine::GameObject* partsRoot = nullptr;
    Game::LevelManager* manager = nullptr;
};

inline CorvaEngine::GameObject* NewFuzzObject(const char* name, CorvaEngine::GameObject* parent)
{
    auto* made = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    if (made == nullptr)
        std::abort();
    made->Construct(System::String::New(name));
    if (parent != nullptr)
        made->get_transform()->set_parent(parent->get_transform());
    return made;
}

template <class T> CorvaEngine::GameObject* NewFuzzPrefab(const char* name, CorvaEngine::GameObject* parent)
{
    CorvaEngine::GameObject* prefab = NewFuzzObject(name, parent);
    prefab->AddComponent<T>();
    return prefab;
}

inline LevelFuzzScene MakeLevelFuzzScene()
{
    LevelFuzzScene scene;
    if (Nakri::RunGuarded(
            [&]
            {
                scene.partsRoot = NewFuzzObject("LevelFuzzParts", nullptr);
                scene.managerRoot = NewFuzzObject("LevelFuzzLevel", nullptr);
                auto* settings = scene.partsRoot->AddComponent<Game::EchoSettings>();
                auto* dots = scene.partsRoot->AddComponent<Game::EchoDots>();
                dots->settings = settings;
                // No batches: the build's clears have nothing to draw into.
                dots->activeBatches = Nakri::Array<Game::QuadBatch*>::New(0);
                dots->trailBatches = Nakri::Array<Game::QuadBatch*>::New(0);
                dots->dotBatches = Nakri::Array<Game::QuadBatch*>::New(0);
                // Nothing to draw: its start and frames never run.
                dots->set_enabled(false);
                // The controller only holds references: asleep, its level flow never starts.
                CorvaEngine::GameObject* controller = NewFuzzObject("Game", scene.partsRoot);
                controller->SetActive(false);
                auto* game = controller->AddComponent<Game::GameController>();
                game->cameraRig = NewFuzzObject("CameraRig", scene.partsRoot)->get_transform();
                game->player = NewFuzzObject("Player", scene.partsRoot)->AddComponent<Game::ValueArea>();
                auto* audio = NewFuzzObject("LevelAudio", scene.partsRoot)->AddComponent<Game::LevelAudio>();
                audio->falloff = Game::AudioFalloff::New();
                Game::LevelManager* manager = scene.managerRoot->AddComponent<Game::LevelManager>();
                manager->echoSettings = settings;
                manager->echoDots = dots;
                manager->game = game;
                manager->levelAudio = audio;
                manager->hazardAreaPrefab = NewFuzzPrefab<Game::HazardArea>("HazardPrefab", scene.partsRoot);
                manager->whiteZonePrefab = NewFuzzPrefab<Game::WhiteZone>("ExitPrefab", scene.partsRoot);
                manager->yellowZonePrefab = NewFuzzPrefab<Game::YellowZone>("YellowPrefab", scene.partsRoot);
                manager->collectiblePrefab = NewFuzzPrefab<Game::CollectibleArea>("GemPrefab", scene.partsRoot);
                scene.manager = manager;
            }) != nullptr)
        std::abort();
    return scene;
}

inline void ExerciseLevelBuild(LevelFuzzScene& scene, const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    Game::Level* level = nullptr;
    CorvaEngine::GameObject* levelObject = nullptr;
    check(Nakri::RunGuarded(
              [&]
              {
                  levelObject = NewFuzzObject("FuzzLevel", nullptr);
                  level = levelObject->AddComponent<Game::Level>();
                  level->SetText(System::String::New(text.c_str(), text.size()));
              }) == nullptr);
    // The mode and the replay flag from the length: the text stays as it came.
    const int32_t mode = int32_t(size & 1);
    const bool replay = (size & 2) != 0;
    Nakri::RunGuarded([&] { scene.manager->LoadLevel(level, mode, replay); });
    check(Nakri::RunGuarded([&] { scene.manager->UnloadLevel(true); }) == nullptr);
    GetDelayedCallManager()->Update(kRunDynamicFrameRate);
    int32_t left = -1;
    check(Nakri::RunGuarded(
              [&]
              {
                  left = scene.manager->get_transform()->get_childCount();
                  CorvaEngine::Object::DestroyImmediate(levelObject);
              }) == nullptr);
    check(left == 0);
    CheckLevelText("fuzzed.json", text);
    // The script whose names are looked for, from the length as well.
    static const char* const scripts[] = {"CutsceneLevel", "RelayAmbushLevel", "PatrolLevel", "Level"};
    CheckLevelScriptNames("fuzzed.json", scripts[(size >> 2) % 4], text);
}
} // namespace levelfuzz
