/*
 * Runs the player's figure: movement, steps, rests, shouts, footprints and the danger sound.
 * Update clears the move direction, lets the pointer and the controls set it again, then works out
 * steps, heading and rest; FixedUpdate turns the last direction into force and records how far the
 * body moved. Steps and shouts both end as a pulse sent through the level manager plus a sound,
 * and both use that recorded displacement for drift. Holding and releasing gives a shout its
 * charge. Footprints stay in a shared list that later steps dim and that can be faded around a
 * point.
 */
#include "Game/Scripts/Player/PlayerController.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Player/StepClips.h"
#include "Game/Scripts/SerializedList.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <cmath>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Mathf;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo PlayerSteppedHandler::s_Class{
    Nakri::DescribeClass<PlayerSteppedHandler>("", "PlayerSteppedHandler")};
constinit Nakri::ClassInfo PlayerController::s_Class{Nakri::DescribeClass<PlayerController>("", "PlayerController")};

namespace
{
constexpr float kHalfPi = 1.5707964f;
// Compared with a squared length, so the limit is a speed of about 0.71.
constexpr float kRestSpeedSquared = 0.5f;
constexpr float kStandingScale = 2.0f;
constexpr float kRestFootJitter = 0.04f;
constexpr float kDimBrightness = 0.3f;
constexpr float kDimRange = 4.0f;
constexpr float kDimFullRange = 2.0f;
// Gives 0.05 brightness for each unit of distance beyond kDimFullRange.
constexpr float kDimSlope = 0.25f * 0.2f;
constexpr float kDimFloor = 0.15f;
constexpr float kLightShout = 0.33f;
constexpr float kMediumShout = 0.66f;
// The danger loop rises fully in 22.5 frames and falls in 45.
constexpr float kDangerRise = 1.0f / 22.5f;
constexpr float kDangerFall = 1.0f / 45.0f;
constexpr int32_t kProbeHits = 10;
constexpr float kProbeEnergy = 10.0f;
constexpr const char* kShortShoutClipsError =
    "PlayerController: shoutClips holds fewer clips than shoutClipThresholds + 1; the last clip stands for the louder "
    "shouts";

// One step's pulse settings, picked by gait and zone. The two factors scale stepRays and
// stepEnergy, kind is passed on to the pulse, and drift says whether the pulse carries the body's
// motion.
struct PulseRow
{
    float rayFactor;
    float energyFactor;
    bool sneakColour;
    int32_t kind;
    bool drift;
};

// Drops z, so distances between figures, footprints and listeners ignore depth.
Vector2 Flat(Vector3 v)
{
    return Vector2(v.x, v.y);
}

// Turns a null pointer into a managed null reference exception at the point of use, instead of a
// raw native access through it.
template <class T> T* Required(T* value)
{
    if (value == nullptr)
        Nakri::RaiseNullReferenceException();
    return value;
}
} // namespace

// The cast drops the function's type, so Invoke relies on it having the Function signature: the
// target first, then the sneaking flag.
PlayerSteppedHandler* PlayerSteppedHandler::New(System::Object* target, Function function)
{
    return static_cast<PlayerSteppedHandler*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PlayerSteppedHandler::Invoke(bool sneaking) const
{
    // The array points at the by-value parameter, so it is valid only until this call returns.
    void* arguments[] = {&sneaking};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, sneaking); });
}

PlayerController* PlayerController::Of(GameController* game)
{
    // A null game raises before the player reference is read; the cast then narrows the game's
    // player to this class.
    return Nakri::Cast<PlayerController>(Required(game)->player.operator->());
}

Vector2 PlayerController::Position()
{
    return Flat(get_transform()->get_position());
}

void PlayerController::Start()
{
    body = GetComponent<CorvaEngine::Rigidbody2D>();
    dangerLoop = GameAudio::get_Instance()->PlayLoop(dangerLoopClip.Get());
    // Without a danger clip there is no loop to keep silent.
    if (dangerLoop != nullptr)
        dangerLoop->SetVolume(0.0f);
    // The configured force and intervals are kept apart from the live values that Update and
    // FixedUpdate read, so the live ones can change without losing the originals.
    baseMoveForce = moveForce;
    baseWalkStepInterval = walkStepInterval;
    baseSneakStepInterval = sneakStepInterval;
}

