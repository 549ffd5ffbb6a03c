/*
 * Turns the movement of a level object into footsteps, whatever it is that moves it. Begin copies
 * the player's step settings once and sets the starting position. Update then measures the
 * distance covered each frame and calls Step when a step length is used up. Step emits a pulse at
 * the foot, picks a clip and plays it according to where the player is, and its counter decides
 * which foot comes next. Die produces the effects of a death and changes nothing in the walker
 * itself.
 */
#include "Game/Scripts/Player/Walker.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Levels/AudioFalloff.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/StepClips.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Color;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo Walker::s_Class{Nakri::DescribeClass<Walker>("", "Walker")};

namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kDeathShakeAmount = 2.0f;
constexpr float kDeathShakeTime = 2.0f;
constexpr int32_t kScreamRays = 200;
constexpr int32_t kScreamHits = 4;
constexpr int32_t kScreamKind = 3;
constexpr float kScreamEnergy = 5.0f;

Vector2 WalkerFlat(Vector3 v)
{
    return Vector2(v.x, v.y);
}
} // namespace

// Replaces values set on the component with the player's, so the player must already be set up;
// later changes to its numbers do not reach the walker. stepLength is not among them and stays the
// walker's own. Setting lastPosition here keeps the first Update from counting the way from the
// default position as travel.
void Walker::Begin()
{
    lastPosition = WalkerFlat(get_transform()->get_position());
    distanceLeft = stepLength;
    PlayerController* player = PlayerController::Of(game.operator->());
    stepRays = player->stepRays;
    stepEnergy = player->stepEnergy;
    footOffset = player->footOffset;
    stepPitchSpread = player->stepPitchSpread;
    sneakEnergyFactor = player->sneakEnergyFactor;
    sneakRayFactor = player->sneakRayFactor;
    leftStepClips = player->leftStepClips;
    rightStepClips = player->rightStepClips;
}

void Walker::Update()
{
    const Vector2 p = WalkerFlat(get_transform()->get_position());
    const Vector2 v = p - lastPosition;
    // With a step length of 1 and 0.4 travelled per frame the remainder goes 0.6, 0.2, -0.2, so
    // the third frame steps. The 0.2 overshoot is dropped by the reset.
    distanceLeft -= v.get_magnitude();
    // However far it went this frame, one step.
    if (distanceLeft < 0.0f)
    {
        Step(p, std::atan2(v.y, v.x));
        distanceLeft = stepLength;
    }
    lastPosition = p;
}

void Walker::Step(Vector2 position, float angle)
{
    // Even counts give foot 1 and odd counts foot 0, so the first step is foot 1, which takes its
    // sound from leftStepClips.
    const int32_t foot = stepCount % 2 == 0 ? 1 : 0;
    const Vector3 f = FootPosition(foot, position, angle, 1.0f);
    const EchoSettings* settings = levelManager->echoSettings.operator->();
    const Color colour = sneaking ? settings->sneakColour : settings->walkColour;
    const float energyFactor = sneaking ? sneakEnergyFactor : 1.0f;
    const float rayFactor = sneaking ? sneakRayFactor : 1.0f;
    const int32_t kind = sneaking ? 1 : 0;
    // The cast drops fractions: 20 rays at a factor of 0.5 give 10, and 21 give 10 as well.
    levelManager->EmitMovingPulse(int32_t(rayFactor * float(stepRays)), kind, f.x, f.y, energyFactor * stepEnergy,
                                  colour.r, colour.g, colour.b, colour.a, Vector2(0.0f, 0.0f));
    CorvaEngine::AudioClip* clip = PickClip(foot);
    // Walker minus player, so a positive x means the walker is to the player's right. Pan needs
    // that sign, while volume uses the plain distance.
    const Vector2 d = WalkerFlat(get_transform()->get_position()) -
                      WalkerFlat(PlayerController::Of(game.operator->())->get_transform()->get_position());
    // Checked on silent sneaking steps too, so a walker needs its falloff even if it never makes a
    // sound.
    if (falloff == nullptr)
        Nakri::RaiseNullReferenceException();
    const float pan = falloff->Pan(d.x);
    const float volume = falloff->Volume(d.get_magnitude());
    GameAudio::get_Instance()->PlayClip(clip, volume,
                                        1.0f + CorvaEngine::Random::Range(-stepPitchSpread, stepPitchSpread), pan);
    // A sneaking step stores null here, so the next audible step may use any clip.
    lastClip = clip;
    stepCount += 1;
}

