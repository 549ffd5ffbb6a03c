/*
 * Keeps the older animated sprite interface working on top of a separate animator component. The
 * first need for an animator finds or creates it and caches it, and the play calls then pass
 * through to it. In the other direction, Awake installs two callbacks on the animator, which turn
 * its notices into the older delegate signatures with a clip index or a frame record, and
 * OnDestroy takes them off again. Outside code listens through the add and remove pairs and never
 * touches the animator's own callbacks.
 */
#include "Game/SpriteToolkit/Legacy/PixAnimatedSprite.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixAnimatedSpriteCompletedHandler::s_Class{
    Nakri::DescribeClass<PixAnimatedSpriteCompletedHandler>("", "PixAnimatedSpriteCompletedHandler")};
constinit Nakri::ClassInfo PixAnimatedSpriteEventHandler::s_Class{
    Nakri::DescribeClass<PixAnimatedSpriteEventHandler>("", "PixAnimatedSpriteEventHandler")};
constinit Nakri::ClassInfo PixAnimatedSprite::s_Class{Nakri::DescribeClass<PixAnimatedSprite>("", "PixAnimatedSprite")};

using CorvaEngine::Object;

// The function pointer is stored as an untyped pointer and cast back in Invoke, so its signature
// must be exactly Function; a mismatch would not be caught when compiling.
PixAnimatedSpriteCompletedHandler* PixAnimatedSpriteCompletedHandler::New(System::Object* target, Function function)
{
    return static_cast<PixAnimatedSpriteCompletedHandler*>(
        NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixAnimatedSpriteCompletedHandler::Invoke(PixAnimatedSprite* sprite, int32_t clipIndex) const
{
    // The values travel in two forms: as addresses in this array, and as captured parameters for
    // the direct call in the lambda. Both must list them in the same order. The addresses point at
    // this call's own parameters, so they must not be kept after it returns.
    void* arguments[] = {&sprite, &clipIndex};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, sprite, clipIndex); });
}

PixAnimatedSpriteEventHandler* PixAnimatedSpriteEventHandler::New(System::Object* target, Function function)
{
    return static_cast<PixAnimatedSpriteEventHandler*>(
        NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixAnimatedSpriteEventHandler::Invoke(PixAnimatedSprite* sprite, PixSpriteAnimationClip* clip,
                                           PixSpriteAnimationFrame* frame, int32_t frameIndex) const
{
    // The order follows Function without its leading target: sprite, clip, frame record, frame
    // index. A new parameter has to be added to this array, to the lambda call and to Function
    // together.
    void* arguments[] = {&sprite, &clip, &frame, &frameIndex};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, sprite, clip, frame, frameIndex); });
}

// Looks in the cache first, then on the object, and adds a component only when both fail. Because
// it may create one, calling even a simple getter that forwards through it can change the object.
PixSpriteAnimator* PixAnimatedSprite::get_SpriteAnimator()
{
    if (animatorCache)
        return animatorCache.Get();
    CorvaEngine::GameObject* gameObject = get_gameObject();
    PixSpriteAnimator* animator = gameObject->GetComponent<PixSpriteAnimator>();
    if (animator == nullptr)
    {
        // The legacy settings reach only an animator made here. One that was already on the object
        // keeps its own library and clip, so a legacyClipId of 3 then has no effect.
        animator = gameObject->AddComponent<PixSpriteAnimator>();
        animator->set_Library(legacyLibrary.Get());
        animator->set_DefaultClipId(legacyClipId);
        animator->playAutomatically = legacyPlayAutomatically;
    }
    animatorCache = animator;
    return animator;
}

void PixAnimatedSprite::Play()
{
    // The default clip is asked for on each call and not remembered here, so the animator stays
    // the one place that decides which clip it is.
    PixSpriteAnimator* animator = get_SpriteAnimator();
    if (PixSpriteAnimationClip* clip = animator->get_DefaultClip())
        animator->Play(clip);
}

void PixAnimatedSprite::Play(float clipStartTime)
{
    PixSpriteAnimator* animator = get_SpriteAnimator();
    if (PixSpriteAnimationClip* clip = animator->get_DefaultClip())
        animator->Play(clip, clipStartTime);
}

void PixAnimatedSprite::PlayFromFrame(int32_t frame)
{
    PixSpriteAnimator* animator = get_SpriteAnimator();
    if (PixSpriteAnimationClip* clip = animator->get_DefaultClip())
        animator->PlayFromFrame(clip, frame);
}

PixAnimatedSprite* PixAnimatedSprite::AddComponent(CorvaEngine::GameObject* gameObject, PixSpriteAnimation* library,
                                                   int32_t clipId)
{
    PixAnimatedSprite* sprite = gameObject->AddComponent<PixAnimatedSprite>();
    if (sprite == nullptr)
        return nullptr;
    // A dead library and an unknown clip id both end as a null clip. That only logs a warning: the
    // new component is still returned, without a sprite set here.
    PixSpriteAnimationClip* clip = Object::IsAlive(library) ? library->GetClipById(clipId) : nullptr;
    if (clip == nullptr)
        PixSpriteAnimator::WarnClipNotFound(clipId);
    else if (clip->FrameCount() > 0)
        if (PixSpriteAnimationFrame* first = clip->GetFrame(0))
            sprite->SetSprite(first->spriteCollection.Get(), first->spriteId);
    sprite->legacyLibrary = library;
    return sprite;
}

void PixAnimatedSprite::add_animationCompleteDelegate(PixAnimatedSpriteCompletedHandler* h)
{
    // Combine returns the joined list instead of changing the old one, so the result must be
    // stored back. It also accepts a null list, which is how the first handler gets in.
    animationCompleteDelegate = static_cast<PixAnimatedSpriteCompletedHandler*>(
        System::MulticastDelegate::Combine(animationCompleteDelegate, h));
}