// Resets the state of one life. With a restDelay of 3 and a spawnRestDelay of 1, idleTime starts
// at 2, so the first rest is due after about one idle second. stepCount and the footprint list are
// not reset here.
void PlayerController::Spawn(Vector3 position, float heading)
{
    set_enabled(true);
    get_transform()->set_position(position);
    angle = heading;
    // The idle time starts negative: the first rest comes spawnRestDelay
    // after the figure stops.
    idleTime = restDelay - spawnRestDelay;
    // Update ticks both controls without a check of its own, so a missing one raises here at
    // spawn.
    if (!touchControls || !gamepadControls)
        Nakri::RaiseNullReferenceException();
    inBlueZone = false;
    dead = false;
    blockTouchSteering = false;
    contactCount = 0;
    shoutLocked = false;
    sneaking = false;
    resting = false;
    holding = false;
    // The stones of normal-mode progress past the first mark come with the
    // game's progress; until then a spawn gives none.
    stones = 0;
}

// Lasts only until the next Update, which zeroes the direction before it asks for input again.
void PlayerController::SetMoveDirection(Vector2 direction)
{
    moveDirection = direction;
}

void PlayerController::ClearMoveDirection()
{
    moveDirection = Vector2(0.0f, 0.0f);
}

// The order matters: input has to come before the step and rest decisions, which read moving and
// moveDirection. A dead figure skips everything here, including the danger sound, while
// FixedUpdate still delivers its last push.
void PlayerController::Update()
{
    if (dead)
        return;
    // Stays false for this frame unless something sets it before the test below, so movement has
    // to be renewed every frame.
    moving = false;
    const float now = CorvaEngine::Time::get_time();
    if (autoShout)
    {
        // The press ends the automatic shouting, but the rest of this block still runs once more
        // in the same frame.
        if (CorvaEngine::Input::GetMouseButtonDown(0))
            autoShout = false;
        // An automatic hold lasts the full maxHoldTime, so its shout has a charge of 1. The next
        // hold begins on a later frame, because the two branches exclude each other.
        if (holding && now - holdStartTime >= maxHoldTime)
            ReleaseHold();
        else if (!holding && !shoutLocked)
        {
            holding = true;
            holdStartTime = now;
        }
    }
    const Vector2 p = Position();
    // Cleared before the pointer is applied, or a direction from an earlier frame would keep
    // pushing after the input ends.
    moveDirection = Vector2(0.0f, 0.0f);
    pointer->ApplyInput(p);
    // Only the touch and gamepad controls wait for this gate; the pointer has already been applied
    // above, even while paused.
    if (inputEnabled && !game->paused)
    {
        touchControls->Tick();
        gamepadControls->Tick();
    }
    const float delta = CorvaEngine::Time::get_deltaTime();
    const Vector2 velocity = body->get_velocity();
    if (moving)
    {
        // Only moving time counts. Stopping keeps the partial interval, so the next walk can place
        // its first step early; after a step the surplus over the interval is dropped.
        stepTimer += delta;
        if (stepTimer >= (sneaking ? sneakStepInterval : walkStepInterval))
        {
            Step();
            stepTimer = 0.0f;
        }
        // Faces between the actual and the wanted motion: velocity (0, 1) with direction (1, 0)
        // gives (0.5, 0.5), a heading of 45 degrees. This runs after Step, so a footprint placed
        // this frame uses the heading from before.
        angle = std::atan2((velocity.y + moveDirection.y) * 0.5f, (velocity.x + moveDirection.x) * 0.5f);
    }
    // A body still sliding without input counts as active, so a rest cannot begin until it has
    // slowed down.
    if (velocity.get_sqrMagnitude() >= kRestSpeedSquared || moving)
    {
        resting = false;
        idleTime = 0.0f;
    }
    else
        idleTime += delta;
    // The resting flag lets this run once per stop; it is cleared above as soon as the figure
    // moves again.
    if (idleTime > restDelay && !resting)
    {
        resting = true;
        const Vector3 here(p.x, p.y, 0.0f);
        // The distance is measured from the last rest, not from the last standing footprints, and
        // the position is updated even when no footprints are made. Several short moves below the
        // limit therefore give no new pair, however far they add up.
        if (Vector3::Distance(lastRestPosition, here) > restMinDistance)
        {
            // A routine still waiting to place its second foot is stopped first, so footprints of
            // two rests do not mix.
            if (restRoutine != nullptr)
                StopCoroutine(restRoutine);
            restRoutine = RestRoutine();
            StartCoroutine(restRoutine);
        }
        lastRestPosition = here;
    }
    UpdateDangerAudio();
    CheckAreas();
    if (resting)
    {
        // Reset runs every frame for as long as the rest lasts. The second footprint may not exist
        // yet, and either may have been switched off, so both conditions are tested first.
        for (Footprint* standing : {standingFootprintA.Get(), standingFootprintB.Get()})
            if (CorvaEngine::Ref<Footprint>(standing) && standing->get_gameObject()->get_activeSelf())
                standing->Reset();
    }
}

