/*
 * Plays the game's sounds through a pool of AudioSource wrappers that all sit on one GameAudio
 * object. A play request takes a wrapper from freeSources, or makes one, and tracks it in
 * playingSources; Update counts its time and calls Stop when the clip has run out, which invokes
 * the finished callback and hands the wrapper back through Release. Music uses two wrappers kept
 * outside the pool, so that one can fade out while the other starts. Awake builds the lists and
 * wrappers, so it must run before any play or volume call. Detached sounds bypass the pool and
 * live on objects of their own, which AudioOneShot destroys.
 */
#include "Game/Scripts/Audio/GameAudio.h"

#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>

namespace Game
{
using CorvaEngine::AudioClip;
using CorvaEngine::AudioSource;
using CorvaEngine::Object;
using System::Collections::Generic::List;
using System::Collections::Generic::Stack;

// constinit has these class records initialized at compile time, so they are ready before any
// dynamic initializer runs.
constinit Nakri::ClassInfo SoundFinished::s_Class{Nakri::DescribeClass<SoundFinished>("", "SoundFinished")};
constinit Nakri::ClassInfo GameSoundSource::s_Class{Nakri::DescribeClass<GameSoundSource>("", "GameSoundSource")};
constinit Nakri::ClassInfo GameAudio::s_Class{Nakri::DescribeClass<GameAudio>("", "GameAudio")};
constinit Nakri::ClassInfo AudioOneShot::s_Class{Nakri::DescribeClass<AudioOneShot>("", "AudioOneShot")};

// Can still point at a destroyed object, so get_Instance and Existing test it with IsAlive before
// handing it out.
GameAudio* GameAudio::s_Instance = nullptr;

namespace
{
// Far beyond any distance in a level: the sources never attenuate.
constexpr float kPoolMinDistance = 1000000.0f;
// One above the minimum keeps the pair in order. A float still holds this number exactly, as it
// does all whole numbers up to 16777216.
constexpr float kPoolMaxDistance = 1000001.0f;
// The pair for PlayDetached, whose sources are not made by GameSoundSource::New.
constexpr float kDetachedMinDistance = 100000.0f;
constexpr float kDetachedMaxDistance = 100001.0f;
} // namespace

SoundFinished* SoundFinished::New(System::Object* target, Function function)
{
    return static_cast<SoundFinished*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void SoundFinished::Invoke() const
{
    // The stored pointer is cast back to the same Function type that New took; calling it through
    // another type would be undefined.
    CorvaEngine::InvokeEachCall(
        *this, nullptr, [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

// ---- GameSoundSource

GameSoundSource* GameSoundSource::New(GameAudio* owner)
{
    if (owner == nullptr)
        Nakri::RaiseNullReferenceException();
    // The wrapper starts in neither list. GetSource or Awake decides where it goes, and its
    // AudioSource stays disabled until Play enables it.
    auto* wrapper = static_cast<GameSoundSource*>(s_Class.New());
    if (wrapper == nullptr)
        Nakri::Raise(nullptr);
    wrapper->volume = 1.0f;
    wrapper->pitch = 1.0f;
    wrapper->owner = owner;
    AudioSource* source = owner->get_gameObject()->AddComponent<AudioSource>();
    wrapper->source = source;
    wrapper->source->set_playOnAwake(false);
    wrapper->source->set_minDistance(kPoolMinDistance);
    wrapper->source->set_maxDistance(kPoolMaxDistance);
    wrapper->source->set_spatialBlend(0.0f);
    wrapper->source->set_enabled(false);
    return wrapper;
}

void GameSoundSource::SetVolume(float value)
{
    volume = value;
    if (owner == nullptr)
        Nakri::RaiseNullReferenceException();
    source->set_volume(value * (isMusic ? owner->musicVolume : owner->effectsVolume));
}

void GameSoundSource::set_Pan(float value)
{
    pan = value;
    source->set_panStereo(value);
}

// The kept pitch also tells Update how fast the clip is used up.
void GameSoundSource::set_Pitch(float value)
{
    pitch = value;
    source->set_pitch(value);
}

GameSoundSource* GameSoundSource::Play(AudioClip* clip, float volumeValue, float pitchValue, float panValue,
                                       float delay)
{
    // A fade left from the wrapper's last use would go on changing the volume set below.
    StopFade();
    source->set_enabled(true);
    // Play resets manualStop and the loop flag, so SetLoop has to come after it, as in PlayLoop
    // and PlayMusic.
    manualStop = false;
    elapsed = 0.0f;
    SetVolume(volumeValue);
    set_Pitch(pitchValue);
    set_Pan(panValue);
    source->set_clip(clip);
    source->set_loop(false);
    source->set_mute(false);
    if (delay != 0.0f)
        source->PlayDelayed(delay);
    else
        source->Play();
    playing = true;
    return this;
}

GameSoundSource* GameSoundSource::SetLoop(bool loop)
{
    // Update passes over a source with manualStop set, so the sound is not ended by its clip's
    // length but by a call to Stop.
    manualStop = true;
    source->set_loop(loop);
    return this;
}

GameSoundSource* GameSoundSource::OnFinished(SoundFinished* callback)
{
    // Holds a single callback: a second call replaces the first, and null removes it.
    onFinished = callback;
    return this;
}

void GameSoundSource::Stop()
{
    // Makes a second Stop do nothing, including one made from the finished callback, because
    // playing is cleared before the callback runs.
    if (!playing)
        return;
    playing = false;
    source->Stop();
    if (SoundFinished* callback = onFinished)
    {
        // Cleared before the call so that one registration fires once. The wrapper is still out of
        // the free stack at this point, so a sound started by the callback through GetSource gets
        // a different one.
        onFinished = nullptr;
        callback->Invoke();
    }
    StopFade();
    source->set_clip(nullptr);
    // Music and reserved wrappers belong to GameAudio for good and must not enter the pool, where
    // GetSource could hand them to an effect.
    if (!isMusic && !reserved)
        owner->Release(this);
}

void GameSoundSource::Pause()
{
    // Music and the reserved source ignore pausing, and their paused flag is left alone.
    if (reserved || isMusic)
        return;
    // Update skips paused sources, so elapsed stands still and the remaining play time is kept.
    paused = true;
    source->Pause();
}

void GameSoundSource::Resume()
{
    if (reserved || isMusic)
        return;
    paused = false;
    source->UnPause();
}

void GameSoundSource::StartFade(float target, float duration, int32_t easeType, bool stopWhenDone)
{
    // One fade per wrapper: two tweens on the same volume would overwrite each other.
    StopFade();
    TweenEngine::TweenConfig* config = TweenEngine::TweenConfig::New()
                                           ->FloatMember(System::String::New(kVolumeProperty), target, false)
                                           ->SetEaseType(TweenEngine::EaseType(easeType))
                                           ->SetUpdateType(TweenEngine::UpdateType::RealtimeUpdate);
    // Without this callback a faded-out sound keeps running at its target volume and keeps its
    // wrapper.
    if (stopWhenDone)
        config->OnComplete(TweenEngine::TweenCallback::New(this, &GameSoundSource::StopWhenFaded));
    fadeTween = TweenEngine::TweenManager::To(this, duration, config);
}

void GameSoundSource::StopWhenFaded(System::Object* target, TweenEngine::TweenBase*)
{
    auto* self = static_cast<GameSoundSource*>(target);
    // The finished fade is over: Stop must not kill it while it completes.
    self->fadeTween = nullptr;
    self->Stop();
}

void GameSoundSource::FadeOut(bool stopWhenDone, float duration)
{
    StartFade(0.0f, duration, 0, stopWhenDone);
}

void GameSoundSource::FadeIn(int32_t option, float duration)
{
    // The target of 1 is the unscaled volume; SetVolume still multiplies it by the effects or
    // music volume.
    StartFade(1.0f, duration, option, false);
}

void GameSoundSource::FadeTo(float target, float duration)
{
    StartFade(target, duration, 0, false);
}

void GameSoundSource::StopFade()
{
    if (fadeTween != nullptr)
        fadeTween->Destroy();
    // Dropping the pointer keeps a later StopFade from destroying the same tween twice.
    fadeTween = nullptr;
}

// The names are plain text, so renaming a C++ method leaves its registered name as it was.
void GameSoundSource::Register(Nakri::ImageBuilder& image)
{
    image.Class<GameSoundSource>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&GameSoundSource::get_Volume>("get_Volume")
        .Method<&GameSoundSource::set_Volume>("set_Volume")
        .Method<&GameSoundSource::SetVolume>("SetVolume")
        .Method<&GameSoundSource::get_Pan>("get_Pan")
        .Method<&GameSoundSource::set_Pan>("set_Pan")
        .Method<&GameSoundSource::get_Pitch>("get_Pitch")
        .Method<&GameSoundSource::set_Pitch>("set_Pitch")
        .Method<&GameSoundSource::Play>("Play")
        .Method<&GameSoundSource::SetLoop>("SetLoop")
        .Method<&GameSoundSource::OnFinished>("OnFinished")
        .Method<&GameSoundSource::Stop>("Stop")
        .Method<&GameSoundSource::Pause>("Pause")
        .Method<&GameSoundSource::Resume>("Resume")
        .Method<&GameSoundSource::FadeOut>("FadeOut")
        .Method<&GameSoundSource::FadeIn>("FadeIn")
        .Method<&GameSoundSource::FadeTo>("FadeTo")
        .Method<&GameSoundSource::StopFade>("StopFade");
}

// ---- GameAudio

GameAudio* GameAudio::get_Instance()
{
    // Creates the object on first use and again after the old one was destroyed, so merely asking
    // for the instance can add an object to the scene. Existing only looks.
    if (!Object::IsAlive(s_Instance))
    {
        CorvaEngine::GameObject* gameObject = GameUtil::NewGameObject(kGameObjectName);
        GameAudio* added = gameObject->AddComponent<GameAudio>();
        // Awake names the instance; an inactive object would not wake it.
        if (!Object::IsAlive(s_Instance))
            s_Instance = added;
    }
    return s_Instance;
}

void GameAudio::set_Instance(GameAudio* value)
{
    s_Instance = value;
}

GameAudio* GameAudio::Existing()
{
    return Object::IsAlive(s_Instance) ? s_Instance : nullptr;
}

void GameAudio::set_EffectsVolume(float value)
{
    effectsVolume = value;
    // Applies the new factor to sounds already playing, by passing each one's unscaled volume
    // through SetVolume again.
    for (int32_t i = 0; i < playingSources->Count(); ++i)
    {
        GameSoundSource* source = (*playingSources)[i];
        if (!source->isMusic)
            source->SetVolume(source->volume);
    }
}

void GameAudio::set_MusicVolume(float value)
{
    musicVolume = value;
    // Both wrappers are updated, not just the current one, since the other may still be fading
    // out.
    musicA->SetVolume(musicA->volume);
    musicB->SetVolume(musicB->volume);
}

GameSoundSource* GameAudio::Play(AudioClip* clip)
{
    return PlayClip(clip, effectsVolume, 1.0f, 0.0f);
}

GameSoundSource* GameAudio::Play(AudioClip* clip, float volume)
{
    return PlayClip(clip, volume, 1.0f, 0.0f);
}

GameSoundSource* GameAudio::PlayClip(AudioClip* clip, float volume, float pitch, float pan)
{
    // A null clip gives a null result, so callers that chain calls on it must test it first. No
    // wrapper is taken in that case.
    if (clip == nullptr)
        return nullptr;
    return GetSource()->Play(clip, volume, pitch, pan, 0.0f);
}

GameSoundSource* GameAudio::PlayRandom(List<AudioClip*>* clips)
{
    if (clips == nullptr)
        Nakri::RaiseNullReferenceException();
    if (clips->Count() == 0)
        return nullptr;
    // The int32_t(0) makes both bounds integers, so the result can serve as an index. A null entry
    // in the list yields null through PlayClip.
    return Play((*clips)[CorvaEngine::Random::Range(int32_t(0), clips->Count())]);
}

GameSoundSource* GameAudio::PlayLoop(AudioClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    // The wrapper stays out of the pool until someone calls Stop on it, so the caller should keep
    // the result.
    return GetSource()->Play(clip, 1.0f, 1.0f, 0.0f, 0.0f)->SetLoop(true);
}

void GameAudio::PlayMusic(AudioClip* clip, bool loop, bool crossFade, bool fadeIn, float fadeInDuration,
                          float fadeOutDuration)
{
    if (clip == nullptr)
        return;
    // Crossfading needs something audible to fade. If the current wrapper is stopped or at volume
    // 0, it is reused for the new clip.
    if (currentMusic->playing && currentMusic->volume > 0.0f && crossFade)
    {
        // The old track stops itself when its fade ends. With musicA current, musicB becomes
        // current and takes the new clip while musicA fades; the next crossfade swaps them back.
        currentMusic->FadeOut(true, fadeOutDuration);
        currentMusic = currentMusic == musicA ? musicB : musicA;
    }
    currentMusic->Play(clip, fadeIn ? 0.0f : 1.0f, 1.0f, 0.0f, 0.0f)->SetLoop(loop);
    // Has to follow Play, which destroys any running fade. Play starts the track at 0 and the fade
    // raises it.
    if (fadeIn)
        currentMusic->FadeIn(0, fadeInDuration);
}

void GameAudio::PlayOneShot(AudioClip* clip, float volumeScale)
{
    GameSoundSource* source = nullptr;
    // The free wrapper is only peeked at, not taken, so Update does not track this sound and no
    // Release follows. With none free, the playing source tracked longest is borrowed instead.
    if (freeSources->Count() > 0)
        source = freeSources->Peek();
    else if (playingSources->Count() > 0)
        source = (*playingSources)[0];
    if (source == nullptr)
        return;
    source->set_Pitch(1.0f);
    // A free source is disabled, and a disabled AudioSource plays nothing.
    source->source->set_enabled(true);
    source->source->PlayOneShot(clip, volumeScale);
}

void GameAudio::PlayDetached(AudioClip* clip)
{
    if (clip == nullptr)
        return;
    CorvaEngine::GameObject* gameObject = GameUtil::NewGameObject(kDetachedObjectName);
    AudioSource* source = gameObject->AddComponent<AudioSource>();
    source->set_clip(clip);
    source->set_minDistance(kDetachedMinDistance);
    source->set_maxDistance(kDetachedMaxDistance);
    source->set_spatialBlend(0.0f);
    AudioOneShot* oneShot = gameObject->AddComponent<AudioOneShot>();
    // Must be set before the component's first Update, which destroys the object when it finds no
    // source.
    oneShot->source = source;
    source->Play();
}

GameSoundSource* GameAudio::GetSource()
{
    // The pool grows on demand: an empty stack makes a new wrapper, which joins the free stack on
    // release and is never given up.
    GameSoundSource* source = freeSources->Count() > 0 ? freeSources->Pop() : GameSoundSource::New(this);
    playingSources->Add(source);
    return source;
}

void GameAudio::Release(GameSoundSource* source)
{
    if (source == nullptr)
        Nakri::RaiseNullReferenceException();
    // Pushing a wrapper twice would hand one AudioSource to two sounds.
    if (!playingSources->Remove(source))
        return;
    // Disabled while idle; Play and PlayOneShot enable it again.
    source->source->set_enabled(false);
    freeSources->Push(source);
}

void GameAudio::PauseAll()
{
    // Music is not in playingSources, so it plays on.
    for (int32_t i = 0; i < playingSources->Count(); ++i)
        (*playingSources)[i]->Pause();
}

void GameAudio::ResumeAll()
{
    for (int32_t i = 0; i < playingSources->Count(); ++i)
        (*playingSources)[i]->Resume();
}

void GameAudio::StopPaused()
{
    // Stop releases the source, so the list shrinks on the way.
    for (int32_t i = playingSources->Count() - 1; i >= 0; --i)
    {
        if (i >= playingSources->Count())
            continue;
        // Walking from the end means a removal at i only shifts entries already visited; the
        // bounds test above covers callbacks that release several at once.
        GameSoundSource* source = (*playingSources)[i];
        if (!source->paused)
            continue;
        source->source->set_clip(nullptr);
        // Clears paused before the wrapper returns to the pool. Play does not reset that flag, so
        // the next sound on it would be skipped by Update. The clip is removed first so that
        // unpausing has nothing to play.
        source->Resume();
        source->Stop();
    }
}

void GameAudio::FadeOutAll(bool stopWhenDone, float duration)
{
    for (int32_t i = playingSources->Count() - 1; i >= 0; --i)
        if (i < playingSources->Count())
            (*playingSources)[i]->FadeOut(stopWhenDone, duration);
}

void GameAudio::Awake()
{
    s_Instance = this;
    if (persistent)
    {
        Object::DontDestroyOnLoad(get_gameObject());
        using CorvaEngine::SceneManagement::SceneLoadedCallback;
        // Kept in a field because OnDestroy needs this same delegate to unsubscribe.
        sceneLoadedHandler = SceneLoadedCallback::New(
            this, [](System::Object* target, CorvaEngine::SceneManagement::Scene,
                     CorvaEngine::SceneManagement::LoadSceneMode) { static_cast<GameAudio*>(target)->OnSceneLoaded(); });
        CorvaEngine::SceneManagement::SceneManager::add_sceneLoaded(sceneLoadedHandler);
    }
    // The capacity is twice poolSize, leaving room for wrappers that GetSource adds later.
    freeSources = Stack<GameSoundSource*>::New(poolSize * 2);
    playingSources = List<GameSoundSource*>::New();
    // The two music wrappers and the reserved one go into neither list, so pausing, scene loads
    // and the pool's bookkeeping pass them by. With a poolSize of 10, Awake makes 13 AudioSources
    // in all.
    musicA = GameSoundSource::New(this);
    musicA->isMusic = true;
    musicB = GameSoundSource::New(this);
    musicB->isMusic = true;
    currentMusic = musicA;
    reservedSource = GameSoundSource::New(this);
    reservedSource->reserved = true;
    List<GameSoundSource*>* made = List<GameSoundSource*>::New(poolSize);
    for (int32_t i = 0; i < poolSize; ++i)
        made->Add(GameSoundSource::New(this));
    // The first made is popped first.
    for (int32_t i = made->Count() - 1; i >= 0; --i)
        freeSources->Push((*made)[i]);
}

void GameAudio::OnDestroy()
{
    // Another GameAudio may have taken over the instance by now; its pointer must survive this
    // one's end.
    if (s_Instance == this)
        s_Instance = nullptr;
    if (sceneLoadedHandler != nullptr)
        CorvaEngine::SceneManagement::SceneManager::remove_sceneLoaded(sceneLoadedHandler);
    sceneLoadedHandler = nullptr;
}

void GameAudio::OnSceneLoaded()
{
    if (!persistent || !releaseOnSceneLoad)
        return;
    // Runs backwards because RemoveAt(i) moves later entries down. Music is not in this list and
    // carries on across the load.
    for (int32_t i = playingSources->Count() - 1; i >= 0; --i)
    {
        GameSoundSource* source = (*playingSources)[i];
        source->source->set_clip(nullptr);
        source->source->set_enabled(false);
        // Back in the pool: a later Stop must not release it again.
        source->playing = false;
        freeSources->Push(source);
        playingSources->RemoveAt(i);
    }
}

void GameAudio::Update()
{
    // Unscaled time, so sounds still end when the game's time is slowed or stopped.
    const float delta = CorvaEngine::Time::get_unscaledDeltaTime();
    for (int32_t i = playingSources->Count() - 1; i >= 0; --i)
    {
        // A stop's callback may release other sources.
        if (i >= playingSources->Count())
            continue;
        GameSoundSource* source = (*playingSources)[i];
        // These sources are not timed: looping ones wait for a Stop call, paused ones for Resume.
        if (source->manualStop || source->paused || source->reserved)
            continue;
        source->elapsed += delta;
        AudioClip* clip = source->source->get_clip();
        // A clip destroyed under a playing source counts as ended.
        if (!Object::IsAlive(clip))
        {
            source->Stop();
            continue;
        }
        // Played time runs faster or slower with the pitch.
        if (source->elapsed * std::fabs(source->pitch) > clip->get_length())
            source->Stop();
    }
}

void GameAudio::Register(Nakri::ImageBuilder& image)
{
    image.Class<SoundFinished>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&SoundFinished::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    GameSoundSource::Register(image);
    // poolSize and persistent are read in Awake, so changing them later has no effect on the pool
    // or the scene subscription. releaseOnSceneLoad is read at every scene load.
    image.Class<GameAudio>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("poolSize", &GameAudio::poolSize)
        .Field("persistent", &GameAudio::persistent)
        .Field("releaseOnSceneLoad", &GameAudio::releaseOnSceneLoad)
        .Method<&GameAudio::get_Instance>("get_Instance")
        .Method<&GameAudio::set_Instance>("set_Instance")
        .Method<&GameAudio::get_EffectsVolume>("get_EffectsVolume")
        .Method<&GameAudio::set_EffectsVolume>("set_EffectsVolume")
        .Method<&GameAudio::get_MusicVolume>("get_MusicVolume")
        .Method<&GameAudio::set_MusicVolume>("set_MusicVolume")
        .Method<&GameAudio::PlayClip>("PlayClip")
        .Method<&GameAudio::PlayLoop>("PlayLoop")
        .Method<&GameAudio::PlayMusic>("PlayMusic")
        .Method<&GameAudio::PlayOneShot>("PlayOneShot")
        .Method<&GameAudio::PlayDetached>("PlayDetached")
        .Method<&GameAudio::GetSource>("GetSource")
        .Method<&GameAudio::Release>("Release")
        .Method<&GameAudio::PauseAll>("PauseAll")
        .Method<&GameAudio::ResumeAll>("ResumeAll")
        .Method<&GameAudio::StopPaused>("StopPaused")
        .Method<&GameAudio::FadeOutAll>("FadeOutAll")
        .Method<&GameAudio::Awake>("Awake")
        .Method<&GameAudio::OnDestroy>("OnDestroy")
        .Method<&GameAudio::Update>("Update");
    image.Class<AudioOneShot>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("source", &AudioOneShot::source)
        .Method<&AudioOneShot::Update>("Update");
}

// ---- AudioOneShot

void AudioOneShot::Update()
{
    // Polls each frame and destroys the whole game object, this component included, once the sound
    // has ended. The null test comes first so that get_isPlaying is not called without a source.
    if (!source || !source->get_isPlaying())
        Object::Destroy(get_gameObject());
}
} // namespace Game
