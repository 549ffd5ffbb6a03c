/*
 * Drives animations forward: a phase picks one list of components, and the enabled states of each
 * component are advanced and then sampled. Animation::Update calls Advance, which moves the
 * position, lets SendEvents fire what the step crosses and finishes with the fade. States stopped
 * by their fade take part in one more sample at their last position. Event handlers and sampling
 * can run scripts that destroy the component, so its ID is checked afterwards and Update returns
 * false without touching it again.
 */
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint16_t kResyncFlags = AnimationState::kTimeWasSet | AnimationState::kNoEventInDirection;
// Ended states are kept on the stack up to this count.
constexpr size_t kInlineEndedStates = 249;
// Just above the activity threshold, so that an ended state takes part once more.
constexpr float kEndedStateWeight = 0.0001001f;

// Still this object under its ID, after handlers had their say.
bool IsAlive(int32_t instanceID, const Object* object)
{
    // The object may be gone by now, so its address is only compared, not followed. Without a
    // table it counts as alive.
    const ObjectTable* table = GetObjectTable();
    return table == nullptr || table->Find(instanceID) == object;
}

bool TimeWasSet(uint16_t flags)
{
    return (flags & AnimationState::kTimeWasSet) != 0 && (flags & AnimationState::kNoEventInDirection) == 0;
}

// Ended states of one update: on the stack for common counts.
class EndedStates
{
public:
    EndedStates() : m_Overflow(kMemTempAlloc) {}
    void push_back(AnimationState* state)
    {
        if (m_Count < kInlineEndedStates)
            m_Inline[m_Count] = state;
        else
            m_Overflow.push_back(state);
        ++m_Count;
    }
    size_t size() const { return m_Count; }
    AnimationState* operator[](size_t i) const
    {
        return i < kInlineEndedStates ? m_Inline[i] : m_Overflow[i - kInlineEndedStates];
    }

private:
    AnimationState* m_Inline[kInlineEndedStates];
    size_t m_Count = 0;
    dynamic_array<AnimationState*> m_Overflow;
};
} // namespace

// Sends the events from the cursor up to and including toTime, and leaves the cursor at the next
// one. The events need to be in time order. With events at 0.2, 0.5 and 0.8 and the time just set
// to 0.3, a forward walk to 0.6 finds and sends the one at 0.5.
AnimationState::EventWalk AnimationState::SendEvents(Animation& sender, bool forward, float toTime)
{
    if (clip == nullptr)
        return kEventsDone;
    if (TimeWasSet(flags))
    {
        const AnimationClip::Events& events = clip->m_Events;
        int32_t found = -1;
        if (forward)
        {
            for (size_t i = 0; i < events.size() && found < 0; ++i)
                if (events[i].time >= wrappedTime)
                    found = int32_t(i);
        }
        else
        {
            for (size_t i = events.size(); i-- > 0 && found < 0;)
                if (events[i].time <= wrappedTime)
                    found = int32_t(i);
        }
        if (found >= 0)
        {
            eventCursor = found;
            flags &= ~kResyncFlags;
        }
        else
        {
            flags &= ~kTimeWasSet;
            flags |= kNoEventInDirection;
        }
    }
    if (eventCursor < 0)
        return kEventsDone;
    const int32_t senderID = sender.GetInstanceID();
    // A handler may change or destroy the clip: read it afresh every step.
    while (clip != nullptr && eventCursor < int32_t(clip->m_Events.size()))
    {
        const AnimationEvent& event = clip->m_Events[size_t(eventCursor)];
        if (forward ? event.time > toTime : event.time < toTime)
            break;
        FireEvent(event, sender, this, nullptr, nullptr);
        // This check comes before any use of flags, since the sender owns this state and takes it
        // along.
        if (!IsAlive(senderID, &sender))
            return kEventsSenderGone;
        // The search above leaves TimeWasSet false, so true here means that SetTime or Stop ran
        // during the handler. The cursor is then out of date, and the next walk searches anew.
        if (TimeWasSet(flags))
            return kEventsInterrupted;
        eventCursor += forward ? 1 : -1;
        if (eventCursor < 0)
            break;
    }
    return kEventsDone;
}