void PlayerController::FixedUpdate()
{
    if (dead)
    {
        // The death's push, once, and no steering.
        if (pendingImpulse != Vector2(0.0f, 0.0f))
        {
            body->AddForce(pendingImpulse, CorvaEngine::ForceMode2D::Impulse);
            // Cleared after use, or the impulse would be added again on every physics step while
            // dead.
            pendingImpulse = Vector2(0.0f, 0.0f);
        }
        return;
    }
    body->AddForce(moveDirection * (moveForce * speedFactor));
    // Contact totals belong to one physics step: sum, count and crushers start afresh here rather
    // than growing from step to step.
    contactNormalSum = Vector2(0.0f, 0.0f);
    contactCount = 0;
    Required(crushers)->Clear();
    const Vector2 p = Position();
    // A distance per physics step, not a speed per second; Drift measures its length against
    // driftFullSpeed. It keeps its last value after death, since the dead branch returns earlier.
    stepDisplacement = p - lastFixedPosition;
    lastFixedPosition = p;
}

void PlayerController::OnDestroy()
{
    // The loop was obtained from GameAudio and is not tied to this component here, so it is
    // stopped explicitly.
    StopDangerLoop();
}

// One footfall: dims older footprints, places a new one, sends a pulse from it, plays up to two
// sound layers and tells the subscribers.
void PlayerController::Step()
{
    const int32_t n = stepCount;
    // Even counts are the left foot, odd counts the right; RestRoutine uses the same parity to
    // choose its first foot.
    const bool left = n % 2 == 0;
    // Done before the new footprint joins the list, or the new one would be dimmed along with its
    // neighbours.
    DimNearbyFootprints(get_transform()->get_position());
    const EchoSettings* settings = game->echoSettings.operator->();
    Footprint* footprint =
        SpawnFootprint(left, sneaking, 1.0f, inBlueZone ? settings->blueZoneColour : settings->walkColour);
    // Sneaking outside a blue zone is the only case with kind 1, its own colour and no drift.
    // Inside a blue zone both gaits send the same kind of pulse and differ only in their ray and
    // energy factors.
    const PulseRow row = !inBlueZone
                             ? (sneaking ? PulseRow{sneakRayFactor, sneakEnergyFactor, true, 1, false}
                                         : PulseRow{1.0f, 1.0f, false, 0, true})
                             : (sneaking ? PulseRow{blueZoneSneakRayFactor, blueZoneSneakEnergyFactor, false, 0, true}
                                         : PulseRow{blueZoneWalkRayFactor, blueZoneWalkEnergyFactor, false, 0, true});
    // The pulse keeps the walk colour in a blue zone, although the footprint there takes the
    // zone's colour.
    const Color colour = row.sneakColour ? settings->sneakColour : settings->walkColour;
    const Vector3 from = footprint->get_transform()->get_position();
    // The pulse starts at the footprint rather than at the body's centre. The ray count is cut to
    // a whole number: 25 step rays at a factor of 0.5 give 12.
    game->levelManager->EmitMovingPulse(int32_t(row.rayFactor * float(stepRays)), row.kind, from.x, from.y,
                                        row.energyFactor * stepEnergy, colour.r, colour.g, colour.b, colour.a,
                                        row.drift ? Drift() : Vector2(0.0f, 0.0f));
    const float pan = left ? -stepPan : stepPan;
    GameAudio* audio = GameAudio::get_Instance();
    // The two layers share the volume: a zoneStepWeight of 0.25 plays the normal clip at 0.75 and
    // the zone clip at 0.25. At 0 or 1 one layer is skipped, and its last clip stays as it was.
    if (1.0f - zoneStepWeight > 0.0f)
    {
        CorvaEngine::AudioClip* clip = PickStepClip(left, leftStepClips, rightStepClips, lastStepClip.Get());
        audio->PlayClip(clip, 1.0f - zoneStepWeight,
                        1.0f + CorvaEngine::Random::Range(-stepPitchSpread, stepPitchSpread), pan);
        // Each layer remembers its own clip for the next draw. A silent sneaking step stores null,
        // so the draw after it has no previous clip.
        lastStepClip = clip;
    }
    if (zoneStepWeight > 0.0f)
    {
        CorvaEngine::AudioClip* clip =
            PickStepClip(left, zoneLeftStepClips, zoneRightStepClips, lastZoneStepClip.Get());
        audio->PlayClip(clip, zoneStepWeight, 1.0f + CorvaEngine::Random::Range(-stepPitchSpread, stepPitchSpread),
                        pan);
        lastZoneStepClip = clip;
    }
    // Letting go of the standing pair stops Update from resetting those footprints at the next
    // rest.
    standingFootprintA = nullptr;
    standingFootprintB = nullptr;
    // Raised before the event, so a handler that reads the count already sees this step included:
    // a left step made at count 4 is reported with count 5.
    stepCount += 1;
    RaiseStepped();
}

