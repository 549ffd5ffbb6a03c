#pragma once

// Small level pieces the level builder uses: the level's audio settings and
// the value area.

#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

namespace Game
{
class LevelManager;

// The game scene's level audio: the path movers' falloff and loop, and the
// music of levels without their own.
class LevelAudio : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelAudio, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<AudioFalloff> falloff;
    CorvaEngine::Ref<CorvaEngine::AudioClip> moverClip;
    CorvaEngine::Ref<CorvaEngine::AudioClip> defaultMusic;
};

// A point of the level carrying two numbers for the level's scripts.
class ValueArea : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(ValueArea, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    float firstValue = 0.0f;
    float secondValue = 0.0f;
};
} // namespace Game