bool AnimationState::Advance(double now, Animation& sender, bool& gone)
{
    gone = false;
    const float delta = static_cast<float>(now - lastUpdateTime);
    lastUpdateTime = now;
    const float step = delta * speed;
    if (step != 0.0f)
    {
        const double timeBefore = time;
        time += step;
        const float oldWrapped = wrappedTime;
        const float candidate = oldWrapped + step;
        const bool forward = speed >= 0.0f;
        const double start = rangeStart;
        const double length = double(rangeEnd) - double(rangeStart);
        const bool events = (flags & kClipHasEvents) != 0;
        auto wrapLoop = [&]
        { return static_cast<float>(start + ((time - start) - length * std::floor((time - start) / length))); };
        auto eventCount = [&] { return clip != nullptr ? int32_t(clip->m_Events.size()) : 0; };
        EventWalk walk = kEventsDone;
        float newWrapped = candidate;
        const int32_t mode = GetWrapMode();
        // Looping over an empty range would divide by 0: it clamps instead.
        const bool emptyCycle =
            (mode == AnimationClip::kWrapLoop || mode == AnimationClip::kWrapPingPong) && !(length > 0.0);
        if (mode == AnimationClip::kWrapDefault)
        {
            if (events)
                walk = SendEvents(sender, forward, candidate);
        }
        else if (mode == AnimationClip::kWrapOnce || mode == AnimationClip::kWrapClampForever || emptyCycle)
        {
            newWrapped = emptyCycle ? rangeStart : std::clamp(static_cast<float>(time), rangeStart, rangeEnd);
            if (events)
                walk = SendEvents(sender, forward, static_cast<float>(time));
        }
        else if (mode == AnimationClip::kWrapLoop)
        {
            if (candidate >= rangeEnd || candidate < rangeStart)
            {
                const bool pastEnd = candidate >= rangeEnd;
                // Computed before a handler can change the time. From 0.9 in range 0 to 1, a step
                // of 0.2 gives 0.1: events up to 1 go out first, then those from the start up to
                // 0.1.
                newWrapped = wrapLoop();
                if (events)
                {
                    walk = SendEvents(sender, forward, pastEnd ? rangeEnd : rangeStart);
                    if (walk == kEventsDone)
                    {
                        // The cursor is placed by hand at the side where the new lap begins, so a
                        // kNoEventInDirection left by the first walk no longer holds.
                        eventCursor = pastEnd ? 0 : eventCount() - 1;
                        flags &= ~kResyncFlags;
                        walk = SendEvents(sender, forward, newWrapped);
                    }
                }
            }
            else
            {
                newWrapped = candidate;
                if (events)
                    walk = SendEvents(sender, forward, candidate);
            }
        }
        else if (mode == AnimationClip::kWrapPingPong)
        {
            const float t = static_cast<float>(time);
            const float l = static_cast<float>(length);
            const float f = (t - rangeStart) - 2.0f * l * std::floor((t - rangeStart) / (2.0f * l)) - l;
            newWrapped = rangeStart + (l - std::fabs(f));
            if (events)
            {
                // Legs are numbered by floor, and the position rises with time on even ones. In
                // range 0 to 1, time going from 0.9 to 1.2 passes from leg 0 to leg 1, so the
                // position turns at 1 and falls to 0.8.
                const double before = std::floor((timeBefore - start) / length);
                const double after = std::floor((time - start) / length);
                const bool afterEven = std::fmod(std::fabs(after), 2.0) == 0.0;
                const bool legForward = (speed >= 0.0f && afterEven) || (speed < 0.0f && !afterEven);
                if (before == after)
                    walk = SendEvents(sender, legForward, newWrapped);
                else if (!legForward)
                {
                    walk = SendEvents(sender, true, rangeEnd);
                    if (walk == kEventsDone)
                    {
                        const int32_t count = eventCount();
                        const bool lastAtEnd = count > 0 && clip->m_Events[size_t(count - 1)].time == rangeEnd;
                        // An event exactly on the end belongs to the first walk, so the way back
                        // begins one before it: with three events the cursor becomes 1, otherwise
                        // 2.
                        eventCursor = lastAtEnd ? count - 2 : count - 1;
                        flags &= ~kResyncFlags;
                        walk = SendEvents(sender, false, newWrapped);
                    }
                }
                else
                {
                    walk = SendEvents(sender, false, rangeStart);
                    if (walk == kEventsDone)
                    {
                        const bool firstAtStart = eventCount() > 0 && clip->m_Events[0].time == rangeStart;
                        // The same at the other turn: an event exactly on the start is not sent a
                        // second time.
                        eventCursor = firstAtStart ? 1 : 0;
                        flags &= ~kResyncFlags;
                        walk = SendEvents(sender, true, newWrapped);
                    }
                }
            }
        }
        else
            LogReport(kLogModeError, "Unknown wrapMode");
        if (walk == kEventsSenderGone)
        {
            gone = true;
            return false;
        }
        // A position changed by a handler, through SetTime or Stop, wins over the one computed for
        // this step.
        if (wrappedTime == oldWrapped)
            wrappedTime = newWrapped;
    }
    // The fade gets the elapsed time without the speed factor, so it also moves while speed is 0.
    return UpdateAutoFade(delta);
}

