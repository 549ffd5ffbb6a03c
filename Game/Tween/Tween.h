#pragma once

#include "Game/Tween/EaseType.h"
#include "Game/Tween/TweenBase.h"
#include "Managed/CorvaEngine/Object.h"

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

    // With the private fields below, 64 bytes after the base's 128: a tick
    // reads all of them, one cache line.
    System::Object* target = nullptr;
    System::Collections::Generic::List<TweenProperty*>* properties = nullptr;
    float delay = 0.0f;
    float delayElapsed = 0.0f;
    bool delayComplete = false;
    bool isFrom = false;

    EaseType get_easeType() const { return easeType; }
    // Also sets the ease of every property already added.
    void set_easeType(EaseType value);

    // Appends the property when the target suits it and no equal one is
    // there; otherwise logs why and adds nothing.
    void AddTweenProperty(TweenProperty* property);
    bool RemoveTweenProperty(TweenProperty* property) override;
    bool ContainsTweenProperty(TweenProperty* property) override;
    System::Collections::Generic::List<TweenProperty*>* AllTweenProperties() override { return properties; }
    void ClearTweenProperties();

    // The target reference is set (not the engine's destroyed-object test).
    bool IsValid() override { return target != nullptr; }
    void OnInit() override;
    // One frame; deltaTime is already scaled by the time scale.
    bool Update(float deltaTime) override;
    // Update's body, inline for the manager's walk (TweenFrame.h). kWalk:
    // called by the walk for a running tween whose class is Tween itself, so
    // that the event methods are called without the table.
    template <bool kWalk> bool Frame(float deltaTime);
    // The tween's class is Tween itself: its Update is Frame.
    static bool IsPlainTween(const TweenBase* tween) { return &typeid(*tween) == &typeid(Tween); }
    void Destroy() override;
    // Skips the delay.
    void Rewind() override { Rewind(true); }
    void Rewind(bool skipDelay);
    void Complete() override;
    void GoTo(float time) override;

    // Null, or an engine object whose native object is gone.
    bool TargetVanished() const
    {
        if (target == checkedTarget) [[likely]]
        {
            if (checkedTargetStays)
                return false;
            if (target != nullptr)
                return !CorvaEngine::Object::IsAlive(static_cast<const CorvaEngine::Object*>(target));
        }
        return CheckNewTarget();
    }

private:
    // Classifies a target not seen before and answers for it.
    bool CheckNewTarget() const;
    // Every property in list order gets Tick(t).
    void TickProperties(float t);
    // The rest of Frame after the clock moved: the ticks and the frame's
    // last events.
    template <bool kWalk> bool FinishTicking(float t, bool wasComplete);
    // The properties from index first on, the list read again after each.
    void TickPropertiesFrom(int32_t first, float t);
    // A list's count and version as seenCountAndVersion holds them.
    static std::uint64_t CountAndVersion(const System::Collections::Generic::List<TweenProperty*>* list);
    // The delay has not run out.
    bool DelayPending() const { return delayElapsed < delay && !delayComplete; }
    // The rest of a frame that waits for its delay.
    bool CountDelay(float deltaTime);
    // Remembers the list's sole property (or none) and what tells that the
    // list changed.
    void SeeProperties(System::Collections::Generic::List<TweenProperty*>* list);

    // Whether checkedTarget is an object that cannot vanish (no engine
    // object); here, in the padding after the public flags.
    mutable bool checkedTargetStays = false;
    EaseType easeType = EaseType::Linear;
    // The last target checked: spares the class test on every tick. A
    // reference the collector sees, so the address cannot come back as
    // another object while it is kept here.
    mutable System::Object* checkedTarget = nullptr;
    // The list's sole property as last seen, with what the list's own
    // enumerator checks for a change (its count, 1, and its version; a count
    // no list has when the list had no sole property): spares the read of
    // the element store on every tick. References the collector sees.
    std::uint64_t seenCountAndVersion = 0;
    System::Collections::Generic::List<TweenProperty*>* seenProperties = nullptr;
    TweenProperty* soleProperty = nullptr;
};
} // namespace TweenEngine
