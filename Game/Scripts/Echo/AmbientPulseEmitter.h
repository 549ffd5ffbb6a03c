/*
 * Describes a scene component that fires rays from a list of transforms on a repeating timer, each
 * wait being a fixed part plus a random share of a jitter.
 */
#pragma once

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
class LevelManager;

// Sends pulses from fixed points of a scene at intervals.
class AmbientPulseEmitter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(AmbientPulseEmitter, CorvaEngine::MonoBehaviour)

public:
    using TransformList = System::Collections::Generic::List<CorvaEngine::Transform*>;

    void Construct();
    void Start();
    void Update();
    // One pulse from every point, then the clip.
    void Emit();
    TransformList* get_Emitters() const { return emitters; }

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    int32_t rayCount = 20;
    int32_t maxHits = 4;
    CorvaEngine::Color colour = CorvaEngine::Color::white();
    float energy = 1.0f;
    // 0 or less: no automatic pulses.
    float interval = 2.0f;
    // Upper bound of the random extra per wait: interval 2 with jitter 0.5 gives waits of 2 to 2.5
    // seconds.
    float intervalJitter = 0.0f;
    float firstDelay = 0.0f;
    float firstDelayJitter = 0.0f;
    // Each point's dot size is drawn between these two; equal values fix it.
    float dotSizeMin = 1.0f;
    float dotSizeMax = 1.0f;
    CorvaEngine::Ref<CorvaEngine::AudioClip> clip;
    // Seconds left until the next pulse. Start adds to it, so a value set earlier counts as extra
    // delay.
    float timer = 0.0f;
    System::String* nameFormat = nullptr;
    // Null until Construct has made the list.
    TransformList* emitters = nullptr;
};
} // namespace Game
