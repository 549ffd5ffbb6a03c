/*
 * Builds a tween from a configuration, looks after its list of properties and carries it through
 * delay, jumps and removal. New copies the settings and passes each configured property to
 * AddTweenProperty, which refuses unsuitable or equal ones and initialises the rest; OnInit later
 * prepares them. Update and WalkFrame run the same frame code. GoTo first sets the clock fields
 * and then runs a frame of zero length at the new time.
 */
#include "Game/Tween/Tween.h"

#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenFrame.h"
#include "Game/Tween/TweenManager.h"
#include "Game/Tween/TweenProperty.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <limits>
#include <string>

namespace TweenEngine
{
using System::Collections::Generic::List;

constinit Nakri::ClassInfo Tween::s_Class{Nakri::DescribeClass<Tween>("", "Tween")};

// The collector's 192-byte size class keeps tweens line-aligned: a tick reads
// three whole cache lines of its tween, not parts of four.
static_assert(sizeof(Tween) <= 192, "a tween fits three cache lines");

namespace
{
void LogRefused(const char* text, TweenProperty* property)
{
    const std::string message = std::string(text) + property->GetClass()->GetName();
    CorvaEngine::Debug::Log(System::String::New(message.c_str()));
}

// The element at index, as scripts read it: null raises
// NullReferenceException.
TweenProperty* Element(const CorvaEngine::Ref<List<TweenProperty*>>& properties, int32_t index)
{
    TweenProperty* property = (*properties)[index];
    if (property == nullptr)
        Nakri::RaiseNullReferenceException();
    return property;
}

// The index of a property equal to the given one; -1 when none is. The list
// is read even for a null property: a null list raises.
int32_t IndexOfEqual(const CorvaEngine::Ref<List<TweenProperty*>>& properties, TweenProperty* property)
{
    if (properties->Count() == 0 || property == nullptr)
        return -1;
    for (int32_t i = 0; i < properties->Count(); ++i)
        if (Element(properties, i)->Equals(property))
            return i;
    return -1;
}
} // namespace

Tween* Tween::New(System::Object* target, float duration, TweenConfig* config, TweenCallback* completionOverride)
{
    if (target == nullptr || config == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* tween = static_cast<Tween*>(s_Class.New());
    if (tween == nullptr)
        Nakri::Raise(nullptr);
    tween->properties = List<TweenProperty*>::New();
    if (tween->properties == nullptr)
        Nakri::Raise(nullptr);
    tween->autoRemoveOnComplete = true;
    // Target and settings are stored before the properties are added: AddTweenProperty checks each
    // one against the target and passes the tween to Init.
    tween->target = target;
    tween->duration = duration;

    tween->id = config->id;
    tween->delay = config->delay;
    tween->loopType = config->loopType;
    tween->iterations = config->iterations;
    tween->easeType = config->easeType;
    tween->updateType = config->updateType;
    tween->isFrom = config->isFrom;
    tween->timeScale = float(config->timeScale);
    tween->onInit = config->onInit;
    tween->onBegin = config->onBegin;
    tween->onIterationStart = config->onIterationStart;
    tween->onUpdate = config->onUpdate;
    tween->onIterationEnd = config->onIterationEnd;
    tween->onComplete = completionOverride != nullptr ? completionOverride : config->onComplete;
    if (config->startPaused)
        tween->state = TweenState::Paused;

    List<TweenProperty*>* configured = config->properties.Get();
    for (int32_t i = 0; configured != nullptr && i < configured->Count(); ++i)
    {
        TweenProperty* property = (*configured)[i];
        if (property == nullptr)
            Nakri::RaiseNullReferenceException();
        // Already owned by another tween started from this configuration.
        tween->AddTweenProperty(property->isInitialized ? property->Clone() : property);
    }

    // Three iterations of duration 2 give 6. A negative count means endless, and the infinite
    // length keeps the clock from being cut off at an end.
    tween->totalDuration =
        tween->iterations < 0 ? std::numeric_limits<float>::infinity() : float(tween->iterations) * tween->duration;
    return tween;
}

void Tween::set_easeType(EaseType value)
{
    easeType = value;
    for (int32_t i = 0; i < properties->Count(); ++i)
        Element(properties, i)->SetEaseType(value);
}

// A null raises, while a refused property is only logged and returns before Init, so it is not
// tied to this tween.
void Tween::AddTweenProperty(TweenProperty* property)
{
    if (property == nullptr)
        Nakri::RaiseNullReferenceException();
    if (!property->ValidateTarget(target))
    {
        LogRefused("Tween: the target does not take the property ", property);
        return;
    }
    if (IndexOfEqual(properties, property) >= 0)
    {
        LogRefused("Tween: the tween already animates the property ", property);
        return;
    }
    properties->Add(property);
    property->Init(this);
}

bool Tween::RemoveTweenProperty(TweenProperty* property)
{
    const int32_t index = IndexOfEqual(properties, property);
    if (index < 0)
        return false;
    // Closes the gap and keeps the order: removing A from A, B, C gives B, C, C, then B, C, null,
    // then a count of 2. Clearing the slot drops the list's spare reference.
    for (int32_t i = index; i + 1 < properties->Count(); ++i)
        properties->Set(i, (*properties)[i + 1]);
    properties->Set(properties->Count() - 1, nullptr);
    --properties->_size;
    // SeeProperties remembers the version, so the removal must show there, or a tick could go on
    // using a sole property that has left the list.
    ++properties->_version;
    return true;
}

bool Tween::ContainsTweenProperty(TweenProperty* property)
{
    return IndexOfEqual(properties, property) >= 0;
}

void Tween::ClearTweenProperties()
{
    properties->Clear();
}

bool Tween::CheckNewTarget() const
{
    // Object addresses are even, so the lowest bit is free as a mark: a plain object at 0x1000 is
    // stored as 0x1000, an engine object there as 0x1001. Null becomes 1, the value the field
    // starts with.
    const auto word = reinterpret_cast<std::uintptr_t>(target);
    if (target != nullptr && !Nakri::IsInstanceOf(target, CorvaEngine::Object::StaticClass()))
    {
        checkedTarget = word;
        return false;
    }
    checkedTarget = word | 1;
    return target == nullptr || !CorvaEngine::Object::IsAlive(static_cast<const CorvaEngine::Object*>(target));
}

void Tween::OnInit()
{
    // The base fires onInit first, so a property added by its handler is still prepared by the
    // loop.
    TweenBase::OnInit();
    for (int32_t i = 0; i < properties->Count(); ++i)
        Element(properties, i)->PrepareForUse();
    // Prepared once even when events are off.
    didInit = true;
}

void Tween::SeeProperties()
{
    // A null sole element is left to the loop, which raises for it.
    const bool sole = properties->Count() == 1 && (*properties)[0] != nullptr;
    seenProperties = sole ? static_cast<const System::Object*>(properties.Get()) : this;
    soleProperty = sole ? (*properties)[0] : nullptr;
    seenVersion = properties->_version;
}

void Tween::TickPropertiesFrom(int32_t first, float t)
{
    for (int32_t i = first; i < properties->Count(); ++i)
        Element(properties, i)->Tick(t);
}

bool Tween::CountDelay(float deltaTime)
{
    // The delay counts frame time, not the tween's own time scale.
    if (timeScale != 0.0f)
        delayElapsed += deltaTime / timeScale;
    if (delayElapsed >= delay)
        delayComplete = true;
    return false;
}

bool Tween::Update(float deltaTime)
{
    return Frame<false>(deltaTime, nullptr);
}

bool Tween::WalkFrame(float deltaTime, ClockStep& walk)
{
    return Frame<true>(deltaTime, &walk);
}

void Tween::Destroy()
{
    TweenBase::Destroy();
    ClearTweenProperties();
    target = nullptr;
}

void Tween::Rewind(bool skipDelay)
{
    TweenBase::Rewind();
    // After the jump to the start, which skips the delay on its way.
    delayComplete = skipDelay;
    if (!skipDelay)
        delayElapsed = 0.0f;
}

void Tween::Complete()
{
    // An endless tween has no end to jump to; it returns before its delay is touched.
    if (iterations < 0)
        return;
    delayComplete = true;
    TweenBase::Complete();
}

void Tween::GoTo(float time)
{
    delayComplete = true;
    delayElapsed = delay;
    // This order of arguments also turns a NaN into 0, since std::min and std::max return their
    // first argument when the comparison fails.
    time = std::max(0.0f, std::min(time, totalDuration));
    if (time == totalElapsed)
        return;
    const bool atStart = isReversed ? time == totalDuration : time == 0.0f;
    didBegin = !atStart;
    fireIterationStart = atStart;
    // The boundary belongs to the old position; kept, it could make the zero step show an
    // iteration's start instead of the new time.
    boundaryLastFrame = false;
    totalElapsed = time;
    // Matches the new time so that the zero step does not count the jump as iterations passed:
    // with duration 2, a jump from 1 to 5 gives 2 here and an iterationDelta of 0.
    completedIterations = IterationAt(time, isReversed);
    Update(0.0f);
}
} // namespace TweenEngine
