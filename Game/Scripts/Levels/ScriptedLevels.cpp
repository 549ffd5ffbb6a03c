/*
 * Runs two scripted levels whose events begin when the player enters a named area. Each Begin
 * looks up its objects by name and subscribes a handler to that area. In the cutscene the handler
 * starts a coroutine that steers the figure through its path mover and the listener through
 * targets, pausing on timers, arrivals and distances. Update runs beside it and tests for a catch
 * once the coroutine has set watchCatch. Begin has to finish first, because the coroutine uses the
 * references and points it stores.
 */
#include "Game/Scripts/Levels/ScriptedLevels.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::WaitForSeconds;
using System::String;

constinit Nakri::ClassInfo ScriptedFigure::s_Class{Nakri::DescribeClass<ScriptedFigure>("", "ScriptedFigure")};
constinit Nakri::ClassInfo CutsceneLevel::s_Class{Nakri::DescribeClass<CutsceneLevel>("", "CutsceneLevel")};
constinit Nakri::ClassInfo EndingLevel::s_Class{Nakri::DescribeClass<EndingLevel>("", "EndingLevel")};
constinit Nakri::ClassInfo SimpleLevel::s_Class{Nakri::DescribeClass<SimpleLevel>("", "SimpleLevel")};

PlayerAreaTrigger* NamedAreaOf(Level* level, const char* name)
{
    // A null component is turned into a raise that names the object, so callers can use the result
    // without testing it.
    PlayerAreaTrigger* area = level->game->levelManager->GetObjectComponent<PlayerAreaTrigger>(String::New(name));
    if (area == nullptr)
    {
        const std::string message = std::string("The level object '") + name + "' has no player area";
        Nakri::RaiseNullReferenceException(message.c_str());
    }
    return area;
}

YellowZone* NamedZoneOf(Level* level, const char* name)
{
    // The lookup happens at the moment of activation, so a wrongly named zone shows up midway
    // through the cutscene and not in Begin.
    YellowZone* zone = level->game->levelManager->GetObjectComponent<YellowZone>(String::New(name));
    if (zone == nullptr)
    {
        const std::string message = std::string("The level object '") + name + "' has no yellow zone";
        Nakri::RaiseNullReferenceException(message.c_str());
    }
    return zone;
}

void ScriptedFigure::Caught()
{
    // Without a game or a camera shake the catch passes with no effect.
    if (game && game->cameraShake)
        game->cameraShake->Shake(kCaughtShake, kCaughtShakeTime);
}

// The cutscene.

void CutsceneLevel::Begin()
{
    // The base runs first; from here on game and its level manager must be set.
    Level::Begin();
    LevelManager* manager = game->levelManager.Get();
    // The level builder makes plain objects; the figure's behaviour is the
    // script's to give.
    CorvaEngine::GameObject* figureObject = manager->GetObject(String::New(GameLiterals::CutsceneFigureName));
    // A figure component already on the object is kept, along with its values; otherwise a new one
    // is added.
    figure = figureObject->GetComponent<ScriptedFigure>();
    if (!figure)
        figure = figureObject->AddComponent<ScriptedFigure>();
    // Caught reaches the camera shake through this reference, so it has to be set before Update
    // can report a catch.
    figure->game = game.Get();
    figureMover = figureObject->AddComponent<PathMover>();
    // Kept disabled until the coroutine has given it a first destination.
    figureMover->set_enabled(false);
    // The path is empty because the coroutine hands over destinations one at a time through
    // HeadFor.
    figureMover->Init(Nakri::NewArrayOrRaise<PathPoint*>(0), manager, figureObject->get_transform());

    listener = manager->GetObjectComponent<Listener>(String::New(GameLiterals::CutsceneListenerName));
    if (!listener)
        Nakri::RaiseNullReferenceException("The cutscene's listener object has no listener");
    // The listener is held back until the coroutine turns its listening on; deaf is not cleared
    // again in this class.
    listener->deaf = true;
    listener->SetListening(false);
    // This speed applies to the walk to the first point; the coroutine replaces it before the
    // second and third.
    listener->maxSpeed = listenerSpeed;
    listener->acceleration = kListenerAcceleration;

    pointA = manager->GetObjectPosition(String::New(GameLiterals::CutscenePointA));
    pointB = manager->GetObjectPosition(String::New(GameLiterals::CutscenePointB));
    pointC = manager->GetObjectPosition(String::New(GameLiterals::CutscenePointC));

    // The lambda captures nothing, so it converts to a plain function pointer; the level travels
    // as the delegate's target and is cast back on entry.
    NamedAreaOf(this, GameLiterals::CutsceneStartArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<CutsceneLevel>(target)->OnStartArea(); }));
}

void CutsceneLevel::OnStartArea()
{
    // On the listener, so that the sequence ends with it.
    if (listener)
        listener->StartCoroutine(CutsceneRoutine());
}

void CutsceneLevel::Update()
{
    // Until the coroutine arms the watch, coming close to the figure has no effect.
    if (!watchCatch || !listener || !figure)
        return;
    const Vector3 a = listener->get_transform()->get_position();
    const Vector3 b = figure->get_transform()->get_position();
    // Distance is measured in the plane, so depth doesn't matter. With an alert radius of 3,
    // offsets of 1 and 2 give about 2.24 and count as a catch; exactly 3 does not.
    if (Vector2::Distance(Vector2(a.x, a.y), Vector2(b.x, b.y)) < listener->alertRadius)
    {
        figure->Caught();
        // Disarmed at once, so one approach shakes the camera once and not on each frame spent
        // within the radius.
        watchCatch = false;
    }
}

void CutsceneLevel::HeadFor(const char* pointName, float speed)
{
    // The position is looked up on each call, so the figure heads for where the named object is at
    // that moment.
    const Vector3 point = game->levelManager->GetObjectPosition(String::New(pointName));
    figureMover->MoveTo(point.x, point.y, point.z, speed);
}

void CutsceneLevel::ActivateZone(const char* zoneName)
{
    NamedZoneOf(this, zoneName)->StartActivation();
}

// With the default values the timed waits add up to 15 seconds; the figure's trips and the
// listener's walk to the first point come on top. A null yield waits for the next frame, which
// makes the loops below polls and not blocking waits.
Nakri::ScriptCoroutine CutsceneLevel::CutsceneRoutine()
{
    co_yield WaitForSeconds::New(openingWait);

    // The destination is set before the mover is enabled, so its first step already has somewhere
    // to go.
    HeadFor(GameLiterals::CutsceneP1, figureSpeed);
    figureMover->set_enabled(true);
    while (!figureMover->arrived)
        co_yield nullptr;

    // The zone starts once the figure has reached the first point, just before it leaves for the
    // second.
    ActivateZone(GameLiterals::CutsceneZ1);
    HeadFor(GameLiterals::CutsceneP2, figureSpeed);
    // This loop reads the same arrived flag as the previous one, so it relies on MoveTo having
    // cleared it for the new trip.
    while (!figureMover->arrived)
        co_yield nullptr;

    listener->Appear(kAppearTime);
    listener->SetListening(true);
    // The walk to the first point starts now; the timed wait below doesn't check how far it has
    // got.
    listener->SetTarget(true, pointA);
    co_yield WaitForSeconds::New(listenerWait);

    // Nothing waits for this trip to end. The listener's position decides what happens next, so
    // the figure may be turned back before it arrives.
    HeadFor(GameLiterals::CutsceneP3, figureSpeed);
    figure->running = false;

    // Depth counts here, unlike in Update: 3 units off in the plane and 4 in depth make exactly 5,
    // which ends the wait.
    while (Vector3::Distance(listener->get_transform()->get_position(), pointA) > kNearPoint)
        co_yield nullptr;
    figure->fleeing = true;
    figure->running = false;
    figure->value = figureValue;
    // By default the way back is slower than the way out, 10 units per second against 25.
    HeadFor(GameLiterals::CutsceneP2, figureEscapeSpeed);
    co_yield WaitForSeconds::New(0.5f);

    // The speed changes before the new target is given, so the whole walk uses it. By default it
    // equals the earlier speed.
    listener->maxSpeed = approachSpeedB;
    listener->SetTarget(true, pointB);

    // The figure's arrival opens the next step; the listener need not have reached its second
    // point.
    while (!figureMover->arrived)
        co_yield nullptr;
    co_yield WaitForSeconds::New(0.5f);

    // Armed just before the last approach. The coroutine doesn't clear it, so the watch lasts
    // until Update sees a catch.
    watchCatch = true;
    listener->acceleration = kListenerAcceleration;
    listener->maxSpeed = approachSpeedC;
    listener->SetTarget(true, pointC);
    co_yield WaitForSeconds::New(3.0f);

    listener->Flash();
    // This shake comes at a fixed time whether or not Update has seen a catch, with the same
    // strength and length as the catch's own.
    if (game->cameraShake)
        game->cameraShake->Shake(ScriptedFigure::kCaughtShake, ScriptedFigure::kCaughtShakeTime);
    co_yield WaitForSeconds::New(1.0f);

    ActivateZone(GameLiterals::CutsceneZ2);
    co_yield WaitForSeconds::New(1.0f);

    // The vanish, the sound's fade and the wait after them are all given 2 seconds, so listening
    // is turned off when both have had their time. Change the three together.
    listener->Vanish(kAppearTime);
    if (listener->loopSource != nullptr)
        listener->loopSource->FadeOut(true, 2.0f);
    co_yield WaitForSeconds::New(2.0f);

    listener->SetListening(false);
}

// The ending.

void EndingLevel::Begin()
{
    Level::Begin();
    NamedAreaOf(this, GameLiterals::EndingArea)
        ->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<EndingLevel>(target)->OnEndingArea(); }));
}

// Progress is set to the level count before the message display is tested, so it is stored even
// when there is no display to show the text.
void EndingLevel::OnEndingArea()
{
    // Every entry completes the progress again and shows the text again.
    GameData::get_Instance()->SetNormalProgress(LevelList::get_LevelCount());
    if (game && game->messageDisplay)
        game->messageDisplay->Show(Localization::Translate(String::New(GameLiterals::EndingMessageKey)), false, -1.0f);
}

// Registration.

void ScriptedFigure::Register(Nakri::ImageBuilder& image)
{
    // The game reference is marked not serialized because the cutscene's Begin assigns it at run
    // time.
    image.Class<ScriptedFigure>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("running", &ScriptedFigure::running)
        .Field("fleeing", &ScriptedFigure::fleeing)
        .Field("value", &ScriptedFigure::value)
        .Field("game", &ScriptedFigure::game, Nakri::kFieldPublic | Nakri::kFieldNotSerialized)
        .Method<&ScriptedFigure::Caught>("Caught");
}

void CutsceneLevel::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    // Speeds, waits and the figure's value are left serializable as tuning values, while
    // references, points and the watch flag are run-time state that Begin or the coroutine fills.
    // The coroutine itself is not registered; OnStartArea calls it directly.
    image.Class<CutsceneLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("listener", &CutsceneLevel::listener, kFieldPrivate | kFieldNotSerialized)
        .Field("figure", &CutsceneLevel::figure, kFieldPrivate | kFieldNotSerialized)
        .Field("figureMover", &CutsceneLevel::figureMover, kFieldPrivate | kFieldNotSerialized)
        .Field("listenerSpeed", &CutsceneLevel::listenerSpeed)
        .Field("pointA", &CutsceneLevel::pointA, kFieldPrivate | kFieldNotSerialized)
        .Field("pointB", &CutsceneLevel::pointB, kFieldPrivate | kFieldNotSerialized)
        .Field("pointC", &CutsceneLevel::pointC, kFieldPrivate | kFieldNotSerialized)
        .Field("approachSpeedB", &CutsceneLevel::approachSpeedB)
        .Field("approachSpeedC", &CutsceneLevel::approachSpeedC)
        .Field("openingWait", &CutsceneLevel::openingWait)
        .Field("listenerWait", &CutsceneLevel::listenerWait)
        .Field("figureSpeed", &CutsceneLevel::figureSpeed)
        .Field("figureEscapeSpeed", &CutsceneLevel::figureEscapeSpeed)
        .Field("figureValue", &CutsceneLevel::figureValue)
        .Field("watchCatch", &CutsceneLevel::watchCatch, kFieldPrivate | kFieldNotSerialized)
        .Method<&CutsceneLevel::Begin>("Begin", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&CutsceneLevel::Update>("Update", Nakri::kMethodPrivate)
        .Method<&CutsceneLevel::OnStartArea>("OnStartArea");
}

void EndingLevel::Register(Nakri::ImageBuilder& image)
{
    image.Class<EndingLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&EndingLevel::Begin>("Begin", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&EndingLevel::OnEndingArea>("OnEndingArea");
}

void SimpleLevel::Register(Nakri::ImageBuilder& image)
{
    // Adds no fields or methods, as the class declares none beyond its base.
    image.Class<SimpleLevel>().TypeAttributes(Nakri::kTypePublic);
}
} // namespace Game
