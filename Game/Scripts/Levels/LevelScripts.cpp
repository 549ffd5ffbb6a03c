/*
 * Runs three scripted levels on top of Level: a guard's patrol, a finale with two chasers and a
 * keeper, and a block drawn along beside the player. Each Begin calls Level::Begin and then looks
 * up built objects by name, so the level must be built first. In the patrol and the finale, player
 * areas call handlers that start coroutines or switch listeners, while Update steers the actors
 * from what Begin and the coroutines left in the fields. The finale's light routine also creates
 * the light that its ending routine grows. The push level has no areas and works through Update
 * alone.
 */
#include "Game/Scripts/Levels/LevelScripts.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/ScriptedLevels.h"
#include "Game/Scripts/Levels/SmallComponents.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::WaitForSeconds;
using System::String;

constinit Nakri::ClassInfo PatrolLevel::s_Class{Nakri::DescribeClass<PatrolLevel>("", "PatrolLevel")};
constinit Nakri::ClassInfo FinaleLevel::s_Class{Nakri::DescribeClass<FinaleLevel>("", "FinaleLevel")};
constinit Nakri::ClassInfo PushLevel::s_Class{Nakri::DescribeClass<PushLevel>("", "PushLevel")};

namespace
{
// Passed to both Appear and Vanish, by the patrol and the finale alike.
constexpr float kScriptAppearTime = 2.0f;
constexpr float kShake = 2.0f;
} // namespace

// The patrol.

void PatrolLevel::Begin()
{
    Level::Begin();
    LevelManager* manager = game->levelManager.Get();
    // A missing object already raises inside GetObject, so the check below is for an object that
    // exists but carries no Listener.
    guard = manager->GetObjectComponent<Listener>(String::New(GameLiterals::PatrolGuardName));
    if (!guard)
        Nakri::RaiseNullReferenceException("The patrol's guard object has no listener");
    // Stays set until PatrolRoutine clears it after the first stop at point B, so the walk in from
    // A to B is made deaf.
    guard->deaf = true;
    guard->SetListening(false);
    guard->maxSpeed = guardSpeed;
    // High for the scripted walk in; PatrolRoutine lowers it to 0.15 before the laps begin.
    guard->acceleration = 100.0f;
    pointA = manager->GetObjectPosition(String::New(GameLiterals::PatrolPointA));
    pointB = manager->GetObjectPosition(String::New(GameLiterals::PatrolPointB));
    pointC = manager->GetObjectPosition(String::New(GameLiterals::PatrolPointC));
    // The lambda captures nothing: the level travels as the handler's target and is cast back when
    // the area reports the player.
    NamedAreaOf(this, GameLiterals::PatrolStartArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<PatrolLevel>(target)->OnStartArea(); }));
}

void PatrolLevel::OnStartArea()
{
    guard->Appear(kScriptAppearTime);
    guard->SetListening(true);
    // The guard hosts the coroutine, not the level, although the routine reads and writes the
    // level's fields.
    guard->StartCoroutine(PatrolRoutine());
}

// Walks A to B once, then laps from B to C and back. Each leg sets a target and then yields once
// per frame until the guard is near it. The notice flag is read only at the top of a lap and after
// the wait at C; during a leg it is Update that turns the guard by setting a new target.
Nakri::ScriptCoroutine PatrolLevel::PatrolRoutine()
{
    // Measured afresh on each call from the guard's current position; a distance of exactly
    // kNearPoint counts as arrived.
    auto near = [this](Vector3 point)
    { return Vector3::Distance(guard->get_transform()->get_position(), point) <= kNearPoint; };
    guard->SetTarget(true, pointA);
    while (!near(pointA))
        co_yield nullptr;
    guard->SetTarget(true, pointB);
    while (!near(pointB))
        co_yield nullptr;
    co_yield WaitForSeconds::New(4.0f);

    // From here on the guard is slow to change speed and no longer deaf; both changes wait until
    // the entry walk and its 4 second stop are over.
    guard->acceleration = 0.15f;
    guard->deaf = false;
    int32_t laps = 0;
    for (;;)
    {
        if (noticed)
            co_return;
        guard->SetTarget(true, pointC);
        while (!near(pointC))
            co_yield nullptr;
        co_yield WaitForSeconds::New(GameData::get_Instance()->get_Mode() == 1 ? waitHard : waitNormal);
        // Checked again because the player may have been noticed during the wait; going on would
        // send the guard back to B against Update's target.
        if (noticed)
            co_return;
        guard->SetTarget(true, pointB);
        while (!near(pointB))
            co_yield nullptr;
        // Varies the stop at B: a random value of 0 gives 1 second, 0.5 gives 2.5 and 1 gives 4.
        co_yield WaitForSeconds::New(1.0f + 3.0f * CorvaEngine::Random::get_value());
        // Counted before the test below, so in mode 0 the guard leaves at the end of lap
        // kNormalLaps + 1, not kNormalLaps.
        laps += 1;
        // In hard mode the patrol goes on for ever.
        if (laps > kNormalLaps && GameData::get_Instance()->get_Mode() == 0)
        {
            guard->Vanish(kScriptAppearTime);
            co_yield WaitForSeconds::New(2.0f);
            guard->SetListening(false);
            co_return;
        }
    }
}

