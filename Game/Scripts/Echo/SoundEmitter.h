#pragma once

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
class GameSoundSource;
class LevelManager;
class SoundEmitter;

// Forgets the emitter's sound when the source it watches finishes.
class SoundDoneHandler : public System::Object
{
    NAKRI_CLASS(SoundDoneHandler, System::Object)

public:
    static SoundDoneHandler* New(SoundEmitter* emitter, GameSoundSource* source);
    static void Finished(System::Object* target);

    static void Register(Nakri::ImageBuilder& image);

    SoundEmitter* emitter = nullptr;
    GameSoundSource* source = nullptr;
};

// A level object that sends sound pulses at intervals, from its own
// position or one of several points, with a sound panned and attenuated by
// where the player stands. Follow-switch mode runs while switched on; burst
// mode plays one burst per change of the switch.
class SoundEmitter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SoundEmitter, CorvaEngine::MonoBehaviour)

public:
    using TransformList = System::Collections::Generic::List<CorvaEngine::Transform*>;

    // Points drawn again while they repeat the last one, at most this often.
    static constexpr int32_t kPointDraws = 10;

    void Construct();

    bool get_On() const { return on; }
    void SetOn(bool value);
    void Toggle() { SetOn(!on); }
    void EmitNow() { Emit(); }
    void ResetTimer();
    void Update();
    void Emit();
    void UpdateSound();
    // The fixed clip, else a random named one from the sound table.
    CorvaEngine::AudioClip* PickClip();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    bool followsSwitch = true;
    bool looping = false;
    Nakri::Array<System::String*>* clipNames = nullptr;
    // -1: unlimited.
    int32_t pulseCount = -1;
    int32_t remaining = 0;
    int32_t rayCount = 20;
    int32_t maxHits = 4;
    CorvaEngine::Color colour = CorvaEngine::Color::white();
    float energy = 1.0f;
    // 0 or less stops the emitter.
    float interval = 2.0f;
    float delay = 0.0f;
    float startDelay = 0.0f;
    float startJitter = 0.0f;
    float scatterRadius = 0.0f;
    bool overlapSounds = false;
    bool fadeEnergy = false;
    bool fadeRays = false;
    float farRange = 200.0f;
    float nearRange = 25.0f;
    float panRange = 75.0f;
    float timer = 0.0f;
    TransformList* points = nullptr;
    int32_t lastPoint = -1;
    CorvaEngine::Ref<CorvaEngine::AudioClip> clip;
    bool soundDone = false;
    GameSoundSource* source = nullptr;
    float pan = 0.0f;
    float volume = 1.0f;
    bool on = true;
};
} // namespace Game
