// The player's areas, deaths and stones: exits, hazards, pickups, blue
// zones and the collectible, being crushed, the three death sequences, and
// throwing.

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/LevelZones.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/ThrowablePickup.h"
#include "Game/Scripts/Player/ThrownStone.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::GameObject;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
// Shared by every pulse emitted in this file, so changing it alters the blue-zone pulses and the
// death pulses together.
constexpr int32_t kPulseHits = 4;
constexpr int32_t kBlueZoneKind = 6;
constexpr int32_t kDeathKind = 3;
constexpr int32_t kHazardRays = 30;
constexpr float kHazardEnergy = 1.0f;
constexpr int32_t kFinalRays = 200;
constexpr float kFinalEnergy = 5.0f;
// Written over the life that SpawnFootprint gave the print, so the one left at a death has its own
// lifetime.
constexpr float kDeathFootprintLife = 100.0f;
constexpr float kCrushShake = 1.0f;
constexpr float kCrushShakeTime = 1.5f;
// Seconds between the last sound and the controller's restart.
constexpr float kAfterDeathSound = 1.0f;
constexpr int32_t kDeathHaptic = 2;
constexpr float kMessageSeconds = 3.0f;
constexpr float kThrowSpeed = 10.0f;

System::String* Text(const char* utf8)
{
    return System::String::New(utf8);
}

Vector2 Flat(Vector3 v)
{
    return Vector2(v.x, v.y);
}

// Turns a null into the managed null-reference exception and hands any other value straight back,
// so it can wrap an expression in place.
template <class T> T* Required(T* value)
{
    if (value == nullptr)
        Nakri::RaiseNullReferenceException();
    return value;
}

// Overwrites both amount and timer, so a new shake replaces one still running instead of adding to
// it.
void Shake(GameController* game, float amount, float seconds)
{
    CameraShake* shake = game->cameraShake.operator->();
    shake->amount = Vector2(amount, amount);
    shake->timer = seconds;
}
} // namespace

// The position is read once, so every area is tested against the same point even if an earlier hit
// moves or kills the player. No hit returns early: after an exit or a death the remaining lists
// are still walked.
void PlayerController::CheckAreas()
{
    const Vector2 p = Position();
    LevelManager* levelManager = game->levelManager.operator->();
    // The loop goes on over the other exits once one completes the level.
    auto* exits = Required(levelManager->whiteZones.Get());
    for (int32_t i = 0; i < exits->Count(); ++i)
    {
        WhiteZone* zone = Required((*exits)[i]);
        if (zone->area.Contains(p) && zone->active)
        {
            game->CompleteLevel();
            set_enabled(false);
        }
    }
    auto* hazards = Required(levelManager->hazardAreas.Get());
    for (int32_t i = 0; i < hazards->Count(); ++i)
    {
        // With overlapping hazards the first in list order is the killer, because Die ignores
        // later calls. Kind 1 makes DeathRoutine fetch the HazardArea back from the object passed
        // here.
        HazardArea* hazard = Required((*hazards)[i]);
        if (hazard->rect.Contains(p) && hazard->on)
            Die(1, hazard->get_gameObject());
    }
    // A collected pickup leaves the list: the next one moves into its index.
    auto* pickups = Required(levelManager->pickups.Get());
    for (int32_t i = 0; i < pickups->Count(); ++i)
    {
        ThrowablePickup* pickup = Required((*pickups)[i]);
        if (pickup->area.Contains(p))
        {
            // Collect has to take the pickup off the list. With two pickups under the player, the
            // first goes from index 0, the second drops into 0, and i steps to -1 and back to 0 to
            // test it. If the pickup stayed listed, the loop would test the same index for ever.
            pickup->Collect(this);
            --i;
        }
    }
    CheckBlueZones(p);
    auto* collectibles = Required(levelManager->collectibles.Get());
    for (int32_t i = 0; i < collectibles->Count(); ++i)
    {
        CollectibleArea* area = Required((*collectibles)[i]);
        if (area->rect.Contains(p))
            area->Trigger(this);
    }
}

