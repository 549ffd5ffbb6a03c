#pragma once

// A recording stand-in for the engine's meshes, renderers and materials, as
// the echo batches reach them: meshes keep copies of what was uploaded last,
// the batches' renderer and material settings and the material's floats are
// recorded. Installed by the echo scene tests; the engine's own calls replace
// it once scripts have meshes and materials. Beside it, a test zone.

#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Nakri
{
class ImageBuilder;
}

namespace GameScriptsTests
{
class StandInMesh : public System::Object
{
    NAKRI_CLASS(StandInMesh, System::Object)

public:
    int32_t number = 0;
    bool dynamic = false;
    // Copies of the last upload.
    Nakri::Array<CorvaEngine::Vector3>* vertices = nullptr;
    Nakri::Array<CorvaEngine::Color32>* colours = nullptr;
    // What was given, not copies: the tests tell shared arrays apart.
    Nakri::Array<CorvaEngine::Vector2>* uvs = nullptr;
    Nakri::Array<int32_t>* indices = nullptr;
    CorvaEngine::Bounds bounds;
    int32_t vertexUploads = 0;
};

class StandInMaterial : public System::Object
{
    NAKRI_CLASS(StandInMaterial, System::Object)

public:
    static StandInMaterial* New();
};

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

struct BatchRecord
{
    // Renderer.enabled as last set, and how often it was set.
    bool enabled = true;
    int32_t enabledSets = 0;
    System::Object* sharedMesh = nullptr;
    System::Object* sharedMaterial = nullptr;
};

struct MaterialFloat
{
    const System::Object* material;
    std::string name;
    float value;
};

struct QuadBatchRecording
{
    std::map<const Game::QuadBatch*, BatchRecord> batches;
    std::vector<MaterialFloat> floats;
    // Mesh calls in order: "new", "dynamic", "vertices", "colours", "uv",
    // "triangles", "bounds", "getVertices", "getColours".
    std::vector<std::string> meshCalls;
    int32_t meshesMade = 0;
};

// Cleared by the echo scene fixture for every test.
QuadBatchRecording& Recorded();
const Game::QuadBatchCalls& RecordingQuadBatchCalls();

void RegisterRecordingStandIns(Nakri::ImageBuilder& image);
} // namespace GameScriptsTests
