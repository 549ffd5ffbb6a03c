/*
 * Sends timed ray pulses into the level and keeps one sound panned and attenuated to match the
 * player's position. SetOn arms a run by filling remaining and the timer; Update counts the timer
 * down, calls Emit and disables the component after the last pulse. Emit chooses the origin, hands
 * the rays to the level manager and may start a sound, whose finish handler later clears source. A
 * looping emitter gets its sound from SetOn instead.
 */
#include "Game/Scripts/Echo/SoundEmitter.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/SoundTable.h"
#include "Game/Scripts/Echo/SoundZone.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Mathf;
using CorvaEngine::Random;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo SoundDoneHandler::s_Class{Nakri::DescribeClass<SoundDoneHandler>("", "SoundDoneHandler")};
constinit Nakri::ClassInfo SoundEmitter::s_Class{Nakri::DescribeClass<SoundEmitter>("", "SoundEmitter")};

SoundDoneHandler* SoundDoneHandler::New(SoundEmitter* emitter, GameSoundSource* source)
{
    auto* handler = static_cast<SoundDoneHandler*>(s_Class.New());
    if (handler == nullptr)
        Nakri::Raise(nullptr);
    handler->emitter = emitter;
    handler->source = source;
    return handler;
}

void SoundDoneHandler::Finished(System::Object* target)
{
    auto* handler = static_cast<SoundDoneHandler*>(target);
    // By now the emitter may have started a newer sound. Only the source this handler was made for
    // is forgotten, so the end of an older one doesn't cut the newer one off from pan and volume
    // updates.
    if (handler->emitter->source == handler->source)
        handler->emitter->source = nullptr;
}

void SoundEmitter::Construct()
{
    // An empty list means the same to Emit as null: pulses leave from the emitter's own position.
    points = TransformList::New();
}

// A fixed clip wins over the names. Without one, clipNames must hold at least one name, as an
// index into it is drawn.
CorvaEngine::AudioClip* SoundEmitter::PickClip()
{
    if (clip)
        return clip.Get();
    CorvaEngine::Ref<Nakri::Array<System::String*>> names(clipNames);
    System::String* name = (*names)[Random::Range(0, names->GetLength())];
    return CorvaEngine::Ref<SoundTable>(SoundTable::get_Instance())->GetClip(name);
}

void SoundEmitter::SetOn(bool value)
{
    if (value && looping)
        if (CorvaEngine::AudioClip* picked = PickClip())
        {
            source = GameAudio::get_Instance()->PlayLoop(picked);
            // Sets pan and volume at once, so the loop doesn't have to wait for the next Update to
            // match the player's position.
            UpdateSound();
        }
    if (followsSwitch)
    {
        on = value;
        set_enabled(value);
        // Switching on starts the run: without this the pulse count would
        // stay at 0 and the emitter would never pulse.
        if (value)
        {
            remaining = pulseCount;
            ResetTimer();
        }
        if (!value && looping && source != nullptr)
        {
            // A loop gets no finish handler here, so its source has to be forgotten by hand.
            source->Stop();
            source = nullptr;
        }
        return;
    }
    if (value == on)
    {
        set_enabled(false);
        return;
    }
    on = true;
    set_enabled(true);
    // A new burst gets its full count, a new start delay and the right to one more sound.
    remaining = pulseCount;
    ResetTimer();
    soundDone = false;
}

void SoundEmitter::ResetTimer()
{
    // With startDelay 1 and startJitter 0.5 the first pulse waits between 1 and 1.5 seconds.
    timer = startDelay + Random::get_value() * startJitter;
}

void SoundEmitter::Update()
{
    // Runs ahead of the early returns, so a sound still playing follows the player even when no
    // pulse is due.
    UpdateSound();
    if ((remaining <= 0 && remaining != -1) || interval <= 0.0f)
        return;
    timer -= CorvaEngine::Time::get_deltaTime();
    if (timer >= 0.0f)
        return;
    // Emit must come before the decrement, because it reads remaining for its fades: a run of 4
    // pulses sees the fractions 1, 0.75, 0.5 and 0.25.
    Emit();
    // delay is the width of a random extra wait: interval 2 and delay 0.5 give 2 to 2.5 seconds.
    // The timer is set afresh, so time overrun in this frame isn't carried over.
    timer = interval + Random::get_value() * delay;
    if (remaining != -1)
    {
        --remaining;
        if (remaining == 0)
            set_enabled(false);
    }
}