// Turns a followed sound into a lasting chase. The flag is never cleared here, so the flash and
// the shake happen once, while the player's position is set as target again on each later frame.
void PatrolLevel::Update()
{
    if (!guard || !game)
        return;
    if (guard->followedSoundTime > 0.0f && !noticed)
    {
        noticed = true;
        guard->Flash();
        if (game->cameraShake)
            game->cameraShake->Shake(kShake, kShake);
    }
    if (noticed && game->player)
        guard->SetTarget(false, game->player->get_transform()->get_position());
}

// The finale.

namespace
{
using TweenEngine::EaseType;

// A factor on the chasers' alert radius: a radius of 4 becomes 5.
constexpr float kRadiusGrowth = 1.25f;
// Also a factor, not an acceleration: Begin multiplies the keeper's own value by it.
constexpr float kKeeperAcceleration = 10.0f;
constexpr float kOpeningWait = 1.0f;
constexpr float kKeeperFlashWait = 15.0f;
constexpr float kKeeperZoneWait = 1.0f;
constexpr float kHudFade = 2.0f;
constexpr EaseType kScriptHudEase = EaseType(17);
constexpr float kKeeperVanish = 4.0f;
constexpr float kLightGrowTime = 3.0f;
constexpr float kLightSoundFadeIn = 4.0f;
constexpr float kLightSoundFadeOut = 6.0f;
constexpr float kLightFinalGrowTime = 6.0f;
constexpr EaseType kLightFinalEase = EaseType(7);
constexpr float kWhiteFade = 3.0f;
constexpr float kCoverWait = 3.0f;
constexpr EaseType kScriptCoverEase = EaseType(8);

// Finds a listener that must be there. GetObject raises for a missing name and this raises for a
// missing component, so callers can use the result unchecked and either failure names the object.
template <class T> T* ListenerNamed(LevelManager* manager, const char* name)
{
    T* found = manager->GetObjectComponent<T>(String::New(name));
    if (found == nullptr)
    {
        const std::string message = std::string("The level object '") + name + "' has no listener";
        Nakri::RaiseNullReferenceException(message.c_str());
    }
    return found;
}

} // namespace

void FinaleLevel::Begin()
{
    Level::Begin();
    NamedAreaOf(this, GameLiterals::FinaleKeeperArrivalArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<FinaleLevel>(target)->OnKeeperArrival(); }));
    NamedAreaOf(this, GameLiterals::FinaleKeeperSentArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<FinaleLevel>(target)->OnKeeperSent(); }));
    NamedAreaOf(this, GameLiterals::FinaleLightArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<FinaleLevel>(target)->OnLight(); }));
    NamedAreaOf(this, GameLiterals::FinaleEndArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<FinaleLevel>(target)->OnEnding(); }));
    LevelManager* manager = game->levelManager.Get();
    chaserA = ListenerNamed<Listener>(manager, GameLiterals::FinaleChaserA);
    chaserB = ListenerNamed<Listener>(manager, GameLiterals::FinaleChaserB);
    keeper = ListenerNamed<Listener>(manager, GameLiterals::FinaleKeeper);
    // All three start silent; the chasers are switched on by OpeningRoutine and the keeper by
    // OnKeeperArrival.
    for (Listener* listener : {chaserA.Get(), chaserB.Get(), keeper.Get()})
        listener->SetListening(false);
    keeper->acceleration *= kKeeperAcceleration;
    for (Listener* chaser : {chaserA.Get(), chaserB.Get()})
    {
        chaser->alertRadius *= kRadiusGrowth;
        // SetRadius is given the value just enlarged, so the radius in use and alertRadius agree.
        chaser->SetRadius(chaser->alertRadius);
    }
    // The starting gap along x, taken from the first chaser but used for both. With the player at
    // 10 and that chaser at 4 it is 6. The player must already be in place when Begin runs.
    chaseOffset = game->player->get_transform()->get_position().x - chaserA->get_transform()->get_position().x;
    stopPoint = manager->GetObjectPosition(String::New(GameLiterals::FinaleStopPoint));
    keeperPoint = manager->GetObjectPosition(String::New(GameLiterals::FinaleKeeperPoint));
    StartCoroutine(OpeningRoutine());
}

