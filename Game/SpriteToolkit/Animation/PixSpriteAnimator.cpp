/*
 * Advances a sprite through a clip's frames and raises events along the way. The Play overloads
 * lead to one that sets the clip, the rate and the playing bit and shows a starting frame. After
 * that Update feeds the frame time to UpdateAnimation, which adds to clipTime, maps it to a frame
 * by wrap mode, shows that frame and raises the events between the old frame and the new one.
 * previousFrame ties these steps together, so it is read before ShowFrame overwrites it. Handlers
 * run inside these calls and may start or stop playback themselves.
 */
#include "Game/SpriteToolkit/Animation/PixSpriteAnimator.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixAnimationCompletedHandler::s_Class{
    Nakri::DescribeClass<PixAnimationCompletedHandler>("", "PixAnimationCompletedHandler")};
constinit Nakri::ClassInfo PixAnimationEventHandler::s_Class{
    Nakri::DescribeClass<PixAnimationEventHandler>("", "PixAnimationEventHandler")};
constinit Nakri::ClassInfo PixSpriteAnimator::s_Class{Nakri::DescribeClass<PixSpriteAnimator>("", "PixSpriteAnimator")};

int32_t PixSpriteAnimator::globalState = 0;

using Wrap = PixSpriteAnimationWrapMode;

namespace
{
// Whole frames of a clip time, truncated; NaN is frame 0 and times past the
// integer range stop at its ends (a plain conversion would be undefined, and
// a clip's frame rate or time can come from data).
int32_t WholeFrames(float time)
{
    if (std::isnan(time))
        return 0;
    constexpr float kLowest = -2147483648.0f;
    // 2147483520 is the greatest float below 2^31, as floats of that size lie 128 apart. 2^31
    // itself would not fit an int32_t.
    constexpr float kHighest = 2147483520.0f;
    return int32_t(std::clamp(time, kLowest, kHighest));
}

// Never negative, so that a frame index stays inside the clip.
int32_t Modulo(int32_t value, int32_t count)
{
    // C++ keeps the sign of the dividend: -1 % 4 is -1, which becomes 3 here. count has to be
    // above zero, so callers turn away empty clips first.
    const int32_t rest = value % count;
    return rest < 0 ? rest + count : rest;
}

template <class Handler> void Subscribe(Handler*& field, Handler* handler, bool add)
{
    // The exchange fails when another thread changed the field since it was read; current then
    // holds the new list and the combination is made again from it, so neither subscription gets
    // lost.
    std::atomic_ref slot(field);
    Handler* current = slot.load();
    while (!slot.compare_exchange_weak(
        current, static_cast<Handler*>(add ? System::MulticastDelegate::Combine(current, handler)
                                           : System::MulticastDelegate::Remove(current, handler))))
    {
    }
}
} // namespace

PixAnimationCompletedHandler* PixAnimationCompletedHandler::New(System::Object* target, Function function)
{
    return static_cast<PixAnimationCompletedHandler*>(
        NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixAnimationCompletedHandler::Invoke(PixSpriteAnimator* animator, PixSpriteAnimationClip* clip) const
{
    void* arguments[] = {&animator, &clip};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, animator, clip); });
}

PixAnimationEventHandler* PixAnimationEventHandler::New(System::Object* target, Function function)
{
    return static_cast<PixAnimationEventHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixAnimationEventHandler::Invoke(PixSpriteAnimator* animator, PixSpriteAnimationClip* clip, int32_t frame) const
{
    void* arguments[] = {&animator, &clip, &frame};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, animator, clip, frame); });
}

void PixSpriteAnimator::add_AnimationCompleted(PixAnimationCompletedHandler* handler)
{
    Subscribe(AnimationCompleted, handler, true);
}

void PixSpriteAnimator::remove_AnimationCompleted(PixAnimationCompletedHandler* handler)
{
    Subscribe(AnimationCompleted, handler, false);
}

void PixSpriteAnimator::add_AnimationEventTriggered(PixAnimationEventHandler* handler)
{
    Subscribe(AnimationEventTriggered, handler, true);
}

void PixSpriteAnimator::remove_AnimationEventTriggered(PixAnimationEventHandler* handler)
{
    Subscribe(AnimationEventTriggered, handler, false);
}

