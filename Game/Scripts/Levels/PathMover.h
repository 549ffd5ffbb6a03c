#pragma once

#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
class GameSoundSource;
class LevelManager;

// A waypoint of a path mover: where to go, the speed to go there at (units
// per second) and the level object to switch when setting out towards it.
class PathPoint : public System::Object
{
    NAKRI_CLASS(PathPoint, System::Object)

public:
    static PathPoint* New(CorvaEngine::Vector2 position, float delay, System::String* label);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector2 position;
    float delay = 0.0f;
    System::String* label = nullptr;
};

// Carries a level object along its waypoints, looping for ever, and plays
// its looping sound as heard from the player: from the nearest point of the
// mover's own collider on the line to the player, silent when that line
// misses it. A looping mover absorbs the rays that strike it.
class PathMover : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PathMover, CorvaEngine::MonoBehaviour)

public:
    using PointArray = Nakri::Array<PathPoint*>;

    // Caches the own object and layer and tags it as a mover. On wake-up,
    // so that Init, which comes right after the component is added, is not
    // undone.
    void Awake();
    // The builder's set-up: the points, the moved transform (given a
    // kinematic body), the level's falloff and mover loop, the first segment.
    void Init(PointArray* path, LevelManager* manager, CorvaEngine::Transform* moved);
    // Also enables or disables the behaviour; off silences the sound.
    void SetActive(bool on);
    bool get_Active() const { return active; }
    void SetPath(PathPoint* point);
    void MoveTo(float x, float y, float z, float speed);
    // Starts the segment from where the target is to the next point, acting
    // on that point's label.
    void NextPoint();
    void FixedUpdate();
    void Update() { UpdateSound(); }
    void UpdateSound();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    CorvaEngine::Ref<CorvaEngine::GameObject> ownObject;
    CorvaEngine::Ref<CorvaEngine::Transform> target;
    CorvaEngine::Ref<CorvaEngine::Transform> listenerTransform;
    PointArray* points = nullptr;
    CorvaEngine::Ref<CorvaEngine::Rigidbody2D> body;
    CorvaEngine::Vector2 segmentStart;
    PathPoint* currentPoint = nullptr;
    float progress = 0.0f;
    float segmentLength = 0.0f;
    CorvaEngine::Ref<AudioFalloff> falloff;
    GameSoundSource* sound = nullptr;
    int32_t ownLayer = 0;
    bool movesOther = false;
    // Set by the level builder.
    bool loop = false;
    bool active = true;
    bool arrived = false;
    int32_t waypointIndex = 0;
    Nakri::Array<CorvaEngine::RaycastHit2D>* hits = nullptr;
};
} // namespace Game
