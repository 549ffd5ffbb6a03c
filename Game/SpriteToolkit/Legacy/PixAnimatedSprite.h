#pragma once

#include "Game/SpriteToolkit/Animation/PixSpriteAnimator.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"

namespace PixToolkit
{
class PixAnimatedSprite;

// The older completion notice: the sprite and the clip's index in the
// library (-1 when it is not there).
class PixAnimatedSpriteCompletedHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixAnimatedSpriteCompletedHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixAnimatedSprite* sprite, int32_t clipIndex);
    static PixAnimatedSpriteCompletedHandler* New(System::Object* target, Function function);
    void Invoke(PixAnimatedSprite* sprite, int32_t clipIndex) const;
};

// The older frame-event notice, with the frame record.
class PixAnimatedSpriteEventHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixAnimatedSpriteEventHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixAnimatedSprite* sprite, PixSpriteAnimationClip* clip,
                              PixSpriteAnimationFrame* frame, int32_t frameIndex);
    static PixAnimatedSpriteEventHandler* New(System::Object* target, Function function);
    void Invoke(PixAnimatedSprite* sprite, PixSpriteAnimationClip* clip, PixSpriteAnimationFrame* frame,
                int32_t frameIndex) const;
};

// The older animated sprite, kept for stored scenes: its settings only make
// the animator on its object the first time one is needed, and everything
// it plays goes through that animator.
class PixAnimatedSprite : public PixSprite
{
    NAKRI_CLASS(PixAnimatedSprite, PixSprite)

public:
    PixSpriteAnimator* get_SpriteAnimator();

    PixSpriteAnimation* get_Library() { return get_SpriteAnimator()->get_Library(); }
    void set_Library(PixSpriteAnimation* value) { get_SpriteAnimator()->set_Library(value); }
    int32_t get_DefaultClipId() { return get_SpriteAnimator()->get_DefaultClipId(); }
    void set_DefaultClipId(int32_t value) { get_SpriteAnimator()->set_DefaultClipId(value); }
    static bool get_GlobalPause() { return PixSpriteAnimator::get_GlobalPause(); }
    static void set_GlobalPause(bool value) { PixSpriteAnimator::set_GlobalPause(value); }
    bool get_Paused() { return get_SpriteAnimator()->get_Paused(); }
    void set_Paused(bool value) { get_SpriteAnimator()->set_Paused(value); }
    bool get_LegacyFlag() const { return legacyFlag; }
    void set_LegacyFlag(bool value) { legacyFlag = value; }

    // The three forms of the default clip do nothing when it is not valid.
    void Play();
    void Play(float clipStartTime);
    void PlayFromFrame(int32_t frame);
    void Play(System::String* name) { get_SpriteAnimator()->Play(name); }
    void PlayFromFrame(System::String* name, int32_t frame) { get_SpriteAnimator()->PlayFromFrame(name, frame); }
    void Play(System::String* name, float clipStartTime) { get_SpriteAnimator()->Play(name, clipStartTime); }
    void Play(PixSpriteAnimationClip* clip, float clipStartTime) { get_SpriteAnimator()->Play(clip, clipStartTime); }
    void Play(PixSpriteAnimationClip* clip, float clipStartTime, float overrideFps)
    {
        get_SpriteAnimator()->Play(clip, clipStartTime, overrideFps);
    }
    PixSpriteAnimationClip* get_CurrentClip() { return get_SpriteAnimator()->get_CurrentClip(); }
    float get_ClipTimeSeconds() { return get_SpriteAnimator()->get_ClipTimeSeconds(); }
    float get_ClipFps() { return get_SpriteAnimator()->get_ClipFps(); }
    void set_ClipFps(float value) { get_SpriteAnimator()->set_ClipFps(value); }
    void Stop() { get_SpriteAnimator()->Stop(); }
    void StopAndResetFrame() { get_SpriteAnimator()->StopAndResetFrame(); }
    bool isPlaying() { return get_SpriteAnimator()->get_Playing(); }
    bool get_Playing() { return get_SpriteAnimator()->get_Playing(); }
    bool IsPlaying(System::String* name) { return get_SpriteAnimator()->IsPlaying(name); }
    bool IsPlaying(PixSpriteAnimationClip* clip) { return get_SpriteAnimator()->IsPlaying(clip); }
    int32_t GetClipIdByName(System::String* name) { return get_SpriteAnimator()->GetClipIdByName(name); }
    PixSpriteAnimationClip* GetClipByName(System::String* name) { return get_SpriteAnimator()->GetClipByName(name); }
    static float get_DefaultFps() { return PixSpriteAnimator::get_DefaultFps(); }
    void Pause() { get_SpriteAnimator()->Pause(); }
    void Resume() { get_SpriteAnimator()->Resume(); }
    void SetFrame(int32_t frame) { get_SpriteAnimator()->SetFrame(frame); }
    void SetFrame(int32_t frame, bool triggerEvent) { get_SpriteAnimator()->SetFrame(frame, triggerEvent); }
    void UpdateAnimation(float deltaTime) { get_SpriteAnimator()->UpdateAnimation(deltaTime); }

    // Adds the sprite showing the first frame of clipId; the library is
    // stored, the clip id is not.
    static PixAnimatedSprite* AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteAnimation* library,
                                           int32_t clipId);

    void add_animationCompleteDelegate(PixAnimatedSpriteCompletedHandler* h);
    void remove_animationCompleteDelegate(PixAnimatedSpriteCompletedHandler* h);
    void add_animationEventDelegate(PixAnimatedSpriteEventHandler* h);
    void remove_animationEventDelegate(PixAnimatedSpriteEventHandler* h);

    // Messages: the animator's notices taken over on wake-up and given up
    // on destruction; the animator made at start at the latest.
    void Awake();
    void Start() { get_SpriteAnimator(); }
    void OnDestroy();

    void AnimationCompleted(PixSpriteAnimator* animator, PixSpriteAnimationClip* clip);
    void AnimationEventTriggered(PixSpriteAnimator* animator, PixSpriteAnimationClip* clip, int32_t frame);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixSpriteAnimator> animatorCache;
    CorvaEngine::Ref<PixSpriteAnimation> legacyLibrary;
    int32_t legacyClipId = 0;
    bool legacyPlayAutomatically = false;
    bool legacyFlag = false;
    PixAnimatedSpriteCompletedHandler* animationCompleteDelegate = nullptr;
    PixAnimatedSpriteEventHandler* animationEventDelegate = nullptr;
};
} // namespace PixToolkit
