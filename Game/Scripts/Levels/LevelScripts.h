#pragma once

#include "Game/Scripts/Levels/Level.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace CorvaEngine
{
class AnimationCurve;
class AudioClip;
} // namespace CorvaEngine

namespace Game
{
class GameSoundSource;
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

// The last level: two chasers follow the player from behind up to a stop
// point, a keeper is sent off, then the light comes and the game slows into
// white and the credits.
class FinaleLevel : public Level
{
    NAKRI_CLASS(FinaleLevel, Level)

public:
    void Begin() override;
    void Update();
    void OnDestroy();
    void OnKeeperArrival();
    void OnKeeperSent();
    void OnLight();
    void OnEnding();
    Nakri::ScriptCoroutine OpeningRoutine();
    Nakri::ScriptCoroutine KeeperRoutine();
    Nakri::ScriptCoroutine LightRoutine();
    Nakri::ScriptCoroutine EndingRoutine();
    float get_TimeScale() const;
    void set_TimeScale(float value);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> lightPrefab;
    CorvaEngine::Ref<CorvaEngine::GameObject> light;
    CorvaEngine::Ref<CorvaEngine::AudioClip> lightClip;
    GameSoundSource* lightSource = nullptr;
    float slowDuration = 15.0f;
    float endDelay = 3.0f;
    CorvaEngine::AnimationCurve* slowCurve = nullptr;
    CorvaEngine::Ref<Listener> chaserA;
    CorvaEngine::Ref<Listener> chaserB;
    CorvaEngine::Ref<Listener> keeper;
    CorvaEngine::Vector3 stopPoint;
    CorvaEngine::Vector3 keeperPoint;
    float chaseOffset = 0.0f;
    bool keeperSent = false;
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