void SoundEmitter::Emit()
{
    Vector3 origin = get_transform()->get_position();
    if (points != nullptr && points->Count() > 0)
    {
        int32_t index = Random::Range(0, points->Count());
        // The bound on draws matters with a single point, which can't help repeating: after
        // kPointDraws draws the repeat is accepted.
        for (int32_t draw = 1; draw < kPointDraws && index == lastPoint; ++draw)
            index = Random::Range(0, points->Count());
        lastPoint = index;
        origin = CorvaEngine::Ref<CorvaEngine::Transform>((*points)[index])->get_position();
    }
    if (scatterRadius > 0.0f)
    {
        const Vector2 scatter = Random::get_insideUnitCircle() * scatterRadius;
        origin = origin + Vector3(scatter.x, scatter.y, 0.0f);
    }
    const int32_t kind = colour == levelManager->echoSettings->walkColour ? 0 : 5;
    float e = energy;
    int32_t n = rayCount;
    // An emitter of no pulses (emitted only by EmitNow) has no fraction.
    const float left = pulseCount != 0 ? float(remaining) / float(pulseCount) : 0.0f;
    if (fadeEnergy)
        e *= left;
    if (fadeRays)
        n = Mathf::RoundToInt(left * float(rayCount));
    levelManager->EmitPulse(n, maxHits, kind, origin.x, origin.y, e, colour.r, colour.g, colour.b, colour.a);
    // The pulse is already out; from here on only the sound is decided.
    if (clipNames == nullptr || clipNames->GetLength() == 0 || soundDone || looping)
        return;
    if (source != nullptr && source->playing && !overlapSounds)
        return;
    // With overlapSounds an earlier source may still be playing. It is no longer referenced after
    // this, so it keeps its last pan and volume.
    source = GameAudio::get_Instance()->Play(PickClip());
    if (source != nullptr)
        source->OnFinished(SoundFinished::New(SoundDoneHandler::New(this, source), &SoundDoneHandler::Finished));
    UpdateSound();
    // In burst mode the later pulses of the same burst stay silent.
    if (!followsSwitch)
        soundDone = true;
}

// The player 30 to the right with panRange 75 gives pan -0.4, placing the sound on the left. With
// ranges 25 and 200, a distance of 112.5 lies halfway and gives volume 0.5.
void SoundEmitter::UpdateSound()
{
    const Vector2 player = PlayerPositionOf(levelManager.Get());
    const Vector3 at = get_transform()->get_position();
    const Vector2 d(player.x - at.x, player.y - at.y);
    pan = Mathf::Clamp(-d.x / panRange, -1.0f, 1.0f);
    volume = 1.0f - Mathf::InverseLerp(nearRange, farRange, d.get_magnitude());
    if (source != nullptr)
    {
        source->set_Pan(pan);
        source->SetVolume(volume);
    }
}

void SoundDoneHandler::Register(Nakri::ImageBuilder& image)
{
    image.Class<SoundDoneHandler>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("emitter", &SoundDoneHandler::emitter)
        .Field("source", &SoundDoneHandler::source);
}

void SoundEmitter::Register(Nakri::ImageBuilder& image)
{
    // get_On and SetOn are registered as virtual because they fill the ISwitchable interface.
    constexpr uint32_t kInterfaceMethod = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    image.Class<SoundEmitter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<ISwitchable>()
        .Field("levelManager", &SoundEmitter::levelManager)
        .Field("followsSwitch", &SoundEmitter::followsSwitch)
        .Field("looping", &SoundEmitter::looping)
        .Field("clipNames", &SoundEmitter::clipNames)
        .Field("pulseCount", &SoundEmitter::pulseCount)
        .Field("remaining", &SoundEmitter::remaining)
        .Field("rayCount", &SoundEmitter::rayCount)
        .Field("maxHits", &SoundEmitter::maxHits)
        .Field("colour", &SoundEmitter::colour)
        .Field("energy", &SoundEmitter::energy)
        .Field("interval", &SoundEmitter::interval)
        .Field("delay", &SoundEmitter::delay)
        .Field("startDelay", &SoundEmitter::startDelay)
        .Field("startJitter", &SoundEmitter::startJitter)
        .Field("scatterRadius", &SoundEmitter::scatterRadius)
        .Field("overlapSounds", &SoundEmitter::overlapSounds)
        .Field("fadeEnergy", &SoundEmitter::fadeEnergy)
        .Field("fadeRays", &SoundEmitter::fadeRays)
        .Field("farRange", &SoundEmitter::farRange)
        .Field("nearRange", &SoundEmitter::nearRange)
        .Field("panRange", &SoundEmitter::panRange)
        .Field("timer", &SoundEmitter::timer)
        .Field("points", &SoundEmitter::points)
        .Field("lastPoint", &SoundEmitter::lastPoint)
        .Field("clip", &SoundEmitter::clip)
        .Field("soundDone", &SoundEmitter::soundDone)
        .Field("pan", &SoundEmitter::pan)
        .Field("volume", &SoundEmitter::volume)
        .Field("on", &SoundEmitter::on)
        .Constructor<&SoundEmitter::Construct>()
        .Method<&SoundEmitter::get_On>("get_On", kInterfaceMethod)
        .Method<&SoundEmitter::SetOn>("SetOn", kInterfaceMethod)
        .Method<&SoundEmitter::Toggle>("Toggle")
        .Method<&SoundEmitter::EmitNow>("EmitNow")
        .Method<&SoundEmitter::ResetTimer>("ResetTimer")
        .Method<&SoundEmitter::Update>("Update", Nakri::kMethodPrivate)
        .Method<&SoundEmitter::PickClip>("PickClip");
}
} // namespace Game
