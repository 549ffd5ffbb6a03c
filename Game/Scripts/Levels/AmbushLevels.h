#pragma once

#include "Game/Scripts/Levels/Level.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace Game
{
class Listener;
class PlayerAreaTrigger;

// A hidden listener of the level: spawned alerted, deaf and not listening,
// at the given speed.
Listener* SpawnHiddenListener(Level* level, CorvaEngine::Vector2 position, float speed);

// The player's entering the area brings the listener into view; four
// seconds later it walks to the second point.
class DelayedAmbushLevel : public Level
{
    NAKRI_CLASS(DelayedAmbushLevel, Level)

public:
    static constexpr float kAmbushDelay = 4.0f;

    void Begin() override;
    void OnArea();
    Nakri::ScriptCoroutine AmbushRoutine();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<Listener> listener;
    float listenerSpeed = 0.3f;
};

// As the delayed ambush, without the wait.
class AmbushLevel : public Level
{
    NAKRI_CLASS(AmbushLevel, Level)

public:
    void Begin() override;
    void OnArea();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<Listener> listener;
    float listenerSpeed = 0.15f;
};

// One listener relayed along eight areas: each, once, wakes its zone and
// sends the listener from its start point to its end point; seven more
// areas silence it.
class RelayAmbushLevel : public Level
{
    NAKRI_CLASS(RelayAmbushLevel, Level)

public:
    void Begin() override;
    void RelayStep(PlayerAreaTrigger* area, const char* suffix);
    void Silence();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<Listener> listener;
    float listenerSpeed = 0.3f;
    CorvaEngine::Vector2 hardSpeedFactor = CorvaEngine::Vector2(1.3f, 1.3f);
};

// Red-zone rays drawn blue and blue-zone rays red while the level is loaded.
class SwappedColoursLevel : public Level
{
    NAKRI_CLASS(SwappedColoursLevel, Level)

public:
    void Begin() override;
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Color savedRed;
    CorvaEngine::Color savedBlue;
};
} // namespace Game