Nakri::ScriptCoroutine FinaleLevel::OpeningRoutine()
{
    co_yield WaitForSeconds::New(kOpeningWait);
    for (Listener* chaser : {chaserA.Get(), chaserB.Get()})
    {
        chaser->Appear(kScriptAppearTime);
        // Listening starts right after the Appear call, without waiting for the appearance time to
        // pass.
        chaser->SetListening(true);
    }
}

void FinaleLevel::Update()
{
    // The chasers are empty until Begin has found them, and the player may be gone.
    if (!chaserA || !chaserB || !game || !game->player)
        return;
    const float playerX = game->player->get_transform()->get_position().x;
    // From behind, never back, never past the stop point.
    for (Listener* chaser : {chaserA.Get(), chaserB.Get()})
    {
        const Vector3 at = chaser->get_transform()->get_position();
        // The chaser's own x is the lower bound, so a player who turns back cannot draw it back.
        // With an offset of 6, a player at 15 gives a target of 9; if the player returns to 12,
        // the result 6 is raised to the chaser's current 9. This expects the stop point to lie at
        // a larger x than the chasers.
        const float x = CorvaEngine::Mathf::Clamp(playerX - chaseOffset, at.x, stopPoint.x);
        chaser->SetTarget(false, Vector3(x, at.y, at.z));
    }
}

void FinaleLevel::OnKeeperArrival()
{
    keeper->Appear(kScriptAppearTime);
    keeper->SetListening(true);
}

void FinaleLevel::OnKeeperSent()
{
    if (keeperSent)
        return;
    // Set before the routine starts, so entering the area again cannot start a second countdown.
    keeperSent = true;
    keeper->SetTarget(true, keeperPoint);
    StartCoroutine(KeeperRoutine());
}

// Runs 16 seconds in all from the sending: 15 until the flash and shake, then 1 more before the
// zone is activated.
Nakri::ScriptCoroutine FinaleLevel::KeeperRoutine()
{
    co_yield WaitForSeconds::New(kKeeperFlashWait);
    keeper->Flash();
    if (game->cameraShake)
        game->cameraShake->Shake(kShake, kShake);
    co_yield WaitForSeconds::New(kKeeperZoneWait);
    NamedZoneOf(this, GameLiterals::FinaleKeeperZone)->StartActivation();
}

void FinaleLevel::OnLight()
{
    StartCoroutine(LightRoutine());
}

// Clears the HUD first, then swaps the keeper for the light. The light object exists only after
// the HUD fade of 2 seconds, and EndingRoutine depends on it.
Nakri::ScriptCoroutine FinaleLevel::LightRoutine()
{
    CorvaEngine::GameObject* hud = game->hud.operator->();
    GameUtil::FadeAlpha(hud, kScriptHudEase, true, true, 0.0f, kHudFade);
    // Switched off at once, so the HUD's collider takes no part while the picture is still fading.
    if (auto* collider = hud->GetComponent<CorvaEngine::Collider>(); CorvaEngine::Object::IsAlive(collider))
        collider->set_enabled(false);
    co_yield WaitForSeconds::New(kHudFade);
    keeper->Vanish(kKeeperVanish);
    NamedZoneOf(this, GameLiterals::FinaleLightZone)->StartActivation();
    CorvaEngine::Transform* point =
        game->levelManager->GetObject(String::New(GameLiterals::FinaleLightPoint))->get_transform();
    light = Nakri::Cast<CorvaEngine::GameObject>(
        CorvaEngine::Object::Instantiate(lightPrefab.operator->(), point->get_position(), point->get_localRotation()));
    CorvaEngine::Transform* lit = light->get_transform();
    // Starts with no height or depth, so the tween opens the light from a flat line to 69 by 69
    // while it lengthens from 400 to 500.
    lit->set_localScale(Vector3(400.0f, 0.0f, 0.0f));
    GameUtil::TweenScale(lit, EaseType(0), 500.0f, 69.0f, 69.0f, kLightGrowTime);
    lightSource = GameAudio::get_Instance()->PlayLoop(lightClip.Get());
    if (lightSource != nullptr)
    {
        // Silenced before the fade in, so the loop is not heard at its starting volume.
        lightSource->SetVolume(0.0f);
        lightSource->FadeIn(0, kLightSoundFadeIn);
    }
    // The music and the keeper's loop fade over the same 4 seconds as the keeper itself, so they
    // end together.
    Music::Stop(false, kKeeperVanish);
    if (keeper->loopSource != nullptr)
        keeper->loopSource->FadeOut(true, kKeeperVanish);
}

