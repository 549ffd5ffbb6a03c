#pragma once

// A thrown stone: it flies on its 2D body, falls from its launch height by
// a simulated height of its own, bounces on the floor and off walls with a
// pulse and a sound each, leaves a faint trail ray behind while it moves,
// and is gone after maxBounces bounces and hits.

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Collision2D.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
class GameController;

class ThrownStone : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ThrownStone, CorvaEngine::MonoBehaviour)

public:
    using ClipList = System::Collections::Generic::List<CorvaEngine::AudioClip*>;

    void Awake();
    // From position, pushed along direction; it starts high and falls.
    void Launch(CorvaEngine::Vector2 position, CorvaEngine::Vector2 direction);
    void FixedUpdate();
    // A wall hit.
    void OnCollisionEnter2D(CorvaEngine::Collision2D* collision);
    void OnDrawGizmos();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Rigidbody2D> body;
    CorvaEngine::Ref<CorvaEngine::Transform> cachedTransform;
    CorvaEngine::Vector3 lastTrailPosition;
    float heightSpeed = 0.0f;
    float height = 0.0f;
    int32_t bounces = 0;
    float launchForce = 10.0f;
    int32_t maxBounces = 4;
    float gravity = 9.81f;
    float launchHeight = 10.0f;
    float floorRestitution = 0.3f;
    float wallSpeedFactor = 0.3f;
    float floorSpeedFactor = 0.7f;
    int32_t wallRays = 20;
    float wallEnergy = 1.0f;
    int32_t floorRays = 20;
    float floorEnergy = 1.0f;
    float trailEnergy = 0.2f;
    float trailTimer = 0.0f;
    float trailInterval = 0.1f;
    float trailSpread = 0.4f;
    ClipList* wallClips = nullptr;
    ClipList* floorClips = nullptr;
    CorvaEngine::Ref<GameController> game;
    bool hapticDone = false;

private:
    void FloorBounce();
    // The stone's one haptic tick, at its first bounce or hit.
    void HapticTick(int32_t style);
    // Slows the body by factor and counts the bounce; the last one destroys
    // the stone.
    void Bounce(float factor);
};
} // namespace Game
