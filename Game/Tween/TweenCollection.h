#pragma once

#include "Game/Tween/TweenBase.h"
#include "Managed/CorvaEngine/Ref.h"

namespace TweenEngine
{
class Tween;
class TweenCollectionConfig;

// One entry of a collection's timeline; without a tween it is a pause.
class TweenCollectionItem : public System::Object
{
    NAKRI_CLASS(TweenCollectionItem, System::Object)

public:
    // The duration is the tween's total duration.
    static TweenCollectionItem* New(float startTime, TweenBase* tween);
    // A pause of the given length.
    static TweenCollectionItem* New(float startTime, float duration);

    float startTime = 0.0f;
    float duration = 0.0f;
    TweenBase* tween = nullptr;

    float EndTime() const { return startTime + duration; }
};

// Plays other tweens on its own clock. Its children leave the manager's
// list when added: only the collection's update moves them.
class TweenCollection : public TweenBase
{
    NAKRI_CLASS(TweenCollection, TweenBase)

public:
    // In timeline order. As scripts hold it: -> on null raises
    // NullReferenceException, and so does a null item where it is read.
    CorvaEngine::Ref<System::Collections::Generic::List<TweenCollectionItem*>> items;

    bool IsValid() override { return true; }
    void Play() override;
    void Pause() override;
    // The items' tweens with the target, nested collections searched in
    // place, in item order.
    System::Collections::Generic::List<Tween*>* TweensWithTarget(System::Object* target);
    bool ContainsTweenProperty(TweenProperty* property) override;
    bool RemoveTweenProperty(TweenProperty* property) override;
    System::Collections::Generic::List<TweenProperty*>* AllTweenProperties() override;
    bool Update(float deltaTime) override;
    void Reverse() override;
    void GoTo(float time) override;

protected:
    // The fields a new chain or flow takes; null uses a fresh configuration.
    // Leaves the collection paused and registered with the manager.
    void Construct(TweenCollectionConfig* config);
    // Whether the item may join; logs why not. Takes a joining tween off the
    // manager's list and sets it playing.
    bool Admit(TweenCollectionItem* item);
    void RecomputeTotalDuration();

private:
    bool Contains(const TweenBase* tween);
    bool MovesBackwards() const { return isReversed || isLoopingBackOnPingPong; }
    void Place(TweenCollectionItem* item, float pos);
};

// Items one after another, with optional pauses between them.
class TweenChain : public TweenCollection
{
    NAKRI_CLASS(TweenChain, TweenCollection)

public:
    static TweenChain* New(TweenCollectionConfig* config = nullptr);

    // At the chain's current end.
    void Append(TweenBase* tween);
    void AppendDelay(float seconds);
    // At 0: every item already there moves later by the new one's duration.
    void Prepend(TweenBase* tween);
    void PrependDelay(float seconds);
    void Append(TweenCollectionItem* item);
    void Prepend(TweenCollectionItem* item);
};

// Items at start times of their own; they may overlap.
class TweenFlow : public TweenCollection
{
    NAKRI_CLASS(TweenFlow, TweenCollection)

public:
    static TweenFlow* New(TweenCollectionConfig* config = nullptr);

    void Insert(float startTime, TweenBase* tween);
    void Insert(TweenCollectionItem* item);
};
} // namespace TweenEngine
