#pragma once

// A level file of game objects and their transforms, written once for the
// loading benchmarks, and the clean-up of what a load made of it.
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace bench
{
// objectCount / 2 pairs of a game object and its transform, referring to each other.
inline void WriteLevelFile(const std::string& path, int objectCount)
{
    SerializedFileWriter writer;
    std::vector<GameObject*> gameObjects;
    for (int i = 0; i < objectCount / 2; ++i)
    {
        GameObject* gameObject = CreateGameObject("object", "Transform", nullptr);
        if (gameObject == nullptr || gameObject->GetTransformPtr() == nullptr)
            std::abort();
        gameObjects.push_back(gameObject);
        writer.AddObject(*gameObject, 2 * i + 1);
        writer.AddObject(*gameObject->GetTransformPtr(), 2 * i + 2);
    }
    if (!writer.WriteToFile(path.c_str()))
        std::abort();
    for (GameObject* gameObject : gameObjects)
        DestroyGameObjectHierarchy(*gameObject);
}

// Every live game object with its hierarchy.
inline void DestroyLoadedGameObjects()
{
    std::vector<int32_t> ids;
    GetObjectTable()->ForEach(
        [&](int32_t id, Object* object)
        {
            if (object->Is<GameObject>())
                ids.push_back(id);
        });
    for (int32_t id : ids)
        if (Object* object = GetObjectTable()->Find(id))
            DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
}

// The loading benchmarks' anchor: LoadFileCompletely of the level file, the
// integration and clean-up outside the timing.
inline void RunLoadFileCompletely(benchmark::State& state, const std::string& path, int objectCount)
{
    PersistentManager& manager = GetPersistentManager();
    for (auto _ : state)
    {
        LoadProgress progress;
        if (manager.LoadFileCompletely(path.c_str(), nullptr, nullptr, -1, false, &progress) != 0 ||
            progress.total != objectCount)
        {
            state.SkipWithError("the file did not load");
            break;
        }
        state.PauseTiming();
        manager.IntegrateAllThreadedObjects();
        DestroyLoadedGameObjects();
        // Forget the destroyed objects so that the next pass loads them all again.
        manager.CloseStream(path.c_str(), true);
        state.ResumeTiming();
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(state.iterations()) * objectCount, benchmark::Counter::kIsRate);
}
} // namespace bench