void PixSpriteAnimator::RaiseEvent(PixSpriteAnimationClip* clip, int32_t frame)
{
    // A snapshot: handlers may unsubscribe while it runs.
    if (PixAnimationEventHandler* handlers = AnimationEventTriggered)
        handlers->Invoke(this, clip, frame);
}

void PixSpriteAnimator::OnCompleted()
{
    // Forgetting the shown frame before the handlers run lets a frame that a handler shows stay
    // recorded.
    previousFrame = -1;
    if (PixAnimationCompletedHandler* handlers = AnimationCompleted)
        handlers->Invoke(this, currentClip);
}

// ---- properties

void PixSpriteAnimator::set_Paused(bool value)
{
    if (value)
        Pause();
    else
        Resume();
}

PixBaseSprite* PixSpriteAnimator::get_Sprite()
{
    // A failed search is not cached, so it is repeated and logged at each call until a sprite
    // turns up.
    if (!spriteCache)
    {
        spriteCache = GetComponent<PixBaseSprite>();
        if (!spriteCache)
            PixUtil::LogError("Sprite animator on '" + System::String::ToUtf8(get_gameObject()->get_name()) +
                              "' finds no sprite on its game object");
    }
    return spriteCache ? spriteCache.Get() : nullptr;
}

float PixSpriteAnimator::get_ClipTimeSeconds()
{
    if (clipFps > 0.0f)
        return clipTime / clipFps;
    return currentClip != nullptr ? clipTime / currentClip->fps : 0.0f;
}

void PixSpriteAnimator::set_ClipFps(float value)
{
    // A value of zero or below means the clip's own rate. Without a current clip the call does
    // nothing.
    if (currentClip != nullptr)
        clipFps = value > 0.0f ? value : currentClip->fps;
}

int32_t PixSpriteAnimator::FrameAtTime(int32_t f, bool logUnknown)
{
    const int32_t n = currentClip->FrameCount();
    if (n == 0)
        return 0;
    const int32_t s = currentClip->loopStart;
    switch (currentClip->wrapMode)
    {
    case Wrap::Loop:
    case Wrap::RandomLoop:
        return Modulo(f, n);
    case Wrap::LoopSection:
        if (f < s)
            return f;
        // With 5 frames and a loop start of 2, f = 6 gives (4 mod 3) + 2 = 3. A loop start outside
        // the clip leaves no section, so the last frame stands in; that test comes first because n
        // - s could otherwise be zero or less.
        return s >= n || s < 0 ? n - 1 : Modulo(f - s, n - s) + s;
    case Wrap::Once:
        return f < n - 1 ? f : n - 1;
    case Wrap::PingPong:
    {
        // A round trip is 2n - 2 frames, since the two end frames show once each: with 4 frames, f
        // = 5 folds to 8 - 5 - 2 = 1. One frame would make the divisor zero, hence the test.
        const int32_t t = n >= 2 ? Modulo(f, 2 * n - 2) : 0;
        return t < n ? t : 2 * n - t - 2;
    }
    case Wrap::Single:
        return 0;
    default:
        if (logUnknown)
            PixUtil::LogError("Sprite animator: the clip's wrap mode gives no current frame");
        return Modulo(f, n);
    }
}

int32_t PixSpriteAnimator::get_CurrentFrame()
{
    if (currentClip == nullptr)
    {
        PixUtil::LogError("Sprite animator: no current clip to read a frame of");
        return 0;
    }
    return FrameAtTime(WholeFrames(clipTime), true);
}

// ---- playing

void PixSpriteAnimator::Play()
{
    if (currentClip == nullptr)
        currentClip = get_DefaultClip();
    Play(currentClip);
}

void PixSpriteAnimator::Play(System::String* name)
{
    // A missing name arrives as null, which logs again, raises the completion event and stops
    // playback.
    Play(GetClipByNameVerbose(name));
}

void PixSpriteAnimator::Play(float clipStartTime)
{
    if (currentClip == nullptr)
        currentClip = get_DefaultClip();
    Play(currentClip, clipStartTime);
}

void PixSpriteAnimator::Play(System::String* name, float clipStartTime)
{
    PixSpriteAnimationClip* clip = library ? library->GetClipByName(name) : nullptr;
    if (clip == nullptr)
    {
        // Unlike Play(name), a missing clip here leaves the present playback running and raises no
        // completion.
        WarnClipNotFound(name);
        return;
    }
    Play(clip, clipStartTime);
}

