#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

namespace CorvaEngine
{
class AudioClip;
}

namespace Game
{
// The music clip the game plays: a new clip cross-fades in through the audio
// manager, the same clip only comes back to full volume, so that scenes
// sharing a track continue it across scene loads.
class Music : public System::Object
{
    NAKRI_CLASS(Music, System::Object)

public:
    static void Play(CorvaEngine::AudioClip* clip, bool fadeIn, float fadeInTime, float fadeOutTime);
    // forget: the track stops at the end of the fade and a later Play of it
    // starts it again; otherwise it only falls silent.
    static void Stop(bool forget, float duration);
    static void FadeIn(float duration);
    static bool get_IsPlaying();
    static CorvaEngine::AudioClip* get_Current() { return s_Current; }

    static void Register(Nakri::ImageBuilder& image);

private:
    static CorvaEngine::AudioClip* s_Current;
};

// Starts its clip when its scene starts.
class MusicStarter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(MusicStarter, CorvaEngine::MonoBehaviour)

public:
    CorvaEngine::Ref<CorvaEngine::AudioClip> clip;
    bool fadeIn = true;
    float fadeInTime = 2.0f;

    void Start();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
