#pragma once

// What the game's echo benchmarks share: script components added by class,
// and the managers of an echo scene (a time manager on the benchmark's
// clock, the project's tags and layers, a 2D world without gravity, the
// engine's and the game's script assemblies).
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <cstdio>

namespace bench
{
template <class T> T* AddScript(GameObject& gameObject)
{
    core::string error;
    auto* added = static_cast<MonoBehaviour*>(AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                                                           reinterpret_cast<ScriptingClassPtr>(&T::s_Class), &error));
    if (added == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    return static_cast<T*>(added->GetInstance());
}

// The echo scene's managers; gives the time manager, driven by clock.
inline TimeManager* StartEchoManagers(double (*clock)())
{
    TimeManager::SetTimeSource(clock);
    auto* time = static_cast<TimeManager*>(
        CreateObjectFromType(&TypeRecords::TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->ResetTime(true);
    SetGameManager(kManagerTimeManager, time);
    auto* tags = static_cast<TagManager*>(
        CreateObjectFromType(&TypeRecords::TagManager, 0, kMemBaseObject, kCreateObjectDefault));
    tags->Reset();
    tags->RegisterDefaultLayer(8, core::string(GameLiterals::BlockLayerName));
    // Every cast asks the wall for this tag.
    tags->RegisterDefaultTag(TagManager::kFirstUserTag, core::string(GameLiterals::PathMoverTag));
    SetGameManager(kManagerTagManager, tags);
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    auto* physics = static_cast<Physics2DSettings*>(
        CreateObjectFromType(&TypeRecords::Physics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
    physics->Reset();
    SetGameManager(kManagerPhysics2DSettings, physics);
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
    physics->AfterLoad(0);
    auto* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);
    return time;
}
} // namespace bench
