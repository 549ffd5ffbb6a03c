#pragma once

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace Game
{
class AudioFalloff;
class GameController;
class LevelManager;

// A level object that makes footsteps like the player's while something
// moves it: a step pulse from the foot and a step sound whose volume and
// pan follow its distance from the player, each time it has travelled its
// step length.
class Walker : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Walker, CorvaEngine::MonoBehaviour)

public:
    using ClipList = System::Collections::Generic::List<CorvaEngine::AudioClip*>;

    // After the level is built: the step set-up copied from the player.
    void Begin();
    void Update();
    void Step(CorvaEngine::Vector2 position, float angle);
    // foot 0 sits on the left of the heading (the right when mirrored).
    CorvaEngine::Vector3 FootPosition(int32_t foot, CorvaEngine::Vector2 position, float angle, float scale);
    // Caught by a hazard: a shake, the death sound and a scream pulse.
    void Die();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    CorvaEngine::Ref<GameController> game;
    CorvaEngine::Vector2 lastPosition;
    float distanceLeft = 100.0f;
    float stepLength = 1.0f;
    bool sneaking = false;
    int32_t stepCount = 0;
    ClipList* leftStepClips = nullptr;
    ClipList* rightStepClips = nullptr;
    float footOffset = 0.5f;
    float stepPitchSpread = 0.0f;
    int32_t stepRays = 20;
    float stepEnergy = 0.5f;
    float sneakEnergyFactor = 0.15f;
    float sneakRayFactor = 0.5f;
    AudioFalloff* falloff = nullptr;
    bool mirrored = false;
    CorvaEngine::Ref<CorvaEngine::AudioClip> lastClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> deathClip;

private:
    CorvaEngine::AudioClip* PickClip(int32_t foot);
};
} // namespace Game