void FinaleLevel::OnEnding()
{
    StartCoroutine(EndingRoutine());
}

// Slows the game along a curve, whitens the screen, shows the cover and finishes the game. The
// light from LightRoutine must already exist. A missing curve raises before anything has been
// changed.
Nakri::ScriptCoroutine FinaleLevel::EndingRoutine()
{
    if (slowCurve == nullptr)
        Nakri::RaiseNullReferenceException("The finale has no slow-down curve");
    // Real time, because the loop below lowers the time scale: a scaled clock would slow down with
    // it and stand still at 0, and the loop would not end.
    const float start = CorvaEngine::Time::get_realtimeSinceStartup();
    GameUtil::TweenScale(light->get_transform(), kLightFinalEase, 500.0f, 550.0f, 550.0f, kLightFinalGrowTime);
    for (float passed = 0.0f; passed < slowDuration + endDelay;
         passed = CorvaEngine::Time::get_realtimeSinceStartup() - start)
    {
        // Passes 1 during the end delay: with a duration of 4 and a delay of 2, 5 seconds in reads
        // the curve at 1.25. A curve value of 0.25 gives a time scale of 0.75, and values above 1
        // are held at 0 rather than going negative.
        const float s = slowCurve->Evaluate(passed / slowDuration);
        CorvaEngine::Time::set_timeScale(std::max(0.0f, 1.0f - s));
        co_yield nullptr;
    }
    // With the list empty, LevelManager::Update has no rays left to tick.
    game->levelManager->rays->Clear();
    game->player->get_gameObject()->SetActive(false);
    // The rig stops following the (hidden) player.
    if (auto* follow = game->cameraRig->GetComponent<SmoothFollow>())
        follow->set_enabled(false);
    // Restored before the fades and waits that follow, since a wait counted in scaled time would
    // never finish at 0.
    CorvaEngine::Time::set_timeScale(1.0f);
    game->fader->FadeIn(1.0f, 1.0f, 1.0f, 1.0f, kWhiteFade);
    if (lightSource != nullptr)
        lightSource->FadeOut(true, kLightSoundFadeOut);
    co_yield WaitForSeconds::New(kWhiteFade);
    PixToolkit::PixBaseSprite* cover = game->screenCover.operator->();
    // Made transparent before it is activated, so the cover does not show at full strength for a
    // frame.
    IAlphaTarget::SetAlphaOf(cover, 0.0f);
    cover->get_gameObject()->SetActive(true);
    GameUtil::TweenAlpha(cover, kScriptCoverEase, 1.0f, kCoverWait);
    co_yield WaitForSeconds::New(kCoverWait);
    game->FinishGame();
}

// Stops the light's loop if the level goes away while it is held; both the wrapper and its engine
// source must still be there.
void FinaleLevel::OnDestroy()
{
    if (lightSource != nullptr && lightSource->source)
        lightSource->Stop();
}

float FinaleLevel::get_TimeScale() const
{
    return CorvaEngine::Time::get_timeScale();
}

// Changes the engine's time scale for the whole game, not for this level alone; while
// EndingRoutine is slowing time, it overwrites the value each frame.
void FinaleLevel::set_TimeScale(float value)
{
    CorvaEngine::Time::set_timeScale(value);
}

// The push block.