// Compares this check with the last one and acts only on a change. Overlapping zones count as one,
// and stepping straight from one zone into another causes neither a leave nor an enter. A zone
// that turns inactive around the player counts as leaving.
void PlayerController::CheckBlueZones(Vector2 position)
{
    const bool was = inBlueZone;
    inBlueZone = false;
    auto* zones = Required(game->levelManager->blueZones.Get());
    for (int32_t i = 0; i < zones->Count(); ++i)
    {
        BlueZone* zone = Required((*zones)[i]);
        if (zone->active && zone->area.Contains(position))
        {
            inBlueZone = true;
            break;
        }
    }
    if (!was && inBlueZone)
        EnterBlueZone();
    else if (was && !inBlueZone)
        LeaveBlueZone();
}

void PlayerController::EnterBlueZone()
{
    GameAudio::get_Instance()->Play(enterBlueZoneClip.Get());
    // Scaled from the base values and not from the current ones, so repeated visits cannot
    // compound the factors.
    moveForce = baseMoveForce * blueZoneForceFactor;
    walkStepInterval = baseWalkStepInterval * blueZoneIntervalFactor;
    sneakStepInterval = baseSneakStepInterval * blueZoneIntervalFactor;
    const Vector2 p = Position();
    const Color colour = game->echoSettings->walkColour;
    game->levelManager->EmitPulse(enterBlueZoneRays, kPulseHits, kBlueZoneKind, p.x, p.y, enterBlueZoneEnergy, colour.r,
                                  colour.g, colour.b, colour.a);
}

void PlayerController::LeaveBlueZone()
{
    GameAudio::get_Instance()->Play(leaveBlueZoneClip.Get());
    // Copies the base values back instead of dividing by the factors, so no rounding builds up and
    // a factor of zero does no harm.
    moveForce = baseMoveForce;
    walkStepInterval = baseWalkStepInterval;
    sneakStepInterval = baseSneakStepInterval;
    const Vector2 p = Position();
    const Color colour = game->echoSettings->walkColour;
    game->levelManager->EmitPulse(leaveBlueZoneRays, kPulseHits, kBlueZoneKind, p.x, p.y, leaveBlueZoneEnergy, colour.r,
                                  colour.g, colour.b, colour.a);
}

// Adds to a running sum of normals, and the average covers all contacts added since it was last
// cleared. Normals (1,0) and (-1,0) average to length 0, which is below a positive crushThreshold
// and means a squeeze; two of (1,0) average to length 1. At least two contacts and one tagged
// crusher are also needed.
void PlayerController::OnCollisionStay2D(CorvaEngine::Collision2D* collision)
{
    Required(collision);
    Nakri::Array<CorvaEngine::ContactPoint2D>* contacts = collision->get_contacts();
    if (contacts != nullptr && contacts->GetLength() > 0)
    {
        // Only the first contact point of a collision counts, so a body touching at many points
        // weighs no more than one touching at a single point.
        contactNormalSum = contactNormalSum + (*contacts)[0].get_normal();
        contactCount += 1;
    }
    GameObject* other = collision->get_gameObject();
    if (CorvaEngine::Ref<GameObject>(other) && other->CompareTag(Text(GameLiterals::CrusherTag)))
        Required(crushers)->Add(other);
    // Opposite pushes cancel in the averaged normal; one side's does not.
    if (contactCount < 2 || (contactNormalSum / float(contactCount)).get_magnitude() >= crushThreshold ||
        crushers->Count() == 0)
        return;
    // The first crusher is named as the killer, though DeathRoutine does not read the killer for
    // kind 2. Further collision calls get here again, and Die then returns at once.
    PlayerController::Of(game.Get())->Die(2, (*crushers)[0]);
    for (int32_t i = 0; i < crushers->Count(); ++i)
    {
        // Crushers without a PathMover are passed over; the others have theirs disabled.
        CorvaEngine::Ref<PathMover> mover((*crushers)[i]->GetComponent<PathMover>());
        if (mover)
            mover->set_enabled(false);
    }
}

// The first call decides the kind and the killer; later ones return before the haptic, so a death
// plays only one sequence.
void PlayerController::Die(int32_t deathKind, GameObject* killer)
{
    if (dead)
        return;
    if (!GameData::get_Instance()->get_HapticsOff())
        HapticFeedback::Impact(kDeathHaptic);
    // Set before the coroutine starts, so that any later call to Die is turned away. Throw refuses
    // from here on as well.
    dead = true;
    game->hud->SetActive(false);
    StartCoroutine(DeathRoutine(deathKind, killer));
}