CorvaEngine::AudioClip* PlayerController::PickStepClip(bool left, ClipList* leftList, ClipList* rightList,
                                                       CorvaEngine::AudioClip* previous)
{
    // A sneaking step outside blue zones is silent.
    if (sneaking && !inBlueZone)
        return nullptr;
    // In a blue zone one list serves both feet and both sound layers; elsewhere the foot chooses
    // between the two lists it was given.
    return DrawStepClip(inBlueZone ? blueZoneStepClips : (left ? leftList : rightList), previous);
}

// Scales the last physics step's displacement, not a unit direction, so slow motion is reduced
// twice. With a displacement of (0.1, 0), a driftFullSpeed of 0.2 and a raySpeed of 10, the factor
// is 0.5 times 10 and the result is (0.5, 0). driftFullSpeed has to be above zero, as it is the
// divisor.
Vector2 PlayerController::Drift()
{
    const float length = stepDisplacement.get_magnitude();
    return stepDisplacement * (Mathf::Clamp01(length / driftFullSpeed) * game->echoSettings->raySpeed);
}

Footprint* PlayerController::SpawnFootprint(bool left, bool dim, float scale, Color colour)
{
    // A quarter turn counterclockwise from the heading points to the left. At angle 0 the offset
    // is (0, reach), so the left footprint lands above the centre and the right one the same
    // distance below.
    const float side = angle + kHalfPi;
    const float reach = footOffset * scale;
    const Vector3 offset(reach * std::cos(side), reach * std::sin(side), 0.0f);
    const Vector3 at = get_transform()->get_position();
    const Vector3 position = left ? at + offset : at - offset;
    LevelManager* levelManager = game->levelManager.operator->();
    // Footprints come from the level's pool; a pool that yields none raises here, before anything
    // is added to the list.
    Footprint* footprint = Required(levelManager->footprintPool->Get<Footprint>());
    footprint->Show(levelManager, footprints, left ? 0 : 1, position, angle, colour);
    // Brightness is set after Show, and Update is called by hand so the footprint does not wait
    // for its own next turn to take it into account.
    if (dim)
    {
        footprint->brightness = kDimBrightness;
        footprint->Update();
    }
    // DimNearbyFootprints and FadeFootprintsNear walk this list, so a footprint left out of it
    // would be affected by neither.
    Required(footprints)->Add(footprint);
    return footprint;
}

Footprint* PlayerController::SpawnFootprint(bool left, bool dim, float scale)
{
    return SpawnFootprint(left, dim, scale, Color::white());
}

void PlayerController::DimNearbyFootprints(Vector3 point)
{
    FootprintList* list = Required(footprints);
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Footprint* footprint = (*list)[i];
        const float d = Vector2::Distance(Flat(footprint->get_transform()->get_position()), Flat(point));
        // At a distance of 2 or less the result is 0.15, at 3 it is 0.2, and just under 4 it nears
        // 0.25; footprints farther away are untouched. The value is set from the present distance,
        // not only lowered, so a footprint at 0.15 can rise to 0.2 at a later step.
        if (d < kDimRange)
            footprint->brightness = std::max(d - kDimFullRange, 0.0f) * kDimSlope + kDimFloor;
    }
}

// Shortens the remaining life of footprints around a point, more strongly towards the centre. The
// change is limited by this frame's delta time, so one call does one frame's share and a full fade
// needs repeated calls.
void PlayerController::FadeFootprintsNear(Vector3 point, float radius, float innerRadius)
{
    const Color scream = game->echoSettings->screamColour;
    const float step = CorvaEngine::Time::get_deltaTime() * footprintFadeRate;
    FootprintList* list = Required(footprints);
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Footprint* footprint = (*list)[i];
        // Footprints in the scream colour are exempt and keep their remaining life.
        if (footprint->colour == scream)
            continue;
        const float d = Vector2::Distance(Flat(footprint->get_transform()->get_position()), Flat(point));
        if (d >= radius)
            continue;
        const float t = Mathf::InverseLerp(innerRadius, radius, d);
        // The minimum means a footprint's life is never extended. With a lifetime of 10, an inner
        // radius of 1, a radius of 3 and a distance of 2, the target is 5: a footprint with 8 left
        // moves towards 5, while one with 4 left stays at 4.
        const float target = std::min(footprint->lifeLeft, t * footprint->lifetime);
        footprint->lifeLeft = Mathf::MoveTowards(footprint->lifeLeft, target, step);
        footprint->fadeLeft = 0.0f;
    }
}

// Sends a single white ray from the body, without the footprint, sound or event of a step.
void PlayerController::EmitProbeRay()
{
    const Vector2 p = Position();
    game->levelManager->EmitPulse(1, kProbeHits, 0, p.x, p.y, kProbeEnergy, 1.0f, 1.0f, 1.0f, 1.0f);
}