void PushLevel::Begin()
{
    Level::Begin();
    block = game->levelManager->GetObject(String::New(GameLiterals::PushBlockName));
    blockBody = block->AddComponent<CorvaEngine::Rigidbody2D>();
    if (!blockBody)
        Nakri::RaiseNullReferenceException("The push block takes no body");
    blockBody->set_mass(kBlockMass);
    blockBody->set_constraints(CorvaEngine::RigidbodyConstraints2D(4));
    // Without gravity the block is moved by the pull from Update, and the drag below keeps it from
    // swinging on.
    blockBody->set_gravityScale(0.0f);
    blockBody->set_drag(kBlockDrag);
}

// Pulls the block like a spring towards a point kOffset from the player, on the side where the
// block already is, so it is not drawn through the player. The force grows with the distance. Were
// kOffset 1, a player at x 10 and a block at 4 would give a goal of 9 and a pull of 5 before
// kForce. At equal x the goal lies on the positive side.
void PushLevel::Update()
{
    if (!blockBody || !game || !game->player)
        return;
    const Vector3 p = game->player->get_transform()->get_position();
    const Vector3 at = block->get_transform()->get_position();
    const Vector3 goal = p + Vector3(p.x > at.x ? -kOffset : kOffset, 0.0f, 0.0f);
    const Vector3 pull = goal - at;
    blockBody->AddForce(Vector2(pull.x, pull.y) * kForce);
}

void PatrolLevel::Register(Nakri::ImageBuilder& image)
{
    // Marks what the level works out while running as private and unserialized; the speed and the
    // two waits keep the default flags.
    constexpr uint32_t kState = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<PatrolLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("guard", &PatrolLevel::guard, kState)
        .Field("guardSpeed", &PatrolLevel::guardSpeed)
        .Field("waitNormal", &PatrolLevel::waitNormal)
        .Field("waitHard", &PatrolLevel::waitHard)
        .Field("pointA", &PatrolLevel::pointA, kState)
        .Field("pointB", &PatrolLevel::pointB, kState)
        .Field("pointC", &PatrolLevel::pointC, kState)
        .Field("noticed", &PatrolLevel::noticed, kState)
        .Method<&PatrolLevel::Begin>("Begin", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PatrolLevel::OnStartArea>("OnStartArea")
        .Method<&PatrolLevel::Update>("Update", Nakri::kMethodPrivate);
}

void FinaleLevel::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kState = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    // The prefab, clip, curve and timings are registered with default flags as the level's
    // settings, while found objects and progress use kState.
    image.Class<FinaleLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("lightPrefab", &FinaleLevel::lightPrefab)
        .Field("light", &FinaleLevel::light, kState)
        .Field("lightClip", &FinaleLevel::lightClip)
        .Field("lightSource", &FinaleLevel::lightSource, kState)
        .Field("slowDuration", &FinaleLevel::slowDuration)
        .Field("endDelay", &FinaleLevel::endDelay)
        .Field("slowCurve", &FinaleLevel::slowCurve)
        .Field("chaserA", &FinaleLevel::chaserA, kState)
        .Field("chaserB", &FinaleLevel::chaserB, kState)
        .Field("keeper", &FinaleLevel::keeper, kState)
        .Field("stopPoint", &FinaleLevel::stopPoint, kState)
        .Field("keeperPoint", &FinaleLevel::keeperPoint, kState)
        .Field("chaseOffset", &FinaleLevel::chaseOffset, kState)
        .Field("keeperSent", &FinaleLevel::keeperSent, kState)
        .Method<&FinaleLevel::Begin>("Begin", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&FinaleLevel::Update>("Update", Nakri::kMethodPrivate)
        .Method<&FinaleLevel::OnDestroy>("OnDestroy", Nakri::kMethodPrivate)
        .Method<&FinaleLevel::OnKeeperArrival>("OnKeeperArrival")
        .Method<&FinaleLevel::OnKeeperSent>("OnKeeperSent")
        .Method<&FinaleLevel::OnLight>("OnLight")
        .Method<&FinaleLevel::OnEnding>("OnEnding")
        .Method<&FinaleLevel::get_TimeScale>("get_TimeScale")
        .Method<&FinaleLevel::set_TimeScale>("set_TimeScale");
}

void PushLevel::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kState = Nakri::kFieldPrivate | Nakri::kFieldNotSerialized;
    image.Class<PushLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("block", &PushLevel::block, kState)
        .Field("blockBody", &PushLevel::blockBody, kState)
        .Method<&PushLevel::Begin>("Begin", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PushLevel::Update>("Update", Nakri::kMethodPrivate);
}
} // namespace Game
