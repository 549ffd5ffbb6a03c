#pragma once

#include "Game/Scripts/Levels/Level.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace Game
{
class Listener;

// A guard walks a set route once the player enters the start area, until
// it hears something; then it follows the player.
class PatrolLevel : public Level
{
    NAKRI_CLASS(PatrolLevel, Level)

public:
    static constexpr float kNearPoint = 5.0f;
    static constexpr int32_t kNormalLaps = 4;

    void Begin() override;
    void OnStartArea();
    void Update();
    Nakri::ScriptCoroutine PatrolRoutine();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<Listener> guard;
    float guardSpeed = 0.4f;
    float waitNormal = 5.0f;
    float waitHard = 2.0f;
    CorvaEngine::Vector3 pointA;
    CorvaEngine::Vector3 pointB;
    CorvaEngine::Vector3 pointC;
    bool noticed = false;
};

// A heavy block that keeps beside the player, on the side it started.
class PushLevel : public Level
{
    NAKRI_CLASS(PushLevel, Level)

public:
    static constexpr float kBlockMass = 1000.0f;
    static constexpr float kBlockDrag = 10.0f;
    static constexpr float kOffset = 20.0f;
    static constexpr float kForce = 100000.0f;

    void Begin() override;
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> block;
    CorvaEngine::Ref<CorvaEngine::Rigidbody2D> blockBody;
};
} // namespace Game