Nakri::ScriptCoroutine PlayerController::RestRoutine()
{
    // Begins with the foot the next step would use. The side and the colour are fixed before the
    // wait, while the second footprint takes its position and heading from the moment it is
    // placed.
    const bool left = stepCount % 2 == 0;
    DimNearbyFootprints(get_transform()->get_position());
    const EchoSettings* settings = game->echoSettings.operator->();
    const Color colour = inBlueZone ? settings->blueZoneColour : settings->walkColour;
    standingFootprintA = SpawnFootprint(left, false, kStandingScale, colour);
    // The random part adds between 0 and 0.04 seconds, so the second foot does not follow at a
    // fixed beat.
    co_yield CorvaEngine::WaitForSeconds::New(restSecondFootDelay + CorvaEngine::Random::get_value() * kRestFootJitter);
    standingFootprintB = SpawnFootprint(!left, false, kStandingScale, colour);
    // Marks the routine as finished, so the next rest does not try to stop it.
    restRoutine = nullptr;
}

void PlayerController::BeginHold()
{
    if (shoutLocked)
        return;
    holding = true;
    holdStartTime = CorvaEngine::Time::get_time();
}

// Drops the hold without a shout; a later ReleaseHold then finds nothing held and returns.
void PlayerController::CancelHold()
{
    holding = false;
}

void PlayerController::ReleaseHold()
{
    if (shoutLocked || !holding)
        return;
    // Cleared before the shout, so Shouted handlers already see the hold as ended.
    holding = false;
    const float held = CorvaEngine::Time::get_time() - holdStartTime;
    const float charge =
        (std::min(maxHoldTime, std::max(minHoldTime, held)) - minHoldTime) / (maxHoldTime - minHoldTime);
    Shout(charge);
}

CorvaEngine::AudioClip* PlayerController::PickShoutClip(float charge)
{
    FloatList* thresholds = Required(shoutClipThresholds);
    ClipList* clips = Required(shoutClips);
    int32_t index = 0;
    while (index < thresholds->Count() && (*thresholds)[index] <= charge)
        ++index;
    // A short list would be read past its end: the last clip stands in,
    // and the list is reported once.
    if (clips->Count() < thresholds->Count() + 1 && !shoutClipsReported)
    {
        shoutClipsReported = true;
        CorvaEngine::Debug::LogError(System::String::New(kShortShoutClipsError), this);
    }
    // An empty list has no last clip to fall back on, so the result is null; the report above has
    // already covered this case.
    if (clips->Count() == 0)
        return nullptr;
    return (*clips)[std::min(index, clips->Count() - 1)];
}

// Charge drives everything here: haptic strength, pulse energy, ray count, clip and volume. The
// dead test is needed because ReleaseHold does not make one.
void PlayerController::Shout(float charge)
{
    if (dead)
        return;
    // The haptics switch of the save comes with the game's progress; until
    // then shouts are always felt.
    HapticFeedback::Impact(charge < kLightShout ? 0 : (charge < kMediumShout ? 1 : 2));
    // The floor overrides the interpolated energy for weak shouts: between 2 and 10, a charge of
    // 0.25 gives 4, which a floor of 5 raises to 5.
    const float energy = std::max(shoutEnergyFloor, Mathf::Lerp(minShoutEnergy, maxShoutEnergy, charge));
    const int32_t rays = int32_t(Mathf::Lerp(minShoutRays, maxShoutRays, charge));
    const Vector2 p = Position();
    game->levelManager->EmitMovingPulse(rays, 0, p.x, p.y, energy, 1.0f, 1.0f, 1.0f, 1.0f, Drift());
    CorvaEngine::AudioClip* clip = PickShoutClip(charge);
    GameAudio::get_Instance()->PlayClip(clip, Required(shoutVolumeCurve)->Evaluate(charge),
                                        CorvaEngine::Random::Range(shoutPitchMin, shoutPitchMax), 0.0f);
    // Null when nobody has subscribed. Handlers run after the pulse has been sent and the sound
    // requested.
    if (FloatCallback* handlers = Shouted)
        handlers->Invoke(charge);
    // A figure that stands still after a shout rests at once.
    if (!resting)
        idleTime = restDelay;
}