void PixAnimatedSprite::remove_animationCompleteDelegate(PixAnimatedSpriteCompletedHandler* h)
{
    // Remove returns null once the last handler is gone, and the null test in AnimationCompleted
    // relies on that.
    animationCompleteDelegate = static_cast<PixAnimatedSpriteCompletedHandler*>(
        System::MulticastDelegate::Remove(animationCompleteDelegate, h));
}

void PixAnimatedSprite::add_animationEventDelegate(PixAnimatedSpriteEventHandler* h)
{
    animationEventDelegate =
        static_cast<PixAnimatedSpriteEventHandler*>(System::MulticastDelegate::Combine(animationEventDelegate, h));
}

void PixAnimatedSprite::remove_animationEventDelegate(PixAnimatedSpriteEventHandler* h)
{
    animationEventDelegate =
        static_cast<PixAnimatedSpriteEventHandler*>(System::MulticastDelegate::Remove(animationEventDelegate, h));
}

void PixAnimatedSprite::Awake()
{
    // The base class wakes first, so the sprite part is set up before the animator is fetched or
    // created.
    PixSprite::Awake();
    PixSpriteAnimator* animator = get_SpriteAnimator();
    // This assigns instead of combining, so it replaces whatever completion handler the animator
    // had. The lambda captures nothing, as it must to become a plain function pointer; the sprite
    // arrives as the target argument.
    animator->AnimationCompleted = PixAnimationCompletedHandler::New(
        this, [](System::Object* self, PixSpriteAnimator* from, PixSpriteAnimationClip* clip)
        { static_cast<PixAnimatedSprite*>(self)->AnimationCompleted(from, clip); });
    animator->AnimationEventTriggered = PixAnimationEventHandler::New(
        this, [](System::Object* self, PixSpriteAnimator* from, PixSpriteAnimationClip* clip, int32_t frame)
        { static_cast<PixAnimatedSprite*>(self)->AnimationEventTriggered(from, clip, frame); });
}

void PixAnimatedSprite::OnDestroy()
{
    // Tests the cache directly, because get_SpriteAnimator could add a new animator to an object
    // that is being destroyed.
    if (animatorCache)
    {
        // Both callbacks hold this sprite as their target, and the animator can outlive it, so
        // they are dropped before the base class tears down.
        animatorCache->AnimationCompleted = nullptr;
        animatorCache->AnimationEventTriggered = nullptr;
    }
    PixSprite::OnDestroy();
}

void PixAnimatedSprite::AnimationCompleted(PixSpriteAnimator* animator, PixSpriteAnimationClip* clip)
{
    // Without listeners the search through the library is skipped.
    if (animationCompleteDelegate == nullptr)
        return;
    int32_t clipIndex = -1;
    PixSpriteAnimation* library = animator != nullptr ? animator->get_Library() : nullptr;
    if (Object::IsAlive(library))
    {
        const int32_t count = Nakri::Array<PixSpriteAnimationClip*>::LengthOf(library->clips);
        // Clips are compared by identity, not by name, and the loop ends at the first match: a
        // clip stored at 1 and again at 4 is reported as 1.
        for (int32_t i = 0; i < count && clipIndex < 0; ++i)
            if (library->clips->GetData()[i] == clip)
                clipIndex = i;
    }
    animationCompleteDelegate->Invoke(this, clipIndex);
}

void PixAnimatedSprite::AnimationEventTriggered(PixSpriteAnimator*, PixSpriteAnimationClip* clip, int32_t frame)
{
    if (animationEventDelegate == nullptr)
        return;
    // An index outside the clip still raises the event, with a null record and the index
    // unchanged. For frame 5 of a clip with 4 frames, listeners get null and 5, so they must check
    // the record before using it.
    PixSpriteAnimationFrame* record =
        clip != nullptr && frame >= 0 && frame < clip->FrameCount() ? clip->GetFrame(frame) : nullptr;
    animationEventDelegate->Invoke(this, clip, record, frame);
}

void PixAnimatedSprite::Register(Nakri::ImageBuilder& image)
{
    // The two delegate types are registered along with the sprite that uses them. For the sprite,
    // only the animator getter and the three messages are registered as methods; the play
    // functions are not.
    image.Class<PixAnimatedSpriteCompletedHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixAnimatedSpriteCompletedHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixAnimatedSpriteEventHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixAnimatedSpriteEventHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PixAnimatedSprite>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("animatorCache", &PixAnimatedSprite::animatorCache, Nakri::kFieldPrivate)
        .Field("legacyLibrary", &PixAnimatedSprite::legacyLibrary, Nakri::kFieldPrivate)
        .Field("legacyClipId", &PixAnimatedSprite::legacyClipId, Nakri::kFieldPrivate)
        .Field("legacyPlayAutomatically", &PixAnimatedSprite::legacyPlayAutomatically, Nakri::kFieldPrivate)
        .Field("legacyFlag", &PixAnimatedSprite::legacyFlag, Nakri::kFieldPrivate)
        .Field("animationCompleteDelegate", &PixAnimatedSprite::animationCompleteDelegate)
        .Field("animationEventDelegate", &PixAnimatedSprite::animationEventDelegate)
        .Method<&PixAnimatedSprite::get_SpriteAnimator>("get_SpriteAnimator")
        .Method<&PixAnimatedSprite::Awake>("Awake")
        .Method<&PixAnimatedSprite::Start>("Start")
        .Method<&PixAnimatedSprite::OnDestroy>("OnDestroy");
}
} // namespace PixToolkit
