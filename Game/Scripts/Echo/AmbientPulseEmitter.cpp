/*
 * Runs a countdown that fires rounds of rays. Start loads the timer, Update drains it by the frame
 * time, and once it falls below zero Emit sends a full circle of rays from each listed transform
 * through the level manager and the next wait is added. Emit does not touch the timer, so a direct
 * call leaves the schedule as it is.
 */
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Random;

constinit Nakri::ClassInfo AmbientPulseEmitter::s_Class{
    Nakri::DescribeClass<AmbientPulseEmitter>("", "AmbientPulseEmitter")};

namespace
{
constexpr float kFullCircle = 6.2831855f;
}

void AmbientPulseEmitter::Construct()
{
    emitters = TransformList::New();
}

void AmbientPulseEmitter::Start()
{
    // Adds to what the timer holds: an emitter enabled by a script (the
    // title's staggered emitters) starts a frame later and keeps the delay
    // it was given meanwhile.
    timer += firstDelay + Random::get_value() * firstDelayJitter;
}

void AmbientPulseEmitter::Update()
{
    // The timer is left alone while pulses are off, so the remaining wait resumes when interval
    // becomes positive again.
    if (interval <= 0.0f)
        return;
    timer -= CorvaEngine::Time::get_deltaTime();
    if (timer < 0.0f)
    {
        Emit();
        // Adding instead of assigning carries the overshoot on: -0.02 plus an interval of 2 gives
        // 1.98, so the rhythm does not drift. There is one pulse per frame at most; after a 5
        // second frame from timer 0 it stands at -3, and the following frames catch up.
        timer += interval + Random::get_value() * intervalJitter;
    }
}

void AmbientPulseEmitter::Emit()
{
    CorvaEngine::Ref<TransformList> points(emitters);
    for (int32_t i = 0; i < points->Count(); ++i)
    {
        const CorvaEngine::Vector3 at = CorvaEngine::Ref<CorvaEngine::Transform>((*points)[i])->get_position();
        // Only x and y of the position are used, and the dot size is drawn anew for each point.
        levelManager->EmitRays(rayCount, maxHits, 0, at.x, at.y, energy, colour.r, colour.g, colour.b, colour.a,
                               Random::Range(dotSizeMin, dotSizeMax), 0.0f, kFullCircle, CorvaEngine::Vector3(), 0.0f,
                               0.0f);
    }
    // Outside the loop, so the clip plays once per pulse however many points there are, even with
    // none.
    if (clip)
        GameAudio::get_Instance()->Play(clip.Get());
}

void AmbientPulseEmitter::Register(Nakri::ImageBuilder& image)
{
    // Only the timer is marked private and not serialized: it is running state, while the other
    // fields are settings.
    image.Class<AmbientPulseEmitter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelManager", &AmbientPulseEmitter::levelManager)
        .Field("rayCount", &AmbientPulseEmitter::rayCount)
        .Field("maxHits", &AmbientPulseEmitter::maxHits)
        .Field("colour", &AmbientPulseEmitter::colour)
        .Field("energy", &AmbientPulseEmitter::energy)
        .Field("interval", &AmbientPulseEmitter::interval)
        .Field("intervalJitter", &AmbientPulseEmitter::intervalJitter)
        .Field("firstDelay", &AmbientPulseEmitter::firstDelay)
        .Field("firstDelayJitter", &AmbientPulseEmitter::firstDelayJitter)
        .Field("dotSizeMin", &AmbientPulseEmitter::dotSizeMin)
        .Field("dotSizeMax", &AmbientPulseEmitter::dotSizeMax)
        .Field("clip", &AmbientPulseEmitter::clip)
        .Field("timer", &AmbientPulseEmitter::timer, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("nameFormat", &AmbientPulseEmitter::nameFormat)
        .Field("emitters", &AmbientPulseEmitter::emitters)
        .Constructor<&AmbientPulseEmitter::Construct>()
        .Method<&AmbientPulseEmitter::Start>("Start", Nakri::kMethodPrivate)
        .Method<&AmbientPulseEmitter::Update>("Update", Nakri::kMethodPrivate)
        .Method<&AmbientPulseEmitter::Emit>("Emit")
        .Method<&AmbientPulseEmitter::get_Emitters>("get_Emitters");
}
} // namespace Game
