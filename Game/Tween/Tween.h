#pragma once

#include "Game/Tween/EaseType.h"
#include "Game/Tween/TweenBase.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

#include <cstdint>
#include <typeinfo>

namespace TweenEngine
{
class TweenConfig;

// Animates properties of one target object.
class Tween : public TweenBase
{
    NAKRI_CLASS(Tween, TweenBase)

public:
    // A null target or configuration raises NullReferenceException. A
    // completion override, when given, replaces the configuration's.
    static Tween* New(System::Object* target, float duration, TweenConfig* config,
                      TweenCallback* completionOverride = nullptr);

    // With the private fields between and after them, the 64 bytes after
    // the base's 128: all that a frame reads of them lies in one cache line.
    System::Object* target = nullptr;
    float delay = 0.0f;
    float delayElapsed = 0.0f;
    bool delayComplete = false;
    bool isFrom = false;

private:
    // A cache of the tick, here in the padding before properties (see
    // below).
    int32_t seenVersion = 0;

public:
    // As scripts hold it: -> on null raises NullReferenceException.
    CorvaEngine::Ref<System::Collections::Generic::List<TweenProperty*>> properties;

    EaseType get_easeType() const { return easeType; }
    // Also sets the ease of every property already added.
    void set_easeType(EaseType value);

    // Appends the property when the target suits it and no equal one is
    // there; otherwise logs why and adds nothing.
    void AddTweenProperty(TweenProperty* property);
    bool RemoveTweenProperty(TweenProperty* property) override;
    bool ContainsTweenProperty(TweenProperty* property) override;
    System::Collections::Generic::List<TweenProperty*>* AllTweenProperties() override { return properties.Get(); }
    void ClearTweenProperties();

    // The target reference is set (not the engine's destroyed-object test).
    bool IsValid() override { return target != nullptr; }
    void OnInit() override;
    // One frame; deltaTime is already scaled by the time scale.
    bool Update(float deltaTime) override;
    // Update's body (TweenFrame.h). kWalk: called by the manager's walk for
    // a running tween of its kind whose class is Tween itself, so that the
    // event methods are called without the table; walk is the walk's own
    // last clock step, which did not repeat for this tween.
    template <bool kWalk> bool Frame(float deltaTime, ClockStep* walk);
    // Frame<true>, out of line.
    bool WalkFrame(float deltaTime, ClockStep& walk);
    // The walk's frame, inline, for a tween whose class is Tween itself and
    // whose fields are the key of the walk's last clock step (so that it
    // runs, is of the walk's kind and has nothing due before its clock,
    // which moves as it did there). deltaTime is the walk's, not yet scaled
    // by the tween's time scale.
    bool RepeatFrame(ClockStep& walk, float deltaTime);
    // The tween's class is Tween itself: its Update is Frame.
    static bool IsPlainTween(const TweenBase* tween) { return &typeid(*tween) == &typeid(Tween); }
    void Destroy() override;
    // Skips the delay.
    void Rewind() override { Rewind(true); }
    void Rewind(bool skipDelay);
    void Complete() override;
    void GoTo(float time) override;

    // Asks for what a frame reads beyond the tween itself: its property
    // list, its sole property and its target. Reads the tween only.
    void PrefetchFrameReferences() const
    {
        __builtin_prefetch(properties.Get());
        const auto property = reinterpret_cast<std::uintptr_t>(soleProperty);
        __builtin_prefetch(reinterpret_cast<const void*>(property));
        __builtin_prefetch(reinterpret_cast<const void*>(property + 64));
        __builtin_prefetch(target);
    }

    // Null, or an engine object whose native object is gone.
    bool TargetVanished() const
    {
        const auto word = reinterpret_cast<std::uintptr_t>(target);
        if (word == checkedTarget) [[likely]]
            return false;
        if ((word | 1) == checkedTarget)
            return target == nullptr || !CorvaEngine::Object::IsAlive(static_cast<const CorvaEngine::Object*>(target));
        return CheckNewTarget();
    }

private:
    // Classifies a target not seen before and answers for it.
    bool CheckNewTarget() const;
    // Every property in list order gets Tick(t). t does not change during
    // the ticks: lying in memory they leave alone (the walk's own step), it
    // is read again after a tick instead of kept across it.
    void TickProperties(const float& t);
    // The rest of Frame after the clock moved: the ticks and the frame's
    // last events.
    template <bool kWalk> bool FinishTicking(const float& t, bool wasComplete);
    // The properties from index first on, the list read again after each.
    void TickPropertiesFrom(int32_t first, float t);
    // The delay has not run out.
    bool DelayPending() const { return delayElapsed < delay && !delayComplete; }
    // The rest of a frame that waits for its delay.
    bool CountDelay(float deltaTime);
    // Remembers the list's sole property (or that it has none) and what
    // tells that the list changed.
    void SeeProperties();

    EaseType easeType = EaseType::Linear;
    // The last target checked, as a word: its address when it is an object
    // that cannot vanish (no engine object), else its address + 1 (an engine
    // object, whose native object a tick tests, or null). Spares the class
    // test on every tick. A reference the collector sees (it takes pointers
    // into objects), so the address cannot come back as another object
    // while it is kept here.
    mutable std::uintptr_t checkedTarget = 1;
    // The list when it was last seen with a sole property, that property,
    // and (seenVersion, above) the list's version then: the change test of
    // the list's enumerator (the count for an add, the version for the other
    // changes) spares the read of the element store on every tick. Without
    // such a list, the tween itself: never a list and never null, so that
    // the test needs no null check. References the collector sees.
    const System::Object* seenProperties = this;
    TweenProperty* soleProperty = nullptr;
};
} // namespace TweenEngine