CorvaEngine::AudioClip* Walker::PickClip(int32_t foot)
{
    // A sneaking walker's steps are silent.
    if (sneaking)
        return nullptr;
    return DrawStepClip(foot == 1 ? leftStepClips : rightStepClips, lastClip.Get());
}

Vector3 Walker::FootPosition(int32_t foot, Vector2 position, float angle, float scale)
{
    // A quarter turn from the heading, or the opposite side when mirrored. At the origin with
    // heading 0 and offset 0.5, foot 1 lands on (0, 0.5) and foot 0 on (0, -0.5); mirrored swaps
    // them.
    const float a = angle + (mirrored ? kPi : 0.0f) + kPi * 0.5f;
    Vector3 o(footOffset * scale * std::cos(a), footOffset * scale * std::sin(a), 0.0f);
    if (foot == 0)
        o = Vector3(-o.x, -o.y, -o.z);
    return Vector3(position.x + o.x, position.y + o.y, o.z);
}

void Walker::Die()
{
    game->cameraShake->Shake(kDeathShakeAmount, kDeathShakeTime);
    GameAudio* audio = GameAudio::get_Instance();
    audio->Play(deathClip.Get());
    // A level without listeners has no scream to play.
    const auto* listeners = levelManager->listeners.operator->();
    if (listeners->Count() > 0)
        audio->Play((*listeners)[0]->screamClip.Get());
    const Vector3 at = get_transform()->get_position();
    const Color scream = levelManager->echoSettings->screamColour;
    levelManager->EmitPulse(kScreamRays, kScreamHits, kScreamKind, at.x, at.y, kScreamEnergy, scream.r, scream.g,
                            scream.b, scream.a);
}

void Walker::Register(Nakri::ImageBuilder& image)
{
    // For state rebuilt while running: Begin sets the position and distance, and Step keeps the
    // count and last clip.
    constexpr auto kHidden = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<Walker>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelManager", &Walker::levelManager)
        .Field("game", &Walker::game)
        .Field("lastPosition", &Walker::lastPosition, kHidden)
        .Field("distanceLeft", &Walker::distanceLeft, kHidden)
        .Field("stepLength", &Walker::stepLength)
        .Field("sneaking", &Walker::sneaking)
        .Field("stepCount", &Walker::stepCount, kHidden)
        .Field("leftStepClips", &Walker::leftStepClips)
        .Field("rightStepClips", &Walker::rightStepClips)
        .Field("footOffset", &Walker::footOffset)
        .Field("stepPitchSpread", &Walker::stepPitchSpread)
        .Field("stepRays", &Walker::stepRays)
        .Field("stepEnergy", &Walker::stepEnergy)
        .Field("sneakEnergyFactor", &Walker::sneakEnergyFactor)
        .Field("sneakRayFactor", &Walker::sneakRayFactor)
        .Field("falloff", &Walker::falloff)
        .Field("mirrored", &Walker::mirrored)
        .Field("lastClip", &Walker::lastClip, kHidden)
        .Field("deathClip", &Walker::deathClip)
        .Method<&Walker::Begin>("Begin")
        .Method<&Walker::Update>("Update")
        .Method<&Walker::Step>("Step")
        .Method<&Walker::FootPosition>("FootPosition")
        .Method<&Walker::Die>("Die");
}
} // namespace Game
