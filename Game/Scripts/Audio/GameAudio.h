#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/SceneManager.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/GenericStack.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <cstdint>

namespace CorvaEngine
{
class AudioClip;
class AudioSource;
} // namespace CorvaEngine

namespace TweenEngine
{
class Tween;
class TweenBase;
} // namespace TweenEngine

namespace Game
{
class GameAudio;

// A callback without arguments, run when a sound stops.
class SoundFinished : public System::MulticastDelegate
{
    NAKRI_CLASS(SoundFinished, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static SoundFinished* New(System::Object* target, Function function);
    void Invoke() const;
};

// One engine AudioSource on the audio manager's game object, handed out by
// the manager's pool. Non-spatial, with a distance range so large that
// distance never attenuates it.
class GameSoundSource : public System::Object
{
    NAKRI_CLASS(GameSoundSource, System::Object)

public:
    // The literal the volume fades tween (get_Volume / set_Volume).
    static constexpr const char* kVolumeProperty = "Volume";

    static GameSoundSource* New(GameAudio* owner);

    GameAudio* owner = nullptr;
    CorvaEngine::Ref<CorvaEngine::AudioSource> source;
    bool playing = false;
    bool isMusic = false;
    bool reserved = false;
    bool paused = false;
    SoundFinished* onFinished = nullptr;
    bool manualStop = false;
    float elapsed = 0.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    float pitch = 1.0f;
    TweenEngine::Tween* fadeTween = nullptr;

    float get_Volume() const { return volume; }
    // The source plays at value times the category's volume.
    void SetVolume(float value);
    void set_Volume(float value) { SetVolume(value); }
    float get_Pan() const { return pan; }
    void set_Pan(float value);
    float get_Pitch() const { return pitch; }
    void set_Pitch(float value);

    GameSoundSource* Play(CorvaEngine::AudioClip* clip, float volume, float pitch, float pan, float delay);
    // Ends the clip-length timing: such a source plays until stopped.
    GameSoundSource* SetLoop(bool loop);
    GameSoundSource* OnFinished(SoundFinished* callback);
    void Stop();
    void Pause();
    void Resume();

    void FadeOut(bool stopWhenDone, float duration);
    // option: the fade's ease type.
    void FadeIn(int32_t option, float duration);
    void FadeTo(float target, float duration);
    void StopFade();

    static void Register(Nakri::ImageBuilder& image);

private:
    void StartFade(float target, float duration, int32_t easeType, bool stopWhenDone);
    static void StopWhenFaded(System::Object* target, TweenEngine::TweenBase* tween);
};

// The game's audio manager: a pool of sound sources, two music sources for
// cross-fades, a reserved source, and the effects and music volumes.
class GameAudio : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GameAudio, CorvaEngine::MonoBehaviour)

public:
    // The game objects the manager and the detached sounds make.
    static constexpr const char* kGameObjectName = "GameAudio";
    static constexpr const char* kDetachedObjectName = "OneShotAudio";

    int32_t poolSize = 10;
    bool persistent = true;
    bool releaseOnSceneLoad = false;
    GameSoundSource* currentMusic = nullptr;
    GameSoundSource* musicA = nullptr;
    GameSoundSource* musicB = nullptr;
    GameSoundSource* reservedSource = nullptr;
    System::Collections::Generic::Stack<GameSoundSource*>* freeSources = nullptr;
    System::Collections::Generic::List<GameSoundSource*>* playingSources = nullptr;
    float effectsVolume = 1.0f;
    float musicVolume = 1.0f;
    CorvaEngine::SceneManagement::SceneLoadedCallback* sceneLoadedHandler = nullptr;

    // Made, on a game object of its own, when there is none.
    static GameAudio* get_Instance();
    static void set_Instance(GameAudio* value);
    // The manager when one exists; never makes one.
    static GameAudio* Existing();

    System::Collections::Generic::List<GameSoundSource*>* get_PlayingSources() const { return playingSources; }
    System::Collections::Generic::Stack<GameSoundSource*>* get_FreeSources() const { return freeSources; }
    float get_EffectsVolume() const { return effectsVolume; }
    void set_EffectsVolume(float value);
    float get_MusicVolume() const { return musicVolume; }
    void set_MusicVolume(float value);

    // Null for a null clip.
    GameSoundSource* Play(CorvaEngine::AudioClip* clip);
    GameSoundSource* Play(CorvaEngine::AudioClip* clip, float volume);
    GameSoundSource* PlayClip(CorvaEngine::AudioClip* clip, float volume, float pitch, float pan);
    GameSoundSource* PlayRandom(System::Collections::Generic::List<CorvaEngine::AudioClip*>* clips);
    GameSoundSource* PlayLoop(CorvaEngine::AudioClip* clip);
    void PlayMusic(CorvaEngine::AudioClip* clip, bool loop, bool crossFade, bool fadeIn, float fadeInDuration,
                   float fadeOutDuration);
    void PlayOneShot(CorvaEngine::AudioClip* clip, float volumeScale);
    static void PlayDetached(CorvaEngine::AudioClip* clip);

    GameSoundSource* GetSource();
    // A wrapper that is not handed out (already free, music, reserved) is
    // left as it is.
    void Release(GameSoundSource* source);
    void PauseAll();
    void ResumeAll();
    void StopPaused();
    void FadeOutAll(bool stopWhenDone, float duration);

    void Awake();
    void OnDestroy();
    // A scene has loaded (the scene manager's delegate, taken in Awake by a
    // persistent manager).
    void OnSceneLoaded();
    void Update();

    static void Register(Nakri::ImageBuilder& image);

private:
    static GameAudio* s_Instance;
};

// A sound played outside the pool: its game object goes when it ends.
class AudioOneShot : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(AudioOneShot, CorvaEngine::MonoBehaviour)

public:
    CorvaEngine::Ref<CorvaEngine::AudioSource> source;

    void Update();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