bool Animation::Update(double now)
{
    const int32_t instanceID = GetInstanceID();
    const bool wasUpdating = m_Updating;
    // A nested call finds the flag already set, so only the outermost one destroys pending states
    // at the end.
    m_Updating = true;
    EndedStates ended;
    bool sample = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->IsEnabled())
        {
            bool gone = false;
            const bool stopped = state->Advance(now, *this, gone);
            // m_Updating is not restored on this way out, because the component no longer exists.
            if (gone)
                return false;
            // A stopped queued clone is deleted further down in this pass, so a pointer kept here
            // would dangle by the time of sampling.
            if (stopped && !state->HasFlag(AnimationState::kDestroyPending))
                ended.push_back(state);
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->weight > 0.0001f)
            sample = true;
        m_Dirty |= state->pendingDirty;
        state->pendingDirty = 0;
        if (state->HasFlag(AnimationState::kDestroyPending))
        {
            RemoveQueuedPlaysOf(state);
            m_States.erase(m_States.begin() + i);
            CORVA_DELETE(state, kMemAnimation);
            m_Dirty |= kDirtyResort;
            m_ActiveStateCount = 0;
            // Erasing moved the next state into slot i, so i stays.
            continue;
        }
        ++i;
    }
    if (AdvanceQueue())
        sample = true;
    for (size_t i = 0; i < ended.size(); ++i)
    {
        AnimationState& state = *ended[i];
        // For one last sample the state gets back the position where its fade ended, with a weight
        // just over the 0.0001 limit. SetFlag is used because SetEnabled would also restart
        // lastUpdateTime.
        std::swap(state.wrappedTime, state.finalWrappedTime);
        state.savedWeight = state.weight;
        state.weight = kEndedStateWeight;
        state.SetFlag(AnimationState::kEnabled, true);
    }
    if (ended.size() != 0)
        sample = true;
    if (sample)
    {
        Sample();
        // Activating or deactivating objects runs their scripts.
        if (!IsAlive(instanceID, this))
            return false;
        for (size_t i = 0; i < ended.size(); ++i)
        {
            AnimationState& state = *ended[i];
            // The second swap undoes the first, so the state is left stopped with the weight its
            // fade reached.
            std::swap(state.wrappedTime, state.finalWrappedTime);
            state.weight = state.savedWeight;
            state.SetFlag(AnimationState::kEnabled, false);
        }
    }
    m_Updating = wasUpdating;
    if (!wasUpdating)
        DestroyPendingStates();
    return true;
}

void UpdateAnimationList(double now)
{
    const TimeManager* timeManager = GetTimeManager();
    List<Animation>& chosen =
        timeManager != nullptr && timeManager->IsInFixedStep() ? GetAnimationPhysicsList() : GetAnimationUpdateList();
    List<Animation> pending;
    // With the components moved to a local list, one that joins the chosen list during an update
    // waits for the next pass.
    pending.splice_back(chosen);
    while (!pending.empty())
    {
        ListNode<Animation>* node = pending.front();
        // The node goes back before Update, which may destroy its component; the loop does not
        // touch the node afterwards.
        chosen.push_back(*node);
        node->GetOwner()->Update(now);
    }
}

namespace
{
void RunAnimationPhase()
{
    if (!IsPlayingThisFrame())
        return;
    const TimeManager* timeManager = GetTimeManager();
    UpdateAnimationList(timeManager != nullptr ? timeManager->GetCurTime() : 0.0);
}
} // namespace

// Both phases do the same work; whether the time manager is in a fixed step at the time of the
// call decides which list is updated.
void AnimationFixedUpdatePhase()
{
    RunAnimationPhase();
}

void AnimationUpdatePhase()
{
    RunAnimationPhase();
}
