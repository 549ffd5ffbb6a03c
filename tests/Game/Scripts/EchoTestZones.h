#pragma once

// Test zones of the echo scene tests.

#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace GameScriptsTests
{
// A sound zone that, the first time a ray asks whether it counts, makes
// the level manager emit a pulse: rays launched during the manager's walk.
class PulsingZone : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PulsingZone, CorvaEngine::MonoBehaviour)

public:
    bool IsZoneActive();
    int32_t ZoneFlags() { return 0; }

    Game::LevelManager* level = nullptr;
    int32_t rays = 0;
    Game::SoundRay* emitted = nullptr;
};

// A zone whose flag method is registered with an invoker only, as a thunk
// written by hand is: it has no typed entry.
class InvokedZone : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(InvokedZone, CorvaEngine::MonoBehaviour)

public:
    bool IsZoneActive() { return true; }

    int32_t flags = 0;
};

void RegisterEchoTestZones(Nakri::ImageBuilder& image);
} // namespace GameScriptsTests