void PlayerController::UpdateDangerAudio()
{
    // The nearest hunting listener (the first of equals) sets the level; the
    // side of every hunter sets the pan.
    const auto* listeners = game->levelManager->listeners.operator->();
    const Vector2 p = Position();
    float nearest = 0.0f;
    bool any = false;
    float panSum = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < listeners->Count(); ++i)
    {
        Listener* listener = (*listeners)[i];
        // Listeners that have a loop sound of their own are left out of both the level and the
        // pan.
        if (!listener->hunting || !listener->IsListening() || listener->hasLoopSound)
            continue;
        const Vector2 d = Flat(listener->get_transform()->get_position()) - p;
        const float distance = d.get_magnitude();
        if (!any || distance < nearest)
            nearest = distance;
        any = true;
        // Each hunter's side is clamped before averaging, so a distant one cannot outweigh the
        // others. With a dangerPanRange of 10, one hunter 5 to the right and one 20 to the left
        // give 0.5 and -1, a pan of -0.25.
        panSum += Mathf::Clamp(d.x / dangerPanRange, -1.0f, 1.0f);
        ++count;
    }
    const float pan = count > 0 ? panSum / float(count) : 0.0f;
    // With a dangerRange of 20, a nearest hunter at distance 5 gives 0.75; at 20 or beyond, or
    // with no hunter, the level is 0.
    const float level = any ? Mathf::Clamp01(1.0f - nearest / dangerRange) : 0.0f;
    ApproachDanger(level, pan);
}

// The rates are steps per call, not per second, so this relies on being called once per Update.
// The pan moves at the rate chosen for the volume. Both values are tracked even without a loop.
void PlayerController::ApproachDanger(float level, float pan)
{
    const float rate = level >= dangerVolume ? kDangerRise : kDangerFall;
    dangerVolume = Mathf::MoveTowards(dangerVolume, level, rate);
    dangerPan = Mathf::MoveTowards(dangerPan, pan, rate);
    if (dangerLoop != nullptr)
    {
        dangerLoop->SetVolume(dangerVolume);
        dangerLoop->set_Pan(dangerPan);
    }
}

void PlayerController::StopDangerLoop()
{
    // The pointer is kept after stopping, so a second call can come from OnDestroy; the source
    // test skips a loop whose source is gone.
    if (dangerLoop != nullptr && dangerLoop->source)
    {
        dangerLoop->SetLoop(false);
        dangerLoop->Stop();
    }
}

void PlayerController::add_Stepped(PlayerSteppedHandler* handler)
{
    // The last argument chooses between adding the handler (true) and removing it (false); the
    // same holds for the three accessors below.
    CorvaEngine::SwapDelegate(Stepped, handler, true);
}
void PlayerController::remove_Stepped(PlayerSteppedHandler* handler)
{
    CorvaEngine::SwapDelegate(Stepped, handler, false);
}
void PlayerController::add_Shouted(FloatCallback* handler)
{
    CorvaEngine::SwapDelegate(Shouted, handler, true);
}
void PlayerController::remove_Shouted(FloatCallback* handler)
{
    CorvaEngine::SwapDelegate(Shouted, handler, false);
}

void PlayerController::RaiseStepped()
{
    if (PlayerSteppedHandler* handlers = Stepped)
        handlers->Invoke(sneaking);
}

// Describes the delegate and the player to the managed image. Names are given as strings, so
// renaming a C++ member does not rename its managed field, and a new member stays unknown to the
// image until it is listed here.
void PlayerController::Register(Nakri::ImageBuilder& image)
{
    // Marks fields as private and not serialized. It is used for run-time state such as timers,
    // counters and the base values copied in Start, while tuning values and clips are listed
    // without it.
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    // The clip lists (the player's, the walker's and the stone's).
    RegisterSerializedList<CorvaEngine::AudioClip*>(image);
    image.Class<PlayerSteppedHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PlayerSteppedHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<PlayerController>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("game", &PlayerController::game)
        .Field("pointer", &PlayerController::pointer)
        .Field("stonePrefab", &PlayerController::stonePrefab)
        .Field("collected", &PlayerController::collected, kHidden)
        .Field("moveForce", &PlayerController::moveForce)
        .Field("walkStepInterval", &PlayerController::walkStepInterval)
        .Field("sneakStepInterval", &PlayerController::sneakStepInterval)
        .Field("sneakEnergyFactor", &PlayerController::sneakEnergyFactor)
        .Field("sneakRayFactor", &PlayerController::sneakRayFactor)
        .Field("baseMoveForce", &PlayerController::baseMoveForce, kHidden)
        .Field("baseWalkStepInterval", &PlayerController::baseWalkStepInterval, kHidden)
        .Field("baseSneakStepInterval", &PlayerController::baseSneakStepInterval, kHidden)
        .Field("moveDirection", &PlayerController::moveDirection, kHidden)
        .Field("speedFactor", &PlayerController::speedFactor, kHidden)
        .Field("stones", &PlayerController::stones, kHidden)
        .Field("maxHoldTime", &PlayerController::maxHoldTime)
        .Field("minHoldTime", &PlayerController::minHoldTime)
        .Field("maxShoutRays", &PlayerController::maxShoutRays)
        .Field("minShoutRays", &PlayerController::minShoutRays)
        .Field("maxShoutEnergy", &PlayerController::maxShoutEnergy)
        .Field("minShoutEnergy", &PlayerController::minShoutEnergy)
        .Field("shoutEnergyFloor", &PlayerController::shoutEnergyFloor)
        .Field("shoutPitchMin", &PlayerController::shoutPitchMin)
        .Field("shoutPitchMax", &PlayerController::shoutPitchMax)
        .Field("shoutVolumeCurve", &PlayerController::shoutVolumeCurve)
        .Field("stepRays", &PlayerController::stepRays)
        .Field("stepEnergy", &PlayerController::stepEnergy)
        .Field("holdStartTime", &PlayerController::holdStartTime, kHidden)
        .Field("shoutLocked", &PlayerController::shoutLocked, kHidden)
        .Field("sneaking", &PlayerController::sneaking, kHidden)
        .Field("resting", &PlayerController::resting, kHidden)
        .Field("holding", &PlayerController::holding, kHidden)
        .Field("idleTime", &PlayerController::idleTime, kHidden)
        .Field("restRoutine", &PlayerController::restRoutine, kHidden)
        .Field("lastRestPosition", &PlayerController::lastRestPosition, kHidden)
        .Field("restMinDistance", &PlayerController::restMinDistance)
        .Field("restDelay", &PlayerController::restDelay)
        .Field("restSecondFootDelay", &PlayerController::restSecondFootDelay)
        .Field("spawnRestDelay", &PlayerController::spawnRestDelay)
        .Field("footOffset", &PlayerController::footOffset)
        .Field("stepPan", &PlayerController::stepPan)
        .Field("stepPitchSpread", &PlayerController::stepPitchSpread)
        .Field("footprintFadeRate", &PlayerController::footprintFadeRate)
        .Field("stepCount", &PlayerController::stepCount, kHidden)
        .Field("stepTimer", &PlayerController::stepTimer, kHidden)
        .Field("standingFootprintA", &PlayerController::standingFootprintA, kHidden)
        .Field("standingFootprintB", &PlayerController::standingFootprintB, kHidden)
        .Field("Stepped", &PlayerController::Stepped, kHidden)
        .Field("footprints", &PlayerController::footprints, kHidden)
        .Field("throwClip", &PlayerController::throwClip)
        .Field("pickupClip", &PlayerController::pickupClip)
        .Field("zoneDeathClip", &PlayerController::zoneDeathClip)
        .Field("shoutClips", &PlayerController::shoutClips)
        .Field("shoutClipThresholds", &PlayerController::shoutClipThresholds)
        .Field("crushClipB", &PlayerController::crushClipB)
        .Field("zoneDeathClipB", &PlayerController::zoneDeathClipB)
        .Field("caughtClip", &PlayerController::caughtClip)
        .Field("crushClipA", &PlayerController::crushClipA)
        .Field("dangerLoopClip", &PlayerController::dangerLoopClip)
        .Field("enterBlueZoneClip", &PlayerController::enterBlueZoneClip)
        .Field("leaveBlueZoneClip", &PlayerController::leaveBlueZoneClip)
        .Field("collectClip", &PlayerController::collectClip)
        .Field("blueZoneStepClips", &PlayerController::blueZoneStepClips)
        .Field("leftStepClips", &PlayerController::leftStepClips)
        .Field("rightStepClips", &PlayerController::rightStepClips)
        .Field("dangerLoop", &PlayerController::dangerLoop, kHidden)
        .Field("zoneLeftStepClips", &PlayerController::zoneLeftStepClips, kHidden)
        .Field("zoneRightStepClips", &PlayerController::zoneRightStepClips, kHidden)
        .Field("zoneStepWeight", &PlayerController::zoneStepWeight, kHidden)
        .Field("footstepZoneCount", &PlayerController::footstepZoneCount, kHidden)
        .Field("blockTouchSteering", &PlayerController::blockTouchSteering)
        .Field("thrownStones", &PlayerController::thrownStones, kHidden)
        .Field("crushThreshold", &PlayerController::crushThreshold)
        .Field("contactCount", &PlayerController::contactCount, kHidden)
        .Field("contactNormalSum", &PlayerController::contactNormalSum, kHidden)
        .Field("crushers", &PlayerController::crushers, kHidden)
        .Field("driftFullSpeed", &PlayerController::driftFullSpeed)
        .Field("zoneDeathImpulse", &PlayerController::zoneDeathImpulse)
        .Field("zoneDeathShake", &PlayerController::zoneDeathShake)
        .Field("zoneDeathShakeTime", &PlayerController::zoneDeathShakeTime)
        .Field("zoneDeathDelay", &PlayerController::zoneDeathDelay)
        .Field("caughtImpulse", &PlayerController::caughtImpulse)
        .Field("caughtShake", &PlayerController::caughtShake)
        .Field("caughtShakeTime", &PlayerController::caughtShakeTime)
        .Field("caughtDelay", &PlayerController::caughtDelay)
        .Field("touchControls", &PlayerController::touchControls)
        .Field("gamepadControls", &PlayerController::gamepadControls)
        .Field("dead", &PlayerController::dead, kHidden)
        .Field("inputEnabled", &PlayerController::inputEnabled)
        .Field("angle", &PlayerController::angle, kHidden)
        .Field("moving", &PlayerController::moving, kHidden)
        .Field("stepDisplacement", &PlayerController::stepDisplacement, kHidden)
        .Field("lastFixedPosition", &PlayerController::lastFixedPosition, kHidden)
        .Field("body", &PlayerController::body, kHidden)
        .Field("pendingImpulse", &PlayerController::pendingImpulse, kHidden)
        .Field("Shouted", &PlayerController::Shouted, kHidden)
        .Field("dangerRange", &PlayerController::dangerRange)
        .Field("dangerPanRange", &PlayerController::dangerPanRange)
        .Field("dangerPan", &PlayerController::dangerPan, kHidden)
        .Field("dangerVolume", &PlayerController::dangerVolume, kHidden)
        .Field("lastStepClip", &PlayerController::lastStepClip, kHidden)
        .Field("lastZoneStepClip", &PlayerController::lastZoneStepClip, kHidden)
        .Field("inBlueZone", &PlayerController::inBlueZone, kHidden)
        .Field("blueZoneForceFactor", &PlayerController::blueZoneForceFactor)
        .Field("blueZoneIntervalFactor", &PlayerController::blueZoneIntervalFactor)
        .Field("blueZoneSneakRayFactor", &PlayerController::blueZoneSneakRayFactor)
        .Field("blueZoneSneakEnergyFactor", &PlayerController::blueZoneSneakEnergyFactor)
        .Field("blueZoneWalkRayFactor", &PlayerController::blueZoneWalkRayFactor)
        .Field("blueZoneWalkEnergyFactor", &PlayerController::blueZoneWalkEnergyFactor)
        .Field("enterBlueZoneRays", &PlayerController::enterBlueZoneRays)
        .Field("enterBlueZoneEnergy", &PlayerController::enterBlueZoneEnergy)
        .Field("leaveBlueZoneRays", &PlayerController::leaveBlueZoneRays)
        .Field("leaveBlueZoneEnergy", &PlayerController::leaveBlueZoneEnergy)
        .Field("autoShout", &PlayerController::autoShout)
        .Field("shoutClipsReported", &PlayerController::shoutClipsReported, kHidden)
        .Method<&PlayerController::Start>("Start")
        .Method<&PlayerController::Update>("Update")
        .Method<&PlayerController::FixedUpdate>("FixedUpdate")
        .Method<&PlayerController::OnDestroy>("OnDestroy")
        .Method<&PlayerController::Spawn>("Spawn")
        .Method<&PlayerController::SetMoveDirection>("SetMoveDirection")
        .Method<&PlayerController::ClearMoveDirection>("ClearMoveDirection")
        .Method<&PlayerController::BeginHold>("BeginHold")
        .Method<&PlayerController::CancelHold>("CancelHold")
        .Method<&PlayerController::ReleaseHold>("ReleaseHold")
        .Method<&PlayerController::Shout>("Shout")
        .Method<&PlayerController::Throw>("Throw")
        .Method<&PlayerController::Die>("Die")
        .Method<&PlayerController::AddThrowables>("AddThrowables")
        .Method<&PlayerController::CheckAreas>("CheckAreas")
        .Method<&PlayerController::CheckBlueZones>("CheckBlueZones")
        .Method<&PlayerController::EnterBlueZone>("EnterBlueZone")
        .Method<&PlayerController::LeaveBlueZone>("LeaveBlueZone")
        .Method<&PlayerController::OnCollisionStay2D>("OnCollisionStay2D", Nakri::kMethodPrivate)
        .Method<&PlayerController::DimNearbyFootprints>("DimNearbyFootprints")
        .Method<&PlayerController::FadeFootprintsNear>("FadeFootprintsNear")
        .Method<&PlayerController::EmitProbeRay>("EmitProbeRay")
        .Method<&PlayerController::StopDangerLoop>("StopDangerLoop")
        .Method<&PlayerController::get_stepCount>("get_stepCount")
        .Method<&PlayerController::add_Stepped>("add_Stepped")
        .Method<&PlayerController::remove_Stepped>("remove_Stepped")
        .Method<&PlayerController::add_Shouted>("add_Shouted")
        .Method<&PlayerController::remove_Shouted>("remove_Shouted");
}
} // namespace Game