void PixSpriteAnimator::Play(PixSpriteAnimationClip* clip, float clipStartTime, float overrideFps)
{
    if (clip == nullptr)
    {
        PixUtil::LogError("Sprite animator: no clip to play");
        OnCompleted();
        Stop();
        return;
    }
    const float fps = overrideFps > 0.0f ? overrideFps : clip->fps;
    // Playing the running clip again from zero changes just its rate, so a caller may do this
    // every frame without restarting it. To begin anew, call Stop first or pass a nonzero start.
    if (clipStartTime == 0.0f && get_Playing() && currentClip == clip)
    {
        clipFps = fps;
        return;
    }
    const int32_t n = clip->FrameCount();
    if (n == 0)
    {
        // Nothing to show: stopped on the clip.
        PixUtil::LogError("Sprite animator: clip '" + System::String::ToUtf8(clip->name) + "' has no frames");
        currentClip = clip;
        clipFps = fps;
        previousFrame = -1;
        Stop();
        return;
    }
    // Set ahead of ShowFrameAt, because that can raise an event whose handler should find this
    // clip current and playing. The paused bit is kept: a paused animator shows the starting frame
    // and waits for Resume.
    state |= kPlayingBit;
    currentClip = clip;
    clipFps = fps;
    switch (clip->wrapMode)
    {
    case Wrap::Single:
        ShowFrameAt(clip, 0.0f);
        Stop();
        return;
    case Wrap::RandomFrame:
    case Wrap::RandomLoop:
    {
        const int32_t r = CorvaEngine::Random::Range(0, n);
        ShowFrameAt(clip, float(r));
        if (clip->wrapMode == Wrap::RandomFrame)
        {
            previousFrame = -1;
            Stop();
        }
        return;
    }
    default:
    {
        // Seconds become frames here: half a second at 30 frames per second starts at frame 15.
        const float t = fps * clipStartTime;
        if (clip->wrapMode == Wrap::Once && t >= fps * float(n))
        {
            ShowFrameAt(clip, float(n - 1));
            Stop();
        }
        else
        {
            ShowFrameAt(clip, t);
            clipTime = t;
        }
        return;
    }
    }
}

void PixSpriteAnimator::PlayFromFrame(int32_t frame)
{
    if (currentClip == nullptr)
        currentClip = get_DefaultClip();
    PlayFromFrame(currentClip, frame);
}

void PixSpriteAnimator::PlayFromFrame(System::String* name, int32_t frame)
{
    PlayFromFrame(GetClipByNameVerbose(name), frame);
}

void PixSpriteAnimator::PlayFromFrame(PixSpriteAnimationClip* clip, int32_t frame)
{
    if (clip == nullptr)
    {
        // The cast picks the overload, since a bare nullptr would fit the name version as well.
        Play(static_cast<PixSpriteAnimationClip*>(nullptr));
        return;
    }
    // Play multiplies by the same rate again, and rounding could leave frame 7 at 6.9999 and
    // truncate it to 6. The added 0.001 prevents that. It also keeps the start nonzero for frame
    // 0, so a running clip restarts instead of meeting the early return in Play.
    Play(clip, (float(frame) + 0.001f) / clip->fps);
}

void PixSpriteAnimator::StopAndResetFrame()
{
    // Frame 0 is shown directly through SetSprite, so its event is not raised.
    if (currentClip != nullptr && currentClip->FrameCount() > 0)
        if (PixSpriteAnimationFrame* first = currentClip->frames->GetData()[0])
            SetSprite(first->spriteCollection.Get(), first->spriteId);
    Stop();
}

bool PixSpriteAnimator::IsPlaying(System::String* name)
{
    return get_Playing() && currentClip != nullptr && Nakri::StringMembers::Equals(currentClip->name, name);
}

bool PixSpriteAnimator::IsPlaying(PixSpriteAnimationClip* clip)
{
    return get_Playing() && clip != nullptr && currentClip == clip;
}

PixSpriteAnimationClip* PixSpriteAnimator::GetClipById(int32_t id)
{
    return library ? library->GetClipById(id) : nullptr;
}

int32_t PixSpriteAnimator::GetClipIdByName(System::String* name)
{
    return library ? library->GetClipIdByName(name) : -1;
}

PixSpriteAnimationClip* PixSpriteAnimator::GetClipByName(System::String* name)
{
    return library ? library->GetClipByName(name) : nullptr;
}

