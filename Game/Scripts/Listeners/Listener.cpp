/*
 * Runs a creature that hears sound rays, walks to where they were launched and catches the player.
 * Update scans the level's rays; a heard one can move the target and can itself be captured. Being
 * away from the target is what makes it hunt: FixedUpdate walks there, while Update widens its
 * hearing and sends out pulses. Touching the living player locks the target, draws in the other
 * hunting listeners and starts the scream coroutine. Awake must come first, as the rest relies on
 * the transform it stores, and levelManager must be set before Update runs.
 */
#include "Game/Scripts/Listeners/Listener.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Layers.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Mathf;
using CorvaEngine::RaycastHit2D;
using CorvaEngine::Time;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo Listener::s_Class{Nakri::DescribeClass<Listener>("", "Listener")};

namespace
{
// The loop fades in over 2 s when listening starts, out over 0.5 s when it
// stops (and keeps playing, silent).
constexpr float kLoopFadeIn = 2.0f;
constexpr float kLoopFadeOut = 0.5f;
constexpr int32_t kScreamHits = 4;
// The same kind that OnRayHeard gives to a ray it captures.
constexpr int32_t kPulseKind = RayKind::kCaptured;
constexpr int32_t kScreamKind = 3;
// The death kind of a player caught by a listener.
constexpr int32_t kCaughtDeath = 0;
// Alert's delay when asked for later.
constexpr float kAlertDelay = 1.0f;
// Where a listener stops wiping the footprints it walks over, and where it
// wipes them fully, as parts of its alert radius.
constexpr float kFootprintOuter = 0.9f;
// With an alert radius of 10 the wiping begins at a distance of 9 and is full at 7.
constexpr float kFootprintInner = 0.7f;

// Raises instead of returning null, so callers can use the result without a test.
System::String* Text(const char* text)
{
    System::String* made = System::String::New(text);
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}

// Leaves out z and the square root; compare the result with squared radii only.
float SqrDistance2D(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A missing curve fails as a managed null reference would.
float Evaluate(CorvaEngine::AnimationCurve* curve, float t)
{
    if (curve == nullptr)
        Nakri::RaiseNullReferenceException("The scream curve is null");
    return curve->Evaluate(t);
}

// The first wall on the segment from along direction, of the given length.
RaycastHit2D WallAlong(Vector2 from, Vector2 direction, float length)
{
    // The direction is normalised here, so callers can pass the whole offset and give its length
    // separately.
    return CorvaEngine::Physics2D::Raycast(from, direction.get_normalized(), length, Layers::WallMask());
}
} // namespace

PlayerController* Listener::Player()
{
    return PlayerController::Of(levelManager->game.Get());
}

void Listener::Awake()
{
    cachedTransform = get_transform();
    // Another collider shape leaves this null. The listener then still hears by distance, and the
    // code that sizes or switches the collider tests for it.
    circleCollider = Nakri::TryCast<CorvaEngine::CircleCollider2D>(GetComponent<CorvaEngine::Collider2D>());
    // Comes after the collider lookup, so that the collider gets the starting radius as well.
    SetRadius(baseRadius);
    if (hasLoopSound)
    {
        loopSource = GameAudio::get_Instance()->PlayLoop(loopClip.Get());
        if (loopSource != nullptr)
        {
            loopSource->set_Pitch(loopPitch);
            // The loop runs from the start without being heard; SetListening only fades it in and
            // out.
            loopSource->SetVolume(0.0f);
        }
    }
}

void Listener::Start()
{
    // Here rather than on wake-up: an instance is placed after it wakes.
    if (target == Vector3())
        target = cachedTransform->get_position();
}

void Listener::OnDestroy()
{
    // The wrapper can outlive the engine's audio source, for example while a scene is torn down.
    // The source tests false by then and there is nothing left to stop.
    if (loopSource != nullptr && loopSource->source)
        loopSource->Stop();
}

void Listener::SetRadius(float r)
{
    // Kept as a square for the distance tests, so a radius of 3 is stored as 9, while the collider
    // gets the plain radius.
    hearingRadiusSq = r * r;
    if (circleCollider)
        circleCollider->set_radius(r);
}

void Listener::SetListening(bool on)
{
    listening = on;
    set_enabled(on);
    // Disabling the behaviour stops Update and FixedUpdate but not the trigger messages, so the
    // collider has to be switched as well.
    if (circleCollider)
        circleCollider->set_enabled(on);
    if (!hasLoopSound || loopSource == nullptr)
        return;
    if (on)
    {
        // Drops any speed left from before, so the listener sets off from rest.
        speed = 0.0f;
        loopSource->FadeIn(0, kLoopFadeIn);
    }
    else
        loopSource->FadeOut(false, kLoopFadeOut);
}

void Listener::Hear(SoundRay* ray)
{
    // Update does not run on a disabled listener, but Hear can be called from outside at any time,
    // so it needs this test. The limits below are the same as in the Update loop.
    if (!listening)
        return;
    const float d = SqrDistance2D(ray->position, cachedTransform->get_position());
    const float limit = ray->heardByListeners ? alertRadius * alertRadius : hearingRadiusSq;
    if (limit > d)
        OnRayHeard(ray);
}

void Listener::OnRayHeard(SoundRay* ray)
{
    // Following and capturing are separate: a deaf listener still captures rays. Only a sound
    // launched later than the last one followed moves the target, so rays with one launch time do
    // not shift it again and again.
    if (ray->heardByListeners && followedSoundTime < ray->launchTime && !deaf)
    {
        followedSoundTime = ray->launchTime;
        // Aims at the place the sound came from, not at where the ray is now.
        SetTarget(true, ray->launchOrigin);
    }
    if (!ray->capturable)
        return;
    // Must come before SetKind, which replaces the kind tested here. Rays of kind 1 keep their
    // energy.
    if (ray->kind != 1)
        ray->SetEnergy(kCapturedEnergy);
    ray->dotSize = ray->baseDotSize;
    ray->SetKind(RayKind::kCaptured);
    ray->zoneFlags = 0;
    ray->ApplyZone();
    ray->fadeByEnergy = true;
    ray->SetColour(levelManager->game->echoSettings->listenerColour);
}

void Listener::SetTarget(bool jitter, Vector3 p)
{
    if (targetLocked)
        return;
    if (jitter)
    {
        // The offset is measured from the wanted point, so the target stays on that point's side
        // of a wall.
        const Vector2 offset = RandomOffset(p, targetJitter);
        p.x += offset.x;
        p.y += offset.y;
    }
    target = p;
}

void Listener::LockTarget(Vector3 p)
{
    if (targetLocked)
        return;
    // Sets the target before the lock, because SetTarget does nothing once targetLocked is set.
    SetTarget(true, p);
    targetLocked = true;
}

Vector2 Listener::RandomOffset(Vector3 p, float range)
{
    // x and y are drawn separately, so the offset fills a square: a range of 2 can reach about
    // 2.83 along a diagonal. If a wall lies between the point and its offset, the offset is
    // dropped altogether.
    const float x = CorvaEngine::Random::Range(-range, range);
    const float y = CorvaEngine::Random::Range(-range, range);
    const Vector2 o(x, y);
    if (WallAlong(Vector2(p.x, p.y), o, o.get_magnitude()).get_collider() != nullptr)
        return Vector2();
    return o;
}

Vector2 Listener::clampToWall(Vector3 from, Vector3 to)
{
    const Vector2 v(to.x - from.x, to.y - from.y);
    const RaycastHit2D hit = WallAlong(Vector2(from.x, from.y), v, v.get_magnitude());
    // Stops one unit short of the wall: from (0, 0) towards (10, 0) with a wall at x = 6 the
    // result is (5, 0). With no wall in between the goal itself is returned.
    if (hit.get_collider() != nullptr)
        return hit.get_point() + v.get_normalized() * -1.0f;
    return Vector2(to.x, to.y);
}

void Listener::Update()
{
    const Vector3 p = cachedTransform->get_position();
    LevelManager* manager = levelManager.operator->();
    LevelManager::RayList* rays = manager->rays.operator->();
    const float alertSq = alertRadius * alertRadius;
    // Beyond the larger of the two radii no ray is heard: the kind (on
    // another cache line of the ray) is read only for the nearer ones.
    const float farthestSq = Mathf::Max(alertSq, hearingRadiusSq);
    // A heard ray may be captured but never adds or removes rays; the count
    // is read again all the same.
    for (int32_t i = 0; i < rays->Count(); ++i)
    {
        SoundRay* ray = (*rays)[i];
        const float d = SqrDistance2D(ray->position, p);
        // Written as a negation so that a distance that is not a number is skipped too.
        if (!(farthestSq > d))
            continue;
        const float limit = ray->heardByListeners ? alertSq : hearingRadiusSq;
        if (limit > d)
            OnRayHeard(ray);
    }

    PlayerController* player = Player();
    // Decided after the rays, since a ray heard in this frame may have moved the target. Away from
    // the target, or told to keep on, the listener hunts. At the target with the player alive it
    // calms down and its radius goes back; with the player dead a hunt already under way
    // continues, but no new one begins.
    if (!(target == p) || keepHunting)
    {
        // Only the frame that begins a hunt sets the time; setting it each frame would keep the
        // radius from growing.
        if (!hunting)
            huntStartTime = Time::get_time();
        hunting = true;
    }
    else if (!player->dead)
    {
        if (hunting)
            SetRadius(baseRadius);
        hunting = false;
        return;
    }
    else if (!hunting)
        return;

    const float now = Time::get_time();
    // Grows in a straight line: from 2 to 10 over 4 s, the radius is 4 after 1 s. A grow time of
    // zero fails the test, so nothing is divided by it. Afterwards the radius keeps its last value
    // until the hunt ends.
    if (now - huntStartTime < radiusGrowTime)
        SetRadius(baseRadius + (now - huntStartTime) / radiusGrowTime * (alertRadius - baseRadius));

    pulseTimer += Time::get_deltaTime();
    if (pulseTimer > pulseInterval)
    {
        // Starts again from zero instead of keeping the excess, so a long frame sends one pulse
        // and not several.
        pulseTimer = 0.0f;
        const Color colour = manager->echoSettings->listenerColour;
        // The ray count is a float so that it can be tweened; the cast cuts it down, so 7.9 sends
        // 7 rays.
        manager->EmitScatteredPulse(int32_t(pulseRayCount), pulseMaxHits, kPulseKind, p.x, p.y, pulseEnergy, colour.r,
                                    colour.g, colour.b, colour.a, pulseOffsetMin, pulseOffsetMax);
    }
    player->FadeFootprintsNear(p, alertRadius * kFootprintOuter, alertRadius * kFootprintInner);
}

void Listener::FixedUpdate()
{
    const Vector3 d = target - cachedTransform->get_position();
    const float dt = Time::get_fixedDeltaTime();
    if (d == Vector3())
    {
        // At the target only the stored speed falls and nothing moves. A new target that comes
        // soon is approached with what is left of it.
        speed = Mathf::MoveTowards(speed, 0.0f, deceleration * dt);
        return;
    }
    speed = Mathf::MoveTowards(speed, maxSpeed, acceleration * dt);
    // The step below is cut to the distance left, so the listener does not run past its target. At
    // a speed of 0.1 a fixed step of 0.02 s covers 0.1 units and one of 0.01 s covers 0.05.
    const float a = std::atan2(d.y, d.x);
    // Speed is in units per 1/50 s.
    const float step = Mathf::Min(speed / (1.0f / dt) * 50.0f, d.get_magnitude());
    cachedTransform->Translate(step * Mathf::Cos(a), step * Mathf::Sin(a), 0.0f);
}

void Listener::OnTriggerEnter2D(CorvaEngine::Collider2D* other)
{
    // A listener whose target is already locked does not catch again, so one touch starts one
    // scream.
    if (other == nullptr || !other->CompareTag(Text(GameLiterals::PlayerTag)) || targetLocked)
        return;
    PlayerController* player = Player();
    if (player->dead)
        return;
    const Vector3 q = player->get_transform()->get_position();
    hunting = true;
    // The order matters here and in the loop below: with the lock set first, SetTarget would leave
    // the old target in place.
    SetTarget(true, q);
    targetLocked = true;
    LevelManager::ObjectList<Listener>* pack = levelManager->listeners.operator->();
    for (int32_t i = 0; i < pack->Count(); ++i)
    {
        CorvaEngine::Ref<Listener> other((*pack)[i]);
        // Only listeners that are hunting and not yet locked are drawn in; idle ones stay where
        // they are. Each gets its own random offset around the player's position.
        if (other.Get() == this || !other->hunting || other->targetLocked)
            continue;
        other->SetTarget(true, q);
        other->targetLocked = true;
    }
    StartCoroutine(Scream());
}

Nakri::ScriptCoroutine Listener::Scream()
{
    PlayerController* player = Player();
    const Vector3 playerAt = player->get_transform()->get_position();
    const Vector3 own = cachedTransform->get_position();
    // Taken before the player dies and kept for the whole scream, so its direction does not turn
    // if either of them moves.
    const Vector3 dir = (playerAt - own).get_normalized();
    // The direction turned by a quarter: (1, 0) gives (0, -1). It spreads the pulses to both sides
    // of the line.
    const Vector3 side(dir.y, -dir.x, dir.z);
    SetTarget(true, (playerAt + own) * 0.5f);
    // The death starts at the touch, before the first wait; the sound follows after screamDelay
    // and the pulses after a further screamPause.
    player->Die(kCaughtDeath, get_gameObject());
    co_yield CorvaEngine::WaitForSeconds::New(screamDelay);

    GameAudio::get_Instance()->Play(screamClip.Get(), screamVolume);
    co_yield CorvaEngine::WaitForSeconds::New(screamPause);

    const float start = Time::get_time();
    while (Time::get_time() - start < screamDuration)
    {
        // A paused game holds the scream.
        if (Time::get_timeScale() > 0.0f)
        {
            const float t = (Time::get_time() - start) / screamDuration;
            // The curve's value blends the two distances: 0.5 between 2 and 6 puts the pulse 4
            // units out. t runs from 0 to just under 1.
            const float distance = Mathf::Lerp(screamDistanceMin, screamDistanceMax, Evaluate(screamDistanceCurve, t));
            Vector3 v = dir * distance;
            const float s = Evaluate(screamSpreadCurve, t) * screamSpread;
            v = v + side * CorvaEngine::Random::Range(-s, s);
            v.x += CorvaEngine::Random::Range(-screamJitter, screamJitter);
            v.y += CorvaEngine::Random::Range(-screamJitter, screamJitter);
            // Measured from the target; a wall in the way pulls the pulse back in front of it.
            const Vector2 o = clampToWall(target, target + v);
            const Color colour = levelManager->echoSettings->screamColour;
            levelManager->EmitPulse(screamRayCount, kScreamHits, kScreamKind, o.x, o.y, screamEnergy, colour.r,
                                    colour.g, colour.b, colour.a);
        }
        // Outside the test for a paused game: without a wait on that path the loop would never
        // give control back, as the time stands still.
        co_yield nullptr;
    }
}

void Listener::TweenProperty(const char* property, float to, float duration, bool expoIn)
{
    TweenEngine::TweenConfig* config = TweenEngine::TweenConfig::New()->FloatMember(Text(property), to);
    if (expoIn)
        config->SetEaseType(TweenEngine::EaseType::ExpoIn);
    TweenEngine::TweenManager::To(this, duration, config);
}

void Listener::Appear(float duration)
{
    // The goal is the count at the moment of the call, so call this while the count has its full
    // value.
    const float v = pulseRayCount;
    pulseRayCount = 0.0f;
    TweenProperty(kPulseRayCountProperty, v, duration, false);
}

void Listener::Vanish(float duration)
{
    // Hearing ends at once, as a limit of zero is not greater than any squared distance, while the
    // pulses thin out over the duration. baseRadius is cleared too, because Update sets the radius
    // back to it when a hunt ends.
    alertRadius = 0.0f;
    baseRadius = 0.0f;
    SetRadius(0.0f);
    TweenProperty(kPulseRayCountProperty, 0.0f, duration, false);
}

void Listener::Flash()
{
    // The normal values are saved before they are scaled, then serve as the goals of the tweens:
    // an energy of 2 with a factor of 3 jumps to 6 and returns to 2. The ray count eases in
    // exponentially, so it stays near its raised value for most of the time and drops towards the
    // end.
    const float e0 = pulseEnergy;
    const float c0 = pulseRayCount;
    const float m0 = pulseOffsetMin;
    const float x0 = pulseOffsetMax;
    pulseEnergy *= flashEnergyFactor;
    pulseRayCount *= flashRayCountFactor;
    pulseOffsetMin *= flashOffsetMinFactor;
    pulseOffsetMax *= flashOffsetMaxFactor;
    TweenProperty(kPulseOffsetMinProperty, m0, flashTime, false);
    TweenProperty(kPulseOffsetMaxProperty, x0, flashTime, false);
    TweenProperty(kPulseEnergyProperty, e0, flashTime, false);
    TweenProperty(kPulseRayCountProperty, c0, flashTime, true);
}

void Listener::AlertLater()
{
    // The method is found by its name, so it has to stay registered under that name.
    Invoke(Text(GameLiterals::ListenerAlertMethod), kAlertDelay);
}

void Listener::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    using Nakri::kMethodPrivate;
    // The get_ and set_ pairs at the end belong to the properties that TweenProperty names by
    // string. Fields that Awake fills are not serialized.
    image.Class<Listener>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelManager", &Listener::levelManager)
        .Field("target", &Listener::target)
        .Field("followedSoundTime", &Listener::followedSoundTime, kFieldPrivate)
        .Field("pulseTimer", &Listener::pulseTimer, kFieldPrivate)
        .Field("hunting", &Listener::hunting)
        .Field("hearingRadiusSq", &Listener::hearingRadiusSq, kFieldPrivate)
        .Field("deaf", &Listener::deaf)
        .Field("keepHunting", &Listener::keepHunting)
        .Field("alertRadius", &Listener::alertRadius)
        .Field("baseRadius", &Listener::baseRadius)
        .Field("maxSpeed", &Listener::maxSpeed)
        .Field("acceleration", &Listener::acceleration)
        .Field("deceleration", &Listener::deceleration)
        .Field("speed", &Listener::speed, kFieldPrivate)
        .Field("targetLocked", &Listener::targetLocked)
        .Field("screamVolume", &Listener::screamVolume)
        .Field("screamDelay", &Listener::screamDelay)
        .Field("screamClip", &Listener::screamClip)
        .Field("huntStartTime", &Listener::huntStartTime, kFieldPrivate)
        .Field("radiusGrowTime", &Listener::radiusGrowTime)
        .Field("targetJitter", &Listener::targetJitter)
        .Field("circleCollider", &Listener::circleCollider, kFieldPrivate | kFieldNotSerialized)
        .Field("hasLoopSound", &Listener::hasLoopSound)
        .Field("loopPitch", &Listener::loopPitch)
        .Field("loopClip", &Listener::loopClip)
        .Field("loopSource", &Listener::loopSource, kFieldPrivate | kFieldNotSerialized)
        .Field("listening", &Listener::listening, kFieldPrivate)
        .Field("cachedTransform", &Listener::cachedTransform, kFieldPrivate | kFieldNotSerialized)
        .Field("pulseEnergy", &Listener::pulseEnergy)
        .Field("pulseRayCount", &Listener::pulseRayCount)
        .Field("pulseOffsetMin", &Listener::pulseOffsetMin)
        .Field("pulseOffsetMax", &Listener::pulseOffsetMax)
        .Field("pulseMaxHits", &Listener::pulseMaxHits)
        .Field("pulseInterval", &Listener::pulseInterval)
        .Field("flashEnergyFactor", &Listener::flashEnergyFactor)
        .Field("flashRayCountFactor", &Listener::flashRayCountFactor)
        .Field("flashTime", &Listener::flashTime)
        .Field("flashOffsetMinFactor", &Listener::flashOffsetMinFactor)
        .Field("flashOffsetMaxFactor", &Listener::flashOffsetMaxFactor)
        .Field("screamJitter", &Listener::screamJitter)
        .Field("screamRayCount", &Listener::screamRayCount)
        .Field("screamEnergy", &Listener::screamEnergy)
        .Field("screamPause", &Listener::screamPause)
        .Field("screamSpreadCurve", &Listener::screamSpreadCurve)
        .Field("screamDistanceCurve", &Listener::screamDistanceCurve)
        .Field("screamSpread", &Listener::screamSpread)
        .Field("screamDuration", &Listener::screamDuration)
        .Field("screamDistanceMin", &Listener::screamDistanceMin)
        .Field("screamDistanceMax", &Listener::screamDistanceMax)
        .Method<&Listener::Awake>("Awake", kMethodPrivate)
        .Method<&Listener::Start>("Start", kMethodPrivate)
        .Method<&Listener::OnDestroy>("OnDestroy", kMethodPrivate)
        .Method<&Listener::Update>("Update", kMethodPrivate)
        .Method<&Listener::FixedUpdate>("FixedUpdate", kMethodPrivate)
        .Method<&Listener::OnTriggerEnter2D>("OnTriggerEnter2D", kMethodPrivate)
        .Method<&Listener::Hear>("Hear")
        .Method<&Listener::IsListening>("IsListening")
        .Method<&Listener::SetListening>("SetListening")
        .Method<&Listener::SetTarget>("SetTarget")
        .Method<&Listener::LockTarget>("LockTarget")
        .Method<&Listener::SetRadius>("SetRadius")
        .Method<&Listener::Appear>("Appear")
        .Method<&Listener::Vanish>("Vanish")
        .Method<&Listener::Flash>("Flash")
        .Method<&Listener::Alert>("Alert")
        .Method<&Listener::AlertLater>("AlertLater")
        .Method<&Listener::clampToWall>("clampToWall")
        .Method<&Listener::get_PulseOffsetMin>("get_PulseOffsetMin")
        .Method<&Listener::set_PulseOffsetMin>("set_PulseOffsetMin")
        .Method<&Listener::get_PulseOffsetMax>("get_PulseOffsetMax")
        .Method<&Listener::set_PulseOffsetMax>("set_PulseOffsetMax")
        .Method<&Listener::get_PulseEnergy>("get_PulseEnergy")
        .Method<&Listener::set_PulseEnergy>("set_PulseEnergy")
        .Method<&Listener::get_PulseRayCount>("get_PulseRayCount")
        .Method<&Listener::set_PulseRayCount>("set_PulseRayCount");
}
} // namespace Game
