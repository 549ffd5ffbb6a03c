/*
 * Plays a group of tweens as one tween on a shared timeline. An item gives a start time, a length
 * and, unless it is a plain delay, a child tween; a chain lays items end to end, while a flow puts
 * them at given times and lets them overlap. Admit checks an item before it is added and takes its
 * child from the manager, so the collection alone advances it. Update first moves the collection's
 * own clock through TweenBase, then turns the position inside the iteration into a step for the
 * children, and fires the closing events last. Adding an item changes duration, so totalDuration
 * has to be recomputed afterwards.
 */
#include "Game/Tween/TweenCollection.h"

#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Game/Tween/TweenProperty.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TweenEngine
{
using System::Collections::Generic::List;

constinit Nakri::ClassInfo TweenCollectionItem::s_Class{
    Nakri::DescribeClass<TweenCollectionItem>("", "TweenCollectionItem")};
constinit Nakri::ClassInfo TweenCollection::s_Class{Nakri::DescribeClass<TweenCollection>("", "TweenCollection")};
constinit Nakri::ClassInfo TweenChain::s_Class{Nakri::DescribeClass<TweenChain>("", "TweenChain")};
constinit Nakri::ClassInfo TweenFlow::s_Class{Nakri::DescribeClass<TweenFlow>("", "TweenFlow")};

namespace
{
template <class T> List<T>* NewList()
{
    List<T>* list = List<T>::New();
    if (list == nullptr)
        Nakri::Raise(nullptr);
    return list;
}

// Logs and returns rather than raising: Admit then answers false and the caller leaves its items
// and duration alone.
void Refuse(const char* text)
{
    CorvaEngine::Debug::LogError(System::String::New(text));
}

using Items = CorvaEngine::Ref<List<TweenCollectionItem*>>;

// The item at index, as scripts read it: a member read on a null item raises
// NullReferenceException.
CorvaEngine::Ref<TweenCollectionItem> ItemAt(const Items& items, int32_t index)
{
    return (*items)[index];
}

// Shifts the items from index on one place up and puts item there.
void InsertAt(const Items& items, int32_t index, TweenCollectionItem* item)
{
    // This Add only makes room at the end. With A, B, C and index 1, the list goes A, B, C, X,
    // then A, B, C, C, then A, B, B, C, and the last Set gives A, X, B, C. Copying from the end
    // down keeps an item from being overwritten before it has moved.
    items->Add(item);
    for (int32_t i = items->Count() - 1; i > index; --i)
        items->Set(i, (*items)[i - 1]);
    items->Set(index, item);
}

// The item's tween unless it was killed: a destroyed child keeps its state
// whatever the collection does, so that nothing waits on it for ever.
TweenBase* LiveTween(CorvaEngine::Ref<TweenCollectionItem> item)
{
    TweenBase* tween = item->tween;
    return tween != nullptr && tween->state != TweenState::Destroyed ? tween : nullptr;
}

// Keeps a tween's events off while it lives.
class EventsOff
{
public:
    // Remembers the earlier setting instead of assuming true, so a child whose events were already
    // off stays silent afterwards.
    explicit EventsOff(TweenBase* tween) : m_Tween(tween), m_Allowed(tween->allowEvents) { tween->allowEvents = false; }
    ~EventsOff() { m_Tween->allowEvents = m_Allowed; }
    EventsOff(const EventsOff&) = delete;
    EventsOff& operator=(const EventsOff&) = delete;

private:
    TweenBase* m_Tween;
    bool m_Allowed;
};
} // namespace

TweenCollectionItem* TweenCollectionItem::New(float startTime, TweenBase* tween)
{
    if (tween == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* item = static_cast<TweenCollectionItem*>(s_Class.New());
    if (item == nullptr)
        Nakri::Raise(nullptr);
    item->startTime = startTime;
    // A snapshot of the whole run with its iterations: a nested collection lasting 2 with 3
    // iterations takes up 6. Later changes to the child's length do not reach the item.
    item->duration = tween->totalDuration;
    item->tween = tween;
    return item;
}

// An item without a tween is a delay: it takes up time on the timeline, and the loops over the
// children pass it by.
TweenCollectionItem* TweenCollectionItem::New(float startTime, float duration)
{
    auto* item = static_cast<TweenCollectionItem*>(s_Class.New());
    if (item == nullptr)
        Nakri::Raise(nullptr);
    item->startTime = startTime;
    item->duration = duration;
    return item;
}

void TweenCollection::Construct(TweenCollectionConfig* config)
{
    if (config == nullptr)
        config = TweenCollectionConfig::New();
    items = NewList<TweenCollectionItem*>();
    allowEvents = true;
    didInit = false;
    didBegin = false;
    fireIterationStart = true;
    id = config->id;
    iterations = config->iterations;
    loopType = config->loopType;
    updateType = config->updateType;
    onInit = config->onInit;
    onBegin = config->onBegin;
    onIterationStart = config->onIterationStart;
    onUpdate = config->onUpdate;
    onIterationEnd = config->onIterationEnd;
    onComplete = config->onComplete;
    timeScale = 1.0f;
    autoRemoveOnComplete = false;
    state = TweenState::Paused;
    RecomputeTotalDuration();
    // Comes last, so that the manager receives a collection whose fields are all set. It is paused
    // at this point and needs Play to run.
    TweenManager::AddTween(this);
}

void TweenCollection::RecomputeTotalDuration()
{
    // Negative iterations mean looping without end. The infinite total is also what makes Admit
    // refuse such a collection as a child of another. Otherwise a duration of 2.5 with 4
    // iterations gives 10.
    totalDuration = iterations < 0 ? std::numeric_limits<float>::infinity() : duration * float(iterations);
}

// Searches depth first through nested collections. A null argument would match a delay, whose
// tween is null.
bool TweenCollection::Contains(const TweenBase* tween)
{
    for (int32_t i = 0; i < items->Count(); ++i)
    {
        TweenBase* child = ItemAt(items, i)->tween;
        if (child == tween)
            return true;
        if (auto* nested = Nakri::TryCast<TweenCollection>(child); nested != nullptr && nested->Contains(tween))
            return true;
    }
    return false;
}

// All checks come before the child is touched, so a refused tween stays with the manager. After
// true the caller must add the item, since nothing else advances the child any more.
bool TweenCollection::Admit(TweenCollectionItem* item)
{
    if (item == nullptr)
        Nakri::RaiseNullReferenceException();
    TweenBase* tween = item->tween;
    if (tween != nullptr && !tween->IsValid())
        return false;
    // Tested on its own because infinity would pass the length test below, and one endless item
    // would make the collection's duration infinite.
    if (std::isinf(item->duration))
    {
        Refuse("TweenCollection: an item without end, such as an endlessly looping tween, cannot join a collection");
        return false;
    }
    // A NaN start time or length would break the timeline's order and sums.
    if (!(item->duration >= 0.0f) || !std::isfinite(item->startTime))
    {
        Refuse("TweenCollection: an item needs a finite start time and a length of at least 0");
        return false;
    }
    if (tween != nullptr && tween->isReversed != isReversed)
    {
        Refuse("TweenCollection: a tween running the other way than the collection cannot join it");
        return false;
    }
    if (tween != nullptr)
    {
        // A collection inside itself would update itself without end.
        auto* nested = Nakri::TryCast<TweenCollection>(tween);
        if (tween == this || (nested != nullptr && nested->Contains(this)))
        {
            Refuse("TweenCollection: a collection cannot contain itself");
            return false;
        }
        // Left with the manager, the child would be advanced twice a frame. Play is needed because
        // Update steps only children in the Running state.
        TweenManager::RemoveTween(tween);
        tween->Play();
    }
    return true;
}

void TweenCollection::Play()
{
    TweenBase::Play();
    // Children whose start has not come are set running too; the position test in Update holds
    // them back until then.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (TweenBase* child = LiveTween((*items)[i]))
            child->Play();
}

void TweenCollection::Pause()
{
    TweenBase::Pause();
    for (int32_t i = 0; i < items->Count(); ++i)
        if (TweenBase* child = LiveTween((*items)[i]))
            child->Pause();
}

List<Tween*>* TweenCollection::TweensWithTarget(System::Object* target)
{
    List<Tween*>* found = NewList<Tween*>();
    for (int32_t i = 0; i < items->Count(); ++i)
    {
        TweenBase* child = ItemAt(items, i)->tween;
        if (auto* tween = Nakri::TryCast<Tween>(child); tween != nullptr && tween->target == target)
            found->Add(tween);
        else if (auto* nested = Nakri::TryCast<TweenCollection>(child))
            found->AddRange(nested->TweensWithTarget(target));
    }
    return found;
}

bool TweenCollection::ContainsTweenProperty(TweenProperty* property)
{
    for (int32_t i = 0; i < items->Count(); ++i)
        if (TweenBase* child = ItemAt(items, i)->tween; child != nullptr && child->ContainsTweenProperty(property))
            return true;
    return false;
}

bool TweenCollection::RemoveTweenProperty(TweenProperty* property)
{
    // Only the first child holding the property is asked to remove it, and its answer is the
    // result. A nested collection passes the request on in the same way.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (TweenBase* child = ItemAt(items, i)->tween; child != nullptr && child->ContainsTweenProperty(property))
            return child->RemoveTweenProperty(property);
    return false;
}

List<TweenProperty*>* TweenCollection::AllTweenProperties()
{
    List<TweenProperty*>* all = NewList<TweenProperty*>();
    for (int32_t i = 0; i < items->Count(); ++i)
        if (TweenBase* child = ItemAt(items, i)->tween)
            all->AddRange(child->AllTweenProperties());
    return all;
}

bool TweenCollection::Update(float deltaTime)
{
    if (!didInit)
        OnInit();
    if (!didBegin)
        OnBegin();
    if (fireIterationStart)
        OnIterationStart();
    // The result is dropped on purpose: a completing step must still bring the children to their
    // final positions, and FinishFrame reports completion after that.
    TweenBase::Update(deltaTime);

    const float pos = IterationTime();
    // Callbacks of the children may add items: the count is read afresh.
    if (restartFrame && loopType == LoopType::Restart)
    {
        // Children are reset against the playing direction: with three items played forwards the
        // order is 2, 1, 0, so the first to play is reset last and no later reset overrides it.
        // They are not advanced in this frame; the next step is measured from their own clocks and
        // catches up.
        const bool firstToLast = MovesBackwards();
        const int32_t count = items->Count();
        for (int32_t k = 0; k < count && k < items->Count(); ++k)
        {
            TweenBase* child = LiveTween((*items)[firstToLast ? k : count - 1 - k]);
            if (child == nullptr)
                continue;
            // Rewinding is not playback, so the child's events stay off until the end of this pass
            // of the loop.
            const EventsOff quiet(child);
            child->GoToStart();
            child->Play();
        }
    }
    else if (isReversed == isLoopingBackOnPingPong)
    {
        for (int32_t i = 0; i < items->Count(); ++i)
        {
            TweenCollectionItem* item = (*items)[i];
            TweenBase* child = LiveTween(item);
            if (child == nullptr)
                continue;
            // Reached when a ping-pong turns round: children finished in the last pass are turned
            // to the new direction and set running again. Once the collection is complete they are
            // left finished.
            if (restartFrame && state != TweenState::Complete)
            {
                if (child->isReversed)
                    child->Reverse();
                child->Play();
            }
            // The step is the difference between where the child should be and where it is, so
            // rounding errors do not add up. With a start of 2, a position of 3.5 and 1.25 already
            // elapsed, it is 0.25. There is no upper limit on the position: a step past the
            // child's end is what completes it.
            if (child->state == TweenState::Running && pos >= item->startTime)
                child->Update((pos - item->startTime) - child->totalElapsed);
        }
    }
    else
    {
        for (int32_t i = items->Count() - 1; i >= 0; --i)
        {
            // A child's callback may have shortened the list, so the index steps down until it is
            // valid again.
            if (i >= items->Count())
                continue;
            TweenCollectionItem* item = (*items)[i];
            TweenBase* child = LiveTween(item);
            if (child == nullptr)
                continue;
            if (restartFrame && state != TweenState::Complete)
            {
                if (!child->isReversed)
                    child->Reverse();
                child->Play();
            }
            // Going back, a child begins once the position falls to its end. Its clock runs
            // backwards by a positive amount, hence the absolute value: with a start of 2, a
            // position of 2.75 and 1 elapsed, the step is 0.25 and the child lands on 0.75.
            if (child->state == TweenState::Running && pos <= item->EndTime())
                child->Update(std::fabs((pos - item->startTime) - child->totalElapsed));
        }
    }

    // Fired after the children have moved, so handlers of the collection's events find them in
    // place for this frame.
    return FinishFrame();
}

void TweenCollection::Reverse()
{
    TweenBase::Reverse();
    const float pos = IterationTime();
    for (int32_t i = 0; i < items->Count(); ++i)
    {
        TweenCollectionItem* item = (*items)[i];
        TweenBase* child = LiveTween(item);
        if (child == nullptr)
            continue;
        if (child->isReversed != isReversed)
            child->Reverse();
        child->Pause();
        // Only children that the new direction still has to pass are left running. With items at 0
        // to 2 and 2 to 4 and the position at 1, turning backwards plays the first and keeps the
        // second paused.
        if (MovesBackwards() ? pos >= item->startTime : pos <= item->EndTime())
            child->Play();
    }
}

void TweenCollection::Place(TweenCollectionItem* item, float pos)
{
    TweenBase* child = LiveTween(item);
    if (child == nullptr)
        return;
    // The direction is set before GoTo, which depends on it: a nested collection uses isReversed
    // to tell its start and to round its iterations.
    if (child->isReversed != MovesBackwards())
        child->Reverse();
    child->GoTo(std::max(0.0f, pos - item->startTime));
    if (pos >= item->startTime && pos <= item->EndTime())
        child->Play();
    else
        child->Pause();
}

void TweenCollection::GoTo(float time)
{
    // Clamps to the timeline; with this order of arguments a NaN comes out as 0.
    time = std::max(0.0f, std::min(time, totalDuration));
    if (time == totalElapsed)
        return;
    const bool atStart = isReversed ? time == totalDuration : time == 0.0f;
    // Landing on the start makes the begin and iteration-start events due again; landing anywhere
    // else counts them as already fired.
    didBegin = !atStart;
    fireIterationStart = atStart;
    boundaryLastFrame = false;
    totalElapsed = time;
    // Backwards the count rounds up: at time 5 with a duration of 2 it is 3, against 2 forwards.
    completedIterations = IterationAt(time, isReversed);
    // A step of zero through the base class refreshes the clock's derived fields without running
    // this class's loop over the children. It must precede IterationTime, which reads them.
    TweenBase::Update(0.0f);

    const float pos = IterationTime();
    if (MovesBackwards())
    {
        // Items already over are placed at their ends first, then those
        // still ahead, from the last one back.
        for (int32_t i = 0; i < items->Count() && ItemAt(items, i)->EndTime() < pos; ++i)
            Place((*items)[i], pos);
        for (int32_t i = items->Count() - 1; i >= 0 && i < items->Count() && !(ItemAt(items, i)->EndTime() < pos); --i)
            Place((*items)[i], pos);
    }
    else
    {
        // Items not yet begun are placed at their starts first, from the
        // last one back, then the ones begun, first to last.
        for (int32_t i = items->Count() - 1; i >= 0 && i < items->Count() && ItemAt(items, i)->startTime > pos; --i)
            Place((*items)[i], pos);
        // In a chain of three items of length 1 at position 1.5, the loop above places item 2, and
        // this one places 0 and then 1. The item being played comes last, so its placement has the
        // final word.
        for (int32_t i = 0; i < items->Count() && !(ItemAt(items, i)->startTime > pos); ++i)
            Place((*items)[i], pos);
    }
}

TweenChain* TweenChain::New(TweenCollectionConfig* config)
{
    auto* chain = static_cast<TweenChain*>(s_Class.New());
    if (chain == nullptr)
        Nakri::Raise(nullptr);
    chain->Construct(config);
    return chain;
}

void TweenChain::Append(TweenBase* tween)
{
    // The current duration is the end of the last item, and so the start of the new one: lengths 2
    // and 1 start at 0 and 2 and leave a duration of 3.
    Append(TweenCollectionItem::New(duration, tween));
}

void TweenChain::AppendDelay(float seconds)
{
    // A negative, NaN or infinite delay is refused by Admit and leaves the chain's duration
    // unchanged.
    Append(TweenCollectionItem::New(duration, seconds));
}

void TweenChain::Prepend(TweenBase* tween)
{
    Prepend(TweenCollectionItem::New(0.0f, tween));
}

void TweenChain::PrependDelay(float seconds)
{
    Prepend(TweenCollectionItem::New(0.0f, seconds));
}

void TweenChain::Append(TweenCollectionItem* item)
{
    if (!Admit(item))
        return;
    items->Add(item);
    duration += item->duration;
    RecomputeTotalDuration();
}

void TweenChain::Prepend(TweenCollectionItem* item)
{
    if (!Admit(item))
        return;
    // Makes room before the new item goes in, so that its own start stays at 0. Prepending 1.5
    // moves starts of 0 and 2 to 1.5 and 3.5.
    for (int32_t i = 0; i < items->Count(); ++i)
        ItemAt(items, i)->startTime += item->duration;
    InsertAt(items, 0, item);
    duration += item->duration;
    RecomputeTotalDuration();
}

TweenFlow* TweenFlow::New(TweenCollectionConfig* config)
{
    auto* flow = static_cast<TweenFlow*>(s_Class.New());
    if (flow == nullptr)
        Nakri::Raise(nullptr);
    flow->Construct(config);
    return flow;
}

void TweenFlow::Insert(float startTime, TweenBase* tween)
{
    Insert(TweenCollectionItem::New(startTime, tween));
}

void TweenFlow::Insert(TweenCollectionItem* item)
{
    if (!Admit(item))
        return;
    // The items stay sorted by start time: the new one goes after those
    // that start no later.
    int32_t index = items->Count();
    // The strict comparison keeps equal starts in the order they were inserted: a new start of 1
    // among 0, 1, 1, 3 goes to index 3. GoTo relies on this sorting to split the list at the
    // position.
    while (index > 0 && ItemAt(items, index - 1)->startTime > item->startTime)
        --index;
    InsertAt(items, index, item);
    // Items may overlap, so the length is the latest end and not a sum. In a flow lasting 5, an
    // item from 1 to 3 changes nothing, while one from 4 to 7 extends it to 7.
    duration = std::max(duration, item->EndTime());
    RecomputeTotalDuration();
}
} // namespace TweenEngine
