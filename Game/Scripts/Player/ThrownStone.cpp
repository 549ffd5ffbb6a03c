/*
 * Simulates a thrown stone whose ground movement belongs to its 2D body while its height above the
 * floor is a plain number kept here. Awake must have cached the body and transform before Launch
 * pushes the stone. FixedUpdate then lowers the height, turns each floor contact into a bounce and
 * sends out trail rays. Floor bounces and wall collisions both end in Bounce, so they share one
 * counter, and the stone destroys itself when that counter reaches its limit.
 */
#include "Game/Scripts/Player/ThrownStone.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Gizmos.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo ThrownStone::s_Class{Nakri::DescribeClass<ThrownStone>("", "ThrownStone")};

namespace
{
constexpr int32_t kBounceHits = 2;
constexpr int32_t kBounceKind = 0;
constexpr int32_t kTrailHits = 1;
constexpr int32_t kTrailKind = 4;
constexpr float kGizmoRadius = 0.5f;
} // namespace

void ThrownStone::Awake()
{
    body = GetComponent<CorvaEngine::Rigidbody2D>();
    cachedTransform = get_transform();
}

// Sets the haptic flag, trail start and height, but not the height speed, bounce count or trail
// timer, so it expects a fresh stone. It must come before the first FixedUpdate: with the default
// height of 0 that step would already count as a floor bounce. Normalising makes the push depend
// on launchForce, not on the length of direction.
void ThrownStone::Launch(Vector2 position, Vector2 direction)
{
    hapticDone = false;
    const Vector3 at(position.x, position.y, 0.0f);
    cachedTransform->set_position(at);
    lastTrailPosition = at;
    body->AddForce(direction.get_normalized() * launchForce, CorvaEngine::ForceMode2D::Impulse);
    height = launchHeight;
}

void ThrownStone::FixedUpdate()
{
    const float step = CorvaEngine::Time::get_fixedDeltaTime();
    // With the default gravity and a step of 0.02 s the speed drops by 0.1962 each step. From
    // height 10 the tenth step reaches about -0.79, and the stone rebounds at 1.962 * 0.3, about
    // 0.59.
    heightSpeed -= gravity * step;
    // The height moves by its speed per step, not per second.
    height += heightSpeed;
    if (height < 0.0f)
    {
        heightSpeed = -heightSpeed * floorRestitution;
        // Back to exactly floor level, so the overshoot does not count as a second contact on the
        // next step.
        height = 0.0f;
        FloorBounce();
    }
    trailTimer -= step;
    if (trailTimer > 0.0f)
        return;
    // Restarted before the movement test, so a resting stone also waits a full interval before it
    // is tested again.
    trailTimer = trailInterval;
    const Vector3 position = cachedTransform->get_position();
    const Vector3 moved = position - lastTrailPosition;
    // Without movement atan2 would give heading 0 and send a ray along the x axis.
    if (moved == Vector3())
        return;
    lastTrailPosition = position;
    const float heading = std::atan2(moved.y, moved.x);
    const EchoSettings* settings = game->echoSettings.operator->();
    const Color grey = settings->greyColour;
    // The one ray gets a range of headings in radians around the direction of travel: moving along
    // x with the default spread, from -0.4 to 0.4.
    game->levelManager->EmitRays(1, kTrailHits, kTrailKind, position.x, position.y, trailEnergy, grey.r, grey.g, grey.b,
                                 grey.a, settings->dotSize, heading - trailSpread, heading + trailSpread, Vector3(),
                                 0.0f, 0.0f);
}

// The flag is set before the setting is read, so the first contact uses up the tick even when
// haptics are off.
void ThrownStone::HapticTick(int32_t style)
{
    if (hapticDone)
        return;
    hapticDone = true;
    if (!GameData::get_Instance()->get_HapticsOff())
        HapticFeedback::Impact(style);
}

