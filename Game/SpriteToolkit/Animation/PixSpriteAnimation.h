/*
 * Holds the data that sprite playback reads. A frame names a sprite in a collection and may carry
 * an event with its values, a clip puts frames in order under a frame rate and a wrap mode, and a
 * component keeps a list of clips. A clip refers to its frames by pointer, so two clips can share
 * a frame object unless the frames are copied.
 */
#pragma once

#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"

namespace PixToolkit
{
class PixSpriteAnimationFrame : public System::Object
{
    NAKRI_CLASS(PixSpriteAnimationFrame, System::Object)

public:
    static PixSpriteAnimationFrame* New();

    void CopyFrom(PixSpriteAnimationFrame* source) { CopyFrom(source, true); }
    void CopyFrom(PixSpriteAnimationFrame* source, bool full);
    void CopyTriggerFrom(PixSpriteAnimationFrame* source);
    void ClearTrigger();

    CorvaEngine::Ref<PixSpriteCollectionData> spriteCollection;
    int32_t spriteId = 0;
    bool triggerEvent = false;
    System::String* eventInfo = System::String::New("");
    int32_t eventValueA = 0;
    float eventValueB = 0.0f;
};

enum class PixSpriteAnimationWrapMode : int32_t
{
    Loop = 0,
    LoopSection = 1,
    Once = 2,
    // Runs to the end and back, showing each end frame once a turn: 4 frames give 0 1 2 3 2 1,
    // then 0 again.
    PingPong = 3,
    RandomFrame = 4,
    RandomLoop = 5,
    Single = 6,
};

class PixSpriteAnimationClip : public System::Object
{
    NAKRI_CLASS(PixSpriteAnimationClip, System::Object)

public:
    static constexpr const char* kDefaultName = "New Clip";

    static PixSpriteAnimationClip* New();
    // A copy of source that shares no frames with it.
    static PixSpriteAnimationClip* NewCopy(PixSpriteAnimationClip* source);

    void CopyFrom(PixSpriteAnimationClip* source);
    void Clear();
    bool get_Empty() const;
    PixSpriteAnimationFrame* GetFrame(int32_t index) { return (*frames)[index]; }
    int32_t FrameCount() const { return Nakri::Array<PixSpriteAnimationFrame*>::LengthOf(frames); }

    System::String* name = System::String::New(kDefaultName);
    Nakri::Array<PixSpriteAnimationFrame*>* frames = Nakri::Array<PixSpriteAnimationFrame*>::New(0);
    float fps = 30.0f;
    // First frame of the repeating part under LoopSection: 5 frames with a start of 2 run 0 1 2 3
    // 4, then 2 3 4 over and over.
    int32_t loopStart = 0;
    PixSpriteAnimationWrapMode wrapMode = PixSpriteAnimationWrapMode::Loop;
};

// A library of clips; clip ids are indices into clips. Null entries are
// skipped by every lookup.
class PixSpriteAnimation : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixSpriteAnimation, CorvaEngine::MonoBehaviour)

public:
    PixSpriteAnimationClip* GetClipByName(System::String* name);
    PixSpriteAnimationClip* GetClipById(int32_t id);
    int32_t GetClipIdByName(System::String* name);
    int32_t GetClipIdByClip(PixSpriteAnimationClip* clip);
    PixSpriteAnimationClip* get_FirstValidClip();

    static void Register(Nakri::ImageBuilder& image);

    Nakri::Array<PixSpriteAnimationClip*>* clips = nullptr;
};
} // namespace PixToolkit

NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixSpriteAnimationWrapMode);
