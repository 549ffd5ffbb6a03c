#include "Game/Scripts/Levels/LevelScripts.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/ScriptedLevels.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Managed/CorvaEngine/Random.h"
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
constinit Nakri::ClassInfo PushLevel::s_Class{Nakri::DescribeClass<PushLevel>("", "PushLevel")};

namespace
{
constexpr float kAppearTime = 2.0f;
constexpr float kShake = 2.0f;
} // namespace

// The patrol.

void PatrolLevel::Begin()
{
    Level::Begin();
    LevelManager* manager = game->levelManager.Get();
    guard = manager->GetObjectComponent<Listener>(String::New(GameLiterals::PatrolGuardName));
    if (!guard)
        Nakri::RaiseNullReferenceException("The patrol's guard object has no listener");
    guard->deaf = true;
    guard->SetListening(false);
    guard->maxSpeed = guardSpeed;
    guard->acceleration = 100.0f;
    pointA = manager->GetObjectPosition(String::New(GameLiterals::PatrolPointA));
    pointB = manager->GetObjectPosition(String::New(GameLiterals::PatrolPointB));
    pointC = manager->GetObjectPosition(String::New(GameLiterals::PatrolPointC));
    NamedAreaOf(this, GameLiterals::PatrolStartArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<PatrolLevel>(target)->OnStartArea(); }));
}

void PatrolLevel::OnStartArea()
{
    guard->Appear(kAppearTime);
    guard->SetListening(true);
    guard->StartCoroutine(PatrolRoutine());
}

Nakri::ScriptCoroutine PatrolLevel::PatrolRoutine()
{
    auto near = [this](Vector3 point)
    { return Vector3::Distance(guard->get_transform()->get_position(), point) <= kNearPoint; };
    guard->SetTarget(true, pointA);
    while (!near(pointA))
        co_yield nullptr;
    guard->SetTarget(true, pointB);
    while (!near(pointB))
        co_yield nullptr;
    co_yield WaitForSeconds::New(4.0f);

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
        if (noticed)
            co_return;
        guard->SetTarget(true, pointB);
        while (!near(pointB))
            co_yield nullptr;
        co_yield WaitForSeconds::New(1.0f + 3.0f * CorvaEngine::Random::get_value());
        laps += 1;
        // In hard mode the patrol goes on for ever.
        if (laps > kNormalLaps && GameData::get_Instance()->get_Mode() == 0)
        {
            guard->Vanish(kAppearTime);
            co_yield WaitForSeconds::New(2.0f);
            guard->SetListening(false);
            co_return;
        }
    }
}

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
    blockBody->set_gravityScale(0.0f);
    blockBody->set_drag(kBlockDrag);
}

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
