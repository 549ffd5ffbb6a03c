#pragma once

#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace Game
{
class GameSoundSource;
class LevelManager;
class PlayerController;
class SoundRay;

// The blind hunter of a level: hears the rays that start or pass near it,
// walks to where the newest player-made sound began, captures the rays that
// reach it (they turn the listener colour), pulses while it hunts, and
// catches the player its trigger touches, then screams: bursts of rays
// fanned past the player for a while. Main thread only.
class Listener : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Listener, CorvaEngine::MonoBehaviour)

public:
    // The tween-driven properties, by name.
    static constexpr const char* kPulseOffsetMinProperty = "PulseOffsetMin";
    static constexpr const char* kPulseOffsetMaxProperty = "PulseOffsetMax";
    static constexpr const char* kPulseEnergyProperty = "PulseEnergy";
    static constexpr const char* kPulseRayCountProperty = "PulseRayCount";
    // A captured ray keeps this much energy (a kind-1 ray keeps its own).
    static constexpr float kCapturedEnergy = 0.2f;

    // Its transform and trigger, the base radius and the silent loop. On
    // wake-up, so that rays launched before the first frame are heard.
    void Awake();
    // Without a target of its own, the target is where it stands.
    void Start();
    void OnDestroy();
    void Update();
    void FixedUpdate();
    void OnTriggerEnter2D(CorvaEngine::Collider2D* other);

    // A new ray, from its launch.
    void Hear(SoundRay* ray);
    bool IsListening() const { return listening; }
    // Also enables or disables the behaviour and its trigger.
    void SetListening(bool on);
    // Ignored while the target is locked; a jitter through a wall is dropped.
    void SetTarget(bool jitter, CorvaEngine::Vector3 position);
    void LockTarget(CorvaEngine::Vector3 position);
    // The hearing radius and the trigger's radius together.
    void SetRadius(float r);
    void Appear(float duration);
    void Vanish(float duration);
    void Flash();
    void Alert() { Flash(); }
    // Alert, a second later.
    void AlertLater();
    // The point to, or one unit before the wall between from and to.
    static CorvaEngine::Vector2 clampToWall(CorvaEngine::Vector3 from, CorvaEngine::Vector3 to);

    float get_PulseOffsetMin() const { return pulseOffsetMin; }
    void set_PulseOffsetMin(float value) { pulseOffsetMin = value; }
    float get_PulseOffsetMax() const { return pulseOffsetMax; }
    void set_PulseOffsetMax(float value) { pulseOffsetMax = value; }
    float get_PulseEnergy() const { return pulseEnergy; }
    void set_PulseEnergy(float value) { pulseEnergy = value; }
    float get_PulseRayCount() const { return pulseRayCount; }
    void set_PulseRayCount(float value) { pulseRayCount = value; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    CorvaEngine::Vector3 target;
    float followedSoundTime = 0.0f;
    float pulseTimer = 0.0f;
    bool hunting = false;
    float hearingRadiusSq = 0.0f;
    bool deaf = false;
    bool keepHunting = false;
    float alertRadius = 8.0f;
    float baseRadius = 4.0f;
    // Units per 1/50 s.
    float maxSpeed = 0.3f;
    float acceleration = 0.1f;
    float deceleration = 0.01f;
    float speed = 0.0f;
    bool targetLocked = false;
    float screamVolume = 1.0f;
    float screamDelay = 0.0f;
    CorvaEngine::Ref<CorvaEngine::AudioClip> screamClip;
    float huntStartTime = 0.0f;
    float radiusGrowTime = 2.0f;
    float targetJitter = 1.0f;
    CorvaEngine::Ref<CorvaEngine::CircleCollider2D> circleCollider;
    bool hasLoopSound = false;
    float loopPitch = 0.85f;
    CorvaEngine::Ref<CorvaEngine::AudioClip> loopClip;
    GameSoundSource* loopSource = nullptr;
    bool listening = true;
    CorvaEngine::Ref<CorvaEngine::Transform> cachedTransform;
    float pulseEnergy = 0.3f;
    // Used truncated to a whole count.
    float pulseRayCount = 5.0f;
    float pulseOffsetMin = 0.0f;
    float pulseOffsetMax = 0.0f;
    int32_t pulseMaxHits = 1;
    float pulseInterval = 0.2f;
    float flashEnergyFactor = 1.5f;
    float flashRayCountFactor = 1.3f;
    float flashTime = 2.0f;
    float flashOffsetMinFactor = 2.0f;
    float flashOffsetMaxFactor = 2.0f;
    float screamJitter = 20.0f;
    int32_t screamRayCount = 8;
    float screamEnergy = 0.3f;
    float screamPause = 0.5f;
    CorvaEngine::AnimationCurve* screamSpreadCurve = nullptr;
    CorvaEngine::AnimationCurve* screamDistanceCurve = nullptr;
    float screamSpread = 30.0f;
    float screamDuration = 2.0f;
    float screamDistanceMin = 10.0f;
    float screamDistanceMax = 35.0f;

private:
    void OnRayHeard(SoundRay* ray);
    PlayerController* Player();
    // An offset of up to range on each axis from p, or none through a wall.
    static CorvaEngine::Vector2 RandomOffset(CorvaEngine::Vector3 p, float range);
    void TweenProperty(const char* property, float to, float duration, bool expoIn);
    Nakri::ScriptCoroutine Scream();
};
} // namespace Game
