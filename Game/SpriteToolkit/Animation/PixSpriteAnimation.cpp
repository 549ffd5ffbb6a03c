/*
 * Holds sprite animations as a library of clips, each with an array of frames that name a sprite
 * and may carry an event trigger. The library finds clips by name, index or identity and reports a
 * miss as null or -1. Clips can be copied with frames of their own, and Register describes all
 * these types to the managed image.
 */
#include "Game/SpriteToolkit/Animation/PixSpriteAnimation.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <string>

// This specialization stands at global scope because C++ allows it only in a namespace that
// encloses Nakri's template, which PixToolkit does not.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixSpriteAnimationWrapMode>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixSpriteAnimationWrapMode>("", "PixSpriteAnimationWrapMode")};

namespace PixToolkit
{
constinit Nakri::ClassInfo PixSpriteAnimationFrame::s_Class{
    Nakri::DescribeClass<PixSpriteAnimationFrame>("", "PixSpriteAnimationFrame")};
constinit Nakri::ClassInfo PixSpriteAnimationClip::s_Class{
    Nakri::DescribeClass<PixSpriteAnimationClip>("", "PixSpriteAnimationClip")};
constinit Nakri::ClassInfo PixSpriteAnimation::s_Class{
    Nakri::DescribeClass<PixSpriteAnimation>("", "PixSpriteAnimation")};

// ---- frames

PixSpriteAnimationFrame* PixSpriteAnimationFrame::New()
{
    // A null result raises, so callers can use the new frame without a test.
    auto* frame = static_cast<PixSpriteAnimationFrame*>(s_Class.New());
    if (frame == nullptr)
        Nakri::Raise(nullptr);
    return frame;
}

// Without full, only the sprite changes and this frame keeps its own trigger.
void PixSpriteAnimationFrame::CopyFrom(PixSpriteAnimationFrame* source, bool full)
{
    spriteCollection = source->spriteCollection;
    spriteId = source->spriteId;
    if (full)
        CopyTriggerFrom(source);
}

void PixSpriteAnimationFrame::CopyTriggerFrom(PixSpriteAnimationFrame* source)
{
    triggerEvent = source->triggerEvent;
    eventInfo = source->eventInfo;
    eventValueA = source->eventValueA;
    eventValueB = source->eventValueB;
}

// Resets the same four fields that CopyTriggerFrom copies and leaves the sprite alone.
void PixSpriteAnimationFrame::ClearTrigger()
{
    triggerEvent = false;
    eventValueA = 0;
    eventValueB = 0.0f;
    eventInfo = System::String::New("");
}

// ---- clips

PixSpriteAnimationClip* PixSpriteAnimationClip::New()
{
    auto* clip = static_cast<PixSpriteAnimationClip*>(s_Class.New());
    if (clip == nullptr)
        Nakri::Raise(nullptr);
    return clip;
}

PixSpriteAnimationClip* PixSpriteAnimationClip::NewCopy(PixSpriteAnimationClip* source)
{
    PixSpriteAnimationClip* clip = New();
    clip->CopyFrom(source);
    return clip;
}

// Gives this clip new frame objects, so setting a field on a copied frame does not touch the
// source's frame. Null entries are skipped without shifting the others, and a null array stays
// null. The source must be a different clip, because frames is replaced before the loop reads
// source->frames.
void PixSpriteAnimationClip::CopyFrom(PixSpriteAnimationClip* source)
{
    name = source->name;
    if (source->frames != nullptr)
    {
        const int32_t count = source->frames->GetLength();
        frames = Nakri::Array<PixSpriteAnimationFrame*>::New(count);
        for (int32_t i = 0; i < count; ++i)
            if (PixSpriteAnimationFrame* frame = source->frames->GetData()[i])
            {
                PixSpriteAnimationFrame* copy = PixSpriteAnimationFrame::New();
                copy->CopyFrom(frame, true);
                frames->GetData()[i] = copy;
            }
    }
    else
        frames = nullptr;
    fps = source->fps;
    loopStart = source->loopStart;
    wrapMode = source->wrapMode;
    // Done after copying, so only this clip is cut down and the source keeps its frames. A Single
    // clip with 3 frames ends up with 1 and logs an error; one with 0 or 1 passes unchanged.
    if (wrapMode == PixSpriteAnimationWrapMode::Single && FrameCount() >= 2)
    {
        auto* first = Nakri::Array<PixSpriteAnimationFrame*>::New(1);
        first->GetData()[0] = frames->GetData()[0];
        frames = first;
        const std::string text = "Clip '" + System::String::ToUtf8(name) +
                                 "' is a single-frame clip with several frames; only its first frame is kept";
        PixUtil::LogError(text);
    }
}

void PixSpriteAnimationClip::Clear()
{
    name = System::String::New("");
    // A zero-length array rather than null; having no frames is enough for get_Empty to return
    // true.
    frames = Nakri::Array<PixSpriteAnimationFrame*>::New(0);
    loopStart = 0;
    wrapMode = PixSpriteAnimationWrapMode::Loop;
    fps = 30.0f;
}

// A clip needs both a name and a frame to count as filled: a named clip with 0 frames is empty,
// and so is an unnamed one with 5.
bool PixSpriteAnimationClip::get_Empty() const
{
    return Nakri::StringMembers::IsNullOrEmpty(name) || FrameCount() == 0;
}

// ---- the library

PixSpriteAnimationClip* PixSpriteAnimation::GetClipByName(System::String* name)
{
    // A found id is already a valid index. get_Empty is not consulted here, so a named clip
    // without frames is returned, whereas GetClipById gives null for it.
    const int32_t id = GetClipIdByName(name);
    return id >= 0 ? clips->GetData()[id] : nullptr;
}

PixSpriteAnimationClip* PixSpriteAnimation::GetClipById(int32_t id)
{
    // Both ends are tested, so the -1 of a failed search can be passed in and gives null.
    if (id < 0 || id >= Nakri::Array<PixSpriteAnimationClip*>::LengthOf(clips))
        return nullptr;
    PixSpriteAnimationClip* clip = clips->GetData()[id];
    return clip != nullptr && !clip->get_Empty() ? clip : nullptr;
}

int32_t PixSpriteAnimation::GetClipIdByName(System::String* name)
{
    // The lowest index wins when several clips share a name; null slots are skipped.
    for (int32_t i = 0; i < Nakri::Array<PixSpriteAnimationClip*>::LengthOf(clips); ++i)
        if (PixSpriteAnimationClip* clip = clips->GetData()[i];
            clip != nullptr && Nakri::StringMembers::Equals(clip->name, name))
            return i;
    return -1;
}

int32_t PixSpriteAnimation::GetClipIdByClip(PixSpriteAnimationClip* clip)
{
    // Without this test a null argument would match the first null slot. The search below compares
    // identity, so a clip made by NewCopy is not found through its source.
    if (clip == nullptr)
        return -1;
    for (int32_t i = 0; i < Nakri::Array<PixSpriteAnimationClip*>::LengthOf(clips); ++i)
        if (clips->GetData()[i] == clip)
            return i;
    return -1;
}

PixSpriteAnimationClip* PixSpriteAnimation::get_FirstValidClip()
{
    for (int32_t i = 0; i < Nakri::Array<PixSpriteAnimationClip*>::LengthOf(clips); ++i)
    {
        PixSpriteAnimationClip* clip = clips->GetData()[i];
        // Passing this test means there is at least one frame, which makes reading index 0 valid.
        if (clip == nullptr || clip->get_Empty())
            continue;
        PixSpriteAnimationFrame* first = clip->frames->GetData()[0];
        // Only the opening frame decides: it needs a collection and a sprite id other than -1.
        // Later frames are not looked at.
        if (first != nullptr && first->spriteCollection && first->spriteId != -1)
            return clip;
    }
    return nullptr;
}

void PixSpriteAnimation::Register(Nakri::ImageBuilder& image)
{
    // Frames and clips are marked serializable as well as public; the wrap mode and the library
    // class are registered as public only.
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixSpriteAnimationWrapMode>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixSpriteAnimationFrame>()
        .TypeAttributes(kPublicSerializable)
        .Field("spriteCollection", &PixSpriteAnimationFrame::spriteCollection)
        .Field("spriteId", &PixSpriteAnimationFrame::spriteId)
        .Field("triggerEvent", &PixSpriteAnimationFrame::triggerEvent)
        .Field("eventInfo", &PixSpriteAnimationFrame::eventInfo)
        .Field("eventValueA", &PixSpriteAnimationFrame::eventValueA)
        .Field("eventValueB", &PixSpriteAnimationFrame::eventValueB);
    image.Class<PixSpriteAnimationClip>()
        .TypeAttributes(kPublicSerializable)
        .Field("name", &PixSpriteAnimationClip::name)
        .Field("frames", &PixSpriteAnimationClip::frames)
        .Field("fps", &PixSpriteAnimationClip::fps)
        .Field("loopStart", &PixSpriteAnimationClip::loopStart)
        .Field("wrapMode", &PixSpriteAnimationClip::wrapMode);
    image.Class<PixSpriteAnimation>().TypeAttributes(Nakri::kTypePublic).Field("clips", &PixSpriteAnimation::clips);
}
} // namespace PixToolkit
