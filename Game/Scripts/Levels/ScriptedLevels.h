#pragma once

#include "Game/Scripts/Levels/Level.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace Game
{
class YellowZone;
class Listener;
class PathMover;
class PlayerAreaTrigger;

// The figure of the cutscene: what it is doing and what it is worth, and
// the shake when the listener catches it.
class ScriptedFigure : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ScriptedFigure, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kCaughtShake = 2.0f;
    static constexpr float kCaughtShakeTime = 2.0f;

    void Caught();

    static void Register(Nakri::ImageBuilder& image);

    bool running = true;
    bool fleeing = false;
    float value = 0.0f;
    CorvaEngine::Ref<GameController> game;
};

// A listener comes into view, walks to named points and reaches a figure
// moving along paths, once the player enters the start area.
class CutsceneLevel : public Level
{
    NAKRI_CLASS(CutsceneLevel, Level)

public:
    static constexpr float kListenerAcceleration = 100.0f;
    static constexpr float kAppearTime = 2.0f;
    static constexpr float kNearPoint = 5.0f;

    void Begin() override;
    void Update();
    void OnStartArea();
    Nakri::ScriptCoroutine CutsceneRoutine();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<Listener> listener;
    CorvaEngine::Ref<ScriptedFigure> figure;
    CorvaEngine::Ref<PathMover> figureMover;
    float listenerSpeed = 0.4f;
    CorvaEngine::Vector3 pointA;
    CorvaEngine::Vector3 pointB;
    CorvaEngine::Vector3 pointC;
    float approachSpeedB = 0.4f;
    float approachSpeedC = 0.4f;
    float openingWait = 5.0f;
    float listenerWait = 2.0f;
    float figureSpeed = 25.0f;
    float figureEscapeSpeed = 10.0f;
    float figureValue = 4.0f;
    bool watchCatch = false;

private:
    void HeadFor(const char* pointName, float speed);
    void ActivateZone(const char* zoneName);
};

// Completes the game's progress when the player enters the ending area.
class EndingLevel : public Level
{
    NAKRI_CLASS(EndingLevel, Level)

public:
    void Begin() override;
    void OnEndingArea();

    static void Register(Nakri::ImageBuilder& image);
};

// A level with nothing of its own.
class SimpleLevel : public Level
{
    NAKRI_CLASS(SimpleLevel, Level)

public:
    static void Register(Nakri::ImageBuilder& image);
};

// The area of the level's named object; a named object without a player
// area is an authoring error, raised.
PlayerAreaTrigger* NamedAreaOf(Level* level, const char* name);
// The yellow zone of the level's named object, likewise.
YellowZone* NamedZoneOf(Level* level, const char* name);
} // namespace Game