void ThrownStone::FloorBounce()
{
    HapticTick(0);
    GameAudio::get_Instance()->PlayRandom(floorClips);
    const Vector3 p = cachedTransform->get_position();
    game->levelManager->EmitPulse(floorRays, kBounceHits, kBounceKind, p.x, p.y, floorEnergy, 1.0f, 1.0f, 1.0f, 1.0f);
    // Last, because it may destroy the stone whose position and clips the lines above use.
    Bounce(floorSpeedFactor);
}

void ThrownStone::OnCollisionEnter2D(CorvaEngine::Collision2D*)
{
    HapticTick(1);
    const Vector3 p = cachedTransform->get_position();
    game->levelManager->EmitPulse(wallRays, kBounceHits, kBounceKind, p.x, p.y, wallEnergy, 1.0f, 1.0f, 1.0f, 1.0f);
    GameAudio::get_Instance()->PlayRandom(wallClips);
    Bounce(wallSpeedFactor);
}

// Factors multiply up: two floor bounces at 0.7 leave 0.49 of the speed. With maxBounces at 4 the
// fourth contact of either sort destroys the stone; a limit of 1 or less ends it at the first.
void ThrownStone::Bounce(float factor)
{
    body->set_velocity(body->get_velocity() * factor);
    bounces += 1;
    if (bounces >= maxBounces)
        CorvaEngine::Object::Destroy(get_gameObject());
}

void ThrownStone::OnDrawGizmos()
{
    CorvaEngine::Gizmos::set_color(Color::magenta());
    CorvaEngine::Gizmos::DrawWireSphere(get_transform()->get_position(), kGizmoRadius);
}

void ThrownStone::Register(Nakri::ImageBuilder& image)
{
    // Marks the state of a single flight, which is not stored; the fields without it are the
    // stone's settings.
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<ThrownStone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("body", &ThrownStone::body, kHidden)
        .Field("cachedTransform", &ThrownStone::cachedTransform, kHidden)
        .Field("lastTrailPosition", &ThrownStone::lastTrailPosition, kHidden)
        .Field("heightSpeed", &ThrownStone::heightSpeed, kHidden)
        .Field("height", &ThrownStone::height, kHidden)
        .Field("bounces", &ThrownStone::bounces, kHidden)
        .Field("launchForce", &ThrownStone::launchForce)
        .Field("maxBounces", &ThrownStone::maxBounces)
        .Field("gravity", &ThrownStone::gravity)
        .Field("launchHeight", &ThrownStone::launchHeight)
        .Field("floorRestitution", &ThrownStone::floorRestitution)
        .Field("wallSpeedFactor", &ThrownStone::wallSpeedFactor)
        .Field("floorSpeedFactor", &ThrownStone::floorSpeedFactor)
        .Field("wallRays", &ThrownStone::wallRays)
        .Field("wallEnergy", &ThrownStone::wallEnergy)
        .Field("floorRays", &ThrownStone::floorRays)
        .Field("floorEnergy", &ThrownStone::floorEnergy)
        .Field("trailEnergy", &ThrownStone::trailEnergy)
        .Field("trailTimer", &ThrownStone::trailTimer, kHidden)
        .Field("trailInterval", &ThrownStone::trailInterval)
        .Field("trailSpread", &ThrownStone::trailSpread)
        .Field("wallClips", &ThrownStone::wallClips)
        .Field("floorClips", &ThrownStone::floorClips)
        .Field("game", &ThrownStone::game)
        .Field("hapticDone", &ThrownStone::hapticDone, kHidden)
        .Method<&ThrownStone::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&ThrownStone::Launch>("Launch")
        .Method<&ThrownStone::FixedUpdate>("FixedUpdate", Nakri::kMethodPrivate)
        .Method<&ThrownStone::OnCollisionEnter2D>("OnCollisionEnter2D", Nakri::kMethodPrivate)
        .Method<&ThrownStone::OnDrawGizmos>("OnDrawGizmos", Nakri::kMethodPrivate);
}
} // namespace Game