PixSpriteAnimationClip* PixSpriteAnimator::GetClipByNameVerbose(System::String* name)
{
    if (!library)
    {
        PixUtil::LogError("Sprite animator: no library to find clip '" + System::String::ToUtf8(name) + "' in");
        return nullptr;
    }
    PixSpriteAnimationClip* clip = library->GetClipByName(name);
    if (clip == nullptr)
        WarnClipNotFound(name);
    return clip;
}

void PixSpriteAnimator::WarnClipNotFound(System::String* name)
{
    PixUtil::LogError("Sprite animation clip not found: '" + System::String::ToUtf8(name) + "'");
}

void PixSpriteAnimator::WarnClipNotFound(int32_t id)
{
    PixUtil::LogError("Sprite animation clip not found: id " + std::to_string(id));
}

// ---- frames

void PixSpriteAnimator::SetSprite(PixSpriteCollectionData* collection, int32_t spriteId)
{
    if (PixBaseSprite* sprite = get_Sprite())
        sprite->SetSprite(collection, spriteId);
}

// Shows a starting frame: unlike ShowFrame it sets the sprite even when the frame is the one last
// shown, and it raises the frame's own event at once. A null frame leaves the sprite as it was but
// still counts as shown.
void PixSpriteAnimator::ShowFrameAt(PixSpriteAnimationClip* clip, float time)
{
    clipTime = time;
    const int32_t n = clip->FrameCount();
    if (n == 0)
        return;
    const int32_t i = Modulo(WholeFrames(time), n);
    PixSpriteAnimationFrame* frame = clip->frames->GetData()[i];
    if (frame != nullptr)
    {
        SetSprite(frame->spriteCollection.Get(), frame->spriteId);
        if (frame->triggerEvent)
            RaiseEvent(clip, i);
    }
    previousFrame = i;
}

void PixSpriteAnimator::ShowFrame(int32_t i)
{
    // Spares the sprite a change while the clip time stays within one frame. Events are left to
    // ProcessEvents.
    if (previousFrame == i)
        return;
    lastSetFrame = i;
    if (PixSpriteAnimationFrame* frame = currentClip->frames->GetData()[i])
        SetSprite(frame->spriteCollection.Get(), frame->spriteId);
    previousFrame = i;
}

// Raises the events after start up to and including last: start 2, last 5, step 1 visits 3, 4 and
// 5. The frame at start had its turn when it was reached, and a start of -1 takes in frame 0. A
// step pointing away from last raises nothing.
void PixSpriteAnimator::ProcessEvents(int32_t start, int32_t last, int32_t step)
{
    if (start == last || AnimationEventTriggered == nullptr)
        return;
    if ((last - start > 0) != (step > 0))
        return;
    const int32_t n = currentClip->FrameCount();
    for (int32_t i = start; i != last;)
    {
        i += step;
        if (i < 0 || i >= n)
            break;
        PixSpriteAnimationFrame* frame = currentClip->frames->GetData()[i];
        if (frame != nullptr && frame->triggerEvent)
            RaiseEvent(currentClip, i);
    }
}

// clipTime is left alone, so on a playing clip the next update returns to the frame of its own
// time. The start of f - 1 makes ProcessEvents visit f itself and no other frame.
void PixSpriteAnimator::SetFrame(int32_t frame, bool triggerEvent)
{
    if (currentClip == nullptr)
        currentClip = get_DefaultClip();
    if (currentClip == nullptr)
        return;
    const int32_t n = currentClip->FrameCount();
    if (n == 0)
        return;
    const int32_t f = Modulo(frame, n);
    ShowFrame(f);
    if (triggerEvent)
        ProcessEvents(f - 1, f, 1);
}