// Kinds 0 and 1 push the player, wait, play a second sound and leave time for it. They need a
// killer, and kind 1 needs one with a HazardArea. Kind 2 and unknown kinds go straight to the
// shared ending: final pulse, wait, OnPlayerDied.
Nakri::ScriptCoroutine PlayerController::DeathRoutine(int32_t deathKind, GameObject* killer)
{
    const EchoSettings* settings = game->echoSettings.operator->();
    Footprint* footprint = SpawnFootprint(stepCount % 2 == 0, false, 1.0f, settings->screamColour);
    footprint->lifeLeft = kDeathFootprintLife;
    float wait = 0.0f;
    GameAudio* audio = GameAudio::get_Instance();
    const Vector2 p = Position();
    switch (deathKind)
    {
    case 0:
        Shake(game.Get(), caughtShake, caughtShakeTime);
        // Points from the player towards the killer. With the player at (0,0) and the killer at
        // (3,4) it is (0.6,0.8) times caughtImpulse, whatever the distance.
        pendingImpulse = (Flat(Required(killer)->get_transform()->get_position()) - p).get_normalized() * caughtImpulse;
        co_yield CorvaEngine::WaitForSeconds::New(caughtDelay);
        audio->Play(caughtClip.Get());
        wait = kAfterDeathSound;
        break;
    case 1:
    {
        audio->Play(zoneDeathClip.Get());
        const Color red = settings->redZoneColour;
        game->levelManager->EmitPulse(kHazardRays, kPulseHits, kDeathKind, p.x, p.y, kHazardEnergy, red.r, red.g, red.b,
                                      red.a);
        Shake(game.Get(), zoneDeathShake, zoneDeathShakeTime);
        CorvaEngine::Ref<HazardArea> hazard(Required(killer)->GetComponent<HazardArea>());
        // Pulls towards the centre of the hazard's rectangle, which need not be where its object
        // stands.
        pendingImpulse = (hazard->rect.get_center() - p).get_normalized() * zoneDeathImpulse;
        co_yield CorvaEngine::WaitForSeconds::New(zoneDeathDelay);
        audio->Play(zoneDeathClipB.Get());
        wait = kAfterDeathSound;
        break;
    }
    case 2:
        audio->Play(crushClipA.Get());
        audio->Play(crushClipB.Get());
        Shake(game.Get(), kCrushShake, kCrushShakeTime);
        break;
    default:
        break;
    }
    // The last pulse leaves from where the figure is now.
    const Vector2 at = Position();
    const Color scream = settings->screamColour;
    game->levelManager->EmitPulse(kFinalRays, kPulseHits, kDeathKind, at.x, at.y, kFinalEnergy, scream.r, scream.g,
                                  scream.b, scream.a);
    // For a crush the wait is still 0, but the routine yields here all the same before it reports
    // the death.
    co_yield CorvaEngine::WaitForSeconds::New(wait);
    game->OnPlayerDied();
}

// Returns false, with no stone spent, when the player is dead or has none left. Only the direction
// matters: (3,4) and (0.3,0.4) both launch at (6,8).
bool PlayerController::Throw(Vector2 direction)
{
    if (dead || stones <= 0)
        return false;
    stones -= 1;
    const Vector3 at = get_transform()->get_position();
    GameObject* clone = Nakri::Cast<GameObject>(CorvaEngine::Object::Instantiate(
        CorvaEngine::Ref<GameObject>(stonePrefab).Get(), at, CorvaEngine::Quaternion::get_identity()));
    // Switched on explicitly, so the prefab itself may be kept inactive.
    CorvaEngine::Ref<GameObject>(clone)->SetActive(true);
    CorvaEngine::Ref<ThrownStone> stone(clone->GetComponent<ThrownStone>());
    stone->Launch(Flat(at), direction.get_normalized() * kThrowSpeed);
    Required(thrownStones)->Add(stone.Get());
    GameAudio::get_Instance()->Play(throwClip.Get());
    return true;
}

// Adds the count with no upper limit. The message is looked up by key at each call and is the same
// for any count.
void PlayerController::AddThrowables(int32_t count)
{
    stones += count;
    GameAudio::get_Instance()->Play(pickupClip.Get());
    System::String* text = Localization::Translate(Text(GameLiterals::PickupMessageKey));
    MessageDisplay* display = game->messageDisplay.operator->();
    display->Show(Text(""), true, -1.0f);
    display->Show(text, false, kMessageSeconds);
}
} // namespace Game
