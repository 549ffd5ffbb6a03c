/*
 * Declares the component that plays clips and the two delegate types its listeners use. A caller
 * gives it a library, then plays, pauses, stops or sets frames; the bits in state, joined with the
 * static globalState, decide whether an update moves anything. currentClip, clipTime, clipFps and
 * previousFrame describe one playback together and are set as a group when a clip starts, so
 * writing one of them alone shifts what the next update shows.
 */
#pragma once

#include "Game/SpriteToolkit/Animation/PixSpriteAnimation.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"

namespace PixToolkit
{
// Both handler signatures name the animator before its class is defined.
class PixSpriteAnimator;

// Raised when a clip ends: a Once clip reaching its end, or Play of no clip.
class PixAnimationCompletedHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixAnimationCompletedHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixSpriteAnimator* animator, PixSpriteAnimationClip* clip);
    static PixAnimationCompletedHandler* New(System::Object* target, Function function);
    void Invoke(PixSpriteAnimator* animator, PixSpriteAnimationClip* clip) const;
};

// Raised for each frame with an event that playback passes or lands on.
class PixAnimationEventHandler : public System::MulticastDelegate
{
    NAKRI_CLASS(PixAnimationEventHandler, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, PixSpriteAnimator* animator, PixSpriteAnimationClip* clip,
                              int32_t frame);
    static PixAnimationEventHandler* New(System::Object* target, Function function);
    void Invoke(PixSpriteAnimator* animator, PixSpriteAnimationClip* clip, int32_t frame) const;
};

// Plays clips of a library on the toolkit sprite of its game object. The
// clip time counts frames, not seconds.
class PixSpriteAnimator : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixSpriteAnimator, CorvaEngine::MonoBehaviour)

public:
    // Playing and paused are separate bits: a clip paused while playing has state 3, still answers
    // true to get_Playing, and goes on from the same clip time after Resume.
    static constexpr int32_t kPlayingBit = 1;
    static constexpr int32_t kPausedBit = 2;

    static bool get_GlobalPause() { return (globalState & kPausedBit) != 0; }
    // Holds for all animators and leaves their own paused bits alone, so get_Paused can be false
    // while nothing moves.
    static void set_GlobalPause(bool value) { globalState = value ? kPausedBit : 0; }
    bool get_Paused() const { return (state & kPausedBit) != 0; }
    void set_Paused(bool value);
    PixSpriteAnimation* get_Library() { return library.Get(); }
    // The current clip stays as it is; the new library counts from the next lookup.
    void set_Library(PixSpriteAnimation* value) { library = value; }
    int32_t get_DefaultClipId() const { return defaultClipId; }
    void set_DefaultClipId(int32_t value) { defaultClipId = value; }
    PixSpriteAnimationClip* get_DefaultClip() { return GetClipById(defaultClipId); }
    virtual PixBaseSprite* get_Sprite();
    bool get_Playing() const { return (state & kPlayingBit) != 0; }
    PixSpriteAnimationClip* get_CurrentClip() const { return currentClip; }
    float get_ClipTimeSeconds();
    float get_ClipFps() const { return clipFps; }
    void set_ClipFps(float value);
    // Zero as an override stands for the clip's own rate, because Play accepts just positive
    // overrides.
    static float get_DefaultFps() { return 0.0f; }
    int32_t get_CurrentFrame();

    void Play();
    void Play(System::String* name);
    void Play(PixSpriteAnimationClip* clip) { Play(clip, 0.0f, get_DefaultFps()); }
    void Play(float clipStartTime);
    void Play(System::String* name, float clipStartTime);
    void Play(PixSpriteAnimationClip* clip, float clipStartTime) { Play(clip, clipStartTime, get_DefaultFps()); }
    void Play(PixSpriteAnimationClip* clip, float clipStartTime, float overrideFps);
    void PlayFromFrame(int32_t frame);
    void PlayFromFrame(System::String* name, int32_t frame);
    void PlayFromFrame(PixSpriteAnimationClip* clip, int32_t frame);
    // Keeps currentClip and clipTime and raises no completion event, so a later Play() without
    // arguments starts the same clip again.
    void Stop() { state &= ~kPlayingBit; }
    void StopAndResetFrame();
    bool IsPlaying(System::String* name);
    bool IsPlaying(PixSpriteAnimationClip* clip);
    void Pause() { state |= kPausedBit; }
    void Resume() { state &= ~kPausedBit; }
    PixSpriteAnimationClip* GetClipById(int32_t id);
    int32_t GetClipIdByName(System::String* name);
    PixSpriteAnimationClip* GetClipByName(System::String* name);
    PixSpriteAnimationClip* GetClipByNameVerbose(System::String* name);
    void SetFrame(int32_t frame) { SetFrame(frame, true); }
    void SetFrame(int32_t frame, bool triggerEvent);
    virtual void UpdateAnimation(float deltaTime);
    virtual void SetSprite(PixSpriteCollectionData* collection, int32_t spriteId);

    static PixSpriteAnimator* AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteAnimation* library,
                                           int32_t clipId);
    static void WarnClipNotFound(System::String* name);
    static void WarnClipNotFound(int32_t id);

    void add_AnimationCompleted(PixAnimationCompletedHandler* handler);
    void remove_AnimationCompleted(PixAnimationCompletedHandler* handler);
    void add_AnimationEventTriggered(PixAnimationEventHandler* handler);
    void remove_AnimationEventTriggered(PixAnimationEventHandler* handler);

    // Messages: the sprite check when enabled, the automatic start, the
    // per-frame advance on the scaled frame time.
    void OnEnable();
    void Start();
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixSpriteAnimation> library;
    // Looked up in the library at each use, so a change takes effect with the next default play.
    int32_t defaultClipId = 0;
    bool playAutomatically = false;
    PixSpriteAnimationClip* currentClip = nullptr;
    float clipTime = 0.0f;
    // Frames per second in use; below zero until Play or set_ClipFps gives a rate.
    float clipFps = -1.0f;
    // The frame last shown, or -1 for none. At -1 ShowFrame sets whichever frame comes next, and
    // ProcessEvents counts frame 0 among those passed.
    int32_t previousFrame = -1;
    PixAnimationCompletedHandler* AnimationCompleted = nullptr;
    PixAnimationEventHandler* AnimationEventTriggered = nullptr;
    int32_t state = 0;
    CorvaEngine::Ref<PixBaseSprite> spriteCache;
    int32_t lastSetFrame = 0;

    static int32_t globalState;

private:
    void ShowFrameAt(PixSpriteAnimationClip* clip, float time);
    void ShowFrame(int32_t frame);
    void ProcessEvents(int32_t start, int32_t last, int32_t step);
    void OnCompleted();
    void RaiseEvent(PixSpriteAnimationClip* clip, int32_t frame);
    // The clip time's whole frames under the current clip's wrap mode.
    int32_t FrameAtTime(int32_t wholeFrames, bool logUnknown);
};
} // namespace PixToolkit