void PixSpriteAnimator::UpdateAnimation(float deltaTime)
{
    // Goes on just when playing and paused neither here nor globally: state 1 with a global pause
    // of 2 gives 3, and the update is skipped.
    if ((state | globalState) != kPlayingBit || currentClip == nullptr)
        return;
    const int32_t n = currentClip->FrameCount();
    if (n == 0)
    {
        Stop();
        return;
    }
    clipTime += clipFps * deltaTime;
    const int32_t f = WholeFrames(clipTime);
    const int32_t p = previousFrame;
    switch (currentClip->wrapMode)
    {
    case Wrap::Loop:
    case Wrap::RandomLoop:
    {
        const int32_t i = Modulo(f, n);
        ShowFrame(i);
        if (i < p)
        {
            // The clip wrapped: with 5 frames, going from 3 to 1 raises 4, then 0 and 1.
            ProcessEvents(p, n - 1, 1);
            ProcessEvents(-1, i, 1);
        }
        else
            ProcessEvents(p, i, 1);
        break;
    }
    case Wrap::LoopSection:
    {
        const int32_t s = currentClip->loopStart;
        if (f < s || s >= n || s < 0)
        {
            // Frames ahead of the loop start run plainly. A loop start outside the clip makes it
            // run to the last frame and hold there, still playing.
            const int32_t i = f < n ? f : n - 1;
            ShowFrame(i);
            ProcessEvents(p, i, 1);
            break;
        }
        const int32_t i = Modulo(f - s, n - s) + s;
        ShowFrame(i);
        if (p < s)
        {
            ProcessEvents(p, s - 1, 1);
            ProcessEvents(s - 1, i, 1);
        }
        else if (i >= p)
            ProcessEvents(p, i, 1);
        else
        {
            // Wrapped inside the section: with 6 frames and a loop start of 2, going from 4 to 3
            // raises 5, then 2 and 3.
            ProcessEvents(p, n - 1, 1);
            ProcessEvents(s - 1, i, 1);
        }
        break;
    }
    case Wrap::Once:
        if (f < n)
        {
            ShowFrame(f);
            ProcessEvents(p, f, 1);
        }
        else
        {
            ShowFrame(n - 1);
            // Stopped before the handlers run, since a handler may play another clip and a later
            // Stop would end that one.
            Stop();
            ProcessEvents(p, n - 1, 1);
            OnCompleted();
        }
        break;
    case Wrap::PingPong:
    {
        const int32_t t = n >= 2 ? Modulo(f, 2 * n - 2) : 0;
        const int32_t i = t < n ? t : 2 * n - t - 2;
        // On the way back the events run downwards: with 5 frames, t = 6 is frame 2, and coming
        // from 4 raises 3 and 2.
        const int32_t step = t < n && i >= p ? 1 : -1;
        ShowFrame(i);
        ProcessEvents(p, i, step);
        break;
    }
    default:
        break;
    }
}

PixSpriteAnimator* PixSpriteAnimator::AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteAnimation* library,
                                                   int32_t clipId)
{
    PixSpriteAnimator* animator = gameObject->AddComponent<PixSpriteAnimator>();
    if (animator == nullptr)
        return nullptr;
    animator->library = library;
    PixSpriteAnimationClip* clip = animator->GetClipById(clipId);
    if (clip == nullptr)
        WarnClipNotFound(clipId);
    else if (PixSpriteAnimationFrame* first = clip->frames->GetData()[0])
        animator->SetSprite(first->spriteCollection.Get(), first->spriteId);
    return animator;
}

// ---- messages

void PixSpriteAnimator::OnEnable()
{
    // Without a sprite there is nothing to show frames on, so the component switches itself off.
    if (get_Sprite() == nullptr)
        set_enabled(false);
}

void PixSpriteAnimator::Start()
{
    if (playAutomatically)
        Play(get_DefaultClip());
}

void PixSpriteAnimator::Update()
{
    UpdateAnimation(CorvaEngine::Time::get_deltaTime());
}

void PixSpriteAnimator::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixAnimationCompletedHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixAnimationCompletedHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixAnimationEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixAnimationEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixSpriteAnimator>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("library", &PixSpriteAnimator::library)
        .Field("defaultClipId", &PixSpriteAnimator::defaultClipId)
        .Field("playAutomatically", &PixSpriteAnimator::playAutomatically)
        .Field("currentClip", &PixSpriteAnimator::currentClip)
        .Field("clipTime", &PixSpriteAnimator::clipTime)
        .Field("clipFps", &PixSpriteAnimator::clipFps)
        .Field("previousFrame", &PixSpriteAnimator::previousFrame)
        .Field("state", &PixSpriteAnimator::state)
        .Field("spriteCache", &PixSpriteAnimator::spriteCache)
        .Field("lastSetFrame", &PixSpriteAnimator::lastSetFrame)
        .Method<&PixSpriteAnimator::OnEnable>("OnEnable")
        .Method<&PixSpriteAnimator::Start>("Start")
        .Method<&PixSpriteAnimator::Update>("Update");
}
} // namespace PixToolkit
